// Curve-curve intersection against hand values (two circles, a line and a circle, a tangent
// line), a crossing at a closed curve's seam, polyline overlaps both ways, polyline and curve in
// either order; and the crossing filter.
#include "LoopFixtures.h"
#include "algorithms/CurveIntersection.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using qvxtest::circle2d;
using qvxtest::CurvePtr;
using qvxtest::quadraticEdge;

namespace {

// Checks intersectCurve, which collects the meeting points and overlaps of two plane curves in a
// result list, and filterCrossings, which thins such a list and tells the caller whether to stop.
// The curves are circles, straight quadratic edges and the degree-one curves built by polyline.
// Calls add to the list they are given, so a test uses a fresh list unless it wants the results of
// several calls together. In each record t1 belongs to the first curve passed and t2 to the
// second.
CurvePtr polyline(const std::vector<double>& xy, const std::vector<double>& knots)
{
    // Index of the last point, not the number of points: eight coordinates give n = 3.
    const int n = static_cast<int>(xy.size() / 2) - 1;
    auto* c = new SpTgeomBSPLcrv(n, 1, 1, 1);
    // Copies as many knots as the caller gives, so the list must hold exactly two more than there
    // are points, as degree one requires.
    std::copy(knots.begin(), knots.end(), c->knots());
    std::copy(xy.begin(), xy.end(), c->points);
    return CurvePtr(c);
}

// Tolerances with one scale already pushed, which stays in force as long as the object lives.
struct Scaled {
    SpTtolerances tol;
    Scaled() { tol.pushScale(4.0); }
};

// Sorts the points so that the tests don't depend on the order in which intersections are found.
// Sorting by x alone would leave the two-circle case tied, since both its points have x = 0.5.
std::vector<std::pair<double, double>> pointsOf(const SpTcrvCRVresults& r)
{
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < r.count; ++i) out.emplace_back(r[i].point[0], r[i].point[1]);
    // Ordered by x + y: the expected points differ there by far more than the tolerance.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first + a.second < b.first + b.second; });
    return out;
}

TEST(CurveIntersection, CirclesAndLinesAgainstHandValues)
{
    Scaled s;
    // Half the chord at distance 0.5 from the centre of a unit circle, sqrt(1 - 0.25). It serves
    // as y for the two circles and as x for the line at y = 0.5.
    const double h = std::sqrt(0.75);
    struct Case {
        const char* what;
        CurvePtr a, b;
        std::vector<std::pair<double, double>> expected;
    };
    Case cases[] = {
        {"two circles", circle2d(0, 0, 1, true), circle2d(1, 0, 1, true), {{0.5, -h}, {0.5, h}}},
        {"line and circle", quadraticEdge(-2, 0.5, 2, 0.5), circle2d(0, 0, 1, true), {{-h, 0.5}, {h, 0.5}}},
        {"tangent line", quadraticEdge(-2, 1, 2, 1), circle2d(0, 0, 1, true), {{0, 1}}},
        {"apart", circle2d(0, 0, 1, true), circle2d(5, 0, 1, true), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTcrvCRVresults r;
        // The return value is 1 even for the circles that lie apart, so it is not a count of hits;
        // that is r.count.
        EXPECT_EQ(intersectCurve(*c.a, *c.b, r, s.tol, -1), 1);
        const auto got = pointsOf(r);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-4);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-4);
        }
        for (int i = 0; i < r.count; ++i) {
            // Kind 0 marks a plain point, and the tangent touch is reported as one too.
            EXPECT_EQ(r[i].kind, 0);
            EXPECT_LT(r[i].distance, 1e-4);
        }
    }
}

TEST(CurveIntersection, CrossingAtTheSeamOfAClosedCurveIsOne)
{
    Scaled s;
    // A steep line through the circle's seam point (1, 0) and again through the circle lower down.
    CurvePtr circle = circle2d(0, 0, 1, true);
    // The midpoint of this line is (1, 0). Its second meeting with the circle is at (12/13,
    // -5/13), well away from the seam.
    CurvePtr line = quadraticEdge(1.2, 1, 0.8, -1);
    SpTcrvCRVresults r;
    intersectCurve(*line, *circle, r, s.tol, -1);
    int atSeam = 0;
    for (int i = 0; i < r.count; ++i)
        if (std::hypot(r[i].point[0] - 1, r[i].point[1]) < 1e-4) ++atSeam;
    // The seam point belongs to both ends of the circle's parameter range, yet it must be recorded
    // once.
    EXPECT_EQ(atSeam, 1);
    EXPECT_EQ(r.count, 2);
}

TEST(CurveIntersection, PolylineAndCurveInEitherOrder)
{
    Scaled s;
    CurvePtr line = polyline({-2, 0.5, 2, 0.5}, {0, 0, 1, 1});
    CurvePtr circle = circle2d(0, 0, 1, true);
    SpTcrvCRVresults ab, ba;
    intersectCurve(*line, *circle, ab, s.tol, -1);
    intersectCurve(*circle, *line, ba, s.tol, -1);
    ASSERT_EQ(ab.count, 2);
    ASSERT_EQ(ba.count, 2);
    const double h = std::sqrt(0.75);
    for (int i = 0; i < 2; ++i) {
        // On the line, t = (x + 2) / 4.
        EXPECT_NEAR(ab[i].t1, (ab[i].point[0] + 2) / 4, 1e-6);
        EXPECT_NEAR(std::fabs(ab[i].point[0]), h, 1e-6);
        EXPECT_NEAR(ba[i].t2, (ba[i].point[0] + 2) / 4, 1e-6);
    }
    // Swapping the curves moves the circle's parameter from t2 to t1. The two hits may come in
    // either order, so both lists are sorted before they are compared.
    std::vector<double> circleParamsA = {ab[0].t2, ab[1].t2}, circleParamsB = {ba[0].t1, ba[1].t1};
    std::sort(circleParamsA.begin(), circleParamsA.end());
    std::sort(circleParamsB.begin(), circleParamsB.end());
    EXPECT_NEAR(circleParamsA[0], circleParamsB[0], 1e-6);
    EXPECT_NEAR(circleParamsA[1], circleParamsB[1], 1e-6);
}

TEST(CurveIntersection, IdenticalAndReversedPolylinesOverlap)
{
    Scaled s;
    // With these knots vertex i lies at parameter i, so segment i covers [i, i + 1].
    CurvePtr a = polyline({0, 0, 1, 0, 2, 1, 3, 1}, {0, 0, 1, 2, 3, 3});
    CurvePtr same = polyline({0, 0, 1, 0, 2, 1, 3, 1}, {0, 0, 1, 2, 3, 3});
    CurvePtr reversed = polyline({3, 1, 2, 1, 1, 0, 0, 0}, {0, 0, 1, 2, 3, 3});
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "reversed" : "identical");
        SpTcrvCRVresults r;
        intersectCurve(*a, flip ? *reversed : *same, r, s.tol, -1);
        int overlaps = 0;
        for (int i = 0; i < r.count; ++i) {
            // Plain points may be listed beside the overlaps and are not counted.
            if (r[i].kind == 0) continue;
            ++overlaps;
            // Kind 2 is an overlap in the same sense, kind 1 one in the opposite sense.
            EXPECT_EQ(r[i].kind, flip ? 1 : 2);
            const double segment = r[i].t1;
            // In an overlap record point[0] and point[1] are not a position but the upper ends of
            // the parameter ranges that start at t1 and t2. Reversed, segment 0 gives [0, 1] on
            // the first curve and [2, 3] on the second.
            EXPECT_DOUBLE_EQ(r[i].point[0], segment + 1);
            EXPECT_DOUBLE_EQ(r[i].t2, flip ? 2 - segment : segment);
            EXPECT_DOUBLE_EQ(r[i].point[1], r[i].t2 + 1);
        }
        EXPECT_EQ(overlaps, 3);
    }
}

TEST(CurveIntersection, FilterCrossings)
{
    Scaled s;
    CurvePtr C = quadraticEdge(0, 0, 4, 0);
    CurvePtr middle = quadraticEdge(2, -1, 2, 1);
    CurvePtr atStart = quadraticEdge(0, -1, 0, 1);
    const double a = 20 * std::numbers::pi / 180;
    // Passes through (2, 0), the middle of C, at 20 degrees to it.
    CurvePtr shallow = quadraticEdge(2 - 2 * std::cos(a), -2 * std::sin(a), 2 + 2 * std::cos(a), 2 * std::sin(a));

    SpTcrvCRVresults r;
    intersectCurve(*middle, *C, r, s.tol, -1);
    // Added to the same list, so r holds one hit at the middle of C and one at its start.
    intersectCurve(*atStart, *C, r, s.tol, -1);
    ASSERT_EQ(r.count, 2);
    // The hit at the start of C is dropped, the one at its middle stays, and false lets the caller
    // carry on.
    EXPECT_FALSE(filterCrossings(*middle, *C, r, false, -1, s.tol));
    ASSERT_EQ(r.count, 1);
    EXPECT_NEAR(r[0].t2, 0.5, 1e-6);

    SpTcrvCRVresults low;
    intersectCurve(*shallow, *C, low, s.tol, -1);
    ASSERT_EQ(low.count, 1);
    // With the flag set, the 20-degree crossing makes the filter return true but stays in the
    // list; without the flag the same crossing passes.
    EXPECT_TRUE(filterCrossings(*shallow, *C, low, true, -1, s.tol));
    EXPECT_EQ(low.count, 1);
    EXPECT_FALSE(filterCrossings(*shallow, *C, low, false, -1, s.tol));
    EXPECT_EQ(low.count, 1);

    // An overlap empties the list and stops the caller, with or without the shallow flag.
    for (bool flag : {false, true}) {
        // A copy, so that both passes begin with the one crossing left in r; that crossing has to
        // go along with the overlap.
        SpTcrvCRVresults over = r;
        over.append({0.1, 0.1, {0.2, 0.2, 0}, 0, 2});
        EXPECT_TRUE(filterCrossings(*middle, *C, over, flag, -1, s.tol));
        EXPECT_EQ(over.count, 0);
    }
}

} // namespace
