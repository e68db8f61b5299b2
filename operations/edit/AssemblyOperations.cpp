// Flatten, Duplicate and Extract Parts on a picked assembly occurrence, and the two instance
// routines that move a placement into a definition's members.
#include "operations/edit/AssemblyOperations.h"

#include "display/DisplaySettings.h"
#include "display/ViewExtents.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/ViewNavigation.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/picks/PickFrames.h"

#include <memory>

namespace {

enum : int32_t {
    kFlattenTitle = 61238,
    kDuplicateTitle = 61239,
    kExtractTitle = 61240,
    kFlattenPrompt = 62356,
    kDuplicatePrompt = 62357,
    kExtractPrompt = 62358,
    kFlattened = 62591,
    kDuplicated = 62592,
    kExtracted = 62593,
    kCommandFlatten = 32848,
    kCommandDuplicate = 32849,
    kCommandExtract = 32850,
};

// The picked instance and the path above it (null at the top); null when no instance was picked.
SpTdbINSTANCE* pickedInstance(const SpToper& operation, const SpTdrawPATH*& path)
{
    const SpTargLIST* inputs = operation.results(0);
    if (!inputs || inputs->count == 0) return nullptr;
    const auto* item = static_cast<const SpTentARGitem*>(inputs->items[inputs->count - 1]);
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    if (!entity || entity->type != kTypeAssembly) return nullptr;
    path = pickedItemPath(operation, 0, inputs->count - 1);
    if (path && path->empty()) path = nullptr;
    return static_cast<SpTdbINSTANCE*>(entity);
}

// The box of the entities.
void widenByEntities(SpTboxREC& box, SpTrefLIST<SpTdbTOPent>& entities)
{
    for (SpTpLiter<SpTdbTOPent> it(entities); it.advance();) {
        bool callerFrees = false;
        SpTboxREC* own = it.item()->getBoundingBox(callerFrees, false, nullptr);
        if (own) extendBoxByBox(&box, own);
        if (callerFrees) delete own;
    }
}

void logInfo(int32_t id, int32_t count)
{
    msgLog.appendInfoTag();
    if (count < 0)
        msgLog.appendStringId(id);
    else
        msgLog.appendText(formatMessage(id, msgLog.formatInt(count)).text());
    msgLog.endLine();
}

// Every corner of the inner box within the outer one.
bool boxInside(const SpTboxREC& inner, const SpTboxREC& outer)
{
    if (inner.isEmpty()) return true;
    for (int k = 0; k < 3; ++k)
        if (inner.minCorner[k] < outer.minCorner[k] || inner.maxCorner[k] > outer.maxCorner[k]) return false;
    return true;
}

// Copies add to the model, which the transform kept for undo does not expect; the wait cursor
// and the model's ready flag frame the work.
class SpTcopyWORK {
public:
    explicit SpTcopyWORK(SpTdbMODEL* m) : model(m)
    {
        operationManager.dropUndoable();
        glWindowContext.beginWaitCursor();
        model->ready = 0;
    }
    ~SpTcopyWORK()
    {
        model->ready = 1;
        displaySettings.flags |= kRedrawRequest;
        glWindowContext.endWaitCursor();
    }
    SpTcopyWORK(const SpTcopyWORK&) = delete;
    SpTcopyWORK& operator=(const SpTcopyWORK&) = delete;

private:
    SpTdbMODEL* model;
};

// The member's placement followed by the matrix, as its transform slot takes it.
void applyToMember(SpTdbTOPent* member, const SpTviewMATRIX& matrix)
{
    if (member->type != kTypeAssembly) return member->transform(matrix);
    auto* inst = static_cast<SpTdbINSTANCE*>(member);
    inst->setTransform(inst->newCombinedTransform(&matrix));
}

} // namespace

SpTassemblyCOPYop::SpTassemblyCOPYop(int32_t titleId, int32_t promptId) : SpToper(titleId, 1)
{
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(promptId)));
    method->allowedTypes.appendToList(kTypeAssembly);
    addArg(method.get());
}

bool SpTassemblyCOPYop::execute()
{
    const SpTdrawPATH* path = nullptr;
    SpTdbINSTANCE* instance = pickedInstance(*this, path);
    SpTdbMODEL* model = docData.currentModel;
    if (!instance || !model) return false;
    {
        SpTcopyWORK work(model);
        SpTrefLIST<SpTdbTOPent> made;
        makeCopies(instance, path, *model, made);
        for (SpTpLiter<SpTdbTOPent> it(made); it.advance();) {
            createdEntities.append(it.item());
            it.item()->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
        }
    }
    logResult();
    return true;
}

SpTinstantiateOP::SpTinstantiateOP() : SpTassemblyCOPYop(kFlattenTitle, kFlattenPrompt) {}

void SpTinstantiateOP::makeCopies(SpTdbINSTANCE* instance, const SpTdrawPATH* path, SpTdbMODEL&,
                                  SpTrefLIST<SpTdbTOPent>& made)
{
    SpTrefHOLDER<SpTviewMATRIX> placed(makePathTransform(path));
    SpTdrawPATH walked(path);
    SpTdbINSTANCE::extractCopies(instance, made, walked, placed.get());
}

void SpTinstantiateOP::logResult()
{
    logInfo(kFlattened, createdEntities.count());
}

SpTcopyASSEMBLYop::SpTcopyASSEMBLYop() : SpTassemblyCOPYop(kDuplicateTitle, kDuplicatePrompt) {}

void SpTcopyASSEMBLYop::makeCopies(SpTdbINSTANCE* instance, const SpTdrawPATH* path, SpTdbMODEL& model,
                                   SpTrefLIST<SpTdbTOPent>& made)
{
    SpTrefHOLDER<SpTviewMATRIX> placed(makePathTransform(path));
    SpTdbINSTANCE* copy = SpTdbINSTANCE::copyAssembly(instance, placed.get(), &model, path);
    if (!copy) return;
    pushTransformToMembers(copy);
    made.append(copy);
}

void SpTcopyASSEMBLYop::logResult()
{
    logInfo(kDuplicated, -1);
}

SpTextractPARTSop::SpTextractPARTSop() : SpTassemblyCOPYop(kExtractTitle, kExtractPrompt) {}

void SpTextractPARTSop::makeCopies(SpTdbINSTANCE* instance, const SpTdrawPATH*, SpTdbMODEL& model,
                                   SpTrefLIST<SpTdbTOPent>& made)
{
    SpTboxREC shown;
    computeViewExtents(shown);
    SpTdbINSTANCE::extractParts(instance, made);
    SpTboxREC copies;
    widenByEntities(copies, made);
    docData.modelSize = model.getLargestExtents(docData.surfaceSize);
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
    if (!boxInside(copies, shown)) setStandardView(0, true);
}

void SpTextractPARTSop::logResult()
{
    logInfo(kExtracted, createdEntities.count());
}

void pushTransformToMembers(SpTdbINSTANCE* instance)
{
    if (!instance || !instance->placement || instance->hasIdentityTransform()) return;
    // The instance's own matrix goes away below; the members take a copy.
    const SpTviewMATRIX matrix(*instance->placement);
    if (instance->definition)
        for (SpTpLiter<SpTdbTOPent> it(instance->definition->members); it.advance();) applyToMember(it.item(), matrix);
    instance->setTransform(nullptr);
}

void dissolveInstance(SpTdbINSTANCE* instance, SpTdbMODEL* model)
{
    if (!instance || !model || !instance->definition) return;
    // A nested instance takes the placement on top of its own rather than moving the members of
    // its definition, which other instances may share.
    pushTransformToMembers(instance);
    SpTdbINSTgroup* d = instance->definition;
    for (SpTpLiter<SpTdbTOPent> it(d->members); it.advance();) {
        SpTdbTOPent* m = it.item();
        if (m->type == kTypeAssembly) static_cast<SpTdbINSTANCE*>(m)->topLevel = 1;
        // A member made straight into its definition never had a slot: it is appended instead of
        // being lost with the definition's list.
        if (m->arrayIndex > 0)
            model->restoreEntitySlot(m);
        else
            model->addEntity(m);
    }
    d->members.clear();
}

void registerAssemblyCommands()
{
    registerCommand(kCommandFlatten, [] { operationManager.start(new SpTinstantiateOP); });
    registerCommand(kCommandDuplicate, [] { operationManager.start(new SpTcopyASSEMBLYop); });
    registerCommand(kCommandExtract, [] { operationManager.start(new SpTextractPARTSop); });
    registerOperationForId(kFlattenTitle, []() -> SpToper* { return new SpTinstantiateOP; });
    registerOperationForId(kDuplicateTitle, []() -> SpToper* { return new SpTcopyASSEMBLYop; });
    registerOperationForId(kExtractTitle, []() -> SpToper* { return new SpTextractPARTSop; });
}
