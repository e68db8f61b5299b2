// Clean-up of shells an importer built face by face: faces regrouped into edge-connected sheets
// with every edge of three or more uses split, and bodies of one source given their own vertices.
#pragma once
#include "foundation/SpTbasicARRAY.h"

class SpTdbBODY;
class SpTdbMODEL;
class SpTdbSHELL;
class SpTtolerances;

// Splits the shell (at least one face) into shells of faces joined through edges of two uses;
// groups that continue each other smoothly across an edge of three or more uses are joined, every
// other such edge is split so that no edge keeps more than two uses. The given shell keeps the
// largest group and comes first in out; each shell in out carries one reference for the caller
// and has kind 1 when closed, else 2. tolerance: the sampling size of the normal search (0: each
// surface's own size).
void regroupShellFaces(SpTdbSHELL* shell, SpTdbMODEL* model, SpTbasicARRAY<SpTdbSHELL*>& out, SpTtolerances& tol,
                       double tolerance);

// Every vertex that edges of two or more of the bodies end at gets one copy per further body.
void separateBodiesAtSharedVertices(const SpTbasicARRAY<SpTdbBODY*>& bodies, SpTdbMODEL* model);
