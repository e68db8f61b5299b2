// Tangent-plane steps: the step of each crease or seam case is checked by a finite difference of
// the surface along it, on the side the step leaves by; the plain formulas against hand values.
#include "algorithms/TangentPlaneSteps.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/CurveFixtures.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using qvxtest::makeCurve;
using qvxtest::makeSurface;

namespace {

// A roof folded along u = 1: (u, v) -> (u, v, 1 - |u - 1|).
SpTgeomBSPLsrf* makeRoof()
{
    return makeSurface(1, 1, {0, 0, 1, 2, 2}, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 1, 2, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 0});
}

// A pyramid over [0, 2]^2 with its apex (1, 1, 1): creases at u = 1 and v = 1.
SpTgeomBSPLsrf* makePyramid()
{
    std::vector<double> xyz;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) xyz.insert(xyz.end(), {double(i), double(j), i == 1 && j == 1 ? 1.0 : 0.0});
    return makeSurface(1, 1, {0, 0, 1, 2, 2}, {0, 0, 1, 2, 2}, xyz);
}

// A square tube along z, closed in v; its seam v = 0 = 4 is the corner (1, -1).
SpTgeomBSPLsrf* makeSquareTube()
{
    const double square[5][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    std::vector<double> xyz;
    for (const auto& p : square)
        for (int z = 0; z < 2; ++z) xyz.insert(xyz.end(), {p[0], p[1], double(z)});
    return makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 2, 3, 4, 4}, xyz);
}

} // namespace

TEST(TangentPlaneSteps, CreasesAndSeamsAgainstFiniteDifferences)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> roof(makeRoof()), pyramid(makePyramid()), tube(makeSquareTube());
    struct Case {
        SpTgeomBSPLsrf* surface;
        double uv[2];
        double d[3];
        int seam;
        int code;
    } cases[] = {
        {roof.get(), {1, 0.5}, {-1, 0, -1}, kSeamNone, kSideLowerU}, // down the left slope
        {roof.get(), {1, 0.5}, {1, 0, -1}, kSeamNone, kSideUpper},
        {roof.get(), {1, 0.5}, {-1, 1, -1}, kSeamNone, kSideLowerU},
        {roof.get(), {0.5, 0.5}, {1, 0, 1}, kSeamNone, kSideUpper},  // no crease: one evaluation
        {pyramid.get(), {1, 1}, {-1, -1, -2}, kSeamNone, kSideLowerBoth},
        {pyramid.get(), {1, 1}, {1, -1, -2}, kSeamNone, kSideLowerV},
        {pyramid.get(), {1, 1}, {-1, 1, -2}, kSeamNone, kSideLowerU},
        {pyramid.get(), {1, 1}, {1, 1, -2}, kSeamNone, kSideUpper},
        // On the seam the start and the end of v compete: back along the last side, or on along the first.
        {tube.get(), {0.5, 0}, {-1, 0, 0}, kSeamV, kSideLowerV},
        {tube.get(), {0.5, 4}, {0, 1, 0.5}, kSeamV, kSideUpper},
    };
    const double h = 1e-7;
    for (const Case& c : cases) {
        double step[2] = {0, 0};
        EXPECT_EQ(paramDirectionAtPoint(*c.surface, c.uv, c.d, step, toleranceSettings, c.seam), c.code)
            << c.d[0] << " " << c.d[1] << " " << c.d[2];
        // The step's end a little way off lies along d, measured on the surface itself. On the
        // seam a step to lower v runs from the end of the range.
        double from[2] = {c.uv[0], c.uv[1]};
        if (c.seam == kSeamV) from[1] = step[1] < 0 ? c.surface->rangeEnd(1) : c.surface->rangeStart(1);
        double P[3], Q[3];
        c.surface->evalDerivs(from[0], from[1], 0, P, nullptr, false);
        c.surface->evalDerivs(from[0] + h * step[0], from[1] + h * step[1], 0, Q, nullptr, false);
        const double len = std::sqrt(c.d[0] * c.d[0] + c.d[1] * c.d[1] + c.d[2] * c.d[2]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR((Q[k] - P[k]) / h, c.d[k] / len, 1e-6) << k;
    }
}

TEST(TangentPlaneSteps, TangentCoefficientsAndSideCodes)
{
    struct Case {
        double Su[3], Sv[3], p[3];
        int result;
        double du, dv;
    } cases[] = {
        {{1, 0, 0}, {1, 1, 0}, {2, 3, 5}, 1, -1, 3},     // projection (2, 3, 0) = -Su + 3 Sv
        {{2, 0, 0}, {0, 0, 0}, {1, 1, 0}, 1, 1, 0},      // collapsed edge: along Su
        {{2, 0, 0}, {0, 0, 0}, {-1, 1, 0}, 1, -1, 0},
        {{0, 0, 0}, {0, 3, 0}, {0, 1, 1}, 1, 0, 1},
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 1, -1, 0},     // both vanish: the collapsed-Sv rule answers
        {{1, 0, 0}, {2, 0, 0}, {1, 1, 1}, 8, 7, 7},      // parallel tangents of full length
    };
    for (const Case& c : cases) {
        double derivs[9] = {0, 0, 0, c.Su[0], c.Su[1], c.Su[2], c.Sv[0], c.Sv[1], c.Sv[2]};
        double step[2] = {7, 7};
        EXPECT_EQ(tangentCoefficients(derivs, c.p, step, 1e-9), c.result);
        EXPECT_NEAR(step[0], c.du, 1e-14);
        EXPECT_NEAR(step[1], c.dv, 1e-14);
    }

    struct Code {
        bool cu, cv;
        double du, dv;
        int code;
    } codes[] = {
        {false, false, -1, -1, 1}, {true, false, -1, 5, 2}, {true, false, 0, -1, 1}, {false, true, -1, -1, 4},
        {true, true, 1, 1, 1},     {true, true, 1, -1, 4},  {true, true, -1, 1, 2},  {true, true, -1, -1, 3},
    };
    for (const Code& c : codes) {
        const double step[2] = {c.du, c.dv};
        EXPECT_EQ(sideCode(c.cu, c.cv, step), c.code);
    }
}

TEST(TangentPlaneSteps, StepAlongParameterDirection)
{
    const double q[3] = {1, 2, 0}, Su[3] = {1, 0, 0}, Sv[3] = {0, 2, 0}, zero[3] = {0, 0, 0};
    struct Case {
        const double* Su;
        const double* Sv;
        double ab[2];
        bool defined;
        double du, dv;
    } cases[] = {
        {Su, Sv, {1, 1}, true, -1, -1},                       // D = (1, 2, 0) = q: s = -1
        {Su, Sv, {1, 2}, true, -4.5 / 4.25 * 0.5, -4.5 / 4.25}, // D = (0.5, 2, 0)
        {Su, Sv, {0, 0}, false, 0, 0},                        // no pivot: refused before dividing
        {zero, zero, {1, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        double step[2] = {9, 9};
        EXPECT_EQ(paramStepAlongDirection(q, c.ab, c.Su, c.Sv, step), c.defined);
        EXPECT_NEAR(step[0], c.du, 1e-14);
        EXPECT_NEAR(step[1], c.dv, 1e-14);
    }
}

TEST(TangentPlaneSteps, ParamAtCoordinate)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeCurve(1, {0, 0, 1, 1}, {0, 0, 1, 1}, false, true));
    // u(t) = t, v(t) = 2 t (1 - t).
    SpTrefHOLDER<SpTgeomBSPLcrv> arch(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0.5, 1, 1, 0}, false, true));
    struct Case {
        SpTgeomBSPLcrv* curve;
        double value;
        int selector;
        double start, a, b;
        int result;
        double t;
    } cases[] = {
        {line.get(), 0.25, 1, 0.5, 0, 1, 1, 0.25},
        {arch.get(), 0.375, 0, 0.1, 0, 0.5, 1, 0.25},
        {arch.get(), 0.375, 0, 0.9, 0.5, 1, 1, 0.75},
        {arch.get(), 0.375, 0, 0.5, 3, 4, 8, 0.5}, // no piece over [3, 4]
    };
    for (const Case& c : cases) {
        double t = c.start, point[3] = {0, 0, 0}, distance = -1;
        EXPECT_EQ(paramAtCoordinate(*c.curve, c.value, c.selector, &t, c.a, c.b, point, &distance, toleranceSettings),
                  c.result);
        EXPECT_NEAR(t, c.t, 1e-8);
        if (c.result != 1) continue;
        EXPECT_NEAR(point[0], c.t, 1e-8); // u(t) = t on both curves
        EXPECT_NEAR(point[c.selector == 0 ? 1 : 0], c.value, 1e-8);
        EXPECT_NEAR(distance, 0.0, 1e-8);
    }
}
