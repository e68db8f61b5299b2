// Polygon meshes as kernel bodies of planar facet faces: an indexed mesh with shared edges and one
// kernel vertex per fan of facets around a mesh vertex, a facet list as faces that share nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "algorithms/MeshFanMap.h"

class BODY;
class EDGE;
class FACE;
class SHELL;
class SpTdbPOLYGON;
class SpTfacetLIST;
class SpTpolyMESH;
class SpTviewMATRIX;
class VERTEX;
struct SpTfacetREC;

// The working record of one indexed mesh's conversion: the edge map and fans, the kernel edge
// made for each mesh edge (with the mesh vertex it starts at) and the kernel vertex of each fan.
class SpTacisMESHmap {
public:
    explicit SpTacisMESHmap(const SpTpolyMESH& mesh);

    // The facet's face, or null (the facet left out) when it is unusable, flat to nothing or has a
    // side of no length, or the kernel refuses it.
    FACE* makeFace(int32_t facet, bool twoSided);
    // Facets left out by the map or by makeFace.
    int32_t leftOut() const { return refused; }

    const SpTpolyMESH& mesh;
    const MeshFanMap fans;

private:
    EDGE* makeEdge(int32_t facet, int32_t a, int32_t b, std::vector<int32_t>& madeEdges, std::vector<int32_t>& madeVertices);
    VERTEX* fanVertex(int32_t vertex, int32_t facet, std::vector<int32_t>& madeVertices);

    std::vector<EDGE*> kernelEdges;
    std::vector<int32_t> edgeStarts;
    std::vector<VERTEX*> fanVertices;
    int32_t refused = 0;
};

// The faces of every usable facet in one shell; null when no face was made. twoSided: faces seen
// from both sides (a mesh with open edges).
SHELL* meshToAcisShell(const SpTpolyMESH& mesh, bool twoSided, int32_t* leftOut);
SHELL* facetListToAcisShell(const SpTfacetLIST& list, int32_t* leftOut);
// A facet record's face of its own corners (three or four), seen from both sides; null when it has
// no normal or a side of no length.
FACE* facetRecordToAcisFace(const SpTfacetREC& record);

// The polygon as one kernel body named after it ("SpT_Name"), at the occurrence the matrix
// places it; null without a face. Left-out facets are counted in one warning.
BODY* polygonToAcisBody(SpTdbPOLYGON& polygon, const SpTviewMATRIX* matrix);
