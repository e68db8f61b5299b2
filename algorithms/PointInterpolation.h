// A cubic through a sequence of points with unit tangents, made of C0 Bezier segments as long as
// the tolerance allows, and the inverse of the smoothstep 3t^2 - 2t^3 that its fits use.
#pragma once

class SpTgeomBSPLcrv;

// points and tangents hold count x 3 doubles; parameters (count values) may be null, chord
// length is used then. A new curve with a zero count, or null for fewer than two points or
// when no segment was made (every point within the tolerance of the first).
SpTgeomBSPLcrv* interpolatePointSequence(const double* points, const double* tangents, int count, double tolerance,
                                         const double* parameters);

// The t in [0, 1] with 3t^2 - 2t^3 = x; 0 below the computational accuracy, 1 above 1 minus it.
double inverseSmoothstep(double x);
