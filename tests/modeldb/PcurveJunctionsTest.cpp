// Chain ends, joined chains, gap bridges, junction tangents and face sectors at a vertex, on plane
// polygon loops whose expected values are worked out by hand.
#include "TopologyFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvxtest;

namespace {

using Corners = std::vector<std::array<double, 2>>;

void expectPoint(const double* p, double x, double y, double z = 0.0)
{
    EXPECT_NEAR(p[0], x, 1e-12);
    EXPECT_NEAR(p[1], y, 1e-12);
    EXPECT_NEAR(p[2], z, 1e-12);
}

std::vector<SpTdbEDGEuse*> ringOf(const SpTdbLOOP* loop)
{
    std::vector<SpTdbEDGEuse*> ring;
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) ring.push_back(it.item());
    return ring;
}

// The quadratic through the control points (x, y, 0) over [0, 1].
SpTgeomBSPLcrv* quadratic(const double (&p)[3][2])
{
    auto* curve = new SpTgeomBSPLcrv(2, 2, 1, 0);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    std::copy(knots, knots + 6, curve->knots());
    for (int i = 0; i < 3; ++i) {
        const double point[3] = {p[i][0], p[i][1], 0.0};
        curve->setControlPoint(i, point);
    }
    return curve;
}

} // namespace

TEST(PcurveChainEnds, EndsParametersAndJoinedChain)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> held(square.loop);
    SpTdbEDGEuse* use = square.uses[0];
    use->clearPcurves();
    EXPECT_EQ(use->joinedPcurve(), nullptr);
    use->addPcurve(uvLine(0, 0, 0.25, 0));
    SpTgeomBSPLcrv* second = uvLine(0.25, 0, 1, 0);
    second->reparametrize(1.0, 4.0, toleranceSettings);
    use->addPcurve(second);

    double p[3];
    use->getPcurveStart(p);
    expectPoint(p, 0, 0);
    use->getPcurveEnd(p);
    expectPoint(p, 1, 0);
    EXPECT_EQ(use->pcurveStartParam(), 0.0);
    EXPECT_EQ(use->pcurveEndParam(), 4.0);

    SpTrefHOLDER<SpTgeomBSPLcrv> joined(use->joinedPcurve());
    ASSERT_TRUE(joined.get());
    joined->getStartPoint(p);
    expectPoint(p, 0, 0);
    joined->getEndPoint(p);
    expectPoint(p, 1, 0);
    // Both pieces run along v = 0: every point of the joined curve does too.
    for (double s : {0.1, 0.5, 0.9}) {
        joined->evalDerivs(joined->rangeStart() + s * (joined->rangeEnd() - joined->rangeStart()), 0, p, false, false);
        EXPECT_NEAR(p[1], 0.0, 1e-12);
        EXPECT_GT(p[0], 0.0);
        EXPECT_LT(p[0], 1.0);
    }

    const double start[3] = {0.0, -0.5, 0.0}, end[3] = {2.0, 0.5, 0.0};
    use->setPcurveStart(start);
    use->setPcurveEnd(end);
    use->getPcurveStart(p);
    expectPoint(p, 0, -0.5);
    use->getPcurveEnd(p);
    expectPoint(p, 2, 0.5);

    // A single piece joins to a copy of itself.
    SpTdbEDGEuse* other = square.uses[1];
    SpTrefHOLDER<SpTgeomBSPLcrv> copy(other->joinedPcurve());
    ASSERT_TRUE(copy.get());
    EXPECT_NE(copy.get(), other->pcurves.head->value);
    copy->getEndPoint(p);
    expectPoint(p, 1, 1);
}

TEST(PcurveChainEnds, GapAfterAnEdgeUseGetsABridgingVertexUse)
{
    SpTdbMODEL model;
    PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> held(square.loop);
    const double moved[3] = {1.0, 0.1, 0.0};
    square.uses[1]->setPcurveStart(moved);

    SpTdbEDGEuse* bridge = square.uses[0]->closeGapAfter();
    ASSERT_TRUE(bridge);
    const std::vector<SpTdbEDGEuse*> expected = {square.uses[0], bridge, square.uses[1], square.uses[2],
                                                 square.uses[3]};
    EXPECT_EQ(ringOf(square.loop), expected);
    EXPECT_TRUE(bridge->isVertexUse());
    EXPECT_EQ(bridge->vertex(), square.uses[0]->endVertex());
    EXPECT_EQ(bridge->loop, square.loop);
    EXPECT_TRUE(bridge->name);
    ASSERT_EQ(bridge->countPcurves(), 1);
    SpTgeomBSPLcrv* segment = bridge->pcurves.head->value;
    EXPECT_EQ(segment->degree(), 2);
    double p[3];
    segment->evalDerivs(0.5 * (segment->rangeStart() + segment->rangeEnd()), 0, p, false, false);
    expectPoint(p, 1, 0.05);

    // A vertex use only moves its chain's end onto the next start.
    const double further[3] = {1.0, 0.2, 0.0};
    square.uses[1]->setPcurveStart(further);
    EXPECT_EQ(bridge->closeGapAfter(), nullptr);
    EXPECT_EQ(ringOf(square.loop), expected);
    bridge->getPcurveEnd(p);
    expectPoint(p, 1, 0.2);
}

TEST(JunctionTangents, CornersAndCusps)
{
    SpTdbMODEL model;
    PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SpTrefHOLDER<SpTdbLOOP> held(square.loop);
    double d[6];
    // The corner at (1, 0): back along the bottom edge, then up the right one, from either side.
    for (auto [use, flag] : {std::pair{square.uses[0], 1}, std::pair{square.uses[1], 0}}) {
        ASSERT_TRUE(junctionTangents(use, flag, d, 1e-4));
        expectPoint(d, -1, 0);
        expectPoint(d + 3, 0, 1);
    }

    // A cusp at (0, 0): the quadratic (1, 0.5), (0.5, 0), (0, 0) arrives along -x and the next
    // edge leaves along +x. At s = 1 - t the way back is (1, s) / |(1, s)|, which parts from
    // (1, 0) by more than 1e-4 in the dot product first at the third step, s = 0.015.
    PolygonLoop cusp = polygonLoop(&model.names, {{1, 0.5}, {0, 0}, {1, 0}});
    SpTrefHOLDER<SpTdbLOOP> heldCusp(cusp.loop);
    cusp.edges[0]->setCurve(quadratic({{1, 0.5}, {0.5, 0}, {0, 0}}));
    const double n = std::sqrt(1.0 + 0.015 * 0.015);
    ASSERT_TRUE(junctionTangents(cusp.uses[0], 1, d, 1e-4));
    expectPoint(d, 1 / n, 0.015 / n);
    expectPoint(d + 3, 1, 0);
    // The same with the arriving edge turned round: its use now runs against its curve.
    cusp.edges[0]->reverse();
    ASSERT_EQ(cusp.uses[0]->sense, 1);
    ASSERT_TRUE(junctionTangents(cusp.uses[0], 1, d, 1e-4));
    expectPoint(d, 1 / n, 0.015 / n);

    // Two straight edges that fold back onto each other never part.
    PolygonLoop spike = polygonLoop(&model.names, {{2, 0}, {0, 0}, {1, 0}});
    SpTrefHOLDER<SpTdbLOOP> heldSpike(spike.loop);
    EXPECT_FALSE(junctionTangents(spike.uses[0], 1, d, 1e-4));
}

TEST(SectorsOverlapAtVertex, FacesAroundAVertex)
{
    // Every loop starts at the origin; the junction there is the start of its first use.
    const Corners quadrantI = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Corners quadrantIII = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};
    const Corners quadrantIV = {{0, 0}, {0, -1}, {1, -1}, {1, 0}};
    const Corners diamond = {{0, 0}, {1, 1}, {0, 2}, {-1, 1}};          // between 45 and 135 degrees
    const Corners upperHalf = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}};        // straight through the origin
    const Corners lowerHalf = {{0, 0}, {-1, 0}, {0, -1}, {1, 0}};
    const Corners clockwiseIII = {{0, 0}, {0, -1}, {-1, -1}, {-1, 0}}; // the other face normal
    struct Case {
        const Corners* a;
        const Corners* b;
        bool answered;
        int overlap;
    } cases[] = {
        {&quadrantI, &quadrantIII, true, 0},
        // Sharing the ray along +x only: within the angle tolerance, not an overlap.
        {&quadrantI, &quadrantIV, true, 0},
        {&quadrantI, &diamond, true, 1},
        {&diamond, &quadrantI, true, 1},
        // A straight junction takes the other's plane: the upper half meets the first quadrant.
        {&upperHalf, &quadrantI, true, 1},
        {&upperHalf, &quadrantIII, true, 0},
        {&upperHalf, &lowerHalf, false, 1},
        {&quadrantI, &clockwiseIII, false, 1},
    };
    SpTdbMODEL model;
    for (const Case& c : cases) {
        PolygonLoop a = polygonLoop(&model.names, *c.a);
        PolygonLoop b = polygonLoop(&model.names, *c.b);
        SpTrefHOLDER<SpTdbLOOP> heldA(a.loop), heldB(b.loop);
        uint8_t overlap = 7;
        EXPECT_EQ(sectorsOverlapAtVertex(a.uses[0], 0, b.uses.back(), 1, 0.07, 1e-4, &overlap), c.answered)
            << &c - cases;
        EXPECT_EQ(overlap, c.overlap) << &c - cases;
    }
}
