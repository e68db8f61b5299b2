// Export meshes: the builder's appends, its finish, and facet lists as indexed meshes.
#include "tessellation/MeshExport.h"

#include "foundation/SpTprogressMETER.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTfacetLIST.h"

#include <algorithm>
#include <utility>

namespace {

// Collects facets as runs of vertex indices, each run ended by -1, and turns them into an indexed
// mesh. Corners pass through a vertex grid that merges close points, so the builder's route and
// the facet list's end alike: the grid's vertices go to the mesh first, and only then can the ones
// no run uses be removed.
void appendTriangle(SpTbasicARRAY<int32_t>& indices, int32_t a, int32_t b, int32_t c)
{
    indices.append(a);
    indices.append(b);
    indices.append(c);
    indices.append(-1);
}

} // namespace

void builderAddTriangle(SpTmeshBUILDER& builder, int32_t a, int32_t b, int32_t c)
{
    if (a == b || b == c || a == c) return;
    appendTriangle(builder.indices, a, b, c);
}

void builderAddQuad(SpTmeshBUILDER& builder, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (a == c || b == d) return;
    const int32_t corner[4] = {a, b, c, d};
    int drop = -1, drops = 0;
    // With a != c and b != d only neighbours can still be equal. Corners 5, 5, 7, 9 lose the first
    // and leave the triangle 5, 7, 9; corners 5, 5, 7, 7 would lose two and add nothing.
    for (int k = 0; k < 4; ++k)
        if (corner[k] == corner[(k + 1) % 4]) {
            drop = k;
            ++drops;
        }
    if (drops > 1) return;
    for (int k = 0; k < 4; ++k)
        if (k != drop) builder.indices.append(corner[k]);
    builder.indices.append(-1);
}

void finishMeshFromGrid(SpTpolyMESH& mesh, SpTmeshBUILDER& builder)
{
    mesh.indices = std::move(builder.indices);
    // A moved-from array has no state to rely on, so the builder gets a fresh empty one.
    builder.indices = SpTbasicARRAY<int32_t>(1);
    takeGridVertices(builder.grid, mesh.coords);
    SpTvecARRAY* normals = builder.normals && builder.normals->values.count > 0 ? builder.normals : nullptr;
    removeUnusedVertices(mesh, normals);
}

void facetListToMesh(SpTpolyMESH& mesh, const SpTfacetLIST& list)
{
    mesh = SpTpolyMESH();
    mesh.indices.growStep = std::max(1, 4 * list.facetCount + 8);
    if (list.facetCount == 0) return;
    SpTboxREC box(3);
    facetListBox(list, &box);
    SpTvtxGRID grid;
    initVertexGrid(grid, box, int32_t(3.2 * list.facetCount), &list.tolerance);
    mesh.facetCount = 0;
    for (int32_t n = 0; n < list.facetCount; ++n) {
        progressMeter.advance(1.0);
        const SpTfacetREC f = list.facetAt(n);
        const double* corners[4] = {f.corner[0], f.corner[1], f.corner[2], f.corner[3]};
        if (appendFacetThroughGrid(grid, corners, facetCornerCount(f), mesh.indices)) ++mesh.facetCount;
    }
    takeGridVertices(grid, mesh.coords);
    removeUnusedVertices(mesh, nullptr);
}
