// Clamping of curve ends with removal of redundant knots, kinks and splitting there, creases of a
// surface along a knot line, and polylines fitted by straight segments and curves.
#include "geometry/CurveClamping.h"

#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveKinks.h"
#include "geometry/CurveLength.h"
#include "geometry/KnotRefinement.h"
#include "geometry/NotBuilt.h"
#include "geometry/PointArray.h"
#include "geometry/PolylineHelpers.h"
#include "geometry/SendingSystem.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Weights a knot removal may produce.
constexpr double kMinWeight = 0.1, kMaxWeight = 10.0;
// Runs are merged into a neighbour only when this many same-knot tolerances close to it.
constexpr double kNearKnotFactor = 1000.0;
constexpr int kIritSystem = 17;

// ---- knot removal ---------------------------------------------------------------------------

struct KnotLines {
    // One knot vector shared by all lines: a knot can go only when every line can do without it.
    // Each line stores n + 1 points of `coords` doubles, packed without gaps.
    std::vector<double> U;
    std::vector<std::vector<double>> lines;
    int n = 0, p = 0, coords = 3;
    bool rational = false;

    double* P(int line, int i) { return lines[line].data() + static_cast<size_t>(i) * coords; }
    // Drops point i from every line and lowers n but leaves U alone; the caller must erase one
    // knot as well, or the count n + p + 2 no longer holds.
    void erasePoint(int i)
    {
        const size_t at = static_cast<size_t>(i) * coords;
        for (auto& l : lines) l.erase(l.begin() + at, l.begin() + at + coords);
        --n;
    }
};

double pointDistance(const double* a, const double* b, int coords)
{
    return std::sqrt(distanceSquared(a, b, coords));
}

// Tiller's removal of knot U[r] (the last of its run of s) once, if every line stays within tol.
bool removeKnotOnce(KnotLines& k, int r, int s, double tol)
{
    const int p = k.p, coords = k.coords;
    const double u = k.U[r];
    // Removal recomputes points first..last; off and last + 1 are the fixed neighbours it starts
    // from. For the cubic knots 0 0 0 0 .5 1 1 1 1 and r = 4, s = 1 that is points 1..3 between
    // the fixed points 0 and 4.
    const int first = r - p, last = r - s, off = first - 1;
    if (off < 0 || last + 1 > k.n) return false;
    const int size = last + 2 - off;
    // New points are built here for all lines before any is written back, so a refusal leaves k
    // unchanged.
    std::vector<std::vector<double>> temps(k.lines.size(), std::vector<double>(static_cast<size_t>(size) * coords));
    for (size_t line = 0; line < k.lines.size(); ++line) {
        auto T = [&](int idx) { return temps[line].data() + static_cast<size_t>(idx) * coords; };
        std::copy_n(k.P(line, off), coords, T(0));
        std::copy_n(k.P(line, last + 1), coords, T(last + 1 - off));
        int i = first, j = last, ii = 1, jj = last - off;
        // Solves the knot insertion formula backwards from both ends towards the middle. In the
        // cubic example both ratios are 0.5, giving T(1) = 2 P1 - P0 and T(3) = 2 P3 - P4.
        while (j - i > 0) {
            const double ai = (u - k.U[i]) / (k.U[i + p + 1] - k.U[i]);
            const double aj = (u - k.U[j]) / (k.U[j + p + 1] - k.U[j]);
            for (int c = 0; c < coords; ++c) {
                T(ii)[c] = (k.P(line, i)[c] - (1.0 - ai) * T(ii - 1)[c]) / ai;
                T(jj)[c] = (k.P(line, j)[c] - aj * T(jj + 1)[c]) / (1.0 - aj);
            }
            ++i, ++ii, --j, --jj;
        }
        bool within;
        // With an even number of points the two sweeps cross and yield two candidates for the same
        // point, which must agree. With an odd number one old point is left in the middle and must
        // be matched by a blend of its new neighbours: in the example P2 against 0.5 T(1) + 0.5
        // T(3). For rational lines the distance includes the weight coordinate.
        if (j - i < 0) {
            within = pointDistance(T(ii - 1), T(jj + 1), coords) <= tol;
        } else {
            const double ai = (u - k.U[i]) / (k.U[i + p + 1] - k.U[i]);
            double blend[4];
            for (int c = 0; c < coords; ++c) blend[c] = ai * T(ii + 1)[c] + (1.0 - ai) * T(ii - 1)[c];
            within = pointDistance(k.P(line, i), blend, coords) <= tol;
        }
        if (!within) return false;
        if (k.rational)
            for (int idx = 1; idx <= last - off; ++idx) {
                if (idx >= ii && idx <= jj) continue; // not recomputed: the removed middle point
                const double w = T(idx)[coords - 1];
                // Written as a negated range test so that a weight that is not a number is refused
                // too.
                if (!(w >= kMinWeight && w <= kMaxWeight)) return false;
            }
    }
    for (size_t line = 0; line < k.lines.size(); ++line) {
        const double* t = temps[line].data();
        for (int i = first, j = last; j - i > 0; ++i, --j) {
            std::copy_n(t + static_cast<size_t>(i - off) * coords, coords, k.P(line, i));
            std::copy_n(t + static_cast<size_t>(j - off) * coords, coords, k.P(line, j));
        }
    }
    // The middle point is the one that becomes superfluous: point 2 in the example, or the left
    // one of the two agreeing points when the count is even.
    k.erasePoint((first + last) / 2);
    k.U.erase(k.U.begin() + r);
    return true;
}

// A run longer than p is a break: the points on either side meet at their average.
void mergeBreak(KnotLines& k, int e)
{
    // With p = 2 and knots 0 0 0 .5 .5 .5 1 1 1 the run ends at e = 5, so points 2 and 3 both sit
    // at parameter .5. They become one point and the run shrinks to p knots. No tolerance is
    // applied here, so the gap closes whatever its width.
    const int left = e - k.p - 1, right = e - k.p;
    for (size_t line = 0; line < k.lines.size(); ++line)
        for (int c = 0; c < k.coords; ++c) k.P(line, left)[c] = 0.5 * (k.P(line, left)[c] + k.P(line, right)[c]);
    k.erasePoint(right);
    k.U.erase(k.U.begin() + e);
}

} // namespace

// Handles `lines` rows of kv.n + 1 points, strideAlong doubles apart within a row and
// strideBetween apart from row to row. The work is done on packed copies and written back only if
// a knot went, so a return of 0 means that nothing was touched. The arrays are not reallocated and
// the strides stay as they were: after a removal the entries past the new n are leftovers.
int removeRedundantKnots(SpTknotVEC& kv, double* points, bool rational, int coords, int lines, int strideAlong,
                         int strideBetween, double tol)
{
    const int p = kv.degree;
    // A degree-0 curve breaks at every knot: averaging there would move whole pieces.
    if (p < 1 || kv.n <= p || lines <= 0 || !knotsInOrder(kv)) return 0;
    KnotLines k;
    k.n = kv.n;
    k.p = p;
    k.coords = coords;
    k.rational = rational;
    k.U.assign(kv.knots, kv.knots + kv.knotCount());
    k.lines.resize(lines);
    for (int line = 0; line < lines; ++line) {
        auto& l = k.lines[line];
        l.resize(static_cast<size_t>(kv.n + 1) * coords);
        for (int i = 0; i <= kv.n; ++i)
            std::copy_n(points + static_cast<size_t>(line) * strideBetween + static_cast<size_t>(i) * strideAlong,
                        coords, l.data() + static_cast<size_t>(i) * coords);
    }
    const double nearKnot = kNearKnotFactor * toleranceSettings.sameKnotTolerance;
    // The start of the domain counts as the first kept knot, so a lone knot very close to it may
    // be removed.
    double previousKept = k.U[p];
    int removed = 0;
    for (int r = p + 1; r <= k.n;) {
        int e = r;
        while (e + 1 <= k.n && k.U[e + 1] == k.U[r]) ++e;
        // Runs that belong to a longer end run are left alone.
        if (k.U[r] == k.U[p]) {
            r = e + 1;
            continue;
        }
        // The scan stops at index n, so equality with knot n + 1 means that this run is part of
        // the end run; nothing interior follows it.
        if (k.U[e + 1] == k.U[e]) break;
        int s = e - r + 1;
        for (; s > p; --s, --e, ++removed) mergeBreak(k, e);
        // Multiplicity is reduced from the last knot of the run downwards for as long as the
        // tolerance holds. The last remaining knot is tried only when it lies close to the
        // previous kept knot; a triple knot with free space around it therefore ends as a single
        // one at best, even if the curve would allow more.
        for (; s > 0; --s, --e, ++removed) {
            if (s == 1 && std::fabs(k.U[e] - previousKept) > nearKnot) break;
            if (!removeKnotOnce(k, e, s, tol)) break;
        }
        if (s > 0) previousKept = k.U[r];
        // Only s knots of the run are left, so this lands on the next run; with s = 0 that run has
        // already moved down to index r.
        r += s;
    }
    if (removed == 0) return 0;
    kv.n = k.n;
    std::copy(k.U.begin(), k.U.end(), kv.knots);
    for (int line = 0; line < lines; ++line)
        for (int i = 0; i <= k.n; ++i)
            std::copy_n(k.P(line, i), coords,
                        points + static_cast<size_t>(line) * strideBetween + static_cast<size_t>(i) * strideAlong);
    // The breakpoint list and the span hint describe the old knots, and the hint could point past
    // the shortened vector.
    clearBreakpointList(kv);
    kv.spanHint = 0;
    return removed;
}

// ---- clamping -------------------------------------------------------------------------------

bool knotEndRuns(const SpTknotVEC& kv, int* startRun, int* endRun)
{
    *startRun = *endRun = 0;
    if (!knotsInOrder(kv)) return false;
    // The domain runs from knot p to knot n + 1, so the end runs are measured at those two
    // indices, also for unclamped knots.
    int k = kv.degree;
    *startRun = knotRunLength(kv, &k, 2);
    k = kv.n + 1;
    *endRun = knotRunLength(kv, &k, 2);
    // A run as long as the whole vector means that all knots are equal and there is no domain to
    // work on.
    return *startRun < kv.knotCount() && *endRun < kv.knotCount();
}

// The cap keeps knot removal from moving the shape by more than 1e-6 when the linear accuracy is
// coarser.
double knotRemovalTolerance(const SpTtolerances& tol) { return std::min(1e-6, tol.linearAccuracy()); }

namespace {

// Exchanges only the count, the knots and the points; degree, dimension and rationality stay, so
// both curves must agree in them. The old arrays leave with `from`, and the cached data of both
// curves is dropped because it belongs to the arrays they had before.
void adoptCurveData(SpTgeomBSPLcrv& curve, SpTgeomBSPLcrv& from)
{
    curve.clearCaches(true);
    curve.clearBreakpoints();
    from.clearBreakpoints();
    std::swap(curve.knotVector.n, from.knotVector.n);
    std::swap(curve.knotVector.knots, from.knotVector.knots);
    std::swap(curve.points, from.points);
    curve.knotVector.spanHint = 0;
}

// Knots and points back in one block of the final size: copies read the block as a whole.
void repackCurve(SpTgeomBSPLcrv& curve)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> fresh(new SpTgeomBSPLcrv(curve.n(), curve.degree(), curve.nonRational, curve.is2D));
    std::copy_n(curve.knots(), curve.knotVector.knotCount(), fresh->knots());
    std::copy_n(curve.points, static_cast<size_t>(curve.n() + 1) * curve.dim, fresh->points);
    adoptCurveData(curve, *fresh);
}

} // namespace

// Returns -1 for unusable knots, otherwise the number of knots removed; 0 can still mean that the
// ends were clamped.
int SpTgeomBSPLcrv::clampEnds(SpTtolerances& tol)
{
    int startRun, endRun;
    if (!knotEndRuns(knotVector, &startRun, &endRun)) return -1;
    const int p = degree();
    // A clamped end repeats its knot exactly p + 1 times, four times for a cubic. Any other run,
    // shorter or longer, is replaced by cutting out the domain between knots p and n + 1. If no
    // piece comes back, the curve goes on as it is.
    if (startRun != p + 1 || endRun != p + 1) {
        SpTrefHOLDER<SpTgeomBSPLcrv> piece(subCurveBetweenKnots(*this, p, n() + 1));
        if (piece) adoptCurveData(*this, *piece);
    }
    SpTtolBRACKET bracket(tol);
    // Must come before knotRemovalTolerance, which reads the linear accuracy from tol, so that the
    // size of this curve is in force by then. The lower bound keeps the scale above zero for a
    // curve collapsed at the origin.
    bracket.pushScale(std::max(tol.computationalAccuracy, curveMaxAbsCoordinate(*this)));
    const double removal = knotRemovalTolerance(tol);
    const int removed = removeRedundantKnots(knotVector, points, !nonRational, dim, 1, dim, dim, removal);
    if (removed != 0) {
        repackCurve(*this);
        clearCaches(true);
    }
    return removed;
}

// ---- kinks and splitting --------------------------------------------------------------------

namespace {

constexpr double kLineKinkAngle = 0.08726646259971647;  // 5 degrees
constexpr double kCurveKinkAngle = 0.017453292519943295; // 1 degree

// The last kept position of the kink filter.
struct KeptKink {
    // Position, control point index and parameter of the same place; it starts as the start of the
    // curve and moves on only when a kink is kept.
    double point[3];
    int index;
    double param;
};

// Measure and threshold of the stretch from the last kept position to P (control point c).
// False when the stretch is too short to measure (in xy, with direction scales).
bool kinkMeasure(const SpTgeomBSPLcrv& curve, const KeptKink& last, const double* P, int c, const double* scales,
                 double polygonThreshold, double* measure, double* threshold)
{
    if (!scales) {
        *measure = controlPolygonLengthBetween(curve, last.index, c);
        *threshold = polygonThreshold;
        return true;
    }
    // Both sides of the comparison are squared, which makes the sign of the scaled direction
    // irrelevant. From (0, 0) to (3, 4) with scales 10, 10 the measure is 25 and t = 0.001 * -70 /
    // 5 = -0.014, so the threshold is 0.000196.
    const double vx = last.point[0] - P[0], vy = last.point[1] - P[1];
    const double length = std::hypot(vx, vy);
    if (length < toleranceSettings.computationalAccuracy) return false;
    *measure = length * length;
    const double t = 0.001 * (vx * scales[0] + vy * scales[1]) / length;
    *threshold = t * t;
    return true;
}

} // namespace

// Returns an array the caller must delete[], or null with a count of 0. The array may be longer
// than the count.
double* significantKinks(SpTgeomBSPLcrv& curve, int* count, const double* angleLimits, const double* directionScales)
{
    *count = 0;
    const bool linear = curve.degree() == 1;
    double limit = linear ? kLineKinkAngle : kCurveKinkAngle;
    // Entry 0 of the limits applies to degree 1 and entry 1 to higher degrees; an entry that is
    // zero or negative keeps the default.
    if (angleLimits && angleLimits[linear ? 0 : 1] > 0.0) limit = angleLimits[linear ? 0 : 1];
    int found = 0;
    // kinkParameters writes at most one entry per breakpoint: never more than the knots.
    std::unique_ptr<int[]> indices(new int[curve.knotVector.knotCount()]);
    std::unique_ptr<double[]> params(kinkParameters(curve, limit, &found, indices.get(), nullptr));
    if (!params || found == 0) return nullptr;
    // For this sending system every kink found is handed on, without the distance filter below.
    if (translatorOptions.sendingSystemCode == kIritSystem) {
        *count = found;
        return params.release();
    }
    const double first = curve.rangeStart(), end = curve.rangeEnd();
    // Kinks must be more than 0.5 percent of the range apart, 0.05 for a range of 0 to 10, and
    // never closer than knots that count as equal.
    const double e = std::max(0.005 * (end - first), toleranceSettings.sameKnotTolerance);
    // A length, compared with lengths of the polygon: the kinks kept do not depend on units.
    const double f = 0.005 * controlPolygonLength(curve);
    KeptKink last{{0, 0, 0}, 0, first};
    curve.getStartPoint(last.point);
    std::unique_ptr<double[]> kept(new double[found]);
    int keptCount = 0, lastKeptKink = -1;
    for (int i = 0; i < found; ++i) {
        double P[3], m, threshold;
        curve.getControlPoint(indices[i], P);
        if (!kinkMeasure(curve, last, P, indices[i], directionScales, f, &m, &threshold)) continue;
        // A kink must be far enough from the last kept one both in parameter and in length.
        // Dropped kinks do not move `last`, so several short stretches add up until one is long
        // enough.
        if (!(params[i] > last.param + e && m > threshold)) continue;
        kept[keptCount++] = params[i];
        lastKeptKink = i;
        last = KeptKink{{P[0], P[1], P[2]}, indices[i], params[i]};
    }
    double E[3], m = 0.0, threshold = 0.0;
    curve.getEndPoint(E);
    const bool measured = kinkMeasure(curve, last, E, curve.n(), directionScales, f, &m, &threshold);
    const bool shortTail = end < last.param + e || !measured || m < threshold;
    // The last kept kink would leave a tiny end piece, so it is given up and the tail joins the
    // piece before it. With range 0 to 1 and kinks at 0.5 and 0.998, the tail ends at 1 < 0.998 +
    // 0.005 and only 0.5 stays. If later kinks had already been filtered out, the last kept one is
    // not dropped.
    if (shortTail && keptCount > 0 && lastKeptKink == found - 1) --keptCount;
    *count = keptCount;
    return keptCount > 0 ? kept.release() : nullptr;
}

// Appends the pieces in parameter order, or a single copy if there is no significant kink; the
// input curve is never handed out itself.
void splitAtKinks(SpTgeomBSPLcrv& curve, SpTrefARRAY<SpTgeomBSPLcrv>& out, const double* angleLimits,
                  const double* directionScales)
{
    int count = 0;
    std::unique_ptr<double[]> kinks(significantKinks(curve, &count, angleLimits, directionScales));
    if (count == 0) {
        out.append(new SpTgeomBSPLcrv(curve));
        return;
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> rest;
    const SpTgeomBSPLcrv* current = &curve;
    for (int i = 0; i < count && current; ++i) {
        SpTgeomBSPLcrv *before = nullptr, *after = nullptr;
        splitAt(*current, kinks[i], &before, &after);
        if (before) out.append(before);
        // From the second round on `current` is the curve held by `rest`, so the holder may let go
        // of it only after splitAt has read it.
        rest.reset(after);
        current = after;
    }
    // The count is at least 1 here, so `current` is the last remainder and no longer the caller's
    // const curve; that is what makes the cast permissible.
    if (current) out.append(const_cast<SpTgeomBSPLcrv*>(current));
}

// ---- creases of a surface -------------------------------------------------------------------

bool isKinkedAlongKnot(SpTgeomBSPLsrf& surface, int k, int d, double x)
{
    if (d != 0 && d != 1) return false;
    // The line tested is the knot k of direction o; d is the direction travelled along it.
    const int o = 1 - d;
    const SpTknotVEC& ko = surface.knotVec(o);
    if (k < 0 || k > ko.lastIndex()) return false;
    SpTknotVEC& kd = surface.knotVec(d);
    ensureBreakpoints(kd);
    if (kd.breakpointCount < 2) return false;
    uint8_t bias[2] = {0, 0};
    // The bias is set only across the line, so the two evaluations at a point differ just in the
    // side from which the derivative is taken.
    bias[o] = 1;
    for (int i = 1; i < kd.breakpointCount; ++i) {
        const double b0 = kd.breakpoints[i - 1];
        // Samples sit at the start, one third and two thirds of each span; its end is the start of
        // the next.
        const double h = (kd.breakpoints[i] - b0) * 0.3333333333333333;
        double t = b0;
        for (int sample = 0; sample < 3; ++sample, t += h) {
            double uv[2], plain[9], biased[9];
            uv[d] = t;
            uv[o] = ko.knots[k];
            surface.evalDerivsAt(uv, 1, plain, nullptr, true);
            surface.evalDerivsAt(uv, 1, biased, bias, true);
            // After the position come the u derivative at 3 and the v derivative at 6; this picks
            // the one across the line.
            const double* A = plain + 3 + 3 * o;
            const double* B = biased + 3 + 3 * o;
            double diff[3];
            subtractVectors(diff, A, B, 3);
            // Compares the jump relative to the size of both derivatives, so x has no unit. A
            // change of length counts as well as a turn: (1, 0, 0) against (1.1, 0, 0) gives 0.01
            // against 2.21 x * x, a crease for x below about 0.067.
            if (dotProduct(diff, diff, 3) > x * x * (dotProduct(A, A, 3) + dotProduct(B, B, 3))) return true;
        }
    }
    return false;
}

// ---- polylines to curves --------------------------------------------------------------------

SpTgeomBSPLcrv* fitCurveThroughPolylinePoints(int coords, const double* points, int count, const double* tolerances,
                                              SpTtolerances& tol)
{
    if (count < 2 || (coords != 2 && coords != 3)) return nullptr;
    if (count == 2) return makeLineBspline(points, points + coords, 1, coords, false);
    std::vector<double> tangents(static_cast<size_t>(count) * coords);
    polylineUnitTangents(points, count, coords, tangents.data());
    if (coords == 2) {
        // The fitters are hooks that may be unset, hence the test before each call. The 2-D one
        // receives the whole tolerance array, the 3-D one only its first entry.
        if (!fitPcurveThroughPoints) throwNotBuilt("fitPcurveThroughPoints");
        return fitPcurveThroughPoints(points, tangents.data(), nullptr, count, tolerances, tol);
    }
    if (!interpolateCurveThroughPoints) throwNotBuilt("interpolateCurveThroughPoints");
    return interpolateCurveThroughPoints(points, tangents.data(), count, tolerances[0], nullptr);
}

namespace {

constexpr double kCornerAngle = 0.5235987755982988; // 30 degrees
constexpr int kMaxExtraPoints = 10;

// After compaction only the kept points at the front of `points` count. inputIndex leads from a
// kept point back to its original control point and so to its parameter; lengths[k] is the chord
// from kept point k to k + 1.
struct PolylineFit {
    SpTgeomBSPLcrv& curve;
    bool onlyLines;
    const double* tolerances;
    double samplingLength;
    SpTtolerances& tol;
    int coords;
    std::vector<double> points;
    std::vector<int32_t> inputIndex;
    std::vector<double> lengths;

    const double* point(int k) const { return points.data() + static_cast<size_t>(k) * coords; }
    // Parameter of kept point k: degree-1 control point i lies at knots[i + 1].
    double param(int k) const { return curve.knots()[inputIndex[k] + 1]; }

    // Kept points b..c with extra points on long chords evaluated on the curve.
    std::vector<double> densified(int b, int c) const
    {
        std::vector<double> out;
        for (int k = b; k < c; ++k) {
            out.insert(out.end(), point(k), point(k) + coords);
            // A chord of 35 with a sampling length of 10 gives J = 3, so 3 extra points at quarter
            // steps; a chord of 14 gives 0.9 and none. The minimum is taken before the cast, so a
            // huge ratio cannot overflow the int.
            const double J = lengths[k] / samplingLength - 0.5;
            if (J < 1.0) continue;
            const int extra = static_cast<int>(std::min<double>(kMaxExtraPoints, J));
            const double t0 = param(k), step = (param(k + 1) - t0) / (extra + 1);
            // Points this close in parameter would practically coincide, so the chord keeps only
            // its ends.
            if (step < tol.sameKnotTolerance) continue;
            for (int q = 1; q <= extra; ++q) {
                double P[3];
                curve.evalDerivs(t0 + q * step, 0, P, false, false);
                out.insert(out.end(), P, P + coords);
            }
        }
        out.insert(out.end(), point(c), point(c) + coords);
        return out;
    }

    void appendPiece(int b, int c, SpTrefARRAY<SpTgeomBSPLcrv>& out) const
    {
        SpTgeomBSPLcrv* piece;
        if (c == b + 1) {
            piece = makeLineBspline(point(b), point(c), 1, coords, false);
        } else if (!onlyLines && samplingLength > 0.0) {
            const std::vector<double> dense = densified(b, c);
            piece = fitCurveThroughPolylinePoints(coords, dense.data(), static_cast<int>(dense.size()) / coords,
                                                  tolerances, tol);
        } else {
            piece = fitCurveThroughPolylinePoints(coords, point(b), c - b + 1, tolerances, tol);
        }
        if (!piece) return;
        // Gives the piece the parameter interval it had on the input curve, so that neighbouring
        // pieces meet at the same parameter value.
        piece->reparametrize(param(b), param(c), tol);
        out.append(piece);
    }
};

double topOrOne(const SpTbasicARRAY<double>& stack) { return stack.count > 0 ? stack.items[stack.count - 1] : 1.0; }

} // namespace

void fitPolylinePieces(SpTgeomBSPLcrv& curve, bool onlyLines, const double* tolerances, double samplingLength,
                       SpTtolerances& tol, SpTrefARRAY<SpTgeomBSPLcrv>& out)
{
    const int count = curve.n() + 1;
    if (count <= 2) {
        out.append(new SpTgeomBSPLcrv(curve));
        return;
    }
    double e, d;
    if (onlyLines) {
        e = topOrOne(tol.scaleStack) / 20.0;
        d = tolerances[0];
    } else {
        e = topOrOne(tol.parameterScaleStack) / 20.0;
        const double polygon = controlPolygonLength(curve);
        // Keeps the merging length to a tenth of the polygon, so a short polyline is not swallowed
        // by it: with a scale of 1, e is 0.05, but a polygon of length 0.2 lowers it to 0.02.
        if (polygon > 1e-5 && 0.1 * polygon < e) e = 0.1 * polygon;
        d = std::max(tolerances[0], tolerances[1]);
    }
    PolylineFit fit{curve, onlyLines, tolerances, samplingLength, tol, curve.is2D ? 2 : 3, {}, {}, {}};
    fit.points.resize(static_cast<size_t>(count) * fit.coords);
    for (int i = 0; i < count; ++i) {
        double P[3];
        curve.getControlPoint(i, P);
        std::copy_n(P, fit.coords, fit.points.data() + static_cast<size_t>(i) * fit.coords);
    }
    fit.inputIndex.resize(count);
    fit.lengths.resize(count);
    std::vector<double> directions(static_cast<size_t>(count) * fit.coords);
    SpTbasicARRAY<int32_t> corners;
    // Rewrites fit.points in place and returns how many are left; from here on indices refer to
    // the kept points 0 to m - 1.
    const int m = compactPolylineAndFindCorners(fit.points.data(), count, fit.coords, kCornerAngle, e, 2.0 * d, corners,
                                                fit.inputIndex.data(), fit.lengths.data(), directions.data());
    if (m == 2) {
        fit.appendPiece(0, 1, out);
        return;
    }
    // The last point is added as a closing corner, so the loop also emits the stretch after the
    // last real corner.
    corners.append(m - 1);
    int previous = 0;
    for (int i = 0; i < corners.count; ++i) {
        const int corner = corners.items[i];
        // Skips a corner at the start or a repeated one, which would give a piece without length.
        if (corner <= previous) continue;
        SpTbasicARRAY<int32_t> splits;
        findLongSpanBreaks(fit.lengths.data(), directions.data(), previous, corner, 2.0 * d, splits, fit.coords);
        splits.append(corner);
        int b = previous;
        for (int k = 0; k < splits.count; ++k) {
            // Each piece starts at the point where the one before it ended, so the stretch up to
            // the corner is covered without gaps between the index ranges.
            fit.appendPiece(b, splits.items[k], out);
            b = splits.items[k];
        }
        previous = corner;
    }
}
