// Meeting points of implicit cubics and of a conic with a line. Eliminant coefficients and points
// were computed with sympy (resultant in y, exact rationals; real roots to 40 digits).
#include "algorithms/ImplicitIntersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Pair = std::pair<double, double>;

SpTimplicitCUBIC cubic(std::initializer_list<double> c)
{
    SpTimplicitCUBIC f{};
    int i = 0;
    for (double v : c) f.c[i++] = v;
    return f;
}

std::vector<Pair> intersect(SpTimplicitCUBIC a, SpTimplicitCUBIC b, double lo, double hi)
{
    std::vector<double> points(2 * kMaxCubicPairPoints);
    const int n = intersectImplicitCubics(a, b, lo, hi, points.data());
    std::vector<Pair> out;
    for (int i = 0; i < n; ++i) out.emplace_back(points[2 * i], points[2 * i + 1]);
    return out;
}

int timesFound(const std::vector<Pair>& found, Pair p, double tol)
{
    int n = 0;
    for (const Pair& q : found) n += std::fabs(q.first - p.first) < tol && std::fabs(q.second - p.second) < tol;
    return n;
}

// x^3 - 2x^2y + xy^2/2 + 3y^3 + xy - y^2 + 2x - 3y + 1 and -x^3 + x^2y + 2xy^2 - y^3/2 + x^2 + 2y^2 - x + y - 2.
const SpTimplicitCUBIC kGeneralA = cubic({1, -2, 0.5, 3, 0, 1, -1, 2, -3, 1});
const SpTimplicitCUBIC kGeneralB = cubic({-1, 1, 2, -0.5, 1, 0, 2, -1, 1, -2});

} // namespace

TEST(ImplicitCubics, EliminantsMatchResultants)
{
    double e9[10];
    cubicEliminantDegree9(kGeneralA, kGeneralB, e9);
    const double expected9[10] = {-289.0 / 16, -221.0 / 4, -2311.0 / 16, -3047.0 / 8, -6617.0 / 16,
                                  -2761.0 / 8, -1521.0 / 4, -76, 85, -79.0 / 8};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(e9[i], expected9[i], 1e-12) << "x^" << 9 - i;

    // 0.5 y^3 - 0.5 x against 0.5 y - 0.5 x.
    cubicEliminantDegree9(cubic({0, 0, 0, 0.5, 0, 0, 0, -0.5, 0, 0}), cubic({0, 0, 0, 0, 0, 0, 0, -0.5, 0.5, 0}), e9);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(e9[i], i == 6 ? 1.0 / 64 : (i == 8 ? -1.0 / 64 : 0.0), 1e-15);

    double e7[8];
    cubicEliminantDegree7(cubic({0, 1, -2, 0, 3, 1, -1, 2, 0, -1}), cubic({0, -1, 1, 0, 1, 2, 1, -1, 1, -2}), e7);
    const double expected7[8] = {-4, 49, 51, -93, -132, -24, 27, 10};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(e7[i], expected7[i], 1e-12) << "x^" << 7 - i;
    // The unit circle and x = y, normalised to halves.
    cubicEliminantDegree7(cubic({0, 0, 0, 0, 0.5, 0, 0.5, 0, 0, -0.5}), cubic({0, 0, 0, 0, 0, 0, 0, 0.5, -0.5, 0}), e7);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(e7[i], i == 5 ? 0.125 : (i == 7 ? -0.0625 : 0.0), 1e-15);
}

TEST(ImplicitCubics, EliminationChoice)
{
    // Pure cubic terms (x^3 of a, y^3 of a, x^3 of b, y^3 of b), already normalised.
    struct Case {
        double a0, a3, b0, b3;
        int degree;
        bool swap;
    } cases[] = {
        {0.5, 1e-4, 0, 0, 9, false},    // a y^3 term at the threshold leads
        {0, 0, 0, -0.6, 9, false},
        {0.7, 5e-5, 0, 0, 9, true},     // only x^3 terms lead: swap
        {0, 0, -1e-4, 0, 9, true},
        {3e-5, 2e-5, 0, 1e-5, 9, true}, // all small, the largest (an x^3) above tol
        {1e-5, 2e-5, 0, 3e-5, 9, false},
        {1e-11, 0, 0, 0, 7, false},     // all at most tol: degree 7 without a swap
        {0, 0, 0, 0, 7, false},
    };
    for (const Case& c : cases) {
        SpTimplicitCUBIC a = cubic({c.a0, 0, 0, c.a3, 0.5}), b = cubic({c.b0, 0, 0, c.b3, 0.5});
        bool swap = !c.swap;
        EXPECT_EQ(cubicEliminationDegree(a, b, &swap), c.degree) << c.a0 << " " << c.a3 << " " << c.b0 << " " << c.b3;
        EXPECT_EQ(swap, c.swap) << c.a0 << " " << c.a3 << " " << c.b0 << " " << c.b3;
    }
}

TEST(ImplicitCubics, MeetingPoints)
{
    // Every real common point of the general pair (sympy), each found at least once.
    const Pair general[] = {{-2.1034914737894952, 2.8393608078280947}, {-1.1234311264233092, -0.85586058821774691},
                            {-0.93343693030309371, -0.35052578369045989}, {0.16232383053385049, 0.82293125225253172},
                            {0.22115608308770335, -1.0522561735668194}};
    const std::vector<Pair> found = intersect(kGeneralA, kGeneralB, -3, 3);
    for (const Pair& p : general) EXPECT_GE(timesFound(found, p, 1e-8), 1) << p.first << " " << p.second;
    for (const Pair& q : found) {
        bool known = false;
        for (const Pair& p : general) known |= timesFound({q}, p, 1e-8) > 0;
        EXPECT_TRUE(known) << q.first << " " << q.second;
    }
    // A narrower window drops the point whose y lies outside though its x lies inside.
    EXPECT_EQ(timesFound(intersect(kGeneralA, kGeneralB, -2.5, 2.5), general[0], 1e-8), 0);

    // Circle and line as cubics: degree 7, each point from both curves.
    const SpTimplicitCUBIC circle = cubic({0, 0, 0, 0, 1, 0, 1, 0, 0, -1}), line = cubic({0, 0, 0, 0, 0, 0, 0, 1, -1, 0});
    const std::vector<Pair> cl = intersect(circle, line, -2, 2);
    const double h = std::sqrt(0.5);
    EXPECT_EQ(cl.size(), 4u);
    EXPECT_EQ(timesFound(cl, {h, h}, 1e-12), 2);
    EXPECT_EQ(timesFound(cl, {-h, -h}, 1e-12), 2);

    const std::vector<Pair> cubicLine = intersect(cubic({0, 0, 0, 0.5, 0, 0, 0, -0.5, 0, 0}),
                                                  cubic({0, 0, 0, 0, 0, 0, 0, -0.5, 0.5, 0}), 0.5, 2);
    EXPECT_EQ(cubicLine.size(), 2u);
    EXPECT_EQ(timesFound(cubicLine, {1, 1}, 1e-10), 2);
}

TEST(ImplicitCubics, SwappedAxesAndScaledRecords)
{
    // 4x^3 - 4y and 4x - 4y: y^3 terms absent, so the axes are swapped; the points (0, 0) and
    // (+-1, +-1) still come back as (x, y).
    SpTimplicitCUBIC a = cubic({4, 0, 0, 0, 0, 0, 0, 0, -4, 0}), b = cubic({0, 0, 0, 0, 0, 0, 0, 4, -4, 0});
    double points[2 * kMaxCubicPairPoints];
    const int n = intersectImplicitCubics(a, b, -0.5, 2, points);
    std::vector<Pair> found;
    for (int i = 0; i < n; ++i) found.emplace_back(points[2 * i], points[2 * i + 1]);
    EXPECT_GE(timesFound(found, {1, 1}, 1e-9), 1);
    EXPECT_GE(timesFound(found, {0, 0}, 1e-9), 1);
    EXPECT_EQ(timesFound(found, {-1, -1}, 1e-9), 0);
    // The records come back halved by normalising and with x and y exchanged.
    EXPECT_EQ(a.c[3], 0.5);
    EXPECT_EQ(a.c[7], -0.5);
    EXPECT_EQ(a.c[0], 0.0);
    EXPECT_EQ(b.c[7], -0.5);
    EXPECT_EQ(b.c[8], 0.5);
}

TEST(ImplicitCubics, NineCrossingsFitTheOutput)
{
    // Three lines y = 0, 1, 2 against three lines x = k + y / 3: nine crossings at nine distinct x,
    // written into an output of exactly the documented size (ASan watches its end).
    const SpTimplicitCUBIC rows = cubic({0, 0, 0, 1, 0, 0, -3, 0, 2, 0});
    const SpTimplicitCUBIC slanted = cubic({1, -1, 1.0 / 3, -1.0 / 27, -3, 2, -1.0 / 3, 2, -2.0 / 3, 0});
    const std::vector<Pair> found = intersect(rows, slanted, -0.5, 3);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_GE(timesFound(found, {k + j / 3.0, double(j)}, 1e-9), 1) << k << " " << j;

    // Coincident curves: the eliminant vanishes and nothing is reported.
    EXPECT_TRUE(intersect(kGeneralA, kGeneralA, -3, 3).empty());
    EXPECT_TRUE(intersect(SpTimplicitCUBIC{}, SpTimplicitCUBIC{}, -3, 3).empty());
}

TEST(ConicLine, Parameters)
{
    struct Case {
        SpTimplicitCONIC conic;
        double P[2], D[2];
        int count;
        double t[2];
    } cases[] = {
        {{{1, 0, 1, 0, 0, -1}}, {-2, 0}, {4, 0}, 2, {0.75, 0.25}},
        // x^2/4 + y^2 = 1 against the line through (0, -2) along (1, 1): t = 2 and 6/5 (sympy)
        {{{0.25, 0, 1, 0, 0, -1}}, {0, -2}, {1, 1}, 2, {2.0, 1.2}},
        {{{1, 0, 1, 0, 0, -1}}, {0, 2}, {1, 0}, 0, {0, 0}},            // misses
        {{{0, 1, 0, 0, 0, -1}}, {1, 0}, {0, 1}, 1, {1, 0}},            // xy = 1 along its asymptote
    };
    for (const Case& c : cases) {
        double t[2] = {0, 0};
        const int n = intersectConicLine(c.conic, c.P, c.D, t);
        ASSERT_EQ(n, c.count);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(t[i], c.t[i], 1e-12);
    }
}
