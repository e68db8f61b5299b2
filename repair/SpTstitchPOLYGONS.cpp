// Polygon stitching through the tessellation's vertex grid and facet cleaner.
#include "repair/SpTstitchPOLYGONS.h"

#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTfacetLIST.h"
#include "tessellation/MeshPolygons.h"
#include "tessellation/SpTvtxGRID.h"

#include "foundation/VectorMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace {

double largestAbsCoordinate(const SpTboxREC& box)
{
    if (box.isEmpty()) return 0.0;
    double m = 0.0;
    for (int i = 0; i < box.dimension; ++i) m = std::max({m, std::fabs(box.minCorner[i]), std::fabs(box.maxRef[i])});
    return m;
}

// Calls visit(corners) with each triangle of a packed list widened as its full record would hold
// it, without building those records (normals and all) for millions of facets.
template <class F>
void forEachPackedTriangle(const SpTfacetLIST& list, F&& visit)
{
    for (int32_t n = 0; n < list.facetCount; ++n) {
        const SpTpackedFACET& p = *packedFacetSlot(list, n);
        double wide[3][3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) wide[k][j] = double(p.corner[k][j]);
        visit(wide);
    }
}

double listShortestEdgeSquared(const SpTfacetLIST& list)
{
    if (!list.packed) return shortestFacetListEdgeSquared(list);
    double best = DBL_MAX;
    forEachPackedTriangle(list, [&](const double(&c)[3][3]) {
        for (int k = 0; k < 3; ++k) best = std::min(best, distanceSquared(c[k], c[(k + 1) % 3], 3));
    });
    return best;
}

double polygonEdgeMeasure(SpTdbPOLYGON& polygon)
{
    if (polygon.holdsIndexedMesh()) return shortestEdgeSquared(polygon.mesh);
    SpTfacetLIST& list = polygon.facets;
    // Coordinates closer than the list's precision are the same point to it: no edge is shorter.
    const double floor = largestAbsCoordinate(*polygonMeshWithBox(list)) * list.tolerance.value;
    return std::max(listShortestEdgeSquared(list), floor * floor);
}

// A facet-list edge by the exact bits of its two ends, the smaller end first.
struct PointKey {
    double p[3];
    bool operator<(const PointKey& o) const { return std::memcmp(p, o.p, sizeof p) < 0; }
};

int32_t facetListOpenEdges(const SpTfacetLIST& list)
{
    std::map<std::pair<PointKey, PointKey>, int32_t> uses;
    for (int32_t n = 0; n < list.facetCount; ++n) {
        const SpTfacetREC f = list.facetAt(n);
        const int k = facetCornerCount(f);
        for (int c = 0; c < k; ++c) {
            PointKey a, b;
            std::memcpy(a.p, f.corner[c], sizeof a.p);
            std::memcpy(b.p, f.corner[(c + 1) % k], sizeof b.p);
            if (b < a) std::swap(a, b);
            ++uses[{a, b}];
        }
    }
    int32_t open = 0;
    for (const auto& [edge, count] : uses) open += count == 1;
    return open;
}

int32_t polygonOpenEdges(SpTdbPOLYGON& polygon)
{
    return polygon.holdsIndexedMesh() ? countOpenEdges(polygon.mesh) : facetListOpenEdges(polygon.facets);
}

// The box and vertex count of all the polygons, which size the grid, and the merged mesh's index
// slots.
struct StitchExtent {
    SpTboxREC box;
    int64_t vertices = 0;
    // At most the index slots the merged mesh's runs take: four corners and the end mark a facet.
    int64_t indexSlots = 0;
};

void widenByPolygon(StitchExtent& extent, SpTdbPOLYGON& polygon)
{
    if (polygon.holdsIndexedMesh()) {
        extendBoxByBox(&extent.box, meshBoundingBox(polygon.mesh));
        extent.vertices += polygon.mesh.vertexCount();
        extent.indexSlots += polygon.mesh.indices.count + 1;
        return;
    }
    extendBoxByBox(&extent.box, polygonMeshWithBox(polygon.facets));
    extent.vertices += polygon.facets.packed ? 3 * int64_t(polygon.facets.facetCount) : facetListVertexCount(polygon.facets);
    // A packed list holds triangles only.
    extent.indexSlots += int64_t(polygon.facets.packed ? 4 : 5) * polygon.facets.facetCount;
}

void copyPackedFacetsThroughGrid(const SpTfacetLIST& list, SpTvtxGRID& grid, SpTpolyMESH& target)
{
    forEachPackedTriangle(list, [&](const double(&c)[3][3]) {
        const double* corners[3] = {c[0], c[1], c[2]};
        if (appendFacetThroughGrid(grid, corners, 3, target.indices)) ++target.facetCount;
    });
}

void copyListFacetsThroughGrid(const SpTfacetLIST& list, SpTvtxGRID& grid, SpTpolyMESH& target)
{
    if (list.packed) return copyPackedFacetsThroughGrid(list, grid, target);
    for (int32_t n = 0; n < list.facetCount; ++n) {
        const SpTfacetREC f = list.facetAt(n);
        const double* corners[4] = {nullptr, nullptr, nullptr, nullptr};
        int k = 0;
        // An absent x ends the facet.
        for (; k < 4 && f.corner[k][0] != kFacetAbsent; ++k) corners[k] = f.corner[k];
        if (appendFacetThroughGrid(grid, corners, k, target.indices)) ++target.facetCount;
    }
}

// Calls visit(a, b) for every facet side of the mesh, corner to next corner around each run.
template <class F>
void forEachSide(const SpTpolyMESH& mesh, F&& visit)
{
    const int32_t* idx = mesh.indices.items;
    int32_t start = 0;
    for (int32_t i = 0; i <= mesh.indices.count; ++i) {
        if (i < mesh.indices.count && idx[i] != -1) continue;
        for (int32_t k = start; k < i; ++k) visit(idx[k], idx[k + 1 < i ? k + 1 : start]);
        start = i + 1;
    }
}

// The number of edges used exactly once, and whether any is used more than twice. The sides are
// bucketed by their smaller vertex (a counting sort, linear in the sides), so equal sides meet in
// a bucket of a few.
int32_t countSingleUseEdges(const SpTpolyMESH& mesh, bool* overused)
{
    if (overused) *overused = false;
    int32_t highest = -1;
    forEachSide(mesh, [&](int32_t a, int32_t b) { highest = std::max({highest, a, b}); });
    const size_t vertices = size_t(highest + 1);
    SpTbulkVECTOR<int32_t> start;
    start.assign(vertices + 2, 0);
    size_t sides = 0;
    forEachSide(mesh, [&](int32_t a, int32_t b) {
        ++start[size_t(std::min(a, b)) + 2];
        ++sides;
    });
    for (size_t v = 2; v < start.size(); ++v) start[v] += start[v - 1];
    // Every slot is written below.
    SpTbulkVECTOR<int32_t> larger;
    larger.resizeUnfilled(sides);
    forEachSide(mesh, [&](int32_t a, int32_t b) { larger[size_t(start[size_t(std::min(a, b)) + 1]++)] = std::max(a, b); });
    int32_t single = 0;
    for (size_t v = 0; v < vertices; ++v) {
        int32_t* first = larger.data() + start[v];
        int32_t* last = larger.data() + start[v + 1];
        std::sort(first, last);
        for (int32_t* i = first; i < last;) {
            int32_t* j = i + 1;
            while (j < last && *j == *i) ++j;
            single += j - i == 1;
            if (overused && j - i > 2) *overused = true;
            i = j;
        }
    }
    return single;
}

void emptyMesh(SpTpolyMESH& mesh)
{
    mesh = SpTpolyMESH();
}

} // namespace

void initPolygonStitch(SpTstitchPOLYGONS& record, const std::vector<SpTdbPOLYGON*>& polygons, const SpTdrawPATH* path)
{
    record.polygons = SpTrefARRAY<SpTdbPOLYGON>(1);
    emptyMesh(record.merged);
    record.mergedOpenEdges = 0;
    record.path = path;
    for (SpTdbPOLYGON* polygon : polygons)
        if (polygon) record.polygons.append(polygon);
}

double defaultPolygonTolerance(const SpTstitchPOLYGONS& record)
{
    double smallest = -1.0;
    for (int32_t i = 0; i < record.polygons.count; ++i) {
        const double m = polygonEdgeMeasure(*record.polygons.items[i]);
        if (smallest < 0.0 || m < smallest) smallest = m;
    }
    return smallest > 0.0 ? 0.1 * std::sqrt(smallest) : 0.0;
}

int32_t countOpenPolygonEdges(const SpTstitchPOLYGONS& record)
{
    if (record.merged.indices.count > 2) return record.mergedOpenEdges;
    int32_t open = 0;
    for (int32_t i = 0; i < record.polygons.count; ++i) open += polygonOpenEdges(*record.polygons.items[i]);
    return open;
}

bool stitchPolygons(SpTstitchPOLYGONS& record, double t)
{
    emptyMesh(record.merged);
    record.mergedOpenEdges = 0;
    StitchExtent extent;
    for (int32_t i = 0; i < record.polygons.count; ++i) widenByPolygon(extent, *record.polygons.items[i]);
    const SpTtolREC tol{kTolAbsolute, t};
    SpTvtxGRID grid;
    initVertexGrid(grid, extent.box, int32_t(std::min<int64_t>(extent.vertices, INT32_MAX)), &tol);
    SpTpolyMESH& merged = record.merged;
    merged.facetCount = 0;
    // One allocation for the index runs, not cleared first: the runs are written into it once.
    reserveUnwritten(merged.indices, int32_t(std::clamp<int64_t>(extent.indexSlots + 8, 1, INT32_MAX)));
    for (int32_t i = 0; i < record.polygons.count; ++i) {
        SpTdbPOLYGON& polygon = *record.polygons.items[i];
        if (polygon.holdsIndexedMesh())
            copyFacetsThroughGrid(polygon.mesh, grid, merged);
        else
            copyListFacetsThroughGrid(polygon.facets, grid, merged);
    }
    keepWrittenSlots(merged.indices);
    takeGridVertices(grid, merged.coords);
    removeUnusedVertices(merged, nullptr);
    SpTboxREC::initBox(&merged.box, 3);
    bool overused = false;
    record.mergedOpenEdges = countSingleUseEdges(merged, &overused);
    return !overused;
}

void applyPolygonStitch(SpTstitchPOLYGONS& record)
{
    if (record.merged.indices.count < 3 || record.polygons.count == 0) return;
    SpTpolyMESH copy(record.merged);
    record.polygons.items[0]->setIndexedMesh(copy);
    record.polygons.items[0]->resetBox();
    SpTrefLIST<SpTdbTOPent>* owner = nullptr;
    if (record.path && !record.path->empty()) owner = record.path->at(record.path->length() - 1)->definitionMembers();
    for (int32_t i = 1; i < record.polygons.count; ++i) {
        SpTdbPOLYGON* polygon = record.polygons.items[i];
        if (polygon == record.polygons.items[0]) continue;
        if (owner) owner->remove(polygon);
        if (polygon->ownerModel && polygon->isRegisteredInModel()) polygon->ownerModel->removeEntity(polygon);
    }
}
