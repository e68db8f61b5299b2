// The body driver of a tessellation run: face grids with their inside cells, and edge display
// points as soon as an edge's faces have their grids, of a body's faces in one pass on the task
// pool, and the discarding of the result again.
#pragma once
#include "algorithms/FaceTaskView.h"
#include "foundation/SpTworkPOOL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SpTdbBODY;
class SpTdbEDGE;
class SpTdbFACE;
class SpTdbVERTEX;
class SpTtessCONTEXT;
class SpTtolerances;

// size is the samplings' scale (the body's largest extent); with a selection only its faces take
// part. Sets the context's block size from the body, so the context must not have handed out
// points yet. meanwhile, work of the caller's that reads nothing the run writes, is done on the
// calling thread while the pool's threads run (after the run without them).
void tessellateBodyFaces(SpTdbBODY* body, SpTtessCONTEXT& context, SpTtolerances& tol, double size,
                         const std::vector<SpTdbFACE*>* selection = nullptr,
                         const std::function<void()>& meanwhile = {});
// The run of tessellateBodyFaces left going on the pool's threads while the caller goes on: its
// face pass may start each face as soon as everything the face's meshing reads is made. With one
// face or an inline pool all is made when the pass is made. A pass not finished is waited for
// when it goes.
class SpTgridPASS {
public:
    // beforeGrid, when given, is called on the thread about to make a face's grid: for a caller
    // that watches or paces the pass.
    SpTgridPASS(SpTdbBODY* body, SpTtessCONTEXT& context, const SpTtolerances& tol, double size,
                const std::vector<SpTdbFACE*>* selection = nullptr, std::function<void(SpTdbFACE*)> beforeGrid = {});
    ~SpTgridPASS();
    SpTgridPASS(const SpTgridPASS&) = delete;
    SpTgridPASS& operator=(const SpTgridPASS&) = delete;
    // Waits for every run; rethrows the first exception a run let escape.
    void finish();
    // The face's grid, its edges' points and its vertices' points (which every edge at a vertex
    // writes) are made; true for a face not in the run.
    bool faceReady(const SpTdbFACE* face) const;
    // A run failed: some faces will never be ready.
    bool failed() const;

private:
    struct Run;
    std::unique_ptr<Run> run;
};

// The face scheduler's view of a body whose grid pass may still run: a face not yet ready waits
// as behind a running neighbour (each finished run wakes the scheduler). Once a run failed, the
// faces not yet started are marked done, so that the face pass ends and the failure comes out.
class SpTgridREADYfaces : public SpTfaceTASKview {
public:
    SpTgridREADYfaces(SpTdbBODY* body, const SpTgridPASS& grids);
    void restart() override { faces.restart(); }
    void* nextFace() override { return faces.nextFace(); }
    int64_t taskState(void* face) override;
    void setTaskState(void* face, int64_t state) override { faces.setTaskState(face, state); }
    bool hasBusyNeighbour(void* face) override;
    void attachTaskArguments(void* face, void* const* args, int count) override
    {
        faces.attachTaskArguments(face, args, count);
    }
    void markAllPending() { faces.markAllPending(); }

private:
    SpTbodyFACEtasks faces;
    const SpTgridPASS& grids;
};

// What a caller frees of its own with each face and edge of a body as the result goes.
struct SpTresultEXTRAS {
    void (*face)(SpTdbFACE*) = nullptr;
    void (*edge)(SpTdbEDGE*) = nullptr;
};
// Discards the result (the faces' grids, the uses' and edges' points, the vertices' points and
// the context on "oemtss"); with a threaded pool the faces, edges and vertices are freed on its
// threads.
void clearBodyTessellation(SpTdbBODY* body, SpTworkPOOL* pool = nullptr, const SpTresultEXTRAS& extras = {});
// What a caller's extras would find to free on a face or an edge.
struct SpTresultHELD {
    bool (*face)(const SpTdbFACE*) = nullptr;
    bool (*edge)(const SpTdbEDGE*) = nullptr;
};
// Whether clearBodyTessellation, with extras that free what held finds, would free anything of
// the body: false for a body that holds no result, which its caller need not walk again to free.
bool holdsTessellation(SpTdbBODY* body, const SpTresultHELD& held = {});
// The result of one face: its grid, its uses' grid points, their edges' display points and the
// vertex points at those edges' ends.
void clearMesh(SpTdbFACE* face);
// What one face alone holds of a result: its grid and its uses' grid points (its edges' display
// points and its vertices' points are shared with its neighbours). The points stay in the context.
void clearFaceOwn(SpTdbFACE* face);
// What one edge alone holds: its display points (not its vertices' points, which other edges share).
void clearEdgeOwn(SpTdbEDGE* edge);
// What one vertex holds: the attribute of its point (the point lives in the context).
void clearVertexOwn(SpTdbVERTEX* vertex);

// The block size of a body of F faces and U edge uses: 5 points each, between 40 and 400.
int32_t tessellationBlockSize(int32_t faces, int32_t uses);

// Fills the body hooks with which the model database tessellates and clears a body's faces.
void connectBodyTessellationHooks();
