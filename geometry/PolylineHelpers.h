// Where a polyline breaks before it is fitted by curves: repeated points dropped and corners
// found, then long segments at a turn inside each corner-free piece. These belong to the
// geometric algorithms; they live here because the geometry's polyline fitting calls them.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

// Compacts n points (d = 2 or 3 doubles each) in place, dropping each point within the
// computational accuracy of the last kept one; appends the corners (kept indices) to breaks.
// Out: the input index of each kept point (n places), the length (n - 1 places) and unit
// direction (d (n - 1) places) of each segment. The last input point always ends the result.
// theta is the corner angle, L the long length, S the short length. Returns the kept count (>= 2).
int compactPolylineAndFindCorners(double* points, int n, int d, double theta, double L, double S,
                                  SpTbasicARRAY<int32_t>& breaks, int32_t* inputIndices, double* lengths,
                                  double* directions);

// Within the piece from kept point f to kept point e: appends the interior points next to a
// segment longer than three times the piece's 60 % length quantile where the polyline turns.
void findLongSpanBreaks(const double* lengths, const double* directions, int f, int e, double S,
                        SpTbasicARRAY<int32_t>& breaks, int d);
