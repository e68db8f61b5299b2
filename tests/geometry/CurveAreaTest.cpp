// Signed area of curve chains against areas known in closed form.
#include "CurveFixtures.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveArea.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qvxtest;

namespace {

std::unique_ptr<SpTgeomBSPLcrv> line2d(double x0, double y0, double x1, double y1)
{
    const double a[3] = {x0, y0, 0}, b[3] = {x1, y1, 0};
    return std::unique_ptr<SpTgeomBSPLcrv>(makeLineBspline(a, b, 1, 2, false));
}

double areaOf(const std::vector<std::unique_ptr<SpTgeomBSPLcrv>>& curves)
{
    // The raw pointers are borrowed: the unique_ptrs in curves keep ownership and outlive the call
    // that reads the array.
    std::vector<SpTgeomBSPLcrv*> raw;
    for (const auto& c : curves) raw.push_back(c.get());
    return signedAreaOfCurves(raw.data(), static_cast<int>(raw.size()), 0.05);
}

TEST(CurveArea, UnitSquareBothWaysAndNoCurves)
{
    std::vector<std::unique_ptr<SpTgeomBSPLcrv>> ccw, cw;
    // The first corner is repeated as the fifth, so edge i runs from corner i to i + 1 with no
    // wrap-around.
    const double x[5] = {0, 1, 1, 0, 0}, y[5] = {0, 0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        ccw.push_back(line2d(x[i], y[i], x[i + 1], y[i + 1]));
        // Walks the same list backwards: i = 0 gives corner 4 to corner 3, that is (0, 0) to (0,
        // 1), which starts a clockwise loop and makes the area negative.
        cw.push_back(line2d(x[4 - i], y[4 - i], x[3 - i], y[3 - i]));
    }
    EXPECT_NEAR(areaOf(ccw), 1.0, 1e-12);
    EXPECT_NEAR(areaOf(cw), -1.0, 1e-12);
    EXPECT_EQ(signedAreaOfCurves(nullptr, 0, 0.05), 0.0);
}

TEST(CurveArea, AParabolicArcFarFromTheOriginClosedByItsChord)
{
    // y = 1 - x^2 over [-1, 1] shifted by (1e4, 1e4): the segment holds 4/3, run clockwise here.
    const double o = 1e4;
    std::vector<std::unique_ptr<SpTgeomBSPLcrv>> chain;
    // The middle control point sits at height 2 because the curve reaches only half of it: 0.25 *
    // 0 + 0.5 * 2 + 0.25 * 0 = 1.
    chain.emplace_back(makeCurve(2, {0, 0, 0, 1, 1, 1}, {o - 1, o, o, o + 2, o + 1, o}, false, true));
    chain.push_back(line2d(o + 1, o, o - 1, o));
    EXPECT_NEAR(areaOf(chain), -4.0 / 3.0, 1e-9);
}

} // namespace
