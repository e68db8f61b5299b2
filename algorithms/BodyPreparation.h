// The preparation every newly read body goes through before it joins the model: edge curves
// turned to their vertices and snapped to them, surfaces rescaled, degenerate edges collapsed,
// p-curves computed on the pool, face loops checked, closed (moving a closed surface's seam when
// need be), ordered and oriented, empty faces dropped and surfaces cut down to their trim.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

class SpTdbBODY;
class SpTdbEDGE;
class SpTdbFACE;
class SpTtolerances;
class SpTworkPOOL;
struct SpTworkITEM;

// 1 when the body is usable, 8 when it lost its last shell. selfWritten (a file this program
// wrote) keeps degenerate edges, empty faces and whole surfaces; readerMode 3 (ACIS) skips the
// rescaling and the loop vertex checks and goes on to the loop repair.
int preparePcurvesAndLoops(SpTdbBODY& body, bool selfWritten, int readerMode, SpTtolerances& tol);
// The same with the pool's threads on or off (the results agree).
int preparePcurvesAndLoopsWith(SpTdbBODY& body, bool selfWritten, int readerMode, SpTtolerances& tol,
                               bool useThreads);

// One more loop repair of the face after moving its closed surface's seam to 0.4, 0.6, 0.18 or
// 0.85 of its range (attempt 0 to 3): negative repaired; 0 or more not, the face then back on its
// former surface with its broken mark; 0 also when no seam can move.
int32_t moveSeamAndRepairFace(SpTdbFACE& face, SpTrefARRAY<SpTdbFACE>& newFaces, int readerMode, int attempt,
                              SpTtolerances& tol, double bodySize);
// The edge curve starts on a collapsed side of the surface of the edge's first use or its partner.
bool edgeStartsAtPole(SpTdbEDGE& edge, SpTtolerances& tol);

// The pool tasks of the preparation (the item: an edge, a surface record, a use record, a face).
void alignEdgeCurveTask(SpTworkPOOL* pool, void* item, SpTworkITEM* work);
void scaleSurfaceParametersTask(SpTworkPOOL* pool, void* item, SpTworkITEM* work);
void computePcurveTask(SpTworkPOOL* pool, void* item, SpTworkITEM* work);
void orientFaceLoopsTask(SpTworkPOOL* pool, void* item, SpTworkITEM* work);
