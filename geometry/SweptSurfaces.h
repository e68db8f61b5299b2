// Swept-surface recognition from profile curves: the parts the analytic surfaces call before
// that recognition is built.
#pragma once

class SpTgeomBSPLsrf;

// Among the control rows of direction d (0 or 1), the one whose first point (index 0 in d) lies
// farthest from the axis line (axisPoint, unit axis); the highest row index on a tie. Its
// distance goes to *distance; -1 (distance 0) when every such point lies on the axis.
int farthestRowFromAxis(const SpTgeomBSPLsrf& surface, int d, const double* axisPoint, const double* axis,
                        double* distance);

class SpTanalyCRV;
class SpTgeomBSPLcrv;
class SpTtolerances;

// Frames are 12 doubles: origin (a point on the axis), x, y, z (the unit axis).

// Attaches the form an extrusion of the profile along unit d has (a plane, a cylinder, the
// general extrusion, or none) and corrects the surface's kind; a is the caller's row direction.
void recogniseExtrusion(const SpTgeomBSPLcrv& profile, const SpTanalyCRV* form, const double* d, int a,
                        SpTgeomBSPLsrf& surface);
// The same for a revolution about the frame's z axis: sphere, torus, cylinder, cone, the general
// revolution or none; a profile crossing the axis leaves kind 0.
void recogniseRevolution(const SpTgeomBSPLcrv& profile, const SpTanalyCRV* form, const double* frame, int a,
                         SpTgeomBSPLsrf& surface, SpTtolerances& tol);
// True when the profile lies in a plane through the axis with points on both of its sides
// (lies: in such a plane within x), and when every control point lies on the axis.
bool profileCrossesAxis(const SpTgeomBSPLcrv& profile, const double* frame, double x, bool* lies);
bool circleLeavesMeridian(const SpTgeomBSPLcrv& profile, const double* frame, const double* centre,
                          const double* normal, double radius);
// Control points on both sides of the plane through the origin holding z and D (band 5e-5 on
// the dot with the unnormalised normal z x D).
bool straddlesAxisPlane(const SpTgeomBSPLcrv& profile, const double* D, const double* frame);
// x towards the profile's control point farthest from the axis (the highest index on ties),
// radius its distance; false when every point lies within 1e-10 of the axis.
bool setXTowardsFarthestPoint(double* frame, const SpTgeomBSPLcrv& profile, double* radius);
