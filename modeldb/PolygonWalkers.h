// Walkers over a polygon entity's facets and vertices, whichever representation it holds: the
// one way drawing, bounding, picking, measuring and the writers visit a polygon.
#pragma once
#include "modeldb/SpTfacetLIST.h"
#include "modeldb/SpTpolyMESH.h"

#include <cstdint>

class SpTdbPOLYGON;

// Tag 1 walks an indexed mesh, 0 a facet list.
struct SpTpolyFACETwalker {
    int32_t tag = 1;
    SpTfacetGEOMiter meshWalker;
    SpTlistFACETiter listWalker;
};
struct SpTpolyVERTEXwalker {
    int32_t tag = 1;
    const SpTpolyMESH* mesh = nullptr;
    int32_t vertex = -1;
    const SpTfacetLIST* list = nullptr;
    int32_t facet = 0;
    int32_t corner = -1;
    // The list's current facet, whose corners nextPolygonVertex points to.
    SpTfacetREC held;
};

void initMeshFacetWalker(SpTpolyFACETwalker& walker, const SpTpolyMESH* mesh);
void initFacetListWalker(SpTpolyFACETwalker& walker, const SpTdbPOLYGON* polygon);
// The next facet record, null after the last.
const SpTfacetREC* nextPolygonFacet(SpTpolyFACETwalker& walker);
// The current facet's number; the list form gives -1 past the end.
int32_t polygonFacetIndex(const SpTpolyFACETwalker& walker);

void initMeshVertexWalker(SpTpolyVERTEXwalker& walker, const SpTpolyMESH* mesh);
void initListVertexWalker(SpTpolyVERTEXwalker& walker, const SpTdbPOLYGON* polygon);
// The next vertex position, valid until the walker moves on; a facet list gives every present
// corner of every facet in turn.
const double* nextPolygonVertex(SpTpolyVERTEXwalker& walker);
// The current vertex's number (in the list form, corners returned so far less one).
int32_t polygonVertexIndex(const SpTpolyVERTEXwalker& walker);
