// The signed area a chain of plane curves encloses. The service belongs to the geometric
// algorithms; it lives here because loops, in the model database, ask it of their p-curves.
#pragma once

class SpTgeomBSPLcrv;

// Half the integral of x y' - y x' over the curves in order, about the centroid of their control
// points: positive for a counter-clockwise chain in the xy plane, 0 for none. Null curves are
// passed over; accuracy is the absolute tolerance of each span's integral.
double signedAreaOfCurves(SpTgeomBSPLcrv* const* curves, int count, double accuracy);
