// Walkers over a polygon entity's facets and vertices in either representation.
#include "modeldb/PolygonWalkers.h"

#include "modeldb/SpTdbPOLYGON.h"

void initMeshFacetWalker(SpTpolyFACETwalker& walker, const SpTpolyMESH* mesh)
{
    walker = SpTpolyFACETwalker();
    walker.tag = 1;
    walker.meshWalker = SpTfacetGEOMiter(mesh);
}

void initFacetListWalker(SpTpolyFACETwalker& walker, const SpTdbPOLYGON* polygon)
{
    walker = SpTpolyFACETwalker();
    walker.tag = 0;
    walker.listWalker = SpTlistFACETiter(&polygon->facets);
}

const SpTfacetREC* nextPolygonFacet(SpTpolyFACETwalker& walker)
{
    if (walker.tag == 1) return nextFacetGeometry(walker.meshWalker);
    return nextListFacet(walker.listWalker);
}

int32_t polygonFacetIndex(const SpTpolyFACETwalker& walker)
{
    if (walker.tag == 1) return walker.meshWalker.ordinal;
    const SpTlistFACETiter& w = walker.listWalker;
    return w.list && w.index < w.list->facetCount ? w.index : -1;
}

void initMeshVertexWalker(SpTpolyVERTEXwalker& walker, const SpTpolyMESH* mesh)
{
    walker = SpTpolyVERTEXwalker();
    walker.tag = 1;
    walker.mesh = mesh;
}

void initListVertexWalker(SpTpolyVERTEXwalker& walker, const SpTdbPOLYGON* polygon)
{
    walker = SpTpolyVERTEXwalker();
    walker.tag = 0;
    walker.list = &polygon->facets;
}

const double* nextPolygonVertex(SpTpolyVERTEXwalker& walker)
{
    if (walker.tag == 1) {
        if (!walker.mesh || walker.vertex >= walker.mesh->vertexCount()) return nullptr;
        ++walker.vertex;
        return walker.vertex < walker.mesh->vertexCount() ? walker.mesh->vertex(walker.vertex) : nullptr;
    }
    const SpTfacetLIST* list = walker.list;
    if (!list || walker.facet >= list->facetCount) return nullptr;
    ++walker.corner;
    if (walker.corner == 0) walker.held = list->facetAt(walker.facet);
    if (walker.corner >= facetCornerCount(walker.held)) {
        ++walker.facet;
        walker.corner = 0;
        if (walker.facet >= list->facetCount) return nullptr;
        walker.held = list->facetAt(walker.facet);
    }
    ++walker.vertex;
    return walker.held.corner[walker.corner];
}

int32_t polygonVertexIndex(const SpTpolyVERTEXwalker& walker) { return walker.vertex; }
