// Nearest points on boundary sides: straight sides by hand, a repeated knot's parameters checked
// by evaluating the curve there, and curved sides answering with one of their samples.
#include "algorithms/BoundarySideClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(BoundarySideClosestPoint, StraightSidesEndsAndMiddles)
{
    // Corners (0,0,0) (10,0,0) (0,4,0) (10,4,1) over [0, 1] x [0, 1].
    const double net[12] = {0, 0, 0, 10, 0, 0, 0, 4, 0, 10, 4, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeBilinearSurface(net, 2, 2, false));
    SpTtolerances tol;
    const struct {
        int side;
        double Q[3], foot[3], param, distance;
    } cases[] = {
        {0, {15, 1, 0}, {10, 0, 0}, 1.0, std::hypot(5.0, 1.0)}, // beyond the end of v = 0
        {0, {-3, -2, 0}, {0, 0, 0}, 0.0, std::hypot(3.0, 2.0)}, // before its start
        {0, {2.5, 3, 0}, {2.5, 0, 0}, 0.25, 3.0},                // level with a point inside
        {3, {-1, 1, 0}, {0, 1, 0}, 0.25, 1.0},                   // u = 0 from (0,0,0) to (0,4,0)
    };
    for (const auto& c : cases) {
        double foot[3], param = -1, distance = -1;
        ASSERT_TRUE(closestPointOnBoundarySide(*s, c.Q, c.side, foot, &param, &distance, tol));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(foot[i], c.foot[i], 1e-12);
        EXPECT_NEAR(param, c.param, 1e-12);
        EXPECT_NEAR(distance, c.distance, 1e-12);
    }
    double foot[3], param, distance;
    EXPECT_FALSE(closestPointOnBoundarySide(*s, cases[0].Q, 4, foot, &param, &distance, tol));
}

TEST(BoundarySideClosestPoint, RepeatedKnotsAndZeroLegs)
{
    // Four points, the second twice over (a zero leg) at the double knot 0.3.
    const double pts[12] = {0, 0, 0, 3, 0, 0, 3, 0, 0, 3, 7, 0};
    SpTrefHOLDER<SpTgeomBSPLcrv> c(makePolylineBspline(pts, 4, 3, false, 3));
    const double knots[6] = {0, 0, 0.3, 0.3, 1, 1};
    std::copy(knots, knots + 6, c->knots());
    const double Q[3] = {5, 3.5, 0};
    double foot[3], param, distance;
    ASSERT_TRUE(closestPointOnCurve(*c, Q, foot, &param, &distance, 1e-10));
    EXPECT_NEAR(param, 0.65, 1e-12);
    EXPECT_NEAR(distance, 2.0, 1e-12);
    double at[3];
    c->evalDerivs(param, 0, at, false, false);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], foot[i], 1e-12);
}

TEST(BoundarySideClosestPoint, CurvedSidesAnswerWithASample)
{
    const double C[3] = {0, 0, 0}, P0[3] = {5, 0, 0}, n[3] = {0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLcrv> arc(makeCircularArc(C, P0, n, std::numbers::pi / 2));
    const double Q[3] = {10, 7, 0};
    double foot[3], param, distance;
    ASSERT_TRUE(closestPointOnCurve(*arc, Q, foot, &param, &distance, 1e-10));
    double at[3];
    arc->evalDerivs(param, 0, at, false, false);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], foot[i], 1e-12);
    EXPECT_NEAR(std::hypot(foot[0], foot[1]), 5.0, 1e-9);
    EXPECT_GE(distance, std::hypot(10.0, 7.0) - 5.0 - 1e-12);
    EXPECT_LT(distance, std::hypot(10.0, 7.0) - 5.0 + 0.5);
}
