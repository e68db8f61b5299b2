// The small dialogs around the hole list: the modeless "Hole Lists" dialog of a body's stored
// tables (SpTholeLISTtable), the modal "Hole Finding Options" (SpTholeOPTIONdlg) and the modal
// "Add/Modify Notes" of one row (SpTholeNOTEedit).
#pragma once
#include "foundation/SpTstr.h"
#include "repair/HoleListDialogs.h"

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class SpTdbBODY;
class SpTholeOPTIONS;
class SpTholeTABLE;
class SpTupdateHOLElist;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

class SpTholeLISTtable : public wxDialog {
public:
    SpTholeLISTtable(wxWindow* parent, SpTupdateHOLElist* operation, SpTdbBODY* body);
    ~SpTholeLISTtable() override;

    // "Open": the item's table in a hole list window, in place of this dialog.
    void openItem(long item);
    // "Delete", after asking.
    void deleteItem(long item);
    // False, nothing renamed, for an empty name or another table's ("Name exists already").
    bool renameItem(long item, const std::u16string& name);
    void done();
    long selectedItem() const;
    // The dialog goes at once.
    void destroyWindow();

    wxListCtrl* list = nullptr;
    SpTupdateHOLElist* operation;
    SpTdbBODY* body;

private:
    void onEndLabelEdit(wxListEvent& event);
};

// The open tables dialog; null when none.
extern SpTholeLISTtable* theHoleTablesDialog;

class SpTholeOPTIONdlg : public wxDialog {
public:
    SpTholeOPTIONdlg(bool listMode, wxWindow* parent, const SpTholeOPTIONS& options);
    // The controls into the choice; false when the radius is refused (the dialog stays).
    bool readControls();
    // Enables the criteria controls for the mode radio.
    void enableCriteria();

    SpTholeOPTIONchoice choice;

private:
    void fillControls();
};

// The options dialog for the hole commands; a queued "ok" or "cancel" answers it.
bool askHoleOptions(SpTholeOPTIONS& options, bool listMode);

class SpTholeNOTEedit : public wxDialog {
public:
    SpTholeNOTEedit(const SpTwstr& note, int32_t id, wxWindow* parent);
    SpTwstr noteText() const;

    wxTextCtrl* edit = nullptr;
};

// The note dialog for the row's ID; true with the edited note on OK. A queued answer other than
// "ok" and "cancel" is the note.
bool editHoleNote(wxWindow* parent, int32_t id, SpTwstr& note);
