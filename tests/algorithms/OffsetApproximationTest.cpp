// Offset surfaces as plain B-splines: a plane's net moves by d along its normal, an offset sphere
// patch stays on the sphere of radius R + d, the knot-spacing and refinement counts, and the
// time and size limits under an injected clock.
#include "../foundation/LogCapture.h"
#include "SurfaceSearchFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/OffsetApproximation.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTbsplOFFSET.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qvxtest;

namespace {

// The clock reads `first` once, then `later` for ever.
struct FakeClock {
    static inline double first = 0.0, later = 0.0;
    static inline int reads = 0;
    static double now() { return reads++ == 0 ? first : later; }
};

class ClockAndOptions {
public:
    ClockAndOptions(double first, double later, int32_t maxPoints)
        : saved(offsetApproximationClock), savedMax(translatorOptions.maxControlPoints)
    {
        FakeClock::first = first;
        FakeClock::later = later;
        FakeClock::reads = 0;
        offsetApproximationClock = FakeClock::now;
        translatorOptions.maxControlPoints = maxPoints;
    }
    ~ClockAndOptions()
    {
        offsetApproximationClock = saved;
        translatorOptions.maxControlPoints = savedMax;
    }

private:
    double (*saved)();
    int32_t savedMax;
};

// z = 0.5 x + 0.2 y over an uneven 4 x 3 net: unit normal (-0.5, -0.2, 1) / sqrt(1.29).
SurfacePtr tiltedPlane()
{
    std::vector<double> xyz;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            const double x = i + 0.1 * j * j, y = j + 0.3 * std::sin(double(i));
            xyz.insert(xyz.end(), {x, y, 0.5 * x + 0.2 * y});
        }
    return SurfacePtr(makeSurface(2, 2, {0, 0, 0, 0.4, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, xyz));
}

// A bicubic wave over 10 x 10 control points (100 in all).
SurfacePtr wave()
{
    std::vector<double> xyz, k = {0, 0, 0, 0};
    for (int s = 1; s <= 6; ++s) k.push_back(s / 7.0);
    k.insert(k.end(), {1, 1, 1, 1});
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) xyz.insert(xyz.end(), {double(i), double(j), 1.2 * std::sin(i) * std::cos(0.8 * j)});
    return SurfacePtr(makeSurface(3, 3, k, k, xyz));
}

double radiusError(SpTgeomBSPLsrf& s, double radius)
{
    double worst = 0.0;
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j) {
            double p[3];
            pointAtFraction(s, i / 16.0, j / 16.0, p);
            worst = std::max(worst, std::fabs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - radius));
        }
    return worst;
}

} // namespace

TEST(OffsetApproximation, PlaneNetMovesAlongItsNormal)
{
    installAlgorithmHooks();
    SurfacePtr base = tiltedPlane();
    const double root = std::sqrt(1.29), n[3] = {-0.5 / root, -0.2 / root, 1 / root}, d = 0.3;
    SpTbsplOFFSET exact(*base, d);
    SurfacePtr one(base->approximateOffset(d, toleranceSettings, 1.0));
    bool verified = false;
    SurfacePtr refined(exact.approximateAsBspline(toleranceSettings, 1.0, &verified));
    EXPECT_TRUE(verified);
    for (SpTgeomBSPLsrf* s : {one.get(), refined.get()}) {
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->kind(), kSrfOffset);
        ASSERT_EQ(s->uKnots.knotCount(), base->uKnots.knotCount());
        ASSERT_EQ(s->vKnots.knotCount(), base->vKnots.knotCount());
        for (int k = 0; k < base->uKnots.knotCount(); ++k) EXPECT_EQ(s->uKnots.knots[k], base->uKnots.knots[k]);
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 3; ++i) {
                double p[3], q[3];
                base->getControlPoint(i, j, p);
                s->getControlPoint(i, j, q);
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], p[c] + d * n[c], 1e-12) << i << " " << j;
            }
    }
}

TEST(OffsetApproximation, SpherePatchStaysOnTheLargerSphere)
{
    installAlgorithmHooks();
    const double C[3] = {0, 0, 0}, a[3] = {0, 0, 1}, r[3] = {1, 0, 0};
    SurfacePtr sphere(makeSphereSectorPatch(C, a, r, 2.0, 0.0, 1.5, 0.5, 1.2, toleranceSettings));
    ASSERT_TRUE(sphere);
    SpTbsplOFFSET exact(*sphere, 0.5);
    bool verified = false;
    SurfacePtr refined(exact.approximateAsBspline(toleranceSettings, 1.0, &verified));
    ASSERT_TRUE(refined);
    EXPECT_TRUE(verified);
    EXPECT_NE(refined->kind(), kSrfOffset);
    // Within twice max(0.001, accuracy) of the offset's size (at most 5).
    EXPECT_LT(radiusError(*refined, 2.5), 2 * 0.001 * 5);
    for (int k = 0; k < refined->pointCount() * refined->dim; ++k) EXPECT_TRUE(std::isfinite(refined->net[k]));

    // One pass: a B-spline within the accuracy of the sphere, or the exact offset itself.
    SurfacePtr one(sphere->approximateOffset(0.5, toleranceSettings, 1.0));
    if (one->kind() == kSrfOffset) EXPECT_EQ(offsetDistanceOf(*one), 0.5);
    else EXPECT_LT(radiusError(*one, 2.5), 1e-3);
}

TEST(OffsetApproximation, OffsetSourcesSumTheirDistances)
{
    SurfacePtr base = tiltedPlane();
    SpTbsplOFFSET offset(*base, 0.3);
    SurfacePtr summed(offset.approximateOffset(0.2, toleranceSettings, 1.0));
    EXPECT_EQ(summed->kind(), kSrfOffset);
    EXPECT_NEAR(offsetDistanceOf(*summed), 0.5, 1e-15);
    SurfacePtr cancelled(offset.approximateOffset(-0.3, toleranceSettings, 1.0));
    EXPECT_NE(cancelled->kind(), kSrfOffset);
    EXPECT_EQ(shapeDistance(*cancelled, *base), 0.0);
    // A sum below zero is a real offset, not the base.
    SurfacePtr negative(offset.approximateOffset(-0.5, toleranceSettings, 1.0));
    EXPECT_EQ(negative->kind(), kSrfOffset);
}

TEST(OffsetApproximation, KnotSpacingAndRefinementCounts)
{
    struct Case {
        double a, b;
        int count;
        std::vector<double> expected;
    };
    // 5.5e-5 with 10 asked for: spacing held at 1000 x 1e-8, so 4 knots.
    const Case cases[] = {{0, 1, 3, {0.25, 0.5, 0.75}}, {0, 5.5e-5, 10, {1e-5, 2e-5, 3e-5, 4e-5}}, {2, 3, 0, {}}};
    for (const Case& c : cases) {
        std::vector<double> out;
        spacedKnotsInSpan(c.a, c.b, c.count, out);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-15);
    }

    // Rows (0,0), (1,0), (1,1) turn 90 degrees over length 2; columns are straight. With ratio e
    // and |d| = 2: int((pi / 2)^(1/3) x 6.5) = 7 in u, and 1 in v (no turn).
    std::vector<double> xyz;
    for (int j = 0; j < 3; ++j) xyz.insert(xyz.end(), {0, 0, double(j), 1, 0, double(j), 1, 1, double(j)});
    SurfacePtr corner(makeSurface(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, xyz));
    int counts[2];
    patchRefinementCounts(*corner, float(std::exp(1.0)), 0, 0, 2.0, counts);
    EXPECT_EQ(counts[0], 7);
    EXPECT_EQ(counts[1], 1);

    // A flat patch at ratio 1.5 still gets one knot per direction, in the middle.
    SurfacePtr flat = tiltedPlane();
    SurfacePtr single(makeSurface(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1},
                                  {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 0, 2, 0, 1, 2, 0, 2, 2, 0}));
    SurfacePtr refined(refineForOffset(*single, {1.5f}, 0.1));
    ASSERT_EQ(refined->uKnots.knotCount(), 7);
    ASSERT_EQ(refined->vKnots.knotCount(), 7);
    EXPECT_EQ(refined->uKnots.knots[3], 0.5);
    EXPECT_EQ(refined->vKnots.knots[3], 0.5);
    SurfacePtr none(refineForOffset(*single, {0.5f}, 0.1));
    EXPECT_EQ(none->uKnots.knotCount(), 6);
}

TEST(OffsetApproximation, TimeAndSizeLimits)
{
    installAlgorithmHooks();
    SurfacePtr base = wave();
    SpTbsplOFFSET exact(*base, 0.3);
    struct Case {
        const char* label;
        double later;
        int32_t maxPoints;
        bool refined;
        bool verified;
        bool warned;
    };
    const Case cases[] = {
        {"no limit reached", 0.0, 125000, true, true, false},
        // An invalid batch value is stored as -1: the default applies, so refinement still runs.
        {"invalid maximum", 0.0, -1, true, true, false},
        {"maximum of 100 points", 0.0, 100, false, false, false},
        {"past 13.5 s", 14.0, 125000, false, false, false},
        {"check past 15 s", 16.0, 125000, false, false, true},
    };
    for (const Case& c : cases) {
        ClockAndOptions clock(0.0, c.later, c.maxPoints);
        LogCapture log;
        bool verified = !c.verified;
        SurfacePtr s(exact.approximateAsBspline(toleranceSettings, 1.0, &verified));
        ASSERT_TRUE(s) << c.label;
        EXPECT_EQ(s->pointCount() > base->pointCount(), c.refined) << c.label;
        EXPECT_EQ(verified, c.verified) << c.label;
        EXPECT_EQ(!log.lines().empty(), c.warned) << c.label;
        if (c.warned) EXPECT_EQ(log.lines()[0].rfind(u"[Warning]:", 0), 0u);
    }
}

TEST(OffsetApproximation, FirstColumnPointWithoutFacetsStillMoves)
{
    // Point (0, 1) repeats in column 1, and rows 0 and 2 run straight through it in both columns:
    // every facet at it, and every diagonal fall-back, has no normal. The sides are not planar,
    // so the net is offset from its extension (one more such column to the left, degree 1 in u).
    const std::vector<double> xyz = {
        0, -1, 0,    0, -2, 0,    1, -2, 0.5,   2, -2.5, -0.4,
        0, 0, 0,     0, 0, 0,     1, 0, 0.3,    2, 0.2, 0.6,
        0, 1, 0,     0, 2, 0,     1, 2, 0.2,    2, 2.5, -0.3,
        0.3, 2, 0.5, 0.5, 3, 0.4, 1.2, 3.1, 0.9, 2.2, 3.3, 0.1,
        0, 3, 1.2,   0.6, 4, 0.8, 1.4, 4.2, 0.2, 2.5, 4.1, 0.7};
    SurfacePtr base(makeSurface(1, 2, {0, 0, 1, 2, 3, 3}, {0, 0, 0, 1, 2, 3, 3, 3}, xyz));
    uint8_t flags[5];
    classifyBoundaryPlanarity(*base, flags, toleranceSettings);
    EXPECT_EQ(flags[4], 0);
    SurfacePtr net(offsetControlNet(*base, flags, 0.1));
    ASSERT_TRUE(net);
    for (int k = 0; k < net->pointCount() * net->dim; ++k) EXPECT_TRUE(std::isfinite(net->net[k]));
    double p[3], q[3];
    base->getControlPoint(0, 1, p);
    net->getControlPoint(0, 1, q);
    EXPECT_NEAR(std::sqrt(distanceSquared(p, q, 3)), 0.1, 1e-12);
}

TEST(OffsetApproximation, OverflowingRatioAsksForTheMostKnots)
{
    std::vector<double> xyz;
    for (int j = 0; j < 3; ++j) xyz.insert(xyz.end(), {0, 0, double(j), 1, 0, double(j), 1, 1, double(j)});
    SurfacePtr corner(makeSurface(2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, xyz));
    int counts[2];
    patchRefinementCounts(*corner, INFINITY, 0, 0, 2.0, counts);
    EXPECT_EQ(counts[0], 10);
    EXPECT_EQ(counts[1], 10);
}
