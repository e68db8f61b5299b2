// Gauss-Legendre tables and the adaptive integrators.
#include "geometry/GaussIntegration.h"

#include "geometry/SpTknotVEC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Integral over [-1, 1] of x^k by the symmetric rule with `count` positive nodes.
double ruleMoment(int n, int k)
{
    const int off = gaussRuleOffset(n);
    double sum = 0.0;
    for (int i = 0; i < n / 2; ++i) {
        const double x = kGaussNodes[off + i];
        sum += kGaussWeights[off + i] * (std::pow(x, k) + std::pow(-x, k));
    }
    return sum;
}

double exactMoment(int k) { return (k % 2) ? 0.0 : 2.0 / (k + 1); }

TEST(GaussTables, EachRuleIsExactUpToDegree2nMinus1AndNotBeyond)
{
    for (int n : {2, 4, 8, 12}) {
        for (int k = 0; k <= 2 * n - 1; ++k)
            EXPECT_NEAR(ruleMoment(n, k), exactMoment(k), 1e-15) << "n=" << n << " k=" << k;
        EXPECT_GT(std::fabs(ruleMoment(n, 2 * n) - exactMoment(2 * n)), 1e-8) << "n=" << n;
    }
}

TEST(GaussTables, PublishedFourPointValuesAndRuleLayout)
{
    EXPECT_NEAR(kGaussNodes[1], 0.339981043584856, 1e-15);
    EXPECT_NEAR(kGaussNodes[2], 0.861136311594053, 1e-15);
    EXPECT_NEAR(kGaussWeights[1], 0.652145154862546, 1e-15);
    EXPECT_NEAR(kGaussWeights[2], 0.347854845137454, 1e-15);
    EXPECT_EQ(gaussNextRuleEnd(2), 3);
    EXPECT_EQ(gaussNextRuleEnd(4), 6);
    EXPECT_EQ(gaussNextRuleEnd(8), 10);
    // The next rule's nodes follow the n-point rule's at once.
    EXPECT_EQ(gaussRuleOffset(4) + gaussNextRuleEnd(4), gaussRuleOffset(8) + 4);
    EXPECT_EQ(gaussRuleOffset(8) + gaussNextRuleEnd(8), gaussRuleOffset(12) + 6);
}

struct Counted {
    int calls = 0;
    int lastSpan = -99;
    std::vector<int> spans;
};

double septic(double t, void* user, int*)
{
    ++static_cast<Counted*>(user)->calls;
    return 3 * std::pow(t, 7) - t * t + 2;
}

TEST(IntegrateAdaptive, DegreeSevenAcceptedAtFirstAttempt)
{
    Counted c;
    auto r = makeGaussRequest(4, 1e-9, septic, &c, nullptr, 1e-8);
    const double v = integrateAdaptive(r, -0.5, 1.5);
    // 3/8 t^8 - t^3/3 + 2t over [-0.5, 1.5].
    auto F = [](double t) { return 3.0 / 8 * std::pow(t, 8) - t * t * t / 3 + 2 * t; };
    EXPECT_NEAR(v, F(1.5) - F(-0.5), 1e-12);
    EXPECT_EQ(c.calls, 4 + 8); // one trial: both rules once
    EXPECT_TRUE(r.complete);
}

double wiggle(double t, void*, int*) { return std::sin(10 * t) + 1.0; }

TEST(IntegrateAdaptive, HalvesUntilTheToleranceHolds)
{
    // One step over [0, 2] does not meet the tolerance (the pair disagrees there).
    auto r = makeGaussRequest(4, 1e-10, wiggle, nullptr, nullptr, 1e-8);
    const double v = integrateAdaptive(r, 0.0, 2.0);
    EXPECT_NEAR(v, 2.0 + (1 - std::cos(20.0)) / 10, 1e-9);
    EXPECT_TRUE(r.complete);
}

TEST(IntegrateAdaptive, ShortIntervalGivesZeroAndUnmeetableToleranceStops)
{
    auto r = makeGaussRequest(8, 1e-9, wiggle, nullptr, nullptr, 1e-8);
    EXPECT_EQ(integrateAdaptive(r, 1.0, 1.0 + 1e-8), 0.0);
    auto hard = makeGaussRequest(4, -1.0, wiggle, nullptr, nullptr, 1e-8);
    EXPECT_EQ(integrateAdaptive(hard, 0.0, 1.0), 0.0);
    EXPECT_FALSE(hard.complete);
}

double spanRecorder(double t, void* user, int* span)
{
    auto* c = static_cast<Counted*>(user);
    if (c->spans.empty() || c->spans.back() != *span) c->spans.push_back(*span);
    return t;
}

TEST(IntegrateBySpans, CutsAtKnotsAndHandsTheSpan)
{
    std::vector<double> knots = {0, 0, 1, 2, 4, 4};
    SpTknotVEC kv;
    kv.n = 3;
    kv.degree = 1;
    kv.knots = knots.data();
    Counted c;
    int span = -1;
    auto r = makeGaussRequest(2, 1e-12, spanRecorder, &c, &span, 1e-8);
    r.knots = &kv;
    EXPECT_NEAR(integrateBySpans(r, 0.5, 3.0), (9.0 - 0.25) / 2, 1e-13);
    EXPECT_EQ(c.spans, (std::vector<int>{1, 2, 3}));
}

} // namespace
