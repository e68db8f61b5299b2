// A face's one loop that runs along a seam of a sphere, cylinder, cone or torus bounds one region
// only: the side its seam lies on; a torus face's one small loop means the patch it encloses.
// Senders sometimes write such loops turned the other way.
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

// Turns a torus face's one loop that has no seam, closes within one period of both angles, runs
// clockwise about the face's normal and shares no edge with another face: it would bound the rest
// of the torus, where the sender meant the patch. Warns and answers true when turned.
bool turnWrongWayTorusPatchLoop(SpTdbLOOP* loop, const SpTstepAent* surface, bool sameSense, const SpTstepREADctx& ctx,
                                SpTtolerances& tol);
