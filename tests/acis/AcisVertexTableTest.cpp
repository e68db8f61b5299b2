// Coincident model vertices for a kernel body: pairs at the tolerance's edge, three at one point, a
// vertex joining the representative of a duplicate near it, the kernel vertex told about each edge
// once, and the cell search agreeing with comparing every vertex with every later one.
#include "acis/SpTacisVTXtable.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTdbVERTEX.h"
#include "platform/kernel/Kernel.h"
#include "support/PairwiseVertexPairs.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr double kTolerance = 1e-6;

struct Vertices {
    std::vector<SpTrefHOLDER<SpTdbVERTEX>> held;
    std::vector<SpTdbVERTEX*> list;

    explicit Vertices(const std::vector<std::array<double, 3>>& points)
    {
        for (const auto& p : points) {
            held.emplace_back(new SpTdbVERTEX(p.data(), nullptr, nullptr));
            list.push_back(held.back().get());
        }
    }
    int indexOf(const SpTdbVERTEX* v) const
    {
        for (std::size_t k = 0; k < list.size(); ++k)
            if (list[k] == v) return int(k);
        return -1;
    }
    std::vector<std::pair<int, int>> pairsOf(const SpTacisVTXtable& t) const
    {
        std::vector<std::pair<int, int>> out;
        for (int k = 0; k < t.pairCount(); ++k)
            out.emplace_back(indexOf(t.representatives[std::size_t(k)]), indexOf(t.duplicates[std::size_t(k)]));
        return out;
    }
};

} // namespace

// Pairs worked out by hand at a tolerance of 1e-6.
TEST(AcisVertexTable, PairsByTheTolerance)
{
    using Pairs = std::vector<std::pair<int, int>>;
    const struct {
        const char* what;
        std::vector<std::array<double, 3>> points;
        Pairs pairs;
    } cases[] = {
        {"apart", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}},
        {"0.5e-6 apart", {{0, 0, 0}, {1, 0, 0}, {0.5e-6, 0, 0}}, {{0, 2}}},
        {"2e-6 apart", {{0, 0, 0}, {0, 2e-6, 0}}, {}},
        {"three at one point", {{5, 5, 5}, {5, 5, 5}, {1, 1, 1}, {5, 5, 5}}, {{0, 1}, {0, 3}}},
        // The second is too far from the first but near the third, the first's duplicate.
        {"near a duplicate", {{0, 0, 0}, {1.7e-6, 0, 0}, {0.9e-6, 0, 0}}, {{0, 2}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vertices v(c.points);
        SpTacisVTXtable table;
        table.findPairs(v.list, kTolerance);
        EXPECT_EQ(v.pairsOf(table), c.pairs);
        EXPECT_EQ(table.representativeEdges.size(), c.pairs.size());
        EXPECT_EQ(table.duplicateEdges.size(), c.pairs.size());
        for (const auto& [r, d] : c.pairs) EXPECT_EQ(table.representativeOf(v.list[std::size_t(d)]), v.list[std::size_t(r)]);
        EXPECT_EQ(table.representativeOf(v.list[0]), nullptr);
    }
}

// Three vertices at one point: the kernel vertex of the first learns the edge built at it once and
// the edge built at each duplicate once; a second join adds nothing.
TEST(AcisVertexTable, TheSharedKernelVertexLearnsEachEdgeOnce)
{
    Vertices v({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
    SpTacisVTXtable table;
    table.findPairs(v.list, kTolerance);
    ASSERT_EQ(table.pairCount(), 2);
    ENTITY_LIST made;
    auto* shared = new VERTEX(new APOINT(5, 5, 5));
    made.add(shared);
    std::vector<EDGE*> edges;
    for (int k = 0; k < 3; ++k) {
        auto* far = new VERTEX(new APOINT(k, 0, 0));
        auto* other = new VERTEX(new APOINT(k, 1, 0));
        edges.push_back(new EDGE(far, other, nullptr, FORWARD));
        made.add(edges.back());
        table.recordEdge(v.list[std::size_t(k)], edges.back());
        table.recordEdge(v.list[std::size_t(k)], edges.front()); // only the first edge at a vertex counts
    }
    EXPECT_EQ(table.representativeEdges, (std::vector<EDGE*>{edges[0], nullptr}));
    EXPECT_EQ(table.duplicateEdges, (std::vector<EDGE*>{edges[1], edges[2]}));
    const auto kernelVertexOf = [&](const SpTdbVERTEX* m) { return m == v.list[0] ? shared : nullptr; };
    table.joinSharedVertices(kernelVertexOf);
    ASSERT_EQ(shared->count_edges(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(shared->edge(k), edges[std::size_t(k)]);
    table.joinSharedVertices(kernelVertexOf);
    EXPECT_EQ(shared->count_edges(), 3);
    api_del_entity_list(made);
}

// 2,000 vertices in a 10 mm cube, a third of them planted within the tolerance of earlier ones or
// of planted ones, some at the tolerance's edge: the cells give the pairs of the plain comparison,
// in its order.
TEST(AcisVertexTable, CellsGiveThePairsOfComparingEveryVertex)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> inCube(0, 10), unit(-1, 1), scale(0.2, 1.05);
    std::vector<std::array<double, 3>> points;
    for (int k = 0; k < 2000; ++k) {
        if (k < 10 || random() % 3 != 0) {
            points.push_back({inCube(random), inCube(random), inCube(random)});
            continue;
        }
        const auto& near = points[random() % points.size()];
        std::array<double, 3> d{unit(random), unit(random), unit(random)};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double r = scale(random) * kTolerance;
        points.push_back({near[0] + d[0] / len * r, near[1] + d[1] / len * r, near[2] + d[2] / len * r});
    }
    const auto want = qvxtest::pairwiseVertexPairs(points, kTolerance);
    ASSERT_GT(want.size(), 400u);
    Vertices v(points);
    SpTacisVTXtable table;
    table.findPairs(v.list, kTolerance);
    EXPECT_EQ(v.pairsOf(table), want);
}
