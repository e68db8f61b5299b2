// Small operations on a face and its loops around loop closing: shared edges between loops,
// doubled edges run out and straight back, whole spheres and tori bounded by seams, the surface
// cut down to the trimmed region, and the pool task that fits a face's surface to its loop.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

class SpTdbEDGE;
class SpTdbFACE;
class SpTdbLOOP;
class SpTgeomBSPLsrf;
class SpTtolerances;
class SpTworkPOOL;
struct SpTworkITEM;

// -1 when no edge is used by two different loops of the face (one loop may use an edge twice), 0
// otherwise.
int32_t loopsShareNoEdge(const SpTdbFACE& face);
// An edge whose two uses follow each other in one loop may go: always on a surface closed in no
// direction; else only when its use runs along a side across which the surface is not closed.
bool isRemovableDoubleEdge(const SpTdbEDGE& edge, SpTgeomBSPLsrf& surface, SpTtolerances& tol);
// Removes pairs of consecutive uses of one removable edge until none is left.
void removeAntennas(SpTdbLOOP& loop, SpTtolerances& tol);
// removeAntennas on every loop from the last; loops left without uses leave the face.
void removeLoopAntennas(SpTdbFACE& face, SpTtolerances& tol);
// The face's loops become the array's, in order, each with a reference.
void setLoops(SpTdbFACE& face, const SpTbasicARRAY<SpTdbLOOP*>& loops);
// Every use that is not a vertex use lies on a seam edge (true for a missing or empty loop).
bool isAllSeams(const SpTdbLOOP* loop);
// One loop of seams only, on a surface recognised as a sphere or torus.
bool isWholeSphereOrTorus(SpTdbFACE& face, SpTtolerances& tol);
// Cuts the surface to the outer loop's p-curve box plus a margin in each direction with a
// side-clear flag set (sides 0 v min, 1 u max, 2 v max, 3 u min); true when the surface lost more
// than half its size.
bool shrinkSurfaceToTrim(SpTdbFACE& face, const uint8_t* sideClear, SpTtolerances& tol);

// What fitFaceSurfaceTask finds on its face under "glbtl": the tolerance record the task copies,
// the pool whose locks guard the count and the progress meter, and the count of faces whose
// surface lost more than half its size.
struct SpTfitFACEargs {
    const SpTtolerances* tol;
    SpTworkPOOL* pool;
    int32_t* shrunk;
};
void attachFitFaceArguments(SpTdbFACE& face, SpTfitFACEargs* args);
// Fits the face's first loop into its surface and cuts the surface down to the trim; a face whose
// loop cannot be fitted gets its broken mark. Takes its arguments off the face first.
void fitFaceSurfaceTask(SpTworkPOOL* pool, void* item, SpTworkITEM* work);
