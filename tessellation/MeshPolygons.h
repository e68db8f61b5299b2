// Indexed-mesh work that needs the tessellation: polygons of any shape split into convex pieces
// by the triangulation kernel, facets copied through a vertex grid, and the vertex-merged copy.
#pragma once
#include "modeldb/SpTpolyMESH.h"

#include <cstdint>
#include <vector>

class SpTvtxGRID;

// The polygon of n corners (three doubles each) as convex pieces of its plane, by the
// triangulation kernel: each piece lists corner positions in the polygon's turning sense; false
// (and no piece) when the corners span no plane.
bool decomposePlanarPolygon(const double* points, int32_t n, std::vector<std::vector<int32_t>>& pieces);

// Adds the polygon over the vertex indices: a fan of quads (and a last triangle) when convex or
// of three corners, else each convex piece of decomposePlanarPolygon so. Indices outside the
// vertex array add nothing.
void addMeshPolygon(SpTpolyMESH& mesh, const int32_t* list, int32_t n, bool convex);
// Appends every facet of the source with its corners merged in the grid, dropping facets that
// collapse; counts the appended facets on the target (whose count must start at 0).
void copyFacetsThroughGrid(const SpTpolyMESH& source, SpTvtxGRID& grid, SpTpolyMESH& target);
// A copy with vertices within t merged (t <= 0: a tenth of the shortest edge); null when the
// merge would make an edge of more than two facets. The caller owns the copy.
SpTpolyMESH* mergedMeshCopy(SpTpolyMESH& mesh, double t);
