// Cones, cylinders, spheres and tori as exact B-spline surfaces of revolution over a full turn or
// an angle range, bounded along the axis by a box, with their analytic form attached. Placement:
// origin C, unit axis a, unit reference direction r (angle 0); the caller owns each new surface.
#pragma once

class SpTanalySRF;
class SpTgeomBSPLsrf;
class SpTtolerances;
struct SpTboxREC;

// The generator's ends over the box's (widened) axial range; the apex replaces an end when it
// falls inside. False for a zero half-angle.
bool coneGeneratorEnds(double R, double halfAngle, const double* C, const double* a, const double* r,
                       const SpTboxREC* box, bool boxInFrame, double* P0, double* P1);
// Full turn of the segment about the axis through C: kind 2 parallel to the axis, else 3.
SpTgeomBSPLsrf* makeRevolvedLineSurface(const double* C, const double* a, const double* P0, const double* P1);

SpTgeomBSPLsrf* makeConePatchFromBox(double R, double halfAngle, const double* C, const double* a,
                                     const double* r, const SpTboxREC* box, bool boxInFrame);
SpTgeomBSPLsrf* makeConeSectorPatch(double R, double halfAngle, const double* C, const double* a,
                                    const double* r, double startAngle, double endAngle, const SpTboxREC* box,
                                    bool boxInFrame);
SpTgeomBSPLsrf* makeCylinderPatchFromBox(double R, const double* C, const double* a, const double* r,
                                         const SpTboxREC* box, bool boxInFrame);
SpTgeomBSPLsrf* makeCylinderSectorPatch(double R, const double* C, const double* a, const double* r,
                                        double startAngle, double endAngle, const SpTboxREC* box, bool boxInFrame);

SpTgeomBSPLsrf* makeFullSphereSurface(const double* C, const double* a, const double* r, double R,
                                      SpTtolerances& tol);
// Polar angles from +a towards r; phi1 > phi2 takes the whole meridian.
SpTgeomBSPLsrf* makeSphereSectorPatch(const double* C, const double* a, const double* r, double R,
                                      double startAngle, double endAngle, double phi1, double phi2,
                                      SpTtolerances& tol);
// The tube circle about C + R r starts at C + R r + rho d.
SpTgeomBSPLsrf* makeFullTorusSurface(const double* C, const double* a, const double* r, const double* d,
                                     double R, double rho);
SpTgeomBSPLsrf* makeTorusSectorPatch(const double* C, const double* a, const double* r, const double* d,
                                     double R, double rho, double startAngle, double endAngle);

// The forms the builders attach, for profiles laid as theirs are (a ruling running up a, a
// meridian from the lower polar bound up a, a tube circle turning about r x a): new, or null
// beyond the radius and steepness limits below which a form means anything.
SpTanalySRF* revolvedConeForm(double R, double halfAngle, const double* C, const double* a);
SpTanalySRF* revolvedCylinderForm(double R, const double* C, const double* a);
SpTanalySRF* revolvedSphereForm(double R, const double* C, const double* a);
SpTanalySRF* revolvedTorusForm(double R, double rho, const double* C, const double* a);
