// Builders the IGES surface conversion shares: parametric spline patches as one bicubic B-spline,
// ruled surfaces between two curves, and the removal of spans that collapse to a point.
#pragma once
#include <cstdint>

#include "foundation/SpTgenLIST.h"

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTigesAcrv;
class SpTigesAsrf;
class SpTtolerances;

// m x n bicubic patches over the break points tu (m + 1) and tv (n + 1), 48 power-basis
// coefficients per patch in the file's order ((m + 1)(n + 1) patches, u outermost; the last row and
// column are not used). A new non-rational surface of degree 3 x 3, or null.
SpTgeomBSPLsrf* paramSplineSurfaceToBspline(int32_t m, int32_t n, const double* tu, const double* tv,
                                            const double* coefficients, SpTtolerances& tol);

// The surface between two curves, degree 1 across them: direction 1 puts the first curve on the
// row v = 0 and the second on v = 1; direction 0 lets the curves run along v. Kind 8; a new
// surface or null.
SpTgeomBSPLsrf* makeRuledBsplSurface(SpTgeomBSPLcrv* const* curves, int direction, SpTtolerances& tol);

// Drops the Bezier spans (interior knots of full multiplicity) whose control points coincide in
// every row: direction 1 v only, 2 both, any other u only. A new surface when something went
// (*removed the knot values dropped), else null with *removed 0.
SpTgeomBSPLsrf* removeCollapsedSpans(SpTgeomBSPLsrf& surface, int direction, SpTtolerances& tol,
                                     int32_t* removed);

// The model-space curves of a parameter-space curve entity on a surface entity (slot 10 of the
// surface per piece of the curve), appended with a reference each; surface is the entity's
// B-spline form. False when a piece that does not vanish on the surface gave nothing.
bool paramCurveToModelCurves(SpTigesAcrv& pcurve, SpTigesAsrf& surfaceEntity, SpTgeomBSPLsrf* surface,
                             SpTrefLIST<SpTgeomBSPLcrv>& out, bool closedHint);
