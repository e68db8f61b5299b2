// Surface projection steps: clipping and boundary walks against hand-computed points, the choice
// among candidate steps on a parabolic cylinder whose closest points are known in closed form, and
// a closest-point iteration assembled from the steps that must reach the analytic foot points of a
// sphere, a cylinder and a torus.
#include "algorithms/SurfaceProjectionSteps.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using qvxtest::makeSurface;

namespace {

// (u, v) -> (u, v, 0) over [0, 1]^2.
SpTgeomBSPLsrf* makeUnitSquare()
{
    return makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
}

// (u, v) -> (u, v, u^2) over [-3, 3] x [-1, 1]: its closest-point condition in u is an exact cubic.
SpTgeomBSPLsrf* makeParabolicCylinder()
{
    // Quadratic Bezier in u: control z of u^2 over [-3, 3] is 9, -9, 9.
    return makeSurface(2, 1, {-3, -3, -3, 3, 3, 3}, {-1, -1, 1, 1},
                       {-3, -1, 9, 0, -1, -9, 3, -1, 9, -3, 1, 9, 0, 1, -9, 3, 1, 9});
}

// Torus about z: tube radius 1 around the circle of radius 3.
SpTgeomBSPLsrf* makeTorus()
{
    const double h = std::sqrt(0.5);
    const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
    std::vector<double> rz, w;
    for (int i = 0; i < 9; ++i) {
        rz.insert(rz.end(), {3 + cx[i], cy[i]});
        w.push_back(i % 2 ? h : 1.0);
    }
    return qvxtest::makeRevolution(2, qvxtest::circleKnots(), rz, w, kSrfTorus);
}

SpTprojSTEPrec recordFor(SpTgeomBSPLsrf& s, const double* uv, const double* target)
{
    SpTprojSTEPrec rec;
    rec.surface = &s;
    for (int k = 0; k < 2; ++k) {
        rec.uv[k] = uv[k];
        rec.lower[k] = s.rangeStart(k);
        rec.upper[k] = s.rangeEnd(k);
        rec.margins[k] = 1e-12 * (rec.upper[k] - rec.lower[k]);
        rec.stepBounds[k] = rec.upper[k] - rec.lower[k];
    }
    for (int i = 0; i < 3; ++i) rec.target[i] = target[i];
    rec.distanceTolerance = 1e-24;
    s.evalDerivs(uv[0], uv[1], 2, rec.derivs, nullptr, false);
    return rec;
}

void residual(const SpTprojSTEPrec& rec, double* p)
{
    for (int i = 0; i < 3; ++i) p[i] = rec.derivs[i] - rec.target[i];
}

// Closest-point iteration from uv: a pole step where Su vanishes (hint: towards the target), then
// distance steps until they stop moving. Returns the foot point.
bool iterate(SpTgeomBSPLsrf& s, double* uv, const double* target, double* foot)
{
    for (int it = 0; it < 60; ++it) {
        SpTprojSTEPrec rec = recordFor(s, uv, target);
        double p[3];
        residual(rec, p);
        int flags[2] = {kStepInside, kStepInside};
        if (vectorLength(rec.derivs + 3, 3) < 1e-9) {
            const double hint[3] = {-p[0], -p[1], -p[2]};
            rec.hint = hint;
            flags[1] = uv[1] <= rec.lower[1] ? kStepAtLower : kStepAtUpper;
            if (degenerateDirectionStep(1, rec.lower, rec.upper, rec, flags, uv, toleranceSettings) != 1) return false;
            rec = recordFor(s, uv, target);
            residual(rec, p);
        }
        double next[2];
        if (closestPointStep(p, rec.lower, rec.upper, rec, true, next, flags, nullptr, toleranceSettings) != 1)
            return false;
        const double moved = std::fabs(next[0] - uv[0]) + std::fabs(next[1] - uv[1]);
        uv[0] = next[0];
        uv[1] = next[1];
        if (moved < 1e-13) break;
    }
    s.evalDerivs(uv[0], uv[1], 0, foot, nullptr, false);
    return true;
}

} // namespace

TEST(SurfaceProjectionSteps, ClippingToTheBox)
{
    struct Span {
        double t, step;
        double out;
        int flag;
    } spans[] = {{0.5, 0.2, 0.7, -1}, {0.5, 0.8, 1, 1}, {0.5, -0.9, 0, 0}, {0.5, 0.5, 1, 1}};
    for (const Span& c : spans) {
        double out = -9;
        int flag = -9;
        clipStepToSpan(c.t, c.step, 0, 1, &out, &flag);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(flag, c.flag);
    }

    const double upper[2] = {1, 1}, lower[2] = {0, 0}, margins[2] = {1e-9, 1e-9};
    struct Case {
        double from[2], step[2];
        double out[2];
        int flags[2];
    } cases[] = {
        {{0.5, 0.5}, {1, 0.4}, {1, 0.7}, {1, -1}},      // out through u max: v step halved with it
        {{0.5, 0.5}, {1, 2}, {0.75, 1}, {-1, 1}},       // v max is met first on the step line
        {{0.5, 0.5}, {-1, 0.2}, {0, 0.6}, {0, -1}},
        {{0.5, 0.5}, {0.1, -0.2}, {0.6, 0.3}, {-1, -1}},
        {{1, 0.5}, {0.5, 0.3}, {1, 0.8}, {1, -1}},      // already on u max: v keeps its whole step
    };
    for (const Case& c : cases) {
        double out[2];
        int flags[2];
        clipParameterStep(c.from, c.step, upper, lower, margins, out, flags);
        EXPECT_NEAR(out[0], c.out[0], 1e-15);
        EXPECT_NEAR(out[1], c.out[1], 1e-15);
        EXPECT_EQ(flags[0], c.flags[0]);
        EXPECT_EQ(flags[1], c.flags[1]);
    }
}

TEST(SurfaceProjectionSteps, WalkAlongTheBoundary)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> square(makeUnitSquare());
    const double upper[2] = {1, 1}, lower[2] = {0, 0}, margins[2] = {1e-9, 1e-9};
    // Target (1.5, 0.8, 0): its foot on the edge u = 1 is v = 0.8.
    const double target[3] = {1.5, 0.8, 0};
    struct Case {
        double from[2];
        double out[2];
    } cases[] = {
        {{0.5, 0.5}, {1, 0.5}}, // from inside: stops where the step line meets u max
        {{1, 0.5}, {1, 0.8}},   // from the bound: walks along it to the foot
    };
    for (const Case& c : cases) {
        double S[3], p[3], out[2], second[2];
        int flags[2];
        square->evalDerivs(c.from[0], c.from[1], 0, S, nullptr, false);
        for (int i = 0; i < 3; ++i) p[i] = S[i] - target[i];
        const double step[2] = {1, 0};
        EXPECT_EQ(clipStepAlongBoundary(c.from, step, upper, lower, margins, out, flags, p, *square, second,
                                        toleranceSettings),
                  0);
        EXPECT_NEAR(out[0], c.out[0], 1e-14);
        EXPECT_NEAR(out[1], c.out[1], 1e-14);
        EXPECT_EQ(flags[0], 1);
        EXPECT_EQ(flags[1], -1);
    }

    // 0.5 (r.n) t^2 + (q.n) t + p.n by hand: t^2 + t - 0.75 = 0 gives -1.5 and 0.5; with q short, t^2 = 0.75.
    const double up[2] = {4, 4}, low[2] = {0, 0};
    struct Roots {
        double q[3], r[3];
        int count;
        double values[2];
        int flags[2];
    } roots[] = {
        {{1, 0, 0}, {2, 0, 0}, 2, {0, 1.5}, {0, -1}}, // 1 - 1.5 clamps to the range start
        {{0, 0, 0}, {2, 0, 0}, 2, {1 - std::sqrt(0.75), 1 + std::sqrt(0.75)}, {-1, -1}},
        {{0, 0, 0}, {0, 0, 0}, 0, {0, 0}, {0, 0}},
    };
    const double p[3] = {-0.75, 0, 0};
    for (const Roots& c : roots) {
        double values[2];
        int flags[2];
        const int n = boundaryStepRoots(p, c.q, c.r, 1, 1.0, up, low, values, flags, toleranceSettings);
        ASSERT_EQ(n, c.count);
        for (int i = 0; i < n; ++i) {
            // Order as the quadratic solver gives it: compare as a set of two.
            const int j = std::fabs(values[i] - c.values[0]) < 1e-12 ? 0 : 1;
            EXPECT_NEAR(values[i], c.values[j], 1e-12);
            EXPECT_EQ(flags[i], c.flags[j]);
        }
    }
}

TEST(SurfaceProjectionSteps, CandidateChoice)
{
    // Target (0, 0, 2.5) over (u, v, u^2): minima at u = +-sqrt(2) (squared distance 2.25), a
    // maximum at 0. At u0 = sqrt(2/3) the Newton matrix is singular, so the conic and cubic models
    // come in; the cubic one is exact and lands on the nearer minimum.
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeParabolicCylinder());
    const double target[3] = {0, 0, 2.5};
    const double u0 = std::sqrt(2.0 / 3.0), gaussNewton = 1.4103122761478906;
    struct Case {
        double u;
        double band;
        double expected;
    } cases[] = {
        {u0, 1e-12, std::sqrt(2.0)},
        {-u0, 1e-12, -std::sqrt(2.0)},   // same distance at +sqrt(2): the nearer parameters win
        {u0, 1e-2, gaussNewton},         // within the band the Gauss-Newton step moves least
    };
    for (const Case& c : cases) {
        const double uv[2] = {c.u, 0};
        SpTprojSTEPrec rec = recordFor(*s, uv, target);
        rec.distanceTolerance = c.band;
        double p[3], out[2];
        int flags[2];
        residual(rec, p);
        ASSERT_EQ(closestPointStep(p, rec.lower, rec.upper, rec, true, out, flags, nullptr, toleranceSettings), 1);
        EXPECT_NEAR(out[0], c.expected, 1e-10) << c.u << " " << c.band;
        EXPECT_NEAR(out[1], 0.0, 1e-12);
        EXPECT_EQ(flags[0], -1);
    }

    // Frozen parameters: the free one solves the two equations together.
    const bool uFrozen[2] = {true, false}, vFrozen[2] = {false, true};
    const double e1[3] = {1, 2, -4}, e2[3] = {3, 1, -1}, e3[3] = {-1, 2, 0};
    double step[2];
    solveWithFrozenParameter(uFrozen, e1, e2, step);
    EXPECT_DOUBLE_EQ(step[0], 0.0);
    EXPECT_DOUBLE_EQ(step[1], 5.0 / 3.0); // -(c1 + c2) / (b1 + b2)
    solveWithFrozenParameter(vFrozen, e1, e3, step);
    EXPECT_DOUBLE_EQ(step[0], 2.0); // slopes of opposite sign: -(c1 - c2) / (a1 - a2)
    EXPECT_DOUBLE_EQ(step[1], 0.0);
}

TEST(SurfaceProjectionSteps, PiercingStepsAndFlatPatches)
{
    // The line through (0.3, 0.6, 5) along z pierces the square at (0.3, 0.6).
    SpTrefHOLDER<SpTgeomBSPLsrf> square(makeUnitSquare());
    const double uv[2] = {0.9, 0.1}, target[3] = {0.3, 0.6, 5};
    SpTprojSTEPrec rec = recordFor(*square, uv, target);
    const double frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(frame, frame + 9, rec.lineFrame);
    double p[3], out[2];
    int flags[2];
    residual(rec, p);
    ASSERT_EQ(lineSurfaceStep(p, rec.lower, rec.upper, rec, out, flags), 1);
    EXPECT_NEAR(out[0], 0.3, 1e-14);
    EXPECT_NEAR(out[1], 0.6, 1e-14);

    // A parallelogram patch over [2, 5] x [-1, 1]: the parameters of its points come back exactly.
    const double P00[3] = {1, 2, 3}, A[3] = {3, 1, 0}, B[3] = {1, 2, 2};
    std::vector<double> xyz;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) xyz.push_back(P00[k] + i * A[k] + j * B[k]);
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(makeSurface(1, 1, {2, 2, 5, 5}, {-1, -1, 1, 1}, xyz));
    for (const auto& q : {std::pair{3.2, 0.4}, std::pair{2.0, -1.0}, std::pair{4.9, 0.99}}) {
        double X[3], found[2];
        patch->evalDerivs(q.first, q.second, 0, X, nullptr, false);
        planarPatchParams(*patch, X, found);
        EXPECT_NEAR(found[0], q.first, 1e-13);
        EXPECT_NEAR(found[1], q.second, 1e-13);
    }
    SpTrefHOLDER<SpTgeomBSPLsrf> flat(makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
    double found[2] = {7, 7};
    const double X[3] = {0.5, 0.5, 0};
    planarPatchParams(*flat, X, found);
    EXPECT_EQ(found[0], 0.0);
    EXPECT_EQ(found[1], 0.0);
}

TEST(SurfaceProjectionSteps, StepsAlongAnEdge)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(qvxtest::makeUnitSphere()), cylinder(qvxtest::makeCylinder(2, 3));
    // At the south pole the hint picks the meridian: the surface leaves the pole along the hint's
    // part in the tangent plane (checked by a short finite difference).
    const double hint[3] = {-1, 2, 0.7};
    {
        const double uv[2] = {0.3, 0}, target[3] = {0, 0, 0};
        SpTprojSTEPrec rec = recordFor(*sphere, uv, target);
        rec.hint = hint;
        int flags[2] = {kStepInside, kStepAtLower};
        double out[2];
        ASSERT_EQ(degenerateDirectionStep(1, rec.lower, rec.upper, rec, flags, out, toleranceSettings), 1);
        EXPECT_EQ(out[1], 0.0);
        EXPECT_EQ(flags[1], kStepAtLower);
        double P[3], Q[3];
        sphere->evalDerivs(out[0], 0, 0, P, nullptr, false);
        sphere->evalDerivs(out[0], 1e-6, 0, Q, nullptr, false);
        const double len = std::hypot(Q[0] - P[0], Q[1] - P[1]), hlen = std::hypot(hint[0], hint[1]);
        // The side search stops at the default relative accuracy (8e-5 of the parameter range).
        EXPECT_NEAR((Q[0] - P[0]) / len, hint[0] / hlen, 1e-4);
        EXPECT_NEAR((Q[1] - P[1]) / len, hint[1] / hlen, 1e-4);
    }
    // Without a hint, on the cylinder's bottom circle: the point nearest the target.
    {
        const double uv[2] = {0.6, 0.02}, target[3] = {2, 2, -1};
        SpTprojSTEPrec rec = recordFor(*cylinder, uv, target);
        int flags[2] = {kStepInside, kStepInside};
        double out[2], S[3];
        ASSERT_EQ(degenerateDirectionStep(1, rec.lower, rec.upper, rec, flags, out, toleranceSettings), 1);
        EXPECT_EQ(out[1], 0.02);
        cylinder->evalDerivs(out[0], 0, 0, S, nullptr, false);
        EXPECT_NEAR(S[0], std::sqrt(2.0), 1e-7);
        EXPECT_NEAR(S[1], std::sqrt(2.0), 1e-7);
    }
}

TEST(SurfaceProjectionSteps, IterationReachesAnalyticFootPoints)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(qvxtest::makeUnitSphere()), cylinder(qvxtest::makeCylinder(2, 3)),
        torus(makeTorus());
    enum Shape { kSphere, kCylinder, kTorus };
    struct Case {
        Shape shape;
        double start[2];
        double target[3];
    } cases[] = {
        {kSphere, {0.3, 0.4}, {1.5, 1.2, -0.4}},
        {kSphere, {0.6, 0.5}, {-0.2, -0.3, 0.1}},  // inside the sphere
        {kSphere, {0.5, 0.0}, {0.3, -0.6, -0.5}},  // from the south pole
        {kSphere, {0.1, 1.0}, {0.7, 0.4, 2.5}},    // from the north pole
        {kCylinder, {0.2, 0.5}, {3, 1, 1.2}},
        {kCylinder, {0.6, 0.1}, {-0.5, 0.3, 2.9}},
        {kTorus, {0.2, 0.2}, {2.5, 2, 0.8}},
        {kTorus, {0.4, 0.6}, {-1.5, 1, -0.3}},      // inside the tube, on the hole's side
    };
    for (const Case& c : cases) {
        SpTgeomBSPLsrf& s = c.shape == kSphere ? *sphere : (c.shape == kCylinder ? *cylinder : *torus);
        const double* T = c.target;
        double expected[3];
        const double rho = std::hypot(T[0], T[1]);
        if (c.shape == kSphere) {
            const double n = std::sqrt(rho * rho + T[2] * T[2]);
            for (int i = 0; i < 3; ++i) expected[i] = T[i] / n;
        } else if (c.shape == kCylinder) {
            expected[0] = 2 * T[0] / rho;
            expected[1] = 2 * T[1] / rho;
            expected[2] = T[2];
        } else {
            const double C[3] = {3 * T[0] / rho, 3 * T[1] / rho, 0};
            const double n = std::sqrt((T[0] - C[0]) * (T[0] - C[0]) + (T[1] - C[1]) * (T[1] - C[1]) + T[2] * T[2]);
            for (int i = 0; i < 3; ++i) expected[i] = C[i] + (T[i] - C[i]) / n;
        }
        double uv[2] = {c.start[0], c.start[1]}, foot[3];
        ASSERT_TRUE(iterate(s, uv, T, foot)) << c.shape << " " << T[0];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(foot[i], expected[i], 1e-9) << c.shape << " " << T[0] << " " << i;
    }
}
