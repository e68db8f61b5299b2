// The message pane's height under the view: the share table and the interpolation over the
// frame's height, against shares and heights worked out by hand (single precision, as the frame
// computes them).
#include "app/frame/MessagePaneLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(MessagePaneLayout, ShareTable)
{
    float shares[kMessagePaneShareCount] = {};
    shares[20] = 0.15f;
    setMessagePaneShares(shares, 0.15f, 0.10f);
    const float expected[kMessagePaneShareCount] = {0,     0.01f, 0.02f,     0.03f,     0.04f,     0.05f,     0.06f,
                                                    0.068f, 0.076f, 0.084f, 0.092f, 0.10f,    0.116667f, 0.133333f,
                                                    0.15f, 0.15f, 0.15f,     0.15f,     0.15f,     0.15f,     0.15f};
    for (int i = 0; i < kMessagePaneShareCount; ++i) EXPECT_NEAR(shares[i], expected[i], 1e-6) << "entry " << i;
}

TEST(MessagePaneLayout, HeightFollowsTheFrame)
{
    float shares[kMessagePaneShareCount] = {};
    shares[20] = 0.15f;
    setMessagePaneShares(shares, 0.15f, 0.10f);
    // H = 1000; R = H + A - cy is the row height a frame H tall would offer.
    struct Case {
        const char* what;
        int32_t cy, A, expected;
    } cases[] = {
        {"as tall as the screen: 15 % of the rows", 1000, 900, 135},
        {"half: 9.2 % of R = 940", 500, 440, 86},
        {"72.5 %: between entries 14 and 15", 725, 660, 140},
        {"2 %: 0.4 of the way from 0 to 0.01, of R = 990", 20, 10, 3},
        {"the pane never takes more than the rows", 100, 5, 5},
        {"30 %: entry 6 exactly", 300, 240, 56},
        {"63 %: 0.6 of the way from 0.116667 to 0.133333, of R = 930", 630, 560, 117},
        {"87.5 %: still interpolated", 875, 800, 138},
        {"90 % and beyond: the frame's own last share", 900, 820, 138},
        {"taller than the screen", 1200, 1100, 135},
        {"nothing to share", 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(messagePaneHeight(shares, c.cy, c.A, 1000), c.expected) << c.what;
}

} // namespace
