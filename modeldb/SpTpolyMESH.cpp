// The indexed polygon mesh: walkers, queries, builders, edits and the checked stored form.
#include "modeldb/SpTpolyMESH.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "modeldb/NativeFile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The walkers' hash maps start with 8 buckets at load factor 1.
constexpr size_t kEdgeMapBuckets = 8;

// The builders call this before vertex(), which computes an address from the index without a range
// check.
bool inVertexRange(const SpTpolyMESH& mesh, int32_t i) { return i >= 0 && i < mesh.vertexCount(); }

// Position just past the -1 that closes the run starting at `start`.
int32_t runEnd(const SpTbasicARRAY<int32_t>& idx, int32_t start)
{
    // A last run without its -1 ends at idx.count, so the result is then count + 1. Callers must
    // therefore compare the position with the count before reading there.
    int32_t p = start;
    while (p < idx.count && idx.items[p] != -1) ++p;
    return p + 1;
}

// Every builder here adds its facet through this method, so the closing -1 and the reset of the
// cached count cannot be forgotten. The box is left alone because a run brings no new vertex.
void appendRun(SpTpolyMESH& mesh, const int32_t* run, int n)
{
    for (int i = 0; i < n; ++i) mesh.indices.append(run[i]);
    mesh.indices.append(-1);
    mesh.facetCount = -1;
}

// Marks the box as out of date while keeping its dimension; meshBoundingBox fills it again from
// the vertices. An edit that moves or drops vertices has to end with this, or the old extents
// would still be handed out.
void emptyBox(SpTpolyMESH& mesh) { SpTboxREC::initBox(&mesh.box, mesh.box.dimension); }

// Logs the reason and resets the mesh, so a caller that ignores the result finds no half-read
// arrays. Returning false lets readMeshNative leave in one statement.
bool failRead(SpTpolyMESH& mesh, const char* what)
{
    msgLog.appendErrorTag().appendNarrowText("A polygon's mesh is damaged: ").appendNarrowText(what).appendNarrowText(".");
    msgLog.endLine();
    mesh = SpTpolyMESH();
    return false;
}

template <class T>
bool readArray(SpTdbREADstream& in, SpTbasicARRAY<T>& array)
{
    SpTarrayHEADER header;
    // The header is checked against the element size before the array is touched. It has to be
    // applied before the bytes are read, since they go straight into the array's items.
    if (!readArrayHeader(in, header, sizeof(T))) return false;
    applyArrayHeader(array, header);
    return header.count == 0 || in.readBytes(array.items, size_t(header.count) * sizeof(T));
}

template <class T>
bool writeArray(SpTdbWRITEstream& out, const SpTbasicARRAY<T>& array)
{
    writeArrayHeader(out, arrayHeaderOf(array));
    // An empty array is stored as its header alone, and readArray likewise reads no bytes when the
    // count is 0.
    return array.count == 0 || out.writeBytes(array.items, size_t(array.count) * sizeof(T));
}

} // namespace

// ---- vector arrays ------------------------------------------------------------------------

int32_t addDistinctPoint(SpTvecARRAY& vectors, const double* point, double squaredTolerance)
{
    const int32_t n = vectors.vectorCount();
    // A linear search over all stored vectors, so filling a list this way costs quadratic time.
    // The comparison is strict: with a tolerance of 0 even an identical point is appended.
    for (int32_t i = 0; i < n; ++i)
        if (distanceSquared(vectors.vectorAt(i), point, vectors.width) < squaredTolerance) return -1;
    setVectorAt(vectors, point, n);
    return n;
}

void setVectorAt(SpTvecARRAY& vectors, const double* vector, int32_t index)
{
    const int32_t w = vectors.width;
    for (int32_t k = 0; k < w; ++k) vectors.values.storeAt(index * w + k, vector[k]);
}

// ---- construction ------------------------------------------------------------------------

SpTpolyMESH::SpTpolyMESH(int32_t n) : indices(n > 0 ? 4 * n : 1), coords(n > 0 ? 3 * n : 3) {}

SpTpolyMESH* makeBoxMesh(const double* a, const double* b)
{
    auto* mesh = new SpTpolyMESH;
    extendBoxByPoint(&mesh->box, a);
    extendBoxByPoint(&mesh->box, b);
    // Eight corners of three coordinates make 24 doubles, so one growth step covers the whole box.
    mesh->coords.growStep = 24;
    const double xs[2] = {a[0], b[0]}, ys[2] = {a[1], b[1]}, zs[2] = {a[2], b[2]};
    // Corners 0-3 round the a-z face, 4-7 round the b-z face, each from (x of a, y of a).
    const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int z = 0; z < 2; ++z)
        for (const auto& c : corner) {
            mesh->coords.append(xs[c[0]]);
            mesh->coords.append(ys[c[1]]);
            mesh->coords.append(zs[z]);
        }
    // The windings face outward when b is greater than a on every axis. For example 0, 4, 7, 3
    // lies on a's x side: its first side runs along +z and its second along +y, which gives a
    // normal towards -x.
    const int32_t quads[6][4] = {{0, 4, 7, 3}, {1, 2, 6, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    for (const auto& q : quads) appendRun(*mesh, q, 4);
    // Set after the loop because each appendRun puts the cached count back to -1.
    mesh->facetCount = 6;
    return mesh;
}

// ---- walkers ------------------------------------------------------------------------------

uint64_t makeOrderedPair(int32_t a, int32_t b)
{
    // Sorting gives both directions of a side the same key, so neighbouring facets that run along
    // an edge in opposite directions meet on it. For (7, 2) and (2, 7) alike, 2 goes into the
    // upper 32 bits and 7 into the lower. The casts to unsigned keep a sign from spreading into
    // the upper half.
    const uint32_t lo = uint32_t(std::min(a, b)), hi = uint32_t(std::max(a, b));
    return (uint64_t(lo) << 32) | hi;
}

SpTmeshEDGEiter::SpTmeshEDGEiter(const SpTpolyMESH* m) : edges(m), counts(kEdgeMapBuckets)
{
    counts.max_load_factor(1.0f);
    // Without this the facet walker would have ordinal -1, which nextFacetEdge takes for the end,
    // and no edge would be reported.
    startFacetEdges(edges);
}

SpTmeshEDGEpair::SpTmeshEDGEpair(const SpTpolyMESH* m) : first(m), second(m) {}

int32_t nextFacet(SpTfacetITER& walker)
{
    if (!walker.mesh) return -1;
    const SpTbasicARRAY<int32_t>& idx = walker.mesh->indices;
    // A start of -1 means not yet begun; otherwise the walker skips the current run and its -1.
    // With the indices 0 1 2 -1 2 1 3 4 -1 the starts are 0 and then 4.
    walker.start = walker.start == -1 ? 0 : runEnd(idx, walker.start);
    if (walker.start < idx.count) {
        ++walker.ordinal;
        return walker.start;
    }
    // Parking the start at the count makes further calls return -1 again instead of starting over;
    // the ordinal of -1 tells the side walker that no facet is current.
    walker.start = idx.count;
    walker.ordinal = -1;
    return -1;
}

void facetGeometry(const SpTfacetITER& walker, SpTfacetREC& record)
{
    const SpTpolyMESH& mesh = *walker.mesh;
    const int32_t* run = mesh.indices.items + walker.start;
    // The bound is tested first so that a triangle at the very end of the array is not read past.
    // The walker must stand on a facet, as nothing here checks its start.
    const bool quad = walker.start + 3 < mesh.indices.count && run[3] != -1;
    if (quad)
        initQuadFacet(record, mesh.vertex(run[0]), mesh.vertex(run[1]), mesh.vertex(run[2]), mesh.vertex(run[3]));
    else
        initTriangleFacet(record, mesh.vertex(run[0]), mesh.vertex(run[1]), mesh.vertex(run[2]));
}

SpTfacetREC* nextFacetGeometry(SpTfacetGEOMiter& walker)
{
    // The record lives in the walker and is overwritten by the next call, so a caller who needs a
    // facet for longer must copy it.
    if (nextFacet(walker) < 0) return nullptr;
    facetGeometry(walker, walker.record);
    return &walker.record;
}

bool meshFacetByNumber(const SpTpolyMESH& mesh, int32_t n, SpTfacetREC& record)
{
    if (n < 0) return false;
    // Runs take four or five slots, so the position of facet n cannot be computed and the runs are
    // walked from the first. For a loop over all facets a walker is cheaper than repeated calls by
    // number.
    SpTfacetITER walker(&mesh);
    while (nextFacet(walker) >= 0)
        if (walker.ordinal == n) {
            facetGeometry(walker, record);
            return true;
        }
    return false;
}

void startFacetEdges(SpTfacetEDGEiter& walker)
{
    walker.facets.start = -1;
    walker.facets.ordinal = -1;
    nextFacet(walker.facets);
    // nextFacetEdge advances the corner before using it, so -1 makes the first side start at
    // corner 0.
    walker.corner = -1;
}

const double* nextFacetEdge(SpTfacetEDGEiter& walker, const double** end)
{
    SpTfacetITER& f = walker.facets;
    if (f.ordinal < 0) return nullptr;
    const SpTbasicARRAY<int32_t>& idx = f.mesh->indices;
    ++walker.corner;
    // The corner has passed the last index of the run, so the walk goes on with corner 0 of the
    // next facet.
    if (f.start + walker.corner >= idx.count || idx.items[f.start + walker.corner] == -1) {
        if (nextFacet(f) < 0) return nullptr;
        walker.corner = 0;
    }
    const int32_t at = f.start + walker.corner;
    walker.startVertex = idx.items[at];
    // The side from the last corner closes the facet back to its first: the run 4 5 6 -1 gives the
    // sides 4-5, 5-6 and 6-4.
    const bool last = at + 1 >= idx.count || idx.items[at + 1] == -1;
    walker.endVertex = last ? idx.items[f.start] : idx.items[at + 1];
    *end = f.mesh->vertex(walker.endVertex);
    return f.mesh->vertex(walker.startVertex);
}

const double* nextUnvisitedEdge(SpTmeshEDGEiter& walker, const double** end)
{
    for (;;) {
        const double* start = nextFacetEdge(walker.edges, end);
        if (!start) return nullptr;
        const uint64_t key = makeOrderedPair(walker.edges.startVertex, walker.edges.endVertex);
        // The first meeting stores a count of 1 and is reported; later ones only raise the count.
        // A count is therefore final only once the walker has reached its end, which is why
        // findMeshEdgeKey uses a second walker.
        auto [it, fresh] = walker.counts.try_emplace(key, 1);
        if (!fresh) {
            ++it->second;
            continue;
        }
        walker.key = key;
        return start;
    }
}

const double* findMeshEdgeKey(SpTmeshEDGEpair& pair, const double** end, int32_t* useCount)
{
    // On the first call the second walker runs through the whole mesh, so that the use counts are
    // complete before the first edge is reported. The mesh must not change until the pair has
    // finished.
    if (!pair.counted) {
        const double* ignored = nullptr;
        while (nextUnvisitedEdge(pair.second, &ignored)) {
        }
        pair.counted = true;
    }
    const double* start = nextUnvisitedEdge(pair.first, end);
    if (!start) return nullptr;
    const auto it = pair.second.counts.find(pair.first.key);
    *useCount = it == pair.second.counts.end() ? 1 : it->second;
    return start;
}

// ---- queries ------------------------------------------------------------------------------

int32_t facetCount(SpTpolyMESH& mesh)
{
    // The cached number is trusted until something sets it to -1, so code that adds or removes
    // runs directly in the indices must reset it.
    if (mesh.facetCount >= 0) return mesh.facetCount;
    SpTfacetITER walker(&mesh);
    int32_t n = 0;
    while (nextFacet(walker) >= 0) ++n;
    mesh.facetCount = n;
    return n;
}

int32_t countOpenEdges(const SpTpolyMESH& mesh)
{
    SpTmeshEDGEpair pair(&mesh);
    const double* end = nullptr;
    int32_t uses = 0, open = 0;
    // Only edges with a single use count as open here. An edge shared by three facets is not
    // counted, though meshHasOpenEdges returns true for it.
    while (findMeshEdgeKey(pair, &end, &uses))
        if (uses == 1) ++open;
    return open;
}

bool meshHasOpenEdges(const SpTpolyMESH& mesh)
{
    SpTmeshEDGEpair pair(&mesh);
    const double* end = nullptr;
    int32_t uses = 0;
    while (findMeshEdgeKey(pair, &end, &uses))
        if (uses != 2) return true;
    return false;
}

double shortestEdgeSquared(const SpTpolyMESH& mesh)
{
    SpTfacetEDGEiter walker(&mesh);
    startFacetEdges(walker);
    // This value is returned unchanged for a mesh without facets. Shared edges are measured once
    // per facet, which does not affect the minimum.
    double best = DBL_MAX;
    const double* end = nullptr;
    while (const double* start = nextFacetEdge(walker, &end)) best = std::min(best, distanceSquared(start, end, 3));
    return best;
}

int meshFacetNormal(const SpTpolyMESH& mesh, int32_t start, double* normal)
{
    // The fourth corner of a quad has no influence, so for a quad that is not flat this is the
    // normal of its first three corners only.
    const int32_t* run = mesh.indices.items + start;
    const double *c0 = mesh.vertex(run[0]), *c1 = mesh.vertex(run[1]), *c2 = mesh.vertex(run[2]);
    double a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = c1[i] - c0[i];
        b[i] = c2[i] - c1[i];
    }
    crossProduct(normal, a, b);
    return normalizeVector(normal, normal, 3);
}

SpTboxREC* meshBoundingBox(SpTpolyMESH& mesh)
{
    // The box is computed only when empty and covers all vertices, including those no facet uses.
    // Coordinates changed directly do not show here until the box is emptied.
    if (mesh.box.isEmpty())
        for (int32_t i = 0; i < mesh.vertexCount(); ++i) extendBoxByPoint(&mesh.box, mesh.vertex(i));
    return &mesh.box;
}

void intersectLineMesh(const SpTpolyMESH& mesh, const double* point, const double* direction, SpTvecARRAY& hits)
{
    const double e = toleranceSettings.computationalAccuracy;
    SpTfacetGEOMiter walker(&mesh);
    while (const SpTfacetREC* f = nextFacetGeometry(walker)) {
        // Skips facets nearly parallel to the line. The product grows with the length of the
        // direction, so that length affects which facets are skipped. Facets without a normal go
        // on to the intersection.
        if (facetHasNormal(*f) && std::fabs(dotProduct(f->normal, direction, 3)) < e) continue;
        double hit[3];
        // A line through a shared side or corner hits several facets at one place; the squared
        // accuracy matches the squared distances compared in addDistinctPoint, so the point is
        // kept once. Points already in the list on entry count as well.
        if (intersectLineFacet(*f, point, direction, hit) < e) addDistinctPoint(hits, hit, e * e);
    }
}

// ---- building -----------------------------------------------------------------------------

void addMeshTriangle(SpTpolyMESH& mesh, int32_t a, int32_t b, int32_t c)
{
    if (!inVertexRange(mesh, a) || !inVertexRange(mesh, b) || !inVertexRange(mesh, c)) return;
    SpTfacetREC f;
    initTriangleFacet(f, mesh.vertex(a), mesh.vertex(b), mesh.vertex(c));
    if (!facetHasNormal(f)) return;
    const int32_t run[3] = {a, b, c};
    appendRun(mesh, run, 3);
}

void addMeshQuad(SpTpolyMESH& mesh, int32_t a, int32_t b, int32_t c, int32_t d, const double* normal)
{
    if (!inVertexRange(mesh, a) || !inVertexRange(mesh, b) || !inVertexRange(mesh, c) || !inVertexRange(mesh, d))
        return;
    SpTfacetREC f;
    initQuadFacet(f, mesh.vertex(a), mesh.vertex(b), mesh.vertex(c), mesh.vertex(d));
    // The normal is the reference that checkFacet compares the corners with; the absent mark says
    // that there is none.
    if (normal)
        std::memcpy(f.normal, normal, sizeof f.normal);
    else
        f.normal[0] = kFacetAbsent;
    // Coincidence at 1000 x the computational accuracy: vertices of face sets are rounded text.
    const SpTtolREC tol{kTolAbsolute, 1000.0 * toleranceSettings.computationalAccuracy};
    int removed = -1;
    bool reversed = false;
    if (!checkFacet(f, tol, &removed, &reversed)) return;
    int32_t run[4] = {a, b, c, d};
    int n = 4;
    if (removed >= 0) {
        // Closes the gap left by the dropped corner: with corner 1 removed, a b c d becomes a c d.
        // This comes before the reversal, which must turn only the corners that remain.
        std::copy(run + removed + 1, run + 4, run + removed);
        n = 3;
    }
    if (reversed) std::reverse(run, run + n);
    appendRun(mesh, run, n);
}

bool collapseFacetIndices(int32_t* slots)
{
    int pairs = 0, later = -1;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (slots[i] == slots[j]) {
                ++pairs;
                later = j;
            }
    // Three equal indices give three pairs and two separate repeats give two, and both leave fewer
    // than three distinct corners. A triangle with one repeat fails too, as it has no fourth index
    // to fill the slot. For 5 6 5 7 the later slot is 2, and the result is 5 6 7 -1.
    if (pairs == 0) return true;
    if (pairs != 1 || slots[3] == -1) return false;
    slots[later] = slots[3];
    slots[3] = -1;
    return true;
}

// ---- edits --------------------------------------------------------------------------------

void removeUnusedVertices(SpTpolyMESH& mesh, SpTvecARRAY* parallel)
{
    SpTbasicARRAY<int32_t>& idx = mesh.indices;
    int32_t h = 0;
    // One more than the highest index in use; the closing -1 entries contribute 0. Without facets
    // it stays 0, so nothing counts as unused and all vertices are kept.
    for (int32_t i = 0; i < idx.count; ++i) h = std::max(h, idx.items[i] + 1);
    std::vector<uint32_t> used((size_t(h) + 31) / 32, 0u);
    for (int32_t i = 0; i < idx.count; ++i)
        if (idx.items[i] >= 0) used[size_t(idx.items[i]) / 32] |= 1u << (idx.items[i] % 32);
    // below[v]: unused vertices before v, for every v below h.
    std::vector<int32_t> below(size_t(h) + 1, 0);
    for (int32_t v = 0; v < h; ++v) below[size_t(v) + 1] = below[size_t(v)] + ((used[size_t(v) / 32] >> (v % 32)) & 1u ? 0 : 1);
    // Example: with six vertices of which 0, 2 and 3 are used, h is 4 and below is 0 0 1 1 1.
    // Indices 2 and 3 become 1 and 2, and vertices 4 and 5, beyond h, are kept and move down to 3
    // and 4.
    const int32_t unused = below[size_t(h)];
    if (unused == 0) return;
    for (int32_t i = 0; i < idx.count; ++i)
        if (idx.items[i] >= 0) idx.items[i] -= below[size_t(idx.items[i])];
    const int32_t n = mesh.vertexCount(), s = mesh.stride;
    const int32_t w = parallel ? parallel->width : 0;
    // Ascending order matters: each vertex moves down to a place whose old content has already
    // been moved or dropped.
    for (int32_t v = 0; v < n; ++v) {
        const int32_t shift = below[size_t(std::min(v, h))];
        const bool dropped = v < h && !((used[size_t(v) / 32] >> (v % 32)) & 1u);
        if (dropped || shift == 0) continue;
        std::memmove(mesh.coords.items + int64_t(v - shift) * s, mesh.coords.items + int64_t(v) * s, sizeof(double) * s);
        if (parallel && int64_t(v + 1) * w <= parallel->values.count)
            std::memmove(parallel->values.items + int64_t(v - shift) * w, parallel->values.items + int64_t(v) * w,
                         sizeof(double) * w);
    }
    mesh.coords.count -= unused * s;
    if (parallel) parallel->values.count = std::max(0, parallel->values.count - unused * w);
    emptyBox(mesh);
}

void reverseMeshFacets(SpTpolyMESH& mesh)
{
    SpTbasicARRAY<int32_t>& idx = mesh.indices;
    for (int32_t start = 0; start < idx.count;) {
        const int32_t end = runEnd(idx, start);
        // Only the indices before the -1 are turned, so 0 1 2 -1 becomes 2 1 0 -1. The runs keep
        // their lengths and places, and the cached count and box stay valid.
        std::reverse(idx.items + start, idx.items + std::min(end - 1, idx.count));
        start = end;
    }
}

void transformMesh(SpTpolyMESH& mesh, const SpTviewMATRIX& matrix)
{
    matrix.transformPoints(mesh.coords.items, mesh.vertexCount(), 3, true, true);
    emptyBox(mesh);
}

void moveMeshInto(SpTpolyMESH& mesh, SpTpolyMESH& target)
{
    // Moving a mesh into itself would otherwise end with its own box and count being reset below.
    if (&mesh == &target) return;
    target.box = mesh.box;
    target.facetCount = mesh.facetCount;
    target.indices = std::move(mesh.indices);
    target.coords = std::move(mesh.coords);
    target.stride = mesh.stride;
    SpTboxREC::initBox(&mesh.box, 3);
    mesh.facetCount = -1;
}

bool meshIndicesValid(const SpTpolyMESH& mesh)
{
    const SpTbasicARRAY<int32_t>& idx = mesh.indices;
    const int32_t vertices = mesh.vertexCount();
    int32_t run = 0;
    for (int32_t i = 0; i < idx.count; ++i) {
        const int32_t k = idx.items[i];
        if (k == -1) {
            // Also catches an empty run, that is, two -1 in a row or one at the very start.
            if (run < 3) return false;
            run = 0;
        } else if (k < 0 || k >= vertices || ++run > 4) {
            return false;
        }
    }
    // Indices after the last -1 leave an unclosed run, which is rejected; an empty index array is
    // valid.
    return run == 0;
}

// ---- stored form --------------------------------------------------------------------------

bool writeMeshNative(const SpTpolyMESH& mesh, SpTdbWRITEstream& out)
{
    // The index array goes first and readMeshNative relies on that order. The box, facet count and
    // stride are not written.
    return writeArray(out, mesh.indices) && writeArray(out, mesh.coords);
}

bool readMeshNative(SpTpolyMESH& mesh, SpTdbREADstream& in)
{
    // Starting from a fresh mesh gives the stride its default of 3 and leaves the box and facet
    // count to be computed on demand.
    mesh = SpTpolyMESH();
    if (!readArray(in, mesh.indices)) return failRead(mesh, "bad index array");
    if (!readArray(in, mesh.coords)) return failRead(mesh, "bad vertex array");
    if (mesh.coords.count % mesh.stride != 0) return failRead(mesh, "a vertex without all its coordinates");
    // This comes last because the index range depends on the number of vertices read. The walkers
    // use the indices without checking them, so a mesh must pass here before it is used.
    if (!meshIndicesValid(mesh)) return failRead(mesh, "facet indices out of range or runs not of 3 or 4");
    return true;
}
