// Drawing a polygon entity's representation through the tessellation's drawing hooks: facets
// with their normals (one primitive switch per change of facet kind), open and shared edges,
// facet outlines, and facets under their own pick names.
#pragma once
#include <cstdint>

class SpTdbPOLYGON;
class SpTfacetLIST;
class SpTpolyMESH;
struct SpTfacetREC;

void drawFacet(const SpTfacetREC& facet);

void drawMeshFacets(const SpTpolyMESH& mesh);
// Edges used by one facet, and edges used by any other number, each edge once.
void drawMeshOpenEdges(const SpTpolyMESH& mesh);
void drawMeshSharedEdges(const SpTpolyMESH& mesh);
// Each facet its own primitive; with the flag, under its number (0 up) as pick name.
void drawMeshFacetsForPick(const SpTpolyMESH& mesh, bool withNames);

void drawFacetListFacets(const SpTfacetLIST& list);
void drawFacetListOutlines(const SpTfacetLIST& list);
void drawFacetListForPick(const SpTfacetLIST& list, bool withNames);

// What a polygon's display list n (0 facets, 1 open edges or outlines, 2 shared edges of a
// mesh) holds, and its selection drawing.
void drawPolygonList(const SpTdbPOLYGON& polygon, int list);
void drawPolygonForPick(const SpTdbPOLYGON& polygon, bool withNames);
