// Builders of bilinear and planar patches and the flat-patch test.
#include "geometry/BsplineBuilders.h"

#include "SurfaceFixtures.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>


// Builds degree 1 patches from point grids and from plane frames, then checks their knots, nets
// and attached plane data. Grid points are given with u running fastest, the order in which
// netPoint(i, j) reads them back. The flatness test is tried on patches that differ from an
// accepted flat square in one respect at a time, such as an extra span or a lifted corner.
TEST(PatchBuilders, BilinearGridKnotsAndNet)
{
    const double pts[18] = {0, 0, 0, 1, 0, 0, 2, 0, 1, 0, 1, 0, 1, 1, 0, 2, 1, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeBilinearSurface(pts, 3, 2, false));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kindCode, kSrfUndetermined);
    EXPECT_EQ(s->uKnots.n, 2);
    const double uk[5] = {0, 0, 1, 2, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s->uKnots.knots[i], uk[i]);
    EXPECT_EQ(s->vKnots.knots[3], 1.0);
    EXPECT_EQ(s->netPoint(2, 1)[2], 1.0);
    EXPECT_FALSE(isFlatBilinearPatch(*s, 1e-6)); // two spans along u

    const double quad[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> flat(makeBilinearSurface(quad, 2, 2, false));
    EXPECT_TRUE(isFlatBilinearPatch(*flat, 1e-6));
    flat->netPoint(1, 1)[2] = 1e-3; // one corner lifted
    buildBreakpoints(flat->uKnots);
    EXPECT_FALSE(isFlatBilinearPatch(*flat, 1e-6));
    const double hquad[16] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> rational(makeBilinearSurface(hquad, 2, 2, true));
    // The points are the same flat square and the weights are all 1, yet the rational form alone
    // rules it out, even with a tolerance of 1.0.
    EXPECT_FALSE(isFlatBilinearPatch(*rational, 1.0));

    // Degree 0 along u or v over one span: one row of points, no patch.
    SpTrefHOLDER<SpTgeomBSPLsrf> rowU(qvxtest::makeSurface(0, 1, {0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0, 1, 0}));
    EXPECT_FALSE(isFlatBilinearPatch(*rowU, 1.0));
    SpTrefHOLDER<SpTgeomBSPLsrf> rowV(qvxtest::makeSurface(1, 0, {0, 0, 1, 1}, {0, 1}, {0, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(isFlatBilinearPatch(*rowV, 1.0));
}

TEST(PatchBuilders, PlanePatches)
{
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    EXPECT_EQ(makePlanePatch(O, 0.0, U, 1.0, V), nullptr);
    // A side of 1e-9 is refused just like one of exactly 0.
    EXPECT_EQ(makePlanePatch(O, 1.0, U, 1e-9, V), nullptr);
    SpTboxREC empty(3);
    EXPECT_EQ(makePlanePatchOverBox(O, U, V, empty), nullptr);

    SpTboxREC cube(3);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    extendBoxByPoint(&cube, lo);
    extendBoxByPoint(&cube, hi);
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makePlanePatchOverBox(O, U, V, cube));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kindCode, kSrfPlane);
    EXPECT_EQ(s->analyticTried, 1);
    const auto* plane = dynamic_cast<const SpTplane*>(s->analyticForm);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->normal[2], 1.0);
    EXPECT_EQ(plane->xDirection[0], 1.0);
    EXPECT_EQ(plane->orthoFlag, 1);
    EXPECT_EQ(plane->formFlag, 0);
    // The cube spans 0 to 1 along U, and the patch reaches 0.05 past it at each end, so it starts
    // at -0.05.
    EXPECT_NEAR(plane->origin[0], -0.05, 1e-15);
    // Parameters measure length along the side: 1 + 2 * 0.05 = 1.1, and -0.05 + 1.1 gives the far
    // corner at 1.05.
    EXPECT_NEAR(s->uKnots.knots[2], 1.1, 1e-15);
    EXPECT_NEAR(s->vKnots.knots[3], 1.1, 1e-15);
    const double* first = s->netPoint(0, 0);
    const double* last = s->netPoint(1, 1);
    EXPECT_NEAR(first[0], -0.05, 1e-15);
    EXPECT_NEAR(first[1], -0.05, 1e-15);
    EXPECT_NEAR(last[0], 1.05, 1e-15);
    EXPECT_NEAR(last[1], 1.05, 1e-15);
    EXPECT_EQ(last[2], 0.0);
}
