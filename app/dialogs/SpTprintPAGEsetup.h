// The "Print Page Setup" dialog: caption and its size, background, print size (fit to page or a
// fixed width), print area and the line width of high-resolution prints.
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <string>

struct PrintSettings;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

// The line-width list's entry for a width (in 1/72 inch), and the width of an entry (4.0 for
// the last entry and anything beyond).
int32_t lineWidthIndex(float width);
float lineWidthOfIndex(int32_t index);
// The caption sizes' entry of a size; -1 for a size the list does not have.
int32_t captionSizeIndex(int32_t points);

class SpTprintPAGEsetup : public wxDialog {
public:
    SpTprintPAGEsetup(wxWindow* parent, const PrintSettings& settings);
    // The settings as OK stores them; false (nothing stored) when the fixed width is outside
    // 1 to 100 with "Fixed Width :" chosen.
    bool store(PrintSettings& settings) const;
    // The test drive's answer: "fit", "fixed:V", "white", "current", "3d", "all", "font:K" and
    // "line:K" (list positions), then "caption:TEXT" to the end.
    bool applyAnswer(const std::string& answer);

private:
    void onOk(wxCommandEvent& event);

    wxTextCtrl *caption = nullptr, *fixedWidth = nullptr;
    wxChoice *fontSize = nullptr, *lineWidth = nullptr;
    wxRadioButton *white = nullptr, *current = nullptr, *fit = nullptr, *fixed = nullptr, *area3D = nullptr,
                  *areaAll = nullptr;
};

// File > Page Setup: the dialog modally; the settings change only on OK.
void runPageSetupDialog(wxWindow* parent);
