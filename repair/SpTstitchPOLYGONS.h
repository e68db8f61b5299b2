// The polygon stitcher: the picked polygon meshes merged into one indexed mesh by a vertex grid at
// a given tolerance, its open-edge count, the default tolerance and the write back into the model.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTpolyMESH.h"

#include <cstdint>
#include <vector>

class SpTdbPOLYGON;
class SpTdrawPATH;

struct SpTstitchPOLYGONS {
    SpTstitchPOLYGONS() = default;
    SpTstitchPOLYGONS(const SpTstitchPOLYGONS&) = delete;
    SpTstitchPOLYGONS& operator=(const SpTstitchPOLYGONS&) = delete;

    // The draw path of the picked occurrence, or null; not owned.
    const SpTdrawPATH* path = nullptr;
    // In pick order, one reference each.
    SpTrefARRAY<SpTdbPOLYGON> polygons{1};
    // Empty (no indices) until a stitch was computed.
    SpTpolyMESH merged;
    // The merged mesh's edges of one facet, counted when it was made.
    int32_t mergedOpenEdges = 0;
};

void initPolygonStitch(SpTstitchPOLYGONS& record, const std::vector<SpTdbPOLYGON*>& polygons, const SpTdrawPATH* path);
// A tenth of the shortest facet edge over the polygons, a facet list's edges counted at least as
// long as its coordinates' precision.
double defaultPolygonTolerance(const SpTstitchPOLYGONS& record);
// Edges of one facet: of the merged mesh once stitched, else summed over the polygons.
int32_t countOpenPolygonEdges(const SpTstitchPOLYGONS& record);
// Merges every facet through a vertex grid at absolute tolerance t; false when some edge of the
// merged mesh is used by more than two facets.
bool stitchPolygons(SpTstitchPOLYGONS& record, double t);
// The first polygon takes the merged mesh; the others leave the model (and the definition that
// holds the picked occurrence). Nothing without a merged mesh.
void applyPolygonStitch(SpTstitchPOLYGONS& record);
