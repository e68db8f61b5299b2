// Intersection points of curves, of three planes and of a ray with picked objects, and the centroid
// point of a closed volume.
#include "operations/create/IntersectionPoints.h"

#include "algorithms/CurveIntersection.h"
#include "display/CreatedEntity.h"
#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/TypedInputDialogs.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTfacetREC.h"
#include "modeldb/SpTpolyMESH.h"
#include "operations/create/CreationHooks.h"
#include "operations/create/PointCreation.h"
#include "operations/picks/PickFrames.h"
#include "tessellation/LineIntersection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPromptCurves = 62395;
constexpr int32_t kPromptVolume = 62396;
constexpr int32_t kPromptRay = 63016;
constexpr int32_t kPromptRayTargets = 63017;
constexpr int32_t kPromptPlanes = 63028;
constexpr int32_t kMsgNoIntersection = 62865;
constexpr int32_t kMsgLinesDistance = 62866;
constexpr int32_t kMsgLinesParallel = 62867;
constexpr int32_t kMsgOverlap = 62869;
constexpr int32_t kMsgPointsFound = 62870;
constexpr int32_t kMsgCentroidCreated = 62871;
constexpr int32_t kMsgExtendedDistance = 62931;
constexpr int32_t kMsgOnExtensions = 62932;
constexpr int32_t kMsgNoneOnExtensions = 62933;
constexpr int32_t kMsgRayHit = 63018;
constexpr int32_t kMsgRayMissed = 63019;
constexpr int32_t kMsgNotPlanar = 63029;
constexpr int32_t kMsgNoCommonPoint = 63030;
constexpr int32_t kKindStraight = 4;
constexpr int32_t kKindPlanar = 16;

std::u16string number(int32_t n)
{
    return utf8ToUtf16(std::to_string(n));
}

// Created and announced with the point; no redraw is asked for.
void createAtAnnounced(const double* at, int32_t messageId)
{
    SpTdbTOPpt* point = createPointEntity(at);
    if (!point) return;
    announceCreated(point, messageId, at);
    registerCreatedEntity(point, true);
}

void logLength(int32_t messageId, double length)
{
    msgLog.appendText(formatMessage(messageId, msgLog.formatMeasure(length, 1))).endLine();
}

// A mark from the new point to the end of a curve it extends.
void addExtensionSegment(const double* from, const double* to)
{
    SpTrefHOLDER<SpTcosmeticLEAD> lead(new SpTcosmeticLEAD(1));
    std::copy(from, from + 3, lead->segment(0));
    std::copy(to, to + 3, lead->segment(0) + 3);
    lead->count = 1;
    appendCosmetic(lead.get());
}

const double* nearerEnd(const double* point, const double* start, const double* end)
{
    return distanceSquared(point, start, 3) < distanceSquared(point, end, 3) ? start : end;
}

// Found on the extensions within the tolerance: the point half way between the two lines, and
// the marks from it to the two curves' ends.
void createOnExtensions(const double* at, const double* endA, const double* endB)
{
    msgLog.appendStringId(kMsgOnExtensions).endLine();
    createAtAnnounced(at, kMsgCreatedAt);
    addExtensionSegment(at, endA);
    addExtensionSegment(at, endB);
}

bool intersectStraightSegments(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, const double* dirA, const double* dirB, double e)
{
    double A0[3], A1[3], B0[3], B1[3];
    a.getStartPoint(A0);
    a.getEndPoint(A1);
    b.getStartPoint(B0);
    b.getEndPoint(B1);
    double s = 0, t = 0, distance = 0, lineDistance = 0;
    const int met = closestApproachOfSegments(A0, A1, B0, B1, e, &s, &t, &distance, &lineDistance);
    if (met == 0) {
        logLength(kMsgLinesDistance, lineDistance);
        msgLog.appendStringId(kMsgLinesParallel).endLine();
        return true;
    }
    if (met == 1) {
        if (distance >= e) {
            logLength(kMsgLinesDistance, distance);
            return true;
        }
        double at[3];
        for (int k = 0; k < 3; ++k) at[k] = 0.5 * ((A0[k] + s * (A1[k] - A0[k])) + (B0[k] + t * (B1[k] - B0[k])));
        msgLog.appendText(formatMessage(kMsgPointsFound, number(1).c_str())).endLine();
        createAtAnnounced(at, kMsgCreatedAt);
        return true;
    }
    double middle[3], ta = 0, tb = 0, gap = 0;
    if (closestApproachOfLines(A0, dirA, B0, dirB, true, middle, &ta, &tb, &gap) != kVecOk) {
        logLength(kMsgExtendedDistance, gap);
        msgLog.appendStringId(kMsgLinesParallel).endLine();
        return true;
    }
    if (gap > e) {
        logLength(kMsgExtendedDistance, gap);
        return true;
    }
    createOnExtensions(middle, nearerEnd(middle, A0, A1), nearerEnd(middle, B0, B1));
    return true;
}

// The end of the curve nearer the picked point (the end unless the start is strictly nearer) and
// the unit tangent there.
void nearerEndAndTangent(SpTgeomBSPLcrv& curve, const double* picked, double* end, double* tangent)
{
    double start[3], last[3];
    curve.getStartPoint(start);
    curve.getEndPoint(last);
    const bool atStart = distanceSquared(picked, start, 3) < distanceSquared(picked, last, 3);
    std::copy(atStart ? start : last, (atStart ? start : last) + 3, end);
    curve.evalUnitTangent(atStart ? curve.rangeStart() : curve.rangeEnd(), tangent, false);
}

// The pick's curve copied into world coordinates; null when the pick has no curve.
SpTgeomBSPLcrv* worldCurveOfPick(const SpTpickENTpt& pick)
{
    SpTgeomBSPLcrv* curve = pickedCurve(pick);
    if (!curve) return nullptr;
    auto* copy = new SpTgeomBSPLcrv(*curve);
    SpTrefHOLDER<SpTviewMATRIX> transform(pick.pathTransform());
    if (transform) copy->transform(*transform, true);
    return copy;
}

const SpTpickENTpt* pickPointAt(const SpToper& operation, int32_t argument, int32_t i)
{
    const SpTargLIST* inputs = operation.results(argument);
    if (!inputs || i >= inputs->count) return nullptr;
    const SpTargITEM* item = inputs->items[i];
    return item && item->kind == kItemPickPoint ? static_cast<const SpTpickENTpt*>(item) : nullptr;
}

const SpTentARGitem* entityPickAt(const SpToper& operation, int32_t argument, int32_t i)
{
    const SpTargLIST* inputs = operation.results(argument);
    if (!inputs || i >= inputs->count) return nullptr;
    return static_cast<const SpTentARGitem*>(inputs->items[i]);
}

SpTgeomBSPLsrf* surfaceOf(const SpTdbENTITY* entity)
{
    if (!entity) return nullptr;
    if (entity->type == kTypeFace) return static_cast<const SpTdbFACE*>(entity)->surface;
    if (entity->type == kTypeSurface) return static_cast<const SpTdbTOPbsplSRF*>(entity)->surface;
    return nullptr;
}

// The plane of a pick in world coordinates: a surface's point and normal at the middle of its
// ranges, or a facet's first corner and normal.
bool planeOfPick(const SpToper& operation, int32_t i, double* point, double* normal)
{
    const SpTentARGitem* item = entityPickAt(operation, 0, i);
    SpTdbENTITY* entity = item ? item->entity() : nullptr;
    if (!entity) return false;
    if (SpTgeomBSPLsrf* surface = surfaceOf(entity)) {
        const SpTknotVEC& u = surface->knotVec(0);
        const SpTknotVEC& v = surface->knotVec(1);
        const double mu = 0.5 * (u.knots[u.degree] + u.knots[u.n + 1]);
        const double mv = 0.5 * (v.knots[v.degree] + v.knots[v.n + 1]);
        int degenerate = 0;
        surface->evalPointNormalRobust(mu, mv, point, normal, &degenerate);
    } else if (entity->type == kTypePolygon) {
        auto* polygon = static_cast<SpTdbPOLYGON*>(entity);
        if (item->subNumber < 0 || item->subNumber >= polygon->facetCount()) return false;
        const SpTfacetREC facet = polygon->getFacet(item->subNumber);
        std::copy(facet.corner[0], facet.corner[0] + 3, point);
        std::copy(facet.normal, facet.normal + 3, normal);
    } else {
        return false;
    }
    SpTrefHOLDER<SpTviewMATRIX> transform(makePathTransform(pickedItemPath(operation, 0, i)));
    if (transform) {
        transform->transformPoint(point);
        transform->transformNormal(normal);
    }
    return true;
}

// The ray in an entity's own coordinates under the transform (none: as it is); a transform that
// cannot be inverted counts as none.
void rayIntoEntity(const SpTviewMATRIX* M, const double* P, const double* D, double* localP, double* localD)
{
    std::copy(P, P + 3, localP);
    std::copy(D, D + 3, localD);
    if (!M) return;
    SpTviewMATRIX back;
    if (!invertMatrix(4, &M->m[0][0], 4, &back.m[0][0])) return;
    back.kind = 1;
    back.transformPoint(localP);
    back.transformDirection(localD, 3);
    normalizeVector(localD, localD, 3);
}

// Creates each hit point (model coordinates) and names what it hit.
int32_t createRayHits(const std::vector<std::array<double, 3>>& hits, const std::vector<const SpTdbENTITY*>& on)
{
    for (size_t i = 0; i < hits.size(); ++i) {
        SpTdbTOPpt* point = createPointEntity(hits[i].data());
        if (!point) return 0;
        SpTwstr first(msgLog.formatEntityLabel(point));
        first.appendText(u" ");
        first.appendText(msgLog.formatPointInLcs(hits[i].data()));
        msgLog.appendText(formatMessage(kMsgRayHit, first.buffer, msgLog.formatEntityLabel(on[i]))).endLine();
        registerCreated(point);
    }
    return static_cast<int32_t>(hits.size());
}

// Hits of the line with one picked entity, last to first, in model coordinates.
void rayHitsOf(SpTdbENTITY* entity, const SpTviewMATRIX* M, const double* P, const double* D,
               std::vector<std::array<double, 3>>& hits, std::vector<const SpTdbENTITY*>& on)
{
    double localP[3], localD[3];
    rayIntoEntity(M, P, D, localP, localD);
    SpTtolerances tol(toleranceSettings);
    auto add = [&](const double* at, const SpTdbENTITY* what) {
        std::array<double, 3> p{at[0], at[1], at[2]};
        if (M) M->transformPoint(p.data());
        hits.push_back(p);
        on.push_back(what);
    };
    std::vector<double> uv;
    if (entity->type == kTypeBody) {
        std::vector<SpTdbFACE*> faces;
        intersectLineBody(*static_cast<SpTdbBODY*>(entity), localP, localD, uv, faces, tol);
        for (size_t i = faces.size(); i-- > 0;) {
            double at[3];
            faces[i]->surface->evalDerivsAt(&uv[2 * i], 0, at, nullptr, false);
            add(at, faces[i]);
        }
    } else if (entity->type == kTypeSurface) {
        SpTgeomBSPLsrf* surface = surfaceOf(entity);
        if (!surface) return;
        intersectLineSurface(*surface, localP, localD, uv, tol, docData.surfaceSize);
        for (size_t i = uv.size() / 2; i-- > 0;) {
            double at[3];
            surface->evalDerivsAt(&uv[2 * i], 0, at, nullptr, false);
            add(at, entity);
        }
    } else if (entity->type == kTypePolygon) {
        SpTvecARRAY points;
        static_cast<SpTdbPOLYGON*>(entity)->intersectRay(localP, localD, points);
        for (int32_t i = points.vectorCount(); i-- > 0;) add(points.vectorAt(i), entity);
    }
}

} // namespace

bool intersectExtendedCurves(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, const double* pickedA, const double* pickedB)
{
    const double e = toleranceSettings.currentAccuracy();
    double dirA[3], dirB[3];
    int kindA = 1, kindB = 1;
    if (!planeOfControlPolygon(a, dirA, &kindA, toleranceSettings.angleTolerance) ||
        !planeOfControlPolygon(b, dirB, &kindB, toleranceSettings.angleTolerance))
        return false;
    if ((kindA != kKindStraight && kindA != kKindPlanar) || (kindB != kKindStraight && kindB != kKindPlanar)) return false;
    if (kindA == kKindStraight && kindB == kKindStraight) return intersectStraightSegments(a, b, dirA, dirB, e);
    double endA[3], endB[3], tangentA[3], tangentB[3];
    nearerEndAndTangent(a, pickedA, endA, tangentA);
    nearerEndAndTangent(b, pickedB, endB, tangentB);
    double middle[3], ta = 0, tb = 0, gap = 0;
    if (closestApproachOfLines(endA, tangentA, endB, tangentB, true, middle, &ta, &tb, &gap) == kVecOk && gap <= e) {
        createOnExtensions(middle, endA, endB);
        return true;
    }
    msgLog.appendErrorTag().appendStringId(kMsgNoneOnExtensions).endLine();
    return false;
}

bool acceptPlanarPick(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation)
{
    if (!acceptOutsideShownDrawing(candidate, path, operation)) return false;
    SpTgeomBSPLsrf* surface = surfaceOf(candidate ? candidate->entity() : nullptr);
    if (!surface) return true;
    SpTtolerances tol(toleranceSettings);
    const SpTsrfBDRYstat* status = boundaryStatus(*surface, tol);
    if (status && status->planar) return true;
    msgLog.appendStringId(kMsgNotPlanar).endLine();
    return false;
}

// ---- two curves ---------------------------------------------------------------------------------

SpTcrINTcrvPNT::SpTcrINTcrvPNT() : SpToper(61261, 1)
{
    SpTrefHOLDER<SpTpickSHOWptMETHOD> method(new SpTpickSHOWptMETHOD(2, loadString(kPromptCurves)));
    method->allowedTypes.appendToList(kTypeCurve);
    method->allowedTypes.appendToList(kTypeEdge);
    method->entityFilter = acceptOutsideShownDrawing;
    addArg(method.get());
}

bool SpTcrINTcrvPNT::execute()
{
    const SpTpickENTpt* picks[2] = {pickPointAt(*this, 0, 0), pickPointAt(*this, 0, 1)};
    if (!picks[0] || !picks[1]) return false;
    SpTrefHOLDER<SpTgeomBSPLcrv> first(worldCurveOfPick(*picks[0]));
    if (!first) return false;
    SpTrefHOLDER<SpTgeomBSPLcrv> second(worldCurveOfPick(*picks[1]));
    if (!second) return false;
    SpTtolerances tol(toleranceSettings);
    tol.pushScale(std::max(tol.computationalAccuracy, 1.0));
    tol.pushScale(std::max(tol.computationalAccuracy, 1.0));
    SpTcrvCRVresults results(20);
    if (intersectCurve(*first, *second, results, tol, -1.0) == 1 && results.count > 0) {
        const bool overlap = std::any_of(results.items, results.items + results.count,
                                         [](const curveCurveIntersection& r) { return r.kind != 0; });
        if (overlap) {
            msgLog.appendStringId(kMsgOverlap).endLine();
            return false;
        }
        msgLog.appendText(formatMessage(kMsgPointsFound, number(results.count).c_str())).endLine();
        for (int32_t i = results.count; i-- > 0;) createAtAnnounced(results.items[i].point, kMsgCreatedAt);
        return false;
    }
    msgLog.appendErrorTag().appendStringId(kMsgNoIntersection).endLine();
    return intersectExtendedCurves(*first, *second, picks[0]->point, picks[1]->point);
}

// ---- three planes -------------------------------------------------------------------------------

SpTcrINTplPNT::SpTcrINTplPNT() : SpToper(63027, 1)
{
    SpTrefHOLDER<SpTpickMETHOD> method(new SpTpickMETHOD(3, loadString(kPromptPlanes)));
    method->allowedTypes.appendToList(kTypeSurface);
    method->allowedTypes.appendToList(kTypeFace);
    method->allowedTypes.appendToList(kPickFacet);
    method->filter = acceptPlanarPick;
    addArg(method.get());
}

bool SpTcrINTplPNT::execute()
{
    double points[3][3], normals[3][3];
    for (int32_t i = 0; i < 3; ++i)
        if (!planeOfPick(*this, i, points[i], normals[i])) return false;
    double at[3];
    if (!intersectThreePlanes(points[0], normals[0], points[1], normals[1], points[2], normals[2], at)) {
        msgLog.appendStringId(kMsgNoCommonPoint).endLine();
        return false;
    }
    createAtAnnounced(at, kMsgCreatedAt);
    return false;
}

// ---- a ray --------------------------------------------------------------------------------------

SpTcrINTrayBODY::SpTcrINTrayBODY() : SpToper(63015, 1)
{
    SpTrefHOLDER<SpTmodalessMETHOD> ray(
        new SpTmodalessMETHOD(loadString(kPromptRay), 6, openPointDirectionDialog, pointDirectionDialogState));
    addArg(ray.get());
    SpTrefHOLDER<SpTpickMETHOD> targets(new SpTpickMETHOD(kAnyNumber, loadString(kPromptRayTargets)));
    targets->allowedTypes.appendToList(kTypeBody);
    targets->allowedTypes.appendToList(kTypeSurface);
    targets->allowedTypes.appendToList(kTypePolygon);
    addArg(targets.get());
}

bool SpTcrINTrayBODY::execute()
{
    const SpTargLIST* values = results(0);
    if (!values || values->count < 6) return false;
    double P[3], D[3];
    for (int k = 0; k < 3; ++k) {
        P[k] = static_cast<const SpTdblARGitem*>(values->items[k])->value;
        D[k] = static_cast<const SpTdblARGitem*>(values->items[values->count - 3 + k])->value;
    }
    SpTdbLCS::toWorldPoint(getActiveLcs(), P);
    SpTdbLCS::toWorldVector(getActiveLcs(), D);
    const SpTargLIST* picks = results(1);
    int32_t created = 0;
    for (int32_t i = 0; picks && i < picks->count; ++i) {
        const SpTentARGitem* item = entityPickAt(*this, 1, i);
        SpTdbENTITY* entity = item ? item->entity() : nullptr;
        if (!entity) continue;
        SpTrefHOLDER<SpTviewMATRIX> M(makePathTransform(pickedItemPath(*this, 1, i)));
        std::vector<std::array<double, 3>> hits;
        std::vector<const SpTdbENTITY*> on;
        rayHitsOf(entity, M.get(), P, D, hits, on);
        created += createRayHits(hits, on);
    }
    if (created == 0) msgLog.appendInfoTag().appendStringId(kMsgRayMissed).endLine();
    return false;
}

// ---- centroid -----------------------------------------------------------------------------------

SpTcrCENTROIDpnt::SpTcrCENTROIDpnt() : SpToper(61262, 1)
{
    if (!createHooks.volumePick) return;
    SpTrefHOLDER<SpTpickMETHOD> method(createHooks.volumePick(kPromptVolume));
    method->allowedTypes.appendToList(kTypeBody);
    method->allowedTypes.appendToList(kTypePolygon);
    addArg(method.get());
}

bool SpTcrCENTROIDpnt::execute()
{
    const SpTargLIST* picks = results(0);
    if (!picks || picks->count == 0 || !createHooks.volumeCentroid) return false;
    double at[3];
    if (!createHooks.volumeCentroid(*picks, static_cast<const SpTpickMETHOD*>(method(0)), at)) return false;
    createAnnouncedPoint(at, kMsgCentroidCreated, true);
    return false;
}
