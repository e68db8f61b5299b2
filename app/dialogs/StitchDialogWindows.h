// The windows of the two modeless stitch dialogs, "Enter Stitch Tolerances" (179) and "Stitch
// Results" (180), over their records in repair/, and the port that shows them.
#pragma once
#include <wx/dialog.h>

class SpTstitchDIALOG1;
class SpTstitchDIALOG2;
class wxStaticText;
class wxTextCtrl;

class SpTstitchTOLERANCEwindow : public wxDialog {
public:
    SpTstitchTOLERANCEwindow(wxWindow* parent, SpTstitchDIALOG1* record);
    // The record's tolerances and count into the controls.
    void refresh();

    SpTstitchDIALOG1* record; // not owned
    wxTextCtrl* vertex = nullptr;
    wxTextCtrl* edge = nullptr;
    wxStaticText* count = nullptr;

private:
    void stitchNow();
};

class SpTstitchRESULTwindow : public wxDialog {
public:
    SpTstitchRESULTwindow(wxWindow* parent, SpTstitchDIALOG2* record);

    SpTstitchDIALOG2* record; // not owned
};

// Puts the windows' port in place; the parent is the view.
void connectStitchDialogs(wxWindow* parent);
void disconnectStitchDialogs();
