// Directional points against closed forms: a cubic y(x) with its turning points at t = 1/3 and
// 2/3, circles and lines, the unit sphere (where the point with normal d is d itself) and the
// paraboloid patch z = -(x^2 + y^2), whose normal (2x, 2y, 1) is worked by hand.
#include "SurfaceSearchFixtures.h"
#include "algorithms/DirectionalPoints.h"
#include "algorithms/SpTfaceDOMAIN.h"
#include "foundation/SpTtolerances.h"
#include "geometry/CurveFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using qvxtest::CurvePtr;
using qvxtest::homogeneous;
using qvxtest::makeCurve;
using qvxtest::paraboloid;
using qvxtest::StackDepths;
using qvxtest::SurfacePtr;

namespace {

// x = 4t, y = 2 - 6t + 13.5t^2 - 9t^3 (Bernstein 2, 0, 2.5, 0.5): y' = 0 at t = 1/3 (low point,
// y = 7/6) and t = 2/3 (high point, y = 4/3); the start (y = 2) lies above both.
CurvePtr wave()
{
    return CurvePtr(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 2, 0, 4.0 / 3, 0, 0, 8.0 / 3, 2.5, 0, 4, 0.5, 0},
                              false, false));
}

// Unit circle about the origin from (1, 0), a quarter per parameter unit.
CurvePtr unitCircle()
{
    const double w = std::sqrt(0.5);
    const std::vector<double> xyz = {1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0, -1, -1, 0, 0, -1, 0, 1, -1, 0, 1, 0, 0};
    return CurvePtr(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, homogeneous(xyz, {1, w, 1, w, 1, w, 1, w, 1}),
                              true, false));
}

// Upper half of the unit circle, (1, 0) to (-1, 0), apex (0, 1) at t = 1.
CurvePtr upperArc()
{
    const double w = std::sqrt(0.5);
    const std::vector<double> xyz = {1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0};
    return CurvePtr(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 2}, homogeneous(xyz, {1, w, 1, w, 1}), true, false));
}

// Degree 3 straight line from (0, 0, 0) to (1, 2, 2).
CurvePtr line()
{
    return CurvePtr(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1},
                              {0, 0, 0, 1.0 / 3, 2.0 / 3, 2.0 / 3, 2.0 / 3, 4.0 / 3, 4.0 / 3, 1, 2, 2}, false, false));
}

TEST(DirectionalCurve, TangentSearches)
{
    const double up[3] = {0, 1, 0}, along[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, x[3] = {1, 0, 0};
    struct Case {
        const char* what;
        CurvePtr (*curve)();
        bool perpendicular;
        const double* d;
        double start;
        bool found;
        double t; // expected parameter (or either of t and t + 4 on the closed circle)
        double absCos;
    };
    const Case cases[] = {
        {"line along d: the start at once", line, false, along, 0.37, true, 0.37, 1.0},
        {"line along d: no perpendicular step", line, true, along, 0.37, false, 0.37, -7.0},
        {"circle, tangent along x at the top", unitCircle, false, x, 0.7, true, 1.0, 1.0},
        {"circle, tangent along y across the seam", unitCircle, false, up, 3.8, true, 0.0, 1.0},
        {"wave, tangent across y at the high point", wave, true, up, 0.6, true, 2.0 / 3, 0.0},
        {"wave, tangent across y at the low point", wave, true, up, 0.25, true, 1.0 / 3, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTtolerances tol;
        StackDepths depths(tol);
        CurvePtr curve = c.curve();
        double t = c.start, absCos = -7.0;
        const bool found = c.perpendicular ? findCurveTangentPerpendicular(*curve, &t, c.d, &absCos, tol)
                                           : findCurveTangentParallel(*curve, &t, c.d, &absCos, tol);
        EXPECT_TRUE(depths.unchanged());
        ASSERT_EQ(found, c.found);
        if (!found) {
            EXPECT_EQ(t, c.start);
            EXPECT_EQ(absCos, -7.0);
            continue;
        }
        EXPECT_NEAR(std::fmod(t, 4.0), c.t, 1e-6);
        // A perpendicular tangent counts as found within the settings' 2e-7.
        EXPECT_NEAR(absCos, c.absCos, 2e-7);
    }
}

TEST(DirectionalCurve, ExtremeAlongAndTheEndRule)
{
    const double up[3] = {0, 1, 0};
    struct Case {
        const char* what;
        CurvePtr (*curve)();
        double start;
        double t;
    };
    const Case cases[] = {
        {"arc apex inside the range", upperArc, 0.3, 1.0},
        {"arc apex from the other side", upperArc, 1.8, 1.0},
        {"wave: the high point from the middle", wave, 0.6, 2.0 / 3},
        // Taken in the first fifth, the search lands on the low point; the start lies higher.
        {"wave: the start wins from the first fifth", wave, 0.15, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTtolerances tol;
        StackDepths depths(tol);
        CurvePtr curve = c.curve();
        double t = c.start, absCos = -1.0;
        ASSERT_TRUE(findCurveExtremeAlong(*curve, &t, up, &absCos, tol));
        EXPECT_TRUE(depths.unchanged());
        EXPECT_NEAR(t, c.t, 1e-6);
    }
    // From the middle of the range towards the low point, which lies below the start (y = 1.203).
    SpTtolerances tol;
    CurvePtr curve = wave();
    double t = 0.25, absCos = -1.0;
    EXPECT_FALSE(findCurveExtremeAlong(*curve, &t, up, &absCos, tol));
}

TEST(DirectionalSurface, NormalParallelOnSpherePlaneAndAcrossTheSeam)
{
    struct Case {
        const char* what;
        double d[3];
        double start[2];
        bool closedU;
    };
    const double r3 = 1.0 / std::sqrt(3.0);
    const Case cases[] = {
        {"sphere, normal along y", {0, 1, 0}, {0.2, 0.4}, false},
        {"sphere, oblique normal", {r3, r3, r3}, {0.1, 0.55}, false},
        {"sphere, across the u seam", {0.9805806756909202, 0, 0.19611613513818404}, {0.93, 0.6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTtolerances tol;
        StackDepths depths(tol);
        SurfacePtr sphere(qvxtest::makeUnitSphere());
        sphere->uClosed = c.closedU ? 1 : 0;
        double uv[2] = {c.start[0], c.start[1]}, absCos = -1.0;
        ASSERT_TRUE(findSurfaceNormalParallel(*sphere, uv, c.d, 2e-7, &absCos, nullptr, tol));
        EXPECT_TRUE(depths.unchanged());
        double P[3];
        sphere->evalDerivs(uv[0], uv[1], 0, P, nullptr, false);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(P[k], c.d[k], 1e-5);
        EXPECT_GT(absCos, 1.0 - 2e-7);
    }

    // A flat patch with d along its normal keeps the caller's point.
    SpTtolerances tol;
    SurfacePtr plane(qvxtest::makeSurface(1, 1, {0, 0, 2, 2}, {0, 0, 3, 3}, {0, 0, 1, 4, 0, 1, 0, 5, 1, 4, 5, 1}));
    const double z[3] = {0, 0, -1};
    double uv[2] = {0.7, 1.9}, absCos = -1.0;
    ASSERT_TRUE(findSurfaceNormalParallel(*plane, uv, z, 2e-7, &absCos, nullptr, tol));
    EXPECT_EQ(uv[0], 0.7);
    EXPECT_EQ(uv[1], 1.9);
    EXPECT_EQ(absCos, 1.0);
}

TEST(DirectionalSurface, FaceHoleStopsTheIterates)
{
    SurfacePtr bump = paraboloid();
    const double z[3] = {0, 0, 1};
    qvxtest::HoledSquare domain;
    SpTcrvCRVintsec** loops = domain.loops;

    // Without the hole the top of the bump is found.
    SpTtolerances tol;
    SpTfaceDOMAIN square{loops, 1};
    double uv[2] = {0.8, 0.6}, absCos = -1.0;
    ASSERT_TRUE(findSurfaceNormalParallel(*bump, uv, z, 0.001, &absCos, &square, tol));
    EXPECT_NEAR(uv[0], 0.5, 1e-6);
    EXPECT_NEAR(uv[1], 0.5, 1e-6);
    EXPECT_EQ(square.hitLoop, -1);

    // With it the iterates stop on the hole's edge, where the normal leans away from z.
    StackDepths depths(tol);
    SpTfaceDOMAIN holed{loops, 2};
    uv[0] = 0.8;
    uv[1] = 0.6;
    EXPECT_FALSE(findSurfaceNormalParallel(*bump, uv, z, 0.001, &absCos, &holed, tol));
    EXPECT_TRUE(depths.unchanged());
    EXPECT_NEAR(std::hypot(uv[0] - 0.5, uv[1] - 0.5), 0.2, 1e-4);
    EXPECT_EQ(holed.hitLoop, 1);
    const double x = 2 * uv[0] - 1, y = 2 * uv[1] - 1;
    EXPECT_NEAR(absCos, 1.0 / std::sqrt(1 + 4 * x * x + 4 * y * y), 1e-9);
}

} // namespace
