// The tolerance record's same-point queries on curves and surfaces and a curve's parameter
// accuracy; expected values are worked by hand from straight lines and a flat patch.
#include "CurveFixtures.h"
#include "SurfaceFixtures.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

namespace {

// C(t) = (10 t, 0, 0) on [0, 1]: largest extent 10.
SpTgeomBSPLcrv* makeTenLongLine(double rangeEnd = 1.0)
{
    return qvxtest::makeCurve(1, {0, 0, rangeEnd, rangeEnd}, {0, 0, 0, 10, 0, 0}, false, false);
}

} // namespace

TEST(ToleranceQueries, SameCurvePointComparesWithTheLinearAccuracy)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeTenLongLine());
    SpTtolerances tol;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(10.0); // linear accuracy 10 x 8e-5 = 8e-4
    struct Case {
        double a, b;
        bool same;
    } cases[] = {
        {0.5, 0.5, true},
        {0.5, 0.5 + 5e-5, true},   // 5e-4 apart
        {0.5, 0.5 + 1e-4, false},  // 1e-3 apart
        {0.2, 0.2 - 7e-5, true},   // 7e-4 apart
    };
    for (const Case& c : cases) EXPECT_EQ(tol.sameCurvePoint(*line, c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(ToleranceQueries, SameCurvePointRefusesFarParametersEvenOnAClosedCurve)
{
    // A closed polyline (0,0,0) -> (1,0,0) -> (0,0,0): parameters 0 and 1 give the same point.
    SpTrefHOLDER<SpTgeomBSPLcrv> closed(
        qvxtest::makeCurve(1, {0, 0, 0.5, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 0, 0}, false, false));
    SpTtolerances tol;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(1.0);
    bracket.pushAccuracy(1.0); // any point pair within 1 would count as the same
    EXPECT_FALSE(tol.sameCurvePoint(*closed, 0.0, 1.0));
    EXPECT_FALSE(tol.sameCurvePoint(*closed, 0.0, 0.06));
    EXPECT_TRUE(tol.sameCurvePoint(*closed, 0.0, 0.04));
}

TEST(ToleranceQueries, SameSurfacePointUsesTheCallersScaleBelowTheTop)
{
    // S(u, v) = (10 u, 10 v, 0) on the unit square.
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(
        qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0}));
    SpTtolerances tol;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(100.0); // the caller's scale: 8e-5 x 100 = 8e-3
    bracket.pushScale(10.0);  // the surface's own scale would give 8e-4
    bracket.pushParameterScale(1.0);
    bracket.pushSurface(patch.get());
    const double a[2] = {0.5, 0.5};
    struct Case {
        double u, v;
        bool same;
    } cases[] = {
        {0.5, 0.5, true},
        {0.5 + 5e-4, 0.5, true},  // 5e-3 apart in space
        {0.5, 0.5 - 7e-4, true},  // 7e-3
        {0.5 + 1e-3, 0.5, false}, // 1e-2
    };
    for (const Case& c : cases) {
        const double b[2] = {c.u, c.v};
        EXPECT_EQ(tol.sameSurfacePoint(a, b), c.same) << c.u << " " << c.v;
    }
}

TEST(ToleranceQueries, SameSurfacePointRefusesFarParametersAndMissingSurfaces)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(
        qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0}));
    SpTtolerances tol;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(100.0);
    bracket.pushParameterScale(1.0);
    bracket.pushAccuracy(1.0); // 3-D points within 100 would count as the same
    const double a[2] = {0.5, 0.5};
    const double near[2] = {0.53, 0.53}; // 0.042 apart in the parameter square
    const double far[2] = {0.5, 0.56};
    EXPECT_FALSE(tol.sameSurfacePoint(a, near)); // no surface on the stack
    bracket.pushSurface(patch.get());
    EXPECT_TRUE(tol.sameSurfacePoint(a, near));
    EXPECT_FALSE(tol.sameSurfacePoint(a, far));
}

TEST(ToleranceQueries, CurveParameterAccuracy)
{
    SpTtolerances tol;
    SpTtolBRACKET bracket(tol);
    bracket.pushParameterScale(2.0);
    struct Case {
        double rangeEnd, expected; // range x 2 x 8e-5 / 10
    } cases[] = {{1.0, 1.6e-5}, {2.0, 3.2e-5}, {0.5, 8e-6}};
    for (const Case& c : cases) {
        SpTrefHOLDER<SpTgeomBSPLcrv> line(makeTenLongLine(c.rangeEnd));
        EXPECT_NEAR(tol.curveParameterAccuracy(*line), c.expected, 1e-18) << c.rangeEnd;
    }
}
