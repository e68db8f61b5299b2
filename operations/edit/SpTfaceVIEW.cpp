// Looking straight at a picked face point or along a picked face's axis: the normal or axis from
// the pick, the centre on the occurrence, and the turn, centre and zoom of the view.
#include "operations/edit/SpTfaceVIEW.h"

#include "algorithms/ExactExtents.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/edit/SpTchangeCOA.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"
#include "operations/picks/PickFrames.h"

#include <algorithm>

namespace {

// Turns the view to look straight at a picked face point or along a picked face's axis. Both
// operations work out a unit direction N and a unit direction D toward the viewer, flip N to the
// viewer's side, and pass them with a centre point to turnViewToOccurrence. That function reads
// the matrix, turns and loads it, and then adjusts the zoom. The flip must come before the turn,
// because alignViewToDirection requires N . D >= 0. The operations change only the view, so they
// return false.
enum : int32_t {
    kFacePointTitle = 62899,
    kFaceAxisTitle = 62900,
    kFacePointPrompt = 62901,
    kFaceAxisPrompt = 62902,
    kNoAxis = 62893,
};

// N turned toward the viewer, so the view never turns by more than a right angle.
void faceViewer(double* N, const double* D)
{
    if (dotProduct(N, D, 3) < 0)
        for (int k = 0; k < 3; ++k) N[k] = -N[k];
}

void allowSurfacesAndFaces(SpTpickpntMETHOD& method)
{
    for (int32_t type : {int32_t(kTypeSurface), int32_t(kTypeFace)}) method.allowedTypes.appendToList(type);
}

// The surface of a picked face or surface entity; null for anything else.
SpTgeomBSPLsrf* surfaceOf(const SpTdbENTITY* entity)
{
    if (!entity) return nullptr;
    if (entity->type == kTypeFace) return static_cast<const SpTdbFACE*>(entity)->surface;
    // The surface pointer may itself be null, so callers test the result even for an entity of the
    // right type.
    if (entity->type == kTypeSurface) return static_cast<const SpTdbTOPbsplSRF*>(entity)->surface;
    return nullptr;
}

void logLine(int32_t id)
{
    msgLog.appendText(loadString(id));
    msgLog.endLine();
}

} // namespace

bool viewerDirection(const double modelView[16], double* D)
{
    // Row vectors: a model direction d shows along the eye's z by d . (column 2).
    const double column[3] = {modelView[2], modelView[6], modelView[10]};
    // Normalizing removes the view's scale from the column; a column without length gives false.
    // An identity matrix gives D = (0, 0, 1).
    return normalizeVector(D, column, 3) == kVecOk;
}

void turnViewToOccurrence(const double* D, const double* P, const double* N, SpTdbENTITY* entity, SpTdrawPATH* path,
                          bool alongAxis)
{
    double modelView[16];
    // Without the read and load hooks nothing happens, neither turn nor zoom; reproject is
    // optional and tested where it is used.
    if (!viewMatrixHooks.read || !viewMatrixHooks.load || !viewMatrixHooks.read(modelView)) return;
    SpTboxREC box;
    exactBoxOfEntity(entity, box, path, nullptr, toleranceSettings);
    // An empty box gives no radius, so no zoom.
    const bool empty = box.minCorner[0] > box.maxCorner[0];
    // The radius is measured in model coordinates about the line through P along N, so it does not
    // depend on whether the matrix has been turned yet.
    const double radius = empty ? 0 : viewRadius(box.minCorner, box.maxCorner, P, N);
    alignViewToDirection(modelView, D, P, N);
    viewMatrixHooks.load(modelView);
    const double halfHeight = empty ? viewState.halfHeight : zoomedHalfHeight(viewState.halfHeight, radius, alongAxis);
    // The projection is set up again only for a real change of the half-height, and the new value
    // must be stored first because reproject works from the view state.
    if (halfHeight != viewState.halfHeight) {
        viewState.halfHeight = float(halfHeight);
        if (viewMatrixHooks.reproject) viewMatrixHooks.reproject();
    }
    displaySettings.flags |= kRedrawRequest;
}

SpTfaceVIEW::SpTfaceVIEW() : SpToper(kFacePointTitle, 1)
{
    transparent = 1;
    // The holder keeps the new method alive until addArg has taken it.
    SpTrefHOLDER<SpTpickSHOWptMETHOD> method(new SpTpickSHOWptMETHOD(1, loadString(kFacePointPrompt)));
    allowSurfacesAndFaces(*method);
    addArg(method.get());
}

bool SpTfaceVIEW::execute()
{
    const SpTargLIST* picks = results(0);
    SpTargITEM* item = picks && picks->count > 0 ? picks->items[picks->count - 1] : nullptr;
    // The cast needs this kind, as the point and the ray used below are recorded with a pick point
    // and not with a plain entity pick.
    if (!item || item->kind != kItemPickPoint) return false;
    const auto* pick = static_cast<const SpTpickENTpt*>(item);
    SpTgeomBSPLsrf* surface = nullptr;
    SpTrefHOLDER<SpTviewMATRIX> transform;
    bool flat = false;
    double N[3], D[3];
    if (!surfacePickFrame(*pick, surface, flat, N, transform)) return false;
    // The ray runs from the viewer into the model, so its opposite points at the viewer: a ray of
    // (0, 0, -1) gives (0, 0, 1).
    const double V[3] = {-pick->rayDirection[0], -pick->rayDirection[1], -pick->rayDirection[2]};
    if (normalizeVector(D, V, 3) != kVecOk || normalizeVector(N, N, 3) != kVecOk) return false;
    faceViewer(N, D);
    turnViewToOccurrence(D, pick->point, N, pick->entity(), pick->path(), false);
    return false;
}

SpTaxisVIEW::SpTaxisVIEW() : SpToper(kFaceAxisTitle, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(1, loadString(kFaceAxisPrompt)));
    for (int32_t type : {int32_t(kTypeSurface), int32_t(kTypeFace)}) method->allowedTypes.appendToList(type);
    addArg(method.get());
}

bool SpTaxisVIEW::execute()
{
    const SpTargLIST* picks = results(0);
    SpTargITEM* item = picks && picks->count > 0 ? picks->items[picks->count - 1] : nullptr;
    if (!item || (item->kind != kItemEntity && item->kind != kItemPickPoint)) return false;
    SpTdbENTITY* entity = static_cast<SpTentARGitem*>(item)->entity();
    double modelView[16], D[3];
    // A plain entity pick carries no ray, so the viewer's direction comes from the current matrix
    // instead.
    if (!viewMatrixHooks.read || !viewMatrixHooks.read(modelView) || !viewerDirection(modelView, D)) return false;
    SpTgeomBSPLsrf* surface = surfaceOf(entity);
    SpTrefHOLDER<SpTanalySRF> form(surface ? recogniseAnalytic(*surface, toleranceSettings, 0) : nullptr);
    const double *axisPoint = nullptr, *axisDirection = nullptr;
    // An entity without a surface, a surface not recognised as analytic and a form without an axis
    // all end in the same message.
    if (!form || !form->axisOf(&axisPoint, &axisDirection)) {
        logLine(kNoAxis);
        return false;
    }
    // The axis is copied because the pointers lead to constant data of the recognised form, while
    // the transform below works in place.
    double Q[3] = {axisPoint[0], axisPoint[1], axisPoint[2]};
    double N[3] = {axisDirection[0], axisDirection[1], axisDirection[2]};
    // The index must name the same last pick as item, or the axis would be placed by another
    // occurrence's transform.
    auto* path = const_cast<SpTdrawPATH*>(pickedItemPath(*this, 0, picks->count - 1));
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(path));
    // Without a transform the surface's coordinates are used as they are.
    if (transform) {
        transform->transformPoint(Q);
        transform->transformDirection(N, 3);
    }
    // The transform may change the length of N, and the dot products and projections that follow
    // need a unit vector.
    if (normalizeVector(N, N, 3) != kVecOk) return false;
    faceViewer(N, D);
    double E[3], params[2];
    SpTdbENTITY* carrier = nullptr;
    SpTdrawPATH occurrence;
    // N must already face the viewer here, because its sign decides which end of the entity is the
    // farthest. The carrier, parameters and occurrence are filled by the call but not used
    // afterwards.
    if (!farthestPointAlong(entity, N, path, E, &carrier, params, &occurrence, toleranceSettings)) return false;
    double t = 0, C[3];
    // E tells how far the entity reaches toward the viewer, while the centre C is taken on the
    // axis, so the axis comes to the middle of the screen even when E lies off it.
    projectPointOnLineParam(E, N, Q, &t, C);
    turnViewToOccurrence(D, C, N, entity, path, true);
    return false;
}

void registerViewTurnCommands()
{
    registerCommand(33070, [] { operationManager.start(new SpTfaceVIEW); });
    registerCommand(33071, [] { operationManager.start(new SpTaxisVIEW); });
    // The title ids here must match those given to the constructors, so that an operation made
    // from an id is the one that carries it.
    registerOperationForId(kFacePointTitle, newOperation<SpTfaceVIEW>);
    registerOperationForId(kFaceAxisTitle, newOperation<SpTaxisVIEW>);
}
