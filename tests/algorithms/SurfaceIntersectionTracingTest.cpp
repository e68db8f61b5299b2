// Tracing where two surfaces meet: two equal crossing cylinders from saddle to saddle, closed
// and degenerate ends, tangent surfaces; and the crossings of a curve with loop edges.
#include "../modeldb/TopologyFixtures.h"
#include "SurfaceSearchFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/LoopEdgeCrossings.h"
#include "algorithms/SurfaceIntersectionTracing.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvxtest;

namespace {

struct Trace {
    SpTtupleARRAY points{3}, tangents{3}, params1{2}, params2{2};

    // The start tuple: point and tangent, parameters from the global projections.
    void start(const SpTorientedSRF& a, const SpTorientedSRF& b, const double* P, const double* T)
    {
        double uv1[2], uv2[2], foot[3], n[3], d;
        ASSERT_TRUE(a.projectPoint(P, uv1, foot, n, &d, toleranceSettings, 1.0, nullptr));
        ASSERT_TRUE(b.projectPoint(P, uv2, foot, n, &d, toleranceSettings, 1.0, nullptr));
        points.appendTuple(P);
        tangents.appendTuple(T);
        params1.appendTuple(uv1);
        params2.appendTuple(uv2);
    }
};

SurfacePtr cylinderAlong(const double* axis, const double* seam, double radius, double halfLength)
{
    const double C[3] = {0, 0, 0};
    const double lo[3] = {-halfLength, -halfLength, -halfLength}, hi[3] = {halfLength, halfLength, halfLength};
    SpTboxREC box;
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    return SurfacePtr(makeCylinderPatchFromBox(radius, C, axis, seam, &box, false));
}

SurfacePtr planeZ(double z, double half)
{
    return SurfacePtr(makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1},
                                  {-half, -half, z, half, -half, z, -half, half, z, half, half, z}));
}

} // namespace

TEST(SurfaceIntersectionTracing, EqualCylindersFromSaddleToSaddle)
{
    installAlgorithmHooks();
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, minusX[3] = {-1, 0, 0}, minusY[3] = {0, -1, 0};
    // Seams on the far sides, away from the path over the +x, +y quarter.
    SurfacePtr alongX = cylinderAlong(X, minusY, 1.0, 2.0), alongY = cylinderAlong(Y, minusX, 1.0, 2.0);
    ASSERT_TRUE(alongX && alongY);
    const SpTorientedSRF a{alongX.get(), 0}, b{alongY.get(), 0};
    Trace t;
    const double S[3] = {0, 0, 1}, E[3] = {0, 0, -1}, T[3] = {std::sqrt(0.5), std::sqrt(0.5), 0};
    t.start(a, b, S, T);
    EXPECT_TRUE(traceSurfaceIntersection(a, b, t.points, t.tangents, t.params1, t.params2, E, false,
                                         toleranceSettings, 1.0, false, 0.0));
    const int n = t.points.tuples();
    EXPECT_GE(n, 5);
    EXPECT_EQ(t.tangents.tuples(), n);
    EXPECT_EQ(t.params2.tuples(), n);
    // y^2 + z^2 = 1, x^2 + z^2 = 1 and so x = y on this branch; the last point lies near E.
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        const double* P = t.points.tuple(i);
        worst = std::max({worst, std::fabs(std::hypot(P[1], P[2]) - 1.0), std::fabs(std::hypot(P[0], P[2]) - 1.0),
                          std::fabs(P[0] - P[1])});
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_LT(std::sqrt(distanceSquared(t.points.last(), E, 3)), 0.2);
    // It went over the top: the middle of the path crosses z = 0 at x = y = sqrt(1/2).
    bool crossedMiddle = false;
    for (int i = 0; i < n; ++i)
        crossedMiddle |= std::fabs(t.points.tuple(i)[2]) < 0.1 && t.points.tuple(i)[0] > 0.6;
    EXPECT_TRUE(crossedMiddle);
}

TEST(SurfaceIntersectionTracing, StartOnTheEndWithAndWithoutClosedLoop)
{
    installAlgorithmHooks();
    const double Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};
    SurfacePtr cylinder = cylinderAlong(Z, X, 1.0, 2.0);
    SurfacePtr plane = planeZ(0.5, 2.0);
    const SpTorientedSRF a{cylinder.get(), 0}, b{plane.get(), 0};
    const double S[3] = {0, 1, 0.5}, T[3] = {-1, 0, 0};

    Trace open;
    open.start(a, b, S, T);
    EXPECT_TRUE(traceSurfaceIntersection(a, b, open.points, open.tangents, open.params1, open.params2, S, false,
                                         toleranceSettings, 1.0, false, 0.0));
    EXPECT_EQ(open.points.tuples(), 1);

    // Closed: once round the circle x^2 + y^2 = 1 at z = 0.5, back within one step of the start.
    Trace closed;
    closed.start(a, b, S, T);
    EXPECT_TRUE(traceSurfaceIntersection(a, b, closed.points, closed.tangents, closed.params1, closed.params2, S,
                                         true, toleranceSettings, 1.0, false, 0.0));
    const int n = closed.points.tuples();
    ASSERT_GE(n, 5);
    double sweep = 0.0, worst = 0.0;
    for (int i = 1; i < n; ++i) {
        const double* P = closed.points.tuple(i);
        const double* Q = closed.points.tuple(i - 1);
        sweep += std::remainder(std::atan2(P[1], P[0]) - std::atan2(Q[1], Q[0]), kTwoPi);
        worst = std::max({worst, std::fabs(std::hypot(P[0], P[1]) - 1.0), std::fabs(P[2] - 0.5)});
    }
    EXPECT_LT(worst, 1e-5);
    // The tangent (-1, 0, 0) at (0, 1) runs counter-clockwise; the trace stops within a step of the start.
    EXPECT_GT(sweep, 0.9 * kTwoPi);
    EXPECT_LT(sweep, kTwoPi);
}

TEST(SurfaceIntersectionTracing, TangentSurfacesAndTwoPlanes)
{
    installAlgorithmHooks();
    const double Y[3] = {0, 1, 0}, minusZ[3] = {0, 0, -1};
    // The cylinder x^2 + z^2 = 1 touches the plane z = 1 along x = 0.
    SurfacePtr cylinder = cylinderAlong(Y, minusZ, 1.0, 2.0);
    SurfacePtr plane = planeZ(1.0, 2.0);
    const SpTorientedSRF a{cylinder.get(), 0}, b{plane.get(), 0};
    const double S[3] = {0, -1, 1}, E[3] = {0, 1, 1}, T[3] = {0, 1, 0};
    Trace t;
    t.start(a, b, S, T);
    EXPECT_TRUE(traceSurfaceIntersection(a, b, t.points, t.tangents, t.params1, t.params2, E, false,
                                         toleranceSettings, 1.0, false, 0.0));
    // Steps of |S - E| / 50 along the kept tangent: 2 / 0.04 points, less the last step's.
    const int n = t.points.tuples();
    EXPECT_GE(n, 48);
    EXPECT_LE(n, 51);
    for (int i = 0; i < n; ++i) {
        const double* P = t.points.tuple(i);
        EXPECT_NEAR(P[0], 0.0, 1e-6);
        EXPECT_NEAR(P[2], 1.0, 1e-6);
        EXPECT_NEAR(P[1], -1.0 + 0.04 * i, 1e-6);
    }

    SurfacePtr other = planeZ(-1.0, 1.0);
    const SpTorientedSRF flat{plane.get(), 0}, flat2{other.get(), 1};
    Trace none;
    none.points.appendTuple(S);
    EXPECT_TRUE(traceSurfaceIntersection(flat, flat2, none.points, none.tangents, none.params1, none.params2, E,
                                         false, toleranceSettings, 1.0, false, 0.0));
    EXPECT_EQ(none.points.tuples(), 1);
}

TEST(LoopEdgeCrossings, OrderedAlongTheCurveWithoutSeams)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    // Bottom, right, top, left: the right edge is met first, at the larger curve parameter.
    PolygonLoop square = polygonLoop(&model.names, {{0, 0}, {4, 0}, {4, 3}, {0, 3}});
    SpTrefHOLDER<SpTdbLOOP> loop(square.loop);
    const double a[3] = {-1, 1, 0}, b[3] = {5, 1, 0};
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(a, b, 1, 3, false));
    SpTbasicARRAY<SpTdbLOOP*> loops(1);
    loops.append(loop.get());

    SpTbasicARRAY<SpTloopCROSSING> out(4);
    collectLoopEdgeCrossings(loops, *line, out, toleranceSettings, nullptr);
    ASSERT_EQ(out.count, 2);
    EXPECT_NEAR(out[0].hit.t1, 1.0 / 6.0, 1e-9);
    EXPECT_EQ(out[0].use, square.uses[3]);
    EXPECT_NEAR(out[1].hit.t1, 5.0 / 6.0, 1e-9);
    EXPECT_EQ(out[1].use, square.uses[1]);

    // Edges moved half a unit towards -x first.
    const SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(-0.5, 0, 0);
    SpTbasicARRAY<SpTloopCROSSING> moved(4);
    collectLoopEdgeCrossings(loops, *line, moved, toleranceSettings, &shift);
    ASSERT_EQ(moved.count, 2);
    EXPECT_NEAR(moved[0].hit.t1, 0.5 / 6.0, 1e-9);
    EXPECT_NEAR(moved[1].hit.t1, 4.5 / 6.0, 1e-9);

    // The right edge used twice in the loop is a seam and adds nothing.
    new SpTdbEDGEuse(square.edges[1], loop.get(), square.uses[1], false, &model.names, nullptr, true);
    ASSERT_TRUE(square.edges[1]->isSeam());
    SpTbasicARRAY<SpTloopCROSSING> seam(4);
    collectLoopEdgeCrossings(loops, *line, seam, toleranceSettings, nullptr);
    ASSERT_EQ(seam.count, 1);
    EXPECT_EQ(seam[0].use, square.uses[3]);
}
