// The font layer's own drawing of a text line, which the annotations' text drawing tries before
// drawing the line's laid-out points.
#pragma once
#include <cstdint>

class SpTtextSTRING;

// Draws the line laid out for the mode by its font's own drawing; false when the font has none,
// and the line is drawn from the annotation hooks' text strokes. Filled by the display's GL
// while it is connected; null otherwise.
extern bool (*drawTextHook)(SpTtextSTRING& line, int32_t mode);
