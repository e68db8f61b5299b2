// Cutting curves and surfaces to parameter intervals by knot insertion, seam-wrapping pieces,
// clamped forms, local pieces and trimming between two points.
#include "geometry/SubCurves.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveLength.h"
#include "geometry/NotBuilt.h"
#include "geometry/SendingSystem.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Seam snapping of the wrapping piece, in parameter units.
constexpr double kWrapSnap = 2e-5;

// ---- locating an interval ------------------------------------------------------------------

struct Located {
    // a and b are the interval ends after snapping; ma and mb count the source knots clustered at
    // each, 0 where an end falls between knots.
    double a = 0.0, b = 0.0;
    int ma = 0, mb = 0;
    int start = 0;     // index of the first knot after a's cluster
    int lastIndex = 0; // n of the piece
};

// Snaps a and b to the knots within min(10 tolK, 1 % of the range) and counts what lies between.
Located locateRangeInKnots(const SpTknotVEC& kv, double a, double b, double tolK)
{
    // The cap at 1 percent keeps a very short knot range from having distinct knots merged into
    // one cluster.
    const double tol = std::min(10.0 * tolK, 0.01 * (kv.rangeEnd() - kv.rangeStart()));
    const double* k = kv.knots;
    const int last = kv.lastIndex();
    Located L;
    L.a = a;
    L.b = b;
    int i = 0;
    while (i <= last && k[i] < a - tol) ++i;
    // The first knot of the cluster gives the end its value; later members just add to the
    // multiplicity.
    for (; i <= last && k[i] < a + tol; ++i)
        if (L.ma++ == 0) L.a = k[i];
    L.start = i;
    int r = 0;
    for (; i <= last && k[i] < b - tol; ++i) ++r;
    for (; i <= last && k[i] < b + tol; ++i)
        if (L.mb++ == 0) L.b = k[i];
    // Degree 3, knots 0 0 0 0 1 2 3 3 3 3, a = 0.5 and b = 2 give ma = 0, start = 4, one knot in
    // between and mb = 1, so lastIndex = 1 + 3 = 4: five points once both ends are clamped.
    L.lastIndex = r + kv.degree;
    return L;
}

// ---- knot insertion on one line of points --------------------------------------------------

struct Line {
    std::vector<double> knots;
    std::vector<double> points;
    int dpp = 3;
    int count() const { return static_cast<int>(points.size()) / dpp; }
    double* point(int i) { return points.data() + static_cast<size_t>(i) * dpp; }
};

// Boehm insertion of u once. Where u already is a knot the new points reuse the old ones without
// reading past the points the line holds.
void insertKnotOnce(Line& line, int p, double u)
{
    const std::vector<double>& K = line.knots;
    const int np = line.count(), dpp = line.dpp;
    // k ends as the last knot index not above u, but not below p. With degree 1, knots 0 0 1 1 and
    // u = 0.25 it is 1.
    int k = static_cast<int>(K.size()) - 2;
    while (k > p && K[k] > u) --k;
    // The span never lies past the last point: knots at or below u beyond it (u a multiple end
    // knot) give the same points from the last span.
    k = std::min(k, np - 1);
    std::vector<double> q(static_cast<size_t>(np + 1) * dpp);
    for (int i = 0; i <= np; ++i) {
        double* Q = q.data() + static_cast<size_t>(i) * dpp;
        if (i <= k - p) {
            // Points up to k - p lie before the reach of the new knot and keep their index; those
            // after k move up by one, and the p in between are blended.
            std::copy_n(line.point(i), dpp, Q);
        } else if (i > k || K[i] >= u) {
            // A knot equal to u would give alpha = 0, which is the previous point. Copying that
            // point avoids dividing by a knot difference that can be zero.
            std::copy_n(line.point(i - 1), dpp, Q);
        } else {
            // For degree 1, knots 0 0 1 1 and u = 0.25, alpha is 0.25 and the new point is 0.25 of
            // the second plus 0.75 of the first. All components are blended, a weight included.
            const double alpha = (u - K[i]) / (K[i + p] - K[i]);
            const double* P = line.point(i);
            const double* R = line.point(i - 1);
            for (int c = 0; c < dpp; ++c) Q[c] = alpha * P[c] + (1.0 - alpha) * R[c];
        }
    }
    line.points.swap(q);
    line.knots.insert(line.knots.begin() + k + 1, u);
}

// Raises a and b to multiplicity p by insertion, drops what lies outside [a, b] and clamps both
// ends (p + 1 knots each).
void clampLineToRange(Line& line, int p, const Located& L)
{
    // A cluster of p or more knots gives zero or a negative number, and then nothing is inserted
    // or dropped at that end.
    const int left = p - L.ma, right = p - L.mb;
    for (int t = 0; t < left; ++t) insertKnotOnce(line, p, L.a);
    if (left > 0) {
        // Each insertion added one point and one knot, and the same number is dropped here. The
        // counts are thus back to those of the window before b is treated.
        line.points.erase(line.points.begin(), line.points.begin() + static_cast<size_t>(left) * line.dpp);
        line.knots.erase(line.knots.begin(), line.knots.begin() + left);
    }
    for (int t = 0; t < right; ++t) insertKnotOnce(line, p, L.b);
    if (right > 0) {
        line.points.resize(line.points.size() - static_cast<size_t>(right) * line.dpp);
        line.knots.resize(line.knots.size() - right);
    }
    // Multiplicity p is enough for the curve to pass through the end point; the knot still missing
    // is overwritten, not inserted. In the case with a = 0.5 and b = 2 this turns 0 .5 .5 .5 1 2 2
    // 2 3 into .5 four times, 1, and 2 four times.
    std::fill_n(line.knots.begin(), p + 1, L.a);
    std::fill_n(line.knots.end() - (p + 1), p + 1, L.b);
}

// The window of the source that the piece is cut from: knots and the points of one line.
bool windowFits(const SpTknotVEC& kv, const Located& L)
{
    // Fails when the knots on either side of the interval are too few to supply the window.
    // windowLine indexes without any test of its own, so this has to be asked first.
    const int w = L.start - kv.degree - 1;
    return w >= 0 && w + L.lastIndex + kv.degree + 1 <= kv.lastIndex() && L.lastIndex >= kv.degree;
}

Line windowLine(const SpTknotVEC& kv, const Located& L, const double* points, int dpp, int stride)
{
    // The first knot after a's cluster lands at window index p + 1, and b's cluster starts at
    // L.lastIndex + 1. The two loops below depend on this.
    const int p = kv.degree, w = L.start - p - 1;
    Line line;
    line.dpp = dpp;
    line.knots.assign(kv.knots + w, kv.knots + w + L.lastIndex + p + 2);
    // Knots snapped to a or b take that value exactly, so that insertion sees one cluster.
    // Clusters longer than p + 1 (bad files) reach outside the window: only its part is set.
    for (int i = 0; i < std::min(L.ma, p + 1); ++i) line.knots[p - i] = L.a;
    for (int i = 0; i < std::min(L.mb, p + 1); ++i) line.knots[L.lastIndex + 1 + i] = L.b;
    line.points.resize(static_cast<size_t>(L.lastIndex + 1) * dpp);
    // stride is the distance between neighbouring points in the source, so one routine serves a
    // curve and both directions of a surface net.
    for (int i = 0; i <= L.lastIndex; ++i)
        std::copy_n(points + static_cast<size_t>(w + i) * stride, dpp, line.point(i));
    return line;
}

// ---- curves --------------------------------------------------------------------------------

SpTgeomBSPLcrv* newCurveLike(const SpTgeomBSPLcrv& src, int n)
{
    return new SpTgeomBSPLcrv(n, src.degree(), src.nonRational, src.is2D, nullptr, src.form);
}

SpTgeomBSPLcrv* extractCurvePiece(const SpTgeomBSPLcrv& curve, const Located& L)
{
    if (!windowFits(curve.knotVector, L)) return nullptr;
    Line line = windowLine(curve.knotVector, L, curve.points, curve.dim, curve.dim);
    clampLineToRange(line, curve.degree(), L);
    SpTgeomBSPLcrv* piece = newCurveLike(curve, L.lastIndex);
    // The copies fit because clampLineToRange leaves lastIndex + 1 points and lastIndex + p + 2
    // knots, the sizes of a curve with n = lastIndex.
    std::copy(line.knots.begin(), line.knots.end(), piece->knots());
    std::copy(line.points.begin(), line.points.end(), piece->points);
    return piece;
}

// A degree-1 point curve at the curve's point at t, one span from lo to hi.
SpTgeomBSPLcrv* pointCurveAt(const SpTgeomBSPLcrv& curve, double t, double lo, double hi, double tolK)
{
    double hom[4];
    const_cast<SpTgeomBSPLcrv&>(curve).evalHomogeneousDerivs(t, 0, hom, false, false);
    SpTgeomBSPLcrv* point = makePointBspline(hom, curve.dim, 1, curve.nonRational);
    if (!point) return nullptr;
    // An empty or reversed interval is stretched to five knot tolerances, so the span has a
    // positive length.
    if (hi - lo < tolK) hi = lo + 5.0 * tolK;
    setSingleSpanKnots(point->knotVector, lo, hi);
    return point;
}

// Joins two pieces of one curve end to end (same degree and layout): the second's knots continue
// the first's, its points follow with the joint shared, rational points scaled to match weights.
SpTgeomBSPLcrv* joinPieces(const SpTgeomBSPLcrv* first, const SpTgeomBSPLcrv* second)
{
    if (!first || !second) {
        const SpTgeomBSPLcrv* only = first ? first : second;
        // A lone piece is still copied, so the result is a new object in each case and
        // joinAndRelease can let go of both inputs.
        return only ? new SpTgeomBSPLcrv(*only) : nullptr;
    }
    const int p = first->degree(), n1 = first->n(), n2 = second->n(), dpp = first->dim;
    SpTgeomBSPLcrv* joined = newCurveLike(*first, n1 + n2);
    joined->form = first->form == second->form ? first->form : kFormGeneral;
    double* K = joined->knots();
    std::copy_n(first->knots(), n1 + 1, K);
    const double end = first->rangeEnd();
    // The joint gets p equal knots, which keeps the curve continuous there and leaves tangents
    // free. Degree 2 pieces on 0 0 0 1 1 1 and 3 3 3 5 5 5 give 0 0 0 1 1 3 3 3: the second is
    // shifted by -2. Both pieces must be clamped at the joint.
    std::fill_n(K + n1 + 1, p, end);
    const double shift = end - second->knots()[0];
    for (int i = p + 1; i <= second->knotVector.lastIndex(); ++i) K[n1 + i] = second->knots()[i] + shift;
    std::copy_n(first->points, static_cast<size_t>(n1 + 1) * dpp, joined->points);
    const double w2 = first->nonRational ? 1.0 : second->controlPoint(0)[dpp - 1];
    // A zero weight has nothing to match: the points are taken as they are.
    const double scale = (first->nonRational || w2 == 0.0) ? 1.0 : first->controlPoint(n1)[dpp - 1] / w2;
    // Starting at 1 skips the second piece's first point, which the first piece already supplies.
    // Scaling all components, weight included, changes no position but makes the weights agree at
    // the joint.
    for (int i = 1; i <= n2; ++i)
        for (int c = 0; c < dpp; ++c) joined->controlPoint(n1 + i)[c] = second->controlPoint(i)[c] * scale;
    return joined;
}

SpTgeomBSPLcrv* joinAndRelease(SpTgeomBSPLcrv* first, SpTgeomBSPLcrv* second)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> a(first), b(second);
    return joinPieces(first, second);
}

} // namespace

bool knotsInOrder(const SpTknotVEC& kv)
{
    const double* k = kv.knots;
    // Equal neighbours are allowed, NaN and infinite knots are not. The forward scans that locate
    // an interval rely on this order.
    if (!std::isfinite(k[0])) return false;
    for (int i = 1; i <= kv.lastIndex(); ++i)
        if (!std::isfinite(k[i]) || !(k[i - 1] <= k[i])) return false;
    return true;
}

bool isDegenerateRange(const SpTgeomBSPLcrv& curve, double a, double b, const SpTtolerances& tol)
{
    const double tolK = tol.sameKnotTolerance;
    // The ends may come in either order. The factors leave room for the snapping in
    // locateRangeInKnots, which moves an end by up to ten knot tolerances.
    return std::fabs(a - b) < 200.0 * tolK || curve.rangeEnd() - curve.rangeStart() < 100.0 * tolK ||
           curve.form == kFormPoint;
}

SpTgeomBSPLcrv* subCurve(const SpTgeomBSPLcrv& curve, double a, double b, const SpTtolerances& tol)
{
    if (!knotsInOrder(curve.knotVector)) return nullptr;
    const double first = curve.rangeStart(), last = curve.rangeEnd();
    if (a > last || b < first) return nullptr;
    // An end may overshoot the range by 1 percent of the larger of the two lengths and is then
    // pulled back. On a range from 0 to 10, a = -0.05 becomes 0, while a = -0.2 gives null.
    const double margin = 0.01 * std::max(last - first, std::fabs(b - a));
    if (a < first) {
        if (a < first - margin) return nullptr;
        a = first;
    }
    if (b > last) {
        if (b > last + margin) return nullptr;
        b = last;
    }
    const double tolK = tol.sameKnotTolerance;
    if (isDegenerateRange(curve, a, b, tol)) return pointCurveAt(curve, a, std::min(a, b), std::max(a, b), tolK);
    const Located L = locateRangeInKnots(curve.knotVector, a, b, tolK);
    // Ends that are reversed, or that snap onto one knot, come here and give a point curve at a
    // instead of null.
    if (!(L.a < L.b)) return pointCurveAt(curve, a, a, L.b, tolK);
    SpTgeomBSPLcrv* piece = extractCurvePiece(curve, L);
    if (piece) normalizeKnotVector(piece->knotVector);
    return piece;
}

SpTgeomBSPLcrv* subCurveBetweenKnots(const SpTgeomBSPLcrv& curve, int i, int j)
{
    const SpTknotVEC& kv = curve.knotVector;
    if (i < 0 || j > kv.lastIndex() || i >= j || !knotsInOrder(kv)) return nullptr;
    const double* k = kv.knots;
    constexpr double kSame = 1e-8;
    // The clusters are widened both ways, so i and j may name any knot of a repeated group. With
    // knots 0 0 0 0 1 2 3 3 3 3 and degree 3, i = 1 gives lo = 0, hi = 3 and ma = 4.
    int lo = i, hi = i;
    while (lo > 0 && std::fabs(k[lo - 1] - k[i]) < kSame) --lo;
    while (hi < kv.lastIndex() && std::fabs(k[hi + 1] - k[i]) < kSame) ++hi;
    int lo2 = j, hi2 = j;
    while (lo2 > 0 && std::fabs(k[lo2 - 1] - k[j]) < kSame) --lo2;
    while (hi2 < kv.lastIndex() && std::fabs(k[hi2 + 1] - k[j]) < kSame) ++hi2;
    Located L;
    L.a = k[i];
    L.b = k[j];
    L.ma = hi - lo + 1;
    L.mb = hi2 - lo2 + 1;
    L.start = hi + 1;
    // lo2 - L.start is the number of knots strictly between the clusters. It is used after the
    // test below, which turns away two indices in the same cluster.
    L.lastIndex = lo2 - L.start + kv.degree;
    if (!(L.a < L.b)) return nullptr;
    return extractCurvePiece(curve, L);
}

SpTgeomBSPLcrv* subCurveWrapping(const SpTgeomBSPLcrv& curve, double a, double b, const SpTtolerances& tol)
{
    if (!knotsInOrder(curve.knotVector)) return nullptr;
    const double s = curve.rangeStart(), e = curve.rangeEnd();
    auto snap = [&](double t) {
        if (std::fabs(t - s) < kWrapSnap) return s;
        if (std::fabs(t - e) < kWrapSnap) return e;
        return t;
    };
    a = snap(a);
    b = snap(b);
    // Making nearly equal ends identical lets the two pieces meet at one parameter, so the result
    // is the whole loop started at a.
    if (std::fabs(a - b) < kWrapSnap) a = b;
    // The piece runs from a to the end of the range and on from its start to b: on 0 to 1, a =
    // 0.75 and b = 0.25 give 0.75 to 1 and then 0 to 0.25. An end on the seam leaves its piece
    // out, and with both there the whole curve is copied.
    SpTgeomBSPLcrv* firstPiece = (a == s || a == e) ? nullptr : subCurve(curve, a, e, tol);
    SpTgeomBSPLcrv* secondPiece = (b == s || b == e) ? nullptr : subCurve(curve, s, b, tol);
    if (!firstPiece && !secondPiece) return new SpTgeomBSPLcrv(curve);
    if (!firstPiece || !secondPiece) return firstPiece ? firstPiece : secondPiece;
    return joinAndRelease(firstPiece, secondPiece);
}

SpTgeomBSPLcrv* asClamped(SpTgeomBSPLcrv& curve, const SpTtolerances& tol)
{
    const double* k = curve.knots();
    const double tolK = tol.sameKnotTolerance;
    // An already clamped curve is returned itself, not a copy. The caller must compare pointers
    // before releasing the result, and must expect null when the cut fails.
    if (curve.rangeStart() - k[0] <= tolK && k[curve.knotVector.lastIndex()] - curve.rangeEnd() <= tolK) return &curve;
    return subCurve(curve, curve.rangeStart(), curve.rangeEnd(), tol);
}

SpTgeomBSPLcrv* localPiece(SpTgeomBSPLcrv& curve, double* t0, double* t1, const SpTtolerances& tol)
{
    const double tolK = tol.sameKnotTolerance;
    const double s = curve.rangeStart(), e = curve.rangeEnd(), range = e - s;
    if (range < 100.0 * tolK) return &curve;
    const double length = *t1 - *t0;
    // The curve itself comes back, with t0 and t1 unchanged, when the interval is reversed, tiny
    // or longer than 5 percent of the range.
    if (*t0 > *t1 || length < tol.computationalAccuracy || length > 0.05 * range) return &curve;
    if (curve.form == kFormPoint) return nullptr;
    *t0 = std::max(s, *t0 - 0.1 * length);
    *t1 = std::min(e, *t1 + 0.1 * length);
    // An interval this short would make subCurve return a point curve, so it is widened further.
    // On 0 to 100, t0 = 40 and t1 = 42 are past this and become 39.8 and 42.2; the caller gets the
    // widened values back.
    if (std::fabs(*t0 - *t1) < 200.0 * tolK && *t0 < *t1) {
        *t0 = std::max(s, *t0 - 400.0 * tolK);
        *t1 = std::min(e, *t1 + 400.0 * tolK);
    }
    return subCurve(curve, *t0, *t1, tol);
}

// ---- surfaces --------------------------------------------------------------------------------

namespace {

SpTgeomBSPLsrf* newSurfaceLike(const SpTgeomBSPLsrf& src, int nU, int nV)
{
    // An offset surface has to be rebuilt as its own class, or the piece would lose its offset
    // distance.
    if (src.kind() == kSrfOffset)
        return new SpTbsplOFFSET(nU, nV, src.degree(0), src.degree(1), src.nonRational, nullptr, src.uClosed,
                                 src.vClosed, src.kindCode, offsetDistanceOf(src));
    return new SpTgeomBSPLsrf(nU, nV, src.degree(0), src.degree(1), src.nonRational, nullptr, src.uClosed,
                              src.vClosed, src.kindCode);
}

} // namespace

SpTgeomBSPLsrf* subSurface(const SpTgeomBSPLsrf& surface, double a, double b, int direction,
                           const SpTtolerances& tol)
{
    if (direction != 0 && direction != 1) return nullptr;
    const SpTknotVEC& kv = surface.knotVec(direction);
    if (!knotsInOrder(kv)) return nullptr;
    const double first = kv.rangeStart(), last = kv.rangeEnd();
    if (!(a < last) || !(b > first)) return nullptr;
    a = std::max(a, first);
    b = std::min(b, last);
    const double tolK = tol.sameKnotTolerance;
    // Unlike subCurve, a narrow interval gives null here, and ends outside the range are pulled in
    // however far they lie.
    if (std::fabs(a - b) < 200.0 * tolK) return nullptr;
    const Located L = locateRangeInKnots(kv, a, b, tolK);
    if (!(L.a < L.b) || !windowFits(kv, L)) return nullptr;
    const int o = 1 - direction;
    const int lines = surface.n(o) + 1;
    int n[2] = {surface.n(0), surface.n(1)};
    n[direction] = L.lastIndex;
    SpTgeomBSPLsrf* piece = newSurfaceLike(surface, n[0], n[1]);
    SpTknotVEC& pk = piece->knotVec(direction);
    const SpTknotVEC& other = surface.knotVec(o);
    std::copy_n(other.knots, other.knotCount(), piece->knotVec(o).knots);
    // The start of each line is reached with the stride across, the points within it with the
    // stride along. Direction 0 thus cuts along u for each v index, direction 1 the other way
    // round.
    const int along = surface.netStride(direction), across = surface.netStride(o);
    for (int line = 0; line < lines; ++line) {
        Line cut = windowLine(kv, L, surface.net + static_cast<size_t>(line) * across, surface.dim, along);
        clampLineToRange(cut, kv.degree, L);
        if (line == 0) std::copy(cut.knots.begin(), cut.knots.end(), pk.knots);
        for (int i = 0; i <= L.lastIndex; ++i) {
            double* dst = direction == 0 ? piece->netPoint(i, line) : piece->netPoint(line, i);
            std::copy_n(cut.point(i), surface.dim, dst);
        }
    }
    normalizeKnotVector(pk);
    // The tried mark is carried over together with a null form, so a search that found nothing
    // stays recorded on the piece.
    if (surface.analyticTried)
        piece->setAnalyticForm(surface.analyticForm ? surface.analyticForm->clone() : nullptr, true);
    return piece;
}

SpTgeomBSPLsrf* asClamped(SpTgeomBSPLsrf& surface, const SpTtolerances& tol)
{
    const double tolK = tol.sameKnotTolerance;
    auto clamped = [&](int d) {
        const SpTknotVEC& kv = surface.knotVec(d);
        return kv.rangeStart() - kv.knots[0] <= tolK && kv.knots[kv.lastIndex()] - kv.rangeEnd() <= tolK;
    };
    SpTgeomBSPLsrf* result = &surface;
    if (!clamped(0)) {
        // If this cut fails, the other direction is still tried on the original. The result can
        // therefore be the input surface itself, or a surface clamped in one direction.
        SpTgeomBSPLsrf* cut = subSurface(surface, surface.rangeStart(0), surface.rangeEnd(0), 0, tol);
        if (cut) result = cut;
    }
    if (!clamped(1)) {
        SpTgeomBSPLsrf* cut = subSurface(*result, result->rangeStart(1), result->rangeEnd(1), 1, tol);
        if (!cut) return result;
        // The intermediate surface is released once the second cut exists, but the caller's own
        // surface is not touched.
        if (result != &surface) SpTrCOUNT::release(result);
        result = cut;
    }
    return result;
}

// ---- trimming between two points -------------------------------------------------------------

namespace {

struct TrimContext {
    SpTgeomBSPLcrv& curve;
    SpTtolerances& tol;
    double meshTolerance;
    double e2;  // squared working tolerance
    double g;   // parameter tolerance
    double first, last;

    bool near(const double* X, const double* Y) const { return distanceSquared(X, Y, 3) <= e2; }

    bool project(const double* X, double* t) const
    {
        // The closest-point search is a hook that may not be set. A search that does not return 1
        // counts as failed, and the callers then leave *t unread.
        if (!curveClosestPoint) throwNotBuilt("curveClosestPoint");
        double foot[3], distance = 1.7976931348623157e308;
        return curveClosestPoint(curve, X, t, foot, &distance, tol, meshTolerance, 0) == 1;
    }

    static SpTgeomBSPLcrv* withEnds(SpTgeomBSPLcrv* c, const double* start, const double* end)
    {
        if (!c) return nullptr;
        // The ends are overwritten with the caller's points, so the piece meets them exactly and
        // not just within tolerance. A null piece passes through.
        c->setStartPoint(start);
        c->setEndPoint(end);
        return c;
    }
    SpTgeomBSPLcrv* copy(const double* start, const double* end) const
    {
        return withEnds(new SpTgeomBSPLcrv(curve), start, end);
    }
    SpTgeomBSPLcrv* sub(double x, double y, const double* start, const double* end) const
    {
        return withEnds(subCurve(curve, x, y, tol), start, end);
    }
    SpTgeomBSPLcrv* line(const double* X, const double* Y, bool planarAllowed) const
    {
        // A 2-D line needs both points in the plane z = 0 within zTolerance; otherwise z would be
        // lost.
        const bool planar = planarAllowed && std::fabs(X[2]) < tol.zTolerance && std::fabs(Y[2]) < tol.zTolerance;
        return makeLineBspline(X, Y, 1, planar ? 2 : 3, false);
    }
};

// P1 lies at one end of the open curve; P2 anywhere. atStart tells which end.
SpTgeomBSPLcrv* trimFromEnd(const TrimContext& c, const double* p1, const double* p2, const double* S,
                            const double* E, bool atStart)
{
    const double* far = atStart ? E : S;
    const double* same = atStart ? S : E;
    // The result keeps the curve's own direction, so when p1 sits at the curve's end, the piece
    // runs from p2 to p1.
    const double* a = atStart ? p1 : p2; // the result's start
    const double* b = atStart ? p2 : p1;
    if (c.near(p2, far)) return c.copy(a, b);
    if (c.near(p2, same)) return atStart ? c.line(p1, p2, true) : c.line(p2, p1, true);
    double t2;
    const double farEnd = atStart ? c.last : c.first;
    // Both a failed projection and a foot within g of the far end give the whole curve with its
    // ends moved to the points. The || order keeps t2 from being read when project fails.
    if (!c.project(p2, &t2) || std::fabs(farEnd - t2) < c.g) return c.copy(a, b);
    return atStart ? c.sub(c.first, t2, a, b) : c.sub(t2, c.last, a, b);
}

SpTgeomBSPLcrv* trimOpen(const TrimContext& c, const double* p1, const double* p2, const double* S,
                         const double* E)
{
    if (c.near(p1, S)) return trimFromEnd(c, p1, p2, S, E, true);
    if (c.near(p1, E)) return trimFromEnd(c, p1, p2, S, E, false);
    double t1, t2;
    if (c.near(p2, S)) {
        if (!c.project(p1, &t1) || std::fabs(c.last - t1) < c.g) return c.copy(p2, p1);
        return c.sub(c.first, t1, p2, p1);
    }
    if (c.near(p2, E)) {
        if (!c.project(p1, &t1) || std::fabs(c.first - t1) < c.g) return c.copy(p1, p2);
        return c.sub(t1, c.last, p1, p2);
    }
    // If either projection fails, the curve is copied untrimmed, and its ends are not moved to p1
    // and p2.
    if (!c.project(p1, &t1) || !c.project(p2, &t2)) return new SpTgeomBSPLcrv(c.curve);
    if (std::fabs(t2 - t1) < c.tol.sameKnotTolerance) return c.line(p1, p2, false);
    // The smaller parameter comes first and the points are swapped with it, so the piece follows
    // the curve's direction.
    return t1 < t2 ? c.sub(t1, t2, p1, p2) : c.sub(t2, t1, p2, p1);
}

SpTgeomBSPLcrv* trimClosedToEndPoints(const TrimContext& c, const double* p1, const double* p2, const double* M,
                                      bool wholeLoop)
{
    double t1 = 0.0, t2 = 0.0;
    auto onSeam = [&](const double* X, double* t) {
        if (c.near(X, M)) return true;
        // A point that cannot be projected is treated as lying on the seam. When the first test
        // succeeds, *t keeps its initial 0, so t1 and t2 have a meaning just where s1 or s2 is
        // false.
        return !c.project(X, t) || std::fabs(*t - c.last) < c.g || std::fabs(*t - c.first) < c.g;
    };
    const bool s1 = onSeam(p1, &t1), s2 = onSeam(p2, &t2);
    const bool coincide = (s1 && s2) || (!s1 && !s2 && std::fabs(t2 - t1) < c.g);
    const SpTgeomBSPLcrv& curve = c.curve;
    if (coincide) {
        const bool eaiLoop = translatorOptions.sendingSystemCode == 1 && !CurveDegenertedP(curve, std::sqrt(c.e2));
        // Coinciding points shrink to a point curve unless the whole loop is asked for, or sending
        // system code 1 is set and the curve is not degenerate.
        if (!wholeLoop && !eaiLoop) return makePointBspline(s1 ? M : p1, 3, 1, true);
        if ((s1 && s2) || t1 - curve.rangeStart() < c.g || curve.rangeEnd() - t2 < c.g)
            return new SpTgeomBSPLcrv(curve);
        // The loop is cut at t1 and rejoined across the old seam, so it starts and ends at the
        // given points.
        SpTgeomBSPLcrv* loop = joinAndRelease(subCurve(curve, t1, c.last, c.tol), subCurve(curve, c.first, t1, c.tol));
        return TrimContext::withEnds(loop, p1, p2);
    }
    SpTgeomBSPLcrv* piece;
    // Unlike trimOpen, the piece runs from p1 to p2, because a closed curve can pass its seam.
    // With t1 = 0.8 and t2 = 0.3 on 0 to 1 it takes 0.8 to 1 and then 0 to 0.3.
    if (s1)
        piece = subCurve(curve, c.first, t2, c.tol);
    else if (s2)
        piece = subCurve(curve, t1, c.last, c.tol);
    else if (t1 < t2)
        piece = subCurve(curve, t1, t2, c.tol);
    else
        piece = joinAndRelease(subCurve(curve, t1, c.last, c.tol), subCurve(curve, c.first, t2, c.tol));
    return TrimContext::withEnds(piece, p1, p2);
}

} // namespace

SpTgeomBSPLcrv* trimToEndPoints(SpTgeomBSPLcrv& curve, const double* p1, const double* p2, SpTtolerances& tol,
                                double meshTolerance, bool wholeLoop)
{
    if (!p1 || !p2) return new SpTgeomBSPLcrv(curve);
    SpTtolBRACKET bracket(tol);
    // The scale has to be pushed before linearAccuracy is read, so that e is computed with this
    // curve's extent in force.
    bracket.pushScale(curve.largestExtent());
    const double e = tol.linearAccuracy();
    const double* k = curve.knots();
    TrimContext c{curve, tol, meshTolerance, e * e, 50.0 * tol.sameKnotTolerance, k[0],
                  k[curve.knotVector.lastIndex()]};
    double S[3], E[3];
    curve.getStartPoint(S);
    curve.getEndPoint(E);
    // The ends are compared in space, not by a flag. The midpoint M then stands for the seam, as S
    // and E may differ by up to e.
    if (c.near(S, E)) {
        double M[3];
        for (int i = 0; i < 3; ++i) M[i] = 0.5 * (S[i] + E[i]);
        return trimClosedToEndPoints(c, p1, p2, M, wholeLoop);
    }
    return trimOpen(c, p1, p2, S, E);
}
