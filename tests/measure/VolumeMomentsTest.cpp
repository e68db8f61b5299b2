// The first and second moments of enclosed volumes: the exact flat-triangle sums against the
// degree-3 triangle rule of Strang and Fix, the split of a triangle at a foot, the Gauss rules the
// evaluators choose, the integrands of a twisted bilinear patch by hand, and closed bodies (cylinder, sphere, block with a hole) against their moments
// in closed form.
#include "measure/FaceMassProperties.h"
#include "measure/SpTtwodEVALobj.h"

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/TopologyHooks.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "tests/geometry/SurfaceFixtures.h"
#include "tests/tessellation/SolidBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

using namespace qvxtest;

namespace {

using Vec = std::array<double, 3>;

// The integral of f over the triangle by the degree-3 rule: -27/48 at the centroid, 25/48 at the
// three points (0.6, 0.2, 0.2) in barycentric coordinates, times the area.
template <class F>
double triangleRule(const Vec& A, const Vec& B, const Vec& C, F f)
{
    const auto at = [&](double a, double b, double c) {
        return f(Vec{a * A[0] + b * B[0] + c * C[0], a * A[1] + b * B[1] + c * C[1], a * A[2] + b * B[2] + c * C[2]});
    };
    const double sum = -27.0 / 48 * at(1.0 / 3, 1.0 / 3, 1.0 / 3) +
                       25.0 / 48 * (at(0.6, 0.2, 0.2) + at(0.2, 0.6, 0.2) + at(0.2, 0.2, 0.6));
    return sum;
}

Vec minus(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec crossOf(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

TEST(VolumeMoments, FlatTrianglesAreExact)
{
    const struct Case {
        const char* name;
        Vec A, B, C;
    } cases[] = {
        {"the unit right triangle at z = 1", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
        {"a slanted triangle", {0.3, -1.2, 2.0}, {2.5, 0.4, -0.7}, {-0.8, 1.9, 1.1}},
        // The foot from C onto AB falls beyond B: the split takes the next side.
        {"obtuse at B", {0, 0, 0}, {1, 0, 0.5}, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec a = minus(c.B, c.A), b = minus(c.C, c.A), N = crossOf(a, b);
        double centroid[4], inertia[7];
        SpTintegCENTROIDeval first(centroid);
        SpTintegINERTIAeval second(inertia);
        first.addTriangle(a.data(), b.data(), c.A.data());
        second.addTriangle(a.data(), b.data(), c.A.data());
        // Over the triangle, the integral of g n_c dA is N_c / 2 times the rule's mean of g.
        for (int k = 0; k < 3; ++k) {
            const double square = N[k] / 2 * triangleRule(c.A, c.B, c.C, [k](const Vec& p) { return p[k] * p[k]; });
            const double cube = N[k] / 2 * triangleRule(c.A, c.B, c.C, [k](const Vec& p) { return p[k] * p[k] * p[k]; });
            EXPECT_NEAR(centroid[k], square, 1e-12) << "axis " << k;
            EXPECT_NEAR(inertia[3 + k], square, 1e-12) << "axis " << k;
            EXPECT_NEAR(inertia[k], cube, 1e-12) << "axis " << k;
        }
        const double volumeTerm = 0.5 * (N[0] * c.A[0] + N[1] * c.A[1] + N[2] * c.A[2]);
        EXPECT_NEAR(centroid[3], volumeTerm, 1e-12);
        EXPECT_NEAR(inertia[6], volumeTerm, 1e-12);
    }
    // The unit right triangle at z = 1 by hand: z^2 n_z over it is 1/2, x and y terms 0.
    double sums[4];
    SpTintegCENTROIDeval unit(sums);
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, P[3] = {0, 0, 1};
    unit.addTriangle(a, b, P);
    EXPECT_DOUBLE_EQ(sums[2], 0.5);
    EXPECT_DOUBLE_EQ(sums[0], 0.0);
    EXPECT_DOUBLE_EQ(sums[3], 0.5);
    // A degenerate triangle adds nothing.
    const double along[3] = {2, 0, 0};
    unit.addTriangle(a, along, P);
    EXPECT_DOUBLE_EQ(sums[2], 0.5);
}

TEST(VolumeMoments, TrianglesSplitAtTheFoot)
{
    // P = 0, a = (4, 0, 0), b = (1, 3, 0): the foot of (1, 3, 0) on the first side at s = 1/4.
    double S[3], D[3], H[3], s = -1;
    const double P[3] = {0, 0, 0}, a[3] = {4, 0, 0}, b[3] = {1, 3, 0};
    ASSERT_TRUE(splitTriangleAtFoot(a, b, P, S, D, H, &s, 1e-10));
    EXPECT_DOUBLE_EQ(s, 0.25);
    EXPECT_DOUBLE_EQ(H[1], 3.0);
    EXPECT_DOUBLE_EQ(H[0], 0.0);
    // b = (6, 3, 0): the foot falls past the first side's end; the second side, from (4, 0, 0) to
    // (6, 3, 0), takes it (the foot of the origin at s = -8/13 is outside too), then the third.
    const double beyond[3] = {6, 3, 0};
    ASSERT_TRUE(splitTriangleAtFoot(a, beyond, P, S, D, H, &s, 1e-10));
    EXPECT_DOUBLE_EQ(S[0], 6.0);
    EXPECT_DOUBLE_EQ(D[0], -6.0);
    // Three points in one: no side to project on.
    const double none[3] = {0, 0, 0};
    EXPECT_FALSE(splitTriangleAtFoot(none, none, P, S, D, H, &s, 1e-10));
}

TEST(VolumeMoments, GaussRulesFollowTheSurfaceDegrees)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> bilinear(makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
    SpTrefHOLDER<SpTgeomBSPLsrf> bicubic(makeReferenceBicubic());
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(makeUnitSphere());
    double sums[7];
    const struct Case {
        const char* name;
        SpTgeomBSPLsrf* surface;
        int centroidU, centroidV, inertiaU, inertiaV;
    } cases[] = {
        {"bilinear plane", bilinear.get(), 2, 2, 4, 4},
        {"polynomial cubic by quadratic", bicubic.get(), 4, 4, 4, 4},
        {"rational quadratic sphere", sphere.get(), 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTintegCENTROIDeval first(c.surface, 1.0, false, sums);
        SpTintegINERTIAeval second(c.surface, 1.0, false, sums);
        EXPECT_EQ(first.uPoints, c.centroidU);
        EXPECT_EQ(first.vPoints, c.centroidV);
        EXPECT_EQ(second.uPoints, c.inertiaU);
        EXPECT_EQ(second.vPoints, c.inertiaV);
    }
}

TEST(VolumeMoments, IntegrandsOfATwistedBilinearPatch)
{
    // Corners (0,0,0), (2,0,0), (0,3,0), (2,3,1) over u in [1, 3], v in [0, 2]: with s = (u - 1) / 2
    // and t = v / 2 the patch is (2s, 3t, st), Su = (1, 0, t/2), Sv = (0, 3/2, s/2), so N = Su x Sv =
    // (-3t/4, -s/2, 3/2) and S . N = -3st/2 (by hand). Parameters beyond the range count as its end.
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(
        makeSurface(1, 1, {1, 1, 3, 3}, {0, 0, 2, 2}, {0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 3, 1}));
    const struct Case {
        double u, v;
    } cases[] = {{1, 0}, {2, 1}, {2.5, 0.5}, {3, 2}, {4, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        const double s = std::clamp((c.u - 1) / 2, 0.0, 1.0), t = std::clamp(c.v / 2, 0.0, 1.0);
        const Vec S{2 * s, 3 * t, s * t}, N{-0.75 * t, -0.5 * s, 1.5};
        double sums[7], out[7];
        SpTintegINERTIAeval inertia(patch.get(), 1.0, false, sums);
        inertia.integrand(c.u, c.v, out);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[k], S[k] * S[k] * S[k] * N[k], 1e-14) << "cube " << k;
            EXPECT_NEAR(out[3 + k], S[k] * S[k] * N[k], 1e-14) << "square " << k;
        }
        EXPECT_NEAR(out[6], -1.5 * s * t, 1e-14);
        SpTsrfAREAeval area(patch.get(), 1.0, sums);
        area.integrand(c.u, c.v, out);
        EXPECT_NEAR(out[0], std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]), 1e-14);
    }
}

TEST(VolumeMoments, ClosedBodiesGiveTheirMoments)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    connectMeasureHooks();
    SpTdbMODEL model;
    SpTtolerances tol;
    const double pi = M_PI, R = 1.5, h = 2.0, a = 4.0, r = 0.75;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    const double cylinder = pi * R * R * h, sphere = 4.0 / 3.0 * pi * R * R * R, block = a * a * h - pi * r * r * h;
    // Volume, the first moments and the second moments about the origin's axes.
    const struct Case {
        const char* name;
        SpTdbBODY* body;
        double V;
        Vec first, second;
    } cases[] = {
        {"cylinder", closedCylinder(model, R, h, tol), cylinder, {0, 0, cylinder * h / 2},
         {cylinder * R * R / 4, cylinder * R * R / 4, cylinder * h * h / 3}},
        {"sphere", oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol), sphere, {0, 0, 0},
         {sphere * R * R / 5, sphere * R * R / 5, sphere * R * R / 5}},
        {"block with a hole", blockWithHole(model, a, h, r, tol), block, {block * a / 2, block * a / 2, block * h / 2},
         {a * a * a * a * h / 3 - h * pi * (r * r * a * a / 4 + r * r * r * r / 4),
          a * a * a * a * h / 3 - h * pi * (r * r * a * a / 4 + r * r * r * r / 4), block * h * h / 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTrefHOLDER<SpTdbBODY> held(c.body);
        SpTworkPOOL pool(true);
        brepHooks.tessellateBodyFaces(*c.body, SpTdbBODY::largestExtent(c.body), pool);
        SpTdbSHELL* shell = c.body->shells.head->value;
        const double size = SpTdbBODY::largestExtent(c.body);
        // The shell adds into the sums.
        double centroid[4] = {}, inertia[7] = {};
        shell->integrate(nullptr, 4, tol.currentAccuracy() * std::pow(size, 3), centroid, &pool, tol);
        shell->integrate(nullptr, 7, tol.currentAccuracy() * std::pow(size, 4), inertia, &pool, tol);
        pool.close();
        brepHooks.clearBodyTessellation(*c.body);
        const double scale = c.V * size * size;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centroid[k], 2 * c.first[size_t(k)], 1e-6 * c.V * size) << "axis " << k;
            EXPECT_NEAR(inertia[3 + k], 2 * c.first[size_t(k)], 1e-6 * c.V * size) << "axis " << k;
            EXPECT_NEAR(inertia[k], 3 * c.second[size_t(k)], 1e-6 * scale) << "axis " << k;
        }
        EXPECT_NEAR(centroid[3], 3 * c.V, 1e-6 * c.V);
        EXPECT_NEAR(inertia[6], 3 * c.V, 1e-6 * c.V);
    }
}
