// The vertex grid that stores each point of a mesh once: a uniform grid of cells per axis over the
// box of the expected points, whose lookup answers the vertex within the merge tolerance (a box
// test per axis) or stores the point as a new vertex. Cells are kept as the occupied cells of the
// 3-D grid in an open-addressed table, so that a lookup reads a few points however many it holds.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTpolyMESH.h"

#include <cstdint>
#include <vector>

struct SpTboxREC;
struct SpTtolREC;

class SpTvtxGRID {
public:
    static constexpr int32_t kMaxCells = 200;

    SpTvtxGRID() = default;
    SpTvtxGRID(const SpTvtxGRID&) = delete;
    SpTvtxGRID& operator=(const SpTvtxGRID&) = delete;

    int32_t cells[3] = {1, 1, 1};
    double range[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    double cellSize[3] = {0, 0, 0};
    bool thin[3] = {true, true, true};
    // First axis that is not thin (3 when all are), and the two others.
    int32_t primary = 3;
    int32_t second = 2;
    int32_t third = 0;
    double mergeDistance = 0.0;
    // Occupied cell (x, y and z cell in 8 bits each; 0 on a thin axis) -> its first entry, by
    // linear probing over a power-of-two table kept at most half full; a free slot's key is 0, a
    // used one's the cell plus one. The entries chain a cell's vertices, newest first, each with
    // its point, so a lookup walks one chain without visiting the vertex array. A vertex near a
    // cell border is entered in the neighbouring cells too.
    struct Slot {
        uint32_t key;
        int32_t head;
    };
    struct Entry {
        double point[3];
        int32_t vertex;
        int32_t next;
    };
    std::vector<Slot> slots;
    int32_t usedSlots = 0;
    std::vector<Entry> entries;
    SpTvecARRAY vertices{6};
    const SpTtolREC* tolerance = nullptr; // not owned
};

// Sets the grid up for about n points over the box; the tolerance must outlive the grid.
void initVertexGrid(SpTvtxGRID& grid, const SpTboxREC& box, int32_t n, const SpTtolREC* tolerance);
// The index of the stored vertex matching the point (found true), or of the point stored new.
int32_t lookupGridVertex(SpTvtxGRID& grid, const double* point, bool* found);
// Merges the 3 or 4 corners in the grid and appends their run and -1, unless the facet collapses
// (collapseFacetIndices refuses it); true when appended.
bool appendFacetThroughGrid(SpTvtxGRID& grid, const double* const* corners, int n, SpTbasicARRAY<int32_t>& indices);
// The target takes the vertex coordinates; the grid keeps an empty array.
void takeGridVertices(SpTvtxGRID& grid, SpTbasicARRAY<double>& target);
