// A face's uv grid of its surface sampling: per grid line the boundary points sorted along it, the
// mask of the cells inside the trims, the walker over a row's inside cells, and the face task that
// builds them from the crossings of the face's loops with the grid lines.
#pragma once
#include "tessellation/SpTdispBDRYpt.h"

#include <cstdint>
#include <memory>
#include <vector>

class SpTdbEDGEuse;
class SpTdbFACE;
class SpTgeomBSPLsrf;
struct SpTboxREC;
class SpTmeshINFO;
class SpTtolerances;

class SpTfaceGRID {
public:
    explicit SpTfaceGRID(SpTtessCONTEXT* context);
    ~SpTfaceGRID();
    SpTfaceGRID(const SpTfaceGRID&) = delete;
    SpTfaceGRID& operator=(const SpTfaceGRID&) = delete;

    // The list of line j of set d (0 constant-v, 1 constant-u), making the missing lists up to j.
    SpTdispPOINTarray& pointList(int d, int32_t j);
    // Null beyond the lists made so far.
    SpTdispPOINTarray* existingList(int d, int32_t j) const;
    int32_t lineCount(int d) const { return int32_t(lines[d].size()); }

    bool isCellInside(int32_t cell) const;
    void setCellInside(int32_t cell, bool inside);
    void clearMask();

    // The grid's own sampling, the surface's with the hole lines of this face added, so that faces
    // sharing one surface never write the same sampling.
    SpTmeshINFO* sampling() const { return ownSampling; }
    void takeSampling(SpTmeshINFO* sampling);
    int32_t uCount() const;
    int32_t vCount() const;
    const double* params(int d) const;

    SpTbasicARRAY<uint32_t> mask{4};
    int32_t maskLength = 0;
    SpTtessCONTEXT* context;

private:
    std::vector<std::unique_ptr<SpTdispPOINTarray>> lines[2];
    SpTmeshINFO* ownSampling = nullptr;
};

// The face's grid record (null when it has none), its creation and release.
SpTfaceGRID* faceGridOf(const SpTdbFACE* face);
SpTfaceGRID* createGrid(SpTdbFACE* face, SpTtessCONTEXT* context);
void freeGrid(SpTdbFACE* face);

// The face task: the face's grid with the crossings of its loops, the uses' grid points and the
// rings of those points. size is the sampling scale (the body's largest extent).
void buildFaceGrid(SpTdbFACE* face, SpTtessCONTEXT& context, SpTtolerances& tol, double size);
// One face outside a body run: its grid, then the display points of its edges that have none.
void prepareTessellation(SpTdbFACE* face, SpTtessCONTEXT& context, SpTtolerances& tol);
// Adds a line through the middle of the holes that no grid line crosses (in the direction that
// needs fewer lines; across thin holes, when that is a tie) to the sampling, holes of no area
// (LoopSlits.h) left out; true when lines were added.
bool addHoleGridLines(SpTmeshINFO& sampling, SpTdbFACE* face, SpTtolerances& tol);
// Replaces the sampling's lines by the fewest whose cells follow the surface within the accuracy
// (the surface's curves across neighbouring lines deviate no more from their chords), kept at the
// ends and at knots where the surface may kink; true when the lines changed. The refinement still
// checks every triangle (a diagonal of a cell bent both ways). An export at an accuracy starts
// from such cells: the display sampling holds more lines than a coarse accuracy needs, and
// refining the triangles of cells coarser than a fine one cuts their diagonals too (on a
// cylinder three to five times the triangles of a grid whose columns follow the circles).
// The surface's curves are measured across the box of the face's parameters (null: the whole),
// and the lines cut the box's part evenly. A surface bent both ways keeps its lines to the whole
// accuracy, one bent one way to nine tenths of it.
bool fitAccuracyGridLines(SpTmeshINFO& sampling, SpTgeomBSPLsrf& surface, const SpTboxREC* box, double accuracy,
                          SpTtolerances& tol);

// Without draw (only for d = 0) fills the inside-cell mask; with draw, draws the face's iso lines
// of set d through the drawing hooks.
void buildGridRowStrips(SpTdbFACE* face, int d, bool draw);

// A new grid point of the use, kept in the use's list sorted by use parameter.
SpTdispBDRYpt* addGridPoint(SpTdbEDGEuse* use, SpTtessCONTEXT& context, double useParam);
// Appends a grid point to the lists of its grid lines (a grid vertex to both).
void addToGridLines(SpTdispBDRYpt* point, SpTfaceGRID& grid);
// Order of two points along a line of set d: by position beyond the tolerance, else by the uv of
// their uses' p-curves just before the point.
struct SpTgridLINEorder {
    double tolerance;
    int d;
    bool operator()(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b) const;
};
// The neighbour of P on its line toward x (backwards: decreasing), null when none lies before x
// (within the computational accuracy); found tells whether the line had a neighbour at all.
SpTdispBDRYpt* nextPointFrom(const SpTdispPOINTarray& list, const SpTdispBDRYpt* P, double x, bool backwards, int d,
                             const SpTmeshINFO& sampling, double accuracy, bool* found);

// Strip vertices of the runs of inside cells of one grid row.
struct SpTstripWALKER {
    SpTstripWALKER(const SpTfaceGRID* grid, int32_t row);
    bool nextStripRun();
    // (column, upper) in turn: (c, 1), (c, 0), (c + 1, 1), ... for a quadrilateral strip.
    bool nextStripVertex(int32_t* column, int* upper);

    const SpTfaceGRID* grid;
    int32_t rowBase;
    int32_t rowEnd;
    int32_t current = -1;
    int32_t cursor;
    int upperFlag = 1;
    int32_t runStart = -1;
};
