// The markup text dialog and its window port.
#include "app/dialogs/SpTmarkupDIALOG.h"

#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/CodePage.h"
#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

// Runs the modeless window in which markup text is typed and passes each edit on to the markup
// operation. The handlers bound in the constructor record the chosen font or size and then go
// through applyText, which sends the style and, when asked, the lines made from the edit field. OK
// and Cancel end the operation rather than just the window. The port object below holds the
// pointer to the open dialog, so code that may run after the dialog has closed has to go through
// the port.
SpTwindowMARKUPdialog windowMarkupDialog;

// The position in this table is also the position in the size lists filled from it, here and in
// the text height dialog, so a selection index reads the size directly. The checks against 11 in
// this dialog must follow a change of length.
const int32_t kMarkupTextSizes[11] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 28};

namespace {

constexpr int32_t kCaptionId = 62421;
// The entry "20".
constexpr int32_t kFallbackSizeChoice = 7;
// Appended after the code page's own font, so they become choices 1 to 3. Their order must match
// the cases of fontForChoice: the first name is choice 1, which gives font 3.
const char* const kIgesFontNames[3] = {"IGES FC1003", "IGES FC1001", "IGES FC1002"};

void redraw()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

} // namespace

const char* codePageFontName(int codePage)
{
    return codePage == 932 ? "Japanese" : codePage == 949 ? "Korean" : "Latin1";
}

// Only choice 0 depends on the code page. An index outside 0 to 3, such as the -1 of an empty
// selection, gives font 8.
int32_t fontForChoice(int32_t choice, int codePage)
{
    switch (choice) {
    case 0:
        return codePage == 932 ? 5 : codePage == 949 ? 7 : 8;
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 8;
    }
}

// Goes back from font to choice without the code page: 5, 7, 8 and unknown fonts all become choice
// 0. Font 5 met on a 949 system therefore gives choice 0, which fontForChoice turns into 7.
int32_t choiceForFont(int32_t font)
{
    return font == 1 ? 2 : font == 2 ? 3 : font == 3 ? 1 : 0;
}

int markupCodePage(int systemCodePage)
{
    return systemCodePage == 932 || systemCodePage == 949 ? systemCodePage : 1252;
}

int32_t sizeChoiceFor(int32_t textSize)
{
    for (int32_t i = 0; i < 11; ++i)
        if (kMarkupTextSizes[i] == textSize) return i;
    return kFallbackSizeChoice;
}

// Empty lines inside the text are kept: "A\r\n\nB" gives "A", "" and "B". Empty text gives no
// lines, and "A\n" gives just "A".
std::vector<std::u16string> markupTextLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    std::u16string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            current.push_back(c);
            continue;
        }
        // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
        // an empty line.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        lines.push_back(std::move(current));
        // A moved-from string has no guaranteed content, so it is emptied before the next line is
        // collected.
        current.clear();
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::u16string narrowForIgesFont(const std::u16string& text, int codePage)
{
    std::u16string out;
    for (const char16_t c : text) {
        char bytes[4] = {};
        // ASCII skips the converter, so a '?' really typed is not mistaken for its replacement
        // mark. A character taking two bytes gives n == 2 and becomes a blank, which keeps the
        // text's length unchanged.
        const int32_t n = c < 0x80 ? 1 : wideToAnsiIn(codePage, &c, 1, bytes, 4);
        // The converter's '?' marks a character the code page lacks.
        out.push_back(n == 1 && (c < 0x80 || bytes[0] != '?') ? c : u' ');
    }
    return out;
}

// ---- the dialog -----------------------------------------------------------------------------

SpTmarkupDIALOG::SpTmarkupDIALOG(wxWindow* parent, bool modifying)
    : wxDialog(parent, kTemplateId, "Enter Markup Text", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      codePage(markupCodePage(ansiCodePage()))
{
    // The default for a new markup; startFromMarkup below may replace it with the size of the
    // existing one.
    textSize = annotationDefaultTextSize();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Use Ctrl+<CR> to enter additional lines."), 0, wxALL, 4);
    edit = new wxTextCtrl(this, kTextId, wxEmptyString, wxDefaultPosition, wxSize(280, 90), wxTE_MULTILINE);
    column->Add(edit, 1, wxEXPAND | wxALL, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Font:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    fonts = new wxChoice(this, kFontId);
    fonts->Append(codePageFontName(codePage));
    for (const char* name : kIgesFontNames) fonts->Append(name);
    row->Add(fonts, 0, wxALL, 4);
    row->Add(new wxStaticText(this, wxID_ANY, "Text Size:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    sizes = new wxComboBox(this, kSizeId);
    for (const int32_t size : kMarkupTextSizes) sizes->Append(wxString::Format("%d", size));
    row->Add(sizes, 0, wxALL, 4);
    column->Add(row);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, 1, "OK"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, 2, "Cancel"), 0, wxALL, 4);
    column->Add(buttons, 0, wxALIGN_CENTER);
    SetSizerAndFit(column);
    // Runs once the edit field exists and before the selections are set, because it decides
    // textSize and fontChoice. A size the list lacks, such as 13, is shown as 20, while textSize
    // stays 13 until a size is chosen or OK is pressed.
    if (modifying) startFromMarkup();
    sizeChoice = sizeChoiceFor(textSize);
    sizes->SetSelection(sizeChoice);
    fonts->SetSelection(fontChoice);
    // Bound after the controls are filled, so filling them starts no handler. The id matters: the
    // size field is a combo box and sends text events too, which must not retype the markup.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { onTextChanged(); }, kTextId);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { onFontChosen(); }, kFontId);
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { onSizeChosen(); }, kSizeId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { accept(); }, 1);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { operationManager.cancel(nullptr); }, 2);
    // The event is not skipped, so the toolkit's own close handling does not run and the close box
    // does the same as Cancel.
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) { operationManager.cancel(nullptr); });
}

// Leaves the defaults alone when there is no markup or it has no lines. The first line's font and
// size stand for the whole markup, since the dialog has one choice of each.
void SpTmarkupDIALOG::startFromMarkup()
{
    const SpTdbMARKUP* markup = markupBeingTyped();
    if (!markup || markup->texts.count < 1) return;
    std::u16string text;
    for (int32_t i = 0; i < markup->texts.count; ++i) {
        // CR LF is one break to markupTextLines, so the joined text splits into lines again at the
        // same places.
        if (i) text += u"\r\n";
        text += std::u16string(markup->texts.items[i].text.view());
    }
    const SpTtextSTRING& first = markup->texts.items[0];
    // The 0.1 lifts a size stored slightly low over the whole number before the cut: 11.95 becomes
    // 12.05 and then 12, while 11.5 becomes 11.6 and then 11.
    textSize = int32_t(std::trunc(first.pointSize + 0.1));
    // ChangeValue, unlike SetValue, sends no text event.
    edit->ChangeValue(wxString::FromUTF8(utf16ToUtf8(text)));
    // A Latin markup opened on a Japanese or Korean system takes that system's font at once.
    if (first.font == 8 && (codePage == 932 || codePage == 949)) {
        fontChoice = 0;
        applyText(true);
        redraw();
        return;
    }
    fontChoice = choiceForFont(first.font);
}

// The style is sent in both cases. Without rebuild the lines stay as they are, which is enough for
// a new size; a new font needs the rebuild because the characters allowed depend on it.
void SpTmarkupDIALOG::applyText(bool rebuild)
{
    setMarkupTextStyle(fontForChoice(fontChoice, codePage), textSize);
    if (!rebuild) return;
    std::u16string text = utf8ToUtf16(edit->GetValue().utf8_string());
    // Only the copy sent to the markup is narrowed. The edit field keeps what was typed, so going
    // back to choice 0 brings the blanked characters back.
    if (fontChoice != 0) text = narrowForIgesFont(text, codePage);
    typeMarkupText(markupTextLines(text));
}

void SpTmarkupDIALOG::onTextChanged()
{
    applyText(true);
    redraw();
}

void SpTmarkupDIALOG::onFontChosen()
{
    fontChoice = fonts->GetSelection();
    // The choice is kept even with no markup to change, and the next applyText uses it.
    if (!markupBeingTyped()) return;
    applyText(true);
    redraw();
}

void SpTmarkupDIALOG::onSizeChosen()
{
    const int chosen = sizes->GetSelection();
    // Text typed into the field can leave no selection (-1); the last valid choice then stays, and
    // the table is never read out of range.
    if (chosen >= 0 && chosen < 11) sizeChoice = chosen;
    textSize = kMarkupTextSizes[sizeChoice];
    if (!markupBeingTyped()) return;
    applyText(false);
    redraw();
}

void SpTmarkupDIALOG::accept()
{
    // The size is always a list entry: a typed size that is none keeps the last chosen one.
    const int chosen = sizes->GetSelection();
    if (chosen >= 0 && chosen < 11) sizeChoice = chosen;
    textSize = kMarkupTextSizes[sizeChoice];
    applyText(true);
    // Confirming may close this dialog through the operation's end: nothing of it is used after.
    Hide();
    // A refused confirmation ends like Cancel, so the operation is not left waiting for a dialog
    // that is already hidden.
    if (!confirmMarkupText()) operationManager.cancel(nullptr);
    // Goes through the port and not through this object. If ending the operation has already
    // closed the dialog, the port's pointer is null and the call does nothing.
    windowMarkupDialog.destroy();
    redraw();
}

// ---- the port -------------------------------------------------------------------------------

void SpTwindowMARKUPdialog::show(bool modifying)
{
    // An open dialog holds the text of earlier typing, so modifying replaces it with one filled
    // from the markup. Otherwise the open dialog is reused, and Enable below undoes an earlier
    // disable.
    if (markupDialog && modifying) destroy();
    if (!markupDialog) markupDialog = new SpTmarkupDIALOG(parent, modifying);
    markupDialog->SetTitle(wxString::FromUTF8(utf16ToUtf8(loadString(kCaptionId))));
    markupDialog->Show();
    markupDialog->Enable();
}

void SpTwindowMARKUPdialog::disable()
{
    if (markupDialog) markupDialog->Disable();
}

void SpTwindowMARKUPdialog::destroy()
{
    if (!markupDialog) return;
    SpTmarkupDIALOG* going = markupDialog;
    // Cleared before the window is hidden, so a nested call finds nothing left to close and the
    // next show makes a new dialog.
    markupDialog = nullptr;
    going->Hide();
    going->Destroy();
}
