// The View menu's commands that change only display flags: where the global axes stand, random
// or object colours, and how dimension texts are drawn.
#pragma once
#include <cstdint>

// Axes hidden (0), at the screen centre (0x80), at the origin (0x100, the view refitted so the
// origin comes into view) or in the lower-left corner (0x4000); the same mode again does nothing.
void setGlobalAxesMode(int32_t mode);
void registerDisplayFlagCommands();
