// Clamped cubic interpolation for the XT conversion: through tuples of any width (the control
// rows of a blend's arcs, which the patch skins) and through 3-D points (spine and contact curves).
#pragma once
#include <vector>

class SpTgeomBSPLcrv;

// The clamped cubic through k >= 3 tuples Q (width doubles each) at strictly increasing
// parameters t, with the end derivatives d0 and d1 (per unit parameter): its k + 6 knots and
// k + 2 control tuples. False when the parameters do not increase or the system is singular.
bool interpolateCubicTuples(const double* t, int k, const double* Q, int width, const double* d0, const double* d1,
                            std::vector<double>& knots, std::vector<double>& control);

// New cubic (count 0) through k 3-D points at the parameters (chord lengths when null); the end
// derivatives follow the end chords, or for a closed curve their mean. Two points give the
// segment over their parameters; null for fewer or for parameters that do not increase.
SpTgeomBSPLcrv* interpolateCubicThroughPoints(const double* points, int k, const double* params, bool closed);
