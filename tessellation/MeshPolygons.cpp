// Polygons split through the triangulation kernel, facets copied through a vertex grid, and the
// vertex-merged copy of an indexed mesh.
#include "tessellation/MeshPolygons.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTfacetREC.h"
#include "tessellation/SpTuvPOLYGONset.h"
#include "tessellation/SpTvtxGRID.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Splits polygons into convex pieces and rebuilds meshes with merged vertices. For a split, each
// corner becomes a record with its position in the polygon, is projected into a fitted plane and
// goes to the kernel with a pointer to its record; the pieces come back as those pointers and so
// as positions, which addMeshPolygon translates into mesh indices and fans out. The merged copy
// sends every facet through a vertex grid instead, and is given up if an edge ends with more than
// two facets.
struct InputRecord {
    double point[3];
    int32_t index;
};

// Same point in the projection plane: squared distance below (100 x the computational accuracy)^2;
// the later point replaces the kept one.
SpTsamePOINT samePlanePoint(const SpTuvVERTEX& previous, const SpTuvVERTEX& next, void*)
{
    // Squares are compared, which saves the root. The test is strict, so an accuracy of 0 merges
    // nothing, not even equal points.
    const double limit = 100.0 * toleranceSettings.computationalAccuracy;
    const double du = previous.uv[0] - next.uv[0], dv = previous.uv[1] - next.uv[1];
    return du * du + dv * dv < limit * limit ? SpTsamePOINT::sameReplace : SpTsamePOINT::distinct;
}

// The polygon's plane: Newell-style normal from corner 0, origin at the mean, x from the normal.
bool fitPlane(const std::vector<InputRecord>& in, double* origin, double* xAxis, double* yAxis)
{
    const size_t n = in.size();
    double N[3] = {0, 0, 0};
    const double* p0 = in[0].point;
    // Sums the cross products of the fan from corner 0. Triangles at a reflex corner count
    // negatively, so a concave polygon still gets the normal of its turning sense, and corners in
    // a row add nothing.
    for (size_t i = 2; i < n; ++i) {
        double a[3], b[3], c[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = in[i - 1].point[k] - p0[k];
            b[k] = in[i].point[k] - p0[k];
        }
        crossProduct(c, a, b);
        for (int k = 0; k < 3; ++k) N[k] += c[k];
    }
    origin[0] = origin[1] = origin[2] = 0.0;
    for (const InputRecord& r : in)
        for (int k = 0; k < 3; ++k) origin[k] += r.point[k] / double(n);
    if (normalizeVector(N, N, 3) != kVecOk) return false;
    if (perpendicularUnitVector(N, xAxis) != kVecOk) return false;
    // N x xAxis makes xAxis, yAxis, N right-handed: seen in the plane's coordinates the polygon
    // runs counter-clockwise, whichever way it faces in space.
    crossProduct(yAxis, N, xAxis);
    return true;
}

void addConvexFan(SpTpolyMESH& mesh, const int32_t* list, int32_t n)
{
    // Each quad takes two more steps along the outline from corner 0. Six corners give 0 1 2 3 and
    // 0 3 4 5; five give 0 1 2 3 and the last triangle 0 3 4. Callers pass at least three corners.
    for (int32_t m = 0; 2 * m + 3 <= n - 1; ++m) addMeshQuad(mesh, list[0], list[2 * m + 1], list[2 * m + 2], list[2 * m + 3], nullptr);
    if (n % 2 == 1) addMeshTriangle(mesh, list[0], list[n - 2], list[n - 1]);
}

} // namespace

bool decomposePlanarPolygon(const double* points, int32_t n, std::vector<std::vector<int32_t>>& pieces)
{
    pieces.clear();
    if (n < 3) return false;
    std::vector<InputRecord> records(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double* p = points + 3 * i;
        records[size_t(i)] = {{p[0], p[1], p[2]}, i};
    }
    double origin[3], x[3], y[3];
    if (!fitPlane(records, origin, x, y)) return false;
    auto kernel = std::make_unique<SpTuvPOLYGONset>();
    kernel->setSamePointTest(samePlanePoint, nullptr);
    kernel->reset();
    // The kernel keeps pointers into records, so the vector must not grow or go away before the
    // last piece is read.
    for (InputRecord& r : records) {
        double d[3] = {r.point[0] - origin[0], r.point[1] - origin[1], r.point[2] - origin[2]};
        kernel->addVertex(dotProduct(d, x, 3), dotProduct(d, y, 3), &r);
    }
    kernel->finishPolygon();
    while (kernel->nextUvPolygon()) {
        std::vector<int32_t> piece;
        // A vertex without a source stands for no input corner and has no position to report, so
        // it is left out of the piece.
        while (SpTuvVERTEX* v = kernel->nextUvPolygonVertex())
            if (v->source) piece.push_back(static_cast<const InputRecord*>(v->source)->index);
        if (piece.size() >= 3) pieces.push_back(std::move(piece));
    }
    return true;
}

void addMeshPolygon(SpTpolyMESH& mesh, const int32_t* list, int32_t n, bool convex)
{
    if (n <= 2) return;
    // One index out of range drops the whole polygon, before any vertex is read.
    for (int32_t i = 0; i < n; ++i)
        if (list[i] < 0 || list[i] >= mesh.vertexCount()) return;
    if (convex || n == 3) {
        addConvexFan(mesh, list, n);
        return;
    }
    std::vector<double> points(3 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) std::copy(mesh.vertex(list[i]), mesh.vertex(list[i]) + 3, points.begin() + 3 * i);
    std::vector<std::vector<int32_t>> pieces;
    // The result needs no test: on failure pieces is empty and the loop adds nothing.
    decomposePlanarPolygon(points.data(), n, pieces);
    for (std::vector<int32_t>& piece : pieces) {
        for (int32_t& corner : piece) corner = list[corner];
        addConvexFan(mesh, piece.data(), int32_t(piece.size()));
    }
}

void copyFacetsThroughGrid(const SpTpolyMESH& source, SpTvtxGRID& grid, SpTpolyMESH& target)
{
    SpTfacetITER walker(&source);
    const int32_t* idx = source.indices.items;
    while (nextFacet(walker) >= 0) {
        const double* corners[4] = {nullptr, nullptr, nullptr, nullptr};
        int n = 0;
        // A run ends at -1, after four corners or at the end of the array, so a last facet without
        // its -1 is still read whole.
        for (; n < 4 && walker.start + n < source.indices.count && idx[walker.start + n] != -1; ++n)
            corners[n] = source.vertex(idx[walker.start + n]);
        if (appendFacetThroughGrid(grid, corners, n, target.indices)) ++target.facetCount;
    }
}

SpTpolyMESH* mergedMeshCopy(SpTpolyMESH& mesh, double t)
{
    if (t <= 0.0) t = 0.1 * std::sqrt(shortestEdgeSquared(mesh));
    auto copy = std::make_unique<SpTpolyMESH>(facetCount(mesh));
    const SpTboxREC box = *meshBoundingBox(mesh);
    const SpTtolREC tol{kTolAbsolute, t};
    SpTvtxGRID grid;
    initVertexGrid(grid, box, mesh.vertexCount(), &tol);
    copy->facetCount = 0;
    copyFacetsThroughGrid(mesh, grid, *copy);
    takeGridVertices(grid, copy->coords);
    removeUnusedVertices(*copy, nullptr);
    SpTmeshEDGEpair pair(copy.get());
    const double* end = nullptr;
    int32_t uses = 0;
    // Merging can bring separate sheets together: two pairs of facets whose edges fall onto one
    // give it 4 uses. The early return frees the copy through its unique_ptr.
    while (findMeshEdgeKey(pair, &end, &uses))
        if (uses > 2) return nullptr;
    return copy.release();
}
