// The control row farthest from an axis, and the radius limit of surfaces of revolution built on it.
#include "geometry/SweptSurfaces.h"

#include "SurfaceFixtures.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLsrf>;

// Bilinear in u, two spans in v: a 2 x 3 net (u fastest) with the given points.
Holder net2x3(const std::vector<double>& xyz)
{
    return Holder(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 2, 2}, xyz));
}

TEST(SweptSurfaces, FarthestRowFromAxis)
{
    // First points of the v rows (u index 0): (3, 0, 0), (0, 5, 1), (-3, 4, 2); of the u rows
    // (v index 0): (3, 0, 0) and (0, 0, 9), the latter on the z axis.
    const std::vector<double> xyz = {3, 0, 0, 0, 0, 9, 0, 5, 1, 1, 1, 1, -3, 4, 2, 2, 2, 2};
    const std::vector<double> onAxis = {0, 0, 0, 7, 7, 7, 0, 0, 1, 7, 7, 7, 0, 0, 2, 7, 7, 7};
    const double origin[3] = {0, 0, 0}, shifted[3] = {1, 1, 0}, z[3] = {0, 0, 1};
    struct Case {
        const std::vector<double>& net;
        int d;
        const double* point;
        int row;
        double distance;
    } cases[] = {
        {xyz, 0, origin, 2, 5.0},  // rows 1 and 2 both lie 5 away: the higher index wins
        {xyz, 1, origin, 0, 3.0},
        {xyz, 0, shifted, 2, 5.0}, // sqrt(5), sqrt(17) and 5 from the axis through (1, 1)
        {onAxis, 0, origin, -1, 0.0},
        {xyz, 2, origin, -1, 0.0}, // no such direction
    };
    for (const Case& c : cases) {
        Holder s = net2x3(c.net);
        double distance = -1.0;
        EXPECT_EQ(farthestRowFromAxis(*s, c.d, c.point, z, &distance), c.row);
        EXPECT_DOUBLE_EQ(distance, c.distance);
    }
}

TEST(SweptSurfaces, RevolutionRadiusLimitIsStrict)
{
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    SpTrevolveSRF form(origin, z, 0);
    for (double r : {50000.0, 50000.5}) {
        Holder s = net2x3({0, r, 0, 1, 1, 1, 30000, 0, 1, 1, 1, 1, 0, 0, 2, 1, 1, 1});
        EXPECT_EQ(form.exceedsRadiusLimit(*s), r > 50000.0);
    }
}

} // namespace
