// Closest points on B-spline surfaces: the global search from the surface's sample grid, the
// local refinement from given parameters that falls back on it, and every distinct local minimum;
// in direction mode the surface point seen from the query along a direction; optionally kept
// inside a face's parameter domain.
#pragma once
#include <vector>

class SpTgeomBSPLsrf;
class SpTsurfaceEVALmemo;
class SpTtolBRACKET;
class SpTtolerances;
struct SpTfaceDOMAIN;

// Added to the result when the answer lies on a side collapsed to a point.
inline constexpr int kOnCollapsedSide = 0x40000000;
// Any of these bits in a result marks a failure (a collapsed-side answer is not one).
inline constexpr int kSearchFailureBits = 0x3fffe;

// Direction mode: two unit vectors perpendicular to the projection direction, then the direction.
struct SpTprojDIRECTION {
    double frame[9];
};
// False when d has no length.
bool makeProjectionDirection(const double* d, SpTprojDIRECTION& out);

struct SpTsurfaceFOOT {
    double u;
    double v;
    double distance;
};

// Arguments shared by the searches: hint is a 3-D direction (the way a curve through the point
// runs), which places the free parameter on a collapsed side; meshTolerance is the length scale of
// the surface's sampling (a model or body size). Every search pushes the surface's size and
// parameter span and pops them on every way out.

// Global search: 1 with (u, v), the foot point, the distance and (direction mode) the cosine;
// 8 when nothing converged. seamAdjust lets the runs cross closed seams. A face receives the
// answer's boundary hit.
int closestPoint(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance,
                 SpTtolerances& tol, double meshTolerance, const double* hint, const SpTprojDIRECTION* direction,
                 double* cosine, SpTfaceDOMAIN* face, bool seamAdjust);

// The global search for a point that lies on the surface (a curve's point on its face's surface):
// the same answers, but the nearest grid point's run alone settles the search when its foot lies
// within onSurface, nearer than every grid point, in one patch of the grid of a surface without
// seams and poles; its parameters then differ from the whole search's by no more than the runs'
// accuracy.
int closestPointNearSurface(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance,
                            SpTtolerances& tol, double meshTolerance, const double* hint, double onSurface);

// Local search from (u, v); *distance goes in as the best distance the caller knows and comes out
// as the best found (the largest double when none). Falls back on the global search when the
// local answer is not better than the bound. closed lets the runs cross closed seams. A caller
// searching one surface many times may keep its evaluations in memo (one of surface, one thread).
int refineClosestPointOnSurface(SpTgeomBSPLsrf& surface, const double* Q, double* uv, double* foot, double* distance,
                                SpTtolerances& tol, double meshTolerance, const double* hint, bool closed,
                                const SpTprojDIRECTION* direction, double* cosine, SpTfaceDOMAIN* face,
                                SpTsurfaceEVALmemo* memo = nullptr);

// Every distinct local minimum, nearest first (replacing what out held): 1, or 8 when none. At a
// collapsed side the one pole answer, with kOnCollapsedSide.
int allClosestPoints(SpTgeomBSPLsrf& surface, const double* Q, SpTtolerances& tol, double meshTolerance,
                     const double* hint, std::vector<SpTsurfaceFOOT>& out);

// What every search on a surface starts with: false for knots no span walk can follow (too few
// points, an empty or descending range); the surface's size and larger parameter span pushed.
bool searchableSurface(const SpTgeomBSPLsrf& surface);
void pushSurfaceScales(SpTtolBRACKET& bracket, SpTgeomBSPLsrf& surface, const SpTtolerances& tol);
