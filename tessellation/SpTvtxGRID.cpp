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

bool contains(const std::vector<int32_t>& list, int32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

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
        const int32_t step = std::clamp(n / grid.cells[i], 2, 256);
        grid.cellLists[i].assign(size_t(grid.cells[i]), SpTbasicARRAY<int32_t>(step));
    }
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
        grid.matches[i].clear();
        if (grid.thin[i]) continue;
        cand[i] = candidateCells(grid, i, point[i]);
        for (int k = 0; k < cand[i].count; ++k) {
            const SpTbasicARRAY<int32_t>& cell = grid.cellLists[i][size_t(cand[i].cell[k])];
            for (int32_t j = cell.count - 1; j >= 0; --j)
                if (coordinatesMatch(*grid.tolerance, grid.vertices.vectorAt(cell.items[j])[i], point[i]))
                    grid.matches[i].push_back(cell.items[j]);
        }
    }
    const std::vector<int32_t>& first = grid.matches[grid.primary];
    for (auto it = first.rbegin(); it != first.rend(); ++it) {
        if (!grid.thin[grid.second] && !contains(grid.matches[grid.second], *it)) continue;
        if (!grid.thin[grid.third] && !contains(grid.matches[grid.third], *it)) continue;
        *found = true;
        return *it;
    }
    const int32_t index = grid.vertices.vectorCount();
    setVectorAt(grid.vertices, point, index);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; !grid.thin[i] && k < cand[i].count; ++k) grid.cellLists[i][size_t(cand[i].cell[k])].append(index);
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
