// The natural boundary of a surface's parameter rectangle as B-rep topology: vertices at the
// corners (coinciding corners share one), an edge per side that does not collapse (a side that
// meets an earlier one in space reuses its edge the other way, so closed surfaces get seams used
// twice), vertex uses for collapsed sides, and straight p-curves along the rectangle.
#pragma once

class SpTdbLOOP;
class SpTdbNAMEregistry;
class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;

// The side curves in loop order (null for a collapsed side or one whose curve cannot be made;
// the caller releases the others) and the surface point at each corner.
void boundarySides(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* sides[4], double corners[4][3], SpTtolerances& tol);

// A corner-merge tolerance from the control-net rows across two collapsed opposite sides; false
// when the rows give none.
bool boundaryMergeTolerance(const SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* const sides[4], double* tolerance);

// The new loop (count 0, no face); its entities are named automatically in the registry.
// matchTolerance is handed to the curve comparison that finds a side's earlier edge.
SpTdbLOOP* makeSurfaceBoundaryLoop(SpTgeomBSPLsrf& surface, SpTtolerances& tol, double matchTolerance,
                                   SpTdbNAMEregistry* registry);
