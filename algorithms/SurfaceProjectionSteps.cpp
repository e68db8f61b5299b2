// Single steps of the surface projection and piercing iterations.
#include "algorithms/SurfaceProjectionSteps.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/ImplicitIntersection.h"
#include "algorithms/SurfaceEvalMemo.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundaryDirection.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// A linear step this many step bounds long is not trusted: the higher models are asked too.
constexpr double kLinearOvershoot = 10.0;
// Walk tangents shorter than this times the size at work take their direction from the second derivative.
constexpr double kShortWalkTangent = 1e-5;
// Within this of its upper bound a parameter is evaluated from the span below.
constexpr double kUpperSideBand = 1e-8;

double dot(const double* a, const double* b) { return dotProduct(a, b, 3); }

const double* Su(const double* d) { return d + 3; }
const double* Sv(const double* d) { return d + 6; }
const double* Suu(const double* d) { return d + 9; }
const double* Suv(const double* d) { return d + 12; }
const double* Svv(const double* d) { return d + 15; }

// Clips coordinate k of current + d against its bounds; scales the other step when the point
// comes from farther than the margin. Returns the flag.
int clipCoordinate(int k, const double* current, double* d, const double* upper, const double* lower,
                   const double* margins)
{
    const int o = 1 - k;
    const double next = current[k] + d[k];
    const bool above = next >= upper[k];
    if (!above && next > lower[k]) return kStepInside;
    const double bound = above ? upper[k] : lower[k];
    if (std::fabs(current[k] - bound) > margins[k] && next != current[k])
        d[o] *= (bound - current[k]) / (next - current[k]);
    d[k] = bound - current[k];
    return above ? kStepAtUpper : kStepAtLower;
}

// The point's flag from its position in the box.
int flagOfPosition(double value, double lower, double upper)
{
    if (value >= upper) return kStepAtUpper;
    if (value <= lower) return kStepAtLower;
    return kStepInside;
}

// Finishes a clipped step: a parameter clipped first and pulled back inside by the other's clip
// no longer lies on its bound.
void writeClipped(const double* current, const double* d, const double* upper, const double* lower, int* flags,
                  double* out)
{
    for (int k = 0; k < 2; ++k) {
        out[k] = current[k] + d[k];
        if (flags[k] == kStepAtUpper && out[k] < upper[k]) flags[k] = flagOfPosition(out[k], lower[k], upper[k]);
        if (flags[k] == kStepAtLower && out[k] > lower[k]) flags[k] = flagOfPosition(out[k], lower[k], upper[k]);
        if (flags[k] == kStepAtUpper) out[k] = upper[k];
        if (flags[k] == kStepAtLower) out[k] = lower[k];
    }
}

// The two closest-point conditions to second order, as conics in (du, dv).
void conicConditions(const double* p, const double* d, double* fu, double* fv)
{
    fu[0] = 1.5 * dot(Su(d), Suu(d));
    fu[1] = 2.0 * dot(Su(d), Suv(d)) + dot(Sv(d), Suu(d));
    fu[2] = dot(Sv(d), Suv(d)) + 0.5 * dot(Su(d), Svv(d));
    fu[3] = dot(Su(d), Su(d)) + dot(p, Suu(d));
    fu[4] = dot(Su(d), Sv(d)) + dot(p, Suv(d));
    fu[5] = dot(p, Su(d));
    fv[0] = dot(Su(d), Suv(d)) + 0.5 * dot(Sv(d), Suu(d));
    fv[1] = 2.0 * dot(Sv(d), Suv(d)) + dot(Su(d), Svv(d));
    fv[2] = 1.5 * dot(Sv(d), Svv(d));
    fv[3] = fu[4];
    fv[4] = dot(Sv(d), Sv(d)) + dot(p, Svv(d));
    fv[5] = dot(p, Sv(d));
}

void cubicConditions(const double* d, const double* fu, const double* fv, SpTimplicitCUBIC& cu, SpTimplicitCUBIC& cv)
{
    const double uuuu = dot(Suu(d), Suu(d)), uuuv = dot(Suu(d), Suv(d)), uvuv = dot(Suv(d), Suv(d));
    const double uuvv = dot(Suu(d), Svv(d)), uvvv = dot(Suv(d), Svv(d)), vvvv = dot(Svv(d), Svv(d));
    const double u3[4] = {0.5 * uuuu, 1.5 * uuuv, uvuv + 0.5 * uuvv, 0.5 * uvvv};
    const double v3[4] = {0.5 * uuuv, uvuv + 0.5 * uuvv, 1.5 * uvvv, 0.5 * vvvv};
    std::copy(u3, u3 + 4, cu.c);
    std::copy(fu, fu + 6, cu.c + 4);
    std::copy(v3, v3 + 4, cv.c);
    std::copy(fv, fv + 6, cv.c + 4);
}

// Solves a linear pair (frozen parameters respected); true with a step.
bool solveLinearPair(const double* e1, const double* e2, const bool* stall, double* step)
{
    if (stall && (stall[0] || stall[1])) return solveWithFrozenParameter(stall, e1, e2, step) == 1;
    return solveLinear2x2(e1, e2, step) == 1;
}

bool withinOvershoot(const double* step, const double* bounds)
{
    return std::fabs(step[0]) <= kLinearOvershoot * bounds[0] && std::fabs(step[1]) <= kLinearOvershoot * bounds[1];
}

struct Candidates {
    double steps[2 * kMaxStepCandidates];
    int count = 0;

    void add(double du, double dv)
    {
        if (count == kMaxStepCandidates) return;
        steps[2 * count] = du;
        steps[2 * count + 1] = dv;
        ++count;
    }
};

// The linear candidates; returns whether a linear step is usable.
bool addLinearCandidates(const double* p, const SpTprojSTEPrec& rec, const bool* stall, Candidates& c)
{
    const double* d = rec.derivs;
    const double uv = dot(Su(d), Sv(d));
    const double gn1[3] = {dot(Su(d), Su(d)), uv, dot(p, Su(d))};
    const double gn2[3] = {uv, dot(Sv(d), Sv(d)), dot(p, Sv(d))};
    const double nt1[3] = {gn1[0] + dot(p, Suu(d)), uv + dot(p, Suv(d)), gn1[2]};
    const double nt2[3] = {nt1[1], gn2[1] + dot(p, Svv(d)), gn2[2]};
    bool usable = true;
    auto solve = [&](const double* e1, const double* e2) {
        double step[2];
        if (!solveLinearPair(e1, e2, stall, step)) {
            usable = false;
            return;
        }
        usable = usable && withinOvershoot(step, rec.stepBounds);
        c.add(step[0], step[1]);
    };
    solve(gn1, gn2);
    solve(nt1, nt2);
    return usable;
}

void addConicAndCubicCandidates(const double* p, const SpTprojSTEPrec& rec, bool cubic, Candidates& c)
{
    const double a = std::max(rec.stepBounds[0], rec.stepBounds[1]);
    double fu[6], fv[6];
    conicConditions(p, rec.derivs, fu, fv);
    double pairs[2 * kMaxConicPairs];
    const int nc = intersectConics(fu, fv, -a, a, pairs);
    for (int i = 0; i < nc; ++i) c.add(pairs[2 * i], pairs[2 * i + 1]);
    if (!cubic) return;
    SpTimplicitCUBIC cu, cv;
    cubicConditions(rec.derivs, fu, fv, cu, cv);
    double points[2 * kMaxCubicPairPoints];
    const int np = intersectImplicitCubics(cu, cv, -a, a, points);
    for (int i = 0; i < np; ++i) c.add(points[2 * i], points[2 * i + 1]);
}

double squaredDistanceAt(SpTsurfaceEVALmemo& memo, const double* uv, const double* target)
{
    double S[3];
    memo.evalDerivs(uv, 0, S, nullptr);
    return distanceSquared(S, target, 3);
}

// The best-candidate rule of closestPointStep.
struct BestPoint {
    double uv[2] = {0, 0};
    int flags[2] = {kStepInside, kStepInside};
    double e = DBL_MAX;
    double move = DBL_MAX;
    bool found = false;

    void offer(const double* uv2, const int* flags2, double e2, const double* from, double band)
    {
        const double move2 = std::fabs(uv2[0] - from[0]) + std::fabs(uv2[1] - from[1]);
        const bool better = e2 <= e - band || (e2 < e + band && move2 < move);
        if (!better) return;
        uv[0] = uv2[0];
        uv[1] = uv2[1];
        flags[0] = flags2[0];
        flags[1] = flags2[1];
        e = e2;
        move = move2;
        found = true;
    }
};

} // namespace

void clipStepToSpan(double t, double step, double s0, double s1, double* out, int* flag)
{
    const double next = t + step;
    *flag = next >= s1 ? kStepAtUpper : (next <= s0 ? kStepAtLower : kStepInside);
    *out = *flag == kStepAtUpper ? s1 : (*flag == kStepAtLower ? s0 : next);
}

void clipParameterStep(const double* current, const double* step, const double* upper, const double* lower,
                       const double* margins, double* out, int* flags)
{
    double d[2] = {step[0], step[1]};
    flags[0] = clipCoordinate(0, current, d, upper, lower, margins);
    flags[1] = clipCoordinate(1, current, d, upper, lower, margins);
    writeClipped(current, d, upper, lower, flags, out);
}

int clipStepAlongBoundary(const double* current, const double* step, const double* upper, const double* lower,
                          const double* margins, double* out, int* flags, const double* p, SpTgeomBSPLsrf& surface,
                          double* second, SpTtolerances& tol, SpTsurfaceEVALmemo* memo)
{
    double d[2] = {step[0], step[1]};
    flags[0] = flags[1] = kStepInside;
    for (int k = 0; k < 2; ++k) {
        const int o = 1 - k;
        const double next = current[k] + d[k];
        const bool above = next >= upper[k];
        if (!above && next > lower[k]) continue;
        const double bound = above ? upper[k] : lower[k];
        if (std::fabs(current[k] - bound) > margins[k]) {
            flags[k] = clipCoordinate(k, current, d, upper, lower, margins);
            continue;
        }
        // Already on the bound it presses against: walk along it in the other parameter.
        double onBound[2] = {current[0], current[1]};
        onBound[k] = bound;
        uint8_t bias[2];
        for (int i = 0; i < 2; ++i) bias[i] = onBound[i] >= upper[i] - kUpperSideBand;
        double derivs[18];
        if (memo) memo->evalDerivs(onBound, 2, derivs, bias);
        else surface.evalDerivs(onBound[0], onBound[1], 2, derivs, bias, false);
        const double* q = derivs + 3 * (1 + o);
        const double* r = derivs + (o == 0 ? 9 : 15);
        double values[2];
        int walkFlags[2];
        const int n = boundaryStepRoots(p, q, r, o, current[o], upper, lower, values, walkFlags, tol);
        if (n == 0) {
            flags[k] = above ? kStepAtUpper : kStepAtLower;
            d[k] = bound - current[k];
            continue;
        }
        out[k] = bound;
        flags[k] = above ? kStepAtUpper : kStepAtLower;
        out[o] = values[0];
        flags[o] = walkFlags[0];
        if (n < 2) return 0;
        second[k] = bound;
        second[o] = values[1];
        return 1;
    }
    writeClipped(current, d, upper, lower, flags, out);
    return 0;
}

int boundaryStepRoots(const double* p, const double* q, const double* r, int index, double current,
                      const double* upper, const double* lower, double* values, int* flags, SpTtolerances& tol)
{
    double n[3];
    double length = 0.0;
    normalizeVectorLength(n, q, &length, 3);
    if (length < kShortWalkTangent * tol.currentScale()) {
        normalizeVectorLength(n, r, &length, 3);
        if (length < kShortWalkTangent * tol.currentScale()) return 0;
    }
    double roots[2];
    int status = 0;
    const int count = solveQuadratic(0.5 * dot(r, n), dot(q, n), dot(p, n), 1.0, &roots[0], &roots[1], &status);
    const double range = upper[index] - lower[index];
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(roots[i]) > range) continue;
        clipStepToSpan(current, roots[i], lower[index], upper[index], &values[kept], &flags[kept]);
        ++kept;
    }
    return kept;
}

int solveWithFrozenParameter(const bool* stall, const double* first, const double* second, double* step)
{
    step[0] = step[1] = 0.0;
    const int moving = stall[0] ? 1 : 0;
    if (stall[0] && stall[1]) return 1;
    const double b1 = first[moving], b2 = second[moving], c1 = first[2], c2 = second[2];
    if (b1 == 0.0 && b2 == 0.0) return 1;
    // Equations of opposite slope are subtracted so that they reinforce instead of cancelling.
    step[moving] = b1 * b2 >= 0.0 ? -(c1 + c2) / (b1 + b2) : -(c1 - c2) / (b1 - b2);
    return 1;
}

int closestPointStep(const double* p, const double* lower, const double* upper, const SpTprojSTEPrec& rec,
                     bool linearFirst, double* out, int* flags, const bool* stall, SpTtolerances& tol)
{
    Candidates c;
    const bool linearUsable = addLinearCandidates(p, rec, stall, c);
    if (!linearFirst || !linearUsable) addConicAndCubicCandidates(p, rec, !linearUsable, c);
    if (c.count == 0) return kGeomFailed;

    // Candidates often clip onto the same point, and the walks along one side start from one point.
    std::optional<SpTsurfaceEVALmemo> ownMemo;
    SpTsurfaceEVALmemo& memo = rec.memo ? *rec.memo : ownMemo.emplace(*rec.surface);
    BestPoint best;
    const int offered = c.count;
    for (int i = 0; i < offered; ++i) {
        double clipped[2], second[2];
        int clipFlags[2];
        const int extra = clipStepAlongBoundary(rec.uv, c.steps + 2 * i, upper, lower, rec.margins, clipped,
                                                clipFlags, p, *rec.surface, second, tol, &memo);
        best.offer(clipped, clipFlags, squaredDistanceAt(memo, clipped, rec.target), rec.uv,
                   rec.distanceTolerance);
        if (!extra) continue;
        const int secondFlags[2] = {flagOfPosition(second[0], lower[0], upper[0]),
                                    flagOfPosition(second[1], lower[1], upper[1])};
        best.offer(second, secondFlags, squaredDistanceAt(memo, second, rec.target), rec.uv,
                   rec.distanceTolerance);
    }
    out[0] = best.uv[0];
    out[1] = best.uv[1];
    flags[0] = best.flags[0];
    flags[1] = best.flags[1];
    return kGeomFound;
}

int pickStepCandidate(int count, const double* candidates, const double* derivs, const double* target, double* step,
                      const double* r)
{
    double chosenA = -1.0, chosenD = DBL_MAX;
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        const double du = candidates[2 * i], dv = candidates[2 * i + 1];
        double X[3];
        for (int k = 0; k < 3; ++k)
            X[k] = derivs[k] + Su(derivs)[k] * du + Sv(derivs)[k] * dv +
                   0.5 * (Suu(derivs)[k] * du * du + 2.0 * Suv(derivs)[k] * du * dv + Svv(derivs)[k] * dv * dv) -
                   target[k];
        double A = 1.0;
        if (vectorLength(X, 3) >= 1000.0 * zeroTolerance()) {
            normalizeVector(X, X, 3);
            A = std::fabs(dot(X, r));
            if (!(A > 0.9)) continue;
        }
        const double D = du * du + dv * dv;
        const bool replace = A >= 0.99 ? D < chosenD : A > chosenA;
        if (!replace) continue;
        chosen = i;
        chosenA = A;
        chosenD = D;
    }
    if (chosen < 0) return kGeomFailed;
    step[0] = candidates[2 * chosen];
    step[1] = candidates[2 * chosen + 1];
    return kGeomFound;
}

int lineSurfaceStep(const double* p, const double* lower, const double* upper, const SpTprojSTEPrec& rec, double* out,
                    int* flags)
{
    const double* d = rec.derivs;
    const double* d1 = rec.lineFrame;
    const double* d2 = rec.lineFrame + 3;
    const double* d3 = rec.lineFrame + 6;
    const double e1[3] = {dot(Su(d), d1), dot(Sv(d), d1), dot(p, d1)};
    const double e2[3] = {dot(Su(d), d2), dot(Sv(d), d2), dot(p, d2)};
    double step[2];
    if (solveLinear2x2(e1, e2, step) == 1 && std::fabs(step[0]) <= rec.stepBounds[0] &&
        std::fabs(step[1]) <= rec.stepBounds[1] && pickStepCandidate(1, step, d, rec.target, step, d3) == 1) {
        clipParameterStep(rec.uv, step, upper, lower, rec.margins, out, flags);
        return kGeomFound;
    }
    double k1[6], k2[6];
    for (int i = 0; i < 2; ++i) {
        const double* n = i == 0 ? d1 : d2;
        double* k = i == 0 ? k1 : k2;
        k[0] = 0.5 * dot(n, Suu(d));
        k[1] = dot(n, Suv(d));
        k[2] = 0.5 * dot(n, Svv(d));
        k[3] = dot(Su(d), n);
        k[4] = dot(Sv(d), n);
        k[5] = dot(p, n);
    }
    const double a = std::max(rec.stepBounds[0], rec.stepBounds[1]);
    double pairs[2 * kMaxConicPairs];
    const int n = intersectConics(k1, k2, -a, a, pairs);
    if (pickStepCandidate(n, pairs, d, rec.target, step, d3) != kGeomFound) return kGeomFailed;
    clipParameterStep(rec.uv, step, upper, lower, rec.margins, out, flags);
    return kGeomFound;
}

int degenerateDirectionStep(int k, const double* lower, const double* upper, const SpTprojSTEPrec& rec, int* flags,
                            double* out, SpTtolerances& tol)
{
    const int o = 1 - k;
    SpTgeomBSPLsrf& surface = *rec.surface;
    bool atEnd = flags[k] == kStepAtUpper;
    if (flags[k] == kStepInside) atEnd = upper[k] - rec.uv[k] <= rec.uv[k] - lower[k];
    double free = rec.uv[o];
    bool placed = false;
    if (rec.hint) {
        // On a collapsed side every value of the free parameter gives the same point: only the
        // direction the surface leaves by tells them apart. Ties go to the root pointing along the
        // hint, not to the opposite one nearer the current value.
        // At the end side the derivative across it points out of the surface, against the hint.
        const double sign = atEnd ? -1.0 : 1.0;
        const double along[3] = {sign * rec.hint[0], sign * rec.hint[1], sign * rec.hint[2]};
        const int code = boundaryParamForDirection(surface, k, along, atEnd, &free, tol, false, false);
        placed = code == kGeomFound || code == kGeomBudgetSpent;
    }
    if (!placed) {
        const double side = atEnd ? surface.rangeEnd(k) : surface.rangeStart(k);
        SpTrefHOLDER<SpTgeomBSPLcrv> curve(surface.isoCurve(side, o));
        double foot[3], distance = DBL_MAX;
        placed = curve && closestPoint(*curve, rec.target, &free, foot, &distance, tol, surface.largestExtent()) == kGeomFound;
    }
    if (!placed) return kGeomFailed;
    const int kept = flags[k];
    double step[2];
    step[k] = 0.0;
    step[o] = free - rec.uv[o];
    clipParameterStep(rec.uv, step, upper, lower, rec.margins, out, flags);
    flags[k] = kept;
    return kGeomFound;
}

void planarPatchParams(SpTgeomBSPLsrf& surface, const double* point, double* uv)
{
    uv[0] = uv[1] = 0.0;
    // Corners, not the second net points: a net one point wide has no second row to read.
    double P00[3], P10[3], P01[3];
    surface.cornerPoint(0, 0, P00);
    surface.cornerPoint(1, 0, P10);
    surface.cornerPoint(0, 1, P01);
    double A[3], B[3], w[3], a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = P10[i] - P00[i];
        B[i] = P01[i] - P00[i];
        w[i] = point[i] - P00[i];
    }
    double la = 0.0, lb = 0.0;
    if (normalizeVectorLength(a, A, &la, 3) != kVecOk || normalizeVectorLength(b, B, &lb, 3) != kVecOk) return;
    const double ab = dot(a, b);
    const double e1[3] = {1.0, ab, -dot(w, a)};
    const double e2[3] = {ab, 1.0, -dot(w, b)};
    double xy[2];
    if (solveLinear2x2(e1, e2, xy) != 1) return;
    uv[0] = surface.rangeStart(0) + (surface.rangeEnd(0) - surface.rangeStart(0)) * xy[0] / la;
    uv[1] = surface.rangeStart(1) + (surface.rangeEnd(1) - surface.rangeStart(1)) * xy[1] / lb;
}
