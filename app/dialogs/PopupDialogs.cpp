// The face-or-body chooser and the one-text entry.
#include "app/dialogs/PopupDialogs.h"

#include "app/frame/WindowPrompts.h"
#include "foundation/SpTstr.h"
#include "operations/framework/TestDrive.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

// Asks short questions in modal dialogs and hands the answers back as plain values. Each entry
// function builds its dialog on the stack and runs it through runModalDialogWith, together with a
// function that applies an answer given as text. That function uses the same resultOfButton or
// setText as the dialog itself, so both kinds of answer meet one set of id and length checks. Text
// is UTF-16 outside and wxString in the controls, converted by way of UTF-8.
wxString toWx(const std::u16string& text)
{
    return wxString::FromUTF8(utf16ToUtf8(text));
}

std::u16string fromWx(const wxString& text)
{
    return utf8ToUtf16(text.utf8_string());
}

} // namespace

SpTpopselectENTITY::SpTpopselectENTITY(int32_t screenX, int32_t screenY, wxWindow* parent)
    : wxDialog(parent, 175, wxEmptyString, wxPoint(screenX, screenY), wxDefaultSize, wxBORDER_RAISED | wxSTAY_ON_TOP)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    const struct {
        int32_t id;
        const char* text;
    } buttons[] = {{kSelectFace, "Select Face"}, {kSelectBody, "Select Body"}, {kCancel, "Cancel"}};
    for (const auto& b : buttons) {
        auto* button = new wxButton(this, b.id, b.text);
        column->Add(button, 0, wxEXPAND | wxALL, 2);
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            // The result must be set before EndModal, whose code depends on its sign.
            resultOfButton(event.GetId(), result);
            EndModal(result < 0 ? wxID_CANCEL : wxID_OK);
        });
    }
    SetSizerAndFit(column);
    // The sizer may have moved it: back to the cursor.
    Move(screenX, screenY);
}

bool SpTpopselectENTITY::resultOfButton(int32_t id, int32_t& chosen)
{
    // An unknown id leaves chosen as it was.
    switch (id) {
    case kSelectFace: chosen = 0; return true;
    case kSelectBody: chosen = 1; return true;
    case kCancel: chosen = -1; return true;
    default: return false;
    }
}

SpTpopupENTERoneDLG::SpTpopupENTERoneDLG(const std::u16string& initial, const std::u16string& title, wxWindow* parent)
    : wxDialog(parent, 186, toWx(title))
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    edit = new wxTextCtrl(this, kTextId, wxEmptyString, wxDefaultPosition, wxSize(240, -1));
    edit->SetMaxLength(kPopupTextLimit);
    // Cutting the initial text to the limit keeps setText from refusing it, which would leave the
    // field empty.
    setText(initial.substr(0, kPopupTextLimit));
    column->Add(edit, 0, wxEXPAND | wxALL, 6);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(column);
}

std::u16string SpTpopupENTERoneDLG::text() const
{
    return fromWx(edit->GetValue());
}

bool SpTpopupENTERoneDLG::setText(const std::u16string& value)
{
    if (value.size() > size_t(kPopupTextLimit)) return false;
    // ChangeValue, unlike SetValue, sends no text event.
    edit->ChangeValue(toWx(value));
    return true;
}

int32_t chooseFaceOrBody(wxWindow* parent, int32_t screenX, int32_t screenY)
{
    SpTpopselectENTITY dialog(screenX, screenY, parent);
    const int code = runModalDialogWith(dialog, [&dialog](const std::string& answer) {
        int32_t id = 0;
        // The answer "1190" is kSelectBody and puts 1 in dialog.result.
        return SpTtestDRIVE::readNumber(answer, id) && SpTpopselectENTITY::resultOfButton(id, dialog.result);
    });
    return code == wxID_OK ? dialog.result : -1;
}

bool enterOneText(wxWindow* parent, const std::u16string& title, std::u16string& text)
{
    SpTpopupENTERoneDLG dialog(text, title, parent);
    const int code = runModalDialogWith(dialog, [&dialog](const std::string& answer) {
        return dialog.setText(utf8ToUtf16(answer));
    });
    // On cancel the caller's text stays as it came in.
    if (code != wxID_OK) return false;
    text = dialog.text();
    return true;
}
