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
