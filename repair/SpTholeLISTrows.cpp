// The hole list window's rows: selection, markers, editing commands, export and storing.
#include "repair/SpTholeLISTrows.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringText.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTholeTABLE.h"
#include "platform/os/SafeFileWrite.h"
#include "repair/HoleOperations.h"
#include "repair/SpTahole.h"
#include "repair/SpTcosmeticHOLE.h"
#include "repair/SpTholeLISTdata.h"

#include <algorithm>

// Keeps the state of the hole list window and carries out its commands on the list it takes over
// at construction. A row number indexes both list->entries and list->holes, so whatever moves or
// drops a row must change the two together. Selection is held in selectedRows, in the entry's
// selected flag and as a marker among the shared cosmetic items; selectRow and unselectRows keep
// these in step. Removing or moving rows clears selectedRows and cutRows, since the numbers in
// them would then name other rows. The result leaves as exported text or as a hole table on the
// body.
SpTholeLISTrows* openHoleListRows = nullptr;

namespace {

// String numbers. Those passed to formatMessage get one text filled in, kFailToWrite and
// kDoneWriting get the path appended by withPath, and the two select prompts go to the status bar
// as loaded.
enum : int32_t {
    kSelectFromDialog = 62359,
    kFailToOpenForOutput = 62483,
    kDoneWriting = 62513,
    kFailToWrite = 62514,
    kHolesFilled = 62967,
    kSelectHoleFaces = 63058,
    kNotOnTheList = 63059,
};

constexpr int32_t kMaxListNumber = 4999;

// Dereferences without a test, so cosmeticItems must be set; the destructor checks that before it
// calls this.
SpTcosmeticLIST& cosmetics()
{
    return *displaySettings.cosmeticItems;
}

void logInfo(const SpTwstr& text)
{
    msgLog.appendInfoTag().appendText(text).endLine();
}

// The digits are plain ASCII, so widening them char by char gives valid UTF-16.
SpTwstr withNumber(int32_t id, int32_t n)
{
    const std::string digits = std::to_string(n);
    return formatMessage(id, std::u16string(digits.begin(), digits.end()).c_str());
}

// The text, a blank and the path.
SpTwstr withPath(int32_t id, const std::string& path)
{
    std::u16string line(loadStringOrEmpty(id));
    line += u' ';
    line += SpTwstr::fromUtf8(path).view();
    return SpTwstr(line.c_str());
}

// The export's lines: a piece that would not fit on the line ends the line first, and a piece
// longer than a whole line is written over as many lines as it takes.
class ExportLines {
public:
    // Were the width 10, a piece of 5 after 6 characters would start a new line, and a piece of 23
    // would be written as 10, 10 and 3. The last part stays open, so the next piece can join it.
    void put(std::u16string_view piece)
    {
        if (width > 0 && width + piece.size() > kHoleExportLineWidth) endLine();
        while (piece.size() > kHoleExportLineWidth) {
            size_t cut = kHoleExportLineWidth;
            // A surrogate pair stays on one line.
            if (piece[cut - 1] >= 0xD800 && piece[cut - 1] < 0xDC00) --cut;
            text += piece.substr(0, cut);
            piece.remove_prefix(cut);
            endLine();
        }
        text += piece;
        width += piece.size();
    }
    // Widens byte by byte, so it suits ASCII only; notes go through the UTF-16 overload.
    void put(const std::string& ascii) { put(std::u16string(ascii.begin(), ascii.end())); }
    void endLine()
    {
        text += u'\n';
        width = 0;
    }
    std::u16string text;

private:
    size_t width = 0;
};

// A note on one line: each line break (CR LF, CR or LF) becomes one blank.
std::u16string noteOnOneLine(const SpTwstr& note)
{
    std::u16string out;
    const char16_t* p = note.text();
    if (!p) return out;
    for (; *p; ++p) {
        // Stepping onto the LF makes the pair count once: "a\r\nb" gives "a b", while two separate
        // LFs give two blanks. Reading p[1] is within the text, as at worst it is the terminator.
        if (*p == u'\r' && p[1] == u'\n') ++p;
        out += (*p == u'\r' || *p == u'\n') ? u' ' : *p;
    }
    return out;
}

} // namespace

SpTholeLISTrows::SpTholeLISTrows(SpToper* op, std::unique_ptr<SpTholeLISTdata> rows, SpTholeTABLE* edited)
    : list(std::move(rows)), operation(op), table(edited)
{
}

// Takes the hole markers and ID labels out of the shared cosmetic items, which outlive this
// object. The loop runs downward so that releasing an item leaves the indexes still to visit
// unaffected. openHoleListRows is cleared only if it still points here, so another window's rows
// stay registered.
SpTholeLISTrows::~SpTholeLISTrows()
{
    if (displaySettings.cosmeticItems) {
        removeHoleMarkers(cosmetics(), -1);
        for (int32_t i = cosmetics().count - 1; i >= 0; --i)
            if (cosmetics().items[i] && cosmetics().items[i]->kind == kCosmeticHoleIds) cosmetics().releaseAt(i);
    }
    if (openHoleListRows == this) openHoleListRows = nullptr;
}

// Tries List1, List2 and so on: with List1 and List2 on the body the result is List3. Without a
// body it is List1, and when all numbers up to kMaxListNumber are taken it is empty, a name store
// refuses.
SpTwstr SpTholeLISTrows::firstFreeName(const SpTdbBODY* body)
{
    for (int32_t n = 1; n <= kMaxListNumber; ++n) {
        const std::string name = "List" + std::to_string(n);
        const std::u16string wide(name.begin(), name.end());
        if (!body || !body->findHoleTable(wide.c_str())) return SpTwstr(wide.c_str());
    }
    return SpTwstr();
}

int32_t SpTholeLISTrows::rowCount() const
{
    return list ? int32_t(list->entries.size()) : 0;
}

bool SpTholeLISTrows::validRow(int32_t row) const
{
    return row >= 0 && row < rowCount();
}

int32_t SpTholeLISTrows::selectionImage(int32_t row) const
{
    return validRow(row) && list->entries[size_t(row)]->selected ? 1 : 0;
}

int32_t SpTholeLISTrows::noteImage(int32_t row) const
{
    return validRow(row) && !list->entries[size_t(row)]->note.isEmpty() ? 3 : 2;
}

// Each step is followed by two blanks, the last one too. Columns shown without text, and rows out
// of range, give an empty string.
std::string SpTholeLISTrows::columnText(int32_t row, int32_t column) const
{
    if (!validRow(row)) return {};
    const SpTholeLISTentry& entry = *list->entries[size_t(row)];
    switch (column) {
    case kHoleColumnId:
        return std::to_string(entry.id);
    case kHoleColumnAxis:
        return entry.axisText();
    case kHoleColumnSteps: {
        std::string text;
        for (const SpTholeSTEProw& step : entry.steps) text += step.text() + "  ";
        return text;
    }
    default:
        return {};
    }
}

// Does not test whether the row is already selected: callers here check the flag or clear the
// selection first, so that a row stands in selectedRows once and has one marker. Rows are appended
// in the order selected, which moveBelow relies on. Setting redrawWanted is left to the caller.
void SpTholeLISTrows::selectRow(int32_t row)
{
    if (!validRow(row)) return;
    SpTholeLISTentry& entry = *list->entries[size_t(row)];
    selectedRows.push_back(row);
    entry.selected = 1;
    SpTrefHOLDER<SpTcosmeticHOLE> marker(new SpTcosmeticHOLE(*list->holes.items[row], entry, row, drawPointsAndAxis));
    appendCosmetic(marker.get());
}

// A negative row clears the whole selection. The result tells whether a selected row lost its
// marker, which callers use to decide on a redraw.
bool SpTholeLISTrows::unselectRows(int32_t row)
{
    if (row < 0) {
        for (int32_t r : selectedRows)
            if (validRow(r)) list->entries[size_t(r)]->selected = 0;
        const bool any = !selectedRows.empty();
        selectedRows.clear();
        // Called before the result is combined, so markers go even when selectedRows is empty.
        const bool removed = removeHoleMarkers(cosmetics(), -1);
        return any && removed;
    }
    if (!validRow(row)) return false;
    list->entries[size_t(row)]->selected = 0;
    const auto at = std::find(selectedRows.begin(), selectedRows.end(), row);
    if (at == selectedRows.end()) return false;
    selectedRows.erase(at);
    return removeHoleMarkers(cosmetics(), row);
}

// Ctrl toggles the one row, shift selects from the anchor to the row, and a plain click, or shift
// without a valid anchor, leaves just this row selected.
void SpTholeLISTrows::rowClick(int32_t row, bool ctrl, bool shift)
{
    if (!validRow(row)) return;
    if (ctrl) {
        if (list->entries[size_t(row)]->selected) unselectRows(row);
        else selectRow(row);
    } else if (shift && validRow(anchor)) {
        unselectRows(-1);
        // Walks from the anchor towards the row in either direction, so the anchor comes first in
        // selectedRows: anchor 5 and row 3 select 5, 4, 3.
        const int32_t step = row >= anchor ? 1 : -1;
        for (int32_t r = anchor;; r += step) {
            selectRow(r);
            if (r == row) break;
        }
    } else {
        unselectRows(-1);
        selectRow(row);
    }
    redrawWanted = true;
}

// Returns true for a click on a note cell, which leaves the selection as it was. A click elsewhere
// outside the selection and ID columns clears the selection.
bool SpTholeLISTrows::leftClick(int32_t row, int32_t column, bool ctrl, bool shift)
{
    if (validRow(row) && (column == kHoleColumnSelection || column == kHoleColumnId)) {
        rowClick(row, ctrl, shift);
        // Set after rowClick, which still needs the old anchor for a shift range; the next range
        // then starts at this row.
        anchor = row;
        return false;
    }
    if (validRow(row) && column == kHoleColumnNote) return true;
    if (unselectRows(-1)) redrawWanted = true;
    return false;
}

// Returns true when the click lands on a row left of the note column. A row already selected keeps
// the whole selection, so a command can apply to several rows. Moving below is offered only when
// rows have been cut and this is not one of them.
bool SpTholeLISTrows::rightClick(int32_t row, int32_t column, bool& moveBelowEnabled)
{
    moveBelowEnabled = false;
    if (!validRow(row) || column >= kHoleColumnNote) {
        if (unselectRows(-1)) redrawWanted = true;
        anchor = -1;
        return false;
    }
    if (!list->entries[size_t(row)]->selected) rowClick(row, false, false);
    anchor = row;
    moveBelowEnabled = !cutRows.empty() && std::find(cutRows.begin(), cutRows.end(), row) == cutRows.end();
    return true;
}

void SpTholeLISTrows::setNote(int32_t row, const SpTwstr& note)
{
    if (validRow(row)) list->entries[size_t(row)]->note = note;
}

void SpTholeLISTrows::removeSelected()
{
    removeRows(selectedRows);
}

// Takes the rows by value because removeSelected passes selectedRows itself, which unselectRows
// empties before the loop.
void SpTholeLISTrows::removeRows(std::vector<int32_t> rows)
{
    cutRows.clear();
    const bool markerRemoved = unselectRows(-1);
    std::sort(rows.begin(), rows.end());
    // A row given twice would otherwise remove the one that slid into its place as well.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    SpTcosmeticHOLEids* labels = findHoleIds(cosmetics());
    // Goes from the highest row down, so the numbers still to come stay right: for 1 and 3,
    // removing 3 first leaves 1 where it was.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (!validRow(*it)) continue;
        if (labels) {
            // The ID has to be read before removeEntry destroys the entry. Once no ID is left the
            // label item itself is released, and the pointer is cleared so that later rows skip
            // it.
            labels->removeId(list->entries[size_t(*it)]->id);
            if (labels->ids.count == 0) {
                cosmetics().releaseAt(cosmetics().indexOf(labels));
                labels = nullptr;
            }
        }
        list->removeEntry(*it);
    }
    renumberPositions();
    if (labels || markerRemoved) redrawWanted = true;
}

void SpTholeLISTrows::renumberPositions()
{
    for (size_t i = 0; i < list->entries.size(); ++i) list->entries[i]->position = int32_t(i);
}

void SpTholeLISTrows::refreshIdLabels()
{
    if (SpTcosmeticHOLEids* labels = findHoleIds(cosmetics())) labels->setEntries(*list);
    redrawWanted = true;
}

// Replaces each selected row's entry with one made from its hole in the opposite direction,
// keeping the row's ID, position and note. If no entry can be made the old one stays. Either way
// the row is selected again, which builds its marker from the entry now in place.
void SpTholeLISTrows::reverseAxes(SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, SpTdbBODY::largestExtent(list->body)));
    // A copy, because unselectRows empties selectedRows and selectRow refills it during the loop.
    const std::vector<int32_t> rows = selectedRows;
    unselectRows(-1);
    for (int32_t row : rows) {
        if (!validRow(row)) continue;
        std::unique_ptr<SpTholeLISTentry>& slot = list->entries[size_t(row)];
        std::unique_ptr<SpTholeLISTentry> fresh(list->holes.items[row]->makeListEntry(!slot->reversed, tol));
        if (fresh) {
            fresh->position = row;
            fresh->id = slot->id;
            // The note belongs to the row, not to the direction it is listed in.
            fresh->note = slot->note;
            slot = std::move(fresh);
        }
        selectRow(row);
    }
    refreshIdLabels();
}

// Rows whose hole reports -1 from fill leave the list, and their number is logged and returned.
// They are gathered first because removeRows changes the row numbers. It also clears the
// selection, so rows that were not filled stay listed but unselected.
int32_t SpTholeLISTrows::fillSelected(SpTtolerances& tol)
{
    const double size = SpTdbBODY::largestExtent(list->body);
    std::vector<int32_t> filled;
    for (int32_t row : selectedRows)
        if (validRow(row) && list->holes.items[row]->fill(tol, size) == -1) filled.push_back(row);
    removeRows(filled);
    logInfo(withNumber(kHolesFilled, int32_t(filled.size())));
    if (!filled.empty()) refreshAfterRepair(list->body);
    redrawWanted = true;
    return int32_t(filled.size());
}

// Only notes the rows; nothing moves until moveBelow, and removing rows in between forgets the
// cut.
void SpTholeLISTrows::cut()
{
    cutRows = selectedRows;
}

// Moves the cut rows, in list order, to just after the row selected first. With rows 0 to 4, cut
// rows 3 and 0 and target 1, the new order is 1, 0, 3, 2, 4. IDs travel with their entries; only
// the positions are renumbered.
bool SpTholeLISTrows::moveBelow()
{
    if (cutRows.empty() || selectedRows.empty()) return false;
    const int32_t target = selectedRows.front();
    if (unselectRows(-1)) redrawWanted = true;
    std::vector<int32_t> moved = cutRows;
    std::sort(moved.begin(), moved.end());
    moved.erase(std::remove_if(moved.begin(), moved.end(), [&](int32_t r) { return !validRow(r); }), moved.end());
    std::vector<char> isCut(size_t(rowCount()), 0);
    for (int32_t r : moved) isCut[size_t(r)] = 1;
    // The rows left in place, with the cut ones, in their order, right after the target.
    std::vector<int32_t> order;
    for (int32_t r = 0; r < rowCount(); ++r) {
        if (!isCut[size_t(r)]) order.push_back(r);
        // Tested apart from isCut, so a target that is itself cut still marks the place and every
        // row enters the order once.
        if (r == target) order.insert(order.end(), moved.begin(), moved.end());
    }
    std::vector<std::unique_ptr<SpTholeLISTentry>> entries;
    std::vector<SpTahole*> holes;
    for (int32_t r : order) {
        entries.push_back(std::move(list->entries[size_t(r)]));
        holes.push_back(list->holes.items[r]);
    }
    list->entries = std::move(entries);
    // The hole pointers are rewritten in the same order, so that row i still means the same hole
    // in both arrays; their number does not change.
    for (size_t i = 0; i < holes.size(); ++i) list->holes.items[i] = holes[i];
    renumberPositions();
    cutRows.clear();
    return true;
}

void SpTholeLISTrows::renumber()
{
    for (size_t i = 0; i < list->entries.size(); ++i) list->entries[i]->id = int32_t(i) + 1;
    refreshIdLabels();
}

void SpTholeLISTrows::setDrawIds(bool on)
{
    drawIds = on;
    SpTcosmeticHOLEids* labels = findHoleIds(cosmetics());
    if (on && !labels) {
        SpTrefHOLDER<SpTcosmeticHOLEids> made(new SpTcosmeticHOLEids(*list));
        appendCosmetic(made.get());
        redrawWanted = true;
    } else if (!on && labels) {
        cosmetics().releaseAt(cosmetics().indexOf(labels));
        redrawWanted = true;
    }
}

// Updates the markers already shown; selectRow passes the stored setting to those made later.
void SpTholeLISTrows::setDrawPointsAndAxis(bool on)
{
    drawPointsAndAxis = on;
    SpTcosmeticLIST& items = cosmetics();
    for (int32_t i = 0; i < items.count; ++i)
        if (items.items[i] && items.items[i]->kind == kCosmeticHole)
            static_cast<SpTcosmeticHOLE*>(items.items[i])->drawAxis = on ? 1 : 0;
    redrawWanted = true;
}

// Turning it on keeps a selection mode that is already active and falls back to single pick
// otherwise. Turning it off clears all selection modes along with the hole list mode.
void SpTholeLISTrows::setSelectByGraphics(bool on)
{
    selectByGraphics = on;
    if (on) {
        setStatusBarText(loadString(kSelectHoleFaces));
        if (!viewState.hasMouse(kMouseSelectionModes)) viewState.setMouse(kMouseSinglePick);
        viewState.setMouse(kMouseHoleList);
        return;
    }
    viewState.clearMouse(kMouseSelectionModes | kMouseHoleList);
    setStatusBarText(loadString(kSelectFromDialog));
}

// Selects each hole that has the face, unlike rowOfFace, which finds the first only. The returned
// rows include those that were selected before.
std::vector<int32_t> SpTholeLISTrows::selectHolesOfFace(const SpTdbFACE* face)
{
    std::vector<int32_t> shown;
    for (int32_t row = 0; row < rowCount(); ++row) {
        SpTholeFACEiter walk;
        walk.start(list->holes.items[row]);
        bool has = false;
        while (SpTdbFACE* f = walk.next()) has = has || f == face;
        if (!has) continue;
        shown.push_back(row);
        if (!list->entries[size_t(row)]->selected) selectRow(row);
    }
    if (!shown.empty()) redrawWanted = true;
    return shown;
}

int32_t SpTholeLISTrows::rowOfFace(const SpTdbFACE* face, bool& selected) const
{
    const int32_t row = list ? list->entryOfFace(face) : -1;
    selected = validRow(row) && list->entries[size_t(row)]->selected;
    return validRow(row) ? row : -1;
}

// Selecting goes through all the faces and logs those in no listed hole. Deselecting stops after
// the first face whose row is selected, so one call unselects at most one row.
void SpTholeLISTrows::pickFaces(const std::vector<SpTdbFACE*>& faces, bool deselect)
{
    for (SpTdbFACE* face : faces) {
        bool selected = false;
        const int32_t row = rowOfFace(face, selected);
        if (deselect) {
            if (row < 0 || !selected) continue;
            unselectRows(row);
            redrawWanted = true;
            return;
        }
        if (row < 0) {
            msgLog.appendInfoTag();
            const char16_t* name = face->getName();
            msgLog.appendText(formatMessage(kNotOnTheList, name ? name : u"")).endLine();
            continue;
        }
        if (!selected) {
            selectRow(row);
            redrawWanted = true;
        }
    }
}

std::string SpTholeLISTrows::exportText() const
{
    ExportLines lines;
    lines.put(std::string("\"ID\"\t\"  Axis (x,y,z)  \"\t\"   HoleSteps[(Point),Radius,Depth,Taper]...  \"\t\"  Note \""));
    lines.endLine();
    for (int32_t row = 0; row < rowCount(); ++row) {
        const SpTholeLISTentry& entry = *list->entries[size_t(row)];
        lines.put(std::to_string(entry.id));
        lines.put(std::string("\t"));
        lines.put(entry.axisText());
        lines.put(std::string("\t"));
        // Each step is a piece of its own, so a long row breaks between steps where it can. The
        // note and its tab are written only when there is a note.
        for (const SpTholeSTEProw& step : entry.steps) lines.put(step.text() + "  ");
        if (!entry.note.isEmpty()) {
            lines.put(std::string("\t"));
            lines.put(noteOnOneLine(entry.note));
        }
        lines.endLine();
    }
    return SpTwstr(lines.text.c_str()).toUtf8();
}

bool SpTholeLISTrows::saveToFile(const std::string& path) const
{
    qvxos::SafeFileWriter writer(path);
    if (!writer.open()) {
        msgLog.appendErrorTag()
            .appendText(formatMessage(kFailToOpenForOutput, SpTwstr::fromUtf8(path).text()))
            .endLine();
        return false;
    }
    const std::string text = exportText();
    writer.stream().write(text.data(), std::streamsize(text.size()));
    // commit is reached only when the write succeeded, so incomplete output is not committed.
    if (!writer.stream() || !writer.commit()) {
        msgLog.appendErrorTag().appendText(withPath(kFailToWrite, path)).endLine();
        return false;
    }
    logInfo(withPath(kDoneWriting, path));
    return true;
}

// When a table is being edited it is refilled in place, otherwise a new one is made and added to
// the body. A name held by another table is refused in both cases.
SpTholeLISTrows::StoreResult SpTholeLISTrows::store(const SpTwstr& name)
{
    if (name.isEmpty()) return kEmptyName;
    SpTdbBODY* body = list->body;
    SpTholeTABLE* other = body ? body->findHoleTable(name.text()) : nullptr;
    if (table) {
        // The table's own name is compared first, as findHoleTable may return this very table,
        // which must not count as a clash.
        if (!table->nameEquals(name.text()) && other) return kNameTaken;
        refillHoleTable(*table, name.text(), *list);
        return kStored;
    }
    if (other) return kNameTaken;
    SpTrefHOLDER<SpTholeTABLE> made(makeHoleTable(name.text(), *list));
    if (body) body->addHoleTable(made.get());
    return kStored;
}
