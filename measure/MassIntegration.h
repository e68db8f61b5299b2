// Mass-property sums of whole bodies and polygon entities, relative to a reference point and
// through a transform: a body face by face on the task pool over its tessellation, a polygon facet
// by facet; and the inside-out test of a body.
#pragma once

class SpTdbBODY;
class SpTdbENTITY;
class SpTtolerances;
class SpTviewMATRIX;
class SpTworkPOOL;
class SpTdbSHELL;

// The sums of the quantity (0, 1, 4 or 7; see faceQuantitySumCount) over the body's faces. The
// tolerance on each cell is the current accuracy times size^k (k = 2 for areas, 3 for volumes and
// first moments, 4 for second moments); size DBL_MAX integrates the flat tessellation triangles.
void integrateBody(SpTdbBODY& body, const SpTviewMATRIX* transform, int quantity, double* out, const double* reference,
                   double size, SpTtolerances& tol);

// integrateBody on the given pool, the transform already shifted, with the cell tolerance given:
// planar faces along their loops on this thread, then a tessellation of the other faces alone
// and those faces on the pool; the tessellation is cleared and the pool closed on the way out.
void integrateBodyOnPool(SpTdbBODY& body, const SpTviewMATRIX* transform, int quantity, double toleranceValue,
                         double* out, SpTworkPOOL& pool, SpTtolerances& tol);

// The face loop of integrateBody over a tessellated body, with the cell tolerance given: on the
// pool unless the body has one face; the sums are added into out.
void integrateBodyFaces(SpTdbBODY& body, const SpTviewMATRIX* transform, int quantity, double toleranceValue,
                        double* out, SpTworkPOOL& pool, SpTtolerances& tol);
// The same over one shell of a body (the shell integration's hook).
void integrateShellFaces(SpTdbSHELL& shell, const SpTviewMATRIX* transform, int quantity, double toleranceValue,
                         double* out, SpTworkPOOL& pool, SpTtolerances& tol);

// The sums over the facets of a polygon entity (any other entity adds nothing), each facet
// advancing the progress meter by 1.
void integratePolygon(const SpTdbENTITY& polygon, const SpTviewMATRIX* transform, int quantity, double* out,
                      const double* reference);

// True when the flat tessellation of the body encloses a negative volume.
bool isBodyInsideOut(SpTdbBODY& body, SpTtolerances& tol);

// The transform the integrands see: the given one (or none) followed by the shift that takes the
// reference point to the origin; false when neither is given (no transform).
bool shiftedTransform(const SpTviewMATRIX* transform, const double* reference, SpTviewMATRIX& out);
