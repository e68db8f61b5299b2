// Arc length and its inversion, control-polygon lengths and turning of plane curves.
#include "geometry/CurveLength.h"

#include "CurveFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using qvxtest::makeCurve;

namespace {

// Cubic with an interior knot at 0.4. Reference values: scipy.integrate.quad of |C'| on the same
// knots and points (scipy.interpolate.BSpline), brentq for the inverse.
SpTrefHOLDER<SpTgeomBSPLcrv> spatialCubic()
{
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(3, {0, 0, 0, 0, 0.4, 1, 1, 1, 1},
                                                  {0, 0, 0, 1, 2, 0.5, 3, 3, -1, 4, 0, 2, 6, 1, 1}, false, false));
}

// Rational quadratic quarter circle of radius 2 in the xy plane.
SpTrefHOLDER<SpTgeomBSPLcrv> quarterCircle()
{
    const double w = std::sqrt(0.5);
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(2, {0, 0, 0, 1, 1, 1},
                                                  qvxtest::homogeneous({2, 0, 0, 2, 2, 0, 0, 2, 0}, {1, w, 1}),
                                                  true, false));
}

// Straight line of length 10 over [0, 1].
SpTrefHOLDER<SpTgeomBSPLcrv> line10()
{
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 6, 8, 0}, false, false));
}

SpTrefHOLDER<SpTgeomBSPLcrv> polygon(const std::vector<double>& xy, int degree = 1)
{
    std::vector<double> pts, knots;
    const int count = static_cast<int>(xy.size() / 2);
    for (int i = 0; i < count; ++i) pts.insert(pts.end(), {xy[2 * i], xy[2 * i + 1], 0.0});
    knots.assign(degree + 1, 0.0);
    for (int i = 1; i < count - degree; ++i) knots.push_back(i);
    knots.insert(knots.end(), degree + 1, count - degree);
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(degree, knots, pts, false, false));
}

TEST(ArcLength, MatchesIndependentQuadratureAndClosedForms)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    EXPECT_NEAR(arcLengthBetween(*c, 0.1, 0.9, tol), 5.578333827076291, 1e-6);
    EXPECT_NEAR(arcLengthBetween(*c, 0.0, 1.0, tol), 7.991737795997829, 1e-6);
    auto q = quarterCircle();
    EXPECT_NEAR(arcLengthBetween(*q, 0.0, 1.0, tol), std::numbers::pi, 1e-6);
    EXPECT_EQ(arcLengthBetween(*c, 0.5, 0.5, tol), 0.0);
    EXPECT_EQ(arcLengthBetween(*c, 0.7, 0.2, tol), 0.0);
    // The pushes are popped again.
    EXPECT_EQ(tol.scaleStack.count, 0);
    EXPECT_EQ(tol.accuracyStack.count, 1);
}

TEST(ArcLength, LengthsAtParametersAndBack)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    const double params[3] = {0.2, 0.4, 0.7};
    double lengths[3];
    arcLengthsAtParams(*c, params, 3, lengths, tol);
    EXPECT_NEAR(lengths[0], 2.384694848479581, 1e-6);
    EXPECT_NEAR(lengths[1], 3.5647151212703405, 1e-6);
    EXPECT_NEAR(lengths[2], 5.577889291672307, 1e-6);
    double back[3];
    EXPECT_EQ(paramsAtArcLengths(*c, 3, lengths, back, tol), kLengthOk);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], params[i], 1e-5);

    auto l = line10();
    const double at[2] = {0.25, 1.0};
    arcLengthsAtParams(*l, at, 2, lengths, tol);
    EXPECT_NEAR(lengths[0], 2.5, 1e-12);
    EXPECT_NEAR(lengths[1], 10.0, 1e-12);
    const double wanted[2] = {2.5, 5.0};
    EXPECT_EQ(paramsAtArcLengths(*l, 2, wanted, back, tol), kLengthOk);
    EXPECT_NEAR(back[0], 0.25, 1e-9);
    EXPECT_NEAR(back[1], 0.5, 1e-9);
}

TEST(ArcLength, ParametersAtLengthFractions)
{
    SpTtolerances tol;
    auto c = spatialCubic();
    const double f[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
    double params[5], lengths[5];
    EXPECT_EQ(paramsAtLengthFractions(*c, f, 5, params, tol, lengths), kLengthOk);
    const double expected[5] = {0.0, 0.1547742299649177, 0.4765148009079748, 0.7583520295369276, 1.0};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(params[i], expected[i], 1e-5) << i;
    EXPECT_NEAR(lengths[4], 7.991737795997829, 1e-6);

    auto l = line10();
    const double thirds[3] = {0.0, 0.5, 1.0};
    EXPECT_EQ(paramsAtLengthFractions(*l, thirds, 3, params, tol), kLengthOk);
    EXPECT_NEAR(params[1], 0.5, 1e-9);
    EXPECT_NEAR(params[2], 1.0, 1e-12);
}

TEST(ArcLength, CurveBelowTheCallersAccuracyIsSpacedByParameter)
{
    SpTtolerances tol;
    auto tiny = SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(1, {2, 2, 4, 4}, {0, 0, 0, 1e-9, 0, 0}, false, false));
    tol.pushScale(1.0);
    const double f[3] = {0.0, 0.25, 1.0};
    double params[3], lengths[3] = {1, 1, 1};
    EXPECT_EQ(paramsAtLengthFractions(*tiny, f, 3, params, tol, lengths), kLengthTinyCurve);
    EXPECT_DOUBLE_EQ(params[0], 2.0);
    EXPECT_DOUBLE_EQ(params[1], 2.5);
    EXPECT_DOUBLE_EQ(params[2], 4.0);
    EXPECT_EQ(lengths[1], 0.0);
    const double L[3] = {0, 0, 0};
    EXPECT_EQ(paramsAtArcLengths(*tiny, 3, L, params, tol), kLengthTinyCurve);
    EXPECT_DOUBLE_EQ(params[1], 3.0);
    EXPECT_DOUBLE_EQ(params[2], 4.0);
}

TEST(ControlPolygon, LengthsAndDegenerateTest)
{
    // The polygon (0, 0), (3, 4), (3, 10), (0, 10): legs 5, 6 and 3, whatever the layout; rational
    // points are measured at their Cartesian places (weights 1, 2, 0.5, 1).
    const std::vector<double> knots = {0, 0, 1, 2, 3, 3};
    SpTrefHOLDER<SpTgeomBSPLcrv> layouts[] = {
        polygon({0, 0, 3, 4, 3, 10, 0, 10}),
        SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(1, knots, {0, 0, 3, 4, 3, 10, 0, 10}, false, true)),
        SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(1, knots, {0, 0, 1, 6, 8, 2, 1.5, 5, 0.5, 0, 10, 1}, true, true)),
        SpTrefHOLDER<SpTgeomBSPLcrv>(
            makeCurve(1, knots, {0, 0, 0, 1, 6, 8, 0, 2, 1.5, 5, 0, 0.5, 0, 10, 0, 1}, true, false)),
    };
    for (auto& p : layouts) {
        EXPECT_DOUBLE_EQ(controlPolygonLength(*p), 14.0);
        EXPECT_DOUBLE_EQ(controlPolygonLengthBetween(*p, 1, 3), 9.0);
        EXPECT_EQ(controlPolygonLengthBetween(*p, 2, 1), 0.0);
        EXPECT_TRUE(CurveDegenertedP(*p, 14.0));
        EXPECT_FALSE(CurveDegenertedP(*p, 13.999));
    }
}

TEST(Turning, SignedTurnsOfPolygonsAndBetweenCurves)
{
    struct Case {
        std::vector<double> xy;
        double turn;
    } cases[] = {
        {{0, 0, 1, 0, 1, 1}, -std::numbers::pi / 2},
        {{0, 0, 1, 0, 1, -1}, std::numbers::pi / 2},
        // A zero leg between two real ones: the turn across it still counts.
        {{0, 0, 1, 0, 1, 0, 1, 1}, -std::numbers::pi / 2},
        {{0, 0, 1, 0, 2, 0}, 0.0},
    };
    for (const Case& k : cases) EXPECT_NEAR(TurningAngle2D(*polygon(k.xy)), k.turn, 1e-15);

    auto a = polygon({0, 0, 1, 0});
    auto b = polygon({1, 0, 1, 1});
    EXPECT_NEAR(turnToNextCurve(*a, *b), std::numbers::pi / 2, 1e-15);
}

TEST(Turning, SumsPerBezierSegment)
{
    // Degree 2, two segments: turns at points 1 and 3 inside, the joint at 2.
    auto c = polygon({0, 0, 1, 0, 2, 1, 2, 2, 1, 3}, 2);
    double sums[2] = {-1, -1}, joints[1] = {-1};
    segmentTurningSums(*c, sums, joints);
    // The angles come from the tessellation's turning walk, which keeps them as floats.
    EXPECT_NEAR(sums[0], std::numbers::pi / 4, 1e-7);
    EXPECT_NEAR(joints[0], std::numbers::pi / 4, 1e-7);
    EXPECT_NEAR(sums[1], std::numbers::pi / 4, 1e-7);

    // Degree 1: every point is a joint. The zero leg at (1, 0) is bridged: the quarter turn from
    // the first leg to the last is seen at the point after it.
    auto z = polygon({0, 0, 1, 0, 1, 0, 1, 1});
    double flat[3] = {-1, -1, -1}, at[2] = {-1, -1};
    segmentTurningSums(*z, flat, at);
    EXPECT_EQ(flat[0], 0.0);
    EXPECT_EQ(flat[1], 0.0);
    EXPECT_EQ(flat[2], 0.0);
    EXPECT_EQ(at[0], 0.0);
    EXPECT_NEAR(at[1], std::numbers::pi / 2, 1e-7);
}

} // namespace
