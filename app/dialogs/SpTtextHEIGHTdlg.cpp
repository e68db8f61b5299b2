// The Dimension/Markup/Hole List Label dialog and what its buttons change in the model.
#include "app/dialogs/SpTtextHEIGHTdlg.h"

#include "app/dialogs/ControlTable.h"
#include "app/dialogs/SpTholeLIST.h"
#include "app/dialogs/SpTmarkupDIALOG.h"
#include "app/frame/WindowPrompts.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/framework/TestDrive.h"
#include "repair/SpTcosmeticHOLE.h"

#include <wx/choice.h>
#include <wx/combobox.h>

#include <iterator>
#include <sstream>

namespace {

// Sets the default text size and the number of decimals, and can push the size onto existing
// dimensions, markups and hole IDs. The three update buttons change the model or the hole
// numbering at once, using the size chosen at that moment, and do not wait for OK. The defaults
// themselves are stored only by runTextHeightDialog after OK, and a changed digit count then also
// redoes the dimension and hole list texts.
constexpr int32_t kDialogTemplate = 165;
constexpr int32_t kImportedWontRegenerate = 62896;
// The list offers 0 to 7, so an entry's position is also its digit count.
constexpr int32_t kDigitsLast = 7;
// The labels have no id of their own: these only tell them apart.
constexpr int32_t kSizeLabelId = 1300, kDigitsLabelId = 1301;

// Dialog units; the lists and the buttons keep their size, the dialog may grow.
constexpr SpTcontrolSPEC kControls[] = {
    {kSizeLabelId, SpTcontrolSPEC::label, "Default Text Size:", 7, 9, 70, 10, 2, 2},
    {SpTtextHEIGHTdlg::kSizeId, SpTcontrolSPEC::other, "", 80, 7, 40, 80, 2, 2},
    {SpTtextHEIGHTdlg::kDimensionsId, SpTcontrolSPEC::button, "Update All Dimensions to Default Text Size", 7, 26, 170, 14, 2, 2},
    {SpTtextHEIGHTdlg::kMarkupsId, SpTcontrolSPEC::button, "Update All Markups to Default Text Size", 7, 44, 170, 14, 2, 2},
    {SpTtextHEIGHTdlg::kHoleIdsId, SpTcontrolSPEC::button, "Update All Hole ID Text to Default Text Size", 7, 62, 170, 14, 2, 2},
    {kDigitsLabelId, SpTcontrolSPEC::label, "Digits Shown After Decimal Point in Dimensions and \nHole List:", 7, 84, 150, 20, 2, 2},
    {SpTtextHEIGHTdlg::kDigitsId, SpTcontrolSPEC::other, "", 160, 86, 30, 80, 2, 2},
    {wxID_OK, SpTcontrolSPEC::button, "OK", 70, 112, 50, 14, 1, 5},
};

bool isDimension(SpTdbTOPent* e)
{
    return e->type == kTypeDimension;
}

bool isMarkup(SpTdbTOPent* e)
{
    return e->type == kTypeMarkup;
}

// Serves dimensions and markups alike: it needs only a count and items with a pointSize.
template <class TEXTS>
void setPointSizes(TEXTS& texts, double size)
{
    for (int32_t i = 0; i < texts.count; ++i) texts.items[i].pointSize = size;
}

// The hole numbering is the last item of its kind in the cosmetic list.
SpTcosmeticHOLEids* lastHoleIds()
{
    const SpTcosmeticLIST& list = *displaySettings.cosmeticItems;
    // Searches from the end because the last match counts; empty slots in the list are skipped.
    for (int32_t i = list.count - 1; i >= 0; --i)
        if (list.items[i] && list.items[i]->kind == kCosmeticHoleIds) return static_cast<SpTcosmeticHOLEids*>(list.items[i]);
    return nullptr;
}

// Draws only when the view's graphics context can be made current, so it does nothing without one.
void redrawWhenShown()
{
    if (glWindowContext.makeCurrent()) redrawView();
}

} // namespace

// A dimension without a generation cannot be rebuilt here, so it keeps its size and is only
// counted. With five dimensions, two of them like that, three are resized, one warning is logged
// and 2 is returned.
int32_t setDimensionTextSizes(SpTdbMODEL& model, double size)
{
    int32_t imported = 0;
    SpTdbMODELiter walk(model, isDimension);
    while (SpTdbTOPent* e = walk.next()) {
        auto* dimension = static_cast<SpTdbDIMENSION*>(e);
        if (!dimension->generation) {
            ++imported;
            continue;
        }
        // The sizes are set first so that regenerate works on a dimension that already has them.
        setPointSizes(dimension->texts, size);
        dimension->generation->regenerate(*dimension);
    }
    // Logged once after the walk, however many dimensions were passed over.
    if (imported > 0) msgLog.appendWarningTag().appendStringId(kImportedWontRegenerate).endLine();
    return imported;
}

void setMarkupTextSizes(SpTdbMODEL& model, double size)
{
    SpTdbMODELiter walk(model, isMarkup);
    while (SpTdbTOPent* e = walk.next()) setPointSizes(static_cast<SpTdbMARKUP*>(e)->texts, size);
}

// Needs both a hole numbering and an open hole list window; if either is absent it changes nothing
// and returns false.
bool setHoleIdTextSize(double size)
{
    SpTcosmeticHOLEids* ids = lastHoleIds();
    if (!ids || !theHoleListWindow) return false;
    ids->setTextSize(size);
    return true;
}

SpTtextHEIGHTdlg::SpTtextHEIGHTdlg(wxWindow* parent, int32_t textSize, int32_t digitCount)
    : CVarDialog(parent, "Dimension/Markup/Hole List Label")
{
    SetId(kDialogTemplate);
    SetClientSize(ConvertDialogToPixels(wxSize(197, 133)));
    // The callback makes the two controls the table marks as other: the size field by its id, and
    // the digits list for whatever else comes. A further entry of that kind needs its own branch,
    // or it would overwrite digits.
    createTableControls(*this, kControls, [this](const SpTcontrolSPEC& c, const wxPoint& at, const wxSize& size) {
        // A drop-down's height is its list's; the field keeps its own.
        const wxSize field(size.x, -1);
        if (c.id == kSizeId) sizes = new wxComboBox(this, c.id, wxEmptyString, at, field, 0, nullptr, wxCB_DROPDOWN);
        else digits = new wxChoice(this, c.id, at, field);
    });
    for (const int32_t size : kMarkupTextSizes) sizes->Append(wxString::Format("%d", size));
    // sizeChoiceFor gives a valid position even for a size not listed (13 gives the entry 20), so
    // sizeIndex can index the table from the start.
    sizeIndex = sizeChoiceFor(textSize);
    sizes->SetSelection(sizeIndex);
    for (int32_t n = 0; n <= kDigitsLast; ++n) digits->Append(wxString::Format("%d", n));
    // A count outside 0 to 7 leaves the list without a selection; chosenDigits then returns -1 and
    // OK keeps the old count.
    digits->SetSelection(digitCount >= 0 && digitCount <= kDigitsLast ? digitCount : wxNOT_FOUND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { updateDimensions(); }, kDimensionsId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { updateMarkups(); }, kMarkupsId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { updateHoleIds(); }, kHoleIdsId);
    captureLayout();
    anchorTableControls(*this, kControls);
}

// Text typed into the field may have no selection, so it is looked up among the entries: a typed
// 12 counts as the entry 12. A typed 13 matches none and the last valid choice is returned.
int32_t SpTtextHEIGHTdlg::chosenSize()
{
    int selection = sizes->GetSelection();
    if (selection == wxNOT_FOUND) selection = sizes->FindString(sizes->GetValue());
    if (selection >= 0 && selection < int(std::size(kMarkupTextSizes))) sizeIndex = selection;
    return kMarkupTextSizes[sizeIndex];
}

int32_t SpTtextHEIGHTdlg::chosenDigits() const
{
    return digits->GetSelection();
}

// Words act in order, so "size:12 dimensions" resizes the dimensions to 12, while the reverse
// order would use the earlier size. A word that fails returns false, but updates already run are
// not undone. An empty answer is accepted and changes nothing.
bool SpTtextHEIGHTdlg::applyAnswer(const std::string& answer)
{
    std::istringstream words(answer);
    for (std::string word; words >> word;) {
        int32_t value = 0;
        const size_t colon = word.find(':');
        const std::string key = word.substr(0, colon);
        // True only when a colon is followed by a readable number; "size" alone or "size:x"
        // therefore ends as an unknown word.
        const bool valued = colon != std::string::npos && SpTtestDRIVE::readNumber(word.substr(colon + 1), value);
        if (key == "size" && valued && sizes->FindString(wxString::Format("%d", value)) != wxNOT_FOUND)
            sizes->SetSelection(sizes->FindString(wxString::Format("%d", value)));
        else if (key == "digits" && valued && value >= 0 && value <= kDigitsLast)
            digits->SetSelection(value);
        else if (word == "dimensions") updateDimensions();
        else if (word == "markups") updateMarkups();
        else if (word == "holes") updateHoleIds();
        else return false;
    }
    return true;
}

void SpTtextHEIGHTdlg::updateDimensions()
{
    const int32_t size = chosenSize();
    if (docData.currentModel) setDimensionTextSizes(*docData.currentModel, size);
    redrawWhenShown();
}

void SpTtextHEIGHTdlg::updateMarkups()
{
    const int32_t size = chosenSize();
    if (docData.currentModel) setMarkupTextSizes(*docData.currentModel, size);
    redrawWhenShown();
}

void SpTtextHEIGHTdlg::updateHoleIds()
{
    // The result is not needed: false means there was nothing to resize, and the redraw is
    // harmless then.
    setHoleIdTextSize(chosenSize());
    redrawWhenShown();
}

void runTextHeightDialog(wxWindow* parent)
{
    SpTtextHEIGHTdlg dialog(parent, translatorOptions.textSize, translatorOptions.dimensionDigits);
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) != wxID_OK)
        return;
    // Stored before the digits are looked at, because the return below would otherwise lose a new
    // size when the digit count is unchanged.
    translatorOptions.textSize = dialog.chosenSize();
    const int32_t digits = dialog.chosenDigits();
    // No selection or the same count ends here, which saves regenerating the dimension texts for
    // nothing.
    if (digits < 0 || digits == translatorOptions.dimensionDigits) return;
    // The new count must be in place before the dimension and hole list texts are redone. The
    // redraw comes last so that it shows both.
    translatorOptions.dimensionDigits = digits;
    if (docData.currentModel) docData.currentModel->regenerateDimensionTexts();
    refreshHoleListTexts();
    redrawWhenShown();
}
