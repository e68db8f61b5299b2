// Builders that express simple geometry as B-splines: straight segments, point curves,
// polylines, bilinear grids and planar patches; the flat-patch test and the wrapping of a
// parameter-space curve into the period of a closed surface direction. Every builder returns a
// new object with no reference taken, or null when it cannot answer.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
struct SpTboxREC;

// Degree d >= 1, dimension 2 or 3, one span [0, 1], form 1.
SpTgeomBSPLcrv* makeLineBspline(const double* start, const double* end, int degree, int dimension,
                                bool rational);
// The same on [0, L], L the distance between the points.
SpTgeomBSPLcrv* makeLineBsplineByLength(const double* start, const double* end, int degree,
                                        int dimension, bool rational);
// k doubles per point (2 or 3 polynomial, 3 or 4 rational), form -1.
SpTgeomBSPLcrv* makePointBspline(const double* point, int doublesPerPoint, int degree,
                                 bool nonRational);
// A 3-D point curve with the pattern's knots and weights.
SpTgeomBSPLcrv* makePointCurveLike(const double* point, const SpTgeomBSPLcrv& pattern);
// Degree 1 through count points of `dimension` doubles, taken every `stride` doubles (<= 0:
// dimension); rational curves get weight 1.
SpTgeomBSPLcrv* makePolylineBspline(const double* points, int count, int dimension, bool rational,
                                    int stride);

// Knots 0, 0, 1, ..., m - 1, m - 1 of a degree-1 direction with m points.
void setPolylineKnots(double* knots, int m);

// Degree 1 x 1 over nu x nv points (u fastest, 3 or 4 doubles each), kind 0.
SpTgeomBSPLsrf* makeBilinearSurface(const double* points, int nu, int nv, bool rational);
// P(u, v) = O + u U + v V over [0, a] x [0, b], kind 1 with its analytic plane; null when a or b
// is below the same-knot tolerance.
SpTgeomBSPLsrf* makePlanePatch(const double* origin, double a, const double* U, double b,
                               const double* V);
// The patch in the plane through O spanned by X and Y that covers the box, 5 % wider each way.
SpTgeomBSPLsrf* makePlanePatchOverBox(const double* origin, const double* X, const double* Y,
                                      const SpTboxREC& box);
// One flat, non-rational bilinear patch: twist P00 - P10 - P01 + P11 shorter than t.
bool isFlatBilinearPatch(SpTgeomBSPLsrf& surface, double t);

// Moves the control points of a parameter-space curve into [a, b] along coordinate 0 (u) or
// 1 (v); true when something moved. Coordinates that are not finite are left alone.
bool wrapPeriodicCoordinate(SpTgeomBSPLcrv& curve, int coordinate, double a, double b);
