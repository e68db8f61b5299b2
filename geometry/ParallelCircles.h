// The parallel circles of a B-spline surface of revolution whose v runs about the axis.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

// Among the control points of row v index `row`, the one farthest from the axis line (the first
// maximum scanning from the last u index down); the iso-curve in v at its Greville abscissa, new
// (count 0), or null when that point lies within 1e-6 of the axis.
SpTgeomBSPLcrv* widestParallelCircle(SpTgeomBSPLsrf& surface, int row, const double* axisPoint, const double* axis);
