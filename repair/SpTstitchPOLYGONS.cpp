// Polygon stitching through the tessellation's vertex grid and facet cleaner.
#include "repair/SpTstitchPOLYGONS.h"

#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/SpTfacetLIST.h"
#include "tessellation/MeshPolygons.h"
#include "tessellation/SpTvtxGRID.h"

#include <algorithm>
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

double polygonEdgeMeasure(SpTdbPOLYGON& polygon)
{
    if (polygon.holdsIndexedMesh()) return shortestEdgeSquared(polygon.mesh);
    const SpTfacetLIST& list = polygon.facets;
    SpTboxREC box;
    facetListBox(list, &box);
    // Coordinates closer than the list's precision are the same point to it: no edge is shorter.
    const double floor = largestAbsCoordinate(box) * list.tolerance.value;
    return std::max(shortestFacetListEdgeSquared(list), floor * floor);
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

void widenByPolygon(SpTboxREC& box, int64_t& vertices, SpTdbPOLYGON& polygon)
{
    if (polygon.holdsIndexedMesh()) {
        extendBoxByBox(&box, meshBoundingBox(polygon.mesh));
        vertices += polygon.mesh.vertexCount();
        return;
    }
    SpTboxREC listBox;
    facetListBox(polygon.facets, &listBox);
    extendBoxByBox(&box, &listBox);
    vertices += facetListVertexCount(polygon.facets);
}

void copyListFacetsThroughGrid(const SpTfacetLIST& list, SpTvtxGRID& grid, SpTpolyMESH& target)
{
    for (int32_t n = 0; n < list.facetCount; ++n) {
        const SpTfacetREC f = list.facetAt(n);
        const double* corners[4] = {nullptr, nullptr, nullptr, nullptr};
        int k = 0;
        // An absent x ends the facet.
        for (; k < 4 && f.corner[k][0] != kFacetAbsent; ++k) corners[k] = f.corner[k];
        if (appendFacetThroughGrid(grid, corners, k, target.indices)) ++target.facetCount;
    }
}

// Every facet side of the mesh as its (smaller, larger) vertex pair, sorted: equal keys are one
// edge's uses. Sorting a flat array is several times quicker than hashing millions of edges.
std::vector<uint64_t> sortedSideKeys(const SpTpolyMESH& mesh)
{
    std::vector<uint64_t> keys;
    keys.reserve(size_t(std::max(mesh.indices.count, 0)));
    const int32_t* idx = mesh.indices.items;
    int32_t start = 0;
    for (int32_t i = 0; i <= mesh.indices.count; ++i) {
        if (i < mesh.indices.count && idx[i] != -1) continue;
        for (int32_t k = start; k < i; ++k) keys.push_back(makeOrderedPair(idx[k], idx[k + 1 < i ? k + 1 : start]));
        start = i + 1;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The number of edges used exactly once, and whether any is used more than twice.
int32_t countSingleUseEdges(const SpTpolyMESH& mesh, bool* overused)
{
    const std::vector<uint64_t> keys = sortedSideKeys(mesh);
    int32_t single = 0;
    if (overused) *overused = false;
    for (size_t i = 0; i < keys.size();) {
        size_t j = i + 1;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        single += j - i == 1;
        if (overused && j - i > 2) *overused = true;
        i = j;
    }
    return single;
}

bool everyEdgeAtMostTwice(const SpTpolyMESH& mesh)
{
    bool overused = false;
    countSingleUseEdges(mesh, &overused);
    return !overused;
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
    if (record.merged.indices.count > 2) return countSingleUseEdges(record.merged, nullptr);
    int32_t open = 0;
    for (int32_t i = 0; i < record.polygons.count; ++i) open += polygonOpenEdges(*record.polygons.items[i]);
    return open;
}

bool stitchPolygons(SpTstitchPOLYGONS& record, double t)
{
    emptyMesh(record.merged);
    SpTboxREC box;
    int64_t vertices = 0;
    for (int32_t i = 0; i < record.polygons.count; ++i) widenByPolygon(box, vertices, *record.polygons.items[i]);
    const SpTtolREC tol{kTolAbsolute, t};
    SpTvtxGRID grid;
    initVertexGrid(grid, box, int32_t(std::min<int64_t>(vertices, INT32_MAX)), &tol);
    SpTpolyMESH& merged = record.merged;
    merged.facetCount = 0;
    for (int32_t i = 0; i < record.polygons.count; ++i) {
        SpTdbPOLYGON& polygon = *record.polygons.items[i];
        if (polygon.holdsIndexedMesh())
            copyFacetsThroughGrid(polygon.mesh, grid, merged);
        else
            copyListFacetsThroughGrid(polygon.facets, grid, merged);
    }
    takeGridVertices(grid, merged.coords);
    removeUnusedVertices(merged, nullptr);
    SpTboxREC::initBox(&merged.box, 3);
    return everyEdgeAtMostTwice(merged);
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
