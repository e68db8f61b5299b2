// The body driver: the face grids (with their inside cells) and the edges' points of a body's
// faces in one pass on the task pool, and the release of their result.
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
#include "tessellation/PartNumbers.h"
#include "tessellation/PoolChunks.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr const char* kBodyContext = "oemtss";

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

double bodyExtent(SpTdbBODY* body)
{
    bool callerFrees = false;
    SpTboxREC* box = body->getBoundingBox(callerFrees, false, nullptr);
    double extent = box ? boxLargestExtent(box) : 0.0;
    if (callerFrees) delete box;
    return extent;
}

void tessellateOnContext(SpTdbBODY& body, double extent, SpTworkPOOL& pool, const std::vector<SpTdbFACE*>* faces)
{
    clearBodyTessellation(&body);
    auto* context = new SpTtessCONTEXT(40, &pool);
    addAttribute(body.attributes, kBodyContext, kAttriPointer, SpTattriVALUE::ofPointer(context));
    SpTtolerances tol(toleranceSettings);
    tessellateBodyFaces(&body, *context, tol, extent, faces);
}

void hookTessellate(SpTdbBODY& body, double extent, SpTworkPOOL& pool)
{
    tessellateOnContext(body, extent, pool, nullptr);
}

void hookTessellateList(SpTdbBODY& body, double extent, SpTworkPOOL& pool, const std::vector<SpTdbFACE*>& faces)
{
    tessellateOnContext(body, extent, pool, &faces);
}

void hookClear(SpTdbBODY& body) { clearBodyTessellation(&body); }

} // namespace

int32_t tessellationBlockSize(int32_t faces, int32_t uses) { return std::clamp(5 * (faces + uses), 40, 400); }

namespace {

// One run of the driver: each face's grid with its inside cells, and each edge's display points
// as soon as the last of its uses in the run has its grid points (the edge merges them), on the
// thread that finished that face. The threads go on from grids to edges without waiting for the
// owner between two passes; an edge takes a few microseconds, a grid a hundred or more.
class DriverRun {
public:
    DriverRun(std::vector<SpTdbFACE*> runFaces, SpTtessCONTEXT& context, const SpTtolerances& tol, double size)
        : faces(std::move(runFaces)), context(context), tol(tol), size(size)
    {
        gatherEdges();
    }

    // With chained false the edges wait for every grid and go in a pass of their own, on the pool
    // even when the grids did not (a body of one face and many edges). meanwhile runs on the
    // calling thread while the threads work.
    template <class Meanwhile>
    void run(SpTworkPOOL& pool, bool chained, const Meanwhile& meanwhile)
    {
        chainEdges = chained;
        SpTworkPOOL* threads = pool.isThreaded() ? &pool : nullptr;
        forEachRun(
            threads, taperedRunEnds(threads, faces.size(), 1),
            [&](size_t begin, size_t end) {
                for (size_t f = begin; f < end; ++f) buildGrid(f);
            },
            meanwhile);
        if (chained) return;
        pool.setEnabled(true);
        threads = pool.isThreaded() ? &pool : nullptr;
        forEachChunk(threads, edges.size(), chunkLength(threads, edges.size(), 1), [&](size_t begin, size_t end) {
            for (size_t e = begin; e < end; ++e) makeEdgePoints(e);
        });
    }

private:
    // An edge met twice (a seam, or the two faces of a selection) is made once, after its last
    // use in the run. The edges are gathered before the first task starts, since an edge's task
    // sets its points.
    void gatherEdges()
    {
        SpTpartNUMBERS index;
        firstUse.reserve(faces.size() + 1);
        for (SpTdbFACE* f : faces) {
            firstUse.push_back(int32_t(edgeOfUse.size()));
            forEachUse(f, [&](SpTdbEDGEuse* use) {
                SpTdbEDGE* edge = use->isVertexUse() ? nullptr : use->edge();
                if (!edge || edge->displayPoints) return;
                bool added = false;
                edgeOfUse.push_back(index.add(edge, int32_t(edges.size()), added));
                if (added) edges.push_back(edge);
            });
        }
        firstUse.push_back(int32_t(edgeOfUse.size()));
        usesLeft.reset(new std::atomic<int32_t>[edges.size()]);
        for (size_t e = 0; e < edges.size(); ++e) usesLeft[e].store(0, std::memory_order_relaxed);
        for (int32_t e : edgeOfUse) usesLeft[size_t(e)].fetch_add(1, std::memory_order_relaxed);
    }

    void buildGrid(size_t f)
    {
        SpTdbFACE* face = faces[f];
        SpTtolerances own(tol);
        buildFaceGrid(face, context, own, size);
        // The inside cells read the face's own grid alone, so they need not wait for the other faces.
        buildGridRowStrips(face, 0, false);
        if (!chainEdges) return;
        for (int32_t u = firstUse[f]; u < firstUse[f + 1]; ++u) {
            const size_t e = size_t(edgeOfUse[size_t(u)]);
            // The last use's thread sees every grid point the others made before their decrements.
            if (usesLeft[e].fetch_sub(1, std::memory_order_acq_rel) == 1) makeEdgePoints(e);
        }
    }

    void makeEdgePoints(size_t e)
    {
        SpTtolerances own(tol);
        computeEdgeDisplayPoints(edges[e], context, size, own);
    }

    std::vector<SpTdbFACE*> faces;
    std::vector<SpTdbEDGE*> edges;
    // The edges of each face's uses: those of face f from firstUse[f] to firstUse[f + 1].
    std::vector<int32_t> firstUse, edgeOfUse;
    // Per edge, its uses in the run whose face has no grid yet.
    std::unique_ptr<std::atomic<int32_t>[]> usesLeft;
    SpTtessCONTEXT& context;
    const SpTtolerances& tol;
    double size;
    bool chainEdges = true;
};

} // namespace

void tessellateBodyFaces(SpTdbBODY* body, SpTtessCONTEXT& context, SpTtolerances& tol, double size,
                         const std::vector<SpTdbFACE*>* selection, const std::function<void()>& meanwhile)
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
    SpTworkPOOL inlinePool(false);
    SpTworkPOOL& pool = context.pool() ? *context.pool() : inlinePool;
    const bool severalFaces = body->countFaces() >= 2;
    DriverRun run(std::move(faces), context, tol, size);
    pool.setEnabled(severalFaces);
    run.run(pool, severalFaces, [&] {
        if (meanwhile) meanwhile();
    });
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

// The faces, and the edges and vertices they use, each once: several faces share an edge and
// several edges a vertex, and each part is freed by one run alone.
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
    const size_t faces = parts.faces.size(), edges = faces + parts.edges.size(), count = edges + parts.vertices.size();
    // Faces, edges and vertices free apart from each other (a vertex's point lives in the context,
    // its attribute on the vertex alone): in runs on the pool's threads when it has them.
    SpTworkPOOL* threads = pool && pool->isThreaded() ? pool : nullptr;
    forEachChunk(threads, count, chunkLength(threads, count, 1), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (i < faces) {
                if (extras.face) extras.face(parts.faces[i]);
                clearFaceOwn(parts.faces[i]);
            } else if (i < edges) {
                SpTdbEDGE* edge = parts.edges[i - faces];
                if (extras.edge) extras.edge(edge);
                clearEdgeOwn(edge);
            } else {
                removeAttribute(parts.vertices[i - edges]->attributes, "dispBdry");
            }
        }
    });
    auto* context = static_cast<SpTtessCONTEXT*>(findAttribute(body->attributes, kBodyContext).p);
    removeAttribute(body->attributes, kBodyContext);
    delete context;
}

void connectBodyTessellationHooks()
{
    brepHooks.tessellateBodyFaces = hookTessellate;
    brepHooks.tessellateBodyFaceList = hookTessellateList;
    brepHooks.clearBodyTessellation = hookClear;
}
