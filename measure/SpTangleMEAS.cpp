// The angle measures: their arguments, the two-curve case analysis, the plane opening angle and the
// reports and arrows of each.
#include "measure/SpTangleMEAS.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "measure/MeasureFrame.h"
#include "measure/ParallelDistance.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbEDGE.h"
#include "operations/picks/PlaneMethods.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

// Measures angles in degrees and logs them, for three points, surfaces, curves and planes. Surface
// and plane measures reduce their input to an origin and a normal each and share
// angleBetweenPlanes. The curve measure is a chain: findCurveAngleTangents chooses two tangents,
// first from the curves' ends and failing that from the picks, and its result record then drives
// both reportCurveTangentAngle and addAngleArrows. The mode in that record tells the later steps
// which fields hold something, so it must be set together with them.
enum : int32_t {
    kPromptThreePoints = 62372,
    kPromptSurfaces = 62373,
    kPromptCurves = 62374,
    kPromptPlaneSurface = 62375,
    kPromptFirstPlane = 62376,
    kPromptSecondPlane = 62377,
    kMsgFirstSecondColocated = 62604,
    kMsgSecondThirdColocated = 62605,
    kMsgThreePointAngle = 62606,
    kMsgSurfacesAngle = 62610,
    kMsgTangentFailed = 62611,
    kMsgCommonEndsAngle = 62612,
    kMsgEndsAngle = 62613,
    kMsgPicksAngle = 62614,
    kMsgNoCommonEnds = 62615,
    kMsgPlaneSurfaceAngle = 62618,
    kMsgTwoPlanesAngle = 62873,
};

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// The angle between two directions, 0 to 180 degrees.
double angleBetween(const double* u, const double* v)
{
    double w[3];
    crossProduct(w, u, v);
    // The cross product's length is |u||v| sin and the dot product |u||v| cos, so the lengths
    // cancel and the inputs need not be unit vectors. For u = (1,0,0) and v = (0,2,0) this is
    // atan2(2, 0), 90 degrees. Unlike an arc cosine it stays accurate near 0 and 180 degrees and
    // needs no clamping.
    return degrees(std::atan2(std::sqrt(dotProduct(w, w, 3)), dotProduct(u, v, 3)));
}

void logLine(int32_t id)
{
    msgLog.appendText(loadString(id));
    msgLog.endLine();
}

// The angle and its complement to 360 degrees.
void logAngleAndComplement(int32_t id, double angle)
{
    // Each text has its own buffer because formatMessage needs both at the same time.
    char16_t first[SpTmsgLOG::scratchSize], second[SpTmsgLOG::scratchSize];
    msgLog.formatMeasureTo(angle, first, SpTmsgLOG::scratchSize, 0);
    msgLog.formatMeasureTo(360.0 - angle, second, SpTmsgLOG::scratchSize, 0);
    msgLog.appendText(formatMessage(id, first, second));
    msgLog.endLine();
}

void copy3(double* out, const double* in)
{
    std::copy(in, in + 3, out);
}

void addPlane(SpToper& operation, const char16_t* prompt)
{
    SpTrefHOLDER<SpTplaneMETHOD> method(new SpTplaneMETHOD(false, prompt));
    operation.addArg(method.get());
}

// Two ends closer than ten times the linear accuracy are one.
bool coincide(const double* P, const double* Q)
{
    const double eps = toleranceSettings.currentAccuracy();
    // Both sides are squared, which saves the root: with an accuracy of 0.01 the limit is 100 *
    // 0.0001 = 0.01, a distance of 0.1.
    return distanceSquared(P, Q, 3) < 100.0 * eps * eps;
}

// A picked curve's ends as placed, with tangents pointing from each end into the curve.
struct CurveEnds {
    // Kept for identity: findCurveAngleTangents compares the two pointers to see whether both
    // picks are on one curve. Nothing here releases it.
    const SpTgeomBSPLcrv* curve = nullptr;
    // The points and tangents have no initial values; they may be read once curveEndTangents has
    // returned true.
    double start[3], end[3];
    double inStart[3], inEnd[3];
    bool closed = false;
    // The pick lies on the first half of the parameter range.
    bool firstHalf = true;

    // The tangent at the closing point of a closed curve: into the curve from the start when the
    // pick is on the first half, else along the curve into its end.
    const double* closingTangent(double* out) const
    {
        // The result points either into this object or at the caller's `out`, so both must outlive
        // its use.
        if (firstHalf) return inStart;
        for (int i = 0; i < 3; ++i) out[i] = -inEnd[i];
        return out;
    }
    // The end on the pick's half, with its inward tangent.
    const double* nearEnd() const { return firstHalf ? start : end; }
    const double* nearTangent() const { return firstHalf ? inStart : inEnd; }
};

bool curveEndTangents(const SpTpickENTpt& pick, CurveEnds& ends)
{
    SpTgeomBSPLcrv* curve = pickedCurve(pick);
    if (!curve) return false;
    // Each array holds the point in its first three numbers and the unit tangent in the last
    // three.
    double s[6], e[6];
    if (curve->evalUnitTangent(curve->rangeStart(), s, false) != 1) return false;
    if (curve->evalUnitTangent(curve->rangeEnd(), e, true) != 1) return false;
    SpTrefHOLDER<SpTviewMATRIX> transform(pick.pathTransform());
    if (transform) {
        transform->transformPoint(s);
        transform->transformPoint(e);
        // A tangent that does not survive the placement makes the whole end data unusable, and the
        // caller then turns to the tangents at the picks.
        if (transform->transformDirection(s + 3, 3) != kVecOk || transform->transformDirection(e + 3, 3) != kVecOk)
            return false;
    }
    ends.curve = curve;
    copy3(ends.start, s);
    copy3(ends.end, e);
    copy3(ends.inStart, s + 3);
    // The tangent at the range's end runs out of the curve; negating it makes both tangents point
    // inwards, which the angle at a shared corner depends on.
    for (int i = 0; i < 3; ++i) ends.inEnd[i] = -e[3 + i];
    const SpTdbENTITY* entity = pick.entity();
    // An edge that starts and ends at the same vertex counts as closed even if its computed ends
    // lie further apart than `coincide` allows. The type is tested before the casts.
    const bool loopEdge = pick.pickKind == kPickEdge && entity && entity->type == kTypeEdge &&
                          static_cast<const SpTdbEDGE*>(entity)->start == static_cast<const SpTdbEDGE*>(entity)->end;
    ends.closed = loopEdge || coincide(ends.start, ends.end);
    // For a range from 0 to 4 a pick at 1 is on the first half; a pick exactly at 2 counts as the
    // second.
    ends.firstHalf = pick.parameters[0] < 0.5 * (curve->rangeStart() + curve->rangeEnd());
    return true;
}

// The lines (P, T) and (Q, U) meet within the linear accuracy behind both points (T and U point
// into their curves); the meeting point goes to `vertex`.
bool tangentLinesMeetBeyondEnds(const double* P, const double* T, const double* Q, const double* U, double* vertex)
{
    double mid[3], t1 = 0, t2 = 0, distance = 0;
    if (closestApproachOfLines(P, T, Q, U, true, mid, &t1, &t2, &distance) != kVecOk) return false;
    const double accuracy = toleranceSettings.computationalAccuracy;
    // T and U point into the curves, so a meeting point beyond the ends has negative line
    // parameters; a value just above zero is still let through as rounding. With P = (1,0,0), T =
    // (1,0,0), Q = (0,1,0) and U = (0,1,0), the lines meet at the origin with both parameters -1
    // and are accepted. A meeting point inside either curve's side is refused.
    if (distance >= toleranceSettings.currentAccuracy() || t1 >= accuracy || t2 >= accuracy) return false;
    copy3(vertex, mid);
    return true;
}

// Tangents at the ends, set with the vertex and arrow starts; false when the ends tell nothing.
bool meetBeyondEnds(const double* P, const double* T, const double* Q, const double* U, SpTcurveANGLEresult& r)
{
    // `r` is untouched when this fails, since the vertex is written last, after every test.
    if (!tangentLinesMeetBeyondEnds(P, T, Q, U, r.vertex)) return false;
    copy3(r.t1, T);
    copy3(r.t2, U);
    copy3(r.start1, P);
    copy3(r.start2, Q);
    r.common = false;
    r.mode = kAngleAtEnds;
    return true;
}

// Fills the result for curves that share an endpoint: both arrows start at the vertex. The
// tangents are expected to point away from it, as the inward ones do.
void setCommon(SpTcurveANGLEresult& r, const double* vertex, const double* t1, const double* t2)
{
    copy3(r.vertex, vertex);
    copy3(r.t1, t1);
    copy3(r.t2, t2);
    copy3(r.start1, vertex);
    copy3(r.start2, vertex);
    r.common = true;
    r.mode = kAngleAtEnds;
}

bool sameCurve(const CurveEnds& a, const CurveEnds& b, SpTcurveANGLEresult& r)
{
    if (a.closed) {
        double vertex[3];
        // The two ends of a closed curve may differ slightly, so the vertex is put halfway between
        // them.
        for (int i = 0; i < 3; ++i) vertex[i] = 0.5 * (a.start[i] + a.end[i]);
        setCommon(r, vertex, a.inStart, a.inEnd);
        return true;
    }
    // Picks on the same half name the same end, which gives one tangent and not two; the caller
    // falls back to the picks.
    if (a.firstHalf == b.firstHalf) return false;
    return meetBeyondEnds(a.start, a.inStart, a.end, a.inEnd, r);
}

bool openCurves(const CurveEnds& a, const CurveEnds& b, SpTcurveANGLEresult& r)
{
    // The first matching pair wins and the picked halves are not consulted. If two curves touch at
    // both ends, the corner at a's start is therefore the one measured when b meets it. Without a
    // shared end, the halves decide which ends are prolonged.
    if (coincide(a.start, b.start)) setCommon(r, a.start, a.inStart, b.inStart);
    else if (coincide(a.start, b.end)) setCommon(r, a.start, a.inStart, b.inEnd);
    else if (coincide(a.end, b.start)) setCommon(r, a.end, a.inEnd, b.inStart);
    else if (coincide(a.end, b.end)) setCommon(r, a.end, a.inEnd, b.inEnd);
    else return meetBeyondEnds(a.nearEnd(), a.nearTangent(), b.nearEnd(), b.nearTangent(), r);
    return true;
}

// The open curve's tangent at the end that meets one of the closed curve's ends; null when none.
const double* openTangentAtClosed(const CurveEnds& open, const CurveEnds& closed)
{
    // Both ends of the closed curve are tried because they may lie slightly apart. The open
    // curve's start is tested first and wins if both of its ends touch.
    if (coincide(closed.start, open.start) || coincide(closed.end, open.start)) return open.inStart;
    if (coincide(closed.start, open.end) || coincide(closed.end, open.end)) return open.inEnd;
    return nullptr;
}

bool closedCurves(const CurveEnds& a, const CurveEnds& b, SpTcurveANGLEresult& r)
{
    double ta[3], tb[3];
    if (a.closed && b.closed) {
        const bool meet = coincide(a.start, b.start) || coincide(a.start, b.end) || coincide(a.end, b.start) ||
                          coincide(a.end, b.end);
        if (!meet) return false;
        // Each pick chooses its curve's side of the closing point, so picking the other half of a
        // closed curve can turn the measured angle into its supplement.
        setCommon(r, a.start, a.closingTangent(ta), b.closingTangent(tb));
        return true;
    }
    if (a.closed) {
        const double* t = openTangentAtClosed(b, a);
        if (!t) return false;
        setCommon(r, a.start, a.closingTangent(ta), t);
        return true;
    }
    // Here b is the closed one. Its closing tangent still goes second, so that t1 stays with the
    // first pick and t2 with the second.
    const double* t = openTangentAtClosed(a, b);
    if (!t) return false;
    setCommon(r, b.start, t, b.closingTangent(tb));
    return true;
}

bool atPicks(const SpTpickENTpt& A, const SpTpickENTpt& B, SpTcurveANGLEresult& r)
{
    SpTgeomBSPLcrv* curve = nullptr;
    SpTrefHOLDER<SpTviewMATRIX> transform;
    // `curve` and `transform` are scratch outputs that the second call reuses; the tangents are
    // what is kept. A tangent written before a failure does no harm, because the caller then marks
    // the result as failed.
    if (!curvePickTangent(A, curve, r.t1, transform) || !curvePickTangent(B, curve, r.t2, transform)) return false;
    copy3(r.start1, A.point);
    copy3(r.start2, B.point);
    r.common = false;
    r.mode = kAngleAtPicks;
    return true;
}

} // namespace

SpTcurveANGLEresult findCurveAngleTangents(const SpTpickENTpt& A, const SpTpickENTpt& B)
{
    SpTcurveANGLEresult r;
    CurveEnds a, b;
    // Without end data the tangents at the picks are all there is to measure.
    if (curveEndTangents(A, a) && curveEndTangents(B, b)) {
        bool found = false;
        // One curve picked twice must be dealt with first. In openCurves its start would coincide
        // with itself, and the answer would be the angle between a tangent and itself, 0 degrees.
        if (A.entity() == B.entity() && a.curve == b.curve) found = sameCurve(a, b, r);
        else if (!a.closed && !b.closed) found = openCurves(a, b, r);
        else found = closedCurves(a, b, r);
        if (found) return r;
    }
    if (!atPicks(A, B, r)) r.mode = kAngleFailed;
    return r;
}

void reportCurveTangentAngle(const SpTcurveANGLEresult& r)
{
    // The tangents of a failed result are defaults or leftovers, so no angle may be computed from
    // them.
    if (r.mode == kAngleFailed) {
        logLine(kMsgTangentFailed);
        return;
    }
    const double angle = angleBetween(r.t1, r.t2);
    if (r.mode == kAngleAtEnds) {
        logAngleAndComplement(r.common ? kMsgCommonEndsAngle : kMsgEndsAngle, angle);
        return;
    }
    logAngleAndComplement(kMsgPicksAngle, angle);
    logLine(kMsgNoCommonEnds);
}

void addAngleArrows(int mode, const double* vertex, const double* t1, const double* t2, bool common,
                    const double* start1, const double* start2)
{
    if (mode == kAngleFailed) return;
    // In the other mode findCurveAngleTangents sets no vertex, and a marker would appear at the
    // default (0,0,0).
    if (mode == kAngleAtEnds) {
        SpTrefHOLDER<SpTcosmeticPOINT> marker(new SpTcosmeticPOINT(vertex));
        appendCosmetic(marker.get());
    }
    addVectorArrow(common ? vertex : start1, t1, true);
    addVectorArrow(common ? vertex : start2, t2, true);
    displaySettings.flags |= kRedrawRequest;
}

// Drops each origin onto the planes' common line and measures between the vectors from the feet
// back to the origins. Both are perpendicular to the line, so the result is the opening on the
// side where the origins lie and does not change when a normal is reversed. For z = 0 with origin
// (2,0,0) and x = 0 with origin (0,0,3), the line is the y axis, both feet are (0,0,0), and the
// vectors (2,0,0) and (0,0,3) give 90 degrees.
double angleBetweenPlanes(const double* O1, const double* N1, const double* O2, const double* N2)
{
    double linePoint[3], lineDirection[3];
    if (!intersectTwoPlanes(O1, N1, O2, N2, linePoint, lineDirection)) return 0.0;
    double F1[3], F2[3], distance = 0, t = 0;
    projectPointOnLine(linePoint, lineDirection, O1, &distance, &t, F1);
    projectPointOnLine(linePoint, lineDirection, O2, &distance, &t, F2);
    const double A[3] = {O1[0] - F1[0], O1[1] - F1[1], O1[2] - F1[2]};
    const double B[3] = {O2[0] - F2[0], O2[1] - F2[1], O2[2] - F2[2]};
    double a[3], b[3], lengthA = 0, lengthB = 0;
    normalizeVectorLength(a, A, &lengthA, 3);
    normalizeVectorLength(b, B, &lengthB, 3);
    const double accuracy = toleranceSettings.computationalAccuracy;
    // An origin on the common line leaves a vector of almost no length, whose direction would be
    // noise, so the normals are used instead.
    if (lengthA <= accuracy || lengthB <= accuracy) {
        double w[3];
        crossProduct(w, N1, N2);
        // The absolute value folds an obtuse angle to its acute partner: normals 120 degrees apart
        // give a ratio of about -1.732, atan gives -60, and 60 is returned. Perpendicular normals
        // divide by zero, which in floating point is infinity and gives 90.
        return std::fabs(degrees(std::atan(std::sqrt(dotProduct(w, w, 3)) / dotProduct(N1, N2, 3))));
    }
    return angleBetween(a, b);
}

SpTthreePNTangleMEAS::SpTthreePNTangleMEAS() : SpToper(kTitleThreePointAngle, 1)
{
    transparent = 1;
    SpTrefHOLDER<SpTpickALLptVTXmethod> method(new SpTpickALLptVTXmethod(3, loadString(kPromptThreePoints), false));
    addArg(method.get());
}

bool SpTthreePNTangleMEAS::execute()
{
    const SpTargLIST* inputs = results(0);
    if (!inputs || inputs->count < 3) return false;
    double P[3][3] = {};
    for (int32_t i = 0; i < 3; ++i)
        pickedPointLocation(static_cast<const SpTentARGitem*>(inputs->items[i]), pickedItemPath(*this, 0, i), P[i]);
    // Both vectors start at the second pick, so the pick order decides which point is the vertex.
    const double toFirst[3] = {P[0][0] - P[1][0], P[0][1] - P[1][1], P[0][2] - P[1][2]};
    const double toThird[3] = {P[2][0] - P[1][0], P[2][1] - P[1][1], P[2][2] - P[1][2]};
    double u[3], v[3];
    // Coinciding points leave no direction; each pair has its own message so that the user knows
    // which picks to change.
    if (normalizeVector(u, toFirst, 3) != kVecOk) {
        logMeasureError(kMsgFirstSecondColocated);
        return false;
    }
    if (normalizeVector(v, toThird, 3) != kVecOk) {
        logMeasureError(kMsgSecondThirdColocated);
        return false;
    }
    logAngleAndComplement(kMsgThreePointAngle, angleBetween(u, v));
    // The end mode with `common` set puts the marker and both arrows at the middle point.
    addAngleArrows(kAngleAtEnds, P[1], u, v, true, P[1], P[1]);
    return false;
}

SpTsrfANGLEmeas::SpTsrfANGLEmeas() : SpToper(kTitleSurfacesAngle, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 2, kPromptSurfaces, {kTypeSurface, kTypeFace, kPickFacet});
}

bool SpTsrfANGLEmeas::execute()
{
    SpTsurfacePICKframe A, B;
    if (!frameTwoSurfacePicks(*this, A, B)) return false;
    logAngleAndComplement(kMsgSurfacesAngle, angleBetweenPlanes(A.location(), A.normal, B.location(), B.normal));
    return false;
}

SpTcrvANGLEmeas::SpTcrvANGLEmeas() : SpToper(kTitleCurvesAngle, 1)
{
    transparent = 1;
    addMeasurePointPicks(*this, 2, kPromptCurves, {kTypeCurve, kTypeEdge});
}

bool SpTcrvANGLEmeas::execute()
{
    const SpTpickENTpt* A = measurePickPoint(*this, 0, 0);
    const SpTpickENTpt* B = measurePickPoint(*this, 0, 1);
    if (!A || !B) return false;
    const SpTcurveANGLEresult r = findCurveAngleTangents(*A, *B);
    reportCurveTangentAngle(r);
    // Needs no test for failure, since addAngleArrows returns at once in that mode.
    addAngleArrows(r.mode, r.vertex, r.t1, r.t2, r.common, r.start1, r.start2);
    return false;
}

SpTplsrfANGLEmeas::SpTplsrfANGLEmeas() : SpToper(kTitlePlaneSurfaceAngle, 2)
{
    transparent = 1;
    // The order of these two calls fixes the argument numbers that execute reads: 0 for the plane,
    // 1 for the surface pick.
    addPlane(*this, nullptr);
    addMeasurePointPicks(*this, 1, kPromptPlaneSurface, {kTypeSurface, kTypeFace});
}

bool SpTplsrfANGLEmeas::execute()
{
    double origin[3], normal[3];
    if (!planeArgumentResult(*this, 0, origin, normal)) return false;
    SpTsurfacePICKframe S;
    // A missing surface pick and a surface without a usable normal both end in this one message.
    if (!S.frame(measurePickPoint(*this, 1, 0), false)) {
        logMeasureError(kMsgSurfaceDegenerate);
        return false;
    }
    logAngleAndComplement(kMsgPlaneSurfaceAngle, angleBetweenPlanes(origin, normal, S.location(), S.normal));
    return false;
}

SpTplANGLEmeas::SpTplANGLEmeas() : SpToper(kTitlePlanesAngle, 2)
{
    transparent = 1;
    addPlane(*this, loadString(kPromptFirstPlane));
    addPlane(*this, loadString(kPromptSecondPlane));
}

bool SpTplANGLEmeas::execute()
{
    double O1[3], N1[3], O2[3], N2[3];
    if (!planeArgumentResult(*this, 0, O1, N1) || !planeArgumentResult(*this, 1, O2, N2)) return false;
    // Logs the opening angle alone, without the complement to 360 degrees that the other measures
    // add.
    msgLog.appendText(formatMessage(kMsgTwoPlanesAngle, msgLog.formatMeasure(angleBetweenPlanes(O1, N1, O2, N2), 0)));
    msgLog.endLine();
    return false;
}
