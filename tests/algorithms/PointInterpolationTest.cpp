// Interpolation through points with tangents: hand-made runs (two points, a straight run, given
// parameters, points within the tolerance, clusters) and sampled helix, circle and noisy line,
// each input point checked against the curve by its distance; the smoothstep inverse against
// values solved with sympy.
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/PointInterpolation.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

struct CurveDeleter {
    void operator()(SpTgeomBSPLcrv* c) const { delete c; }
};
using CurvePtr = std::unique_ptr<SpTgeomBSPLcrv, CurveDeleter>;

struct PointRun {
    std::vector<double> points, tangents, params;
    void add(double x, double y, double z, double tx, double ty, double tz, double t = 0.0)
    {
        const double len = std::sqrt(tx * tx + ty * ty + tz * tz);
        points.insert(points.end(), {x, y, z});
        tangents.insert(tangents.end(), {tx / len, ty / len, tz / len});
        params.push_back(t);
    }
    int count() const { return static_cast<int>(params.size()); }
    const double* point(int i) const { return points.data() + 3 * i; }
};

CurvePtr fit(const PointRun& run, double tol, bool withParams = false)
{
    return CurvePtr(
        interpolatePointSequence(run.points.data(), run.tangents.data(), run.count(), tol, withParams ? run.params.data() : nullptr));
}

double distanceAt(SpTgeomBSPLcrv& c, double t, const double* P)
{
    double Q[3];
    c.evalDerivs(t, 0, Q, false, false);
    return std::sqrt((Q[0] - P[0]) * (Q[0] - P[0]) + (Q[1] - P[1]) * (Q[1] - P[1]) + (Q[2] - P[2]) * (Q[2] - P[2]));
}

// Distance of P to the curve: dense samples, then a golden-section search around the best one.
double distanceToCurve(SpTgeomBSPLcrv& c, const double* P)
{
    const double a = c.rangeStart(), b = c.rangeEnd();
    const int n = 2000;
    int best = 0;
    double bestD = std::numeric_limits<double>::max();
    for (int i = 0; i <= n; ++i) {
        const double d = distanceAt(c, a + (b - a) * i / n, P);
        if (d < bestD) bestD = d, best = i;
    }
    double lo = a + (b - a) * std::max(0, best - 1) / n, hi = a + (b - a) * std::min(n, best + 1) / n;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 80; ++i) {
        const double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
        if (distanceAt(c, x1, P) < distanceAt(c, x2, P)) hi = x2;
        else lo = x1;
    }
    return std::min(bestD, distanceAt(c, 0.5 * (lo + hi), P));
}

// Every input point within tol of the curve, the ends on the first and last point, and the
// segments meeting with one tangent direction.
void expectFitsRun(SpTgeomBSPLcrv& c, const PointRun& run, double tol)
{
    ASSERT_EQ(c.degree(), 3);
    ASSERT_EQ(c.n() % 3, 0);
    for (int i = 0; i < run.count(); ++i) EXPECT_LE(distanceToCurve(c, run.point(i)), tol * (1.0 + 1e-9)) << "point " << i;
    double start[3], end[3];
    c.getStartPoint(start);
    c.getEndPoint(end);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(start[k], run.point(0)[k], 1e-12);
        EXPECT_NEAR(end[k], run.point(run.count() - 1)[k], 1e-12);
    }
    for (int j = 3; j < c.n(); j += 3) {
        double in[3], out[3], P[3], Q[3], R[3];
        c.getControlPoint(j - 1, P);
        c.getControlPoint(j, Q);
        c.getControlPoint(j + 1, R);
        for (int k = 0; k < 3; ++k) in[k] = Q[k] - P[k], out[k] = R[k] - Q[k];
        const double cx = in[1] * out[2] - in[2] * out[1], cy = in[2] * out[0] - in[0] * out[2],
                     cz = in[0] * out[1] - in[1] * out[0];
        const double li = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]),
                     lo = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        EXPECT_LT(std::sqrt(cx * cx + cy * cy + cz * cz), 1e-9 * li * lo + 1e-12) << "junction " << j;
        EXPECT_GE(in[0] * out[0] + in[1] * out[1] + in[2] * out[2], 0.0) << "junction " << j;
    }
}

TEST(SmoothstepInverse, MatchesSolvedValues)
{
    // sympy: nsolve(3 t^2 - 2 t^3 - x, t) to 17 digits.
    const struct {
        double x, t;
    } cases[] = {
        {0.25, 0.32635182233306965}, {0.5, 0.5}, {0.75, 1.0 - 0.32635182233306965}, {0.1, 0.19580010565909172},
        {0.9, 0.80419989434090828},  {0.001, 0.018370253858811611}, {1e-12, 0.0}, {1.0 - 1e-12, 1.0},
        {-3.0, 0.0},                 {7.0, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(inverseSmoothstep(c.x), c.t, 1e-13) << c.x;
    EXPECT_EQ(inverseSmoothstep(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(PointInterpolation, TwoPointsWithChordTangentsGiveOneSegment)
{
    PointRun run;
    run.add(1, 2, 3, 3, 4, 0);
    run.add(4, 6, 3, 3, 4, 0);
    CurvePtr c = fit(run, 1e-3);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->n(), 3);
    // L = 5, inner control points 0.3 L = 1.5 along the chord from each end.
    const double expected[4][3] = {{1, 2, 3}, {1.9, 3.2, 3}, {3.1, 4.8, 3}, {4, 6, 3}};
    for (int i = 0; i < 4; ++i) {
        double P[3];
        c->getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(P[k], expected[i][k], 1e-14);
    }
    const double knots[8] = {0, 0, 0, 0, 5, 5, 5, 5};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(c->knots()[i], knots[i]);
}

TEST(PointInterpolation, StraightRunIsOneSegmentAndNoisyLineStaysWithinTolerance)
{
    const double tol = 1e-3;
    PointRun straight, noisy;
    for (int i = 0; i <= 20; ++i) {
        const double s = 0.37 * i + 0.01 * std::sin(i);
        straight.add(s, 2 * s, -s, 1, 2, -1);
        // Noise of 0.4 tol across the line, reproducible.
        const double off = 0.4 * tol * std::sin(12.9898 * i);
        noisy.add(s + off, 2 * s - off, -s + 0.5 * off, 1, 2, -1);
    }
    CurvePtr c = fit(straight, tol);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->n(), 3);
    expectFitsRun(*c, straight, tol);
    CurvePtr d = fit(noisy, tol);
    ASSERT_TRUE(d);
    expectFitsRun(*d, noisy, tol);
}

TEST(PointInterpolation, ArcsHelixAndClosedCircleStayWithinTolerance)
{
    const double tol = 1e-3, pi = std::numbers::pi;
    PointRun arc, helix, circle;
    for (int i = 0; i <= 40; ++i) {
        const double a = 0.5 * pi * i / 40;
        arc.add(5 * std::cos(a), 5 * std::sin(a), 0, -std::sin(a), std::cos(a), 0);
    }
    for (int i = 0; i <= 80; ++i) {
        const double a = 4 * pi * i / 80;
        helix.add(3 * std::cos(a), 3 * std::sin(a), 0.5 * a, -3 * std::sin(a), 3 * std::cos(a), 0.5);
    }
    for (int i = 0; i <= 36; ++i) {
        const double a = 2 * pi * (i % 36) / 36;
        circle.add(2 * std::cos(a), 2 * std::sin(a), 1, -std::sin(a), std::cos(a), 0);
    }
    for (const PointRun* run : {&arc, &helix, &circle}) {
        CurvePtr c = fit(*run, tol);
        ASSERT_TRUE(c);
        EXPECT_LT(c->n() / 3, run->count() - 1); // segments span more than two points
        expectFitsRun(*c, *run, tol);
    }
}

// Runs whose segments the fits accepted with a point just beyond the tolerance: a twisted space
// curve whose segments of two inner points were taken from boxes of tangent lengths without a
// check (point 197 lay 1.19e-5 off at 1e-5), and a straight run whose tangents tilt within the
// chord test while a point lies near the tolerance on the other side.
TEST(PointInterpolation, EveryPointWithinTheTolerance)
{
    struct Case {
        const char* what;
        double tol;
        PointRun run;
    };
    std::vector<Case> cases;
    Case twisted{"(s, 0.5 sin 3s, 0.1 s^2)", 1e-5, {}};
    for (int i = 0; i < 210; ++i) {
        const double s = 10.0 * i / 209;
        twisted.run.add(s, 0.5 * std::sin(3 * s), 0.1 * s * s, 1, 1.5 * std::cos(3 * s), 0.2 * s);
    }
    cases.push_back(twisted);
    // Both tangents turned up by 0.99 tol over the unit chord: the segment swings up after its
    // start and down before its end, by 0.3 x 0.99 tol times the cubic weights.
    Case tilted{"straight run with tilted tangents", 1e-3, {}};
    const double rise = 0.99e-3;
    tilted.run.add(0, 0, 0, 1, rise, 0);
    for (double x : {0.1, 0.2, 0.3}) tilted.run.add(x, -rise, 0, 1, rise, 0);
    for (double x : {0.7, 0.8, 0.9}) tilted.run.add(x, rise, 0, 1, rise, 0);
    tilted.run.add(1, 0, 0, 1, rise, 0);
    cases.push_back(tilted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurvePtr curve = fit(c.run, c.tol);
        ASSERT_TRUE(curve);
        expectFitsRun(*curve, c.run, c.tol);
    }
}

TEST(PointInterpolation, GivenParametersBecomeBreakpoints)
{
    PointRun run;
    for (int i = 0; i <= 12; ++i) {
        const double a = 3.0 * i / 12; // a long arc that needs several segments
        run.add(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 10.0 + 2.0 * i);
    }
    CurvePtr c = fit(run, 1e-6, true);
    ASSERT_TRUE(c);
    ASSERT_GT(c->n(), 3);
    EXPECT_EQ(c->knots()[0], 10.0);
    EXPECT_EQ(c->knots()[c->n() + 4], 34.0);
    for (int j = 1; j < c->n() / 3; ++j) {
        const double k = c->knots()[3 * j + 1];
        EXPECT_EQ(std::fmod(k - 10.0, 2.0), 0.0) << "breakpoint " << k;
        double P[3];
        c->getControlPoint(3 * j, P);
        const int i = static_cast<int>((k - 10.0) / 2.0);
        for (int m = 0; m < 3; ++m) EXPECT_EQ(P[m], run.point(i)[m]);
    }
    expectFitsRun(*c, run, 1e-6);
}

TEST(PointInterpolation, PointsWithinToleranceAndClusters)
{
    const double tol = 1e-3;
    PointRun still;
    for (int i = 0; i < 5; ++i) still.add(1 + 1e-4 * i, 1, 1, 1, 0, 0);
    EXPECT_FALSE(fit(still, tol));
    EXPECT_EQ(interpolatePointSequence(still.points.data(), still.tangents.data(), 1, tol, nullptr), nullptr);

    // A line broken by a cluster closer together than tol at x = 1, then a turn upwards.
    PointRun cluster;
    for (int i = 0; i <= 4; ++i) cluster.add(0.25 * i, 0, 0, 1, 0, 0);
    for (int i = 1; i <= 4; ++i) cluster.add(1 + 1e-4 * i, 0, 0, 1, 0, 0);
    for (int i = 1; i <= 4; ++i) cluster.add(1.0004, 0.25 * i, 0, 0, 1, 0);
    CurvePtr c = fit(cluster, tol);
    ASSERT_TRUE(c);
    expectFitsRun(*c, cluster, tol);
    // No segment is as short as the tolerance: the cluster went into its neighbour.
    for (int j = 0; j < c->n(); j += 3) {
        double P[3], Q[3];
        c->getControlPoint(j, P);
        c->getControlPoint(j + 3, Q);
        EXPECT_GT(std::hypot(Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]), tol) << "segment at " << j;
    }
}

TEST(PointInterpolation, BrokenInputEndsWithoutFault)
{
    // A point that is not a number and tangents of zero length (what callers pass for a
    // degenerate derivative): any answer, but no fault and no endless search.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> points, zero(3 * 9, 0.0), unit;
    for (int i = 0; i < 9; ++i) {
        points.insert(points.end(), {std::cos(0.3 * i), std::sin(0.3 * i), i == 4 ? nan : 0.0});
        unit.insert(unit.end(), {-std::sin(0.3 * i), std::cos(0.3 * i), 0.0});
    }
    CurvePtr(interpolatePointSequence(points.data(), unit.data(), 9, 1e-4, nullptr));
    CurvePtr(interpolatePointSequence(points.data(), zero.data(), 9, 1e-4, nullptr));
    points[3 * 4 + 2] = 0.0;
    CurvePtr c(interpolatePointSequence(points.data(), zero.data(), 9, 1e-4, nullptr));
    EXPECT_TRUE(c);
    EXPECT_EQ(interpolatePointSequence(points.data(), unit.data(), 9, nan, nullptr), nullptr);
}

TEST(PointInterpolation, FillsTheGeometryHook)
{
    installAlgorithmHooks();
    EXPECT_EQ(interpolateCurveThroughPoints, &interpolatePointSequence);
}

} // namespace
