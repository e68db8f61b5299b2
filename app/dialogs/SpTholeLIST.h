// The hole list window (SpTholeLIST): one row per hole of a body with its ID, note, axis and
// steps, over the rows' logic in repair; its pop-up commands, check boxes, text export and the
// storing of the list as a table; and the port through which the list commands open it and the
// hole tables dialog.
#pragma once
#include "app/dialogs/CVarDialog.h"
#include "repair/SpTholeLISTrows.h"

#include <memory>
#include <string>
#include <vector>

class SpTdbFACE;
class SpTholeLISTdata;
class SpTholeTABLE;
class SpToper;
class wxCheckBox;
class wxListCtrl;
class wxMouseEvent;
class wxTextCtrl;

class SpTholeLIST : public CVarDialog {
public:
    SpTholeLIST(wxWindow* parent, SpToper* operation, std::unique_ptr<SpTholeLISTdata> list, SpTholeTABLE* table,
                const SpTwstr& name);
    ~SpTholeLIST() override;

    // A left click on the row's column (row -1 outside the rows), as the mouse gives it.
    void leftClick(long row, int column, bool ctrl, bool shift);
    // A right click: the row's menu, its choice run.
    void rightClick(long row, int column);
    // The pop-up's commands by their ids.
    void runCommand(int id);
    void selectHolesOfFace(SpTdbFACE* face);
    // Faces picked in the view while the window selects by graphics: a click's face selects its
    // row (deselect: unselects the first selected row among them); a box selects every row
    // whose faces it reaches.
    void pickFaces(const std::vector<SpTdbFACE*>& faces, bool deselect);
    void boxFaces(const std::vector<SpTdbFACE*>& faces);
    // The axis and step texts again (digits or the active coordinate system changed).
    void refreshAllTexts();
    void checkBoxChanged(int id);
    void saveToFile();
    // "Done": stores the list and ends the operation; the window stays on a refused name.
    void done();
    // The window goes without storing anything.
    void destroyWindow();

    SpTholeLISTrows rows;
    wxListCtrl* list = nullptr;

private:
    void createControls();
    void refreshRows();
    void redrawWhenWanted();
    void onMouseDown(wxMouseEvent& event);
};

// The open window; null when none.
extern SpTholeLIST* theHoleListWindow;

// Fills the list commands' window port and the options dialog for the frame, and empties them.
void connectHoleWindows(wxWindow* parent);
void disconnectHoleWindows();
// The rows' axis and step texts redone in the open window while the current operation shows it
// (after the digits or the active system changed); false when no list is shown.
bool refreshHoleListTexts();
// The test drive's "holes" word: click ROW COLUMN [shift] [ctrl], right ROW COLUMN,
// check ID 0|1, table INDEX open|delete|rename NAME.
bool driveHoleWindows(const std::vector<std::string>& words, const std::string& line, std::string& reason);
