// The integrands' span-by-span power forms against the surface's own evaluation (the basis
// functions at each point): points and first derivatives of rational and polynomial surfaces of
// several spans, at span ends, within spans and at the ends of the range.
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

// Degree 3 by 2 over uneven spans with a double knot (a kink in u), a bump in the net; with
// weights, they vary both ways.
SpTgeomBSPLsrf* unevenSurface(bool rational)
{
    auto* s = new SpTgeomBSPLsrf(6, 3, 3, 2, rational ? 0 : 1, nullptr, 0, 0, 0);
    const double u[11] = {0, 0, 0, 0, 0.3, 1.1, 1.1, 2, 2, 2, 2}, v[7] = {-1, -1, -1, 0.25, 3, 3, 3};
    std::copy(u, u + 11, s->uKnots.knots);
    std::copy(v, v + 7, s->vKnots.knots);
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 3; ++j) {
            const double w = rational ? 1 + 0.4 * i - 0.15 * j + 0.1 * i * j : 1;
            const double p[3] = {1.5 * i + 0.2 * j * j, 2.0 * j - 0.3 * i, (i == 2 && j == 1) ? 5.0 : 0.7 * i - 0.4 * j};
            double* out = s->netPoint(i, j);
            for (int c = 0; c < 3; ++c) out[c] = p[c] * w;
            if (!s->nonRational) out[3] = w;
        }
    return s;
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
        // Every knot of each direction, the points a third of the way between them, and a little
        // beyond both ends of the range (brought back into it by both evaluations).
        std::vector<double> params[2];
        for (int d = 0; d < 2; ++d) {
            const SpTknotVEC& kv = s.knotVec(d);
            for (int i = kv.degree; i <= kv.n; ++i) {
                const double a = kv.knots[i], b = kv.knots[i + 1];
                for (double f : {0.0, 1.0 / 3, 2.0 / 3}) params[d].push_back(a + f * (b - a));
            }
            params[d].push_back(kv.rangeEnd());
            params[d].push_back(kv.rangeStart() - 0.01);
            params[d].push_back(kv.rangeEnd() + 0.01);
        }
        // Points and derivatives of these surfaces are at most some tens: an absolute bound.
        for (double u : params[0])
            for (double v : params[1]) {
                double mine[9], theirs[9];
                patches->evaluate(u, v, mine);
                s.evalDerivs(u, v, 1, theirs, nullptr, false);
                for (int k = 0; k < 9; ++k)
                    ASSERT_NEAR(mine[k], theirs[k], 1e-11 * std::max(1.0, std::fabs(theirs[k])))
                        << "slot " << k << " at (" << u << ", " << v << ")";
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
}
