// Linear 2 x 2 systems, quadratics with their status, polynomial and quartic roots in an
// interval and conic intersections; references by hand and from numpy.roots.
#include "geometry/LinearSolvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Checks the small equation solvers on inputs whose solutions are known separately, from a linear
// pair in two unknowns up to the meeting points of two conics. Constants sit on the same side as
// the unknowns, so s + 2t = 5 is passed as {1, 2, -5}, and polynomial coefficients run from the
// highest power down. Results come back through arrays or pointers the caller supplies, with a
// count or status telling how much of them to read. Tests that loop over returned roots or pairs
// therefore assert the count first. No state is shared between tests.
TEST(SolveLinear2x2, RegularAndDegenerateSystems)
{
    double st[2];
    const double a[3] = {1, 2, -5}, b[3] = {3, -1, -1}; // s + 2t = 5, 3s - t = 1
    ASSERT_EQ(solveLinear2x2(a, b, st), 1);
    EXPECT_NEAR(st[0], 1.0, 1e-15);
    EXPECT_NEAR(st[1], 2.0, 1e-15);

    const double nul[3] = {0, 0, 0}, only[3] = {2, 0, -4};
    // An all-zero equation drops out, leaving 2s - 4 = 0. That fixes s = 2, and the unconstrained
    // t is reported as 0.
    ASSERT_EQ(solveLinear2x2(nul, only, st), 1);
    EXPECT_EQ(st[0], 2.0);
    EXPECT_EQ(st[1], 0.0);

    const double p[3] = {1, 2, 3}, q[3] = {2, 4, 1};
    // The determinant is 1 * 4 - 2 * 2 = 0, and doubling the first equation gives a constant of 6,
    // not 1, so the lines are parallel. Two empty equations get the same code 8.
    EXPECT_EQ(solveLinear2x2(p, q, st), 8);
    EXPECT_EQ(solveLinear2x2(nul, nul, st), 8);
}

TEST(SolveDotSystem2x2, FormsTheEquationsFromDotProducts)
{
    // (p.u) s + (q.u) t + (r.u) = 0 with u = x, (p.v) s + (q.v) t + (w.v) = 0 with v = y.
    const double p[3] = {1, 3, 0}, q[3] = {2, -1, 0}, r[3] = {-5, 0, 0}, w[3] = {0, -1, 0};
    const double u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    double s = 0, t = 0;
    // The dot products give the rows {1, 2, -5} and {3, -1, -1}, the same system as in the linear
    // test above, hence the same s and t. The constant comes from r in the first row but from w in
    // the second.
    ASSERT_EQ(solveDotSystem2x2(p, q, r, w, u, v, &s, &t), 1);
    EXPECT_NEAR(s, 1.0, 1e-15);
    EXPECT_NEAR(t, 2.0, 1e-15);
}

TEST(SolveQuadratic, StatusForEveryCase)
{
    struct Case { double a, b, c, d; int count, status; double r1, r2; };
    // Where two roots exist, the one of larger magnitude is expected first: 2 before 1, and -3
    // before 1. In the double-root row the discriminant is 4 - 4(1 + 1e-14), about -4e-14, which
    // the tolerance must treat as zero rather than as complex.
    const Case cases[] = {
        {1, -3, 2, 1e-10, 2, quadTwoRoots, 2, 1},
        {0, 2, -4, 1e-10, 1, quadLinear, 2, 0},
        {1, 0, 1, 1e-10, 0, quadComplex, 0, 0},
        {1, -2, 1 + 1e-14, 1e-10, 1, quadDoubleRoot, 1, 0},
        {0, 0, 0, 1e-10, 0, quadAllZero, 0, 0},
        {0, 0, 3, 1e-10, 0, quadNoVariable, 0, 0},
        {2, 4, -6, 1e-10, 2, quadTwoRoots, -3, 1},
    };
    for (const Case& k : cases) {
        double r1 = 0, r2 = 0;
        int status = -1;
        EXPECT_EQ(solveQuadratic(k.a, k.b, k.c, k.d, &r1, &r2, &status), k.count) << k.a << k.b << k.c;
        EXPECT_EQ(status, k.status);
        if (k.count >= 1) {
            EXPECT_NEAR(r1, k.r1, 1e-12);
        }
        // A single-root result makes no promise about r2, so it is compared only when two roots
        // are reported.
        if (k.count == 2) {
            EXPECT_NEAR(r2, k.r2, 1e-12);
        }
    }
}

TEST(SolveQuadratic, AbsoluteTestsKeepSmallCoefficients)
{
    double r1 = 0, r2 = 0;
    int status = -1;
    // Relative test: 1e-12 x^2 against 1 counts as zero; absolute test keeps it.
    EXPECT_EQ(solveQuadratic(1e-12, 1, -1, 1e-10, &r1, &r2, &status), 1);
    EXPECT_EQ(status, quadLinear);
    // Keeping the tiny square term adds a second root near -1e12 beside the one near 1.
    EXPECT_EQ(solveQuadraticAbsolute(1e-12, 1, -1, 1e-10, &r1, &r2, &status), 2);
    EXPECT_EQ(status, quadTwoRoots);
    EXPECT_EQ(solveQuadraticAbsolute(0, 0, 0, 1e-10, &r1, &r2, &status), 0);
    EXPECT_EQ(status, quadAllZero);
}

TEST(CountParamsInRange, KeepsEndsAndOrder)
{
    double v[2] = {3.0, 1.0};
    // Both values sit exactly on an end of [1, 3] and both count. They stay in input order, so the
    // array is not sorted.
    EXPECT_EQ(countParamsInRange(2, 1.0, 3.0, v), 2);
    EXPECT_EQ(v[0], 3.0);
    double w[2] = {5.0, 1.0};
    // 5.0 is dropped and the surviving 1.0 moves down into slot 0, so the first count entries are
    // the valid ones.
    EXPECT_EQ(countParamsInRange(2, 1.0, 3.0, w), 1);
    EXPECT_EQ(w[0], 1.0);
}

TEST(NormalizeCoefficients, PowerOfTwoScaling)
{
    double v[3] = {-6.0, 3.0, 0.75};
    // The second argument is the degree, so three coefficients are scaled. The return value is the
    // largest magnitude before scaling, without its sign. Dividing by 8 changes only the
    // exponents, which is why exact comparisons hold.
    EXPECT_EQ(normalizeCoefficients(v, 2), 6.0);
    EXPECT_EQ(v[0], -0.75); // 6 = 0.75 x 2^3
    EXPECT_EQ(v[1], 0.375);
    EXPECT_EQ(v[2], 0.09375);
}

TEST(EvalPolynomial, HornerAndErrorBound)
{
    const double c[4] = {2, -3, 0, 5};
    // Horner steps for 2x^3 - 3x^2 + 5 at 2: 2, then 2 * 2 - 3 = 1, then 1 * 2 + 0 = 2, then 2 * 2
    // + 5 = 9.
    EXPECT_EQ(evalPolynomial(2.0, c, 3), 9.0);
    // The bound sums absolute terms, so the minus sign does not cancel: 16 + 12 + 0 + 5 = 33.
    EXPECT_NEAR(polynomialErrorBound(3, c, 2.0), 1e-10 * 33.0, 1e-24);
    // A vanishing product is dropped rather than underflowing.
    const double d[3] = {1e-200, 0, 7};
    EXPECT_EQ(evalPolynomial(1e-200, d, 2), 7.0);
}

TEST(NewtonPolynomialRoot, ConvergesInsideTheBracket)
{
    const double p[3] = {1, 0, -2}, dp[2] = {2, 0};
    double root = 0;
    EXPECT_EQ(newtonPolynomialRoot(p, dp, 2, 1.0, 0.0, 2.0, &root), 1);
    EXPECT_NEAR(root, std::sqrt(2.0), 1e-14);
    // A flat start (derivative exactly 0) stops at once with status 4.
    EXPECT_EQ(newtonPolynomialRoot(p, dp, 2, 0.0, -1.0, 2.0, &root), 4);
    // The start value itself is handed back, since no Newton step could be taken.
    EXPECT_EQ(root, 0.0);
}

TEST(PolynomialRootsInInterval, AgainstNumpyRoots)
{
    struct Case { std::vector<double> c; double lo, hi; std::vector<double> roots; };
    // Roots are listed in ascending order because they are compared index by index. The sextic is
    // (x^2 - 1)(x^2 - 4)(x^2 - 9). The last row has no real root, which still counts as success:
    // status 1 with a count of 0.
    const Case cases[] = {
        {{1, -6, 11, -6}, 0, 10, {1, 2, 3}},
        {{1, -6, 11, -6}, 1.5, 2.5, {2}},
        {{1, 0, -14, 0, 49, 0, -36}, -10, 10, {-3, -2, -1, 1, 2, 3}},
        {{1, -2, -3, 4, 1, -1, 0.5, 0.1}, -5, 5,
         {-1.4218930039175226, -0.67618065712365583, -0.15167433641550129, 1.132077261238388, 2.5174015609658835}},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1}, -2, 2, {-1, 1}},
        {{2, -1, -20, 3, 30}, 0, 5, {1.3983535017069866, 3.0767284449534782}},
        {{1, 0, 1}, -5, 5, {}},
    };
    for (const Case& k : cases) {
        double r[kMaxSolverDegree];
        int status = 0;
        const int n = polynomialRootsInInterval(static_cast<int>(k.c.size()) - 1, k.c.data(), k.lo, k.hi, r, &status);
        EXPECT_EQ(status, 1);
        ASSERT_EQ(n, static_cast<int>(k.roots.size())) << k.c.size();
        for (int i = 0; i < n; ++i) EXPECT_NEAR(r[i], k.roots[i], 1e-9) << i;
    }
}

TEST(PolynomialRootsInInterval, DegreeAboveTheArraysIsRefused)
{
    std::vector<double> c(13, 0.0);
    c[0] = 1.0;
    c[12] = -1.0; // x^12 - 1
    double r[12];
    int status = 0;
    // Both -1 and 1 are roots inside [-2, 2], so the 0 here means refusal, and only the status
    // tells it from an empty interval.
    EXPECT_EQ(polynomialRootsInInterval(12, c.data(), -2, 2, r, &status), 0);
    EXPECT_EQ(status, 8);
}

TEST(QuarticRootsInInterval, FactoredQuartic)
{
    // Expands (x - 1)(x - 2)(x - 3)(x - 4), so [1.5, 3.5] must keep just 2 and 3.
    const double c[5] = {1, -10, 35, -50, 24};
    double r[4];
    ASSERT_EQ(quarticRootsInInterval(c, 1.5, 3.5, r), 2);
    EXPECT_NEAR(r[0], 2.0, 1e-12);
    EXPECT_NEAR(r[1], 3.0, 1e-12);
    ASSERT_EQ(quarticRootsInInterval(c, 0, 10, r), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], i + 1.0, 1e-12);
}

TEST(IntersectConics, CircleAndParabolaGiveEachPointTwice)
{
    // Conic coefficients are ordered x^2, xy, y^2, x, y, constant, so the parabola is x^2 - y = 0.
    // Substituting it into the circle gives y^2 + y - 1 = 0, whose negative root has no real x.
    const double circle[6] = {1, 0, 1, 0, 0, -1};
    const double parabola[6] = {1, 0, 0, 0, -1, 0};
    double pairs[2 * kMaxConicPairs];
    const int n = intersectConics(circle, parabola, -10, 10, pairs);
    ASSERT_EQ(n, 4);
    const double x = 0.78615137775742328, y = 0.6180339887498949; // sqrt of the golden ratio's inverse
    int plus = 0, minus = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::abs(pairs[2 * i]), x, 1e-9);
        EXPECT_NEAR(pairs[2 * i + 1], y, 1e-9);
        (pairs[2 * i] > 0 ? plus : minus)++;
    }
    EXPECT_EQ(plus, 2);
    EXPECT_EQ(minus, 2);
}

TEST(IntersectConics, LinesWithoutSquaredTerms)
{
    // x y - 1 = 0 against y - x = 0: no squared terms at all; meet at (1, 1) and (-1, -1).
    const double hyperbola[6] = {0, 1, 0, 0, 0, -1};
    const double line[6] = {0, 0, 0, -1, 1, 0};
    double pairs[2 * kMaxConicPairs];
    const int n = intersectConics(hyperbola, line, -5, 5, pairs);
    // The count is only bounded below here, but each returned pair must still match one of the two
    // meeting points.
    ASSERT_GE(n, 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::abs(pairs[2 * i]), 1.0, 1e-9);
        EXPECT_NEAR(pairs[2 * i], pairs[2 * i + 1], 1e-9);
    }
}

TEST(IntersectConics, HyperbolaWithMixedTermAndCircle)
{
    // x y = 1 against x^2 + y^2 = 4: x^2 = 2 +- sqrt(3), y = 1 / x; every point found twice.
    const double hyperbola[6] = {0, 1, 0, 0, 0, -1};
    const double circle[6] = {1, 0, 1, 0, 0, -4};
    double pairs[2 * kMaxConicPairs];
    const int n = intersectConics(hyperbola, circle, -10, 10, pairs);
    ASSERT_EQ(n, 8);
    // These are sqrt(2 + sqrt(3)) and sqrt(2 - sqrt(3)). Their product is 1, so each is the y
    // belonging to the other as x.
    const double big = 1.9318516525781366, small = 0.51763809020504148;
    int bigCount = 0;
    for (int i = 0; i < n; ++i) {
        const double x = pairs[2 * i], y = pairs[2 * i + 1];
        EXPECT_NEAR(x * y, 1.0, 1e-9);
        EXPECT_NEAR(x * x + y * y, 4.0, 1e-9);
        // Adds 1 when |x| is the larger value. That holds at (big, small) and its negative, each
        // found twice, which makes 4 of the 8 pairs.
        bigCount += std::abs(std::abs(x) - big) < 1e-9;
        EXPECT_TRUE(std::abs(std::abs(x) - big) < 1e-9 || std::abs(std::abs(x) - small) < 1e-9) << x;
    }
    EXPECT_EQ(bigCount, 4);
    // Only the points inside [lo, hi] in both coordinates are kept.
    EXPECT_EQ(intersectConics(hyperbola, circle, 0, 10, pairs), 4);
}
