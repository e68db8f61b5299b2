// The body driver of a tessellation run: face grids with their inside cells, and edge display
// points as soon as an edge's faces have their grids, of a body's faces in one pass on the task
// pool, and the discarding of the result again.
#pragma once
#include "foundation/SpTworkPOOL.h"

#include <cstdint>
#include <functional>
#include <vector>

class SpTdbBODY;
class SpTdbEDGE;
class SpTdbFACE;
class SpTtessCONTEXT;
class SpTtolerances;

// size is the samplings' scale (the body's largest extent); with a selection only its faces take
// part. Sets the context's block size from the body, so the context must not have handed out
// points yet. meanwhile, work of the caller's that reads nothing the run writes, is done on the
// calling thread while the pool's threads run (after the run without them).
void tessellateBodyFaces(SpTdbBODY* body, SpTtessCONTEXT& context, SpTtolerances& tol, double size,
                         const std::vector<SpTdbFACE*>* selection = nullptr,
                         const std::function<void()>& meanwhile = {});
// What a caller frees of its own with each face and edge of a body as the result goes.
struct SpTresultEXTRAS {
    void (*face)(SpTdbFACE*) = nullptr;
    void (*edge)(SpTdbEDGE*) = nullptr;
};
// Discards the result (the faces' grids, the uses' and edges' points, the vertices' points and
// the context on "oemtss"); with a threaded pool the faces, edges and vertices are freed on its
// threads.
void clearBodyTessellation(SpTdbBODY* body, SpTworkPOOL* pool = nullptr, const SpTresultEXTRAS& extras = {});
// The result of one face: its grid, its uses' grid points, their edges' display points and the
// vertex points at those edges' ends.
void clearMesh(SpTdbFACE* face);

// The block size of a body of F faces and U edge uses: 5 points each, between 40 and 400.
int32_t tessellationBlockSize(int32_t faces, int32_t uses);

// Fills the body hooks with which the model database tessellates and clears a body's faces.
void connectBodyTessellationHooks();
