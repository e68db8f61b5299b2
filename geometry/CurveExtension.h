// Extension of B-spline curves beyond their ends and of surfaces beyond their sides, and the
// repair of curves whose control points pile up at their ends.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
struct SpTknotVEC;

// which: 0 start, 1 end, 2 both. dst holds room for the source's knots plus p per extended end;
// its n and degree are set.
void extendKnotVector(const SpTknotVEC& source, SpTknotVEC& destination, double startLength, double endLength,
                      int which);
// At the start: length / (knots[p + 1 + i] - knots[p]); at the end: length / (knots[n + 1] -
// knots[n - i]); i = 0 .. count - 1 (0 where the knots give no span).
void extensionRatios(double length, const SpTknotVEC& kv, int count, bool atEnd, double* out);
// For each of `lines` lines (lineStride doubles apart): points[0] is the old end point, points[j
// stride] its inner neighbours; the p new points go to points[-m stride], m = 1 .. p, so that the
// lines continue with the Taylor polynomial of order `order` of their end span (the span itself
// when order equals the degree). Coordinates are taken as they are stored (homogeneous).
void extrapolateEndPoints(int degree, int coords, int order, double* points, int stride, const double* ratios,
                          int lineStride, int lines);

// New curve equal to the input on its range and continued by the lengths beyond the chosen ends.
SpTgeomBSPLcrv* extended(SpTgeomBSPLcrv& curve, int order, double startLength, double endLength, int which);
// directions: -1 none (a plain copy of the same class), 0 u, 1 v, 2 both; per direction the
// order (cut to the degree, written back), lengths and ends (0 start, 1 end, 2 both).
SpTgeomBSPLsrf* extended(SpTgeomBSPLsrf& surface, int directions, int* orders, const double* startLengths,
                         const double* endLengths, const int* ends);
// Continued linearly by f times the parameter range beyond every side that is neither collapsed
// nor on a closed direction; null when no side qualifies.
SpTgeomBSPLsrf* extendedAtOpenSides(SpTgeomBSPLsrf& surface, double f, SpTtolerances& tol);

// Spreads runs of consecutive points within t of the run's first point (compared over all
// coords stored, weights included) at steps of 2 t towards the next distinct point; false, with
// nothing changed, when every point lies within t of the first. The flags tell whether the first
// and the last run hold at least segmentSize points.
bool separateCoincidentControlPoints(double t, double* points, int count, int stride, int coords, int segmentSize,
                                     bool* firstRun, bool* lastRun);
// Spreads coincident control points and drops end segments that collapsed to a point, keeping
// the parameter range; false (nothing changed) when every control point lies within tolerance.
bool removeCollapsedEndSegments(SpTgeomBSPLcrv& curve, double tolerance, SpTtolerances& tol);
