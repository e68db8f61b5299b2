// The colour chooser: a solid one (background, edge and plane colours) and one with a
// translucency slider (the current and object colours), both with the caption and label the
// caller gives and sixteen custom colours kept for the run; and the commands on them that set the
// current, background and edge colours of the display.
#pragma once
#include <cstdint>
#include <string>

class SpTcolor;

// What the chooser keeps from one call to the next.
struct SpTcolorCHOOSERstate {
    std::u16string caption;
    std::u16string label;
    // Opacity the translucency slider edits: 1 opaque, 0 transparent.
    double alpha = 1.0;
    // 0x00BBGGRR each.
    uint32_t customColors[16] = {};
};
extern SpTcolorCHOOSERstate colorChooserState;

// A colour's bytes: each channel x 255 in float, truncated, its low byte (1.0 gives 255, 0.5 127).
uint32_t colorRefOf(float red, float green, float blue);
// The slider's position for an opacity (trunc((1 - alpha) x 100)) and back.
int32_t translucencyPosition(double alpha);
double alphaFromTranslucency(int32_t position);

// Red, green, blue and alpha in 0..1 in and out; true on OK. The solid one returns alpha 1, the
// other the slider's.
bool chooseColor(const float in[4], float out[4], const char16_t* caption, const char16_t* label);
bool chooseColorWithTranslucency(const float in[4], float out[4], const char16_t* caption, const char16_t* label);

// The current colour from the translucent chooser (an object's colour: another caption); true
// when it was chosen and became the current colour.
bool chooseCurrentColor(bool objectColor);
// The background from the solid chooser: the clear colour follows, and a current colour that
// would vanish on it gives way to the predefined colour farthest from it; then a redraw.
bool chooseBackgroundColor();
// Makes the colour (0..1) the background, as the chooser's OK does.
void applyBackgroundColor(float red, float green, float blue);
// An edge colour from the solid chooser; null when cancelled.
SpTcolor* askEdgeColor(const SpTcolor* color, const char16_t* caption, const char16_t* label);
