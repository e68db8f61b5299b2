// Queries about the four sides of a B-spline surface: which are collapsed or closed, on which
// side a parameter point lies, whether control rows close up or a boundary line degenerates,
// the iso-curves along the start sides and along every side, the direction of travel along a
// side and the sides two boundary points share.
#pragma once
#include <cstdint>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
struct SpTknotVEC;
struct SpTsrfBDRYstat;

// Number of sides with status 4 or 5, in side order, with a flag set for status 5.
int collapsedSides(SpTgeomBSPLsrf& surface, SpTtolerances& tol, int* sides, uint8_t* partly);
// u set: the surface closes in u (side 3 closed); clear: it closes in v (side 0 closed).
bool isSideClosed(SpTgeomBSPLsrf& surface, bool u, SpTtolerances& tol);
// The seam side the point lies on (findNearbyPoleOrSeam with the seam flag); -1 when none.
int seamSideOfPoint(SpTgeomBSPLsrf& surface, const double* uv, const double* scales, int* side, SpTtolerances& tol);
int firstSideContainingPoint(const SpTknotVEC& uKnots, const SpTknotVEC& vKnots, const int* sides, int count,
                             const double* uv, double tolerance);
// which: 0 the v sides (0, 2), 1 the u sides (3, 1), 2 both, in that order.
int sideOfParameterPoint(const SpTgeomBSPLsrf& surface, int which, const double* uv, double tolerance);
// The control line next to the start (or end) side of direction d begins and ends at one point.
bool innerRowEndsMeet(const SpTgeomBSPLsrf& surface, int d, bool atEnd, SpTtolerances& tol);
// New iso-curves along the start sides: 0 v = v start, 1 u = u start, 2 both (second out).
void startBoundaryCurves(SpTgeomBSPLsrf& surface, int which, SpTgeomBSPLcrv** curve, SpTgeomBSPLcrv** second);
// Two lines of count control points (lineStride doubles apart along each) close up: every pair
// of corresponding points within the squared tolerance, and some connecting net line (stride
// doubles apart, pointCount points) longer than 7 times the gap between its ends.
bool controlRowsCloseUp(const double* first, const double* last, bool nonRational, int coordsPerPoint, int count,
                        double squaredTol, int stride, int pointCount, int lineStride);
// The side's collapsed spans from list position k run without a gap to a corner shared with a
// collapsed (status 4) neighbour side.
bool collapsedSpansReachCorner(int side, int direction, int k, const SpTsrfBDRYstat& status,
                               const SpTgeomBSPLsrf& surface);
// The boundary line of the other direction (at its end or start) degenerates over the interval
// of direction d (clamped to the range and written back).
bool isBoundaryLineDegenerate(SpTgeomBSPLsrf& surface, double* interval, int d, bool atEnd, double tolerance);

// The direction of travel along the side in loop order (2-D); other numbers leave it unchanged.
void sideDirection(int side, double* direction);
// The sides shared by a point on sides (a, b) and one on (c, d); -1 marks an absent side.
void commonSides(int a, int b, int c, int d, int* first, int* second);
bool containsInt(const int* values, int count, int value);
