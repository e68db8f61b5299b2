// The indexed polygon mesh: a vertex array and runs of 3 or 4 vertex indices closed by -1, with
// its walkers over facets, facet sides and distinct edges, the builders that add checked facets,
// the queries, edits and the checked stored form. Splitting non-convex polygons and merging
// vertices belong to the tessellation (MeshPolygons.h).
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTfacetREC.h"

#include <cstdint>
#include <unordered_map>

// Vectors of `width` doubles in one array: per-vertex normals, hit lists.
struct SpTvecARRAY {
    explicit SpTvecARRAY(int32_t step = 3, int32_t w = 3) : values(step), width(w) {}
    int32_t vectorCount() const { return width > 0 ? values.count / width : 0; }
    const double* vectorAt(int32_t i) const { return values.items + int64_t(i) * width; }

    SpTbasicARRAY<double> values;
    int32_t width = 3;
};
// Appends the point unless a stored vector lies at a squared distance below the tolerance;
// its index, or -1 for such a duplicate.
int32_t addDistinctPoint(SpTvecARRAY& vectors, const double* point, double squaredTolerance);
// Writes vector `index`, growing the array; vectors in between keep what they held.
void setVectorAt(SpTvecARRAY& vectors, const double* vector, int32_t index);

class SpTpolyMESH {
public:
    SpTpolyMESH() = default;
    // n is a facet-count hint for the growth steps.
    explicit SpTpolyMESH(int32_t n);
    // Deep copy; the box keeps pointing at its own record.
    SpTpolyMESH(const SpTpolyMESH& other) = default;
    SpTpolyMESH& operator=(const SpTpolyMESH& other) = default;

    int32_t vertexCount() const { return stride > 0 ? coords.count / stride : 0; }
    const double* vertex(int32_t i) const { return coords.items + int64_t(i) * stride; }

    SpTboxREC box{3};
    // The cached number of runs, -1 until counted.
    int32_t facetCount = -1;
    SpTbasicARRAY<int32_t> indices{6};
    SpTbasicARRAY<double> coords{6};
    int32_t stride = 3;
};

// ---- walkers (on the caller's stack, one thread) ---------------------------------------------
struct SpTfacetITER {
    explicit SpTfacetITER(const SpTpolyMESH* m = nullptr) : mesh(m) {}
    const SpTpolyMESH* mesh;
    int32_t start = -1;   // position of the current facet's first index
    int32_t ordinal = -1; // number of the current facet
};
// A facet walker with the record of its current facet.
struct SpTfacetGEOMiter : SpTfacetITER {
    explicit SpTfacetGEOMiter(const SpTpolyMESH* m = nullptr) : SpTfacetITER(m), record(emptyFacetRecord()) {}
    SpTfacetREC record;
};
struct SpTfacetEDGEiter {
    explicit SpTfacetEDGEiter(const SpTpolyMESH* m = nullptr) : facets(m) {}
    SpTfacetITER facets;
    int32_t corner = -1;
    int32_t startVertex = -1;
    int32_t endVertex = -1;
};
// Distinct edges, keyed by (smaller, larger) vertex index, with their use counts.
struct SpTmeshEDGEiter {
    explicit SpTmeshEDGEiter(const SpTpolyMESH* m = nullptr);
    SpTfacetEDGEiter edges;
    uint64_t key = 0;
    std::unordered_map<uint64_t, int32_t> counts;
};
// The first walker reports edges, the second only counts them.
struct SpTmeshEDGEpair {
    explicit SpTmeshEDGEpair(const SpTpolyMESH* m);
    SpTmeshEDGEiter first;
    SpTmeshEDGEiter second;
    bool counted = false;
};

uint64_t makeOrderedPair(int32_t a, int32_t b);

// Start of the next facet's run, or -1 after the last.
int32_t nextFacet(SpTfacetITER& walker);
// The record of the walker's current facet (triangle or quad).
void facetGeometry(const SpTfacetITER& walker, SpTfacetREC& record);
SpTfacetREC* nextFacetGeometry(SpTfacetGEOMiter& walker);
// Facet n's record; false (record untouched) for n outside the facets.
bool meshFacetByNumber(const SpTpolyMESH& mesh, int32_t n, SpTfacetREC& record);
// Positions the walker on the first facet, ready for nextFacetEdge.
void startFacetEdges(SpTfacetEDGEiter& walker);
// The start coordinates of the next facet side (end through `end`), or null at the end.
const double* nextFacetEdge(SpTfacetEDGEiter& walker, const double** end);
// The next edge not met before (counting the ones met again), or null at the end.
const double* nextUnvisitedEdge(SpTmeshEDGEiter& walker, const double** end);
// Every distinct edge once in order of first appearance, with the number of facet sides using it.
const double* findMeshEdgeKey(SpTmeshEDGEpair& pair, const double** end, int32_t* useCount);

// ---- queries -----------------------------------------------------------------------------
int32_t facetCount(SpTpolyMESH& mesh);
int32_t countOpenEdges(const SpTpolyMESH& mesh);
double shortestEdgeSquared(const SpTpolyMESH& mesh);
// Normal over the first three corners of the run at `start`; 1, or 8 for zero length.
int meshFacetNormal(const SpTpolyMESH& mesh, int32_t start, double* normal);
SpTboxREC* meshBoundingBox(SpTpolyMESH& mesh);
// The points where the line meets the facets, each once.
void intersectLineMesh(const SpTpolyMESH& mesh, const double* point, const double* direction, SpTvecARRAY& hits);
// True when some distinct edge is not used by exactly two facets; false without facets.
bool meshHasOpenEdges(const SpTpolyMESH& mesh);

// ---- building ----------------------------------------------------------------------------
// Nothing is added for indices outside the vertex array or a degenerate triangle.
void addMeshTriangle(SpTpolyMESH& mesh, int32_t a, int32_t b, int32_t c);
// Checked against the normal when one is given; a coincident corner is dropped.
void addMeshQuad(SpTpolyMESH& mesh, int32_t a, int32_t b, int32_t c, int32_t d, const double* normal);
// Four slots (the fourth -1 for a triangle): true when no index repeats, or one pair repeats in
// a quad (then the triangle of the first three slots after the later one took the fourth's value).
bool collapseFacetIndices(int32_t* slots);
// A box of six outward quads over the two corners; the caller owns it.
SpTpolyMESH* makeBoxMesh(const double* a, const double* b);

// ---- edits -------------------------------------------------------------------------------
// Drops vertices no facet uses below the highest used index (and their parallel vectors).
void removeUnusedVertices(SpTpolyMESH& mesh, SpTvecARRAY* parallel);
void reverseMeshFacets(SpTpolyMESH& mesh);
void transformMesh(SpTpolyMESH& mesh, const SpTviewMATRIX& matrix);
// The target takes everything; this mesh is left empty.
void moveMeshInto(SpTpolyMESH& mesh, SpTpolyMESH& target);
// Runs of 3-4 indices in range, each closed by -1.
bool meshIndicesValid(const SpTpolyMESH& mesh);

// ---- stored form -------------------------------------------------------------------------
bool writeMeshNative(const SpTpolyMESH& mesh, SpTdbWRITEstream& out);
// Fails (mesh left empty) on a damaged header, a short read or indices that break the runs.
bool readMeshNative(SpTpolyMESH& mesh, SpTdbREADstream& in);
