// Curvature vectors against the circle's closed form, and the straight/planar kinds of whole
// control polygons and of the polygon around a parameter, on hand-made polygons.
#include "geometry/CurveShape.h"

#include "ConicFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTcomputePLANARITY.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <cmath>

using qvxtest::makeCurve;
using qvxtest::squareCircle;

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLcrv>;
constexpr double kTol = 2e-7;

TEST(CurveShapeTest, CurvatureVectorOfACirclePointsAtTheCentre)
{
    Holder circle = squareCircle(3.0, 1.0, 2.0, 0.0);
    for (double t : {0.1, 0.3, 0.55, 0.9}) {
        double K[3], P[3];
        ASSERT_EQ(evalCurvatureVector(*circle, t, K, P), 1);
        EXPECT_NEAR(K[0], (1.0 - P[0]) / 9.0, 1e-14);
        EXPECT_NEAR(K[1], (2.0 - P[1]) / 9.0, 1e-14);
        EXPECT_NEAR(K[2], 0.0, 1e-15);
    }
    // A polygon whose points coincide has no first derivative.
    Holder point(makeCurve(1, {0, 0, 1, 1}, {1, 1, 1, 1, 1, 1}, false, false));
    double K[3], P[3];
    EXPECT_EQ(evalCurvatureVector(*point, 0.5, K, P), 8);
    EXPECT_EQ(P[0], 1.0);
}

TEST(CurveShapeTest, WholePolygonKinds)
{
    double v[3];
    int kind = 0;
    Holder straight(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 2, 2, 4, 4}, false, false));
    ASSERT_TRUE(planeOfControlPolygon(*straight, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonStraight);
    EXPECT_DOUBLE_EQ(v[1], 2.0 / 3);

    // Turning clockwise seen from +z: the normal is -z.
    Holder planar(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 5, 1, 1, 5, 2, 0, 5}, false, false));
    ASSERT_TRUE(planeOfControlPolygon(*planar, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonPlanar);
    EXPECT_DOUBLE_EQ(v[2], -1.0);

    Holder twisted(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1}, false, false));
    ASSERT_TRUE(planeOfControlPolygon(*twisted, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonCurved);

    Holder back(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 2, 0, 0, 1, 0, 0}, false, false));
    ASSERT_TRUE(planeOfControlPolygon(*back, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonCurved);

    Holder point(makeCurve(1, {0, 0, 1, 1}, {1, 1, 1, 1, 1, 1 + 1e-12}, false, false));
    EXPECT_FALSE(planeOfControlPolygon(*point, v, &kind, kTol));
}

TEST(CurveShapeTest, LocalKindsAroundAParameter)
{
    // Span 1 straight along x, span 2 in the plane of (1, 1, 0) and (0, 1, 1); the whole not planar.
    Holder mixed(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 1, 0, 3, 2, 1}, false, false));
    double v[3];
    int kind = 0;
    ASSERT_TRUE(curveLocalPlane(*mixed, 0.5, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonSpanStraight);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    ASSERT_TRUE(curveLocalPlane(*mixed, 1.5, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonSpanPlanar);
    const double third = 1.0 / std::sqrt(3.0);
    EXPECT_NEAR(v[0], third, 1e-15);
    EXPECT_NEAR(v[1], -third, 1e-15);
    EXPECT_NEAR(v[2], third, 1e-15);

    Holder circle = squareCircle(2.0, 0, 0, 0);
    ASSERT_TRUE(curveLocalPlane(*circle, 0.6, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonPlanar);
    EXPECT_DOUBLE_EQ(v[2], 1.0);

    Holder line(makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 0, 0, 3}, false, false));
    ASSERT_TRUE(curveLocalPlane(*line, 0.2, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonStraight);

    // A cubic span whose polygon leaves every plane: curved, the vector the unit tangent.
    Holder twisted(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1}, false, false));
    ASSERT_TRUE(curveLocalPlane(*twisted, 0.0, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonCurved);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
}

TEST(CurveShapeTest, NormalComesFromTheBestConditionedChordPair)
{
    // The first two chords are nearly parallel and lift 1e-8 out of z = 0: their cross product
    // tilts the normal by 1e-4; the next pair gives z to 1e-8.
    Holder curve(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 2, 1e-4, 1e-8, 2, 1, 0}, false, false));
    double v[3];
    int kind = 0;
    ASSERT_TRUE(planeOfControlPolygon(*curve, v, &kind, 1e-3));
    EXPECT_EQ(kind, kPolygonPlanar);
    EXPECT_NEAR(std::fabs(v[2]), 1.0, 1e-12);
    EXPECT_NEAR(v[1], 0.0, 1e-7);

    // The functor's own classes over a 2-D rational polygon (weights divided out): planar.
    const double stored[] = {0, 0, 1, 2, 2, 2, 2, 0, 1};
    SpTcomputePLANARITY walk(stored, 3, false, 2, 3, 1e-6);
    walk.run();
    EXPECT_EQ(walk.classification(), 8);
}

TEST(CurveShapeTest, HelixIsCurvedAndPointCurvesHaveNoPlane)
{
    // A quarter turn of a helix of pitch 1.2 as a cubic polygon.
    Holder helix(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 0, 0, 1, 0.55, 0.1, 0.55, 1, 0.2, 0, 1, 0.3}, false,
                           false));
    double v[3];
    int kind = 0;
    ASSERT_TRUE(planeOfControlPolygon(*helix, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonCurved);
    ASSERT_TRUE(curveLocalPlane(*helix, 0.0, v, &kind, kTol));
    EXPECT_EQ(kind, kPolygonCurved);
    const double speed = std::hypot(0.55, 0.1);
    EXPECT_NEAR(v[1], 0.55 / speed, 1e-12);
    EXPECT_NEAR(v[2], 0.1 / speed, 1e-12);

    Holder point(makeCurve(2, {0, 0, 0, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2}, false, false));
    EXPECT_FALSE(curveLocalPlane(*point, 0.5, v, &kind, kTol));
    EXPECT_FALSE(planeOfControlPolygon(*point, v, &kind, kTol));
}

} // namespace
