// The view's picks: what a released click does in each mouse mode, and the start-up call that
// lets the view's clicks and selection rectangles reach the operation manager's pick requests.
#pragma once
#include <cstdint>

// Called by the view on a left release without a drag (and on the press of a drag argument):
// button flags and the client position (y down).
void dispatchPickRelease(uint32_t buttons, int32_t x, int32_t y);

void connectPickRequests();
