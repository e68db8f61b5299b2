// Edge sharing and vertex fans of small indexed meshes, counted by hand.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "algorithms/MeshFanMap.h"
#include "modeldb/SpTpolyMESH.h"

namespace {

SpTpolyMESH meshOf(int32_t vertices, std::initializer_list<int32_t> indices)
{
    SpTpolyMESH mesh;
    for (int32_t v = 0; v < vertices; ++v) {
        mesh.coords.append(double(v));
        mesh.coords.append(double(v * v % 7));
        mesh.coords.append(double(v % 3));
    }
    for (int32_t i : indices) mesh.indices.append(i);
    return mesh;
}

TEST(MeshFanMap, EdgesAndFansOfSmallMeshes)
{
    struct Case {
        const char* what;
        int32_t vertices;
        std::initializer_list<int32_t> indices;
        int32_t edges;
        int32_t sharedEdges;
        std::vector<int32_t> fansPerVertex;
        int32_t unusable;
    };
    const Case cases[] = {
        {"closed tetrahedron", 4, {0, 2, 1, -1, 0, 1, 3, -1, 1, 2, 3, -1, 2, 0, 3, -1}, 6, 6, {1, 1, 1, 1}, 0},
        {"two triangles on one edge", 4, {0, 1, 2, -1, 1, 0, 3, -1}, 5, 1, {1, 1, 1, 1}, 0},
        // Two sheets touching at vertex 0 only.
        {"bow tie", 5, {0, 1, 2, -1, 0, 3, 4, -1}, 6, 0, {2, 1, 1, 1, 1}, 0},
        // The third facet on edge 0-1 is joined to neither of the first two at 0 or at 1.
        {"three facets on one edge", 5, {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1}, 7, 1, {2, 2, 1, 1, 1}, 0},
        {"quad beside a triangle", 5, {0, 1, 2, 3, -1, 1, 4, 2, -1}, 6, 1, {1, 1, 1, 1, 1}, 0},
        // Facets 1 to 4 are left out; facet 0 keeps its edges and fans.
        {"degenerate and empty runs", 4, {0, 1, 2, -1, 0, 0, 3, -1, -1, 1, 2, -1, 0, 9, 1, -1}, 3, 0, {1, 1, 1, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpTpolyMESH mesh = meshOf(c.vertices, c.indices);
        const MeshFanMap map(mesh);
        EXPECT_EQ(map.edgeCount(), c.edges);
        int32_t shared = 0;
        for (int32_t e = 0; e < map.edgeCount(); ++e) shared += map.edge(e).second >= 0 ? 1 : 0;
        EXPECT_EQ(shared, c.sharedEdges);
        int32_t total = 0;
        for (int32_t v = 0; v < c.vertices; ++v) {
            EXPECT_EQ(map.fanCount(v), c.fansPerVertex[size_t(v)]) << "vertex " << v;
            total += c.fansPerVertex[size_t(v)];
        }
        EXPECT_EQ(map.fanTotal(), total);
        EXPECT_EQ(map.unusableCount(), c.unusable);
    }
}

TEST(MeshFanMap, FacetsFindTheirFanAtEachCorner)
{
    // Bow tie: facets 0 and 1 meet only at vertex 0, so they hold different fans there.
    const SpTpolyMESH bowTie = meshOf(5, {0, 1, 2, -1, 0, 3, 4, -1});
    const MeshFanMap map(bowTie);
    const int32_t a = map.fanSlot(0, 0), b = map.fanSlot(0, 1);
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(map.fanSlot(1, 1), -1);
    // Across a shared edge both facets see the same fan at either end.
    const SpTpolyMESH pair = meshOf(4, {0, 1, 2, -1, 1, 0, 3, -1});
    const MeshFanMap joined(pair);
    EXPECT_EQ(joined.fanSlot(0, 0), joined.fanSlot(0, 1));
    EXPECT_EQ(joined.fanSlot(1, 0), joined.fanSlot(1, 1));
}

TEST(MeshFanMap, DirectionAlongASharedEdgeComesFromTheFacet)
{
    // Facet 1 runs 1 -> 0 (against facet 0) in the first mesh and 0 -> 1 (along it) in the second.
    struct Case {
        std::initializer_list<int32_t> indices;
        bool against;
    };
    const Case cases[] = {{{0, 1, 2, -1, 1, 0, 3, -1}, true}, {{0, 1, 2, -1, 0, 1, 3, -1}, false}};
    for (const Case& c : cases) {
        const SpTpolyMESH mesh = meshOf(4, c.indices);
        const MeshFanMap map(mesh);
        const int32_t e = map.edgeAt(1, 0);
        EXPECT_EQ(e, map.edgeAt(0, 0));
        EXPECT_TRUE(map.sharesEdge(1, e));
        EXPECT_FALSE(map.runsAgainst(e, 0));
        EXPECT_EQ(map.runsAgainst(e, mesh.indices.items[map.runStart(1)]), c.against);
    }
}

} // namespace
