// The typed-input dialogs of the window and the port that shows, disables and destroys them.
#include "app/dialogs/InputDialogs.h"

#include "app/view/ClipboardCoordinates.h"
#include "display/pick/TypedInputDialogs.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "foundation/StringTable.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <cstdio>
#include <string>

// Collects typed numbers and text in modeless dialogs and hands them on when OK is pressed. The
// port makes a dialog on the first request for its kind and keeps it in a slot, so a later show
// brings back the same window. OK runs the dialog's accept; the two number dialogs pass their
// values on only when every edit parses. Cancel and the close box both go to cancelInputDialog.
// The dialogs do not destroy themselves: they leave through the port's destroy, which empties the
// slot first.
SpTwindowINPUTdialogs windowInputDialogs;

namespace {

constexpr int32_t kInvalidValueId = 62589;

// Ids 1 and 2 are the ones the SpTinputDLG constructor binds to accept and cancel. They differ
// from wxID_OK and wxID_CANCEL, so wxDialog's own handling of those ids does not come into play.
wxBoxSizer* buttonRow(wxWindow* owner)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(owner, 1, "OK"), 0, wxALL, 4);
    row->Add(new wxButton(owner, 2, "Cancel"), 0, wxALL, 4);
    return row;
}

} // namespace

wxString formatValue(double value)
{
    char text[32];
    // std::to_chars writes no terminating zero, so the length has to come from result.ptr. The
    // shortest form of a double takes at most 24 characters, so the 32 are enough.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return wxString::FromUTF8(text, size_t(result.ptr - text));
}

// The value counts only when this returns true: for "2,5" from_chars stores 2, stops at the comma,
// and the end test then refuses the text.
bool parseValue(const wxString& text, double& value)
{
    std::string bytes = text.utf8_string();
    const size_t first = bytes.find_first_not_of(" \t");
    const size_t last = bytes.find_last_not_of(" \t");
    // An empty or blank text has no first character to cut from, so it is refused before substr.
    if (first == std::string::npos) return false;
    bytes = bytes.substr(first, last - first + 1);
    // std::from_chars takes neither leading blanks nor a plus sign, so both go first: " +2.5 " is
    // cut to "+2.5" and then to "2.5".
    if (!bytes.empty() && bytes[0] == '+') bytes.erase(0, 1);
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    return error == std::errc() && end == bytes.data() + bytes.size();
}

// ---- the dialogs --------------------------------------------------------------------------

SpTinputDLG::SpTinputDLG(wxWindow* parent, int32_t id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    // The handlers copy what they need before the dialog's record goes: accepting or cancelling
    // closes this dialog.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { accept(); }, 1);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, 2);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
}

wxTextCtrl* SpTinputDLG::addValue(wxWindow* owner, wxFlexGridSizer* grid, const char* label, int32_t labelId,
                                  int32_t editId, double value)
{
    grid->Add(new wxStaticText(owner, labelId, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    auto* edit = new wxTextCtrl(owner, editId, formatValue(value));
    grid->Add(edit, 1, wxEXPAND | wxALL, 3);
    return edit;
}

// Stops at the first edit that does not parse and logs its text. The entries before it are already
// written by then, so the array is usable only after true.
bool SpTinputDLG::readValues(wxTextCtrl* const* edits, int count, double* values)
{
    for (int i = 0; i < count; ++i)
        if (!parseValue(edits[i]->GetValue(), values[i])) {
            msgLog.appendErrorTag().appendStringId(kInvalidValueId).appendNarrowText(":  ").appendNarrowText(
                edits[i]->GetValue().utf8_string().c_str());
            msgLog.endLine();
            return false;
        }
    return true;
}

void SpTinputDLG::pasteInto(wxTextCtrl* const* edits)
{
    double xyz[3] = {0, 0, 0};
    if (!pasteCoordinates(xyz)) return;
    edits[0]->SetValue(formatValue(xyz[0]));
    edits[1]->SetValue(formatValue(xyz[1]));
    // A clipboard text with x and y alone replaces two fields and keeps the Z that was there.
    if (xyz[2] != kNoCoordinate) edits[2]->SetValue(formatValue(xyz[2]));
}

// Each constructor calls this last, with its controls already in the body, because SetSizerAndFit
// sizes the window from them.
void SpTinputDLG::finishLayout(wxSizer* body)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(body, 1, wxEXPAND | wxALL, 6);
    column->Add(buttonRow(this), 0, wxALIGN_CENTER);
    SetSizerAndFit(column);
}

void SpTinputDLG::cancel()
{
    // The constructor passed the dialog id on as the window id, so GetId tells which dialog is
    // cancelled.
    cancelInputDialog(GetId());
}

SpTenterONEdlg::SpTenterONEdlg(wxWindow* parent) : SpTinputDLG(parent, kOneValueDialog, "Enter Value")
{
    edit = new wxTextCtrl(this, kTextId, wxEmptyString, wxDefaultPosition, wxSize(220, -1));
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(edit, 0, wxEXPAND);
    finishLayout(body);
}

void SpTenterONEdlg::accept()
{
    // The text goes on unparsed. The local copy keeps the pointer valid through the call, even
    // when that call closes the dialog.
    const std::u16string text = utf8ToUtf16(edit->GetValue().utf8_string());
    acceptOneValueDialog(text.c_str());
}

SpTenterTHREEdlg::SpTenterTHREEdlg(wxWindow* parent) : SpTinputDLG(parent, kThreeValueDialog, "Enter Values")
{
    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    edits[0] = addValue(this, grid, "X:", 1115, kXId, 0);
    edits[1] = addValue(this, grid, "Y:", 1116, kYId, 0);
    edits[2] = addValue(this, grid, "Z:", 1118, kZId, 0);
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(grid, 1, wxEXPAND);
    body->Add(new wxButton(this, kPasteId, "Paste from Clipboard"), 0, wxALL, 3);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { pasteInto(edits); }, kPasteId);
    finishLayout(body);
}

void SpTenterTHREEdlg::accept()
{
    double values[3];
    if (readValues(edits, 3, values)) acceptThreeValueDialog(values);
}

SpTenterPTDIRdlg::SpTenterPTDIRdlg(wxWindow* parent)
    : SpTinputDLG(parent, kPointDirectionDialog, "Enter Point and Direction")
{
    auto* body = new wxBoxSizer(wxVERTICAL);
    const struct {
        const char* title;
        int32_t titleId;
        int32_t labels[3];
        int32_t ids[3];
        double values[3];
        int32_t pasteId;
        wxTextCtrl** edits;
    } groups[] = {
        {"Position:", 1159, {1161, 1162, 1164}, {1160, 1163, 1165}, {0, 0, 0}, kPastePositionId, position},
        {"Direction:", 1166, {1167, 1169, 1171}, {1168, 1170, 1172}, {1, 0, 0}, kPasteDirectionId, direction},
    };
    // The edits pointers lead to the member arrays, so this loop fills position and direction
    // directly. The direction starts as 1, 0, 0 and not as a zero vector.
    for (const auto& g : groups) {
        body->Add(new wxStaticText(this, g.titleId, g.title), 0, wxTOP, 4);
        auto* grid = new wxFlexGridSizer(2);
        grid->AddGrowableCol(1);
        const char* names[3] = {"X:", "Y:", "Z:"};
        for (int i = 0; i < 3; ++i) g.edits[i] = addValue(this, grid, names[i], g.labels[i], g.ids[i], g.values[i]);
        body->Add(grid, 0, wxEXPAND);
        body->Add(new wxButton(this, g.pasteId, "Paste from Clipboard"), 0, wxALL, 3);
        // The lambda needs its own copy of the pointer: groups and g are gone when the button is
        // pressed, while the member array lives as long as the dialog.
        wxTextCtrl** edits = g.edits;
        Bind(wxEVT_BUTTON, [edits](wxCommandEvent&) { pasteInto(edits); }, g.pasteId);
    }
    finishLayout(body);
}

void SpTenterPTDIRdlg::accept()
{
    double values[6];
    // The position fills values[0] to values[2], the direction values[3] to values[5]. A bad
    // position ends the test before the direction is read, so one OK logs one message at most.
    if (readValues(position, 3, values) && readValues(direction, 3, values + 3)) acceptPointDirectionDialog(values);
}

// ---- the port ------------------------------------------------------------------------------

SpTinputDLG*& SpTwindowINPUTdialogs::slot(int32_t dialogId)
{
    // Returning a reference lets show store a new dialog and destroy clear it. An id that is
    // neither of the first two falls through to the point-and-direction slot.
    if (dialogId == kOneValueDialog) return one;
    if (dialogId == kThreeValueDialog) return three;
    return pointDirection;
}

void SpTwindowINPUTdialogs::show(int32_t dialogId, const char16_t* caption)
{
    SpTinputDLG*& dialog = slot(dialogId);
    if (!dialog) {
        if (dialogId == kOneValueDialog) dialog = new SpTenterONEdlg(parent);
        else if (dialogId == kThreeValueDialog) dialog = new SpTenterTHREEdlg(parent);
        else dialog = new SpTenterPTDIRdlg(parent);
    }
    // The point-and-direction dialog keeps its own title.
    if (dialogId != kPointDirectionDialog && caption) dialog->SetTitle(wxString::FromUTF8(utf16ToUtf8(caption)));
    dialog->Show();
    // A reused dialog may still be disabled from an earlier call of disable.
    dialog->Enable();
}

void SpTwindowINPUTdialogs::disable(int32_t dialogId)
{
    if (SpTinputDLG* dialog = slot(dialogId)) dialog->Disable();
}

void SpTwindowINPUTdialogs::destroy(int32_t dialogId)
{
    SpTinputDLG*& dialog = slot(dialogId);
    if (!dialog) return;
    SpTinputDLG* going = dialog;
    // The slot is emptied before the window is hidden, so a later show makes a new dialog instead
    // of reviving the one on its way out.
    dialog = nullptr;
    going->Hide();
    going->Destroy();
}
