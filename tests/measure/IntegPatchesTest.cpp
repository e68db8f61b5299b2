// The integrands' span-by-span power forms and net rows against the surface's own evaluation (the
// basis functions at each point): points and first derivatives of rational and polynomial surfaces
// of several spans, at span ends, within spans and at the ends of the range.
#include "measure/SpTintegPATCHES.h"

#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "support/RoundSurfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A surface over the given knots (degrees from their counts), a bump in the net; with weights,
// scaled by slope, they vary both ways.
SpTgeomBSPLsrf* bumpySurface(int nU, int nV, const std::vector<double>& u, const std::vector<double>& v, bool rational,
                             double slope)
{
    const int pU = int(u.size()) - nU - 2, pV = int(v.size()) - nV - 2;
    auto* s = new SpTgeomBSPLsrf(nU, nV, pU, pV, rational ? 0 : 1, nullptr, 0, 0, 0);
    std::copy(u.begin(), u.end(), s->uKnots.knots);
    std::copy(v.begin(), v.end(), s->vKnots.knots);
    for (int i = 0; i <= nU; ++i)
        for (int j = 0; j <= nV; ++j) {
            const double w = rational ? 1 + slope * (0.4 * i - 0.15 * j + 0.1 * i * j) : 1;
            const double p[3] = {1.5 * i + 0.2 * j * j, 2.0 * j - 0.3 * i, (i == 2 && j == 1) ? 5.0 : 0.7 * i - 0.4 * j};
            double* out = s->netPoint(i, j);
            for (int c = 0; c < 3; ++c) out[c] = p[c] * w;
            if (!s->nonRational) out[3] = w;
        }
    return s;
}

// Degree 3 by 2 over uneven spans with a double knot (a kink in u).
SpTgeomBSPLsrf* unevenSurface(bool rational)
{
    return bumpySurface(6, 3, {0, 0, 0, 0, 0.3, 1.1, 1.1, 2, 2, 2, 2}, {-1, -1, -1, 0.25, 3, 3, 3}, rational, 1.0);
}

// Degree 6 by 5 (as linkrods' faces, above the power forms' cubics) over uneven spans with a
// double knot in v.
SpTgeomBSPLsrf* highSurface(bool rational)
{
    return bumpySurface(8, 7, {0, 0, 0, 0, 0, 0, 0, 0.4, 1.3, 2, 2, 2, 2, 2, 2, 2},
                        {1, 1, 1, 1, 1, 1, 1.5, 1.5, 4, 4, 4, 4, 4, 4}, rational, 0.5);
}

// Every knot of each direction, the points a third of the way between them, and a little beyond
// both ends of the range (brought back into it by both evaluations).
std::vector<double> parametersOf(const SpTknotVEC& kv)
{
    std::vector<double> params;
    for (int i = kv.degree; i <= kv.n; ++i) {
        const double a = kv.knots[i], b = kv.knots[i + 1];
        for (double f : {0.0, 1.0 / 3, 2.0 / 3}) params.push_back(a + f * (b - a));
    }
    params.push_back(kv.rangeEnd());
    params.push_back(kv.rangeStart() - 0.01);
    params.push_back(kv.rangeEnd() + 0.01);
    return params;
}

// S, Su, Sv against the surface's own evaluation at (u, v), each slot within bound times its size
// (at least 1: points and derivatives of these surfaces are at most some tens).
::testing::AssertionResult asTheSurfaceGives(const double* mine, SpTgeomBSPLsrf& s, double u, double v, double bound)
{
    double theirs[9];
    s.evalDerivs(u, v, 1, theirs, nullptr, false);
    for (int k = 0; k < 9; ++k)
        if (!(std::fabs(mine[k] - theirs[k]) <= bound * std::max(1.0, std::fabs(theirs[k]))))
            return ::testing::AssertionFailure() << "slot " << k << " at (" << u << ", " << v << "): " << mine[k]
                                                 << " against " << theirs[k];
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(IntegPatches, PointsAndDerivativesAsTheSurfaceGivesThem)
{
    const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
    const struct {
        const char* name;
        SpTgeomBSPLsrf* surface;
    } cases[] = {
        {"cylinder", round.cylinder},
        {"sphere", round.sphere},
        {"torus", round.torus},
        {"uneven polynomial", unevenSurface(false)},
        {"uneven rational", unevenSurface(true)},
    };
    std::vector<SpTrefHOLDER<SpTgeomBSPLsrf>> held;
    for (const auto& c : cases) held.emplace_back(c.surface);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpTgeomBSPLsrf& s = *c.surface;
        const auto patches = SpTintegPATCHES::make(s);
        ASSERT_TRUE(patches);
        const std::vector<double> params[2] = {parametersOf(s.knotVec(0)), parametersOf(s.knotVec(1))};
        for (double u : params[0])
            for (double v : params[1]) {
                double mine[9];
                patches->evaluate(u, v, mine);
                ASSERT_TRUE(asTheSurfaceGives(mine, s, u, v, 1e-11));
            }
    }
}

// Degrees above cubic gain nothing from a span form: none is made for them.
TEST(IntegPatches, OnlyPlainSurfacesOfLowDegree)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> quartic(new SpTgeomBSPLsrf(4, 1, 4, 1, 1, nullptr, 0, 0, 0));
    const double u[10] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, v[4] = {0, 0, 1, 1};
    std::copy(u, u + 10, quartic->uKnots.knots);
    std::copy(v, v + 4, quartic->vKnots.knots);
    EXPECT_FALSE(SpTintegPATCHES::make(*quartic));
    SpTrefHOLDER<SpTgeomBSPLsrf> cubic(unevenSurface(false));
    EXPECT_TRUE(SpTintegPATCHES::make(*cubic));
    // The net rows serve any plain surface whose knots ascend.
    EXPECT_TRUE(SpTintegROWS::make(*quartic));
}

TEST(IntegPatches, NetRowsGiveWhatTheSurfaceGivesInEitherOrder)
{
    // The rows kept for one v serve the points that follow at that v; a point at another v (or in
    // another span) makes them again: runs along u and along v both agree with the surface.
    for (bool rational : {false, true}) {
        SCOPED_TRACE(rational ? "rational" : "polynomial");
        SpTrefHOLDER<SpTgeomBSPLsrf> held(highSurface(rational));
        SpTgeomBSPLsrf& s = *held;
        const auto rows = SpTintegROWS::make(s);
        ASSERT_TRUE(rows);
        const std::vector<double> params[2] = {parametersOf(s.knotVec(0)), parametersOf(s.knotVec(1))};
        for (bool alongU : {true, false})
            for (double a : params[alongU ? 1 : 0])
                for (double b : params[alongU ? 0 : 1]) {
                    const double u = alongU ? b : a, v = alongU ? a : b;
                    double mine[9];
                    rows->evaluate(u, v, mine);
                    ASSERT_TRUE(asTheSurfaceGives(mine, s, u, v, 1e-12));
                }
    }
}
