// Where an analytic form sits on its B-spline surface: the angle a control row sweeps about an
// axis, the seam direction a writer should give the frame, and whether a direction points into
// the gap an open surface leaves.
#pragma once
#include "geometry/SpTanalySRF.h"

class SpTgeomBSPLsrf;

// Radians followed continuously along the reference row (the one farthest from the axis), 2 pi
// for a closed or nearly closed row and for a row lying on the axis (ref then left unset).
double sweepAngleAboutAxis(SpTsrfDIRECTION d, const double* axisPoint, const double* axis,
                           const SpTgeomBSPLsrf& surface, double* ref);
void chooseSeamDirection(SpTsrfDIRECTION d, const double* axisPoint, const double* axis,
                         const SpTgeomBSPLsrf& surface, double* seam);
bool directionInGap(SpTsrfDIRECTION d, const double* axisPoint, const double* axis, const SpTgeomBSPLsrf& surface,
                    const double* v);
// Whether the normal a writer's plane, sphere, torus, circular cylinder or cone has (the plane's
// own, else pointing away from the centre or axis) runs against the normal of the B-spline surface
// the form sits on, as its row index and orientation bytes say; false for the other forms.
bool formNormalAgainstSurface(const SpTanalySRF& form);
