// Analytic forms of extruded and revolved surfaces read off their profile's analytic form: planes
// and cylinders from extrusions, spheres, tori, cylinders and cones from revolutions.
#include "geometry/SweptSurfaces.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// attach stamps this flag, or the revolution one, on a recognised special form. The general
// extrusion and revolution are given 0 instead.
constexpr int32_t kExtrusionFormFlag = 512;
constexpr int32_t kRevolutionFormFlag = 256;
// An angle in radians, 84 degrees; the next constant is its cosine. Change both together, because
// revolvedLine tests the cosine first and the angle afterwards.
constexpr double kSteepestCone = 1.4660765716752369;
constexpr double kCosSteepestCone = 0.10452846326765346;
// Control points nearer the axis than this do not tell the plane of the profile.
constexpr double kOffAxis = 1e-7;

// The orientation bytes come from the surface's net, as recognition would read them.
void attach(SpTgeomBSPLsrf& s, SpTanalySRF* form, int32_t flag)
{
    // A null form is allowed: the surface is then given no form and the flag is ignored.
    if (form) form->formFlag = flag;
    s.setAnalyticForm(form, true);
    SpTtolerances tol;
    // Runs after the form is set, with tolerances of its own, so the scales pushed by the caller
    // play no part.
    restoreFormOrientation(s, tol);
}

// Distance of P from the line through Q along A; foot receives the projection, which the torus and
// cone cases use as a centre.
double axisDistance(const double* Q, const double* A, const double* P, double* foot)
{
    double d = 0.0, t = 0.0;
    projectPointOnLine(Q, A, P, &d, &t, foot);
    return d;
}

// The holder keeps a reference while the radius limit is checked, so a form that fails the check
// is released instead of leaking.
void generalRevolution(SpTgeomBSPLsrf& s, const double* Q, const double* A, int a)
{
    auto* form = new SpTrevolveSRF(Q, A, a);
    SpTrefHOLDER<SpTanalySRF> held(form);
    attach(s, form->exceedsRadiusLimit(s) ? nullptr : form, 0);
}

void extrusion(SpTgeomBSPLsrf& s, const double* d, int a) { attach(s, new SpTextrudeSRF(d, a), 0); }

// Expects the dot of two unit vectors and accepts either sense. The error grows with half the
// squared angle, so a tolerance of 1e-8 would admit about 1.4e-4 radians.
bool parallel(double dot) { return std::fabs(1.0 - std::fabs(dot)) < toleranceSettings.planarityTolerance; }

// Chooses by e, the distance of the circle's centre from the axis: sphere when it is on the axis,
// torus when it is off it, the general revolution when the circle does not suit either, and no
// form when e passes the radius limit.
void revolvedCircle(const SpTgeomBSPLcrv& C, const SpTcircle& g, const double* frame, int a, SpTgeomBSPLsrf& s,
                    SpTtolerances& tol)
{
    const double* Q = frame;
    const double* A = frame + 9;
    // Written as a negation so that a NaN radius also ends in the general revolution.
    if (!(g.radius <= kAnalyticRadiusLimit) || C.form != kFormCircularArc ||
        circleLeavesMeridian(C, frame, g.centre, g.normal, g.radius)) {
        generalRevolution(s, Q, A, a);
        return;
    }
    double F[3];
    const double e = axisDistance(Q, A, g.centre, F);
    if (e < tol.linearAccuracy()) {
        auto* sphere = new SpTsphere(g.centre, g.radius, A, a);
        attach(s, sphere, kRevolutionFormFlag);
        s.kindCode = kSrfSphere;
        return;
    }
    if (e > kAnalyticRadiusLimit) {
        attach(s, nullptr, 0);
        return;
    }
    // A very thin tube stays a general revolution: radius 0.5 at distance 1000 gives 0.0005. The
    // sphere case has already taken the small values of e, the divisor.
    if (g.radius / e < 0.001) {
        generalRevolution(s, Q, A, a);
        return;
    }
    auto* torus = new SpTtorus(F, A, e, g.radius, a);
    SpTrefHOLDER<SpTanalySRF> held(torus);
    // The circle reaches across the axis here, so the sign of the major radius has to tell which
    // part of it is swept. With the centre at x = 1, radius 3 and the farthest control point at x
    // = -2, the offset points away from that point and the major radius becomes -1.
    if (e < g.radius) {
        double copy[12], R = 0.0;
        // setXTowardsFarthestPoint overwrites x and y, so it works on a copy and the caller's
        // frame stays as it was.
        std::copy(frame, frame + 12, copy);
        if (!setXTowardsFarthestPoint(copy, C, &R)) {
            attach(s, nullptr, 0);
            return;
        }
        double offset[3];
        for (int k = 0; k < 3; ++k) offset[k] = g.centre[k] - F[k];
        if (dotProduct(offset, copy + 3, 3) < 0.0) torus->majorRadius = -e;
    }
    attach(s, torus, kRevolutionFormFlag);
    s.kindCode = kSrfTorus;
}

// The line must lie in a plane through the axis without crossing it. Its angle to the axis then
// decides: parallel gives a cylinder, steeper than the 84 degree limit the general revolution,
// anything between a cone.
void revolvedLine(const SpTgeomBSPLcrv& C, const SpTline& g, const double* frame, int a, SpTgeomBSPLsrf& s,
                  SpTtolerances& tol)
{
    const double* Q = frame;
    const double* A = frame + 9;
    bool lies = false;
    if (profileCrossesAxis(C, frame, tol.linearAccuracy(), &lies)) {
        s.kindCode = kSrfUndetermined;
        attach(s, nullptr, 0);
        return;
    }
    // A line skew to the axis sweeps neither a cylinder nor a cone, whatever its angle.
    if (!lies) {
        generalRevolution(s, Q, A, a);
        return;
    }
    double P0[3], Pn[3], F0[3], Fn[3];
    C.getStartPoint(P0);
    C.getEndPoint(Pn);
    const double d0 = axisDistance(Q, A, P0, F0), dn = axisDistance(Q, A, Pn, Fn);
    const double e = dotProduct(g.direction, A, 3);
    if (parallel(e)) {
        // The mean of the end distances evens out the slight slant that parallel lets through:
        // 4.999 and 5.001 give radius 5.
        if ((d0 + dn) / 2 > kAnalyticRadiusLimit) {
            attach(s, nullptr, 0);
            return;
        }
        auto* cylinder = new SpTcirCYLINDER(Q, A, (d0 + dn) / 2, a);
        attach(s, cylinder, kRevolutionFormFlag);
        s.kindCode = kSrfCylinder;
        return;
    }
    // Lines nearly perpendicular to the axis leave here, including the exact case e = 0, which
    // sweeps a flat ring.
    if (std::fabs(e) < kCosSteepestCone) {
        generalRevolution(s, Q, A, a);
        return;
    }
    if (d0 > kAnalyticRadiusLimit || dn > kAnalyticRadiusLimit) {
        attach(s, nullptr, 0);
        return;
    }
    // The wider end is the base, so its foot and distance become the cone's centre and radius.
    const bool firstIsBase = d0 > dn;
    double axis[3];
    // Turns the axis from the base towards the narrow end, given a line direction from start to
    // end. With d0 = 5, dn = 2 and e > 0 the axis is A; swapping the distances or the sign of e
    // reverses it.
    const double sign = (firstIsBase ? 1.0 : -1.0) * (e > 0.0 ? 1.0 : -1.0);
    for (int k = 0; k < 3; ++k) axis[k] = sign * A[k];
    // Rounding can lift |e| slightly above 1, where acos would return NaN.
    const double halfAngle = std::acos(std::min(1.0, std::fabs(e)));
    if (halfAngle > kSteepestCone) {
        attach(s, nullptr, 0);
        return;
    }
    auto* cone = new SpTcirCONE(firstIsBase ? F0 : Fn, firstIsBase ? d0 : dn, halfAngle, axis, a);
    SpTrefHOLDER<SpTanalySRF> held(cone);
    cone->keepBaseOffApex();
    attach(s, cone, kRevolutionFormFlag);
    s.kindCode = kSrfCone;
}

} // namespace

bool setXTowardsFarthestPoint(double* frame, const SpTgeomBSPLcrv& profile, double* radius)
{
    const double* Q = frame;
    const double* z = frame + 9;
    double largest = -1.0, best[3] = {0, 0, 0};
    for (int i = profile.n(); i >= 0; --i) {
        double P[3], F[3];
        profile.getControlPoint(i, P);
        axisDistance(Q, z, P, F);
        const double squared = distanceSquared(P, F, 3);
        if (squared > largest) {
            largest = squared;
            // The offset is taken from the foot on the axis, so it is perpendicular to z and can
            // serve as x directly.
            for (int k = 0; k < 3; ++k) best[k] = P[k] - F[k];
        }
    }
    // The limit is on the squared distance. Frame and radius are still untouched when this returns
    // false.
    if (largest < 1e-20) return false;
    normalizeVector(frame + 3, best, 3);
    crossProduct(frame + 6, z, frame + 3);
    *radius = std::sqrt(largest);
    return true;
}

void recogniseExtrusion(const SpTgeomBSPLcrv& profile, const SpTanalyCRV* g, const double* d, int a, SpTgeomBSPLsrf& s)
{
    const int form = profile.form;
    if (s.kind() != kSrfTabulatedCylinder || form == kFormPoint) {
        attach(s, nullptr, 0);
        return;
    }
    if (!g || !(g->type & (kAnalyLine | kAnalyCircle | kAnalyEllipse))) {
        extrusion(s, d, a);
        return;
    }
    if (g->type == kAnalyLine) {
        const auto* line = static_cast<const SpTline*>(g);
        double normal[3];
        // The plane holds both the line and the extrusion direction, so their cross product is its
        // normal; it is passed on without being normalised.
        crossProduct(normal, line->direction, d);
        const double zero[3] = {0, 0, 0};
        const bool ortho = std::fabs(dotProduct(d, line->direction, 3)) < toleranceSettings.planarityTolerance;
        attach(s, new SpTplane(line->midpoint, normal, zero, ortho ? 1 : 0, kExtrusionFormFlag), kExtrusionFormFlag);
        s.kindCode = kSrfPlane;
        return;
    }
    if (g->type == kAnalyEllipse) {
        const auto* el = static_cast<const SpTellipse*>(g);
        // Extruding obliquely to the ellipse's plane would give a different cross-section, so the
        // normal must be parallel to d.
        if (form != kFormEllipticArc || !parallel(dotProduct(el->normal, d, 3)) ||
            !(el->majorRadius < kAnalyticRadiusLimit && el->minorRadius < kAnalyticRadiusLimit)) {
            extrusion(s, d, a);
            return;
        }
        attach(s,
               new SpTellCYLINDER(el->centre, el->majorDirection, el->majorRadius, el->minorRadius, el->normal,
                                  1 - a),
               kExtrusionFormFlag);
        s.kindCode = kSrfTabulatedCylinder;
        return;
    }
    const auto* circle = static_cast<const SpTcircle*>(g);
    if (form != kFormCircularArc || !parallel(dotProduct(circle->normal, d, 3)) ||
        !(circle->radius < kAnalyticRadiusLimit)) {
        extrusion(s, d, a);
        return;
    }
    // The axis is the circle's normal, which may run against d. The direction argument is the
    // opposite of the one the general extrusion gets: a = 0 passes 1.
    auto* cylinder = new SpTcirCYLINDER(circle->centre, circle->normal, circle->radius, 1 - a);
    attach(s, cylinder, kExtrusionFormFlag);
    s.kindCode = kSrfCylinder;
}

void recogniseRevolution(const SpTgeomBSPLcrv& profile, const SpTanalyCRV* g, const double* frame, int a,
                         SpTgeomBSPLsrf& s, SpTtolerances& tol)
{
    const int form = profile.form;
    if (s.kind() != kSrfRevolution) {
        attach(s, nullptr, 0);
        return;
    }
    SpTtolBRACKET bracket(tol);
    // Pushed before the dispatch, because the circle and line cases compare against
    // tol.linearAccuracy().
    bracket.pushScale(s.largestExtent());
    if (!g) {
        generalRevolution(s, frame, frame + 9, a);
        return;
    }
    if (g->type == kAnalyPointCurve || form == kFormPoint) {
        s.kindCode = kSrfUndetermined;
        attach(s, nullptr, 0);
        return;
    }
    if (g->type == kAnalyCircle) {
        revolvedCircle(profile, *static_cast<const SpTcircle*>(g), frame, a, s, tol);
    } else if (g->type == kAnalyLine) {
        revolvedLine(profile, *static_cast<const SpTline*>(g), frame, a, s, tol);
    } else {
        generalRevolution(s, frame, frame + 9, a);
    }
}

// Each control point off the axis gives the normal of the plane through it and the axis. Their sum
// is the common normal s, and w = A x s measures the signed distance across the axis. Points
// (1,0,0) and (-2,0,1) about z give s = (0,-1,0), w = (1,0,0) and distances 1 and -2, so the
// profile crosses.
bool profileCrossesAxis(const SpTgeomBSPLcrv& profile, const double* frame, double x, bool* lies)
{
    const double* Q = frame;
    const double* A = frame + 9;
    *lies = true;
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (int i = 0; i <= profile.n(); ++i) {
        double P[3], t[3], v[3];
        profile.getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) t[k] = P[k] - Q[k];
        crossProduct(v, t, A);
        double unit[3], length = 0.0;
        // A point this close to the axis has no reliable plane of its own, so it has no say in the
        // normal.
        if (normalizeVectorLength(unit, v, &length, 3) != 1 || length < kOffAxis) continue;
        // Points on opposite sides of the axis give opposite normals; without the flip they would
        // cancel in the sum.
        const double sense = count > 0 && dotProduct(sum, unit, 3) < 0.0 ? -1.0 : 1.0;
        for (int k = 0; k < 3; ++k) sum[k] += sense * unit[k];
        ++count;
    }
    if (count == 0) return true;
    double s[3], w[3];
    normalizeVector(s, sum, 3);
    crossProduct(w, A, s);
    bool above = false, below = false;
    for (int i = 0; i <= profile.n(); ++i) {
        double P[3], t[3];
        profile.getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) t[k] = P[k] - Q[k];
        if (x < std::fabs(dotProduct(t, s, 3))) *lies = false;
        const double l = dotProduct(t, w, 3);
        above = above || l > x;
        below = below || l < -x;
    }
    return *lies && above && below;
}

bool circleLeavesMeridian(const SpTgeomBSPLcrv& profile, const double* frame, const double* c, const double* N,
                          double r)
{
    const double* Q = frame;
    const double* A = frame + 9;
    // The circle's plane can only contain the axis direction when its normal is perpendicular to
    // the axis.
    if (std::fabs(dotProduct(N, A, 3)) > 1e-6) return true;
    double F[3];
    const double d = axisDistance(Q, A, c, F);
    // With the centre on the axis the offset is mere rounding, so its direction is not tested.
    if (d >= toleranceSettings.computationalAccuracy) {
        double off[3];
        for (int k = 0; k < 3; ++k) off[k] = c[k] - F[k];
        // The allowance grows with size: a centre 200 from the axis and radius 50 may be 0.002 out
        // of plane.
        if (std::fabs(dotProduct(off, N, 3)) > std::max(d, std::fabs(r)) * 1e-5) return true;
    }
    double w[3];
    crossProduct(w, A, N);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int i = 0; i <= profile.n(); ++i) {
        double P[3], t[3];
        profile.getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) t[k] = P[k] - Q[k];
        const double l = dotProduct(t, w, 3);
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    // Both sides must be passed by 1e-6, so an arc that only touches the axis still counts as
    // within its half.
    return lo <= -1e-6 && hi >= 1e-6;
}

bool straddlesAxisPlane(const SpTgeomBSPLcrv& profile, const double* D, const double* frame)
{
    // The band applies to the dot with the unnormalised plane normal.
    constexpr double kBand = 5e-5;
    double w[3];
    // The length of D scales the distances: with D perpendicular to the axis and of length 2, a
    // point 3e-5 from the plane scores 6e-5 and counts.
    crossProduct(w, frame + 9, D);
    bool above = false, below = false;
    for (int i = 0; i <= profile.n(); ++i) {
        double P[3], t[3];
        profile.getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) t[k] = P[k] - frame[k];
        const double l = dotProduct(t, w, 3);
        above = above || l > kBand;
        below = below || l < -kBand;
        if (above && below) return true;
    }
    return false;
}
