// A face's one loop that runs along a seam of a sphere, cylinder, cone or torus bounds one region
// only: the side its seam lies on. Senders sometimes write it turned the other way.
#pragma once

class SpTdbLOOP;
class SpTstepAent;
class SpTstepREADctx;
class SpTtolerances;

// The outward normal of a STEP sphere, cylinder, cone or torus at a point on it (not unit
// length); false for other surfaces and placements that do not read.
bool analyticSurfaceNormal(const SpTstepAent* surface, const SpTstepREADctx& ctx, const double* point, double* normal);

// Turns the loop when it uses an edge both ways (a seam) and runs so that the face would lie on
// the side away from the seam's far end; answers whether it was turned.
bool turnSeamLoopTowardsItsSeam(SpTdbLOOP* loop, const SpTstepAent* surface, bool sameSense, const SpTstepREADctx& ctx,
                                SpTtolerances& tol);
