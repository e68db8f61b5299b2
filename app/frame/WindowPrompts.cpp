// Boxes and dialogs with the test drive's answers.
#include "app/frame/WindowPrompts.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <deque>

namespace {

// All on the user-interface thread.
std::deque<std::string> answers;
bool driveActive = false;
std::string driveFailure;

bool takeAnswer(std::string& answer)
{
    if (answers.empty()) return false;
    answer = answers.front();
    answers.pop_front();
    return true;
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

} // namespace

void queueAnswer(const std::string& answer)
{
    answers.push_back(answer);
}

void clearAnswers()
{
    answers.clear();
}

void setDriveActive(bool active)
{
    driveActive = active;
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
    const int result = wxMessageBox(text, "Quarvex", style);
    return result;
}

bool chooseFile(bool save, const wxString& filter, const wxString& defaultName, std::string& path)
{
    std::string answer;
    if (takeAnswer(answer)) {
        if (answer == "cancel") return false;
        path = answer;
        return true;
    }
    if (driveActive) {
        failDrive("no answer for the file dialog");
        return false;
    }
    const long style = save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog dialog(nullptr, save ? "Save As" : "Open", wxEmptyString, defaultName, filter, style);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath().utf8_string();
    return true;
}

int runModalDialog(wxDialog& dialog)
{
    std::string answer;
    if (takeAnswer(answer)) {
        const int code = answer == "cancel" ? wxID_CANCEL : answer == "ok" ? wxID_OK : wxID_NONE;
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
