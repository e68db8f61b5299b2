// Edges and their uses: partner rings of two and three built and torn down, reversal of every use
// of a non-manifold edge, vertex uses beside free and used edges, loops of vertex uses only, and
// the parameter maps.
#include "TopologyFixtures.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

using namespace qvxtest;

namespace {

// Gives each test its own model and registry. `names` takes its address from `model`, so `model`
// must stay declared before it.
class SpTdbEDGEuseTest : public ::testing::Test {
protected:
    SpTdbMODEL model;
    SpTdbNAMEregistry* names = &model.names;

    // The partner order from the edge's first use.
    static std::vector<SpTdbEDGEuse*> ring(const SpTdbEDGE& edge)
    {
        std::vector<SpTdbEDGEuse*> out;
        SpTdbEDGEuse* u = edge.firstUse;
        // A sole use has a null partner and a closed ring comes back to the first use; either ends
        // the walk. The limit of ten makes a ring that never returns to its first use fail a
        // comparison instead of hanging the test.
        while (u && out.size() < 10) {
            out.push_back(u);
            u = u->partner;
            if (u == edge.firstUse) break;
        }
        return out;
    }
};

TEST_F(SpTdbEDGEuseTest, PartnerRingsOfTwoAndThreeAreBuiltAndTornDown)
{
    SpTrefHOLDER<SpTdbEDGE> edge(lineEdge(names, vertexAt(names, 0, 0), vertexAt(names, 1, 0)));
    SpTrefHOLDER<SpTdbLOOP> l1(new SpTdbLOOP(names, nullptr)), l2(new SpTdbLOOP(names, nullptr)),
        l3(new SpTdbLOOP(names, nullptr));
    auto* first = new SpTdbEDGEuse(edge.get(), l1.get(), nullptr, true, names, nullptr, false);
    EXPECT_EQ(ring(*edge), (std::vector<SpTdbEDGEuse*>{first}));
    EXPECT_TRUE(edge->isFree());
    // The third argument names a use already on the edge, and the new use goes in just before it
    // and becomes the edge's first use. That is why the order reads second, first.
    auto* second = new SpTdbEDGEuse(edge.get(), l2.get(), first, false, names, nullptr, false);
    EXPECT_EQ(ring(*edge), (std::vector<SpTdbEDGEuse*>{second, first}));
    EXPECT_FALSE(edge->isNonManifold());
    EXPECT_EQ(edge->otherUse(first), second);
    // Inserting before `first` also has to redirect `second`, whose partner was `first`. The ring
    // then runs third, first, second and back to third.
    auto* third = new SpTdbEDGEuse(edge.get(), l3.get(), first, true, names, nullptr, true);
    EXPECT_EQ(ring(*edge), (std::vector<SpTdbEDGEuse*>{third, first, second})) << "between second and first";
    EXPECT_TRUE(edge->isNonManifold());
    EXPECT_FALSE(edge->isSeam());

    // Taking the node out of the loop also takes the use off its edge, and the two uses left must
    // point at each other. `first` is not touched after this.
    SpTdbLOOP::removeRingNode(l1.get(), first->ringNode);
    EXPECT_EQ(ring(*edge), (std::vector<SpTdbEDGEuse*>{third, second}));
    EXPECT_EQ(second->partner, third);
    EXPECT_EQ(third->partner, second);
    third->unlinkFromLoop();
    EXPECT_EQ(ring(*edge), (std::vector<SpTdbEDGEuse*>{second}));
    // A ring of one is stored as a null partner, not as a use that points to itself.
    EXPECT_EQ(second->partner, nullptr);
    EXPECT_EQ(edge->count, 2) << "the test and the last use";
}

TEST_F(SpTdbEDGEuseTest, ReversingAnEdgeFlipsEveryUseAndKeepsTheirChains)
{
    SpTrefHOLDER<SpTdbVERTEX> a(vertexAt(names, 0, 0)), b(vertexAt(names, 3, 0));
    SpTrefHOLDER<SpTdbEDGE> edge(lineEdge(names, a.get(), b.get()));
    std::vector<SpTrefHOLDER<SpTdbLOOP>> loops;
    std::vector<SpTdbEDGEuse*> uses;
    for (int i = 0; i < 3; ++i) {
        loops.emplace_back(new SpTdbLOOP(names, nullptr));
        // The first use is passed as partner for both later ones, so all three end up on the same
        // edge.
        uses.push_back(new SpTdbEDGEuse(edge.get(), loops.back().get(), uses.empty() ? nullptr : uses.front(), i != 1,
                                        names, nullptr, i == 2));
        // Each curve runs from u = 0 to u = 1 at its own v. A start at u = 0 after the reversal
        // thus shows that the curve was not turned round; a turned one would start at 1.
        uses.back()->addPcurve(uvLine(0, i, 1, i));
    }
    edge->reverse();
    EXPECT_EQ(edge->start, b.get());
    EXPECT_EQ(edge->end, a.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(uses[i]->sense, i != 1 ? 1 : 0) << "use " << i;
        double p[3];
        uses[i]->pcurves.head->value->getStartPoint(p);
        EXPECT_EQ(p[0], 0.0) << "the chain follows the loop, which keeps its direction";
    }
    double start[3];
    edge->curve->getStartPoint(start);
    // The edge's own curve does turn: it ran from x = 0 to x = 3 and now starts at 3.
    EXPECT_EQ(start[0], 3.0);
}

TEST_F(SpTdbEDGEuseTest, VertexUsesAreFreeBesideAFreeEdgeUse)
{
    // Loop: e0, pole, e1. e0 is shared with another loop; e1 only when asked.
    struct Case {
        bool secondShared;
        bool free;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(names, nullptr)), other(new SpTdbLOOP(names, nullptr));
        SpTdbVERTEX* a = vertexAt(names, 0, 0);
        SpTdbVERTEX* b = vertexAt(names, 1, 0);
        SpTdbEDGE* e0 = lineEdge(names, a, b);
        SpTdbEDGE* e1 = lineEdge(names, b, a);
        // The order of construction is the order in the loop, so the pole lies between `u0` and
        // `u1`, and the neighbour checks below depend on it.
        auto* u0 = new SpTdbEDGEuse(e0, loop.get(), nullptr, true, names, nullptr, false);
        auto* pole = new SpTdbEDGEuse(b, loop.get(), nullptr, names, nullptr);
        auto* u1 = new SpTdbEDGEuse(e1, loop.get(), nullptr, true, names, nullptr, false);
        // A second use in another loop stops an edge from being free. `e0` gets one in both cases,
        // so the pole's answer hangs on `e1` alone: free when `e1` has a single use, not free when
        // it has two.
        new SpTdbEDGEuse(e0, other.get(), u0, false, names, nullptr, false);
        if (c.secondShared) new SpTdbEDGEuse(e1, other.get(), u1, false, names, nullptr, false);
        EXPECT_EQ(pole->isFree(), c.free) << c.secondShared;
        EXPECT_EQ(pole->nextEdgeUse(), u1);
        EXPECT_EQ(pole->prevEdgeUse(), u0);
        EXPECT_EQ(pole->pcurves.count(), 1) << "an empty entry stands for the missing curve";
    }
}

TEST_F(SpTdbEDGEuseTest, ALoopOfVertexUsesOnlyEndsAfterOneTurn)
{
    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(names, nullptr));
    SpTdbVERTEX* v = vertexAt(names, 0, 0);
    std::vector<SpTdbEDGEuse*> uses;
    for (int i = 0; i < 4; ++i) uses.push_back(new SpTdbEDGEuse(v, loop.get(), uvLine(i, 0, i + 1, 0), names, nullptr));
    for (SpTdbEDGEuse* use : uses) {
        EXPECT_TRUE(use->isFree());
        // The loop is a closed ring with no edge use in it, so the search for a neighbour has to
        // give up once it is back at its start, or it would go round forever.
        EXPECT_EQ(use->nextEdgeUse(), nullptr);
        EXPECT_EQ(use->prevEdgeUse(), nullptr);
    }
    EXPECT_EQ(uses[3]->getNextInLoop(), uses[0]);
    // Vertex uses do not count as edge uses, yet each is listed at the vertex, which is why that
    // list holds four.
    EXPECT_EQ(loop->countEdgeUses(), 0);
    EXPECT_TRUE(loop->hasVertexUse());
    EXPECT_EQ(loop->largestExtent(), 0.0);
    EXPECT_EQ(v->vertexUses.count(), 4);
    loop.reset();
    // The loop took the uses with it, and they left the vertex's list.
}

TEST_F(SpTdbEDGEuseTest, ParameterMapsAreTheirOwnInverse)
{
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    SpTgeomBSPLcrv* curve = makeLineBspline(a, b, 1, 3, false);
    // A range of 2 to 7 does not start at zero, so a map that forgets the start shows up. Running
    // backwards turns t into 2 + 7 - t: 3 becomes 6 and 7 becomes 2.
    curve->reparametrize(2.0, 7.0, toleranceSettings);
    SpTrefHOLDER<SpTdbEDGE> edge(new SpTdbEDGE(vertexAt(names, 0, 0), vertexAt(names, 4, 0), curve, names, nullptr));
    SpTrefHOLDER<SpTdbLOOP> l1(new SpTdbLOOP(names, nullptr)), l2(new SpTdbLOOP(names, nullptr));
    auto* along = new SpTdbEDGEuse(edge.get(), l1.get(), nullptr, true, names, nullptr, false);
    auto* against = new SpTdbEDGEuse(edge.get(), l2.get(), along, false, names, nullptr, false);
    struct Case {
        SpTdbEDGEuse* use;
        double t, edgeT, partnerT;
    } cases[] = {{along, 3.0, 3.0, 6.0}, {against, 3.0, 6.0, 6.0}, {against, 7.0, 2.0, 2.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.use->edgeParameter(c.t), c.edgeT);
        EXPECT_DOUBLE_EQ(c.use->edgeParameter(c.use->edgeParameter(c.t)), c.t);
        // The two uses run in opposite directions, so going over to the partner reverses the
        // parameter from either side: 3 gives 6 for both.
        EXPECT_DOUBLE_EQ(c.use->partnerParameter(c.t), c.partnerT);
    }
    EXPECT_EQ(along->startVertex(), edge->start);
    EXPECT_EQ(against->startVertex(), edge->end);
}

} // namespace
