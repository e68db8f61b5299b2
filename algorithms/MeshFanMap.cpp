// Edge sharing and vertex fans of an indexed mesh.
#include "algorithms/MeshFanMap.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "foundation/SpTmsgLOG.h"
#include "foundation/VectorMath.h"
#include "modeldb/SpTpolyMESH.h"

namespace {

// Open addressing over edge numbers, keyed by the edge's ordered vertex pair: one probe sequence
// per facet side, and four bytes per slot at twice the side count.
class EdgeTable {
public:
    EdgeTable(size_t sides, const std::vector<MeshEdgeUse>& e) : edges(e)
    {
        const size_t wanted = std::max<size_t>(16, sides * 2);
        bits = std::bit_width(wanted - 1);
        table.assign(size_t(1) << bits, -1);
    }
    // The edge of (a, b), or the slot where it goes (as -2 - slot).
    int64_t find(int32_t a, int32_t b) const
    {
        const int32_t lo = std::min(a, b), hi = std::max(a, b);
        const uint64_t key = (uint64_t(uint32_t(lo)) << 32) | uint32_t(hi);
        const size_t mask = table.size() - 1;
        for (size_t s = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));; s = (s + 1) & mask) {
            const int32_t e = table[s];
            if (e < 0) return -2 - int64_t(s);
            const MeshEdgeUse& u = edges[size_t(e)];
            if (std::min(u.startVertex, u.endVertex) == lo && std::max(u.startVertex, u.endVertex) == hi) return e;
        }
    }
    void put(int64_t freeSlot, int32_t e) { table[size_t(-2 - freeSlot)] = e; }

private:
    const std::vector<MeshEdgeUse>& edges;
    int bits = 4;
    std::vector<int32_t> table;
};

} // namespace

MeshFanMap::MeshFanMap(const SpTpolyMESH& mesh) : MeshFanMap(mesh.vertexCount(), mesh.indices.items, mesh.indices.count) {}

MeshFanMap::MeshFanMap(int32_t vertices, const int32_t* indices, int32_t indexCount)
{
    vertexCount = vertices;
    const Indices idx{indices, indexCount};
    indexRuns(idx);
    registerEdges(idx);
    collectPairs(idx);
    fanStarts.assign(size_t(vertexCount) + 1, 0);
    for (int32_t v = 0; v < vertexCount; ++v) fanStarts[size_t(v) + 1] = fanStarts[size_t(v)] + groupFans(v);
    if (!overflowing.empty()) dropFacetsAtOverflow(idx);
}

int32_t MeshFanMap::unusableCount() const
{
    int32_t n = 0;
    for (int32_t f = 0; f < facetCount(); ++f) n += usable(f) ? 0 : 1;
    return n;
}

void MeshFanMap::indexRuns(Indices indices)
{
    const int32_t* idx = indices.items;
    const int32_t count = indices.count;
    for (int32_t s = 0; s < count;) {
        int32_t e = s;
        while (e < count && idx[e] != -1) ++e;
        int32_t length = e - s;
        bool ok = length >= 3 && length <= longestRun;
        for (int32_t i = s; ok && i < e; ++i) {
            ok = idx[i] >= 0 && idx[i] < vertexCount;
            for (int32_t j = s; ok && j < i; ++j) ok = idx[j] != idx[i];
        }
        runStarts.push_back(s);
        runLengths.push_back(ok ? length : 0);
        s = e + 1;
    }
    dropped.assign(runStarts.size(), 0);
}

void MeshFanMap::registerEdges(Indices indices)
{
    const int32_t* idx = indices.items;
    cornerEdges.assign(size_t(indices.count), -1);
    slotStarts.assign(size_t(vertexCount) + 1, 0);
    EdgeTable table(size_t(indices.count), edges);
    edges.reserve(size_t(indices.count) / 2 + 1);
    // Slot counts gather in the starts array shifted by one, summed into starts afterwards.
    auto addSlot = [&](int32_t a, int32_t b) {
        ++slotStarts[size_t(a) + 1];
        ++slotStarts[size_t(b) + 1];
    };
    for (int32_t f = 0; f < facetCount(); ++f) {
        const int32_t n = runLengths[size_t(f)], s = runStarts[size_t(f)];
        for (int32_t k = 0; k < n; ++k) {
            const int32_t a = idx[s + k], b = idx[s + (k + 1) % n];
            const int64_t found = table.find(a, b);
            if (found < 0) {
                const int32_t e = int32_t(edges.size());
                edges.push_back({f, -1, a, b});
                table.put(found, e);
                cornerEdges[size_t(s + k)] = e;
                addSlot(a, b);
                continue;
            }
            cornerEdges[size_t(s + k)] = int32_t(found);
            MeshEdgeUse& u = edges[size_t(found)];
            if (u.second < 0) u.second = f;
            else addSlot(a, b);
        }
    }
    // Two integers per slot.
    for (int32_t v = 0; v < vertexCount; ++v) slotStarts[size_t(v) + 1] = slotStarts[size_t(v)] + 2 * slotStarts[size_t(v) + 1];
}

void MeshFanMap::collectPairs(Indices indices)
{
    const int32_t* idx = indices.items;
    slots.assign(size_t(slotStarts.back()), -1);
    std::vector<int32_t> filled(size_t(vertexCount), 0);
    auto addPair = [&](int32_t v, int32_t x, int32_t y) {
        int32_t* range = slots.data() + slotStarts[size_t(v)];
        const int32_t room = int32_t((slotStarts[size_t(v) + 1] - slotStarts[size_t(v)]) / 2);
        int32_t& n = filled[size_t(v)];
        for (int32_t i = 0; i < n; ++i)
            if ((range[2 * i] == x && range[2 * i + 1] == y) || (range[2 * i] == y && range[2 * i + 1] == x)) return;
        if (n >= room) return;
        range[2 * n] = x;
        range[2 * n + 1] = y;
        ++n;
    };
    for (int32_t f = 0; f < facetCount(); ++f) {
        const int32_t n = runLengths[size_t(f)], s = runStarts[size_t(f)];
        for (int32_t k = 0; k < n; ++k) {
            const MeshEdgeUse& u = edges[size_t(cornerEdges[size_t(s + k)])];
            const bool registered = f == u.first || f == u.second;
            const int32_t x = registered ? u.first : f, y = registered ? u.second : -1;
            addPair(idx[s + k], x, y);
            addPair(idx[s + (k + 1) % n], x, y);
        }
    }
}

// The vertex's pairs rewritten as its fans: the facets joined through shared edges around it,
// each fan ascending and closed by -1. A facet met only across a third use of an edge stands
// alone there, but the walk goes on through its other pairs, so a facet joined to a neighbour
// never lands in a fan apart from it.
int32_t MeshFanMap::groupFans(int32_t vertex)
{
    int32_t* range = slots.data() + slotStarts[size_t(vertex)];
    const int64_t room = slotStarts[size_t(vertex) + 1] - slotStarts[size_t(vertex)];
    std::vector<int32_t>& facets = scratchFacets;
    std::vector<std::pair<int32_t, int32_t>>& pairs = scratchPairs;
    facets.clear();
    pairs.clear();
    for (int64_t i = 0; i + 1 < room && range[i] >= 0; i += 2) {
        pairs.emplace_back(range[i], range[i + 1]);
        facets.push_back(range[i]);
        if (range[i + 1] >= 0) facets.push_back(range[i + 1]);
    }
    std::sort(facets.begin(), facets.end());
    facets.erase(std::unique(facets.begin(), facets.end()), facets.end());
    auto local = [&](int32_t f) { return int32_t(std::lower_bound(facets.begin(), facets.end(), f) - facets.begin()); };
    std::vector<int32_t>& parent = scratchParents;
    parent.resize(facets.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int32_t i) {
        while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    for (const auto& [x, y] : pairs) {
        if (y < 0) continue;
        const int32_t rx = root(local(x)), ry = root(local(y));
        parent[size_t(std::max(rx, ry))] = std::min(rx, ry);
    }
    // Fans in the order of their smallest facet; the smallest is each fan's root.
    int32_t fans = 0;
    for (size_t i = 0; i < facets.size(); ++i) fans += root(int32_t(i)) == int32_t(i) ? 1 : 0;
    if (int64_t(facets.size()) + fans > room) {
        overflowing.push_back(vertex);
        std::fill(range, range + room, -1);
        return 0;
    }
    int32_t* out = range;
    for (size_t r = 0; r < facets.size(); ++r) {
        if (root(int32_t(r)) != int32_t(r)) continue;
        for (size_t i = r; i < facets.size(); ++i)
            if (root(int32_t(i)) == int32_t(r)) *out++ = facets[i];
        *out++ = -1;
    }
    std::fill(out, range + room, -1);
    return fans;
}

// A vertex whose fans would not fit its range has none: every facet at it is left out.
void MeshFanMap::dropFacetsAtOverflow(Indices indices)
{
    std::vector<uint8_t> full(size_t(vertexCount), 0);
    for (int32_t v : overflowing) full[size_t(v)] = 1;
    for (int32_t f = 0; f < facetCount(); ++f) {
        const int32_t s = runStarts[size_t(f)];
        for (int32_t k = 0; k < runLengths[size_t(f)]; ++k)
            if (full[size_t(indices.items[s + k])]) dropped[size_t(f)] = 1;
    }
}

int32_t MeshFanMap::fanSlot(int32_t vertex, int32_t facet) const
{
    if (vertex < 0 || vertex >= vertexCount) return -1;
    const int32_t fans = fanCount(vertex);
    const int32_t* p = slots.data() + slotStarts[size_t(vertex)];
    for (int32_t fan = 0; fan < fans; ++p) {
        if (*p == facet) return fanStarts[size_t(vertex)] + fan;
        if (*p < 0) ++fan;
    }
    return -1;
}

void warnLeftOutFacets(int32_t count)
{
    if (count <= 0) return;
    msgLog.appendWarningTag().appendInt(count).appendNarrowText(" degenerate or empty facets left out");
    msgLog.endLine();
}

bool facetCornerNormal(const double* const* corners, int32_t n, double* normal)
{
    double s[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        const double* p = corners[i];
        const double* q = corners[(i + 1) % n];
        s[0] += (p[1] - q[1]) * (p[2] + q[2]);
        s[1] += (p[2] - q[2]) * (p[0] + q[0]);
        s[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    return normalizeVector(normal, s, 3) == 1;
}

bool facetSidesHaveLength(const double* const* corners, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const double* a = corners[i];
        const double* b = corners[(i + 1) % n];
        const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double u[3];
        if (normalizeVector(u, d, 3) != 1) return false;
    }
    return true;
}
