// Where an unbounded line meets a surface, a trimmed face or the faces of a body: hits from the
// tessellation's triangles refined on the surface flattened along the line.
#pragma once
#include <vector>

class SpTdbBODY;
class SpTdbFACE;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTviewMATRIX;

// A new copy of the surface moved into the frame centred on its box whose z axis is the direction,
// every control point's z then set to 0; toFrame gets the move (the identity when the frame is
// singular).
SpTgeomBSPLsrf* flattenSurfaceAlong(SpTgeomBSPLsrf& surface, const double* direction, SpTviewMATRIX& toFrame);

// Appends the (u, v) of every hit on the whole surface; size is the refinement's mesh scale.
void intersectLineSurface(SpTgeomBSPLsrf& surface, const double* origin, const double* direction,
                          std::vector<double>& hits, SpTtolerances& tol, double size);
// Appends the (u, v) of every hit inside the face, each 3-D hit point once.
void intersectLineFace(SpTdbFACE& face, const double* origin, const double* direction, std::vector<double>& hits,
                       SpTtolerances& tol);
// Every face of the body: the hits' (u, v) and their faces in two parallel lists, each face's hits
// taken last to first.
void intersectLineBody(SpTdbBODY& body, const double* origin, const double* direction, std::vector<double>& hits,
                       std::vector<SpTdbFACE*>& faces, SpTtolerances& tol);
