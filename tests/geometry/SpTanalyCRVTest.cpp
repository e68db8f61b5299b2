// Analytic curve recognition on B-splines built here by hand (textbook circle polygons, squeezed
// circles, straight and degenerate polygons), arc sweeps, angles, comparison and transformation.
#include "geometry/SpTanalyCRV.h"

#include "ConicFixtures.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/Conics.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using qvxtest::homogeneous;
using qvxtest::makeCurve;
using qvxtest::squareCircle;

namespace {

// Written out to the nearest double. Tests add it to angles or scale it, so expected values carry
// its rounding, which is why most of them are compared with a small margin.
constexpr double kPi = 3.141592653589793;
// Middle weight of a quarter-circle span: the cosine of half its 90-degree angle.
const double kHalfRoot2 = std::sqrt(0.5);

using Holder = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Form = std::unique_ptr<SpTanalyCRV>;

// Three 120-degree spans on the equilateral triangle (middle weights 1/2), radius r about the origin.
Holder triangleCircle(double r)
{
    // The corners (r, r * s), (-2 * r, 0) and (r, -r * s) lie 2r from the origin, and the sides
    // touch the circle at the points between them. First and last point coincide, which closes the
    // curve counter-clockwise.
    const double s = std::sqrt(3.0);
    return Holder(makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 3},
                            homogeneous({r, 0, 0, r, r * s, 0, -r / 2, r * s / 2, 0, -2 * r, 0, 0, -r / 2, -r * s / 2,
                                         0, r, -r * s, 0, r, 0, 0},
                                        {1, 0.5, 1, 0.5, 1, 0.5, 1}),
                            true, false));
}

// One tolerance object serves the whole file. The accuracy stack is empty on the first call only,
// so later calls push nothing more and tests see the same values whatever order they run in.
SpTtolerances& defaultTol()
{
    static SpTtolerances tol;
    if (tol.accuracyStack.count == 0) {
        tol.pushScale(1.0);
        tol.pushAccuracy(8e-5);
    }
    return tol;
}

// Takes ownership of the returned form; a null result means that the curve was not recognised. The
// curve itself stays with the caller.
Form recognise(SpTgeomBSPLcrv& c, bool restrict = false)
{
    return Form(recogniseAnalyticCurve(c, defaultTol(), restrict));
}

TEST(SpTanalyCRVTest, CirclesFromHandBuiltPolygons)
{
    // The three coordinates of the centre differ from each other and from the radius, so swapping
    // any two of them would show.
    Holder square = squareCircle(3.0, 1.0, 2.0, 0.5);
    Form f = recognise(*square);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->type, kAnalyCircle);
    const auto& c = static_cast<const SpTcircle&>(*f);
    EXPECT_NEAR(c.radius, 3.0, 1e-12);
    EXPECT_NEAR(c.centre[0], 1.0, 1e-12);
    EXPECT_NEAR(c.centre[1], 2.0, 1e-12);
    EXPECT_NEAR(c.centre[2], 0.5, 1e-12);
    EXPECT_NEAR(c.normal[2], 1.0, 1e-15); // counter-clockwise about +z
    // The form comes back without a counted reference, so the unique_ptr is its sole owner and may
    // delete it.
    EXPECT_EQ(f->count, 0);

    Holder tri = triangleCircle(2.0);
    // Reversing changes the sense of travel but not the shape: the radius stays 2 while the normal
    // turns to -z.
    tri->reverse();
    Form g = recognise(*tri);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->type, kAnalyCircle);
    EXPECT_NEAR(static_cast<const SpTcircle&>(*g).radius, 2.0, 1e-12);
    EXPECT_NEAR(static_cast<const SpTcircle&>(*g).normal[2], -1.0, 1e-15);
}

TEST(SpTanalyCRVTest, RadiusLimitAndDegreeRestriction)
{
    // 60000 lies above the limit of 50000, so an exact circle still gives no form.
    Holder big = squareCircle(60000.0, 0, 0, 0);
    EXPECT_FALSE(recognise(*big));
    // Just inside the limit (at exactly 50000 the mean radius rounds either way).
    Holder limit = squareCircle(49999.999, 0, 0, 0);
    Form f = recognise(*limit);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, kAnalyCircle);

    // Degree elevation keeps the shape, so any difference between the two calls below comes from
    // the restrict argument and not from the geometry.
    Holder quartic(elevateDegree(*squareCircle(2.0, 0, 0, 0), 4));
    ASSERT_EQ(quartic->degree(), 4);
    // With the restriction the degree 4 curve is turned down; without it the same curve gives the
    // circle of radius 2.
    EXPECT_FALSE(recognise(*quartic, true));
    Form g = recognise(*quartic, false);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->type, kAnalyCircle);
    EXPECT_NEAR(static_cast<const SpTcircle&>(*g).radius, 2.0, 1e-12);
}

TEST(SpTanalyCRVTest, EllipseFromASqueezedCircle)
{
    // Semi-axes 3 (x) and 1.5 (y) about (1, 2, 0).
    Holder squeezed = squareCircle(3.0, 1.0, 2.0, 0.0, 0.5);
    Form f = recognise(*squeezed);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->type, kAnalyEllipse);
    const auto& e = static_cast<const SpTellipse&>(*f);
    EXPECT_NEAR(e.majorRadius, 3.0, 1e-12);
    EXPECT_NEAR(e.minorRadius, 1.5, 1e-12);
    EXPECT_NEAR(e.centre[0], 1.0, 1e-12);
    EXPECT_NEAR(e.centre[1], 2.0, 1e-12);
    // The major axis may point either way along x, so its sign is dropped. The normal below is
    // compared with its sign, because it records the sense of travel.
    EXPECT_NEAR(std::fabs(e.majorDirection[0]), 1.0, 1e-12);
    EXPECT_NEAR(e.normal[2], 1.0, 1e-15);

    // Squeezed along x instead: the larger semi-axis is the second one, its direction is y.
    Holder tall = squareCircle(1.0, 0.0, 0.0, 0.0, 2.0);
    Form g = recognise(*tall);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->type, kAnalyEllipse);
    const auto& t = static_cast<const SpTellipse&>(*g);
    EXPECT_NEAR(t.majorRadius, 2.0, 1e-12);
    EXPECT_NEAR(t.minorRadius, 1.0, 1e-12);
    // With a major direction along y the radii must have been ordered by size: the semi-axis of 2
    // comes first although the curve starts on the shorter one.
    EXPECT_NEAR(std::fabs(t.majorDirection[1]), 1.0, 1e-12);
}

TEST(SpTanalyCRVTest, EllipticFormWidensTheTolerance)
{
    // Quarter spans of the ellipse with semi-axes 3 and 1.5, separated at u = 0.5 (knot three
    // times) where the second half is moved 5e-3 along x: the span centres differ by 5e-3.
    auto ellipse = [](int form) {
        // The offset d is far above the accuracy of 8e-5 used in this file, so the two halves do
        // not share a centre by the ordinary measure.
        const double d = 5e-3, w = kHalfRoot2;
        const std::vector<double> xyz = {3, 0, 0, 3, 1.5, 0, 0, 1.5, 0, -3, 1.5, 0, -3, 0, 0,
                                         -3 + d, 0, 0, -3 + d, -1.5, 0, d, -1.5, 0, 3 + d, -1.5, 0, 3 + d, 0, 0};
        // Ten control points and degree 2 need 13 knots. The triple knot at 0.5 lets the curve
        // jump from (-3, 0) to (-3 + d, 0), so both halves remain exact quarter arcs.
        return Holder(makeCurve(2, {0, 0, 0, .25, .25, .5, .5, .5, .75, .75, 1, 1, 1},
                                homogeneous(xyz, {1, w, 1, w, 1, 1, w, 1, w, 1}), true, false, form));
    };
    Holder elliptic = ellipse(kFormEllipticArc);
    Form f = recognise(*elliptic);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->type, kAnalyEllipse);
    // Two spans are centred at x = 0 and two at 5e-3, so the mean is (0 + 0 + 5e-3 + 5e-3) / 4 =
    // 2.5e-3.
    EXPECT_NEAR(static_cast<const SpTellipse&>(*f).centre[0], 2.5e-3, 1e-12); // mean of the four spans
    Holder general = ellipse(kFormGeneral);
    // Same points, weights and knots as above; the form tag alone decides that the mismatch of the
    // centres is now too large.
    EXPECT_FALSE(recognise(*general));
}

TEST(SpTanalyCRVTest, PointsAndLines)
{
    // The middle control point is off by 1e-11, well within the accuracy, so the curve counts as a
    // single point although its points are not identical.
    Holder point(makeCurve(2, {0, 0, 0, 1, 1, 1}, {1, 2, 3, 1, 2, 3 + 1e-11, 1, 2, 3}, false, false));
    Form p = recognise(*point);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->type, kAnalyPointCurve);
    EXPECT_NEAR(static_cast<const SpTpointCRV&>(*p).point[2], 3.0, 1e-10);

    Holder line(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 2, 2, 2, 4, 4, 3, 6, 6}, false, false));
    Form l = recognise(*line);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->type, kAnalyLine);
    const auto& ln = static_cast<const SpTline&>(*l);
    EXPECT_DOUBLE_EQ(ln.midpoint[0], 1.5);
    EXPECT_DOUBLE_EQ(ln.midpoint[2], 3.0);
    EXPECT_DOUBLE_EQ(ln.direction[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(ln.direction[1], 2.0 / 3);
    const double end[3] = {3, 6, 6};
    EXPECT_DOUBLE_EQ(ln.parameterOf(end), 4.5);

    // Doubling back along one line spans no plane; a closed straight polygon too.
    Holder back(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 2, 0, 0, 1, 0, 0}, false, false));
    EXPECT_FALSE(recognise(*back));
    // Start and end coincide here, so the chord has no length and yields no direction for a line.
    Holder closed(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 2, 0, 0, 0, 0, 0}, false, false));
    EXPECT_FALSE(recognise(*closed));
}

TEST(SpTanalyCRVTest, NonRationalAndNonPlanarCurvesAreNotRecognised)
{
    // A rational planar polygon on a knot vector without a span.
    Holder noSpan(makeCurve(2, {1, 1, 1, 1, 1, 1}, homogeneous({1, 0, 0, 1, 1, 0, 0, 1, 0}, {1, 0.5, 1}), true,
                            false));
    EXPECT_FALSE(recognise(*noSpan));

    // Polynomial quarter-circle approximation, very close to radius 1.
    const double k = 0.5519150244935105707435627;
    // Degree 3 without weights: a polynomial cannot trace a circle exactly, and coming close to
    // one is not enough to be recognised.
    Holder cubic(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 0, 0, 1, k, 0, k, 1, 0, 0, 1, 0}, false, false));
    EXPECT_FALSE(recognise(*cubic));
    // The first three control points lie in z = 0 and the last is at z = 1, so no plane holds the
    // polygon.
    Holder twisted(makeCurve(2, {0, 0, 0, 0.5, 1, 1, 1},
                             homogeneous({0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1}, {1, 0.8, 0.8, 1}), true, false));
    EXPECT_FALSE(recognise(*twisted));
}

TEST(SpTanalyCRVTest, CircleFromCurveConstructor)
{
    Holder tri = triangleCircle(1.5);
    // The constructor derives centre, radius and normal straight from the curve, without going
    // through recogniseAnalyticCurve in the test.
    SpTcircle c(*tri, defaultTol());
    EXPECT_NEAR(c.radius, 1.5, 1e-12);
    EXPECT_NEAR(c.centre[0], 0.0, 1e-12);
    EXPECT_NEAR(c.normal[2], 1.0, 1e-15);
    // The temporary Holder lives until the end of this statement, so the curve exists for as long
    // as the constructor runs. From z = 1 to z = 3 the midpoint is exactly 2.
    SpTline l(*Holder(makeCurve(1, {0, 0, 1, 1}, {1, 1, 1, 1, 1, 3}, false, false)));
    EXPECT_EQ(l.direction[2], 1.0);
    EXPECT_EQ(l.midpoint[2], 2.0);
}

TEST(SpTanalyCRVTest, CircleArcSweep)
{
    const double C[3] = {1, 1, 0}, z[3] = {0, 0, 1};
    SpTcircle circle(C, z, 2.0);
    struct Case {
        double sweep;
        bool degenerate;
    };
    // The sweeps lie below and above half a turn. Taken as a signed angle, 5.5 would come out as
    // 5.5 - 2 * pi, about -0.78, so the measurement has to follow the arc's sense.
    for (const Case& k : {Case{kPi / 2, false}, Case{3.0, false}, Case{5.5, false}}) {
        // The arc starts at 0.4 rather than 0. With a sweep of 3.0 it ends at 3.4, beyond pi, so
        // the difference of the two end angles has to be unwrapped.
        const double P0[3] = {1 + 2 * std::cos(0.4), 1 + 2 * std::sin(0.4), 0};
        Holder arc(makeCircularArc(C, P0, z, k.sweep));
        double sweep = -1;
        EXPECT_EQ(circle.measureArcSweep(*arc, &sweep), k.degenerate);
        EXPECT_NEAR(sweep, k.sweep, 1e-12);
    }
    // Below one degree: a tiny arc (nothing to write); a full circle is not, its sweep near 0.
    const double P0[3] = {3, 1, 0};
    // Half a degree is about 0.0087 radians. The sweep is still written although the result
    // reports the arc as degenerate.
    Holder tiny(makeCircularArc(C, P0, z, 0.5 * kPi / 180));
    double sweep = -1;
    EXPECT_TRUE(circle.measureArcSweep(*tiny, &sweep));
    EXPECT_NEAR(sweep, 0.5 * kPi / 180, 1e-15);
    Holder full(makeCircularArc(C, P0, z, 2 * kPi));
    // Start and end of a full turn coincide, so the sweep comes out as 0. The result false is what
    // tells it from a vanishing arc; a caller must look at both.
    EXPECT_FALSE(circle.measureArcSweep(*full, &sweep));
    EXPECT_EQ(sweep, 0.0);

    // A start at the centre is degenerate and leaves the sweep alone.
    Holder atCentre(makeCurve(2, {0, 0, 0, 1, 1, 1}, homogeneous({1, 1, 0, 2, 1, 0, 3, 1, 0}, {1, 1, 1}), true, false));
    // A marker value that no measurement here would give, to show that the output was not touched.
    sweep = 42;
    EXPECT_TRUE(circle.measureArcSweep(*atCentre, &sweep));
    EXPECT_EQ(sweep, 42);

    const double ref[3] = {1, 0, 0};
    const double P[3] = {1, -1, 0};
    // P lies 2 below the centre. The result is -pi / 2 and not 3 * pi / 2, so angles past half a
    // turn are negative.
    EXPECT_NEAR(circle.angleOfPoint(ref, P), -kPi / 2, 1e-15);
}

TEST(SpTanalyCRVTest, EllipseAngles)
{
    const double C[3] = {0, 0, 0}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    SpTellipse e(C, x, z, 4.0, 2.0);
    double minor[3];
    e.minorDirection(minor);
    // The minor direction is normal x major: z x x = y.
    EXPECT_EQ(minor[1], 1.0);
    // The angle is the ellipse parameter, not the polar angle. This point, about (-3.20, 1.20), is
    // seen from the centre at about 2.78 radians, yet the expected answer is 2.5.
    const double P[3] = {4 * std::cos(2.5), 2 * std::sin(2.5), 0};
    EXPECT_NEAR(e.angleOfPoint(P), 2.5, 1e-15);

    const double U[3] = {4, 0, 0}, V[3] = {0, 2, 0};
    // The last two arguments are start and sweep, so the arc runs from -0.5 to 1.5 and crosses the
    // major axis at 0.
    Holder arc(makeEllipticArcByAngles(C, U, V, -0.5, 2.0));
    double start = 0, end = 0;
    EXPECT_FALSE(e.measureArcSweep(*arc, &start, &end));
    EXPECT_NEAR(start, -0.5, 1e-12);
    EXPECT_NEAR(end, 1.5, 1e-12);
    // 0.01 radians is about 0.57 degrees, short enough to be reported as degenerate, whereas the
    // full turn below is not.
    Holder tiny(makeEllipticArcByAngles(C, U, V, 3.0, 0.01));
    EXPECT_TRUE(e.measureArcSweep(*tiny, &start, &end));
    Holder full(makeEllipticArcByAngles(C, U, V, 3.0, 2 * kPi));
    EXPECT_FALSE(e.measureArcSweep(*full, &start, &end));
}

TEST(SpTanalyCRVTest, EllipseComparison)
{
    const double C[3] = {0, 0, 0}, x[3] = {1, 0, 0}, mx[3] = {-1, 0, 0}, z[3] = {0, 0, 1}, mz[3] = {0, 0, -1};
    const double moved[3] = {0.5, 0, 0};
    SpTellipse e(C, x, z, 4.0, 2.0);
    // The result is -1 for different ellipses and otherwise a sum: opposite normals give 1, and an
    // opposite major direction as well brings it to 3. Equal ellipses give 0, so the result must
    // not be read as a boolean.
    EXPECT_EQ(e.compareWith(SpTellipse(C, x, z, 4.0, 2.0), 1e-6, 1e-6, true), 0);
    EXPECT_EQ(e.compareWith(SpTellipse(C, x, mz, 4.0, 2.0), 1e-6, 1e-6, true), 1);
    EXPECT_EQ(e.compareWith(SpTellipse(C, mx, mz, 4.0, 2.0), 1e-6, 1e-6, true), 3);
    EXPECT_EQ(e.compareWith(SpTellipse(moved, x, z, 4.0, 2.0), 1e-6, 1e-6, true), -1);
    // With the last argument false the centres are left out, so the ellipse moved by 0.5 compares
    // as equal.
    EXPECT_EQ(e.compareWith(SpTellipse(moved, x, z, 4.0, 2.0), 1e-6, 1e-6, false), 0);
    EXPECT_EQ(e.compareWith(SpTellipse(C, x, z, 4.0, 2.1), 1e-6, 1e-6, false), -1);
    // A tilt of 0.01 radians is far above the margin of 1e-6, and the normals are compared even
    // when the centres are not.
    const double tilted[3] = {0, std::sin(0.01), std::cos(0.01)};
    EXPECT_EQ(e.compareWith(SpTellipse(C, x, tilted, 4.0, 2.0), 1e-6, 1e-6, false), -1);
}

TEST(SpTanalyCRVTest, Transform)
{
    const double C[3] = {1, 2, 3}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    // The sum is rounded, so the exact comparison below would expose a radius multiplied by a
    // scale factor that is merely close to 1.
    const double radius = 0.1 + 0.2;
    SpTcircle c(C, z, radius);
    c.transform(SpTviewMATRIX(kPi / 2, 0)); // quarter turn about x: (x, y, z) -> (x, -z, y)
    EXPECT_EQ(c.radius, radius);
    EXPECT_NEAR(c.centre[1], -3.0, 1e-12);
    EXPECT_NEAR(c.centre[2], 2.0, 1e-12);
    EXPECT_NEAR(c.normal[1], -1.0, 1e-15);

    SpTellipse e(C, x, z, 4.0, 2.0);
    // Lengths and positions are scaled by 3 (4 to 12, 2 to 6, centre z from 3 to 9), while the
    // major direction has to stay a unit vector.
    e.transform(SpTviewMATRIX(3.0, 3.0, 3.0));
    EXPECT_DOUBLE_EQ(e.majorRadius, 12.0);
    EXPECT_DOUBLE_EQ(e.minorRadius, 6.0);
    EXPECT_DOUBLE_EQ(e.centre[2], 9.0);
    EXPECT_DOUBLE_EQ(e.majorDirection[0], 1.0);

    SpTline l(C, x);
    // A translation moves the midpoint from x = 1 to 2 but must leave the direction alone, since a
    // direction has no position.
    l.transform(SpTviewMATRIX::makeTranslation(1, 1, 1));
    EXPECT_EQ(l.midpoint[0], 2.0);
    EXPECT_EQ(l.direction[0], 1.0);
}

TEST(SpTanalyCRVTest, BreakpointAt)
{
    Holder square = squareCircle(1.0, 0, 0, 0);
    EXPECT_EQ(breakpointAt(*square, 0), 0.0);
    // The index counts distinct parameter values, so repeated knots at the start do not shift it:
    // index 2 is the middle of the four spans and index 4 the end.
    EXPECT_EQ(breakpointAt(*square, 2), 0.5);
    EXPECT_EQ(breakpointAt(*square, 4), 1.0);
}

} // namespace
