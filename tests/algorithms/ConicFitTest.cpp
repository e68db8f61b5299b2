// Conic chains through 2-D points: a circular arc's weight against the cosine of its half angle,
// every point within the per-axis tolerance, and the hand-made runs (two points, straight runs
// with and without parameter jumps, closed runs, coincident points).
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/ConicFit.h"
#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Fits chains of conics to short runs of 2-D points with tangents and checks the segments,
// weights, junctions, knots and parameter range that come back. Each test fills a PointRun and,
// except for the last, hands it to fit, whose result owns the curve and is empty when the fitter
// returns null. The helpers read that curve as a quadratic chain in which segment i uses control
// points 2i, 2i + 1 and 2i + 2, neighbours sharing the outer ones. The last test calls the fitter
// through its hook instead, which works only after installAlgorithmHooks has run.
struct CurveDeleter {
    void operator()(SpTgeomBSPLcrv* c) const { delete c; }
};
using CurvePtr = std::unique_ptr<SpTgeomBSPLcrv, CurveDeleter>;

struct PointRun {
    std::vector<double> points, tangents, params;
    // Tangents are stored at unit length, so callers may pass a direction of any length except
    // zero, which would divide by zero: (2, 1) is kept as about (0.894, 0.447). Each call adds two
    // numbers to points and tangents but one to params, which is why count() reads params.
    void add(double x, double y, double tx, double ty, double t = 0.0)
    {
        const double len = std::hypot(tx, ty);
        points.insert(points.end(), {x, y});
        tangents.insert(tangents.end(), {tx / len, ty / len});
        params.push_back(t);
    }
    int count() const { return static_cast<int>(params.size()); }
};

CurvePtr fit(const PointRun& run, double tolU, double tolV, bool withParams)
{
    SpTtolerances tol;
    const double tolerances[2] = {tolU, tolV};
    // Without parameters the fitter gets a null pointer, so the values add() stored, zeros by
    // default, never reach it.
    return CurvePtr(fitPcurveThroughPointsChecked(run.points.data(), run.tangents.data(),
                                                  withParams ? run.params.data() : nullptr, run.count(), tolerances,
                                                  tol, nullptr));
}

int segmentCount(const SpTgeomBSPLcrv& c) { return c.n() / 2; }

// Cartesian middle control point of segment i.
void middlePoint(const SpTgeomBSPLcrv& c, int i, double* out)
{
    double P[3];
    c.getControlPoint(2 * i + 1, P);
    out[0] = P[0];
    out[1] = P[1];
}

// The third stored number is read as a weight only on a rational curve; a non-rational one counts
// as weight 1 everywhere.
double weightOf(const SpTgeomBSPLcrv& c, int index) { return c.nonRational ? 1.0 : c.controlPoint(index)[2]; }

PointRun arc(double radius, double halfAngle, int count)
{
    PointRun run;
    for (int i = 0; i < count; ++i) {
        // The angles run evenly from -halfAngle to +halfAngle, so count must be at least 2. Five
        // points with a half angle of 0.5 give -0.5, -0.25, 0, 0.25 and 0.5.
        const double a = -halfAngle + 2 * halfAngle * i / (count - 1);
        run.add(radius * std::cos(a), radius * std::sin(a), -std::sin(a), std::cos(a), a);
    }
    return run;
}

TEST(ConicFit, ArcWeightTendsToCosineOfHalfAngle)
{
    const double half = std::numbers::pi / 3; // a 120-degree arc
    const PointRun run = arc(2.0, half, 9);
    double previous = DBL_MAX;
    for (double t : {1e-3, 1e-5, 1e-7}) {
        CurvePtr c = fit(run, t, t, false);
        ASSERT_TRUE(c);
        ASSERT_EQ(segmentCount(*c), 1) << t;
        // A circular arc written as one conic with end weights 1 has the cosine of its half angle
        // as middle weight, here cos 60° = 0.5. The error may not grow as the tolerance tightens,
        // and starting from DBL_MAX lets the first pass through.
        const double error = std::fabs(weightOf(*c, 1) - std::cos(half));
        EXPECT_LE(error, previous) << t;
        previous = error;
    }
    EXPECT_LT(previous, 1e-4);
}

TEST(ConicFit, EveryPointLiesWithinTheAxisTolerances)
{
    PointRun run;
    for (int i = 0; i <= 60; ++i) {
        const double x = 0.1 * i;
        // The tangent is the derivative of the height, so 0.3 sin 3x contributes 0.9 cos 3x.
        run.add(x, std::sin(x) + 0.3 * std::sin(3 * x), 1.0, std::cos(x) + 0.9 * std::cos(3 * x), x);
    }
    for (bool withParams : {false, true}) {
        const double tolU = 1e-3, tolV = 3e-3;
        CurvePtr c = fit(run, tolU, tolV, withParams);
        ASSERT_TRUE(c);
        // At least three segments leave two or more junctions for the tangency check below.
        EXPECT_GT(segmentCount(*c), 2);
        SpTtolerances tol;
        for (int i = 0; i < run.count(); ++i) {
            const double Q[3] = {run.points[2 * i], run.points[2 * i + 1], 0.0};
            double t = 0, foot[3], distance = 0;
            ASSERT_EQ(closestPoint(*c, Q, &t, foot, &distance, tol, 6.0), kGeomFound);
            // The tolerance is a box, not a circle: look for a curve point inside it near the foot.
            bool inside = false;
            // The search reaches 2000 steps, or 2 % of the range, to either side of the foot. The
            // foot alone is not enough: an offset of (0.0015, 0.0015) is only 0.0021 away but
            // breaks tolU, while (0, 0.0029) is farther and fits the box.
            const double step = (c->rangeEnd() - c->rangeStart()) * 1e-5;
            for (int k = -2000; k <= 2000 && !inside; ++k) {
                const double s = std::clamp(t + k * step, c->rangeStart(), c->rangeEnd());
                double X[3];
                c->evalDerivs(s, 0, X, false, false);
                inside = std::fabs(X[0] - Q[0]) <= tolU && std::fabs(X[1] - Q[1]) <= tolV;
            }
            EXPECT_TRUE(inside) << i << " " << distance;
        }
        // Consecutive conics meet tangentially: each junction lies on the line of its two
        // neighbouring middle control points.
        for (int i = 0; i + 1 < segmentCount(*c); ++i) {
            double A[2], B[2], J[3];
            middlePoint(*c, i, A);
            middlePoint(*c, i + 1, B);
            c->getControlPoint(2 * i + 2, J);
            const double cross = (B[0] - A[0]) * (J[1] - A[1]) - (B[1] - A[1]) * (J[0] - A[0]);
            EXPECT_NEAR(cross, 0.0, 1e-12);
        }
    }
}

TEST(ConicFit, TwoPoints)
{
    PointRun far;
    far.add(0, 0, 1, 0);
    far.add(3, 4, 1, 0);
    CurvePtr c = fit(far, 1e-3, 1e-3, false);
    ASSERT_TRUE(c);
    ASSERT_EQ(segmentCount(*c), 1);
    double M[2];
    middlePoint(*c, 0, M);
    EXPECT_DOUBLE_EQ(M[0], 1.5);
    EXPECT_DOUBLE_EQ(M[1], 2.0);
    // The tangents do not follow the chord, yet the middle point is the chord's midpoint and the
    // range ends at its length, hypot(3, 4) = 5.
    EXPECT_DOUBLE_EQ(c->rangeEnd(), 5.0);

    // Within ten tolerances of each other: the end breakpoint is at least 1000 knot tolerances.
    PointRun close;
    close.add(0, 0, 1, 0);
    close.add(1e-12, 0, 1, 0);
    c = fit(close, 1e-3, 1e-3, false);
    ASSERT_TRUE(c);
    // The chord length of 1e-12 would give a vanishing range, so the expected end is 1e-5 instead.
    EXPECT_DOUBLE_EQ(c->rangeEnd(), 1000 * 1e-8);

    PointRun one;
    one.add(0, 0, 1, 0);
    EXPECT_FALSE(fit(one, 1e-3, 1e-3, false));
}

TEST(ConicFit, StraightRunsAndParameterJumps)
{
    PointRun run;
    for (int i = 0; i <= 6; ++i) run.add(i, 0.5 * i, 2, 1, 2.0 * i);
    CurvePtr c = fit(run, 1e-4, 1e-4, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(segmentCount(*c), 1);
    EXPECT_TRUE(c->nonRational);

    // Parameters 0 1 2 3 10 11 12: pieces end at the points whose parameters leave the linear
    // spacing, and the curve passes every point at its own parameter.
    PointRun jump;
    const double params[] = {0, 1, 2, 3, 10, 11, 12};
    for (int i = 0; i <= 6; ++i) jump.add(i, 0.5 * i, 2, 1, params[i]);
    c = fit(jump, 1e-4, 1e-4, true);
    ASSERT_TRUE(c);
    // The parameter step is 1 except for 7 between points 3 and 4, so points that are still
    // collinear no longer fit in one segment.
    EXPECT_EQ(segmentCount(*c), 5);
    for (int i = 0; i <= 6; ++i) {
        double P[3];
        c->evalDerivs(params[i], 0, P, false, false);
        EXPECT_NEAR(P[0], i, 1e-12) << i;
        EXPECT_NEAR(P[1], 0.5 * i, 1e-12) << i;
    }
}

TEST(ConicFit, ClosedRunNeedsSeveralSegments)
{
    PointRun run;
    for (int i = 0; i <= 16; ++i) {
        const double a = 2 * std::numbers::pi * i / 16;
        // The last angle is a full turn, so the run ends on its first point. One conic with
        // coinciding ends would collapse onto a line, hence at least two segments.
        run.add(std::cos(a), std::sin(a), -std::sin(a), std::cos(a));
    }
    CurvePtr c = fit(run, 1e-3, 1e-3, false);
    ASSERT_TRUE(c);
    EXPECT_GE(segmentCount(*c), 2);
    double S[3], E[3];
    c->getStartPoint(S);
    c->getEndPoint(E);
    EXPECT_NEAR(S[0], E[0], 1e-12);
    EXPECT_NEAR(S[1], E[1], 1e-12);
}

TEST(ConicFit, CoincidentPointsAddNoSegment)
{
    auto build = [](int repeats) {
        PointRun run;
        run.add(0, 0, 1, 0);
        for (int r = 0; r < repeats; ++r) run.add(1, 0, 1, 0);
        for (int i = 1; i <= 6; ++i) {
            const double a = std::numbers::pi / 2 * i / 6;
            // The quarter circle about (1, 1) leaves (1, 0) along +x, so it continues the straight
            // piece smoothly and only the repeats differ between the two runs.
            run.add(1 + std::sin(a), 1 - std::cos(a), std::cos(a), std::sin(a));
        }
        return run;
    };
    CurvePtr plain = fit(build(1), 1e-4, 1e-4, false);
    CurvePtr repeated = fit(build(8), 1e-4, 1e-4, false);
    ASSERT_TRUE(plain && repeated);
    EXPECT_EQ(segmentCount(*repeated), segmentCount(*plain));
    // Knots stay strictly increasing between segments.
    for (int i = 3; i + 2 < repeated->knotVector.knotCount(); i += 2)
        EXPECT_GT(repeated->knots()[i], repeated->knots()[i - 1]) << i;
}

TEST(ConicFit, GeometryReachesTheFitThroughItsHook)
{
    installAlgorithmHooks();
    // Stops the test before a call through an empty hook.
    ASSERT_TRUE(fitPcurveThroughPoints);
    const PointRun run = arc(1.0, 0.5, 5);
    SpTtolerances tol;
    const double tolerances[2] = {1e-6, 1e-6};
    CurvePtr c(fitPcurveThroughPoints(run.points.data(), run.tangents.data(), nullptr, run.count(), tolerances, tol));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count, 0);
    EXPECT_NEAR(weightOf(*c, 1), std::cos(0.5), 1e-4);
}

} // namespace
