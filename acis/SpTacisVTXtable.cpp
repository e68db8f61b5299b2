// Coincident model vertices and the kernel edges built at them.
#include "acis/SpTacisVTXtable.h"

#include "acis/SpTacisLIST.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

namespace {

struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
};

struct CellHash {
    std::size_t operator()(const Cell& c) const
    {
        return std::hash<int64_t>()(c.x * 73856093 ^ c.y * 19349663 ^ c.z * 83492791);
    }
};

// Positions beyond the index range share the end cells; their candidates are still checked by
// distance, so only speed suffers.
int64_t cellIndex(double coordinate, double size)
{
    const double k = std::floor(coordinate / size);
    constexpr double limit = 4e18;
    if (!(k > -limit)) return int64_t(-limit);
    if (!(k < limit)) return int64_t(limit);
    return int64_t(k);
}

Cell cellOf(const double* p, double size)
{
    return {cellIndex(p[0], size), cellIndex(p[1], size), cellIndex(p[2], size)};
}

double squaredDistance(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

void SpTacisVTXtable::collect(const SpTdbBODY* body, double tolerance)
{
    std::vector<SpTdbVERTEX*> vertices;
    SpTdbBREPiter walk;
    walk.startOnBody(body);
    while (SpTdbVERTEX* v = walk.nextVertex()) vertices.push_back(v);
    findPairs(vertices, tolerance);
}

void SpTacisVTXtable::addPair(SpTdbVERTEX* representative, SpTdbVERTEX* duplicate)
{
    firstDuplicatePair_.try_emplace(duplicate, pairCount());
    representatives.push_back(representative);
    duplicates.push_back(duplicate);
}

int SpTacisVTXtable::firstPairOfDuplicate(const SpTdbVERTEX* vertex) const
{
    const auto found = firstDuplicatePair_.find(vertex);
    return found == firstDuplicatePair_.end() ? -1 : found->second;
}

void SpTacisVTXtable::findPairs(const std::vector<SpTdbVERTEX*>& vertices, double tolerance)
{
    const double limit = tolerance * tolerance;
    // Cells twice the tolerance wide: a vertex within the tolerance lies in the vertex's own cell or
    // in the neighbour on the side of the nearer border, in each direction; a vertex near the middle
    // looks at both sides, as rounding may put it either way.
    const double size = tolerance > 0 ? 2 * tolerance : std::numeric_limits<double>::min();
    const int n = int(vertices.size());
    std::vector<std::pair<Cell, int>> sorted;
    sorted.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) sorted.emplace_back(cellOf(vertices[std::size_t(i)]->position, size), i);
    const auto byCell = [](const std::pair<Cell, int>& a, const std::pair<Cell, int>& b) {
        return std::tie(a.first.x, a.first.y, a.first.z, a.second) < std::tie(b.first.x, b.first.y, b.first.z, b.second);
    };
    std::sort(sorted.begin(), sorted.end(), byCell);
    std::unordered_map<Cell, std::pair<int, int>, CellHash> cells; // first place in sorted, count
    cells.reserve(std::size_t(n));
    for (int k = 0; k < n; ++k) {
        auto [at, added] = cells.try_emplace(sorted[std::size_t(k)].first, k, 0);
        ++at->second.second;
    }

    // The first pair in which each vertex (by its place in the walk) is the duplicate.
    std::vector<int> firstAsDuplicate(std::size_t(n), -1);
    const auto pair = [&](SpTdbVERTEX* representative, int duplicate) {
        if (firstAsDuplicate[std::size_t(duplicate)] < 0) firstAsDuplicate[std::size_t(duplicate)] = pairCount();
        addPair(representative, vertices[std::size_t(duplicate)]);
    };
    std::vector<int> near;
    for (int i = 0; i < n; ++i) {
        SpTdbVERTEX* vi = vertices[std::size_t(i)];
        if (firstAsDuplicate[std::size_t(i)] >= 0) continue;
        near.clear();
        const Cell c = cellOf(vi->position, size);
        int64_t low[3], high[3];
        const int64_t own[3] = {c.x, c.y, c.z};
        for (int a = 0; a < 3; ++a) {
            const double within = vi->position[a] - double(own[a]) * size;
            low[a] = within <= tolerance * 1.001 ? own[a] - 1 : own[a];
            high[a] = within >= tolerance * 0.999 ? own[a] + 1 : own[a];
        }
        for (int64_t x = low[0]; x <= high[0]; ++x)
            for (int64_t y = low[1]; y <= high[1]; ++y)
                for (int64_t z = low[2]; z <= high[2]; ++z) {
                    const auto found = cells.find({x, y, z});
                    if (found == cells.end()) continue;
                    const auto [first, count] = found->second;
                    for (int k = first; k < first + count; ++k) {
                        const int j = sorted[std::size_t(k)].second;
                        if (j > i && squaredDistance(vi->position, vertices[std::size_t(j)]->position) <= limit)
                            near.push_back(j);
                    }
                }
        // The pairs come in the order of the walk, as comparing with every later vertex gives them.
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        SpTdbVERTEX* chosen = nullptr;
        for (int j : near) {
            if (chosen) {
                pair(chosen, j);
                continue;
            }
            const int r = firstAsDuplicate[std::size_t(j)];
            if (r < 0) {
                pair(vi, j);
                continue;
            }
            chosen = representatives[std::size_t(r)];
            pair(chosen, i);
        }
    }
    representativeEdges.assign(representatives.size(), nullptr);
    duplicateEdges.assign(representatives.size(), nullptr);
}

SpTdbVERTEX* SpTacisVTXtable::representativeOf(const SpTdbVERTEX* vertex) const
{
    const int r = firstPairOfDuplicate(vertex);
    return r < 0 ? nullptr : representatives[std::size_t(r)];
}

void SpTacisVTXtable::recordEdge(const SpTdbVERTEX* vertex, EDGE* edge)
{
    if (const int r = firstPairOfDuplicate(vertex); r >= 0) {
        if (!duplicateEdges[std::size_t(r)]) duplicateEdges[std::size_t(r)] = edge;
        return;
    }
    const auto first = std::find(representatives.begin(), representatives.end(), vertex);
    if (first == representatives.end()) return;
    EDGE*& slot = representativeEdges[std::size_t(first - representatives.begin())];
    if (!slot) slot = edge;
}

void SpTacisVTXtable::joinSharedVertices(const std::function<VERTEX*(const SpTdbVERTEX*)>& kernelVertexOf)
{
    const auto addEdge = [](VERTEX* vertex, EDGE* edge) {
        if (edge) runApiBlock(0, [&] { vertex->add_edge(edge); });
    };
    // Each pair's representative entry is cleared once its edges are told, so a second join does
    // nothing.
    for (std::size_t i = 0; i < representatives.size(); ++i) {
        SpTdbVERTEX* representative = std::exchange(representatives[i], nullptr);
        if (!representative) continue;
        VERTEX* vertex = kernelVertexOf(representative);
        if (!vertex) continue;
        addEdge(vertex, representativeEdges[i]);
        addEdge(vertex, duplicateEdges[i]);
        for (std::size_t j = i + 1; j < representatives.size(); ++j) {
            if (representatives[j] != representative) continue;
            addEdge(vertex, duplicateEdges[j]);
            representatives[j] = nullptr;
        }
    }
}
