// Power-basis segments and patches against the polynomials themselves (Horner's rule), the
// hand formulas of linear, cubic and bilinear pieces, and round trips through the Bezier form.
#include "formats/vda/PowerBasis.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

// A non-rational 3-D curve of the given knots and points.
SpTgeomBSPLcrv* curveOf(int degree, const std::vector<double>& knots, const std::vector<std::array<double, 3>>& points)
{
    const int n = static_cast<int>(points.size()) - 1;
    auto* c = new SpTgeomBSPLcrv(n, degree, 1, 0);
    for (size_t i = 0; i < knots.size(); ++i) c->knotVector.knots[i] = knots[i];
    for (int i = 0; i <= n; ++i)
        for (int k = 0; k < 3; ++k) c->controlPoint(i)[k] = points[static_cast<size_t>(i)][k];
    return c;
}

// A block (highest power first) evaluated by Horner's rule.
double horner(const double* block, int p, double t)
{
    double v = 0;
    for (int i = 0; i < p; ++i) v = v * t + block[i];
    return v;
}

TEST(PowerBasis, LinearAndCubicSegmentsGiveTheHandCoefficients)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> line(curveOf(1, {0, 0, 1, 1}, {{1, 2, 3}, {4, 6, 8}}));
    double a[6];
    bezierCurveToPowerBasis(*line, a);
    EXPECT_EQ(std::vector<double>(a, a + 6), (std::vector<double>{3, 1, 4, 2, 5, 3}));
    const std::vector<std::array<double, 3>> p{{1, 0, 0}, {2, 5, 0}, {4, -1, 0}, {7, 3, 0}};
    SpTrefHOLDER<SpTgeomBSPLcrv> cubic(curveOf(3, {0, 0, 0, 0, 1, 1, 1, 1}, p));
    double b[12];
    bezierCurveToPowerBasis(*cubic, b);
    for (int c = 0; c < 2; ++c) {
        const double P0 = p[0][c], P1 = p[1][c], P2 = p[2][c], P3 = p[3][c];
        const double want[4] = {-P0 + 3 * P1 - 3 * P2 + P3, 3 * (P0 - 2 * P1 + P2), 3 * (P1 - P0), P0};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(b[4 * c + k], want[k], 1e-12) << c << " " << k;
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> back(powerBasisToBezierCurve(4, b, false));
    ASSERT_TRUE(back);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back->controlPoint(i)[c], p[static_cast<size_t>(i)][c], 1e-12);
}

TEST(PowerBasis, EachSegmentRunsOnItsOwnUnitRange)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> c(curveOf(2, {0, 0, 0, 0.4, 1, 1, 1}, {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}}));
    std::vector<double> blocks(3 * 3 * 2);
    bezierCurveToPowerBasis(*c, blocks.data());
    double at[3];
    c->evalDerivs(0.4, 0, at, false, false);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(blocks[9 + 3 * k + 2], at[k], 1e-12);
    // The first segment at local t is the curve at 0.4 t.
    for (double t : {0.0, 0.3, 1.0}) {
        c->evalDerivs(0.4 * t, 0, at, false, false);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(horner(blocks.data() + 3 * k, 3, t), at[k], 1e-12);
    }
}

TEST(PowerBasis, BezierFormsEvaluateAsThePolynomials)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-5, 5);
    for (int p = 1; p <= 7; ++p) {
        std::vector<double> blocks(static_cast<size_t>(3 * p));
        for (double& v : blocks) v = value(random);
        SpTrefHOLDER<SpTgeomBSPLcrv> c(powerBasisToBezierCurve(p, blocks.data(), false));
        ASSERT_TRUE(c) << p;
        for (double t : {0.0, 0.25, 0.6, 1.0}) {
            double at[3];
            c->evalDerivs(t, 0, at, false, false);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], horner(blocks.data() + static_cast<size_t>(k) * p, p, t), 1e-9) << p;
        }
        std::vector<double> again(blocks.size());
        bezierCurveToPowerBasis(*c, again.data());
        for (size_t i = 0; i < blocks.size(); ++i) EXPECT_NEAR(again[i], blocks[i], 1e-9) << p;
    }
    for (int pu = 1; pu <= 4; ++pu)
        for (int pv = 1; pv <= 4; ++pv) {
            const size_t cells = static_cast<size_t>(pu * pv);
            std::vector<double> blocks(3 * cells);
            for (double& v : blocks) v = value(random);
            SpTrefHOLDER<SpTgeomBSPLsrf> s(powerBasisToBezierSurface(pu, pv, blocks.data()));
            ASSERT_TRUE(s);
            for (double u : {0.0, 0.3, 1.0})
                for (double v : {0.0, 0.7, 1.0}) {
                    double at[3];
                    s->evalDerivs(u, v, 0, at, nullptr, false);
                    for (int k = 0; k < 3; ++k) {
                        // Groups by v power descending, each a u polynomial.
                        double want = 0;
                        for (int g = 0; g < pv; ++g) want = want * v + horner(blocks.data() + k * cells + static_cast<size_t>(g * pu), pu, u);
                        EXPECT_NEAR(at[k], want, 1e-9) << pu << "x" << pv;
                    }
                }
            std::vector<double> again(blocks.size());
            bezierSurfaceToPowerBasis(*s, again.data(), nullptr);
            for (size_t i = 0; i < blocks.size(); ++i) EXPECT_NEAR(again[i], blocks[i], 1e-9) << pu << "x" << pv;
        }
    EXPECT_EQ(powerBasisToBezierCurve(0, nullptr, false), nullptr);
    const std::vector<double> big(3 * 40, 1.0);
    EXPECT_EQ(powerBasisToBezierCurve(40, big.data(), false), nullptr);
}

TEST(PowerBasis, ABilinearPatchGivesTheCornerDifferences)
{
    // Corners P00, P10, P01, P11 as the power blocks b(0,0) = P00, b(1,0) = P10 - P00, ...
    const double P00 = 1, P10 = 4, P01 = 2, P11 = 9;
    const double x[4] = {P11 - P10 - P01 + P00, P01 - P00, P10 - P00, P00}; // q = 1 (k = 1, 0), q = 0
    std::vector<double> blocks(12, 0.0);
    std::copy(x, x + 4, blocks.begin());
    SpTrefHOLDER<SpTgeomBSPLsrf> s(powerBasisToBezierSurface(2, 2, blocks.data()));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->netPoint(0, 0)[0], P00);
    EXPECT_DOUBLE_EQ(s->netPoint(1, 0)[0], P10);
    EXPECT_DOUBLE_EQ(s->netPoint(0, 1)[0], P01);
    EXPECT_DOUBLE_EQ(s->netPoint(1, 1)[0], P11);
}

} // namespace
