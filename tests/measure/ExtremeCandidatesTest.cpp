// The extreme-point producers through the drivers on a 2 x 3 x 4 box body: each row's extreme and
// best candidate, the box in a coordinate system turned 45 degrees about z, the farthest point
// along a direction, and the nearest point of the body and of a polygon from points around them,
// all worked by hand.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/CandidateRefinement.h"
#include "algorithms/ExactExtents.h"
#include "algorithms/ModelClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tests/modeldb/BrepFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvxtest;

namespace {

class ExtremeCandidates : public ::testing::Test {
protected:
    ExtremeCandidates()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectMeasureHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(ExtremeCandidates, EachRowOfABoxBodyEndsOnItsFace)
{
    Polyhedron box = boxBody(model, 2, 3, 4);
    SpTextremeSEARCH search;
    initExtremeSearch(search, nullptr);
    collectEntityExtremes(box.body, search, nullptr, tol);
    evaluateExtremeCandidates(search, tol);
    // Rows -X, -Y, -Z, +X, +Y, +Z: the extreme is the face's coordinate, and the best candidate
    // is the first corner the vertex pass met on it (a vertex, whose point lies on that face).
    const double expected[6] = {0, 0, 0, 2, 3, 4};
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_DOUBLE_EQ(search.extreme(row), expected[row]);
        const SpTextremeCAND& best = search.best[row];
        ASSERT_NE(best.entity, nullptr);
        double p[3];
        ASSERT_TRUE(evalExtremeCandidatePoint(best, search, p));
        EXPECT_DOUBLE_EQ(p[row % 3], expected[row]);
    }
}

TEST_F(ExtremeCandidates, BoxesInTheWorldAndInATurnedSystem)
{
    Polyhedron box = boxBody(model, 2, 3, 4);
    const double r = std::sqrt(0.5);
    const double turned[12] = {0, 0, 0, r, r, 0, -r, r, 0, 0, 0, 1};
    SpTdbLCS lcs(turned, &model.names, u"Turned");
    struct Case {
        const char* name;
        SpTdbLCS* system;
        double lo[3], hi[3];
    } cases[] = {
        {"world", nullptr, {0, 0, 0}, {2, 3, 4}},
        // x' = (x + y) / sqrt 2, y' = (y - x) / sqrt 2 over the corners.
        {"turned 45 degrees about z", &lcs, {0, -2 * r, 0}, {5 * r, 3 * r, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTboxREC entityBox(3), modelBox(3);
        exactBoxOfEntity(box.body, entityBox, nullptr, c.system, tol);
        exactBoxOfModel(model, modelBox, c.system, tol);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(entityBox.minCorner[k], c.lo[k], 1e-12);
            EXPECT_NEAR(entityBox.maxCorner[k], c.hi[k], 1e-12);
            EXPECT_NEAR(modelBox.minCorner[k], c.lo[k], 1e-12);
            EXPECT_NEAR(modelBox.maxCorner[k], c.hi[k], 1e-12);
        }
    }
}

TEST_F(ExtremeCandidates, AHiddenBodyLeavesTheModelBoxEmpty)
{
    Polyhedron box = boxBody(model, 2, 3, 4);
    box.body->blanked = 1;
    SpTboxREC b(3);
    exactBoxOfModel(model, b, nullptr, tol);
    EXPECT_TRUE(b.isEmpty());
}

TEST_F(ExtremeCandidates, FarthestPointAlongADirection)
{
    Polyhedron box = boxBody(model, 2, 3, 4);
    const double d[3] = {1, 1, 1};
    double p[3], params[2];
    SpTdbENTITY* carrier = nullptr;
    ASSERT_TRUE(farthestPointAlong(box.body, d, nullptr, p, &carrier, params, nullptr, tol));
    // The corner (2, 3, 4) is the only point reaching 9 along (1, 1, 1).
    EXPECT_NEAR(p[0] + p[1] + p[2], 9.0, 1e-12);
    EXPECT_NE(carrier, nullptr);
}

TEST_F(ExtremeCandidates, NearestPointOfTheBody)
{
    Polyhedron box = boxBody(model, 2, 3, 4);
    struct Case {
        double q[3];
        double distance;
        double foot[3];
    } cases[] = {
        {{5, 1, 1}, 3, {2, 1, 1}},                   // off the +X face
        {{3, 4, 5}, std::sqrt(3.0), {2, 3, 4}},      // off a corner
        {{1, 1, -2}, 2, {1, 1, 0}},                  // below the bottom
        {{3, 5, 2}, std::sqrt(5.0), {2, 3, 2}},      // off the edge x = 2, y = 3
        {{0.5, 1.5, 2}, 0.5, {0, 1.5, 2}},           // inside, nearest the -X face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q[0] << " " << c.q[1] << " " << c.q[2]);
        SpTclosestRESULT toEntity, inModel;
        ASSERT_TRUE(closestPointToEntity(box.body, c.q, nullptr, toEntity, nullptr, tol));
        ASSERT_TRUE(closestPointInModel(model, c.q, skipUnlessSurfaceLike, inModel, nullptr, tol));
        for (const SpTclosestRESULT* r : {&toEntity, &inModel}) {
            EXPECT_NEAR(r->distance, c.distance, 1e-9);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(r->point[k], c.foot[k], 1e-9);
        }
    }
}

TEST_F(ExtremeCandidates, ThePredicateThatSkipsEverythingFindsNothing)
{
    boxBody(model, 2, 3, 4);
    const double q[3] = {5, 1, 1};
    SpTclosestRESULT r;
    EXPECT_FALSE(closestPointInModel(model, q, [](const SpTdbENTITY*) { return true; }, r, nullptr, tol));
}

} // namespace
