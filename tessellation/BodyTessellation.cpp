// The body driver: the face (grids and inside cells) and edge passes over a body's faces on the
// task pool, and the release of their result.
#include "tessellation/BodyTessellation.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/PoolChunks.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* kTaskArguments = "mshefCB";
constexpr const char* kBodyContext = "oemtss";

// What every face and edge task of one run shares; lives in the driver's frame.
struct RunArguments {
    SpTtessCONTEXT* context;
    const SpTtolerances* tol;
    double size;
};

RunArguments* takeArguments(SpTattriLIST& list)
{
    auto* args = static_cast<RunArguments*>(findAttribute(list, kTaskArguments).p);
    removeAttribute(list, kTaskArguments);
    return args;
}

void attachArguments(SpTattriLIST& list, RunArguments* args)
{
    addAttribute(list, kTaskArguments, kAttriPointer, SpTattriVALUE::ofPointer(args));
}

template <class Visit>
void forEachFace(SpTdbBODY* body, Visit visit)
{
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (f.item()) visit(f.item());
}

template <class Visit>
void forEachUse(SpTdbFACE* face, Visit visit)
{
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) visit(u.item());
}

void clearDisplayPoints(SpTdbEDGE* edge)
{
    if (!edge) return;
    delete displayPointsOf(edge);
    edge->displayPoints = nullptr;
    for (SpTdbVERTEX* v : {edge->start, edge->end})
        if (v) removeAttribute(v->attributes, "dispBdry");
}

void clearUse(SpTdbEDGEuse* use)
{
    delete gridPointsOf(use);
    use->polyline = nullptr;
    if (use->isVertexUse()) {
        if (use->vertex()) removeAttribute(use->vertex()->attributes, "dispBdry");
        return;
    }
    clearDisplayPoints(use->edge());
}

// The pass's items handed to the pool in runs: an edge's points or a small face's grid take a
// microsecond or two, less than one hand-over. Each item still carries its arguments to its task,
// attached by the run that calls it, on the run's thread.
template <class Item>
void runTasksInRuns(SpTworkPOOL& pool, const std::vector<Item*>& items, SpTtaskCALLBACK task, RunArguments& args)
{
    SpTworkPOOL* threads = pool.isThreaded() ? &pool : nullptr;
    forEachChunk(threads, items.size(), chunkLength(threads, items.size(), 1), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            attachArguments(items[i]->attributes, &args);
            task(threads, items[i], nullptr);
        }
    });
}

double bodyExtent(SpTdbBODY* body)
{
    bool callerFrees = false;
    SpTboxREC* box = body->getBoundingBox(callerFrees, false, nullptr);
    double extent = box ? boxLargestExtent(box) : 0.0;
    if (callerFrees) delete box;
    return extent;
}

void hookTessellate(SpTdbBODY& body, double extent, SpTworkPOOL& pool)
{
    clearBodyTessellation(&body);
    auto* context = new SpTtessCONTEXT(40, &pool);
    addAttribute(body.attributes, kBodyContext, kAttriPointer, SpTattriVALUE::ofPointer(context));
    SpTtolerances tol(toleranceSettings);
    tessellateBodyFaces(&body, *context, tol, extent);
}

void hookClear(SpTdbBODY& body) { clearBodyTessellation(&body); }

} // namespace

int32_t tessellationBlockSize(int32_t faces, int32_t uses) { return std::clamp(5 * (faces + uses), 40, 400); }

void meshFaceGridTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    RunArguments* args = takeArguments(face->attributes);
    if (!args) return;
    SpTtolerances own(*args->tol);
    buildFaceGrid(face, *args->context, own, args->size);
    // The inside cells read the face's own grid alone, so they need not wait for the other faces.
    buildGridRowStrips(face, 0, false);
}

void meshEdgeTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* edge = static_cast<SpTdbEDGE*>(item);
    RunArguments* args = takeArguments(edge->attributes);
    if (!args) return;
    SpTtolerances own(*args->tol);
    computeEdgeDisplayPoints(edge, *args->context, args->size, own);
}

void tessellateBodyFaces(SpTdbBODY* body, SpTtessCONTEXT& context, SpTtolerances& tol, double size,
                         const std::vector<SpTdbFACE*>* selection)
{
    if (!body) return;
    std::vector<SpTdbFACE*> faces;
    int32_t uses = 0;
    forEachFace(body, [&](SpTdbFACE* f) {
        forEachUse(f, [&](SpTdbEDGEuse*) { ++uses; });
        if (!selection || std::find(selection->begin(), selection->end(), f) != selection->end()) faces.push_back(f);
    });
    context.setBlockSize(tessellationBlockSize(body->countFaces(), uses));
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, bodyExtent(body)));
    RunArguments args{&context, &tol, size};
    SpTworkPOOL inlinePool(false);
    SpTworkPOOL& pool = context.pool() ? *context.pool() : inlinePool;
    const bool severalFaces = body->countFaces() >= 2;

    pool.setEnabled(severalFaces);
    runTasksInRuns(pool, faces, meshFaceGridTask, args);

    // An edge met twice (a seam, or the two faces of a selection) is queued once. The edges are
    // gathered before the first task starts, since a running task sets its edge's points.
    std::unordered_set<SpTdbEDGE*> queued;
    std::vector<SpTdbEDGE*> edges;
    for (SpTdbFACE* f : faces)
        forEachUse(f, [&](SpTdbEDGEuse* use) {
            SpTdbEDGE* edge = use->isVertexUse() ? nullptr : use->edge();
            if (edge && !edge->displayPoints && queued.insert(edge).second) edges.push_back(edge);
        });
    pool.setEnabled(true);
    runTasksInRuns(pool, edges, meshEdgeTask, args);
}

void clearMesh(SpTdbFACE* face)
{
    freeGrid(face);
    forEachUse(face, clearUse);
}

namespace {

// What one face alone holds of a result: its grid and its uses' point lists.
void clearFaceOwn(SpTdbFACE* face)
{
    forEachUse(face, [](SpTdbEDGEuse* use) {
        delete gridPointsOf(use);
        use->polyline = nullptr;
    });
    freeGrid(face);
}

void clearEdgeOwn(SpTdbEDGE* edge)
{
    delete displayPointsOf(edge);
    edge->displayPoints = nullptr;
}

// The edges and vertices the body's faces use, each once: the vertices' points are looked up
// through attributes that several edges share, so they are cleared on one thread.
struct BodyParts {
    std::vector<SpTdbFACE*> faces;
    std::vector<SpTdbEDGE*> edges;
    std::vector<SpTdbVERTEX*> vertices;
};

template <class T>
void keepEachOnce(std::vector<T*>& items)
{
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

BodyParts partsOf(SpTdbBODY* body)
{
    BodyParts parts;
    forEachFace(body, [&](SpTdbFACE* f) {
        parts.faces.push_back(f);
        forEachUse(f, [&](SpTdbEDGEuse* use) {
            if (use->isVertexUse()) {
                if (use->vertex()) parts.vertices.push_back(use->vertex());
                return;
            }
            SpTdbEDGE* edge = use->edge();
            if (!edge) return;
            parts.edges.push_back(edge);
            for (SpTdbVERTEX* v : {edge->start, edge->end})
                if (v) parts.vertices.push_back(v);
        });
    });
    keepEachOnce(parts.edges);
    keepEachOnce(parts.vertices);
    return parts;
}

} // namespace

void clearBodyTessellation(SpTdbBODY* body, SpTworkPOOL* pool, const SpTresultEXTRAS& extras)
{
    if (!body) return;
    const BodyParts parts = partsOf(body);
    const size_t faces = parts.faces.size(), count = faces + parts.edges.size();
    // Faces and edges free apart from each other: in runs on the pool's threads when it has them.
    SpTworkPOOL* threads = pool && pool->isThreaded() ? pool : nullptr;
    forEachChunk(threads, count, chunkLength(threads, count, 1), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (i < faces) {
                if (extras.face) extras.face(parts.faces[i]);
                clearFaceOwn(parts.faces[i]);
                continue;
            }
            SpTdbEDGE* edge = parts.edges[i - faces];
            if (extras.edge) extras.edge(edge);
            clearEdgeOwn(edge);
        }
    });
    for (SpTdbVERTEX* v : parts.vertices) removeAttribute(v->attributes, "dispBdry");
    auto* context = static_cast<SpTtessCONTEXT*>(findAttribute(body->attributes, kBodyContext).p);
    removeAttribute(body->attributes, kBodyContext);
    delete context;
}

void connectBodyTessellationHooks()
{
    brepHooks.tessellateBodyFaces = hookTessellate;
    brepHooks.clearBodyTessellation = hookClear;
}
