// Builders of bilinear and planar B-spline patches and the flat-patch test.
#include "geometry/BsplineBuilders.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/PlaneForm.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cfloat>
#include <memory>

// Builds degree 1 patches from point grids and tests whether an existing patch is one. The box
// builder measures the box along two axes and hands an origin and two extents to the plane
// builder, which makes four corners, has the bilinear builder turn them into a surface, then
// replaces its knots and attaches the plane form. Builders return null on unusable input;
// otherwise the caller owns the new surface.
SpTgeomBSPLsrf* makeBilinearSurface(const double* points, int nu, int nv, bool rational)
{
    if (nu < 2 || nv < 2) return nullptr;
    auto s = std::make_unique<SpTgeomBSPLsrf>(nu - 1, nv - 1, 1, 1, rational ? 0 : 1, nullptr, 0, 0,
                                              kSrfUndetermined);
    setPolylineKnots(s->uKnots.knots, nu);
    setPolylineKnots(s->vKnots.knots, nv);
    // The caller's array must hold nu * nv points of s->dim doubles each, with u running fastest.
    std::copy_n(points, static_cast<size_t>(nu) * nv * s->dim, s->net);
    return s.release();
}

SpTgeomBSPLsrf* makePlanePatch(const double* O, double a, const double* U, double b, const double* V)
{
    if (a < toleranceSettings.sameKnotTolerance || b < toleranceSettings.sameKnotTolerance) return nullptr;
    double corners[12];
    for (int k = 0; k < 3; ++k) {
        corners[k] = O[k];
        corners[3 + k] = O[k] + a * U[k];
        corners[6 + k] = O[k] + b * V[k];
        corners[9 + k] = O[k] + a * U[k] + b * V[k];
    }
    std::unique_ptr<SpTgeomBSPLsrf> s(makeBilinearSurface(corners, 2, 2, false));
    s->kindCode = kSrfPlane;
    // Knots from 0 to a make u the multiple of U travelled from O, so the parameters agree with
    // the corners: u = a lands on O + a * U.
    setSingleSpanKnots(s->uKnots, 0.0, a);
    setSingleSpanKnots(s->vKnots, 0.0, b);
    double normal[3];
    crossProduct(normal, U, V);
    normalizeVector(normal, normal, 3);
    s->setAnalyticForm(makePlaneForm(O, normal, U, 1, 0), true);
    return s.release();
}

SpTgeomBSPLsrf* makePlanePatchOverBox(const double* O, const double* X, const double* Y,
                                      const SpTboxREC& box)
{
    if (box.isEmpty()) return nullptr;
    double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
    const double* axes[2] = {X, Y};
    for (int corner = 0; corner < 8; ++corner) {
        double P[3];
        // Bit k of corner picks the maximum on axis k: corner 5 (binary 101) takes max x, min y,
        // max z.
        for (int k = 0; k < 3; ++k) P[k] = (corner >> k) & 1 ? box.maxCorner[k] : box.minCorner[k];
        for (int a = 0; a < 2; ++a) {
            double dist, t, foot[3];
            if (projectPointOnLine(O, axes[a], P, &dist, &t, foot) != 1) return nullptr;
            lo[a] = std::min(lo[a], t);
            hi[a] = std::max(hi[a], t);
        }
    }
    for (int a = 0; a < 2; ++a) {
        // A range of 0 to 10 becomes -0.5 to 10.5. A zero range stays zero, and makePlanePatch
        // then returns null.
        const double widen = 0.05 * (hi[a] - lo[a]);
        lo[a] -= widen;
        hi[a] += widen;
    }
    double origin[3];
    for (int k = 0; k < 3; ++k) origin[k] = O[k] + lo[0] * X[k] + lo[1] * Y[k];
    return makePlanePatch(origin, hi[0] - lo[0], X, hi[1] - lo[1], Y);
}

bool isFlatBilinearPatch(SpTgeomBSPLsrf& s, double t)
{
    if (!s.nonRational || s.uKnots.degree > 1 || s.vKnots.degree > 1) return false;
    // A direction of degree 0 over one span holds one row of points: a curve, not a patch.
    if (s.uKnots.n < 1 || s.vKnots.n < 1) return false;
    for (SpTknotVEC* kv : {&s.uKnots, &s.vKnots}) {
        ensureBreakpoints(*kv);
        if (kv->breakpointCount > 2) return false;
    }
    // Net order: P00, P10 along u, then P01, P11.
    const double *p00 = s.netPoint(0, 0), *p10 = s.netPoint(1, 0);
    const double *p01 = s.netPoint(0, 1), *p11 = s.netPoint(1, 1);
    double twist[3];
    // The twist vanishes only for a parallelogram, so a planar trapezoid such as (0,0), (2,0),
    // (0,1), (1,1) gives length 1 and fails unless t exceeds 1.
    for (int k = 0; k < 3; ++k) twist[k] = p00[k] - p10[k] - p01[k] + p11[k];
    return dotProduct(twist, twist, 3) < t * t;
}

