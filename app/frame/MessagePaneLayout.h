// How tall the message pane under the view is: a share of the row height that grows with the
// frame's height, interpolated over 21 steps of 5 % of the largest window height.
#pragma once
#include <cstdint>

constexpr int32_t kMessagePaneShareCount = 21;

// Fills entries 0 to 19: nothing at 0 %, 1 % more per step up to 30 %, then up to `medium` at
// 55 %, up to `large` at 70 % and `large` beyond. Entry 20 is the frame's own.
void setMessagePaneShares(float shares[kMessagePaneShareCount], float large, float medium);

// The message pane's height for a frame of client height cy whose two rows share A pixels, on a
// screen whose largest window height is H; never more than A.
int32_t messagePaneHeight(const float shares[kMessagePaneShareCount], int32_t cy, int32_t A, int32_t H);
