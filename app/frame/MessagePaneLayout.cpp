// The message pane's share of the frame height. The arithmetic is single precision where the
// frame always did it so, so the pane lands on the same pixel row.
#include "app/frame/MessagePaneLayout.h"

#include <algorithm>

void setMessagePaneShares(float shares[kMessagePaneShareCount], float large, float medium)
{
    shares[0] = 0.0f;
    for (int i = 1; i <= 6; ++i) shares[i] = static_cast<float>(0.01 * i);
    for (int k = 1; k <= 4; ++k) shares[6 + k] = static_cast<float>(0.06 + k * (double(medium) - 0.06) / 5.0);
    shares[11] = medium;
    shares[12] = static_cast<float>(double(medium) + (double(large) - double(medium)) / 3.0);
    shares[13] = static_cast<float>(double(medium) + 2.0 * (double(large) - double(medium)) / 3.0);
    for (int i = 14; i <= 19; ++i) shares[i] = large;
}

int32_t messagePaneHeight(const float shares[kMessagePaneShareCount], int32_t cy, int32_t A, int32_t H)
{
    if (H <= 0 || cy < 0) return 0;
    const float t = static_cast<float>(cy) / static_cast<float>(H) * 20.0f;
    const int32_t i = static_cast<int32_t>(t);
    // The row height a frame H tall would offer, with this frame's overhead.
    const int32_t R = H + A - cy;
    const float s = i < 18 ? shares[i] + (shares[i + 1] - shares[i]) * (t - static_cast<float>(i)) : shares[20];
    const int32_t M = static_cast<int32_t>(s * static_cast<float>(R));
    return std::min(M, A);
}
