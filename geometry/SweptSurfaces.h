// Swept-surface recognition from profile curves: the parts the analytic surfaces call before
// that recognition is built.
#pragma once

class SpTgeomBSPLsrf;

// The largest distance from the axis line (P, unit d) of the first control point of a control
// row running in direction rowIndex.
double farthestRowFromAxis(SpTgeomBSPLsrf& surface, int rowIndex, const double* axisPoint,
                           const double* axis);
