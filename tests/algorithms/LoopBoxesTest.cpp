// The box structure a loop keeps over its p-curves, built through the algorithms' hook.
#include "../modeldb/TopologyFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/SpTcrvCRVintsec.h"

#include <gtest/gtest.h>

using namespace qvxtest;

// Checks a lazily built cache by walking a triangle loop through its life: first request, repeated
// request, an append that drops the cache, and a second build.
TEST(LoopBoxes, BuiltOnceOverEveryPieceAndRebuiltAfterAnAppend)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    PolygonLoop tri = polygonLoop(&model.names, {{0, 0}, {4, 0}, {0, 3}});
    SpTrefHOLDER<SpTdbLOOP> loop(tri.loop);
    // A second piece on one use makes the piece count differ from the use count: 1 + 2 + 1 = 4.
    tri.uses[1]->addPcurve(uvLine(0, 3, 0, 3));
    SpTcrvCRVintsec* boxes = loop->getPcurveBoxes();
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(boxes->curveCount(), 4);
    // Pieces are numbered use by use, so index 2 follows use 0's piece and use 1's first.
    EXPECT_EQ(boxes->curve(2), tri.uses[1]->pcurves.head->next->value);
    EXPECT_DOUBLE_EQ(boxes->box.maxCorner[0], 4.0);
    EXPECT_DOUBLE_EQ(boxes->box.maxCorner[1], 3.0);
    EXPECT_EQ(loop->getPcurveBoxes(), boxes);

    SpTdbEDGE* e = tri.edges[0];
    auto* extra = new SpTdbEDGEuse(e, static_cast<SpTdbLOOP*>(nullptr), nullptr, true, &model.names, nullptr, false);
    loop->appendEdgeUse(extra);
    // Read the field directly, since getPcurveBoxes would build the structure again.
    EXPECT_EQ(loop->curveBoxes, nullptr);
    SpTcrvCRVintsec* rebuilt = loop->getPcurveBoxes();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->curveCount(), 4) << "the new use has no p-curve";
}
