// Curve and surface extension and the repair of collapsed end segments.
#include "geometry/CurveExtension.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SubCurves.h"
#include "geometry/SurfaceSides.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Continues clamped B-spline curves and surfaces past their ends and repairs curves whose control
// points pile up. Both extended functions work on a clamped view of the input: extendKnotVector
// adds p knots per extended end, the old control points are copied behind a gap of p, and
// extensionRatios supplies the factors with which extrapolateEndPoints fills the gap. The old
// points must be in place before that last step reads them. extendedAtOpenSides only chooses sides
// and lengths for the surface version. In the repair, removeCollapsedEndSegments relies on
// separateCoincidentControlPoints to spread the points and flag collapsed ends before it cuts
// segments off.
void extendKnotVector(const SpTknotVEC& src, SpTknotVEC& dst, double a, double b, int which)
{
    const int p = src.degree;
    const int last = src.lastIndex();
    const bool atStart = which == 0 || which == 2, atEnd = which == 1 || which == 2;
    dst.degree = p;
    dst.n = src.n + p * (int(atStart) + int(atEnd));
    int k = 0;
    if (atStart) {
        // The second loop starts at index 1, so the old start knot stays p times and the curve
        // still passes through its old end point. With p = 2, knots 0 0 0 1 1 1 and a = 1 the
        // result is -1 -1 -1 0 0 1 1 1, and n goes from 2 to 4.
        for (int i = 0; i <= p; ++i) dst.knots[k++] = src.knots[0] - a;
        for (int i = 1; i <= last; ++i) dst.knots[k++] = src.knots[i];
    } else {
        for (int i = 0; i <= last; ++i) dst.knots[k++] = src.knots[i];
    }
    if (!atEnd) return;
    // The old end knot stays p times, the new end follows p + 1 times.
    k -= p + 1;
    for (int i = 0; i < p; ++i) dst.knots[k++] = src.knots[last];
    for (int i = 0; i <= p; ++i) dst.knots[k++] = src.knots[last] + b;
}

// Measures the extension against the knot spans that reach inward from the end knot. For p = 2,
// knots 0 0 0 1 3 3 3 and length 1, the start gives 1/1 and 1/3, the end 1/2 and 1/3.
void extensionRatios(double length, const SpTknotVEC& kv, int count, bool atEnd, double* out)
{
    const int p = kv.degree, n = kv.n;
    for (int i = 0; i < count; ++i) {
        const double span = atEnd ? kv.knots[n + 1] - kv.knots[n - i] : kv.knots[p + 1 + i] - kv.knots[p];
        out[i] = span > 0.0 ? length / span : 0.0;
    }
}

// Copies the end point and its d inner neighbours into F before writing, and writes only on the
// outer side, so the old points stay as they are and both ends of a line can be done in turn. With
// p = 1, points 0 and 4 and ratio 0.5, F[1][0] is 2 and the new point is 0 - 2 = -2. With order 0
// each new point repeats the end point.
void extrapolateEndPoints(int p, int coords, int d, double* points, int stride, const double* ratios, int lineStride,
                          int lines)
{
    d = std::clamp(d, 0, p);
    // F[k][i]: the scaled k-th differences at the end, F[k][i] = r_i (F[k-1][i+1] - F[k-1][i]).
    std::vector<double> F(static_cast<size_t>(d + 1) * (d + 1) * coords);
    auto at = [&](int k, int i) { return &F[(static_cast<size_t>(k) * (d + 1) + i) * coords]; };
    for (int line = 0; line < lines; ++line) {
        double* base = points + static_cast<ptrdiff_t>(line) * lineStride;
        for (int i = 0; i <= d; ++i) std::copy_n(base + static_cast<ptrdiff_t>(i) * stride, coords, at(0, i));
        for (int k = 1; k <= d; ++k)
            for (int i = 0; i + k <= d; ++i)
                for (int c = 0; c < coords; ++c) at(k, i)[c] = ratios[i] * (at(k - 1, i + 1)[c] - at(k - 1, i)[c]);
        // The new point m is the blossom of the end polynomial at m copies of the far end:
        // sum over j of (-1)^j C(m, j) F[j][0].
        for (int m = 1; m <= p; ++m) {
            double* out = base - static_cast<ptrdiff_t>(m) * stride;
            std::fill_n(out, coords, 0.0);
            double binomial = 1.0;
            for (int j = 0; j <= std::min(m, d); ++j) {
                const double sign = j % 2 == 0 ? 1.0 : -1.0;
                for (int c = 0; c < coords; ++c) out[c] += sign * binomial * at(j, 0)[c];
                // Steps from C(m, j) to C(m, j + 1); m = 2 runs through 1, 2, 1.
                binomial = binomial * (m - j) / (j + 1);
            }
        }
    }
}

namespace {

// Held result of asClamped: the argument itself or a new clamped piece.
template <class T>
struct ClampedView {
    explicit ClampedView(T& object) : original(&object), view(asClamped(object))
    {
        // Only a piece made by asClamped is counted; the input itself stays under its owner's
        // count. The destructor tests the same condition, so each addRef here has one release.
        if (view && view != original) SpTrCOUNT::addRef(view);
    }
    ~ClampedView()
    {
        if (view && view != original) SpTrCOUNT::release(view);
    }
    // A copy would release the piece a second time for a single addRef.
    ClampedView(const ClampedView&) = delete;
    ClampedView& operator=(const ClampedView&) = delete;
    T* original;
    T* view;
};

bool startsAt(int which) { return which == 0 || which == 2; }
bool endsAt(int which) { return which == 1 || which == 2; }

} // namespace

SpTgeomBSPLcrv* extended(SpTgeomBSPLcrv& input, int order, double a, double b, int which)
{
    if (which < 0 || which > 2) return nullptr;
    ClampedView<SpTgeomBSPLcrv> clamped(input);
    if (!clamped.view) return nullptr;
    const SpTgeomBSPLcrv& c = *clamped.view;
    const int p = c.degree();
    const int d = std::clamp(order, 0, p);
    const int added = p * (int(startsAt(which)) + int(endsAt(which)));
    // The form tag survives only at full order, where the new ends carry on the same end
    // polynomials. A lower order can bend away from the old shape, so the result is tagged
    // general.
    auto* out = new SpTgeomBSPLcrv(c.n() + added, p, c.nonRational, c.is2D, nullptr, d == p ? c.form : kFormGeneral);
    extendKnotVector(c.knotVector, out->knotVector, a, b, which);
    // After a start extension the first p points are new, and old point i sits at i + p.
    const int offset = startsAt(which) ? p : 0;
    std::copy_n(c.points, static_cast<size_t>(c.n() + 1) * c.dim, out->controlPoint(offset));
    std::vector<double> ratios(std::max(d, 1));
    if (startsAt(which) && p > 0) {
        extensionRatios(a, c.knotVector, d, false, ratios.data());
        extrapolateEndPoints(p, c.dim, d, out->controlPoint(offset), c.dim, ratios.data(), 0, 1);
    }
    if (endsAt(which) && p > 0) {
        extensionRatios(b, c.knotVector, d, true, ratios.data());
        // The negative stride mirrors the routine: inner neighbours are read at falling indices
        // and the new points land at rising ones. The ratios are taken from the old knots, as at
        // the start.
        extrapolateEndPoints(p, c.dim, d, out->controlPoint(offset + c.n()), -c.dim, ratios.data(), 0, 1);
    }
    return out;
}

SpTgeomBSPLsrf* extended(SpTgeomBSPLsrf& input, int directions, int* orders, const double* starts, const double* ends,
                         const int* which)
{
    if (directions < 0 || directions > 2) return cloneBsplSurface(input);
    ClampedView<SpTgeomBSPLsrf> clamped(input);
    if (!clamped.view) return nullptr;
    SpTgeomBSPLsrf& s = *clamped.view;
    bool extend[2] = {directions == 0 || directions == 2, directions == 1 || directions == 2};
    int n[2], offset[2] = {0, 0};
    bool exactOrders = true;
    for (int d = 0; d < 2; ++d) {
        n[d] = s.n(d);
        // An end code outside 0 to 2 switches the direction off; its knots and point count are
        // then taken over unchanged.
        if (!extend[d] || which[d] < 0 || which[d] > 2) {
            extend[d] = false;
            continue;
        }
        // The clamped order is written back to the caller. One extended direction below its degree
        // is enough to clear exactOrders, which drops the analytic form and, outside the offset
        // hook, the kind tag.
        orders[d] = std::clamp(orders[d], 0, s.degree(d));
        exactOrders = exactOrders && orders[d] == s.degree(d);
        n[d] += s.degree(d) * (int(startsAt(which[d])) + int(endsAt(which[d])));
        if (startsAt(which[d])) offset[d] = s.degree(d);
    }
    // An offset surface is made through the hook so that its offset distance goes along. When no
    // hook is set, the result is a plain B-spline surface of undetermined kind.
    const bool offsetSurface = input.kind() == kSrfOffset && offsetSurfaceHooks.makeSized;
    const int kind = exactOrders ? input.kind() : kSrfUndetermined;
    SpTgeomBSPLsrf* out =
        offsetSurface ? offsetSurfaceHooks.makeSized(n[0], n[1], s.degree(0), s.degree(1), s.nonRational, nullptr, s.uClosed,
                                                     s.vClosed, offsetDistanceOf(input))
                      : new SpTgeomBSPLsrf(n[0], n[1], s.degree(0), s.degree(1), s.nonRational, nullptr, s.uClosed,
                                           s.vClosed, kind == kSrfOffset ? kSrfUndetermined : kind);
    for (int d = 0; d < 2; ++d) {
        if (extend[d]) extendKnotVector(s.knotVec(d), out->knotVec(d), starts[d], ends[d], which[d]);
        else std::copy_n(s.knotVec(d).knots, s.knotVec(d).knotCount(), out->knotVec(d).knots);
    }
    for (int j = 0; j <= s.n(1); ++j)
        std::copy_n(s.netPoint(0, j), static_cast<size_t>(s.n(0) + 1) * s.dim, out->netPoint(offset[0], offset[1] + j));
    const int dim = s.dim;
    // The order matters: u fills the new columns of the old rows first, then v extends old and new
    // columns alike. A 4 x 4 bicubic net extended at all sides becomes 10 x 10: u treats 4 lines,
    // v treats 10.
    for (int d = 0; d < 2; ++d) {
        if (!extend[d]) continue;
        const int p = s.degree(d), o = 1 - d;
        // u: the old rows; v: every column of the new net, so that the corners get both.
        const int lines = d == 0 ? s.n(1) + 1 : out->n(0) + 1;
        const int firstLine = d == 0 ? offset[1] : 0;
        const int stride = out->netStride(d), lineStride = out->netStride(o);
        std::vector<double> ratios(std::max(orders[d], 1));
        auto lineStart = [&](int indexAlong) {
            return d == 0 ? out->netPoint(indexAlong, firstLine) : out->netPoint(firstLine, indexAlong);
        };
        if (startsAt(which[d]) && p > 0) {
            extensionRatios(starts[d], s.knotVec(d), orders[d], false, ratios.data());
            extrapolateEndPoints(p, dim, orders[d], lineStart(offset[d]), stride, ratios.data(), lineStride, lines);
        }
        if (endsAt(which[d]) && p > 0) {
            extensionRatios(ends[d], s.knotVec(d), orders[d], true, ratios.data());
            extrapolateEndPoints(p, dim, orders[d], lineStart(offset[d] + s.n(d)), -stride, ratios.data(), lineStride,
                                 lines);
        }
    }
    // The form is carried over only when the extended directions continue at full degree, and as a
    // clone, so that input and result do not share one object.
    if (exactOrders && input.analyticTried && input.analyticForm)
        out->setAnalyticForm(input.analyticForm->clone(), true);
    return out;
}

SpTgeomBSPLsrf* extendedAtOpenSides(SpTgeomBSPLsrf& surface, double f, SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    const int closed = closedDirections(surface, tol);
    int sides[4];
    uint8_t partly[4];
    const int count = collapsedSides(surface, tol, sides, partly);
    auto collapsed = [&](int side) { return std::find(sides, sides + count, side) != sides + count; };
    // A direction keeps -1, and is not extended, when it is closed or both its sides are
    // collapsed.
    int which[2] = {-1, -1};
    double starts[2] = {0, 0}, ends[2] = {0, 0};
    // Direction u: sides 3 (start) and 1 (end); v: sides 0 and 2.
    const int startSide[2] = {3, 0}, endSide[2] = {1, 2};
    const bool closes[2] = {closed == 1 || closed == 2, closed == 0 || closed == 2};
    for (int d = 0; d < 2; ++d) {
        if (closes[d]) continue;
        // Lengths are in parameter units: f = 0.1 on a range from 0 to 5 adds 0.5 at each chosen
        // end.
        const double length = f * (surface.rangeEnd(d) - surface.rangeStart(d));
        const bool atStart = !collapsed(startSide[d]), atEnd = !collapsed(endSide[d]);
        if (atStart && atEnd) which[d] = 2;
        else if (atStart) which[d] = 0;
        else if (atEnd) which[d] = 1;
        starts[d] = ends[d] = length;
    }
    if (which[0] < 0 && which[1] < 0) return nullptr;
    const int directions = which[0] >= 0 && which[1] >= 0 ? 2 : (which[0] >= 0 ? 0 : 1);
    int orders[2] = {1, 1};
    return extended(surface, directions, orders, starts, ends, which);
}

// ---- end repair ------------------------------------------------------------------------------

namespace {

double squaredGap(const double* a, const double* b, int coords)
{
    double s = 0.0;
    for (int c = 0; c < coords; ++c) s += (a[c] - b[c]) * (a[c] - b[c]);
    return s;
}

// Places points[from + k * step] (k = 1 .. count) along the way from the anchor towards target,
// at 2 t apart, or evenly up to the target when it is nearer than count x 2 t.
void spreadRun(double* points, int stride, int coords, int from, int step, int count, const double* anchor,
               const double* target, double t)
{
    if (count <= 0) return;
    const double gap = std::sqrt(squaredGap(anchor, target, coords));
    // With t = 0.01 and count = 2 the limit is 0.06: a gap of 1 gives steps of 0.02, a gap of 0.03
    // gives 0.01, so the last moved point stops one step short of the target.
    const double spacing = gap < (count + 1) * 2.0 * t ? gap / (count + 1) : 2.0 * t;
    std::vector<double> unit(coords, 0.0);
    if (gap > 0.0)
        for (int c = 0; c < coords; ++c) unit[c] = (target[c] - anchor[c]) / gap;
    const std::vector<double> origin(anchor, anchor + coords);
    for (int k = 1; k <= count; ++k) {
        double* p = points + static_cast<ptrdiff_t>(from + k * step) * stride;
        for (int c = 0; c < coords; ++c) p[c] = origin[c] + k * spacing * unit[c];
    }
}

} // namespace

bool separateCoincidentControlPoints(double t, double* points, int count, int stride, int coords, int segmentSize,
                                     bool* firstRun, bool* lastRun)
{
    *firstRun = *lastRun = false;
    const double t2 = t * t;
    auto P = [&](int i) { return points + static_cast<ptrdiff_t>(i) * stride; };
    bool distinct = false;
    // One point away from P(0) guarantees that the first run ends before count, so a run at either
    // end has a neighbour to spread towards.
    for (int i = 1; i < count && !distinct; ++i) distinct = !(squaredGap(P(0), P(i), coords) < t2);
    if (!distinct) return false;
    // Runs first, then the spreading, so that moved points do not start new runs.
    std::vector<std::pair<int, int>> runs;
    // Points are compared with the first of their run, not with the one before: at 0, 0.6 t and
    // 1.2 t the third point starts a new run.
    for (int i = 0; i < count;) {
        int j = i + 1;
        while (j < count && squaredGap(P(i), P(j), coords) < t2) ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    *firstRun = runs.front().second - runs.front().first >= segmentSize;
    *lastRun = runs.back().second - runs.back().first >= segmentSize;
    for (const auto& [i, j] : runs) {
        const int size = j - i;
        if (size < 2) continue;
        if (i == 0) {
            // The end runs are anchored at the very first and very last point, so the ends of the
            // curve do not move.
            spreadRun(points, stride, coords, 0, 1, size - 1, P(0), P(j), t);
        } else if (j == count) {
            spreadRun(points, stride, coords, count - 1, -1, size - 1, P(count - 1), P(i - 1), t);
        } else {
            // An interior run splits at its middle: each half moves away from it.
            const std::vector<double> centre(P(i), P(i) + coords);
            // A run of 4 starting at i = 5 gives back = 1, ahead = 2 and middle = 6: point 5 moves
            // back, points 7 and 8 move ahead. The centre is a copy because point i itself may be
            // overwritten.
            const int back = (size - 1) / 2, ahead = size - 1 - back;
            const int middle = i + back;
            std::copy(centre.begin(), centre.end(), P(middle));
            spreadRun(points, stride, coords, middle, -1, back, centre.data(), P(i - 1), t);
            spreadRun(points, stride, coords, middle, 1, ahead, centre.data(), P(j), t);
        }
    }
    return true;
}

bool removeCollapsedEndSegments(SpTgeomBSPLcrv& curve, double tolerance, SpTtolerances& tol)
{
    const int p = curve.degree();
    bool firstRun = false, lastRun = false;
    if (!separateCoincidentControlPoints(tolerance, curve.points, curve.n() + 1, curve.dim, curve.dim, p + 1, &firstRun,
                                         &lastRun))
        return false;
    // The points may have moved even when no segment is dropped afterwards.
    curve.clearCaches(true);
    // Read before the knots are cut, since dropping a segment shortens the range.
    const double s = curve.rangeStart(), e = curve.rangeEnd();
    const double knotTol = tol.sameKnotTolerance;
    const int dim = curve.dim;
    std::vector<double> knots(curve.knots(), curve.knots() + curve.knotVector.knotCount());
    std::vector<double> pts(curve.points, curve.points + static_cast<size_t>(curve.n() + 1) * dim);
    int n = curve.n();
    bool removed = false;
    auto equalRun = [&](int from, int to) {
        for (int k = from; k < to; ++k)
            if (std::fabs(knots[k + 1] - knots[k]) > knotTol) return false;
        return true;
    };
    // A segment goes only when another one stays.
    if (firstRun && p > 0 && n >= 2 * p && equalRun(p + 1, 2 * p)) {
        // Point p is the joint between the first two segments, because equalRun found the first
        // interior knot p times. Giving it the old first point keeps the curve's start in place.
        std::copy_n(pts.begin(), dim, pts.begin() + static_cast<ptrdiff_t>(p) * dim);
        pts.erase(pts.begin(), pts.begin() + static_cast<ptrdiff_t>(p) * dim);
        knots.erase(knots.begin(), knots.begin() + p);
        // Restores the clamped start: with p = 2, 0 0 0 1 1 2 2 2 is cut to 0 1 1 2 2 2 and
        // becomes 1 1 1 2 2 2.
        knots[0] = knots[1];
        n -= p;
        removed = true;
    }
    // Uses the n left by the first cut, so of two collapsed segments only one can go.
    if (lastRun && p > 0 && n >= 2 * p && equalRun(n - p + 1, n)) {
        std::copy_n(pts.end() - dim, dim, pts.begin() + static_cast<ptrdiff_t>(n - p) * dim);
        pts.resize(static_cast<size_t>(n - p + 1) * dim);
        knots.resize(static_cast<size_t>(n + 2));
        // The same at the end: 0 0 0 1 1 2 2 2 is cut to 0 0 0 1 1 2 and becomes 0 0 0 1 1 1.
        knots[n + 1] = knots[n];
        n -= p;
        removed = true;
    }
    if (!removed) return true;
    // The block only shrinks: knots, then the points right behind them.
    double* block = curve.knotVector.knots;
    std::copy(knots.begin(), knots.end(), block);
    curve.knotVector.n = n;
    // Fewer knots move the start of the points forward in the block, so the pointer must be set
    // anew before the copy.
    curve.points = block + knots.size();
    std::memmove(curve.points, pts.data(), pts.size() * sizeof(double));
    curve.knotVector.spanHint = 0;
    curve.clearBreakpoints();
    curve.clearCaches(true);
    // Stretches the remaining knots back over the range read at the start; in the example above 1
    // to 2 becomes 0 to 2 again.
    curve.reparametrize(s, e, tol);
    return true;
}
