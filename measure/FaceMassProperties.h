// Mass properties of one face: its area, volume term or surface centroid sums integrated over the
// trimmed parameter domain (curved mode) or over the flat mesh triangles (flat mode), the face's
// area centroid, and the start-up connection of these services to the model's hooks.
#pragma once

class SpTdbFACE;
class SpTdrawPATH;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;

// Quantity codes: 0 area (1 sum), 1 volume term (1 sum: three times the volume over a closed
// body), 2 surface centroid (x, y, z moments and the area), 4 volume centroid (4 sums: twice the
// volume's first moments and 3 V), 7 moments of inertia (7 sums: three times the second moments,
// twice the first, 3 V). Another code leaves out untouched.
int faceQuantitySumCount(int quantity);
// A tolerance value of DBL_MAX selects flat mode. Outside it a planar face is integrated along its
// loops with no mesh. The face needs its grid and edge display points; without a grid it is
// prepared here and cleared again. With a matrix the surface is a
// transformed copy (flat mode transforms the mesh points).
void integrateFaceQuantity(SpTdbFACE& face, double toleranceValue, const SpTviewMATRIX* matrix, int quantity,
                           double* out, SpTtolerances& tol);
// The surface area to the accuracy t x e^2 (t the current accuracy, e the surface's extent).
double faceSurfaceArea(SpTdbFACE& face, const SpTviewMATRIX* matrix, SpTtolerances& tol);
// The area of the whole (untrimmed) surface through the matrix, to the accuracy t x e^2 with t
// held within [1e-7, 1e-3].
double surfaceEntityArea(SpTgeomBSPLsrf& surface, const SpTviewMATRIX* matrix, SpTtolerances& tol);
// out: centroid x, y, z and the area; false for a face without surface or area.
bool faceAreaCentroid(SpTdbFACE& face, const SpTdrawPATH* path, double* out, SpTtolerances& tol);

// Fills the model's face integration and area centroid hooks.
void connectMeasureHooks();
