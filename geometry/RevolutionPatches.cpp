// Patches of revolution: a segment or a circular arc turned by makeRevolvedBsplSurface, the
// kind code and analytic form set for what it is.
#include "geometry/RevolutionPatches.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <cfloat>
#include <cmath>

namespace {

// Radii beyond this get no form: such surfaces are flat within any tolerance in use.
constexpr double kLargestFormRadius = 50000.0;
// Steeper cones (84 degrees) are nearly planes and are not marked as cones.
constexpr double kSteepestCone = 1.4660765716752369;

using CurveHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;

double tau() { return toleranceSettings.sameKnotTolerance; }

void along(double* out, const double* C, const double* a, double z, const double* r, double radius)
{
    for (int k = 0; k < 3; ++k) out[k] = C[k] + z * a[k] + radius * r[k];
}

// makeRevolvedBsplSurface takes the axis as two points, and this makes the second one, C + a.
void axisPlusOne(double* out, const double* C, const double* a)
{
    for (int k = 0; k < 3; ++k) out[k] = C[k] + a[k];
}

// The box's range along the axis, widened at both ends; a small box far from the origin is
// widened much more, so that the patch outlasts the rounding of its far-off coordinates.
void axialRange(const SpTboxREC* box, bool boxInFrame, const double* C, const double* a, double* z)
{
    // In the local frame the third coordinate is already the height along the axis.
    if (boxInFrame) {
        z[0] = box->minCorner[2];
        z[1] = box->maxCorner[2];
    } else {
        boxExtentAlongLine(box, z, C, a);
    }
    // An empty or inverted range goes back unwidened; cylinderEnds then replaces it or gives it a
    // minimum height.
    if (!(z[0] < z[1])) return;
    const double extent = boxLargestExtent(box);
    double g = 0.05;
    if (extent > DBL_MIN) {
        const double q = boxMaxAbsCoordinate(box) / extent;
        // At q = 1e10 this is 0.5 x 100, fifty times the range at each end, against 0.05 for
        // ordinary boxes; just above the threshold of 1e6 it is already about 8.
        if (q > 1e6) g = 0.5 * std::pow(q, 0.2);
    }
    const double grow = g * (z[1] - z[0]);
    z[0] -= grow;
    z[1] += grow;
}

void setTypeAndForm(SpTgeomBSPLsrf& s, int kind, SpTanalySRF* form)
{
    s.kindCode = kind;
    // A null form, which the form makers return for very large radii, still leaves the kind set;
    // only the analytic form stays absent.
    if (form) form->formFlag = 0;
    s.setAnalyticForm(form, true);
}

// v becomes the height along the axis between the generator's ends.
void heightAsV(SpTgeomBSPLsrf& s, const double* C, const double* a, const double* P0, const double* P1)
{
    double h[2], d = 0.0, foot[3];
    projectPointOnLine(C, a, P0, &d, &h[0], foot);
    projectPointOnLine(C, a, P1, &d, &h[1], foot);
    // Ends at nearly the same height would leave v almost without a range, so each is moved
    // outwards by 50 tau.
    if (h[1] - h[0] < 100.0 * tau()) {
        h[0] -= 50.0 * tau();
        h[1] += 50.0 * tau();
    }
    s.reparametrizeDirection(1, h[0], h[1]);
}

SpTgeomBSPLsrf* revolve(SpTgeomBSPLcrv* profile, const double* C, const double* a, double s, double e,
                        bool keepSweep)
{
    if (!profile) return nullptr;
    // The holder releases the profile on return, so callers can pass a freshly made curve without
    // keeping it.
    CurveHolder held(profile);
    double tip[3];
    axisPlusOne(tip, C, a);
    return makeRevolvedBsplSurface(*profile, C, tip, s, e, keepSweep);
}

bool cylinderEnds(double R, const double* C, const double* a, const double* r, const SpTboxREC* box,
                  bool boxInFrame, double* z, double* P0, double* P1)
{
    axialRange(box, boxInFrame, C, a, z);
    // An inverted range becomes 100 tau centred on C, and a very short one is widened by the same
    // amount, so that the generator has two distinct ends.
    if (z[0] > z[1]) {
        z[0] = -50.0 * tau();
        z[1] = 50.0 * tau();
    } else if (z[1] - z[0] < 100.0 * tau()) {
        z[0] -= 50.0 * tau();
        z[1] += 50.0 * tau();
    }
    along(P0, C, a, z[0], r, R);
    along(P1, C, a, z[1], r, R);
    return true;
}

SpTgeomBSPLsrf* finishSphere(SpTgeomBSPLsrf* s, double R, const double* C, const double* a)
{
    // The form is attached only to a surface reported as a plain revolution; null or another kind
    // passes through as it is.
    if (s && s->kind() == kSrfRevolution) setTypeAndForm(*s, kSrfSphere, revolvedSphereForm(R, C, a));
    return s;
}

SpTgeomBSPLsrf* sphereOver(const double* C, const double* a, const double* r, double R, double startAngle,
                           double endAngle, double phi1, double phi2, bool keepSweep, SpTtolerances& tol)
{
    double from[3], to[3], m[3];
    // A turn about r x a carries r towards a, so the arc climbs from its lower end to its upper
    // one.
    crossProduct(m, r, a);
    // phi1 > phi2 asks for the whole meridian, from height -R to height R on the axis.
    if (phi1 > phi2) {
        along(from, C, a, -R, r, 0.0);
        along(to, C, a, R, r, 0.0);
    } else {
        // The angles count from a: phi1 = 0 and phi2 = pi / 2 run from the equator, at height 0
        // and radius R, up to the pole at height R.
        along(from, C, a, R * std::cos(phi2), r, R * std::sin(phi2));
        along(to, C, a, R * std::cos(phi1), r, R * std::sin(phi1));
    }
    SpTgeomBSPLsrf* s = revolve(makeArcFromCentreStartEnd(C, from, to, false, tol, m), C, a, startAngle,
                                endAngle, keepSweep);
    return finishSphere(s, R, C, a);
}

SpTgeomBSPLsrf* finishTorus(SpTgeomBSPLsrf* s, double R, double rho, const double* C, const double* a)
{
    if (s && s->kind() == kSrfRevolution) setTypeAndForm(*s, kSrfTorus, revolvedTorusForm(R, rho, C, a));
    return s;
}

// The circle lies in the plane of a and r, centred at distance R from the axis. d has to be a unit
// vector in that plane, because the start point M + rho d must lie on the circle.
SpTgeomBSPLcrv* tubeCircle(const double* C, const double* a, const double* r, const double* d, double R,
                           double rho)
{
    double M[3], start[3], normal[3];
    along(M, C, a, 0.0, r, R);
    for (int k = 0; k < 3; ++k) start[k] = M[k] + rho * d[k];
    crossProduct(normal, r, a);
    return makeCircularArc(M, start, normal, kTwoPi);
}

} // namespace

SpTanalySRF* revolvedConeForm(double R, double halfAngle, const double* C, const double* a)
{
    if (R > kLargestFormRadius || halfAngle > kSteepestCone) return nullptr;
    // The radius grows along a, as in coneGeneratorEnds, so the apex lies in the opposite
    // direction.
    const double towardsApex[3] = {-a[0], -a[1], -a[2]};
    auto* cone = new SpTcirCONE(C, R, halfAngle, towardsApex, 0);
    // The rulings run up a, away from the apex, and the circles turn positively about a.
    cone->rulingsReversed = 1;
    cone->turnsWithAxis = 0;
    cone->keepBaseOffApex();
    return cone;
}

SpTanalySRF* revolvedCylinderForm(double R, const double* C, const double* a)
{
    if (R > kLargestFormRadius) return nullptr;
    auto* cylinder = new SpTcirCYLINDER(C, a, R, 0);
    cylinder->rulingsReversed = 0; // the rulings run from the low end of the range up a
    return cylinder;
}

SpTanalySRF* revolvedSphereForm(double R, const double* C, const double* a)
{
    if (R > kLargestFormRadius) return nullptr;
    auto* sphere = new SpTsphere(C, R, a, 0);
    sphere->meridianReversed = 0; // the meridian runs from the lower polar bound up a
    return sphere;
}

SpTanalySRF* revolvedTorusForm(double R, double rho, const double* C, const double* a)
{
    if (R > kLargestFormRadius || rho > kLargestFormRadius) return nullptr;
    // Tubes thinner than a thousandth of R get no form: R = 100 and rho = 0.05 give 0.0005. The
    // first test keeps a vanishing R out of the division.
    if (std::fabs(R) > 1e-10 && rho / R < 0.001) return nullptr;
    auto* torus = new SpTtorus(C, a, R, rho, 0);
    // The tube circle turns about r x a, against the spine's own direction a x r.
    torus->tubeTurnsWithSpine = 0;
    return torus;
}

bool coneGeneratorEnds(double R, double halfAngle, const double* C, const double* a, const double* r,
                       const SpTboxREC* box, bool boxInFrame, double* P0, double* P1)
{
    double z[2];
    axialRange(box, boxInFrame, C, a, z);
    const double t = std::tan(halfAngle);
    // A zero angle describes no cone, and the apex height -R / t below would not exist.
    if (t == 0.0) return false;
    // R is the radius at C itself; at height z it has changed by t z.
    const double rho[2] = {R + t * z[0], R + t * z[1]};
    double* ends[2] = {P0, P1};
    // Past the apex rho is negative; the absolute value keeps the end on the side of r.
    for (int i = 0; i < 2; ++i) along(ends[i], C, a, z[i], r, std::fabs(rho[i]));
    // Opposite signs mean that the range spans the apex. The end with the smaller radius is moved
    // onto it: R = 1, t = 1 and z from -2 to 3 give radii -1 and 4, so the lower end goes to z =
    // -1 and radius 0.
    if (rho[0] * rho[1] < 0.0) {
        const int apexEnd = std::fabs(rho[0]) < std::fabs(rho[1]) ? 0 : 1;
        along(ends[apexEnd], C, a, -R / t, r, 0.0);
    }
    return true;
}

SpTgeomBSPLsrf* makeRevolvedLineSurface(const double* C, const double* a, const double* P0, const double* P1)
{
    double d[3], diff[3];
    for (int k = 0; k < 3; ++k) diff[k] = P1[k] - P0[k];
    // Coincident ends have no direction, so null is returned before a profile is built.
    if (normalizeVector(d, diff, 3) != 1) return nullptr;
    // The outer absolute value measures the distance from 1, the inner one accepts a generator
    // running either way along the axis.
    const bool parallel = std::fabs(std::fabs(dotProduct(d, a, 3)) - 1.0) < toleranceSettings.computationalAccuracy;
    SpTgeomBSPLsrf* s = revolve(makeLineBspline(P0, P1, 1, 3, false), C, a, 0.0, kTwoPi, false);
    // makeConePatchFromBox and makeCylinderPatchFromBox test for the kind set here before they
    // attach a form.
    if (s && s->kind() == kSrfRevolution) s->kindCode = parallel ? kSrfCylinder : kSrfCone;
    return s;
}

SpTgeomBSPLsrf* makeConePatchFromBox(double R, double halfAngle, const double* C, const double* a,
                                     const double* r, const SpTboxREC* box, bool boxInFrame)
{
    double P0[3], P1[3];
    if (!coneGeneratorEnds(R, halfAngle, C, a, r, box, boxInFrame, P0, P1)) return nullptr;
    SpTgeomBSPLsrf* s = makeRevolvedLineSurface(C, a, P0, P1);
    if (!s) return nullptr;
    if (s->kind() == kSrfCone) setTypeAndForm(*s, kSrfCone, revolvedConeForm(R, halfAngle, C, a));
    heightAsV(*s, C, a, P0, P1);
    return s;
}

SpTgeomBSPLsrf* makeConeSectorPatch(double R, double halfAngle, const double* C, const double* a,
                                    const double* r, double startAngle, double endAngle, const SpTboxREC* box,
                                    bool boxInFrame)
{
    double P0[3], P1[3];
    if (!coneGeneratorEnds(R, halfAngle, C, a, r, box, boxInFrame, P0, P1)) return nullptr;
    // makeRevolvedLineSurface makes full turns only, so the sector is revolved directly; its kind
    // is then still that of a plain revolution, and setTypeAndForm sets both kind and form.
    SpTgeomBSPLsrf* s = revolve(makeLineBspline(P0, P1, 1, 3, false), C, a, startAngle, endAngle, true);
    if (!s) return nullptr;
    if (s->kind() == kSrfRevolution) setTypeAndForm(*s, kSrfCone, revolvedConeForm(R, halfAngle, C, a));
    heightAsV(*s, C, a, P0, P1);
    return s;
}

SpTgeomBSPLsrf* makeCylinderPatchFromBox(double R, const double* C, const double* a, const double* r,
                                         const SpTboxREC* box, bool boxInFrame)
{
    double z[2], P0[3], P1[3];
    cylinderEnds(R, C, a, r, box, boxInFrame, z, P0, P1);
    SpTgeomBSPLsrf* s = makeRevolvedLineSurface(C, a, P0, P1);
    if (!s) return nullptr;
    // v takes the range that cylinderEnds settled on, so it reads as the height above C.
    s->reparametrizeDirection(1, z[0], z[1]);
    if (s->kind() == kSrfCylinder) setTypeAndForm(*s, kSrfCylinder, revolvedCylinderForm(R, C, a));
    return s;
}

SpTgeomBSPLsrf* makeCylinderSectorPatch(double R, const double* C, const double* a, const double* r,
                                        double startAngle, double endAngle, const SpTboxREC* box, bool boxInFrame)
{
    double z[2], P0[3], P1[3];
    cylinderEnds(R, C, a, r, box, boxInFrame, z, P0, P1);
    SpTgeomBSPLsrf* s = revolve(makeLineBspline(P0, P1, 1, 3, false), C, a, startAngle, endAngle, true);
    if (!s) return nullptr;
    if (s->kind() == kSrfRevolution) setTypeAndForm(*s, kSrfCylinder, revolvedCylinderForm(R, C, a));
    s->reparametrizeDirection(1, z[0], z[1]);
    return s;
}

SpTgeomBSPLsrf* makeFullSphereSurface(const double* C, const double* a, const double* r, double R,
                                      SpTtolerances& tol)
{
    // The angles 1 and 0 are not limits: they only make phi1 > phi2, which selects the whole
    // meridian in sphereOver.
    return sphereOver(C, a, r, R, 0.0, kTwoPi, 1.0, 0.0, false, tol);
}

SpTgeomBSPLsrf* makeSphereSectorPatch(const double* C, const double* a, const double* r, double R,
                                      double startAngle, double endAngle, double phi1, double phi2,
                                      SpTtolerances& tol)
{
    return sphereOver(C, a, r, R, startAngle, endAngle, phi1, phi2, true, tol);
}

SpTgeomBSPLsrf* makeFullTorusSurface(const double* C, const double* a, const double* r, const double* d,
                                     double R, double rho)
{
    return finishTorus(revolve(tubeCircle(C, a, r, d, R, rho), C, a, 0.0, kTwoPi, false), R, rho, C, a);
}

SpTgeomBSPLsrf* makeTorusSectorPatch(const double* C, const double* a, const double* r, const double* d,
                                     double R, double rho, double startAngle, double endAngle)
{
    // The tube circle stays whole in a sector; only the sweep about the axis is limited.
    return finishTorus(revolve(tubeCircle(C, a, r, d, R, rho), C, a, startAngle, endAngle, true), R, rho, C, a);
}
