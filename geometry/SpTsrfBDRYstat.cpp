// Boundary status of B-spline surfaces: the classification of the four sides and the pole, seam
// and snapping queries that closest-point searches and marching ask near such sides.
#include "geometry/SpTsrfBDRYstat.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SharedCaches.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceSides.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Side i runs along u (direction 0) when even, along v when odd.
int sideDirection(int side) { return side % 2 == 0 ? 0 : 1; }

// The Cartesian points of side i's control line: row 0, column nU, row nV, column 0.
std::vector<double> sideLine(const SpTgeomBSPLsrf& s, int side)
{
    // Points run with growing u or v on each side, so side 2 runs the same way as side 0 and side
    // 3 the same way as side 1; they do not follow the boundary round. Chord k between points k
    // and k + 1 can therefore be matched directly with the knot vector of the side's direction.
    const int d = sideDirection(side);
    const int count = s.n(d) + 1;
    std::vector<double> pts(static_cast<size_t>(count) * 3);
    for (int k = 0; k < count; ++k) {
        if (side == 0) s.getControlPoint(k, 0, &pts[3 * k]);
        else if (side == 1) s.getControlPoint(s.n(0), k, &pts[3 * k]);
        else if (side == 2) s.getControlPoint(k, s.n(1), &pts[3 * k]);
        else s.getControlPoint(0, k, &pts[3 * k]);
    }
    return pts;
}

std::vector<double> chordsOf(const std::vector<double>& pts)
{
    const size_t count = pts.size() / 3;
    // The guard keeps the unsigned subtraction from wrapping when no points come in; a single
    // point gives an empty list too.
    std::vector<double> chords(count > 0 ? count - 1 : 0);
    for (size_t k = 0; k + 1 < count; ++k) chords[k] = std::sqrt(distanceSquared(&pts[3 * k], &pts[3 * k + 3], 3));
    return chords;
}

// Polygon length of the net line along direction d at index `at` of the other direction.
double netLineLength(const SpTgeomBSPLsrf& s, int d, int at)
{
    double length = 0.0, prev[3], cur[3];
    for (int k = 0; k <= s.n(d); ++k) {
        if (d == 0) s.getControlPoint(k, at, cur);
        else s.getControlPoint(at, k, cur);
        if (k > 0) length += std::sqrt(distanceSquared(prev, cur, 3));
        std::copy_n(cur, 3, prev);
    }
    return length;
}

bool formCanHavePoles(const SpTanalySRF* form)
{
    // Without a form the answer is no, and the constructor then goes by the surface kind alone.
    if (!form) return false;
    if (form->type == kAnalySphere || form->type == kAnalyCirCone || form->type == kAnalyEllCone) return true;
    if (form->type != kAnalyTorus) return false;
    const auto* torus = static_cast<const SpTtorus*>(form);
    // The tube reaches the axis once the minor radius is at least as large as the major one: major
    // 2 with minor 3 has poles, major 3 with minor 2 has none. The sign of the major radius does
    // not matter.
    return std::fabs(torus->majorRadius) <= torus->minorRadius;
}

// Top of the scale stack, 1 when the caller pushed none.
double scaleTop(const SpTtolerances& tol) { return tol.scaleStack.count > 0 ? tol.currentScale() : 1.0; }
// The fallback is relative, so callers multiply it by a scale: boundaryStatus by the model scale,
// snapParamsToRange by the parameter scale.
double accuracyTop(const SpTtolerances& tol) { return tol.accuracyStack.count > 0 ? tol.currentAccuracy() : 8e-5; }

void pointAt(SpTgeomBSPLsrf& s, double u, double v, double* out) { s.evalDerivs(u, v, 0, out, nullptr, false); }

// The surface point with the parameter across the side moved onto it.
void movedOntoSide(const SpTgeomBSPLsrf& s, int side, const double* uv, double* moved)
{
    // The parameter along the side is kept, so the result is the foot in parameter space, which
    // need not be the side's closest point in space.
    moved[0] = uv[0];
    moved[1] = uv[1];
    if (side == 0) moved[1] = s.rangeStart(1);
    else if (side == 1) moved[0] = s.rangeEnd(0);
    else if (side == 2) moved[1] = s.rangeEnd(1);
    else moved[0] = s.rangeStart(0);
}

} // namespace

// ---- the record ------------------------------------------------------------------------------

SpTsrfBDRYstat::SpTsrfBDRYstat(const SpTsrfBDRYstat& other)
    : SpTrCOUNT(other), tolerance(other.tolerance), planar(other.planar), anySpecial(other.anySpecial)
{
    // The lists are duplicated because each record deletes its own; a side without listed spans
    // keeps the null pointer from the member initialiser.
    for (int i = 0; i < 4; ++i) {
        sideStatus[i] = other.sideStatus[i];
        spanCount[i] = other.spanCount[i];
        if (other.spanList[i] && other.spanCount[i] > 0) {
            spanList[i] = new int32_t[other.spanCount[i]];
            std::copy_n(other.spanList[i], other.spanCount[i], spanList[i]);
        }
    }
}

SpTsrfBDRYstat::~SpTsrfBDRYstat()
{
    for (int32_t*& list : spanList) {
        delete[] list;
        list = nullptr;
    }
}

SpTsrfBDRYstat::SpTsrfBDRYstat(SpTgeomBSPLsrf& s, double e, SpTtolerances& tol) : tolerance(e)
{
    const SpTanalySRF* form = s.analyticForm;
    // A plane returns before its sides are looked at: all four stay ordinary and the surface's
    // cached lengths are left as they were.
    if (form && form->type == kAnalyPlane) {
        planar = 1;
        return;
    }
    const int kind = s.kind();
    const bool analyticKind = kind == kSrfCylinder || kind == kSrfCone || kind == kSrfSphere || kind == kSrfTorus ||
                              kind == kSrfRevolution || kind == kSrfEllipticCone;
    if (!form && !analyticKind) planar = isFlatBilinearPatch(s, e);

    // -1 means not measured. It loses to any real length in the maxima below and is still
    // negative, hence still unset, if it ends up in the cached lengths.
    double length[4] = {-1, -1, -1, -1};
    double width[2] = {-1, -1};
    bool widthKept[2] = {false, false};
    // Cylinders and tabulated cylinders are left out unless their form allows a pole. Their sides
    // can still become closed below, but not collapsed.
    const bool examine = formCanHavePoles(form) || (kind != kSrfCylinder && kind != kSrfTabulatedCylinder);
    if (examine) {
        for (int i = 0; i < 4; ++i) {
            const std::vector<double> chords = chordsOf(sideLine(s, i));
            int* spans = nullptr;
            double total = 0.0;
            const int k = findCollapsedSpans(e, chords.data(), static_cast<int>(chords.size()) + 1,
                                             s.knotVec(sideDirection(i)), &spans, &total);
            length[i] = total;
            // A positive count hands the array over to this record; for 0 and -1 spans is null, so
            // nothing is left to free. The test on total catches a side that is short as a whole
            // although no span was listed.
            if (k > 0) {
                sideStatus[i] = kSidePartlyCollapsed;
                spanCount[i] = k;
                spanList[i] = spans;
            } else if (k < 0 || total <= e) {
                sideStatus[i] = kSideCollapsed;
            }
        }
        // A side that only looks short against the tolerance is not collapsed when the surface is
        // narrow across it too.
        for (int i = 0; i < 4; ++i) {
            if (!isCollapsed(i)) continue;
            const int along = sideDirection(i), o = 1 - along;
            const int m = s.n(o);
            // w becomes the longest measured net line that runs the same way as side i: the
            // opposite side and, where the net has inner lines, one or two of those.
            double w = length[(i + 2) % 4];
            if (m == 2) w = std::max(w, netLineLength(s, along, 1));
            else if (m > 2)
                for (int j = 1; j <= 2; ++j) w = std::max(w, netLineLength(s, along, static_cast<int>(j * m / 3.0 + 0.0001)));
            // A side 0.001 long stays collapsed when w is 1, where the limit is 0.01, but becomes
            // ordinary when w is 0.05, where the limit is 0.0005. If w is 0, any length above 0
            // makes it ordinary.
            if (length[i] > 0.01 * w) {
                sideStatus[i] = kSideOrdinary;
                spanCount[i] = 0;
                // The pointer is nulled together with the count, or the destructor would delete
                // the list a second time.
                delete[] spanList[i];
                spanList[i] = nullptr;
            }
            width[along] = std::max(width[along], w);
            widthKept[along] = true;
        }
    }
    for (int d = 0; d < 2; ++d) {
        const int a = d == 0 ? 0 : 1, b = a + 2;
        // Sides 0 and 2 form one pair, 1 and 3 the other, and both members get the status
        // together. Queries rely on this and read just one side of a pair. A collapsed or partly
        // collapsed member rules its pair out.
        if (sideStatus[a] == kSideOrdinary && sideStatus[b] == kSideOrdinary && s.isClosedInDirection(d, e))
            sideStatus[a] = sideStatus[b] = kSideClosed;
    }
    anySpecial = sideStatus[0] || sideStatus[1] || sideStatus[2] || sideStatus[3];

    double* lengths[2] = {&s.uLength, &s.vLength};
    const double sideLengths[2] = {std::max(length[0], length[2]), std::max(length[3], length[1])};
    for (int d = 0; d < 2; ++d) {
        // Other threads may fill the same cached length (directionLength): the first value stays.
        std::atomic_ref<double> cached(*lengths[d]);
        if (cached.load(std::memory_order_relaxed) >= 0.0) continue;
        double value = sideLengths[d];
        const int o = 1 - d;
        // The lines already measured for a collapsed side stand in for the middle net line, which
        // is walked otherwise if inner lines exist.
        if (widthKept[d]) value = std::max(value, width[d]);
        else if (s.n(o) > 1) value = std::max(value, netLineLength(s, d, s.n(o) / 2));
        double unset = -1.0;
        // The weak exchange can fail without another writer, so it is repeated while the value
        // read back is still negative. Reading back zero or more means that another thread was
        // first, and its value is kept.
        while (unset < 0.0 && !cached.compare_exchange_weak(unset, value, std::memory_order_relaxed)) {
        }
    }
}

// ---- collapsed spans -------------------------------------------------------------------------

int findCollapsedSpans(double e, const double* chords, int pointCount, SpTknotVEC& kv, int** spans, double* total)
{
    *spans = nullptr;
    *total = 0.0;
    // breakpointCount is used right below and must be up to date. One less than this count is the
    // number of non-empty spans, against which the result -1 is decided.
    ensureBreakpoints(kv);
    const int room = std::max(kv.breakpointCount, 1);
    std::unique_ptr<int32_t[]> list(new int32_t[room]);
    int listed = 0;
    const int p = kv.degree;
    const double knotTol = toleranceSettings.sameKnotTolerance;
    // run counts neighbouring points that coincide, the current one included. A span is constant
    // when its p + 1 points do: with degree 3, chords 0, 1 and 2 below e bring run to 4 at k = 2,
    // and span 3, from knots[3] to knots[4], is listed.
    int run = 1;
    for (int k = 0; k + 1 < pointCount; ++k) {
        *total += chords[k];
        // Written as a negation so that a NaN chord breaks the run just as a long one does.
        if (!(chords[k] < e)) {
            run = 1;
            continue;
        }
        if (++run < p + 1) continue;
        const int span = k + 1;
        // Spans beyond the knots (a degree-0 line has no p + 1 run of chords) are not listed.
        if (span + 1 <= kv.lastIndex() && kv.knots[span + 1] - kv.knots[span] >= knotTol && listed < room)
            list[listed++] = span;
        // Neighbouring spans share p control points, so one more short chord is enough to complete
        // the next span.
        run = p;
    }
    // This must come before the next test: with a single breakpoint, nothing listed would equal
    // breakpointCount - 1 and pass for a wholly collapsed line.
    if (listed == 0) return 0;
    // The list is freed on this return and *spans stays null. The caller receives an array to
    // delete[] just when the result is positive.
    if (listed == kv.breakpointCount - 1) return -1;
    *spans = list.release();
    return listed;
}

int collapsedSpans(SpTgeomBSPLcrv& curve, double e, int** spans)
{
    // Point 0 is read without a test, so the curve must have at least one control point. The
    // chords are Cartesian, so weights do not stretch them.
    const int count = curve.n() + 1;
    std::vector<double> chords(count > 1 ? count - 1 : 0);
    double prev[3], cur[3];
    curve.getControlPoint(0, prev);
    for (int k = 1; k < count; ++k) {
        curve.getControlPoint(k, cur);
        chords[k - 1] = std::sqrt(distanceSquared(prev, cur, 3));
        std::copy_n(cur, 3, prev);
    }
    double total = 0.0;
    return findCollapsedSpans(e, chords.data(), count, curve.knotVector, spans, &total);
}

// ---- cached getter and simple queries --------------------------------------------------------

SpTsrfBDRYstat* boundaryStatus(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    // A status that is already there is returned whatever tol holds now, so the accuracy in force
    // at the first call decides the classification.
    if (SpTsrfBDRYstat* ready = loadSharedCache(surface.boundaryStatus)) return ready;
    const double extent = surface.largestExtent();
    return sharedCacheOnce(surface.boundaryStatus, &surface, [&] {
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(std::max(tol.computationalAccuracy, extent));
        // With accuracy 8e-5 a current scale of 100 gives e = 0.008, while a scale of 0.001 would
        // give 8e-8 and is raised to 1e-6.
        const double e = std::max(1e-6, accuracyTop(tol) * tol.currentScale());
        return new SpTsrfBDRYstat(surface, e, tol);
    });
}

int closedDirections(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const SpTsrfBDRYstat* st = boundaryStatus(surface, tol);
    const bool acrossU = st->sideStatus[3] == kSideClosed, acrossV = st->sideStatus[0] == kSideClosed;
    if (acrossU && acrossV) return 2;
    if (acrossU) return 1;
    return acrossV ? 0 : -1;
}

bool isSideCollapsed(SpTgeomBSPLsrf& surface, int side, SpTtolerances& tol, bool* partly)
{
    // The result is true for a partly collapsed side as well; *partly tells the two cases apart
    // and must not be null.
    const SpTsrfBDRYstat* st = boundaryStatus(surface, tol);
    *partly = st->sideStatus[side] == kSidePartlyCollapsed;
    return st->isCollapsed(side);
}

int collapsedSideNearPoint(SpTgeomBSPLsrf& surface, const double* X, double* sideParam, double e,
                           SpTtolerances& tol)
{
    const SpTsrfBDRYstat* st = boundaryStatus(surface, tol);
    const double e2 = e * e;
    auto near = [&](int uEnd, int vEnd) {
        double c[3];
        surface.cornerPoint(uEnd, vEnd, c);
        return distanceSquared(c, X, 3) <= e2;
    };
    // Each side ends at corner (0, 0) or (1, 1), so one of these plus one neighbouring corner
    // names the side: (0, 0) with (1, 0) is side 0, (1, 1) with (1, 0) is side 1. *sideParam is
    // written just on a match.
    if (near(0, 0)) {
        if (near(1, 0) && st->isCollapsed(0)) {
            *sideParam = surface.rangeStart(1);
            return 0;
        }
        if (near(0, 1) && st->isCollapsed(3)) {
            *sideParam = surface.rangeStart(0);
            return 3;
        }
    } else if (near(1, 1)) {
        if (near(1, 0) && st->isCollapsed(1)) {
            *sideParam = surface.rangeEnd(0);
            return 1;
        }
        if (near(0, 1) && st->isCollapsed(2)) {
            *sideParam = surface.rangeEnd(1);
            return 2;
        }
    }
    return -1;
}

void sidePoleEstimate(SpTgeomBSPLsrf& s, int side, double* point, double* radius)
{
    // Corners i and i + 1 end side i.
    static const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    double A[3], B[3], M[3], uv[2];
    const int* ca = corner[side];
    const int* cb = corner[(side + 1) % 4];
    s.cornerPoint(ca[0], ca[1], A);
    s.cornerPoint(cb[0], cb[1], B);
    const double mid[2] = {0.5 * (s.rangeStart(0) + s.rangeEnd(0)), 0.5 * (s.rangeStart(1) + s.rangeEnd(1))};
    movedOntoSide(s, side, mid, uv);
    pointAt(s, uv[0], uv[1], M);
    // The middle sample weighs as much as both ends together. With A and B at x = 0 and M at x = 4
    // the point is x = 2 and the radius 2; where the three samples agree, the radius is 0.
    for (int c = 0; c < 3; ++c) point[c] = (2.0 * M[c] + A[c] + B[c]) / 4.0;
    *radius = std::sqrt(std::max({distanceSquared(point, M, 3), distanceSquared(point, A, 3), distanceSquared(point, B, 3)}));
}

bool isWhollyClosedAnalyticKind(SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    const int kind = surface.kind();
    if (kind != kSrfSphere && kind != kSrfTorus && kind != kSrfRevolution) return false;
    const SpTsrfBDRYstat* st = boundaryStatus(surface, tol);
    if (!st->anySpecial) return false;
    if (kind == kSrfTorus && st->sideStatus[0] == kSideClosed && st->sideStatus[3] == kSideClosed) return true;
    // A spindle torus's part on one side of the axis closes at its poles, as a sphere does.
    for (int i = 0; i < 4; ++i)
        if (st->sideStatus[i] == kSideOrdinary || st->sideStatus[i] == kSidePartlyCollapsed) return false;
    // Each side is now known to be closed or collapsed over its whole length.
    return true;
}

// ---- poles and seams -------------------------------------------------------------------------

namespace {

// Score of a partly collapsed side for a point at uv (surface point X) moving along d.
double partlyCollapsedScore(SpTgeomBSPLsrf& s, const SpTsrfBDRYstat& st, int side, const double* uv, const double* X,
                            const double* d, double t2)
{
    const int along = sideDirection(side), across = 1 - along;
    const double fixed = (side == 0 || side == 3) ? s.rangeStart(across) : s.rangeEnd(across);
    const double acrossRange = s.rangeEnd(across) - s.rangeStart(across);
    // -1 means no score. The point must lie within 30 percent of the range from the side: for side
    // 0 and v from 0 to 10, v up to 3 passes.
    if (!(std::fabs(uv[across] - fixed) <= 0.3 * acrossRange)) return -1.0;
    const double margin = 0.001 * (s.rangeEnd(along) - s.rangeStart(along));
    const double* knots = s.knotVec(along).knots;
    for (int k = 0; k < st.spanCount[side]; ++k) {
        const int span = st.spanList[side][k];
        // The first listed span that holds the point, widened by 0.1 percent of the range, decides
        // alone, because what follows in the loop body returns in each case.
        if (uv[along] < knots[span] - margin || uv[along] > knots[span + 1] + margin) continue;
        double at[2], Q[3];
        at[along] = knots[span];
        at[across] = fixed;
        pointAt(s, at[0], at[1], Q);
        if (!(distanceSquared(X, Q, 3) < t2)) return -1.0;
        const double component = std::fabs(d[across]);
        // 0.707 is about the cosine of 45 degrees: a motion that runs more along the side than
        // across it is turned down when the collapsed spans reach a corner.
        if (component < 0.707 && collapsedSpansReachCorner(side, along, k, st, s)) return -1.0;
        // The caller accepts scores above zero, so a motion exactly along the side gets a tiny one
        // instead of being dropped.
        return component == 0.0 ? 1e-5 : component;
    }
    return -1.0;
}

} // namespace

int findNearbyPoleOrSeam(SpTgeomBSPLsrf& s, const double* uv, double* d, const double* tols, int* secondSide,
                         SpTtolerances& tol, bool seamOnly)
{
    *secondSide = -1;
    const SpTsrfBDRYstat* st = boundaryStatus(s, tol);
    if (!st->anySpecial) return -1;
    bool collapsed = false;
    for (int i = 0; i < 4; ++i) collapsed = collapsed || st->isCollapsed(i);
    const bool closedV = st->sideStatus[2] == kSideClosed, closedU = st->sideStatus[3] == kSideClosed;
    if (!collapsed && !closedU && !closedV) return -1;
    double X[3];
    pointAt(s, uv[0], uv[1], X);

    if (!seamOnly && collapsed) {
        // This changes the caller's array, and just on this branch: with seamOnly set or no
        // collapsed side, d stays as it came.
        normalizeVector(d, d, 2);
        // The two tolerances are blended by direction. With tols 0.01 and 0.02, d = (1, 0) allows
        // a distance of 0.01, and d = (0.6, 0.8) about 0.017.
        const double t2 = (d[0] * tols[0]) * (d[0] * tols[0]) + (d[1] * tols[1]) * (d[1] * tols[1]);
        int best = -1;
        double bestScore = 0.0;
        for (int i = 0; i < 4; ++i) {
            double score = -1.0;
            if (st->sideStatus[i] == kSideCollapsed) {
                double pole[3], radius = 0.0;
                sidePoleEstimate(s, i, pole, &radius);
                const double g2 = distanceSquared(X, pole, 3);
                // A side that shrinks imperfectly still attracts points within about 2.45 times
                // its radius, the root of 6. The score is the share of the motion across the side,
                // so a motion parallel to it scores 0 and is passed over.
                if (g2 <= t2 || g2 <= 6.0 * radius * radius) score = std::fabs(i % 2 == 0 ? d[1] : d[0]);
            } else if (st->sideStatus[i] == kSidePartlyCollapsed) {
                score = partlyCollapsedScore(s, *st, i, uv, X, d, t2);
            }
            if (score > 0.0 && score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        if (best >= 0) {
            // A point near a pole may also lie beside the seam that runs into it. The closed side
            // whose strip, 0.2 percent of the range wide, holds the point is then reported as the
            // second one.
            if (closedV && !closedU) {
                const double margin = 0.002 * (s.rangeEnd(1) - s.rangeStart(1));
                if (uv[1] - s.rangeStart(1) <= margin) *secondSide = 0;
                else if (s.rangeEnd(1) - uv[1] <= margin) *secondSide = 2;
            } else if (closedU && !closedV) {
                const double margin = 0.002 * (s.rangeEnd(0) - s.rangeStart(0));
                if (uv[0] - s.rangeStart(0) <= margin) *secondSide = 3;
                else if (s.rangeEnd(0) - uv[0] <= margin) *secondSide = 1;
            }
            return best;
        }
    }
    if (!closedU && !closedV) return -1;
    int result = -1;
    const double midU = 0.5 * (s.rangeStart(0) + s.rangeEnd(0)), midV = 0.5 * (s.rangeStart(1) + s.rangeEnd(1));
    // Both sides of a closed pair give nearly the same surface point, so distance cannot tell them
    // apart; the half of the range holding uv does. Exactly in the middle neither side is taken.
    const bool inHalf[4] = {uv[1] < midV, uv[0] > midU, uv[1] > midV, uv[0] < midU};
    for (int i = 0; i < 4; ++i) {
        if (st->sideStatus[i] != kSideClosed || !inHalf[i]) continue;
        double moved[2], Q[3];
        movedOntoSide(s, i, uv, moved);
        pointAt(s, moved[0], moved[1], Q);
        const double limit = i % 2 == 0 ? tols[1] : tols[0];
        if (!(std::sqrt(distanceSquared(X, Q, 3)) <= limit)) continue;
        // Near the start of u and v on a surface closed both ways, side 0 is returned and side 3
        // goes into *secondSide.
        if (result < 0) result = i;
        else if (*secondSide < 0) *secondSide = i;
    }
    return result;
}

// ---- snapping --------------------------------------------------------------------------------

void snapParamsToRange(SpTgeomBSPLsrf& s, double* uv, SpTtolerances& tol)
{
    for (int d = 0; d < 2; ++d) {
        const double a = s.rangeStart(d), b = s.rangeEnd(d);
        SpTtolBRACKET bracket(tol);
        bracket.pushParameterScale(b - a);
        const double e = accuracyTop(tol) * tol.currentParameterScale();
        // Values outside the range satisfy these tests too, so this also clamps. With accuracy
        // 8e-5 and a parameter scale of 10, e is 0.0008.
        if (uv[d] - a <= e) uv[d] = a;
        else if (uv[d] >= b - e) uv[d] = b;
    }
}

namespace {

constexpr double kNoTolerance = 1.7976931348623158e307;
// 1 - cos(7.08 degrees): a motion this close to the seam's direction runs along it.
constexpr double kAlongSeam = 0.007615435494667714;

double snapTolerance(double g, const SpTtolerances& tol)
{
    // A missing tolerance is replaced by one that follows the scale and is at least 1e-4; a given
    // one is just kept from falling below 1e-6.
    if (g > kNoTolerance) return std::max(1e-4, 10.0 * tol.samePointTolerance * scaleTop(tol));
    return std::max(g, 1e-6);
}

// Cosine between the unit direction and the derivative along the seam of the side at uv
// (moved onto it); 2 when either has no length. Evaluated from the left along the seam when
// leftAlong is set.
double cosineAlongSeam(SpTgeomBSPLsrf& s, int side, const double* moved, const double* D, bool leftAlong)
{
    const int along = sideDirection(side) == 0 ? 0 : 1;
    uint8_t bias[2] = {0, 0};
    bias[along] = leftAlong ? 1 : 0;
    double out[9];
    s.evalDerivs(moved[0], moved[1], 1, out, bias, false);
    // The point, the u derivative and the v derivative follow each other in threes.
    const double* tangent = along == 0 ? out + 3 : out + 6;
    double a[3], b[3];
    if (normalizeVector(a, D, 3) != 1 || normalizeVector(b, tangent, 3) != 1) return 2.0;
    return dotProduct(a, b, 3);
}

// The parameter end that a motion parallel to the seam of `side` takes: on a u seam umax when
// the motion runs with v, on a v seam vmin when it runs with u.
double endForSeamMotion(const SpTgeomBSPLsrf& s, int side, double cosine)
{
    // The chosen end keeps the surface's parameter region on the left of the motion: going up in v
    // along a u seam, smaller u lies to the left, so the motion belongs to the end of u. Reversing
    // the motion swaps the end.
    if (side % 2 == 1) return cosine > 0.0 ? s.rangeEnd(0) : s.rangeStart(0);
    return cosine > 0.0 ? s.rangeStart(1) : s.rangeEnd(1);
}

// The side's parameter value after a motion along D: the end, or NaN when not parallel.
double seamEndForDirection(SpTgeomBSPLsrf& s, int side, const double* moved, const double* D)
{
    const int along = sideDirection(side);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const double cosine = cosineAlongSeam(s, side, moved, D, attempt == 1);
        if (cosine <= 1.0 && 1.0 - std::fabs(cosine) < kAlongSeam) return endForSeamMotion(s, side, cosine);
        SpTknotVEC& kv = s.knotVec(along);
        // The tangent can jump at a knot whose multiplicity equals the degree, so there the
        // left-hand derivative gets a second try. Elsewhere it would repeat the first answer.
        if (attempt == 0 && interiorKnotMultiplicity(kv, moved[along], true) != kv.degree) break;
    }
    return std::nan("");
}

// Common walk of both snapping forms: for each direction near an end, the side, its end value,
// and the parameters moved onto it.
template <class Visit>
void forSidesNearParams(SpTgeomBSPLsrf& s, const double* uv, Visit visit)
{
    for (int d = 0; d < 2; ++d) {
        const double a = s.rangeStart(d), b = s.rangeEnd(d);
        const double range = b - a;
        // An end is considered when uv lies within 10 percent of the range from it. The direction
        // u is visited first, so the visit for v already sees a u that was snapped.
        if (!(uv[d] - a <= 0.1 * range || b - uv[d] <= 0.1 * range)) continue;
        const bool far = uv[d] > 0.5 * (a + b);
        const int side = d == 0 ? (far ? 1 : 3) : (far ? 2 : 0);
        visit(d, side, far ? b : a);
    }
}

} // namespace

void snapUvAtSides(SpTgeomBSPLsrf& s, const double* X, double* uv, const double* D, bool useDirection, double g,
                   SpTtolerances& tol)
{
    snapParamsToRange(s, uv, tol);
    const SpTsrfBDRYstat* st = boundaryStatus(s, tol);
    if (!st->anySpecial) return;
    g = snapTolerance(g, tol);
    forSidesNearParams(s, uv, [&](int d, int side, double endValue) {
        if (st->sideStatus[side] == kSideCollapsed && !useDirection) {
            double pole[3], radius = 0.0;
            sidePoleEstimate(s, side, pole, &radius);
            const double g2 = distanceSquared(X, pole, 3);
            // At a pole the parameter across the side moves to the end, while the one along it is
            // left alone, since it has no effect on the point there.
            if (g2 < g * g || g2 < 6.0 * radius * radius) uv[d] = endValue;
        } else if (st->sideStatus[side] == kSideClosed) {
            double moved[2], S[3];
            movedOntoSide(s, side, uv, moved);
            pointAt(s, moved[0], moved[1], S);
            if (!(distanceSquared(X, S, 3) <= g * g)) return;
            if (!useDirection || !D) {
                uv[d] = endValue;
                return;
            }
            // The direction of travel picks the end, which may be the one opposite to the nearer
            // endValue. A motion that crosses the seam gives NaN and leaves uv as it is.
            const double end = seamEndForDirection(s, side, moved, D);
            if (!std::isnan(end)) uv[d] = end;
        }
    });
}

void snapUvAtSidesWithRef(SpTgeomBSPLsrf& s, const double* ref, const double* D, const double* X, double* uv,
                          double g, SpTtolerances& tol)
{
    snapParamsToRange(s, uv, tol);
    const SpTsrfBDRYstat* st = boundaryStatus(s, tol);
    if (!st->anySpecial) return;
    g = snapTolerance(g, tol);
    forSidesNearParams(s, uv, [&](int d, int side, double endValue) {
        const double a = s.rangeStart(d), b = s.rangeEnd(d);
        const double refEnd = ref[d] > 0.5 * (a + b) ? b : a;
        if (st->sideStatus[side] == kSideCollapsed) {
            double pole[3], radius = 0.0;
            sidePoleEstimate(s, side, pole, &radius);
            const double g2 = distanceSquared(X, pole, 3);
            if (g2 < g * g || g2 < 6.0 * radius * radius) uv[d] = endValue;
        } else if (st->sideStatus[side] == kSideClosed) {
            // Such a gap means that ref and uv lie on opposite sides of the seam, so uv jumps to
            // the end beside ref without a distance test. On 0 to 1, ref 0.05 and uv 0.95 differ
            // by 0.9, and uv becomes 0.
            if (std::fabs(ref[d] - uv[d]) > 0.6 * (b - a)) {
                uv[d] = refEnd;
                return;
            }
            double moved[2], S[3];
            movedOntoSide(s, side, uv, moved);
            pointAt(s, moved[0], moved[1], S);
            if (!(distanceSquared(X, S, 3) <= g * g)) return;
            if (!D) {
                uv[d] = endValue;
                return;
            }
            // Here the direction just confirms that the motion runs along the seam; which end is
            // taken comes from ref.
            if (!std::isnan(seamEndForDirection(s, side, moved, D))) uv[d] = refEnd;
        }
    });
}
