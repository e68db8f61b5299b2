// What the hole list window does with its rows, apart from the widgets: selection by clicks and
// by faces, the markers and ID labels it keeps in the cosmetic list, removal, reordering,
// renumbering, axis reversal, fills, the text export and storing the list as a body's table.
#pragma once
#include "foundation/SpTstr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpTdbBODY;
class SpTdbFACE;
class SpToper;
class SpTholeLISTdata;
class SpTholeTABLE;
class SpTtolerances;

// The window's columns and the refresh passes over them.
enum SpTholeCOLUMN : int32_t {
    kHoleColumnSelection = 0,
    kHoleColumnId = 1,
    kHoleColumnNote = 2,
    kHoleColumnAxis = 3,
    kHoleColumnSteps = 4,
};

// The widths of the export's lines, in wide characters.
constexpr size_t kHoleExportLineWidth = 1919;

class SpTholeLISTrows {
public:
    // The list is taken over; the table is the one being edited (null for a new list).
    SpTholeLISTrows(SpToper* operation, std::unique_ptr<SpTholeLISTdata> list, SpTholeTABLE* table);
    // Takes every marker and the ID labels out of the cosmetic list.
    ~SpTholeLISTrows();
    SpTholeLISTrows(const SpTholeLISTrows&) = delete;
    SpTholeLISTrows& operator=(const SpTholeLISTrows&) = delete;

    // "List%d" with the first number from 1 to 4999 that no table of the body is named; empty
    // when all are taken.
    static SpTwstr firstFreeName(const SpTdbBODY* body);

    int32_t rowCount() const;
    // Image 1 for a selected row, else 0; image 3 for a row with a note, else 2.
    int32_t selectionImage(int32_t row) const;
    int32_t noteImage(int32_t row) const;
    // What a column shows: the ID, the axis, each step followed by two blanks.
    std::string columnText(int32_t row, int32_t column) const;

    void selectRow(int32_t row);
    // One row, or every row for -1; whether a marker was removed.
    bool unselectRows(int32_t row);
    // A click on the ID or image column: Ctrl toggles, Shift selects from the anchor, otherwise
    // the row alone; the anchor becomes the row.
    void rowClick(int32_t row, bool ctrl, bool shift);
    // A left click on a row's column (row -1 outside the rows). True when the note of the row is
    // to be edited.
    bool leftClick(int32_t row, int32_t column, bool ctrl, bool shift);
    // A right click: true when the row's menu is to be shown, with whether Move Below is enabled.
    bool rightClick(int32_t row, int32_t column, bool& moveBelowEnabled);
    void setNote(int32_t row, const SpTwstr& note);

    // The popup's commands.
    void removeSelected();
    void removeRows(std::vector<int32_t> rows);
    void reverseAxes(SpTtolerances& tol);
    // The number of holes filled.
    int32_t fillSelected(SpTtolerances& tol);
    void cut();
    bool moveBelow();
    void renumber();

    // The check boxes.
    void setDrawIds(bool on);
    void setDrawPointsAndAxis(bool on);
    void setSelectByGraphics(bool on);

    // Selects the rows of the holes that have the face; the rows newly selected (to be scrolled to).
    std::vector<int32_t> selectHolesOfFace(const SpTdbFACE* face);
    // The row whose hole has the face, or -1; whether it is selected.
    int32_t rowOfFace(const SpTdbFACE* face, bool& selected) const;
    // A pick in the view while the window selects by graphics: selects the face's row (logs the
    // face when it is in no listed hole); in de-select mode unselects the first selected row among
    // the faces.
    void pickFaces(const std::vector<SpTdbFACE*>& faces, bool deselect);

    // The export's text (UTF-8, LF line ends) and writing it to the path, replacing an older
    // file only when everything was written; the outcome is logged either way.
    std::string exportText() const;
    bool saveToFile(const std::string& path) const;

    enum StoreResult : int32_t { kStored, kEmptyName, kNameTaken };
    // Stores the rows under the name as the edited table or as a new table of the body.
    StoreResult store(const SpTwstr& name);

    std::unique_ptr<SpTholeLISTdata> list;
    SpToper* operation = nullptr;
    SpTholeTABLE* table = nullptr;
    int32_t anchor = -1;
    std::vector<int32_t> selectedRows;
    std::vector<int32_t> cutRows;
    bool drawPointsAndAxis = false;
    bool selectByGraphics = false;
    bool drawIds = false;
    // Set when the view shows something that changed; the caller redraws and clears it.
    bool redrawWanted = false;

private:
    bool validRow(int32_t row) const;
    void renumberPositions();
    void refreshIdLabels();
};

// The window open now (one at most): the widgets register it, the face picks reach it.
extern SpTholeLISTrows* openHoleListRows;
