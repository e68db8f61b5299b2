// The B-spline surface record: construction and copies, iso-curves, corners, reversal, exchange
// of u and v, transformation, closedness and periodicity of the net, boundary drawing hook.
#include "geometry/SpTgeomBSPLsrf.h"

#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTmeshINFO.h"

#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using qvxtest::makeSurface;
using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;
using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;

namespace {

// Net points (i, j): (0,0,0), (1,0,0), (0,1,0), (1,1,1).
SpTgeomBSPLsrf* bilinearTwist()
{
    // The first index runs fastest in the net. The patch is (u, v, uv), which makes the expected
    // points below easy to work out.
    return makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1});
}

void expectPoint(const double* p, double x, double y, double z, double tol = 1e-14)
{
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
    EXPECT_NEAR(p[2], z, tol);
}

void curveEnds(SpTgeomBSPLcrv& c, double* start, double* end)
{
    // The ends are evaluated at the limits of the range instead of being read from the control
    // points, so the curve's parameterisation is tested too.
    c.evalDerivs(c.rangeStart(), 0, start, false, false);
    c.evalDerivs(c.rangeEnd(), 0, end, false, false);
}

} // namespace

TEST(BsplineSurface, ConstructionLayoutAndCorners)
{
    Srf s(qvxtest::makeReferenceBicubic());
    EXPECT_EQ(s->n(0), 4);
    EXPECT_EQ(s->n(1), 3);
    EXPECT_EQ(s->dim, 3);
    // Both knot arrays and the net share one block: 9 u knots (4 + 3 + 2), 7 v knots (3 + 2 + 2),
    // then the points. Code that moves or resizes one part has to keep the others in step.
    EXPECT_EQ(s->vKnots.knots, s->uKnots.knots + 9);
    EXPECT_EQ(s->net, s->vKnots.knots + 7);
    EXPECT_EQ(s->netStride(0), 3);
    // The stride is in doubles: five points of three doubles make one step in v.
    EXPECT_EQ(s->netStride(1), 15);
    double p[3];
    s->cornerPoint(1, 1, p);
    expectPoint(p, 4.9, 3 + 0.2 * std::sin(4.0), std::cos(7.0));
    // The corners go round the patch, so consecutive corners share a side and corner 3 leads back
    // to corner 0.
    const double want[4][2] = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
    for (int c = 0; c < 4; ++c) {
        double uv[2];
        s->cornerParams(c, uv);
        EXPECT_EQ(uv[0], want[c][0]);
        EXPECT_EQ(uv[1], want[c][1]);
    }
    EXPECT_EQ(s->maxParamSpan(), 2.0);
    EXPECT_EQ(s->minParamSpan(), 1.0);
    // Degree 3 in u needs four points, and a last index of 1 provides only two.
    EXPECT_THROW(SpTgeomBSPLsrf(1, 1, 3, 1, 1, nullptr, 0, 0, 0), std::length_error);
    // A net whose point count overflows int32 is refused before anything is allocated.
    EXPECT_THROW(SpTgeomBSPLsrf(70000, 70000, 1, 1, 1, nullptr, 0, 0, 0), std::length_error);
}

TEST(BsplineSurface, SideForABoundaryValue)
{
    Srf s(qvxtest::makeReferenceBicubic()); // u in [0, 1], v in [0, 2]
    struct Case {
        int direction;
        double value;
        int side;
    };
    // The sides follow the corners: 0 is the start of v, 1 the end of u, 2 the end of v, 3 the
    // start of u. A value 5e-7 off still matches and 2e-6 does not. The u value 2.0 finds nothing,
    // since it is a limit of v alone.
    const Case cases[] = {
        {0, 0.0, 3}, {0, 1.0, 1}, {0, 1.0 + 5e-7, 1}, {0, 0.5, -1}, {0, 2.0, -1},
        {1, 0.0, 0}, {1, 2.0, 2}, {1, -5e-7, 0},      {1, 1.0, -1}, {0, 1.0 + 2e-6, -1},
        {2, 0.0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->sideForValue(c.direction, c.value, 1e-6), c.side) << c.direction << " " << c.value;
    // With tolerance 0 even an exact match fails, so callers must pass something positive.
    EXPECT_EQ(s->sideForValue(0, 0.0, 0.0), -1) << "the comparison is strict";
    double uv[2];
    for (int corner = 0; corner < 4; ++corner) {
        // Each corner lies on the side it starts (corner i runs to corner i + 1 along side i).
        s->cornerParams(corner, uv);
        // Sides 0 and 2 hold v constant and sides 1 and 3 hold u constant, so the parity of the
        // corner picks the coordinate to test.
        const int direction = corner % 2 == 0 ? 1 : 0;
        EXPECT_EQ(s->sideForValue(direction, uv[direction], 1e-9), corner);
    }
}

TEST(BsplineSurface, IsoCurvesOfTheBilinearTwist)
{
    Srf s(bilinearTwist());
    struct Case {
        double value;
        int direction;
        double start[3], end[3];
    } cases[] = {
        {0.5, 0, {0, 0.5, 0}, {1, 0.5, 0.5}},
        {0.5, 1, {0.5, 0, 0}, {0.5, 1, 0.5}},
        {7.0, 0, {0, 1, 0}, {1, 1, 1}}, // beyond the range: the boundary curve
    };
    for (const Case& k : cases) {
        Crv c(s->isoCurve(k.value, k.direction));
        double a[3], b[3];
        curveEnds(*c, a, b);
        expectPoint(a, k.start[0], k.start[1], k.start[2]);
        expectPoint(b, k.end[0], k.end[1], k.end[2]);
    }
    // A segment asked backwards starts at its first parameter.
    Crv seg(s->isoCurveSegment(0.5, 0, 0.8, 0.2));
    ASSERT_TRUE(seg);
    double a[3], b[3];
    curveEnds(*seg, a, b);
    // z is the product of the parameters: 0.8 * 0.5 = 0.4 at the start and 0.2 * 0.5 = 0.1 at the
    // end.
    expectPoint(a, 0.8, 0.5, 0.4);
    expectPoint(b, 0.2, 0.5, 0.1);
    // A span that lies wholly outside the range gives null, whereas a fixed value beyond the
    // range, such as 7.0 above, falls back to the boundary curve.
    EXPECT_EQ(s->isoCurveSegment(0.5, 0, 2.0, 3.0), nullptr);
}

TEST(BsplineSurface, IsoCurveOfDamagedKnotsStaysOnTheNet)
{
    // v knots 1 1 0 0: the span search ends below the first row; the iso-curve is taken from the
    // nearest row span (basis (0, 1) there: the second row) instead of from before the net.
    Srf s(makeSurface(1, 1, {0, 0, 1, 1}, {1, 1, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 1, 1, 3}));
    Crv c(s->isoCurve(0.5, 0));
    double p[3];
    c->getStartPoint(p);
    expectPoint(p, 0, 1, 2);
    c->getEndPoint(p);
    expectPoint(p, 1, 1, 3);
}

TEST(BsplineSurface, RationalIsoCurvesAreExact)
{
    Srf sphere(qvxtest::makeUnitSphere());
    for (double v : {0.2, 0.5, 0.85}) {
        // The curve is compared with the surface at the same u, so the weights must be carried
        // into the curve: blending already divided points would miss the sphere between the
        // control points.
        Crv c(sphere->isoCurve(v, 0));
        for (double u : {0.0, 0.1, 0.37, 0.8}) {
            double p[3], q[3];
            c->evalDerivs(u, 0, p, false, false);
            sphere->evalDerivs(u, v, 0, q, nullptr, false);
            expectPoint(p, q[0], q[1], q[2], 1e-14);
        }
    }
}

TEST(BsplineSurface, ReverseAndSwapKeepTheShape)
{
    Srf s(qvxtest::makeReferenceBicubic());
    Srf r(new SpTgeomBSPLsrf(*s));
    EXPECT_EQ(r->reverseU(), 0.0);
    for (double a : {0.0, 0.3, 1.0}) {
        double p[3], q[3];
        // The reversed surface reaches the same place at the mirrored fraction, 1 - a, with v left
        // alone.
        qvxtest::pointAtFraction(*s, a, 0.4, p);
        qvxtest::pointAtFraction(*r, 1 - a, 0.4, q);
        expectPoint(p, q[0], q[1], q[2], 1e-13);
    }
    // This second reversal in u undoes the first, and the two in v cancel each other, so r must be
    // back at the shape of s.
    r->reverseU();
    r->reverseV();
    r->reverseV();
    EXPECT_LT(qvxtest::shapeDistance(*s, *r), 1e-13);

    Srf t(new SpTgeomBSPLsrf(*s));
    // Set by hand to show that the closed flag travels with its direction and ends up on v.
    t->uClosed = 1;
    t->swapUV(false);
    EXPECT_EQ(t->n(0), 3);
    EXPECT_EQ(t->degree(0), 2);
    EXPECT_EQ(t->vClosed, 1);
    double p[3], q[3];
    s->evalDerivs(0.3, 1.5, 0, p, nullptr, false);
    // The same place is now found with the two parameters exchanged.
    t->evalDerivs(1.5, 0.3, 0, q, nullptr, false);
    expectPoint(p, q[0], q[1], q[2], 1e-13);
    t->swapUV(false);
    // One run over the shared block covers 9 + 7 knots and 5 * 4 * 3 = 60 coordinates. The
    // comparison is exact, since exchanging twice only moves numbers about.
    for (int k = 0; k < 9 + 7 + 60; ++k) EXPECT_EQ(t->uKnots.knots[k], s->uKnots.knots[k]) << k;
}

TEST(BsplineSurface, CopyDropsTheBoxAndCopiesTheSampling)
{
    Srf s(qvxtest::makeUnitSphere());
    // The box, a length and the sampling are filled first, so that the checks on the copy have
    // something to drop or to duplicate.
    s->getBoundingBox();
    s->directionLength(0);
    // Starts at 9 so that the 0 checked below must have been written by the call.
    uint8_t reused = 9;
    SpTmeshINFO* info = getSurfaceMeshInfo(s.get(), &reused, 0.0);
    EXPECT_EQ(reused, 0);
    Srf c(new SpTgeomBSPLsrf(*s));
    EXPECT_EQ(c->box, nullptr);
    // -1 marks a length that has not been worked out, since a real length cannot be negative.
    EXPECT_EQ(c->uLength, -1.0);
    ASSERT_NE(c->meshInfo, nullptr);
    // The sampling is duplicated, not shared: a separate record with the same line counts.
    EXPECT_NE(c->meshInfo, info);
    EXPECT_EQ(c->meshInfo->lineCount[1], info->lineCount[1]);
    EXPECT_EQ(c->kind(), 4);

    Srf offsetLike(makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, std::vector<double>(12, 0.0), {}, kSrfOffset));
    Srf plain(new SpTgeomBSPLsrf(*offsetLike));
    // Copying through the base record turns an offset kind into 0, because the plain copy has no
    // distance to offset by. The sphere's kind 4 above survives.
    EXPECT_EQ(plain->kind(), 0);
}

TEST(BsplineSurface, TransformMovesTheNetAndDropsCaches)
{
    Srf s(qvxtest::makeUnitSphere());
    s->getBoundingBox();
    s->transform(SpTviewMATRIX(2.0, 2.0, 2.0));
    EXPECT_EQ(s->box, nullptr);
    double p[3];
    s->evalDerivs(0.3, 0.6, 0, p, nullptr, false);
    // Scaling the unit sphere by 2 about its centre must put the evaluated point at distance 2.
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 2.0, 1e-14);
}

TEST(BsplineSurface, ClosednessOfTheNet)
{
    Srf cylinder(qvxtest::makeCylinder(1, 2));
    EXPECT_TRUE(cylinder->isClosedInDirection(1, 1e-9));
    EXPECT_FALSE(cylinder->isClosedInDirection(0, 1e-9));
    EXPECT_FALSE(cylinder->isClosedInDirection(2, 1e-9));
    Srf cone(qvxtest::makeCone(1, 2));
    EXPECT_TRUE(cone->isClosedInDirection(1, 1e-9));
    EXPECT_FALSE(cone->isClosedInDirection(0, 1e-9));
    // A plane never is, even with coinciding boundaries.
    Srf plane(makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, std::vector<double>(12, 0.0), {}, kSrfPlane));
    // Even a tolerance of 1.0 does not make it closed, so the kind decides before any distance is
    // compared.
    EXPECT_FALSE(plane->isClosedInDirection(1, 1.0));
    // Boundaries that coincide only because the whole net collapsed are not closed.
    Srf flat(makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1e-9, 0, 0, 0, 0, 0, 1e-9, 0, 0}));
    // The whole net spans 1e-9, far below the tolerance of 1e-6, so its boundaries coincide
    // without any loop between them.
    EXPECT_FALSE(flat->isClosedInDirection(1, 1e-6));
}

TEST(BsplineSurface, PeriodicRows)
{
    // Rows along u: (0,0) (1,0) (1,1) (x,0) (0,0) close with a last leg like the first when x = -1.
    auto rows = [](double lastX) {
        std::vector<double> xyz;
        for (int j = 0; j < 2; ++j) {
            const double pts[5][2] = {{0, 0}, {1, 0}, {1, 1}, {lastX, 0}, {0, 0}};
            for (auto& p : pts) xyz.insert(xyz.end(), {p[0], p[1], double(j)});
        }
        return makeSurface(1, 1, {0, 0, 1, 2, 3, 4, 4}, {0, 0, 1, 1}, xyz);
    };
    Srf good(rows(-1));
    // The last leg from (-1, 0) to (0, 0) equals the first leg (1, 0), so the curve runs on
    // smoothly over the seam. With -2 the last leg is (2, 0): same direction, wrong length.
    EXPECT_TRUE(good->isPeriodicAlong(0, 1e-6));
    Srf longer(rows(-2)); // last leg twice as long
    EXPECT_FALSE(longer->isPeriodicAlong(0, 1e-6));
}

TEST(BsplineSurface, BoundaryGoesThroughTheDisplayHook)
{
    // Static because the lambda below captures nothing and can still reach them. They outlast a
    // run of the test, hence the clear().
    static std::vector<int> strips;
    static double firstPoint[3];
    strips.clear();
    drawSurfaceBoundaryStrip = [](const double* points, int count) {
        if (strips.empty()) std::copy_n(points, 3, firstPoint);
        strips.push_back(count);
    };
    Srf s(bilinearTwist());
    s->drawBoundary();
    // The hook is taken away before the ASSERT, which could leave the test early with it still
    // installed.
    drawSurfaceBoundaryStrip = nullptr;
    ASSERT_EQ(strips.size(), 4u);
    // There is one strip for each side. Strip 0 has as many points as the sampling has along a
    // line, strip 2 as many as there are lines in the other set.
    EXPECT_EQ(strips[0], s->meshInfo->sampleCount[0]);
    EXPECT_EQ(strips[2], s->meshInfo->lineCount[1]);
    expectPoint(firstPoint, 0, 0, 0);
    s->drawBoundary(); // no hook: nothing happens
}

TEST(BsplineSurface, AnalyticFormFollowsSimilaritiesOnly)
{
    Srf s(qvxtest::makeUnitSphere());
    const double centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    s->setAnalyticForm(new SpTsphere(centre, 1.0, axis, 0), true);
    // The surface holds the one reference, so the caller has nothing to release.
    EXPECT_EQ(s->analyticForm->count, 1);
    Srf copy(new SpTgeomBSPLsrf(*s));
    ASSERT_NE(copy->analyticForm, nullptr);
    // The form is duplicated, so transforming one surface cannot change the radius recorded for
    // the other.
    EXPECT_NE(copy->analyticForm, s->analyticForm);
    EXPECT_EQ(copy->analyticTried, 1);

    s->transform(SpTviewMATRIX(3.0, 3.0, 3.0));
    ASSERT_NE(s->analyticForm, nullptr);
    // Uniform scaling leaves a sphere a sphere, so the form is kept with its radius tripled.
    EXPECT_DOUBLE_EQ(static_cast<SpTsphere*>(s->analyticForm)->radius, 3.0);
    s->transform(SpTviewMATRIX(1.0, 2.0, 1.0));
    // Stretching y alone makes an ellipsoid, which the form cannot describe. The tried flag is
    // cleared along with it, as the earlier recognition no longer says anything about the new
    // shape.
    EXPECT_EQ(s->analyticForm, nullptr);
    EXPECT_EQ(s->analyticTried, 0);
}

TEST(BsplineSurface, ReparametrizeMapsTheRangesOnly)
{
    Srf s(qvxtest::makeReferenceBicubic());
    Srf r(new SpTgeomBSPLsrf(*s));
    const SpTboxREC* box = r->getBoundingBox();
    uint8_t reused;
    getSurfaceMeshInfo(r.get(), &reused, 0.0);
    r->reparametrize(10, 12, -4, 0);
    EXPECT_EQ(r->box, box); // the net did not move
    // The sampling is tied to parameter values, so it goes, while the box above depends on the net
    // and is the very same object.
    EXPECT_EQ(r->meshInfo, nullptr);
    EXPECT_EQ(r->rangeStart(0), 10.0);
    EXPECT_EQ(r->rangeEnd(1), 0.0);
    double p[3], q[3];
    s->evalDerivs(0.3, 1.5, 0, p, nullptr, false);
    // u = 0.3 maps to 10 + 0.3 * 2 = 10.6, and v = 1.5, three quarters of [0, 2], maps to -4 +
    // 0.75 * 4 = -1.
    r->evalDerivs(10.6, -1.0, 0, q, nullptr, false);
    expectPoint(q, p[0], p[1], p[2], 1e-13);
    r->reparametrizeDirection(0, 0, 1);
    EXPECT_EQ(r->rangeEnd(0), 1.0);
}
