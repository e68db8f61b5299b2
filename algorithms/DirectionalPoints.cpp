// Directional points: tangent-parallel, tangent-perpendicular and extreme points of curves, and
// normal-parallel points of surfaces and faces, by damped Newton runs inside one knot span at a
// time that continue into the neighbouring span when an iterate stops on the span's boundary.
#include "algorithms/DirectionalPoints.h"

#include "algorithms/SpTfaceDOMAIN.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "algorithms/SurfaceProjectionSteps.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Outcome codes of a walk. kBudget means the iteration limit ran out, which callers still accept
// as an answer when a best candidate was recorded. kFailed means no usable step was found.
enum : int { kFound = 1, kBudget = 4, kFailed = 8 };
// Evaluate from the left this close to a span's upper end, so the span's own polynomial is used.
constexpr double kLeftBiasReach = 1e-8;

// ---- curves ------------------------------------------------------------------------------

enum CurveMode { kParallel = 0, kPerpendicular = 1 };

// One visit to a knot span. The span entries are knot indices, not parameters, and absCos stays -1
// until record() stores a measured value.
struct CurveCandidate {
    double t;
    int span[2];
    double absCos = -1.0;
};

// State of one curve search. iterate() refines a single candidate inside its span, walk() chains
// spans by appending candidates to the pool, and best indexes the recorded candidate with the best
// cosine. The pool may reallocate while it grows, so candidates are passed by index, not by
// reference.
struct CurveWalk {
    SpTgeomBSPLcrv& curve;
    const double* d;
    CurveMode mode;
    double tolT;
    double eps;
    double res;
    std::vector<CurveCandidate> pool;
    int best = -1;

    CurveWalk(SpTgeomBSPLcrv& c, const double* dir, CurveMode m, SpTtolerances& tol)
        : curve(c), d(dir), mode(m), eps(tol.computationalAccuracy), res(tol.planarityTolerance)
    {
        // Parameter step below which an iterate counts as settled, relative to the curve's range.
        // It is read once here, so the tolerance scales must be pushed before the walk is built.
        tolT = (c.rangeEnd() - c.rangeStart()) * tol.currentAccuracy();
        pool.reserve(10);
    }

    double lo(const CurveCandidate& c) const { return curve.knots()[c.span[0]]; }
    double hi(const CurveCandidate& c) const { return curve.knots()[c.span[1]]; }

    // |T.d| of the unit tangent at t; false when the tangent cannot be formed.
    bool tangentDot(double t, double hiEnd, double* value)
    {
        double T[6];
        // The result holds the point in T[0..2] and the unit tangent in T[3..5], hence the offset
        // below.
        if (curve.evalUnitTangent(t, T, std::fabs(t - hiEnd) < kLeftBiasReach) != 1) return false;
        *value = std::fabs(dotProduct(T + 3, d, 3));
        return std::isfinite(*value);
    }

    // The cosine should grow towards 1 in parallel mode and shrink towards 0 in perpendicular
    // mode. The comparison is strict, so on a tie the earlier candidate stays.
    bool better(double value, double than) const { return mode == kParallel ? value > than : value < than; }

    // Candidates reach best only through here. One whose tangent could not be evaluated keeps
    // absCos at -1 and is never compared.
    void record(int index, double t, double value)
    {
        CurveCandidate& c = pool[static_cast<size_t>(index)];
        c.t = t;
        c.absCos = value;
        if (best < 0 || better(value, pool[static_cast<size_t>(best)].absCos)) best = index;
    }

    // Candidate steps from the derivatives at t; false with *atOnce when t itself is the answer.
    int parallelSteps(const double* e, double* steps, bool* atOnce) const;
    int perpendicularSteps(const double* e, double* steps, bool* atOnce) const;
    int iterate(int index, int* flag);
    int walk(int index);
};

// Builds trial steps that reduce the shortfall h = 1 - |cos| between the tangent and d. Up to six
// come back, two linear and two from each quadratic, and iterate() tries them all, so a wrong sign
// among them costs only an evaluation.
int CurveWalk::parallelSteps(const double* e, double* steps, bool* atOnce) const
{
    const double* C1 = e + 3;
    const double L2 = dotProduct(C1, C1, 3);
    int count = 0;
    // With a vanishing first derivative the divisions by L below are meaningless, so small probes
    // to either side replace them.
    if (L2 < eps * eps) {
        steps[count++] = 2.0 * tolT;
        steps[count++] = -2.0 * tolT;
    } else {
        const double L = std::sqrt(L2);
        const double a = dotProduct(C1, d, 3), b = dotProduct(e + 6, d, 3), c = dotProduct(e + 9, d, 3);
        // g is the rate of C'.d / L with the length L held fixed. For cos = 0.8 and g = 0.4, h is
        // 0.2 and the linear trials are +0.5 and -0.5.
        const double g = b / L, h = 1.0 - std::fabs(a) / L;
        if (std::fabs(g) > eps) {
            steps[count++] = h / g;
            steps[count++] = -h / g;
        }
        // Adds the third derivative: the roots of c/(2L) s^2 + g s + h and of the same with -h,
        // since the sign of the cosine has been dropped from h.
        for (double sign : {1.0, -1.0}) {
            double r[2];
            int status = 0;
            const int roots = solveQuadratic(c / (2.0 * L), g, sign * h, 0.1 * tolT, &r[0], &r[1], &status);
            // On a straight piece along d, h rounds to a few units in the last place rather than 0.
            if (status == quadAllZero || (status == quadNoVariable && std::fabs(h) <= eps)) {
                *atOnce = true;
                return 0;
            }
            for (int k = 0; k < roots; ++k) steps[count++] = r[k];
        }
    }
    const double cosine = L2 > 0.0 ? dotProduct(C1, d, 3) / std::sqrt(L2) : 0.0;
    // w lies in [0.5, 1], so the factor runs from 0.4 far from parallel to 1.6 at parallel. With
    // cos = 0.8, w is 0.64 and the factor about 0.66, which turns a step of 0.5 into about 0.33.
    const double w = std::max(0.5, cosine * cosine);
    for (int k = 0; k < count; ++k) steps[k] *= 1.6 * w * w;
    return count;
}

// Builds trial steps towards C'.d = 0, where a, b and c are the first three derivatives of the
// height C.d. At most four are produced, and iterate() picks among them by the measured cosine.
int CurveWalk::perpendicularSteps(const double* e, double* steps, bool* atOnce) const
{
    const double a = dotProduct(e + 3, d, 3), b = dotProduct(e + 6, d, 3), c = dotProduct(e + 9, d, 3);
    int count = 0;
    // Newton's method on a^2 / 2, whose slope is a b and whose second derivative is b^2 + a c. For
    // a = 1, b = 2, c = 0 the step is -0.5, while the next trial, -2a/b, gives -1.
    const double newton = b * b + c * a;
    if (std::fabs(newton) > std::fabs(a * b) * eps) steps[count++] = -a * b / newton;
    if (std::fabs(b) > eps) steps[count++] = -2.0 * a / b;
    double r[2];
    int status = 0;
    // This quadratic is the height change over a step s divided by s, so a root is a step after
    // which the curve is back at its present height. With c = 0 it gives the same step as -2a/b.
    const int roots = solveQuadratic(c / 6.0, b / 2.0, a, 0.1 * tolT, &r[0], &r[1], &status);
    // A straight piece across d: a is zero up to rounding of the tangent's length.
    if (status == quadAllZero || (status == quadNoVariable && std::fabs(a) <= eps * vectorLength(e + 3, 3))) {
        *atOnce = true;
        return 0;
    }
    for (int k = 0; k < roots; ++k) steps[count++] = r[k];
    return count;
}

// Refines one candidate within its own span. On kFound, *flag is -1 when the final step ended free
// of the span's boundary; any other value tells walk() which side to continue on. Steps never
// leave [a, b], because the derivatives describe only this span's polynomial.
int CurveWalk::iterate(int index, int* flag)
{
    const double a = lo(pool[static_cast<size_t>(index)]);
    const double b = hi(pool[static_cast<size_t>(index)]);
    double t = pool[static_cast<size_t>(index)].t;
    int budget = 0;
    for (int iteration = 0;; ++iteration) {
        double e[12];
        curve.evalDerivs(t, 3, e, std::fabs(t - b) < kLeftBiasReach, false);
        const double L2 = dotProduct(e + 3, e + 3, 3);
        // The budget is fixed from the starting point and grows with the distance from the goal,
        // from 30 to 70. A parallel search starting at cos = 0.5 has s = 0.75 and gets 60
        // iterations; a perpendicular one has s = 0.25 and gets 40.
        if (iteration == 0) {
            const double cosine = dotProduct(e + 3, d, 3) / std::sqrt(L2);
            const double s = mode == kParallel ? 1.0 - cosine * cosine : cosine * cosine;
            // A vanishing (or non-finite) first derivative gets the fixed budget.
            budget = L2 >= kSmallestNormal && std::isfinite(s) ? static_cast<int>(30.0 + 40.0 * std::clamp(s, 0.0, 1.0)) : 15;
        }
        double steps[8];
        bool atOnce = false;
        const int count = mode == kParallel ? parallelSteps(e, steps, &atOnce) : perpendicularSteps(e, steps, &atOnce);
        double next = t, kept = -1.0;
        int nextFlag = -1;
        if (atOnce) {
            if (!tangentDot(t, b, &kept)) return mode == kParallel ? kFound : kFailed;
            *flag = -1;
            record(index, t, kept);
            return kFound;
        }
        // Each trial is clipped to the span and judged by the tangent actually found there, not by
        // the model that proposed it. The winner is the best of the trials only; it is not
        // compared with the cosine at t, so an iteration may move to a worse point.
        for (int k = 0; k < count; ++k) {
            int f = -1;
            double s;
            clipStepToSpan(t, steps[k], a, b, &s, &f);
            double value;
            if (!std::isfinite(s) || !tangentDot(s, b, &value)) continue;
            if (kept < 0.0 || better(value, kept)) {
                kept = value;
                next = s;
                nextFlag = f;
            }
        }
        // The cosines are absolute values, so a negative kept can only mean that no trial gave a
        // usable tangent.
        if (kept < 0.0) return kFailed;
        const double residual = mode == kParallel ? std::fabs(1.0 - kept) : kept;
        // Either test ends the run: a step too small to matter, or a cosine already close enough
        // to its goal. The second can stop after a long step, so the point stored is next, not t.
        if (std::fabs(t - next) < tolT || residual < res) {
            *flag = nextFlag;
            double value;
            if (!tangentDot(next, b, &value)) return kFound;
            record(index, next, value);
            return kFound;
        }
        t = next;
        pool[static_cast<size_t>(index)].t = t;
        // Running out still records the last position, but the kBudget code makes walk() stop here
        // instead of entering a neighbouring span.
        if (iteration + 1 >= budget) {
            record(index, t, kept);
            return kBudget;
        }
    }
}

// Follows the iteration from span to span until it settles inside one, fails, runs out of budget
// or returns to a visited span. The spans are finite and the visited test is waived only once, so
// the loop ends.
int CurveWalk::walk(int index)
{
    bool wrapped = false;
    for (;;) {
        int flag = -1;
        const int code = iterate(index, &flag);
        if (code != kFound || flag == -1) return code;
        CurveCandidate next = pool[static_cast<size_t>(index)];
        // The copy carries the parameter over as the new start, but its cosine belongs to the old
        // span and must not pass for a measured one.
        next.absCos = -1.0;
        const bool wrap = findSmoothPiece(curve.knotVector, &next.t, curve.degree(), next.span, flag == 1 ? 1 : 0,
                                          true, curve.isClosed());
        // The first crossing of a closed curve's seam may enter a span already visited, since it
        // comes in from the other side. Later arrivals at a known span end the walk, which stops
        // two neighbours from passing the iterate back and forth.
        if (!(wrap && !wrapped)) {
            for (const CurveCandidate& c : pool)
                if (c.span[0] == next.span[0]) return kFound;
        }
        wrapped = wrapped || wrap;
        pool.push_back(next);
        index = static_cast<int>(pool.size()) - 1;
    }
}

// n is the last control point's index, as the knot vector ends at n + degree + 1, so the first
// test asks for at least degree + 1 control points. An empty range would make the parameter
// tolerance zero.
bool usableCurve(const SpTgeomBSPLcrv& curve)
{
    return curve.n() >= curve.degree() && curve.rangeEnd() > curve.rangeStart() &&
           rangeKnotsAscending(curve.knotVector);
}

void pushCurveScales(SpTtolBRACKET& bracket, SpTgeomBSPLcrv& curve, const SpTtolerances& tol)
{
    // The floor keeps a curve shrunk to a point from pushing a length scale of zero.
    bracket.pushScale(std::max(tol.computationalAccuracy, curve.largestExtent()));
    bracket.pushParameterScale(curve.rangeEnd() - curve.rangeStart());
}

// Runs the walk from *t; 8, or the walk's code with the best candidate's index in *best.
int runCurveWalk(CurveWalk& walk, double t)
{
    CurveCandidate c;
    // A NaN would pass through the clamp, so callers reject it beforehand. The walk must be
    // freshly built, because candidate 0 is taken to be this start.
    c.t = std::clamp(t, walk.curve.rangeStart(), walk.curve.rangeEnd());
    findSmoothPiece(walk.curve.knotVector, &c.t, walk.curve.degree(), c.span, -1, false, false);
    walk.pool.push_back(c);
    return walk.walk(0);
}

// Turns the walk's best candidate into the caller's answer. A walk that ended in kFailed gives
// none, even if an earlier span recorded a candidate, and the outputs are then left untouched.
bool answerOfWalk(CurveWalk& walk, int code, double* t, double* absCos)
{
    if (code == kFailed || walk.best < 0) return false;
    const CurveCandidate& b = walk.pool[static_cast<size_t>(walk.best)];
    double value = b.t;
    // A parameter within rounding of an end becomes exactly that end, so callers can compare it
    // with the range. The cosine stays the one measured before the snap.
    if (std::fabs(value - walk.curve.rangeStart()) <= walk.eps) value = walk.curve.rangeStart();
    if (std::fabs(value - walk.curve.rangeEnd()) <= walk.eps) value = walk.curve.rangeEnd();
    *t = value;
    *absCos = b.absCos;
    return true;
}

bool curveSearch(SpTgeomBSPLcrv& curve, double* t, const double* d, double* absCos, CurveMode mode,
                 SpTtolerances& tol)
{
    if (!usableCurve(curve) || std::isnan(*t)) return false;
    // The order matters: the scales go onto tol first, then the walk is built and reads its
    // tolerances from it.
    SpTtolBRACKET bracket(tol);
    pushCurveScales(bracket, curve, tol);
    CurveWalk walk(curve, d, mode, tol);
    return answerOfWalk(walk, runCurveWalk(walk, *t), t, absCos);
}

double heightAlong(SpTgeomBSPLcrv& curve, double t, const double* d)
{
    double P[3];
    curve.evalDerivs(t, 0, P, false, false);
    return dotProduct(P, d, 3);
}

// ---- surfaces ----------------------------------------------------------------------------

struct SurfaceCandidate {
    double uv[2];
    int span[2][2]; // knot indices bounding the u span, then the v span
    // A value of -1 means the candidate is not held by a trimming boundary; trimCurve and
    // trimParam matter only when this is 0 or more.
    int trimLoop = -1;
    int trimCurve = -1;
    double trimParam = 0.0;
    double absCos = -1.0;
    double P[3] = {0.0, 0.0, 0.0};
};

// Two-parameter counterpart of the curve walk, looking for the largest |N.d|. The constructor does
// not fill d, e1 and e2: the caller must set d to a unit vector and e1, e2 to a frame across it
// before walking.
struct SurfaceWalk {
    SpTgeomBSPLsrf& surface;
    double d[3], e1[3], e2[3];
    SpTfaceDOMAIN* face;
    SpTtolerances& tol;
    double tolUV[2];
    double maxUV[2];
    // While set, a Newton step of reasonable size is the only trial; when cleared, the conic
    // intersections are always tried too.
    bool quick = true;
    std::vector<SurfaceCandidate> pool;
    int best = -1;

    SurfaceWalk(SpTgeomBSPLsrf& s, SpTfaceDOMAIN* f, SpTtolerances& t) : surface(s), face(f), tol(t)
    {
        const double acc = t.currentAccuracy();
        for (int k = 0; k < 2; ++k) {
            const double range = s.rangeEnd(k) - s.rangeStart(k);
            tolUV[k] = range * acc;
            maxUV[k] = 2.0 * range;
        }
        pool.reserve(6);
    }

    double lo(const SurfaceCandidate& c, int k) const { return surface.knotVec(k).knots[c.span[k][0]]; }
    double hi(const SurfaceCandidate& c, int k) const { return surface.knotVec(k).knots[c.span[k][1]]; }

    // Derivatives up to second order, from the low side where a parameter sits on its span's top.
    void evaluate(const SurfaceCandidate& c, const double* uv, int order, double* out)
    {
        // On a span's upper end the low side is evaluated, so the derivatives come from this
        // span's polynomial and not from the next one's.
        const uint8_t bias[2] = {static_cast<uint8_t>(uv[0] >= hi(c, 0)), static_cast<uint8_t>(uv[1] >= hi(c, 1))};
        surface.evalDerivs(uv[0], uv[1], order, out, bias, false);
    }

    // |N.d| of the unit normal; false when the normal cannot be formed.
    bool normalDot(const double* E, double* value) const
    {
        double N[3];
        crossProduct(N, E + 3, E + 6);
        if (normalizeVector(N, N, 3) != kVecOk) return false;
        *value = std::fabs(dotProduct(N, d, 3));
        return std::isfinite(*value);
    }

    void record(int index, const double* uv, const double* E, double value)
    {
        SurfaceCandidate& c = pool[static_cast<size_t>(index)];
        c.uv[0] = uv[0];
        c.uv[1] = uv[1];
        c.absCos = value;
        std::memcpy(c.P, E, sizeof c.P);
        if (best < 0 || value > pool[static_cast<size_t>(best)].absCos) best = index;
    }

    // Where the normal cannot be formed nothing is recorded, and best keeps its earlier value.
    void evaluateAndRecord(int index, const double* uv)
    {
        double E[18], value;
        evaluate(pool[static_cast<size_t>(index)], uv, 1, E);
        if (normalDot(E, &value)) record(index, uv, E, value);
    }

    int step(const SurfaceCandidate& c, const double* E, const double* uv, double* out, int* flags);
    int iterate(int index, int* flags);
    int walk(int index);
    void locate(SurfaceCandidate& c) const
    {
        for (int k = 0; k < 2; ++k) {
            const SpTknotVEC& kv = surface.knotVec(k);
            findSmoothPiece(kv, &c.uv[k], kv.degree, c.span[k], -1, false, false);
        }
    }
};

// Coefficients of one residual f = N(u + s, v + t).e over (1, s, t, s^2, st, t^2).
void residualModel(const double* E, const double* e, double* f)
{
    // Layout of E: the point, then Su, Sv, Suu, Suv and Svv, three numbers each. The model
    // multiplies out (Su + s Suu + t Suv) x (Sv + s Suv + t Svv), so third derivatives do not
    // enter.
    const double *Su = E + 3, *Sv = E + 6, *Suu = E + 9, *Suv = E + 12, *Svv = E + 15;
    double a[3], b[3];
    crossProduct(a, Su, Sv);
    f[0] = dotProduct(a, e, 3);
    crossProduct(a, Suu, Sv);
    crossProduct(b, Su, Suv);
    f[1] = dotProduct(a, e, 3) + dotProduct(b, e, 3);
    crossProduct(a, Suv, Sv);
    crossProduct(b, Su, Svv);
    f[2] = dotProduct(a, e, 3) + dotProduct(b, e, 3);
    crossProduct(a, Suu, Suv);
    f[3] = dotProduct(a, e, 3);
    // The st term would also hold Suv x Suv, which is zero.
    crossProduct(a, Suu, Svv);
    f[4] = dotProduct(a, e, 3);
    crossProduct(a, Suv, Svv);
    f[5] = dotProduct(a, e, 3);
}

bool allZero(const double* c, int n)
{
    for (int i = 0; i < n; ++i)
        if (c[i] != 0.0) return false;
    return true;
}

// Proposes steps towards f1 = f2 = 0, where the normal has no part along e1 or e2 and so is
// parallel to d. The trials are damped, clipped to the span and ranked by the |N.d| found there;
// out and flags are set only on kFound.
int SurfaceWalk::step(const SurfaceCandidate& c, const double* E, const double* uv, double* out, int* flags)
{
    double f1[6], f2[6];
    residualModel(E, e1, f1);
    residualModel(E, e2, f2);
    // Model terms of F = (f1^2 + f2^2) / 2 at (0, 0): gradient and Hessian.
    const double I1 = f1[0], J1 = f1[1], K1 = f1[2], L1 = f1[3], M1 = f1[4], P1 = f1[5];
    const double I2 = f2[0], J2 = f2[1], K2 = f2[2], L2 = f2[3], M2 = f2[4], P2 = f2[5];
    const double gs = J1 * I1 + J2 * I2, gt = K1 * I1 + K2 * I2;
    const double hss = J1 * J1 + J2 * J2 + 2.0 * (L1 * I1 + L2 * I2);
    const double hst = J1 * K1 + J2 * K2 + M1 * I1 + M2 * I2;
    const double htt = K1 * K1 + K2 * K2 + 2.0 * (P1 * I1 + P2 * I2);

    // Room for the Newton step and every conic intersection, two numbers each.
    double steps[2 * (kMaxConicPairs + 1)];
    int count = 0;
    const double rowS[3] = {hss, hst, gs}, rowT[3] = {hst, htt, gt};
    double newton[2];
    const bool hasNewton = solveLinear2x2(rowS, rowT, newton) == 1 && std::isfinite(newton[0]) &&
                           std::isfinite(newton[1]);
    if (hasNewton) {
        steps[count++] = newton[0];
        steps[count++] = newton[1];
    }
    // A nearly singular Hessian can give a huge Newton step, and then the conics are tried even in
    // quick mode. For a range of 1, maxUV is 2 and the limit is 20.
    const bool newtonOnly =
        quick && hasNewton && std::fabs(newton[0]) <= 10.0 * maxUV[0] && std::fabs(newton[1]) <= 10.0 * maxUV[1];
    if (!newtonOnly) {
        // The conics are dF/ds = 0 and dF/dt = 0 of the quadratic model with cubic terms dropped.
        // For example, the s^2 coefficient is 3 L J because f contributes L J and its derivative 2
        // L J. Their linear parts are the rows of the Newton system.
        const double conicS[6] = {3.0 * (L1 * J1 + L2 * J2), 2.0 * (M1 * J1 + L1 * K1 + M2 * J2 + L2 * K2),
                                  M1 * K1 + P1 * J1 + M2 * K2 + P2 * J2, hss, hst, gs};
        const double conicT[6] = {L1 * K1 + M1 * J1 + L2 * K2 + M2 * J2, 2.0 * (M1 * K1 + P1 * J1 + M2 * K2 + P2 * J2),
                                  3.0 * (P1 * K1 + P2 * K2), hst, htt, gt};
        const double reach = std::max(maxUV[0], maxUV[1]);
        // An equation with all coefficients zero holds everywhere and would single out no points.
        if (!allZero(conicS, 6) && !allZero(conicT, 6)) {
            double pairs[2 * kMaxConicPairs];
            const int found = intersectConics(conicS, conicT, -reach, reach, pairs);
            for (int k = 0; k < found; ++k) {
                const double s = pairs[2 * k], t = pairs[2 * k + 1];
                if (std::fabs(s) <= reach && std::fabs(t) <= reach) {
                    steps[count++] = s;
                    steps[count++] = t;
                }
            }
        }
    }

    double here;
    const bool hasNormal = normalDot(E, &here);
    if (count == 0) {
        // With no step to try, the point is accepted only if it already is the answer. A cosine
        // within 1e-7 of 1 is an angle of about 4.5e-4 radians.
        if (!(hasNormal && std::fabs(here - 1.0) < 1e-7)) return kFailed;
        out[0] = uv[0];
        out[1] = uv[1];
        flags[0] = flags[1] = -1;
        return kFound;
    }
    // Steps shrink with the square of the cosine, as the model is trusted less far from the goal:
    // at 60 degrees off, cos = 0.5 and a quarter of the step is taken.
    const double damping = hasNormal ? here * here : 0.5;
    const double lower[2] = {lo(c, 0), lo(c, 1)}, upper[2] = {hi(c, 0), hi(c, 1)};
    // Starting from zero with a strict test, a trial whose normal is exactly across d is never
    // chosen; if all are like that, the step fails.
    double bestValue = 0.0;
    bool any = false;
    for (int k = 0; k < count; k += 2) {
        const double s[2] = {damping * steps[k], damping * steps[k + 1]};
        if (!std::isfinite(s[0]) || !std::isfinite(s[1])) continue;
        double moved[2];
        int f[2];
        clipParameterStep(uv, s, upper, lower, tolUV, moved, f);
        double F[18], value;
        evaluate(c, moved, 1, F);
        if (!normalDot(F, &value) || !(value > bestValue)) continue;
        bestValue = value;
        any = true;
        out[0] = moved[0];
        out[1] = moved[1];
        flags[0] = f[0];
        flags[1] = f[1];
    }
    return any ? kFound : kFailed;
}

// Refines one candidate inside its span rectangle and, with a face, inside the trimmed region. The
// flags handed back belong to the step that reached the final uv, not to a last step that was
// computed but not taken.
int SurfaceWalk::iterate(int index, int* flags)
{
    double uv[2] = {pool[static_cast<size_t>(index)].uv[0], pool[static_cast<size_t>(index)].uv[1]};
    int here[2] = {-1, -1}; // flags of the step that reached uv
    // Keeps the local uv, the pool's copy and the boundary flags in step; updating one alone would
    // let walk() continue from the wrong place.
    auto moveTo = [&](SurfaceCandidate& c, const double* to, const int* toFlags) {
        for (int k = 0; k < 2; ++k) {
            c.uv[k] = uv[k] = to[k];
            here[k] = toFlags[k];
        }
    };
    int budget = 30;
    for (int iteration = 0;; ++iteration) {
        SurfaceCandidate& c = pool[static_cast<size_t>(index)];
        double E[18];
        evaluate(c, uv, 2, E);
        if (iteration == 0) {
            double value;
            // A start already parallel gets 10 iterations and one across d gets 50; the 30 above
            // holds when there is no normal.
            if (normalDot(E, &value)) budget = static_cast<int>(50.0 - 40.0 * value);
        }
        double next[2];
        int nextFlags[2];
        const int code = step(c, E, uv, next, nextFlags);
        if (code != kFound) return code;
        bool converged = std::fabs(uv[0] - next[0]) < tolUV[0] && std::fabs(uv[1] - next[1]) < tolUV[1];
        if (!converged && face) {
            const double lower[2] = {lo(c, 0), lo(c, 1)}, upper[2] = {hi(c, 0), hi(c, 1)};
            // A cut moves next, so convergence is tested again: an iterate already sitting on the
            // trimming curve and pushed outwards hardly moves and has to end here.
            if (cutStepAtBoundary(*face, uv, next, nextFlags, lower, upper, maxUV, tolUV, &c.trimLoop, &c.trimCurve,
                                  &c.trimParam, tol)) {
                converged = std::fabs(uv[0] - next[0]) < tolUV[0] && std::fabs(uv[1] - next[1]) < tolUV[1];
            } else {
                c.trimLoop = -1;
            }
        }
        if (converged) {
            // The last tiny step is taken only when no trimming curve holds the point and, with a
            // face, next lies in its domain. Otherwise the present uv is the answer.
            bool take = c.trimLoop < 0;
            if (take && face) take = locateInDomain(*face, next, tol) == 1;
            if (take) moveTo(c, next, nextFlags);
            evaluateAndRecord(index, uv);
            flags[0] = here[0];
            flags[1] = here[1];
            return kFound;
        }
        moveTo(c, next, nextFlags);
        if (iteration + 1 >= budget) {
            flags[0] = here[0];
            flags[1] = here[1];
            // When the budget runs out, only a point on a span boundary is recorded; one stopped
            // in the interior cannot become best.
            if (here[0] != -1 || here[1] != -1) evaluateAndRecord(index, uv);
            return kBudget;
        }
    }
}

// Works as the curve walk does, but may leave through u, v or both at once. Each direction may
// cross its seam once without the visited test, and the span pairs are finite, so the loop ends.
int SurfaceWalk::walk(int index)
{
    bool wrapped[2] = {false, false};
    const bool closed[2] = {surface.uClosed != 0, surface.vClosed != 0};
    for (;;) {
        int flags[2] = {-1, -1};
        const int code = iterate(index, flags);
        if (code != kFound || (flags[0] == -1 && flags[1] == -1)) return code;
        SurfaceCandidate next = pool[static_cast<size_t>(index)];
        // The copy may still carry the old trimming hit and cosine, neither of which holds for the
        // new span.
        next.trimLoop = -1;
        next.absCos = -1.0;
        bool firstWrap = false;
        for (int k = 0; k < 2; ++k) {
            if (flags[k] == -1) continue;
            const SpTknotVEC& kv = surface.knotVec(k);
            const bool wrap =
                findSmoothPiece(kv, &next.uv[k], kv.degree, next.span[k], flags[k] == 1 ? 1 : 0, true, closed[k]);
            if (wrap && !wrapped[k]) {
                wrapped[k] = true;
                firstWrap = true;
            }
        }
        if (!firstWrap) {
            for (const SurfaceCandidate& c : pool)
                if (c.span[0][0] == next.span[0][0] && c.span[1][0] == next.span[1][0]) return kFound;
        }
        pool.push_back(next);
        index = static_cast<int>(pool.size()) - 1;
    }
}

// Clears the results of an earlier run, so one walk object can serve for the quick and the full
// attempt. Both begin from the caller's uv, clamped to the surface's range.
int runSurfaceWalk(SurfaceWalk& walk, const double* uv, bool quick)
{
    walk.pool.clear();
    walk.best = -1;
    walk.quick = quick;
    SurfaceCandidate c;
    for (int k = 0; k < 2; ++k) c.uv[k] = walk.surface.clampToRange(k, uv[k]);
    walk.locate(c);
    walk.pool.push_back(c);
    return walk.walk(0);
}

} // namespace

bool findCurveTangentParallel(SpTgeomBSPLcrv& curve, double* t, const double* d, double* absCos, SpTtolerances& tol)
{
    return curveSearch(curve, t, d, absCos, kParallel, tol);
}

bool findCurveTangentPerpendicular(SpTgeomBSPLcrv& curve, double* t, const double* d, double* absCos,
                                   SpTtolerances& tol)
{
    return curveSearch(curve, t, d, absCos, kPerpendicular, tol);
}

// Looks for a point at least as high along d as the start, to within the linear accuracy: first a
// tangent-perpendicular point, then a nearby curve end. The outputs are written only on success.
bool findCurveExtremeAlong(SpTgeomBSPLcrv& curve, double* t, const double* d, double* absCos, SpTtolerances& tol)
{
    if (!usableCurve(curve) || std::isnan(*t)) return false;
    SpTtolBRACKET bracket(tol);
    pushCurveScales(bracket, curve, tol);
    CurveWalk walk(curve, d, kPerpendicular, tol);
    const double s = *t;
    double bestT = s, bestCos = 0.0;
    const bool found = answerOfWalk(walk, runCurveWalk(walk, s), &bestT, &bestCos);

    const double t0 = curve.rangeStart(), t1 = curve.rangeEnd();
    const double fifth = 0.2 * (t1 - t0);
    // An end competes only if the start lies within a fifth of the range from it. On [0, 10] a
    // start of 1.5 brings in the end at 0 and a start of 5 brings in neither; e then stays so low
    // that any interior point found beats it.
    double e = -DBL_MAX;
    if (s < t0 + fifth) e = heightAlong(curve, t0, d);
    else if (s > t1 - fifth) e = heightAlong(curve, t1, d);
    const double hs = heightAlong(curve, s, d);
    const double lengthTol = tol.linearAccuracy();
    if (found) {
        const double hb = heightAlong(curve, bestT, d);
        if (e <= hb) {
            // A perpendicular tangent also occurs at a minimum, so a point lower than the start is
            // refused. Written as a negated test, it refuses NaN heights too.
            if (!(hs <= hb + lengthTol)) return false;
            *t = bestT;
            *absCos = bestCos;
            return true;
        }
    }
    if (!(hs <= e + lengthTol)) return false;
    const double* knots = curve.knots();
    const double middle = 0.5 * (knots[0] + knots[curve.n() + curve.degree() + 1]);
    const double end = s < middle ? t0 : t1;
    double T[6];
    if (curve.evalUnitTangent(end, T, end == t1) != 1) return false;
    *t = end;
    *absCos = std::fabs(dotProduct(T + 3, d, 3));
    // At an end the height can be extreme without the tangent being perpendicular to d, so absCos
    // need not be near zero here.
    return true;
}

// Tries the quick walk first and the full one if that misses the tolerance. Once a candidate
// exists, uv, absCos and the face's hit fields are written even when the result is false, so they
// then hold the closest approach.
bool findSurfaceNormalParallel(SpTgeomBSPLsrf& surface, double* uv, const double* d, double angleTol, double* absCos,
                               SpTfaceDOMAIN* face, SpTtolerances& tol)
{
    if (!searchableSurface(surface) || std::isnan(uv[0]) || std::isnan(uv[1])) return false;
    SpTtolBRACKET bracket(tol);
    pushSurfaceScales(bracket, surface, tol);
    SurfaceWalk walk(surface, face, tol);
    if (normalizeVector(walk.d, d, 3) != kVecOk) return false;
    // The frame is built from a copy, so walk.d keeps the normalised direction whatever the call
    // does to its argument.
    double axis[3] = {walk.d[0], walk.d[1], walk.d[2]};
    if (makeOrthonormalFrame(axis, walk.e1, walk.e2) != kVecOk) return false;
    int code = runSurfaceWalk(walk, uv, true);
    // Valid only once best is known not to be negative, which is why the condition below tests
    // best before calling it.
    auto bestCos = [&] { return walk.pool[static_cast<size_t>(walk.best)].absCos; };
    if ((code != kFound && code != kBudget) || walk.best < 0 || !(bestCos() > 1.0 - angleTol))
        code = runSurfaceWalk(walk, uv, false);
    if (walk.best < 0) return false;
    const SurfaceCandidate& b = walk.pool[static_cast<size_t>(walk.best)];
    double answer[2] = {b.uv[0], b.uv[1]};
    if (face) {
        // A negative hitLoop tells the caller that the answer is not held by a trimming curve.
        face->hitLoop = b.trimLoop;
        face->hitCurve = b.trimCurve;
        face->hitParam = b.trimParam;
    } else {
        snapParamsToRange(surface, answer, tol);
    }
    uv[0] = answer[0];
    uv[1] = answer[1];
    *absCos = b.absCos;
    // angleTol is measured on the cosine, not in radians: 1e-6 admits normals up to about 1.4e-3
    // radians from d. Either direction of the normal passes, since absCos has no sign.
    return (code == kFound || code == kBudget) && b.absCos > 1.0 - angleTol;
}
