// Points of curves and surfaces where the tangent is parallel or perpendicular to a direction, or
// the normal parallel to it: local searches from a given parameter, knot span by knot span, that
// answer the absolute cosine between the unit tangent (normal) and the direction.
#pragma once

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;
class SpTtolerances;
struct SpTfaceDOMAIN;

// d is a unit direction. True when a point was found: *t and *absCos are then its values; false
// leaves both as they were.
bool findCurveTangentParallel(SpTgeomBSPLcrv& curve, double* t, const double* d, double* absCos, SpTtolerances& tol);
bool findCurveTangentPerpendicular(SpTgeomBSPLcrv& curve, double* t, const double* d, double* absCos,
                                   SpTtolerances& tol);
// The highest point along d near *t: the perpendicular tangent found, or the curve's end nearer
// *t when that end lies higher and *t was taken in the end's fifth of the range.
bool findCurveExtremeAlong(SpTgeomBSPLcrv& curve, double* t, const double* d, double* absCos, SpTtolerances& tol);

// The point near (u, v) whose unit normal is parallel to d: true when |cos| > 1 - angleTol. A best
// point found is written to uv and absCos even when it falls short. With a face the iterates stay
// inside it and the face's hit fields receive the answer's boundary hit; without one the answer
// is snapped onto range ends it lies within the parameter tolerance of.
bool findSurfaceNormalParallel(SpTgeomBSPLsrf& surface, double* uv, const double* d, double angleTol, double* absCos,
                               SpTfaceDOMAIN* face, SpTtolerances& tol);
