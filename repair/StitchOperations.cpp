// The stitch operations: collecting the picks under one path, the request they stitch, the
// automatic run, the passes the dialogs drive, and the whole-model stitch.
#include "repair/StitchOperations.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringText.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/framework/TestDrive.h"
#include "operations/framework/WaitCursor.h"
#include "repair/StitchDialogs.h"

#include <string>

// Runs the stitching of picked bodies, surfaces and polygons and of the whole model, from command
// registration to the redrawn view. The pick argument fills the operation's results, and
// prepareRequest turns them into a picked list under one path and has a request or polygon record
// made from it. The base's tolerance, pass and apply methods then forward to whichever of the two
// fits the title id. The automatic operation prepares and stitches in execute, while the
// interactive ones leave that to dialogs opened through a second argument. The hook here starts
// null, and autoStitchAll tests it before calling.
void (*stitchWholeModel)(SpTdbMODEL* model, SpTtolerances& tol) = nullptr;

namespace {

enum : int32_t {
    kDifferentParts = 62453,
    kPromptToStitch = 62455,
    kPromptTolerances = 62456,
    kNothingToStitch = 62458,
    kStitchingAll = 62480,
    kEdgeCounts = 62831,
    kDoneStitching = 62880,
};

void warn(int32_t id)
{
    if (windowPorts.messages) windowPorts.messages->showWarning(loadStringOrEmpty(id));
}

void logLine(const char16_t* line)
{
    msgLog.appendText(line);
    msgLog.endLine();
}

SpTwstr decimal(int32_t n)
{
    return SpTwstr::fromUtf8(std::to_string(n));
}

void requestRedraw() { displaySettings.flags |= kRedrawRequest; }

// prepareRequest reads the picks from argument 0, so a constructor has to add this argument before
// the tolerance one.
void addPickArgument(SpToper& operation, std::initializer_list<int32_t> types)
{
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(kAnyNumber, loadStringOrEmpty(kPromptToStitch)));
    for (int32_t type : types) method->allowedTypes.appendToList(type);
    operation.addArg(method.get());
}

void openCallback(SpToper* operation)
{
    // An operation that is not a stitch fails the cast and opens no dialog.
    if (auto* stitch = dynamic_cast<SpTstitchBASE*>(operation)) openStitchDialogs(stitch);
}

void stateCallback(uint8_t state, SpTmodalessMETHOD*)
{
    stitchDialogState(state);
}

void addToleranceArgument(SpToper& operation)
{
    SpTrefHOLDER<SpTmodalessMETHOD> method(new SpTmodalessMETHOD(loadStringOrEmpty(kPromptTolerances), 0, openCallback, stateCallback));
    operation.addArg(method.get());
}

// The model's display lists of the bodies (and the whole model) again, with the renderer kept off
// the model meanwhile.
void redisplayBodies(const std::vector<SpTdbBODY*>& bodies)
{
    SpTdbMODEL* model = docData.currentModel;
    if (model) model->ready = 0;
    // Display lists belong to the current OpenGL context, so it is made current before the first
    // one is built.
    glWindowContext.makeCurrent();
    for (SpTdbBODY* body : bodies)
        if (body) body->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
    if (model) {
        model->rebuildDisplayList();
        // Raised last, after the body lists and the model's own list are both in place.
        model->ready = 1;
    }
}

// The tree selects the node of the body under the path, rebuilt with updates locked.
void refreshTree(const SpTdrawPATH* path, SpTdbENTITY* selected)
{
    SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog;
    if (!tree) return;
    tree->lockUpdates();
    tree->resetNodeIcons();
    if (selected) tree->markNodePicked(path, selected, true, true);
    tree->unlockUpdates();
    tree->redrawNow();
}

// Gives one plain function per operation type, which is the form the command table takes.
template <class T>
void start()
{
    operationManager.start(newOperation<T>());
}

} // namespace

// ---- the base ------------------------------------------------------------------------------

SpTstitchBASE::SpTstitchBASE(int32_t titleId, int32_t argumentCount) : SpToper(titleId, argumentCount) {}

bool SpTstitchBASE::execute()
{
    requestRedraw();
    return true;
}

double SpTstitchBASE::defaultVertexTolerance() const
{
    if (isPolygonStitch()) return polygonState ? defaultPolygonTolerance(*polygonState) : 0.0;
    return request ? request->defaultVertexTolerance() : 0.0;
}

double SpTstitchBASE::defaultEdgeTolerance(double vertexTolerance) const
{
    // Polygons have a single default, so the vertex tolerance passed in plays no part here; for
    // bodies the edge value is derived from it.
    if (isPolygonStitch()) return polygonState ? defaultPolygonTolerance(*polygonState) : 0.0;
    return request ? request->edgeToleranceFor(vertexTolerance) : 0.0;
}

// A missing request counts as 0 edges, which makes prepareRequest treat it as nothing to stitch
// when it asks for one-sided edges.
int32_t SpTstitchBASE::countOneSidedEdges() const
{
    if (isPolygonStitch()) return polygonState ? countOpenPolygonEdges(*polygonState) : 0;
    return request ? request->countOneSidedEdges() : 0;
}

bool SpTstitchBASE::stitchPass(double vertexTolerance, double edgeTolerance)
{
    if (isPolygonStitch()) return polygonState && stitchPolygons(*polygonState, vertexTolerance);
    // Without a request the short circuit returns false, which the caller cannot tell from a
    // failed pass.
    return request && request->runStitchPass(vertexTolerance, edgeTolerance, true);
}

int32_t SpTstitchBASE::applyStitchResult()
{
    if (isPolygonStitch()) {
        if (!polygonState || polygonState->polygons.count == 0) return 1;
        applyPolygonStitch(*polygonState);
        // The first polygon stands for the result: its list is rebuilt here, and the polygon
        // operation's execute selects the same one in the tree.
        SpTdbPOLYGON* first = polygonState->polygons.items[0];
        SpTdbMODEL* model = docData.currentModel;
        if (model) model->ready = 0;
        glWindowContext.makeCurrent();
        first->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
        if (model) {
            model->rebuildDisplayList();
            model->ready = 1;
        }
        return 1;
    }
    // With no request the answer is 0; otherwise it is the number of collected bodies, so three
    // result bodies give 3.
    if (!request) return 0;
    request->applyStitchResult(true);
    std::vector<SpTdbBODY*> bodies;
    request->collectStitchedBodies(bodies);
    redisplayBodies(bodies);
    return int32_t(bodies.size());
}

bool SpTstitchBASE::prepareRequest(const SpTdrawPATH*& commonPath, bool needOneSidedEdges)
{
    // Emptied first, so a second call does not add the same picks again.
    picked.clear();
    const SpTargLIST* list = results(0);
    auto* picks = method(0) && method(0)->kind == kArgPickEntities ? static_cast<SpTpickMETHOD*>(method(0)) : nullptr;
    for (int32_t i = 0; list && i < list->count; ++i) {
        auto* item = list->items[i] && list->items[i]->kind == kItemEntity ? static_cast<SpTentARGitem*>(list->items[i]) : nullptr;
        // Skipped items still use up an index, which keeps pickedPath(i) in step with the list.
        if (!item || !item->entity()) continue;
        const SpTdrawPATH* path = picks ? picks->pickedPath(i) : nullptr;
        // The first accepted pick sets the path and later ones must equal it. Picks under paths A,
        // A and B stop at the third with a warning, and nothing is stitched.
        if (picked.empty())
            commonPath = path;
        else if (!pathsEqual(path, commonPath)) {
            warn(kDifferentParts);
            // Cancelling deletes this operation, so the warning comes first and no member is
            // touched afterwards.
            operationManager.cancel(nullptr);
            return false;
        }
        picked.push_back(static_cast<SpTdbTOPent*>(item->entity()));
    }
    if (picked.empty()) {
        operationManager.cancel(nullptr);
        return false;
    }
    // The overrides read picked and the commonPath member, which the reference parameter has
    // already filled by now. The edge count below in turn needs the request made here.
    makeStitchRequest();
    if (needOneSidedEdges && countOneSidedEdges() == 0) {
        warn(kNothingToStitch);
        operationManager.cancel(nullptr);
        return false;
    }
    return true;
}

// ---- automatic and interactive stitching of bodies and surfaces ---------------------------

SpTautoSTITCHpick::SpTautoSTITCHpick() : SpTautoSTITCHpick(kTitleAutoStitch, 1) {}

SpTautoSTITCHpick::SpTautoSTITCHpick(int32_t titleId, int32_t argumentCount) : SpTstitchBASE(titleId, argumentCount)
{
    addPickArgument(*this, {kTypeBody, kTypeSurface});
}

void SpTautoSTITCHpick::makeStitchRequest()
{
    releaseStitchRequest(request);
    // SpTpickSTITCH inherits this method, and its different title id turns the 1 of the automatic
    // operation into 0.
    initStitchRequest(request, picked, commonPath, titleId == kTitleAutoStitch ? 1 : 0, toleranceSettings, nullptr);
}

bool SpTautoSTITCHpick::execute()
{
    // On false the operation has already been deleted, so it returns without reading a member.
    if (!prepare()) return false;
    int32_t iterations = 0, before = 0, after = 0;
    std::vector<SpTdbBODY*> bodies;
    {
        // The inner block ends the wait cursor as soon as the run is over, before the redisplay.
        SpTwaitCURSOR wait;
        runStitching(request, iterations, before, after, toleranceSettings);
    }
    // After zero iterations bodies stays empty: no list is rebuilt and the tree gets no selection.
    if (iterations > 0) {
        request->collectStitchedBodies(bodies);
        redisplayBodies(bodies);
    }
    msgLog.appendText(formatMessage(kEdgeCounts, decimal(before).text(), decimal(after).text()));
    msgLog.endLine();
    refreshTree(commonPath, bodies.empty() ? nullptr : bodies.back());
    requestRedraw();
    return true;
}

SpTpickSTITCH::SpTpickSTITCH() : SpTautoSTITCHpick(kTitlePickStitch, 2)
{
    addToleranceArgument(*this);
}

// Replaces the inherited automatic run, so finishing the operation neither prepares nor stitches
// again. It only selects the first body the request holds, if there is one.
bool SpTpickSTITCH::execute()
{
    std::vector<SpTdbBODY*> bodies;
    if (request) request->collectStitchedBodies(bodies);
    refreshTree(commonPath, bodies.empty() ? nullptr : bodies.front());
    requestRedraw();
    return true;
}

// ---- polygons -------------------------------------------------------------------------------

SpTpickpolySTITCH::SpTpickpolySTITCH() : SpTstitchBASE(kTitlePolygonStitch, 2)
{
    addPickArgument(*this, {kTypePolygon});
    addToleranceArgument(*this);
}

void SpTpickpolySTITCH::makeStitchRequest()
{
    std::vector<SpTdbPOLYGON*> polygons;
    for (SpTdbTOPent* e : picked)
        if (e && e->type == kTypePolygon) polygons.push_back(static_cast<SpTdbPOLYGON*>(e));
    // Replacing the record destroys the previous one, so pointers into it must not be kept across
    // this call.
    polygonState = std::make_unique<SpTstitchPOLYGONS>();
    initPolygonStitch(*polygonState, polygons, commonPath);
}

bool SpTpickpolySTITCH::execute()
{
    requestRedraw();
    SpTdbENTITY* first = polygonState && polygonState->polygons.count > 0 ? polygonState->polygons.items[0] : nullptr;
    refreshTree(commonPath, first);
    return true;
}

// ---- the whole model -------------------------------------------------------------------------

void autoStitchAll()
{
    // A refusal leaves the running operations, the undoable one and the model as they are.
    if (operationManager.askCancel() == kAnswerNo) return;
    if (SpTassemblyTREEport* tree = glWindowContext.theAssemblyDialog) tree->resetNodeIcons();
    operationManager.cancelAll();
    // A retained move would undo onto entities the stitch releases or rebuilds.
    operationManager.dropUndoable();
    setStatusBarText(loadStringOrEmpty(kStitchingAll));
    msgLog.appendNarrowText("-------- ").appendText(loadStringOrEmpty(kStitchingAll));
    msgLog.endLine();
    SpTdbMODEL* model = docData.currentModel;
    {
        SpTwaitCURSOR wait;
        if (model) {
            model->ready = 0;
            if (stitchWholeModel) stitchWholeModel(model, toleranceSettings);
            glWindowContext.makeCurrent();
            // The loop starts at index 1, and empty slots are passed over.
            for (int32_t i = 1; i < model->entities.count; ++i)
                if (SpTdbTOPent* e = model->entities.items[i]) e->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
            model->rebuildDisplayList();
            model->ready = 1;
        }
    }
    if (windowPorts.view) windowPorts.view->redrawView();
    operationManager.proceed();
    refreshTree(nullptr, nullptr);
    logLine(loadStringOrEmpty(kDoneStitching));
}

// Commands get functions that start a new operation, while title ids get the factory itself, which
// only creates one. Auto Stitch All has a command but no title id, because it runs without an
// operation object.
void registerStitchCommands()
{
    registerCommand(kCmdAutoStitchByPicking, start<SpTautoSTITCHpick>);
    registerCommand(kCmdStitchByPicking, start<SpTpickSTITCH>);
    registerCommand(kCmdStitchPolygons, start<SpTpickpolySTITCH>);
    registerCommand(kCmdAutoStitchAll, autoStitchAll);
    registerDialogButtons({stitchDialogHasButton, pressStitchDialogButton});
    registerOperationForId(kTitleAutoStitch, newOperation<SpTautoSTITCHpick>);
    registerOperationForId(kTitlePickStitch, newOperation<SpTpickSTITCH>);
    registerOperationForId(kTitlePolygonStitch, newOperation<SpTpickpolySTITCH>);
}
