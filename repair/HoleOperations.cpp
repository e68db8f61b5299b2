// The six hole commands: filling or colouring every hole of a body, filling the picked hole or
// region, listing a body's holes and showing its stored hole lists; their pick filters and the
// redisplay of a repaired body.
#include "repair/HoleOperations.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringText.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTholeTABLE.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "repair/SpTahole.h"
#include "repair/SpTholeLISTdata.h"
#include "repair/SpTholeOPTIONS.h"

#include <algorithm>
#include <string>
#include <vector>

// Null when there is no hole window. Code here tests it before use and falls back to the message
// log.
SpTholeWINDOWport* holeWindowPort = nullptr;

namespace {

// The kCmd values are the command numbers given to registerCommand. The kTitle values serve twice:
// as an operation's title and as the id it is registered under, which isShowingHoleList also
// compares.
enum : int32_t {
    kCmdColorHoles = 33121,
    kCmdAutoFill = 33122,
    kCmdFillAHole = 33124,
    kCmdFillGeneral = 33126,
    kCmdUpdateHoleList = 33259,
    kCmdCreateHoleList = 63053,
    kTitleColorHoles = 62962,
    kPromptColorHoles = 62963,
    kNotOrientedSolid = 62964,
    kMayBeIncorrect = 62965,
    kHolesFound = 62966,
    kHolesFilled = 62967,
    kTitleAutoFill = 62968,
    kPromptAutoFill = 62969,
    kTitleFillAHole = 62971,
    kPromptFillAHole = 62972,
    kNotPartOfHole = 62973,
    kNotSameBody = 62974,
    kNotConnected = 62975,
    kUnableToFill = 62976,
    kTitleFillGeneral = 62977,
    kPromptFillGeneral = 62978,
    kSelectFromDialog = 62359,
    kTitleListHoles = 63054,
    kPromptListHoles = 63055,
    kTitleUpdateList = 63061,
    kPromptUpdateList = 63062,
    kNoHoleList = 63070,
    kInAssembly = 63072,
};

void logLine(const char16_t* text)
{
    msgLog.appendText(text);
    msgLog.endLine();
}

// Decimal digits are plain ASCII, so widening them one character at a time gives correct UTF-16.
void logCount(int32_t id, int32_t n)
{
    const std::string digits = std::to_string(n);
    logLine(formatMessage(id, std::u16string(digits.begin(), digits.end()).c_str()).text());
}

void logUtf8(const std::string& text)
{
    logLine(std::u16string(text.begin(), text.end()).c_str());
}

// Tied to a scope, so that each begin gets its end on early returns too. The callers close the
// scope before they log or redraw.
struct WaitCursor {
    WaitCursor()
    {
        if (windowPorts.view) windowPorts.view->beginWaitCursor();
    }
    ~WaitCursor()
    {
        if (windowPorts.view) windowPorts.view->endWaitCursor();
    }
};

// Only sets a flag for a later redraw; redrawNow draws at once.
void requestRedraw() { displaySettings.flags |= kRedrawRequest; }

void redrawNow()
{
    if (windowPorts.view) windowPorts.view->redrawView();
}

// Sizes the search arrays at one hole per 20 faces, kept within 5 to 100: 60 faces give 3, raised
// to 5; 1000 give 50; 5000 give 250, cut to 100. The body must not be null.
int32_t holeCapacity(const SpTdbBODY* body) { return std::clamp(body->countFaces() / 20, 5, 100); }

// The body's holes, deleted with the search; the faces that were given "pHls" lose it.
class HoleSearch {
public:
    HoleSearch(SpTdbBODY* body, bool attachLists, SpTtolerances& tol)
        : holes(holeCapacity(body)), faces(5 * holeCapacity(body))
    {
        body->findHoles(holes, attachLists, tol, false);
        // Without attached lists the face array stays empty, and the destructor then has no
        // attribute to remove.
        if (!attachLists) return;
        for (int32_t h = 0; h < holes.count; ++h) {
            SpTholeFACEiter it;
            it.start(holes.items[h]);
            while (SpTdbFACE* face = it.next()) faces.append(face);
        }
    }
    ~HoleSearch()
    {
        // The lists must go before the holes: "pHls" holds plain pointers to them, and a face that
        // kept its list would point at deleted holes.
        for (int32_t i = faces.count - 1; i >= 0; --i) removeAttribute(faces.items[i]->attributes, "pHls");
        for (int32_t h = 0; h < holes.count; ++h) delete holes.items[h];
    }
    // The destructor deletes the holes, so a copy would delete them a second time.
    HoleSearch(const HoleSearch&) = delete;
    HoleSearch& operator=(const HoleSearch&) = delete;

    SpTbasicARRAY<SpTahole*> holes;
    // Held, as a fill takes the hole's faces out of the body.
    SpTrefARRAY<SpTdbFACE> faces;
};

// Gives null for an index past the end, an empty slot or an item of another kind; the kind test is
// what makes the cast valid. The index must not be negative.
SpTentARGitem* pickedItem(const SpToper& operation, int32_t i)
{
    const SpTargLIST* list = operation.results(0);
    if (!list || i >= list->count || !list->items[i] || list->items[i]->kind != kItemEntity) return nullptr;
    return static_cast<SpTentARGitem*>(list->items[i]);
}

// The method's kind is tested before the cast, since argument 0 need not be a pick. Callers must
// expect null.
SpTdrawPATH* pickedPath(const SpToper& operation, int32_t i)
{
    SpTargMETHOD* method = operation.method(0);
    return method && method->kind == kArgPickEntities ? static_cast<SpTpickMETHOD*>(method)->pickedPath(i) : nullptr;
}

SpTdbBODY* pickedBody(const SpToper& operation)
{
    SpTentARGitem* item = pickedItem(operation, 0);
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    return entity && entity->type == kTypeBody ? static_cast<SpTdbBODY*>(entity) : nullptr;
}

// A top-level entity of its model, picked outside any assembly.
bool isRegisteredTop(SpTdbENTITY* entity, const SpTdrawPATH* path)
{
    // The order matters: the type test has to pass before the cast to SpTdbTOPent on the next
    // line.
    if (!entity || (path && !path->empty()) || !isTopTypeCode(entity->type)) return false;
    SpTdbMODEL* model = static_cast<SpTdbTOPent*>(entity)->ownerModel;
    if (!model) return false;
    // Having an owner model is not enough; the entity must also stand in that model's own list.
    for (int32_t i = 0; i < model->entities.count; ++i)
        if (model->entities.items[i] == entity) return true;
    return false;
}

// True means refused, and the reason is already logged. A null entity is refused as well, which is
// why the filters can use the entity without a test of their own afterwards.
bool refuseInAssembly(SpTdbENTITY* entity, const SpTdrawPATH* path)
{
    if (isRegisteredTop(entity, path)) return false;
    logLine(loadStringOrEmpty(kInAssembly));
    return true;
}

// A body with free edges is refused when it has two faces or fewer, accepted with a note else.
bool passesOrientedSolidCheck(SpTdbBODY* body)
{
    if (!body) return false;
    // countEdges also reports the free edges through its argument; only that number is used here.
    int32_t free = 0;
    body->countEdges(&free);
    if (free == 0) return true;
    // With free edges present, a body of two faces gets the warning and is refused, while one of
    // three faces gets a line in the log and goes on.
    if (body->countFaces() <= 2) {
        if (windowPorts.messages) windowPorts.messages->showWarning(loadStringOrEmpty(kNotOrientedSolid));
        return false;
    }
    logLine(loadStringOrEmpty(kMayBeIncorrect));
    return true;
}

// The assembly test comes first because it also catches a null entity.
bool bodyFilter(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper*)
{
    SpTdbENTITY* entity = candidate->entity();
    if (refuseInAssembly(entity, path)) return false;
    return entity->type == kTypeBody && passesOrientedSolidCheck(static_cast<SpTdbBODY*>(entity));
}

// Free edges do not matter here, as the command works on lists already stored; the body only has
// to have at least one.
bool holeTableFilter(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper*)
{
    SpTdbENTITY* entity = candidate->entity();
    if (refuseInAssembly(entity, path)) return false;
    if (entity->type != kTypeBody) return false;
    const auto* body = static_cast<SpTdbBODY*>(entity);
    if (body->holeTables && body->holeTables->count() > 0) return true;
    if (windowPorts.messages) windowPorts.messages->showWarning(loadStringOrEmpty(kNoHoleList));
    return false;
}

SpTdbFACE* faceOf(SpTentARGitem* item)
{
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    return entity && entity->type == kTypeFace ? static_cast<SpTdbFACE*>(entity) : nullptr;
}

// The new face must lie in the first picked face's body and occurrence and touch a picked face.
bool passesConnectedCheck(SpTdbFACE* face, const SpTdrawPATH* path, SpToper& operation)
{
    SpTdbFACE* first = faceOf(pickedItem(operation, 0));
    // The occurrence is compared along with the body: a face of the same body picked through
    // another path is refused too. This return comes before any mark is set.
    if (!first || !pathsEqual(pickedPath(operation, 0), path) || first->getBody() != face->getBody()) {
        logLine(loadStringOrEmpty(kNotSameBody));
        return false;
    }
    const SpTargLIST* picked = operation.results(0);
    std::vector<SpTdbFACE*> marked;
    // The picked faces are marked for a moment, so that the neighbour test below is a look at a
    // flag and not a search through the picks for every edge.
    for (int32_t i = 0; i < picked->count; ++i)
        if (SpTdbFACE* f = faceOf(static_cast<SpTentARGitem*>(picked->items[i]))) {
            setHoleMark(f, true);
            marked.push_back(f);
        }
    bool touches = false;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance() && !touches;)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance() && !touches;) {
            // A vertex use has no face across it. Faces that meet only at a vertex therefore do
            // not count as connected; they must share an edge.
            SpTdbFACE* across = u.item()->isVertexUse() ? nullptr : u.item()->getPartnerFace();
            touches = across && isHoleMarked(across);
        }
    // The marks must be cleared whatever the result: buildFillPlan uses the same mark to skip
    // faces of the hole, and a leftover one would make it pass over a rim face.
    for (SpTdbFACE* f : marked) setHoleMark(f, false);
    if (!touches) logLine(loadStringOrEmpty(kNotConnected));
    return touches;
}

// Tells the first pick, which is checked against the body, from later ones, which are checked
// against the faces already picked.
bool hasPicks(const SpToper& operation) { return operation.inputCount(0) > 0; }

// One pick of a hole's face picks every face of the hole.
bool holeFaceFilter(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    SpTdbFACE* face = faceOf(candidate);
    if (!face) return false;
    // Only the first pick searches the body for holes; further faces just have to touch the picked
    // ones.
    if (hasPicks(*operation)) return passesConnectedCheck(face, path, *operation);
    SpTdbBODY* body = face->getBody();
    if (!passesOrientedSolidCheck(body)) return false;
    std::vector<SpTdbFACE*> others;
    bool found = false;
    {
        WaitCursor wait;
        // No lists are attached, as the search only reads the faces and fills nothing. The holes
        // are deleted at the end of this block, so the faces needed later are copied to others.
        HoleSearch search(body, false, toleranceSettings);
        for (int32_t h = 0; h < search.holes.count && !found; ++h) {
            std::vector<SpTdbFACE*> faces;
            SpTholeFACEiter it;
            it.start(search.holes.items[h]);
            while (SpTdbFACE* f = it.next()) faces.push_back(f);
            if (std::find(faces.begin(), faces.end(), face) == faces.end()) continue;
            // Ends the search after this hole: if a face belongs to several holes, the first one
            // found decides.
            found = true;
            // The iterator can give a face twice, for example an end face shared by two ends, so
            // duplicates are dropped. The candidate is left out, as it is the pick being judged.
            for (SpTdbFACE* f : faces)
                if (f != face && std::find(others.begin(), others.end(), f) == others.end()) others.push_back(f);
        }
    }
    if (!found) {
        logLine(loadStringOrEmpty(kNotPartOfHole));
        return false;
    }
    for (SpTdbFACE* f : others) {
        SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(f, -1, -1));
        // Each added face gets its own copy of the path, or null when the candidate came without
        // one.
        operation->addResult(item.get(), path ? new SpTdrawPATH(path) : nullptr, true, true);
    }
    return true;
}

// No hole search here: a region may start at any face of a body that passes the check, and it
// grows face by face through connected picks.
bool regionFilter(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    SpTdbFACE* face = faceOf(candidate);
    if (!face) return false;
    if (hasPicks(*operation)) return passesConnectedCheck(face, path, *operation);
    return passesOrientedSolidCheck(face->getBody());
}

SpTpickMETHOD* pickArgument(int32_t maximum, int32_t prompt, int32_t type, SpTpickMETHOD::Filter filter)
{
    auto* method = new SpTpickMETHOD(maximum, loadStringOrEmpty(prompt));
    method->allowedTypes.appendToList(type);
    method->filter = filter;
    return method;
}

// The pick has to be added before any other argument, because pickedItem and pickedPath read
// argument 0.
void addPick(SpToper& operation, int32_t maximum, int32_t prompt, int32_t type, SpTpickMETHOD::Filter filter)
{
    SpTrefHOLDER<SpTpickMETHOD> method(pickArgument(maximum, prompt, type, filter));
    operation.addArg(method.get());
}

void addDialogArgument(SpToper& operation, int32_t maximum, SpTmodalessMETHOD::OpenCallback open,
                       SpTmodalessMETHOD::StateCallback state)
{
    SpTrefHOLDER<SpTmodalessMETHOD> method(new SpTmodalessMETHOD(loadStringOrEmpty(kSelectFromDialog), maximum, open, state));
    operation.addArg(method.get());
}

// Without a window the list goes to the log: the count, then per hole its ID, axis and sections.
void logHoleList(const SpTholeLISTdata& list)
{
    // The count is logged even when it is 0; the loop then adds nothing.
    logCount(kHolesFound, int32_t(list.entries.size()));
    for (const auto& entry : list.entries) {
        std::string line = std::to_string(entry->id) + " " + entry->axisText() + " ";
        for (const SpTholeSTEProw& row : entry->steps) line += row.text();
        logUtf8(line);
    }
}

void listWindowState(uint8_t state, SpTmodalessMETHOD*)
{
    if (holeWindowPort) holeWindowPort->listWindowState(state);
}

void tablesDialogState(uint8_t state, SpTmodalessMETHOD*)
{
    if (holeWindowPort) holeWindowPort->tablesDialogState(state);
}

// Takes over the list. With a window the list moves on to it and the operation stays active;
// without one it is logged and the operation is cancelled, so callers do their work on the
// operation before this call.
void showList(SpToper* operation, std::unique_ptr<SpTholeLISTdata> list)
{
    if (holeWindowPort) {
        holeWindowPort->openListWindow(operation, std::move(list));
        return;
    }
    logHoleList(*list);
    // The list is freed before the operation it was made for is cancelled.
    list.reset();
    operationManager.cancel(nullptr);
}

void openHoleList(SpToper* operation)
{
    SpTdbBODY* body = pickedBody(*operation);
    // An open list window is only brought up again: no options are asked and no new search is
    // made, whichever body was picked.
    if (holeWindowPort && holeWindowPort->listWindowExists()) {
        operation->clearPickHighlights();
        redrawNow();
        holeWindowPort->showListWindow();
        return;
    }
    // Cancelling the options ends the whole command, not just this step.
    if (!body || !confirmHoleOptions(true)) {
        operationManager.cancel(nullptr);
        return;
    }
    operation->clearPickHighlights();
    redrawNow();
    auto list = std::make_unique<SpTholeLISTdata>();
    // The list gets its own copy of the path, so it does not depend on the operation's pick.
    if (const SpTdrawPATH* path = pickedPath(*operation, 0)) list->path.reset(new SpTdrawPATH(path));
    {
        WaitCursor wait;
        list->buildFromBody(body, holeOptions, toleranceSettings);
    }
    showList(operation, std::move(list));
}

void showHoleTables(SpToper* operation)
{
    // The cast holds because only the SpTupdateHOLElist constructor hands this callback out.
    auto* update = static_cast<SpTupdateHOLElist*>(operation);
    if (holeWindowPort) {
        holeWindowPort->showTablesDialog(update);
        return;
    }
    // Without the dialog every stored list is rebuilt and logged.
    SpTdbBODY* body = pickedBody(*operation);
    if (body && body->holeTables)
        for (SpTpLiter<SpTholeTABLE> it(*body->holeTables); it.advance();) {
            // A fresh list for each table, so that no entries carry over from the one before.
            SpTholeLISTdata list;
            list.loadTable(*it.item(), toleranceSettings);
            logLine(it.item()->name.text() ? it.item()->name.text() : u"");
            logHoleList(list);
        }
    operationManager.cancel(nullptr);
}

// Makes the operation without starting it, for registerOperationForId; start below makes it and
// hands it to the manager. Both need a default constructor.
template <class T>
SpToper* create()
{
    return new T();
}

template <class T>
void start()
{
    operationManager.start(new T());
}

} // namespace

// ---- operations ------------------------------------------------------------------------------

SpTautoFILLholes::SpTautoFILLholes() : SpToper(kTitleAutoFill, 1)
{
    addPick(*this, 1, kPromptAutoFill, kTypeBody, bodyFilter);
}

bool SpTautoFILLholes::execute()
{
    // The options are asked before the search, and a refusal leaves the body untouched.
    if (!confirmHoleOptions(false)) return false;
    SpTdbBODY* body = pickedBody(*this);
    if (!body) return false;
    int32_t found = 0, filled = 0;
    {
        WaitCursor wait;
        SpTtolerances& tol = toleranceSettings;
        // Measured once before the first fill, so that every hole is judged against the same size.
        const double size = SpTdbBODY::largestExtent(body);
        // Lists are attached because a fill reads "pHls" on the neighbouring faces to unselect the
        // holes that share them.
        HoleSearch search(body, true, tol);
        filterHoleList(search.holes, holeOptions, false, tol, size);
        for (int32_t h = 0; h < search.holes.count; ++h) {
            SpTahole* hole = search.holes.items[h];
            // Tested at each hole's turn and not beforehand, as an earlier fill can clear it. If
            // holes A and B are selected and filling A changes a face that belongs to B, B is
            // skipped and enters neither count.
            if (!hole->selected) continue;
            ++found;
            // A fill returns -1 for success; any other value means that the hole was not filled,
            // and it counts as found only.
            if (hole->fill(tol, size) == -1) ++filled;
        }
    }
    // The search has ended by now, so the attached lists are gone and the holes deleted before the
    // display is rebuilt.
    logCount(kHolesFound, found);
    logCount(kHolesFilled, filled);
    clearPickHighlights();
    refreshAfterRepair(body);
    return false;
}

SpTcolorHOLES::SpTcolorHOLES() : SpToper(kTitleColorHoles, 1)
{
    addPick(*this, 1, kPromptColorHoles, kTypeBody, bodyFilter);
}

bool SpTcolorHOLES::execute()
{
    if (!confirmHoleOptions(true)) return false;
    SpTdbBODY* body = pickedBody(*this);
    if (!body) return false;
    const SpTdrawPATH* path = pickedPath(*this, 0);
    SpTcolor* color = colorTable.currentColor;
    int32_t colored = 0;
    {
        WaitCursor wait;
        SpTtolerances& tol = toleranceSettings;
        const double size = SpTdbBODY::largestExtent(body);
        // Lists are attached only if the options call for trial fills, which use them to unselect
        // neighbouring holes.
        HoleSearch search(body, holeOptions.trialFills(), tol);
        filterHoleList(search.holes, holeOptions, false, tol, size);
        for (int32_t h = 0; h < search.holes.count; ++h) {
            SpTahole* hole = search.holes.items[h];
            if (!hole->selected) continue;
            SpTholeFACEiter it;
            it.start(hole);
            while (SpTdbFACE* face = it.next()) {
                if (path && !path->empty()) {
                    clearOccurrenceState(face, "clrPth", true);
                    face->applyColor(color);
                } else {
                    face->setColor(color);
                }
            }
            // Counts holes, not faces. A face shared by two holes is simply given the same colour
            // again.
            ++colored;
        }
    }
    logCount(kHolesFound, colored);
    // Colouring leaves the topology alone, so a redraw is enough and refreshAfterRepair is not
    // needed.
    requestRedraw();
    return true;
}

SpTfillAHOLE::SpTfillAHOLE() : SpTfillAHOLE(kTitleFillAHole, kPromptFillAHole, holeFaceFilter) {}

// Shared with SpTfillGENERAL, which passes its own texts and filter. Any number of faces may be
// picked.
SpTfillAHOLE::SpTfillAHOLE(int32_t titleId, int32_t prompt, SpTpickMETHOD::Filter filter) : SpToper(titleId, 1)
{
    addPick(*this, kAnyNumber, prompt, kTypeFace, filter);
}

bool SpTfillAHOLE::execute()
{
    // A temporary hole made of just the picked faces; its ends are traced by fill itself, not
    // here.
    SpTgeneralHOLE hole(3);
    for (int32_t i = 0; i < inputCount(0); ++i)
        if (SpTdbFACE* face = faceOf(pickedItem(*this, i))) hole.faces.append(face);
    if (hole.faces.count == 0) return false;
    // Fetched before the fill, because a successful one takes these faces out of their shells.
    SpTdbBODY* body = hole.faces.items[0]->getBody();
    const int r = hole.fill(toleranceSettings, SpTdbBODY::largestExtent(body));
    if (r == -1) {
        refreshAfterRepair(body);
    } else {
        // The result is the index of the end that failed, and it fits hole.ends because the
        // general hole passes its whole array of ends to the fill. The range test guards the
        // access.
        if (r >= 0 && r < hole.ends.count)
            for (SpTpLiter<SpTdbEDGE> it(hole.ends.items[r]->rimEdges); it.advance();) {
                // Every rim edge of the failed end is marked in the occurrence of the first pick,
                // to show where the fill stopped.
                SpTrefHOLDER<SpTcosmeticENT> mark(new SpTcosmeticENT(it.item(), pickedPath(*this, 0), 0));
                appendCosmetic(mark.get());
            }
        logLine(loadStringOrEmpty(kUnableToFill));
    }
    requestRedraw();
    return false;
}

// Differs from SpTfillAHOLE only in its texts and filter; the fill itself is inherited.
SpTfillGENERAL::SpTfillGENERAL() : SpTfillAHOLE(kTitleFillGeneral, kPromptFillGeneral, regionFilter) {}

SpTlistHOLES::SpTlistHOLES() : SpToper(kTitleListHoles, 2)
{
    // Two steps in fixed order: the body is picked first, then the dialog argument opens the list
    // for it.
    addPick(*this, 1, kPromptListHoles, kTypeBody, bodyFilter);
    addDialogArgument(*this, 0, openHoleList, listWindowState);
}

SpTupdateHOLElist::SpTupdateHOLElist() : SpToper(kTitleUpdateList, 2)
{
    // The filter lets through only bodies with a stored list, so the dialog has something to show.
    addPick(*this, 1, kPromptUpdateList, kTypeBody, holeTableFilter);
    addDialogArgument(*this, 1, showHoleTables, tablesDialogState);
}

void openHoleTable(SpTupdateHOLElist* operation, SpTholeTABLE* table)
{
    operation->clearPickHighlights();
    redrawNow();
    // If a list window is already open, it is shown as it is: the table is not loaded and
    // shownTable keeps its value.
    if (holeWindowPort && holeWindowPort->listWindowExists()) {
        holeWindowPort->showListWindow();
        return;
    }
    auto list = std::make_unique<SpTholeLISTdata>();
    list->loadTable(*table, toleranceSettings);
    // Set before showList, which cancels the operation when there is no window.
    operation->shownTable = table;
    // Recorded only with a window, because isShowingHoleList uses it to tell that this operation
    // has a list on screen and not just the tables dialog.
    if (holeWindowPort) operation->listOpened = 1;
    showList(operation, std::move(list));
}

SpTdbBODY* pickedHoleBody(const SpToper& operation)
{
    return pickedBody(operation);
}

bool isShowingHoleList(const SpToper* operation)
{
    if (!operation || !holeWindowPort || !holeWindowPort->listWindowExists()) return false;
    // For the list command an existing window is proof enough. The update command must also have
    // opened a list, and its title is compared before the cast to its class.
    if (operation->titleId == kTitleListHoles) return true;
    return operation->titleId == kTitleUpdateList && static_cast<const SpTupdateHOLElist*>(operation)->listOpened;
}

void refreshAfterRepair(SpTdbBODY* body)
{
    if (!body) return;
    removeAttribute(body->attributes, "mshIf");
    SpTdbMODEL* model = docData.currentModel;
    // The model counts as not ready while its display data is rebuilt. The body's list is built
    // first, then the model's, and only then is the model ready again. Without a current model
    // just the body's list is built.
    if (model) model->ready = 0;
    body->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
    if (model) {
        model->rebuildDisplayList();
        model->ready = 1;
    }
    requestRedraw();
    if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) {
        // Updates are locked while the icons are reset, so that the tree is redrawn once at the
        // end.
        tree->lockUpdates();
        tree->resetNodeIcons();
        tree->unlockUpdates();
        tree->redrawNow();
    }
}

// Each operation is registered twice: by command number, which starts it, and by title id, which
// only creates it. A new hole command needs an entry in both groups, with the title id that its
// constructor passes on.
void registerHoleCommands()
{
    registerCommand(kCmdAutoFill, start<SpTautoFILLholes>);
    registerCommand(kCmdColorHoles, start<SpTcolorHOLES>);
    registerCommand(kCmdFillAHole, start<SpTfillAHOLE>);
    registerCommand(kCmdFillGeneral, start<SpTfillGENERAL>);
    registerCommand(kCmdCreateHoleList, start<SpTlistHOLES>);
    registerCommand(kCmdUpdateHoleList, start<SpTupdateHOLElist>);
    registerOperationForId(kTitleAutoFill, create<SpTautoFILLholes>);
    registerOperationForId(kTitleColorHoles, create<SpTcolorHOLES>);
    registerOperationForId(kTitleFillAHole, create<SpTfillAHOLE>);
    registerOperationForId(kTitleFillGeneral, create<SpTfillGENERAL>);
    registerOperationForId(kTitleListHoles, create<SpTlistHOLES>);
    registerOperationForId(kTitleUpdateList, create<SpTupdateHOLElist>);
}
