// Whether two curves are one curve within a tolerance: the deviation measure behind
// SpTgeomBSPLcrv::matchesCurve, which also gives matching parameters on both curves.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cfloat>

class SpTgeomBSPLcrv;
class SpTtolerances;

// The largest distance from interior samples of the curve of higher degree to the other curve
// (orientation 0: b runs along a, 1: against it); -DBL_MAX when no interior sample was tested,
// DBL_MAX when a sample lies farther than the tolerance, a search failed or the arc lengths
// (lengths, else measured) disagree. On agreement the optional lists receive the sample
// parameters of the sampled curve and the matching ones of the other, each in the list of the
// curve it belongs to, and intervals the sample count less one.
double curveDeviation(int orientation, SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b, double tolerance, SpTtolerances& tol,
                      double sampling, const double* lengths = nullptr, SpTbasicARRAY<double>* paramsOnA = nullptr,
                      SpTbasicARRAY<double>* paramsOnB = nullptr, int* intervals = nullptr);
