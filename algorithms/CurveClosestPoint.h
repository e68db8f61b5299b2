// Closest points on B-spline curves: the global search from the curve's samples and the local
// refinement from a given parameter, which falls back on the global search. 2-D curves lie in z = 0.
#pragma once

class SpTgeomBSPLcrv;
class SpTtolerances;

// Result codes of the geometric routines.
enum : int {
    kGeomFound = 1,
    kGeomBudgetSpent = 4,
    kGeomFailed = 8,
};

// The point of the curve nearest to Q (3 doubles): 1 with t, the foot point and the distance;
// 8 when nothing converged (outputs unchanged but the foot's z, which is set to 0 first).
// meshTolerance is the length scale of the curve sampling (a model or body size).
int closestPoint(SpTgeomBSPLcrv& curve, const double* Q, double* t, double* foot, double* distance,
                 SpTtolerances& tol, double meshTolerance);

// Refines from *t (first-order steps when a bound below the largest double is given, else
// second-order), then without the bound's first-order shortcut, then globally. The global
// answer is returned even when it is not below the bound: callers that need the bound check
// the distance. On 1, *bound holds the distance. closed lets the walk cross a closed curve's seam.
int closestPointFrom(SpTgeomBSPLcrv& curve, const double* Q, double* t, double* foot, double* bound,
                     SpTtolerances& tol, double meshTolerance, bool closed);
