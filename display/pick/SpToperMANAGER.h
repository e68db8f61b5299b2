// The one operation manager `operationManager`: starts, suspends, resumes, cancels, finishes and
// undoes operations, drives their arguments, writes the operation lines of the log and the
// prompt, and holds the pending pick.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <cstdint>
#include <memory>
#include <vector>

class SpTargMETHOD;
class SpTdbMODEL;
class SpTdragMETHOD;
class SpTdrawITEM;
class SpTdrawPATH;
class SpTentARGitem;
class SpToper;
class HitLevelCursor;
class SelectionHitBuffer;

// What the manager reaches above it; filled at start-up.
struct SpToperationHOOKS {
    // A new operation for a title id (Repeat Last Operation); null for an unknown id.
    SpToper* (*createOperationForId)(int32_t titleId) = nullptr;
};
extern SpToperationHOOKS operationHooks;

class SpToperMANAGER {
public:
    SpToperMANAGER() = default;
    ~SpToperMANAGER();
    SpToperMANAGER(const SpToperMANAGER&) = delete;
    SpToperMANAGER& operator=(const SpToperMANAGER&) = delete;

    // Takes ownership; runs the operation or refuses it.
    void start(SpToper* operation);
    // After every change: finishes, prompts, or shows the idle prompt.
    void proceed();
    void finish();
    // Cancels the current operation; `starting` is the one being started, or null.
    void cancel(SpToper* starting);
    void cancelAll();
    // kAnswerYes or kAnswerNo of the cancel question; 5 when nothing is current.
    int32_t askCancel();
    void suspendCurrent();
    void resumeSuspended(bool quiet);
    void nextArgument();
    void completeArgument();
    void clearArgument();
    void undoInput(bool proceedAfter);
    void undoLast();
    void repeatLast();
    void addScreenPoint(int32_t x, int32_t y);
    void dragTo(int32_t x, int32_t y);
    void acceptPending();
    // Replaces the pending pick (the old one released, the new one referenced).
    void setPending(SpTentARGitem* item);
    // The type codes the current argument may pick; null for arguments that do not pick.
    const SpTgenLIST<int32_t>* allowedTypeList() const;
    // Deletes the operation kept for undo (the model is about to lose or replace entities).
    void dropUndoable();

    // ---- the pick requests of the view (PickRequests.cpp); the cursor is the view state's ----
    // A click: the nearest candidate not yet picked for the argument goes to it; with Shift it
    // only becomes the pending pick.
    void pickEntity(int32_t pickSet, bool shift);
    // Shift+click while a pick is pending: the next candidate of the last pick becomes pending.
    void cycleCandidate();
    // De-select mode: the picked occurrence under the cursor leaves the argument.
    void deselectPickAt(int32_t pickSet);
    // Every occurrence drawn inside the rectangle (client pixels) that the argument accepts.
    void boxSelectEntities(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pickSet);
    // A point on the entity under the cursor, or the view ray there for a screen position.
    void pickPointOrScreenPosition();
    // A level cursor at the buffer's current record; dropping it.
    void rewindSelectionHits();
    void dropSelectionCursor();
    SelectionHitBuffer& selectionHits();

    SpToper* currentOperation() const { return current; }
    SpToper* suspendedOperation() const { return suspended; }
    SpToper* undoableOperation() const { return undoable; }
    SpTentARGitem* pendingPick() const { return pending; }

    int32_t pickSetCounter = -1;
    int32_t lastTitleId = 0;
    // The program-wide start number of the next operation: 1 at program start, never reset.
    int32_t sequenceCounter = 1;
    // A drag argument whose pick started a mouse drag (not counted; the operation owns it).
    SpTdragMETHOD* dragMethod = nullptr;

private:
    void advanceArgument();
    bool isStillCurrent(const SpToper* operation, int32_t sequence) const;
    void dropPending();
    void redrawIfDue();
    void rebuildModelList();

    void resetSelection();
    // A pick taken in drag mode by a drag method makes it the active drag from the cursor.
    void startDrag(SpTargMETHOD* method);
    // The candidate at the level cursor and the path above it (null at the top).
    SpTentARGitem* candidateAtCursor(SpTdrawPATH*& path) const;
    void makePending(SpTentARGitem* candidate, SpTdrawPATH* path);

    SpToper* current = nullptr;
    SpTentARGitem* pending = nullptr;
    std::unique_ptr<SelectionHitBuffer> hits;
    std::unique_ptr<HitLevelCursor> levelCursor;
    SpTdrawITEM* retainedOverlayDraw = nullptr;
    SpTdrawITEM* retainedOverlayPick = nullptr;
    // Per entity-pick argument of the suspended operation, copies of its picked paths (one
    // reference each; null stays null).
    std::vector<std::vector<SpTdrawPATH*>> savedPaths;
    SpToper* suspended = nullptr;
    SpToper* undoable = nullptr;
};

extern SpToperMANAGER operationManager;

// Lets the manager drop the transform kept for undo before the model loses entities, and gives
// the log the active coordinate system and the labels of picked items.
void connectOperationManager();
