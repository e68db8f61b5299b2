// The extreme-point search record: a fresh record, path slots given back and reused, the rows an
// entity clearly beats cleared first, equal extremes told apart by a pick point, candidate points
// in world coordinates through an instance's transform, polygon vertices and the facet points
// nearest the reference point.
#include "HeldObjects.h"
#include "algorithms/CandidateRefinement.h"
#include "algorithms/SpTextremeSEARCH.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"
#include "modeldb/PolygonFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using Rows = std::vector<SpTentityCANDIDATE>[6];

SpTboxREC boxOf(double lo, double hi)
{
    SpTboxREC b(3);
    for (int k = 0; k < 3; ++k) {
        b.minCorner[k] = lo;
        b.maxCorner[k] = hi;
    }
    return b;
}

TEST(ExtremeSearchRecord, FreshRecordAndSegmentIndex)
{
    SpTextremeSEARCH s;
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(s.rows[row].count, 0);
        EXPECT_EQ(s.extreme(row), row < 3 ? DBL_MAX : -DBL_MAX);
        EXPECT_EQ(s.best[row].value, row < 3 ? DBL_MAX : -DBL_MAX);
    }
    EXPECT_EQ(s.currentSlot, -1);
    EXPECT_EQ(s.reference, nullptr);
    SpTextremeCAND c;
    c.p2 = 2.9999999;
    EXPECT_EQ(candidateSegmentIndex(c), 3);
    c.p2 = 3.0;
    EXPECT_EQ(candidateSegmentIndex(c), 3);
}

TEST(ExtremeSearchRecord, SlotsAreGivenBackAndReused)
{
    qvxtest::HeldObjects held;
    auto* a = held.keep(new SpTdbTOPpt());
    auto* b = held.keep(new SpTdbTOPpt());
    SpTdrawPATH pathA, pathB;
    pathA.push(a);
    pathB.push(a);
    pathB.push(b);

    SpTextremeSEARCH s;
    SpTtolerances tol;
    Rows rows;
    rows[3].push_back({0.0, 0.0, 5.0, false});
    setCurrentPathSlot(s, &pathA);
    registerEntityCandidates(s, 8, rows, boxOf(0, 5), kCandCurve, a, 0, tol);
    ASSERT_EQ(s.rows[3].count, 1);
    EXPECT_EQ(s.rows[3].items[0].path, 0);
    EXPECT_EQ(s.slotCounts.items[0], 1);

    // Slot 0 still holds a candidate: the next path takes a new slot.
    setCurrentPathSlot(s, &pathB);
    EXPECT_EQ(s.currentSlot, 1);
    clearExtremeRow(s, 3);
    EXPECT_EQ(s.slotCounts.items[0], 0);
    EXPECT_EQ(s.rows[3].count, 0);
    EXPECT_EQ(s.extreme(3), 5.0); // clearing keeps the row's extreme

    // Slot 0 is free again and takes the next path; slot 1 keeps its own.
    setCurrentPathSlot(s, &pathB);
    EXPECT_EQ(s.currentSlot, 0);
    EXPECT_TRUE(s.pathOfSlot(0)->equals(pathB));
    EXPECT_TRUE(s.pathOfSlot(1)->equals(pathB));
    setCurrentPathSlot(s, nullptr);
    EXPECT_EQ(s.currentSlot, -1);

    // More than one block of paths.
    for (int i = 0; i < 45; ++i) {
        setCurrentPathSlot(s, i % 2 ? &pathA : &pathB);
        SpTextremeCAND c;
        attachCandidatePath(c, s);
        s.rows[0].append(c);
    }
    EXPECT_EQ(s.slotCount(), 45);
    EXPECT_TRUE(s.pathOfSlot(44)->equals(pathB));
    EXPECT_TRUE(s.pathOfSlot(21)->equals(pathA));
}

TEST(ExtremeSearchRecord, ClearlyBetterEntitiesClearTheRowEqualOnesJoinIt)
{
    qvxtest::HeldObjects held;
    auto* first = held.keep(new SpTdbTOPpt(0, 0, 0, nullptr, nullptr));
    auto* second = held.keep(new SpTdbTOPpt(0, 0, 0, nullptr, nullptr));
    auto* third = held.keep(new SpTdbTOPpt(0, 0, 0, nullptr, nullptr));
    SpTextremeSEARCH s;
    SpTtolerances tol;
    // Row 3 (+X) only; the entities' best boxes span [0, 10] in x.
    auto entity = [&](SpTdbENTITY* e, double value, double p1) {
        Rows rows;
        rows[3].push_back({p1, 0.0, value, false});
        rows[3].push_back({p1 + 1, 0.0, value - 100.0, true}); // marked: never kept
        SpTboxREC best = boxOf(0, value);
        registerEntityCandidates(s, 8, rows, best, kCandCurve, e, 0, tol);
    };
    entity(first, 10.0, 0.25);
    entity(second, 10.0, 0.75);
    ASSERT_EQ(s.rows[3].count, 2);
    EXPECT_EQ(s.best[3].entity, first);
    EXPECT_EQ(s.extreme(3), 10.0);

    // Better by 0.5: less than a tenth of the extent, so added beside the others.
    entity(third, 10.5, 0.5);
    EXPECT_EQ(s.rows[3].count, 3);
    EXPECT_EQ(s.best[3].entity, third);
    // Better by 2 of an extent of 12.5: the row is cleared first.
    entity(first, 12.5, 0.1);
    EXPECT_EQ(s.rows[3].count, 1);
    EXPECT_EQ(s.extreme(3), 12.5);

    // A vertex equal to the extreme is not added.
    SpTdbENTITY* points[6] = {nullptr, nullptr, nullptr, second, nullptr, nullptr};
    const SpTdrawPATH* paths[6] = {};
    registerPointExtremes(s, boxOf(0, 12.5), points, paths, tol);
    EXPECT_EQ(s.rows[3].count, 1);
    registerPointExtremes(s, boxOf(0, 12.6), points, paths, tol);
    EXPECT_EQ(s.rows[3].count, 2);
    EXPECT_EQ(s.best[3].kind, kCandPoint);
}

TEST(ExtremeSearchRecord, NearestOfEqualExtremesInWorldCoordinates)
{
    qvxtest::HeldObjects held;
    auto* left = held.keep(new SpTdbTOPpt(0, 5, 0, nullptr, nullptr));
    auto* right = held.keep(new SpTdbTOPpt(0, -5, 0, nullptr, nullptr));
    auto* instance = held.keep(new SpTdbINSTANCE());
    instance->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(100, 0, 0)));
    SpTdrawPATH moved;
    moved.push(instance);

    SpTextremeSEARCH s;
    SpTtolerances tol;
    SpTdbENTITY* points[6] = {left, nullptr, nullptr, nullptr, nullptr, nullptr};
    const SpTdrawPATH* paths[6] = {};
    registerPointExtremes(s, boxOf(0, 0), points, paths, tol);
    SpTextremeCAND c;
    c.kind = kCandPoint;
    c.entity = right;
    c.value = 0.0;
    setCurrentPathSlot(s, &moved);
    attachCandidatePath(c, s);
    s.rows[0].append(c);

    double p[3];
    ASSERT_TRUE(evalExtremeCandidatePoint(s.rows[0].items[1], s, p));
    EXPECT_EQ(p[0], 100.0);
    EXPECT_EQ(p[1], -5.0);
    const double nearRight[3] = {90, -4, 0}, nearLeft[3] = {0, 4, 0};
    EXPECT_EQ(nearestExtremeCandidate(s, 0, nearRight, 5e-7).entity, right);
    EXPECT_EQ(nearestExtremeCandidate(s, 0, nearLeft, 5e-7).entity, left);
    // No candidate of the row within x: the row's best.
    EXPECT_EQ(nearestExtremeCandidate(s, 3, nearRight, 5e-7).value, -DBL_MAX);
}

// The flat and the tilted triangle of the fixture, whose plane is -x - y + 2z + 2 = 0.
SpTdbPOLYGON* twoTriangles(SpTdbMODEL& model)
{
    SpTpolyMESH mesh = qvxtest::twoTriangles();
    auto* polygon = new SpTdbPOLYGON(&model, u"Mesh");
    polygon->setIndexedMesh(mesh);
    return polygon;
}

TEST(ExtremeSearchRecord, PolygonVerticesAndNearestFacetPoints)
{
    SpTdbMODEL model;
    SpTdbPOLYGON* polygon = twoTriangles(model);
    ASSERT_EQ(polygon->facetCount(), 2);
    struct Case {
        double kindAndIndex[2];
        double reference[3];
        double expected[3];
    };
    // Facet points by hand: a projection inside the flat triangle, its corner and an edge point,
    // and the foot (1.2, 1.2, 2) - 0.6 (-1, -1, 2) inside the tilted one.
    const Case cases[] = {
        {{kCandFacet, 0}, {0.5, 0.5, 3}, {0.5, 0.5, 0}},
        {{kCandFacet, 0}, {-1, -1, 0}, {0, 0, 0}},
        {{kCandFacet, 0}, {1, -1, 5}, {1, 0, 0}},
        {{kCandFacet, 1}, {1.2, 1.2, 2}, {1.8, 1.8, 0.8}},
        // An index stored as a double is read with a margin.
        {{kCandFacet, 0.9999999}, {1.2, 1.2, 2}, {1.8, 1.8, 0.8}},
        {{kCandPolygonVertex, 2.9999999}, {0, 0, 0}, {2, 2, 1}},
        {{kCandPolygonVertex, 1}, {0, 0, 0}, {2, 0, 0}},
    };
    for (const Case& k : cases) {
        SpTextremeSEARCH s;
        s.reference = k.reference;
        s.distanceMode = 1;
        SpTextremeCAND c;
        c.kind = int32_t(k.kindAndIndex[0]);
        c.entity = polygon;
        c.p1 = k.kindAndIndex[1];
        c.p2 = c.kind == kCandFacet ? 2.0 : 1.0;
        double p[3];
        ASSERT_TRUE(evalExtremeCandidatePoint(c, s, p)) << c.kind << " " << c.p1;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], k.expected[i], 1e-12) << c.kind << " " << c.p1;
    }
    // No such facet or vertex, or no reference point for a facet.
    SpTextremeSEARCH s;
    SpTextremeCAND c;
    c.entity = polygon;
    double p[3];
    for (double index : {2.0, -3.0, double(NAN)}) {
        c.kind = kCandFacet;
        c.p1 = index;
        EXPECT_FALSE(evalExtremeCandidatePoint(c, s, p)) << index;
        c.kind = kCandPolygonVertex;
        c.p1 = index + 2.0;
        EXPECT_FALSE(evalExtremeCandidatePoint(c, s, p)) << index;
    }
    c.kind = kCandFacet;
    c.p1 = 0;
    EXPECT_FALSE(evalExtremeCandidatePoint(c, s, p)) << "no reference point";
}

// A placed polygon: the reference point is taken into the polygon's coordinates, the facet point
// back out; vertex extremes register as polygon-vertex candidates with the nearest one the best.
TEST(ExtremeSearchRecord, PolygonCandidatesOfAnOccurrence)
{
    qvxtest::HeldObjects held;
    SpTdbMODEL model;
    SpTdbPOLYGON* polygon = twoTriangles(model);
    auto* instance = held.keep(new SpTdbINSTANCE());
    instance->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(100, 0, 0)));
    SpTdrawPATH moved;
    moved.push(instance);

    SpTextremeSEARCH s;
    SpTtolerances tol;
    const double reference[3] = {100.5, 0.5, 3};
    s.reference = reference;
    s.distanceMode = 1;
    // Vertex 0 at distance sqrt(9.5) from the reference, the nearest vertex.
    SpTpolyVERTEXref vertices[6];
    vertices[0] = {polygon, 0};
    const SpTdrawPATH* paths[6] = {&moved};
    SpTboxREC values = boxOf(std::sqrt(9.5), std::sqrt(9.5));
    registerPolygonVertexExtremes(s, values, vertices, paths, tol);
    ASSERT_EQ(s.rows[0].count, 1);
    EXPECT_EQ(s.rows[0].items[0].kind, kCandPolygonVertex);
    EXPECT_EQ(s.rows[0].items[0].p2, 1.0);
    double p[3];
    ASSERT_TRUE(evalExtremeCandidatePoint(s.rows[0].items[0], s, p));
    EXPECT_EQ(p[0], 100.0);

    SpTextremeCAND facet;
    facet.kind = kCandFacet;
    facet.entity = polygon;
    facet.p1 = 0;
    facet.p2 = 2.0;
    facet.value = 3.0;
    setCurrentPathSlot(s, &moved);
    attachCandidatePath(facet, s);
    s.rows[0].append(facet);
    evaluateClosestCandidates(s, tol);
    EXPECT_EQ(s.best[0].kind, kCandFacet) << "the facet point lies nearer than the vertex";
    ASSERT_TRUE(evalExtremeCandidatePoint(s.best[0], s, p));
    EXPECT_NEAR(p[0], 100.5, 1e-12);
    EXPECT_NEAR(p[1], 0.5, 1e-12);
    EXPECT_NEAR(p[2], 0.0, 1e-12);
}

} // namespace
