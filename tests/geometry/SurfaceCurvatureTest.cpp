// Normal and curvature kernels over derivative records (fall-back codes, singular metric, Euler's
// formula, curve curvature), and the small surface services built on them: p-curve evaluation,
// biased derivatives, weights, control-point copies, p-curve end clamping, simplification.
#include "geometry/SurfaceCurvature.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include "CurveFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;
using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;

TEST(SurfaceKernels, NormalFallbackCodes)
{
    struct Case {
        double d[18];
        bool fallbacks;
        int rc, code;
        double n[3];
    } cases[] = {
        // Regular: Su x Sv.
        {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, 1, -1, {0, 0, 1}},
        // Su vanishes (a pole): Su x Suv + Suu x Sv gives nothing, Suv x Sv does.
        {{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, true, 1, 0, {0, 0, -1}},
        {{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, false, 8, -1, {0, 0, 0}},
        // Sv vanishes: Suu x Sv is 0 but Su x Suv is not.
        {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, true, 1, 1, {0, 0, 1}},
        // Nothing but second derivatives along one line: no direction at all.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, true, 8, 2, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        double n[3] = {0, 0, 0};
        int code = 7;
        EXPECT_EQ(unitNormalAt(k.d, n, &code, k.fallbacks), k.rc);
        EXPECT_EQ(code, k.code);
        if (k.rc == 1) {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(n[i], k.n[i]);
        }
    }
}

TEST(SurfaceKernels, CurvaturesAndNormalCurvature)
{
    // Cylinder x^2 + z^2 = 4 around y at the top point, outward normal (0, 0, 1): u along the circle.
    const double d[18] = {0, 0, 2, 2, 0, 0, 0, 1, 0, 0, 0, -2, 0, 0, 0, 0, 0, 0};
    double k1, k2, d1[3], d2[3];
    ASSERT_EQ(curvaturesFromFundamentalForms(d, &k1, d1, &k2, d2, nullptr), 1);
    EXPECT_DOUBLE_EQ(k1, -0.5);
    EXPECT_DOUBLE_EQ(k2, 0.0);
    EXPECT_DOUBLE_EQ(std::fabs(d1[0]), 1.0);
    EXPECT_DOUBLE_EQ(std::fabs(d2[1]), 1.0);
    const double diagonal[3] = {std::sqrt(0.5), std::sqrt(0.5), 0};
    double kn;
    ASSERT_EQ(normalCurvatureAlong(d, diagonal, &kn), 1);
    EXPECT_NEAR(kn, -0.25, 1e-15);
    // Parallel first derivatives with a given normal: singular metric.
    const double parallel[18] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const double up[3] = {0, 0, 1};
    EXPECT_EQ(curvaturesFromFundamentalForms(parallel, &k1, d1, &k2, d2, up), kCurvSingularMetric);
    EXPECT_EQ(curvaturesFromFundamentalForms(parallel, &k1, d1, &k2, d2, nullptr), 8);

    const double c1[3] = {2, 0, 0}, c2[3] = {0, 4, 0};
    EXPECT_DOUBLE_EQ(curveCurvature(c1, c2), 1.0);
    const double none[3] = {0, 0, 0};
    EXPECT_EQ(curveCurvature(none, c2), DBL_MAX);
    const double steps[15] = {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(paramStepLength(steps, 3, 4, true, false), std::hypot(0.6, 1.6));
    EXPECT_DOUBLE_EQ(paramStepLength(steps, 2, 0, false, true), std::hypot(2.0, 4.0));
}

TEST(SurfaceServices, PcurvesOnTheSurface)
{
    Srf s(qvxtest::makeReferenceBicubic());
    Crv diagonal(qvxtest::makeCurve(1, {0, 0, 1, 1}, {0, 0, 1, 2}, false, true));
    double a[3], b[3];
    s->evalAlongPcurve(*diagonal, 0.25, 0, a, nullptr, false);
    s->evalDerivs(0.25, 0.5, 0, b, nullptr, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
    EXPECT_FALSE(isPcurveDegenerateOnSurface(*diagonal, *s, 1e-6));

    Srf sphere(qvxtest::makeUnitSphere());
    Crv alongPole(qvxtest::makeCurve(1, {0, 0, 1, 1}, {0, 1, 1, 1}, false, true));
    EXPECT_TRUE(isPcurveDegenerateOnSurface(*alongPole, *sphere, 1e-12));

    // At the knot v = 1 the left-biased span gives the first span's Svv.
    double left[18], right[18];
    const double uv[2] = {0.3, 1.0};
    s->evalDerivsBiased(uv, 2, 3, left, false);
    s->evalDerivsAt(uv, 2, right, nullptr, false);
    EXPECT_NE(left[15], right[15]);
    EXPECT_EQ(left[0], right[0]);
}

TEST(SurfaceServices, WeightsCopiesClampingAndSimplification)
{
    Srf sphere(qvxtest::makeUnitSphere());
    EXPECT_TRUE(sphere->weightsDiffer());
    EXPECT_TRUE(sphere->weightsVaryAlong(0));
    EXPECT_TRUE(sphere->weightsVaryAlong(1));
    Srf cylinder(qvxtest::makeCylinder(1, 1));
    EXPECT_FALSE(cylinder->weightsVaryAlong(1));

    Srf poly(qvxtest::makeSurface(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, std::vector<double>(27, 0.0)));
    Srf equal(qvxtest::makeSurface(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, std::vector<double>(27, 1.5),
                                   std::vector<double>(9, 2.0)));
    equal->copyControlPointsInto(*poly);
    EXPECT_EQ(poly->net[0], 1.5);
    equal->simplifyRepresentation(true, false, toleranceSettings);
    EXPECT_EQ(equal->nonRational, 1);
    EXPECT_EQ(equal->dim, 3);
    EXPECT_EQ(equal->net[26], 1.5);

    Crv pc(qvxtest::makeCurve(1, {0, 0, 1, 1}, {-0.5, 0.2, 0.4, 3.0}, false, true));
    Srf s(qvxtest::makeReferenceBicubic());
    s->clampPcurveEnds(*pc);
    EXPECT_EQ(pc->points[0], 0.0);
    EXPECT_EQ(pc->points[1], 0.2);
    EXPECT_EQ(pc->points[2], 0.4);
    EXPECT_EQ(pc->points[3], 2.0);
}
