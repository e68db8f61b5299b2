// Refinement of closest-point and extreme-point candidates against closed forms: the unit sphere
// (the nearest point of Q lies on the ray from the centre), the torus R = 2, r = 0.5 about z (the
// nearest point lies r towards Q from the nearest point of the centre circle), the parabola
// y = 2x - x^2 (apex (1, 1)), the unit box's bottom edge and its faces; the band, the edge-to-face
// step and the boundary sides.
#include "HeldObjects.h"
#include "SurfaceSearchFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/CandidateRefinement.h"
#include "algorithms/NaturalBoundary.h"
#include "algorithms/SpTextremeSEARCH.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/CurveFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdrawPATH.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using qvxtest::HeldObjects;

namespace {

// R = 2, r = 0.5 about z, u the turn from +x, v the tube circle from the outer equator.
SpTgeomBSPLsrf* makeTorus()
{
    const double h = std::sqrt(0.5);
    return qvxtest::makeRevolution(2, qvxtest::circleKnots(),
                                   {2.5, 0, 2.5, 0.5, 2, 0.5, 1.5, 0.5, 1.5, 0, 1.5, -0.5, 2, -0.5, 2.5, -0.5, 2.5, 0},
                                   {1, h, 1, h, 1, h, 1, h, 1}, kSrfTorus);
}

// y = 2x - x^2 for x = 2t in [0, 2].
SpTgeomBSPLcrv* makeParabola()
{
    return qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 2, 0, 0}, false, false);
}

double distanceTo(const double* p, const double* q) { return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]); }

class CandidateRefinement : public ::testing::Test {
protected:
    void SetUp() override { installAlgorithmHooks(); }

    SpTdbENTITY* surfaceEntity(SpTgeomBSPLsrf* s) { return held.keep(new SpTdbTOPbsplSRF(s, nullptr, nullptr)); }
    SpTdbENTITY* curveEntity(SpTgeomBSPLcrv* c) { return held.keep(new SpTdbTOPbsplCRV(c, nullptr, nullptr)); }
    // A face on the whole surface, bounded by its natural boundary.
    SpTdbFACE* wholeFace(SpTgeomBSPLsrf* s)
    {
        SpTdbLOOP* loop = makeSurfaceBoundaryLoop(*s, tol, s->largestExtent(), nullptr);
        return held.keep(new SpTdbFACE(loop, s, nullptr, nullptr));
    }
    // A candidate whose value is the one reached at its parameters.
    SpTextremeCAND candidate(int kind, SpTdbENTITY* e, double p1, double p2, const double* reference, int row)
    {
        SpTextremeCAND c;
        c.kind = kind;
        c.entity = e;
        c.p1 = p1;
        c.p2 = p2;
        c.path = search.currentSlot;
        double p[3];
        EXPECT_TRUE(evalExtremeCandidatePoint(c, search, p));
        c.value = reference ? distanceTo(p, reference) : (row < 3 ? p[row] : p[row - 3]);
        return c;
    }
    // Adds the candidate to the row and widens the row's collected bounds.
    void collect(int row, const SpTextremeCAND& c)
    {
        search.rows[row].append(c);
        const int k = row % 3;
        search.extremes.minCorner[k] = std::min(search.extremes.minCorner[k], c.value);
        search.extremes.maxCorner[k] = std::max(search.extremes.maxCorner[k], c.value);
    }

    HeldObjects held;
    SpTtolerances tol;
    SpTextremeSEARCH search;
};

TEST_F(CandidateRefinement, ClosestPointsMatchClosedForms)
{
    auto* sphere = qvxtest::makeUnitSphere();
    auto* torus = makeTorus();
    auto* parabola = makeParabola();
    auto* instance = held.keep(new SpTdbINSTANCE());
    instance->setTransform(new SpTviewMATRIX(SpTviewMATRIX::makeTranslation(10, 0, 0)));
    SpTdrawPATH moved;
    moved.push(instance);

    struct Case {
        const char* what;
        int kind;
        SpTdbENTITY* entity;
        double start[2];
        double Q[3];
        bool moved;
        double distance;
    };
    const Case cases[] = {
        {"sphere surface", kCandSurface, surfaceEntity(sphere), {0.1, 0.7}, {1, 2, 0.7}, false, std::sqrt(5.49) - 1},
        {"sphere moved by its instance", kCandSurface, surfaceEntity(sphere), {0.1, 0.7}, {11, 2, 0.7}, true,
         std::sqrt(5.49) - 1},
        {"torus face", kCandFace, wholeFace(torus), {0.3, 0.1}, {0, 4, 1}, false, std::sqrt(5.0) - 0.5},
        {"parabola", kCandCurve, curveEntity(parabola), {0.2, 0}, {1, 3, 0}, false, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initExtremeSearch(search, nullptr);
        search.reference = c.Q;
        search.distanceMode = 1;
        setCurrentPathSlot(search, c.moved ? &moved : nullptr);
        const SpTextremeCAND cand = candidate(c.kind, c.entity, c.start[0], c.start[1], c.Q, 0);
        ASSERT_GT(cand.value, c.distance + 0.01);
        collect(0, cand);
        evaluateClosestCandidates(search, tol);
        EXPECT_NEAR(search.extremes.minCorner[0], c.distance, 1e-6);
        EXPECT_NEAR(search.rows[0].items[0].value, c.distance, 1e-6);
        EXPECT_EQ(search.best[0].entity, c.entity);
        // The refined parameters give the refined distance.
        double p[3];
        ASSERT_TRUE(evalExtremeCandidatePoint(search.best[0], search, p));
        EXPECT_NEAR(distanceTo(p, c.Q), c.distance, 1e-6);
    }
}

TEST_F(CandidateRefinement, ExtremesMatchClosedForms)
{
    auto* sphere = surfaceEntity(qvxtest::makeUnitSphere());
    SpTdbFACE* torus = wholeFace(makeTorus());
    auto* parabola = curveEntity(makeParabola());
    struct Case {
        const char* what;
        int kind;
        SpTdbENTITY* entity;
        int row;
        double start[2];
        double extreme;
    };
    const Case cases[] = {
        {"sphere -X", kCandSurface, sphere, 0, {0.45, 0.45}, -1.0},
        {"sphere +Y", kCandSurface, sphere, 4, {0.3, 0.6}, 1.0},
        {"torus +X", kCandFace, torus, 3, {0.05, 0.05}, 2.5},
        {"torus -Y", kCandFace, torus, 1, {0.7, 0.9}, -2.5},
        {"torus +Z", kCandFace, torus, 5, {0.4, 0.2}, 0.5},
        {"torus -Z", kCandFace, torus, 2, {0.6, 0.7}, -0.5},
        {"parabola +Y", kCandCurve, parabola, 4, {0.35, 0}, 1.0},
        {"parabola +X", kCandCurve, parabola, 3, {0.9, 0}, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initExtremeSearch(search, nullptr);
        const SpTextremeCAND cand = candidate(c.kind, c.entity, c.start[0], c.start[1], nullptr, c.row);
        ASSERT_GT(std::abs(cand.value - c.extreme), 1e-3);
        collect(c.row, cand);
        evaluateExtremeCandidates(search, tol);
        EXPECT_NEAR(search.extreme(c.row), c.extreme, 1e-6);
        double p[3];
        ASSERT_TRUE(evalExtremeCandidatePoint(search.best[c.row], search, p));
        EXPECT_NEAR(p[c.row % 3], c.extreme, 1e-6);
    }
}

TEST_F(CandidateRefinement, GivenDirectionUsesRowThreeOnly)
{
    auto* sphere = surfaceEntity(qvxtest::makeUnitSphere());
    const double r3 = 1.0 / std::sqrt(3.0);
    const double d[3] = {r3, r3, r3};
    search.reference = d;
    SpTextremeCAND c = candidate(kCandSurface, sphere, 0.1, 0.6, nullptr, 3);
    double p[3];
    ASSERT_TRUE(evalExtremeCandidatePoint(c, search, p));
    c.value = r3 * (p[0] + p[1] + p[2]);
    collect(3, c);
    collect(0, c);
    evaluateExtremeCandidates(search, tol);
    EXPECT_NEAR(search.extreme(3), 1.0, 1e-6);
    // Row 0 is left as collected.
    EXPECT_EQ(search.rows[0].items[0].p1, 0.1);
    EXPECT_EQ(search.rows[0].items[0].value, c.value);
}

TEST_F(CandidateRefinement, BandFinalKindsAndFailedRefinements)
{
    auto* parabola = curveEntity(makeParabola());
    auto* empty = curveEntity(nullptr);
    auto* point = held.keep(new SpTdbTOPpt(1, 1.5, 0, nullptr, nullptr));
    const double Q[3] = {1, 3, 0};
    search.reference = Q;
    search.distanceMode = 1;
    // Refined to 2; the band is 5 % of the collected spread [2.05, 5].
    SpTextremeCAND near = candidate(kCandCurve, parabola, 0.45, 0, Q, 0);
    SpTextremeCAND far = candidate(kCandCurve, parabola, 0.45, 0, Q, 0);
    far.p1 = 0.05;
    far.value = 5.0;
    SpTextremeCAND broken = near;
    broken.entity = empty;
    collect(0, near);
    collect(0, far);
    collect(0, broken);
    evaluateClosestCandidates(search, tol);
    EXPECT_NEAR(search.extremes.minCorner[0], 2.0, 1e-9);
    EXPECT_EQ(search.rows[0].items[1].p1, 0.05);
    EXPECT_EQ(search.rows[0].items[1].value, 5.0);
    EXPECT_EQ(search.rows[0].items[2].value, near.value);
    EXPECT_EQ(search.rows[0].items[2].p1, 0.45);

    // A point closer than anything becomes the best as it is.
    SpTextremeCAND p;
    p.kind = kCandPoint;
    p.entity = point;
    p.value = 1.5;
    collect(0, p);
    evaluateClosestCandidates(search, tol);
    EXPECT_EQ(search.best[0].kind, kCandPoint);
    EXPECT_EQ(search.extremes.minCorner[0], 1.5);

    // An empty row leaves no result.
    initExtremeSearch(search, nullptr);
    search.reference = Q;
    evaluateClosestCandidates(search, tol);
    EXPECT_GE(search.extremes.minCorner[0], DBL_MAX * 0.999);
}

TEST_F(CandidateRefinement, EdgeCandidateStepsOntoItsFace)
{
    SpTdbMODEL model;
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    SpTdbEDGE* edge = box.edges.at({0, 1}); // (0, 0, 0) to (1, 0, 0): bottom and front faces
    SpTdbFACE* bottom = box.faces[0];
    SpTdbFACE* front = box.faces[2];
    const double Q[3] = {0.5, 0.3, -2};
    struct Case {
        const char* what;
        SpTdbFACE* restrictTo;
        bool searchedEdge;
        int kind;
        SpTdbENTITY* entity;
        double distance;
    };
    const Case cases[] = {
        {"onto the bottom face", nullptr, false, kCandFace, bottom, 2.0},
        {"only the front face allowed", front, false, kCandEdge, edge, std::sqrt(4.09)},
        {"the searched edge itself", nullptr, true, kCandEdge, edge, std::sqrt(4.09)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initExtremeSearch(search, nullptr);
        search.reference = Q;
        search.distanceMode = 1;
        search.face = c.restrictTo;
        search.edge = c.searchedEdge ? edge : nullptr;
        collect(0, candidate(kCandEdge, edge, 0.1, 0, Q, 0));
        evaluateClosestCandidates(search, tol);
        const SpTextremeCAND& r = search.rows[0].items[0];
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.entity, c.entity);
        EXPECT_NEAR(r.value, c.distance, 1e-7);
        double p[3];
        ASSERT_TRUE(evalExtremeCandidatePoint(r, search, p));
        EXPECT_NEAR(distanceTo(p, Q), c.distance, 1e-7);
    }
}

// The unit box's bottom face on a plane reaching beyond it, S(u, v) = (s v, u, 0) over [-2, 3]^2,
// its loop still the unit square of (u, v). With s = 1 the loop is exact; with s = 1.01 it runs
// 0.01 outside the edge x = 1, as a loop approximating its edges may. A foot beyond the edges
// gives the nearest point of the edge x = 1; a foot inside stays on the face.
TEST_F(CandidateRefinement, AFootBeyondTheTrimsFallsBackToTheFacesEdges)
{
    struct Case {
        const char* what;
        double s;
        double Q[3];
        bool onEdge;
        double nearest[3];
    };
    const Case cases[] = {
        {"exact loop, foot beyond x = 1", 1.0, {3, 0.5, -1}, true, {1, 0.5, 0}},
        {"loop outside its edge, foot beyond x = 1", 1.01, {3, 0.5, -1}, true, {1, 0.5, 0}},
        {"foot inside", 1.01, {0.5, 0.25, -1}, false, {0.5, 0.25, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbMODEL model;
        qvxtest::Polyhedron box = qvxtest::boxBody(model);
        SpTdbFACE* bottom = box.faces[0];
        const double s = c.s;
        bottom->setSurface(qvxtest::makeSurface(
            1, 1, {-2, -2, 3, 3}, {-2, -2, 3, 3}, {-2 * s, -2, 0, -2 * s, 3, 0, 3 * s, -2, 0, 3 * s, 3, 0}));
        initExtremeSearch(search, nullptr);
        search.reference = c.Q;
        search.distanceMode = 1;
        collect(0, candidate(kCandFace, bottom, 0.5, 0.5, c.Q, 0));
        evaluateClosestCandidates(search, tol);
        const SpTextremeCAND& r = search.best[0];
        EXPECT_EQ(r.entity, c.onEdge ? static_cast<SpTdbENTITY*>(box.edges.at({1, 2})) : bottom);
        EXPECT_NEAR(search.extremes.minCorner[0], distanceTo(c.nearest, c.Q), 1e-9);
        double p[3];
        ASSERT_TRUE(evalExtremeCandidatePoint(r, search, p));
        EXPECT_NEAR(distanceTo(p, c.nearest), 0.0, 1e-9);
    }
}

TEST_F(CandidateRefinement, BoundarySidesPlainAndCollapsed)
{
    qvxtest::StackDepths depths(tol);
    // S(u, v) = (2u, 5v / 3, 1) over [0, 2] x [0, 3].
    qvxtest::SurfacePtr plane(
        qvxtest::makeSurface(1, 1, {0, 0, 2, 2}, {0, 0, 3, 3}, {0, 0, 1, 4, 0, 1, 0, 5, 1, 4, 5, 1}));
    double uv[2] = {0.0, 2.7}, distance = -1.0;
    const double Q[3] = {-1, 2.5, 1};
    ASSERT_TRUE(closestPointOnBoundarySide(*plane, uv, Q, &distance, tol));
    EXPECT_EQ(uv[0], 0.0);
    EXPECT_NEAR(uv[1], 1.5, 1e-9);
    EXPECT_NEAR(distance, 1.0, 1e-9);
    double inside[2] = {1.0, 1.0};
    EXPECT_FALSE(closestPointOnBoundarySide(*plane, inside, Q, &distance, tol));

    // S(u, v) = u (1, v, 0): the u = 0 side is a point, so at (0, 0) the v = 0 side (y = 0) is taken.
    qvxtest::SurfacePtr fan(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0}));
    double corner[2] = {0.0, 0.0};
    const double P[3] = {0.5, -1, 0};
    ASSERT_TRUE(closestPointOnBoundarySide(*fan, corner, P, &distance, tol));
    EXPECT_NEAR(corner[0], 0.5, 1e-9);
    EXPECT_EQ(corner[1], 0.0);
    EXPECT_NEAR(distance, 1.0, 1e-9);

    // The lowest point of the trough's v = 0 side, z = x^2, lies at x = 0 (u = 0.5).
    qvxtest::SurfacePtr trough = qvxtest::trough();
    const double down[3] = {0, 0, -1};
    double side[2] = {0.3, 0.0};
    ASSERT_TRUE(extremeOnBoundarySide(*trough, side, down, tol));
    EXPECT_NEAR(side[0], 0.5, 1e-7);
    EXPECT_EQ(side[1], 0.0);
    EXPECT_TRUE(depths.unchanged());
}

} // namespace
