// Exact rational B-spline surfaces swept by turning a profile curve about an axis (u: the
// rotation angle in radians, v: the profile's parameter), and the parameter at which one of
// their circular-arc rows reaches a given angle.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

// Angles in radians about unit(axisPoint2 - axisPoint) by the right-hand rule, 0 being the
// profile where it lies. Without keepSweep a sweep within 1e-5 of 0 or 2 pi becomes a full turn
// closed in u. Never null; the caller owns the new surface.
SpTgeomBSPLsrf* makeRevolvedBsplSurface(const SpTgeomBSPLcrv& profile, const double* axisPoint,
                                        const double* axisPoint2, double startAngle, double endAngle,
                                        bool keepSweep);

// arc: degree 2, on-circle control points at even indices. 1 with t set, or 8 (angle not on the
// arc, fewer than three control points) with t unchanged.
int arcParameterAtAngle(const SpTgeomBSPLcrv& arc, const double* xAxis, const double* yAxis,
                        const double* centre, double angle, double* t);
