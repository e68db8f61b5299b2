// The vertex grid that stores each point of a mesh once: a uniform grid of cells per axis over the
// box of the expected points, whose lookup answers the vertex within the merge tolerance (a box
// test per axis) or stores the point as a new vertex. Cells are kept as the occupied cells of the
// 3-D grid, hashed, so that a lookup reads a few points however many the grid holds.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTpolyMESH.h"

#include <cstdint>
#include <unordered_map>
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
    // Occupied cell (x, y and z cell in 8 bits each; 0 on a thin axis) -> its first entry; the
    // entries chain a cell's vertices, newest first. A vertex near a cell border is entered in the
    // neighbouring cells too.
    struct Entry {
        int32_t vertex;
        int32_t next;
    };
    std::unordered_map<uint32_t, int32_t> cellHeads;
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
