// Interpolation through points: a bisection over the end index of each segment, the segment's
// kind chosen from its chord and end tangents, and the tangent lengths fitted to its inner points.
#include "algorithms/PointInterpolation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/RootSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTrangeLIST.h"

namespace {

// Starting values of the inversion: entry k solves 3t^2 - 2t^3 = k / 40. Entry 0 is not 0 so that
// the first step never divides by zero.
constexpr double kSmoothstepStart[21] = {
    0.0943,
    0.094299324050246077, 0.13535036217158378, 0.16777483376151484, 0.19580010565909172,
    0.22106265083423771, 0.24440235445092230, 0.26631930039971588, 0.28714072541674046,
    0.30709547581119125, 0.32635182233306965, 0.34503853569278667, 0.36325749109056761,
    0.38109164161796419, 0.39861030269243489, 0.41587279910948629, 0.43293107714773176,
    0.44983164409922124, 0.46661706316236776, 0.48332715362493827, 0.5,
};
// Newton from the table converges in a handful of steps; the cap only stops a NaN or an
// oscillation in the last bits.
constexpr int kSmoothstepSteps = 50;

// The kind selects the fit in fitByKind, and the last committed kind is also kept in
// SpTsegmentFIT::state, where kShort means that a run of short pieces is still open.
enum SegmentKind { kShort = 1, kNoInner = 2, kStraight = 3, kStraightOrPlanar = 4, kPlanar = 5, kTwisted = 6, kNone = 7 };

// Edge of the admissible parameter interval of an inner point in the few-point fit.
constexpr double kParamEdge = 5e-6;

// This is the weight of the chord D in a cubic Bezier segment: the weights of P2 and P3, 3t^2(1-t)
// + t^3, add up to 3t^2 - 2t^3.
double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }
void sub3(double* out, const double* a, const double* b)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
void axpy3(double* out, const double* p, double s, const double* v)
{
    for (int i = 0; i < 3; ++i) out[i] = p[i] + s * v[i];
}
double dot3(const double* a, const double* b) { return dotProduct(a, b, 3); }
double dist3(const double* a, const double* b) { return std::sqrt(distanceSquared(a, b, 3)); }

// Working state of one trial segment from point b to point e, reused for each trial. With P1 = P0
// + alpha T0 and P2 = P3 + beta T3 the segment obeys B(t) - P0 = 3t(1-t)^2 alpha T0 + 3t^2(1-t)
// beta T3 + smoothstep(t) D, which the solvers below invert for alpha, beta and t. As T3 points
// forward along the curve, a usable beta is negative.
struct SpTsegmentFIT {
    const double* points = nullptr; // the whole sequence
    const double* tangents = nullptr;
    int b = 0, e = 0;
    const double *P0 = nullptr, *P3 = nullptr, *T0 = nullptr, *T3 = nullptr;
    double P1[3] = {}, P2[3] = {}, D[3] = {}, u[3] = {}, L = 0.0;
    double tol = 0.0, tol2 = 0.0;
    // These two outlive a single trial: commitSegment and commitShortSegment carry them from one
    // committed segment to the next, so setUp leaves them alone.
    int state = 0, runStart = 0;
    // Borrowed arrays indexed by position in the whole sequence, not within the segment. A
    // negative t marks a point without a solved parameter, whose alpha and beta must not be read.
    double *alpha = nullptr, *beta = nullptr, *t = nullptr;
    // The normal N is set by classifySegment for the curved kinds; the two cross products and the
    // scalars below follow from it in prepareSegmentFrame.
    double N[3] = {}, NxT0[3] = {}, NxT3[3] = {};
    double a0 = 0.0, a3 = 0.0, dT3 = 0.0, dT0 = 0.0, dN = 0.0;

    const double* point(int k) const { return points + 3 * k; }
    const double* tangent(int k) const { return tangents + 3 * k; }
    bool nearEnd(const double* P) const
    {
        return distanceSquared(P, P0, 3) <= tol2 || distanceSquared(P, P3, 3) <= tol2;
    }

    void setUp(int first, int last)
    {
        b = first;
        e = last;
        P0 = point(b);
        P3 = point(e);
        T0 = tangent(b);
        T3 = tangent(e);
        sub3(D, P3, P0);
        L = vectorLength(D, 3);
        // Coinciding end points give a zero direction instead of a division by zero.
        for (int i = 0; i < 3; ++i) u[i] = L > 0.0 ? D[i] / L : 0.0;
    }

    double pathLength(int from, int to) const
    {
        double s = 0.0;
        for (int k = from; k < to; ++k) s += dist3(point(k), point(k + 1));
        return s;
    }
};

// The order of the tests matters: later ones rely on a chord at least as long as the tolerance and
// on inner points being present. For the curved kinds the normal N is left in f, so this has to
// run before fitByKind.
int classifySegment(SpTsegmentFIT& f, bool hasInner)
{
    if (f.tol > f.L) return kShort;
    if (!hasInner) return kNoInner;
    double c[3];
    crossProduct(c, f.D, f.T0);
    // For a unit tangent the cross product's length is L sin(angle), so "parallel" means that the
    // tangent strays from the chord by less than the tolerance over the chord's length.
    const bool parallel0 = dot3(c, c) < f.tol2;
    crossProduct(c, f.D, f.T3);
    const bool parallel3 = dot3(c, c) < f.tol2;
    crossProduct(c, f.T3, f.T0);
    double lambda = vectorLength(c, 3);
    if (parallel0 && parallel3) {
        if (lambda < 1e-7) return kStraight;
        normalizeVector(f.N, c, 3);
        return kStraightOrPlanar;
    }
    // With one tangent along the chord, the chord and the other tangent span the plane, so the
    // segment cannot be twisted.
    if (parallel0 || parallel3) {
        crossProduct(c, f.u, parallel0 ? f.T3 : f.T0);
        return normalizeVector(f.N, c, 3) == kVecOk ? kPlanar : kNone;
    }
    if (lambda >= 1e-6) {
        normalizeVector(f.N, c, 3);
        // N is perpendicular to both tangents. A chord with a component along N leaves their
        // plane, and that component is what solvePointTwisted later divides by.
        return std::fabs(dot3(f.N, f.u)) > 100.0 * zeroTolerance() ? kTwisted : kPlanar;
    }
    // The tangents are nearly parallel to each other but not to the chord, so their own cross
    // product is too short to give a direction. The normal comes from the two chord-tangent planes
    // instead, with one flipped where needed so that the two do not cancel.
    double x0[3], x3[3];
    crossProduct(x0, f.u, f.T0);
    crossProduct(x3, f.u, f.T3);
    const double sign = dot3(x0, x3) > 0.0 ? 1.0 : -1.0;
    for (int i = 0; i < 3; ++i) c[i] = x0[i] + sign * x3[i];
    return normalizeVector(f.N, c, 3) == kVecOk ? kPlanar : kNone;
}

void chordTangentLengths(SpTsegmentFIT& f, double length)
{
    axpy3(f.P1, f.P0, 0.3 * length, f.T0);
    axpy3(f.P2, f.P3, -0.3 * length, f.T3);
}

bool fitShortSegment(SpTsegmentFIT& f)
{
    // Both inner control points sit at the chord's middle, and the inner points are tested against
    // that middle point rather than against the curve.
    for (int i = 0; i < 3; ++i) f.P1[i] = f.P2[i] = 0.5 * (f.P0[i] + f.P3[i]);
    for (int k = f.b + 1; k < f.e; ++k)
        if (distanceSquared(f.point(k), f.P1, 3) > f.tol2) return false;
    return true;
}


// N x T3 is perpendicular to T3, so a dot product with it removes beta from the segment equation;
// N x T0 removes alpha in the same way. These products stay fixed for the segment, while the
// points vary.
void prepareSegmentFrame(SpTsegmentFIT& f)
{
    crossProduct(f.NxT0, f.N, f.T0);
    crossProduct(f.NxT3, f.N, f.T3);
    f.a0 = dot3(f.T0, f.NxT3);
    f.a3 = dot3(f.T3, f.NxT0);
    f.dT3 = dot3(f.D, f.NxT3);
    f.dT0 = dot3(f.D, f.NxT0);
    f.dN = dot3(f.D, f.N);
}

// Tangent lengths that put the segment through w = P - P0 at t.
bool lengthsAt(const SpTsegmentFIT& f, const double* w, double t, double* alpha, double* beta)
{
    const double J = 3.0 * t * (1.0 - t) * (1.0 - t) * f.a0;
    const double K = 3.0 * t * t * (1.0 - t) * f.a3;
    // At t = 0 or 1, or with parallel tangents, a factor vanishes and the lengths are
    // undetermined.
    if (std::fabs(J) < kSmallestNormal || std::fabs(K) < kSmallestNormal) return false;
    const double h = smoothstep(t);
    *alpha = (dot3(w, f.NxT3) - h * f.dT3) / J;
    *beta = (dot3(w, f.NxT0) - h * f.dT0) / K;
    return true;
}

// Finds the segment that passes through point k with its tangent along the given one. Putting the
// lengths from lengthsAt into the condition that the derivative has no component along N x TP
// cancels the fourth power of t and leaves a cubic, so up to three candidates have to be weighed.
bool solvePointPlanar(SpTsegmentFIT& f, int k)
{
    const double* TP = f.tangent(k);
    double w[3], M[3];
    sub3(w, f.point(k), f.P0);
    crossProduct(M, f.N, TP);
    const double wM = dot3(w, M);
    const double c[4] = {dot3(TP, f.NxT0) * f.dT3 + dot3(TP, f.NxT3) * f.dT0, 3.0 * f.dT3 * dot3(f.T0, M),
                         -3.0 * f.a0 * wM, -(wM * f.a3 + dot3(f.T3, M) * dot3(w, f.NxT0))};
    double roots[3];
    const int n = cubicRootsInInterval(c, 0.0, 1.0, roots);
    // The nearest earlier point already solved serves as a guide, so that neighbouring points
    // settle on the same branch of solutions. This relies on the caller having set t to -1
    // beforehand.
    int reference = -1;
    for (int j = k - 1; j > f.b && reference < 0; --j)
        if (f.t[j] >= 0.0) reference = j;
    const double rho = dot3(f.T0, f.u) / dot3(f.T3, f.u);
    bool found = false;
    double bestA = 0.0, bestB = 0.0, bestT = -1.0;
    for (int i = 0; i < n; ++i) {
        const double t = roots[i];
        double a, bt;
        if (!lengthsAt(f, w, t, &a, &bt)) return false;
        if (!(a > 0.0 && bt < 0.0)) continue;
        // One sixth of the segment's derivative at t; the scale does not matter, since just the
        // sign against the given tangent is tested. The cubic also accepts a curve running
        // backwards through the point, and this test drops it.
        double d1[3];
        for (int m = 0; m < 3; ++m)
            d1[m] = (1.0 - t) * (0.5 - 1.5 * t) * a * f.T0[m] + t * (1.0 - 1.5 * t) * bt * f.T3[m] +
                    t * (1.0 - t) * f.D[m];
        if (!(dot3(TP, d1) > 0.0)) continue;
        bool better = !found;
        if (found && reference >= 0) {
            const double ra = f.alpha[reference], rb = f.beta[reference];
            better = std::fabs(ra - bestA) + std::fabs(rb - bestB) > std::fabs(ra - a) + std::fabs(rb - bt);
        } else if (found) {
            // Without a solved neighbour, the root is preferred whose two tangents reach equally
            // far along the chord. For a symmetric arc rho is 1, and alpha = -beta gives the ideal
            // value 0.
            better = std::fabs(a / bt + rho) < std::fabs(bestA / bestB + rho);
        }
        if (better) {
            bestA = a;
            bestB = bt;
            bestT = t;
            found = true;
        }
    }
    if (!found) return false;
    f.alpha[k] = bestA;
    f.beta[k] = bestB;
    f.t[k] = bestT;
    return true;
}

// Both tangents are perpendicular to N, so the height of the point along N depends on t alone:
// height / dN = smoothstep(t). Half the height, for example, gives t = 0.5. The lengths then
// follow directly, and the point's own tangent is not used.
bool solvePointTwisted(SpTsegmentFIT& f, int k)
{
    const double c = zeroTolerance();
    double w[3];
    sub3(w, f.point(k), f.P0);
    const double height = dot3(w, f.N) / f.dN;
    if (!(height > c && height < 1.0 - c)) return false;
    const double t = inverseSmoothstep(height);
    if (!(t > c && t < 1.0 - c)) return false;
    double a, bt;
    if (!lengthsAt(f, w, t, &a, &bt)) return false;
    f.alpha[k] = a;
    f.beta[k] = bt;
    f.t[k] = t;
    return true;
}

double chordParameter(const SpTsegmentFIT& f, int k)
{
    const double total = f.pathLength(f.b, f.e);
    return total > 0.0 ? f.pathLength(f.b, k) / total : 0.5;
}

// The nearest parameter of the segment to P, from the start: Newton on the derivative of the
// squared distance, a quintic.
double nearestParameter(const SpTsegmentFIT& f, const double* P, double start)
{
    double c[4][3]; // power basis of the segment, lowest first; c[0] relative to P
    for (int i = 0; i < 3; ++i) {
        c[0][i] = f.P0[i] - P[i];
        c[1][i] = 3.0 * (f.P1[i] - f.P0[i]);
        c[2][i] = 3.0 * (f.P2[i] - 2.0 * f.P1[i] + f.P0[i]);
        c[3][i] = f.P3[i] - 3.0 * f.P2[i] + 3.0 * f.P1[i] - f.P0[i];
    }
    // Collects half the derivative of |c(t)|^2 by powers of t: the pair i, j contributes j
    // c[i].c[j] to the power i + j - 1, at most 5.
    double low[6] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 1; j < 4; ++j) low[i + j - 1] += j * dot3(c[i], c[j]);
    double p[6], dp[5];
    // The root finder takes the highest power first, so the order is turned round.
    for (int i = 0; i < 6; ++i) p[i] = low[5 - i];
    for (int i = 0; i < 5; ++i) dp[i] = (5 - i) * p[i];
    double root = start;
    newtonPolynomialRoot(p, dp, 5, start, 0.0, 1.0, &root);
    return root;
}

void bezierPoint(const SpTsegmentFIT& f, double t, double* out)
{
    const double s = 1.0 - t;
    for (int i = 0; i < 3; ++i)
        out[i] = s * s * s * f.P0[i] + 3.0 * t * s * s * f.P1[i] + 3.0 * t * t * s * f.P2[i] + t * t * t * f.P3[i];
}

// Needs P1 and P2 already set from the same alpha and beta. Replacing a point's own lengths by the
// common ones moves the curve at tk by at most the weighted sum below (for unit tangents), so a
// small sum accepts the point without a search. At t = 0.5 both weights are 0.375, and two
// differences of 0.001 shift it by no more than 0.00075.
bool verifySegment(SpTsegmentFIT& f, double alpha, double beta)
{
    for (int k = f.b + 1; k < f.e; ++k) {
        const double tk = f.t[k];
        if (tk >= 0.0 && std::fabs(alpha - f.alpha[k]) * 3.0 * tk * (1.0 - tk) * (1.0 - tk) +
                                 std::fabs(beta - f.beta[k]) * 3.0 * tk * tk * (1.0 - tk) <
                             f.tol)
            continue;
        // The cheap bound failed or there is no solved parameter, so the true distance decides,
        // searched from the solved parameter or from the point's share of the polygon's length.
        const double t = nearestParameter(f, f.point(k), tk >= 0.0 ? tk : chordParameter(f, k));
        double Q[3];
        bezierPoint(f, t, Q);
        if (!(distanceSquared(Q, f.point(k), 3) <= f.tol2)) return false;
    }
    return true;
}

// The segment as fitted against every inner point by its nearest point, for the fits whose own
// test bounds the distance only roughly: near the chord line, or per point in a box of tangent
// lengths that two points can use up in opposite corners.
bool segmentWithinTolerance(SpTsegmentFIT& f)
{
    for (int k = f.b + 1; k < f.e; ++k) f.t[k] = -1.0;
    return verifySegment(f, 0.0, 0.0);
}

bool fitStraightSegment(SpTsegmentFIT& f)
{
    for (int k = f.b + 1; k < f.e; ++k) {
        const double* P = f.point(k);
        if (f.nearEnd(P)) continue;
        double w[3], c[3];
        sub3(w, P, f.P0);
        const double along = dot3(f.u, w);
        // A point beyond either end of the chord is rejected even when it lies on the chord's
        // line; points within tolerance of an end were let through above.
        if (!(along >= 0.0 && along <= f.L)) return false;
        crossProduct(c, f.u, w);
        if (dot3(c, c) > f.tol2) return false;
    }
    chordTangentLengths(f, f.L);
    return segmentWithinTolerance(f);
}

bool tangentLengthsFit(const SpTsegmentFIT& f, double alpha, double beta)
{
    // Lengths outside 0.1 to 0.7 of the chord are refused, which keeps out nearly vanishing end
    // derivatives and overlong control legs.
    return 0.1 * f.L <= alpha && alpha <= 0.7 * f.L && -0.7 * f.L <= beta && beta <= -0.1 * f.L;
}

// Solves the points one by one for the lengths they would like and takes the middle of the range
// found, provided the wishes agree closely enough. The final check still covers the points that
// were skipped or failed.
bool fitSegmentManyPoints(SpTsegmentFIT& f, bool planar)
{
    prepareSegmentFrame(f);
    const int inner = f.e - f.b - 1;
    for (int k = f.b + 1; k < f.e; ++k) f.t[k] = -1.0;
    double aMin = HUGE_VAL, aMax = -HUGE_VAL, bMin = HUGE_VAL, bMax = -HUGE_VAL;
    int failed = 0;
    bool solved = false;
    for (int k = f.b + 1; k < f.e; ++k) {
        // Such a point is already met by the end point, and near t = 0 or 1 the equations for the
        // lengths degenerate.
        if (f.nearEnd(f.point(k))) continue;
        if (!(planar ? solvePointPlanar(f, k) : solvePointTwisted(f, k))) {
            // Some unsolvable points are tolerated: with 12 inner points the limit is 12 / 6 + 2 =
            // 4, and the fifth failure rejects the segment.
            if (++failed > inner / 6 + 2) return false;
            continue;
        }
        solved = true;
        aMin = std::min(aMin, f.alpha[k]);
        aMax = std::max(aMax, f.alpha[k]);
        bMin = std::min(bMin, f.beta[k]);
        bMax = std::max(bMax, f.beta[k]);
        // Gives up early once the wishes lie too far apart for a common pair, before the remaining
        // points are solved.
        if (aMax - aMin > 2000.0 * f.tol || bMax - bMin > 2000.0 * f.tol) return false;
    }
    double alpha = 0.3 * f.L, beta = -0.3 * f.L;
    if (solved) {
        // The middle of the range keeps the largest deviation from the individual lengths as small
        // as possible.
        alpha = 0.5 * (aMin + aMax);
        beta = 0.5 * (bMin + bMax);
        if (!tangentLengthsFit(f, alpha, beta)) return false;
    }
    axpy3(f.P1, f.P0, alpha, f.T0);
    axpy3(f.P2, f.P3, beta, f.T3);
    return verifySegment(f, alpha, beta);
}

bool listIsEmpty(const SpTrangeLIST& list) { return list.hull().isEmpty(); }

// Removes from the list the parameters where the cubic (highest power first) has the unwanted sign.
void removeIntervalsBySign(const double c[4], bool keepPositive, SpTrangeLIST& list)
{
    // A zero value counts as wanted just when the non-positive side is kept.
    auto wanted = [&](double t) {
        const double v = evalPolynomial(t, c, 3);
        return keepPositive ? v > 0.0 : v <= 0.0;
    };
    double roots[3];
    const int n = cubicRootsInInterval(c, 0.0, 1.0, roots);
    std::sort(roots, roots + n);
    if (n == 0) {
        if (!wanted(0.5)) list.ranges.count = 0;
        return;
    }
    // The sign cannot change between neighbouring roots, so the midpoint speaks for the whole
    // piece. Inner pieces shorter than 1e-8, as a double root split by rounding leaves, are kept
    // without a test.
    for (int i = 0; i <= n; ++i) {
        const double lo = i == 0 ? 0.0 : roots[i - 1];
        const double hi = i == n ? 1.0 : roots[i];
        if (i > 0 && i < n && hi - lo < 1e-8) continue;
        if (!wanted(0.5 * (lo + hi))) list.subtractRange(lo, hi);
    }
}

// The bound on a length is multiplied by its divisor c to become a polynomial inequality; a
// negative c turns the inequality round, just as changing from a lower to an upper bound does.
bool keepPositiveFor(double c, bool lower) { return (c > 0.0 && lower) || (c <= 0.0 && !lower); }

// Tests p + q smoothstep(t) - 3dc t(1-t)^2 for the start tangent, or with t^2(1-t) for the end
// one, as a cubic in t. Its sign tells whether the length at t lies above or below d. The constant
// is moved by tol in the direction that keeps more parameters.
void restrictByTangentLength(double p, double q, double c, double d, bool lower, bool startTangent, double tol,
                             SpTrangeLIST& list)
{
    const bool keep = keepPositiveFor(c, lower);
    const double k = keep ? p + tol : p - tol;
    const double u = -3.0 * d * c;
    const double start[4] = {u - 2.0 * q, 3.0 * q - 2.0 * u, u, k};
    const double end[4] = {-(u + 2.0 * q), 3.0 * q + u, 0.0, k};
    removeIntervalsBySign(startTangent ? start : end, keep, list);
}

// The same inequality with smoothstep(t) replaced by the point's known height, already contained
// in r. The common factor 3 is divided out.
void restrictByTangentLengthFixedHeight(double r, double c, double d, bool lower, bool startTangent, double tol,
                                        SpTrangeLIST& list)
{
    const bool keep = keepPositiveFor(c, lower);
    const double k = (keep ? r + tol : r - tol) / 3.0;
    const double cd = c * d;
    const double start[4] = {-cd, 2.0 * cd, -cd, k};
    const double end[4] = {cd, -cd, 0.0, k};
    removeIntervalsBySign(startTangent ? start : end, keep, list);
}

// Keeps the parameters where one tangent length can lie in [0.1 L, 0.6 L]; false when none is left.
bool restrictOneLength(const SpTsegmentFIT& f, bool twisted, const double* w, bool startTangent, SpTrangeLIST& list)
{
    const double* cross = startTangent ? f.NxT3 : f.NxT0;
    const double chordTerm = startTangent ? f.dT3 : f.dT0;
    // For the end tangent the sign is turned, so that the bounds apply to -beta, which is
    // positive, just as they do to alpha.
    const double c = startTangent ? f.a0 : -f.a3;
    const double p = dot3(w, cross);
    bool fixedHeight = false;
    double r = 0.0;
    if (twisted) {
        // An error of tol in the point changes the chord term by about kappa * tol. The measured
        // height may replace smoothstep(t) when kappa is small or that error stays below 5 % of r.
        const double kappa = std::fabs(chordTerm / f.dN);
        r = p - chordTerm * dot3(w, f.N) / f.dN;
        fixedHeight = kappa < 0.05 || 0.05 * std::fabs(r) > kappa * f.tol;
    }
    for (const double d : {0.1 * f.L, 0.6 * f.L}) {
        const bool lower = d < 0.5 * f.L;
        if (fixedHeight)
            restrictByTangentLengthFixedHeight(r, c, d, lower, startTangent, f.tol, list);
        else
            restrictByTangentLength(p, -chordTerm, c, d, lower, startTangent, f.tol, list);
        if (listIsEmpty(list)) return false;
    }
    return true;
}

struct LengthRanges {
    SpTrange alpha, minusBeta;
};

double overlap(double lo, double hi, double wlo, double whi) { return std::max(0.0, std::min(hi, whi) - std::max(lo, wlo)); }

// Picks a parameter in [t0, t1] whose two tangent lengths are as equal as the window allows.
bool chooseTangentLengths(const SpTsegmentFIT& f, double t0, double t1, const double* w, LengthRanges* out)
{
    const double pA = dot3(w, f.NxT3) / f.a0, qA = -f.dT3 / f.a0, sA = std::fabs(f.tol / f.a0);
    const double pB = -dot3(w, f.NxT0) / f.a3, qB = f.dT0 / f.a3, sB = std::fabs(f.tol / f.a3);
    const double lo = 0.1 * f.L, hi = 0.6 * f.L, W = hi - lo;
    const double width = t1 - t0;
    // A longer interval gets more samples: a width of 0.1 gives 15, and from 0.25 upwards the
    // limit of 30 holds.
    const int r = std::max(2, std::min(static_cast<int>(100.0 * width + 5.0), 30));
    struct Sample {
        double alpha, minusBeta, spreadA, spreadB, score;
    };
    std::vector<Sample> samples;
    for (int i = 0; i < r; ++i) {
        const double t = t0 + i * width / (r - 1);
        const double gA = 3.0 * t * (1.0 - t) * (1.0 - t), gB = 3.0 * t * t * (1.0 - t);
        if (!(gA > 0.0 && gB > 0.0)) continue;
        const double h = smoothstep(t);
        Sample s{(pA + qA * h) / gA, (pB + qB * h) / gB, sA / gA, sB / gB, 0.0};
        if (!std::isfinite(s.alpha) || !std::isfinite(s.minusBeta)) continue;
        // The part of the window that the length's tolerance band leaves uncovered: 0 when the
        // band spans the whole window, W when it misses it.
        const double oA = W - overlap(s.alpha - s.spreadA, s.alpha + s.spreadA, lo, hi);
        const double oB = W - overlap(s.minusBeta - s.spreadB, s.minusBeta + s.spreadB, lo, hi);
        s.score = oA * oA + oB * oB;
        samples.push_back(s);
    }
    if (samples.empty()) return false;
    auto inside = [&](const Sample& s) {
        return s.alpha >= lo && s.alpha <= hi && s.minusBeta >= lo && s.minusBeta <= hi;
    };
    const bool anyInside = std::any_of(samples.begin(), samples.end(), inside);
    double bestScore = HUGE_VAL;
    for (const Sample& s : samples) bestScore = std::min(bestScore, s.score);
    const Sample* best = nullptr;
    for (const Sample& s : samples) {
        // Samples with both lengths inside the window take precedence. Failing that, those within
        // 0.01 W^2 of the best score compete, so the best-scoring sample itself always qualifies.
        if (anyInside ? !inside(s) : s.score > bestScore + 0.01 * W * W) continue;
        if (!best || std::fabs(s.alpha - s.minusBeta) < std::fabs(best->alpha - best->minusBeta)) best = &s;
    }
    out->alpha = {std::max(lo, best->alpha - best->spreadA), std::min(hi, best->alpha + best->spreadA)};
    out->minusBeta = {std::max(lo, best->minusBeta - best->spreadB), std::min(hi, best->minusBeta + best->spreadB)};
    return true;
}

// The parameters of an inner point admissible before the length bounds; false when none is.
bool initialInterval(const SpTsegmentFIT& f, bool twisted, const double* w, SpTrange* out)
{
    *out = {kParamEdge, 1.0 - kParamEdge};
    if (!twisted) return true;
    const double y = dot3(w, f.N) / f.dN, v = std::fabs(f.tol / f.dN);
    // The height with its tolerance band must reach into the parameter range; smoothstep rises
    // steadily from 0 to 1, so limits on the height translate directly into limits on t.
    if (y + v < kParamEdge || y - v > 1.0 - kParamEdge) return false;
    if (y + v < 1.0 - kParamEdge) out->hi = inverseSmoothstep(y + v);
    if (y - v > kParamEdge) out->lo = inverseSmoothstep(y - v);
    return true;
}

bool intersectRange(SpTrange& running, const SpTrange& other)
{
    running.lo = std::max(running.lo, other.lo);
    running.hi = std::min(running.hi, other.hi);
    return !running.isEmpty();
}

// With few points the segment need not follow their tangents: each inner point yields a range of
// acceptable lengths, A and B shrink to what the points share, and the middle of each is used. An
// empty range at any stage ends the fit.
bool fitSegmentFewPoints(SpTsegmentFIT& f, bool twisted)
{
    prepareSegmentFrame(f);
    if (std::fabs(f.a0) < 1e-30 || std::fabs(f.a3) < 1e-30) return false;
    SpTrange A{0.1 * f.L, 0.6 * f.L}, B{0.1 * f.L, 0.6 * f.L};
    for (int k = f.b + 1; k < f.e; ++k) {
        double w[3];
        sub3(w, f.point(k), f.P0);
        SpTrange start;
        if (!initialInterval(f, twisted, w, &start)) return false;
        SpTrangeLIST list(4);
        list.mergeRange(start);
        if (!restrictOneLength(f, twisted, w, true, list) || !restrictOneLength(f, twisted, w, false, list))
            return false;
        // A single piece of the remaining parameters is followed, the longest one; alternatives in
        // the shorter pieces are not tried.
        const SpTrange* widest = nullptr;
        for (int32_t i = 0; i < list.count(); ++i)
            if (!list[i].isEmpty() && (!widest || list[i].hi - list[i].lo > widest->hi - widest->lo)) widest = &list[i];
        LengthRanges lengths;
        if (!chooseTangentLengths(f, widest->lo, widest->hi, w, &lengths)) return false;
        if (!intersectRange(A, lengths.alpha) || !intersectRange(B, lengths.minusBeta)) return false;
    }
    const double alpha = 0.5 * (A.lo + A.hi), beta = -0.5 * (B.lo + B.hi);
    if (!tangentLengthsFit(f, alpha, beta)) return false;
    axpy3(f.P1, f.P0, alpha, f.T0);
    axpy3(f.P2, f.P3, beta, f.T3);
    return segmentWithinTolerance(f);
}

bool fitCurved(SpTsegmentFIT& f, bool twisted)
{
    // From five inner points on, the lengths are solved point by point; up to four, the ranges are
    // intersected.
    return f.e - f.b - 1 > 4 ? fitSegmentManyPoints(f, !twisted) : fitSegmentFewPoints(f, twisted);
}

// Two neighbouring points fit in kinds kShort and kNoInner without a test, and the bisection in
// interpolatePointSequence relies on this to advance.
bool fitByKind(SpTsegmentFIT& f, int kind)
{
    switch (kind) {
    case kShort: return fitShortSegment(f);
    case kNoInner: chordTangentLengths(f, f.L); return true;
    case kStraight: return fitStraightSegment(f);
    case kStraightOrPlanar: return fitStraightSegment(f) || fitCurved(f, false);
    case kPlanar: return fitCurved(f, false);
    case kTwisted: return fitCurved(f, true);
    default: return false;
    }
}

// Output control points (three doubles each, after the first point) and the breakpoints.
struct CurveOutput {
    double* points = nullptr;
    double* breaks = nullptr;
    int segments = 0;
    const double* parameters = nullptr;

    void emit(const double* P1, const double* P2, const double* P3, double breakpoint)
    {
        double* out = points + 3 + 9 * segments;
        std::copy_n(P1, 3, out);
        std::copy_n(P2, 3, out + 3);
        std::copy_n(P3, 3, out + 6);
        breaks[++segments] = breakpoint;
    }
    double advanced(const SpTsegmentFIT& f, int from, int to, double chord) const
    {
        // Given parameters win; otherwise the breakpoint advances by the chord if one is passed,
        // or by the polygon length through the points, a negative chord meaning "none".
        return parameters ? parameters[to] : breaks[segments] + (chord >= 0.0 ? chord : f.pathLength(from, to));
    }
};

// Copy of the last successful trial. Later trials with a farther end overwrite P1, P2 and P3 in
// the shared state even when they fail.
struct PendingSegment {
    double P1[3], P2[3], P3[3];
    int kind = 0;
};

// Pieces shorter than the tolerance are gathered instead of written singly. Once the run's end
// lies farther than tol from its start, one cubic over the run is emitted; until then the previous
// segment's end is moved along.
void commitShortSegment(SpTsegmentFIT& f, CurveOutput& out, const PendingSegment& seg, int b, int lo)
{
    if (f.state == kShort) {
        const double* first = f.point(f.runStart);
        const double delta = dist3(first, seg.P3);
        if (delta > f.tol) {
            double P1[3], P2[3];
            axpy3(P1, first, 0.3 * delta, f.tangent(f.runStart));
            axpy3(P2, seg.P3, -0.3 * delta, f.tangent(lo));
            out.emit(P1, P2, seg.P3, out.advanced(f, b, lo, delta));
            // Leaves the short state, so that the next short piece opens a new run.
            f.state = 3;
            return;
        }
    } else {
        f.state = kShort;
        f.runStart = b;
    }
    if (out.segments == 0) return;
    out.breaks[out.segments] = out.advanced(f, b, lo, -1.0);
    // Offset 9 * segments is the last control point written: with two segments it is 18, the
    // seventh point.
    std::copy_n(seg.P3, 3, out.points + 9 * out.segments);
}

void commitSegment(SpTsegmentFIT& f, CurveOutput& out, const PendingSegment& seg, int b, int lo)
{
    if (seg.kind == kShort) {
        commitShortSegment(f, out, seg, b, lo);
        return;
    }
    f.state = seg.kind;
    out.emit(seg.P1, seg.P2, seg.P3, out.advanced(f, b, lo, -1.0));
}

SpTgeomBSPLcrv* makeCurve(const CurveOutput& out)
{
    // Index of the last control point: neighbouring segments share an end point, so two segments
    // have n = 6 and seven points.
    const int n = 3 * out.segments;
    auto* curve = new SpTgeomBSPLcrv(n, 3, 1, 0);
    convertControlPoints(out.points, false, true, curve->points, false, true, n + 1);
    setBezierKnots(curve->knotVector, out.breaks, 0);
    return curve;
}

} // namespace

double inverseSmoothstep(double x)
{
    const double c = zeroTolerance();
    // Written so that NaN also ends here; it must not reach the table index below.
    if (!(x >= c)) return 0.0;
    if (x > 1.0 - c) return 1.0;
    // The curve is symmetric about (0.5, 0.5), so the upper half is mirrored and the table covers
    // just 0 to 0.5. For x = 0.75, y is 0.25, entry 10 starts at 0.32635, and the result is 1 -
    // 0.32635 = 0.67365.
    const double y = x <= 0.5 ? x : 1.0 - x;
    double d = kSmoothstepStart[static_cast<int>(40.0 * y)];
    for (int step = 0; step < kSmoothstepSteps; ++step) {
        // One Newton step for 3d^2 - 2d^3 = y, gathered into a single fraction.
        const double next = ((3.0 - 4.0 * d) * d * d + y) / (6.0 * d * (1.0 - d));
        const bool done = std::fabs(next - d) <= c;
        d = next;
        if (done) break;
    }
    return x > 0.5 ? 1.0 - d : d;
}

// Returns a new cubic curve that the caller takes over, or null for unusable input or when no
// segment was emitted, as when the whole sequence stays within the tolerance of its first point.
SpTgeomBSPLcrv* interpolatePointSequence(const double* points, const double* tangents, int count, double tolerance,
                                         const double* parameters)
{
    // The negated comparison also refuses a NaN tolerance.
    if (count < 2 || !points || !tangents || !(tolerance >= 0.0)) return nullptr;
    // At most one segment per neighbouring pair can arise, which bounds the buffers below.
    const int last = count - 1;
    // One block: control points, breakpoints, then the per-point alpha, beta and t.
    std::vector<double> work(13 * static_cast<size_t>(count) + 3);
    SpTsegmentFIT f;
    f.points = points;
    f.tangents = tangents;
    f.tol = tolerance;
    f.tol2 = tolerance * tolerance;
    CurveOutput out;
    out.points = work.data();
    out.breaks = out.points + 3 + 9 * static_cast<size_t>(last);
    out.parameters = parameters;
    f.alpha = out.breaks + count;
    f.beta = f.alpha + count;
    f.t = f.beta + count;
    std::copy_n(points, 3, out.points);
    out.breaks[0] = parameters ? parameters[0] : 0.0;

    PendingSegment pending;
    // b is the segment's start, lo the farthest end that has fitted, e the end on trial and a the
    // upper limit to return to after a success. With last = 8, a failure at 8, success at 4,
    // failure at 6 and success at 5 commit the segment 0 to 5, and the search starts again from 5
    // with end 8.
    int b = 0, lo = 0, e = last, a = last;
    for (;;) {
        f.setUp(b, e);
        const int kind = classifySegment(f, e - b - 1 > 0);
        if (fitByKind(f, kind)) {
            pending.kind = kind;
            std::copy_n(f.P1, 3, pending.P1);
            std::copy_n(f.P2, 3, pending.P2);
            std::copy_n(f.P3, 3, pending.P3);
            lo = e;
            e = a;
        }
        int next = (lo + e) / 2;
        // No index is left between the last success and the upper limit, so the pending segment is
        // final.
        if (e - lo < 2) {
            if (lo == b) break; // two neighbours always fit; only a broken input gets here
            commitSegment(f, out, pending, b, lo);
            b = lo;
            next = last;
        }
        // The start has reached the last point, and the whole sequence is covered.
        if (next == b) break;
        a = e;
        e = next;
    }
    return out.segments > 0 ? makeCurve(out) : nullptr;
}
