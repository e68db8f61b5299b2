// Extreme points of picked curves, edges, surfaces and faces along a direction.
#include "operations/create/ExtremePoints.h"

#include "algorithms/CandidateRefinement.h"
#include "algorithms/DirectionalPoints.h"
#include "algorithms/ExactExtents.h"
#include "algorithms/SpTextremeSEARCH.h"
#include "algorithms/SpTfaceDOMAIN.h"
#include "display/DisplaySettings.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "display/pick/TypedInputDialogs.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/create/CreationHooks.h"
#include "operations/create/PointCreation.h"
#include "operations/picks/PlaneMethods.h"

#include <algorithm>
#include <cfloat>

namespace {

constexpr int32_t kPromptAlongPlaneNormal = 62386;
constexpr int32_t kPromptNormal = 62387;
constexpr int32_t kPromptNearExtreme = 62388;
constexpr int32_t kPromptDirection = 62389;
constexpr int32_t kPromptPlane = 62784;
constexpr int32_t kMsgCurveNoExtreme = 62682;
constexpr int32_t kMsgCurveExtreme = 62683;
constexpr int32_t kMsgSurfaceExtreme = 62856;
constexpr int32_t kMsgSurfaceNoExtreme = 62858;
// A projection within this of the largest one reaches the extreme (model units).
constexpr double kExtremeTie = 5e-7;
constexpr int kAlongRow = 3;

void openFlipEntry(SpToper* operation)
{
    if (createHooks.openFlipDirection) createHooks.openFlipDirection(operation);
}

void flipEntryState(uint8_t state, SpTmodalessMETHOD* method)
{
    if (createHooks.flipDirectionState) createHooks.flipDirectionState(state, method);
}

void openDirectionEntryDialog(SpToper* operation)
{
    openThreeValueDialog(acceptDirection, operation, false, loadString(kPromptDirection));
}

void addPointPick(SpToper& operation, int32_t prompt, bool surfaces)
{
    SpTrefHOLDER<SpTpickpntMETHOD> method(new SpTpickpntMETHOD(1, loadString(prompt)));
    method->allowedTypes.appendToList(surfaces ? kTypeSurface : kTypeCurve);
    method->allowedTypes.appendToList(surfaces ? kTypeFace : kTypeEdge);
    operation.addArg(method.get());
}

// The direction argument from a plane's normal (or a surface's), then the flip argument.
void addNormalArguments(SpToper& operation, bool plane)
{
    SpTrefHOLDER<SpTargMETHOD> method(plane ? static_cast<SpTargMETHOD*>(new SpTplaneMETHOD(true, loadString(kPromptPlane)))
                                            : new SpTsrfNRMmethod(true, loadString(kPromptNormal)));
    operation.addArg(method.get());
    SpTrefHOLDER<SpTmodalessMETHOD> flip(new SpTmodalessMETHOD(u"", 0, openFlipEntry, flipEntryState));
    operation.addArg(flip.get());
}

void addTypedDirection(SpToper& operation)
{
    SpTrefHOLDER<SpTmodalessMETHOD> method(
        new SpTmodalessMETHOD(loadString(kPromptDirection), 3, openDirectionEntryDialog, threeValueDialogState));
    operation.addArg(method.get());
}

// The unit normal the plane or normal argument ended with.
bool normalOfArgument(const SpToper& operation, double* direction)
{
    const SpTargLIST* items = operation.results(0);
    if (!items || items->count < 2 || !items->items[1] || items->items[1]->kind != kItemRealArray) return false;
    const auto* normal = static_cast<const SpTdblaryARGitem*>(items->items[1]);
    if (normal->values.count < 3) return false;
    std::copy(normal->values.items, normal->values.items + 3, direction);
    return true;
}

// The typed direction, from the active system into the world.
bool typedDirection(const SpToper& operation, double* direction)
{
    const SpTargLIST* items = operation.results(0);
    if (!items || items->count < 3) return false;
    for (int k = 0; k < 3; ++k) direction[k] = static_cast<const SpTdblARGitem*>(items->items[k])->value;
    SpTdbLCS::toWorldVector(getActiveLcs(), direction);
    return true;
}

double along(const double* point, const double* direction)
{
    return point[0] * direction[0] + point[1] * direction[1] + point[2] * direction[2];
}

// From the picked (u, v), the point of the picked surface or face whose normal runs along the
// direction, kept inside a face's loops: where the pick's own hill tops out. A run that stops on
// the loops gives nothing (the loops only approximate the edges, which the global search covers).
bool refinePickOnSurface(const SpTpickENTpt& pick, const double* direction, double* point, SpTtolerances& tol)
{
    SpTdbENTITY* entity = pick.entity();
    SpTdbFACE* face = entity->type == kTypeFace ? static_cast<SpTdbFACE*>(entity) : nullptr;
    SpTgeomBSPLsrf* surface = face ? face->surface
                              : entity->type == kTypeSurface ? static_cast<SpTdbTOPbsplSRF*>(entity)->surface
                                                             : nullptr;
    if (!surface) return false;
    SpTrefHOLDER<SpTviewMATRIX> transform(pick.pathTransform());
    double d[3];
    if (!directionIntoEntity(transform.get(), direction, d)) return false;
    SpTbasicARRAY<SpTcrvCRVintsec*> loops;
    SpTfaceDOMAIN domain;
    if (face) {
        face->collectLoopCurves(loops);
        domain.loops = loops.items;
        domain.loopCount = loops.count;
    }
    double uv[2] = {pick.parameters[0], pick.parameters[1]}, absCos = 0.0;
    if (!findSurfaceNormalParallel(*surface, uv, d, tol.angleTolerance, &absCos, face ? &domain : nullptr, tol))
        return false;
    if (face && domain.hitLoop >= 0) return false;
    surface->evalDerivs(uv[0], uv[1], 0, point, nullptr, false);
    if (transform) transform->transformPoint(point);
    return true;
}

bool createExtremePoint(SpToper& operation, int32_t argument, const double* direction, int32_t created, int32_t failed)
{
    double point[3];
    if (!findExtremePoint(operation, argument, direction, point)) {
        msgLog.appendErrorTag().appendStringId(failed).endLine();
        return false;
    }
    createAnnouncedPoint(point, created, true);
    return true;
}

} // namespace

bool findExtremePoint(const SpToper& operation, int32_t argument, const double* direction, double* point)
{
    const SpTpickENTpt* pick = lastPickPoint(operation, argument);
    if (!pick || !pick->entity()) return false;
    SpTtolerances tol(toleranceSettings);
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, docData.modelSize));
    SpTextremeSEARCH search;
    initExtremeSearch(search, nullptr);
    search.reference = direction;
    collectEntityExtremes(pick->entity(), search, pick->path(), tol);
    evaluateExtremeCandidates(search, tol);
    const double M = search.extremes.maxCorner[0];
    if (!search.best[kAlongRow].entity || M == -DBL_MAX) return false;
    // The pick, or the top of its hill when that lies higher, is kept at the extreme; otherwise
    // the extreme nearest the pick.
    std::copy(pick->point, pick->point + 3, point);
    double d = along(pick->point, direction), refined[3];
    if (refinePickOnSurface(*pick, direction, refined, tol) && along(refined, direction) > d) {
        std::copy(refined, refined + 3, point);
        d = along(refined, direction);
    }
    if (d > M - kExtremeTie) return true;
    const SpTextremeCAND& nearest = nearestExtremeCandidate(search, kAlongRow, pick->point, kExtremeTie);
    return evalExtremeCandidatePoint(nearest, search, point);
}

bool createCurveExtremePoint(SpToper& operation, int32_t argument, const double* direction)
{
    return createExtremePoint(operation, argument, direction, kMsgCurveExtreme, kMsgCurveNoExtreme);
}

bool createSurfaceExtremePoint(SpToper& operation, int32_t argument, const double* direction)
{
    return createExtremePoint(operation, argument, direction, kMsgSurfaceExtreme, kMsgSurfaceNoExtreme);
}

// ---- curves and edges ---------------------------------------------------------------------------

SpTcrCRVEDGEextnrmPNT::SpTcrCRVEDGEextnrmPNT() : SpToper(61249, 2)
{
    addNormalArguments(*this, false);
    addPointPick(*this, kPromptNearExtreme, false);
}

bool SpTcrCRVEDGEextnrmPNT::execute()
{
    double direction[3];
    if (normalOfArgument(*this, direction)) createCurveExtremePoint(*this, 2, direction);
    return false;
}

SpTcrCRVEDGEextplPNT::SpTcrCRVEDGEextplPNT() : SpToper(61248, 3)
{
    addNormalArguments(*this, true);
    addPointPick(*this, kPromptAlongPlaneNormal, false);
}

SpTcrCRVEDGEextplPNT::~SpTcrCRVEDGEextplPNT()
{
    dropVertexMarkers();
}

bool SpTcrCRVEDGEextplPNT::execute()
{
    double direction[3];
    if (normalOfArgument(*this, direction)) createCurveExtremePoint(*this, 2, direction);
    return false;
}

SpTcrCRVEDGEextxyzPNT::SpTcrCRVEDGEextxyzPNT() : SpToper(61250, 2)
{
    addTypedDirection(*this);
    addPointPick(*this, kPromptNearExtreme, false);
}

bool SpTcrCRVEDGEextxyzPNT::execute()
{
    double direction[3];
    if (typedDirection(*this, direction)) createCurveExtremePoint(*this, 1, direction);
    return false;
}

// ---- surfaces and faces -------------------------------------------------------------------------

SpTcrSRFFACEextnrmPNT::SpTcrSRFFACEextnrmPNT() : SpToper(61255, 2)
{
    addNormalArguments(*this, false);
    addPointPick(*this, kPromptNearExtreme, true);
}

bool SpTcrSRFFACEextnrmPNT::execute()
{
    double direction[3];
    if (normalOfArgument(*this, direction)) createSurfaceExtremePoint(*this, 2, direction);
    return false;
}

SpTcrSRFFACEextplPNT::SpTcrSRFFACEextplPNT() : SpToper(61254, 2)
{
    addNormalArguments(*this, true);
    addPointPick(*this, kPromptAlongPlaneNormal, true);
}

SpTcrSRFFACEextplPNT::~SpTcrSRFFACEextplPNT()
{
    dropVertexMarkers();
}

bool SpTcrSRFFACEextplPNT::execute()
{
    double direction[3];
    if (normalOfArgument(*this, direction)) createSurfaceExtremePoint(*this, 2, direction);
    return false;
}

SpTcrSRFFACEextxyzPNT::SpTcrSRFFACEextxyzPNT() : SpToper(61256, 2)
{
    addTypedDirection(*this);
    addPointPick(*this, kPromptNearExtreme, true);
}

bool SpTcrSRFFACEextxyzPNT::execute()
{
    double direction[3];
    if (typedDirection(*this, direction)) createSurfaceExtremePoint(*this, 1, direction);
    return false;
}
