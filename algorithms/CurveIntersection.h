// Where two B-spline curves meet within a distance tolerance (polylines exactly, overlaps
// included), and the filter that keeps the meetings a loop splitter can cut at.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

class SpTgeomBSPLcrv;
class SpTtolerances;

// t1 on the curve called on, t2 on the other. A point result (kind 0) holds the midpoint of the
// two curve points and their distance; an overlap (kind 2 both curves the same way, 1 opposite
// ways) holds [t1, point[0]] and [t2, point[1]], each in increasing order.
struct curveCurveIntersection {
    double t1;
    double t2;
    double point[3];
    double distance;
    int32_t kind;
};

using SpTcrvCRVresults = SpTbasicARRAY<curveCurveIntersection>;

// Appends the meetings of first and second; returns 1 always. distanceTolerance < 0 takes
// 10 x the same-point distance of the top length scale (squared, at least 1e-8); any other
// value is used as given (0 finds nothing but exact meetings).
int intersectCurve(SpTgeomBSPLcrv& first, SpTgeomBSPLcrv& second, SpTcrvCRVresults& results, SpTtolerances& tol,
                   double distanceTolerance);

// Keeps the meetings of first with C that a cut can use: drops those at C's ends and tangential
// touches. True when the caller must stop: an overlap (the list is emptied) or, with shallow, a
// crossing under about 37 degrees (the list left as it was). tolerance < 0 derives one from C.
bool filterCrossings(SpTgeomBSPLcrv& first, SpTgeomBSPLcrv& C, SpTcrvCRVresults& results, bool shallow,
                     double tolerance, SpTtolerances& tol);
