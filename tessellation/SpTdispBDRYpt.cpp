// Boundary points, the context that hands them out, their accessors and the topology hooks.
#include "tessellation/SpTdispBDRYpt.h"

#include "foundation/SpTworkPOOL.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/TopologyHooks.h"
#include "tessellation/PoolLocks.h"
#include "tessellation/SpTfaceGRID.h"

#include <algorithm>
#include <atomic>

namespace {

bool allSet(uint32_t flags, uint32_t mask) { return (flags & mask) == mask; }

// Lowers a line index when the side bits put the point on the lower cell's side.
int32_t rowRule(const SpTdispBDRYpt& p) { return (p.flags & 0x800) || allSet(p.flags, 0x280) ? 1 : 0; }
int32_t columnRuleGridVertex(const SpTdispBDRYpt& p)
{
    return (p.flags & 0x80000) || allSet(p.flags, 0x48000) ? 1 : 0;
}
int32_t columnRuleULine(const SpTdispBDRYpt& p) { return (p.flags & 0x400) || allSet(p.flags, 0x240) ? 1 : 0; }

void copyPoint(double* out, const double* p)
{
    for (int i = 0; i < 3; ++i) out[i] = p[i];
}

bool curvePoint(SpTgeomBSPLcrv* curve, double t, double* xyz)
{
    if (!curve) return false;
    curve->evalDerivs(t, 0, xyz, false, false);
    return true;
}

// The block a pool thread last took points from: while its numbers fall in that block it takes
// them without the data lock, which tasks on every thread otherwise meet once a point.
struct BlockCache {
    uint64_t context = 0;
    int32_t block = -1;
    SpTdispBDRYpt* base = nullptr;
};
thread_local BlockCache blockCache;

uint64_t nextContextSerial()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void freePointArray(void* cache) { delete static_cast<SpTdispPOINTarray*>(cache); }

void freeGridRecord(void* grid) { delete static_cast<SpTfaceGRID*>(grid); }


// The face across the model edge from this face; null for an edge the face does not use or a seam.
const SpTdbFACE* faceAcrossEdge(const SpTdbEDGE* edge, const SpTdbFACE* face)
{
    SpTdbEDGEuse *first = nullptr, *partner = nullptr;
    if (edge) edge->getUses(first, partner);
    if (!first || !partner || first->getFace() == partner->getFace()) return nullptr;
    if (first->getFace() == face) return partner->getFace();
    return partner->getFace() == face ? first->getFace() : nullptr;
}

// The faces whose meeting with this face the point lies on: the one across its edge, or for a
// vertex point those across each of the vertex's edges the face uses (a closed cut's one vertex
// lies on its meeting; a vertex where two faces of one plane part along a line lies on both). At
// most n; returns how many.
int facesAcrossPoint(const SpTdispBDRYpt* point, const SpTdbFACE* face, const SpTdbFACE** out, int n)
{
    if (const SpTdbFACE* across = faceAcrossEdge(boundaryPointEdge(point), face)) {
        out[0] = across;
        return 1;
    }
    SpTdbVERTEX* vertex = boundaryPointVertex(point);
    int found = 0;
    if (!vertex) return found;
    for (SpTpLiter<SpTdbEDGE> it(vertex->edges); found < n && it.advance();)
        if (const SpTdbFACE* across = faceAcrossEdge(it.item(), face)) out[found++] = across;
    return found;
}

} // namespace

SpTtessCONTEXT::SpTtessCONTEXT(int32_t blockSize, SpTworkPOOL* pool)
    : points(blockSize), workPool(pool), serial(nextContextSerial())
{
}

SpTdispBDRYpt* SpTtessCONTEXT::newPoint(bool lock)
{
    if (!lock || !workPool || !workPool->isThreaded()) return points.take();
    return takeShared();
}

SpTdispBDRYpt* SpTtessCONTEXT::newPointUnlocked()
{
    if (!workPool || !workPool->isThreaded()) return points.take();
    const int32_t n = std::atomic_ref<int32_t>(points.count).fetch_add(1, std::memory_order_relaxed);
    return &blockHolding(n)[n % points.blockSize];
}

// Numbers are drawn from the shared count without the lock; only a number beyond the thread's
// cached block takes the lock, to add blocks or read the block table, which appends may move.
SpTdispBDRYpt* SpTtessCONTEXT::takeShared()
{
    const int32_t n = std::atomic_ref<int32_t>(points.count).fetch_add(1, std::memory_order_relaxed);
    BlockCache& cache = blockCache;
    if (cache.context != serial || cache.block != n / points.blockSize) {
        SpTdataLOCK guard(workPool);
        cache = {serial, n / points.blockSize, blockHolding(n)};
    }
    return &cache.base[n % points.blockSize];
}

// Under the data lock: the block of point n, added when needed.
SpTdispBDRYpt* SpTtessCONTEXT::blockHolding(int32_t n)
{
    while (n >= points.capacity) points.addBlock();
    return points.blocks[n / points.blockSize];
}

bool SpTtessCONTEXT::setBlockSize(int32_t size)
{
    if (points.capacity > 0) return false;
    points.blockSize = size < 1 ? 1 : size;
    return true;
}

bool cellOf(const SpTdispBDRYpt& point, int32_t* column, int32_t* row)
{
    switch (point.kind()) {
    case kGridVertex:
        *column = point.gridU - columnRuleGridVertex(point);
        *row = point.gridV - rowRule(point);
        return true;
    case kVLineCrossing:
        *column = point.gridU;
        *row = point.gridV - rowRule(point);
        return true;
    case kULineCrossing:
        *column = point.gridU - columnRuleULine(point);
        *row = point.gridV;
        return true;
    default:
        return false;
    }
}

bool sidesMatchCell(const SpTdispBDRYpt& point, int32_t column, int32_t row)
{
    switch (point.kind()) {
    case kVLineCrossing:
    case kGridVertex:
        return allSet(point.flags, row == point.gridV ? 0x4480 : 0x2840);
    case kULineCrossing:
        return allSet(point.flags, column == point.gridU ? 0x2840 : 0x4480);
    default:
        return false;
    }
}

bool gridParam(const SpTdispBDRYpt& point, int d, const SpTmeshINFO& sampling, double* value)
{
    int32_t index = d == 0 ? point.gridU : point.gridV;
    const double* params = d == 0 ? sampling.sampleParams[0] : sampling.lineParams[1];
    int32_t count = d == 0 ? sampling.sampleCount[0] : sampling.lineCount[1];
    if (!params || index < 0 || index >= count) return false;
    *value = params[index];
    return true;
}

bool gridUv(const SpTdispBDRYpt& point, const SpTmeshINFO& sampling, double* uv)
{
    double u = point.position, v = point.position;
    if (point.kind() != kVLineCrossing && !gridParam(point, 0, sampling, &u)) return false;
    if (point.kind() != kULineCrossing && !gridParam(point, 1, sampling, &v)) return false;
    uv[0] = u;
    uv[1] = v;
    return true;
}

bool usePoint(const SpTdispBDRYpt& point, double* xyz)
{
    auto* use = static_cast<SpTdbEDGEuse*>(point.owner);
    if (!use) return false;
    if (use->isVertexUse()) {
        SpTdbVERTEX* vertex = use->vertex();
        if (!vertex) return false;
        copyPoint(xyz, vertex->position);
        return true;
    }
    SpTdbEDGE* edge = use->edge();
    return edge && curvePoint(edge->curve, point.edgeParam, xyz);
}

bool getBoundaryNodePoint(const SpTdispBDRYpt& point, double* xyz)
{
    if (point.isGridPoint()) return usePoint(point, xyz);
    if (point.kind() == kCurvePoint) {
        auto* edge = static_cast<SpTdbEDGE*>(point.owner);
        return edge && curvePoint(edge->curve, point.edgeParam, xyz);
    }
    auto* vertex = static_cast<SpTdbVERTEX*>(point.owner);
    if (point.kind() != kVertexPoint || !vertex) return false;
    copyPoint(xyz, vertex->position);
    return true;
}

SpTdbLOOP* loopOf(const SpTdispBDRYpt& point)
{
    if (!point.isGridPoint() || !point.owner) return nullptr;
    return static_cast<SpTdbEDGEuse*>(point.owner)->loop;
}

SpTdbEDGE* boundaryPointEdge(const SpTdispBDRYpt* point)
{
    if (!point || !point->owner) return nullptr;
    if (point->kind() == kCurvePoint) return static_cast<SpTdbEDGE*>(point->owner);
    if (!point->isGridPoint()) return nullptr;
    auto* use = static_cast<SpTdbEDGEuse*>(point->owner);
    return use->isVertexUse() ? nullptr : use->edge();
}

SpTdbVERTEX* boundaryPointVertex(const SpTdispBDRYpt* point)
{
    if (!point || point->kind() != kVertexPoint) return nullptr;
    return static_cast<SpTdbVERTEX*>(point->owner);
}

SpTdbEDGEuse* boundaryPointVertexUse(const SpTdispBDRYpt* point)
{
    if (!point || !point->isGridPoint() || !point->owner) return nullptr;
    auto* use = static_cast<SpTdbEDGEuse*>(point->owner);
    return use->isVertexUse() ? use : nullptr;
}

double boundaryPointEdgeParam(const SpTdispBDRYpt* point, SpTdbEDGE** edge)
{
    *edge = boundaryPointEdge(point);
    return *edge ? point->edgeParam : 0.0;
}

int compareEdgeParams(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b)
{
    double ta = a ? a->edgeParam : 0.0, tb = b ? b->edgeParam : 0.0;
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

void connectTessellationHooks()
{
    topologyHooks.freeEdgeDisplayPoints = freePointArray;
    topologyHooks.freeUsePolyline = freePointArray;
    brepHooks.freeFaceMesh = freeGridRecord;
    // The samplings follow the document's fineness, which the options and the dialog set.
    curveFinenessSetting = [] { return docData.curveFineness; };
    surfaceFinenessSetting = [] { return docData.surfaceFineness; };
}

bool acrossOneMeeting(const SpTdispBDRYpt* p, const SpTdispBDRYpt* q, const SpTdbFACE* face)
{
    if (!p || !q) return false;
    const SpTdbFACE *atP[8], *atQ[8];
    const int np = facesAcrossPoint(p, face, atP, 8), nq = facesAcrossPoint(q, face, atQ, 8);
    for (int i = 0; i < np; ++i)
        if (std::find(atQ, atQ + nq, atP[i]) != atQ + nq) return true;
    return false;
}

bool ringStraysFromSide(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b, const double* A, const double* B)
{
    if (!a->next) return false;
    const double d[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    // |d x (X - A)|^2 is the squared distance times |d|^2.
    const double length2 = dotProduct(d, d, 3), limit = 1e-4 * length2 * length2;
    int passed = 0;
    for (const SpTdispBDRYpt* p = a->next; p != b; p = p->next) {
        if (!p) return false;
        if (++passed > 64) return true;
        double X[3];
        if (getBoundaryNodePoint(*p, X) && distanceSquaredToLine(A, d, X) > limit) return true;
    }
    return false;
}
