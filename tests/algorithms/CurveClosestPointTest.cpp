// Closest points on curves: free-form feet against Open CASCADE's projections (data/
// closest-points.tcl makes the table), and the hand-checked cases of circles, open ends, bounds
// and 2-D curves.
#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/CurveFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using qvxtest::homogeneous;
using qvxtest::makeCurve;

namespace {

// Checks the two closest-point searches on space curves and one plane curve: closestPoint, which
// needs no start, and closestPointFrom, which starts at a given parameter. Each test builds a
// curve held by CurvePtr and its own SpTtolerances, then compares the parameter, foot and distance
// with known values. closestPointFrom reads its start and its distance bound from the same
// variables it writes the answer to, so both have to be set before each call.
struct CurveDeleter {
    void operator()(SpTgeomBSPLcrv* c) const { delete c; }
};
using CurvePtr = std::unique_ptr<SpTgeomBSPLcrv, CurveDeleter>;

// The curves of closest-points.tcl, in the same order of knots and poles.
CurvePtr tableCurve(const std::string& name)
{
    if (name == "A")
        return CurvePtr(makeCurve(3, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
                                  {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 1, 0, 4, 3, -1, 5, 0, 0}, false, false));
    // The double knot at 1 equals the degree, so the curve passes through its third pole (2, 0, 1)
    // and has a corner there.
    if (name == "B")
        return CurvePtr(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 2},
                                  homogeneous({0, 0, 0, 1, 1, 0, 2, 0, 1, 3, 1, 1, 4, 0, 0}, {1, 2, 0.5, 1, 1}),
                                  true, false));
    // Every name other than A and B ends here, at the curve whose first and last poles coincide at
    // (2, 0, 0).
    return CurvePtr(makeCurve(3, {0, 0, 0, 0, 1, 1, 2, 2, 2, 2},
                              {2, 0, 0, 2, 2, 0, -2, 2, 0, -2, -2, 0, 2, -2, 0, 2, 0, 0}, false, false));
}

// Full circle of radius r about the origin: nine rational quadratic poles.
CurvePtr fullCircle(double r)
{
    // The corner poles lie at r * sqrt(2) from the origin, and this weight pulls the arc back to
    // r: halfway along the first quarter x = r (1 + 2w) / (2 + 2w) = 0.7071 r, and y is the same.
    const double w = std::sqrt(0.5);
    const std::vector<double> xyz = {r, 0, 0, r, r, 0, 0, r, 0, -r, r, 0, -r, 0, 0, -r, -r, 0, 0, -r, 0, r, -r, 0, r, 0, 0};
    return CurvePtr(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, homogeneous(xyz, {1, w, 1, w, 1, w, 1, w, 1}),
                              true, false));
}

TEST(CurveClosestPoint, MatchesOpenCascadeProjections)
{
    std::ifstream in(std::string(QVX_TEST_SOURCE_DIR) + "/data/closest-points.txt");
    ASSERT_TRUE(in) << "closest-points.txt missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name;
        double Q[3], t0, F[3], d0;
        row >> name >> Q[0] >> Q[1] >> Q[2] >> t0 >> F[0] >> F[1] >> F[2] >> d0;
        CurvePtr curve = tableCurve(name);
        SpTtolerances tol;
        double t = -1, foot[3], distance = -1;
        SCOPED_TRACE(line);
        ASSERT_EQ(closestPoint(*curve, Q, &t, foot, &distance, tol, 5.0), kGeomFound);
        EXPECT_NEAR(distance, d0, 1e-7);
        EXPECT_NEAR(t, t0, 1e-5);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], F[k], 1e-5);
        // From a start close by, the local refinement lands on the same foot.
        double from = t0 + 0.02 > curve->rangeEnd() ? t0 - 0.02 : t0 + 0.02;
        // DBL_MAX sets no limit on the distance; the call replaces it with the distance of the
        // foot it found.
        double bound = DBL_MAX;
        // The closed-walk flag stays false here whichever curve the row names;
        // ClosedWalkCrossesTheSeam is the test that sets it.
        ASSERT_EQ(closestPointFrom(*curve, Q, &from, foot, &bound, tol, 5.0, false), kGeomFound);
        EXPECT_NEAR(bound, d0, 1e-7);
        EXPECT_NEAR(from, t0, 1e-5);
        // The stacks are popped on the way out.
        EXPECT_EQ(tol.scaleStack.count, 0);
        EXPECT_EQ(tol.parameterScaleStack.count, 0);
        ++rows;
    }
    // An empty or shortened table would pass the loop without a failure, so the row count is
    // checked too. It has to change with the table.
    EXPECT_EQ(rows, 11);
}

TEST(CurveClosestPoint, CentreOfFullCircleIsAtRadius)
{
    CurvePtr circle = fullCircle(2.0);
    SpTtolerances tol;
    const double Q[3] = {0, 0, 0};
    double t = -1, foot[3], distance = -1;
    ASSERT_EQ(closestPoint(*circle, Q, &t, foot, &distance, tol, 4.0), kGeomFound);
    EXPECT_NEAR(distance, 2.0, 1e-9);
    EXPECT_NEAR(std::hypot(foot[0], foot[1]), 2.0, 1e-9);
    // Every point of the circle is equally near, so no single parameter is right; the answer only
    // has to lie in the knot range.
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 4.0);
}

TEST(CurveClosestPoint, BeyondAnOpenEndGivesTheEndPoint)
{
    // A straight cubic from (0, 0, 0) to (3, 0, 0) over [0, 2].
    CurvePtr line(makeCurve(3, {0, 0, 0, 0, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, false, false));
    SpTtolerances tol;
    const double Q[3] = {5, 1, 0};
    double t = -1, foot[3], distance = -1;
    ASSERT_EQ(closestPoint(*line, Q, &t, foot, &distance, tol, 3.0), kGeomFound);
    // Compared exactly: the foot has to be the end parameter itself, not a value that converges
    // towards it. The distance is from (3, 0, 0) to (5, 1, 0), sqrt(4 + 1).
    EXPECT_EQ(t, 2.0);
    EXPECT_NEAR(foot[0], 3.0, 1e-12);
    EXPECT_NEAR(distance, std::sqrt(5.0), 1e-12);
    // The poles are evenly spaced, so x = 1.5 t and the start lies at x = 0.45, far from the end
    // the search has to reach.
    double from = 0.3, bound = DBL_MAX;
    ASSERT_EQ(closestPointFrom(*line, Q, &from, foot, &bound, tol, 3.0, false), kGeomFound);
    EXPECT_EQ(from, 2.0);
    EXPECT_NEAR(bound, std::sqrt(5.0), 1e-12);
}

TEST(CurveClosestPoint, BoundBelowTheTrueDistanceStillAnswersGlobally)
{
    CurvePtr curve = tableCurve("A");
    SpTtolerances tol;
    const double Q[3] = {2.5, 1, 0.5};
    // No point of the curve is within 0.1 of Q, as the nearest is about 0.573 away. The call still
    // has to report a foot and raise the bound to the true distance.
    double t = 0.2, foot[3], bound = 0.1;
    ASSERT_EQ(closestPointFrom(*curve, Q, &t, foot, &bound, tol, 5.0, false), kGeomFound);
    EXPECT_NEAR(bound, 0.57312680652303061, 1e-7);
    EXPECT_NEAR(t, 1.7837310389169785, 1e-5);
}

TEST(CurveClosestPoint, TwoDimensionalCurveHasFootInPlane)
{
    // Quadratic 2-D segment (0, 0) to (2, 0).
    CurvePtr segment(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 0, 2, 0}, false, true));
    SpTtolerances tol;
    // On the segment x = 2t, so x = 1.5 gives t = 0.75. Q's height counts in the distance: sqrt(1
    // + 1) from the y and z offsets.
    const double Q[3] = {1.5, 1, 1};
    // The nines show that foot[2] is really written as 0 for a 2-D curve and not left alone.
    double t = -1, foot[3] = {9, 9, 9}, distance = -1;
    ASSERT_EQ(closestPoint(*segment, Q, &t, foot, &distance, tol, 2.0), kGeomFound);
    EXPECT_NEAR(t, 0.75, 1e-9);
    EXPECT_NEAR(foot[0], 1.5, 1e-9);
    EXPECT_EQ(foot[2], 0.0);
    EXPECT_NEAR(distance, std::sqrt(2.0), 1e-9);
}

TEST(CurveClosestPoint, ClosedWalkCrossesTheSeam)
{
    // Query just past the seam of the closed curve C, start just before it.
    CurvePtr curve = tableCurve("C");
    SpTtolerances tol;
    const double Q[3] = {3, 0.5, 1};
    // Across the seam the foot is about 0.07 away in parameter (0.02 up to 2, then 0.05 from 0);
    // the other way round it is about 1.93.
    double t = 1.98, foot[3], bound = DBL_MAX;
    ASSERT_EQ(closestPointFrom(*curve, Q, &t, foot, &bound, tol, 5.0, true), kGeomFound);
    EXPECT_NEAR(t, 0.049781855856613134, 1e-5);
    EXPECT_NEAR(bound, 1.4508836510510903, 1e-7);
}

} // namespace
