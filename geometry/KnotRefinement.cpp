// Knot insertion, Bezier segments and patches, splitting and degree elevation.
#include "geometry/KnotRefinement.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTanalySRF.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

double knotTol() { return toleranceSettings.sameKnotTolerance; }

// One line of points: first point and the stride between points, in doubles.
struct Line {
    const double* first;
    long stride;
};

// Boehm insertion of x into the knots U and points P (dpp doubles each). False, nothing changed,
// when fewer than p + 1 points are left.
bool insertKnotOnce(std::vector<double>& U, std::vector<double>& P, int dpp, int p, double x, double tolK)
{
    const int n = static_cast<int>(P.size() / dpp) - 1;
    // Clamping an end of an empty parameter range (damaged knots) can leave fewer than p + 1
    // points, which no insertion can work on.
    if (n < p) return false;
    int k = static_cast<int>(std::upper_bound(U.begin(), U.end(), x) - U.begin()) - 1;
    k = std::clamp(k, p, n);
    std::vector<double> Q(P.size() + dpp);
    for (int i = 0; i <= n + 1; ++i) {
        double* q = &Q[static_cast<size_t>(i) * dpp];
        if (i <= k - p) {
            std::copy_n(&P[static_cast<size_t>(i) * dpp], dpp, q);
        } else if (i > k) {
            std::copy_n(&P[static_cast<size_t>(i - 1) * dpp], dpp, q);
        } else {
            const double num = x - U[i];
            const double den = U[i + p] - U[i];
            const double a = num <= tolK ? 0.0 : (den == 0.0 ? 0.0 : num / den);
            const double* pi = &P[static_cast<size_t>(i) * dpp];
            const double* pm = &P[static_cast<size_t>(i - 1) * dpp];
            for (int c = 0; c < dpp; ++c) q[c] = a * pi[c] + (1.0 - a) * pm[c];
        }
    }
    U.insert(U.begin() + k + 1, x);
    P.swap(Q);
    return true;
}

// Boehm insertion of ascending values in one pass: the same arithmetic as insertKnotOnce for each
// value in turn, but a point left of an insertion's reach is final, so the points and knots are
// built left to right instead of being copied for every value. Values that would not keep the
// knots ascending (damaged knots, a value clamped into the range) finish one at a time.
bool insertAscending(std::vector<double>& U, std::vector<double>& P, int dpp, int p, const std::vector<double>& xs,
                     double tolK)
{
    if (xs.empty()) return true;
    const auto hasNan = [](const std::vector<double>& v) { return std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); }); };
    if (!std::is_sorted(U.begin(), U.end()) || !std::is_sorted(xs.begin(), xs.end()) || hasNan(U) || hasNan(xs)) {
        for (double x : xs)
            if (!insertKnotOnce(U, P, dpp, p, x, tolK)) return false;
        return true;
    }
    // The current line is outU ++ U[us..] and outP ++ P[ps..] (points of dpp doubles).
    std::vector<double> outU, outP;
    outU.reserve(U.size() + xs.size());
    outP.reserve(P.size() + xs.size() * dpp);
    size_t us = 0, ps = 0;
    const size_t pointCount = P.size() / dpp;
    size_t x = 0;
    for (; x < xs.size(); ++x) {
        const double v = xs[x];
        const int n = static_cast<int>(outP.size() / dpp + pointCount - ps) - 1;
        if (n < p) return false;
        const size_t below = (us < U.size() && v >= U[us])
                                 ? outU.size() + (std::upper_bound(U.begin() + us, U.end(), v) - (U.begin() + us))
                                 : std::upper_bound(outU.begin(), outU.end(), v) - outU.begin();
        const int k = static_cast<int>(below) - 1;
        // Outside p..n the value is clamped into the range, or reaches behind what is final.
        if (k < p || k > n || static_cast<size_t>(k) + 1 < outP.size() / dpp || static_cast<size_t>(k) + 1 < outU.size())
            break;
        while (outU.size() < static_cast<size_t>(k) + 1) outU.push_back(U[us++]);
        while (outP.size() < (static_cast<size_t>(k) + 1) * dpp) {
            outP.insert(outP.end(), P.begin() + ps * dpp, P.begin() + (ps + 1) * dpp);
            ++ps;
        }
        // Points k - p + 1 .. k blend with their left neighbours, right to left so that each
        // still reads the old neighbour; the old point k moves one place right.
        const std::vector<double> last(outP.end() - dpp, outP.end());
        for (int i = k; i >= k - p + 1; --i) {
            const double num = v - outU[i];
            const double den = (static_cast<size_t>(i + p) < outU.size() ? outU[i + p] : U[us + (i + p - outU.size())]) - outU[i];
            const double a = num <= tolK ? 0.0 : (den == 0.0 ? 0.0 : num / den);
            double* pi = &outP[static_cast<size_t>(i) * dpp];
            const double* pm = &outP[static_cast<size_t>(i - 1) * dpp];
            for (int c = 0; c < dpp; ++c) pi[c] = a * pi[c] + (1.0 - a) * pm[c];
        }
        outP.insert(outP.end(), last.begin(), last.end());
        outU.push_back(v);
    }
    outU.insert(outU.end(), U.begin() + us, U.end());
    outP.insert(outP.end(), P.begin() + ps * dpp, P.end());
    U.swap(outU);
    P.swap(outP);
    for (; x < xs.size(); ++x)
        if (!insertKnotOnce(U, P, dpp, p, xs[x], tolK)) return false;
    return true;
}

bool clampedAtStart(const double* knots, int p) { return knots[0] == knots[p]; }
bool clampedAtEnd(const double* knots, int n, int p) { return knots[n + 1] == knots[n + p + 1]; }

// Clamps one end of an unclamped line in place: the end knot is raised to multiplicity p and
// the knots and points outside the range are dropped. The shape over the range is unchanged.
// False as for insertKnotOnce.
bool clampLineEnd(std::vector<double>& U, std::vector<double>& P, int dpp, int p, bool atStart, double tolK)
{
    const int n = static_cast<int>(P.size() / dpp) - 1;
    const double x = atStart ? U[p] : U[n + 1];
    while (std::count(U.begin(), U.end(), x) < p)
        if (!insertKnotOnce(U, P, dpp, p, x, tolK)) return false;
    const int k = static_cast<int>(std::find(U.begin(), U.end(), x) - U.begin());
    if (k == 0) return true;
    std::vector<double> knots, points;
    if (atStart) {
        knots.assign(p + 1, x);
        knots.insert(knots.end(), U.begin() + k + p, U.end());
        points.assign(P.begin() + static_cast<long>(k - 1) * dpp, P.end());
    } else {
        knots.assign(U.begin(), U.begin() + k);
        knots.insert(knots.end(), p + 1, x);
        points.assign(P.begin(), P.begin() + static_cast<long>(k) * dpp);
    }
    U.swap(knots);
    P.swap(points);
    return true;
}

// Boehm insertion of every target knot missing from the source, left to right. An unclamped
// source end is clamped first when the target's end is clamped. False, nothing written, when the
// target is no superset of the source's knots (a source knot run longer than p + 1, as files can
// hold, never is).
bool refineLine(const SpTknotVEC& source, const SpTknotVEC& target, Line in, double* out, long outStride,
                int dpp)
{
    const int p = source.degree;
    const double tolK = knotTol();
    std::vector<double> U(source.knots, source.knots + source.knotCount());
    std::vector<double> P(static_cast<size_t>(source.n + 1) * dpp);
    for (int i = 0; i <= source.n; ++i) std::copy_n(in.first + i * in.stride, dpp, &P[static_cast<size_t>(i) * dpp]);
    if (clampedAtStart(target.knots, p) && !clampedAtStart(U.data(), p) && !clampLineEnd(U, P, dpp, p, true, tolK))
        return false;
    const int n = static_cast<int>(P.size() / dpp) - 1;
    if (clampedAtEnd(target.knots, target.n, p) && !clampedAtEnd(U.data(), n, p) &&
        !clampLineEnd(U, P, dpp, p, false, tolK))
        return false;
    std::vector<double> add;
    size_t s = 0;
    for (int j = 0; j < target.knotCount(); ++j) {
        const double x = target.knots[j];
        if (s < U.size() && std::fabs(U[s] - x) <= tolK) ++s;
        else add.push_back(x);
    }
    if (!insertAscending(U, P, dpp, p, add, tolK)) return false;
    if (static_cast<int>(P.size() / dpp) != target.n + 1) return false;
    for (int i = 0; i <= target.n; ++i) std::copy_n(&P[static_cast<size_t>(i) * dpp], dpp, out + i * outStride);
    return true;
}

// The knots of the same spline with both ends clamped (p + 1 equal end knots).
std::vector<double> clampedKnotsOf(const SpTknotVEC& kv)
{
    const int p = kv.degree;
    const double a = kv.rangeStart(), b = kv.rangeEnd();
    std::vector<double> out(p + 1, a);
    for (int i = 0; i <= kv.lastIndex(); ++i)
        if (kv.knots[i] > a && kv.knots[i] < b) out.push_back(kv.knots[i]);
    out.insert(out.end(), p + 1, b);
    return out;
}

bool isClamped(const SpTknotVEC& kv)
{
    return clampedAtStart(kv.knots, kv.degree) && clampedAtEnd(kv.knots, kv.n, kv.degree);
}

SpTknotVEC viewOf(const std::vector<double>& knots, int degree)
{
    SpTknotVEC kv;
    kv.degree = degree;
    kv.n = static_cast<int>(knots.size()) - degree - 2;
    kv.knots = const_cast<double*>(knots.data());
    kv.spanHint = degree;
    return kv;
}

double binomial(int n, int k)
{
    double b = 1.0;
    for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
    return b;
}

// Coefficients of raising a Bezier segment of degree p by t: (p + t + 1) x (p + 1).
std::vector<double> bezierElevation(int p, int t)
{
    const int ph = p + t;
    std::vector<double> a(static_cast<size_t>(ph + 1) * (p + 1), 0.0);
    for (int i = 0; i <= ph; ++i)
        for (int j = std::max(0, i - t); j <= std::min(p, i); ++j)
            a[static_cast<size_t>(i) * (p + 1) + j] = binomial(p, j) * binomial(t, i - j) / binomial(ph, i);
    return a;
}

// out(i) = sum over j of coefficient (i, j) x P(j), i = first..last (dpp doubles per point).
void combineRows(const std::vector<double>& coef, int p, int t, const double* P, int dpp, int first, int last,
                 double* out)
{
    for (int i = first; i <= last; ++i) {
        double* q = out + static_cast<size_t>(i) * dpp;
        std::fill_n(q, dpp, 0.0);
        for (int j = std::max(0, i - t); j <= std::min(p, i); ++j) {
            const double a = coef[static_cast<size_t>(i) * (p + 1) + j];
            for (int c = 0; c < dpp; ++c) q[c] += a * P[static_cast<size_t>(j) * dpp + c];
        }
    }
}

// Degree elevation of one clamped, continuous line by t (Piegl and Tiller's algorithm): each
// span is made a Bezier segment by knot insertion and raised in closed form, and the knots the
// insertion added are removed again, so every distinct knot gains exactly t copies. Knots are
// compared exactly: near-equal knots only make a narrow span, never a singular system.
void elevateContinuousLine(const std::vector<double>& U, int p, const std::vector<double>& P, int dpp, int t,
                           std::vector<double>& Uh, std::vector<double>& Q)
{
    const int n = static_cast<int>(P.size() / dpp) - 1;
    const int m = n + p + 1, ph = p + t;
    const std::vector<double> coef = bezierElevation(p, t);
    auto pt = [dpp](std::vector<double>& v, int i) { return v.data() + static_cast<size_t>(i) * dpp; };
    auto blend = [dpp](double* out, double a, const double* x, const double* y) {
        for (int c = 0; c < dpp; ++c) out[c] = a * x[c] + (1.0 - a) * y[c];
    };
    std::vector<double> bpts(static_cast<size_t>(p + 1) * dpp), ebpts(static_cast<size_t>(ph + 1) * dpp);
    std::vector<double> next(static_cast<size_t>(std::max(p, 1)) * dpp), alfs(std::max(p, 1));
    Uh.assign(static_cast<size_t>(m + 1) * (t + 1) + ph + 1, 0.0);
    Q.assign(static_cast<size_t>(n + 1 + (m + 1) * t) * dpp, 0.0);
    int mh = ph, kind = ph + 1, r = -1, a = p, b = p + 1, cind = 1;
    double ua = U[0];
    std::copy_n(P.data(), dpp, Q.data());
    std::fill_n(Uh.begin(), ph + 1, ua);
    std::copy_n(P.data(), static_cast<size_t>(p + 1) * dpp, bpts.data());
    while (b < m) {
        const int i0 = b;
        while (b < m && U[b] == U[b + 1]) ++b;
        const int mul = b - i0 + 1;
        mh += mul + t;
        const double ub = U[b];
        const int oldr = r;
        r = p - mul;
        const int lbz = oldr > 0 ? (oldr + 2) / 2 : 1;
        const int rbz = r > 0 ? ph - (r + 1) / 2 : ph;
        if (r > 0) { // insert ub r times to close the Bezier segment
            for (int k = p; k > mul; --k) alfs[k - mul - 1] = (ub - ua) / (U[a + k] - ua);
            for (int j = 1; j <= r; ++j) {
                const int s = mul + j;
                for (int k = p; k >= s; --k) blend(pt(bpts, k), alfs[k - s], pt(bpts, k), pt(bpts, k - 1));
                std::copy_n(pt(bpts, p), dpp, pt(next, r - j));
            }
        }
        combineRows(coef, p, t, bpts.data(), dpp, lbz, ph, ebpts.data());
        if (oldr > 1) { // remove ua oldr - 1 times
            int first = kind - 2, last = kind;
            const double den = ub - ua;
            const double bet = (ub - Uh[kind - 1]) / den;
            for (int tr = 1; tr < oldr; ++tr) {
                int i = first, j = last, kj = j - kind + 1;
                while (j - i > tr) {
                    if (i < cind) blend(pt(Q, i), (ub - Uh[i]) / (ua - Uh[i]), pt(Q, i), pt(Q, i - 1));
                    if (j >= lbz) {
                        const double g = j - tr <= kind - ph + oldr ? (ub - Uh[j - tr]) / den : bet;
                        blend(pt(ebpts, kj), g, pt(ebpts, kj), pt(ebpts, kj + 1));
                    }
                    ++i;
                    --j;
                    --kj;
                }
                --first;
                ++last;
            }
        }
        if (a != p)
            for (int i = 0; i < ph - oldr; ++i) Uh[kind++] = ua;
        for (int j = lbz; j <= rbz; ++j) std::copy_n(pt(ebpts, j), dpp, pt(Q, cind++));
        if (b < m) {
            for (int j = 0; j < r; ++j) std::copy_n(pt(next, j), dpp, pt(bpts, j));
            for (int j = std::max(r, 0); j <= p; ++j) std::copy_n(&P[static_cast<size_t>(b - p + j) * dpp], dpp, pt(bpts, j));
            a = b++;
            ua = ub;
        } else {
            for (int i = 0; i <= ph; ++i) Uh[kind + i] = ub;
        }
    }
    const int nh = mh - ph - 1;
    Uh.resize(static_cast<size_t>(nh + ph + 2));
    Q.resize(static_cast<size_t>(nh + 1) * dpp);
}

// Degree elevation by t of one clamped line: knots U, points P (dpp doubles each, contiguous).
// Interior knots of multiplicity p + 1 (jumps) split the line into pieces raised one by one;
// every distinct knot gains t copies. False (nothing raised) when a knot occurs more than p + 1
// times: such runs, which files can hold, leave points without support.
bool elevateClampedLine(const std::vector<double>& U, int p, const std::vector<double>& P, int dpp, int t,
                        std::vector<double>& Uh, std::vector<double>& Q)
{
    const int n = static_cast<int>(P.size() / dpp) - 1;
    const int q = p + t;
    Uh.clear();
    Q.clear();
    int pieceStart = 0; // first knot index of the current piece's leading run
    for (int i = 0; i <= n + p + 1;) {
        int e = i;
        while (e < n + p + 1 && U[e + 1] == U[i]) ++e;
        if (e - i + 1 > p + 1) return false;
        const bool jump = i > 0 && e < n + p + 1 && e - i + 1 == p + 1;
        const bool end = e == n + p + 1;
        if (jump || end) {
            const int firstPoint = pieceStart, lastPoint = e - p - 1;
            const std::vector<double> pu(U.begin() + pieceStart, U.begin() + e + 1);
            const std::vector<double> pp(P.begin() + static_cast<long>(firstPoint) * dpp,
                                         P.begin() + static_cast<long>(lastPoint + 1) * dpp);
            std::vector<double> hu, hq;
            if (lastPoint - firstPoint == p) { // one Bezier segment
                hu.assign(q + 1, pu.front());
                hu.insert(hu.end(), q + 1, pu.back());
                hq.resize(static_cast<size_t>(q + 1) * dpp);
                combineRows(bezierElevation(p, t), p, t, pp.data(), dpp, 0, q, hq.data());
            } else {
                elevateContinuousLine(pu, p, pp, dpp, t, hu, hq);
            }
            if (!Uh.empty()) Uh.resize(Uh.size() - (q + 1)); // the shared run comes with the piece
            Uh.insert(Uh.end(), hu.begin(), hu.end());
            Q.insert(Q.end(), hq.begin(), hq.end());
            pieceStart = i;
        }
        i = e + 1;
    }
    return true;
}

// The line's knots and points raised by t degrees; an unclamped end is clamped first (knot
// insertion keeps the shape over the range). False as for elevateClampedLine.
bool elevatedLine(const SpTknotVEC& kv, const double* first, long stride, int dpp, int t, std::vector<double>& Uh,
                  std::vector<double>& Q)
{
    std::vector<double> U(kv.knots, kv.knots + kv.knotCount());
    std::vector<double> P(static_cast<size_t>(kv.n + 1) * dpp);
    for (int i = 0; i <= kv.n; ++i) std::copy_n(first + i * stride, dpp, &P[static_cast<size_t>(i) * dpp]);
    if (!isClamped(kv)) {
        std::vector<double> CU = clampedKnotsOf(kv);
        const SpTknotVEC target = viewOf(CU, kv.degree);
        std::vector<double> CP(static_cast<size_t>(target.n + 1) * dpp);
        if (!refineControlPoints(kv, target, P.data(), CP.data(), dpp, 1, 0)) return false;
        U.swap(CU);
        P.swap(CP);
    }
    return elevateClampedLine(U, kv.degree, P, dpp, t, Uh, Q);
}

// Breakpoints of a knot vector that only gains a cached list.
std::vector<double> breakpointsOf(const SpTknotVEC& kv)
{
    SpTknotVEC& mkv = const_cast<SpTknotVEC&>(kv);
    ensureBreakpoints(mkv);
    return std::vector<double>(mkv.breakpoints, mkv.breakpoints + mkv.breakpointCount);
}

// An empty parameter range (files hold such curves) has no pieces; the record still keeps room
// for one so that it stays a well-formed B-spline.
int pieceCount(const SpTknotVEC& kv)
{
    return static_cast<int>(breakpointsOf(kv).size()) - 1;
}

// A split needs t as a knot p times, so that a point lies on it; a degree-0 curve has no such
// point and needs t once, its pieces then sharing no point.
int splitMultiplicity(int p)
{
    return std::max(p, 1);
}

// Knots from index k on that lie within the knot tolerance of knots[k].
int runLengthAt(const SpTknotVEC& kv, int k)
{
    int m = 1;
    while (k + m <= kv.lastIndex() && std::fabs(kv.knots[k + m] - kv.knots[k]) <= knotTol()) ++m;
    return m;
}

// The second piece starts this many points and knots further on than for a run of p: a run of
// p + 1 (a jump, or a degree-0 step) has no point on the split, and the second piece starts
// with the point after it.
int splitShift(const SpTknotVEC& kv, int k)
{
    return std::max(runLengthAt(kv, k) - kv.degree, 0);
}

// Every breakpoint repeated: the ends p + 1 times, interior ones interior times.
std::vector<double> bezierKnots(const std::vector<double>& bp, int p, int interior)
{
    if (bp.size() < 2) throw std::length_error("Bezier pieces: the knot range is empty");
    std::vector<double> out;
    for (size_t i = 0; i < bp.size(); ++i) {
        const int m = (i == 0 || i + 1 == bp.size()) ? p + 1 : interior;
        out.insert(out.end(), m, bp[i]);
    }
    return out;
}

SpTgeomBSPLcrv* newCurveLike(const SpTgeomBSPLcrv& c, int n, int degree, int form)
{
    return new SpTgeomBSPLcrv(n, degree, c.nonRational, c.is2D, nullptr, form);
}

// A new curve of the same kind on the given knots whose points come from knot refinement.
SpTgeomBSPLcrv* refinedCurve(const SpTgeomBSPLcrv& curve, const std::vector<double>& knots, int form)
{
    const int p = curve.degree();
    const int n = static_cast<int>(knots.size()) - p - 2;
    std::unique_ptr<SpTgeomBSPLcrv> out(newCurveLike(curve, n, p, form));
    std::copy(knots.begin(), knots.end(), out->knotVector.knots);
    if (!refineControlPoints(curve.knotVector, out->knotVector, curve.points, out->points, curve.dim, 1, 0))
        return nullptr;
    return out.release();
}

// A curve made of points first..first + n of src, with the knots given.
SpTgeomBSPLcrv* pieceOf(const SpTgeomBSPLcrv& src, int firstPoint, const std::vector<double>& knots)
{
    const int p = src.degree();
    const int n = static_cast<int>(knots.size()) - p - 2;
    // Cut points closer than the knot tolerance can leave a piece too short for its degree, or
    // one that runs past the source's points: no such piece.
    if (n < p || firstPoint < 0 || firstPoint + n > src.n()) return nullptr;
    auto* out = newCurveLike(src, n, p, kFormGeneral);
    std::copy(knots.begin(), knots.end(), out->knotVector.knots);
    std::copy_n(src.controlPoint(firstPoint), static_cast<size_t>(n + 1) * src.dim, out->points);
    return out;
}

// Multiplicity of t as a knot within tolK and the value to insert for it.
int multiplicityAt(const SpTgeomBSPLcrv& c, double t, double* value)
{
    int index = 0;
    const int m = knotMultiplicityNear(const_cast<SpTknotVEC&>(c.knotVector), t, knotTol(), &index);
    *value = m > 0 ? c.knots()[index] : t;
    return m;
}

int firstIndexNear(const SpTknotVEC& kv, double value)
{
    for (int j = 0; j <= kv.lastIndex(); ++j)
        if (std::fabs(kv.knots[j] - value) <= knotTol()) return j;
    return -1;
}

} // namespace

// ---- refinement and insertion -------------------------------------------------------------

bool refineControlPoints(const SpTknotVEC& source, const SpTknotVEC& target, const double* sourcePoints,
                         double* targetPoints, int dpp, int rows, int direction)
{
    for (int r = 0; r < rows; ++r) {
        bool done;
        if (direction == 0) {
            Line in{sourcePoints + static_cast<long>(r) * (source.n + 1) * dpp, dpp};
            done = refineLine(source, target, in, targetPoints + static_cast<long>(r) * (target.n + 1) * dpp, dpp, dpp);
        } else {
            Line in{sourcePoints + static_cast<long>(r) * dpp, static_cast<long>(rows) * dpp};
            done = refineLine(source, target, in, targetPoints + static_cast<long>(r) * dpp,
                              static_cast<long>(rows) * dpp, dpp);
        }
        if (!done) return false;
    }
    return true;
}

namespace {

// The values merged into kv (inside its range, multiplicity capped at p).
std::vector<double> mergedKnots(const SpTknotVEC& kv, int count, const double* values)
{
    std::vector<double> inside;
    for (int i = 0; i < count; ++i)
        if (values[i] >= kv.rangeStart() && values[i] <= kv.rangeEnd()) inside.push_back(values[i]);
    std::sort(inside.begin(), inside.end());
    int accepted = static_cast<int>(inside.size());
    std::vector<double> out(kv.knotCount() + inside.size());
    mergeKnotsCapped(kv, &accepted, inside.data(), out.data());
    out.resize(kv.knotCount() + accepted);
    return out;
}

std::vector<double> missingKnots(const SpTknotVEC& kv, int count, const double* target)
{
    std::vector<double> missing;
    int s = 0;
    for (int j = 0; j < count; ++j) {
        if (s <= kv.lastIndex() && std::fabs(kv.knots[s] - target[j]) <= knotTol()) ++s;
        else missing.push_back(target[j]);
    }
    return missing;
}

} // namespace

SpTgeomBSPLcrv* insertKnots(const SpTgeomBSPLcrv& curve, int count, const double* values)
{
    return refinedCurve(curve, mergedKnots(curve.knotVector, count, values), curve.form);
}

SpTgeomBSPLcrv* insertMissingKnots(const SpTgeomBSPLcrv& curve, int count, const double* target)
{
    const std::vector<double> missing = missingKnots(curve.knotVector, count, target);
    if (missing.empty()) return new SpTgeomBSPLcrv(curve);
    return insertKnots(curve, static_cast<int>(missing.size()), missing.data());
}

SpTgeomBSPLcrv* toBezierJoined(const SpTgeomBSPLcrv& curve)
{
    const int p = curve.degree();
    const SpTknotVEC& kv = curve.knotVector;
    if (pieceCount(kv) < 1) return nullptr;
    const std::vector<double> bp = breakpointsOf(kv);
    std::vector<double> knots(p + 1, bp.front());
    // An inner breakpoint gets p knots, or keeps the p + 1 of a curve that is not continuous
    // there (refinement only adds knots).
    for (size_t i = 1; i + 1 < bp.size(); ++i) {
        const int k = firstIndexNear(kv, bp[i]);
        const int run = k < 0 ? 0 : std::min(runLengthAt(kv, k), p + 1);
        knots.insert(knots.end(), std::max(run, splitMultiplicity(p)), bp[i]);
    }
    knots.insert(knots.end(), p + 1, bp.back());
    return refinedCurve(curve, knots, curve.form);
}

// ---- Bezier segments ----------------------------------------------------------------------

namespace {

int bezierLastIndex(const SpTknotVEC& kv)
{
    return (kv.degree + 1) * std::max(pieceCount(kv), 1) - 1;
}

// The knots of the pieces, or for an empty range one piece's worth of the range's value.
std::vector<double> pieceKnots(const SpTknotVEC& kv)
{
    if (pieceCount(kv) < 1) return std::vector<double>(2 * (kv.degree + 1), kv.rangeStart());
    return bezierKnots(breakpointsOf(kv), kv.degree, kv.degree + 1);
}

} // namespace

SpTgeomBEZcrv::SpTgeomBEZcrv(const SpTgeomBSPLcrv& curve)
    : SpTgeomBSPLcrv(bezierLastIndex(curve.knotVector), curve.degree(), curve.nonRational, curve.is2D, nullptr,
                     curve.form)
{
    const int p = curve.degree();
    const std::vector<double> knots = pieceKnots(curve.knotVector);
    std::copy(knots.begin(), knots.end(), knotVector.knots);
    if (pieceCount(curve.knotVector) > 0 && refineControlPoints(curve.knotVector, knotVector, curve.points, points, dim, 1, 0)) {
        segmentCount = (knotVector.n + 1) / (p + 1);
    } else {
        std::fill_n(points, static_cast<size_t>(knotVector.n + 1) * dim, 0.0);
    }
    pointBase = points;
    knotBase = knotVector.knots;
    knotVector.n = p;
    knotVector.spanHint = p;
}

SpTgeomBEZcrv::~SpTgeomBEZcrv()
{
    points = pointBase;
    knotVector.knots = knotBase;
    knotVector.n = (knotVector.degree + 1) * std::max<int>(segmentCount, 1) - 1;
}

void SpTgeomBEZcrv::selectSegment(int index)
{
    const int p = knotVector.degree;
    points = pointBase + static_cast<size_t>(index) * (p + 1) * dim;
    knotVector.knots = knotBase + static_cast<size_t>(index) * (p + 1);
    knotVector.spanHint = p;
    clearCaches(true);
    clearBreakpointList(knotVector);
}

SpTgeomBEZsrf::SpTgeomBEZsrf(const SpTgeomBSPLsrf& s)
    : SpTgeomBSPLsrf(bezierLastIndex(s.uKnots), bezierLastIndex(s.vKnots), s.degree(0), s.degree(1), s.nonRational,
                     nullptr, s.uClosed, s.vClosed, s.kind() == kSrfOffset ? kSrfUndetermined : s.kindCode)
{
    const int pU = s.degree(0), pV = s.degree(1);
    const std::vector<double> ku = pieceKnots(s.uKnots);
    const std::vector<double> kv = pieceKnots(s.vKnots);
    std::copy(ku.begin(), ku.end(), uKnots.knots);
    std::copy(kv.begin(), kv.end(), vKnots.knots);
    std::vector<double> temp(static_cast<size_t>(uKnots.n + 1) * (s.vKnots.n + 1) * dim);
    if (pieceCount(s.uKnots) > 0 && pieceCount(s.vKnots) > 0 &&
        refineControlPoints(s.uKnots, uKnots, s.net, temp.data(), dim, s.vKnots.n + 1, 0) &&
        refineControlPoints(s.vKnots, vKnots, temp.data(), net, dim, uKnots.n + 1, 1)) {
        uPatchCount = (uKnots.n + 1) / (pU + 1);
        vPatchCount = (vKnots.n + 1) / (pV + 1);
    } else {
        std::fill_n(net, static_cast<size_t>(pointCount()) * dim, 0.0);
    }
    netBase = net;
    uKnotBase = uKnots.knots;
    vKnotBase = vKnots.knots;
    uKnots.n = pU;
    vKnots.n = pV;
    workingNet = new double[static_cast<size_t>(pU + 1) * (pV + 1) * dim];
    net = workingNet;
    selectPatch(0, 0);
}

SpTgeomBEZsrf::~SpTgeomBEZsrf()
{
    net = netBase;
    uKnots.knots = uKnotBase;
    vKnots.knots = vKnotBase;
    uKnots.n = (uKnots.degree + 1) * std::max<int>(uPatchCount, 1) - 1;
    vKnots.n = (vKnots.degree + 1) * std::max<int>(vPatchCount, 1) - 1;
    delete[] workingNet;
    workingNet = nullptr;
}

void SpTgeomBEZsrf::selectPatch(int i, int j)
{
    const int pU = uKnots.degree, pV = vKnots.degree;
    const size_t rowLength = static_cast<size_t>(uPatchCount) * (pU + 1);
    for (int r = 0; r <= pV; ++r) {
        const double* src = netBase + ((static_cast<size_t>(j) * (pV + 1) + r) * rowLength + static_cast<size_t>(i) * (pU + 1)) * dim;
        std::copy_n(src, static_cast<size_t>(pU + 1) * dim, workingNet + static_cast<size_t>(r) * (pU + 1) * dim);
    }
    uKnots.knots = uKnotBase + static_cast<size_t>(i) * (pU + 1);
    vKnots.knots = vKnotBase + static_cast<size_t>(j) * (pV + 1);
    uKnots.spanHint = pU;
    vKnots.spanHint = pV;
    clearCaches();
    clearBreakpointList(uKnots);
    clearBreakpointList(vKnots);
}

// ---- splitting ----------------------------------------------------------------------------

namespace {

// The curve with value raised to multiplicity p (a copy when it already is).
SpTgeomBSPLcrv* withFullKnot(const SpTgeomBSPLcrv& curve, double t, double* value)
{
    const int need = splitMultiplicity(curve.degree());
    const int m = multiplicityAt(curve, t, value);
    if (m >= need) return new SpTgeomBSPLcrv(curve);
    const std::vector<double> values(need - m, *value);
    return insertKnots(curve, need - m, values.data());
}

std::vector<double> knotsWithEnds(const SpTgeomBSPLcrv& c, int from, int to, double a, bool atStart, double b,
                                  bool atEnd)
{
    const int p = c.degree();
    std::vector<double> out;
    if (atStart) out.insert(out.end(), p + 1, a);
    for (int j = from; j < to; ++j) out.push_back(c.knots()[j]);
    if (atEnd) out.insert(out.end(), p + 1, b);
    return out;
}

} // namespace

void splitAt(const SpTgeomBSPLcrv& curve, double t, SpTgeomBSPLcrv** first, SpTgeomBSPLcrv** second)
{
    *first = *second = nullptr;
    if (!(t >= curve.rangeStart() + knotTol())) { // NaN too
        *second = new SpTgeomBSPLcrv(curve);
        return;
    }
    if (t > curve.rangeEnd() - knotTol()) {
        *first = new SpTgeomBSPLcrv(curve);
        return;
    }
    double value;
    SpTrefHOLDER<SpTgeomBSPLcrv> temp(withFullKnot(curve, t, &value));
    const int k = temp ? firstIndexNear(temp->knotVector, value) : -1;
    if (k < 1) { // refinement refused, or the value not found again: keep the curve whole
        *first = new SpTgeomBSPLcrv(curve);
        return;
    }
    const SpTgeomBSPLcrv& c = *temp;
    const int p = c.degree(), shift = splitShift(c.knotVector, k);
    *first = pieceOf(c, 0, knotsWithEnds(c, 0, k, t, false, t, true));
    *second = pieceOf(c, k - 1 + shift, knotsWithEnds(c, k + p + shift, c.knotVector.knotCount(), t, true, t, false));
}

void splitInThree(const SpTgeomBSPLcrv& curve, double a, double b, SpTgeomBSPLcrv** first,
                  SpTgeomBSPLcrv** middle, SpTgeomBSPLcrv** last)
{
    *first = *middle = *last = nullptr;
    if (!(a >= curve.rangeStart() + knotTol())) { // NaN too
        splitAt(curve, b, middle, last);
        return;
    }
    if (!(b <= curve.rangeEnd() - knotTol())) {
        splitAt(curve, a, first, middle);
        return;
    }
    const int p = curve.degree();
    double va, vb;
    const int ma = multiplicityAt(curve, a, &va);
    const int mb = multiplicityAt(curve, b, &vb);
    const int need = splitMultiplicity(p);
    std::vector<double> values;
    if (ma < need) values.insert(values.end(), need - ma, va);
    if (mb < need) values.insert(values.end(), need - mb, vb);
    SpTrefHOLDER<SpTgeomBSPLcrv> temp(values.empty() ? new SpTgeomBSPLcrv(curve)
                                                     : insertKnots(curve, static_cast<int>(values.size()), values.data()));
    if (!temp) {
        *middle = new SpTgeomBSPLcrv(curve);
        return;
    }
    const SpTgeomBSPLcrv& c = *temp;
    const int ka = firstIndexNear(c.knotVector, va);
    const int kb = firstIndexNear(c.knotVector, vb);
    if (ka < 1 || kb < ka) { // reversed bounds: no piece to cut out
        *middle = new SpTgeomBSPLcrv(curve);
        return;
    }
    const int shiftA = splitShift(c.knotVector, ka), shiftB = splitShift(c.knotVector, kb);
    *first = pieceOf(c, 0, knotsWithEnds(c, 0, ka, a, false, a, true));
    *middle = pieceOf(c, ka - 1 + shiftA, knotsWithEnds(c, ka + p + shiftA, kb, a, true, b, true));
    *last = pieceOf(c, kb - 1 + shiftB, knotsWithEnds(c, kb + p + shiftB, c.knotVector.knotCount(), b, true, b, false));
}

// ---- degree elevation ---------------------------------------------------------------------

SpTgeomBSPLcrv* elevateDegree(const SpTgeomBSPLcrv& curve, int target)
{
    const int p = curve.degree();
    if (target <= p) return new SpTgeomBSPLcrv(curve);
    if (target > kMaxBasisDegree) return nullptr;
    std::vector<double> knots, points;
    if (!elevatedLine(curve.knotVector, curve.points, curve.dim, curve.dim, target - p, knots, points)) return nullptr;
    const int n = static_cast<int>(knots.size()) - target - 2;
    std::unique_ptr<SpTgeomBSPLcrv> out(newCurveLike(curve, n, target, curve.form));
    std::copy(knots.begin(), knots.end(), out->knotVector.knots);
    std::copy(points.begin(), points.end(), out->points);
    return out.release();
}

void elevateDegreeInPlace(SpTgeomBSPLcrv& curve, int a, int m)
{
    const int p = curve.degree();
    if (a >= p) return;
    const std::vector<double> srcKnots(curve.knots(), curve.knots() + m + a + 1);
    SpTknotVEC source = viewOf(srcKnots, a);
    std::vector<double> knots, points;
    if (!elevatedLine(source, curve.points, curve.dim, curve.dim, p - a, knots, points) ||
        static_cast<int>(knots.size()) != curve.knotVector.knotCount())
        throw std::length_error("degree elevation in place: the curve was not built with the final size");
    std::copy(knots.begin(), knots.end(), curve.knots());
    std::copy(points.begin(), points.end(), curve.points);
    curve.clearCaches(true);
    curve.clearBreakpoints();
}

// ---- surfaces -----------------------------------------------------------------------------

namespace {

// A new surface of the same class (an offset keeps its distance) with the flags of s.
SpTgeomBSPLsrf* newSurfaceLike(const SpTgeomBSPLsrf& s, int nU, int nV, int pU, int pV)
{
    if (s.kind() == kSrfOffset) {
        if (!offsetSurfaceHooks.makeSized) throw std::logic_error("offset surface: not built");
        return offsetSurfaceHooks.makeSized(nU, nV, pU, pV, s.nonRational, nullptr, s.uClosed, s.vClosed,
                                            offsetDistanceOf(s));
    }
    return new SpTgeomBSPLsrf(nU, nV, pU, pV, s.nonRational, nullptr, s.uClosed, s.vClosed, s.kindCode);
}

void carryAnalyticForm(const SpTgeomBSPLsrf& from, SpTgeomBSPLsrf& to)
{
    if (!from.analyticTried) return;
    to.setAnalyticForm(from.analyticForm ? from.analyticForm->clone() : nullptr, true);
}

SpTgeomBSPLsrf* surfaceOnKnots(const SpTgeomBSPLsrf& s, int direction, const std::vector<double>& knots, int degree)
{
    const int o = 1 - direction;
    const int nd = static_cast<int>(knots.size()) - degree - 2;
    const int nU = direction == 0 ? nd : s.n(0);
    const int nV = direction == 0 ? s.n(1) : nd;
    const int pU = direction == 0 ? degree : s.degree(0);
    const int pV = direction == 0 ? s.degree(1) : degree;
    std::unique_ptr<SpTgeomBSPLsrf> out(newSurfaceLike(s, nU, nV, pU, pV));
    std::copy(knots.begin(), knots.end(), out->knotVec(direction).knots);
    std::copy_n(s.knotVec(o).knots, s.knotVec(o).knotCount(), out->knotVec(o).knots);
    carryAnalyticForm(s, *out);
    return out.release();
}

} // namespace

SpTgeomBSPLsrf* SpTgeomBSPLsrf::insertKnots(int direction, int count, const double* values) const
{
    const std::vector<double> knots = mergedKnots(knotVec(direction), count, values);
    std::unique_ptr<SpTgeomBSPLsrf> out(surfaceOnKnots(*this, direction, knots, degree(direction)));
    const int rows = direction == 0 ? n(1) + 1 : n(0) + 1;
    if (!refineControlPoints(knotVec(direction), out->knotVec(direction), net, out->net, dim, rows, direction))
        return nullptr;
    return out.release();
}

SpTgeomBSPLsrf* SpTgeomBSPLsrf::insertMissingKnots(int direction, int count, const double* target) const
{
    const std::vector<double> missing = missingKnots(knotVec(direction), count, target);
    if (missing.empty()) return cloneBsplSurface(*this);
    return insertKnots(direction, static_cast<int>(missing.size()), missing.data());
}

SpTgeomBSPLsrf* SpTgeomBSPLsrf::elevateDegree(int direction, int target) const
{
    const int p = degree(direction);
    if (target <= p) return cloneBsplSurface(*this);
    if (target > kMaxBasisDegree) return nullptr;
    const int o = 1 - direction;
    std::unique_ptr<SpTgeomBSPLsrf> out;
    std::vector<double> knots, points;
    for (int line = 0; line <= n(o); ++line) {
        const double* first = direction == 0 ? netPoint(0, line) : netPoint(line, 0);
        if (!elevatedLine(knotVec(direction), first, netStride(direction), dim, target - p, knots, points))
            return nullptr;
        if (!out) out.reset(surfaceOnKnots(*this, direction, knots, target));
        const int stride = out->netStride(direction);
        double* dst = direction == 0 ? out->netPoint(0, line) : out->netPoint(line, 0);
        for (int i = 0; i <= out->n(direction); ++i)
            std::copy_n(&points[static_cast<size_t>(i) * dim], dim, dst + static_cast<size_t>(i) * stride);
    }
    return out.release();
}
