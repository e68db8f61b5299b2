// The extreme-point producers through the drivers on a 2 x 3 x 4 box body: each row's extreme and
// best candidate, the box in a coordinate system turned 45 degrees about z, the farthest point
// along a direction, and the nearest point of the body and of a polygon from points around them,
// all worked by hand.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/CandidateRefinement.h"
#include "algorithms/ExactExtents.h"
#include "algorithms/ModelClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/PolygonFixtures.h"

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

TEST_F(ExtremeCandidates, AStraightLineOffersOnlyItsEnds)
{
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    auto* line = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), &model, u"Line");
    SpTextremeSEARCH search;
    initExtremeSearch(search, nullptr);
    collectEntityExtremes(line, search, nullptr, tol);
    ASSERT_EQ(search.rows[0].count, 1);
    ASSERT_EQ(search.rows[3].count, 1);
    EXPECT_EQ(search.rows[0].items[0].kind, kCandCurve);
    EXPECT_DOUBLE_EQ(search.rows[0].items[0].p1, line->curve->rangeStart());
    EXPECT_DOUBLE_EQ(search.rows[3].items[0].p1, line->curve->rangeEnd());
    EXPECT_DOUBLE_EQ(search.extreme(0), 0.0);
    EXPECT_DOUBLE_EQ(search.extreme(3), 4.0);
}

TEST_F(ExtremeCandidates, FarthestPointOfATiltedCylinder)
{
    // Radius 2, height 5 from C along the unit axis a tilted 45 degrees in xz: along a unit d the
    // farthest value is d.C + max(0, 5 d.a) + 2 sqrt(1 - (d.a)^2).
    const double r = std::sqrt(0.5);
    const double C[3] = {1, 2, 3}, axis[3] = {r, 0, r}, across[3] = {0, 1, 0};
    const double P0[3] = {C[0] + 2 * across[0], C[1] + 2 * across[1], C[2] + 2 * across[2]};
    const double P1[3] = {P0[0] + 5 * axis[0], P0[1] + 5 * axis[1], P0[2] + 5 * axis[2]};
    auto* cylinder = new SpTdbTOPbsplSRF(makeRevolvedLineSurface(C, axis, P0, P1), &model, u"Cylinder");
    const double directions[][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {-r, 0, -r}, {r, 0, -r}};
    for (const auto& d : directions) {
        SCOPED_TRACE(testing::Message() << d[0] << " " << d[1] << " " << d[2]);
        const double da = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
        const double expected = d[0] * C[0] + d[1] * C[1] + d[2] * C[2] + std::max(0.0, 5 * da) +
                                2 * std::sqrt(std::max(0.0, 1 - da * da));
        double p[3], params[2];
        SpTdbENTITY* carrier = nullptr;
        ASSERT_TRUE(farthestPointAlong(cylinder, d, nullptr, p, &carrier, params, nullptr, tol));
        EXPECT_NEAR(d[0] * p[0] + d[1] * p[1] + d[2] * p[2], expected, 1e-7);
        EXPECT_EQ(carrier, cylinder);
    }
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

// A part holding the 2 x 3 x 4 box body and the unit right tetrahedron as a polygon, placed at
// twice its size and moved by 40 along x: the box spans [40, 44] x [0, 6] x [0, 8] and the
// tetrahedron's corners go to (40, 0, 0), (42, 0, 0), (40, 2, 0), (40, 0, 2).
class ScaledOccurrence : public ExtremeCandidates {
protected:
    ScaledOccurrence()
    {
        Polyhedron box = boxBody(parts, 2, 3, 4);
        auto* polygon = new SpTdbPOLYGON(&parts, u"Tetra");
        polygon->indexedMesh() = tetrahedron();
        auto* part = new SpTdbINSTgroup(&model.names, u"Part");
        part->addMember(box.body);
        part->addMember(polygon);
        instance = new SpTdbINSTANCE(part, &model, u"Placed");
        SpTviewMATRIX scale;
        for (int i = 0; i < 3; ++i) scale.m[i][i] = 2;
        scale.m[3][0] = 40;
        instance->setTransform(new SpTviewMATRIX(scale));
    }
    SpTdbMODEL parts;
    SpTdbINSTANCE* instance = nullptr;
};

TEST_F(ScaledOccurrence, BoxAndNearestPointsAreTakenWhereThePartIsPlaced)
{
    SpTboxREC b(3);
    exactBoxOfEntity(instance, b, nullptr, nullptr, tol);
    const double lo[3] = {40, 0, 0}, hi[3] = {44, 6, 8};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(b.minCorner[k], lo[k], 1e-12);
        EXPECT_NEAR(b.maxCorner[k], hi[k], 1e-12);
    }
    struct Case {
        const char* name;
        double q[3];
        double distance;
        double foot[3];
    } cases[] = {
        // 6 from the placed +X face (3 in the part's own coordinates).
        {"off the box's +X face", {50, 3, 4}, 6, {44, 3, 4}},
        // Nearer the box's top than anything else: 2 above z = 8.
        {"over the box's top", {42, 5, 10}, 2, {42, 5, 8}},
        // 0.3 out from the placed slanted facet's centroid (40 + 2/3, 2/3, 2/3) along its normal
        // (1, 1, 1) / sqrt 3, inside the placed box but nearer the facet than the box's faces
        // (0.15 in the part's own coordinates).
        {"off the tetrahedron's slanted facet",
         {40 + 2.0 / 3 + 0.3 / std::sqrt(3.0), 2.0 / 3 + 0.3 / std::sqrt(3.0), 2.0 / 3 + 0.3 / std::sqrt(3.0)},
         0.3,
         {40 + 2.0 / 3, 2.0 / 3, 2.0 / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTclosestRESULT r;
        SpTdrawPATH occurrence;
        ASSERT_TRUE(closestPointInModel(model, c.q, skipUnlessSurfaceLike, r, &occurrence, tol));
        EXPECT_NEAR(std::hypot(r.point[0] - c.q[0], r.point[1] - c.q[1], r.point[2] - c.q[2]), r.distance, 1e-9);
        ASSERT_EQ(occurrence.length(), 1);
        EXPECT_EQ(occurrence.at(0), instance);
        EXPECT_NEAR(r.distance, c.distance, 1e-9);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.point[k], c.foot[k], 1e-9);
    }
}

} // namespace
