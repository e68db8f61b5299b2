// A face as an indexed export mesh through the face mesher's callbacks.
#include "tessellation/FaceExportMesh.h"

#include "foundation/SpTgenLIST.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/ExactPlaceHash.h"
#include "tessellation/ExportTessellation.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/MeshExport.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/SpTtessVERTEX.h"
#include "tessellation/TessellationSettings.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// A point and its normal (oriented with the face) merged in the builder's grid; the normal of a
// new vertex is stored at its index.
int32_t mergeVertex(SpTmeshBUILDER& builder, const double* point, const double* normal)
{
    bool found = false;
    const int32_t index = lookupGridVertex(builder.grid, point, &found);
    if (!found) setVectorAt(*builder.normals, normal, index);
    return index;
}

void surfaceNormal(const SpTfaceMESHER& m, double u, double v, double* xyz, double* normal)
{
    int degenerate = 0;
    m.surface->evalPointNormalRobust(u, v, xyz, normal, &degenerate);
    if (m.sense == 1)
        for (int k = 0; k < 3; ++k) normal[k] = -normal[k];
}

void exportBoundaryPolygons(SpTfaceMESHER& m, SpTtolerances&, void* context)
{
    auto& builder = *static_cast<SpTmeshBUILDER*>(context);
    const bool reversed = m.sense == 1;
    m.kernel.rewindOutput();
    while (m.kernel.nextUvPolygon()) {
        int32_t first = -1, previous = -1, count = 0;
        while (SpTuvVERTEX* v = m.kernel.nextUvPolygonVertex()) {
            double xyz[3], normal[3], exact[3];
            surfaceNormal(m, v->uv[0], v->uv[1], xyz, normal);
            // Boundary points at their exact place, so that neighbouring faces share them.
            if (m.vertexPoint(*v, exact)) std::copy(exact, exact + 3, xyz);
            const int32_t current = mergeVertex(builder, xyz, normal);
            if (count == 0) first = current;
            if (count >= 2) {
                if (reversed)
                    builderAddTriangle(builder, first, current, previous);
                else
                    builderAddTriangle(builder, first, previous, current);
            }
            previous = current;
            ++count;
        }
    }
}

void exportGridStrips(SpTfaceMESHER& m, SpTtolerances&, void* context)
{
    auto& builder = *static_cast<SpTmeshBUILDER*>(context);
    const bool reversed = m.sense == 1;
    const double *u = m.grid->params(0), *v = m.grid->params(1);
    for (int32_t row = 0; row + 1 < m.grid->vCount(); ++row) {
        SpTstripWALKER walker(m.grid, row);
        while (walker.nextStripRun()) {
            int32_t s[4] = {-1, -1, -1, -1};
            int have = 0, column = 0, upper = 0;
            while (walker.nextStripVertex(&column, &upper)) {
                double xyz[3], normal[3];
                surfaceNormal(m, u[column], v[row + upper], xyz, normal);
                s[have++] = mergeVertex(builder, xyz, normal);
                if (have < 4) continue;
                if (reversed) {
                    builderAddTriangle(builder, s[0], s[2], s[1]);
                    builderAddTriangle(builder, s[2], s[3], s[1]);
                } else {
                    builderAddTriangle(builder, s[0], s[1], s[2]);
                    builderAddTriangle(builder, s[2], s[1], s[3]);
                }
                s[0] = s[2];
                s[1] = s[3];
                have = 2;
            }
        }
    }
}

// Refined triangles, three records each with its oriented normal, merged in record order.
void addTriangleListToBuilder(SpTmeshBUILDER& builder, SpTtessVERTEXarray& array)
{
    for (int32_t t = 0; t + 2 < array.usedCount(); t += 3) {
        int32_t corner[3];
        for (int c = 0; c < 3; ++c) {
            const SpTtessVERTEX& r = *array.at(t + c);
            corner[c] = mergeVertex(builder, r.point, r.normal);
        }
        builderAddTriangle(builder, corner[0], corner[1], corner[2]);
    }
}

// Blocks of 40 records for the refined triangles of one call.
constexpr int32_t kRefinedBlock = 40;

void exportRefinedBoundary(SpTfaceMESHER& m, SpTtolerances& tol, void* context)
{
    auto& builder = *static_cast<SpTmeshBUILDER*>(context);
    SpTtessVERTEXarray array(kRefinedBlock);
    boundaryStatus(*m.surface, tol);
    emitBoundaryTriangles(m, *builder.context, array, tol);
    addTriangleListToBuilder(builder, array);
}

void exportRefinedGrid(SpTfaceMESHER& m, SpTtolerances& tol, void* context)
{
    auto& builder = *static_cast<SpTmeshBUILDER*>(context);
    SpTtessVERTEXarray array(kRefinedBlock);
    emitInsideCellTriangles(m, *builder.context, array, tol);
    addTriangleListToBuilder(builder, array);
}

// Grid points of the face's uses and display points of their edges, plus the sampling's points.
int32_t expectedPointCount(SpTdbFACE* face, const SpTmeshINFO* sampling)
{
    int64_t e = sampling ? sampling->pointCount() : 0;
    for (SpTpLiter<SpTdbLOOP> loops(face->loops); loops.advance();)
        for (SpTpLiter<SpTdbEDGEuse> uses(loops.item()->uses); uses.advance();) {
            SpTdbEDGEuse* use = uses.item();
            if (const SpTdispPOINTarray* grid = gridPointsOf(use)) e += grid->count;
            if (use->sense != -1 && use->edge())
                if (const SpTdispPOINTarray* shown = displayPointsOf(use->edge())) e += shown->count;
        }
    return int32_t(std::min<int64_t>(e, 1 << 26));
}

} // namespace

void tessellateFaceToMesh(SpTpolyMESH& mesh, SpTdbFACE* face, SpTvecARRAY& normals, SpTtessCONTEXT* context,
                          SpTtolerances& tol)
{
    mesh = SpTpolyMESH();
    mesh.indices.growStep = 3072;
    SpTmeshBUILDER builder;
    builder.normals = &normals;
    builder.context = context;
    SpTfaceMESHER mesher;
    // With a tessellation accuracy the mesher's triangles are refined first (needs the context).
    const bool refined = tessellationSettings.tessellationAccuracy > 0.0 && context;
    mesher.initFaceMesher(face, refined ? exportRefinedBoundary : exportBoundaryPolygons,
                          refined ? exportRefinedGrid : exportGridStrips, &builder, tol, true);
    // The face's grid cells, two triangles each, and its boundary grid points stand for the
    // triangles it starts from.
    const SpTfaceGRID* grid = faceGridOf(face);
    const int64_t cells = grid ? int64_t(std::max(grid->uCount() - 1, 0)) * std::max(grid->vCount() - 1, 0) : 0;
    SpTdbBODY* body = face->getBody();
    SpTrefineBUDGET budget(2 * cells + expectedPointCount(face, nullptr),
                           body ? SpTdbBODY::largestExtent(body) : mesher.surface ? mesher.surface->largestExtent() : 0.0,
                           tessellationSettings.tessellationAccuracy);
    mesher.refineBudget = &budget;
    const SpTboxREC* box = face->getSurfaceBox();
    SpTboxREC empty(3);
    if (!box) box = &empty;
    // Coincidence at 100 x the computational accuracy of the surface's size.
    const SpTtolREC merge{kTolAbsolute, 100.0 * tol.computationalAccuracy * boxLargestExtent(box)};
    const int32_t e = expectedPointCount(face, mesher.sampling);
    initVertexGrid(builder.grid, *box, e, &merge);
    builder.indices.growStep = std::max(1, 2 * e);
    normals.values.growStep = 3 * (e / 2) + 3;
    mesher.meshBoundaryCells(false, tol);
    finishMeshFromGrid(mesh, builder);
    mesh.facetCount = mesh.indices.count / 4;
}

void exportArrayToMesh(SpTpolyMESH& mesh, SpTtessVERTEXarray& array, SpTvecARRAY& normals)
{
    mesh = SpTpolyMESH();
    const int32_t n = array.usedCount() / 3 * 3;
    mesh.indices.growStep = std::max(1, 4 * (n / 3));
    mesh.coords.growStep = std::max(3, n);
    normals.values.growStep = std::max(3, n);
    std::unordered_map<std::array<double, 3>, int32_t, ExactPlaceHash> vertices;
    vertices.reserve(size_t(n));
    int32_t facets = 0;
    for (int32_t r = 0; r < n; r += 3) {
        int32_t corner[3];
        for (int c = 0; c < 3; ++c) {
            const SpTtessVERTEX& v = *array.at(r + c);
            // -0.0 and 0.0 are one place.
            const std::array<double, 3> key{v.point[0] + 0.0, v.point[1] + 0.0, v.point[2] + 0.0};
            const auto [at, added] = vertices.try_emplace(key, int32_t(vertices.size()));
            if (added) {
                for (const double x : key) mesh.coords.append(x);
                for (const double x : v.normal) normals.values.append(x);
            }
            corner[c] = at->second;
        }
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0]) continue;
        for (const int32_t k : corner) mesh.indices.append(k);
        mesh.indices.append(-1);
        ++facets;
    }
    mesh.facetCount = facets;
}
