// Mass-property sums of a planar face from its boundary loops alone: Green's theorem in the face's
// plane turns each area moment into an integral along the edge curves, so no mesh is built.
#pragma once

class SpTdbFACE;
class SpTviewMATRIX;

// The sums of the quantity (0, 1, 2, 4 or 7, as faceQuantitySumCount) over the face, through the
// matrix when one is given, written to out. False, out untouched, unless the surface is a plain
// B-spline surface whose net lies in a plane and every loop is a chain of edge curves closing up,
// the loop of largest area counter-clockwise about the surface normal and the others clockwise:
// other faces go through the mesh.
bool integratePlanarFace(SpTdbFACE& face, const SpTviewMATRIX* matrix, int quantity, double* out);
