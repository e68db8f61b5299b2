// The operation base: declared arguments, result lists made on demand, and the pick bookkeeping
// of adding, de-selecting and undoing inputs.
#include "display/pick/SpToper.h"
#include "display/pick/SpTpickDRAWvtices.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"

namespace {

// Stores the inputs of an operation argument by argument and keeps entity marks, picked paths and
// result lists in step as inputs come and go. addResult files an item under the current argument
// and moves on once the method is filled and agrees to finish. De-selecting finds one recorded
// pick and removes it from the list, the path array and the entity, while undoing takes back the
// newest input. For entity picks the result list and the method's path array share their indexes,
// so a change to one needs the same change to the other.
void requestRedraw()
{
    displaySettings.flags |= kRedrawRequest;
}

// The picked entity of an entity item (kinds 0 and 6); null for other items.
SpTentARGitem* asEntityItem(SpTargITEM* item)
{
    if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) return nullptr;
    return static_cast<SpTentARGitem*>(item);
}

void unpickItem(SpTargITEM* item)
{
    if (SpTentARGitem* picked = asEntityItem(item); picked && picked->entity())
        picked->entity()->unpick(picked->subId, picked->subNumber);
}

} // namespace

// ---- result store ------------------------------------------------------------------------

SpTargLIST& SpTargRESULTstore::list(int32_t index)
{
    // Each round fills up to the next multiple of the block. With a block of 3 and index 4, an
    // empty store grows to 3 lists, which is still too few, and then to 6. The lists are held by
    // pointer, so references handed out earlier stay valid when the vector grows.
    while (int32_t(lists.size()) <= index) {
        // Lists come in blocks of the operation's argument count.
        const int32_t target = (int32_t(lists.size()) / block + 1) * block;
        while (int32_t(lists.size()) < target) lists.push_back(std::make_unique<SpTargLIST>(3));
    }
    return *lists[size_t(index)];
}

SpTargLIST* SpTargRESULTstore::find(int32_t index) const
{
    // Unlike list(), this makes nothing: an index whose list was not yet needed gives null.
    return index >= 0 && index < int32_t(lists.size()) ? lists[size_t(index)].get() : nullptr;
}

SpTargLIST& getArgResultList(SpTargRESULTstore& store, int32_t index)
{
    return store.list(index);
}

// ---- SpToper -----------------------------------------------------------------------------

SpToper::SpToper(int32_t title, int32_t argumentCount)
    : titleId(title), resultStore(argumentCount), methods(argumentCount < 1 ? 1 : argumentCount)
{
}

SpToper::~SpToper()
{
    // Markers drawing from the point model go with it.
    if (ownedModel) forgetVertexPointModel(ownedModel);
    delete ownedModel;
}

void SpToper::addArg(SpTargMETHOD* method)
{
    // A null method is skipped and takes no index, so later arguments move up.
    if (method) methods.append(method);
}

SpTargMETHOD* SpToper::method(int32_t index) const
{
    return index >= 0 && index < methods.count ? methods.items[index] : nullptr;
}

int32_t SpToper::inputCount(int32_t index) const
{
    const SpTargLIST* list = results(index);
    return list ? list->count : 0;
}

bool SpToper::addResult(SpTargITEM* item, SpTdrawPATH* path, bool scroll, bool select)
{
    // The path is handed over: whoever keeps it takes a reference; nobody, and it goes here.
    SpTrefHOLDER<SpTdrawPATH> handedOver(path);
    SpTargMETHOD* argument = currentMethod();
    // Nothing is recorded without a current argument or an item, and the holder still releases the
    // path.
    if (!argument || !item) return isComplete();
    if (argument->kind == kArgPickEntities) {
        auto* picks = static_cast<SpTpickMETHOD*>(argument);
        if (SpTentARGitem* picked = asEntityItem(item); picked && picked->entity()) {
            SpTdbENTITY* entity = picked->entity();
            entity->removePathState(path, "pckPth", true);
            // The path is appended under the index the item gets in the result list further down.
            picks->appendPickedPath(path);
            entity->pick(path, picks->pickSet, picked->subId, picked->subNumber);
            if (glWindowContext.theAssemblyDialog && picked->subId == -1)
                glWindowContext.theAssemblyDialog->markNodePicked(path, entity, scroll, select);
        } else {
            // An item without an entity still adds its path, to keep the two arrays parallel.
            picks->appendPickedPath(path);
        }
        requestRedraw();
    } else if (argument->kind == kArgPickPoints) {
        static_cast<SpTpickpntMETHOD*>(argument)->showPickedPoint(item, this);
    }
    SpTargLIST& list = getArgResultList(resultStore, currentArg);
    list.append(item);
    // finish is asked only when the count is reached. With a maximum of 2 the first input leaves
    // the argument current and the second asks; a refusal keeps currentArg, so the next input
    // joins the same list.
    if (argument->isFilled(list.count) && argument->finish(this)) ++currentArg;
    return isComplete();
}

// A pick matches only when entity, sub-entity numbers and path all agree, so one entity picked
// under two different paths counts as two picks. The entity's own pick mark is left for
// deselectPick to remove.
bool SpToper::findAndRemovePick(SpTargITEM* item, const SpTdrawPATH* path)
{
    SpTargLIST* list = results(currentArg);
    SpTargMETHOD* argument = currentMethod();
    SpTentARGitem* wanted = asEntityItem(item);
    if (!list || !argument || argument->kind != kArgPickEntities || !wanted) return false;
    auto* picks = static_cast<SpTpickMETHOD*>(argument);
    for (int32_t i = 0; i < list->count; ++i) {
        SpTargITEM* candidate = list->items[i];
        if (!candidate || candidate->kind != kItemEntity) continue;
        auto* recorded = static_cast<SpTentARGitem*>(candidate);
        if (recorded->entity() != wanted->entity() || recorded->subId != wanted->subId ||
            recorded->subNumber != wanted->subNumber || !pathsEqual(picks->pickedPath(i), path))
            continue;
        // The icon is refreshed before the release below, which may free the recorded item.
        if (glWindowContext.theAssemblyDialog && recorded->subId == -1)
            glWindowContext.theAssemblyDialog->refreshNodeIcon(path, recorded->entity());
        list->releaseAt(i);
        picks->removePickedPathAt(i);
        // With the last pick gone there is nothing left to de-select, so the mouse returns to
        // single pick.
        if (list->count == 0 && viewState.hasMouse(kMouseDeselect)) {
            viewState.clearMouse(kMouseDeselect);
            viewState.setMouse(kMouseSinglePick);
        }
        return true;
    }
    return false;
}

bool SpToper::deselectPick(SpToper* operation, SpTargITEM* item, const SpTdrawPATH* path)
{
    SpTentARGitem* wanted = asEntityItem(item);
    if (!operation || !wanted || !wanted->entity()) return false;
    const SpTargMETHOD* argument = operation->currentMethod();
    if (!argument || argument->kind != kArgPickEntities) return false;
    // The item may be the list's only reference: the entity stays for the unpick.
    SpTrefHOLDER<SpTdbENTITY> entity(wanted->entity());
    // The numbers are copied because the item may be freed together with its list entry.
    const int32_t subId = wanted->subId;
    const int32_t subNumber = wanted->subNumber;
    if (!operation->findAndRemovePick(item, path)) return false;
    entity->deselectOnPath(path, subId, subNumber);
    return true;
}

bool SpToper::clearPickHighlights()
{
    bool cleared = false;
    // Only the marks on the entities go; the result lists and picked paths keep their entries.
    for (int32_t index = currentArg; index >= 0; --index) {
        const SpTargMETHOD* argument = method(index);
        if (!argument || argument->kind != kArgPickEntities) continue;
        if (SpTargLIST* list = results(index)) {
            for (int32_t i = list->count - 1; i >= 0; --i) {
                if (!asEntityItem(list->items[i])) continue;
                unpickItem(list->items[i]);
                cleared = true;
            }
        }
        // The counter steps back once for each entity-pick argument passed, even one without
        // picks: with two of them, 7 becomes 5.
        --operationManager.pickSetCounter;
    }
    if (cleared) requestRedraw();
    return cleared;
}

void SpToper::undoLastInput()
{
    SpTargMETHOD* argument = currentMethod();
    SpTargLIST* list = results(currentArg);
    if (!argument) return;
    if (argument->kind == kArgPickEntities) {
        auto* picks = static_cast<SpTpickMETHOD*>(argument);
        // The mark is removed while the list still holds the item; the item itself is released at
        // the end.
        if (list && list->count > 0) unpickItem(list->items[list->count - 1]);
        if (picks->pickedPaths.count > 0) picks->removePickedPathAt(picks->pickedPaths.count - 1);
    } else if (argument->kind == kArgPickPoints) {
        static_cast<SpTpickpntMETHOD*>(argument)->undoLastPick(this);
    }
    if (list && list->count > 0) list->releaseAt(list->count - 1);
    requestRedraw();
}
