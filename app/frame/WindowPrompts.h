// Message boxes, file dialogs and modal dialogs of the window, each of which first takes an
// answer queued by the test drive ("answer", "file"); while a drive runs, a box without a
// queued answer is not shown but fails the drive.
#pragma once
#include <string>

class wxDialog;
class wxString;

void queueAnswer(const std::string& answer);
void clearAnswers();
// Set while the test drive runs; a box it did not answer ahead then records the failure here.
void setDriveActive(bool active);
bool takeDriveFailure(std::string& reason);

// A message box of the style (wxYES_NO, wxYES_NO | wxCANCEL, wxOK with an icon); returns wxYES,
// wxNO, wxCANCEL or wxOK.
int askUser(const wxString& text, long style);
// A file dialog; false when the user cancels. The filter is in the toolkit's form.
bool chooseFile(bool save, const wxString& filter, const wxString& defaultName, std::string& path);
// Runs the dialog modally; a queued answer ends it at once with that answer's id.
int runModalDialog(wxDialog& dialog);
