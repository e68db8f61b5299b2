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
    // A vertex within the tolerance lies in the same cell or a neighbouring one.
    const double size = tolerance > 0 ? tolerance : std::numeric_limits<double>::min();
    std::unordered_map<Cell, std::vector<int>, CellHash> cells;
    for (int i = 0; i < int(vertices.size()); ++i) cells[cellOf(vertices[std::size_t(i)]->position, size)].push_back(i);

    std::vector<int> near;
    for (int i = 0; i < int(vertices.size()); ++i) {
        SpTdbVERTEX* vi = vertices[std::size_t(i)];
        if (firstPairOfDuplicate(vi) >= 0) continue;
        near.clear();
        const Cell c = cellOf(vi->position, size);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = cells.find({c.x + dx, c.y + dy, c.z + dz});
                    if (found == cells.end()) continue;
                    for (int j : found->second)
                        if (j > i && squaredDistance(vi->position, vertices[std::size_t(j)]->position) <= limit)
                            near.push_back(j);
                }
        // The pairs come in the order of the walk, as comparing with every later vertex gives them.
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        SpTdbVERTEX* chosen = nullptr;
        for (int j : near) {
            SpTdbVERTEX* vj = vertices[std::size_t(j)];
            if (chosen) {
                addPair(chosen, vj);
                continue;
            }
            const int r = firstPairOfDuplicate(vj);
            if (r < 0) {
                addPair(vi, vj);
                continue;
            }
            chosen = representatives[std::size_t(r)];
            addPair(chosen, vi);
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
