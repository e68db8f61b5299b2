// The sampled points of a B-spline curve at the current curve fineness, handed to the caller
// (the extents of labels and point dimensions read them).
#pragma once

class SpTgeomBSPLcrv;

// count points (3 doubles each) in a new array and, when params is given, their parameters in
// another; the caller frees both with delete[]. The curve's cached sampling serves when it is for
// the current fineness (whatever scale built it); otherwise a sampling for the scale is made for
// this call. The cached record gains no points.
void sampleCurvePoints(SpTgeomBSPLcrv& curve, double scale, int* count, double** points, double** params);
