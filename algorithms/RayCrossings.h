// Whether a 2-D point lies inside a parameter-space loop, by the side changes of the loop along
// a ray through the point: the ray-loop meetings, their clean-up, their side classes and count.
// A loop is a curve set (SpTcrvCRVintsec) of 2-D curves in loop order, the last followed by the first.
#pragma once
#include "algorithms/SpTcrvCRVintsec.h"

class SpTtolerances;

// Side classes of a meeting relative to the next one along the loop.
enum : int {
    kLoopLeftOfRay = 1,      // the loop goes on left of the ray
    kOverlapAgainst = 2,     // continues an overlap that runs against the ray
    kOverlapWith = 4,        // continues an overlap that runs with the ray
    kLoopRightOfRay = 8,     // right of the ray, or on it
};

// The ray from start to end (2 doubles each) as a one-curve straight set, met with the loop.
int rayLoopIntersections(const double* start, const double* end, SpTcrvCRVintsec& loop, SpTintsecLIST& results,
                         SpTtolerances& tol);
// Side changes of the loop at ray parameters >= x (sorts and merges the list); odd means inside.
int countRayCrossings(SpTintsecLIST& results, SpTcrvCRVintsec& loop, const double* start, const double* end, double x,
                      SpTtolerances& tol);
// results in loop order; the ray line is P with unit direction D.
void mergeLoopIntersections(SpTintsecLIST& results, const double* P, const double* D, SpTcrvCRVintsec& loop,
                            SpTtolerances& tol);
// kLoopLeftOfRay or kLoopRightOfRay for the loop between a and its successor b.
int sideAfterIntersection(const curveIntersectionRecord& a, const curveIntersectionRecord& b, SpTcrvCRVintsec& loop,
                          const double* P, const double* D);
// From result a (results in loop order, merged) to the next one along the loop, passing over
// results that continue an overlap: the class of the last one passed (its index in *last)
// relative to the one after it.
int nextSideChange(int a, const SpTintsecLIST& results, const double* P, const double* D, SpTcrvCRVintsec& loop,
                   int* last, double eps);
