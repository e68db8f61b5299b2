// Curve comparison: orientation from the ends (closed curves by their start tangents), the sampled
// deviation against a hand-computed bulge, matching parameters on both curves and the arc-length
// rule. The closest-point search is the algorithms' own, reached through the geometry's hook.
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveMatching.h"
#include "geometry/KnotRefinement.h"

#include "../geometry/CurveFixtures.h"
#include "../geometry/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;

namespace {

SpTgeomBSPLcrv* line(double x0, double y0, double x1, double y1)
{
    const double a[3] = {x0, y0, 0}, b[3] = {x1, y1, 0};
    return makeLineBspline(a, b, 1, 3, false);
}

// Quadratic from (0, 0) to (10, 0) whose middle control point lifts it: its peak at s = 0.5 is
// (P0 + 2 P1 + P2) / 4, a height of lift / 2, and x = 10 s all along.
SpTgeomBSPLcrv* bulge(double lift)
{
    return qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 5, lift, 0, 10, 0, 0}, false, false);
}

SpTgeomBSPLcrv* reversedCopy(const SpTgeomBSPLcrv& c)
{
    auto* r = new SpTgeomBSPLcrv(c);
    r->reverse();
    return r;
}

} // namespace

TEST(CurveMatching, OrientationFromEndsAndTangents)
{
    installAlgorithmHooks();
    Crv l(line(0, 0, 10, 0)), back(reversedCopy(*l)), lifted(bulge(0.5)), elevated(elevateDegree(*lifted, 4));
    // The circle of the surface fixtures, closed at (1, 0, 0), and the same circle run clockwise.
    SpTrefHOLDER<SpTgeomBSPLsrf> cylinder(qvxtest::makeCylinder(1.0, 1.0));
    Crv circle(cylinder->isoCurve(0.0, 0)), clockwise(reversedCopy(*circle));
    Crv shifted(line(0, 0.02, 10, 0.02));
    struct Case {
        SpTgeomBSPLcrv *a, *b;
        int given, expected; // expected -2: no match
        const char* what;
    };
    const Case cases[] = {
        {l.get(), l.get(), -1, 0, "itself"},
        {l.get(), back.get(), -1, 1, "reversed"},
        {l.get(), back.get(), 0, -2, "reversed, told it runs along"},
        {lifted.get(), elevated.get(), -1, 0, "degree elevation keeps the shape"},
        {circle.get(), circle.get(), -1, 0, "closed, same sense"},
        {circle.get(), clockwise.get(), -1, 1, "closed, opposite sense: the tangents decide"},
        {l.get(), lifted.get(), -1, -2, "a bulge of 0.25 against a tolerance of 0.01"},
        {l.get(), shifted.get(), -1, -2, "ends 0.02 apart"},
    };
    for (const Case& c : cases) {
        int o = c.given;
        const bool match = c.a->matchesCurve(*c.b, &o, 0.01, toleranceSettings, 0.0);
        EXPECT_EQ(match, c.expected != -2) << c.what;
        EXPECT_EQ(o, match ? c.expected : c.given) << c.what;
    }
}

TEST(CurveMatching, DeviationAndParametersOnBothCurves)
{
    installAlgorithmHooks();
    const double peak = 0.004;
    Crv l(line(0, 0, 10, 0));
    l->reparametrize(0.0, 10.0, toleranceSettings); // the line's parameter is its x
    Crv q(bulge(2 * peak));
    for (int order = 0; order < 2; ++order) {
        SpTgeomBSPLcrv& a = order == 0 ? *l : *q;
        SpTgeomBSPLcrv& b = order == 0 ? *q : *l;
        SpTbasicARRAY<double> onA, onB;
        int intervals = 0;
        const double d = curveDeviation(0, a, b, 0.01, toleranceSettings, 0.0, nullptr, &onA, &onB, &intervals);
        // The quadratic is sampled whichever comes first; its samples lie at most the peak away.
        EXPECT_LE(d, peak * (1 + 1e-9));
        EXPECT_GT(d, 0.5 * peak);
        SpTbasicARRAY<double>& onLine = order == 0 ? onA : onB;
        SpTbasicARRAY<double>& onBulge = order == 0 ? onB : onA;
        ASSERT_EQ(onBulge.count, intervals + 1);
        ASSERT_EQ(onLine.count, intervals);
        EXPECT_EQ(onLine[0], 0.0);
        for (int i = 1; i < intervals; ++i) EXPECT_NEAR(onLine[i], 10.0 * onBulge[i], 1e-6) << i;
    }
}

TEST(CurveMatching, ArcLengthsMustAgree)
{
    installAlgorithmHooks();
    // Along the x axis from 0 to 11 and back to 10: every point lies on the straight line from 0
    // to 10 or within 1 of its end, the ends match, but the lengths are 12 and 10.
    Crv straight(line(0, 0, 10, 0));
    Crv overshoot(qvxtest::makeCurve(1, {0, 0, 0.5, 1, 1}, {0, 0, 0, 11, 0, 0, 10, 0, 0}, false, false));
    int o = -1;
    EXPECT_FALSE(straight->matchesCurve(*overshoot, &o, 0.01, toleranceSettings, 0.0));
    EXPECT_EQ(o, -1);
    struct Case {
        double la, lb;
        bool agree;
    };
    const Case cases[] = {{10, 12, false}, {10, 10.005, true}, {10, 10.9, true}, {0, 1e-11, true}, {1, 1.2, false}};
    for (const Case& c : cases) {
        const double lengths[2] = {c.la, c.lb};
        const double d = curveDeviation(0, *straight, *straight, 0.01, toleranceSettings, 0.0, lengths);
        EXPECT_EQ(d != DBL_MAX, c.agree) << c.la << " " << c.lb;
    }
}
