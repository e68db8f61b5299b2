// Where the view ray meets a tessellation segment or triangle, worked by hand: crossing and skew
// segments, a segment seen end-on, hits inside, just outside and far outside a triangle, a
// degenerate triangle and a ray along the triangle's plane.
#include "display/pick/PickPoints.h"
#include "display/pick/SelectionHitBuffer.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Vec = std::array<double, 3>;

// Identity matrices: a point's window depth is (z + 1) / 2, so smaller z is nearer.
PickMatrices identityMatrices()
{
    PickMatrices m;
    for (int i = 0; i < 4; ++i) m.modelView[i * 5] = m.projection[i * 5] = 1;
    return m;
}

void expectVec(const double* got, const Vec& want)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(PickPoints, RayAndSegment)
{
    const PickMatrices m = identityMatrices();
    const Vec down{0, 0, -1};
    const struct Case {
        const char* name;
        Vec a, b, rayPoint, rayDirection;
        double t;
        Vec point;
    } cases[] = {
        // Closest points (1, 0, 0) on the segment and (1, 1, 0) on the ray.
        {"crossing above the middle", {0, 0, 0}, {2, 0, 0}, {1, 1, 5}, down, 0.5, {1, 0.5, 0}},
        // Past the end: t is not clamped; (3, 0, 0) and (3, 0, 1).
        {"skew beyond the end", {0, 0, 0}, {2, 0, 0}, {3, 0, 1}, {0, 1, 0}, 1.5, {3, 0, 0.5}},
        {"end-on, the start nearer", {0, 0, 1}, {0, 0, 3}, {0, 0, 10}, down, 0, {0, 0, 1}},
        {"end-on, the end nearer", {0, 0, 3}, {0, 0, 1}, {0, 0, 10}, down, 1, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double t = -7, point[3];
        closestPointRaySegment(c.a.data(), c.b.data(), c.rayPoint.data(), c.rayDirection.data(), m, t, point);
        EXPECT_NEAR(t, c.t, 1e-12);
        expectVec(point, c.point);
    }
}

TEST(PickPoints, RayAndTriangle)
{
    const PickMatrices m = identityMatrices();
    const Vec down{0, 0, -1};
    const Vec a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
    const struct Case {
        const char* name;
        Vec a, b, c, rayPoint, rayDirection;
        Vec weights, point;
    } cases[] = {
        // On the plane z = 0 the weights of B and C are x / 2 and y / 2.
        {"inside", a, b, c, {0.5, 0.5, 5}, down, {0.5, 0.25, 0.25}, {0.5, 0.5, 0}},
        {"just outside: B's weight -0.3", a, b, c, {-0.6, 0.5, 5}, down, {1.05, -0.3, 0.25}, {-0.6, 0.5, 0}},
        // B's weight -0.5: along the longest side B-C, s = ((-3, 0.5) . (-2, 2)) / 8 = 0.875.
        {"far outside", a, b, c, {-1, 0.5, 5}, down, {0, 0.125, 0.875}, {-1, 0.5, 0}},
        // The longest side A-C: t 0.75, the middle of (1.5, 0, 0) and (1.5, 1, 0).
        {"degenerate", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.5, 1, 5}, down, {0.25, 0, 0.75}, {1.5, 0.5, 0}},
        // Along the plane x = 0 with A nearest: side B-C, met at t 0.5.
        {"along the plane", {0, 0, 0}, {0, 2, 1}, {0, 0, 2}, {0, 1, 5}, down, {0, 0.5, 0.5}, {0, 1, 1.5}},
        // B nearest: side A-C, which lies along the ray: its nearer end A.
        {"along the plane, B nearest", {0, 0, 0}, {0, 2, -1}, {0, 0, 2}, {0, 0, 5}, down, {1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double weights[3], point[3];
        closestPointRayTriangle(k.a.data(), k.b.data(), k.c.data(), m, k.rayPoint.data(), k.rayDirection.data(),
                                weights, point);
        expectVec(weights, k.weights);
        expectVec(point, k.point);
    }
}

} // namespace
