// Loops: reversal of the ring with its senses and p-curve chains, ring removal, p-curve piece
// lookup, copies, the signed area of the p-curves and the edge boxes of loop sets.
#include "TopologyFixtures.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"

#include <gtest/gtest.h>

using namespace qvxtest;

namespace {

// The registry belongs to the fixture's model, and the locals of a test body are destroyed before
// the fixture, so the registry outlives the loops, edges and uses that were made with it.
class SpTdbLOOPTest : public ::testing::Test {
protected:
    SpTdbMODEL model;
    SpTdbNAMEregistry* names = &model.names;

    // Collects borrowed pointers in ring order, so that comparing two results checks the identity
    // of the uses and not just their number.
    static std::vector<SpTdbEDGEuse*> order(const SpTdbLOOP& loop)
    {
        std::vector<SpTdbEDGEuse*> out;
        for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) out.push_back(it.item());
        return out;
    }
    // Per piece: start parameter, end parameter, start u, start v.
    static std::vector<double> chain(const SpTdbEDGEuse& use)
    {
        // Four numbers per piece, laid end to end, let a whole chain be compared with one ==. The
        // comparison is exact, which works here because the ranges and corners are small integers
        // and halves.
        std::vector<double> out;
        for (SpTpLiter<SpTgeomBSPLcrv> it(use.pcurves); it.advance();) {
            double p[3];
            it.item()->getStartPoint(p);
            out.insert(out.end(), {it.item()->rangeStart(), it.item()->rangeEnd(), p[0], p[1]});
        }
        return out;
    }
};

TEST_F(SpTdbLOOPTest, ReversingRunsTheRingBackwardsAndTwiceRestoresIt)
{
    PolygonLoop tri = polygonLoop(names, {{0, 0}, {1, 0}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> loop(tri.loop);
    // A chain of two pieces on [0, 1] and [1, 3]: reversed, [0, 2] and [2, 3].
    SpTdbEDGEuse* a = tri.uses[0];
    a->clearPcurves();
    a->addPcurve(uvLine(0, 0, 0.5, 0));
    SpTgeomBSPLcrv* second = uvLine(0.5, 0, 1, 0);
    // The two pieces get ranges of different length, 1 and 2, so a reversal that kept the ranges
    // in their old order would show.
    second->reparametrize(1.0, 3.0, toleranceSettings);
    a->addPcurve(second);
    const std::vector<double> before = chain(*a);

    SpTdbLOOP::reverse(loop.get(), toleranceSettings);
    EXPECT_EQ(order(*loop), (std::vector<SpTdbEDGEuse*>{tri.uses[2], tri.uses[1], tri.uses[0]}));
    for (SpTdbEDGEuse* use : tri.uses) EXPECT_EQ(use->sense, 1);
    // The whole range [0, 3] stays and a parameter t becomes 3 - t. The last piece therefore comes
    // first on [0, 2] starting at u = 1, and the former first piece follows on [2, 3] starting at
    // u = 0.5.
    EXPECT_EQ(chain(*a), (std::vector<double>{0, 2, 1, 0, 2, 3, 0.5, 0}));
    EXPECT_EQ(loop->curveBoxes, nullptr);

    SpTdbLOOP::reverse(loop.get(), toleranceSettings);
    EXPECT_EQ(order(*loop), tri.uses);
    for (SpTdbEDGEuse* use : tri.uses) EXPECT_EQ(use->sense, 0);
    EXPECT_EQ(chain(*a), before);
    // A null loop is accepted; the call only has to return.
    SpTdbLOOP::reverse(nullptr, toleranceSettings);
}

TEST_F(SpTdbLOOPTest, RemovingTheOnlyNodeEmptiesTheRing)
{
    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(names, nullptr));
    SpTrefHOLDER<SpTdbEDGE> edge(lineEdge(names, vertexAt(names, 0, 0), vertexAt(names, 1, 0)));
    // The constructor itself links the use into the ring of the loop it is given, so the ring has
    // exactly one node here. The holder adds a second reference next to the ring's.
    SpTrefHOLDER<SpTdbEDGEuse> use(new SpTdbEDGEuse(edge.get(), loop.get(), nullptr, true, names, nullptr, false));
    SpTdbLOOP::removeRingNode(loop.get(), use->ringNode);
    EXPECT_TRUE(loop->uses.isEmpty());
    EXPECT_EQ(use->loop, nullptr);
    EXPECT_EQ(use->ringNode, nullptr);
    // Removing the node gave back the ring's reference and cleared both back links; the holder's
    // reference keeps the use alive for these checks.
    EXPECT_EQ(use->count, 1);
    SpTdbLOOP::removeRingNode(nullptr, nullptr);
    EXPECT_EQ(SpTdbLOOP::beginEdgeUses(nullptr).advance(), nullptr);
}

TEST_F(SpTdbLOOPTest, PcurvePiecesAreCountedAcrossUses)
{
    PolygonLoop tri = polygonLoop(names, {{0, 0}, {1, 0}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> loop(tri.loop);
    // Each use comes from the fixture with one piece already, so one addition makes two.
    tri.uses[0]->addPcurve(uvLine(1, 0, 1, 0)); // 2 pieces
    tri.uses[1]->addPcurve(uvLine(0, 1, 0, 1));
    tri.uses[1]->addPcurve(uvLine(0, 1, 0, 1)); // 3 pieces
    tri.uses[2]->clearPcurves();
    struct Case {
        int32_t n;
        SpTdbEDGEuse* use;
    } cases[] = {{0, tri.uses[0]}, {1, tri.uses[0]}, {2, tri.uses[1]}, {4, tri.uses[1]}, {5, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(loop->edgeUseOfPcurvePiece(c.n), c.use) << c.n;
    EXPECT_TRUE(loop->hasPcurves());
    // One use without pieces is enough to make this false, while the question before it needs just
    // one use that has some.
    EXPECT_FALSE(loop->allUsesHavePcurves());
    loop->clearPcurves();
    EXPECT_FALSE(loop->hasPcurves());
}

TEST_F(SpTdbLOOPTest, TheSignedAreaOfASquareFollowsItsDirection)
{
    // The square lies away from the origin, so the result also shows that the area does not depend
    // on position.
    PolygonLoop square = polygonLoop(names, {{10, 10}, {11, 10}, {11, 11}, {10, 11}});
    SpTrefHOLDER<SpTdbLOOP> loop(square.loop);
    EXPECT_NEAR(loop->signedArea(0.05), 1.0, 1e-12);
    SpTdbLOOP::reverse(loop.get(), toleranceSettings);
    EXPECT_NEAR(loop->signedArea(0.05), -1.0, 1e-12);
    // Without uses the area is exactly 0, hence no tolerance in the comparison.
    SpTdbLOOP empty(names, nullptr);
    EXPECT_EQ(empty.signedArea(0.05), 0.0);
}

TEST_F(SpTdbLOOPTest, ACopyHasItsOwnUsesAndNoMarks)
{
    PolygonLoop square = polygonLoop(names, {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> loop(square.loop);
    // The marks are set on the source, so a copy that took over even one of them would give a sum
    // other than 0.
    loop->tinyArea = loop->broken = loop->allSeams = 1;
    SpTdbMODEL target;
    // The copy registers its names in another model. That model is declared first and so is
    // destroyed after the copy.
    SpTrefHOLDER<SpTdbLOOP> copy(new SpTdbLOOP(*loop, &target.names));
    EXPECT_EQ(copy->tinyArea + copy->broken + copy->allSeams, 0);
    EXPECT_EQ(copy->face, nullptr);
    const std::vector<SpTdbEDGEuse*> uses = order(*copy);
    ASSERT_EQ(uses.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(uses[i], square.uses[i]);
        EXPECT_EQ(uses[i]->loop, copy.get());
        EXPECT_EQ(uses[i]->edge()->firstUse, uses[i]);
        EXPECT_EQ(chain(*uses[i]), chain(*square.uses[i]));
        // The chains have equal numbers but must be separate curve objects, or a later change to
        // one loop would alter the other.
        EXPECT_NE(uses[i]->pcurves.head->value, square.uses[i]->pcurves.head->value);
    }
    // Releasing the copy must leave the ring of the source untouched.
    copy.reset();
    EXPECT_EQ(loop->countEdgeUses(), 4);
}

TEST_F(SpTdbLOOPTest, EdgeBoxesOfLoopSets)
{
    PolygonLoop square = polygonLoop(names, {{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> loop(square.loop);
    EXPECT_DOUBLE_EQ(loop->largestExtent(), 2.0);
    SpTbasicARRAY<SpTdbLOOP*> loops(1);
    loops.append(loop.get());
    SpTboxREC box;
    boxOfLoopEdges(loops, box);
    EXPECT_EQ(std::vector<double>(box.minCorner, box.minCorner + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(std::vector<double>(box.maxCorner, box.maxCorner + 3), (std::vector<double>{2, 1, 0}));
    SpTviewMATRIX shift;
    shift.m[3][0] = 5.0; // translation of x, for row vectors
    boxOfLoopEdgesInFrame(loops, box, shift);
    // The box still held the unshifted result. A minimum of 0 + 5 rather than 0 shows that the
    // call replaces the contents instead of extending them.
    EXPECT_DOUBLE_EQ(box.minCorner[0], 5.0);
    EXPECT_DOUBLE_EQ(box.maxCorner[0], 7.0);
    SpTbasicARRAY<SpTdbLOOP*> none(1);
    // An empty set also resets the box, which came in filled.
    boxOfLoopEdges(none, box);
    EXPECT_TRUE(box.isEmpty());
}

TEST_F(SpTdbLOOPTest, TopologyReleasedInAnyOrderLeavesNoDanglingLinks)
{
    // Two squares sharing the edge x = 1; either loop may go first.
    for (bool leftFirst : {true, false}) {
        PolygonLoop left = polygonLoop(names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        auto* right = new SpTdbLOOP(names, nullptr);
        SpTdbEDGE* shared = left.edges[1];
        // The new use needs no holder, because the ring of the right loop takes it. It is paired
        // with the left loop's use of the same edge and runs in the other sense.
        new SpTdbEDGEuse(shared, right, left.uses[1], false, names, nullptr, false);
        SpTrefHOLDER<SpTdbLOOP> l(left.loop), r(right);
        // Holds the vertex beyond the life of its edges, so that its edge list can still be looked
        // at.
        SpTrefHOLDER<SpTdbVERTEX> corner(shared->start);
        if (leftFirst) l.reset(); else r.reset();
        // The use of the remaining loop keeps the shared edge alive. Its partner link must be
        // cleared, since the use it pointed to is gone.
        ASSERT_NE(shared->firstUse, nullptr);
        EXPECT_EQ(shared->firstUse->partner, nullptr);
        EXPECT_TRUE(shared->isFree());
        // One of the two holders is already empty, and resetting it again does nothing.
        l.reset();
        r.reset();
        EXPECT_TRUE(corner->edges.isEmpty());
        EXPECT_EQ(corner->count, 1);
    }
}

} // namespace
