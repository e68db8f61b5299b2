// Loops against their seams and their p-curve ends: matching ends around a loop (snap, "fterr",
// poles and unexplained gaps on closed surfaces), splitting at seam uses, vertex joins, turning
// backward uses and the p-curve box against the surface's knot ranges.
#include "../geometry/SurfaceFixtures.h"
#include "../modeldb/TopologyFixtures.h"
#include "TopologyTest.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/PcurveEndMatching.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbFACE.h"

#include <gtest/gtest.h>

using namespace qvxtest;

namespace {

class LoopSeamsTest : public TopologyTest {
protected:
    SpTdbLOOP* newLoop() { return keep(new SpTdbLOOP(names, nullptr)); }

    // A use of a new edge between the vertices (no curve needed here) with a straight p-curve;
    // a partner makes the two uses one edge's (the second runs against it).
    SpTdbEDGEuse* use(SpTdbLOOP* loop, SpTdbVERTEX* a, SpTdbVERTEX* b, std::array<double, 4> uv)
    {
        auto* e = new SpTdbEDGE(a, b, nullptr, names, nullptr);
        auto* u = new SpTdbEDGEuse(e, loop, nullptr, true, names, nullptr, false);
        u->addPcurve(uvLine(uv[0], uv[1], uv[2], uv[3]));
        return u;
    }
    SpTdbEDGEuse* backUse(SpTdbLOOP* loop, SpTdbEDGEuse* first, std::array<double, 4> uv)
    {
        auto* u = new SpTdbEDGEuse(first->edge(), loop, first, false, names, nullptr, false);
        u->addPcurve(uvLine(uv[0], uv[1], uv[2], uv[3]));
        return u;
    }
    SpTdbFACE* faceOn(SpTgeomBSPLsrf* surface, SpTdbLOOP* loop) { return keep(new SpTdbFACE(loop, surface, names, nullptr)); }

    // Bottom rim, up the seam, top rim backwards, down the seam of a cylinder (u round, v up).
    struct Rims {
        SpTdbLOOP* loop;
        SpTdbEDGEuse *bottom, *up, *top;
    };
    Rims cylinderRims()
    {
        Rims r{newLoop(), nullptr, nullptr, nullptr};
        SpTdbVERTEX* b = vertexAt(names, 1, 0, 0);
        SpTdbVERTEX* t = vertexAt(names, 1, 0, 1);
        r.bottom = use(r.loop, b, b, {0, 0, 1, 0});
        r.up = use(r.loop, b, t, {1, 0, 1, 1});
        r.top = use(r.loop, t, t, {1, 1, 0, 1});
        backUse(r.loop, r.up, {0, 1, 0, 0});
        return r;
    }

    static std::vector<SpTdbEDGEuse*> order(const SpTdbLOOP& loop)
    {
        std::vector<SpTdbEDGEuse*> out;
        for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) out.push_back(it.item());
        return out;
    }
};

void markFterr(SpTdbEDGEuse* use, int32_t value)
{
    SpTgeomBSPLcrv* piece = use->pcurves.head->value;
    SpTattriLIST list;
    list.head = piece->attributes;
    addAttribute(list, "fterr", kAttriInt32, SpTattriVALUE::ofInt32(value));
    piece->attributes = list.head;
    list.head = nullptr;
}

// A square loop on the cylinder (u round, v along the axis) over [0.3, 0.6] x [0.2, 0.8] whose
// second use starts gap above the first use's end at (0.6, 0.2).
struct GapCase {
    double gap;
    int32_t nextMark; // "fterr" on the second use, -1 none
    bool closes;
    double joinV[2]; // the first use's end v and the second's start v afterwards
};

TEST_F(LoopSeamsTest, EndsSnapWithinTheSquaredReachAndOtherwiseFollowTheirMarksOnAClosedSurface)
{
    const GapCase cases[] = {
        {0.001, -1, true, {0.2005, 0.2005}}, // squared distance 1e-6: midpoint
        {0.01, -1, false, {0.2, 0.21}},      // squared 1e-4, nothing explains it on a cylinder
        {0.01, 0, true, {0.2, 0.2}},         // the unreliable start moves onto the end
        {0.01, 1, false, {0.2, 0.21}},       // a mark on its end leaves the start reliable
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.gap + c.nextMark);
        SpTdbLOOP* loop = newLoop();
        SpTdbVERTEX* v[4] = {vertexAt(names, 0, 0), vertexAt(names, 1, 0), vertexAt(names, 1, 1), vertexAt(names, 0, 1)};
        SpTdbEDGEuse* first = use(loop, v[0], v[1], {0.3, 0.2, 0.6, 0.2});
        SpTdbEDGEuse* second = use(loop, v[1], v[2], {0.6, 0.2 + c.gap, 0.6, 0.8});
        use(loop, v[2], v[3], {0.6, 0.8, 0.3, 0.8});
        use(loop, v[3], v[0], {0.3, 0.8, 0.3, 0.2});
        if (c.nextMark >= 0) markFterr(second, c.nextMark);
        faceOn(makeCylinder(1.0, 1.0), loop);
        EXPECT_EQ(matchLoopPcurveEnds(loop, tol), c.closes);
        double e[3], s[3];
        first->getPcurveEnd(e);
        second->getPcurveStart(s);
        EXPECT_NEAR(e[1], c.joinV[0], 1e-12);
        EXPECT_NEAR(s[1], c.joinV[1], 1e-12);
        EXPECT_NEAR(e[0], 0.6, 1e-12);
    }
}

TEST_F(LoopSeamsTest, OnAPlainParameterPlaneFarEndsMeetAtTheirMidpoint)
{
    PolygonLoop sq = polygonLoop(names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    keep(sq.loop);
    const double moved[3] = {1.0, 0.01, 0.0};
    sq.uses[1]->setPcurveStart(moved);
    EXPECT_TRUE(matchLoopPcurveEnds(sq.loop, tol));
    double e[3], s[3];
    sq.uses[0]->getPcurveEnd(e);
    sq.uses[1]->getPcurveStart(s);
    EXPECT_NEAR(e[1], 0.005, 1e-12);
    EXPECT_NEAR(s[1], 0.005, 1e-12);
    EXPECT_TRUE(matchLoopPcurveEnds(nullptr, tol));
    sq.uses[2]->clearPcurves();
    EXPECT_FALSE(matchLoopPcurveEnds(sq.loop, tol));
}

TEST_F(LoopSeamsTest, EndsAtOnePoleOfASphereGetABridgeAlongThePole)
{
    // Up a meridian to the north pole (v = 1), down another: the pole row joins them.
    SpTdbLOOP* loop = newLoop();
    SpTdbVERTEX* a = vertexAt(names, 0, 0, 0);
    SpTdbVERTEX* pole = vertexAt(names, 0, 0, 1);
    SpTdbVERTEX* b = vertexAt(names, 1, 0, 0);
    SpTdbEDGEuse* up = use(loop, a, pole, {0.2, 0.5, 0.2, 1.0});
    use(loop, pole, b, {0.5, 1.0, 0.5, 0.5});
    use(loop, b, a, {0.5, 0.5, 0.2, 0.5});
    faceOn(makeUnitSphere(), loop);
    EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
    const std::vector<SpTdbEDGEuse*> ring = order(*loop);
    ASSERT_EQ(ring.size(), 4u);
    ASSERT_EQ(ring[0], up);
    ASSERT_TRUE(ring[1]->isVertexUse());
    EXPECT_EQ(ring[1]->vertex(), pole);
    double s[3], e[3];
    ring[1]->getPcurveStart(s);
    ring[1]->getPcurveEnd(e);
    EXPECT_NEAR(s[0], 0.2, 1e-12);
    EXPECT_NEAR(e[0], 0.5, 1e-12);
    EXPECT_NEAR(s[1], 1.0, 1e-12);
    EXPECT_NEAR(e[1], 1.0, 1e-12);
    // Around the closed loop the p-curves enclose (0.5 - 0.2) x (1 - 0.5) clockwise in uv.
    EXPECT_NEAR(loop->signedArea(1e-9), -0.15, 1e-9);
}

// A whole sphere bounded by its seam alone, up the seam and down it again: the joins across the
// poles meet as they are, and the loop keeps the whole parameter rectangle. Each use is projected
// alone and may come out on either side of the period: two uses on one side meet head to tail as
// well, round no area, so one goes across (a lemon turned about its axis lost its face so).
TEST_F(LoopSeamsTest, ASeamUpOneSideAndDownTheOtherKeepsTheWholeSphere)
{
    const struct {
        double upU, downU;
    } cases[] = {{1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {0.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upU << " " << c.downU);
        SpTdbLOOP* loop = newLoop();
        SpTdbVERTEX* south = vertexAt(names, 0, 0, -1);
        SpTdbVERTEX* north = vertexAt(names, 0, 0, 1);
        SpTdbEDGEuse* up = use(loop, south, north, {c.upU, 0.0, c.upU, 1.0});
        backUse(loop, up, {c.downU, 1.0, c.downU, 0.0});
        faceOn(makeUnitSphere(), loop);
        EXPECT_TRUE(matchLoopPcurveEnds(loop, tol));
        EXPECT_NEAR(std::fabs(loop->signedArea(1e-9)), 1.0, 1e-9);
    }
}

TEST_F(LoopSeamsTest, ACylinderLoopAlongItsSeamSplitsIntoItsTwoRims)
{
    const Rims rims = cylinderRims();
    SpTdbLOOP* loop = rims.loop;
    SpTdbEDGEuse *rimB = rims.bottom, *up = rims.up, *rimT = rims.top;
    SpTdbFACE* face = faceOn(makeCylinder(1.0, 1.0), loop);
    EXPECT_EQ(firstSeamEdgeUse(loop), up);
    {
        SpTrefARRAY<SpTdbLOOP> pieces;
        ASSERT_TRUE(splitAtSeams(loop, pieces, nullptr));
        ASSERT_EQ(pieces.count, 2);
        EXPECT_EQ(order(*pieces.items[0]), std::vector<SpTdbEDGEuse*>{rimT});
        EXPECT_EQ(order(*pieces.items[1]), std::vector<SpTdbEDGEuse*>{rimB});
        EXPECT_EQ(rimT->loop, pieces.items[0]);
        EXPECT_EQ(pieces.items[1]->face, face);
        EXPECT_EQ(loop->countEdgeUses(), 4);
    }
    relinkEdgeUses(*loop);
    EXPECT_EQ(rimB->loop, loop);
    EXPECT_EQ(rimT->getNextInLoop()->partner, up);

    // Without a seam the loop comes back as itself.
    PolygonLoop sq = polygonLoop(names, {{0, 0}, {1, 0}, {1, 1}});
    keep(sq.loop);
    SpTrefARRAY<SpTdbLOOP> same;
    EXPECT_EQ(firstSeamEdgeUse(sq.loop), nullptr);
    EXPECT_TRUE(splitAtSeams(sq.loop, same, nullptr));
    ASSERT_EQ(same.count, 1);
    EXPECT_EQ(same.items[0], sq.loop);
    EXPECT_FALSE(splitAtSeams(nullptr, same, nullptr));
}

TEST_F(LoopSeamsTest, OpenRunsThatEndAtEachOthersStartsPairAndALeftoverRunUndoesTheSplit)
{
    // Two closed seams X and Y (as on a torus) with runs between them: X r1 Y r2 X r3 Y [r4].
    for (const bool withLast : {true, false}) {
        SCOPED_TRACE(withLast);
        SpTdbLOOP* loop = newLoop();
        SpTdbVERTEX* x = vertexAt(names, 0, 0);
        SpTdbVERTEX* y = vertexAt(names, 1, 0);
        const std::array<double, 4> uv{0, 0, 1, 0};
        SpTdbEDGEuse* seamX = use(loop, x, x, uv);
        SpTdbEDGEuse* r1 = use(loop, x, y, uv);
        SpTdbEDGEuse* seamY = use(loop, y, y, uv);
        SpTdbEDGEuse* r2 = use(loop, y, x, uv);
        backUse(loop, seamX, uv);
        SpTdbEDGEuse* r3 = use(loop, x, y, uv);
        backUse(loop, seamY, uv);
        SpTdbEDGEuse* r4 = withLast ? use(loop, y, x, uv) : nullptr;
        SpTrefARRAY<SpTdbLOOP> pieces;
        EXPECT_EQ(splitAtSeams(loop, pieces, nullptr), withLast);
        if (withLast) {
            ASSERT_EQ(pieces.count, 2);
            EXPECT_EQ(order(*pieces.items[0]), (std::vector<SpTdbEDGEuse*>{r1, r2}));
            EXPECT_EQ(order(*pieces.items[1]), (std::vector<SpTdbEDGEuse*>{r3, r4}));
            EXPECT_EQ(r2->getNextInLoop(), r1);
        } else {
            EXPECT_EQ(pieces.count, 0);
            for (SpTdbEDGEuse* u : {r1, r2, r3}) {
                EXPECT_EQ(u->loop, loop);
                EXPECT_EQ(u->ringNode->value, u);
            }
            EXPECT_EQ(r1->getNextInLoop(), seamY);
        }
    }
}

// A square whose second use starts at its own vertex, offset from the first use's end.
struct JoinCase {
    double offset;
    int oriented; // orientAndJoinUses with body size 1 (reach 5e-7)
    bool joinedWithin1e5;
};

TEST_F(LoopSeamsTest, NearVerticesAtJoinsMergeAndFarOnesBreakTheLoop)
{
    const JoinCase cases[] = {{1e-8, 1, true}, {1e-6, 8, true}, {1e-3, 8, false}};
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.offset);
        for (const bool orient : {true, false}) {
            SpTdbLOOP* loop = newLoop();
            SpTdbVERTEX* v[4] = {vertexAt(names, 0, 0), vertexAt(names, 1, 0), vertexAt(names, 1, 1),
                                 vertexAt(names, 0, 1)};
            SpTdbVERTEX* near = vertexAt(names, 1, c.offset);
            SpTdbEDGEuse* a = use(loop, v[0], v[1], {0, 0, 1, 0});
            SpTdbEDGEuse* b = use(loop, near, v[2], {1, 0, 1, 1});
            use(loop, v[2], v[3], {1, 1, 0, 1});
            use(loop, v[3], v[0], {0, 1, 0, 0});
            if (orient) {
                EXPECT_EQ(orientAndJoinUses(loop, tol, 1.0), c.oriented);
                EXPECT_EQ(loop->broken, c.oriented == 8 ? 1 : 0);
                EXPECT_EQ(a->endVertex() == b->startVertex(), c.oriented == 1);
            } else {
                joinVertices(loop, 1e-5);
                EXPECT_EQ(a->endVertex() == b->startVertex(), c.joinedWithin1e5);
            }
            }
    }
}

TEST_F(LoopSeamsTest, UsesRunningBackwardsAreTurnedHeadToTail)
{
    PolygonLoop sq = polygonLoop(names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    keep(sq.loop);
    sq.uses[0]->reverse(tol);
    sq.uses[2]->reverse(tol);
    EXPECT_EQ(orientAndJoinUses(sq.loop, tol, 1.0), 1);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sq.uses[i]->sense, 0);
        EXPECT_EQ(sq.uses[i]->endVertex(), sq.uses[(i + 1) % 4]->startVertex());
    }
    // Turned with their p-curves: the square runs counter-clockwise again.
    EXPECT_NEAR(sq.loop->signedArea(1e-9), 1.0, 1e-9);
    EXPECT_EQ(orientAndJoinUses(nullptr, tol, 1.0), 8);
}

TEST_F(LoopSeamsTest, TheParameterBoxMayOvershootTheKnotRangesByTheFraction)
{
    SpTgeomBSPLsrf* cylinder = makeCylinder(1.0, 1.0);
    const struct {
        double low, high;
        bool within;
    } cases[] = {{0.0, 1.0, true}, {-0.009, 1.009, true}, {-0.011, 0.5, false}, {0.5, 1.011, false}};
    for (const auto& c : cases) {
        PolygonLoop sq = polygonLoop(names, {{0.2, c.low}, {0.8, c.low}, {0.8, c.high}, {0.2, c.high}});
        keep(sq.loop);
        EXPECT_EQ(boxWithinSurface(sq.loop, cylinder->uKnots, cylinder->vKnots, 0.01), c.within);
        EXPECT_EQ(sq.loop->curveBoxes, nullptr);
    }
    EXPECT_TRUE(boxWithinSurface(nullptr, cylinder->uKnots, cylinder->vKnots, 0.01));
    delete cylinder;
}

} // namespace

namespace {

TEST_F(LoopSeamsTest, ASplitSetHoldsThePiecesAndGivesTheUsesBackWhenItGoes)
{
    // A cylinder loop along its seam (two rims) and one that cannot close its runs.
    const Rims r = cylinderRims();
    SpTdbLOOP* rims = r.loop;
    SpTdbEDGEuse *rimB = r.bottom, *up = r.up;
    SpTdbLOOP* open = newLoop();
    SpTdbVERTEX* x = vertexAt(names, 0, 0);
    SpTdbVERTEX* y = vertexAt(names, 1, 0);
    const std::array<double, 4> uv{0, 0, 1, 0};
    SpTdbEDGEuse* seam = use(open, x, x, uv);
    SpTdbEDGEuse* run = use(open, x, y, uv);
    backUse(open, seam, uv);
    SpTbasicARRAY<SpTdbLOOP*> sources;
    sources.append(rims);
    sources.append(open);
    {
        SpTsplitLOOPset set(sources, nullptr);
        EXPECT_TRUE(set.unsplit);
        ASSERT_EQ(set.loops.count, 3);
        EXPECT_EQ(set.loops.items[2], open);
        EXPECT_EQ(rimB->loop, set.loops.items[1]);
        EXPECT_EQ(run->loop, open);
    }
    EXPECT_EQ(rimB->loop, rims);
    EXPECT_EQ(rimB->ringNode->value, rimB);
    EXPECT_EQ(rimB->getNextInLoop(), up);
}

} // namespace

namespace {

// The square's first join, (1, 0) against (1, 0.2): which side moves depends on the marks.
struct ChangedCase {
    std::vector<bool> changed;
    double endV, startV;
};

TEST_F(LoopSeamsTest, OnlyJoinsNextToChangedUsesMoveAndTheChangedEndGoes)
{
    const ChangedCase cases[] = {
        {{false, false, false, false}, 0.0, 0.2},
        {{false, true, false, false}, 0.0, 0.0},
        {{true, false, false, false}, 0.2, 0.2},
        {{true, true, false, false}, 0.1, 0.1},
    };
    for (const ChangedCase& c : cases) {
        PolygonLoop sq = polygonLoop(names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        keep(sq.loop);
        const double moved[3] = {1.0, 0.2, 0.0};
        sq.uses[1]->setPcurveStart(moved);
        EXPECT_TRUE(matchChangedLoopPcurveEnds(sq.loop, tol, c.changed));
        double e[3], s[3];
        sq.uses[0]->getPcurveEnd(e);
        sq.uses[1]->getPcurveStart(s);
        EXPECT_NEAR(e[1], c.endV, 1e-12);
        EXPECT_NEAR(s[1], c.startV, 1e-12);
    }
}

TEST_F(LoopSeamsTest, NonRationalPcurvesMeetAtMidpointsOrTakeTheOtherUsesSide)
{
    // A square loop around the 10 x 10 plane, its sides 0, 1, 2, 3 in turn; "nrCrv" curves on all
    // uses but the top one (side 2).
    const double o[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    SpTgeomBSPLsrf* plane = makePlanePatch(o, 10.0, U, 10.0, V);
    SpTdbLOOP* loop = newLoop();
    SpTdbVERTEX* v[4] = {vertexAt(names, 0, 0), vertexAt(names, 10, 0), vertexAt(names, 10, 10), vertexAt(names, 0, 10)};
    const std::array<double, 4> sides[4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
    const std::array<double, 4> nonRational[4] = {{0, 0.3, 10, 0.1}, {10, 0.2, 9.8, 9.7}, {}, {0.4, 9.6, 0, 0.5}};
    SpTgeomBSPLcrv* nr[4] = {};
    for (int i = 0; i < 4; ++i) {
        SpTdbEDGEuse* u = use(loop, v[i], v[(i + 1) % 4], sides[i]);
        if (i == 2) continue;
        const auto& c = nonRational[i];
        nr[i] = uvLine(c[0], c[1], c[2], c[3]);
        addAttribute(u->attributes, "nrCrv", kAttriCounted, SpTattriVALUE::ofCounted(nr[i]));
    }
    faceOn(plane, loop);
    joinNonRationalPcurveEnds(loop, *plane);
    // (curve, end, u, v): bottom and right meet at (10, 0.15); the right's end takes side 2's
    // v = 10; the left's start takes side 2's v = 10; left and bottom meet at (0, 0.4).
    const struct {
        int curve;
        bool atEnd;
        double u, v;
    } cases[] = {{0, true, 10, 0.15}, {1, false, 10, 0.15}, {1, true, 9.8, 10}, {3, false, 0.4, 10},
                 {3, true, 0, 0.4},   {0, false, 0, 0.4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curve * 2 + c.atEnd);
        double p[3];
        c.atEnd ? nr[c.curve]->getEndPoint(p) : nr[c.curve]->getStartPoint(p);
        EXPECT_NEAR(p[0], c.u, 1e-12);
        EXPECT_NEAR(p[1], c.v, 1e-12);
    }
}

} // namespace
