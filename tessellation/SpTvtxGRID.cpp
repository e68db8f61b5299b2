// The vertex grid.
#include "tessellation/SpTvtxGRID.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTfacetREC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// About five points per cell.
constexpr double kPointsPerCell = 5.0;

struct Candidates {
    int32_t cell[3] = {0, 0, 0};
    int count = 0;
};

// How far across a cell border a lookup looks. An absolute grid enters a vertex in its own cell
// only, so the reach alone must cover a match (closer than the value), with room for rounding
// (a caller may set the merge distance down to the value itself).
double lookupReach(const SpTvtxGRID& grid)
{
    if (grid.tolerance->mode != kTolAbsolute) return grid.mergeDistance;
    return std::max(grid.mergeDistance, 2.0 * grid.tolerance->value);
}

// The own cell of coordinate c, then the neighbours whose border lies within the lookup's reach.
Candidates candidateCells(const SpTvtxGRID& grid, int axis, double c)
{
    Candidates out;
    const int32_t k = grid.cells[axis];
    if (k == 1) {
        out.cell[out.count++] = 0;
        return out;
    }
    const double m = grid.range[axis][0], h = grid.cellSize[axis], w = lookupReach(grid);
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

// A zero tolerance still merges exactly coincident coordinates; an absolute one is compared here
// rather than through the general test, as this runs for every stored point a lookup meets.
bool coordinatesMatch(const SpTtolREC& tol, double a, double c)
{
    if (a == c) return true;
    if (tol.mode == kTolAbsolute) return std::fabs(a - c) < tol.value;
    return coordinatesCoincide(tol, a, c);
}

uint32_t cellKey(int32_t x, int32_t y, int32_t z)
{
    return uint32_t(x) | uint32_t(y) << 8 | uint32_t(z) << 16;
}

// The cells of every combination of the axes' candidates, x fastest.
template <class F>
void forEachCell(const Candidates* cand, F&& visit)
{
    for (int z = 0; z < cand[2].count; ++z)
        for (int y = 0; y < cand[1].count; ++y)
            for (int x = 0; x < cand[0].count; ++x)
                visit(cellKey(cand[0].cell[x], cand[1].cell[y], cand[2].cell[z]));
}

bool vertexMatches(const SpTvtxGRID& grid, int32_t vertex, const double* point)
{
    const double* stored = grid.vertices.items + 3 * size_t(vertex);
    for (int i = 0; i < 3; ++i)
        if (!grid.thin[i] && !coordinatesMatch(*grid.tolerance, stored[i], point[i])) return false;
    return true;
}

// The table's slot for the cell: its own, or the free one where it would go.
size_t slotFor(const SpTbulkVECTOR<SpTvtxGRID::Slot>& slots, uint32_t cell)
{
    const size_t mask = slots.size() - 1;
    // Fibonacci hashing spreads the packed cell numbers over the table.
    size_t at = size_t(uint64_t(cell + 1) * 0x9E3779B97F4A7C15ull >> 32) & mask;
    while (slots[at].key != 0 && slots[at].key != cell + 1) at = (at + 1) & mask;
    return at;
}

// The oldest vertex of the cell, or -1 when it holds none.
int32_t cellHead(const SpTvtxGRID& grid, uint32_t cell)
{
    const SpTvtxGRID::Slot& slot = grid.slots[slotFor(grid.slots, cell)];
    return slot.key != 0 ? slot.head : -1;
}

void doubleTable(SpTvtxGRID& grid)
{
    SpTbulkVECTOR<SpTvtxGRID::Slot> larger;
    larger.assign(grid.slots.size() * 2, SpTvtxGRID::Slot{0, -1, -1});
    for (const SpTvtxGRID::Slot& slot : grid.slots)
        if (slot.key != 0) larger[slotFor(larger, slot.key - 1)] = slot;
    grid.slots.swap(larger);
}

int32_t& linkAfter(SpTvtxGRID& grid, int32_t link)
{
    return link >= 0 ? grid.next[size_t(link)] : grid.borderEntries[size_t(-2 - link)].next;
}

// Appends a link (see the slot table) at the end of the cell's chain, the cell made when new.
void enterInCell(SpTvtxGRID& grid, uint32_t cell, int32_t link)
{
    if (2 * size_t(grid.usedSlots + 1) > grid.slots.size()) doubleTable(grid);
    SpTvtxGRID::Slot& slot = grid.slots[slotFor(grid.slots, cell)];
    if (slot.key == 0) {
        slot = {cell + 1, link, link};
        ++grid.usedSlots;
        return;
    }
    linkAfter(grid, slot.tail) = link;
    slot.tail = link;
}

// The oldest vertex of the cell's chain that matches, or best when none older does: the chain
// runs oldest first, so the walk ends at a match or at a vertex no older than best.
int32_t oldestMatchInCell(const SpTvtxGRID& grid, uint32_t cell, const double* point, int32_t best)
{
    for (int32_t link = cellHead(grid, cell); link != -1;) {
        int32_t v = link;
        if (link >= 0) {
            link = grid.next[size_t(v)];
        } else {
            const SpTvtxGRID::BorderEntry& entry = grid.borderEntries[size_t(-2 - link)];
            v = entry.vertex;
            link = entry.next;
        }
        if (best >= 0 && v >= best) break;
        if (vertexMatches(grid, v, point)) return v;
    }
    return best;
}

// The new vertex in its own cell, and under a relative tolerance in the other candidate cells.
void enterVertex(SpTvtxGRID& grid, const Candidates* cand, int32_t vertex)
{
    const uint32_t own = cellKey(cand[0].cell[0], cand[1].cell[0], cand[2].cell[0]);
    enterInCell(grid, own, vertex);
    if (grid.tolerance->mode == kTolAbsolute) return;
    forEachCell(cand, [&](uint32_t cell) {
        if (cell == own) return;
        grid.borderEntries.push_back({vertex, -1});
        enterInCell(grid, cell, -1 - int32_t(grid.borderEntries.size()));
    });
}

size_t tableSizeFor(int32_t n)
{
    // A twenty-fourth of the points as cells before the table first doubles: a facet list counts
    // each vertex about six times, and a cell holds about four vertices.
    size_t size = 64;
    while (size < size_t(std::max(n, 0)) / 12) size *= 2;
    return size;
}

// Places for lately looked-up points: a few thousand at most, within the processor's cache.
size_t recentSizeFor(int32_t n)
{
    size_t size = 16;
    while (size < 4096 && size < size_t(std::max(n, 0)) / 8) size *= 2;
    return size;
}

SpTvtxGRID::Recent& recentPlace(SpTvtxGRID& grid, const double* point)
{
    uint64_t bits[3];
    std::memcpy(bits, point, sizeof bits);
    const uint64_t h = (bits[0] * 0x9E3779B97F4A7C15ull) ^ (bits[1] * 0xC2B2AE3D27D4EB4Full) ^ (bits[2] * 0x165667B19E3779F9ull);
    return grid.recent[size_t(h ^ (h >> 29)) & (grid.recent.size() - 1)];
}

void storeVertex(SpTvtxGRID& grid, const double* point)
{
    for (int i = 0; i < 3; ++i) grid.vertices.append(point[i]);
    grid.next.push_back(-1);
}

// The oldest stored vertex within the tolerance of the point, or the point stored as a new one.
int32_t searchOrStore(SpTvtxGRID& grid, const double* point, bool* found)
{
    Candidates cand[3];
    for (int i = 0; i < 3; ++i) {
        if (grid.thin[i])
            cand[i].cell[cand[i].count++] = 0;
        else
            cand[i] = candidateCells(grid, i, point[i]);
    }
    // The oldest matching vertex, so the answer does not depend on which cell holds it.
    int32_t best = -1;
    forEachCell(cand, [&](uint32_t cell) { best = oldestMatchInCell(grid, cell, point, best); });
    if (best >= 0) {
        *found = true;
        return best;
    }
    const int32_t index = grid.vertices.count / 3;
    storeVertex(grid, point);
    enterVertex(grid, cand, index);
    *found = false;
    return index;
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
    grid.slots.assign(tableSizeFor(n), SpTvtxGRID::Slot{0, -1, -1});
    grid.usedSlots = 0;
    grid.next.clear();
    grid.next.reserve(size_t(std::max(n, 0)) / 4 + 2);
    grid.borderEntries.clear();
    grid.recent.assign(recentSizeFor(n), SpTvtxGRID::Recent{{0.0, 0.0, 0.0}, -1});
    grid.primary = 0;
    while (grid.primary < 3 && grid.thin[grid.primary]) ++grid.primary;
    grid.second = grid.primary - 1 < 0 ? 2 : grid.primary - 1;
    grid.third = grid.primary + 1 >= 3 ? 0 : grid.primary + 1;
    // Not cleared: the pages of an overestimate are never touched.
    reserveUnwritten(grid.vertices, int32_t(std::min<int64_t>(3 * (int64_t(std::max(n, 0)) / 4 + 2), INT32_MAX)));
}

int32_t lookupGridVertex(SpTvtxGRID& grid, const double* point, bool* found)
{
    if (grid.primary == 3) {
        *found = grid.vertices.count > 0;
        if (!*found) storeVertex(grid, point);
        return 0;
    }
    SpTvtxGRID::Recent* recent = grid.recent.empty() ? nullptr : &recentPlace(grid, point);
    if (recent && recent->vertex >= 0 && std::memcmp(recent->point, point, sizeof recent->point) == 0) {
        *found = true;
        return recent->vertex;
    }
    const int32_t answer = searchOrStore(grid, point, found);
    if (recent) *recent = {{point[0], point[1], point[2]}, answer};
    return answer;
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
    keepWrittenSlots(grid.vertices);
    target = std::move(grid.vertices);
    grid.vertices = SpTbasicARRAY<double>(6);
    grid.next = SpTbulkVECTOR<int32_t>();
    grid.borderEntries = SpTbulkVECTOR<SpTvtxGRID::BorderEntry>();
    grid.recent = SpTbulkVECTOR<SpTvtxGRID::Recent>();
}
