// Vertices: edge lists of open and closed edges, merging, moving, the near-vertex search and the
// uv of a vertex on its uses' p-curves.
#include "TopologyFixtures.h"

#include <gtest/gtest.h>

using namespace qvxtest;

namespace {

// Each test gets a fresh model with an empty history, and holders local to a test body are
// released before the fixture destroys that model. The model is declared first because names
// points into it.
class SpTdbVERTEXTest : public ::testing::Test {
protected:
    SpTdbMODEL model;
    SpTdbNAMEregistry* names = &model.names;
};

TEST_F(SpTdbVERTEXTest, AClosedEdgeIsListedOnceAndUnlinkedOnce)
{
    SpTrefHOLDER<SpTdbVERTEX> v(vertexAt(names, 1, 2, 3));
    {
        // The inner scope releases both edges at its brace, so the checks after it see the vertex
        // once they have unlinked: its count falls from 4 back to the single reference of v.
        SpTrefHOLDER<SpTdbEDGE> closed(lineEdge(names, v.get(), v.get()));
        SpTrefHOLDER<SpTdbEDGE> other(lineEdge(names, v.get(), vertexAt(names, 4, 5, 6)));
        EXPECT_EQ(v->edges.count(), 2);
        EXPECT_EQ(v->count, 4) << "the test, both ends of the closed edge and one end of the other";
        SpTbasicARRAY<SpTdbEDGE*> found(2);
        // Asking for edges from the vertex to itself matches only the closed edge. One result, not
        // two, shows that having v at both ends doesn't report the edge twice.
        v->findEdgesTo(v.get(), found);
        ASSERT_EQ(found.count, 1);
        EXPECT_EQ(found.items[0], closed.get());
    }
    EXPECT_TRUE(v->edges.isEmpty());
    EXPECT_EQ(v->count, 1);
}

TEST_F(SpTdbVERTEXTest, MergingMovesEdgeEndsAndVertexUses)
{
    SpTrefHOLDER<SpTdbVERTEX> a(vertexAt(names, 0, 0));
    SpTrefHOLDER<SpTdbVERTEX> b(vertexAt(names, 1, 0));
    SpTrefHOLDER<SpTdbVERTEX> target(vertexAt(names, 9, 9));
    SpTrefHOLDER<SpTdbEDGE> closed(lineEdge(names, a.get(), a.get()));
    SpTrefHOLDER<SpTdbEDGE> open(lineEdge(names, b.get(), a.get()));
    // The cast gives the null argument the loop pointer type, so the constructor taking a loop is
    // chosen. This use hangs on the vertex alone, without loop or p-curve.
    SpTrefHOLDER<SpTdbEDGEuse> point(new SpTdbEDGEuse(a.get(), static_cast<SpTdbLOOP*>(nullptr), nullptr, names, nullptr));

    // Merging a vertex into itself must change nothing: it returns the same vertex and both edges
    // stay listed.
    EXPECT_EQ(a->mergeInto(a.get()), a.get());
    EXPECT_EQ(a->edges.count(), 2);

    EXPECT_EQ(a->mergeInto(target.get()), target.get());
    EXPECT_EQ(closed->start, target.get());
    EXPECT_EQ(closed->end, target.get());
    EXPECT_EQ(open->end, target.get());
    EXPECT_EQ(point->vertex(), target.get());
    EXPECT_EQ(target->edges.count(), 2) << "the closed edge once, the open edge once";
    EXPECT_EQ(target->vertexUses.count(), 1);
    EXPECT_TRUE(a->edges.isEmpty());
    EXPECT_TRUE(a->vertexUses.isEmpty());
    EXPECT_EQ(a->count, 1) << "only the test holds the merged vertex";
    double end[3];
    // The curve follows the merge as well as the pointers: the open edge ended at (0, 0), and its
    // end is now at the target's (9, 9).
    open->curve->getEndPoint(end);
    EXPECT_DOUBLE_EQ(end[0], 9.0);
    EXPECT_DOUBLE_EQ(end[1], 9.0);
}

TEST_F(SpTdbVERTEXTest, MovingAClosedEdgesVertexMovesItsFirstControlPointOnly)
{
    SpTrefHOLDER<SpTdbVERTEX> v(vertexAt(names, 0, 0));
    SpTrefHOLDER<SpTdbVERTEX> w(vertexAt(names, 5, 0));
    const double p[3] = {0, 0, 0}, q[3] = {1, 1, 0}, r[3] = {0, 0, 0};
    const double polygon[9] = {p[0], p[1], p[2], q[0], q[1], q[2], r[0], r[1], r[2]};
    // The polyline runs (0,0,0), (1,1,0), (0,0,0), so its first and last control points coincide
    // before the move and can be told apart after it.
    SpTrefHOLDER<SpTdbEDGE> closed(new SpTdbEDGE(v.get(), v.get(), makePolylineBspline(polygon, 3, 3, false, 0),
                                                 names, nullptr));
    SpTrefHOLDER<SpTdbEDGE> open(lineEdge(names, w.get(), v.get()));
    const double to[3] = {2, 3, 4};
    // The open edge has v at its end, so its last point moves to (2, 3, 4). The closed edge has v
    // at both ends, yet only its first point moves and its last stays at the origin.
    v->moveTo(to);
    double first[3], last[3], openEnd[3];
    closed->curve->getStartPoint(first);
    closed->curve->getEndPoint(last);
    open->curve->getEndPoint(openEnd);
    EXPECT_EQ(std::vector<double>(first, first + 3), std::vector<double>(to, to + 3));
    EXPECT_EQ(std::vector<double>(last, last + 3), std::vector<double>(r, r + 3));
    EXPECT_EQ(std::vector<double>(openEnd, openEnd + 3), std::vector<double>(to, to + 3));
}

TEST_F(SpTdbVERTEXTest, TheNearSearchTakesTheHigherIndexAndIsStrict)
{
    // The holders keep the vertices referenced during the search, which works on an array of plain
    // pointers.
    std::vector<SpTrefHOLDER<SpTdbVERTEX>> held;
    SpTbasicARRAY<SpTdbVERTEX*> vertices(4);
    for (double x : {0.0, 0.5, 0.75, 5.0}) {
        held.emplace_back(vertexAt(names, x, 0));
        vertices.append(held.back().get());
    }
    const double at[3] = {0.6, 0, 0};
    // From x = 0.6 the distances are 0.6, 0.1, 0.15 and 4.4. Tolerance 0.2 admits indices 1 and 2,
    // and 2 wins although 1 is closer; 0.12 admits only 1; 0.05 admits none.
    struct Case {
        double tolerance;
        int expected; // index, -1 for none
    } cases[] = {{0.2, 2}, {0.12, 1}, {0.05, -1}};
    for (const Case& c : cases) {
        SpTdbVERTEX* found = findVertexNear(vertices, at, c.tolerance);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : vertices.items[c.expected]) << c.tolerance;
    }
    // 5.25 - 5.0 is exactly 0.25 in binary, so rounding can't blur the test of the strict
    // comparison.
    const double onEdge[3] = {5.25, 0, 0};
    EXPECT_EQ(findVertexNear(vertices, onEdge, 0.25), nullptr) << "exactly at the tolerance is not near";
}

TEST_F(SpTdbVERTEXTest, TheUvOnAFaceComesFromTheChainEndsOrTheVertexUse)
{
    PolygonLoop square = polygonLoop(names, {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> loop(square.loop);
    auto* face = reinterpret_cast<SpTdbFACE*>(&model); // an identity only: the loops compare it
    loop->face = face;
    double uv[2];
    SpTdbVERTEX* corner = square.edges[1]->start; // end of use 0, start of use 1
    ASSERT_TRUE(corner->uvOnFace(face, uv));
    EXPECT_DOUBLE_EQ(uv[0], 2.0);
    EXPECT_DOUBLE_EQ(uv[1], 0.0);
    EXPECT_FALSE(corner->uvOnFace(nullptr, uv));

    SpTrefHOLDER<SpTdbVERTEX> pole(vertexAt(names, 7, 7));
    // The p-curve runs from (0, 1) to (2, 1), so its middle is (1, 1). The pole itself lies at (7,
    // 7), which shows that the uv is taken from the use and not from the vertex position.
    new SpTdbEDGEuse(pole.get(), loop.get(), uvLine(0, 1, 2, 1), names, nullptr);
    ASSERT_TRUE(pole->uvOnFace(face, uv));
    EXPECT_DOUBLE_EQ(uv[0], 1.0) << "the middle of the vertex use's first piece";
    EXPECT_DOUBLE_EQ(uv[1], 1.0);
}

} // namespace
