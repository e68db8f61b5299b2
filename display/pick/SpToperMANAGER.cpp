// The operation manager: starting, suspending, resuming, cancelling, finishing and undoing
// operations, driving their arguments, and the log lines and prompts that go with them.
#include "display/pick/SpToperMANAGER.h"

#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/StringTable.h"
#include "foundation/StringText.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"

#include <string>

// Runs operations through one manager that holds at most a current, a suspended and an undoable
// operation and owns all three. An operation enters through start, which cancels or suspends what
// is running, and from then on proceed decides each step: activate and prompt the argument,
// finish, or go idle. Inputs are added to the current operation and followed by another proceed.
// Suspending takes the pick marks off the entities and keeps path copies in savedPaths, from which
// resumeSuspended marks them again. Callbacks can delete the current operation, so code that goes
// on after one first checks that it is still there.
SpToperationHOOKS operationHooks;
SpToperMANAGER operationManager;

namespace {

constexpr int32_t kIdlePromptId = 62331;
constexpr int32_t kCancelQuestionId = 62479;
constexpr int32_t kCancelledId = 62729;
constexpr int32_t kUndoneId = 62921;
constexpr int32_t kContinuingId = 62939;
// What askCancel answers when nothing is current; callers take it as Yes.
constexpr int32_t kNothingCurrent = 5;

// The title text of an operation; empty for ids without text.
const char16_t* titleOf(const SpToper* operation)
{
    return loadStringOrEmpty(operation->titleId);
}

// " <n> title", as the cancel question and the continuing line insert it.
SpTwstr numberedTitle(const SpToper* operation)
{
    std::u16string text = u" <" + utf8ToUtf16(std::to_string(operation->sequenceNumber)) + u"> ";
    text += titleOf(operation);
    return SpTwstr(text);
}

// Only sets the flag; the view is drawn later by redrawIfDue, so several changes in a row cost one
// redraw.
void requestRedraw()
{
    displaySettings.flags |= kRedrawRequest;
}

SpTassemblyTREEport* tree()
{
    return glWindowContext.theAssemblyDialog;
}

void redrawTree()
{
    if (tree()) tree()->redrawNow();
}

void refreshTreeIcon(const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    if (tree()) tree()->refreshNodeIcon(path, entity);
}

// A whole-occurrence pick of the entity on that path leaves the current argument. The
// operation's item may hold the entity's only other reference: then the pick stays, so that the
// entity outlives the removal of its state.
void dropOperationPick(const SpTdrawPATH* path, SpTdbENTITY* entity)
{
    SpToper* operation = operationManager.currentOperation();
    if (!operation || !entity || entity->count < 2) return;
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(entity, -1, -1));
    operation->findAndRemovePick(item.get(), path);
}

// Takes the last item of the kind out of the list, handing its reference to the caller.
SpTdrawITEM* takeLastOfKind(SpTdrawITEMlist& list, int32_t kind)
{
    // Searches from the end, so the newest item of the kind is taken; null slots are skipped.
    for (int32_t i = list.count - 1; i >= 0; --i) {
        SpTdrawITEM* item = list.items[i];
        if (!item || item->kind != kind) continue;
        list.removeAt(i);
        // The slot just behind the shortened list is cleared so that no stale pointer to the
        // handed-over item stays there. Taking index 1 of three items leaves two and clears slot
        // 2.
        list.items[list.count] = nullptr;
        return item;
    }
    return nullptr;
}

// Puts a taken item back last in the list, the list taking over the caller's reference.
void putBack(SpTdrawITEMlist& list, SpTdrawITEM*& item)
{
    if (!item) return;
    list.append(item);
    // Nulling the caller's pointer marks the reference as given away; otherwise a later resume
    // would append the item again and the destructor would release it.
    item = nullptr;
}

// Gives null for item kinds that hold no entity, so callers can test one pointer instead of the
// kind.
SpTentARGitem* entityItem(SpTargITEM* item)
{
    if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) return nullptr;
    return static_cast<SpTentARGitem*>(item);
}

// The transparent stand-in that cancelAll hands to cancel as the operation being started.
class SpTcancelPLACEHOLDER : public SpToper {
public:
    SpTcancelPLACEHOLDER() : SpToper(0, 0) { transparent = 1; }
    bool execute() override { return false; }
};

// The active coordinate system, as the log sees it.
class SpTlcsVIEW : public SpTlocalSYSTEM {
public:
    void toLocalPoint(const double point[3], double out[3]) const override
    {
        // The conversion works in place on out, so the input is copied there first and stays
        // unchanged.
        std::copy(point, point + 3, out);
        SpTdbLCS::toLocalPoint(getActiveLcs(), out);
    }
    void toLocalVector(const double vector[3], double out[3]) const override
    {
        std::copy(vector, vector + 3, out);
        SpTdbLCS::toLocalVector(getActiveLcs(), out);
    }
    SpTwstr getName() const override
    {
        const SpTdbLCS* lcs = getActiveLcs();
        return lcs ? SpTwstr(lcs->getName()) : SpTwstr();
    }
};

const SpTlocalSYSTEM* activeSystem()
{
    // The view holds no state and asks for the active system on each call, so one static object
    // stays right when the active system changes.
    static const SpTlcsVIEW view;
    return getActiveLcs() ? &view : nullptr;
}

// With a null item the two output numbers are left untouched; they count only when an entity comes
// back.
const SpTdbENTITY* pickedEntity(const SpTentARGitem* item, int32_t& subId, int32_t& number)
{
    if (!item) return nullptr;
    subId = item->subId;
    number = item->subNumber;
    return item->entity();
}

void dropUndoableBeforeRemoval(SpTdbMODEL*)
{
    operationManager.dropUndoable();
}

} // namespace

SpToperMANAGER::~SpToperMANAGER()
{
    for (auto& list : savedPaths)
        for (SpTdrawPATH* path : list) SpTrCOUNT::release(path);
    SpTrCOUNT::release(pending);
    SpTrCOUNT::release(retainedOverlayDraw);
    SpTrCOUNT::release(retainedOverlayPick);
    delete current;
    delete suspended;
    delete undoable;
}

// The operation may already be deleted here, so its address is compared but never followed. The
// caller must have read the sequence number before the call that could delete it.
bool SpToperMANAGER::isStillCurrent(const SpToper* operation, int32_t sequence) const
{
    // The address alone could belong to a new operation made after this one deleted itself.
    return current && current == operation && current->sequenceNumber == sequence;
}

void SpToperMANAGER::redrawIfDue()
{
    if ((displaySettings.flags & kRedrawRequest) && windowPorts.view) windowPorts.view->redrawView();
}

void SpToperMANAGER::rebuildModelList()
{
    if (docData.currentModel) docData.currentModel->rebuildDisplayList();
}

void SpToperMANAGER::dropPending()
{
    if (!pending) return;
    // The mark comes off before the release, because the entity is reached through the pending
    // item, which may not survive it.
    if (pending->entity()) pending->entity()->unpick(pending->subId, pending->subNumber);
    SpTrCOUNT::release(pending);
    pending = nullptr;
    requestRedraw();
}

void SpToperMANAGER::dropUndoable()
{
    delete undoable;
    undoable = nullptr;
}

// Without a message port the answer is Yes, so a cancel goes ahead unasked. Callers compare with
// kAnswerNo, which lets kNothingCurrent pass as agreement too.
int32_t SpToperMANAGER::askCancel()
{
    if (!current) return kNothingCurrent;
    const SpTwstr question = formatMessage(kCancelQuestionId, numberedTitle(current).text());
    return windowPorts.messages ? windowPorts.messages->askYesNo(question.text()) : kAnswerYes;
}

// A transparent operation suspends a non-transparent one; any other pairing asks to cancel the
// current one. The operation may be gone on return, either refused and deleted or, having no
// arguments to collect, already finished, so the caller must not use it afterwards.
void SpToperMANAGER::start(SpToper* operation)
{
    if (!operation) return;
    if (windowPorts.view) windowPorts.view->clearContextSelection();
    if (tree()) {
        tree()->resetNodeIcons();
        tree()->clearFindState();
    }
    bool cancelFirst = false;
    if (current && (current->transparent || !operation->transparent)) {
        if (askCancel() == kAnswerNo) {
            delete operation;
            return;
        }
        // The cancel itself waits until the question is answered, so a No leaves the cosmetics and
        // the pending pick in place.
        cancelFirst = true;
    }
    if (!operation->transparent) clearCosmetics();
    dropPending();
    if (cancelFirst) cancel(operation);
    // Cancelling may have resumed a suspended operation, which is now current. If transparent B
    // ran over A and C starts, B is cancelled and A returns: a transparent C suspends A again, any
    // other C asks a second time and cancels A. A No at that point leaves A running.
    if (current) {
        if (!current->transparent && operation->transparent) {
            suspendCurrent();
        } else {
            if (askCancel() == kAnswerNo) {
                delete operation;
                return;
            }
            cancel(operation);
        }
    }
    // Set only after both questions, so a refused operation does not become the one repeatLast
    // starts.
    lastTitleId = operation->titleId;
    current = operation;
    // Starting any operation, transparent or not, ends the chance to undo the previous one.
    dropUndoable();
    // A number already set is kept. It must be in place before proceed, since isStillCurrent
    // relies on it.
    if (operation->sequenceNumber == 0) operation->sequenceNumber = sequenceCounter;
    msgLog.appendNarrowText("<").appendInt(sequenceCounter).appendNarrowText(operation->transparent ? ">*-- " : ">--- ");
    msgLog.appendText(titleOf(operation));
    msgLog.endLine();
    ++sequenceCounter;
    proceed();
}

// Must follow each change of operation or input. A complete operation goes to finish, which calls
// back here for whatever was resumed, until an operation waits for input or nothing is current.
void SpToperMANAGER::proceed()
{
    glWindowContext.inputState = 0;
    glWindowContext.anyNumber = 0;
    viewState.clearMouse(kMouseScreenPosition);
    if (!current) {
        // The drag method went with its operation.
        dragMethod = nullptr;
        viewState.clearMouse(kMouseDrag | kMouseScreenPosition | kMousePointPick | kMouseSelectionModes);
        setStatusBarText(loadString(kIdlePromptId));
        redrawIfDue();
        glWindowContext.endWaitCursor();
        return;
    }
    if (current->isComplete()) {
        viewState.clearMouse(kMousePointPick | kMouseSelectionModes);
        finish();
        return;
    }
    SpToper* operation = current;
    // Copied now because activate may delete the operation, after which its number can no longer
    // be read.
    const int32_t sequence = operation->sequenceNumber;
    // The method outlives its operation should a callback below end it.
    SpTrefHOLDER<SpTargMETHOD> method(operation->currentMethod());
    // An argument that already has input, as after a resume or a partial undo, is prompted again
    // but not activated a second time.
    const bool activated = !operation->hasInput(operation->currentArg);
    if (!activated) {
        if (method->kind == kArgPickEntities || method->kind == kArgPickPoints) glWindowContext.inputState = 1;
    } else {
        method->activate(operation);
        // If activation ended the operation through cancel or finish, these have already
        // proceeded, and prompting here would show the prompt of a dead operation.
        if (!isStillCurrent(operation, sequence)) return;
    }
    glWindowContext.anyNumber = method->maximum == kAnyNumber ? 1 : 0;
    redrawIfDue();
    method->showPrompt();
    if (activated && current && tree()) redrawTree();
}

void SpToperMANAGER::finish()
{
    SpToper* operation = current;
    if (!operation) return;
    glWindowContext.beginWaitCursor();
    const int32_t sequence = operation->sequenceNumber;
    // The operation may cancel itself in here and be deleted, so its result is kept in a local and
    // its identity is checked before it is touched again.
    const bool changed = operation->execute();
    if (!isStillCurrent(operation, sequence)) {
        // The operation ended itself (cancelled inside execute): the cancel resumed and prompted.
        if (changed) rebuildModelList();
        return;
    }
    current->clearPickHighlights();
    // Must be null before resumeSuspended, which deletes whatever is current when it brings an
    // operation back; otherwise the one just kept for undo would be destroyed.
    current = nullptr;
    if (operation->canUndo()) {
        dropUndoable();
        undoable = operation;
    } else {
        delete operation;
    }
    if (changed) rebuildModelList();
    resumeSuspended(false);
    redrawTree();
    proceed();
}

// The starting operation is only read, never kept or deleted, which lets cancelAll pass an object
// from the stack.
void SpToperMANAGER::cancel(SpToper* starting)
{
    if (!current) {
        proceed();
        return;
    }
    viewState.clearMouse(kMouseSelectionModes | kMouseHoleList);
    msgLog.appendInfoTag().appendText(formatMessage(kCancelledId, msgLog.formatInt(current->sequenceNumber)));
    msgLog.endLine();
    dropPending();
    if (auto* typed = current->currentMethod(); typed && typed->kind == kArgTypedInput) {
        auto* dialog = static_cast<SpTmodalessMETHOD*>(typed);
        // A typed-input method gets state 0 on cancelling and 1 on suspending. The call comes
        // while its operation still exists.
        if (dialog->stateCallback) dialog->stateCallback(0, dialog);
    }
    glWindowContext.beginWaitCursor();
    if (tree()) tree()->lockUpdates();
    if (current->clearPickHighlights()) requestRedraw();
    if (tree()) {
        tree()->resetNodeIcons();
        tree()->unlockUpdates();
        tree()->redrawNow();
    }
    delete current;
    current = nullptr;
    // Quiet when start is about to suspend the resumed operation again for another transparent
    // one; a "continuing" line would then announce something that does not happen.
    const bool quiet = suspended && starting && !suspended->transparent && starting->transparent;
    resumeSuspended(quiet);
    glWindowContext.endWaitCursor();
    proceed();
}

void SpToperMANAGER::cancelAll()
{
    // Each cancel brings back the suspended operation as current, so a transparent operation over
    // a suspended one takes two rounds.
    while (current) {
        SpTcancelPLACEHOLDER placeholder;
        cancel(&placeholder);
    }
}

void SpToperMANAGER::suspendCurrent()
{
    if (!current) return;
    // There is one slot. It is free when start calls this, because a transparent current operation
    // is cancelled rather than suspended, and that cancel empties the slot.
    suspended = current;
    current = nullptr;
    if (!retainedOverlayDraw) retainedOverlayDraw = takeLastOfKind(displaySettings.overlayDrawItems, kItemPickVertices);
    if (!retainedOverlayPick) retainedOverlayPick = takeLastOfKind(displaySettings.overlayPickItems, kItemPickVertices);
    if (auto* typed = suspended->currentMethod(); typed && typed->kind == kArgTypedInput) {
        auto* dialog = static_cast<SpTmodalessMETHOD*>(typed);
        if (dialog->stateCallback) dialog->stateCallback(1, dialog);
    }
    for (int32_t index = 0; index < suspended->argumentCount(); ++index) {
        SpTargMETHOD* argument = suspended->method(index);
        if (argument->kind != kArgPickEntities) continue;
        auto* picks = static_cast<SpTpickMETHOD*>(argument);
        SpTargLIST* results = suspended->results(index);
        // Each entity-pick argument gets a list, even an empty one, because resumeSuspended
        // matches lists to arguments by order alone.
        std::vector<SpTdrawPATH*>& saved = savedPaths.emplace_back();
        for (int32_t i = 0; i < picks->pickedPaths.count; ++i) {
            SpTdrawPATH* path = picks->pickedPaths.items[i];
            SpTdrawPATH* copy = path ? new SpTdrawPATH(path) : nullptr;
            SpTrCOUNT::addRef(copy);
            // Null paths are stored too, so that entry i still belongs to result i.
            saved.push_back(copy);
            SpTentARGitem* item = results && i < results->count ? entityItem(results->items[i]) : nullptr;
            // Only the mark on the entity goes; the result stays in the operation and is what the
            // resume marks again.
            if (item && item->entity()) item->entity()->unpick(item->subId, item->subNumber);
        }
        requestRedraw();
    }
}

void SpToperMANAGER::resumeSuspended(bool quiet)
{
    if (suspended && !quiet) {
        msgLog.appendNarrowText("------");
        msgLog.endLine();
        msgLog.appendText(formatMessage(kContinuingId, numberedTitle(suspended).text()));
        msgLog.endLine();
    }
    if (suspended) {
        delete current;
        current = suspended;
        suspended = nullptr;
    }
    putBack(displaySettings.overlayDrawItems, retainedOverlayDraw);
    putBack(displaySettings.overlayPickItems, retainedOverlayPick);
    if (current) {
        size_t next = 0;
        SpTdrawPATH* lastTreePath = nullptr;
        SpTdbENTITY* lastTreeEntity = nullptr;
        for (int32_t index = 0; index < current->argumentCount() && next < savedPaths.size(); ++index) {
            SpTargMETHOD* argument = current->method(index);
            if (argument->kind != kArgPickEntities) continue;
            auto* picks = static_cast<SpTpickMETHOD*>(argument);
            SpTargLIST* results = current->results(index);
            // Suspending left the old paths in the method, so they are cleared before the saved
            // ones are appended; otherwise each would appear twice.
            picks->clearPickedPaths();
            // Counts entity-pick arguments only: with arguments point, entity, entity, lists 0 and
            // 1 belong to arguments 1 and 2.
            const std::vector<SpTdrawPATH*>& saved = savedPaths[next++];
            for (size_t j = 0; j < saved.size(); ++j) {
                // Appended before the entity check, so paths and results stay parallel even where
                // an item has no entity.
                picks->appendPickedPath(saved[j]);
                SpTentARGitem* item = results && int32_t(j) < results->count ? entityItem(results->items[j]) : nullptr;
                if (!item || !item->entity()) continue;
                item->entity()->pick(saved[j], picks->pickSet, item->subId, item->subNumber);
                if (tree() && item->subId == -1) {
                    tree()->markNodePicked(saved[j], item->entity(), false, false);
                    lastTreePath = saved[j];
                    lastTreeEntity = item->entity();
                }
            }
            requestRedraw();
        }
        if (tree() && lastTreeEntity && lastTreePath && !lastTreePath->empty())
            tree()->markNodePicked(lastTreePath, lastTreeEntity, true, true);
    }
    // Released last, since lastTreePath above is borrowed from these lists.
    for (auto& list : savedPaths)
        for (SpTdrawPATH* path : list) SpTrCOUNT::release(path);
    savedPaths.clear();
}

void SpToperMANAGER::advanceArgument()
{
    if (current && !current->isComplete()) ++current->currentArg;
}

void SpToperMANAGER::nextArgument()
{
    advanceArgument();
    proceed();
}

void SpToperMANAGER::completeArgument()
{
    // The pending pick may be the argument's only input, so it is accepted before the check for an
    // empty argument.
    acceptPending();
    if (!current || !current->hasInput(current->currentArg)) return;
    advanceArgument();
    proceed();
}

void SpToperMANAGER::undoInput(bool proceedAfter)
{
    // A pending pick counts as the newest input. With two inputs and a pending pick, the first
    // call drops the pending one and the second leaves one input.
    if (pending)
        dropPending();
    else if (current)
        current->undoLastInput();
    if (proceedAfter) proceed();
}

void SpToperMANAGER::clearArgument()
{
    if (!current) return;
    while (current && current->hasInput(current->currentArg)) undoInput(false);
    // Proceeds once after all removals; the argument is now empty, so its method is activated
    // afresh.
    proceed();
}

void SpToperMANAGER::undoLast()
{
    if (!undoable) return;
    if (undoable->undo()) rebuildModelList();
    msgLog.appendText(loadString(kUndoneId));
    msgLog.endLine();
    // One step only: the operation is deleted after its undo, and a second call finds nothing.
    dropUndoable();
    redrawIfDue();
}

void SpToperMANAGER::repeatLast()
{
    if (lastTitleId == 0 || !operationHooks.createOperationForId) return;
    if (SpToper* operation = operationHooks.createOperationForId(lastTitleId)) start(operation);
}

void SpToperMANAGER::addScreenPoint(int32_t x, int32_t y)
{
    // A screen point ends a running drag, even when no operation is current to take it.
    dragMethod = nullptr;
    if (!current) return;
    SpTrefHOLDER<SpTintaryARGitem> item(new SpTintaryARGitem);
    item->values.append(x);
    item->values.append(y);
    current->addResult(item.get(), nullptr, false, false);
    proceed();
}

void SpToperMANAGER::dragTo(int32_t x, int32_t y)
{
    if (dragMethod && dragMethod->moveCallback) dragMethod->moveCallback(x, y, current);
}

void SpToperMANAGER::acceptPending()
{
    if (!pending) return;
    // The pending item may be only the manager's: keep it through the hand-over.
    SpTrefHOLDER<SpTentARGitem> item(pending);
    SpTdbENTITY* entity = item->entity();
    if (current && entity) {
        const SpTdrawPATH* marked = entity->lastPickedPath(item->subId, item->subNumber);
        // The marked path belongs to the mark that unpick removes next, so it is copied first. The
        // copy is handed over to addResult.
        SpTdrawPATH* copy = marked ? new SpTdrawPATH(marked) : nullptr;
        entity->unpick(item->subId, item->subNumber);
        current->addResult(item.get(), copy, true, true);
        redrawTree();
    } else if (entity) {
        entity->unpick(item->subId, item->subNumber);
    }
    SpTrCOUNT::release(pending);
    pending = nullptr;
    requestRedraw();
}

void SpToperMANAGER::setPending(SpTentARGitem* item)
{
    // Referenced before the old one is released, so setting the same item again cannot destroy it.
    // Marks on the entities are not touched here.
    SpTrCOUNT::addRef(item);
    SpTrCOUNT::release(pending);
    pending = item;
}

// The list lies inside the current method, so the pointer must not be kept beyond the life of the
// operation.
const SpTgenLIST<int32_t>* SpToperMANAGER::allowedTypeList() const
{
    const SpTargMETHOD* argument = current ? current->currentMethod() : nullptr;
    if (!argument) return nullptr;
    if (argument->kind == kArgPickEntities) return &static_cast<const SpTpickMETHOD*>(argument)->allowedTypes;
    if (argument->kind == kArgPickPoints) return &static_cast<const SpTpickpntMETHOD*>(argument)->allowedTypes;
    return nullptr;
}

void connectOperationManager()
{
    displayHooks.beforeEntityRemoval = dropUndoableBeforeRemoval;
    pickTreeHooks.refreshNodeIcon = refreshTreeIcon;
    pickDropHooks.dropOperationPick = dropOperationPick;
    // Reads the present hooks, changes two and writes the set back, so hooks installed by others
    // survive.
    SpTmsgLOGhooks hooks = SpTmsgLOG::getHooks();
    hooks.activeLcs = activeSystem;
    hooks.pickedItem = pickedEntity;
    SpTmsgLOG::setHooks(hooks);
}
