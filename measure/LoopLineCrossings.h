// Where a straight parameter-space segment meets the p-curves of a face loop, in order along the
// segment: the crossings the round search brackets a pick with.
#pragma once
#include "algorithms/SpTcrvCRVintsec.h"

class SpTtolerances;

// Appends the meetings of the segment from start to end (2 doubles each) with the loop's p-curves
// (the loop's box hierarchy, pieces numbered over the whole loop in order); returns 1.
int intersectLineWithLoopPcurves(const double* start, const double* end, SpTcrvCRVintsec& loop, SpTintsecLIST& results,
                                 SpTtolerances& tol);
// Sorts the meetings along the segment (piece and piece parameter break ties). A point met by two
// pieces that end and start there (a loop vertex) is kept once; overlaps are kept as they are.
void sortLineLoopIntersections(SpTintsecLIST& results, const SpTtolerances& tol);
