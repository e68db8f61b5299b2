// Polygon meshes as kernel bodies of planar facet faces.
#include "acis/AcisMesh.h"

#include <cmath>

#include "acis/AcisModelExport.h"
#include "acis/SpTacisLIST.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"
#include "platform/kernel/Kernel.h"

namespace {

// Turns polygons into kernel bodies by building each facet's coedges, loop and plane directly and
// chaining the faces into one shell. `polygonToAcisBody` places a copy of the data when a matrix
// is given, then takes one of two routes. An indexed mesh goes through `SpTacisMESHmap`, whose
// arrays let later facets reuse the edges and vertices of earlier ones; a facet list makes each
// face from its own corners. Facets that cannot be made are counted and left out while the rest go
// on.
SPAposition position(const double* p) { return SPAposition(p[0], p[1], p[2]); }

// Unit direction and length from a to b; false for a side of no length.
bool sideOf(const double* a, const double* b, double* direction, double* length)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return normalizeVectorLength(direction, d, length, 3) == 1;
}

PLANE* facetPlane(const double* corner, const double* normal)
{
    double x[3];
    // Any direction perpendicular to the normal will do; it only fixes how the plane is
    // parametrised.
    perpendicularUnitVector(normal, x);
    return new PLANE(position(corner), SPAunit_vector(normal[0], normal[1], normal[2]), SPAvector(x[0], x[1], x[2]));
}

// The direction has unit length, so the edge's parameter is distance from its start. From (0,0,0)
// to (3,4,0) the direction is (0.6, 0.8, 0) and the interval 0 to 5. Both callers check with
// `facetSidesHaveLength` beforehand, as a side of no length has no direction.
EDGE* straightEdge(VERTEX* start, VERTEX* end, const double* a, const double* b)
{
    double d[3], length = 0;
    sideOf(a, b, d, &length);
    auto* line = new STRAIGHT(position(a), SPAunit_vector(d[0], d[1], d[2]));
    return new EDGE(start, end, line, FORWARD, EDGE_unknown, SPAinterval(0.0, length));
}

// The ring of coedges closed into the face's one loop, on the facet's plane.
FACE* closeFace(COEDGE* first, COEDGE* last, PLANE* plane, bool twoSided)
{
    // The coedges arrive as an open chain; joining its two ends makes the ring that a closed loop
    // needs.
    last->set_next(first);
    first->set_previous(last);
    auto* loop = new LOOP(first, nullptr);
    auto* face = new FACE(loop, nullptr, plane, FORWARD);
    face->set_subshell(nullptr);
    loop->set_face(face);
    if (twoSided) {
        // Double-sided with empty space on both sides: a sheet, not the boundary of a solid.
        face->set_sides(1);
        face->set_cont(0);
    }
    return face;
}

// Faces in one shell, in the order they come.
class ShellBuilder {
public:
    void add(FACE* face)
    {
        // The first face creates the shell and later ones are linked behind the last, so the shell
        // stays null until a face has been added.
        runApiBlock(1, [&] {
            if (!shell) shell = new SHELL(face, nullptr, nullptr);
            else last->set_next(face);
            face->set_shell(shell);
        });
        last = face;
    }
    SHELL* shell = nullptr;

private:
    FACE* last = nullptr;
};

} // namespace

// The edge map must be built before the arrays, which take their sizes from it; the members are
// declared in that order for this reason. The count of refused facets starts with those the map
// itself found unusable.
SpTacisMESHmap::SpTacisMESHmap(const SpTpolyMESH& m)
    : mesh(m), fans(m), kernelEdges(size_t(fans.edgeCount()), nullptr), edgeStarts(size_t(fans.edgeCount()), -1),
      fanVertices(size_t(fans.fanTotal()), nullptr), refused(fans.unusableCount())
{
}

// Makes the vertex on first request and hands the same one to every facet of the fan. A mesh
// vertex where two separate fans touch gets two kernel vertices at one position. Each new slot is
// noted for the caller, which has to clear it if its block fails.
VERTEX* SpTacisMESHmap::fanVertex(int32_t vertex, int32_t facet, std::vector<int32_t>& madeVertices)
{
    const int32_t slot = fans.fanSlot(vertex, facet);
    VERTEX*& v = fanVertices[size_t(slot)];
    if (!v) {
        v = new VERTEX(new APOINT(position(mesh.vertex(vertex))));
        madeVertices.push_back(slot);
    }
    return v;
}

EDGE* SpTacisMESHmap::makeEdge(int32_t facet, int32_t a, int32_t b, std::vector<int32_t>& madeEdges,
                               std::vector<int32_t>& madeVertices)
{
    VERTEX* start = fanVertex(a, facet, madeVertices);
    VERTEX* end = fanVertex(b, facet, madeVertices);
    return straightEdge(start, end, mesh.vertex(a), mesh.vertex(b));
}

FACE* SpTacisMESHmap::makeFace(int32_t facet, bool twoSided)
{
    // Not counted here, because the constructor has already counted the unusable facets.
    if (!fans.usable(facet)) return nullptr;
    const int32_t n = fans.runLength(facet);
    const int32_t* run = mesh.indices.items + fans.runStart(facet);
    const double* corners[64];
    for (int32_t k = 0; k < n; ++k) corners[k] = mesh.vertex(run[k]);
    double normal[3];
    // A fan slot is found for every corner of a usable facet; checked all the same, before any
    // kernel entity is made.
    bool ok = facetCornerNormal(corners, n, normal) && facetSidesHaveLength(corners, n);
    for (int32_t k = 0; ok && k < n; ++k) ok = fans.fanSlot(run[k], facet) >= 0;
    if (!ok) {
        ++refused;
        return nullptr;
    }
    // What this face stored in the shared arrays, taken back when the kernel undoes the block.
    std::vector<int32_t> madeEdges, madeVertices;
    FACE* face = nullptr;
    const outcome result = runApiBlock(1, [&] {
        COEDGE* first = nullptr;
        COEDGE* previous = nullptr;
        for (int32_t k = 0; k < n; ++k) {
            // The last side wraps round to the first corner: in a triangle, k = 2 runs from corner
            // 2 to corner 0.
            const int32_t a = run[k], b = run[(k + 1) % n];
            const int32_t e = fans.edgeAt(facet, k);
            EDGE* edge = kernelEdges[size_t(e)];
            REVBIT sense = FORWARD;
            if (edge && fans.sharesEdge(facet, e)) {
                // The facet's own direction along the edge, whichever facet made it.
                sense = edgeStarts[size_t(e)] == a ? FORWARD : REVERSED;
            } else {
                edge = makeEdge(facet, a, b, madeEdges, madeVertices);
                // A third facet on the edge keeps its edge to itself.
                const MeshEdgeUse& use = fans.edge(e);
                if (facet == use.first || facet == use.second) {
                    kernelEdges[size_t(e)] = edge;
                    edgeStarts[size_t(e)] = a;
                    madeEdges.push_back(e);
                }
            }
            previous = new COEDGE(edge, sense, previous, nullptr);
            if (!first) first = previous;
        }
        face = closeFace(first, previous, facetPlane(corners[0], normal), twoSided);
    });
    if (result.ok()) return face;
    // These pointers lead to entities the failed block has undone, so a later facet must find null
    // and make its own. The stored edge starts can stay, since they are read only where an edge is
    // present.
    for (int32_t e : madeEdges) kernelEdges[size_t(e)] = nullptr;
    for (int32_t s : madeVertices) fanVertices[size_t(s)] = nullptr;
    ++refused;
    return nullptr;
}

SHELL* meshToAcisShell(const SpTpolyMESH& mesh, bool twoSided, int32_t* leftOut)
{
    SpTacisMESHmap map(mesh);
    ShellBuilder shell;
    for (int32_t f = 0; f < map.fans.facetCount(); ++f)
        if (FACE* face = map.makeFace(f, twoSided)) shell.add(face);
    // Added to the caller's count, not assigned, so the caller has to start it at a value.
    if (leftOut) *leftOut += map.leftOut();
    // A closed mesh that lost a facet is open: its faces are seen from both sides after all.
    if (shell.shell && !twoSided && map.leftOut() > 0)
        runApiBlock(1, [&] {
            for (FACE* f = shell.shell->face(); f; f = f->next()) {
                f->set_sides(1);
                f->set_cont(0);
            }
        });
    return shell.shell;
}

FACE* facetRecordToAcisFace(const SpTfacetREC& record)
{
    const int32_t n = facetCornerCount(record);
    // A three-cornered record also fills the fourth pointer, but only the first n are used.
    const double* corners[4] = {record.corner[0], record.corner[1], record.corner[2], record.corner[3]};
    if (!facetHasNormal(record) || !facetSidesHaveLength(corners, n)) return nullptr;
    double normal[3];
    // The record's own normal is scaled to unit length for the plane; `makeFace` works its normal
    // out from the corners instead.
    if (normalizeVector(normal, record.normal, 3) != 1) return nullptr;
    FACE* face = nullptr;
    const outcome result = runApiBlock(1, [&] {
        VERTEX* firstVertex = new VERTEX(new APOINT(position(corners[0])));
        VERTEX* start = firstVertex;
        COEDGE* first = nullptr;
        COEDGE* previous = nullptr;
        for (int32_t p = 0; p < n; ++p) {
            const int32_t q = (p + 1) % n;
            // The last side ends on the first vertex instead of a new one, so n corners give n
            // vertices and the loop closes. With four corners, p = 3 gives q = 0.
            VERTEX* end = q == 0 ? firstVertex : new VERTEX(new APOINT(position(corners[q])));
            // Each edge belongs to this face alone and is made in the loop's direction, so the
            // sense is FORWARD throughout.
            previous = new COEDGE(straightEdge(start, end, corners[p], corners[q]), FORWARD, previous, nullptr);
            if (!first) first = previous;
            start = end;
        }
        face = closeFace(first, previous, facetPlane(corners[0], normal), true);
    });
    return result.ok() ? face : nullptr;
}

SHELL* facetListToAcisShell(const SpTfacetLIST& list, int32_t* leftOut)
{
    ShellBuilder shell;
    SpTlistFACETiter walker(&list);
    while (const SpTfacetREC* record = nextListFacet(walker)) {
        if (FACE* face = facetRecordToAcisFace(*record)) shell.add(face);
        else if (leftOut) ++*leftOut;
    }
    return shell.shell;
}

BODY* polygonToAcisBody(SpTdbPOLYGON& polygon, const SpTviewMATRIX* matrix)
{
    int32_t leftOut = 0;
    SHELL* shell = nullptr;
    if (polygon.holdsIndexedMesh()) {
        if (matrix) {
            // The matrix is applied to a copy, so the polygon keeps its own coordinates and can be
            // converted again for another occurrence.
            SpTpolyMESH placed(polygon.indexedMesh());
            transformMesh(placed, *matrix);
            shell = meshToAcisShell(placed, polygon.hasOpenEdges(), &leftOut);
        } else {
            shell = meshToAcisShell(polygon.indexedMesh(), polygon.hasOpenEdges(), &leftOut);
        }
    } else if (matrix) {
        SpTfacetLIST placed(polygon.facetList());
        transformFacetList(placed, *matrix);
        shell = facetListToAcisShell(placed, &leftOut);
    } else {
        shell = facetListToAcisShell(polygon.facetList(), &leftOut);
    }
    // Called once with the total, and before the return below, so a polygon that yields no face
    // still reports its facets.
    warnLeftOutFacets(leftOut);
    if (!shell) return nullptr;
    BODY* body = nullptr;
    runApiBlock(1, [&] {
        // The links are set in both directions, from shell to lump and from lump to body, so the
        // topology can be walked upwards as well as down.
        auto* lump = new LUMP(shell, nullptr);
        shell->set_lump(lump);
        body = new BODY(lump);
        lump->set_body(body);
    });
    if (body) setAcisName(body, polygon);
    return body;
}
