// The Computation dialog.
#include "app/dialogs/SpTcomputation.h"

#include "app/dialogs/FileProcessingOptions.h"
#include "app/frame/WindowPrompts.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/TestDrive.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sstream>

namespace {

// Edits the linear accuracy, the angle tolerance and two digit counts through one
// SpTcomputationVALUES record. runComputationDialog loads the record from the global settings,
// lets the dialog edit it, then reads, checks and stores it; the settings stay untouched until
// that last step, so cancelling needs no undo. The angle is shown in degrees but stored in
// radians. Only a changed number of dimension digits leads to new dimension texts and a redraw.
enum {
    kAccuracyId = 1112,
    kAngleId = 1121,
    kDimensionDigitsId = 1138,
    kMessageDigitsId = 1210,
};

// Both ends are allowed values. The same limits appear as text in checkComputationValues and must
// be changed together with these.
constexpr double kAccuracyLow = 1e-6, kAccuracyHigh = 0.01;
constexpr float kAngleLow = 1e-6f, kAngleHigh = 3.0f;
constexpr int32_t kMessageDigitsMax = 9, kDimensionDigitsMax = 7;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Item n stands at position n, so a selection index is the digit count itself; a last of 9 gives
// ten items, "0" to "9".
wxArrayString digitItems(int32_t last)
{
    wxArrayString items;
    for (int32_t n = 0; n <= last; ++n) items.Add(wxString::Format("%d", n));
    return items;
}

// A drop list's position for a count beyond its items: none chosen.
int32_t listPosition(int32_t value, int32_t last)
{
    return value >= 0 && value <= last ? value : wxNOT_FOUND;
}

// The bound is the list's own item count, so 8 fits the message digits but is refused for the
// dimension digits, which end at 7.
bool setChoice(wxChoice* choice, const std::string& text)
{
    int32_t value = 0;
    if (!SpTtestDRIVE::readNumber(text, value) || value < 0 || value >= int32_t(choice->GetCount())) return false;
    choice->SetSelection(value);
    return true;
}

} // namespace

// The angle is narrowed to float after the conversion: 0.001 radians becomes about 0.0573 degrees.
SpTcomputationVALUES loadComputationValues(const SpTtolerances& tolerances, int32_t messageDigits,
                                           int32_t dimensionDigits)
{
    SpTcomputationVALUES v;
    v.accuracy = tolerances.currentAccuracy();
    v.angleDegrees = float(tolerances.angleTolerance * kDegreesPerRadian);
    v.messageDigits = messageDigits;
    v.dimensionDigits = dimensionDigits;
    return v;
}

// The accuracy is tested first, so with both fields out of range only its message is given. The
// negated comparisons also refuse NaN, which would pass a plain test for too low or too high.
std::string checkComputationValues(const SpTcomputationVALUES& v)
{
    if (!(v.accuracy >= kAccuracyLow && v.accuracy <= kAccuracyHigh)) return rangeMessage("1e-06", "0.01");
    if (!(v.angleDegrees >= kAngleLow && v.angleDegrees <= kAngleHigh)) return rangeMessage("1e-06", "3");
    return std::string();
}

// Expects values that have passed checkComputationValues, as it tests nothing itself. The result
// tells only whether the dimension digits changed; the other three are stored either way, and a
// new accuracy alone returns false.
bool storeComputationValues(const SpTcomputationVALUES& v, SpTtolerances& tolerances, SpTmsgLOG& log,
                            int32_t& dimensionDigits)
{
    tolerances.replaceAccuracy(v.accuracy);
    tolerances.angleTolerance = double(v.angleDegrees) * kRadiansPerDegree;
    log.setRealDigits(v.messageDigits);
    // Compared before the assignment, since the parameter refers to the caller's stored setting.
    if (v.dimensionDigits == dimensionDigits) return false;
    dimensionDigits = v.dimensionDigits;
    return true;
}

SpTcomputation::SpTcomputation(wxWindow* parent, const SpTcomputationVALUES& v)
    : wxDialog(parent, wxID_ANY, "Computation")
{
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    accuracy = addEdit(this, grid, kAccuracyId, "Computation Linear Accuracy:", v.accuracy);
    angle = addEdit(this, grid, kAngleId,
                    "Angle Tolerance for Parallelism and Perpendicularity Determination: (degrees)", v.angleDegrees);
    messageDigits = addChoice(this, grid, kMessageDigitsId,
                              "Number of Digits After Decimal for Message Window Output:", digitItems(kMessageDigitsMax));
    dimensionDigits = addChoice(this, grid, kDimensionDigitsId,
                                "Digits Shown After Decimal Point in Dimensions and\nHole List:",
                                digitItems(kDimensionDigitsMax));
    messageDigits->SetSelection(listPosition(v.messageDigits, kMessageDigitsMax));
    dimensionDigits->SetSelection(listPosition(v.dimensionDigits, kDimensionDigitsMax));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 0, wxALL, 8);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(sizer);
    Bind(wxEVT_BUTTON, &SpTcomputation::onOk, this, wxID_OK);
}

// Takes the controls as they stand, without a range check; both callers pass the result to
// checkComputationValues.
SpTcomputationVALUES SpTcomputation::read() const
{
    SpTcomputationVALUES v;
    v.accuracy = editValue(accuracy);
    v.angleDegrees = float(editValue(angle));
    v.messageDigits = messageDigits->GetSelection();
    v.dimensionDigits = dimensionDigits->GetSelection();
    return v;
}

// Accepts words such as "accuracy:0.001 angle:0.5" in any order. An unknown key or unfit value
// stops the reading, with the controls set by earlier words left as they are.
bool SpTcomputation::applyAnswer(const std::string& answer)
{
    std::istringstream words(answer);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        if (colon == std::string::npos) return false;
        const std::string key = word.substr(0, colon), value = word.substr(colon + 1);
        const bool fits = key == "accuracy"    ? setEdit(accuracy, value)
                          : key == "angle"     ? setEdit(angle, value)
                          : key == "message"   ? setChoice(messageDigits, value)
                          : key == "dimension" ? setChoice(dimensionDigits, value)
                                               : false;
        if (!fits) return false;
    }
    return true;
}

// Takes the place of the framework's own OK handling: on a refusal EndModal is not called, so the
// dialog stays open with the entries for correction.
void SpTcomputation::onOk(wxCommandEvent&)
{
    if (!refusedForRange(checkComputationValues(read()))) EndModal(wxID_OK);
}

void runComputationDialog(wxWindow* parent)
{
    SpTcomputation dialog(parent, loadComputationValues(toleranceSettings, msgLog.getRealDigits(),
                                                        translatorOptions.dimensionDigits));
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) !=
        wxID_OK)
        return;
    // The controls can still be read after the modal run because the dialog is a local object that
    // lives to the end of this function.
    const SpTcomputationVALUES values = dialog.read();
    // An answer ends the dialog without its OK button: the same refusal, and nothing stored.
    if (refusedForRange(checkComputationValues(values))) return;
    if (!storeComputationValues(values, toleranceSettings, msgLog, translatorOptions.dimensionDigits)) return;
    // The texts are made anew before the redraw, which would otherwise show the old number of
    // digits.
    if (docData.currentModel) docData.currentModel->regenerateDimensionTexts();
    if (glWindowContext.makeCurrent()) redrawView();
}
