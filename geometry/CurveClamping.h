// Tidying of curves and surfaces: clamping their ends with removal of redundant knots, kinks of a
// curve and splitting there, creases of a surface along a knot line, and polylines turned into
// chains of straight segments and fitted curves. (The clamps themselves are members of the curve
// and the surface; the kinks are found by kinkParameters.)
#pragma once
#include "foundation/SpTbasicARRAY.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
struct SpTknotVEC;

// Removes interior knots that can go without moving any line of points by more than tol, and
// merges knot runs longer than p (both end runs must be exactly p + 1 long). The lines are
// `lines` rows of n + 1 points of `coords` doubles, strideAlong apart within a line and
// strideBetween apart between lines; each line stays at its place, packed towards its front.
// Returns the number removed (n decreases by it); 0 for knots out of order.
int removeRedundantKnots(SpTknotVEC& kv, double* points, bool rational, int coords, int lines, int strideAlong,
                         int strideBetween, double tol);

// Lengths of the start and end knot runs (1e-8 rule); false when one run holds every knot or the
// knots are out of order (the clamps then answer -1 and change nothing).
bool knotEndRuns(const SpTknotVEC& kv, int* startRun, int* endRun);
// The tolerance of the clamps' knot removal: the linear accuracy, never above 1e-6.
double knotRemovalTolerance(const SpTtolerances& tol);

// Kinks kept after filtering by angle (limits: degree 1, other degrees; default 5 and 1 degrees)
// and by distance from the previous kept kink (in xy scaled by the direction scales when given,
// along the control polygon otherwise). New array (delete[]), null with count 0 when none.
double* significantKinks(SpTgeomBSPLcrv& curve, int* count, const double* angleLimits = nullptr,
                         const double* directionScales = nullptr);
// Appends (with a reference) the pieces between the significant kinks; a copy when there is none.
void splitAtKinks(SpTgeomBSPLcrv& curve, SpTrefARRAY<SpTgeomBSPLcrv>& out, const double* angleLimits = nullptr,
                  const double* directionScales = nullptr);

// True when the derivative across the iso-line of direction d at knot k (an index into the other
// direction's knots) jumps by more than the relative tolerance x between the two sides.
bool isKinkedAlongKnot(SpTgeomBSPLsrf& surface, int k, int d, double x);

// Appends straight segments and fitted curves that follow a degree-1 curve (a polyline).
// tolerances: a pair; samplingLength: when positive, long chords are densified from the curve.
void fitPolylinePieces(SpTgeomBSPLcrv& curve, bool onlyLines, const double* tolerances, double samplingLength,
                       SpTtolerances& tol, SpTrefARRAY<SpTgeomBSPLcrv>& out);
// New curve through count points of coords (2 or 3) doubles: a segment for two points, else a fit.
SpTgeomBSPLcrv* fitCurveThroughPolylinePoints(int coords, const double* points, int count, const double* tolerances,
                                              SpTtolerances& tol);
