// Sample counts by the fineness rule, curve polylines, even resampling, surface sample grids,
// the point caps, and the cached mesh info of curves and surfaces.
#include "geometry/CurveTessellation.h"

#include "foundation/VectorMath.h"

#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"
#include "geometry/SpTmeshINFO.h"

#include "CurveFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

using qvxtest::makeCurve;
using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

namespace {

struct Polyline {
    int count = 0;
    std::unique_ptr<double[]> points, params;
};

Polyline tessellate(SpTgeomBSPLcrv& c, float fineness, int minCount = 0, double scale = 0)
{
    Polyline p;
    double *pts = nullptr, *par = nullptr;
    c.tessellate(fineness, scale, &p.count, &pts, &par, minCount);
    p.points.reset(pts);
    p.params.reset(par);
    return p;
}

SpTgeomBSPLcrv* quarterCircle()
{
    const double h = std::sqrt(0.5);
    return makeCurve(2, {0, 0, 0, 1, 1, 1}, {1, 0, 1, h, h, h, 0, 1, 1}, true, true);
}

// Degree-1 polyline through the 2-D points, knots 0, 1, 2, ...
SpTgeomBSPLcrv* polyline(const std::vector<double>& xy)
{
    const int n = static_cast<int>(xy.size() / 2) - 1;
    std::vector<double> k = {0};
    for (int i = 0; i <= n; ++i) k.push_back(i);
    k.push_back(n);
    return makeCurve(1, k, xy, false, true);
}

} // namespace

TEST(Tessellation, CountRuleCoefficients)
{
    float c[3];
    EXPECT_EQ(sampleCountRule(0, 0, 0.8f, true, c), 0);
    EXPECT_NEAR(c[0], 0.006, 1e-8);
    EXPECT_NEAR(c[1], -0.22, 1e-7);
    EXPECT_NEAR(c[2], 8.552, 1e-6);
    EXPECT_EQ(sampleCountRule(0.005f, 0, 0.8f, false, c), -1);
    EXPECT_EQ(sampleCountRule(1000.0f, 0, 0.8f, false, c), 100);
}

TEST(Tessellation, QuarterCircleAtDefaultFineness)
{
    Crv c(quarterCircle());
    Polyline p = tessellate(*c, 0.8f);
    ASSERT_EQ(p.count, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(p.params[i], i / 11.0, 1e-15);
        EXPECT_NEAR(std::hypot(p.points[3 * i], p.points[3 * i + 1]), 1.0, 1e-15);
        EXPECT_EQ(p.points[3 * i + 2], 0.0);
    }
}

TEST(Tessellation, PolylinesMergeStraightSpansButKeepCorners)
{
    Crv straight(polyline({0, 0, 1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(tessellate(*straight, 0.8f).count, 2);
    Polyline all = tessellate(*straight, 1.0f);
    ASSERT_EQ(all.count, 4);
    EXPECT_EQ(all.params[2], 2.0);

    Crv corner(polyline({0, 0, 1, 0, 1, 1, 1, 2}));
    for (float f : {0.1f, 0.5f, 0.8f}) {
        Polyline p = tessellate(*corner, f);
        bool hasCorner = false;
        for (int i = 0; i < p.count; ++i) hasCorner |= p.params[i] == 1.0;
        EXPECT_TRUE(hasCorner) << f;
    }
}

TEST(Tessellation, DegenerateAndMinimumCounts)
{
    Crv point(makeCurve(2, {1, 1, 1, 1, 1, 1}, {0, 0, 5, 5, 9, 9}, false, true));
    Polyline p = tessellate(*point, 0.8f);
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.points[0], 0.0);
    EXPECT_EQ(p.points[3], 9.0);
    EXPECT_EQ(p.params[0], 1.0);
    EXPECT_EQ(p.params[1], 1.0);

    Crv line(makeCurve(1, {0, 0, 2, 2}, {0, 0, 1, 1}, false, true));
    Polyline m = tessellate(*line, 0.8f, 3);
    ASSERT_EQ(m.count, 3);
    EXPECT_EQ(m.params[1], 1.0);

    Crv reversed(makeCurve(1, {0, 2, 1, 3}, {0, 0, 1, 1}, false, true));
    EXPECT_EQ(tessellate(*reversed, 0.8f).count, 0);
}

TEST(Tessellation, ScalingAndRaisingCounts)
{
    std::vector<int16_t> counts(300, 30);
    int total = 9001;
    scaleSampleCounts(5000.0 / 9001, &total, counts.data(), 300);
    EXPECT_EQ(counts[0], 16);
    EXPECT_EQ(total, 4801);

    std::vector<int16_t> small = {0, 0, 0};
    total = 1;
    raiseSampleCounts(3, 10, small.data(), &total);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(small[0] + small[1] + small[2], 9);
}

TEST(Tessellation, CurveCapAndLengthCriterion)
{
    // A zigzag of 6000 legs: every span turns sharply.
    std::vector<double> xy;
    for (int i = 0; i <= 6000; ++i) xy.insert(xy.end(), {double(i), i % 2 ? 1.0 : 0.0});
    Crv zig(polyline(xy));
    const int count = tessellate(*zig, 0.8f).count;
    // 6000 kink spans of one sample (total 6001) scaled by 5000/6001: the carry gives every second
    // span one sample, so 3000 starts, the first breakpoint and the last.
    EXPECT_EQ(count, 3002);
    // Long legs ask for more samples when a length scale is given.
    Crv arc(quarterCircle());
    EXPECT_GT(tessellate(*arc, 0.8f, 0, 0.1).count, 12);
}

TEST(Tessellation, EvenResampling)
{
    Crv corner(polyline({0, 0, 10, 0, 10, 10}));
    int kinkCount = 0, count = 0, largest = 0;
    double *kinks = nullptr, *pts = nullptr, *par = nullptr;
    ASSERT_TRUE(resampleEvenly(*corner, 0.8, &kinkCount, &kinks, &count, &pts, &par, 1.0, &largest));
    std::unique_ptr<double[]> k(kinks), p(pts), t(par);
    ASSERT_EQ(kinkCount, 1);
    EXPECT_EQ(kinks[0], 1.0);
    EXPECT_EQ(par[count], DBL_MAX);
    for (int i = 0; i + 1 < count; ++i) {
        EXPECT_LT(par[i], par[i + 1]);
        EXPECT_LE(std::hypot(pts[3 * i + 3] - pts[3 * i], pts[3 * i + 4] - pts[3 * i + 1]), 1.0 + 1e-12);
    }
    EXPECT_EQ(largest, (count + 1) / 2);

    Crv dot(makeCurve(1, {0, 0, 1, 1}, {2, 2, 2, 2}, false, true));
    int c2 = 7, l2;
    double *k2 = nullptr, *p2 = nullptr, *t2 = nullptr;
    EXPECT_FALSE(resampleEvenly(*dot, 0.8, &kinkCount, &k2, &c2, &p2, &t2, 1.0, &l2));
    std::unique_ptr<double[]> hold(k2);
    EXPECT_EQ(c2, 0);
    EXPECT_EQ(p2, nullptr);
}

TEST(SampleGrid, GridFormAndCaps)
{
    Srf sphere(qvxtest::makeUnitSphere());
    uint8_t mode = 1;
    int lines[2], samples[2];
    double *lp[2], *sp[2];
    sphere->sampleGrid(-1, 0.65f, 0, &mode, lines, samples, nullptr, lp, sp, 2);
    std::unique_ptr<double[]> v(lp[1]), u(sp[0]);
    EXPECT_EQ(lines[0], 0);
    EXPECT_EQ(lp[0], nullptr);
    EXPECT_EQ(sp[1], nullptr);
    EXPECT_EQ(samples[1], lines[1]);
    ASSERT_GE(samples[0], 2);
    EXPECT_EQ(u[0], 0.0);
    EXPECT_EQ(u[samples[0] - 1], 1.0);
    EXPECT_EQ(v[lines[1] - 1], 1.0);
    for (int i = 0; i + 1 < samples[0]; ++i) EXPECT_LT(u[i], u[i + 1]);

    // A dense wavy net: the grid stays near 9000 points.
    std::vector<double> xyz, ku = {0, 0}, kv = {0, 0};
    const int n = 400;
    for (int i = 0; i <= n; ++i) ku.push_back(i), kv.push_back(i);
    ku.push_back(n);
    kv.push_back(n);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) xyz.insert(xyz.end(), {double(i), double(j), double((i + j) % 2)});
    Srf wavy(qvxtest::makeSurface(1, 1, ku, kv, xyz));
    wavy->sampleGrid(-1, 0.65f, 0, &mode, lines, samples, nullptr, lp, sp, 2);
    std::unique_ptr<double[]> v2(lp[1]), u2(sp[0]);
    EXPECT_LE(samples[0] * lines[1], 9001);
    EXPECT_GT(samples[0] * lines[1], 1000);

    Srf flat(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {1, 1, 1, 1}, std::vector<double>(12, 0.0)));
    flat->sampleGrid(-1, 0.65f, 0, &mode, lines, samples, nullptr, lp, sp, 2);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(lines[1], 0);
    EXPECT_EQ(sp[0], nullptr);
}

TEST(SampleGrid, TinyEndSpansMergeUnlessSwitchedOff)
{
    // Spans [0, 0.01], [0.01, 1], [1, 2] along u with a sharp turn everywhere.
    std::vector<double> xyz;
    const double xs[4][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    for (int j = 0; j < 2; ++j)
        for (auto& x : xs) xyz.insert(xyz.end(), {x[0], x[1], double(j)});
    Srf s(qvxtest::makeSurface(1, 1, {0, 0, 0.01, 1, 2, 2}, {0, 0, 1, 1}, xyz));
    uint8_t mode = 1;
    int lines[2], samples[2];
    double *lp[2], *sp[2];
    auto firstParams = [&]() {
        s->sampleGrid(-1, 0.65f, 0, &mode, lines, samples, nullptr, lp, sp, 2);
        std::unique_ptr<double[]> v(lp[1]), u(sp[0]);
        return std::vector<double>(u.get(), u.get() + samples[0]);
    };
    const auto merged = firstParams();
    EXPECT_EQ(std::count(merged.begin(), merged.end(), 0.01), 0);
    mergeTinyEndSpans = false;
    const auto kept = firstParams();
    mergeTinyEndSpans = true;
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 0.01), 1);
}

TEST(MeshInfo, CurveAndSurfaceCaches)
{
    Crv c(quarterCircle());
    SpTmeshINFO* info = c->getMeshInfo(0.8f);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->sampleCount[0], 12);
    EXPECT_EQ(info->lineCount[1], 1);
    EXPECT_EQ(c->getMeshInfo(0.8f), info);
    const double* p = info->curvePoints(*c);
    EXPECT_NEAR(p[3 * 11 + 1], 1.0, 1e-15);
    EXPECT_EQ(info->maxLegLength(), info->maxLegLength());

    Srf s(qvxtest::makeReferenceBicubic());
    uint8_t reused = 9;
    SpTmeshINFO* grid = getSurfaceMeshInfo(s.get(), &reused, 0.0);
    EXPECT_EQ(reused, 0);
    EXPECT_EQ(getSurfaceMeshInfo(s.get(), &reused, 5.0), grid); // only the fineness keys the cache
    EXPECT_EQ(reused, 1);
    EXPECT_EQ(grid->maxLegLength(), -DBL_MAX); // points not evaluated yet
    const int nu = grid->sampleCount[0], nv = grid->lineCount[1];
    const double* pts = grid->surfacePoints(*s);
    double q[3];
    s->evalDerivs(grid->sampleParams[0][nu - 1], grid->lineParams[1][1], 0, q, nullptr, false);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pts[3 * (nu - 1 + nu) + k], q[k], 1e-13);
    double largest = 0;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double* a = pts + 3 * (j * nu + i);
            if (i > 0) largest = std::max(largest, distanceSquared(a, a - 3, 3));
            if (j > 0) largest = std::max(largest, distanceSquared(a, a - 3 * nu, 3));
        }
    EXPECT_EQ(grid->maxLegLength(), largest);
    s->releaseMeshPoints();
    EXPECT_EQ(grid->points, nullptr);
    EXPECT_NE(grid->surfacePoints(*s), nullptr);

    float finer = 0.9f;
    static float setting;
    setting = finer;
    surfaceFinenessSetting = [] { return setting; };
    EXPECT_NE(getSurfaceMeshInfo(s.get(), &reused, 0.0)->fineness, 0.65f);
    EXPECT_EQ(reused, 0);
    surfaceFinenessSetting = [] { return 0.65f; };
}

TEST(Tessellation, DegreeZeroCurvesStayInTheirArrays)
{
    // Degree 0: one span per control point.
    Crv steps(makeCurve(0, {0, 1, 2, 3}, {0, 0, 1, 1, 2, 0}, false, true));
    Polyline p = tessellate(*steps, 0.8f);
    EXPECT_GE(p.count, 2);
    EXPECT_EQ(p.params[0], 0.0);
    EXPECT_EQ(p.params[p.count - 1], 3.0);
}

TEST(Tessellation, KnotsThatDecreaseInsideTheRangeGiveNothing)
{
    // The range [0, 2] is ordered but its inner knots 1 and 0.5 are not: span and breakpoint
    // counts would disagree, so the curve is treated like a reversed one.
    Crv c(makeCurve(1, {0, 0, 1, 0.5, 2, 2}, {0, 0, 1, 0, 1, 1, 2, 1}, false, true));
    Polyline p = tessellate(*c, 0.8f, 2);
    EXPECT_EQ(p.count, 0);
    EXPECT_FALSE(p.points);
    EXPECT_FALSE(p.params);

    std::vector<double> xyz(24, 0.0); // 4 x 2 net points
    Srf s(qvxtest::makeSurface(1, 1, {0, 0, 1, 0.5, 2, 2}, {0, 0, 1, 1}, xyz));
    uint8_t mode = 1;
    int lines[2] = {-1, -1}, samples[2] = {-1, -1};
    double *lineParams[2], *sampleParams[2];
    s->sampleGrid(-1.0f, 0.65f, 0.0, &mode, lines, samples, nullptr, lineParams, sampleParams, 2);
    for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(lines[d], 0);
        EXPECT_EQ(samples[d], 0);
        EXPECT_EQ(lineParams[d], nullptr);
        EXPECT_EQ(sampleParams[d], nullptr);
    }
}
