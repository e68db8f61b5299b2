// Closing a face's open loops in its surface's parameter rectangle: preparing the loops (pole
// edges collapsed, edges split at seams and poles, missing p-curves computed), the loop closer's
// attempts, the new loops, and the face split where the closed loops bound separate regions.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTgenLIST.h"

#include <cstdint>
#include <vector>

class SpTdbEDGEuse;
class SpTdbFACE;
class SpTdbLOOP;
class SpTgeomBSPLcrv;
class SpTtolerances;

// closeFaceLoops' answers besides the closer's surface class (1, 2, 4, 5: retry after moving the
// seam).
inline constexpr int32_t kLoopsClosed = -1;
inline constexpr int32_t kLoopsFailed = 0;
inline constexpr int32_t kSeamOverlap = 4;
inline constexpr int32_t kFaceRemoved = 100;

// Closes the listed loops of the face (the list may be replaced or emptied). Extra faces of a
// split carry "prntFce" (the face split) and the face's colour, source id, blanking and layers,
// belong to no shell and are held by newFaces. sourceFormat: the file type the model came from
// (4 Parasolid XT); skipPreparation leaves the loops' edges and p-curves as they are; seamSwitch
// goes to the seam overlap test.
int32_t closeFaceLoops(SpTdbFACE& face, SpTgenLIST<SpTdbLOOP*>& loops, SpTrefARRAY<SpTdbFACE>& newFaces,
                       int32_t sourceFormat, bool skipPreparation, int32_t seamSwitch, SpTtolerances& tol,
                       double bodySize);

// Groups the loops into faces: the largest loops outer (turned counter-clockwise), each other loop
// a hole (turned clockwise, marked tiny below ten area tolerances) of the last made group whose
// outer loop contains it. Equal areas keep their place in the array, so runs repeat exactly.
void groupLoopsIntoFaces(const SpTbasicARRAY<SpTdbLOOP*>& loops, const SpTdbFACE& face,
                         std::vector<std::vector<SpTdbLOOP*>>& groups, SpTtolerances& tol);
// A point of the loop (the middle of a use whose vertices the outer loop does not share) lies
// inside the outer loop.
bool containsLoop(SpTdbLOOP* outer, SpTdbLOOP* loop, SpTtolerances& tol);
bool containsUvPoint(SpTdbLOOP* loop, const double* uv, SpTtolerances& tol);

// The polyline sample (3 doubles each, with their curve parameters) a sixth of the way in, or,
// on a polyline too short at its ends for that, the second of four samples of the curve put in
// at fifths of the span between two samples: its index.
int pickPolylineTestPoint(SpTgeomBSPLcrv& curve, std::vector<double>& points, std::vector<double>& params);
// A point of the use's edge curve has two or more foot points on the face's surface at clearly
// different parameters and nearly the same distance (as on a blend surface's seam).
bool projectsAmbiguously(SpTdbEDGEuse& use, SpTtolerances& tol, double bodySize);

// Computes the missing p-curves of the face's uses and closes the loops they leave open: true only
// when they closed without a split. A split is refused: the face gets its loops back and the new
// faces go.
bool recloseLoops(SpTdbFACE& face, SpTtolerances& tol);
