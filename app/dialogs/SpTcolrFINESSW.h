// The "Draw Fineness" dialog: sliders for the curve and surface display fineness of the document
// (hundredths, 10 to 180 and 10 to 150), applied with "Apply Fineness" or "Close"; and its
// arithmetic, which follows the fineness's single precision.
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxSlider;

// The slider position of a fineness: the integer part of fineness x 100 formed in float, within
// the slider's range.
int32_t finenessSliderPosition(float fineness, int32_t low, int32_t high);
// The fineness a position stands for: position / 100 rounded to the nearest float.
float finenessFromSlider(int32_t position);
// Takes the slider's value when it differs from the current one by more than 0.01 (both in
// float); true when it changed.
bool takeFinenessStep(float& fineness, int32_t position);

class SpTcolrFINESSW : public wxDialog {
public:
    explicit SpTcolrFINESSW(wxWindow* parent);

    // Both sliders' values into the document; the display lists rebuilt and the view redrawn
    // when either fineness changed. True when one changed.
    bool applyFineness();
    // The test drive's answer: "curve:N" and "surface:N" set the sliders; false for a word that
    // does not fit.
    bool applyAnswer(const std::string& answer);

    wxSlider* curveSlider = nullptr;
    wxSlider* surfaceSlider = nullptr;
};

// The View menu's "Graphics Draw Fineness..." command: the dialog modally; "Close" applies.
void showDrawFinenessDialog(wxWindow* parent);
