// Angle inversion of face boundaries about a rotational surface's axis.
#include "algorithms/SpTangleINVSobj.h"

#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// Points this close to the axis (absolutely, or relative to the radius) carry no angle.
constexpr double kOnAxisBound = 4.9999999999999996e-5;
// One value serves two tests in onAxis: as a distance in model units and, divided by the radius,
// as a ratio.
constexpr double kOnAxisAbsolute = 1e-6;
constexpr double kNearAxisRatio = 0.08;
// Tube-angle steps smaller than this are ordinary steps across 0.
constexpr double kSmallTubeStep = kPi / 20.0;

// Builds the map from boundary space into the surface frame. With a placement the point goes
// through the placement first and then through the inverse of the frame; without one the inverse
// alone is used.
SpTviewMATRIX localMatrix(const double* frame, const SpTviewMATRIX* placement)
{
    SpTviewMATRIX inverse(frame, true);
    return placement ? placement->premultiplied(inverse) : inverse;
}

void widen(double* range, double x)
{
    range[0] = std::min(range[0], x);
    range[1] = std::max(range[1], x);
}

struct Polyline {
    int count = 0;
    std::unique_ptr<double[]> points;
    std::unique_ptr<double[]> params;
};

// Samples the curve as packed triples, so point i starts at points[3 * i]. The returned Polyline
// owns both arrays and frees them with delete[].
Polyline polylineOf(SpTgeomBSPLcrv& curve)
{
    Polyline out;
    double* points = nullptr;
    double* params = nullptr;
    curve.tessellate(1.0f, 0.0, &out.count, &points, &params, 3);
    out.points.reset(points);
    out.params.reset(params);
    return out;
}

} // namespace

SpTangleINVSobj::SpTangleINVSobj(const double* frame, const SpTbasicARRAY<SpTdbLOOP*>* loops, double refRadius,
                                 const SpTviewMATRIX* placement, double yScale)
    : loops(loops), toLocal(localMatrix(frame, placement)), refRadius(refRadius), yScale(yScale)
{
    // At least one slot exists even with null or empty loops, so curves can be added one by one
    // under index 0.
    const int n = loops && loops->count > 0 ? loops->count : 1;
    loopRanges.assign(n, SpTrangeLIST(10));
    loopWinding.assign(n, 0.0);
}

int SpTangleINVSobj::locatePoint(double* p)
{
    toLocal.transformPoint(p);
    lastAngle = std::atan2(p[1] / yScale, p[0]);
    return 1;
}

// Two separate answers: nearAxis is a lasting mark that this function sets but does not clear,
// while the return value tells whether this point has no usable angle. Both coordinates must be
// small for either. Example with y = 0 and x = 2e-5: at R = 100 the ratio is 2e-7, so the point is
// on the axis; at R = 10 it is 2e-6, so it is not.
bool SpTangleINVSobj::onAxis(const double* p, bool alwaysMarkTiny)
{
    const double x = std::fabs(p[0]), y = std::fabs(p[1]);
    const double R = refRadius, Rs = refRadius * yScale;
    if (x / R < kNearAxisRatio && y / Rs < kNearAxisRatio) nearAxis = true;
    if (x > kOnAxisBound || y > kOnAxisBound) return false;
    if (x < kOnAxisAbsolute && y < kOnAxisAbsolute) {
        // For a radius below about 1.25e-5 a point this tiny can still fail the 0.08 ratio test
        // above, so the mark is set here on request.
        if (alwaysMarkTiny) nearAxis = true;
        return true;
    }
    return x / R < kOnAxisAbsolute && y / Rs < kOnAxisAbsolute;
}

void SpTangleINVSobj::addAngleRange(double lo, double hi, SpTrangeLIST& one, SpTrangeLIST& all)
{
    // An inverted range means that no angle was collected, for example from a curve lying wholly
    // on the axis.
    if (lo > hi) return;
    const double range[2] = {lo, hi};
    double first[2] = {DBL_MAX, -DBL_MAX}, second[2] = {DBL_MAX, -DBL_MAX};
    splitAngleRange(range, first, second);
    for (const double* piece : {first, second}) {
        // A piece that splitAngleRange left at its inverted start values is empty and must not be
        // merged.
        if (piece[0] > piece[1]) continue;
        one.mergeRange(SpTrange{piece[0], piece[1]});
        all.mergeRange(SpTrange{piece[0], piece[1]});
    }
}

// Follows the curve with a continuous angle, so lo and hi may leave (-pi, pi] until addAngleRange
// splits them. Example: 3.0 followed by -3.0 is unwrapped to about 3.283, which gives the range
// [3.0, 3.283] and a winding of +0.283, or -0.283 when reversed.
void SpTangleINVSobj::collectAngles(SpTgeomBSPLcrv& curve, int loopIndex, bool reversed, bool testAxis)
{
    double lo = DBL_MAX, hi = -DBL_MAX;
    double p[3];
    curve.getStartPoint(p);
    locatePoint(p);
    // The tube angle is taken before the axis test, because it stays defined where the rotation
    // angle is not. The call must directly follow locatePoint, whose result it reads.
    takeTubeAngle(true);
    double prev = lastAngle;
    if (testAxis && onAxis(p, false)) {
        // -DBL_MAX stands for "no angle yet": the next point off the axis is then taken as it is
        // and adds no winding.
        prev = -DBL_MAX;
    } else {
        lo = hi = prev;
    }
    Polyline line = polylineOf(curve);
    // Starts at 1 because the curve's start point has been handled above.
    for (int i = 1; i < line.count; ++i) {
        double q[3] = {line.points[3 * i], line.points[3 * i + 1], line.points[3 * i + 2]};
        locatePoint(q);
        takeTubeAngle(false);
        double cur = lastAngle;
        // Skipping leaves prev at the last angle off the axis, and the next usable point is
        // unwrapped against that one.
        if (testAxis && onAxis(q, true)) continue;
        if (prev != -DBL_MAX) {
            cur = unwrapAngleNear(prev, cur);
            loopWinding[loopIndex] += reversed ? -(cur - prev) : cur - prev;
        }
        prev = cur;
        lo = std::min(lo, cur);
        hi = std::max(hi, cur);
    }
    addAngleRange(lo, hi, loopRanges[loopIndex], allRanges);
}

void SpTangleINVSobj::addCurve(SpTgeomBSPLcrv& curve, int loopIndex, bool reversed)
{
    if (loopIndex < 0 || loopIndex >= loopCount()) return;
    collectAngles(curve, loopIndex, reversed, true);
}

void SpTangleINVSobj::finish()
{
    for (SpTrangeLIST& list : loopRanges) list.finish();
    allRanges.finish();
}

// Approximates the angle as gap length over radius: a gap of 0.01 at radius 2 gives 0.005. All
// four end pairings are tried because a curve may run against its loop, so the closest pair marks
// the junction.
double SpTangleINVSobj::edgeGapAngle(const SpTgeomBSPLcrv& previous, const SpTgeomBSPLcrv& next, bool twoEdgeLoop)
{
    double ends[4][3];
    previous.getStartPoint(ends[0]);
    previous.getEndPoint(ends[1]);
    next.getStartPoint(ends[2]);
    next.getEndPoint(ends[3]);
    // Pairs (end of previous i, end of next j); the other pair of a two-edge loop is (1 - i, 1 - j).
    int bi = 0, bj = 0;
    double best = DBL_MAX;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double d = distanceSquared(ends[i], ends[2 + j], 3);
            if (d < best) best = d, bi = i, bj = j;
        }
    // In a two-edge loop both junctions join the same two curves. The closest pair is one of them,
    // and flipping both indices selects the other.
    if (twoEdgeLoop) bi = 1 - bi, bj = 1 - bj;
    const double d = std::sqrt(distanceSquared(ends[bi], ends[2 + bj], 3));
    double p[3] = {ends[bi][0], ends[bi][1], ends[bi][2]};
    toLocal.transformPoint(p);
    p[1] /= yScale;
    const double r = std::hypot(p[0], p[1]);
    // Dividing by a radius this small would give a meaningless angle, so the gap counts as 0 and
    // only the axis mark is set.
    if (r < 1e-8 || r / refRadius < 1e-6) {
        nearAxis = true;
        return 0.0;
    }
    return d / r;
}

void SpTangleINVSobj::scanLoops()
{
    const int n = loops ? loops->count : 0;
    for (int i = 0; i < n; ++i) {
        SpTdbLOOP* loop = loops->items[i];
        if (!loop) continue;
        SpTgeomBSPLcrv* first = nullptr;
        SpTgeomBSPLcrv* previous = nullptr;
        int curves = 0;
        for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            // Vertex uses and edges without a curve are passed over, so the gap is measured
            // between the curves on either side of them.
            SpTdbEDGE* edge = use->isVertexUse() ? nullptr : use->edge();
            if (!edge || !edge->curve) continue;
            SpTgeomBSPLcrv* curve = edge->curve;
            addCurve(*curve, i, use->sense == 1);
            if (previous) largestEdgeGap = std::max(largestEdgeGap, edgeGapAngle(*previous, *curve, false));
            if (!first) first = curve;
            previous = curve;
            ++curves;
        }
        // Closes the loop from the last curve back to the first. With exactly two curves the loop
        // above has measured one junction already, hence the flag that asks for the other.
        if (curves > 0) largestEdgeGap = std::max(largestEdgeGap, edgeGapAngle(*previous, *first, curves == 2));
    }
    finish();
}

// ---- extrusions ------------------------------------------------------------------------------

SpTextrudeANGLEinv::SpTextrudeANGLEinv(const double* frame, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                                       double refRadius, const SpTviewMATRIX* placement, double yScale,
                                       const double* direction)
    : SpTangleINVSobj(frame, loops, refRadius, placement, yScale), direction{direction[0], direction[1], direction[2]},
      frame(frame)
{
}

// The plane takes its point from frame[0..2] and its normal from frame[9..11]. On failure the
// status is returned before p or lastAngle is assigned.
int SpTextrudeANGLEinv::locatePoint(double* p)
{
    double t = 0.0, hit[3];
    const int status = intersectLineWithPlane(frame, frame + 9, p, direction, false, &t, hit);
    if (status != kVecOk) return status;
    toLocal.transformPoint(hit);
    p[0] = hit[0];
    p[1] = hit[1] / yScale;
    p[2] = hit[2];
    lastAngle = std::atan2(p[1], p[0]);
    return kVecOk;
}

// ---- tori ------------------------------------------------------------------------------------

SpTtorusANGLEinvs::SpTtorusANGLEinvs(const double* frame, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                                     double majorRadius, double minorRadius, const SpTviewMATRIX* placement)
    : SpTangleINVSobj(frame, loops, majorRadius + minorRadius, placement, 1.0), majorRadius(majorRadius),
      spindle(minorRadius >= majorRadius)
{
    // Sized from loopRanges, which the base constructor has filled, so one loop index is valid for
    // both lists.
    loopTubeRanges.assign(loopRanges.size(), SpTrangeLIST(10));
}

// The tube angle is 0 at the outer equator and pi at the inner one. With majorRadius 5, (7, 0, 0)
// gives 0, (5, 0, 2) gives pi/2 and (3, 0, 0) gives pi.
int SpTtorusANGLEinvs::locatePoint(double* p)
{
    toLocal.transformPoint(p);
    lastAngle = std::atan2(p[1], p[0]);
    lastTubeAngle = std::atan2(p[2], std::hypot(p[0], p[1]) - majorRadius);
    return 1;
}

void SpTtorusANGLEinvs::takeTubeAngle(bool first)
{
    // The first point restarts the running angle and both range ends, so nothing carries over from
    // the previous curve.
    tube = first ? lastTubeAngle : unwrapAngleNear(tube, lastTubeAngle);
    tubeRange[0] = first ? tube : std::min(tubeRange[0], tube);
    tubeRange[1] = first ? tube : std::max(tubeRange[1], tube);
}

// The tube angle is always defined; rotation angles near the axis only exist on a spindle torus.
void SpTtorusANGLEinvs::addCurve(SpTgeomBSPLcrv& curve, int loopIndex, bool reversed)
{
    if (loopIndex < 0 || loopIndex >= loopCount()) return;
    collectAngles(curve, loopIndex, reversed, spindle);
    // Must come after collectAngles, whose walk fills tubeRange through takeTubeAngle.
    addAngleRange(tubeRange[0], tubeRange[1], loopTubeRanges[loopIndex], allTubeRanges);
}

void SpTtorusANGLEinvs::finish()
{
    SpTangleINVSobj::finish();
    for (SpTrangeLIST& list : loopTubeRanges) list.finish();
    allTubeRanges.finish();
}

bool refineTubeAngleJump(SpTtorusANGLEinvs& torus, SpTgeomBSPLcrv& curve, const double* t, double* rotation,
                         double* tube, double* rotationRange, double* tubeRange, int maxDepth)
{
    const double A = torus.lastTubeAngle, B = *tube;
    if (A * B >= 0.0) return false;
    const double D = std::fabs(B - A);
    // A difference near 2 pi is an ordinary wrap at the inner equator: 3.1 to -3.1 differs by 6.2,
    // within pi/20 of 2 pi, and is left alone. 1 to -1 differs by 2 and is walked again.
    if (D < kSmallTubeStep || std::fabs(D - 2.0 * kPi) < kSmallTubeStep) return false;
    if (maxDepth <= 0) return false;
    // Two entries, because the recursive call receives s + 1 and reads the start of its step at
    // t[-1].
    double s[2] = {t[-1], t[-1]};
    const double step = (t[0] - t[-1]) / 5.0;
    for (int k = 1; k <= 5; ++k) {
        s[0] = s[1];
        s[1] = s[0] + step;
        double p[3];
        curve.evalDerivs(s[1], 0, p, false, false);
        torus.locatePoint(p);
        // True means that the deeper level has already taken in all points up to s[1]; taking the
        // point again here is not needed. With the default depth the finest step is 1/5^8 of the
        // first one.
        if (refineTubeAngleJump(torus, curve, s + 1, rotation, tube, rotationRange, tubeRange, maxDepth - 1))
            continue;
        *rotation = unwrapAngleNear(*rotation, torus.lastAngle);
        widen(rotationRange, *rotation);
        *tube = unwrapAngleNear(*tube, torus.lastTubeAngle);
        widen(tubeRange, *tube);
    }
    // The last fifth ends at t[0], so the running angles now belong to the step's end point and
    // the caller must not start again from the old ones.
    return true;
}
