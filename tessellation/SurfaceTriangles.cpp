// Surface triangle lists over the sampling grid and surfaces as indexed export meshes.
#include "tessellation/SurfaceTriangles.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTpolyMESH.h"
#include "tessellation/SpTvtxGRID.h"
#include "tessellation/TessellationSettings.h"
#include "tessellation/TriangleRefinement.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Records of at most this many corners per block.
constexpr int32_t kMaxTriangleBlock = 3000;

struct GridCorners {
    const SpTmeshINFO* info;
    const double* points;
    const double* normals;
    int32_t nu;
};

// Appends one record for grid point (k, j). Points and normals lie row by row, nu to a row and
// three doubles each: with nu = 5, point (2, 3) is number 2 + 3 * 5 = 17 and starts at double 51.
// The u parameter depends on k alone and the v parameter on j alone.
void addCorner(SpTsrfTRIlist& list, const GridCorners& g, int32_t k, int32_t j, int32_t mark)
{
    SpTpatchVERTEX& r = *list.append();
    const size_t at = 3 * size_t(k + j * g.nu);
    std::memcpy(r.point, g.points + at, sizeof r.point);
    std::memcpy(r.normal, g.normals + at, sizeof r.normal);
    r.uv[0] = g.info->sampleParams[0][k];
    r.uv[1] = g.info->lineParams[1][j];
    r.side = mark;
}

} // namespace

// The result is never null: a surface without a usable grid gives an empty list. The grid
// triangles come first, and then each of them is refined in place in the same list, all drawing on
// one budget.
SpTsrfTRIlist* surfaceTriangleList(SpTgeomBSPLsrf* surface, double scale, SpTtolerances& tol)
{
    uint8_t reused = 0;
    SpTmeshINFO* info = getSurfaceMeshInfo(surface, &reused, scale);
    const int32_t nu = info ? info->sampleCount[0] : 0, nv = info ? info->lineCount[1] : 0;
    const int32_t gridPoints = info ? info->pointCount() : 0;
    auto list = std::make_unique<SpTsrfTRIlist>(std::clamp(3 * gridPoints, 1, kMaxTriangleBlock));
    // A null info has left both counts at 0, so the count tests end the condition before info is
    // dereferenced.
    if (nu < 2 || nv < 2 || !info->sampleParams[0] || !info->lineParams[1]) return list.release();
    bool collapsed[4] = {false, false, false, false};
    const SpTsrfBDRYstat* status = boundaryStatus(*surface, tol);
    if (status)
        for (int s = 0; s < 4; ++s) collapsed[s] = status->sideStatus[s] == kSideCollapsed;
    // The grid-line evaluation writes the grid twice, along v lines and then along u lines.
    const size_t evaluated = std::max(size_t(gridPoints), 2 * size_t(nu) * size_t(nv));
    // A grid of 4 by 3 points needs room for 24 evaluations, 72 doubles in each array, though the
    // triangles read just the first 12 points.
    std::vector<double> points(3 * evaluated), normals(3 * evaluated);
    surface->evalMeshGridLines(*info, points.data(), normals.data());
    const GridCorners g{info, points.data(), normals.data(), nu};
    for (int32_t j = 0; j + 1 < nv; ++j)
        for (int32_t k = 0; k + 1 < nu; ++k) {
            // Cell (k, j) spans columns k and k + 1 and rows j and j + 1, so the last row of cells
            // is nv - 2 and the last column nu - 2.
            const bool lastRow = j == nv - 2, lastColumn = k == nu - 2;
            // The cell is cut from (k + 1, j) to (k, j + 1). This half has an edge on side 0 in
            // the first row and on side 3 in the first column; where that side is collapsed the
            // edge has no length, and the half is left out.
            if (!(j == 0 && collapsed[0]) && !(k == 0 && collapsed[3])) {
                addCorner(*list, g, k, j, -1);
                addCorner(*list, g, k + 1, j, lastRow && collapsed[2] ? 2 : -1);
                addCorner(*list, g, k, j + 1, lastColumn && collapsed[1] ? 1 : -1);
            }
            // The other half has its edges on sides 2 and 1. A grid of 4 by 3 points has 6 cells
            // and 12 triangles; with side 0 alone collapsed, the 3 lower halves of the first row
            // go and 9 remain.
            if (!(lastRow && collapsed[2]) && !(lastColumn && collapsed[1])) {
                addCorner(*list, g, k, j + 1, j == 0 && collapsed[0] ? 0 : -1);
                addCorner(*list, g, k + 1, j, k == 0 && collapsed[3] ? 3 : -1);
                addCorner(*list, g, k + 1, j + 1, -1);
            }
        }
    // The negated comparison also returns here for an accuracy that is not a number.
    if ((status && status->planar) || !(tessellationSettings.tessellationAccuracy > 0.0)) return list.release();
    const bool anyCollapsed = collapsed[0] || collapsed[1] || collapsed[2] || collapsed[3];
    // The count is taken before the loop, so that it visits just the grid's own triangles,
    // whatever refinement does to the list's length.
    const int32_t made = list->usedCount();
    SpTrefineBUDGET budget(made / 3, scale, tessellationSettings.tessellationAccuracy);
    for (int32_t a = 0; a + 2 < made; a += 3)
        refineSurfaceTriangle(a, *list, -1.0, *surface, anyCollapsed, 0, tol, &budget);
    return list.release();
}

void tessellateSurfaceToMesh(SpTpolyMESH& mesh, SpTgeomBSPLsrf* surface, SpTvecARRAY& normals, SpTtolerances& tol)
{
    std::unique_ptr<SpTsrfTRIlist> list(surfaceTriangleList(surface, docData.modelSize, tol));
    mesh = SpTpolyMESH();
    const int32_t records = list->usedCount();
    // Each triangle takes 3 records and writes 4 indices, about 1.33 per record: 300 records need
    // at most 400 indices, and the step is 420. An empty list still gets a step of 1.
    mesh.indices.growStep = std::max(1, int32_t(1.4 * records));
    const SpTboxREC* box = surface->getBoundingBox();
    SpTboxREC empty(3);
    if (!box) box = &empty;
    // Coincidence at 100 x the computational accuracy of the surface's size.
    const SpTtolREC merge{kTolAbsolute, 100.0 * tol.computationalAccuracy * boxLargestExtent(box)};
    SpTvtxGRID grid;
    initVertexGrid(grid, *box, int32_t(0.3 * records), &merge);
    mesh.facetCount = 0;
    for (int32_t t = 0; t + 2 < records; t += 3) {
        // The three corners fill the first three slots; the fourth stays -1.
        int32_t slots[4] = {-1, -1, -1, -1};
        for (int c = 0; c < 3; ++c) {
            const SpTpatchVERTEX& r = *list->at(t + c);
            bool found = false;
            slots[c] = lookupGridVertex(grid, r.point, &found);
            // Every new vertex gets its normal, also in a triangle that collapses: a later
            // triangle may use it.
            if (!found) setVectorAt(normals, r.normal, slots[c]);
        }
        if (!collapseFacetIndices(slots)) continue;
        for (int c = 0; c < 3; ++c) mesh.indices.append(slots[c]);
        mesh.indices.append(-1);
        ++mesh.facetCount;
    }
    takeGridVertices(grid, mesh.coords);
    // Dropped triangles can leave vertices that no index names. This runs once the coordinates are
    // in the mesh, and takes the normals along so that both arrays keep the same numbering.
    removeUnusedVertices(mesh, &normals);
}
