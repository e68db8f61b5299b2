// The line from two picked points and the copies of an edge's curve and a face's surface.
#include "operations/create/EntityCopies.h"

#include "display/DisplaySettings.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "display/pick/WindowPorts.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/create/PointCreation.h"
#include "operations/picks/PickFrames.h"

namespace {

constexpr int32_t kTitleLine = 61263;
constexpr int32_t kTitleCurveFromEdge = 61264;
constexpr int32_t kTitleSurfaceFromFace = 61265;
constexpr int32_t kPromptLineEnd = 62419;
constexpr int32_t kPromptEdge = 62397;
constexpr int32_t kPromptFace = 62398;
constexpr int32_t kMsgCreated = 62655;
constexpr int32_t kMsgOverEdge = 62621;
constexpr int32_t kMsgOverFace = 62626;

void declareEntityPick(SpToper& operation, int32_t type, int32_t prompt)
{
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(prompt)));
    method->allowedTypes.appendToList(type);
    operation.addArg(method.get());
}

// The entity of the last pick of argument 0 when it has the type, else null.
SpTdbENTITY* lastPickedOfType(const SpToper& operation, int32_t type)
{
    const SpTargLIST* inputs = operation.results(0);
    if (!inputs || inputs->count == 0) return nullptr;
    const auto* item = static_cast<const SpTentARGitem*>(inputs->items[inputs->count - 1]);
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    return entity && entity->type == type ? entity : nullptr;
}

// The transform of the first path argument 0 was picked under (null when none transforms).
SpTviewMATRIX* firstPathTransform(const SpToper& operation)
{
    return makePathTransform(pickedItemPath(operation, 0, 0));
}

void refreshSizesAndList(SpTdbTOPent* entity)
{
    if (SpTdbMODEL* model = docData.currentModel) docData.modelSize = model->getLargestExtents(docData.surfaceSize);
    entity->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
}

} // namespace

// ---- line from two points -------------------------------------------------------------------

SpTcrLINE2pts::SpTcrLINE2pts() : SpToper(kTitleLine, 1)
{
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(new SpTpickALLptVTXmethod(2, loadString(kPromptLineEnd), false));
    addArg(method.get());
}

SpTcrLINE2pts::~SpTcrLINE2pts()
{
    // Cancelled before its picks were done, the markers are still up (and keep no point model
    // while a drawing is shown alone): they go with the operation.
    dropVertexMarkers();
}

bool SpTcrLINE2pts::execute()
{
    SpTdbMODEL* model = docData.currentModel;
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    if (!model || !twoPickedPositions(*this, a, b)) return false;
    SpTgeomBSPLcrv* line = makeLineBspline(a, b, 1, 3, false);
    if (!line) return false;
    auto* curve = new SpTdbTOPbsplCRV(line, model, nullptr);
    announceCreated(curve, kMsgCreated, nullptr);
    curve->buildDisplayList(docData.modelSize, docData.surfaceSize, false);
    registerCreated(curve);
    return true;
}

// ---- curve from edge ------------------------------------------------------------------------

SpTcrCRVfrmEDGE::SpTcrCRVfrmEDGE() : SpToper(kTitleCurveFromEdge, 1)
{
    declareEntityPick(*this, kTypeEdge, kPromptEdge);
}

bool SpTcrCRVfrmEDGE::execute()
{
    auto* edge = static_cast<SpTdbEDGE*>(lastPickedOfType(*this, kTypeEdge));
    SpTdbMODEL* model = docData.currentModel;
    if (!edge || !edge->curve || !model) return false;
    auto* copy = new SpTgeomBSPLcrv(*edge->curve);
    SpTrefHOLDER<SpTviewMATRIX> transform(firstPathTransform(*this));
    // A flat curve moved out of its plane becomes a 3-D one.
    if (transform) copy->transform(*transform, true);
    auto* curve = new SpTdbTOPbsplCRV(copy, model, nullptr);
    created.reset(curve);
    msgLog.appendInfoTag();
    announceCreated(curve, kMsgOverEdge, nullptr);
    refreshSizesAndList(curve);
    registerCreated(curve);
    return true;
}

// ---- surface from face ----------------------------------------------------------------------

SpTcrSRFfrmFACE::SpTcrSRFfrmFACE() : SpToper(kTitleSurfaceFromFace, 1)
{
    declareEntityPick(*this, kTypeFace, kPromptFace);
}

bool SpTcrSRFfrmFACE::execute()
{
    auto* face = static_cast<SpTdbFACE*>(lastPickedOfType(*this, kTypeFace));
    SpTdbMODEL* model = docData.currentModel;
    if (!face || !face->surface || !model) return false;
    // The copy keeps the surface's class (an offset surface stays one) and none of the face's loops.
    SpTgeomBSPLsrf* copy = cloneBsplSurface(*face->surface);
    if (!copy) return false;
    SpTrefHOLDER<SpTviewMATRIX> transform(firstPathTransform(*this));
    if (transform) copy->transform(*transform);
    auto* surface = new SpTdbTOPbsplSRF(copy, model, nullptr);
    created.reset(surface);
    announceCreated(surface, kMsgOverFace, nullptr);
    refreshSizesAndList(surface);
    if (windowPorts.view) windowPorts.view->updateProjectionDepth();
    registerCreated(surface);
    return true;
}
