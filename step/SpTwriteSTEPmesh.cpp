// Polygon meshes written as STEP B-rep: every facet a planar face bounded by straight edges, an
// indexed mesh sharing each edge between its two facets and each vertex within one fan of
// facets, a facet list written facet by facet.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithms/MeshFanMap.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTanalySRF.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "step/SpTstepRECORDS.h"
#include "step/SpTstepTEXT.h"
#include "step/SpTwriteSTEP.h"

namespace {

using P = SpTstepPARAMS;

constexpr int32_t advancedFaceCode = 24;
constexpr int32_t closedShellCode = 75;
constexpr int32_t edgeCurveCode = 132;
constexpr int32_t edgeLoopCode = 133;
constexpr int32_t faceOuterBoundCode = 144;
constexpr int32_t lineCode = 163;
constexpr int32_t manifoldSolidCode = 168;
constexpr int32_t openShellCode = 180;
constexpr int32_t orientedEdgeCode = 187;
constexpr int32_t shellModelCode = 258;
constexpr int32_t vertexPointCode = 299;

// The mesh's facets as index runs closed by -1: a repeated neighbour index is dropped (the last
// against the first too), and a run left with fewer than three indices or naming a vertex the mesh
// lacks is no facet (an empty run).
std::vector<int32_t> meshRuns(const SpTpolyMESH& mesh)
{
    std::vector<int32_t> runs;
    runs.reserve(size_t(mesh.indices.count) + 1);
    const int32_t vertices = mesh.vertexCount();
    size_t start = 0;
    bool bad = false;
    const auto close = [&] {
        if (runs.size() - start > 1 && runs[start] == runs.back())
            runs.pop_back();
        if (bad || runs.size() - start < 3)
            runs.resize(start);
        if (runs.size() > start)
            runs.push_back(-1);
        start = runs.size();
        bad = false;
    };
    for (int32_t i = 0; i < mesh.indices.count; ++i) {
        const int32_t index = mesh.indices.items[i];
        if (index < 0) {
            close();
            continue;
        }
        bad = bad || index >= vertices;
        if (runs.size() == start || runs.back() != index)
            runs.push_back(index);
    }
    close();
    return runs;
}



int32_t writeStraightEdge(SpTwriteSTEP& w, int32_t startVertex, int32_t endVertex, const double* from, const double* to)
{
    const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    double direction[3] = {0, 0, 0};
    normalizeVector(direction, d, 3);
    const int32_t point = w.writeCartesianPoint(from);
    const int32_t vector = w.writeVector(direction, 1.0);
    const int32_t line = P::record(w, lineCode).str("").ref(point).ref(vector).end();
    return P::record(w, edgeCurveCode).str("").ref(startVertex).ref(endVertex).ref(line).logical(1).end();
}

int32_t writeOuterBound(SpTwriteSTEP& w, const SpTbasicARRAY<int32_t>& orientedEdges)
{
    const int32_t loop = P::record(w, edgeLoopCode).str("").refs(orientedEdges).end();
    return P::record(w, faceOuterBoundCode).str("").ref(loop).logical(1).end();
}

int32_t writePlanarFace(SpTwriteSTEP& w, int32_t bound, const double* origin, const double* normal)
{
    const int32_t plane = w.writeFacetPlane(origin, normal);
    return P::record(w, advancedFaceCode).str("").refs({bound}).ref(plane).logical(1).end();
}

int32_t writeMeshOrientedEdge(SpTwriteSTEP& w, int32_t edge, bool forward)
{
    return P::record(w, orientedEdgeCode).str("").raw("*").raw("*").ref(edge).logical(forward).end();
}

} // namespace

// The records written so far for one mesh shell, over the shared edge and fan map: each edge
// of two facets is written once, and each fan of facets round a vertex has one VERTEX_POINT.
class SpTmeshTOPOmap {
public:
    explicit SpTmeshTOPOmap(const SpTpolyMESH& mesh)
        : runs(meshRuns(mesh)), fans(mesh.vertexCount(), runs.data(), static_cast<int32_t>(runs.size())),
          edgeRecords(static_cast<size_t>(fans.edgeCount()), 0), edgeFrom(static_cast<size_t>(fans.edgeCount()), -1),
          vertexRecords(static_cast<size_t>(fans.fanTotal()), 0)
    {
    }

    const int32_t* facet(int32_t f) const { return runs.data() + fans.runStart(f); }

    std::vector<int32_t> runs;
    MeshFanMap fans;
    // Per edge: its EDGE_CURVE once written by one of its two facets, and the vertex it starts at.
    std::vector<int32_t> edgeRecords, edgeFrom;
    // Per fan slot: its VERTEX_POINT once written.
    std::vector<int32_t> vertexRecords;
};

int32_t SpTwriteSTEP::writeFacetPlane(const double* origin, const double* normal)
{
    double x[3] = {1, 0, 0};
    perpendicularUnitVector(normal, x);
    const SpTplane plane(origin, normal, x, 1, 1);
    return writePlane(plane, nullptr);
}

int32_t SpTwriteSTEP::writePolygonSolid(SpTdbPOLYGON& polygon, const SpTdrawPATH* path, SpTcolor* colour,
                                        const SpTlayerLIST* layers)
{
    SpTwrittenFRAME frame(*this);
    const int32_t shell = writeMeshShell(polygon.indexedMesh(), true);
    const int32_t n = P::record(*this, manifoldSolidCode).str(encodedStepString(polygon.getName())).ref(shell).end();
    writeSurfaceAndFaceStyles(*this, n, polygon, path, colour, layers);
    return n;
}

int32_t SpTwriteSTEP::writePolygonSurfaceModel(SpTdbPOLYGON& polygon, const SpTdrawPATH* path, SpTcolor* colour,
                                               const SpTlayerLIST* layers)
{
    SpTwrittenFRAME frame(*this);
    const int32_t shell = writePolygonShell(polygon);
    if (shell > 0)
        writeSurfaceAndFaceStyles(*this, shell, polygon, path, colour, layers);
    SpTbasicARRAY<int32_t> shells{1};
    if (shell > 0)
        shells.append(shell);
    return P::record(*this, shellModelCode).str(encodedStepString(polygon.getName())).refs(shells).end();
}

int32_t SpTwriteSTEP::writePolygonShell(SpTdbPOLYGON& polygon)
{
    return polygon.holdsIndexedMesh() ? writeMeshShell(polygon.indexedMesh(), false)
                                      : writeFacetListShell(polygon.facetList());
}

int32_t SpTwriteSTEP::writeMeshShell(const SpTpolyMESH& mesh, bool closed)
{
    SpTmeshTOPOmap map(mesh);
    SpTbasicARRAY<int32_t> faces{map.fans.facetCount() + 1};
    for (int32_t f = 0; f < map.fans.facetCount(); ++f)
        if (map.fans.usable(f))
            faces.append(writeMeshFace(map, mesh, f));
    return P::record(*this, closed ? closedShellCode : openShellCode).str("").refs(faces).end();
}

int32_t SpTwriteSTEP::writeMeshFace(SpTmeshTOPOmap& map, const SpTpolyMESH& mesh, int32_t facet)
{
    const int32_t bound = writeMeshFaceBound(map, mesh, facet);
    const int32_t* run = map.facet(facet);
    // Newell's normal: the winding gives the side, and it holds for quadrilaterals that are not
    // quite flat. A usable run is short, so its corners fit.
    const double* corners[MeshFanMap::longestRun];
    const int32_t n = std::min(map.fans.runLength(facet), MeshFanMap::longestRun);
    for (int32_t i = 0; i < n; ++i)
        corners[i] = mesh.vertex(run[i]);
    double normal[3];
    facetCornerNormal(corners, n, normal);
    return writePlanarFace(*this, bound, corners[0], normal);
}

int32_t SpTwriteSTEP::writeMeshFaceBound(SpTmeshTOPOmap& map, const SpTpolyMESH& mesh, int32_t facet)
{
    SpTbasicARRAY<int32_t> oriented{4};
    const int32_t* run = map.facet(facet);
    const int32_t n = map.fans.runLength(facet);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t a = run[k], b = run[(k + 1) % n];
        const int32_t e = map.fans.edgeAt(facet, k);
        const MeshEdgeUse& use = map.fans.edge(e);
        const bool owner = facet == use.first || facet == use.second;
        int32_t& record = map.edgeRecords[static_cast<size_t>(e)];
        int32_t& from = map.edgeFrom[static_cast<size_t>(e)];
        if (record && map.fans.sharesEdge(facet, e)) {
            // The edge's stored direction decides, so a facet turned against its neighbour
            // still chains its loop.
            oriented.append(writeMeshOrientedEdge(*this, record, from == a));
            continue;
        }
        const int32_t written = writeMeshEdge(map, mesh, facet, a, b);
        // An edge a third facet meets is that facet's own; the two facets keep theirs.
        if (owner) {
            record = written;
            from = a;
        }
        oriented.append(writeMeshOrientedEdge(*this, written, true));
    }
    return writeOuterBound(*this, oriented);
}

int32_t SpTwriteSTEP::writeMeshEdge(SpTmeshTOPOmap& map, const SpTpolyMESH& mesh, int32_t facet, int32_t from,
                                    int32_t to)
{
    int32_t ends[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const int32_t vertex = i == 0 ? from : to;
        const int32_t slot = map.fans.fanSlot(vertex, facet);
        int32_t& record = slot >= 0 ? map.vertexRecords[static_cast<size_t>(slot)] : ends[i];
        if (!record)
            record = writeMeshVertex(mesh.vertex(vertex));
        ends[i] = record;
    }
    return writeStraightEdge(*this, ends[0], ends[1], mesh.vertex(from), mesh.vertex(to));
}

int32_t SpTwriteSTEP::writeMeshVertex(const double* point)
{
    const int32_t n = writeCartesianPoint(point);
    return P::record(*this, vertexPointCode).str("").ref(n).end();
}

int32_t SpTwriteSTEP::writeFacetListShell(const SpTfacetLIST& list)
{
    SpTbasicARRAY<int32_t> faces{list.facetCount + 1};
    for (int32_t f = 0; f < list.facetCount; ++f)
        faces.append(writeFacetListFace(list.facetAt(f)));
    return P::record(*this, openShellCode).str("").refs(faces).end();
}

int32_t SpTwriteSTEP::writeFacetListFace(const SpTfacetREC& facet)
{
    const int corners = facetCornerCount(facet);
    const int32_t first = writeMeshVertex(facet.corner[0]);
    int32_t previous = first;
    SpTbasicARRAY<int32_t> oriented{4};
    for (int i = 0; i < corners; ++i) {
        const int next = (i + 1) % corners;
        const int32_t nextVertex = next == 0 ? first : writeMeshVertex(facet.corner[next]);
        const int32_t edge = writeStraightEdge(*this, previous, nextVertex, facet.corner[i], facet.corner[next]);
        oriented.append(writeMeshOrientedEdge(*this, edge, true));
        previous = nextVertex;
    }
    const int32_t bound = writeOuterBound(*this, oriented);
    double normal[3] = {0, 0, 1};
    if (facetHasNormal(facet)) {
        normalizeVector(normal, facet.normal, 3);
    } else {
        const double u[3] = {facet.corner[1][0] - facet.corner[0][0], facet.corner[1][1] - facet.corner[0][1],
                             facet.corner[1][2] - facet.corner[0][2]};
        const double v[3] = {facet.corner[2][0] - facet.corner[0][0], facet.corner[2][1] - facet.corner[0][1],
                             facet.corner[2][2] - facet.corner[0][2]};
        const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        normalizeVector(normal, c, 3);
    }
    return writePlanarFace(*this, bound, facet.corner[0], normal);
}
