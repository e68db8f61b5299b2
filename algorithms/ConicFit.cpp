// The conic-chain fitter: a bisecting search for the longest run that one conic arc (or a few
// straight pieces) can follow within the tolerance, segment after segment.
#include "algorithms/ConicFit.h"

#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// trial returns one of these to search, which extends a run on any value but kindFailed;
// kindDegenerate makes finish stretch the last piece instead of adding one.
enum Kind { kindFailed = 0, kindDegenerate = 1, kindStraight = 2, kindConic = 3 };

// Tangent lines closer to parallel than this (sine of their angle) meet nowhere useful.
constexpr double kParallelSine = 5e-6;
// Weights are searched in units of 2w/L between these (w from 0.02 to 50).
constexpr double kWeightUnitsHigh = 100.0;
constexpr double kWeightUnitsLow = 0.04;

// One quadratic span: it starts where the piece before it ends (the first at the first data
// point), M is its unweighted middle control point, w that point's weight, and both end weights
// are 1.
struct Piece {
    double M[2];
    double w;
    double E[2];
    double bp; // breakpoint at the piece's end (with params)
};

double cross2(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }
double dot2(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }
double dist2d(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The input arrays are borrowed, two doubles per point and per tangent, and params may be null.
// Tangents are taken as unit length, since their products serve as sine and cosine. The fields up
// to weightTol are filled by position in fitPcurveThroughPointsChecked, so their order must match
// that list.
struct Fitter {
    const double* pts;
    const double* tans;
    const double* params;
    int n;
    double tolU, tolV;
    SpTtolerances& ctx;
    const SpTfitCHECK3d* check3d;
    double knotTol, eps, weightTol;
    // Largest departure from a linear parameter run that a straight piece may have; stays 0 when
    // there are no params, where it is not used.
    double pTol = 0.0;

    std::vector<Piece> segments;
    double startBreak = 0.0;
    // previousKind and runStart carry over from one finish call to the next, so that many tiny
    // degenerate runs in a row can be noticed as a real movement.
    int previousKind = kindFailed;
    int runStart = -1;

    const double* P(int i) const { return pts + 2 * i; }
    const double* T(int i) const { return tans + 2 * i; }
    bool within(const double* a, const double* b, double factor = 1.0) const
    {
        return std::fabs(a[0] - b[0]) < factor * tolU && std::fabs(a[1] - b[1]) < factor * tolV;
    }
    // The u and v tolerances combined into the offset allowed across direction d; for d = (1, 0)
    // it is tolV, while alongTol gives tolU.
    double normalTol(const double* d) const { return std::hypot(tolU * d[1], tolV * d[0]); }
    double alongTol(const double* d) const { return std::hypot(tolU * d[0], tolV * d[1]); }
    double lastBreak() const { return segments.empty() ? startBreak : segments.back().bp; }
    double chordSum(int s, int e) const
    {
        double sum = 0.0;
        for (int i = s; i < e; ++i) sum += dist2d(P(i), P(i + 1));
        return sum;
    }
    void surfacePoint(const double* uv, double* out) const
    {
        check3d->surface->evalDerivs(uv[0], uv[1], 0, out, nullptr, false);
    }
    bool near3d(const double* uv, int i) const
    {
        double X[3];
        surfacePoint(uv, X);
        const double* R = check3d->points3d + 3 * i;
        return std::sqrt((X[0] - R[0]) * (X[0] - R[0]) + (X[1] - R[1]) * (X[1] - R[1]) + (X[2] - R[2]) * (X[2] - R[2])) <=
               check3d->tol3d;
    }
    // k is the number of points strictly between the run's ends, so s + k + 1 is its last point.
    // The middle point is tested too, because a loop can have ends that meet and still have size.
    bool degenerate3d(int s, int k) const
    {
        const double x = 20.0 * check3d->tol3d;
        auto close = [&](int a, int b) {
            const double* A = check3d->points3d + 3 * a;
            const double* B = check3d->points3d + 3 * b;
            return std::sqrt((A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2])) < x;
        };
        if (!close(s, s + k + 1)) return false;
        return k <= 0 || close(s, s + k / 2 + 1);
    }

    bool straightBand(int s, int e, double factor, std::vector<int>* cuts) const;
    bool conicWeight(int s, int e, const double* M, double* weight) const;
    bool conic3d(int s, int e, const double* M, double w) const;
    // Leaves the fitter untouched, so search can try many ends for a run before finish commits
    // one.
    int trial(int s, int e, std::vector<Piece>& pieces) const;
    void writeStraightPieces(int e, const double* S, const double* D, const std::vector<int>& cuts,
                             std::vector<Piece>& pieces) const;
    void finish(int s, int e, int kind, const std::vector<Piece>& pieces);
    void search();
    SpTgeomBSPLcrv* singleSegment();
    SpTgeomBSPLcrv* assemble();
};

// Chord of [s, e]: unit direction (x axis for a zero chord) and length.
double chordOf(const double* S, const double* E, double* D)
{
    const double L = dist2d(S, E);
    D[0] = L > 0.0 ? (E[0] - S[0]) / L : 1.0;
    D[1] = L > 0.0 ? (E[1] - S[1]) / L : 0.0;
    return L;
}

// True when the points between s and e follow the chord within factor times the tolerance. On
// success cuts lists the points where the parameter runs too unevenly for a single linear piece;
// on failure it is not updated.
bool Fitter::straightBand(int s, int e, double factor, std::vector<int>* cuts) const
{
    const double* S = P(s);
    const double* E = P(e);
    double D[2];
    const double L = chordOf(S, E, D);
    const double band = factor * normalTol(D);
    const int k = e - s - 1;
    for (int i = s + 1; i < e; ++i) {
        // Points beside an end may project slightly outside the chord, so they pass before the
        // range test.
        if (within(P(i), S, factor) || within(P(i), E, factor)) continue;
        const double rel[2] = {P(i)[0] - S[0], P(i)[1] - S[1]};
        const double along = dot2(rel, D);
        if (along < 0.0 || along > L || std::fabs(cross2(D, rel)) > band) return false;
    }
    // Only the middle point is checked on the surface: its foot on the chord is mapped to 3D and
    // compared with the given 3D point.
    if (check3d && k > 0) {
        const int mid = s + k / 2 + 1;
        const double rel[2] = {P(mid)[0] - S[0], P(mid)[1] - S[1]};
        const double along = dot2(rel, D);
        const double foot[2] = {S[0] + along * D[0], S[1] + along * D[1]};
        if (!near3d(foot, mid)) return false;
    }
    if (cuts) cuts->clear();
    // Each parameter is compared with linear interpolation by distance between the last cut and
    // the end. With 0 at the last cut, 1 at the end, f = 10 and h = 4, 0.6 is expected; a point
    // holding 0.8 with pTol 0.075 becomes a cut, and interpolation restarts from it.
    if (params && k > 0 && cuts) {
        const double reach = 10.0 * alongTol(D);
        int last = s;
        for (int j = s + 1; j < e; ++j) {
            const double h = dist2d(P(j), E), f = dist2d(P(last), E);
            // Close to the end the ratio h / f says little, and f could reach zero.
            if (h < reach || f < reach) continue;
            const double expected = (1.0 - h / f) * params[e] + (h / f) * params[last];
            if (std::fabs(expected - params[j]) >= pTol) {
                cuts->push_back(j);
                last = j;
            }
        }
    }
    return true;
}

// Where the ray from M through X meets the chord S + c D: false when it runs parallel to it.
bool rayMeetsChord(const double* S, const double* D, const double* M, const double* X, double* c, double* A)
{
    const double r[2] = {X[0] - M[0], X[1] - M[1]};
    const double denominator = cross2(r, D);
    if (denominator == 0.0) return false;
    const double SM[2] = {S[0] - M[0], S[1] - M[1]};
    // Crossing M + lambda r = S + c D with D removes c and leaves lambda alone.
    const double lambda = cross2(SM, D) / denominator;
    A[0] = M[0] + lambda * r[0];
    A[1] = M[1] + lambda * r[1];
    *c = (A[0] - S[0]) * D[0] + (A[1] - S[1]) * D[1];
    return true;
}

// Finds one middle weight that lets the conic S, M, E pass every inner point within tolerance, by
// narrowing an interval of 2w/L. For X on the conic, with A where the ray from M meets the chord,
// |AX| / |XM| = (2w/L) sqrt(c (L - c)). With S = (0, 0), E = (2, 0), M = (1, 1) and X = (1, 0.5),
// both sides give 1, so w = 1, a parabola.
bool Fitter::conicWeight(int s, int e, const double* M, double* weight) const
{
    const double* S = P(s);
    const double* E = P(e);
    double D[2];
    const double L = chordOf(S, E, D);
    if (L < eps) return false;
    const double noLimitHigh = kWeightUnitsHigh / L, noLimitLow = kWeightUnitsLow / L;
    double upper = noLimitHigh, lower = noLimitLow;
    const double* Ts = T(s);
    const double* Te = T(e);
    // The turning sense of the run, which lets the side tests below work alike for left and right
    // bends.
    const double sigma = cross2(Ts, Te) > 0.0 ? 1.0 : -1.0;
    const double hs = normalTol(Ts), he = normalTol(Te);
    // The weight (in units of 2w/L) of the conic through X; false when its ray misses the chord.
    auto weightThrough = [&](const double* X, double* value) {
        double c = 0.0, A[2];
        const double h = dist2d(X, M);
        if (h == 0.0 || !rayMeetsChord(S, D, M, X, &c, A) || !(c > eps && c < L)) return false;
        *value = (dist2d(A, M) / h - 1.0) / std::sqrt((L - c) * c);
        return true;
    };
    for (int i = s + 1; i < e; ++i) {
        const double* X = P(i);
        const double XS[2] = {X[0] - S[0], X[1] - S[1]};
        const double XE[2] = {X[0] - E[0], X[1] - E[1]};
        const double u = sigma * cross2(XS, Ts);
        const double o = sigma * cross2(XE, Te);
        // A conic stays on the inner side of both end tangents, so a point beyond either by more
        // than the tolerance rules out every weight.
        if (u > hs || o > he) return false;
        double pointUpper = noLimitHigh, pointLower = noLimitLow;
        double c = 0.0, A[2];
        const double h = dist2d(X, M);
        if (h > 0.0 && rayMeetsChord(S, D, M, X, &c, A) && c > eps && c < L) {
            const double ray[2] = {(X[0] - M[0]) / h, (X[1] - M[1]) / h};
            // Moving the point by ft along its ray towards M raises the weight, away from M lowers
            // it. With l = 1, h = 0.5, ft = 0.1 and g = 1 the interval is 1 / 0.6 - 1 = 0.67 to 1
            // / 0.4 - 1 = 1.5.
            const double ft = alongTol(ray);
            const double l = dist2d(A, M);
            const double g = std::sqrt((L - c) * c);
            // When the tolerance reaches as far as M, no upper limit follows from this point.
            if (h > ft) pointUpper = (l / (h - ft) - 1.0) / g;
            pointLower = (l / (h + ft) - 1.0) / g;
        } else {
            // Without a usable ray the interval is set inverted, so the skip test below cannot
            // pass and the tangent lines to the tolerance circle are consulted.
            pointLower = noLimitHigh;
            pointUpper = noLimitLow;
        }
        if (pointLower <= lower && pointUpper >= upper) continue;
        // Work from the end whose tangent line the point is nearest to, or furthest beyond, in
        // units of that end's tolerance.
        const bool fromEnd = o / he > u / hs;
        const double* R = fromEnd ? E : S;
        const double r = fromEnd ? he : hs;
        const double reach = dist2d(X, R);
        // If the circle about X contains the end, no tangent line can be drawn from it and the arc
        // cosine below would have no value.
        if (!(reach > r)) continue;
        // Lines from R touching the tolerance circle about X bound the conics through it.
        const double theta = std::atan2(X[1] - R[1], X[0] - R[0]);
        // The angle at X between the direction back to R and a touching point; the right angle
        // there gives cos(alpha) = r / reach, so r = 1 and reach = 2 give 60 degrees.
        const double alpha = std::acos(r / reach);
        const double T1[2] = {X[0] + r * std::cos(theta + std::numbers::pi - alpha), X[1] + r * std::sin(theta + std::numbers::pi - alpha)};
        const double T2[2] = {X[0] + r * std::cos(theta + std::numbers::pi + alpha), X[1] + r * std::sin(theta + std::numbers::pi + alpha)};
        // T1 lies to the left of the line from R to X. For a left bend seen from the end, M is on
        // that side, so T1 gives the higher weight; changing the end or the bend swaps the two.
        const bool firstIsUpper = (sigma > 0.0 && fromEnd) || (sigma < 0.0 && !fromEnd);
        const double* upperT = firstIsUpper ? T1 : T2;
        const double* lowerT = firstIsUpper ? T2 : T1;
        // The looser of the ray bound and the circle bound counts for each point, and the tightest
        // of these over the points is kept. If the line misses the chord, the upper limit stays as
        // it was.
        if (pointUpper < upper) {
            double through = noLimitHigh;
            if (!weightThrough(upperT, &through)) through = noLimitHigh;
            upper = std::min(upper, std::max(pointUpper, through));
        }
        if (pointLower > lower) {
            double through = pointLower;
            if (!weightThrough(lowerT, &through)) through = pointLower;
            lower = std::max(lower, std::min(pointLower, through));
        }
        // The points ask for weights that exclude each other, so the run is too long for one
        // conic.
        if (lower > upper) return false;
    }
    const double Wp = upper * L / 2.0, Wm = lower * L / 2.0;
    auto inRange = [](double w) { return w >= 0.1 && w <= 10.0; };
    // The geometric mean of the interval is preferred: the full range 0.02 to 50 gives 1. If it
    // falls outside 0.1 to 10, the bound that is inside is averaged with the nearer limit: 4 to 50
    // gives 14.1, so sqrt(10 * 4) = 6.3 is taken.
    if (inRange(std::sqrt(Wp * Wm))) *weight = std::sqrt(Wp * Wm);
    else if (inRange(Wm)) *weight = std::sqrt(10.0 * Wm);
    else if (inRange(Wp)) *weight = std::sqrt(0.1 * Wp);
    else return false;
    return true;
}

// Compares the arc with the surface data at the middle point only. It needs check3d and params,
// which trial tests before calling.
bool Fitter::conic3d(int s, int e, const double* M, double w) const
{
    const int k = e - s - 1;
    const int a = s + k / 2 + 1;
    // One span over [0, 1]: S, M, E with weights 1, w, 1.
    SpTgeomBSPLcrv arc(2, 2, 0, 1);
    double* knots = arc.knots();
    knots[0] = knots[1] = knots[2] = 0.0;
    knots[3] = knots[4] = knots[5] = 1.0;
    // Homogeneous control points: the coordinates are stored already multiplied by their weight.
    const double stored[9] = {P(s)[0], P(s)[1], 1.0, M[0] * w, M[1] * w, w, P(e)[0], P(e)[1], 1.0};
    std::copy(stored, stored + 9, arc.points);
    const double Q[3] = {P(a)[0], P(a)[1], 0.0};
    double t = (params[a] - params[s]) / (params[e] - params[s]);
    // Equal parameters at both ends divide by zero; the search then starts from the middle of the
    // span.
    if (!std::isfinite(t)) t = 0.5;
    double foot[3], bound = DBL_MAX;
    // A closest-point search that finds nothing does not reject the run.
    if (closestPointFrom(arc, Q, &t, foot, &bound, ctx, 0.0, false) != kGeomFound) return true;
    return near3d(foot, a);
}

// Writes one piece per cut and a last one to P(e). The cuts are projected onto the chord so the
// pieces stay collinear, and a middle point halfway with weight 1 makes each piece linear in its
// parameter.
void Fitter::writeStraightPieces(int e, const double* S, const double* D, const std::vector<int>& cuts,
                                 std::vector<Piece>& pieces) const
{
    double start[2] = {S[0], S[1]};
    auto add = [&](const double* end, double bp) {
        Piece piece{{(start[0] + end[0]) / 2, (start[1] + end[1]) / 2}, 1.0, {end[0], end[1]}, bp};
        pieces.push_back(piece);
        start[0] = end[0];
        start[1] = end[1];
    };
    for (int j : cuts) {
        const double rel[2] = {P(j)[0] - S[0], P(j)[1] - S[1]};
        const double along = dot2(rel, D);
        const double foot[2] = {S[0] + along * D[0], S[1] + along * D[1]};
        add(foot, params[j]);
    }
    // Without params the breakpoint is only a placeholder, which finish or the whole-chain
    // straight case replaces.
    add(P(e), params ? params[e] : 0.0);
}

// Tries to cover points s to e with one run, filling pieces and returning its kind. The end points
// and tangents first pick a kind, then the inner points confirm it. With no inner points it always
// succeeds, which search relies on to advance.
int Fitter::trial(int s, int e, std::vector<Piece>& pieces) const
{
    pieces.clear();
    const double* S = P(s);
    const double* E = P(e);
    const double* Ts = T(s);
    const double* Te = T(e);
    const int k = e - s - 1;
    double D[2];
    const double L = chordOf(S, E, D);
    const double bp = params ? params[e] : 0.0;
    const double mid[2] = {(S[0] + E[0]) / 2, (S[1] + E[1]) / 2};
    double M[2] = {mid[0], mid[1]};
    int kind = kindFailed;
    bool classified = false;
    if (within(S, E) && (!check3d || degenerate3d(s, k))) {
        const bool coincident = std::fabs(S[0] - E[0]) < eps && std::fabs(S[1] - E[1]) < eps;
        // Ends within tolerance but not coincident count as one spot only if the tangents differ
        // by less than 60 degrees; otherwise the run may be a small loop or a turn and is
        // classified like the others.
        if (coincident || dot2(Ts, Te) > 0.5) {
            kind = kindDegenerate;
            classified = true;
        }
    }
    if (!classified) {
        const double sine = cross2(Ts, Te);
        // Parallel tangents give no intersection, so M stays at the chord's middle and only a
        // straight run is possible to begin with.
        if (std::fabs(sine) <= kParallelSine) {
            kind = L < eps ? kindFailed : kindStraight;
            if (kind == kindFailed && k > 0) return kindFailed;
        } else {
            const double SE[2] = {E[0] - S[0], E[1] - S[1]};
            // Distance along the start tangent to where it meets the end tangent's line; the
            // meeting point becomes the conic's middle control point.
            const double a = cross2(SE, Te) / sine;
            M[0] = S[0] + a * Ts[0];
            M[1] = S[1] + a * Ts[1];
            const double MS[2] = {M[0] - S[0], M[1] - S[1]};
            const double along = dot2(MS, D);
            // M must project onto the middle 80 percent of the chord, for example between 1 and 9
            // on a chord of 10, or the arc would be too lopsided.
            if (along < 0.1 * L || along > 0.9 * L) {
                kind = kindFailed;
            } else {
                const double f = cross2(D, MS);
                const double nt = normalTol(D);
                kind = std::fabs(f) < nt ? kindStraight : kindConic;
                for (int i = s + 1; i < e && kind != kindFailed; ++i) {
                    const double PS[2] = {P(i)[0] - S[0], P(i)[1] - S[1]};
                    const double w = cross2(D, PS);
                    // A point across the chord from M cannot belong to the arc, unless its height
                    // is within tolerance of M's own.
                    if (w * f < 0.0 && std::fabs(w - f) > nt) kind = kindFailed;
                }
            }
        }
    }
    switch (kind) {
    case kindFailed: {
        if (k > 0) return kindFailed;
        // Two neighbours always make a piece: a parabola bent along the tangent that allows it.
        const double MS[2] = {M[0] - S[0], M[1] - S[1]};
        if (L < eps || std::isnan(M[0]) || std::isnan(M[1])) {
            M[0] = mid[0];
            M[1] = mid[1];
        } else if (dot2(MS, D) < 0.1 * L) {
            M[0] = S[0] + 0.25 * L * Ts[0];
            M[1] = S[1] + 0.25 * L * Ts[1];
        } else {
            M[0] = E[0] - 0.25 * L * Te[0];
            M[1] = E[1] - 0.25 * L * Te[1];
        }
        pieces.push_back({{M[0], M[1]}, 1.0, {E[0], E[1]}, bp});
        return kindStraight;
    }
    // A degenerate run needs its inner points near the middle of its ends; the middle data point
    // then serves as control point.
    case kindDegenerate:
        for (int i = s + 1; i < e; ++i)
            if (!within(P(i), mid)) return kindFailed;
        if (k > 0) {
            M[0] = P(s + k / 2 + 1)[0];
            M[1] = P(s + k / 2 + 1)[1];
        }
        pieces.push_back({{M[0], M[1]}, 1.0, {E[0], E[1]}, bp});
        return kindDegenerate;
    case kindStraight: {
        std::vector<int> cuts;
        if (straightBand(s, e, 1.0, &cuts)) {
            writeStraightPieces(e, S, D, cuts, pieces);
            return kindStraight;
        }
        // Reached only with inner points, since the band test passes without them; the run may
        // still fit a shallow conic.
        [[fallthrough]];
    }
    default: {
        double w = 1.0;
        if (k > 0 && !conicWeight(s, e, M, &w)) return kindFailed;
        // Without params the conic has no starting value for the 3D test, so that test is left
        // out.
        if (k > 0 && check3d && params && !conic3d(s, e, M, w)) return kindFailed;
        pieces.push_back({{M[0], M[1]}, w, {E[0], E[1]}, bp});
        return kindConic;
    }
    }
}

// Commits the run that search settled on, adding pieces or stretching the last one, and supplies
// breakpoints from chord lengths when there are no params.
void Fitter::finish(int s, int e, int kind, const std::vector<Piece>& pieces)
{
    const double* E = P(e);
    if (kind == kindDegenerate) {
        if (previousKind == kindDegenerate && runStart >= 0 && std::fabs(P(runStart)[0] - E[0]) > tolU &&
            std::fabs(P(runStart)[1] - E[1]) > tolV) {
            // A long creep of tiny steps: straight from the run's start.
            const double* R = P(runStart);
            Piece piece{{(R[0] + E[0]) / 2, (R[1] + E[1]) / 2}, 1.0, {E[0], E[1]}, 0.0};
            piece.bp = params ? params[e] : lastBreak() + dist2d(R, E);
            segments.push_back(piece);
            previousKind = kindStraight;
            return;
        }
        // The run start is set by the first degenerate run only, so the creep is measured over the
        // whole sequence.
        if (previousKind != kindDegenerate) runStart = s;
        previousKind = kindDegenerate;
        // At the beginning there is no piece to stretch. The run is dropped, and the next piece
        // covers it because assemble starts the curve at the first data point.
        if (segments.empty()) return;
        Piece& last = segments.back();
        last.bp = params ? params[e] : last.bp + chordSum(s, e);
        last.E[0] = E[0];
        last.E[1] = E[1];
        return;
    }
    double base = lastBreak();
    for (const Piece& piece : pieces) {
        Piece stored = piece;
        // Cuts exist only with params, so here there is a single piece and it takes the run's full
        // chord length.
        if (!params) stored.bp = base + chordSum(s, e);
        // Weights this close to 1 become exactly 1, which lets assemble choose a non-rational
        // curve.
        if (std::fabs(stored.w - 1.0) <= weightTol) stored.w = 1.0;
        segments.push_back(stored);
    }
    previousKind = kind;
}

// Takes runs from the front, each as long as bisection finds it, the next starting at the point
// where the last one ended. It first tries the whole remainder, then halves the gap between the
// longest success and the shortest failure.
void Fitter::search()
{
    std::vector<Piece> pieces, lastGood;
    int s = 0;
    while (s < n - 1) {
        int good = s, bad = n - 1, e = n - 1;
        int goodKind = kindFailed;
        for (;;) {
            const int kind = trial(s, e, pieces);
            if (kind != kindFailed) {
                good = e;
                goodKind = kind;
                lastGood = pieces;
                // A success with more than a fifth of the points inside is taken at once. With 9
                // points, if the end at 8 fails and the one at 4 fits, its 3 inner points exceed
                // 1.8 and the run stops there instead of trying 6.
                if (kind != kindDegenerate && e - s - 1 > 0.2 * n) bad = good;
            } else {
                bad = e;
            }
            if (bad - good < 2) break;
            e = (good + bad) / 2;
        }
        // Neighbours always succeed, so good moved past s.
        finish(s, good, goodKind, lastGood);
        s = good;
    }
}

// The fallback for point sets too small to fit: one quadratic from first to last point, pulled
// towards the middle data point unless that one sits on an end.
SpTgeomBSPLcrv* Fitter::singleSegment()
{
    segments.clear();
    const double* F = P(0);
    const double* Lp = P(n - 1);
    double M[2] = {(F[0] + Lp[0]) / 2, (F[1] + Lp[1]) / 2};
    auto closeTo = [&](const double* a, const double* b) {
        return std::fabs(a[0] - b[0]) <= tolU && std::fabs(a[1] - b[1]) <= tolV;
    };
    if (n >= 3 && !closeTo(P(n / 2), F) && !closeTo(P(n / 2), Lp)) {
        M[0] = P(n / 2)[0];
        M[1] = P(n / 2)[1];
    }
    // The lower limit keeps the knot span from collapsing when the points nearly coincide.
    const double bp = params ? params[n - 1] : std::max(1000.0 * knotTol, chordSum(0, n - 1));
    segments.push_back({{M[0], M[1]}, 1.0, {Lp[0], Lp[1]}, bp});
    return assemble();
}

// Turns the segments into one quadratic curve and moves the joints on the way. At least one
// segment must exist. The curve comes from new and is not kept here, so the receiver has to
// dispose of it.
SpTgeomBSPLcrv* Fitter::assemble()
{
    const int g = static_cast<int>(segments.size());
    // Junctions onto the line of the neighbouring middle points: tangent continuity.
    for (int i = 0; i + 1 < g; ++i) {
        const double* A = segments[static_cast<size_t>(i)].M;
        const double* B = segments[static_cast<size_t>(i) + 1].M;
        const double AB[2] = {B[0] - A[0], B[1] - A[1]};
        const double len2 = dot2(AB, AB);
        // Coinciding middle points define no line, and the projection would divide by zero.
        if (len2 <= 1e-14) continue;
        double* J = segments[static_cast<size_t>(i)].E;
        const double AJ[2] = {J[0] - A[0], J[1] - A[1]};
        const double t = dot2(AJ, AB) / len2;
        J[0] = A[0] + t * AB[0];
        J[1] = A[1] + t * AB[1];
    }
    // Ends the knots exactly on the last parameter given.
    if (params) segments.back().bp = params[n - 1];
    bool rational = false;
    for (const Piece& piece : segments) rational = rational || piece.w != 1.0;
    // 2g is the highest control point index: g pieces share their joints and need 2g + 1 points
    // and 2g + 4 knots. Two pieces give three start knots, two at the joint and three at the end;
    // the double knot makes the curve pass through the joint.
    auto* curve = new SpTgeomBSPLcrv(2 * g, 2, rational ? 0 : 1, 1);
    double* knots = curve->knots();
    knots[0] = knots[1] = knots[2] = startBreak;
    for (int i = 0; i < g; ++i) {
        const double value = segments[static_cast<size_t>(i)].bp;
        const int at = 3 + 2 * i;
        knots[at] = value;
        knots[at + 1] = value;
    }
    knots[2 * g + 3] = segments.back().bp;
    const int dpp = curve->dim;
    // Points are dim doubles apart; a rational curve stores weighted coordinates followed by the
    // weight.
    auto store = [&](int index, const double* xy, double w) {
        double* cp = curve->points + static_cast<size_t>(index) * dpp;
        cp[0] = rational ? xy[0] * w : xy[0];
        cp[1] = rational ? xy[1] * w : xy[1];
        if (rational) cp[2] = w;
    };
    store(0, P(0), 1.0);
    for (int i = 0; i < g; ++i) {
        store(2 * i + 1, segments[static_cast<size_t>(i)].M, segments[static_cast<size_t>(i)].w);
        store(2 * i + 2, segments[static_cast<size_t>(i)].E, 1.0);
    }
    return curve;
}

} // namespace

// Tries the cheap answers first: a single segment for a tiny set, then straight pieces for a
// nearly straight one, and only then the search. Returns null for fewer than two points or a
// missing array other than params; check3d is ignored unless it has both a surface and 3D points.
SpTgeomBSPLcrv* fitPcurveThroughPointsChecked(const double* points, const double* tangents, const double* params,
                                       int count, const double* tolerances, SpTtolerances& ctx,
                                       const SpTfitCHECK3d* check3d)
{
    if (count < 2 || !points || !tangents || !tolerances) return nullptr;
    Fitter fit{points,
               tangents,
               params,
               count,
               tolerances[0],
               tolerances[1],
               ctx,
               check3d && check3d->surface && check3d->points3d ? check3d : nullptr,
               toleranceSettings.sameKnotTolerance,
               toleranceSettings.computationalAccuracy,
               toleranceSettings.sameWeightTolerance};
    const int n = count;
    if (params) {
        // A straight piece may stray by 7.5 percent of the whole parameter range, so 0 to 2 allows
        // 0.15, but never less than 50 knot tolerances.
        fit.pTol = std::max(50.0 * fit.knotTol, (params[n - 1] - params[0]) * 0.075);
        fit.startBreak = params[0];
    }
    const double* F = points;
    const double* L = points + 2 * (n - 1);
    if (fit.within(F, L, 10.0)) {
        const double C[2] = {(F[0] + L[0]) / 2, (F[1] + L[1]) / 2};
        bool tiny = true;
        for (int i = 1; i < n - 1 && tiny; ++i) tiny = fit.within(fit.P(i), C, 10.0);
        if (tiny && fit.check3d) tiny = fit.degenerate3d(0, n - 2);
        if (tiny) return fit.singleSegment();
    }
    // The whole chain is tested against a band ten times wider than the one trial uses. Ends that
    // meet are left out, as their chord gives no useful direction.
    if (!fit.within(F, L)) {
        std::vector<int> cuts;
        if (fit.straightBand(0, n - 1, 10.0, &cuts)) {
            double D[2];
            const double length = chordOf(F, L, D);
            std::vector<Piece> pieces;
            fit.writeStraightPieces(n - 1, F, D, cuts, pieces);
            if (!params) pieces.back().bp = length;
            fit.segments = pieces;
            return fit.assemble();
        }
    }
    fit.search();
    // Happens when every run was degenerate and finish had no piece to stretch.
    if (fit.segments.empty()) return fit.singleSegment();
    return fit.assemble();
}
