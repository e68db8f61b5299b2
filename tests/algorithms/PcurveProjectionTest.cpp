// Curves carried into surface parameter space, checked by mapping every p-curve back through its
// surface against the 3-D curve (dense sampling) and by closed forms: the planar shortcut's line,
// a circle round a cylinder that meets the seam at both ends, a ruling that ends at a cone's apex,
// and iso-curves of a free-form surface, whose p-curves are the lines v = const.
#include "SurfaceSearchFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/PcurveProjection.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/Conics.h"
#include "geometry/CurveFixtures.h"
#include "geometry/KnotRefinement.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTattri.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

using qvxtest::CurvePtr;
using qvxtest::homogeneous;
using qvxtest::makeCurve;
using qvxtest::StackDepths;
using qvxtest::SurfacePtr;

namespace {

struct Projection {
    SpTrefARRAY<SpTgeomBSPLcrv> out;
    int code = 0;
    double error = 0.0;
};

Projection project(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance)
{
    installAlgorithmHooks();
    SpTtolerances tol;
    StackDepths depths(tol);
    Projection p;
    p.code = computePcurveOnSurface(curve, surface, tolerance, surface.largestExtent(), p.out, tol, &p.error, false);
    EXPECT_TRUE(depths.unchanged());
    return p;
}

int fterr(SpTgeomBSPLcrv& pcurve)
{
    SpTattriLIST view;
    view.head = pcurve.attributes;
    const int32_t mark = findIntAttribute(view, "fterr", -1);
    view.head = nullptr;
    return mark;
}

// Largest distance from the surface image of the p-curves to the 3-D curve at the same parameters.
double largestDeviation(const Projection& p, SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface)
{
    double largest = 0.0;
    for (int i = 0; i < p.out.count; ++i) {
        SpTgeomBSPLcrv& pc = *p.out.items[i];
        for (int k = 0; k <= 200; ++k) {
            const double t = pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * k / 200.0;
            double uv[3], S[3], C[3];
            pc.evalDerivs(t, 0, uv, false, false);
            surface.evalDerivs(surface.clampToRange(0, uv[0]), surface.clampToRange(1, uv[1]), 0, S, nullptr, false);
            curve.evalDerivs(std::clamp(t, curve.rangeStart(), curve.rangeEnd()), 0, C, false, false);
            largest = std::max(largest, std::sqrt(distanceSquared(S, C, 3)));
        }
    }
    return largest;
}

// The largest of distance (of a point in space) over the surface image of the p-curves, sampled
// densely (2001 points each).
template <class Distance>
double largestOverImage(const Projection& p, SpTgeomBSPLsrf& surface, Distance distance)
{
    double largest = 0.0;
    for (int i = 0; i < p.out.count; ++i) {
        SpTgeomBSPLcrv& pc = *p.out.items[i];
        for (int j = 0; j <= 2000; ++j) {
            double uv[3], S[3];
            pc.evalDerivs(pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * j / 2000.0, 0, uv, false, false);
            surface.evalDerivs(surface.clampToRange(0, uv[0]), surface.clampToRange(1, uv[1]), 0, S, nullptr, false);
            largest = std::max(largest, distance(S));
        }
    }
    return largest;
}

TEST(PcurveProjection, PlaneGivesTheExactLine)
{
    // The plane z = 1 over [0, 4] x [0, 2]; the line (1, 0.5) to (3, 1.5) is (0.25, 0.25) to (0.75, 0.75).
    SurfacePtr plane(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 4, 0, 1, 0, 2, 1, 4, 2, 1}));
    CurvePtr line(makeCurve(1, {0, 0, 1, 1}, {1, 0.5, 1, 3, 1.5, 1}, false, false));
    Projection p = project(*line, *plane, 1e-3);
    ASSERT_EQ(p.code, 1);
    EXPECT_EQ(p.error, -1.0);
    ASSERT_EQ(p.out.count, 1);
    SpTgeomBSPLcrv& pc = *p.out.items[0];
    for (int i = 0; i <= pc.n(); ++i) {
        double P[3];
        pc.getControlPoint(i, P);
        EXPECT_NEAR(P[0], P[1], 1e-15);
    }
    double a[3], b[3];
    pc.getStartPoint(a);
    pc.getEndPoint(b);
    EXPECT_NEAR(a[0], 0.25, 1e-15);
    EXPECT_NEAR(b[0], 0.75, 1e-15);
}

TEST(PcurveProjection, RationalCircleOnAPlaneKeepsItsWeights)
{
    // The circle of radius 1 about (2, 1) on the plane z = 1 over [0, 4] x [0, 2]: its p-curve is
    // the circle of radius 0.25 in u and 0.5 in v about (0.5, 0.5), weights and all.
    SurfacePtr plane(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 4, 0, 1, 0, 2, 1, 4, 2, 1}));
    const double C[3] = {2, 1, 1}, P0[3] = {3, 1, 1}, n[3] = {0, 0, 1}, v[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    CurvePtr circle(makeArcBspline(C, P0, n, v, b, 2 * std::numbers::pi, 0.0));
    ASSERT_TRUE(circle);
    ASSERT_FALSE(circle->nonRational);
    Projection p = project(*circle, *plane, 1e-3);
    ASSERT_EQ(p.code, 1);
    ASSERT_GT(p.out.count, 0);
    for (int i = 0; i < p.out.count; ++i) {
        SpTgeomBSPLcrv& pc = *p.out.items[i];
        for (int k = 0; k <= 40; ++k) {
            double uv[3];
            pc.evalDerivs(pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * k / 40.0, 0, uv, false, false);
            ASSERT_TRUE(std::isfinite(uv[0]) && std::isfinite(uv[1]));
            EXPECT_NEAR(std::hypot((uv[0] - 0.5) / 0.25, (uv[1] - 0.5) / 0.5), 1.0, 1e-3);
        }
    }
    EXPECT_LT(largestDeviation(p, *circle, *plane), 1e-3);
}

TEST(PcurveProjection, MarchedCurvesFollowTheirSurfaces)
{
    SurfacePtr cylinder(qvxtest::makeCylinder(1.0, 2.0));
    SurfacePtr cone(qvxtest::makeCone(1.0, 1.0));
    SurfacePtr bicubic(qvxtest::makeReferenceBicubic());
    const double w = std::sqrt(0.5);
    // The circle z = 0.7 round the cylinder from (1, 0), where its seam lies, back to it.
    CurvePtr circle(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4},
                              homogeneous({1, 0, 0.7, 1, 1, 0.7, 0, 1, 0.7, -1, 1, 0.7, -1, 0, 0.7, -1, -1, 0.7, 0, -1,
                                           0.7, 1, -1, 0.7, 1, 0, 0.7},
                                          {1, w, 1, w, 1, w, 1, w, 1}),
                              true, false));
    // The cone's ruling at 30 degrees from its base up to the apex (0, 0, 1).
    CurvePtr ruling(makeCurve(1, {0, 0, 1, 1}, {std::cos(std::numbers::pi / 6), std::sin(std::numbers::pi / 6), 0, 0, 0, 1}, false, false));
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(bicubic->isoCurve(1.3, 0));
    // The same iso-curve with 60 control points: sampled more finely than its control points.
    const std::vector<double> extra = [] {
        std::vector<double> v;
        for (int i = 1; i <= 55; ++i) v.push_back(i / 56.0 * 0.4 + (i > 28 ? 0.5 : 0.0));
        return v;
    }();
    SpTrefHOLDER<SpTgeomBSPLcrv> busy(insertKnots(*iso, static_cast<int>(extra.size()), extra.data()));
    ASSERT_GT(busy->n() + 1, 50);

    struct Case {
        const char* what;
        SpTgeomBSPLcrv* curve;
        SpTgeomBSPLsrf* surface;
        int fterr; // -1 when absent
    };
    const Case cases[] = {
        {"circle round the cylinder: both passes stop on the seam", circle.get(), cylinder.get(), 2},
        {"ruling up to the cone's apex: the end pass stops there", ruling.get(), cone.get(), 1},
        {"iso-curve of the bicubic", iso.get(), bicubic.get(), -1},
        {"iso-curve with 60 control points", busy.get(), bicubic.get(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double tolerance = 1e-3;
        Projection p = project(*c.curve, *c.surface, tolerance);
        ASSERT_EQ(p.code & 0x3fffe, 0);
        ASSERT_EQ(p.out.count, 1);
        EXPECT_EQ(fterr(*p.out.items[0]), c.fterr);
        EXPECT_LT(largestDeviation(p, *c.curve, *c.surface), tolerance);
    }
}

// Largest distance across the plane y = c of the surface image of the p-curves: how far they
// leave a curve that lies in that plane.
double largestOffPlane(const Projection& p, SpTgeomBSPLsrf& surface, double c)
{
    return largestOverImage(p, surface, [c](const double* S) { return std::fabs(S[1] - c); });
}

// The plane y = 20 cuts the cone of base radius 26 and apex 65 above it in a hyperbola whose
// parameter path bends gently all along (from z = 3 to 7, the wall under a cone that Open CASCADE
// trims so): no tangent test splits it, and fitted as the line between its ends it left the cone
// 0.03 off the plane, its face integrating 0.25 % high. A circle of the cone is a true line in its
// parameters and stays one.
TEST(PcurveProjection, GentlyBendingPathsFollowTheirCurves)
{
    SurfacePtr cone(qvxtest::makeCone(26.0, 65.0));
    const double c = 20.0, centre[3] = {0, c, 65}, down[3] = {0, 0, -1}, across[3] = {1, 0, 0};
    // (0, c, 65) + 50 cosh t down + 20 sinh t across: radius 20 cosh t at height 65 - 50 cosh t.
    CurvePtr hyperbola(makeHyperbolicArcByParams(centre, down, across, 50.0, 20.0, 0.5694, 0.6657));
    ASSERT_TRUE(hyperbola);
    const double circleCentre[3] = {0, 0, 5}, start[3] = {24.0 * std::cos(0.5), 24.0 * std::sin(0.5), 5},
                 up[3] = {0, 0, 1};
    CurvePtr circle(makeCircularArc(circleCentre, start, up, 2.0));
    ASSERT_TRUE(circle);
    // Tolerances from a tight one to one of a fifth of the cone's size (the loop sizes a read passes).
    for (double tolerance : {1e-3, 1.0, 10.0, 20.0}) {
        SCOPED_TRACE(tolerance);
        Projection p = project(*hyperbola, *cone, tolerance);
        ASSERT_EQ(p.code, 1);
        ASSERT_GT(p.out.count, 0);
        EXPECT_LT(largestOffPlane(p, *cone, c), 1e-4);

        Projection q = project(*circle, *cone, tolerance);
        ASSERT_EQ(q.code, 1);
        ASSERT_EQ(q.out.count, 1);
        SpTgeomBSPLcrv& line = *q.out.items[0];
        for (int i = 0; i <= line.n(); ++i) {
            double uv[3];
            line.getControlPoint(i, uv);
            EXPECT_NEAR(uv[1], 5.0 / 65.0, 1e-9);
        }
    }
}

// The error a projection reports is the larger of the samples' distances to their feet and the
// fitted p-curve's stray from the curve, measured here on the image sampled densely; for a
// latitude circle of radius r at height z every point lies |sqrt(r^2 + z^2) - 1| from the unit
// sphere. A circle that starts off the seam runs across it, where the march holds its samples on
// the seam's near end: 1.23e-3 from them at 30 degrees, which is not their distance from the sphere
// (its fit strays 4.5e-6 from it there).
TEST(PcurveProjection, ErrorIsTheFartherOfTheFeetAndTheFittedImage)
{
    SurfacePtr sphere(qvxtest::makeUnitSphere());
    struct Case {
        double z, r, startDegrees;
    };
    const Case cases[] = {{0.6, 0.8, 0}, {0.6, 0.8, 30}, {0.6, 0.8, 100}, {-0.28, 0.96, 30}, {0.6, 0.81, 30},
                          {0.6, 0.79, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "z " << c.z << " r " << c.r << " from " << c.startDegrees << " degrees");
        const double a = c.startDegrees * std::numbers::pi / 180;
        const double C[3] = {0, 0, c.z}, n[3] = {0, 0, 1};
        const double v[3] = {c.r * std::cos(a), c.r * std::sin(a), 0}, b[3] = {-v[1], v[0], 0};
        const double P0[3] = {v[0], v[1], c.z};
        CurvePtr circle(makeArcBspline(C, P0, n, v, b, 2 * std::numbers::pi, 0.0));
        ASSERT_TRUE(circle);
        Projection p = project(*circle, *sphere, 1e-4);
        ASSERT_EQ(p.code & 0x3fffe, 0);
        const double off = std::fabs(std::hypot(c.r, c.z) - 1.0);
        const double largest = largestOverImage(p, *sphere, [&](const double* S) {
            return std::hypot(std::hypot(S[0], S[1]) - c.r, S[2] - c.z);
        });
        // Not understated, nor overstated by more than a search's hundredth or a thousandth of the
        // fit's 3-D limit (1e-4 here), and the fit adds little to the feet's distance.
        EXPECT_LE(largest, p.error * (1.0 + 1e-3) + 1e-12);
        EXPECT_GE(p.error, off * (1.0 - 1e-3));
        EXPECT_LE(p.error, std::max(off, largest) * (1.0 + 1e-2) + 1e-7);
        EXPECT_LT(p.error, 1.01 * off + 1e-5);
    }
}

// The distance from X to the circle about c of radius R in the plane of unit normal n.
double distanceToCircle(const double* X, const double* c, const double* n, double R)
{
    const double w[3] = {X[0] - c[0], X[1] - c[1], X[2] - c[2]};
    const double h = dotProduct(w, n, 3);
    const double q[3] = {w[0] - h * n[0], w[1] - h * n[1], w[2] - h * n[2]};
    return std::hypot(vectorLength(q, 3) - R, h);
}

// Arcs of a Villarceau circle of a torus (radii R and r about z): the plane through the centre
// that holds the y axis and rises at asin(r / R) cuts the torus in two circles of radius R about
// (0, +-r, 0). Such a circle runs round the axis and round the tube at once, so its p-curve bends
// all along. The surface image of every p-curve made, sampled densely, lies within the error the
// projection reports of the exact circle, and that error is a small part of the tube: fitted
// loosely between its marched points, a cut's p-curve strayed 0.006 from it while it reported
// 2e-7, the distance of its samples' feet alone. Parameter ranges of 100 (as that cut's torus had)
// widen the fit's parameter tolerances with them.
TEST(PcurveProjection, ReportedErrorBoundsTheImageOfThePcurve)
{
    struct Case {
        double R, r, from, to, tolerance;
        double span; // of each parameter range; 0: as built
    };
    const Case cases[] = {{11.468, 1.53, 0.15, 1.35, 10.0, 0},    {11.468, 1.53, 0.15, 1.35, 10.0, 100},
                          {11.468, 1.53, 0.15, 1.35, 1e-3, 100},  {11.468, 1.53, 3.35, 4.45, 10.0, 100},
                          {20.0, 6.0, 0.2, 1.3, 20.0, 0},         {20.0, 6.0, 0.2, 1.3, 20.0, 100},
                          {8.8063, 1.2685, 0.15, 1.4, 8.0, 100},  {30.0, 1.0, 0.1, 1.45, 30.0, 100},
                          {4.0, 1.26, 3.3, 4.5, 4.0, 0},          {4.0, 1.26, 3.3, 4.5, 4.0, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "R " << k.R << " r " << k.r << " from " << k.from << " to " << k.to
                                        << " tolerance " << k.tolerance << " span " << k.span);
        const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
        SurfacePtr torus(makeFullTorusSurface(O, z, x, x, k.R, k.r));
        ASSERT_TRUE(torus);
        for (int d = 0; d < 2 && k.span > 0; ++d) {
            SpTknotVEC& kv = torus->knotVec(d);
            const double a = kv.rangeStart(), scale = k.span / (kv.rangeEnd() - a);
            for (int i = 0; i < kv.knotCount(); ++i) kv.knots[i] = (kv.knots[i] - a) * scale;
            forgetKnotOrder(kv);
        }
        const double s = k.r / k.R, c = std::sqrt(1.0 - s * s);
        const double centre[3] = {0, k.r, 0}, e1[3] = {c, 0, s}, e2[3] = {0, 1, 0}, n[3] = {-s, 0, c};
        double start[3];
        for (int i = 0; i < 3; ++i) start[i] = centre[i] + k.R * (std::cos(k.from) * e1[i] + std::sin(k.from) * e2[i]);
        CurvePtr arc(makeCircularArc(centre, start, n, k.to - k.from));
        ASSERT_TRUE(arc);
        Projection p = project(*arc, *torus, k.tolerance);
        ASSERT_EQ(p.code & 0x3fffe, 0);
        ASSERT_GT(p.out.count, 0);
        ASSERT_GE(p.error, 0.0);
        // The arc lies on the torus: what the error holds is the fit's stray, a small part of the tube.
        EXPECT_LT(p.error, 1e-3 * k.r);
        const double largest =
            largestOverImage(p, *torus, [&](const double* S) { return distanceToCircle(S, centre, n, k.R); });
        EXPECT_LE(largest, p.error * (1.0 + 1e-3) + 1e-12);
    }
}

TEST(PcurveProjection, IsoCurveStaysOnItsLine)
{
    SurfacePtr bicubic(qvxtest::makeReferenceBicubic());
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(bicubic->isoCurve(0.45, 1));
    Projection p = project(*iso, *bicubic, 1e-4);
    ASSERT_EQ(p.code, 1);
    ASSERT_EQ(p.out.count, 1);
    SpTgeomBSPLcrv& pc = *p.out.items[0];
    for (int k = 0; k <= 50; ++k) {
        double uv[3];
        pc.evalDerivs(pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * k / 50.0, 0, uv, false, false);
        EXPECT_NEAR(uv[0], 0.45, 1e-4);
    }
}

// A line leaving the cylinder's wall along its normal as it climbs (an edge off its face): its feet
// are the ruling under it. Taken from the march's own local feet (drifting) or checked by the
// whole-surface search, the p-curve runs up that ruling.
TEST(PcurveProjection, CurvesDriftingOffTheSurfaceFollowTheirFeet)
{
    installAlgorithmHooks();
    SurfacePtr cylinder(qvxtest::makeCylinder(1.0, 2.0));
    CurvePtr line(makeCurve(1, {0, 0, 1, 1}, {0, 1, 0.1, 0, 1.3, 1.9}, false, false));
    for (bool drifting : {false, true}) {
        SCOPED_TRACE(drifting);
        SpTtolerances tol;
        Projection p;
        p.code = computePcurveOnSurface(*line, *cylinder, 1e-4, 2.0, p.out, tol, &p.error, false, nullptr, drifting);
        ASSERT_EQ(p.code & 0x3fffe, 0);
        ASSERT_GT(p.out.count, 0);
        double low = 2.0, high = 0.0;
        for (int i = 0; i < p.out.count; ++i) {
            SpTgeomBSPLcrv& pc = *p.out.items[i];
            for (int k = 0; k <= 100; ++k) {
                double uv[3], S[3];
                pc.evalDerivs(pc.rangeStart() + (pc.rangeEnd() - pc.rangeStart()) * k / 100.0, 0, uv, false, false);
                cylinder->evalDerivs(uv[0], uv[1], 0, S, nullptr, false);
                EXPECT_NEAR(S[0], 0.0, 1e-4);
                EXPECT_NEAR(S[1], 1.0, 1e-4);
                low = std::min(low, S[2]);
                high = std::max(high, S[2]);
            }
        }
        EXPECT_NEAR(low, 0.1, 1e-4);
        EXPECT_NEAR(high, 1.9, 1e-4);
        EXPECT_NEAR(p.error, 0.3, 1e-4);
    }
}

TEST(PcurveProjection, OnePassFromAKnownStart)
{
    installAlgorithmHooks();
    SurfacePtr bicubic(qvxtest::makeReferenceBicubic());
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(bicubic->isoCurve(1.3, 0));
    SpTtolerances tol;
    StackDepths depths(tol);
    Projection p;
    const double start[2] = {0.0, 1.3};
    p.code = computePcurveFromStart(*iso, *bicubic, 1e-3, tol, bicubic->largestExtent(), p.out, start);
    EXPECT_TRUE(depths.unchanged());
    ASSERT_EQ(p.code, 1);
    ASSERT_EQ(p.out.count, 1);
    EXPECT_EQ(fterr(*p.out.items[0]), -1);
    EXPECT_LT(largestDeviation(p, *iso, *bicubic), 1e-3);
}

float throwingFineness() { throw std::runtime_error("fineness unavailable"); }

TEST(PcurveProjection, CurveAndStacksRestoredWhenAnExceptionPasses)
{
    SurfacePtr bicubic(qvxtest::makeReferenceBicubic());
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(bicubic->isoCurve(1.3, 0));
    double before[3], after[3];
    iso->getStartPoint(before);
    SpTtolerances tol;
    StackDepths depths(tol);
    float (*saved)() = surfaceFinenessSetting;
    // The start point's global search reads the fineness while the curve runs reversed.
    surfaceFinenessSetting = throwingFineness;
    SpTrefARRAY<SpTgeomBSPLcrv> out;
    double error = 0.0;
    EXPECT_THROW(computePcurveOnSurface(*iso, *bicubic, 1e-3, 1.0, out, tol, &error, false), std::runtime_error);
    surfaceFinenessSetting = saved;
    EXPECT_TRUE(depths.unchanged());
    iso->getStartPoint(after);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(after[k], before[k]);
}

TEST(PcurveProjection, InterpolationIsNotBuiltYet)
{
    SurfacePtr bicubic(qvxtest::makeReferenceBicubic());
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(bicubic->isoCurve(0.45, 1));
    SpTtolerances tol;
    SpTrefARRAY<SpTgeomBSPLcrv> out;
    double error = 0.0;
    EXPECT_THROW(computePcurveOnSurface(*iso, *bicubic, 1e-3, 1.0, out, tol, &error, true), std::logic_error);
}

} // namespace
