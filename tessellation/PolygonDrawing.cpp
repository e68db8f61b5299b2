// Drawing polygon representations through the drawing hooks.
#include "tessellation/PolygonDrawing.h"

#include "modeldb/SpTdbPOLYGON.h"
#include "tessellation/TessellationDrawing.h"

namespace {

// Sends meshes and facet lists to the drawing hooks as triangles, quads and lines. A mesh facet is
// a run of three or four indices, told apart by whether a -1 or the array's end follows the third.
// Plain drawing goes through a stream that keeps one primitive open while the facet kind stays the
// same; pick drawing opens one per facet, because the name is set before the primitive begins.
bool meshRunIsQuad(const SpTpolyMESH& mesh, int32_t start)
{
    return start + 3 < mesh.indices.count && mesh.indices.items[start + 3] != -1;
}

void drawMeshRun(const SpTpolyMESH& mesh, int32_t start, bool quad)
{
    for (int k = 0; k < (quad ? 4 : 3); ++k) drawVertex(mesh.vertex(mesh.indices.items[start + k]));
}

void drawFacetCorners(const SpTfacetREC& f)
{
    for (int k = 0; k < facetCornerCount(f); ++k) drawVertex(f.corner[k]);
}

// Keeps one primitive open across facets of one kind; the normal comes first, so it holds for
// the first vertex of a new primitive too.
class SpTfacetSTREAM {
public:
    // Opens the kind that current starts with. The two must agree, or the first facet would be
    // drawn in the wrong primitive.
    SpTfacetSTREAM() { drawBegin(kDrawTriangles); }
    ~SpTfacetSTREAM() { drawEnd(); }
    void facet(const double* normal, bool quad)
    {
        // Without a normal of its own a facet sends none, and the one sent last stays in force.
        if (normal) drawNormal(normal);
        const int kind = quad ? kDrawQuads : kDrawTriangles;
        // Triangle, triangle, quad, quad, triangle thus switches twice and makes three primitives
        // in all.
        if (kind == current) return;
        drawEnd();
        drawBegin(kind);
        current = kind;
    }

private:
    int current = kDrawTriangles;
};

void drawMeshEdges(const SpTpolyMESH& mesh, bool open)
{
    drawBegin(kDrawLines);
    SpTmeshEDGEpair pair(&mesh);
    const double* end = nullptr;
    int32_t uses = 0;
    while (const double* start = findMeshEdgeKey(pair, &end, &uses)) {
        // An edge with 1 use passes only when open is set; one with 2, 3 or more passes only when
        // it is not.
        if ((uses == 1) != open) continue;
        drawVertex(start);
        drawVertex(end);
    }
    drawEnd();
}

void loadFacetName(bool withNames, int32_t number)
{
    if (!withNames) return;
    const uint32_t name = uint32_t(number);
    drawNames(&name, 1);
}

} // namespace

void drawFacet(const SpTfacetREC& f)
{
    if (facetHasNormal(f)) drawNormal(f.normal);
    drawBegin(facetCornerCount(f) == 4 ? kDrawQuads : kDrawTriangles);
    drawFacetCorners(f);
    drawEnd();
}

void drawMeshFacets(const SpTpolyMESH& mesh)
{
    SpTfacetSTREAM stream;
    SpTfacetITER walker(&mesh);
    while (nextFacet(walker) >= 0) {
        double n[3] = {0.0, 0.0, 0.0};
        meshFacetNormal(mesh, walker.start, n);
        const bool quad = meshRunIsQuad(mesh, walker.start);
        // Must come before the run's vertices, since it may end the open primitive and begin
        // another.
        stream.facet(n, quad);
        drawMeshRun(mesh, walker.start, quad);
    }
}

void drawMeshOpenEdges(const SpTpolyMESH& mesh) { drawMeshEdges(mesh, true); }
void drawMeshSharedEdges(const SpTpolyMESH& mesh) { drawMeshEdges(mesh, false); }

void drawMeshFacetsForPick(const SpTpolyMESH& mesh, bool withNames)
{
    SpTfacetITER walker(&mesh);
    while (nextFacet(walker) >= 0) {
        loadFacetName(withNames, walker.ordinal);
        const bool quad = meshRunIsQuad(mesh, walker.start);
        drawBegin(quad ? kDrawQuads : kDrawTriangles);
        drawMeshRun(mesh, walker.start, quad);
        drawEnd();
    }
}

void drawFacetListFacets(const SpTfacetLIST& list)
{
    // The destructor ends the last primitive when the function returns, so nothing that has to
    // stand outside a primitive may be called while the stream lives.
    SpTfacetSTREAM stream;
    for (int32_t n = 0; n < list.facetCount; ++n) {
        const SpTfacetREC f = list.facetAt(n);
        stream.facet(facetHasNormal(f) ? f.normal : nullptr, facetCornerCount(f) == 4);
        drawFacetCorners(f);
    }
}

void drawFacetListOutlines(const SpTfacetLIST& list)
{
    for (int32_t n = 0; n < list.facetCount; ++n) {
        const SpTfacetREC f = list.facetAt(n);
        // The loop closes itself from the last corner to the first, so a triangle passes three
        // points and a quad four.
        drawPointArray(kDrawLineLoop, &f.corner[0][0], facetCornerCount(f));
    }
}

void drawFacetListForPick(const SpTfacetLIST& list, bool withNames)
{
    for (int32_t n = 0; n < list.facetCount; ++n) {
        const SpTfacetREC f = list.facetAt(n);
        loadFacetName(withNames, n);
        drawBegin(facetCornerCount(f) == 4 ? kDrawQuads : kDrawTriangles);
        drawFacetCorners(f);
        drawEnd();
    }
}

void drawPolygonList(const SpTdbPOLYGON& polygon, int list)
{
    const bool mesh = polygon.holdsIndexedMesh();
    if (list == 0) mesh ? drawMeshFacets(polygon.mesh) : drawFacetListFacets(polygon.facets);
    if (list == 1) mesh ? drawMeshOpenEdges(polygon.mesh) : drawFacetListOutlines(polygon.facets);
    // A facet list has no shared edges to offer, so its list 2 stays empty, as does any number
    // outside 0 to 2.
    if (list == 2 && mesh) drawMeshSharedEdges(polygon.mesh);
}

void drawPolygonForPick(const SpTdbPOLYGON& polygon, bool withNames)
{
    if (polygon.holdsIndexedMesh())
        drawMeshFacetsForPick(polygon.mesh, withNames);
    else
        drawFacetListForPick(polygon.facets, withNames);
}
