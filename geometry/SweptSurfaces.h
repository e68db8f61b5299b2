// Swept-surface recognition from profile curves: the parts the analytic surfaces call before
// that recognition is built.
#pragma once

class SpTgeomBSPLsrf;

// Among the control rows of direction d (0 or 1), the one whose first point (index 0 in d) lies
// farthest from the axis line (axisPoint, unit axis); the highest row index on a tie. Its
// distance goes to *distance; -1 (distance 0) when every such point lies on the axis.
int farthestRowFromAxis(const SpTgeomBSPLsrf& surface, int d, const double* axisPoint, const double* axis,
                        double* distance);
