// The face mesher: the grid cells a face's loops cut become closed uv polygons walked along the
// boundary rings and the cell borders, which the triangulation kernel turns into fans for a
// callback or the drawing hooks; the inside cells follow as quad strips. Pick names of the
// boundary polygons and rows, and the rebuild of a picked polygon.
#pragma once
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/PolygonTriangles.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tessellation/SpTuvPOLYGONset.h"
#include "tessellation/SurfacePointCache.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class SpTdbFACE;
class SpTdbLOOP;
class SpTfaceGRID;
class SpTgeomBSPLsrf;
class SpTmeshINFO;
class SpTtolerances;
class SpTfaceMESHER;
class SpTrefineBUDGET;

// Reads the kernel's output polygons after each boundary polygon, or the inside cells at the end.
using SpTmesherCALLBACK = void (*)(SpTfaceMESHER& mesher, SpTtolerances& tol, void* context);

// Pick names: two entries on the name stack, so that no ring position or row can pass into
// another loop's names. A cell polygon of loop k: (k + 1, p) with p its start point's ring
// position from 1; the whole-loop polygon: (k + 1, 0); inside-cell row r: (0, r + 1).
struct SpTfacePICK {
    enum Kind { none, cell, wholeLoop, gridRow } kind = none;
    int32_t loop = -1;
    int32_t position = -1; // ring position from 1 of a cell's start point
    int32_t row = -1;
};

// The loop's points through grid line meetings on the constant-v line, by column: an inside cell
// whose corner the loop passes through takes the point's exact place there, as the boundary
// cells beside it do (the surface at the meeting's parameters lies off the edge's curve by the
// p-curve's error, which left a sliver of a crack between the cells).
void gridVerticesOnLine(const SpTfaceGRID& grid, int32_t line, std::vector<SpTdispBDRYpt*>& byColumn);
// The loop's point through the meeting of grid lines column and line; null when none passes it.
SpTdispBDRYpt* gridVertexAt(const SpTfaceGRID& grid, int32_t column, int32_t line);

// Two boundary points of the face's body closer than this stand for one place of the body.
double samePlaceOf(const SpTdbFACE* face, const SpTtolerances& tol);

class SpTfaceMESHER {
public:
    // What the kernel's same-point test reads: the tolerances and the face body's samePlaceOf.
    struct SamePointRULE {
        const SpTtolerances* tol = nullptr;
        double samePlace = 0.0;
    };

    SpTfaceMESHER();
    ~SpTfaceMESHER();
    SpTfaceMESHER(const SpTfaceMESHER&) = delete;
    SpTfaceMESHER& operator=(const SpTfaceMESHER&) = delete;

    // Null callbacks draw through the drawing hooks. scoreOnSurface scores the kernel's
    // diagonals in 3-D (the export meshes ask for it).
    void initFaceMesher(SpTdbFACE* face, SpTmesherCALLBACK boundary, SpTmesherCALLBACK grid, void* context,
                        SpTtolerances& tol, bool scoreOnSurface = false);
    // Stores the emitters; with scoreOnSurface the kernel scores diagonals on the face's surface
    // from the next build on.
    void setFaceMesherCallbacks(SpTmesherCALLBACK boundary, SpTmesherCALLBACK grid, void* context,
                                bool scoreOnSurface = false);
    // Without callbacks: the display and picking draw through the drawing hooks.
    void initFaceMesherDefault(SpTdbFACE* face, SpTtolerances& tol);
    // (Re)builds the rings of the face's loops; the face needs its grid and edge display points.
    void buildFaceMesher(SpTtolerances& tol);
    // Meshes the whole face; pick loads the names of the polygons and rows when drawing.
    void meshBoundaryCells(bool pick, SpTtolerances& tol);
    // Rebuilds one cell polygon (its start point's ring position from 1) or the whole-loop
    // polygon of a loop into the kernel; false when the loop or position does not exist.
    bool meshBoundaryCellAt(int32_t loopIndex, int32_t position, SpTtolerances& tol);
    bool meshBoundaryLoop(int32_t loopIndex, SpTtolerances& tol);
    // Decodes picked names, bound-checked against this face's loops and rings.
    SpTfacePICK decodePick(const uint32_t* names, int count) const;
    // Rebuilds the kernel polygon a picked name stands for; false for a row or a bad name.
    bool rebuildPicked(const uint32_t* names, int count, SpTtolerances& tol);

    void drawBoundaryPolygons();
    // The fan triangles of the kernel's output numbered from 1: with n the largest int32 each is
    // drawn under its number; otherwise triangle n's vertices (false when there is none).
    bool pickBoundaryTriangles(int32_t n, SpTuvVERTEX** a, SpTuvVERTEX** b, SpTuvVERTEX** c);
    void drawInsideCells(bool pick);

    // The uv and 3-D point of a kernel vertex (an exact boundary point unless a cell corner).
    bool vertexPoint(const SpTuvVERTEX& v, double* xyz) const;
    // The face surface's evaluations so far, for the emitters and the refinement.
    SpTsurfacePOINTcache evaluated;
    int32_t loopCount() const { return int32_t(rings.size()); }
    int32_t ringLength(int32_t loopIndex) const;
    // The first point of a loop's boundary ring (linked through next); null when it has none.
    SpTdispBDRYpt* ringOf(int32_t loopIndex) const
    {
        return loopIndex >= 0 && loopIndex < loopCount() ? rings[size_t(loopIndex)] : nullptr;
    }

    // The partner faces' grid points on this face, found once per ring build.
    SpTpartnerUVs partnerUVs;
    SpTdbFACE* face = nullptr;
    int32_t sense = 0;
    SpTmeshINFO* sampling = nullptr;
    SpTgeomBSPLsrf* surface = nullptr;
    // The surface is flat: its triangles of points on one neighbour's edges lie in it (others turn
    // theirs away).
    bool planar = false;
    SpTfaceGRID* grid = nullptr;
    SpTuvPOLYGONset kernel;
    // What the refinement of the export emitters may still add; null: no bound.
    SpTrefineBUDGET* refineBudget = nullptr;

private:
    bool walkCell(SpTdispBDRYpt* s, int32_t i, int32_t j, SpTdbLOOP* loop, SpTtolerances& tol);
    bool walkCellPoints(SpTdispBDRYpt* s, int32_t i, int32_t j, SpTdbLOOP* loop, SpTtolerances& tol);
    // A neighbour's point outside the walked cell by less than share of it goes onto its side.
    void keepInWalkedCell(double* uv, double share) const;
    SpTdispBDRYpt* followBorder(SpTdispBDRYpt* P, int32_t i, int32_t j, int depth, bool* single,
                                SpTtolerances& tol);
    void addSideMiddle(const SpTdispBDRYpt& P, const SpTdispBDRYpt& q, int d);
    SpTdispBDRYpt* newCorner(int32_t gu, int32_t gv);
    // Inside cells with a boundary point on a side (a loop touching the side from the next cell)
    // meshed as polygons of their corners and those points.
    void meshTouchedInsideCells(bool pick, SpTtolerances& tol);
    void meshCellWithSidePoints(int32_t i, int32_t j, SpTtolerances& tol);
    // Feeds a boundary point to the kernel at its uv on the face (its twin's, when it has one);
    // false (dropped) without one.
    bool kernelVertexFromPoint(SpTdispBDRYpt* point, SpTtolerances& tol);
    // Ring points of two loops at one place of the body (within the export weld's distance): the
    // later loop's point is fed at the earlier's uv. A point that near a chord of another loop,
    // outside it, is fed mirrored across the chord.
    void pairTouchingRings(SpTtolerances& tol);
    struct RingPLACES;
    void twinPointsAtOnePlace(const RingPLACES& places, SpTtolerances& tol);
    void mirrorPointsPastChords(const RingPLACES& places, SpTtolerances& tol);
    // The uv a ring point is fed at before any mirroring: its own, or its twin's.
    bool ringUv(const SpTdispBDRYpt* p, double* uv, SpTtolerances& tol);
    bool shortUvStep(const double* from, const double* to, double reach) const;
    void emitBoundary(SpTtolerances& tol);
    SpTdbLOOP* loopAt(int32_t k) const;
    bool hidden() const;
    // Empties the kernel and gives it the face's surface to score diagonals on when asked.
    void setKernelScoring();
    void surfacePointNormal(double u, double v, double* xyz, double* normal) const;

    std::vector<SpTdispBDRYpt*> rings;
    // The rings' cuts opening between two vertices: the point before the cut, its tip and the
    // point after it, a triangle of the face.
    std::vector<std::array<SpTdispBDRYpt*, 3>> slitTriangles;
    void meshSlitTriangles(SpTtolerances& tol);
    // Ring point -> the point of another loop whose uv it takes (pairTouchingRings).
    std::unordered_map<const SpTdispBDRYpt*, const SpTdispBDRYpt*> ringTwins;
    // Ring point -> the uv it is fed at, mirrored across another loop's chord into the face.
    std::unordered_map<const SpTdispBDRYpt*, std::array<double, 2>> mirroredUvs;
    SpTdispBDRYpt corners[5];
    int cornerCount = 0;
    SpTtessCONTEXT* points = nullptr;
    SpTmesherCALLBACK boundaryCallback = nullptr;
    SpTmesherCALLBACK gridCallback = nullptr;
    void* callbackContext = nullptr;
    bool surfaceScoring = false;
    const SpTtolerances* currentTol = nullptr;
    SamePointRULE samePointRule;
    // Points the kernel at sameKernelVertex with this face's rule.
    void setKernelSamePointTest(const SpTtolerances& tol);
    // The grid cell being walked (column, row); -1 outside a walk.
    int32_t walkedCell[2] = {-1, -1};
    // The drawn cell's corners, their normals and its triangles, kept from cell to cell so that
    // each cell does not grow them anew.
    std::vector<SpTpolygonCORNER> cellCorners;
    std::vector<std::array<double, 3>> cellNormals;
    std::vector<int32_t> cellTriangles;
};
