// Message boxes, file dialogs and modal dialogs of the window, each of which first takes an
// answer the test drive queued ahead ("answer", "file") in the ports' answer queue; while a
// drive runs, a box without a queued answer is not shown but fails the drive. The window's
// implementations of the message and file ports go through them.
#pragma once
#include "display/pick/WindowPorts.h"

#include <functional>
#include <string>

class wxDialog;
class wxMenu;
class wxPoint;
class wxWindow;
class wxString;

// Set while the test drive runs; a box it did not answer ahead then records the failure here.
void setDriveActive(bool active);
bool takeDriveFailure(std::string& reason);

// A message box of the style (wxYES_NO, wxYES_NO | wxCANCEL, wxOK with an icon); returns wxYES,
// wxNO, wxCANCEL or wxOK.
int askUser(const wxString& text, long style);
// A file dialog; false when the user cancels. The filter is in the toolkit's form. With options,
// the dialog carries an "Options" button that runs it.
bool chooseFile(bool save, const wxString& filter, const wxString& defaultName, std::string& path,
                void (*options)() = nullptr);
// The test drive's answer for a dialog of the toolkit's own (the print dialog): queued, none
// (show the dialog), or missing while a drive runs (the drive fails; show nothing).
enum : int { kAnswerNone = 0, kAnswerQueued = 1, kAnswerMissing = 2 };
int queuedAnswer(const char* what, std::string& answer);
// Tracks the pop-up menu at the window position; the chosen item's id, or wxID_NONE. A queued
// answer is a command id of an enabled item, or "cancel".
int chooseFromMenu(wxWindow* window, wxMenu& menu, const wxPoint& position);
// Runs the dialog modally; a queued answer ends it at once with that answer's id.
int runModalDialog(wxDialog& dialog);
// The same, where an answer other than "ok" and "cancel" is the dialog's to apply (true when it
// fits), after which the dialog ends with OK.
int runModalDialogWith(wxDialog& dialog, const std::function<bool(const std::string&)>& applyAnswer);

// The operations' message boxes as the window's boxes.
class SpTwindowMESSAGES : public SpTmessagePORT {
public:
    int32_t askYesNo(const char16_t* text) override;
    void showWarning(const char16_t* text) override;
};

// The operations' file dialogs as the window's; the filter comes in the framework's form.
class SpTwindowFILES : public SpTfilePORT {
public:
    bool chooseFile(bool save, const char16_t* filter, const char16_t* defaultExtension, SpTwstr& path) override;
    bool chooseFileWithOptions(bool save, const char16_t* filter, const char16_t* defaultExtension, SpTwstr& path,
                               void (*options)()) override;
};

extern SpTwindowMESSAGES windowMessages;
extern SpTwindowFILES windowFiles;

// The framework's filter ("Text Files (*.txt)|*.txt|") in the toolkit's form, which has no
// closing bar.
std::string toolkitFileFilter(const std::u16string& filter);
