// A curve's sampled points handed to the caller: on the curve's closed form at increasing
// parameters from end to end, from the cached sampling when it is for the current fineness.
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTmeshINFO.h"
#include "tessellation/CurveSamplePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The rational quarter circle (1, 0) (1, 1) (0, 1) with middle weight sqrt(1/2) over [0, 1].
SpTgeomBSPLcrv* quarterCircle()
{
    auto* c = new SpTgeomBSPLcrv(2, 2, 0, 0);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    const double w = std::sqrt(0.5);
    const double net[12] = {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1};
    std::copy(knots, knots + 6, c->knots());
    std::copy(net, net + 12, c->points);
    return c;
}

SpTgeomBSPLcrv* segment(const double* a, const double* b)
{
    auto* c = new SpTgeomBSPLcrv(1, 1, 1, 0);
    const double knots[4] = {0, 0, 1, 1};
    std::copy(knots, knots + 4, c->knots());
    std::copy(a, a + 3, c->points);
    std::copy(b, b + 3, c->points + 3);
    return c;
}

struct Samples {
    int count = 0;
    std::unique_ptr<double[]> points, params;
};

Samples samplesOf(SpTgeomBSPLcrv& curve, double scale)
{
    Samples s;
    double *p = nullptr, *t = nullptr;
    sampleCurvePoints(curve, scale, &s.count, &p, &t);
    s.points.reset(p);
    s.params.reset(t);
    return s;
}

TEST(CurveSamplePoints, PointsLieOnTheClosedFormAtTheirParameters)
{
    const double a[3] = {1, 2, 3}, b[3] = {4, 6, 3};
    struct Case {
        const char* what;
        SpTgeomBSPLcrv* curve;
        // The closed form at t.
        std::function<void(double, double*)> at;
        int atLeast;
    };
    const Case cases[] = {
        {"quarter circle", quarterCircle(),
         [](double t, double* p) {
             // Rational quadratic Bezier evaluated by its Bernstein sums.
             const double w = std::sqrt(0.5), b0 = (1 - t) * (1 - t), b1 = 2 * t * (1 - t), b2 = t * t;
             const double d = b0 + b1 * w + b2;
             p[0] = (b0 + b1 * w) / d;
             p[1] = (b1 * w + b2) / d;
             p[2] = 0;
         },
         3},
        {"segment", segment(a, b),
         [&](double t, double* p) {
             for (int k = 0; k < 3; ++k) p[k] = a[k] + t * (b[k] - a[k]);
         },
         2},
    };
    for (const Case& c : cases) {
        SpTrefHOLDER<SpTgeomBSPLcrv> held(c.curve);
        const Samples s = samplesOf(*c.curve, 10.0);
        ASSERT_GE(s.count, c.atLeast) << c.what;
        EXPECT_EQ(s.params[0], 0.0) << c.what;
        EXPECT_EQ(s.params[s.count - 1], 1.0) << c.what;
        for (int i = 0; i < s.count; ++i) {
            if (i > 0) EXPECT_GT(s.params[i], s.params[i - 1]) << c.what;
            double expected[3];
            c.at(s.params[i], expected);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.points[3 * i + k], expected[k], 1e-13) << c.what << " " << i;
        }
    }
}

TEST(CurveSamplePoints, TheCachedSamplingServesAndGainsNoPoints)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> arc(quarterCircle());
    SpTmeshINFO* cached = arc->getMeshInfo(curveFinenessSetting());
    ASSERT_NE(cached, nullptr);
    // A scale far from the cache's own still reads the cached parameters.
    const Samples s = samplesOf(*arc, 1e-3);
    ASSERT_EQ(s.count, cached->sampleCount[0]);
    for (int i = 0; i < s.count; ++i) EXPECT_EQ(s.params[i], cached->sampleParams[0][i]);
    EXPECT_EQ(arc->meshInfo, cached);
    EXPECT_EQ(cached->points, nullptr);
    double* p = nullptr;
    int n = 0;
    sampleCurvePoints(*arc, 1e-3, &n, &p, nullptr);
    EXPECT_EQ(n, s.count);
    delete[] p;
}

} // namespace
