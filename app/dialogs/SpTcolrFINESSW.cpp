// The draw-fineness dialog.
#include "app/dialogs/SpTcolrFINESSW.h"

#include "app/frame/WindowPrompts.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "display/render/ModelDisplay.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/TestDrive.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Lets the user set how finely curves and surfaces are drawn, by two sliders that count
// hundredths. The constructor turns the document's values into positions; applyFineness turns
// positions back, stores those that moved far enough and rebuilds the display only then. Apply
// Fineness and the closing OK result both go through it, so a second call with unmoved sliders
// does no work.
enum {
    kCurveSliderId = 1000,
    kSurfaceSliderId = 1001,
    kApplyId = 1002,
};

constexpr int32_t kSliderLow = 10;
constexpr int32_t kCurveHigh = 180;
constexpr int32_t kSurfaceHigh = 150;
// A step counts when the fineness moves by more than this (a float: 0.8 to 0.81 stays within).
constexpr float kFinenessStep = 0.01f;

wxSlider* addSlider(wxDialog* dialog, wxFlexGridSizer* grid, int id, const char* label, float fineness, int32_t high)
{
    grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    auto* slider = new wxSlider(dialog, id, finenessSliderPosition(fineness, kSliderLow, high), kSliderLow, high,
                                wxDefaultPosition, wxSize(200, -1));
    slider->SetPageSize(1);
    slider->SetLineSize(1);
    grid->Add(slider, 1, wxEXPAND | wxALL, 4);
    return slider;
}

} // namespace

// The fraction is cut off, not rounded: 0.756 gives 75. Values outside the range go to the nearest
// end, so 2.0 with a high of 150 gives 150, and the negated comparison sends NaN to low before the
// integer conversion.
int32_t finenessSliderPosition(float fineness, int32_t low, int32_t high)
{
    const float hundredths = fineness * 100.0f;
    if (!(hundredths >= float(low))) return low;
    if (hundredths >= float(high)) return high;
    return int32_t(hundredths);
}

float finenessFromSlider(int32_t position)
{
    return float(double(float(position)) / 100.0);
}

// The threshold keeps an untouched slider from altering the document: 0.755 opens at position 75,
// which reads back as 0.75, and the difference of 0.005 leaves 0.755 stored. Position 82 against
// 0.8 is taken.
bool takeFinenessStep(float& fineness, int32_t position)
{
    const float value = finenessFromSlider(position);
    const float difference = value - fineness;
    if (!(std::fabs(difference) > kFinenessStep)) return false;
    fineness = value;
    return true;
}

SpTcolrFINESSW::SpTcolrFINESSW(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Draw Fineness")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* ends = new wxBoxSizer(wxHORIZONTAL);
    ends->Add(new wxStaticText(this, wxID_ANY, "coarser"), 0, wxALL, 4);
    ends->AddStretchSpacer();
    ends->Add(new wxStaticText(this, wxID_ANY, "finer"), 0, wxALL, 4);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    curveSlider = addSlider(this, grid, kCurveSliderId, "Crv/Edge Fineness", docData.curveFineness, kCurveHigh);
    surfaceSlider = addSlider(this, grid, kSurfaceSliderId, "Srf/Face Fineness", docData.surfaceFineness, kSurfaceHigh);
    top->Add(ends, 0, wxEXPAND);
    top->Add(grid, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, kApplyId, "Apply Fineness"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_OK, "Close"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { applyFineness(); }, kApplyId);
}

bool SpTcolrFINESSW::applyFineness()
{
    // Both are compared, whichever changed.
    const bool curve = takeFinenessStep(docData.curveFineness, curveSlider->GetValue());
    const bool surface = takeFinenessStep(docData.surfaceFineness, surfaceSlider->GetValue());
    if (!curve && !surface) return false;
    SpTdbMODEL* model = docData.currentModel;
    // The new values are already in the document here, so the result is true even if nothing can
    // be drawn.
    if (!model || !glWindowContext.makeCurrent()) return true;
    glWindowContext.beginWaitCursor();
    buildModelDisplayLists(*model, false);
    model->rebuildDisplayList();
    redrawView();
    glWindowContext.endWaitCursor();
    return true;
}

// Words take effect as they are read: if "curve:120 surface:160" fails on its second word, the
// curve slider stays at 120. Each position is tested against its own slider's range.
bool SpTcolrFINESSW::applyAnswer(const std::string& answer)
{
    std::istringstream words(answer);
    for (std::string word; words >> word;) {
        wxSlider* slider = word.rfind("curve:", 0) == 0 ? curveSlider : word.rfind("surface:", 0) == 0 ? surfaceSlider : nullptr;
        int32_t position = 0;
        if (!slider || !SpTtestDRIVE::readNumber(word.substr(word.find(':') + 1), position) ||
            position < slider->GetMin() || position > slider->GetMax())
            return false;
        slider->SetValue(position);
    }
    return true;
}

void showDrawFinenessDialog(wxWindow* parent)
{
    SpTcolrFINESSW dialog(parent);
    // Close carries wxID_OK and so applies pending positions; any other result drops them, but not
    // what Apply Fineness has stored.
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) == wxID_OK)
        dialog.applyFineness();
}
