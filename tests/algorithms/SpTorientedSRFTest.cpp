// The nearest point of an oriented surface: foot, normal turned by the flag, signed distance.
#include "algorithms/SpTorientedSRF.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cfloat>

TEST(SpTorientedSRF, ProjectsWithTheNormalAndDistanceOfItsSide)
{
    // The patch lies in z = 0 with u along x and v along y, so the foot of P = (0.5, 1.5, 3) has
    // parameters (0.5, 1.5).
    const double O[3] = {0, 0, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> plane(makePlanePatch(O, 2.0, U, 2.0, V));
    const double P[3] = {0.5, 1.5, 3.0};
    for (int reversed : {0, 1}) {
        SpTorientedSRF s{plane.get(), reversed};
        // One start far outside the patch and one inside it; both must lead to the same foot.
        const double starts[2][2] = {{DBL_MAX, DBL_MAX}, {1.0, 1.0}};
        for (const auto& start : starts) {
            double uv[2], foot[3], n[3], d = 0.0;
            ASSERT_TRUE(s.projectPoint(P, uv, foot, n, &d, toleranceSettings, 2.0, start));
            EXPECT_NEAR(uv[0], 0.5, 1e-9);
            EXPECT_NEAR(uv[1], 1.5, 1e-9);
            EXPECT_NEAR(foot[2], 0.0, 1e-12);
            EXPECT_NEAR(n[2], reversed ? -1.0 : 1.0, 1e-12);
            // Normal and distance change sign together, so foot + d * n gives P either way: 3 * 1
            // = -3 * -1 = 3.
            EXPECT_NEAR(d, reversed ? -3.0 : 3.0, 1e-9);
        }
    }
    // Without a surface the projection reports failure.
    SpTorientedSRF none{};
    double uv[2], foot[3], n[3], d = 0.0;
    EXPECT_FALSE(none.projectPoint(P, uv, foot, n, &d, toleranceSettings, 2.0, nullptr));
}
