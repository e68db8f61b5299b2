// Services of the geometric algorithms that the geometry calls: the closest point on a curve and
// the curve fits through points. That layer sits above the geometry and fills these pointers in;
// until it does, the operations that need them answer "not built". Curves they return are new
// with no reference taken (the callers here take the one they keep).
#pragma once
#include "foundation/SpTgenLIST.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// Closest point of the curve to the point: 1 with its parameter in *t and the foot point; any
// other value when not found. distance is in/out (the caller passes the largest double).
extern int (*curveClosestPoint)(SpTgeomBSPLcrv& curve, const double* point, double* t, double* foot,
                                double* distance, SpTtolerances& tol, double meshTolerance, int flag);

// Closest point refined from the guess in *t: bound is in/out (a distance the search may stop
// within; the distance on 1); closed lets the walk cross a closed curve's seam. Like
// curveClosestPoint it may answer 1 with a point beyond the bound: check the distance.
extern int (*curveClosestPointFrom)(SpTgeomBSPLcrv& curve, const double* point, double* t, double* foot,
                                    double* bound, SpTtolerances& tol, double meshTolerance, bool closed);

// Closest point of the surface refined from the parameters in uv (the global search when that
// fails): 1 with uv, the foot and the distance (passed in as the largest double); any other value
// when not found.
extern int (*surfaceClosestPointFrom)(SpTgeomBSPLsrf& surface, const double* point, double* uv, double* foot,
                                      double* distance, SpTtolerances& tol, double meshTolerance);

// New non-rational cubic of Bezier segments through count 3-D points with the unit tangents,
// within the tolerance; the segments meet at the given parameters (chord lengths when null).
extern SpTgeomBSPLcrv* (*interpolateCurveThroughPoints)(const double* points, const double* tangents,
                                                        int count, double tolerance, const double* params);

// New degree-2 2-D curve through count 2-D points with their unit tangents, within the u and v
// tolerances of the pair.
extern SpTgeomBSPLcrv* (*fitPcurveThroughPoints)(const double* points, const double* tangents,
                                                 const double* params, int count, const double* tolerances,
                                                 SpTtolerances& tol);

// Set by the IGES translator's p-curve refit: degree-2 p-curves that follow a curve given in the
// surface's parameters within the accuracy measured on the surface (scale multiplies the
// parameter tolerances), appended to out with a reference each. False on failure; the curves
// finished before it stay in out.
extern bool (*interpolatePcurveOnSurface)(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double scale,
                                          SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol);

// New curve joining the first count curves of the list end to end, degrees raised to the
// highest (a copy for one, null for none); flag 0 shares the joints. The list keeps its references.
extern SpTgeomBSPLcrv* (*joinCurves)(int count, SpTrefLIST<SpTgeomBSPLcrv>& curves, int flag);
