// Box operations, the boxes of curves and surfaces, the sizes derived from them, angular
// intervals and polyline lengths.
#include "geometry/BoundingBoxes.h"
#include "geometry/SharedCaches.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/KnotRefinement.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

// ---- the box record -----------------------------------------------------------------------

bool boxCorner(const SpTboxREC* box, int k, double* out)
{
    if (k < 0 || k >= (box->dimension == 2 ? 4 : 8)) return false;
    // Bit i of k picks the maximum in coordinate i: k = 5 (binary 101) is maximum x, minimum y,
    // maximum z.
    for (int i = 0; i < 3; ++i) out[i] = (k >> i) & 1 ? box->maxRef[i] : box->minCorner[i];
    if (box->dimension == 2) out[2] = 0.0;
    return true;
}

void initBoxCornerIter(SpTboxCornerITER* iter, const SpTboxREC* box)
{
    // Only the pointer is kept, so the box must outlive the iteration and stay unchanged during
    // it.
    iter->box = box;
    iter->counter = 0;
}

// Returns a pointer to the iterator's own buffer, which the next call overwrites; null ends the
// walk. A 2-D box also goes through eight steps, giving its four corners twice, which does no harm
// to minima and maxima.
const double* nextBoxCorner(SpTboxCornerITER* iter)
{
    if (iter->counter >= 8) return nullptr;
    const int k = iter->counter++;
    for (int i = 0; i < 3; ++i) iter->corner[i] = (k >> i) & 1 ? iter->box->maxRef[i] : iter->box->minCorner[i];
    if (iter->box->dimension == 2) iter->corner[2] = 0.0;
    return iter->corner;
}

void boxCornerBySelectors(const SpTboxREC* box, const int32_t* selectors, double* out)
{
    // The zeros stay for an empty box and for the third coordinate of a 2-D one.
    out[0] = out[1] = out[2] = 0.0;
    if (box->isEmpty()) return;
    for (int i = 0; i < box->dimension; ++i) out[i] = selectors[i] ? box->maxRef[i] : box->minCorner[i];
}

void boxCentre(const SpTboxREC* box, double* out)
{
    for (int i = 0; i < 3; ++i) out[i] = box->isEmpty() ? 0.0 : 0.5 * (box->minCorner[i] + box->maxRef[i]);
}

double boxMaxAbsCoordinate(const SpTboxREC* box)
{
    if (box->isEmpty()) return 0.0;
    double m = 0.0;
    // Looks at all three coordinates whatever the box's dimension, unlike the extents below, which
    // stop at the dimension.
    for (int i = 0; i < 3; ++i) m = std::max({m, std::fabs(box->minCorner[i]), std::fabs(box->maxRef[i])});
    return m;
}

double boxSmallestExtent(const SpTboxREC* box)
{
    if (box->isEmpty()) return 0.0;
    double m = DBL_MAX;
    for (int i = 0; i < box->dimension; ++i) m = std::min(m, box->maxRef[i] - box->minCorner[i]);
    return m;
}

// The product of the extents: an area for a 2-D box, a volume for a 3-D one.
double boxMeasure(const SpTboxREC* box)
{
    if (box->isEmpty()) return 0.0;
    double m = 1.0;
    for (int i = 0; i < box->dimension; ++i) m *= box->maxRef[i] - box->minCorner[i];
    return m;
}

void boxSize(const SpTboxREC* box, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = (box->isEmpty() || i >= box->dimension) ? 0.0 : box->maxRef[i] - box->minCorner[i];
}

// flags needs room for six: 0 to 2 tell whether the minimum sides agree, 3 to 5 the maximum sides.
// The dimension is taken from a, and the slots beyond it stay 0.
void boxSidesCoincide(const SpTboxREC* a, const SpTboxREC* b, uint8_t* flags)
{
    std::fill_n(flags, 6, 0);
    const double tol = toleranceSettings.computationalAccuracy;
    for (int i = 0; i < a->dimension; ++i) {
        flags[i] = std::fabs(a->minCorner[i] - b->minCorner[i]) < tol;
        flags[3 + i] = std::fabs(a->maxRef[i] - b->maxRef[i]) < tol;
    }
}

void inflateBox(SpTboxREC* box, double fraction)
{
    if (box->isEmpty()) return;
    for (int i = 0; i < box->dimension; ++i) {
        // fraction is the growth of the whole extent, half of it on each side: 0 to 10 with 0.1
        // becomes -0.5 to 10.5. d is fixed before either corner moves.
        const double d = fraction * 0.5 * (box->maxRef[i] - box->minCorner[i]);
        box->minCorner[i] -= d;
        box->maxRef[i] += d;
    }
}

void padDegenerateBoxDimensions(SpTboxREC* box)
{
    const double t = toleranceSettings.sameKnotTolerance;
    for (int i = 0; i < box->dimension; ++i) {
        const bool empty = box->minCorner[i] > box->maxRef[i];
        if (empty || box->maxRef[i] - box->minCorner[i] <= 2.0 * t) {
            box->minCorner[i] = -t;
            box->maxRef[i] = t;
        }
    }
}

// Clips the infinite line against the three slabs and keeps the overlap of their parameter ranges.
// The parameters are in multiples of direction, which need not have unit length. A miss gives the
// inverted interval DBL_MAX, -DBL_MAX.
void boxLineInterval(const SpTboxREC* box, double* interval, const double* point, const double* direction)
{
    double lo = -DBL_MAX, hi = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        const double a = box->minCorner[i] - point[i];
        const double b = box->maxRef[i] - point[i];
        if (direction[i] == 0.0) {
            // Parallel to this slab: inside (a face counts) or missed altogether.
            if (a > 0.0 || b < 0.0) lo = DBL_MAX, hi = -DBL_MAX;
            continue;
        }
        const double r = 1.0 / direction[i];
        double t0 = a * r, t1 = b * r;
        // A negative direction component meets the maximum side first.
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    if (box->isEmpty() || lo > hi) {
        interval[0] = DBL_MAX;
        interval[1] = -DBL_MAX;
        return;
    }
    interval[0] = lo;
    interval[1] = hi;
}

// Finds the parameter range covered by the corners' perpendicular feet on the line, which is the
// extent of the whole box, whether or not the line meets it.
void boxExtentAlongLine(const SpTboxREC* box, double* interval, const double* point, const double* direction)
{
    interval[0] = DBL_MAX;
    interval[1] = -DBL_MAX;
    SpTboxCornerITER it;
    initBoxCornerIter(&it, box);
    while (const double* c = nextBoxCorner(&it)) {
        double distance, t, foot[3];
        // A corner that cannot be projected is skipped; if that happens to all of them the
        // interval stays inverted.
        if (projectPointOnLine(point, direction, c, &distance, &t, foot) != 1) continue;
        interval[0] = std::min(interval[0], t);
        interval[1] = std::max(interval[1], t);
    }
}

// Like boxExtentAlongLine, but each corner is carried to the line along second instead of at right
// angles. When the corner's line passes the given one, the parameter of closest approach counts.
void boxExtentAlongLineObliquely(const SpTboxREC* box, double* interval, const double* point,
                                 const double* direction, const double* second)
{
    interval[0] = DBL_MAX;
    interval[1] = -DBL_MAX;
    SpTboxCornerITER it;
    initBoxCornerIter(&it, box);
    while (const double* c = nextBoxCorner(&it)) {
        double mid[3], t1, t2, distance;
        if (closestApproachOfLines(point, direction, c, second, false, mid, &t1, &t2, &distance) != 1) continue;
        interval[0] = std::min(interval[0], t1);
        interval[1] = std::max(interval[1], t1);
    }
}

// Compares exactly, without a tolerance, because the shortcut in transformBox must give the same
// numbers as the full sums. Row 3, the translation, is not looked at.
bool onlyMoves(const SpTviewMATRIX& matrix)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (matrix.m[i][j] != (i == j ? 1.0 : 0.0)) return false;
    return true;
}

bool isFiniteSolidBox(const SpTboxREC& box)
{
    // An infinite coordinate times a zero matrix entry would give a NaN in the full sums, so the
    // shortcut is kept for finite boxes. 2-D boxes are left out as well, as a move along z has to
    // turn them into 3-D ones.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(box.minCorner[i]) || !std::isfinite(box.maxRef[i])) return false;
    return box.dimension == 3;
}

void transformBox(SpTboxREC* box, const SpTviewMATRIX& matrix)
{
    if (box->isEmpty()) return;
    // Moved only, the sums below add exact zeros to each coordinate: the move alone gives the same
    // numbers (a coordinate beyond the doubles' range excepted).
    if (onlyMoves(matrix) && isFiniteSolidBox(*box)) {
        for (int j = 0; j < 3; ++j) {
            box->minCorner[j] += matrix.m[3][j];
            // maxRef may point at storage outside maxCorner, so the result goes into the box's own
            // array and maxRef is pointed there afterwards; what it referred to before is not
            // written.
            box->maxCorner[j] = box->maxRef[j] + matrix.m[3][j];
        }
        box->maxRef = box->maxCorner;
        return;
    }
    // Per axis the smaller and larger of each term: rounded addition never decreases when a
    // term grows, so these sums, added in transformPoint's order, are exactly the extremes over
    // the eight transformed corners, at a fraction of the work (instance boxes of large assemblies).
    const double lo[3] = {box->minCorner[0], box->minCorner[1], box->dimension == 2 ? 0.0 : box->minCorner[2]};
    // Both corners are copied first, as the loop overwrites minCorner while later axes still need
    // the old values.
    const double hi[3] = {box->maxRef[0], box->maxRef[1], box->dimension == 2 ? 0.0 : box->maxRef[2]};
    for (int j = 0; j < 3; ++j) {
        double small[3], large[3];
        for (int i = 0; i < 3; ++i) {
            // Points are row vectors: column j of the matrix makes coordinate j, and a negative
            // entry swaps which corner gives the smaller term.
            const double a = lo[i] * matrix.m[i][j], b = hi[i] * matrix.m[i][j];
            small[i] = b < a ? b : a;
            large[i] = b > a ? b : a;
        }
        box->minCorner[j] = small[0] + small[1] + small[2] + matrix.m[3][j];
        box->maxCorner[j] = large[0] + large[1] + large[2] + matrix.m[3][j];
    }
    // The box stays 2-D only if its z is still exactly 0 after the transformation, as with a turn
    // within the plane.
    const bool flat = box->dimension == 2 && box->minCorner[2] == 0.0 && box->maxCorner[2] == 0.0;
    box->dimension = flat ? 2 : 3;
    box->maxRef = box->maxCorner;
}

// ---- boxes of curves ----------------------------------------------------------------------

namespace {

// Interior extrema of one quadratic Bezier segment (Cartesian ends, middle homogeneous Q with
// weight w; w = 1 for a polynomial segment) in x and y.
void extendBySegmentExtrema(SpTboxREC* box, const double* P0, const double* Q, double w, const double* P2)
{
    const bool polynomial = std::fabs(w - 1.0) <= toleranceSettings.sameWeightTolerance;
    for (int i = 0; i < 2; ++i) {
        double roots[2];
        int count = 0;
        if (polynomial) {
            // The derivative is linear in t and vanishes at (P0 - Q) / e. With P0 = 0, Q = 1, P2 =
            // 0, e is -2, t is 0.5 and the extreme value is 0.5. An e of practically zero means
            // the coordinate changes at a constant rate and has no interior extreme.
            const double e = P2[i] - 2.0 * Q[i] + P0[i];
            if (std::fabs(e) <= 2.2250738585072014e-306) continue;
            roots[0] = (P0[i] - Q[i]) / e;
            // The ends are excluded because the callers add the segment's end points themselves.
            count = (roots[0] > 0.0 && roots[0] < 1.0) ? 1 : 0;
        } else {
            const double d = P2[i] - P0[i];
            const double h = Q[i] - w * P0[i];
            int status = 0;
            // The numerator of the rational derivative, with both end weights 1. The count may
            // come back negative, which is taken below as no roots.
            count = solveQuadratic((w - 1.0) * d, d - 2.0 * h, h, toleranceSettings.computationalAccuracy, &roots[0],
                                   &roots[1], &status);
            count = countParamsInRange(std::max(count, 0), 0.0, 1.0, roots);
        }
        for (int k = 0; k < count; ++k) {
            const double t = roots[k], a = (1 - t) * (1 - t), b = 2 * t * (1 - t), c = t * t;
            const double x = (a * P0[i] + b * Q[i] + c * P2[i]) / (a + b * w + c);
            // One branch is enough: the box already holds P0, so no value can lie beyond both
            // sides.
            if (x > box->maxRef[i]) box->maxRef[i] = x;
            else if (x < box->minCorner[i]) box->minCorner[i] = x;
        }
    }
}

// Runs the quadratic segments of a curve already in C0 Bezier form (points 0,1,2; 2,3,4; ...).
void extendByQuadraticSegments(SpTboxREC* box, const SpTgeomBSPLcrv& c, int firstPoint, int segments, double* P0)
{
    for (int s = 0; s < segments; ++s) {
        // Neighbouring segments share an end point, so the index advances by two.
        const int k = firstPoint + 2 * s;
        double P1[3], P2[3], Q[3];
        c.getControlPoint(k + 1, P1);
        c.getControlPoint(k + 2, P2);
        double w = 1.0;
        if (!c.nonRational) {
            const int wi = c.dim - 1;
            // Rescales the segment so that both end weights become 1, which changes its parameter
            // but not its shape: weights 2, 2, 2 give w = 1, a polynomial segment.
            w = c.controlPoint(k + 1)[wi] / std::sqrt(std::fabs(c.controlPoint(k)[wi] * c.controlPoint(k + 2)[wi]));
        }
        for (int i = 0; i < 3; ++i) Q[i] = w * P1[i];
        extendBySegmentExtrema(box, P0, Q, w, P2);
        extendBoxByPoint(box, P2);
        // P0 is in and out: the end of this segment starts the next one, also across calls.
        std::copy_n(P2, 3, P0);
    }
}

// True when each interior knot is double and apart from its neighbours, so the control points can
// be read as segments without conversion. For n = 4 the knots 0 0 0 0.5 0.5 1 1 1 pass; an odd n
// cannot split into segments of two spans.
bool isJoinedQuadratic(const SpTgeomBSPLcrv& c)
{
    const double tol = toleranceSettings.sameKnotTolerance;
    const double* k = c.knots();
    const int n = c.n();
    if (n % 2 != 0) return false;
    for (int i = n; i >= 3; i -= 2) {
        if (std::fabs(k[i] - k[i - 1]) > tol) return false;
        if (!(k[i + 1] - k[i] > tol) || !(k[i - 1] - k[i - 2] > tol)) return false;
    }
    return true;
}

void extendByControlPoints(SpTboxREC* box, const SpTgeomBSPLcrv& curve)
{
    SpTcomputePTSbbox walk(curve.points, curve.dim, curve.nonRational, curve.n() + 1, SpTdoubleSTRIDE{curve.dim},
                           box);
    walk.forEachPoint();
}

} // namespace

void computeCurveBox(SpTboxREC* box, const SpTgeomBSPLcrv& curve, bool tight)
{
    SpTboxREC::initBox(box, 3 - curve.is2D);
    // The tight box is worked out only for 2-D quadratics. Other curves get the box of their
    // control points, which encloses a curve with positive weights but may be larger than it.
    if (!(tight && curve.is2D && curve.degree() == 2)) {
        extendByControlPoints(box, curve);
        return;
    }
    double P0[3];
    curve.getControlPoint(0, P0);
    extendBoxByPoint(box, P0);
    if (isJoinedQuadratic(curve)) {
        extendByQuadraticSegments(box, curve, 0, curve.n() / 2, P0);
        return;
    }
    SpTgeomBEZcrv bez(curve);
    // No Bezier pieces (an empty range, a knot run longer than p + 1): the control points
    // still bound the curve.
    if (bez.segmentCount == 0) extendByControlPoints(box, curve);
    // Segments are taken in order, since P0 carries the end of each into the next.
    for (int s = 0; s < bez.segmentCount; ++s) {
        bez.selectSegment(s);
        extendByQuadraticSegments(box, bez, 0, 1, P0);
    }
}

void curveControlBoxInView(SpTboxREC* box, const SpTgeomBSPLcrv& curve, const SpTviewMATRIX& matrix)
{
    // The box is 3-D even for a 2-D curve, as the view can tilt it out of its plane.
    SpTboxREC::initBox(box, 3);
    SpTcomputePTSbbox walk(curve.points, curve.dim, curve.nonRational, curve.n() + 1, SpTdoubleSTRIDE{curve.dim}, box,
                           &matrix);
    walk.forEachPoint();
}

void extendBoxByTessellation(SpTgeomBSPLcrv& curve, SpTboxREC* box)
{
    // The box is extended, not reset, so the caller must initialise it. Points come three doubles
    // apart even for 2-D curves, whose third coordinate is replaced by 0.
    const int coords = 3 - curve.is2D;
    auto extend = [&](const double* points, int count) {
        for (int i = 0; i < count; ++i) {
            double p[3] = {points[3 * i], points[3 * i + 1], coords == 3 ? points[3 * i + 2] : 0.0};
            extendBoxByPoint(box, p);
        }
    };
    // A mesh that is fine enough is used instead of a new tessellation, and its points are
    // released after use.
    if (curve.meshInfo && curve.meshInfo->fineness >= 0.75f) {
        SpTmeshINFO* info = curve.meshInfo;
        extend(info->curvePoints(curve), info->sampleCount[0]);
        info->freePoints();
        return;
    }
    int count = 0;
    double* points = nullptr;
    curve.tessellate(0.0f, 0.0, &count, &points, nullptr, 2);
    // tessellate hands over the array, which is freed on leaving.
    std::unique_ptr<double[]> owned(points);
    extend(points, count);
}

double curveMaxAbsCoordinate(SpTgeomBSPLcrv& curve) { return boxMaxAbsCoordinate(curve.getBoundingBox(false)); }

// ---- boxes of surfaces --------------------------------------------------------------------

namespace {

// An offset surface lies within its distance of the net's box.
void widenBox(SpTboxREC* box, double d)
{
    // Widening an empty box could turn its inverted corners into a seemingly valid one.
    if (box->isEmpty()) return;
    for (int i = 0; i < box->dimension; ++i) {
        box->minCorner[i] -= d;
        box->maxRef[i] += d;
    }
}

} // namespace

void computeSurfaceBox(SpTboxREC* box, const SpTgeomBSPLsrf& surface)
{
    SpTboxREC::initBox(box, 3);
    SpTcomputePTSbbox walk(surface.net, surface.dim, surface.nonRational, surface.pointCount(),
                           SpTdoubleSTRIDE{surface.dim}, box);
    walk.forEachPoint();
    // The walk sees only the base net, so the offset is added afterwards, by its absolute value as
    // it may go to either side.
    if (surface.kind() == kSrfOffset) widenBox(box, std::fabs(offsetDistanceOf(surface)));
}

void surfaceControlBoxInView(SpTboxREC* box, const SpTgeomBSPLsrf& surface, const SpTviewMATRIX& matrix)
{
    SpTboxREC::initBox(box, 3);
    SpTcomputePTSbbox walk(surface.net, surface.dim, surface.nonRational, surface.pointCount(),
                           SpTdoubleSTRIDE{surface.dim}, box, &matrix);
    walk.forEachPoint();
    if (surface.kind() == kSrfOffset) widenBox(box, std::fabs(offsetDistanceOf(surface)));
}

SpTboxREC* SpTgeomBSPLsrf::getBoundingBox()
{
    // The box is built on the first request and kept in the surface's box member. Callers share
    // that pointer and must not delete it.
    return sharedCacheOnce(box, this, [this] {
        auto* b = new SpTboxREC(3);
        computeSurfaceBox(b, *this);
        return b;
    });
}

double SpTgeomBSPLsrf::largestExtent() { return boxLargestExtent(getBoundingBox()); }

double SpTgeomBSPLsrf::maxAbsCoordinate() { return boxMaxAbsCoordinate(getBoundingBox()); }

double SpTgeomBSPLsrf::smallestExtent() { return boxSmallestExtent(getBoundingBox()); }

// Takes the longest control polygon among the first, last and middle lines as the length in a
// direction. A negative cached value means not computed yet.
double SpTgeomBSPLsrf::directionLength(int direction)
{
    // Threads that both find it missing compute the same value: a relaxed atomic is enough.
    std::atomic_ref<double> cached(direction == 0 ? uLength : vLength);
    if (const double known = cached.load(std::memory_order_relaxed); known >= 0.0) return known;
    const int o = 1 - direction;
    const int last = n(o);
    auto lineLength = [&](int line) {
        const double* first = direction == 0 ? netPoint(0, line) : netPoint(line, 0);
        // The walker's stride is in bytes, 8 to a double, and the last argument limits the length
        // to x, y and z, leaving the weight out.
        SpTcomputeLENGTH walk(first, dim, nonRational, n(direction) + 1, int64_t(netStride(direction)) * 8, 3);
        walk.forEachChord();
        return walk.total;
    };
    double length = std::max(lineLength(0), lineLength(last));
    if (last >= 2) length = std::max(length, lineLength(last / 2));
    cached.store(length, std::memory_order_relaxed);
    return length;
}

int SpTgeomBSPLsrf::balancedDirectionLengths(double* lu, double* lv)
{
    double a = directionLength(0), b = directionLength(1);
    // A net without length in a direction has no ratio: report it instead of dividing by zero.
    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) {
        *lu = *lv = 1.0;
        return 8;
    }
    // Limits the ratio to 100 first, so that the two scalings below can bring both lengths into 1
    // to 100 together. 1000 and 1 become 1000 and 10, then 100 and 1; 0.5 and 0.2 become 2.5 and
    // 1.
    if (a / b > 100.0) b = 0.01 * a;
    else if (a / b < 0.01) a = 0.01 * b;
    if (a > 100.0 || b > 100.0) {
        const double f = 100.0 / std::max(a, b);
        a *= f;
        b *= f;
    }
    if (a < 1.0 || b < 1.0) {
        const double f = 1.0 / std::min(a, b);
        a *= f;
        b *= f;
    }
    *lu = a;
    *lv = b;
    return 1;
}

void SpTgeomBSPLsrf::parameterTolerances(double* out, SpTtolerances& tol)
{
    double lu, lv;
    // The status can be ignored: on failure both lengths are 1, and the correction below changes
    // nothing.
    balancedDirectionLengths(&lu, &lv);
    for (int d = 0; d < 2; ++d) {
        // A bracket for each direction keeps the scale pushed for u out of the one for v.
        SpTtolBRACKET bracket(tol);
        bracket.pushParameterScale(rangeEnd(d) - rangeStart(d));
        out[d] = tol.currentAccuracy() * tol.currentParameterScale();
    }
    // Enlarges the tolerance of the shorter direction, where a parameter step covers less
    // distance: lengths 10 and 1 multiply the v tolerance by 10.
    if (lu > lv) out[1] *= lu / lv;
    else out[0] *= lv / lu;
}

// ---- angular intervals and lengths --------------------------------------------------------

void splitAngleRange(const double* range, double* first, double* second)
{
    double a = range[0], b = range[1];
    // A range wholly below 0 or above 2 pi comes back whole in the second piece, shifted by a
    // turn (the first is then empty).
    if (a < 0.0) {
        // The part below zero moves up a turn: -pi / 2 to pi / 2 becomes 0 to pi / 2 and 3 pi / 2
        // to 2 pi.
        first[0] = 0.0;
        first[1] = b;
        second[0] = a + kTwoPi;
        second[1] = std::min(kTwoPi, b + kTwoPi);
        return;
    }
    if (b > kTwoPi) {
        first[0] = a;
        first[1] = kTwoPi;
        second[0] = std::max(0.0, a - kTwoPi);
        second[1] = b - kTwoPi;
        return;
    }
    // second is not written when the range needs no split, so the caller must preset it to an
    // empty range.
    first[0] = a;
    first[1] = b;
}

void complementAngleRange(const double* range, double* out)
{
    // An inverted range is handed back unchanged.
    if (range[0] > range[1]) {
        out[0] = range[0];
        out[1] = range[1];
        return;
    }
    // The complement starts where the range ends, brought into 0 to 2 pi; its end may pass 2 pi.
    // For pi / 2 to pi it is pi to 5 pi / 2.
    double start = std::fmod(range[1], kTwoPi);
    if (start < 0.0) start += kTwoPi;
    out[0] = start;
    out[1] = start + kTwoPi - (range[1] - range[0]);
}

// Shifts x by whole turns until it falls in the range or jumps over it. In 3 pi / 2 to 5 pi / 2,
// 0.1 becomes about 6.38 and is inside. The ends count, without a tolerance, and an inverted range
// contains nothing.
bool angleInRange(const double* range, double x)
{
    const double a = range[0], b = range[1];
    if (a > b) return false;
    while (x < a) x += kTwoPi;
    while (x > b) {
        x -= kTwoPi;
        if (x < a) return false;
    }
    return a <= x && x <= b;
}

double parameterDistance(const double* range, double a, double b, bool periodic)
{
    if (!periodic) return std::fabs(a - b);
    if (a > b) std::swap(a, b);
    // The shorter of the direct way and the way across the seam: on 0 to 10, the values 1 and 9
    // are 2 apart. Both must lie within the range.
    return std::min(b - a, (a - range[0]) + (range[1] - b));
}

// Adds one chord and returns the running total, so a caller can also record the length reached at
// each point.
double SpTcomputeLENGTH::add(const double* chord)
{
    double s = 0.0;
    for (int i = 0; i < coordinates; ++i) s += chord[i] * chord[i];
    total += std::sqrt(s);
    return total;
}

void SpTcomputeLENGTH::compute(const double* chord, int32_t) { add(chord); }
