// The boundary parameter where the cross-boundary derivative points along a direction: a cone
// whose answer is known by symmetry, the tie and range-end rules on an annulus, no candidate,
// and a Newton step that cannot be formed.
#include "geometry/BoundaryDirection.h"

#include "foundation/SpTtolerances.h"

#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

namespace {

// Tolerances tight enough that Newton settles to the last digits.
struct TightTolerances {
    TightTolerances()
    {
        tol.pushAccuracy(1e-13);
        tol.pushParameterScale(1.0);
        tol.pushScale(1.0);
    }
    SpTtolerances tol;
};

// The flat ring between radii 1 and 2 in z = 0: across side v = 0 the derivative is radial.
SpTgeomBSPLsrf* annulus() { return qvxtest::makeRevolution(1, {0, 0, 1, 1}, {1, 0, 2, 0}, {1, 1}, kSrfRevolution); }

} // namespace

TEST(BoundaryDirection, ConeGeneratorAlongTheDirection)
{
    TightTolerances t;
    // Apex (0, 0, 1) at v = 1; across v = 0 the derivative is apex minus base point: at 45
    // degrees, the middle of the first quarter arc, u = 0.125 by symmetry.
    Srf cone(qvxtest::makeCone(1.0, 1.0));
    const double h = std::sqrt(0.5);
    const double d[3] = {-h, -h, 1.0};
    double u = 0.9;
    EXPECT_EQ(boundaryParamForDirection(*cone, 1, d, false, &u, t.tol, false, false), 1);
    EXPECT_NEAR(u, 0.125, 1e-12);
    // At 90 degrees the arc's joint: u = 0.25.
    const double y[3] = {0.0, -1.0, 1.0};
    EXPECT_EQ(boundaryParamForDirection(*cone, 1, y, false, &u, t.tol, false, false), 1);
    EXPECT_NEAR(u, 0.25, 1e-12);
}

TEST(BoundaryDirection, TiesAndRangeEnds)
{
    TightTolerances t;
    Srf ring(annulus());
    // (0, 1, 0): candidates at 90 degrees (along d) and 270 degrees (against it), |s| tied.
    const double y[3] = {0, 1, 0};
    struct Case {
        bool nearest;
        double reference;
        double want;
    } cases[] = {{false, 0.7, 0.25}, {true, 0.7, 0.75}, {true, 0.3, 0.25}};
    for (const Case& c : cases) {
        double u = c.reference;
        EXPECT_EQ(boundaryParamForDirection(*ring, 1, y, false, &u, t.tol, c.nearest, false), 1);
        EXPECT_NEAR(u, c.want, 1e-12) << c.nearest << " " << c.reference;
    }
    // (1, 0, 0): candidates at both ends of the closed u range and at 180 degrees. Plain: the
    // first, u = 0; with the closed-side rule the derivative's sense takes the end of u.
    const double x[3] = {1, 0, 0};
    double u = 0.5;
    EXPECT_EQ(boundaryParamForDirection(*ring, 1, x, false, &u, t.tol, false, false), 1);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(boundaryParamForDirection(*ring, 1, x, false, &u, t.tol, false, true), 1);
    EXPECT_EQ(u, 1.0);
    u = 0.95;
    EXPECT_EQ(boundaryParamForDirection(*ring, 1, x, false, &u, t.tol, true, false), 1);
    EXPECT_EQ(u, 1.0);
}

TEST(BoundaryDirection, DegenerateInputEndsWithItsCode)
{
    TightTolerances t;
    Srf ring(annulus());
    // Along the axis no cross derivative lies in the plane of the turning normal: 8, t kept.
    const double z[3] = {0, 0, 1};
    double u = 0.3;
    EXPECT_EQ(boundaryParamForDirection(*ring, 1, z, false, &u, t.tol, false, false), 8);
    EXPECT_EQ(u, 0.3);

    // Across u = 0 the derivative is (1, (v - 0.5)^3, 0): along x at v = 0.5 exactly, where its
    // own derivative vanishes, so the Newton step has no second line: 4.
    const double b[4] = {-0.125, 0.125, -0.125, 0.125};
    std::vector<double> xyz;
    for (int j = 0; j < 4; ++j) xyz.insert(xyz.end(), {0, 0, 0, 1, b[j], 0});
    Srf s(qvxtest::makeSurface(1, 3, {0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, xyz));
    const double x[3] = {1, 0, 0};
    double v = 0.9;
    EXPECT_EQ(boundaryParamForDirection(*s, 0, x, false, &v, t.tol, false, false), 4);
    EXPECT_EQ(v, 0.5);
    EXPECT_FALSE(std::isnan(v));
}
