// The point of one boundary side of a surface nearest to a given point, from the side's curve:
// exact on polylines, the nearest display sample on other curves.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// Side 0 v = vmin, 1 u = umax, 2 v = vmax, 3 u = umin. False for a side number outside 0-3 or a
// side without a curve.
bool closestPointOnBoundarySide(SpTgeomBSPLsrf& surface, const double* point, int side, double* foot, double* param,
                                double* distance, SpTtolerances& tol);
// Degree 1: the nearest point of the legs; other degrees: the nearest display sample (the first
// of equal distances). False for a curve without samples.
bool closestPointOnCurve(SpTgeomBSPLcrv& curve, const double* point, double* foot, double* param, double* distance,
                         double computationalAccuracy);
