// Parameter-space curves pulled back inside a bound u = c or v = c, and the zeros of scalar
// (one value per control point) B-spline functions.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTtolerances;

// Point flags of the clipping.
enum : uint8_t {
    kClipJoint = 1,
    kClipMiddle = 2,
    kClipInsertedJoint = 4,
    kClipOnBound = 8,
    kClipInside = 16,
    kClipCrosses = 32,
};

// Pulls a degree-2 p-curve onto the inner side of the bound (below c when keepBelow, else above)
// in coordinate 0 (u) or 1 (v). A new curve when knots had to be inserted, else null; either the
// new curve or the input (changed in place) then stays within the bound. Other degrees are left
// unchanged (null). flags receives the final curve's point flags, knots the inserted knots.
SpTgeomBSPLcrv* clipPcurveToBound(SpTgeomBSPLcrv& curve, double c, bool keepBelow, int coordinate,
                                  const double* tolerances, const double* ranges, SpTbasicARRAY<uint8_t>& flags,
                                  SpTbasicARRAY<double>& knots);
// The quadratic segment (Cartesian ends a, b and middle m of the coordinate; middle weight w
// against end weights 1) reaches beyond c, or an end lies beyond it by more than tol.
bool segmentCrossesBound(double a, double m, double b, double w, bool keepBelow, double c, double tol);
// The extreme of the rational segment (a, v / w, b; v the homogeneous middle) minus c, the
// highest when keeping below, the lowest otherwise, over its interior; 0 when it has none there.
double rationalSegmentExtreme(double a, double v, double b, double w, double c, bool keepBelow, double* param);

// A scalar function: n + 1 values of one coordinate, degree p, knots to be filled.
SpTgeomBSPLcrv* makeScalarBspline(int n, int degree);
// The parameters where the scalar function vanishes: *params is new[] (n + 5 doubles).
void scalarZeros(SpTgeomBSPLcrv& function, int* count, double** params, SpTtolerances& tol);
// 1 found, 8 zero derivative, 4 no convergence; *t holds the last iterate.
int newtonZero(SpTgeomBSPLcrv& function, double start, double lo, double hi, double* t, SpTtolerances& tol);
