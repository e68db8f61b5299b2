// Clipping of quadratic p-curves to a bound (polynomial and rational segments, joints beyond the
// bound, pieces that need knots) and zeros of scalar splines against numpy and scipy.
#include "geometry/PcurveClipping.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;

namespace {

// 2-D quadratic from (x, y) points and weights (empty: polynomial).
SpTgeomBSPLcrv* pcurve(const std::vector<double>& knots, const std::vector<double>& xy, const std::vector<double>& w = {},
                       int degree = 2)
{
    const int n = static_cast<int>(xy.size()) / 2 - 1;
    auto* c = new SpTgeomBSPLcrv(n, degree, w.empty() ? 1 : 0, 1);
    std::copy(knots.begin(), knots.end(), c->knots());
    for (int i = 0; i <= n; ++i) {
        const double wi = w.empty() ? 1.0 : w[i];
        c->controlPoint(i)[0] = xy[2 * i] * wi;
        c->controlPoint(i)[1] = xy[2 * i + 1] * wi;
        if (!w.empty()) c->controlPoint(i)[2] = wi;
    }
    return c;
}

// Largest u over 2001 samples of the curve.
double largestU(SpTgeomBSPLcrv& c)
{
    double top = -1e300;
    for (int k = 0; k <= 2000; ++k) {
        double p[3];
        c.evalDerivs(c.rangeStart() + (c.rangeEnd() - c.rangeStart()) * k / 2000.0, 0, p, false, false);
        top = std::max(top, p[0]);
    }
    return top;
}

const double kTols[2] = {1e-6, 1e-6}, kRanges[2] = {10.0, 10.0};

} // namespace

TEST(PcurveClipping, MiddlePointTouchesTheBound)
{
    Crv c(pcurve({0, 0, 0, 1, 1, 1}, {0, 0, 3, 1, 0, 2}));
    SpTbasicARRAY<uint8_t> flags;
    SpTbasicARRAY<double> knots;
    EXPECT_EQ(clipPcurveToBound(*c, 1.0, true, 0, kTols, kRanges, flags, knots), nullptr);
    EXPECT_EQ(knots.count, 0);
    EXPECT_DOUBLE_EQ(c->controlPoint(1)[0], 2.0);
    EXPECT_DOUBLE_EQ(c->controlPoint(1)[1], 1.0);
    double mid[3];
    c->evalDerivs(0.5, 0, mid, false, false);
    EXPECT_DOUBLE_EQ(mid[0], 1.0);
    ASSERT_EQ(flags.count, 3);
    EXPECT_EQ(flags.items[0], kClipJoint | kClipInside);
    EXPECT_EQ(flags.items[1], kClipMiddle | kClipCrosses);

    // Keeping above a bound mirrors it.
    Crv low(pcurve({0, 0, 0, 1, 1, 1}, {0, 0, -3, 1, 0, 2}));
    clipPcurveToBound(*low, -1.0, false, 0, kTols, kRanges, flags, knots);
    EXPECT_DOUBLE_EQ(low->controlPoint(1)[0], -2.0);
}

TEST(PcurveClipping, JointsBeyondGoOntoTheBoundAndInsideCurvesStay)
{
    SpTbasicARRAY<uint8_t> flags;
    SpTbasicARRAY<double> knots;
    Crv c(pcurve({0, 0, 0, 1, 1, 1}, {2, 0, 0.5, 1, 0, 2}));
    clipPcurveToBound(*c, 1.0, true, 0, kTols, kRanges, flags, knots);
    EXPECT_EQ(c->controlPoint(0)[0], 1.0);
    EXPECT_EQ(flags.items[0], kClipJoint | kClipOnBound);
    EXPECT_LE(largestU(*c), 1.0 + 1e-12);

    Crv inside(pcurve({0, 0, 0, 1, 1, 1}, {0, 0, 0.5, 1, 0, 2}));
    EXPECT_EQ(clipPcurveToBound(*inside, 1.0, true, 0, kTols, kRanges, flags, knots), nullptr);
    for (int i = 0; i < flags.count; ++i) EXPECT_FALSE(flags.items[i] & kClipCrosses);
    EXPECT_EQ(inside->controlPoint(1)[0], 0.5);

    // A cubic is not clipped.
    Crv cubic(pcurve({0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 3, 1, 3, 2, 0, 3}, {}, 3));
    EXPECT_EQ(clipPcurveToBound(*cubic, 1.0, true, 0, kTols, kRanges, flags, knots), nullptr);
    EXPECT_EQ(cubic->controlPoint(1)[0], 3.0);
    EXPECT_EQ(flags.count, 0);
}

TEST(PcurveClipping, RationalSegmentsAndPiecesThatNeedKnots)
{
    SpTbasicARRAY<uint8_t> flags;
    SpTbasicARRAY<double> knots;
    // A rational bulge beyond u = 0.5: pulled back until it touches (within the tolerance).
    Crv arc(pcurve({0, 0, 0, 1, 1, 1}, {0, 0, 2, 1, 0, 2}, {1, 0.7, 1}));
    EXPECT_EQ(clipPcurveToBound(*arc, 0.5, true, 0, kTols, kRanges, flags, knots), nullptr);
    const double top = largestU(*arc);
    EXPECT_LE(top, 0.5 + 1e-6);
    EXPECT_GE(top, 0.5 - 1e-5);

    // A C1 quadratic whose pieces cross the bound: their knots are doubled, so a new curve.
    Crv smooth(pcurve({0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 2, 0.5, 2, 1.5, 0, 2}));
    Crv clipped(clipPcurveToBound(*smooth, 1.0, true, 0, kTols, kRanges, flags, knots));
    ASSERT_NE(clipped.get(), nullptr);
    ASSERT_GT(knots.count, 0);
    EXPECT_EQ(flags.count, clipped->n() + 1);
    EXPECT_LE(largestU(*clipped), 1.0 + 1e-9);
    EXPECT_GE(largestU(*clipped), 1.0 - 1e-9);
}

TEST(ScalarZeros, AgreeWithNumpyAndScipy)
{
    // A zero is accepted once |f| falls below the accuracy times the largest value: tight here.
    SpTtolerances tol;
    tol.pushAccuracy(1e-13);
    struct Case {
        const char* what;
        int degree;
        std::vector<double> knots, values, zeros;
    } cases[] = {
        // Bernstein form of (t - 0.2)(t - 0.5)(t - 0.9); numpy.roots of the same polynomial.
        {"cubic", 3, {0, 0, 0, 0, 1, 1, 1, 1}, {-0.09000000000000001, 0.15333333333333332, -0.13666666666666671, 0.039999999999999925},
         {0.20000000000000026, 0.4999999999999988, 0.9000000000000009}},
        // scipy PPoly.from_spline(BSpline(t, c, 2)).roots(): the polygon changes sign four times.
        {"quadratic spline", 2, {0, 0, 0, 1, 2, 3, 3, 3}, {1, -1, 0.5, -0.25, 2}, {0.320714913181856, 1.195262145875635}},
        // The touching zero of a polygon 1, 0, 1 at the middle Greville abscissa.
        {"touching", 1, {0, 0, 1, 2, 2}, {1, 0, 1}, {1.0}},
        {"zero end", 1, {0, 0, 1, 1}, {0, 1}, {0.0}},
        {"all zero", 1, {0, 0, 1, 1}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values.size()) - 1;
        Crv f(makeScalarBspline(n, c.degree));
        std::copy(c.knots.begin(), c.knots.end(), f->knots());
        std::copy(c.values.begin(), c.values.end(), f->points);
        int count = -1;
        double* zeros = nullptr;
        scalarZeros(*f, &count, &zeros, tol);
        std::unique_ptr<double[]> held(zeros);
        ASSERT_EQ(count, static_cast<int>(c.zeros.size())) << c.what;
        std::vector<double> got(zeros, zeros + count);
        std::sort(got.begin(), got.end());
        for (int i = 0; i < count; ++i) EXPECT_NEAR(got[i], c.zeros[i], 1e-9) << c.what;
    }
    EXPECT_EQ(tol.scaleStack.count, 0);
    EXPECT_EQ(tol.parameterScaleStack.count, 0);
}

TEST(ScalarZeros, NewtonCodes)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-13);
    tol.pushScale(1.0);
    // f(t) = t^2 - 0.25 as a quadratic Bezier on [0, 1]: -0.25, -0.25, 0.75.
    Crv f(makeScalarBspline(2, 2));
    const double knots[6] = {0, 0, 0, 1, 1, 1}, values[3] = {-0.25, -0.25, 0.75};
    std::copy(knots, knots + 6, f->knots());
    std::copy(values, values + 3, f->points);
    double t = -1.0;
    EXPECT_EQ(newtonZero(*f, 0.9, 0.0, 1.0, &t, tol), 1);
    EXPECT_NEAR(t, 0.5, 1e-12);
    EXPECT_EQ(newtonZero(*f, 0.0, 0.0, 1.0, &t, tol), 8); // f'(0) = 0
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(newtonZero(*f, 0.1, 0.0, 0.3, &t, tol), 4); // no zero in the bracket
    EXPECT_LE(t, 0.3);
}
