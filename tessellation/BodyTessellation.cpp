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
#include "tessellation/LoopEdgeBoxes.h"
#include "tessellation/PartNumbers.h"
#include "tessellation/PoolChunks.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/StripCrossings.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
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
    DriverRun(std::vector<SpTdbFACE*> runFaces, SpTtessCONTEXT& context, const SpTtolerances& tol, double size,
              std::function<void(SpTdbFACE*)> beforeGrid)
        : faces(std::move(runFaces)), context(context), tol(tol), size(size), beforeGrid(std::move(beforeGrid))
    {
        gatherEdges();
        gatherVertices();
        // Read by the edge tasks (other loops' edges and vertices near an edge), so made before the first starts.
        for (const SpTdbFACE* f : faces) edgeBoxes.addFace(*f);
    }

    // With chained the runs are left to the pool's threads (finish waits for them). Without, the
    // edges wait for every grid and go in a pass of their own, on the pool even when the grids did
    // not (a body of one face and many edges), and all is made when this returns.
    void start(SpTworkPOOL& pool, bool chained)
    {
        chainEdges = chained;
        SpTworkPOOL* threads = pool.isThreaded() ? &pool : nullptr;
        runs.emplace(threads, taperedRunEnds(threads, faces.size(), 1), work);
        if (chained) return;
        finish();
        pool.setEnabled(true);
        threads = pool.isThreaded() ? &pool : nullptr;
        forEachChunk(threads, edges.size(), chunkLength(threads, edges.size(), 1), [&](size_t begin, size_t end) {
            for (size_t e = begin; e < end; ++e) makeEdgePoints(e);
        });
    }

    void finish()
    {
        if (runs) runs->wait();
    }

    // Is everything the face's meshing reads made: its grid, its edges' points and the points of
    // its vertices, which every edge at them writes (an edge's ends join its vertices' groups)?
    bool faceReady(const SpTdbFACE* face) const
    {
        const int32_t f = faceNumbers.find(face);
        if (f < 0) return true;
        if (!gridMade[size_t(f)].load(std::memory_order_acquire)) return false;
        for (int32_t k = firstVertex[size_t(f)]; k < firstVertex[size_t(f) + 1]; ++k)
            if (edgesLeftAt[size_t(vertexOfFace[size_t(k)])].load(std::memory_order_acquire) > 0) return false;
        return true;
    }

    bool failed() const { return gridFailed.load(std::memory_order_acquire); }

private:
    // An edge met twice (a seam, or the two faces of a selection) is made once, after its last
    // use in the run. The edges are gathered before the first task starts, since an edge's task
    // sets its points.
    void gatherEdges()
    {
        SpTpartNUMBERS index;
        // Most faces have four sides or fewer, each edge shared by two: a guess, not a bound.
        index.reserve(2 * faces.size());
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

    int32_t vertexNumber(SpTdbVERTEX* v)
    {
        if (!v) return -1;
        bool added = false;
        return vertexNumbers.add(v, int32_t(vertexNumbers.size()), added);
    }

    // Each face's vertices, each once, and per vertex the run's edges that end there (twice for
    // a closed edge, which ends there twice).
    void gatherVertices()
    {
        firstVertex.reserve(faces.size() + 1);
        faceNumbers.reserve(faces.size());
        // An edge has two ends, so at most twice the edges, whether or not shared.
        vertexNumbers.reserve(2 * edges.size());
        for (size_t f = 0; f < faces.size(); ++f) {
            bool added = false;
            faceNumbers.add(faces[f], int32_t(f), added);
            const size_t first = vertexOfFace.size();
            firstVertex.push_back(int32_t(first));
            forEachUse(faces[f], [&](SpTdbEDGEuse* use) {
                SpTdbEDGE* edge = use->isVertexUse() ? nullptr : use->edge();
                for (SpTdbVERTEX* v : {use->isVertexUse() ? use->vertex() : nullptr, edge ? edge->start : nullptr,
                                       edge ? edge->end : nullptr})
                    if (const int32_t n = vertexNumber(v); n >= 0) vertexOfFace.push_back(n);
            });
            std::sort(vertexOfFace.begin() + std::ptrdiff_t(first), vertexOfFace.end());
            vertexOfFace.erase(std::unique(vertexOfFace.begin() + std::ptrdiff_t(first), vertexOfFace.end()),
                               vertexOfFace.end());
        }
        firstVertex.push_back(int32_t(vertexOfFace.size()));
        for (SpTdbEDGE* edge : edges)
            for (SpTdbVERTEX* v : {edge->start, edge->end}) edgeEnds.push_back(vertexNumber(v));
        edgesLeftAt.reset(new std::atomic<int32_t>[vertexNumbers.size()]);
        for (size_t v = 0; v < vertexNumbers.size(); ++v) edgesLeftAt[v].store(0, std::memory_order_relaxed);
        for (int32_t v : edgeEnds)
            if (v >= 0) edgesLeftAt[size_t(v)].fetch_add(1, std::memory_order_relaxed);
        gridMade.reset(new std::atomic<bool>[faces.size()]);
        for (size_t f = 0; f < faces.size(); ++f) gridMade[f].store(false, std::memory_order_relaxed);
    }

    void buildGrid(size_t f)
    {
        SpTdbFACE* face = faces[f];
        if (beforeGrid) beforeGrid(face);
        SpTtolerances own(tol);
        buildFaceGrid(face, context, own, size);
        // The inside cells read the face's own grid alone, so they need not wait for the other faces.
        buildGridRowStrips(face, 0, false);
        gridMade[f].store(true, std::memory_order_release);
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
        computeEdgeDisplayPoints(edges[e], context, size, own, &edgeBoxes);
        for (size_t end = 2 * e; end < 2 * e + 2; ++end)
            if (edgeEnds[end] >= 0) edgesLeftAt[size_t(edgeEnds[end])].fetch_sub(1, std::memory_order_release);
    }

    // The grids of the faces of one run; a failure is noted first, so that a face pass going on
    // meanwhile leaves out the faces that will never be ready.
    struct GridWork {
        DriverRun* run;
        void operator()(size_t begin, size_t end) const
        {
            try {
                for (size_t f = begin; f < end; ++f) run->buildGrid(f);
            } catch (...) {
                run->gridFailed.store(true, std::memory_order_release);
                throw;
            }
        }
    };

    std::vector<SpTdbFACE*> faces;
    std::vector<SpTdbEDGE*> edges;
    // The edges of each face's uses: those of face f from firstUse[f] to firstUse[f + 1].
    std::vector<int32_t> firstUse, edgeOfUse;
    // Per edge, its uses in the run whose face has no grid yet.
    std::unique_ptr<std::atomic<int32_t>[]> usesLeft;
    // The vertices of each face's uses (face f's from firstVertex[f]), the vertices at each edge's
    // start and end (-1 for none), and per vertex the run's edge ends there not yet made.
    SpTpartNUMBERS faceNumbers, vertexNumbers;
    std::vector<int32_t> firstVertex, vertexOfFace, edgeEnds;
    std::unique_ptr<std::atomic<int32_t>[]> edgesLeftAt;
    std::unique_ptr<std::atomic<bool>[]> gridMade;
    std::atomic<bool> gridFailed{false};
    SpTtessCONTEXT& context;
    const SpTtolerances& tol;
    double size;
    std::function<void(SpTdbFACE*)> beforeGrid;
    bool chainEdges = true;
    SpTfaceEDGEboxes edgeBoxes;
    GridWork work{this};
    // Last, so that it goes first: runs left running are waited for before what they read goes.
    std::optional<SpTpooledRUNS<GridWork>> runs;
};

} // namespace

// The tolerances the run's tasks copy carry the body's scale: a copy of the caller's of its own,
// so that the caller's tasks meanwhile read the caller's unchanged.
struct SpTgridPASS::Run {
    Run(std::vector<SpTdbFACE*> faces, SpTtessCONTEXT& context, const SpTtolerances& callerTol, double scale,
        double size, std::function<void(SpTdbFACE*)> beforeGrid)
        : tol(callerTol), bracket(tol), driver(std::move(faces), context, tol, size, std::move(beforeGrid))
    {
        // Before the first task copies it: the driver's set-up reads no tolerance.
        bracket.pushScale(scale);
    }
    SpTtolerances tol;
    SpTtolBRACKET bracket;
    SpTworkPOOL inlinePool{false};
    DriverRun driver;
};

SpTgridPASS::SpTgridPASS(SpTdbBODY* body, SpTtessCONTEXT& context, const SpTtolerances& tol, double size,
                         const std::vector<SpTdbFACE*>* selection, std::function<void(SpTdbFACE*)> beforeGrid)
{
    if (!body) return;
    std::vector<SpTdbFACE*> faces;
    int32_t uses = 0;
    forEachFace(body, [&](SpTdbFACE* f) {
        forEachUse(f, [&](SpTdbEDGEuse*) { ++uses; });
        if (!selection || std::find(selection->begin(), selection->end(), f) != selection->end()) faces.push_back(f);
    });
    const int32_t bodyFaces = body->countFaces();
    context.setBlockSize(tessellationBlockSize(bodyFaces, uses));
    const double scale = std::max(tol.computationalAccuracy, bodyExtent(body));
    run = std::make_unique<Run>(std::move(faces), context, tol, scale, size, std::move(beforeGrid));
    SpTworkPOOL& pool = context.pool() ? *context.pool() : run->inlinePool;
    const bool severalFaces = bodyFaces >= 2;
    pool.setEnabled(severalFaces);
    run->driver.start(pool, severalFaces);
}

SpTgridPASS::~SpTgridPASS() = default;

void SpTgridPASS::finish()
{
    if (run) run->driver.finish();
}

bool SpTgridPASS::faceReady(const SpTdbFACE* face) const { return !run || run->driver.faceReady(face); }

bool SpTgridPASS::failed() const { return run && run->driver.failed(); }

void tessellateBodyFaces(SpTdbBODY* body, SpTtessCONTEXT& context, SpTtolerances& tol, double size,
                         const std::vector<SpTdbFACE*>* selection, const std::function<void()>& meanwhile)
{
    if (!body) return;
    SpTgridPASS grids(body, context, tol, size, selection);
    if (meanwhile) meanwhile();
    grids.finish();
    // Every edge's points are made and no face is meshed yet: a thin strip's edges are refined
    // here, so that both faces of each edge mesh against the same points.
    forEachFace(body, [&](SpTdbFACE* f) {
        if (selection && std::find(selection->begin(), selection->end(), f) == selection->end()) return;
        const SpTfaceGRID* grid = faceGridOf(f);
        if (grid && grid->sampling()) refineStripCrossings(f, *grid->sampling(), context, tol);
    });
}

SpTgridREADYfaces::SpTgridREADYfaces(SpTdbBODY* body, const SpTgridPASS& grids) : faces(body), grids(grids) {}

// A face the failed pass leaves out is marked done, as one never given a task.
int64_t SpTgridREADYfaces::taskState(void* face)
{
    const int64_t state = faces.taskState(face);
    if (uint64_t(state) <= 1 || !grids.failed()) return state;
    faces.setTaskState(face, 0);
    return 0;
}

bool SpTgridREADYfaces::hasBusyNeighbour(void* face)
{
    return !grids.faceReady(static_cast<const SpTdbFACE*>(face)) || faces.hasBusyNeighbour(face);
}

void clearMesh(SpTdbFACE* face)
{
    freeGrid(face);
    forEachUse(face, clearUse);
}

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

void clearVertexOwn(SpTdbVERTEX* vertex) { removeAttribute(vertex->attributes, "dispBdry"); }

namespace {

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

// Whether the walk over the body's faces gives the edge to the caller's extras at this use: at
// its first use, so once, or at each use here when the first lies on no face of this body.
bool extrasMeetEdgeAt(const SpTdbEDGEuse* use, const SpTdbEDGE* edge, const SpTdbBODY* body)
{
    const SpTdbEDGEuse* first = edge->firstUse;
    if (!first || first == use) return true;
    const SpTdbFACE* face = first->getFace();
    return !face || face->getBody() != body;
}

// Without threads each part is freed where the walk meets it: a part met again (an edge of two
// faces, a vertex of several edges) holds nothing by then, which spares the list of parts and its
// sort (a fifth of the free of a torus of 256 faces).
void clearPartsInline(SpTdbBODY* body, const SpTresultEXTRAS& extras)
{
    forEachFace(body, [&](SpTdbFACE* f) {
        if (extras.face) extras.face(f);
        freeGrid(f);
        forEachUse(f, [&](SpTdbEDGEuse* use) {
            SpTdbEDGE* edge = use->isVertexUse() ? nullptr : use->edge();
            if (extras.edge && edge && extrasMeetEdgeAt(use, edge, body)) extras.edge(edge);
            clearUse(use);
        });
    });
}

// Faces, edges and vertices free apart from each other (a vertex's point lives in the context,
// its attribute on the vertex alone): in runs on the pool's threads, each part by one run alone.
void clearPartsOnThreads(SpTdbBODY* body, SpTworkPOOL* threads, const SpTresultEXTRAS& extras)
{
    const BodyParts parts = partsOf(body);
    const size_t faces = parts.faces.size(), edges = faces + parts.edges.size(), count = edges + parts.vertices.size();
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
                clearVertexOwn(parts.vertices[i - edges]);
            }
        }
    });
}

} // namespace

void clearBodyTessellation(SpTdbBODY* body, SpTworkPOOL* pool, const SpTresultEXTRAS& extras)
{
    if (!body) return;
    if (pool && pool->isThreaded()) {
        clearPartsOnThreads(body, pool, extras);
    } else {
        clearPartsInline(body, extras);
    }
    auto* context = static_cast<SpTtessCONTEXT*>(findAttribute(body->attributes, kBodyContext).p);
    removeAttribute(body->attributes, kBodyContext);
    delete context;
}

namespace {

bool vertexHoldsPoint(const SpTdbVERTEX* vertex)
{
    return vertex && findAttributeNode(vertex->attributes, "dispBdry");
}

// What the free of the use and of its edge or vertex would find.
bool useHoldsAny(const SpTdbEDGEuse* use, const SpTresultHELD& held)
{
    if (use->polyline) return true;
    if (use->isVertexUse()) return vertexHoldsPoint(use->vertex());
    const SpTdbEDGE* edge = use->edge();
    if (!edge) return false;
    if (edge->displayPoints || (held.edge && held.edge(edge))) return true;
    return vertexHoldsPoint(edge->start) || vertexHoldsPoint(edge->end);
}

} // namespace

bool holdsTessellation(SpTdbBODY* body, const SpTresultHELD& held)
{
    if (!body) return false;
    if (findAttributeNode(body->attributes, kBodyContext)) return true;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) {
            SpTdbFACE* face = f.item();
            if (!face) continue;
            if (face->mesh || (held.face && held.face(face))) return true;
            for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                    if (useHoldsAny(u.item(), held)) return true;
        }
    return false;
}

void connectBodyTessellationHooks()
{
    brepHooks.tessellateBodyFaces = hookTessellate;
    brepHooks.tessellateBodyFaceList = hookTessellateList;
    brepHooks.clearBodyTessellation = hookClear;
}
