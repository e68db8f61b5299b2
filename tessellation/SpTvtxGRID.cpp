// The vertex grid.
#include "tessellation/SpTvtxGRID.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTfacetREC.h"

#include <algorithm>
#include <cmath>

namespace {

// About five points per cell.
constexpr double kPointsPerCell = 5.0;

struct Candidates {
    int32_t cell[3];
    int count = 0;
};

// The own cell of coordinate c, then the neighbours whose border lies within the merge distance.
Candidates candidateCells(const SpTvtxGRID& grid, int axis, double c)
{
    Candidates out;
    const int32_t k = grid.cells[axis];
    if (k == 1) {
        out.cell[out.count++] = 0;
        return out;
    }
    const double m = grid.range[axis][0], h = grid.cellSize[axis], w = grid.mergeDistance;
    const double q = (c - m) / h;
    // Compared, not converted: a coordinate outside the box (or not a number) clamps.
    int32_t a = 0;
    if (q >= double(k - 1))
        a = k - 1;
    else if (q > 0.0)
        a = int32_t(q);
    out.cell[out.count++] = a;
    if (a > 0 && c < a * h + m + w) out.cell[out.count++] = a - 1;
    if (a + 1 < k && c > a * h + m + h - w) out.cell[out.count++] = a + 1;
    return out;
}

// A zero tolerance still merges exactly coincident coordinates.
bool coordinatesMatch(const SpTtolREC& tol, double a, double c)
{
    return a == c || coordinatesCoincide(tol, a, c);
}

// The cells of every combination of the axes' candidates, x fastest.
template <class F>
void forEachCell(const Candidates* cand, F&& visit)
{
    for (int z = 0; z < cand[2].count; ++z)
        for (int y = 0; y < cand[1].count; ++y)
            for (int x = 0; x < cand[0].count; ++x)
                visit(uint32_t(cand[0].cell[x]) | uint32_t(cand[1].cell[y]) << 8 | uint32_t(cand[2].cell[z]) << 16);
}

bool vertexMatches(const SpTvtxGRID& grid, int32_t vertex, const double* point)
{
    const double* stored = grid.vertices.vectorAt(vertex);
    for (int i = 0; i < 3; ++i)
        if (!grid.thin[i] && !coordinatesMatch(*grid.tolerance, stored[i], point[i])) return false;
    return true;
}

} // namespace

void initVertexGrid(SpTvtxGRID& grid, const SpTboxREC& box, int32_t n, const SpTtolREC* tolerance)
{
    grid.tolerance = tolerance;
    double w = 2.0 * tolerance->value;
    if (tolerance->mode == kTolRelative) w *= boxLargestExtent(&box);
    grid.mergeDistance = w;
    const bool empty = box.isEmpty();
    for (int i = 0; i < 3; ++i) {
        const double lo = box.minCorner[i], hi = box.maxRef[i];
        grid.range[i][0] = empty ? 0.0 : lo;
        grid.range[i][1] = empty ? 0.0 : hi;
        const double L = empty || lo > hi ? 0.0 : hi - lo;
        double cells = std::min(double(SpTvtxGRID::kMaxCells), double(n) / kPointsPerCell);
        // No cell narrower than twice the merge distance; a zero distance sets no bound.
        if (w > 0.0) cells = std::min(cells, L / (2.0 * w));
        if (!(L > 0.0)) cells = 1.0;
        grid.cells[i] = int32_t(std::max(1.0, std::min(double(SpTvtxGRID::kMaxCells), cells)));
        const double h = L / grid.cells[i];
        grid.cellSize[i] = h;
        const double t = tolerance->mode == kTolAbsolute
                             ? tolerance->value
                             : std::max(toleranceSettings.computationalAccuracy, std::fabs(h) * tolerance->value);
        grid.thin[i] = t > std::fabs(h) || !(L > 0.0);
    }
    grid.cellHeads.clear();
    grid.cellHeads.reserve(size_t(std::max(n, 0)));
    grid.entries.clear();
    grid.entries.reserve(size_t(std::max(n, 0)));
    grid.primary = 0;
    while (grid.primary < 3 && grid.thin[grid.primary]) ++grid.primary;
    grid.second = grid.primary - 1 < 0 ? 2 : grid.primary - 1;
    grid.third = grid.primary + 1 >= 3 ? 0 : grid.primary + 1;
    grid.vertices = SpTvecARRAY(6, 3);
}

int32_t lookupGridVertex(SpTvtxGRID& grid, const double* point, bool* found)
{
    if (grid.primary == 3) {
        *found = grid.vertices.vectorCount() > 0;
        if (!*found) setVectorAt(grid.vertices, point, 0);
        return 0;
    }
    Candidates cand[3];
    for (int i = 0; i < 3; ++i) {
        if (grid.thin[i])
            cand[i].cell[cand[i].count++] = 0;
        else
            cand[i] = candidateCells(grid, i, point[i]);
    }
    // The oldest matching vertex, so the answer does not depend on which cell holds it.
    int32_t best = -1;
    forEachCell(cand, [&](uint32_t key) {
        const auto head = grid.cellHeads.find(key);
        if (head == grid.cellHeads.end()) return;
        for (int32_t e = head->second; e >= 0; e = grid.entries[size_t(e)].next) {
            const int32_t v = grid.entries[size_t(e)].vertex;
            if ((best < 0 || v < best) && vertexMatches(grid, v, point)) best = v;
        }
    });
    if (best >= 0) {
        *found = true;
        return best;
    }
    const int32_t index = grid.vertices.vectorCount();
    setVectorAt(grid.vertices, point, index);
    forEachCell(cand, [&](uint32_t key) {
        auto [head, fresh] = grid.cellHeads.try_emplace(key, -1);
        grid.entries.push_back({index, head->second});
        head->second = int32_t(grid.entries.size() - 1);
    });
    *found = false;
    return index;
}

bool appendFacetThroughGrid(SpTvtxGRID& grid, const double* const* corners, int n, SpTbasicARRAY<int32_t>& indices)
{
    int32_t slots[4] = {-1, -1, -1, -1};
    bool found = false;
    for (int k = 0; k < n && k < 4; ++k) slots[k] = lookupGridVertex(grid, corners[k], &found);
    if (!collapseFacetIndices(slots)) return false;
    for (int k = 0; k < 4 && slots[k] != -1; ++k) indices.append(slots[k]);
    indices.append(-1);
    return true;
}

void takeGridVertices(SpTvtxGRID& grid, SpTbasicARRAY<double>& target)
{
    target = std::move(grid.vertices.values);
    grid.vertices.values = SpTbasicARRAY<double>(6);
}
