// Surface side queries.
#include "geometry/SurfaceSides.h"

#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTrangeLIST.h"
#include "geometry/SpTsrfBDRYstat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// Answers questions about the four boundary sides of a surface: which are collapsed or closed,
// which one a parameter point lies on, and which curve and direction go with each. Sides are
// numbered round the domain: 0 is the start of v, 1 the end of u, 2 the end of v and 3 the start
// of u, with -1 for none. Collapse and closure queries read the record from boundaryStatus, while
// others work from the knots, the control net or evaluated points. Here sides and partly are
// parallel arrays that need room for four entries.
int collapsedSides(SpTgeomBSPLsrf& surface, SpTtolerances& tol, int* sides, uint8_t* partly)
{
    const SpTsrfBDRYstat* st = boundaryStatus(surface, tol);
    if (!st->anySpecial) return 0;
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        if (!st->isCollapsed(i)) continue;
        sides[count] = i;
        partly[count] = st->sideStatus[i] == kSidePartlyCollapsed;
        ++count;
    }
    return count;
}

// One side of each opposite pair is enough: side 3, the start of u, answers for u and side 0, the
// start of v, for v.
bool isSideClosed(SpTgeomBSPLsrf& surface, bool u, SpTtolerances& tol)
{
    return boundaryStatus(surface, tol)->sideStatus[u ? 3 : 0] == kSideClosed;
}

// If the search returns a side that is not closed, such as a pole, the second side it left in
// *side becomes the result and *side is cleared to -1. Otherwise the search's own result and *side
// pass through unchanged.
int seamSideOfPoint(SpTgeomBSPLsrf& surface, const double* uv, const double* scales, int* side, SpTtolerances& tol)
{
    double dir[2] = {1.0, 0.0};
    const int found = findNearbyPoleOrSeam(surface, uv, dir, scales, side, tol, true);
    if (found < 0 || boundaryStatus(surface, tol)->sideStatus[found] == kSideClosed) return found;
    const int result = *side;
    *side = -1;
    return result;
}

namespace {

// Compares with the outermost knots of the vectors, not with rangeStart and rangeEnd. The test is
// strict, so a zero tolerance matches nothing.
bool onSide(const SpTknotVEC& ku, const SpTknotVEC& kv, int side, const double* uv, double tolerance)
{
    switch (side) {
    case 0: return std::fabs(uv[1] - kv.knots[0]) < tolerance;
    case 1: return std::fabs(uv[0] - ku.knots[ku.lastIndex()]) < tolerance;
    case 2: return std::fabs(uv[1] - kv.knots[kv.lastIndex()]) < tolerance;
    case 3: return std::fabs(uv[0] - ku.knots[0]) < tolerance;
    default: return false;
    }
}

} // namespace

// At a corner two sides can match, and the order of the list decides which is returned.
int firstSideContainingPoint(const SpTknotVEC& uKnots, const SpTknotVEC& vKnots, const int* sides, int count,
                             const double* uv, double tolerance)
{
    for (int k = 0; k < count; ++k)
        if (onSide(uKnots, vKnots, sides[k], uv, tolerance)) return sides[k];
    return -1;
}

// which selects the v sides (0), the u sides (1) or both (2). With both, the v sides go first, so
// the corner at the start of u and v gives 0 rather than 3.
int sideOfParameterPoint(const SpTgeomBSPLsrf& surface, int which, const double* uv, double tolerance)
{
    static const int vSides[2] = {0, 2}, uSides[2] = {3, 1};
    int side = -1;
    if (which == 0 || which == 2) side = firstSideContainingPoint(surface.uKnots, surface.vKnots, vSides, 2, uv, tolerance);
    if (side < 0 && (which == 1 || which == 2))
        side = firstSideContainingPoint(surface.uKnots, surface.vKnots, uSides, 2, uv, tolerance);
    return side;
}

// Takes the control row next to the start or end of direction d and tests whether its two end
// points coincide. With n(d) equal to 1 the neighbour is the opposite edge row.
bool innerRowEndsMeet(const SpTgeomBSPLsrf& s, int d, bool atEnd, SpTtolerances& tol)
{
    const int o = 1 - d;
    if (s.n(d) < 1) return false;
    const int index = atEnd ? s.n(d) - 1 : 1;
    double a[3], b[3];
    if (d == 0) {
        s.getControlPoint(index, 0, a);
        s.getControlPoint(index, s.n(o), b);
    } else {
        s.getControlPoint(0, index, a);
        s.getControlPoint(s.n(o), index, b);
    }
    // Empty stacks fall back to scale 1 and accuracy 8e-5, as the current values can be read only
    // when something has been pushed.
    const double scale = tol.scaleStack.count > 0 ? tol.currentScale() : 1.0;
    const double accuracy = tol.accuracyStack.count > 0 ? tol.currentAccuracy() : 8e-5;
    const double e = accuracy * scale;
    return distanceSquared(a, b, 3) < e * e;
}

void startBoundaryCurves(SpTgeomBSPLsrf& s, int which, SpTgeomBSPLcrv** curve, SpTgeomBSPLcrv** second)
{
    *curve = nullptr;
    *second = nullptr;
    if (which == 0 || which == 2) *curve = s.isoCurve(s.rangeStart(1), 0);
    if (which == 1) *curve = s.isoCurve(s.rangeStart(0), 1);
    if (which == 2) *second = s.isoCurve(s.rangeStart(0), 1);
}

// Each point of the first row must meet its partner in the last within the tolerance. stride steps
// along a closing line and lineStride from one line to the next, both counted in doubles.
bool controlRowsCloseUp(const double* first, const double* last, bool nonRational, int coordsPerPoint, int count,
                        double squaredTol, int stride, int pointCount, int lineStride)
{
    // Homogeneous points are divided by their weight, and missing coordinates become 0 so that
    // planar nets can be compared in three dimensions.
    auto cartesian = [&](const double* p, double* out) {
        const double w = nonRational ? 1.0 : p[coordsPerPoint - 1];
        const int n = nonRational ? coordsPerPoint : coordsPerPoint - 1;
        for (int c = 0; c < 3; ++c) out[c] = c < n ? p[c] / w : 0.0;
    };
    for (int i = 0; i < count; ++i) {
        double a[3], b[3];
        cartesian(first + static_cast<size_t>(i) * lineStride, a);
        cartesian(last + static_cast<size_t>(i) * lineStride, b);
        if (distanceSquared(a, b, 3) > squaredTol) return false;
    }
    // A closing line collapsed to its end points shows no real closure: one line must reach out.
    for (int i = 0; i < count; ++i) {
        double a[3], b[3];
        const double* start = first + static_cast<size_t>(i) * lineStride;
        cartesian(start, a);
        cartesian(last + static_cast<size_t>(i) * lineStride, b);
        SpTcomputeLENGTH length(start, coordsPerPoint, nonRational, pointCount, int64_t(stride) * int64_t(sizeof(double)),
                                3);
        length.forEachChord();
        // The polygon must be over seven times as long as the gap: a gap of 0.001 needs more than
        // 0.007. If both are zero the strict test fails, so a line shrunk to a point proves
        // nothing.
        if (length.total > 7.0 * std::sqrt(distanceSquared(a, b, 3))) return true;
    }
    return false;
}

// Follows touching collapsed spans from entry k to an end of the knot range, and only where the
// neighbouring side is wholly collapsed. The list must be in ascending order, since the walk stops
// at the first gap.
bool collapsedSpansReachCorner(int side, int direction, int k, const SpTsrfBDRYstat& st, const SpTgeomBSPLsrf& s)
{
    constexpr double kSame = 1e-9;
    const SpTknotVEC& kv = s.knotVec(direction);
    const int32_t* spans = st.spanList[side];
    const int count = st.spanCount[side];
    if (!spans || k < 0 || k >= count) return false;
    if (st.sideStatus[(side + 1) % 4] == kSideCollapsed) {
        double value = kv.knots[spans[k] + 1];
        for (int j = k + 1; j < count; ++j) {
            // Knot values are compared rather than span indices, because repeated knots make the
            // indices of touching spans jump. Spans [0,1] and [1,2] chain to 2.
            if (std::fabs(kv.knots[spans[j]] - value) > kSame) break;
            value = kv.knots[spans[j] + 1];
        }
        if (std::fabs(value - kv.knots[kv.n + 1]) <= kSame) return true;
    }
    if (st.sideStatus[(side + 3) % 4] == kSideCollapsed) {
        double value = kv.knots[spans[k]];
        for (int j = k - 1; j >= 0; --j) {
            if (std::fabs(kv.knots[spans[j] + 1] - value) > kSame) break;
            value = kv.knots[spans[j]];
        }
        if (std::fabs(value - kv.knots[kv.degree]) <= kSame) return true;
    }
    return false;
}

namespace {

bool formHasDegenerateLines(const SpTanalySRF* form)
{
    if (!form) return false;
    if (form->type == kAnalySphere || form->type == kAnalyCirCone || form->type == kAnalyEllCone) return true;
    if (form->type != kAnalyTorus) return false;
    const auto* torus = static_cast<const SpTtorus*>(form);
    // The tube reaches the axis when the minor radius is at least the major one: 3 against 2
    // qualifies, 1 against 4 does not.
    return torus->minorRadius >= std::fabs(torus->majorRadius);
}

} // namespace

// Tells whether the boundary line shrinks to a point over the interval, apart from pieces too
// short to matter. Past the first kind check, interval is clamped in place, so the caller sees the
// changed values.
bool isBoundaryLineDegenerate(SpTgeomBSPLsrf& s, double* interval, int d, bool atEnd, double tolerance)
{
    const int kind = s.kind();
    if (!formHasDegenerateLines(s.analyticForm) || kind == kSrfPlane || kind == kSrfCylinder ||
        kind == kSrfTabulatedCylinder)
        return false;
    const int o = 1 - d;
    interval[0] = s.clampToRange(d, interval[0]);
    interval[1] = s.clampToRange(d, interval[1]);
    const double fixed = atEnd ? s.rangeEnd(o) : s.rangeStart(o);
    auto pointOnLine = [&](double t, double* out) {
        double uv[2];
        uv[d] = t;
        uv[o] = fixed;
        s.evalDerivs(uv[0], uv[1], 0, out, nullptr, false);
    };
    const double t2 = tolerance * tolerance;
    auto endsMeet = [&](double a, double b) {
        double P[3], Q[3];
        pointOnLine(a, P);
        pointOnLine(b, Q);
        return distanceSquared(P, Q, 3) <= t2;
    };
    // A cheap first test: a line whose ends lie apart cannot be a single point, so the net need
    // not be measured.
    if (!endsMeet(interval[0], interval[1])) return false;

    const int count = s.n(d) + 1;
    const int at = atEnd ? s.n(o) : 0;
    const double* first = d == 0 ? s.netPoint(0, at) : s.netPoint(at, 0);
    std::vector<double> legs(count > 1 ? count - 1 : 0);
    SpTcomputeDIST dist(first, s.dim, s.nonRational, count, int64_t(s.netStride(d)) * int64_t(sizeof(double)), legs.data());
    dist.forEachChord();
    int* spans = nullptr;
    double total = 0.0;
    const int found = findCollapsedSpans(tolerance, legs.data(), count, s.knotVec(d), &spans, &total);
    // Takes over the array from findCollapsedSpans so that each return below releases it.
    const std::unique_ptr<int[]> held(spans);
    // A negative result counts the whole line as collapsed, while zero means no span is.
    if (found < 0) return true;
    if (found == 0) return false;
    SpTrangeLIST remaining;
    remaining.mergeRange(SpTrange{interval[0], interval[1]});
    const double* knots = s.knotVec(d).knots;
    // What is left must still close up: interval [0,4] with collapsed spans [0,1] and [1,3] leaves
    // [3,4], whose ends are then compared on the surface.
    for (int k = 0; k < found; ++k) remaining.subtractRange(knots[spans[k]], knots[spans[k] + 1]);
    const double shortest = 10.0 * toleranceSettings.sameKnotTolerance;
    for (int i = 0; i < remaining.count(); ++i) {
        const SpTrange& r = remaining[i];
        if (r.hi - r.lo >= shortest && !endsMeet(r.lo, r.hi)) return false;
    }
    return true;
}

// An unknown side gives NaN, which compares unequal to every parameter.
double SpTgeomBSPLsrf::sideParameter(int side) const
{
    switch (side) {
    case 0: return rangeStart(1);
    case 1: return rangeEnd(0);
    case 2: return rangeEnd(1);
    case 3: return rangeStart(0);
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

SpTgeomBSPLcrv* SpTgeomBSPLsrf::boundarySideCurve(int side, double* fixed, SpTtolerances&)
{
    // A bad side number returns before *fixed is written, so its old value remains.
    if (side < 0 || side > 3) return nullptr;
    *fixed = sideParameter(side);
    // Sides 0 and 2 fix v and run along u; sides 1 and 3 fix u and run along v.
    return isoCurve(*fixed, side % 2 == 0 ? 0 : 1);
}

// Reversing sides 2 and 3 makes the four curves run head to tail: up u, up v, back down u, back
// down v.
SpTgeomBSPLcrv* SpTgeomBSPLsrf::boundarySideCurveInLoopOrder(int side, double* fixed, SpTtolerances& tol)
{
    SpTgeomBSPLcrv* curve = boundarySideCurve(side, fixed, tol);
    if (curve && side >= 2) curve->reverse();
    return curve;
}

// These directions match the curves in loop order; a side outside 0 to 3 leaves direction as it
// was.
void sideDirection(int side, double* direction)
{
    static const double table[4][2] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}};
    if (side < 0 || side > 3) return;
    direction[0] = table[side][0];
    direction[1] = table[side][1];
}

// Intersects the pairs (a, b) and (c, d), where -1 in a or c means an empty pair. Pairs (0,3) and
// (3,0) give 0 and 3, while (0,3) and (3,1) give 3 and -1.
void commonSides(int a, int b, int c, int d, int* first, int* second)
{
    *first = -1;
    *second = -1;
    if (a == -1 || c == -1) return;
    if (a == c) {
        *first = a;
        if (b == d) *second = b;
        return;
    }
    if (a == d) {
        *first = a;
        if (b == c) *second = b;
        return;
    }
    if (b == c || b == d) *first = b;
}

bool containsInt(const int* values, int count, int value)
{
    // A negative count is treated as an empty list, so the end pointer never falls before the
    // start.
    return std::find(values, values + std::max(count, 0), value) != values + std::max(count, 0);
}
