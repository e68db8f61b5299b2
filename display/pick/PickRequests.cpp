// The view's pick requests: a click or a rectangle in the model view turned into inputs of the
// current operation through a selection pass, the pending pick of Shift and its cycling, and
// de-selection; the dispatcher the view calls on a release.
#include "display/pick/PickRequests.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/PickFilters.h"
#include "display/pick/PickPoints.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/ViewNavigation.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Turns a released click or a drawn rectangle into results of the current operation. Each request
// empties the hit buffer, runs a GL selection pass around the position, lets chooseSelectionHit
// settle on a record, and offers the resulting entity and instance path to the operation's current
// method before adding it as a result. The requests share one hit buffer and one level cursor on
// the manager; after a plain click both are emptied, after a Shift+click they stay so that
// cycleCandidate can walk on from them. The cursor position in viewState has to be set before a
// click request runs, which dispatchPickRelease does.
constexpr int32_t kOnlyOneObjectId = 62874;
// Every click request looks through a square of this many pixels about the cursor.
constexpr int32_t kPickWindow = 5;
// A box selection's log line names this many picks, then dots up to the tenth.
constexpr int32_t kNamedBoxPicks = 3;
constexpr int32_t kDottedBoxPicks = 10;

void requestRedraw() { displaySettings.flags |= kRedrawRequest; }

SpTassemblyTREEport* tree() { return glWindowContext.theAssemblyDialog; }

// Takes over the caller's reference: an empty path is released here and must not be used
// afterwards, so callers go on with the returned pointer alone.
SpTdrawPATH* nullWhenEmpty(SpTdrawPATH* path)
{
    if (path && path->empty()) {
        SpTrCOUNT::release(path);
        return nullptr;
    }
    return path;
}

int32_t clickPass(SelectionHitBuffer& hits)
{
    // The height of -1 makes runGLSelection use the width for both sides, so the pass covers a
    // square.
    return runGLSelection(viewState.cursorX, viewState.cursorY, hits, kPickWindow, nullptr, -1);
}

void logPickLabel(const SpTentARGitem* item)
{
    msgLog.appendInfoTag().appendPickedItemLabel(item);
    msgLog.endLine();
}

// The instances of a record above a level of it (null at the top).
SpTdrawPATH* pathAboveLevel(const SelectionHitBuffer& hits, int32_t level)
{
    // The comparison with the top level comes first, so a record of one level gives null without a
    // path being built. The caller owns a path that is returned.
    return hits.current < 0 || level <= hits.current + 3 ? nullptr : hits.pathAboveName(hits.buffer[level]);
}

} // namespace

SelectionHitBuffer& SpToperMANAGER::selectionHits()
{
    // The buffer is made on first use. candidateAtCursor and cycleCandidate read hits directly,
    // which works because a level cursor can exist only after rewindSelectionHits has come through
    // here.
    if (!hits) hits = std::make_unique<SelectionHitBuffer>();
    return *hits;
}

// The new cursor takes its starting level from the buffer's current record, so this belongs after
// the choice of a hit and after any dropping or sorting of records.
void SpToperMANAGER::rewindSelectionHits() { levelCursor = std::make_unique<HitLevelCursor>(selectionHits()); }

void SpToperMANAGER::dropSelectionCursor() { levelCursor.reset(); }

void SpToperMANAGER::resetSelection()
{
    // The cursor refers to the buffer and keeps an index into it, so it goes before the buffer's
    // state is cleared.
    levelCursor.reset();
    selectionHits().reset();
}

// Builds a new item for the level under the cursor and hands back, through path, the instances
// above it. The caller owns both. With no cursor, no current record or a name that resolves to no
// entity, the result and the path are null.
SpTentARGitem* SpToperMANAGER::candidateAtCursor(SpTdrawPATH*& path) const
{
    path = nullptr;
    if (!levelCursor || hits->current < 0) return nullptr;
    SpTdbENTITY* entity = hits->entityOf(levelCursor->currentName());
    if (!entity) return nullptr;
    // Sub-entity ids belong to the drawn entity, not to the instances above it.
    int32_t first = -1, second = -1;
    if (levelCursor->level() == hits->lastEntityName(hits->current)) hits->subEntityIds(first, second);
    path = nullWhenEmpty(levelCursor->pathAbove());
    return new SpTentARGitem(entity, first, second);
}

// Makes the candidate the pending pick and highlights it in the current pick set, without adding a
// result to the operation. The caller keeps its own path, so the entity is given a copy.
void SpToperMANAGER::makePending(SpTentARGitem* candidate, SpTdrawPATH* path)
{
    setPending(candidate);
    candidate->entity()->pick(path ? new SpTdrawPATH(path) : nullptr, pickSetCounter, candidate->subId,
                              candidate->subNumber);
    // The tree is marked just for whole entities; a sub-entity pick, with a subId other than -1,
    // leaves it alone.
    if (tree() && candidate->subId == -1) {
        tree()->markNodePicked(path, candidate->entity(), true, true);
        tree()->redrawNow();
    }
    msgLog.appendInfoTag().appendEntityLabel(candidate->entity());
    msgLog.endLine();
    if (windowPorts.view) windowPorts.view->redrawView();
}

// A method that is not a drag method is ignored. For a drag method the starting point is the
// cursor position stored in viewState, so that must already be the position of the press.
void SpToperMANAGER::startDrag(SpTargMETHOD* method)
{
    auto* drag = dynamic_cast<SpTdragMETHOD*>(method);
    if (!drag) return;
    drag->startX = viewState.cursorX;
    drag->startY = viewState.cursorY;
    dragMethod = drag;
}

void SpToperMANAGER::pickEntity(int32_t pickSet, bool shift)
{
    SelectionHitBuffer& buffer = selectionHits();
    resetSelection();
    // A negative count means the buffer overflowed. It is not treated as a miss:
    // chooseSelectionHit then works with the records that fitted.
    const int32_t count = clickPass(buffer);
    if (count == 0) return resetSelection();
    chooseSelectionHit(buffer, count, true);
    // Occurrences already in this pick set are removed, so a click on a picked object reaches what
    // lies behind it. This also chooses the current record anew, hence the second test for an
    // empty result.
    buffer.dropPickedHits(pickSet);
    if (buffer.current < 0) return resetSelection();
    // Cycling steps through the records in buffer order, so sorting makes repeated Shift+clicks go
    // from near to far. It has to happen before the cursor is made, because records move.
    if (shift) buffer.sortByDepth();
    rewindSelectionHits();
    SpTdrawPATH* found = nullptr;
    SpTrefHOLDER<SpTentARGitem> candidate(candidateAtCursor(found));
    SpTrefHOLDER<SpTdrawPATH> path(found);
    SpTargMETHOD* method = current ? current->currentMethod() : nullptr;
    if (!candidate || !method || method->kind != kArgPickEntities ||
        !static_cast<SpTpickMETHOD*>(method)->acceptEntity(candidate.get(), path.get(), current)) {
        resetSelection();
        proceed();
        return;
    }
    if (shift) {
        // The buffer and the cursor stay for the Shift+clicks that cycle through the candidates.
        if (pending && pending->entity()) pending->entity()->unpick(pending->subId, pending->subNumber);
        makePending(candidate.get(), path.get());
        return;
    }
    logPickLabel(candidate.get());
    // The holder releases its path at the end of this function, so the operation receives a copy
    // of it.
    const bool complete = current->addResult(candidate.get(), path ? new SpTdrawPATH(path.get()) : nullptr, true, true);
    if (tree()) tree()->redrawNow();
    resetSelection();
    requestRedraw();
    if (viewState.hasMouse(kMouseDrag)) startDrag(method);
    if (complete) {
        if (windowPorts.view) windowPorts.view->redrawView();
        finish();
        return;
    }
    proceed();
}

// Moves the pending pick to the next level or record kept from the Shift+click, without a new
// selection pass. When the buffer offers nothing else, the user is told so and the pending pick
// stays as it is.
void SpToperMANAGER::cycleCandidate()
{
    if (!current || !pending || !levelCursor || !viewState.hasMouse(kMouseSinglePick)) return;
    if (!hits->hasAlternatives()) {
        msgLog.appendInfoTag().appendText(loadString(kOnlyOneObjectId));
        msgLog.endLine();
        return;
    }
    // The highlight goes before the cursor advances, because initialLevel looks for highlighted
    // levels when it chooses where to start in a record and would otherwise be steered by the
    // pending pick itself.
    if (pending->entity()) pending->entity()->unpick(pending->subId, pending->subNumber);
    levelCursor->advance();
    SpTdrawPATH* found = nullptr;
    SpTrefHOLDER<SpTentARGitem> candidate(candidateAtCursor(found));
    SpTrefHOLDER<SpTdrawPATH> path(found);
    SpTargMETHOD* method = current->currentMethod();
    if (!candidate || !method || method->kind != kArgPickEntities ||
        !static_cast<SpTpickMETHOD*>(method)->acceptEntity(candidate.get(), path.get(), current)) {
        // A refused candidate is not made pending, yet the cursor keeps the place it advanced to,
        // so the next Shift+click continues from there.
        requestRedraw();
        return;
    }
    makePending(candidate.get(), path.get());
}

// Works on the records as the pass left them, without dropPickedHits, since the records of picked
// objects are the ones wanted here.
void SpToperMANAGER::deselectPickAt(int32_t pickSet)
{
    SelectionHitBuffer& buffer = selectionHits();
    resetSelection();
    const int32_t count = clickPass(buffer);
    if (count == 0) return resetSelection();
    chooseSelectionHit(buffer, count, true);
    if (buffer.current < 0) return resetSelection();
    SpTdbENTITY* entity = nullptr;
    SpTrefHOLDER<SpTdrawPATH> path;
    int32_t first = -1, second = -1;
    // In a record with several levels the pick may sit on an instance above the drawn entity, so
    // the levels are searched from the top for the first highlighted one.
    if (buffer.levelCount(buffer.current) >= 2) {
        const int32_t level = buffer.firstHighlightedLevel();
        if (level < 0) return resetSelection();
        entity = buffer.entityOf(buffer.buffer[level]);
        path.reset(nullWhenEmpty(pathAboveLevel(buffer, level)));
    } else {
        entity = buffer.entityOf(buffer.buffer[buffer.current + 3]);
        buffer.subEntityIds(first, second);
        // A record of one level must be picked in the given set with these same sub-entity ids;
        // otherwise the click changes nothing.
        if (!entity || subPickIndex(entity, nullptr, first, second) != pickSet) return resetSelection();
    }
    if (!entity) return resetSelection();
    SpTrefHOLDER<SpTentARGitem> candidate(new SpTentARGitem(entity, first, second));
    logPickLabel(candidate.get());
    SpToper::deselectPick(current, candidate.get(), path.get());
    if (tree()) tree()->redrawNow();
    resetSelection();
    requestRedraw();
    proceed();
}

namespace {

// The occurrence a box selection takes from the current record: its level, or -1 to skip it.
int32_t boxOccurrenceLevel(const SelectionHitBuffer& hits, int32_t pickSet, int32_t& first, int32_t& second)
{
    const int32_t start = hits.current;
    const int32_t last = hits.lastEntityName(start);
    const SpTpickKINDS* kinds = operationManager.allowedTypeList();
    hits.subEntityIds(first, second);
    // Here the top level stands for the record, either because there is no other or because whole
    // objects alone are allowed. It has no instances above it, so the pick index is looked up
    // without a path.
    if (last == start + 3 || onlyWholeObjectPicks(kinds)) {
        const int32_t top = start + 3;
        return subPickIndex(hits.entityOf(hits.buffer[top]), nullptr, first, second) == pickSet ? -1 : top;
    }
    if (noAssemblyPicks(kinds)) {
        SpTrefHOLDER<SpTdrawPATH> path(pathAboveLevel(hits, last));
        return subPickIndex(hits.entityOf(hits.buffer[last]), path.get(), first, second) == pickSet ? -1 : last;
    }
    // With assemblies allowed, a highlight on one level already covers this record, so it is
    // skipped whatever level carries it.
    if (hits.firstHighlightedLevel() >= 0) return -1;
    first = second = -1;
    // With names at 3, 4 and 5, last is 5: a method that takes assemblies alone gets level 4, the
    // direct parent of the drawn entity, and others get level 5.
    return onlyAssemblyPicks(kinds) ? last - 1 : last;
}

// One box pick's part of the log line: three labels, then dots up to the tenth.
void logBoxPick(const SpTentARGitem* item, int32_t index)
{
    // The index counts accepted picks from 0. For 12 picks the line gets three labels at 0 to 2,
    // seven dots at 3 to 9, and nothing for the last two.
    if (index == 0)
        msgLog.appendInfoTag().appendPickedItemLabel(item);
    else if (index < kNamedBoxPicks)
        msgLog.appendText(u", ").appendPickedItemLabel(item);
    else if (index < kDottedBoxPicks)
        msgLog.appendText(u" .");
}

} // namespace

void SpToperMANAGER::boxSelectEntities(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pickSet)
{
    SelectionHitBuffer& buffer = selectionHits();
    resetSelection();
    // Corners may come in either order. A rectangle from (10, 20) to (50, 20) gives width 40,
    // height 1 and centre (30, 20); the minimum of 1 keeps a flat rectangle from becoming an empty
    // pick window.
    const int32_t width = std::max(std::abs(x1 - x0), 1), height = std::max(std::abs(y1 - y0), 1);
    const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    int32_t count = runGLSelection(cx, cy, buffer, width, nullptr, height);
    // On overflow the pass is repeated once with a buffer sized by the model's item count. If the
    // buffer cannot grow, the negative count goes on and the whole records of the first pass are
    // used.
    if (count < 0 && docData.currentModel && buffer.ensureCapacity(docData.currentModel->countAllItems())) {
        resetSelection();
        count = runGLSelection(cx, cy, buffer, width, nullptr, height);
    }
    if (count == 0) return resetSelection();
    if (windowPorts.view) windowPorts.view->beginWaitCursor();
    // Without preference the recorded depths stay untouched; the call is needed for the end index
    // that bounds the loop below, and to learn whether any record resolves.
    chooseSelectionHit(buffer, count, false);
    if (buffer.current < 0) {
        resetSelection();
        if (windowPorts.view) windowPorts.view->endWaitCursor();
        return;
    }
    // Tree updates are held back while the picks are added one after another; the unlock below has
    // to be reached once this has run.
    if (tree()) tree()->lockUpdates();
    int32_t accepted = 0;
    SpTdbENTITY* lastWhole = nullptr;
    SpTrefHOLDER<SpTdrawPATH> lastWholePath;
    for (int32_t at = 0; at < buffer.end && current; at += 3 + int32_t(buffer.buffer[at])) {
        // The helpers that read ids, paths and highlighted levels work on the current record, so
        // each record is made current before they are called.
        buffer.current = at;
        int32_t first = -1, second = -1;
        const int32_t level = boxOccurrenceLevel(buffer, pickSet, first, second);
        SpTdbENTITY* entity = level < 0 ? nullptr : buffer.entityOf(buffer.buffer[level]);
        if (!entity) continue;
        SpTrefHOLDER<SpTdrawPATH> path(nullWhenEmpty(pathAboveLevel(buffer, level)));
        SpTrefHOLDER<SpTentARGitem> candidate(new SpTentARGitem(entity, first, second));
        // The method is read anew for each record, so a candidate is tested against the one that
        // is current at that moment, not the one the box started with.
        SpTargMETHOD* method = current->currentMethod();
        if (!method || method->kind != kArgPickEntities ||
            !static_cast<SpTpickMETHOD*>(method)->acceptEntity(candidate.get(), path.get(), current))
            continue;
        logBoxPick(candidate.get(), accepted++);
        // The tree is marked once, after the loop, with the last whole entity. Its path is copied
        // because the one in this round is released when the round ends.
        if (first == -1) {
            lastWhole = entity;
            lastWholePath.reset(path ? new SpTdrawPATH(path.get()) : nullptr);
        }
        current->addResult(candidate.get(), path ? new SpTdrawPATH(path.get()) : nullptr, false, false);
        requestRedraw();
    }
    if (tree()) {
        if (lastWhole) tree()->markNodePicked(lastWholePath.get(), lastWhole, true, true);
        tree()->unlockUpdates();
        tree()->redrawNow();
    }
    // The log line was opened by the first accepted pick, so it is closed only if there was one.
    if (accepted > 0) msgLog.endLine();
    resetSelection();
    proceed();
    if (windowPorts.view) windowPorts.view->endWaitCursor();
}

void SpToperMANAGER::pickPointOrScreenPosition()
{
    SpTargMETHOD* method = current ? current->currentMethod() : nullptr;
    if (!method) return;
    if (method->kind == kArgScreenPosition) {
        PickMatrices matrices;
        matrices.capture();
        double direction[3], mid[3], up[3];
        // Client y runs down and GL window y runs up, so y is counted from the viewport height.
        const double windowY = matrices.viewport[3] - viewState.cursorY;
        if (!unprojectPickRay(viewState.cursorX, windowY, matrices, direction, mid, up)) return;
        SpTrefHOLDER<SpTdblaryARGitem> item(new SpTdblaryARGitem(11));
        // The 11 values are, in order, the middle point of the ray, its direction, the screen's up
        // direction and the cursor's x and y. Readers of the item depend on this order.
        for (const double* part : {mid, direction, up})
            for (int i = 0; i < 3; ++i) item->values.append(part[i]);
        item->values.append(viewState.cursorX);
        item->values.append(viewState.cursorY);
        current->addResult(item.get(), nullptr, false, false);
        proceed();
        return;
    }
    if (method->kind != kArgPickPoints) return;
    SelectionHitBuffer& buffer = selectionHits();
    resetSelection();
    const int32_t count = clickPass(buffer);
    if (count == 0) return resetSelection();
    chooseSelectionHit(buffer, count, true);
    // No test for a missing hit is needed: without a current record candidateAtCursor returns
    // null, and the request ends in the refusal below.
    rewindSelectionHits();
    SpTdrawPATH* found = nullptr;
    SpTrefHOLDER<SpTentARGitem> candidate(candidateAtCursor(found));
    SpTrefHOLDER<SpTdrawPATH> path(found);
    auto* points = static_cast<SpTpickpntMETHOD*>(method);
    if (!candidate || !acceptOutsideShownDrawing(candidate.get(), path.get(), current) ||
        !points->acceptEntity(candidate.get(), path.get(), current)) {
        resetSelection();
        proceed();
        return;
    }
    // The candidate and its path already hold what is needed from this pass, so the buffer can be
    // cleared before the pick point is made.
    resetSelection();
    // A type without pick points ends the request without a word. The request keeps its own
    // reference: the operation that takes the point may finish, and release it, before we return.
    SpTrefHOLDER<SpTpickENTpt> pick(
        makePickPoint(candidate->entity(), path.get(), candidate->subId, candidate->subNumber));
    if (!pick || !pick->locatePickedPoint() || !points->acceptPoint(pick.get(), current)) return;
    logPickLabel(pick.get());
    current->addResult(pick.get(), nullptr, false, false);
    proceed();
}

void dispatchPickRelease(uint32_t buttons, int32_t x, int32_t y)
{
    if (viewState.hasMouse(kMouseSelectionModes)) {
        const bool shift = (buttons & kButtonShift) && !viewState.hasMouse(kMouseDrag);
        // Cycling comes before the cursor position is stored: it works on the kept buffer, so the
        // place of this click does not matter and viewState keeps the earlier one.
        if (shift && operationManager.pendingPick()) return operationManager.cycleCandidate();
        viewState.cursorX = x, viewState.cursorY = y;
        // The hole list window takes the picks while it selects by graphics.
        if (viewState.hasMouse(kMouseHoleList)) {
            if (viewNavigationHooks.pickHoleRows)
                viewNavigationHooks.pickHoleRows(x, y, viewState.hasMouse(kMouseDeselect));
            return;
        }
        if (viewState.hasMouse(kMouseSinglePick))
            operationManager.pickEntity(operationManager.pickSetCounter, shift);
        else if (viewState.hasMouse(kMouseDeselect))
            operationManager.deselectPickAt(operationManager.pickSetCounter);
        return;
    }
    // Reached when no selection mode is set; without the point mode as well, the release does
    // nothing.
    if (!viewState.hasMouse(kMousePointPick)) return;
    viewState.cursorX = x, viewState.cursorY = y;
    operationManager.pickPointOrScreenPosition();
}

namespace {

// The hook passes four coordinates, so the pick set is added here, read when the box is released
// and not when the hook is connected.
void boxSelectWithCounter(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    operationManager.boxSelectEntities(x0, y0, x1, y1, operationManager.pickSetCounter);
}

} // namespace

void connectPickRequests()
{
    viewNavigationHooks.dispatchPickRelease = dispatchPickRelease;
    viewNavigationHooks.boxSelectEntities = boxSelectWithCounter;
}
