// Edge points on their faces, surface distances and smoothness across the edge, on the unit box
// whose faces are plane patches: every expected value follows from the planes by hand.
#include "BrepFixtures.h"
#include "TestEntities.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdrawPATH.h"

#include <gtest/gtest.h>

using namespace qvxtest;

namespace {

// The bottom face (corners 0, 3, 2, 1) made the edge from corner 1 to corner 0 first: its use runs
// along the curve P(t) = (1 - t, 0, 0), the front face's (corners 0, 1, 5, 4) against it. The
// bottom plane has u along y and v along x, the front plane u along x and v along z.
constexpr int kBottom = 0, kFront = 2;

struct EdgeOfBox {
    SpTdbMODEL model;
    Polyhedron p = boxBody(model);
    SpTdbEDGE* edge = p.edges[{0, 1}];
    SpTdbEDGEuse* bottom = edge->findUseOnFace(p.faces[kBottom]);
    SpTdbEDGEuse* front = edge->findUseOnFace(p.faces[kFront]);
    int which(const SpTdbEDGEuse* use) const { return use == edge->firstUse ? 1 : 2; }
};

} // namespace

TEST(EdgeQueries, FaceUvOfEdgePoints)
{
    installAlgorithmHooks();
    EdgeOfBox box;
    ASSERT_EQ(box.bottom->sense, 0);
    ASSERT_EQ(box.front->sense, 1);
    // The bottom plane lifted to z = 0.1: the edge points stand 0.1 below their feet.
    const Corner o = {0, 0, 0.1}, a = {0, 1, 0.1}, d = {1, 0, 0.1};
    box.p.faces[kBottom]->setSurface(quadPlane(o, a, d));
    for (double t : {0.25, 0.5, 0.9}) {
        double uv[2], foot[3], distance = -1.0;
        ASSERT_EQ(findFaceUvOfEdgePoint(t, box.bottom, uv, foot, &distance, toleranceSettings), 1);
        EXPECT_NEAR(uv[0], 0.0, 1e-9);
        EXPECT_NEAR(uv[1], 1.0 - t, 1e-9);
        EXPECT_NEAR(foot[0], 1.0 - t, 1e-9);
        EXPECT_NEAR(foot[2], 0.1, 1e-9);
        EXPECT_NEAR(distance, 0.1, 1e-9);
        ASSERT_EQ(findFaceUvOfEdgePoint(t, box.front, uv, foot, &distance, toleranceSettings), 1);
        EXPECT_NEAR(uv[0], 1.0 - t, 1e-9);
        EXPECT_NEAR(uv[1], 0.0, 1e-9);
        EXPECT_NEAR(distance, 0.0, 1e-9);
    }
    EXPECT_NEAR(box.edge->maxSurfaceDistance(box.which(box.bottom), toleranceSettings), 0.1, 1e-9);
    EXPECT_NEAR(box.edge->maxSurfaceDistance(box.which(box.front), toleranceSettings), 0.0, 1e-9);
    EXPECT_NEAR(box.edge->maxSurfaceDistance(3, toleranceSettings), 0.1, 1e-9);

    // Without a chain: 8, the surface's lower corner, and -1 from the distance.
    box.front->clearPcurves();
    double uv[2] = {7, 7}, foot[3], distance = -1.0;
    EXPECT_EQ(findFaceUvOfEdgePoint(0.5, box.front, uv, foot, &distance, toleranceSettings), 8);
    EXPECT_EQ(uv[0], 0.0);
    EXPECT_EQ(uv[1], 0.0);
    EXPECT_EQ(distance, -1.0);
    EXPECT_EQ(box.edge->maxSurfaceDistance(box.which(box.front), toleranceSettings), -1.0);
}

TEST(EdgeQueries, SmoothnessAcrossTheEdge)
{
    installAlgorithmHooks();
    {
        EdgeOfBox box;
        double distance = -1.0;
        // Bottom and front meet at a right angle.
        EXPECT_FALSE(box.edge->isSmoothAcrossFaces(&distance, toleranceSettings));
        EXPECT_NEAR(distance, 0.0, 1e-9);
    }
    {
        EdgeOfBox box;
        // The front face laid into the bottom's plane z = 0 (u along x, v along -y), its chain
        // unchanged; the bottom plane lifted to z = 0.1 keeps the same normal.
        const Corner fo = {0, 0, 0}, fa = {1, 0, 0}, fd = {0, -1, 0};
        box.p.faces[kFront]->setSurface(quadPlane(fo, fa, fd));
        const Corner o = {0, 0, 0.1}, a = {0, 1, 0.1}, d = {1, 0, 0.1};
        box.p.faces[kBottom]->setSurface(quadPlane(o, a, d));
        double distance = -1.0;
        EXPECT_TRUE(box.edge->isSmoothAcrossFaces(&distance, toleranceSettings));
        EXPECT_NEAR(distance, 0.1, 1e-9);
        // A chain kept under "splPscs" is the one measured: the front one half a unit off the edge.
        SpTgeomBSPLcrv* own = box.front->pcurves.head->value;
        SpTsplitPCURVES kept;
        kept.pieces.append(uvLine(0, 0.5, 1, 0.5));
        addAttribute(box.front->attributes, "splPscs", kAttriPointer, SpTattriVALUE::ofPointer(&kept));
        EXPECT_TRUE(box.edge->isSmoothAcrossFaces(&distance, toleranceSettings));
        EXPECT_NEAR(distance, 0.5, 1e-9);
        EXPECT_EQ(box.front->pcurves.head->value, own) << "the own chain is back";
        removeAttribute(box.front->attributes, "splPscs");
        // A use without a chain gives nothing to compare.
        box.bottom->clearPcurves();
        EXPECT_TRUE(box.edge->isSmoothAcrossFaces(&distance, toleranceSettings));
    }
}

// An edge takes the highlight of its faces' picks on the path it is drawn on: the partner use's
// face when that one is picked, else the first use's; -1 when neither is, or on another path.
TEST(EdgeQueries, HighlightIndexTakesThePartnersPickFirst)
{
    SpTdbMODEL model;
    Polyhedron cube = boxBody(model);
    SpTrefHOLDER<SpTdbBODY> held(cube.body);
    SpTdbEDGE* edge = cube.edges.begin()->second;
    SpTdbEDGEuse *first = nullptr, *partner = nullptr;
    ASSERT_NE(edge->getUses(first, partner), nullptr);
    SpTdbFACE* firstFace = first->getFace();
    SpTdbFACE* partnerFace = partner->getFace();
    ASSERT_NE(firstFace, partnerFace);
    auto* instance = new TestInstance(&model);
    SpTdrawPATH onA;
    onA.push(instance);
    struct Case {
        int32_t firstPick, partnerPick;  // -1: not picked
        bool onPath;
        int32_t expected;
    } cases[] = {
        {1, -1, false, 1}, {-1, 3, false, 3}, {1, 3, false, 3}, {-1, -1, false, -1},
        {1, -1, true, 1},  {1, 3, true, 3},
    };
    const int32_t savedCount = highlightedEntityCount;
    for (const Case& c : cases) {
        const SpTdrawPATH* path = c.onPath ? &onA : nullptr;
        const auto pickOn = [&](SpTdbFACE* face, int32_t n) {
            if (n >= 0) face->pick(path ? new SpTdrawPATH(path) : nullptr, n, -1, -1);
        };
        pickOn(firstFace, c.firstPick);
        pickOn(partnerFace, c.partnerPick);
        edge->updateHighlightIndex(path);
        EXPECT_EQ(edge->colorIndex, c.expected) << c.firstPick << "/" << c.partnerPick << (c.onPath ? " on [A]" : "");
        EXPECT_EQ(edge->highlightColor(), c.expected < 0 ? nullptr : getCycleColor(c.expected));
        if (c.onPath) {
            edge->updateHighlightIndex(nullptr);
            EXPECT_EQ(edge->colorIndex, -1) << "the picks are on [A] only";
        }
        for (SpTdbFACE* face : {firstFace, partnerFace}) face->removePathState(nullptr, "pckPth", true);
        edge->colorIndex = -1;
    }
    EXPECT_EQ(highlightedEntityCount, savedCount);
}
