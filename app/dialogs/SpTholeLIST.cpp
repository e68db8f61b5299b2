// The hole list window's widgets over its rows, and the port the list commands open it through.
#include "app/dialogs/SpTholeLIST.h"

#include "app/dialogs/ControlTable.h"
#include "app/dialogs/HoleDialogs.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/WindowPrompts.h"
#include "display/ViewState.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/ViewNavigation.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTholeTABLE.h"
#include "operations/edit/LcsOperations.h"
#include "operations/framework/TestDrive.h"
#include "repair/HoleOperations.h"
#include "repair/SpTholeLISTdata.h"
#include "repair/SpTholeOPTIONS.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

// Displays the rows of a hole list and hands clicks, menu commands, check boxes and face picks to
// SpTholeLISTrows, which does the work; the window then refreshes the list and redraws the view if
// the rows asked for it. The list commands open, show, grey or destroy the window through
// HoleWindowPort, which connectHoleWindows has to install first, together with the pick hooks.
// done() stores the list and moves the operation on, while destroyWindow() only takes the window
// down. The test drive calls the same click and check box methods as the mouse does.
SpTholeLIST* theHoleListWindow = nullptr;

namespace {

enum : int {
    kListId = 1244,
    kSaveId = 1207,
    kDoneId = 1179,
    kDrawPointsId = 1258,
    kRenumberId = 1255,
    kDrawIdsId = 1259,
    kByGraphicsId = 1279,
    kNameId = 1280,
    kNameLabelId = 1281,
    kInexactLabelId = 1282,
    kRemoveCommand = 33249,
    kFillCommand = 33250,
    kReverseCommand = 33252,
    kCutCommand = 33254,
    kMoveBelowCommand = 33256,
    // A string number for loadString, not a control or command id like the others.
    kNameClash = 63060,
};

constexpr int kIconSize = 16;

// Positions in dialog units, with each control's anchoring rules.
const SpTcontrolSPEC kControls[] = {
    {kListId, SpTcontrolSPEC::other, "", 0, 46, 389, 242, 6, 6},
    {kSaveId, SpTcontrolSPEC::button, "Save to File", 0, 7, 63, 17, 3, 3},
    {kDoneId, SpTcontrolSPEC::button, "Done", 335, 7, 54, 17, 5, 3},
    {kDrawPointsId, SpTcontrolSPEC::check, "Draw Points and Axis", 5, 30, 83, 12, 3, 3},
    {kRenumberId, SpTcontrolSPEC::button, "Re-Number IDs", 72, 7, 64, 17, 3, 3},
    {kDrawIdsId, SpTcontrolSPEC::check, "Draw Hole IDs", 95, 30, 65, 11, 3, 3},
    {kByGraphicsId, SpTcontrolSPEC::check, "Select Listed Holes by Graphics", 169, 31, 124, 10, 3, 3},
    {kNameId, SpTcontrolSPEC::edit, "", 179, 7, 72, 17, 3, 3},
    {kNameLabelId, SpTcontrolSPEC::label, "List Name:", 143, 7, 34, 13, 3, 3},
    {kInexactLabelId, SpTcontrolSPEC::label, "Values shown with * may not be exact. See manual.", 3, 291, 169, 10, 3, 5},
};

wxString toWx(const SpTwstr& text)
{
    return wxString::FromUTF8(text.toUtf8());
}

// The rows as the list asks for them: the list holds no copy of its own, so a thousand rows
// cost nothing until they are shown.
class HoleRowsCtrl : public wxListCtrl {
public:
    HoleRowsCtrl(wxWindow* parent, const wxPoint& at, const wxSize& size, const SpTholeLISTrows& shown)
        : wxListCtrl(parent, kListId, at, size, wxLC_REPORT | wxLC_VIRTUAL | wxLC_ALIGN_LEFT | wxBORDER_SUNKEN),
          rows(shown)
    {
    }
    wxString OnGetItemText(long item, long column) const override
    {
        return wxString::FromUTF8(rows.columnText(int32_t(item), int32_t(column)));
    }
    int OnGetItemImage(long item) const override { return rows.selectionImage(int32_t(item)); }
    int OnGetItemColumnImage(long item, long column) const override
    {
        if (column == kHoleColumnSelection) return rows.selectionImage(int32_t(item));
        if (column == kHoleColumnNote) return rows.noteImage(int32_t(item));
        // -1 tells the list to draw no image in the cell.
        return -1;
    }

private:
    // Refers to the dialog's own rows, so a changed text shows at the next paint. A changed number
    // of rows does not: refreshRows has to set the item count again.
    const SpTholeLISTrows& rows;
};

// 0 an empty box, 1 a ticked box, 2 a blank sheet, 3 a written sheet.
void drawIcon(wxDC& dc, int which)
{
    // makeIcons gives black as the mask colour, so whatever stays black here becomes transparent
    // in the list.
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxGREY_PEN);
    if (which < 2) {
        dc.DrawRectangle(3, 3, 10, 10);
        if (which == 1) {
            dc.SetPen(wxPen(wxColour(0, 128, 0), 2));
            dc.DrawLine(5, 8, 7, 11);
            dc.DrawLine(7, 11, 12, 4);
        }
        return;
    }
    dc.DrawRectangle(4, 2, 9, 12);
    if (which == 3) {
        dc.SetPen(*wxBLUE_PEN);
        // y takes 5, 8 and 11: three lines of writing on a sheet that reaches from 2 to 13.
        for (int y = 5; y <= 11; y += 3) dc.DrawLine(6, y, 11, y);
    }
}

wxImageList* makeIcons()
{
    auto* icons = new wxImageList(kIconSize, kIconSize, true, 4);
    // The order of adding fixes the image numbers: picture i of drawIcon becomes image i, the
    // number that selectionImage and noteImage have to return.
    for (int i = 0; i < 4; ++i) {
        wxBitmap bitmap(kIconSize, kIconSize);
        {
            // The inner block ends the memory DC before the bitmap is added, because a bitmap
            // should not be used elsewhere while a DC still has it selected.
            wxMemoryDC dc(bitmap);
            drawIcon(dc, i);
        }
        icons->Add(bitmap, *wxBLACK);
    }
    return icons;
}

void redrawView()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

// The column under the list window's x, from the columns' widths.
int columnAt(const wxListCtrl& list, int x)
{
    // Adds up the widths to get each column's right edge and takes the first edge beyond x. With
    // widths 18 and 35, x = 17 is column 0, x = 18 is column 1 and x = 53 is column 2. Right of
    // the last column the answer is -1.
    int right = 0;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        right += list.GetColumnWidth(c);
        if (x < right) return c;
    }
    return -1;
}

} // namespace

// The order matters: rows exists before createControls, whose list control keeps a reference to
// it, and the controls exist before the name is filled in and refreshRows uses the list.
SpTholeLIST::SpTholeLIST(wxWindow* parent, SpToper* operation, std::unique_ptr<SpTholeLISTdata> data,
                         SpTholeTABLE* table, const SpTwstr& name)
    : CVarDialog(parent, "Hole List Window"), rows(operation, std::move(data), table)
{
    theHoleListWindow = this;
    // This global points into the window itself, so destroyWindow has to clear it before the
    // window is deleted.
    openHoleListRows = &rows;
    createControls();
    // ChangeValue, unlike SetValue, sends no text event.
    static_cast<wxTextCtrl*>(FindWindow(kNameId))->ChangeValue(toWx(name));
    refreshRows();
    captureLayout();
    anchorTableControls(*this, kControls);
}

// destroyWindow clears the global earlier, and another window may have opened before this one is
// deleted; the comparison keeps that one registered.
SpTholeLIST::~SpTholeLIST()
{
    if (theHoleListWindow == this) theHoleListWindow = nullptr;
}

void SpTholeLIST::createControls()
{
    SetClientSize(ConvertDialogToPixels(wxSize(391, 305)));
    // The callback can ignore which control is asked for, since the list is the one row of the
    // table marked as other.
    createTableControls(*this, kControls, [this](const SpTcontrolSPEC&, const wxPoint& at, const wxSize& size) {
        list = new HoleRowsCtrl(this, at, size, rows);
    });
    // AssignImageList hands the images over to the control, which deletes them; SetImageList would
    // leave that to this class.
    list->AssignImageList(makeIcons(), wxIMAGE_LIST_SMALL);
    list->InsertColumn(0, "", wxLIST_FORMAT_CENTRE, 18);
    list->InsertColumn(1, "ID", wxLIST_FORMAT_RIGHT, 35);
    list->InsertColumn(2, "Note", wxLIST_FORMAT_CENTRE, 35);
    // The header's own spelling.
    list->InsertColumn(3, "Axis (x,y,x)", wxLIST_FORMAT_CENTRE, 100);
    list->InsertColumn(4, "HoleSteps[(Point),Radius,Depth,Taper]...", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { saveToFile(); }, kSaveId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { done(); }, kDoneId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        rows.renumber();
        refreshRows();
        redrawWhenWanted();
    }, kRenumberId);
    // Each handler captures its own id by value, so one method serves the three boxes.
    for (int id : {kDrawPointsId, kDrawIdsId, kByGraphicsId})
        Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { checkBoxChanged(id); }, id);
    // Enter does nothing; closing the window is "Done".
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { done(); });
    // The list's own window takes the mouse.
    for (wxWindow* child : list->GetChildren()) {
        child->Bind(wxEVT_LEFT_DOWN, &SpTholeLIST::onMouseDown, this);
        child->Bind(wxEVT_RIGHT_DOWN, &SpTholeLIST::onMouseDown, this);
    }
}

void SpTholeLIST::refreshRows()
{
    // The control is virtual and knows the number of rows only from here. After a removal an old,
    // larger count would make it ask for rows that no longer exist.
    list->SetItemCount(rows.rowCount());
    list->Refresh();
}

void SpTholeLIST::redrawWhenWanted()
{
    if (!rows.redrawWanted) return;
    // The flag is cleared before the redraw, so a request made during the redraw is kept for the
    // next call.
    rows.redrawWanted = false;
    redrawView();
}

// The event is not skipped, so the list does no selecting of its own and the marks come from rows
// alone.
void SpTholeLIST::onMouseDown(wxMouseEvent& event)
{
    int flags = 0;
    const long item = list->HitTest(event.GetPosition(), flags);
    // A press beside the items is passed on as row -1 and not dropped, so rows decides what it
    // means.
    const long row = item >= 0 && (flags & wxLIST_HITTEST_ONITEM) ? item : -1;
    const int column = columnAt(*list, event.GetPosition().x);
    if (event.RightDown()) rightClick(row, column);
    else leftClick(row, column, event.ControlDown(), event.ShiftDown());
}

void SpTholeLIST::leftClick(long row, int column, bool ctrl, bool shift)
{
    if (windowPorts.view) windowPorts.view->clearContextSelection();
    // True asks for the note of this row to be edited; the row is then used as an index into the
    // entries, so it must be a valid one.
    if (rows.leftClick(int32_t(row), column, ctrl, shift)) {
        SpTholeLISTentry& entry = *rows.list->entries[size_t(row)];
        // The editor works on a copy, which goes back through setNote only if the editor returns
        // true; otherwise the entry keeps its note.
        SpTwstr note = entry.note;
        if (editHoleNote(this, entry.id, note)) rows.setNote(int32_t(row), note);
    }
    refreshRows();
    redrawWhenWanted();
}

void SpTholeLIST::rightClick(long row, int column)
{
    if (windowPorts.view) windowPorts.view->clearContextSelection();
    bool moveBelow = false;
    const bool menu = rows.rightClick(int32_t(row), column, moveBelow);
    // List and view are brought up to date before the menu opens, so they show the result of the
    // click while the user chooses.
    refreshRows();
    redrawWhenWanted();
    if (!menu) return;
    wxMenu popup;
    popup.Append(toWindowId(kRemoveCommand), "Remove from List");
    popup.Append(toWindowId(kReverseCommand), "Reverse Axis Dir");
    popup.Append(toWindowId(kFillCommand), "Fill");
    popup.AppendSeparator();
    popup.Append(toWindowId(kCutCommand), "Cut");
    popup.Append(toWindowId(kMoveBelowCommand), "Move Below");
    popup.Enable(toWindowId(kMoveBelowCommand), moveBelow);
    // The menu opens at the mouse pointer, in the list's coordinates. Its ids went in through
    // toWindowId, so the choice is turned back with toCommandId before runCommand compares it;
    // wxID_NONE means nothing was chosen.
    const int chosen = chooseFromMenu(list, popup, list->ScreenToClient(wxGetMousePosition()));
    if (chosen != wxID_NONE) runCommand(toCommandId(chosen));
}

void SpTholeLIST::runCommand(int id)
{
    switch (id) {
    case kRemoveCommand: rows.removeSelected(); break;
    case kReverseCommand: rows.reverseAxes(toleranceSettings); break;
    case kFillCommand: {
        // The busy cursor lasts until the end of this block, thus for the whole filling.
        wxBusyCursor wait;
        rows.fillSelected(toleranceSettings);
        break;
    }
    case kCutCommand: rows.cut(); break;
    case kMoveBelowCommand: rows.moveBelow(); break;
    // An unknown id leaves at once, without the refresh below.
    default: return;
    }
    refreshRows();
    redrawWhenWanted();
}

void SpTholeLIST::selectHolesOfFace(SpTdbFACE* face)
{
    const std::vector<int32_t> shown = rows.selectHolesOfFace(face);
    // Scrolls to each returned row in turn, so with several rows far apart the last one is sure to
    // be in sight.
    for (int32_t row : shown) list->EnsureVisible(row);
    refreshRows();
    redrawWhenWanted();
}

void SpTholeLIST::pickFaces(const std::vector<SpTdbFACE*>& faces, bool deselect)
{
    rows.pickFaces(faces, deselect);
    refreshRows();
    redrawWhenWanted();
}

void SpTholeLIST::boxFaces(const std::vector<SpTdbFACE*>& faces)
{
    for (SpTdbFACE* face : faces)
        for (int32_t row : rows.selectHolesOfFace(face)) list->EnsureVisible(row);
    // The refresh and the redraw come once, after the last face, however many faces the box holds.
    refreshRows();
    redrawWhenWanted();
}

void SpTholeLIST::refreshAllTexts()
{
    // The number of rows is unchanged, so a repaint is enough: the list asks for the texts again
    // as it paints.
    list->Refresh();
}

void SpTholeLIST::checkBoxChanged(int id)
{
    // The state is read from the box itself, so a caller other than the event has to set the box
    // first. The id must belong to a check box of this window, since the cast is not checked.
    const bool on = static_cast<wxCheckBox*>(FindWindow(id))->GetValue();
    if (id == kDrawPointsId) rows.setDrawPointsAndAxis(on);
    else if (id == kDrawIdsId) rows.setDrawIds(on);
    else if (id == kByGraphicsId) rows.setSelectByGraphics(on);
    redrawWhenWanted();
}

void SpTholeLIST::saveToFile()
{
    SpTwstr path;
    if (!windowPorts.files->chooseFile(true, u"TEXT Files (*.txt)|*.txt|All Files (*.*)|*.*||", u"txt", path)) return;
    rows.saveToFile(path.toUtf8());
}

void SpTholeLIST::done()
{
    const SpTwstr name = SpTwstr::fromUtf8(static_cast<wxTextCtrl*>(FindWindow(kNameId))->GetValue().utf8_string());
    const SpTholeLISTrows::StoreResult stored = rows.store(name);
    // Both refusals leave the window open with its rows: an empty name without a word, a taken one
    // with a warning.
    if (stored == SpTholeLISTrows::kEmptyName) return;
    if (stored == SpTholeLISTrows::kNameTaken) {
        windowPorts.messages->showWarning(loadString(kNameClash));
        return;
    }
    viewState.clearMouse(kMouseSelectionModes | kMouseHoleList);
    // The window goes before the operation moves on, because openListWindow does nothing while a
    // list window is still registered.
    destroyWindow();
    operationManager.nextArgument();
}

void SpTholeLIST::destroyWindow()
{
    // Markers, labels and the list's hold on the body go now, not when the toolkit gets round to
    // deleting the window: the model may be gone by then.
    rows.unselectRows(-1);
    rows.setDrawIds(false);
    rows.list.reset();
    // With the list released there are no rows to ask for, so the control's count drops to 0
    // before it can paint again.
    list->SetItemCount(0);
    if (openHoleListRows == &rows) openHoleListRows = nullptr;
    // Cleared now because Destroy may delete the window later; until then a new list window can
    // already be opened.
    theHoleListWindow = nullptr;
    Hide();
    Destroy();
    redrawView();
}

// ---- the port --------------------------------------------------------------------------------

namespace {

// The operation suspended (any state but 0) greys the window; cancelled (0), the window goes.
template <class Window>
void followOperation(Window* window, uint8_t state)
{
    if (state == 0) window->destroyWindow();
    else window->Disable();
}

// Lets the list commands work the windows without knowing their classes. The parent is null until
// connectHoleWindows sets it and again after disconnectHoleWindows, and while it is null no window
// is created.
class HoleWindowPort : public SpTholeWINDOWport {
public:
    bool listWindowExists() override { return theHoleListWindow != nullptr; }
    void showListWindow() override
    {
        if (!theHoleListWindow) return;
        // Undoes the greying that listWindowState applies when the operation is suspended.
        theHoleListWindow->Enable();
        theHoleListWindow->Show();
    }
    void openListWindow(SpToper* operation, std::unique_ptr<SpTholeLISTdata> list) override
    {
        // The list was passed by value, so returning here also frees it.
        if (!parent || theHoleListWindow) return;
        wxBusyCursor wait;
        // A list from a stored table edits that table; a new one takes the first free name.
        auto* updating = dynamic_cast<SpTupdateHOLElist*>(operation);
        SpTholeTABLE* table = updating ? updating->shownTable : nullptr;
        // The free name is worked out before the list is moved into the window: inside the
        // constructor call, the move could come before list->body is read.
        const SpTwstr name = table ? table->name : SpTholeLISTrows::firstFreeName(list->body);
        // Nobody here keeps the pointer: the constructor registers the window and destroyWindow
        // has it deleted. For a stored table the operation is passed as null.
        auto* window = new SpTholeLIST(parent, table ? nullptr : operation, std::move(list), table, name);
        window->Show();
    }
    void showTablesDialog(SpTupdateHOLElist* operation) override
    {
        if (!theHoleTablesDialog && parent && operation) {
            new SpTholeLISTtable(parent, operation, pickedHoleBody(*operation));
        }
        // The new dialog is not kept in a variable; this test looks for it in the global and ends
        // the call if there is none.
        if (!theHoleTablesDialog) return;
        theHoleTablesDialog->Enable();
        theHoleTablesDialog->Show();
    }
    void listWindowState(uint8_t state) override
    {
        if (theHoleListWindow) followOperation(theHoleListWindow, state);
    }
    void tablesDialogState(uint8_t state) override
    {
        // A table opened from the dialog took its place under the same argument.
        if (theHoleTablesDialog) followOperation(theHoleTablesDialog, state);
        else if (theHoleListWindow) followOperation(theHoleListWindow, state);
    }

    wxWindow* parent = nullptr;
};

HoleWindowPort windowPort;

} // namespace

namespace {

// The faces the selection pass finds in the window of pixels about the point (a negative height:
// square), the chosen record's first. Faces are named whatever the current argument picks, as for
// the view's context menu: the window's argument picks nothing itself.
std::vector<SpTdbFACE*> facesInWindow(int32_t x, int32_t y, int32_t width, int32_t height)
{
    std::vector<SpTdbFACE*> faces;
    if (!glWindowContext.makeCurrent()) return faces;
    SelectionHitBuffer hits;
    viewState.setMouse(kMouseContextPass);
    const int32_t count = runGLSelection(x, y, hits, width, nullptr, height);
    // The mode covers the selection pass alone and is cleared before the count is tested, so no
    // return leaves it set.
    viewState.clearMouse(kMouseContextPass);
    if (count <= 0) return faces;
    chooseSelectionHit(hits, count, false);
    const auto add = [&](int32_t at) {
        SpTdbENTITY* entity = hits.entityOf(hits.buffer[hits.lastEntityName(at)]);
        if (!entity || entity->type != kTypeFace) return;
        auto* face = static_cast<SpTdbFACE*>(entity);
        // A face can turn up in several hit records; it is taken once, at its first place.
        if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    };
    // Adding the chosen record first puts its face in front. The loop below meets the same record
    // again, and the duplicate test drops it.
    if (hits.current >= 0) add(hits.current);
    // A hit record is a count of names, two depth values and then the names, so the next one
    // starts 3 + count further on: after a record at 0 with 2 names comes one at 5.
    for (int32_t at = 0; at < hits.end; at += 3 + int32_t(hits.buffer[at])) add(at);
    return faces;
}

// The pick box of a click, in pixels.
constexpr int32_t kClickBox = 5;

void pickHoleRows(int32_t x, int32_t y, bool deselect)
{
    if (!theHoleListWindow) return;
    std::vector<SpTdbFACE*> faces = facesInWindow(x, y, kClickBox, -1);
    // A click picks the face in front; taking a mark off looks at every face under the cursor.
    if (!deselect && faces.size() > 1) faces.resize(1);
    theHoleListWindow->pickFaces(faces, deselect);
}

void boxSelectHoleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!theHoleListWindow) return;
    // The corners may come in any order, and a flat drag still gets one pixel. From (10, 20) to
    // (50, 20) the window is 40 by 1 pixels about (30, 20).
    const int32_t width = std::max(std::abs(x1 - x0), 1), height = std::max(std::abs(y1 - y0), 1);
    theHoleListWindow->boxFaces(facesInWindow((x0 + x1) / 2, (y0 + y1) / 2, width, height));
}

} // namespace

bool refreshHoleListTexts()
{
    // An open window is not enough: the current operation must also be one that shows a hole list.
    // False tells the caller that nothing was repainted.
    if (!theHoleListWindow || !isShowingHoleList(operationManager.currentOperation())) return false;
    theHoleListWindow->refreshAllTexts();
    return true;
}

void connectHoleWindows(wxWindow* parent)
{
    activeSystemChangedHook = [] { refreshHoleListTexts(); };
    viewNavigationHooks.pickHoleRows = pickHoleRows;
    viewNavigationHooks.boxSelectHoleRows = boxSelectHoleRows;
    // The parent is set before the port is published, since the port opens no window without it.
    windowPort.parent = parent;
    holeWindowPort = &windowPort;
    holeOptionsDialog = askHoleOptions;
}

void disconnectHoleWindows()
{
    // An open window goes first, so its rows let go of the model before the hooks are taken away.
    // The list is not stored, as that happens in done() alone.
    if (theHoleListWindow) theHoleListWindow->destroyWindow();
    holeWindowPort = nullptr;
    holeOptionsDialog = nullptr;
    activeSystemChangedHook = nullptr;
    viewNavigationHooks.pickHoleRows = nullptr;
    viewNavigationHooks.boxSelectHoleRows = nullptr;
    windowPort.parent = nullptr;
}

// ---- the test drive --------------------------------------------------------------------------

namespace {

bool driveTables(const std::vector<std::string>& words, const std::string& line, std::string& reason)
{
    int32_t index = 0;
    // words[2] is the item and words[3] the verb, so four words are the least; rename needs a
    // fifth.
    if (words.size() < 4 || !SpTtestDRIVE::readNumber(words[2], index)) {
        reason = "holes table takes an item, then open, delete or rename NAME";
        return false;
    }
    if (!theHoleTablesDialog || index < 0 || index >= theHoleTablesDialog->list->GetItemCount()) {
        reason = "holes table: no open hole tables dialog has an item " + words[2];
        return false;
    }
    if (words[3] == "open") theHoleTablesDialog->openItem(index);
    else if (words[3] == "delete") theHoleTablesDialog->deleteItem(index);
    else if (words[3] == "rename" && words.size() > 4) {
        // The rest of the line after "holes table N rename".
        std::string name = line;
        // The four rounds drop "holes", "table", the item and "rename". The name is cut from the
        // line, not taken from words, so one with spaces arrives whole.
        for (int skip = 0; skip < 4; ++skip) name = SpTtestDRIVE::restOfLine(name);
        // A refused name is the dialog's answer to give, not the script's failure.
        const SpTwstr wide = SpTwstr::fromUtf8(name);
        theHoleTablesDialog->renameItem(index, std::u16string(wide.view()));
    } else {
        reason = "holes table: " + words[3] + " is neither open, delete nor rename NAME";
        return false;
    }
    return true;
}

} // namespace

bool driveHoleWindows(const std::vector<std::string>& words, const std::string& line, std::string& reason)
{
    const std::string what = words.size() > 1 ? words[1] : "";
    // Handled before the test for the list window, because this command works on the tables
    // dialog, which can be open without one.
    if (what == "table") return driveTables(words, line, reason);
    if (!theHoleListWindow) {
        reason = "holes: no hole list window is open";
        return false;
    }
    int32_t first = 0, second = 0;
    // True only when both words read as numbers. "holes click 4 1 shift" gives first 4 and second
    // 1, and ends in leftClick(4, 1, false, true).
    const bool numbers = words.size() >= 4 && SpTtestDRIVE::readNumber(words[2], first) &&
                         SpTtestDRIVE::readNumber(words[3], second);
    if ((what == "click" || what == "right") && numbers) {
        bool ctrl = false, shift = false;
        for (size_t i = 4; i < words.size(); ++i) {
            ctrl = ctrl || words[i] == "ctrl";
            shift = shift || words[i] == "shift";
        }
        if (what == "right") theHoleListWindow->rightClick(first, second);
        else theHoleListWindow->leftClick(first, second, ctrl, shift);
        return true;
    }
    if (what == "check" && numbers) {
        // The cast gives null both for an id the window does not have and for a control that is no
        // check box.
        auto* box = dynamic_cast<wxCheckBox*>(theHoleListWindow->FindWindow(first));
        if (!box) {
            reason = "holes check: the window has no check box " + words[2];
            return false;
        }
        box->SetValue(second != 0);
        // SetValue sends no event, so the handler is called by hand.
        theHoleListWindow->checkBoxChanged(first);
        return true;
    }
    reason = "holes takes click ROW COLUMN [shift] [ctrl], right ROW COLUMN, check ID 0|1 or table ITEM ...";
    return false;
}
