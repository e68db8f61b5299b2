// The intersection tracer of two surfaces: march, corrector and the step rules.
#include "algorithms/SurfaceIntersectionTracing.h"

#include <algorithm>
#include <cmath>

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceCurvature.h"

namespace {

constexpr int kMaxSteps = 1000;
constexpr int kMaxStalledSteps = 50;
constexpr int kMaxCorrections = 51;
// Squared gap between the two feet at which a corrected point counts as on both surfaces.
constexpr double kCorrectionTolerance = 1e-10;

// The surface's unit normal (oriented) and normal curvature along T at its parameters.
void normalAndCurvature(const SpTorientedSRF& s, const double* uv, const double* T, double* N, double* kappa)
{
    double derivs[18];
    s.surface->evalDerivsAt(uv, 2, derivs, nullptr, false);
    int code = 0;
    if (unitNormalAt(derivs, N, &code, true) != 1)
        N[0] = N[1] = N[2] = 0.0;
    if (s.reversed)
        for (int i = 0; i < 3; ++i)
            N[i] = -N[i];
    if (normalCurvatureAlong(derivs, T, kappa) != 1) {
        const double size = s.surface->largestExtent();
        *kappa = size > 0.0 ? 1.0 / size : 0.0;
    }
}

// T = d, turned to agree with the old T unless the sense is free.
void takeDirection(double* T, const double* d, bool keepSenseOff)
{
    const bool flip = !keepSenseOff && dotProduct(d, T, 3) < 0.0;
    for (int i = 0; i < 3; ++i)
        T[i] = flip ? -d[i] : d[i];
}

// Unit N1 x N2 when it is longer than zero.
bool unitCrossDirection(const double* N1, const double* N2, double* d)
{
    double c[3], length = 0.0;
    crossProduct(c, N1, N2);
    if (normalizeVectorLength(d, c, &length, 3) != kVecOk)
        return false;
    return length > zeroTolerance();
}

bool listsHoldStart(SpTtupleARRAY& a, SpTtupleARRAY& b, SpTtupleARRAY& c, SpTtupleARRAY& d)
{
    return a.tuples() > 0 && b.tuples() > 0 && c.tuples() > 0 && d.tuples() > 0;
}

} // namespace

void SpTtupleARRAY::appendTuple(const double* t)
{
    // t may lie in this list, which the appends can move.
    double copy[8];
    const int32_t n = tupleSize < 8 ? tupleSize : 8;
    std::copy(t, t + n, copy);
    for (int32_t i = 0; i < n; ++i)
        values.append(copy[i]);
}

void SpTtupleARRAY::cutTo(int32_t n)
{
    const int32_t keep = n * tupleSize;
    if (keep < values.count)
        values.count = keep < 0 ? 0 : keep;
}

bool isFlatParallelogram(const SpTgeomBSPLsrf& surface, double tolerance)
{
    if (surface.n(0) != 1 || surface.n(1) != 1 || surface.degree(0) != 1 || surface.degree(1) != 1)
        return false;
    double P[4][3];
    surface.getControlPoint(0, 0, P[0]);
    surface.getControlPoint(1, 0, P[1]);
    surface.getControlPoint(0, 1, P[2]);
    surface.getControlPoint(1, 1, P[3]);
    double skew[3], size = 0.0;
    for (int i = 0; i < 3; ++i) {
        skew[i] = P[0][i] - P[1][i] - P[2][i] + P[3][i];
        size = std::max({size, std::fabs(P[1][i] - P[0][i]), std::fabs(P[2][i] - P[0][i])});
    }
    return vectorLength(skew, 3) <= tolerance * std::max(size, 1.0);
}

bool correctOntoBothSurfaces(double* P, double* T, const SpTorientedSRF& first, double* uv1,
                             const SpTorientedSRF& second, double* uv2, double squaredTolerance, double* squaredGap,
                             bool keepSenseOff, SpTtolerances& tol, double meshTolerance)
{
    for (int pass = 0; pass < kMaxCorrections; ++pass) {
        double F1[3], F2[3], N1[3], N2[3], s1, s2;
        const double start1[2] = {uv1[0], uv1[1]}, start2[2] = {uv2[0], uv2[1]};
        if (!first.projectPoint(P, uv1, F1, N1, &s1, tol, meshTolerance, start1) ||
            !second.projectPoint(P, uv2, F2, N2, &s2, tol, meshTolerance, start2))
            return false;
        *squaredGap = distanceSquared(F1, F2, 3);
        double d[3];
        if (*squaredGap < squaredTolerance) {
            linearCombine3(P, 0.5, F1, 0.5, F2, 0.0, F2, 3);
            if (unitCrossDirection(N1, N2, d))
                takeDirection(T, d, keepSenseOff);
            return true;
        }
        if (intersectTwoPlanes(F1, N1, F2, N2, P, d)) {
            takeDirection(T, d, keepSenseOff);
            continue;
        }
        linearCombine3(P, 0.5, F1, 0.5, F2, 0.0, F2, 3);
        if (unitCrossDirection(N1, N2, d))
            takeDirection(T, d, keepSenseOff);
    }
    return false;
}

bool marchSurfaceIntersection(const SpTorientedSRF& first, const SpTorientedSRF& second, SpTtupleARRAY& points,
                              SpTtupleARRAY& tangents, SpTtupleARRAY& params1, SpTtupleARRAY& params2,
                              const double* end, double e, double reach, bool closedLoop, bool keepSenseOff,
                              SpTtolerances& tol, double meshTolerance)
{
    if (!listsHoldStart(points, tangents, params1, params2))
        return false;
    const double zero = toleranceSettings.computationalAccuracy;
    double S[3];
    std::copy(points.last(), points.last() + 3, S);
    const double minStep0 = std::sqrt(distanceSquared(S, end, 3)) / 50.0;
    const double leaveRadius = 4.0 * reach * e;
    int stalled = 0;
    for (int step = 0; step < kMaxSteps; ++step) {
        double P[3], T[3], uv1[2], uv2[2];
        std::copy(points.last(), points.last() + 3, P);
        std::copy(tangents.last(), tangents.last() + 3, T);
        std::copy(params1.last(), params1.last() + 2, uv1);
        std::copy(params2.last(), params2.last() + 2, uv2);

        double N1[3], N2[3], k1, k2, D[3];
        normalAndCurvature(first, uv1, T, N1, &k1);
        normalAndCurvature(second, uv2, T, N2, &k2);
        crossProduct(D, N1, N2);
        const double F = dotProduct(D, D, 3);
        double R = 0.0;
        if (F >= zero) {
            // The squared curvature of the intersection curve.
            const double J = (k1 * k1 + k2 * k2 - 2.0 * k1 * k2 * dotProduct(N1, N2, 3)) / F;
            R = J < zero ? e * 1e10 : 1.0 / std::sqrt(std::fabs(J));
            double unitD[3];
            normalizeVector(unitD, D, 3);
            takeDirection(T, unitD, keepSenseOff);
        }
        double h = 5.0 * e > R / 10.0 ? 5.0 * e : std::min(reach * e, R / 10.0);
        if (R == 0.0)
            h = std::max(h, minStep0);
        if (!closedLoop && h * h > distanceSquared(P, end, 3))
            return true;

        double next[3];
        for (int i = 0; i < 3; ++i)
            next[i] = P[i] + h * T[i];
        double gap = 0.0;
        // A point the corrector could not settle still moves the march on.
        correctOntoBothSurfaces(next, T, first, uv1, second, uv2, kCorrectionTolerance, &gap, keepSenseOff, tol,
                                meshTolerance);
        points.appendTuple(next);
        tangents.appendTuple(T);
        params1.appendTuple(uv1);
        params2.appendTuple(uv2);

        if (closedLoop && distanceSquared(next, S, 3) > leaveRadius * leaveRadius)
            closedLoop = false;
        const int back = points.tuples() - 1 - (stalled + 1);
        if (back >= 0 && distanceSquared(next, points.tuple(back), 3) < (1000.0 * zero) * (1000.0 * zero)) {
            if (++stalled >= kMaxStalledSteps)
                return false;
        } else {
            stalled = 0;
        }
    }
    return false;
}

bool traceSurfaceIntersection(const SpTorientedSRF& first, const SpTorientedSRF& second, SpTtupleARRAY& points,
                              SpTtupleARRAY& tangents, SpTtupleARRAY& params1, SpTtupleARRAY& params2,
                              const double* end, bool closedLoop, SpTtolerances& tol, double meshTolerance,
                              bool keepSenseOff, double length)
{
    // Two planes: the caller intersects them itself.
    if (isFlatParallelogram(*first.surface, 1e-7) && isFlatParallelogram(*second.surface, 1e-7))
        return true;
    if (!listsHoldStart(points, tangents, params1, params2))
        return false;
    double e = length / 200.0;
    if (length <= 0.0) {
        SpTtolBRACKET bracket(tol);
        const double smaller = std::min(first.surface->largestExtent(), second.surface->largestExtent());
        bracket.pushScale(std::max(tol.computationalAccuracy, smaller));
        e = tol.linearAccuracy();
        // A start on the end would give no step at all: keep the surfaces' unit then.
        const double span = std::sqrt(distanceSquared(points.tuple(0), end, 3)) / 1000.0;
        if (!closedLoop && span > 0.0 && span < e)
            e = span;
    }
    double reach = 200.0;
    bool reached = marchSurfaceIntersection(first, second, points, tangents, params1, params2, end, e, reach,
                                            closedLoop, keepSenseOff, tol, meshTolerance);
    for (int retry = 0; retry < 3 && (!reached || points.tuples() < 5); ++retry) {
        points.cutTo(1);
        tangents.cutTo(1);
        params1.cutTo(1);
        params2.cutTo(1);
        reach /= 2.0;
        reached = marchSurfaceIntersection(first, second, points, tangents, params1, params2, end, e, reach,
                                           closedLoop, keepSenseOff, tol, meshTolerance);
    }
    return reached;
}
