// The page setup dialog.
#include "app/dialogs/SpTprintPAGEsetup.h"

#include "app/frame/WindowPrompts.h"
#include "app/view/PrintSettings.h"
#include "foundation/SpTstr.h"
#include "operations/framework/TestDrive.h"

#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sstream>

namespace {

// Shows the print settings in a modal dialog and writes them back on OK. The constructor turns
// settings into control states, store turns the states back into settings, and applyAnswer sets
// the same controls from a text answer. List positions are the link in both directions, so the
// tables below must keep their order and length in step with the functions that index them. OK
// runs store twice: onOk tries it on a throwaway object to decide whether the dialog may close,
// and runPageSetupDialog then stores into a copy of the shared settings.
enum {
    kWhiteId = 1090,
    kCurrentId = 1082,
    kFitId = 1091,
    kFixedId = 1092,
    kFixedWidthId = 1093,
    kCaptionId = 1094,
    kFontSizeId = 1097,
    kLineWidthId = 1098,
    kArea3DId = 1245,
    kAreaAllId = 1246,
};

constexpr int32_t kCaptionSizes[] = {10, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40, 44};
// Runs parallel to kLineWidths: entry i is the text shown for width i, so both change together.
const char* const kLineWidthTexts[] = {".1", ".25", ".5", ".75", "1.", "1.5", "2.", "2.5", "3.", "4."};
constexpr float kLineWidths[] = {0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f};
// Upper bounds of the entries but the last, between the listed widths.
constexpr float kLineWidthBounds[] = {0.15f, 0.255f, 0.55f, 0.755f, 1.05f, 1.55f, 2.05f, 2.55f, 3.05f};
// Inches, both ends allowed. The message in onOk names the same two numbers.
constexpr double kFixedWidthLow = 1, kFixedWidthHigh = 100;

// The button with first set starts a new radio group, and those created after it join until the
// next start. Creation order therefore decides which buttons switch each other off.
wxRadioButton* addRadio(wxStaticBoxSizer* box, int id, const char* text, bool first)
{
    auto* button = new wxRadioButton(box->GetStaticBox(), id, text, wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
    box->Add(button, 0, wxALL, 3);
    return button;
}

} // namespace

// Counts the bounds the width has reached, so a width between entries still finds one: 0.3 is past
// 0.15 and 0.255 but below 0.55 and gives index 2, the ".5" entry. A width of 3.05 or more passes
// all the bounds and gives the last entry, 9.
int32_t lineWidthIndex(float width)
{
    int32_t index = 0;
    for (float bound : kLineWidthBounds) {
        if (width < bound) return index;
        ++index;
    }
    return index;
}

float lineWidthOfIndex(int32_t index)
{
    // Index 9 and the -1 of an empty selection both take the fallback, which equals the table's
    // last width.
    return index >= 0 && index < 9 ? kLineWidths[index] : 4.0f;
}

int32_t captionSizeIndex(int32_t points)
{
    for (int32_t i = 0; i < int32_t(std::size(kCaptionSizes)); ++i)
        if (kCaptionSizes[i] == points) return i;
    return -1;
}

SpTprintPAGEsetup::SpTprintPAGEsetup(wxWindow* parent, const PrintSettings& s)
    : wxDialog(parent, 157, "Print Page Setup")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Picture Caption :"), 0, wxLEFT | wxTOP, 8);
    caption = new wxTextCtrl(this, kCaptionId, wxString::FromUTF8(utf16ToUtf8(s.caption)));
    sizer->Add(caption, 0, wxEXPAND | wxALL, 8);
    wxArrayString sizes, widths;
    for (int32_t size : kCaptionSizes) sizes.Add(wxString::Format("%d", size));
    for (const char* text : kLineWidthTexts) widths.Add(text);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Font Size :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    fontSize = new wxChoice(this, kFontSizeId, wxDefaultPosition, wxDefaultSize, sizes);
    // A size the list lacks gives -1, which leaves the choice empty; store then keeps the old
    // size.
    fontSize->SetSelection(captionSizeIndex(s.captionFontSize));
    row->Add(fontSize);
    sizer->Add(row, 0, wxALL, 8);
    auto* background = new wxStaticBoxSizer(wxVERTICAL, this, "Print Background Color");
    white = addRadio(background, kWhiteId, "White Background", true);
    current = addRadio(background, kCurrentId, "Current Background", false);
    (s.whiteBackground ? white : current)->SetValue(true);
    sizer->Add(background, 0, wxEXPAND | wxALL, 8);
    auto* lines = new wxBoxSizer(wxHORIZONTAL);
    lines->Add(new wxStaticText(this, wxID_ANY, "High Resolution Print Line Width  (1/72\") :"), 0,
               wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    lineWidth = new wxChoice(this, kLineWidthId, wxDefaultPosition, wxDefaultSize, widths);
    // Shows the entry whose range holds the width, and OK stores that entry's width: a setting of
    // 0.3 comes back as 0.5.
    lineWidth->SetSelection(lineWidthIndex(s.hiResLineWidth));
    lines->Add(lineWidth);
    sizer->Add(lines, 0, wxALL, 8);
    auto* size = new wxStaticBoxSizer(wxVERTICAL, this, "Print Size");
    fit = addRadio(size, kFitId, "Fit to Page", true);
    auto* fixedRow = new wxBoxSizer(wxHORIZONTAL);
    // Made without wxRB_GROUP, so it joins the group begun by the fit button. It does not use
    // addRadio because it shares a row with its number field.
    fixed = new wxRadioButton(size->GetStaticBox(), kFixedId, "Fixed Width :");
    // With fit to page the field starts at 0, which the range check refuses, so switching to a
    // fixed width requires a number to be entered. FromCDouble writes a decimal point in every
    // locale, as ToCDouble in store expects.
    fixedWidth = new wxTextCtrl(size->GetStaticBox(), kFixedWidthId,
                                wxString::FromCDouble(s.fitToPage ? 0.0 : s.fixedWidthInches));
    fixedRow->Add(fixed, 0, wxALIGN_CENTER_VERTICAL);
    fixedRow->Add(fixedWidth, 0, wxLEFT, 4);
    fixedRow->Add(new wxStaticText(size->GetStaticBox(), wxID_ANY, "Inches"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    size->Add(fixedRow, 0, wxALL, 3);
    (s.fitToPage ? fit : fixed)->SetValue(true);
    sizer->Add(size, 0, wxEXPAND | wxALL, 8);
    auto* area = new wxStaticBoxSizer(wxVERTICAL, this, "Print Area");
    area3D = addRadio(area, kArea3DId, "3D Area Only", true);
    areaAll = addRadio(area, kAreaAllId, "All Quarvex Windows", false);
    (s.areaOnly3D ? area3D : areaAll)->SetValue(true);
    sizer->Add(area, 0, wxEXPAND | wxALL, 8);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(sizer);
    Bind(wxEVT_BUTTON, &SpTprintPAGEsetup::onOk, this, wxID_OK);
}

// The width is checked before the first write, so a false return leaves the settings untouched.
// With fit to page the number field is not read and the stored width keeps its value.
bool SpTprintPAGEsetup::store(PrintSettings& s) const
{
    if (fit->GetValue()) {
        s.fitToPage = 1;
    } else {
        double width = 0;
        // The range test is written as a negated "inside", so a NaN, which fails both comparisons,
        // is refused as well.
        if (!fixedWidth->GetValue().ToCDouble(&width) || !(width >= kFixedWidthLow && width <= kFixedWidthHigh)) return false;
        s.fixedWidthInches = width;
        s.fitToPage = 0;
    }
    s.caption = utf8ToUtf16(caption->GetValue().utf8_string());
    const int font = fontSize->GetSelection();
    if (font >= 0) s.captionFontSize = kCaptionSizes[font];
    s.whiteBackground = white->GetValue() ? 1 : 0;
    s.areaOnly3D = area3D->GetValue() ? 1 : 0;
    s.hiResLineWidth = lineWidthOfIndex(lineWidth->GetSelection());
    return true;
}

// The trial result is thrown away. Skip lets the toolkit's own OK handling close the dialog;
// without it the dialog stays open for another try.
void SpTprintPAGEsetup::onOk(wxCommandEvent& event)
{
    PrintSettings check;
    if (store(check)) {
        event.Skip();
        return;
    }
    // The range check keeps the dialog open.
    askUser("Please enter a number between 1 and 100.", wxOK | wxICON_EXCLAMATION);
    fixedWidth->SetFocus();
}

// Words act from left to right: "fixed:8.5 white font:3 caption:My Part" sets 8.5 inches, a white
// background, 16 points and the caption "My Part". An unknown word or a bad list position returns
// false, with the words before it already applied. An empty answer is false too.
bool SpTprintPAGEsetup::applyAnswer(const std::string& answer)
{
    std::istringstream words(answer);
    bool any = false;
    for (std::string word; words >> word; any = true) {
        const size_t colon = word.find(':');
        const std::string key = word.substr(0, colon), value = colon == std::string::npos ? "" : word.substr(colon + 1);
        int32_t index = 0;
        if (key == "caption") {
            std::string rest;
            // The word reader stopped at the first blank, so the rest of the line is added, blank
            // included: "My" and " Part". This uses up the answer, so the caption must come last.
            std::getline(words, rest);
            caption->ChangeValue(wxString::FromUTF8(value + rest));
            return true;
        }
        // The fixed width's text is taken over unchecked here; store tests its range when OK is
        // handled.
        if (key == "fit") fit->SetValue(true);
        else if (key == "fixed") fixed->SetValue(true), fixedWidth->ChangeValue(wxString::FromUTF8(value));
        else if (key == "white") white->SetValue(true);
        else if (key == "current") current->SetValue(true);
        else if (key == "3d") area3D->SetValue(true);
        else if (key == "all") areaAll->SetValue(true);
        else if (key == "font" && SpTtestDRIVE::readNumber(value, index) && index >= 0 && index < 12) fontSize->SetSelection(index);
        else if (key == "line" && SpTtestDRIVE::readNumber(value, index) && index >= 0 && index < 10) lineWidth->SetSelection(index);
        else return false;
    }
    return any;
}

void runPageSetupDialog(wxWindow* parent)
{
    SpTprintPAGEsetup dialog(parent, printSettings);
    if (runModalDialogWith(dialog, [&dialog](const std::string& answer) { return dialog.applyAnswer(answer); }) != wxID_OK)
        return;
    // Starts from the current settings so that values store leaves alone survive, such as a
    // caption size with no selection.
    PrintSettings changed = printSettings;
    if (dialog.store(changed)) printSettings = changed;
}
