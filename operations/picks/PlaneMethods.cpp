// The plane and normal arguments: picks classified as points or curve tangent lines and combined
// into a plane, or a surface normal at one pick; on finish the point and unit direction replace
// the picks, are logged and shown as an arrow.
#include "operations/picks/PlaneMethods.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "display/pick/SpTpickDRAWvtices.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "operations/picks/PickFrames.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Pick kinds on curves: a curve, a composite-curve segment, an edge.
constexpr int32_t kCurvePickKinds = kPickCurve | kPickSegment | kPickEdge;
// The result arrow's length in view half-heights.
constexpr double kArrowLength = 0.3;

void logError(int32_t id)
{
    msgLog.appendErrorTag().appendText(loadString(id));
    msgLog.endLine();
}

void requestRedraw()
{
    displaySettings.flags |= kRedrawRequest;
}

// The list is replaced as a whole, which lets a method narrow its choice between picks.
void setAllowedTypes(SpTgenLIST<int32_t>& types, std::initializer_list<int32_t> codes)
{
    types.clear();
    for (int32_t code : codes) types.appendToList(code);
}

// A pick as the plane sees it: a point, or the tangent line of a curve, or a curve's whole plane.
enum class PickShape { Rejected, Point, Line, Plane };

// The point is filled for every shape. The direction is the unit tangent of a Line or the unit
// normal of a Plane, and stays zero for a Point. Starting as Rejected lets a failed curve frame
// return the record as it is.
struct ShapedPick {
    PickShape shape = PickShape::Rejected;
    double point[3] = {0, 0, 0};
    double direction[3] = {0, 0, 0};
};

// A failing curve frame is reported only for the new pick (the earlier ones passed already).
ShapedPick shapeOf(const SpTpickENTpt& pick, bool report)
{
    ShapedPick shaped;
    std::copy(pick.point, pick.point + 3, shaped.point);
    // Whatever was not picked on a curve counts as a point, with no further look at its entity.
    if (!(pick.pickKind & kCurvePickKinds)) {
        shaped.shape = PickShape::Point;
        return shaped;
    }
    SpTgeomBSPLcrv* curve = nullptr;
    int kind = 0;
    SpTrefHOLDER<SpTviewMATRIX> transform;
    if (!curvePickFrame(pick, curve, kind, shaped.direction, transform)) {
        if (report) logError(kMsgCurveDegenerate);
        return shaped;
    }
    shaped.shape = isPlanarKind(kind) ? PickShape::Plane : PickShape::Line;
    return shaped;
}

// The unit normal of a x b; false when |a x b| is below the computational accuracy.
bool unitCross(const double* a, const double* b, double* out)
{
    crossProduct(out, a, b);
    double length = 0.0;
    // The length is tested as well as the normalizing, because a tiny product still has a
    // direction, though a meaningless one. With a unit a, the length is the distance of b's end
    // from the line along a: (1, 0, 0) x (3, 4, 0) has length 4.
    return normalizeVectorLength(out, out, &length, 3) == kVecOk && length >= toleranceSettings.computationalAccuracy;
}

} // namespace

// Reads back what SpTplaneRESULTmethod::finish stored: item 0 is the point, item 1 the direction.
// Before that the list holds picks or nothing, and the kind and count tests return false. The
// point may already be written when the second item fails, so use neither output after false.
bool planeArgumentResult(const SpToper& operation, int32_t argument, double* point, double* direction)
{
    const SpTargLIST* items = operation.results(argument);
    if (!items || items->count < 2) return false;
    double* out[2] = {point, direction};
    for (int i = 0; i < 2; ++i) {
        const SpTargITEM* item = items->items[i];
        if (!item || item->kind != kItemRealArray) return false;
        const auto& values = static_cast<const SpTdblaryARGitem*>(item)->values;
        if (values.count < 3) return false;
        std::copy(values.items, values.items + 3, out[i]);
    }
    return true;
}

// ---- points on curves and edges -----------------------------------------------------------

SpTpickALL1DptsMETHOD::SpTpickALL1DptsMETHOD(int32_t maximumCount, const char16_t* promptText, bool keep)
    : SpTpickSHOWptMETHOD(maximumCount, promptText), keepMarkers(keep ? 1 : 0)
{
    pointKind = 2;
    setAllowedTypes(allowedTypes, {kTypeCurve, kTypeEdge, kTypePoint, kTypeVertex});
}

void SpTpickALL1DptsMETHOD::activate(SpToper*) { showVertexMarkers(); }

bool SpTpickALL1DptsMETHOD::finish(SpToper* operation)
{
    // The callback can refuse the finish; the markers then stay up so that picking can go on.
    if (finishCallback && !finishCallback(operation)) return false;
    removeVertexMarkers(keepMarkers != 0);
    return true;
}

// ---- the shared result ---------------------------------------------------------------------

SpTplaneRESULTmethod::SpTplaneRESULTmethod(int32_t maximumCount, const char16_t* promptText, bool oneSided,
                                           int32_t message)
    : SpTpickSHOWptMETHOD(maximumCount, promptText), oneSidedArrow(oneSided ? 1 : 0), normalMessage(message)
{
}

// Called once the picks determine a plane. It keeps the result in the method and lets go of the
// argument's earlier picks; finish later puts the two vectors in their place.
void SpTplaneRESULTmethod::setPlane(SpToper* operation, const double* point, const double* direction)
{
    // Both vectors are copied before the release, since the arguments may point into a pick.
    std::copy(point, point + 3, resultPoint);
    std::copy(direction, direction + 3, resultDirection);
    planeFound = true;
    if (SpTargLIST* picks = operation ? operation->results(operation->currentArg) : nullptr) picks->releaseAll();
}

bool SpTplaneRESULTmethod::finish(SpToper* operation)
{
    if (!operation) return false;
    SpTargLIST& items = getArgResultList(operation->resultStore, operation->currentArg);
    items.releaseAll();
    // The order is fixed: planeArgumentResult expects the point first and the direction second.
    for (const double* values : {resultPoint, resultDirection}) {
        SpTrefHOLDER<SpTdblaryARGitem> item(new SpTdblaryARGitem(3));
        for (int i = 0; i < 3; ++i) item->values.append(values[i]);
        items.append(item.get());
    }
    msgLog.appendText(formatMessage(normalMessage, msgLog.formatVectorInLcs(resultDirection, false)));
    msgLog.endLine();
    // The arrow from the point along the direction, its head at the far end.
    const double h = viewState.halfHeight > 0.0f ? double(viewState.halfHeight) : 1.0;
    double tip[3], across[3];
    // The arrow is sized by the view at this moment: a half-height of 10 gives a length of 3 along
    // the unit direction. A half-height that is not positive counts as 1, so the arrow never
    // shrinks to nothing.
    for (int i = 0; i < 3; ++i) tip[i] = resultPoint[i] + kArrowLength * h * resultDirection[i];
    perpendicularUnitVector(resultDirection, across);
    SpTrefHOLDER<SpTcosmeticLEAD> arrow(new SpTcosmeticLEAD(8));
    arrow->count = buildArrowSegments(tip, resultPoint, across, arrow->segment(0), nullptr, oneSidedArrow != 0, h);
    appendCosmetic(arrow.get());
    // Read directly after the append: another cosmetic added in between would make this the index
    // of the wrong one.
    arrowIndex = cosmeticCount() - 1;
    requestRedraw();
    return true;
}

// ---- plane -----------------------------------------------------------------------------------

SpTplaneMETHOD::SpTplaneMETHOD(bool oneSided, const char16_t* promptText)
    : SpTplaneRESULTmethod(3, promptText ? promptText : loadString(kMsgDefinePlane), oneSided, kMsgPlaneNormalIs)
{
    pointKind = 1;
    setAllowedTypes(allowedTypes, {kTypeCurve, kTypeEdge, kTypePoint, kTypeVertex});
}

void SpTplaneMETHOD::activate(SpToper*) { showVertexMarkers(); }

bool SpTplaneMETHOD::finish(SpToper* operation)
{
    removeVertexMarkers(false);
    return SpTplaneRESULTmethod::finish(operation);
}

// Sorts the new pick and the earlier ones into tangent lines and points, then tries each
// combination that fixes a plane: one planar curve, two lines, a line and a point, or three
// points. False refuses the new pick. True accepts it, but the plane is complete only if setPlane
// was called; otherwise more picks are needed.
bool SpTplaneMETHOD::acceptPoint(SpTpickENTpt* pick, SpToper* operation)
{
    if (!pick || !operation) return false;
    const ShapedPick newest = shapeOf(*pick, true);
    if (newest.shape == PickShape::Rejected) return false;
    // A planar curve settles the plane alone and overrides whatever was picked before. Since
    // setPlane releases the picks, no earlier pick has this shape when a later one arrives, and
    // the sorting below needs only lines and points.
    if (newest.shape == PickShape::Plane) {
        msgLog.appendInfoTag().appendText(loadString(kMsgCurvePlaneUsed));
        msgLog.endLine();
        setPlane(operation, newest.point, newest.direction);
        return true;
    }
    // Slot 0 is the newest pick, then the earlier ones in pick order.
    ShapedPick lines[3], points[3];
    int32_t nLines = 0, nPoints = 0;
    const auto place = [&](const ShapedPick& shaped) {
        if (shaped.shape == PickShape::Line && nLines < 3) lines[nLines++] = shaped;
        if (shaped.shape == PickShape::Point && nPoints < 3) points[nPoints++] = shaped;
    };
    place(newest);
    if (const SpTargLIST* earlier = operation->results(operation->currentArg)) {
        for (int32_t i = 0; i < earlier->count; ++i) {
            const SpTargITEM* item = earlier->items[i];
            // Earlier picks are shaped again from the stored items on each call, so an undone pick
            // leaves no stale state behind.
            if (item && item->kind == kItemPickPoint) place(shapeOf(*static_cast<const SpTpickENTpt*>(item), false));
        }
    }
    const double eps = toleranceSettings.computationalAccuracy;
    double normal[3];
    // One line or one point fixes no plane yet, so it is accepted and the next pick awaited.
    if (nLines + nPoints == 1) return true;
    if (nLines == 2 && nPoints == 0) {
        const ShapedPick& a = lines[0];
        const ShapedPick& b = lines[1];
        // Both directions have unit length, so the dot product is the cosine of their angle: 60
        // degrees gives 0.5 and passes. The absolute value makes opposite directions, with -1,
        // count as parallel too.
        if (std::fabs(dotProduct(a.direction, b.direction, 3)) <= 1.0 - toleranceSettings.angleTolerance &&
            unitCross(a.direction, b.direction, normal)) {
            double middle[3], ta = 0, tb = 0, gap = 0;
            closestApproachOfLines(a.point, a.direction, b.point, b.direction, true, middle, &ta, &tb, &gap);
            // Tangent lines that pass each other without meeting are only reported. The plane is
            // still made, parallel to both and through the earlier pick.
            if (gap > toleranceSettings.currentAccuracy()) {
                msgLog.appendText(loadString(kMsgSkewCurves));
                msgLog.endLine();
            }
        } else {
            // Parallel lines: the plane holds both and the segment between the picks.
            const double between[3] = {a.point[0] - b.point[0], a.point[1] - b.point[1], a.point[2] - b.point[2]};
            // With a at the origin, b at (5, 2, 0) and both lines along x, v is about (-0.93,
            // -0.37, 0) and the normal becomes (0, 0, -1). The test fails when the picks coincide
            // or when both lie on one line, where no single plane is fixed.
            double v[3], length = 0.0;
            if (normalizeVectorLength(v, between, &length, 3) != kVecOk || length < eps ||
                !unitCross(a.direction, v, normal)) {
                logError(kMsgIdenticalCurves);
                return false;
            }
        }
        // Slot 1 is the earlier pick, and its point becomes the plane's point.
        setPlane(operation, b.point, normal);
        return true;
    }
    if (nLines == 1 && nPoints == 1) {
        const ShapedPick& line = lines[0];
        const ShapedPick& q = points[0];
        const double offset[3] = {q.point[0] - line.point[0], q.point[1] - line.point[1], q.point[2] - line.point[2]};
        // The offset is not normalized, so the test compares the point's distance from the tangent
        // line with the accuracy, however far along the line the point lies.
        if (!unitCross(line.direction, offset, normal)) {
            logError(kMsgPointOnTangentLine);
            return false;
        }
        // The earlier of the two picks is the plane's point.
        setPlane(operation, newest.shape == PickShape::Point ? line.point : q.point, normal);
        return true;
    }
    if (nLines == 0 && nPoints == 2) {
        // Squares are compared to avoid a root: the points must be at least ten times eps apart,
        // for example 0.01 for an eps of 0.001.
        if (distanceSquared(points[0].point, points[1].point, 3) < 100.0 * eps * eps) {
            logError(kMsgColinearPoints);
            return false;
        }
        // After two points only a third point can complete the plane, so curves and edges are
        // taken off the list; undoLastPick puts them back.
        setAllowedTypes(allowedTypes, {kTypePoint, kTypeVertex});
        return true;
    }
    if (nLines == 0 && nPoints == 3) {
        const double* s0 = points[0].point;
        const double* s1 = points[1].point;
        const double* s2 = points[2].point;
        // Slot 0 is the third pick, slot 1 the first and slot 2 the second, so both sides start at
        // the second pick. Picking (0,0,0), (1,0,0), (1,1,0) gives a = (0, 1, 0), b = (-1, 0, 0)
        // and the normal (0, 0, 1): counter-clockwise picks turn the normal towards the viewer.
        const double a[3] = {s0[0] - s2[0], s0[1] - s2[1], s0[2] - s2[2]};
        const double b[3] = {s1[0] - s2[0], s1[1] - s2[1], s1[2] - s2[2]};
        if (!unitCross(a, b, normal)) {
            logError(kMsgColinearPoints);
            return false;
        }
        // The plane's point is the first pick, not the newest.
        setPlane(operation, s1, normal);
        return true;
    }
    // A curve after two points: the view offers only points and vertices by then.
    return false;
}

void SpTplaneMETHOD::undoLastPick(SpToper* operation)
{
    SpTpickSHOWptMETHOD::undoLastPick(operation);
    // Two or fewer types mean that the second point narrowed the list. Without this step, curves
    // would stay unavailable after going back to one point. A full list of four is left alone, so
    // no type is entered twice.
    if (allowedTypes.count() <= 2) {
        allowedTypes.appendToList(kTypeCurve);
        allowedTypes.appendToList(kTypeEdge);
    }
}

// ---- normal ----------------------------------------------------------------------------------

SpTsrfNRMmethod::SpTsrfNRMmethod(bool oneSided, const char16_t* promptText)
    : SpTplaneRESULTmethod(1, promptText, oneSided, kMsgSurfaceNormalIs)
{
    pointKind = 0;
    setAllowedTypes(allowedTypes, {kTypeSurface, kTypeFace});
}

// One pick is enough, so each accepted pick sets the result at once. The surface, flatness and
// transform are asked for only because surfacePickFrame returns them together with the normal. A
// missing pick gets the same message as a spot without a normal.
bool SpTsrfNRMmethod::acceptPoint(SpTpickENTpt* pick, SpToper* operation)
{
    SpTgeomBSPLsrf* surface = nullptr;
    bool flat = false;
    double normal[3];
    SpTrefHOLDER<SpTviewMATRIX> transform;
    if (!pick || !surfacePickFrame(*pick, surface, flat, normal, transform)) {
        logError(kMsgSurfaceDegenerate);
        return false;
    }
    setPlane(operation, pick->point, normal);
    return true;
}
