// The one operation manager `operationManager`: starts, suspends, resumes, cancels, finishes and
// undoes operations, drives their arguments, writes the operation lines of the log and the
// prompt, and holds the pending pick.
#pragma once
#include "foundation/SpTgenLIST.h"

#include <cstdint>
#include <vector>

class SpTargMETHOD;
class SpTdbMODEL;
class SpTdrawITEM;
class SpTdrawPATH;
class SpTentARGitem;
class SpToper;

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

    SpToper* currentOperation() const { return current; }
    SpToper* suspendedOperation() const { return suspended; }
    SpToper* undoableOperation() const { return undoable; }
    SpTentARGitem* pendingPick() const { return pending; }

    int32_t pickSetCounter = -1;
    int32_t lastTitleId = 0;
    // The program-wide start number of the next operation: 1 at program start, never reset.
    int32_t sequenceCounter = 1;
    // A drag argument whose pick started a mouse drag (not counted).
    SpTargMETHOD* dragMethod = nullptr;
    // Mouse moves during a drag reach the drag method through this.
    void (*dragMoveCallback)(int32_t x, int32_t y, SpToper* operation) = nullptr;

private:
    void advanceArgument();
    bool isStillCurrent(const SpToper* operation, int32_t sequence) const;
    void dropPending();
    void redrawIfDue();
    void rebuildModelList();

    SpToper* current = nullptr;
    SpTentARGitem* pending = nullptr;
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
