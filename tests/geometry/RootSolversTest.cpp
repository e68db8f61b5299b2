// Closed-form cubic and quartic roots and cubic roots in an interval; references from the
// factored forms and from numpy.roots.
#include "geometry/RootSolvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Sorts a copy, so tests that care only about the values need not depend on the order in which a
// solver writes its roots. A count of zero gives an empty list.
std::vector<double> sorted(const double* r, int n)
{
    std::vector<double> v(r, r + n);
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(CubicClosedForm, ThreeRootsComeInTrigonometricOrder)
{
    double r[3];
    // The polynomial is (x - 1)(x - 2)(x - 3). Its roots come back as 1, 3, 2, so a caller that
    // needs them increasing has to sort them.
    ASSERT_EQ(cubicRootsClosedForm(1, -6, 11, -6, r), 3);
    EXPECT_NEAR(r[0], 1.0, 1e-12);
    EXPECT_NEAR(r[1], 3.0, 1e-12);
    EXPECT_NEAR(r[2], 2.0, 1e-12);
}

TEST(CubicClosedForm, SingleRealRoot)
{
    struct Case { double a, b, c, d, root, tol; };
    const Case cases[] = {
        {1, 0, 0, -8, 2.0, 1e-14},  // depressed form without a linear term
        {1, 0, 0, 8, -2.0, 1e-14},
        {1, 0, 1, 0, 0.0, 1e-15},
        {2, -4, 3, -6, 2.0, 1e-12}, // (x - 2)(2 x^2 + 3)
    };
    for (const Case& c : cases) {
        double r[3];
        // Complex pairs are not counted: x^3 + x has the single real root 0. Only r[0] is read in
        // that case.
        ASSERT_EQ(cubicRootsClosedForm(c.a, c.b, c.c, c.d, r), 1) << c.d;
        EXPECT_NEAR(r[0], c.root, c.tol) << c.d;
    }
}

TEST(QuarticClosedForm, BiquadraticSplitsIntoTwoQuadratics)
{
    double r[4];
    // This is (x^2 - 1)(x^2 - 4). The sixth argument, 5, is the largest coefficient magnitude.
    ASSERT_EQ(quarticRootsClosedForm(1, 0, -5, 0, 4, 5, r), 4);
    const double expect[4] = {-2, -1, 2, 1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], expect[i], 1e-12) << i;
}

TEST(QuarticClosedForm, RootCountsAndValuesAgainstNumpy)
{
    struct Case { double c[5]; std::vector<double> roots; };
    const Case cases[] = {
        {{1, 0, 0, 0, 1}, {}},
        {{1, -10, 35, -50, 24}, {1, 2, 3, 4}},
        {{2, -1, -20, 3, 30}, {-2.6686104701310169, -1.3064714765294521, 1.3983535017069866, 3.0767284449534782}},
        {{-3, 2, 7, -1, -2}, {-1.1626473465943137, -0.53772950099369066, 0.60526500483565782, 1.7617785094190133}},
    };
    for (const Case& k : cases) {
        double r[4];
        // The comparison picks the coefficient of largest magnitude but returns it with its sign,
        // so abs is applied again in the call: -50 becomes 50.
        const double scale = *std::max_element(k.c, k.c + 5, [](double a, double b) { return std::abs(a) < std::abs(b); });
        const int n = quarticRootsClosedForm(k.c[0], k.c[1], k.c[2], k.c[3], k.c[4], std::abs(scale), r);
        // The count is asserted before any root is indexed; x^4 + 1 has no real roots and skips
        // the loop.
        ASSERT_EQ(n, static_cast<int>(k.roots.size()));
        const auto got = sorted(r, n);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], k.roots[i], 1e-9) << i;
    }
}

TEST(QuarticClosedForm, FactoredQuarticOrder)
{
    double r[4];
    ASSERT_EQ(quarticRootsClosedForm(1, -10, 35, -50, 24, 50, r), 4);
    // The order fits the factors (x^2 - 3x + 2)(x^2 - 7x + 12), with the larger root of each pair
    // first.
    const double expect[4] = {2, 1, 4, 3};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], expect[i], 1e-9) << i;
}

TEST(CubicInInterval, RootsInsideTheIntervalIncreasing)
{
    struct Case { double c[4]; double lo, hi; std::vector<double> roots; };
    // Roots outside the interval are dropped: 3 lies past 2.5 in the first case, and the fifth
    // cubic's third root, about 2.183, lies past 1. The last cubic's only real root is negative.
    const Case cases[] = {
        {{1, -6, 11, -6}, 0, 2.5, {1, 2}},
        {{1, -6, 11, -6}, 0, 10, {1, 2, 3}},
        {{1, 0, 0, 8}, -3, 0, {-2}},
        {{2, -3, -11, 6}, -5, 5, {-2, 0.5, 3}},
        {{0.5, -1.25, 0.3, 0.1}, -1, 1, {-0.18321595661992329, 0.49999999999999994}},
        {{1, 0, 1, 1}, 0, 10, {}},
    };
    for (const Case& k : cases) {
        double r[3];
        const int n = cubicRootsInInterval(k.c, k.lo, k.hi, r);
        ASSERT_EQ(n, static_cast<int>(k.roots.size())) << k.c[0] << " " << k.lo;
        for (int i = 0; i < n; ++i) EXPECT_NEAR(r[i], k.roots[i], 1e-12) << i;
    }
}

TEST(CubicInInterval, TinyLeadingCoefficientIsSolvedAsQuadratic)
{
    // 1e-20 x^3 + x^2 - 3 x + 2: the cubic term is below 0.005 x accuracy x scale.
    const double c[4] = {1e-20, 1, -3, 2};
    double r[3];
    // The full cubic's third root is near -1e20, far outside the interval, so dropping the cubic
    // term loses nothing here.
    ASSERT_EQ(cubicRootsInInterval(c, 0, 10, r), 2);
    const auto got = sorted(r, 2);
    EXPECT_NEAR(got[0], 1.0, 1e-14);
    EXPECT_NEAR(got[1], 2.0, 1e-14);
}

TEST(CubicInInterval, NullPolynomialHasNoRoots)
{
    const double c[4] = {0, 0, 0, 0};
    double r[3];
    // Every x satisfies the zero polynomial, yet the count is 0, so a caller cannot tell this case
    // from one without roots.
    EXPECT_EQ(cubicRootsInInterval(c, -1, 1, r), 0);
}
