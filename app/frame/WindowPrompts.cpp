// Boxes and dialogs with the test drive's answers, and the window's message and file ports.
#include "app/frame/WindowPrompts.h"

#include "app/frame/CMainFrame.h"
#include "operations/framework/TestDrive.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <fstream>

SpTwindowMESSAGES windowMessages;
SpTwindowFILES windowFiles;

namespace {

// All on the user-interface thread.
bool driveActive = false;
std::string driveFailure;

bool takeAnswer(std::string& answer)
{
    SpTwstr queued;
    if (!windowPorts.answers.take(queued)) return false;
    answer = queued.toUtf8();
    return true;
}

// What a control shows: a field's text, a list's chosen entry, a button's state or a label.
std::string controlState(wxWindow* control)
{
    wxString shown;
    if (auto* combo = dynamic_cast<wxComboBox*>(control)) shown = "combo " + combo->GetValue();
    else if (auto* choice = dynamic_cast<wxChoice*>(control)) shown = "list " + choice->GetStringSelection();
    else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) shown = wxString("radio ") + (radio->GetValue() ? "1" : "0");
    else if (auto* check = dynamic_cast<wxCheckBox*>(control)) shown = wxString("check ") + (check->GetValue() ? "1" : "0");
    else if (auto* label = dynamic_cast<wxStaticText*>(control)) shown = "text " + label->GetLabel();
    else return std::string();
    // One line a control: the breaks of a label as "\n".
    shown.Replace("\n", "\\n");
    return std::to_string(control->GetId()) + " " + shown.utf8_string();
}

// The test drive's "controls:PATH" ahead of a dialog's answer: every control as the dialog opened.
bool writeControls(wxDialog& dialog, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    for (wxWindow* child : dialog.GetChildren())
        if (const std::string line = controlState(child); !line.empty()) out << line << "\n";
    return bool(out);
}

// What a box gives for a word; wxID_NONE for a word it has no button for.
int answerCode(const std::string& word, long style)
{
    if (word == "yes" && (style & wxYES_NO)) return wxYES;
    if (word == "no" && (style & wxYES_NO)) return wxNO;
    if (word == "cancel" && (style & wxCANCEL)) return wxCANCEL;
    if (word == "ok" && (style & wxOK || !(style & wxYES_NO))) return wxOK;
    return wxID_NONE;
}

void failDrive(const std::string& reason)
{
    if (driveFailure.empty()) driveFailure = reason;
}

wxString fromUtf16(const char16_t* text)
{
    return wxString::FromUTF8(utf16ToUtf8(text ? text : u""));
}

// What the shown file dialog's "Options" button runs (the toolkit's creator takes no context).
void (*dialogOptions)() = nullptr;

wxWindow* createOptionsButton(wxWindow* parent)
{
    auto* button = new wxButton(parent, 1207, "Options");
    button->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        if (dialogOptions) dialogOptions();
    });
    return button;
}

} // namespace

void setDriveActive(bool active)
{
    driveActive = active;
    if (!active) windowPorts.answers.clear();
}

bool takeDriveFailure(std::string& reason)
{
    if (driveFailure.empty()) return false;
    reason = driveFailure;
    driveFailure.clear();
    return true;
}

int askUser(const wxString& text, long style)
{
    std::string answer;
    if (takeAnswer(answer)) {
        const int code = answerCode(answer, style);
        if (code != wxID_NONE) return code;
        failDrive("answer " + answer + " does not fit the box \"" + text.utf8_string() + "\"");
        return (style & wxCANCEL) ? wxCANCEL : (style & wxYES_NO) ? wxNO : wxOK;
    }
    if (driveActive) {
        failDrive("no answer for the box \"" + text.utf8_string() + "\"");
        return (style & wxCANCEL) ? wxCANCEL : (style & wxYES_NO) ? wxNO : wxOK;
    }
    return wxMessageBox(text, "Quarvex", style);
}

bool chooseFile(bool save, const wxString& filter, const wxString& defaultName, std::string& path, void (*options)())
{
    std::string answer;
    if (takeAnswer(answer)) {
        // "options" presses the dialog's Options button; the file's answer follows it.
        if (answer == "options" && options) {
            options();
            return chooseFile(save, filter, defaultName, path, options);
        }
        if (answer == "cancel" || answer.empty()) return false;
        path = answer;
        return true;
    }
    if (driveActive) {
        failDrive("no answer for the file dialog");
        return false;
    }
    const long style = save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(nullptr, save ? "Save As" : "Open", wxEmptyString, defaultName, filter, style);
    dialogOptions = options;
    if (options) dialog.SetExtraControlCreator(createOptionsButton);
    const int shown = dialog.ShowModal();
    dialogOptions = nullptr;
    if (shown != wxID_OK) return false;
    path = dialog.GetPath().utf8_string();
    return true;
}

int queuedAnswer(const char* what, std::string& answer)
{
    if (takeAnswer(answer)) return kAnswerQueued;
    if (!driveActive) return kAnswerNone;
    failDrive(std::string("no answer for ") + what);
    return kAnswerMissing;
}

int chooseFromMenu(wxWindow* window, wxMenu& menu, const wxPoint& position)
{
    std::string answer;
    if (takeAnswer(answer)) {
        if (answer == "cancel") return wxID_NONE;
        int32_t command = 0;
        const bool number = SpTtestDRIVE::readNumber(answer, command);
        const int id = toWindowId(command);
        const wxMenuItem* item = number ? menu.FindItem(id) : nullptr;
        if (item && item->IsEnabled() && !item->IsSubMenu()) return id;
        failDrive("answer " + answer + " is no enabled item of the menu");
        return wxID_NONE;
    }
    if (driveActive) {
        failDrive("no answer for the menu");
        return wxID_NONE;
    }
    return window->GetPopupMenuSelectionFromUser(menu, position);
}

int runModalDialog(wxDialog& dialog)
{
    return runModalDialogWith(dialog, [](const std::string&) { return false; });
}

int runModalDialogWith(wxDialog& dialog, const std::function<bool(const std::string&)>& applyAnswer)
{
    std::string answer;
    if (takeAnswer(answer)) {
        // "controls:PATH" first writes what the dialog shows; the rest of the answer follows.
        if (answer.rfind("controls:", 0) == 0) {
            const size_t blank = answer.find(' ');
            if (!writeControls(dialog, answer.substr(9, blank == std::string::npos ? std::string::npos : blank - 9))) {
                failDrive("answer " + answer + ": cannot write the controls");
                return wxID_CANCEL;
            }
            answer = blank == std::string::npos ? "ok" : answer.substr(blank + 1);
        }
        int code = answer == "cancel" ? wxID_CANCEL : answer == "ok" ? wxID_OK : wxID_NONE;
        if (code == wxID_NONE && applyAnswer(answer)) code = wxID_OK;
        if (code != wxID_NONE) {
            dialog.CallAfter([&dialog, code] { dialog.EndModal(code); });
            return dialog.ShowModal();
        }
        failDrive("answer " + answer + " does not fit a dialog");
        return wxID_CANCEL;
    }
    if (driveActive) {
        failDrive("no answer for the dialog \"" + dialog.GetTitle().utf8_string() + "\"");
        return wxID_CANCEL;
    }
    return dialog.ShowModal();
}

int32_t SpTwindowMESSAGES::askYesNo(const char16_t* text)
{
    return askUser(fromUtf16(text), wxYES_NO | wxICON_QUESTION) == wxYES ? kAnswerYes : kAnswerNo;
}

void SpTwindowMESSAGES::showWarning(const char16_t* text)
{
    askUser(fromUtf16(text), wxOK | wxICON_WARNING);
}

bool SpTwindowFILES::chooseFile(bool save, const char16_t* filter, const char16_t* defaultExtension, SpTwstr& path)
{
    return chooseFileWithOptions(save, filter, defaultExtension, path, nullptr);
}

bool SpTwindowFILES::chooseFileWithOptions(bool save, const char16_t* filter, const char16_t* defaultExtension,
                                           SpTwstr& path, void (*options)())
{
    std::string chosen;
    if (!::chooseFile(save, wxString::FromUTF8(toolkitFileFilter(filter ? filter : u"")), wxEmptyString, chosen, options))
        return false;
    // A name typed without an extension takes the default one, as the framework's dialog does.
    const size_t name = chosen.find_last_of('/') + 1;
    if (defaultExtension && *defaultExtension && chosen.find('.', name) == std::string::npos)
        chosen += "." + utf16ToUtf8(defaultExtension);
    path = SpTwstr::fromUtf8(chosen);
    return true;
}

std::string toolkitFileFilter(const std::u16string& filter)
{
    std::string text = utf16ToUtf8(filter);
    while (!text.empty() && text.back() == '|') text.pop_back();
    return text.empty() ? "All Files (*.*)|*" : text;
}
