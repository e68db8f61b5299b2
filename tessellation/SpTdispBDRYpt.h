// Boundary points of a tessellation run and the context that hands them out in blocks: their
// kinds and side bits, grid cell and uv, 3-D position, the services the refinement asks of them,
// and the topology hooks that free an edge's display points and a use's grid points.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "tessellation/SpTblockPOOL.h"
#include "tessellation/TessellationSettings.h"

#include <cstdint>

class SpTdbEDGE;
class SpTdbEDGEuse;
class SpTdbENTITY;
class SpTdbFACE;
class SpTdbLOOP;
class SpTdbVERTEX;
class SpTmeshINFO;
class SpTworkPOOL;

// Kind bits of a boundary point; exactly one is set once the point is filled in.
inline constexpr uint32_t kCurvePoint = 0x1;   // interior sample of the edge curve (owner: edge)
inline constexpr uint32_t kVLineCrossing = 0x2; // crossing of a constant-v grid line (owner: use)
inline constexpr uint32_t kULineCrossing = 0x4; // crossing of a constant-u grid line (owner: use)
inline constexpr uint32_t kGridVertex = 0x8;    // through a grid line meeting (owner: use)
inline constexpr uint32_t kCellCorner = 0x10;   // the face mesher's cell corner records
inline constexpr uint32_t kVertexPoint = 0x20;  // one per model vertex (owner: vertex)
inline constexpr uint32_t kGridPointKinds = kVLineCrossing | kULineCrossing | kGridVertex;

// Members that mean different things for different kinds are kept apart, never reinterpreted.
struct SpTdispBDRYpt {
    double edgeParam = 0.0;            // on the edge's 3-D curve
    SpTdbEDGEuse* ringUse = nullptr;   // the use a vertex point's copy starts in a face ring
    double useParam = 0.0;             // on the use's p-curve chain (grid points; curve points: ring's use)
    SpTdispBDRYpt* leader = nullptr;   // first point of its group of coincident points
    SpTdbENTITY* owner = nullptr;      // use, edge or vertex by kind
    int32_t gridV = -1;                // grid points: constant-v line index
    int32_t gridU = -1;                // grid points: constant-u line index
    double u = 0.0;                    // curve and vertex points: u on the face being meshed
    double position = 0.0;             // grid points: along their line; curve and vertex points: v
    SpTdispBDRYpt* next = nullptr;     // next point of a loop's boundary ring
    uint32_t flags = 0;
    int32_t visited = 0;               // the face mesher's mark

    uint32_t kind() const { return flags & 0x3f; }
    bool isGridPoint() const { return (flags & kGridPointKinds) != 0; }
};

// The display points of an edge, or the grid points of a use, in order.
using SpTdispPOINTarray = SpTbasicARRAY<SpTdispBDRYpt*>;

// One per tessellation run. Point n lives in block n / block size, so the block size is fixed at
// creation and points never move.
class SpTtessCONTEXT {
public:
    // A block size of 0 or less acts as 1; the pool (not owned) gives the lock of newPoint.
    SpTtessCONTEXT(int32_t blockSize, SpTworkPOOL* pool);
    SpTtessCONTEXT(const SpTtessCONTEXT&) = delete;
    SpTtessCONTEXT& operator=(const SpTtessCONTEXT&) = delete;

    // With lock true the only allocation parallel tasks may call.
    SpTdispBDRYpt* newPoint(bool lock);
    // For callers that already hold the pool's data lock.
    SpTdispBDRYpt* newPointUnlocked();
    int32_t pointCount() const { return points.count; }
    int32_t capacity() const { return points.capacity; }
    int32_t blockSize() const { return points.blockSize; }
    // Only before the first point is handed out (points keep their block addressing); false after.
    bool setBlockSize(int32_t size);
    SpTdispBDRYpt* point(int32_t n) { return n >= 0 && n < points.count ? &points.slot(n) : nullptr; }
    SpTworkPOOL* pool() const { return workPool; }
    // For a context that outlives its pool: nothing reaches the pool once it is gone.
    void detachPool() { workPool = nullptr; }

    // The body's export accuracy: the setting, or one the build chose for the body's volume. Above
    // 0 the face grids take lines that make their cells follow the surface within it
    // (fitAccuracyGridLines), the edges the fewest points whose chords follow their curves within
    // it, and the triangles are refined to it.
    double gridAccuracy = 0.0;
    // What the triangles are refined to: the body's accuracy, else the setting (a face meshed
    // on its own, outside a body's build).
    double refinementAccuracy() const
    {
        return gridAccuracy > 0.0 ? gridAccuracy : tessellationSettings.tessellationAccuracy;
    }

private:
    SpTdispBDRYpt* takeShared();
    SpTdispBDRYpt* blockHolding(int32_t n);

    SpTblockPOOL<SpTdispBDRYpt> points;
    SpTworkPOOL* workPool;
    // Tells this context from any earlier one at the same address in a thread's block cache.
    const uint64_t serial;
};

// The grid cell (column, row) a grid point belongs to, from its line indexes and side bits;
// false, outputs untouched, for other kinds.
bool cellOf(const SpTdispBDRYpt& point, int32_t* column, int32_t* row);
// Whether the point's side bits face the cell; false for points that are not grid points.
bool sidesMatchCell(const SpTdispBDRYpt& point, int32_t column, int32_t row);
// The u (d = 0) or v (d = 1) parameter of the point's grid line; false when the index lies
// outside the sampling.
bool gridParam(const SpTdispBDRYpt& point, int d, const SpTmeshINFO& sampling, double* value);
// The uv of a grid point from its grid lines and position; false when an index is outside.
bool gridUv(const SpTdispBDRYpt& point, const SpTmeshINFO& sampling, double* uv);
// The 3-D position: grid points on their use's edge curve (the vertex of a vertex use), curve
// points on their edge's curve, vertex points at the vertex; false when the owner is missing.
bool getBoundaryNodePoint(const SpTdispBDRYpt& point, double* xyz);
bool usePoint(const SpTdispBDRYpt& point, double* xyz);
SpTdbLOOP* loopOf(const SpTdispBDRYpt& point);

// Services of the refinement; a null point answers null or 0.
SpTdbEDGE* boundaryPointEdge(const SpTdispBDRYpt* point);
SpTdbVERTEX* boundaryPointVertex(const SpTdispBDRYpt* point);
SpTdbEDGEuse* boundaryPointVertexUse(const SpTdispBDRYpt* point);
double boundaryPointEdgeParam(const SpTdispBDRYpt* point, SpTdbEDGE** edge);
inline bool isNullPoint(const SpTdispBDRYpt* point) { return point == nullptr; }
int compareEdgeParams(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b);
// Both points lie where the face meets one neighbour (on edges it shares with it, not a seam, or
// at a vertex where such an edge ends). A side joining them
// across the face is a chord the neighbour's mesh may take too (a plane's joins any two points of
// its outline), and the two meshes would then run it twice each way: a fold, or a sliver pinched
// to a line.
bool acrossOneMeeting(const SpTdispBDRYpt* p, const SpTdispBDRYpt* q, const SpTdbFACE* face);
// The ring from a to b strays from the line through their places A and B by more than a
// hundredth of their distance, or runs on past a few dozen points: a side from a to b cuts across
// the face. A side whose ring keeps to it runs along the outline past points the closing gives
// it (a vertex, points a hair off it). False for a point outside the ring, which cannot tell.
bool ringStraysFromSide(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b, const double* A, const double* B);
// The refinement kernels' same-point test: every pair of vertices counts as distinct.
inline int noCheck(const void*, const void*) { return 0; }

// Fills the topology's hooks that free an edge's display points and a use's grid points, and the
// samplings' fineness hooks with the document's values.
void connectTessellationHooks();
