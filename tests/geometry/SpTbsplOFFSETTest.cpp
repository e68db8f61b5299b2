// The exact offset surface: points, derivatives, curvatures, degenerate points, transforms,
// closedness and iso-curves.
#include "geometry/SpTbsplOFFSET.h"

#include "SurfaceFixtures.h"
#include "TrimFixtures.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using SrfHolder = SpTrefHOLDER<SpTgeomBSPLsrf>;
using CrvHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;

// S(u, v) = (u, v, u^2 / 2 - 0.3 v^2) as one biquadratic patch: its third derivatives vanish, so
// the offset's second derivatives are exact.
SpTgeomBSPLsrf* paraboloid()
{
    // In the quadratic Bernstein basis u^2 has the coefficients 0, 0, 1 and u has 0, 1/2, 1. That
    // gives the z term a * c[i] + b * c[j] and the evenly spaced x and y of the net.
    const double a = 0.5, b = -0.3, c[3] = {0, 0, 1};
    std::vector<double> net;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) net.insert(net.end(), {i / 2.0, j / 2.0, a * c[i] + b * c[j]});
    return qvxtest::makeSurface(2, {0, 0, 0, 1, 1, 1}, 2, {0, 0, 0, 1, 1, 1}, net, false);
}

// Compares as many components as the list holds, so a caller can check one vector inside a longer
// derivative array. The message prints k - 1 because k has already moved on when it is built.
void expectVec(const double* got, std::initializer_list<double> want, double tol)
{
    int k = 0;
    for (double w : want) EXPECT_NEAR(got[k++], w, tol) << "component " << k - 1;
}

TEST(OffsetSurface, PlaneMovesAlongItsNormal)
{
    SrfHolder plane(qvxtest::makeSurface(1, {0, 0, 1, 1}, 1, {0, 0, 1, 1},
                                         {0, 0, 0, 4, 0, 0, 0, 2, 0, 4, 2, 0}, false));
    SpTbsplOFFSET offset(*plane, 1.5);
    EXPECT_EQ(offset.kind(), kSrfOffset);
    double d[18];
    // The 18 doubles are six vectors in the order S, Su, Sv, Suu, Suv, Svv. At (0.25, 0.5) the 4
    // by 2 plane gives (1, 1), and the distance 1.5 appears as z because the normal is +z.
    offset.evalDerivs(0.25, 0.5, 2, d, nullptr, false);
    expectVec(d, {1.0, 1.0, 1.5}, 1e-15);
    expectVec(d + 3, {4, 0, 0}, 1e-15);
    expectVec(d + 6, {0, 2, 0}, 1e-15);
    // The base is flat and its normal constant, so the second derivatives must be exactly zero,
    // not just small.
    for (int k = 9; k < 18; ++k) EXPECT_EQ(d[k], 0.0);
    double corner[3];
    offset.cornerPoint(1, 1, corner);
    expectVec(corner, {4, 2, 1.5}, 1e-15);
    // 1 is the status of a successful evaluation; a surface without a usable normal leaves 8
    // instead, as the test of the degenerate line shows.
    EXPECT_EQ(offset.evalStatus, 1);
}

TEST(OffsetSurface, ZeroDistanceGivesTheBase)
{
    SrfHolder base(paraboloid());
    SpTbsplOFFSET offset(*base, 0.0);
    double a[18], b[18];
    // With distance 0 the normal's contribution vanishes from the point and from both orders of
    // derivatives, so all 18 values must fall back to the base's.
    offset.evalDerivs(0.3, 0.6, 2, a, nullptr, false);
    base->evalDerivs(0.3, 0.6, 2, b, nullptr, false);
    for (int k = 0; k < 18; ++k) EXPECT_NEAR(a[k], b[k], 1e-15);
}

TEST(OffsetSurface, DerivativesMatchTheClosedFormOffset)
{
    // Reference: S + d N / |N| differentiated numerically (Richardson-extrapolated central
    // differences, numpy) at (0.3, 0.6) with d = 0.7.
    SrfHolder base(paraboloid());
    SpTbsplOFFSET offset(*base, 0.7);
    double d[18];
    offset.evalDerivs(0.3, 0.6, 2, d, nullptr, false);
    // The point can be checked by hand: Su x Sv = (-0.3, 0.36, 1) with length 1.10436, so x = 0.3
    // - 0.7 * 0.3 / 1.10436 = 0.10984.
    expectVec(d, {0.10984375760062381, 0.8281874908792514, 0.5708541413312538}, 1e-14);
    // The tolerance loosens with the order, 1e-14, 1e-9, then 1e-7, because the reference
    // derivatives come from numerical differencing and lose digits each time.
    expectVec(d + 3, {0.4129209264941332, -0.05613008139060405, 0.1440831072488565}, 1e-9);
    expectVec(d + 6, {0.03367804883427916, 1.3398988261975608, -0.472260162780939}, 1e-9);
    expectVec(d + 9, {0.43323316339938245, -0.14567925303114274, 0.5953354080823203}, 1e-7);
    expectVec(d + 12, {0.08740755211289475, -0.06372700286916277, 0.08284203528718947}, 1e-7);
    expectVec(d + 15, {0.038236201612325736, -0.1805956371114803, -0.7274540034056068}, 1e-7);
}

TEST(OffsetSurface, CylinderOffsetIsTheWiderCylinder)
{
    // The base has radius 2 and height 3, so at v = 0.4 the height is 1.2 and the v-derivative is
    // (0, 0, 3). Offsetting outwards by 1 must change neither.
    SrfHolder cyl(qvxtest::makeCylinder(2.0, 3.0, 1));
    SpTbsplOFFSET offset(*cyl, 1.0);
    for (double u : {0.0, 0.3, 0.77, 1.0}) {
        double d[9], b[9];
        offset.evalDerivs(u, 0.4, 1, d, nullptr, false);
        cyl->evalDerivs(u, 0.4, 1, b, nullptr, false);
        EXPECT_NEAR(std::hypot(d[0], d[1]), 3.0, 1e-14);
        EXPECT_NEAR(d[2], 1.2, 1e-14);
        // The angle is unchanged: the point and its u-derivative scale by 3 / 2.
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(d[k], 1.5 * b[k], 1e-14);
            EXPECT_NEAR(d[3 + k], 1.5 * b[3 + k], 1e-13);
        }
        expectVec(d + 6, {0, 0, 3}, 1e-14);
    }
    double k1, k2, e1[3], e2[3];
    ASSERT_EQ(offset.principalCurvatures(0.4, 0.5, &k1, e1, &k2, e2), 1);
    // The curvature is that of the radius 3 circle, negative because the normal points away from
    // the axis, as the frame's normal (1, 0, 0) at u = 0 confirms.
    EXPECT_NEAR(k1, -1.0 / 3.0, 1e-12);
    EXPECT_NEAR(k2, 0.0, 1e-12);
    // A principal direction is fixed only up to its sign, hence the absolute value.
    EXPECT_NEAR(std::fabs(e2[2]), 1.0, 1e-12); // no curvature along the rulings
    double frame[12];
    ASSERT_EQ(offset.evalFrame(0.0, 0.5, frame), 1);
    // In the twelve doubles of the frame, the normal starts at index 6 and the origin, already
    // moved to the offset surface, at index 9.
    expectVec(frame + 6, {1, 0, 0}, 1e-14);
    expectVec(frame + 9, {3, 0, 1.5}, 1e-14);
}

TEST(OffsetSurface, DegenerateEverywhereEndsWithTheFailureCode)
{
    // Every control point on one line: Su x Sv vanishes however far the parameters move.
    SrfHolder line(qvxtest::makeSurface(1, {0, 0, 1, 1}, 1, {0, 0, 1, 1},
                                        {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, false));
    SpTbsplOFFSET offset(*line, 1.0);
    double d[18];
    offset.evalDerivs(0.5, 0.5, 2, d, nullptr, false);
    EXPECT_EQ(offset.evalStatus, 8);
    // A zero-length normal must not be divided by, or NaN and infinity would spread through the
    // derivatives.
    for (double x : d) EXPECT_TRUE(std::isfinite(x));
    // The four points average to x = 1.5 at the middle of the patch. With no normal to follow, the
    // distance of 1.0 is left out.
    expectVec(d, {1.5, 0, 0}, 1e-15); // the base point
    double frame[12];
    // The frame and the curvatures report the failure through their return value, with the same
    // code that evalDerivs leaves in evalStatus.
    EXPECT_EQ(offset.evalFrame(0.5, 0.5, frame), 8);
    double k1, k2, e1[3], e2[3];
    EXPECT_EQ(offset.principalCurvatures(0.5, 0.5, &k1, e1, &k2, e2), 8);
}

TEST(OffsetSurface, CollapsedSideStepsOffTheDegeneratePoint)
{
    // A triangle-like patch whose side v = 1 collapses to the apex (0, 0, 1).
    SrfHolder cone(qvxtest::makeSurface(1, {0, 0, 1, 1}, 1, {0, 0, 1, 1},
                                        {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}, false));
    SpTbsplOFFSET offset(*cone, 0.5);
    double d[18];
    offset.evalDerivs(0.5, 1.0, 1, d, nullptr, false);
    // On v = 1 the two control points coincide, so Su and with it the normal vanish there. Su is
    // (1 - v) * (-1, 1, 0), so a slightly smaller v already gives a normal, and the evaluation
    // succeeds where the line of the previous test could not.
    EXPECT_EQ(offset.evalStatus, 1);
    for (double x : d) EXPECT_TRUE(std::isfinite(x));
}

TEST(OffsetSurface, DistanceThroughCopiesAndTransforms)
{
    SrfHolder base(paraboloid());
    SpTbsplOFFSET first(*base, 0.5);
    SpTbsplOFFSET second(first, 0.25);
    // Offsetting an offset adds the distances, 0.5 + 0.25, so the result is a single offset with
    // one combined distance.
    EXPECT_EQ(second.offsetDistance, 0.75);
    // The clone must keep both the offset kind and the distance, even though it is returned as a
    // plain surface pointer.
    SrfHolder copy(cloneBsplSurface(second));
    EXPECT_EQ(copy->kind(), kSrfOffset);
    EXPECT_EQ(offsetDistanceOf(*copy), 0.75);

    // The factor is what the transform does to the signed distance. A uniform scale multiplies it
    // and a rotation leaves it alone. A mirror flips Su x Sv against the mirrored normal, so the
    // distance must change sign to stay on the same side.
    struct Case {
        SpTviewMATRIX matrix;
        double factor;
    } cases[] = {
        {SpTviewMATRIX(-1.0, 1.0, 1.0), -1.0},
        {SpTviewMATRIX(2.5, 2.5, 2.5), 2.5},
        {SpTviewMATRIX(0.7, 2), 1.0},
    };
    for (Case& k : cases) {
        SpTbsplOFFSET moved(*base, 0.5);
        moved.transform(k.matrix);
        EXPECT_NEAR(moved.offsetDistance, 0.5 * k.factor, 1e-12);
    }
    // The mirror image's offset points are the mirrored offset points.
    SpTbsplOFFSET mirrored(*base, 0.5);
    mirrored.transform(SpTviewMATRIX(-1.0, 1.0, 1.0));
    double p[3], q[3];
    mirrored.evalDerivs(0.3, 0.6, 0, p, nullptr, false);
    first.evalDerivs(0.3, 0.6, 0, q, nullptr, false);
    // The matrix negates x, so the expected point is the unmirrored offset point with its x
    // negated. With the distance left at +0.5 it would fall on the other side of the surface.
    expectVec(p, {-q[0], q[1], q[2]}, 1e-14);
}

TEST(OffsetSurface, ClosedCylinderIsClosedAroundOnly)
{
    SrfHolder cyl(qvxtest::makeCylinder(2.0, 3.0, 4));
    SpTbsplOFFSET offset(*cyl, 0.5);
    // The cylinder goes round in u, yet it is direction 1 that reports the closure: the argument
    // is not the index of the parameter that closes.
    EXPECT_TRUE(offset.isClosedInDirection(1, 1e-6));
    EXPECT_FALSE(offset.isClosedInDirection(0, 1e-6));
    // No third direction: nothing to compare, no iso-curve.
    EXPECT_FALSE(offset.isClosedInDirection(2, 1e-6));
    // Directions outside 0 and 1, on either side, give a null curve and not an exception.
    EXPECT_EQ(offset.isoCurve(0.5, -1), nullptr);
    EXPECT_EQ(offset.isoCurveSegment(0.5, 2, 0.0, 1.0), nullptr);
}

TEST(OffsetSurface, IsoCurveOfARecognisedCylinderIsAnExactArc)
{
    SrfHolder cyl(qvxtest::makeCylinder(2.0, 3.0, 1));
    const double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    // The recognised form is what permits the exact arc. The paraboloid further down has none and
    // needs the interpolation hook.
    cyl->setAnalyticForm(new SpTcirCYLINDER(origin, axis, 2.0, 0), true);
    // One outward and one inward distance, giving radii 3 and 1.5, so the sign of the distance is
    // tested as well as its size.
    for (double d : {1.0, -0.5}) {
        SpTbsplOFFSET offset(*cyl, d);
        CrvHolder arc(offset.isoCurve(0.5, 0));
        ASSERT_TRUE(arc);
        EXPECT_EQ(arc->degree(), 2);
        // n is the last index, so the arc has three control points: one rational quadratic piece,
        // not a sampled approximation.
        EXPECT_EQ(arc->n(), 2);
        for (int i = 0; i <= 10; ++i) {
            double p[3];
            arc->evalDerivs(i / 10.0, 0, p, false, false);
            EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0 + d, 1e-13);
            // Direction 0 holds v fixed, so v = 0.5 of the height 3 keeps the whole arc at z =
            // 1.5.
            EXPECT_NEAR(p[2], 1.5, 1e-13);
        }
    }
}

TEST(OffsetSurface, IsoCurvesOfARecognisedSphereAreExactArcs)
{
    // Offsetting the unit sphere by d scales it by 1 + d about its centre: both the latitude
    // circles (about the axis) and the meridians (about their plane's normal) are exact arcs.
    SrfHolder sphere(qvxtest::makeUnitSphere());
    const double origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    sphere->setAnalyticForm(new SpTsphere(origin, 1.0, axis, 0), true);
    const double d = 0.5;
    SpTbsplOFFSET offset(*sphere, d);
    for (int direction = 0; direction < 2; ++direction) {
        // Direction 0 fixes v and yields a latitude circle at 0.3; direction 1 fixes u and yields
        // a meridian at 0.1.
        const double value = direction == 0 ? 0.3 : 0.1;
        CrvHolder arc(offset.isoCurve(value, direction));
        CrvHolder base(sphere->isoCurve(value, direction));
        ASSERT_TRUE(arc);
        EXPECT_EQ(arc->n(), base->n());
        for (int i = 0; i <= 12; ++i) {
            const double t = i / 12.0;
            double p[3], q[3];
            arc->evalDerivs(t, 0, p, false, false);
            base->evalDerivs(t, 0, q, false, false);
            // Points are compared at equal t, so the arc must keep the parameterisation of the
            // base iso-curve as well as its shape: each point is exactly 1.5 times the base point.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], (1 + d) * q[k], 1e-13) << direction << " " << t;
        }
    }
}

// Stand-in for the geometric algorithms' interpolation: the polyline through the points, its
// knots the given parameters.
SpTgeomBSPLcrv* polylineThrough(const double* points, const double*, int count, double, const double* params)
{
    // A degree 1 curve passes through its control points, with point i reached at knot i + 1.
    // Writing params there, and repeating the first and last value at the ends, makes the curve
    // hit points[i] at params[i].
    SpTgeomBSPLcrv* c = makePolylineBspline(points, count, 3, false, 3);
    for (int i = 0; i < count; ++i) c->knots()[i + 1] = params[i];
    c->knots()[0] = params[0];
    c->knots()[count + 1] = params[count - 1];
    return c;
}

// Until the geometric algorithms fill the interpolation in, an iso-curve that needs it is null.
TEST(OffsetSurface, IsoCurvesWithoutTheInterpolationAreNull)
{
    // The hook is a global, so it is put back before the checks. EXPECT_NO_THROW catches an
    // exception from either call, which means the restoring line is reached in that case too.
    auto saved = interpolateCurveThroughPoints;
    interpolateCurveThroughPoints = nullptr;
    SrfHolder base(paraboloid());
    SpTbsplOFFSET offset(*base, 0.7);
    SpTgeomBSPLcrv *whole = nullptr, *seg = nullptr;
    EXPECT_NO_THROW(whole = offset.isoCurve(0.6, 0));
    EXPECT_NO_THROW(seg = offset.isoCurveSegment(0.6, 1, 0.2, 0.8));
    interpolateCurveThroughPoints = saved;
    EXPECT_EQ(whole, nullptr);
    EXPECT_EQ(seg, nullptr);
}

TEST(OffsetSurface, IsoCurveSegmentsAreSampledOffsetPoints)
{
    auto saved = interpolateCurveThroughPoints;
    interpolateCurveThroughPoints = polylineThrough;
    SrfHolder base(paraboloid());
    SpTbsplOFFSET offset(*base, 0.7);
    // The bounds are given in descending order on purpose: the segment must start at 0.8 and not
    // be silently sorted.
    CrvHolder seg(offset.isoCurveSegment(0.6, 0, 0.8, 0.2));
    // No analytic form: the full iso-curve is approximated through offset points too.
    CrvHolder whole(offset.isoCurve(0.6, 0));
    interpolateCurveThroughPoints = saved;
    ASSERT_TRUE(whole);
    for (int i = 0; i <= whole->n(); ++i) {
        double p[3], q[3];
        whole->getControlPoint(i, p);
        // Knot i + 1 is the parameter at which the polyline reaches control point i, so each
        // control point can be held against a direct evaluation of the offset.
        offset.evalDerivs(whole->knots()[i + 1], 0.6, 0, q, nullptr, false);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-14);
    }
    ASSERT_TRUE(seg);
    double s[3], e[3], ps[3], pe[3];
    seg->getStartPoint(s);
    seg->getEndPoint(e);
    offset.evalDerivs(0.8, 0.6, 0, ps, nullptr, false);
    offset.evalDerivs(0.2, 0.6, 0, pe, nullptr, false);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s[k], ps[k], 1e-14); // reversed: runs from 0.8 down to 0.2
        EXPECT_NEAR(e[k], pe[k], 1e-14);
    }
}

} // namespace
