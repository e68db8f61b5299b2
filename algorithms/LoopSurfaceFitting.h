// Fitting a face loop into its surface's parameter rectangle: a side the loop's p-curves overrun
// by a small margin is extended, a side that cannot or should not be (collapsed, closed, or
// overrun by more than a tenth of its end span) gets the p-curves clamped onto it instead.
#pragma once

class SpTdbLOOP;
class SpTgeomBSPLsrf;
class SpTtolerances;

// Decides side by side for the loop on the surface. clampSides receives the sides (up to 4) to
// clamp, sideClear[i] 1 when the loop's box keeps clear of side i by more than max(0.5 % of the
// range, 5 % of the box extent) across it. *grown receives a new surface (no reference
// taken, re-clamped) extended where the loop overruns a little, or null. Returns the number of
// sides to clamp. A loop without p-curves lists nothing.
int extendSurfaceForLoop(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, int* clampSides, int* sideClear,
                         SpTtolerances& tol, SpTgeomBSPLsrf** grown);

// Pulls every p-curve of the loop back onto the listed sides of the surface (replacing those
// that needed new knots) and drops the loop's p-curve boxes.
void clampLoopPcurvesToSides(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, const int* sides, int count,
                             SpTtolerances& tol);

// The first step on the loop's face: an extended surface replaces the face's surface, and the
// loop's all-seam mark is cleared then. Returns the number of sides to clamp (0 without a face).
int extendFaceSurfaceForLoop(SpTdbLOOP& loop, int* clampSides, int* sideClear, SpTtolerances& tol);

// Both steps on the loop's face. Returns 1.
int fitLoopToFaceSurface(SpTdbLOOP& loop, int* sideClear, SpTtolerances& tol);
