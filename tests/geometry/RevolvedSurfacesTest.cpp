// Surfaces swept by turning lines and arcs about an axis, and the angle lookup on their rows.
#include "geometry/RevolvedSurfaces.h"

#include "CurveFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using CurveHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;
using SurfaceHolder = SpTrefHOLDER<SpTgeomBSPLsrf>;
constexpr double kPi = std::numbers::pi;
const double kOrigin[3] = {0, 0, 0}, kZTip[3] = {0, 0, 1};

// n(0) is the last control point index, so the vector holds n + degree + 2 knots: n = 8 and degree
// 2 give 12.
std::vector<double> uKnotsOf(const SpTgeomBSPLsrf& s)
{
    return {s.uKnots.knots, s.uKnots.knots + s.n(0) + s.degree(0) + 2};
}

// The line lies in the plane y = 0, so when it is turned about the z axis its x values are the
// radii and its z values the heights.
SpTgeomBSPLcrv* line(double x0, double z0, double x1, double z1)
{
    const double a[3] = {x0, 0, z0}, b[3] = {x1, 0, z1};
    return makeLineBspline(a, b, 1, 3, false);
}

// Worst relative residual of the implicit shape over a grid of the surface's parameters.
double worstResidual(SpTgeomBSPLsrf& s, const std::function<double(const double*)>& residual)
{
    // The grid has 13 x 13 points and includes the range ends, where seams and poles lie. Nothing
    // is scaled here, so each residual must already be divided by a size of its shape for the
    // shared limit to be meaningful.
    double worst = 0.0;
    for (int i = 0; i <= 12; ++i) {
        for (int j = 0; j <= 12; ++j) {
            const double u = s.rangeStart(0) + (s.rangeEnd(0) - s.rangeStart(0)) * i / 12.0;
            const double v = s.rangeStart(1) + (s.rangeEnd(1) - s.rangeStart(1)) * j / 12.0;
            double p[3];
            s.evalDerivs(u, v, 0, p, nullptr, false);
            worst = std::max(worst, std::fabs(residual(p)));
        }
    }
    return worst;
}

} // namespace

TEST(RevolvedSurface, SegmentsWeightsAndKnotsPerSweep)
{
    // The keep flag goes in as the last argument. When it is false, equal angles mean a full turn
    // and an end below the start wraps round: 5 to 1 sweeps 2 pi - 4, about 131 degrees. When it
    // is true, a full sweep is left open.
    struct Case {
        double start, end;
        bool keep;
        int segments;
        bool closed;
        double firstKnot, lastKnot;
    };
    const double turn = 2 * kPi;
    // The expected segment counts equal the whole number of 120-degree steps in the sweep plus
    // one: 119.99 degrees gives 1, 120 gives 2, 359.9994 gives 3 and 360 gives 4.
    const Case cases[] = {
        {0, turn, false, 4, true, 0, turn},
        {1, 1, false, 4, true, 1, 1 + turn},
        {0, 2 * kPi / 3, false, 2, false, 0, 2 * kPi / 3},
        {0, 119.99 * kPi / 180, false, 1, false, 0, 119.99 * kPi / 180},
        {5, 1, false, 2, false, 5, 5 + turn - 4},
        {0, turn, true, 4, false, 0, turn},
        {0, 359.9994 * kPi / 180, true, 3, false, 0, 359.9994 * kPi / 180},
    };
    CurveHolder profile(line(1, 0, 1, 2));
    for (const Case& c : cases) {
        SurfaceHolder s(makeRevolvedBsplSurface(*profile, kOrigin, kZTip, c.start, c.end, c.keep));
        ASSERT_TRUE(s);
        SCOPED_TRACE(c.end);
        EXPECT_EQ(s->kind(), kSrfRevolution);
        // Neighbouring segments share their joint, so s segments need 2s + 1 control points and
        // the last index is 2s.
        EXPECT_EQ(s->n(0), 2 * c.segments);
        EXPECT_EQ(s->degree(0), 2);
        EXPECT_EQ(s->uClosed, c.closed ? 1 : 0);
        const double sweep = c.lastKnot - c.firstKnot;
        // The middle control point of an arc segment has the cosine of half the segment's angle as
        // its weight: cos 45 degrees = 0.7071 for a full turn in four, cos 30 degrees = 0.8660 for
        // 120 degrees in two.
        const double w = std::cos(sweep / c.segments / 2);
        for (int j = 1; j < 2 * c.segments; j += 2) EXPECT_NEAR(s->netPoint(j, 0)[3], w, 1e-15);
        const std::vector<double> k = uKnotsOf(*s);
        ASSERT_EQ(k.size(), static_cast<size_t>(2 * c.segments + 4));
        EXPECT_EQ(k[0], c.firstKnot);
        EXPECT_EQ(k[2], c.firstKnot);
        EXPECT_NEAR(k.back(), c.lastKnot, 1e-15);
        // The ends are triple knots and each joint is a double one, so joint b starts at index 1 +
        // 2b. With four segments the joints start at 3, 5 and 7 of 12 knots.
        for (int b = 1; b < c.segments; ++b) EXPECT_NEAR(k[1 + 2 * b], c.firstKnot + b * sweep / c.segments, 1e-14);
    }
    SurfaceHolder full(makeRevolvedBsplSurface(*profile, kOrigin, kZTip, 0, 2 * kPi, false));
    // This weight is compared exactly, while the loop above allows 1e-15. The v knots must
    // likewise equal the profile's own to the last bit.
    EXPECT_EQ(full->netPoint(1, 0)[3], 0.7071067811865476);
    EXPECT_EQ(full->vKnots.knots[0], profile->knots()[0]);
    EXPECT_EQ(full->vKnots.knots[3], profile->knots()[3]);
}

TEST(RevolvedSurface, LinesAndArcsSweepTheExactQuadrics)
{
    // The tube stays clear of the axis, its inner radius being 3 - 1.25 = 1.75, so the torus does
    // not cross itself.
    const double R = 3.0, r = 1.25;
    CurveHolder cylinder(line(2, -1, 2, 4));
    CurveHolder cone(line(0, 0, 2, 3)); // apex on the axis
    const double north[3] = {0, 0, r}, south[3] = {0, 0, -r}, centre[3] = {0, 0, 0}, y[3] = {0, 1, 0};
    SpTtolerances tol;
    CurveHolder meridian(makeArcFromCentreStartEnd(centre, north, south, false, tol, y));
    const double tubeCentre[3] = {R, 0, 0}, tubeStart[3] = {R + r, 0, 0};
    CurveHolder tube(makeCircularArc(tubeCentre, tubeStart, y, 2 * kPi));
    ASSERT_TRUE(meridian && tube);
    struct Case {
        const SpTgeomBSPLcrv* profile;
        double start, end;
        std::function<double(const double*)> residual;
    };
    // Each residual is zero on its shape and divided by a typical size. The cone's radius grows by
    // 2 over a height of 3, so at z = 3 it is 2 and the residual is (2 - 3 x 2 / 3) / 2 = 0.
    const Case cases[] = {
        {cylinder.get(), 0.3, 2.0, [](const double* p) { return std::hypot(p[0], p[1]) / 2 - 1; }},
        {cone.get(), 0, 2 * kPi, [](const double* p) { return (std::hypot(p[0], p[1]) - p[2] * 2 / 3) / 2; }},
        {meridian.get(), 1, 4, [&](const double* p) { return std::hypot(p[0], p[1], p[2]) / r - 1; }},
        {tube.get(), -1, 2,
         [&](const double* p) { return (std::hypot(std::hypot(p[0], p[1]) - R, p[2]) - r) / (R + r); }},
    };
    for (const Case& c : cases) {
        SurfaceHolder s(makeRevolvedBsplSurface(*c.profile, kOrigin, kZTip, c.start, c.end, false));
        EXPECT_LT(worstResidual(*s, c.residual), 1e-12);
        // The start angle is kept as given, even when negative: the tube's range begins at -1 and
        // is not shifted by a turn.
        EXPECT_NEAR(s->rangeStart(0), c.start, 1e-15);
    }
    // The apex row is the foot point repeated, its middle points carrying the arc weight.
    SurfaceHolder apex(makeRevolvedBsplSurface(*cone, kOrigin, kZTip, 0, 2 * kPi, false));
    for (int j = 0; j <= apex->n(0); ++j) {
        const double* q = apex->netPoint(j, 0);
        EXPECT_EQ(q[0], 0.0);
        EXPECT_EQ(q[3], j % 2 ? 0.7071067811865476 : 1.0);
    }
}

TEST(RevolvedSurface, ProfileWeightsScaleWholeRows)
{
    // A line with one doubled weight: the Cartesian rows are still circles of the point's radius.
    CurveHolder profile(qvxtest::makeCurve(1, {0, 0, 1, 1}, qvxtest::homogeneous({1, 0, 0, 3, 0, 2}, {1, 2}), true,
                                           false));
    SurfaceHolder s(makeRevolvedBsplSurface(*profile, kOrigin, kZTip, 0, kPi, false));
    // Half a turn takes two 90-degree segments, so the arc weight is cos 45 degrees. It multiplies
    // the profile weight of 2, giving 1.414 at the odd points.
    for (int j = 0; j <= s->n(0); ++j) {
        const double* q = s->netPoint(j, 1);
        EXPECT_NEAR(q[3], j % 2 ? 2 * std::cos(kPi / 4) : 2.0, 1e-15);
        // Only the even points lie on the circle. The odd ones are where the tangents meet, at 3 /
        // cos 45 degrees = 4.243 from the axis. Coordinates are stored multiplied by the weight,
        // hence the division.
        if (j % 2 == 0) {
            EXPECT_NEAR(std::hypot(q[0], q[1]) / q[3], 3.0, 1e-14);
        }
    }
}

TEST(RevolvedSurface, TinyAndZeroKeptSweepsCollapseToAStrip)
{
    CurveHolder profile(line(1, 0, 1, 2));
    // Both sweeps are kept as given, one of 1e-6 and one of zero. Without the keep flag the second
    // would become a full turn.
    const double cases[][2] = {{0.5, 0.5 + 1e-6}, {1.5, 1.5}};
    for (const auto& c : cases) {
        SurfaceHolder s(makeRevolvedBsplSurface(*profile, kOrigin, kZTip, c[0], c[1], true));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kind(), kSrfTabulatedCylinder);
        EXPECT_EQ(s->degree(0), 1);
        EXPECT_EQ(s->n(0), 1);
        EXPECT_EQ(s->nonRational, 1);
        const std::vector<double> k = uKnotsOf(*s);
        for (double x : k) EXPECT_TRUE(std::isfinite(x));
        EXPECT_NEAR(k[0], c[0], 1e-15);
        // The strip's u range is opened to 1e-4 whatever the sweep was, so its knot span does not
        // vanish.
        EXPECT_NEAR(k[3] - k[0], 1e-4, 1e-15);
        double p[3];
        s->evalDerivs(k[0], 2.0, 0, p, nullptr, false);
        EXPECT_NEAR(p[0], std::cos(c[0]), 1e-12);
        EXPECT_NEAR(p[1], std::sin(c[0]), 1e-12);
        EXPECT_NEAR(p[2], 2.0, 1e-12);
    }
}

TEST(RevolvedSurface, ArcParameterAtAngle)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, n[3] = {0, 0, 1}, c[3] = {0, 0, 0}, p0[3] = {2, 0, 0};
    CurveHolder arc(makeCircularArc(c, p0, n, 3 * kPi / 2)); // three 90-degree segments from 0
    double t = -1;
    for (int i = 0; i <= arc->n(); i += 2) {
        // Control point i lies on the arc at i x 45 degrees when i is even, and its knot is at
        // index i + 2: i = 2 is 90 degrees and knot 4. At these joints the parameter must be the
        // knot itself, with no rounding.
        ASSERT_EQ(arcParameterAtAngle(*arc, x, y, c, i * kPi / 4, &t), 1);
        EXPECT_EQ(t, arc->knots()[i + 2]);
    }
    // Inside a span the curve's own point lies in the asked direction.
    for (double a : {0.3, 1.0, 2.5, 4.4}) {
        ASSERT_EQ(arcParameterAtAngle(*arc, x, y, c, a, &t), 1);
        double p[3];
        arc->evalDerivs(t, 0, p, false, false);
        // atan2 returns angles up to pi, so a full turn is added for larger ones: 4.4 comes back
        // as about -1.883.
        EXPECT_NEAR(std::atan2(p[1], p[0]) + (a > kPi ? 2 * kPi : 0), a, 1e-12);
    }
    // The arc ends at 3 pi / 2, about 4.712, so 5.5 lies beyond it. The call must return 8 and
    // leave the output alone, which the preset 7 shows.
    t = 7;
    EXPECT_EQ(arcParameterAtAngle(*arc, x, y, c, 5.5, &t), 8);
    EXPECT_EQ(t, 7);
}
