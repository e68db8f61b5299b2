// Polygon meshes written as STEP B-rep: every facet a planar face bounded by straight edges, an
// indexed mesh sharing each edge between its two facets and each vertex within one fan of
// facets, a facet list written facet by facet.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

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

uint64_t pairKey(int32_t a, int32_t b)
{
    const uint32_t low = static_cast<uint32_t>(a < b ? a : b);
    const uint32_t high = static_cast<uint32_t>(a < b ? b : a);
    return (uint64_t(low) << 32) | high;
}

// The facets of a mesh as index runs; a repeated neighbour index is dropped and a run left with
// fewer than three indices or naming a vertex the mesh lacks is no facet.
std::vector<std::vector<int32_t>> meshFacets(const SpTpolyMESH& mesh)
{
    std::vector<std::vector<int32_t>> facets;
    std::vector<int32_t> run;
    const int32_t vertices = mesh.vertexCount();
    bool bad = false;
    const auto close = [&] {
        if (run.size() > 1 && run.front() == run.back())
            run.pop_back();
        if (!bad && run.size() >= 3)
            facets.push_back(run);
        run.clear();
        bad = false;
    };
    for (int32_t i = 0; i < mesh.indices.count; ++i) {
        const int32_t index = mesh.indices.items[i];
        if (index < 0) {
            close();
            continue;
        }
        bad = bad || index >= vertices;
        if (run.empty() || run.back() != index)
            run.push_back(index);
    }
    close();
    return facets;
}

// Newell's normal of the polygon: its winding gives the side, and it holds for quadrilaterals
// that are not quite flat.
void facetNormal(const SpTpolyMESH& mesh, const std::vector<int32_t>& facet, double* normal)
{
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < facet.size(); ++i) {
        const double* a = mesh.vertex(facet[i]);
        const double* b = mesh.vertex(facet[(i + 1) % facet.size()]);
        sum[0] += (a[1] - b[1]) * (a[2] + b[2]);
        sum[1] += (a[2] - b[2]) * (a[0] + b[0]);
        sum[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    normalizeVector(normal, sum, 3);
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

// The edge table and vertex fans of one mesh shell. The facets round a vertex fall into fans:
// two facets that share an edge as its only two facets lie in one fan round each end of it.
class SpTmeshTOPOmap {
public:
    struct Edge {
        int32_t first = -1;
        int32_t second = -1;
        int32_t record = 0;
        // The vertex the written edge starts at.
        int32_t from = -1;
    };

    explicit SpTmeshTOPOmap(const std::vector<std::vector<int32_t>>& facets) : facets(facets) { build(); }

    template <class F>
    void forEachSide(int32_t facet, F f) const
    {
        const std::vector<int32_t>& run = facets[static_cast<size_t>(facet)];
        for (size_t i = 0; i < run.size(); ++i)
            f(run[i], run[(i + 1) % run.size()]);
    }

    const std::vector<int32_t>& facet(int32_t f) const { return facets[static_cast<size_t>(f)]; }
    Edge& edge(int32_t a, int32_t b) { return edges[pairKey(a, b)]; }
    // The VERTEX_POINT slot of the fan round the vertex that holds the facet.
    int32_t& vertexSlot(int32_t vertex, int32_t facet)
    {
        return slots[static_cast<size_t>(slotStart[static_cast<size_t>(vertex)] + fanOfFacet(vertex, facet))];
    }
    // The fan of the vertex that holds the facet, counted from 0 in the order the fans were met;
    // -1 when the facet does not touch the vertex.
    int32_t fanOfFacet(int32_t vertex, int32_t facet)
    {
        const auto found = incidences.find(incidenceKey(vertex, facet));
        return found == incidences.end() ? -1 : fanNumber[static_cast<size_t>(root(found->second))];
    }
    int32_t fanCount(int32_t vertex) const { return fans[static_cast<size_t>(vertex)]; }

private:
    // Two linear passes over the facet edges, then the fans of every vertex.
    void build()
    {
        int32_t vertices = 0;
        for (size_t f = 0; f < facets.size(); ++f)
            forEachSide(static_cast<int32_t>(f), [&](int32_t a, int32_t b) {
                Edge& edge = edges[pairKey(a, b)];
                if (edge.first < 0)
                    edge.first = static_cast<int32_t>(f);
                else if (edge.second < 0)
                    edge.second = static_cast<int32_t>(f);
                vertices = std::max(vertices, std::max(a, b) + 1);
            });
        for (size_t f = 0; f < facets.size(); ++f)
            forEachSide(static_cast<int32_t>(f), [&](int32_t a, int32_t b) {
                const Edge& edge = edges[pairKey(a, b)];
                const auto facet = static_cast<int32_t>(f);
                const bool shared = edge.second >= 0 && (facet == edge.first || facet == edge.second);
                for (int32_t v : {a, b}) {
                    if (shared)
                        addFacetPair(v, edge.first, edge.second);
                    else
                        addLoneFacet(v, facet);
                }
            });
        groupVertexFans(vertices);
    }
    void addFacetPair(int32_t vertex, int32_t first, int32_t second)
    {
        join(incidence(vertex, first), incidence(vertex, second));
    }
    // A facet on a boundary edge, or a third facet on an edge, joins no fan through that edge.
    void addLoneFacet(int32_t vertex, int32_t facet) { incidence(vertex, facet); }
    // Numbers the fans of every vertex in the order their facets were met, and gives each vertex
    // its run of VERTEX_POINT slots after those of the vertices before it.
    void groupVertexFans(int32_t vertices)
    {
        fans.assign(static_cast<size_t>(vertices), 0);
        fanNumber.assign(parents.size(), -1);
        for (size_t i = 0; i < parents.size(); ++i) {
            const auto r = static_cast<size_t>(root(static_cast<int32_t>(i)));
            if (fanNumber[r] < 0)
                fanNumber[r] = fans[static_cast<size_t>(incidenceVertex[i])]++;
        }
        slotStart.assign(static_cast<size_t>(vertices), 0);
        int32_t total = 0;
        for (int32_t v = 0; v < vertices; ++v) {
            slotStart[static_cast<size_t>(v)] = total;
            total += fanCount(v);
        }
        slots.assign(static_cast<size_t>(total), 0);
    }
    static uint64_t incidenceKey(int32_t vertex, int32_t facet)
    {
        return (uint64_t(uint32_t(vertex)) << 32) | uint32_t(facet);
    }
    int32_t incidence(int32_t vertex, int32_t facet)
    {
        const auto next = static_cast<int32_t>(parents.size());
        const auto [found, added] = incidences.try_emplace(incidenceKey(vertex, facet), next);
        if (added) {
            parents.push_back(found->second);
            incidenceVertex.push_back(vertex);
        }
        return found->second;
    }
    int32_t root(int32_t i)
    {
        while (parents[static_cast<size_t>(i)] != i) {
            parents[static_cast<size_t>(i)] = parents[static_cast<size_t>(parents[static_cast<size_t>(i)])];
            i = parents[static_cast<size_t>(i)];
        }
        return i;
    }
    void join(int32_t a, int32_t b) { parents[static_cast<size_t>(root(a))] = root(b); }

    const std::vector<std::vector<int32_t>>& facets;
    std::unordered_map<uint64_t, Edge> edges;
    // One entry per (vertex, facet) that touch, joined into fans.
    std::unordered_map<uint64_t, int32_t> incidences;
    std::vector<int32_t> parents;
    std::vector<int32_t> incidenceVertex;
    std::vector<int32_t> fanNumber;
    std::vector<int32_t> fans;
    std::vector<int32_t> slotStart;
    std::vector<int32_t> slots;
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
    const std::vector<std::vector<int32_t>> facets = meshFacets(mesh);
    SpTmeshTOPOmap map(facets);
    SpTbasicARRAY<int32_t> faces{static_cast<int32_t>(facets.size()) + 1};
    for (size_t f = 0; f < facets.size(); ++f)
        faces.append(writeMeshFace(map, mesh, static_cast<int32_t>(f)));
    return P::record(*this, closed ? closedShellCode : openShellCode).str("").refs(faces).end();
}

int32_t SpTwriteSTEP::writeMeshFace(SpTmeshTOPOmap& map, const SpTpolyMESH& mesh, int32_t facet)
{
    const int32_t bound = writeMeshFaceBound(map, mesh, facet);
    const std::vector<int32_t>& run = map.facet(facet);
    double normal[3];
    facetNormal(mesh, run, normal);
    return writePlanarFace(*this, bound, mesh.vertex(run.front()), normal);
}

int32_t SpTwriteSTEP::writeMeshFaceBound(SpTmeshTOPOmap& map, const SpTpolyMESH& mesh, int32_t facet)
{
    SpTbasicARRAY<int32_t> oriented{4};
    map.forEachSide(facet, [&](int32_t a, int32_t b) {
        SpTmeshTOPOmap::Edge& edge = map.edge(a, b);
        const bool owner = facet == edge.first || facet == edge.second;
        if (edge.record && owner && edge.second >= 0) {
            // The edge's stored direction decides, so a facet turned against its neighbour
            // still chains its loop.
            oriented.append(writeMeshOrientedEdge(*this, edge.record, edge.from == a));
            return;
        }
        const int32_t written = writeMeshEdge(map, mesh, facet, a, b);
        // An edge a third facet meets is that facet's own; the two facets keep theirs.
        if (owner) {
            edge.record = written;
            edge.from = a;
        }
        oriented.append(writeMeshOrientedEdge(*this, written, true));
    });
    return writeOuterBound(*this, oriented);
}

int32_t SpTwriteSTEP::writeMeshEdge(SpTmeshTOPOmap& map, const SpTpolyMESH& mesh, int32_t facet, int32_t from,
                                    int32_t to)
{
    int32_t& start = map.vertexSlot(from, facet);
    if (!start)
        start = writeMeshVertex(mesh.vertex(from));
    int32_t& end = map.vertexSlot(to, facet);
    if (!end)
        end = writeMeshVertex(mesh.vertex(to));
    return writeStraightEdge(*this, start, end, mesh.vertex(from), mesh.vertex(to));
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
