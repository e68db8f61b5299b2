// Builders of straight, point and polyline curves and the periodic wrapping of p-curves.
#include "geometry/BsplineBuilders.h"

#include "CurveFixtures.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLcrv>;

// Copies the full knot vector, repeated end knots included, so a test can compare it with a
// literal list in one check.
std::vector<double> knotsOf(const SpTgeomBSPLcrv& c)
{
    return {c.knots(), c.knots() + c.knotVector.knotCount()};
}

} // namespace

TEST(LineBspline, ControlPointsAlongTheSegment)
{
    const double s[3] = {0, 0, 3}, e[3] = {3, 6, 0};
    for (int d = 1; d <= 3; ++d) {
        Holder c(makeLineBspline(s, e, d, 3, false));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->count, 1); // the builder took no reference
        // n() is the index of the last control point, not the number of points; a segment of
        // degree d has d + 1 of them.
        EXPECT_EQ(c->n(), d);
        EXPECT_EQ(c->form, kFormLine);
        EXPECT_EQ(c->rangeStart(), 0.0);
        EXPECT_EQ(c->rangeEnd(), 1.0);
        for (int i = 0; i <= d; ++i) {
            double p[3];
            c->getControlPoint(i, p);
            // Control points are evenly spaced, which keeps the parametrisation linear whatever
            // the degree. For d = 3 the second point is (1, 2, 2).
            const double f = static_cast<double>(i) / d;
            EXPECT_NEAR(p[0], 3 * f, 1e-15);
            EXPECT_NEAR(p[1], 6 * f, 1e-15);
            EXPECT_NEAR(p[2], 3 - 3 * f, 1e-15);
        }
    }
    Holder r(makeLineBspline(s, e, 2, 2, true));
    EXPECT_EQ(r->is2D, 1);
    EXPECT_EQ(r->nonRational, 0);
    // A planar rational point is stored as x, y and weight. The z values of the inputs are
    // dropped, and the middle point is (1.5, 3) with weight 1.
    EXPECT_EQ(r->dim, 3);
    const double mid[3] = {1.5, 3, 1};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r->controlPoint(1)[k], mid[k]);
    // Degree 0 and four coordinates are refused with a null pointer, so callers have to test the
    // result.
    EXPECT_EQ(makeLineBspline(s, e, 0, 3, false), nullptr);
    EXPECT_EQ(makeLineBspline(s, e, 1, 4, false), nullptr);
}

TEST(LineBspline, ByLengthSpansTheDistance)
{
    const double s[3] = {0, 0, 0}, e[3] = {3, 4, 0};
    Holder c(makeLineBsplineByLength(s, e, 1, 3, false));
    // The end knot is the distance between the points, here 5 for the 3-4-5 triangle, so the
    // parameter measures length along the segment.
    EXPECT_EQ(knotsOf(*c), (std::vector<double>{0, 0, 5, 5}));
}

TEST(PointBspline, LayoutFromDoublesPerPoint)
{
    const double p[4] = {2, 4, 6, 2};
    // The last argument asks for a polynomial curve here, the reverse of makeLineBspline, where
    // true asks for a rational one. Two doubles per point then mean a planar curve.
    Holder planar(makePointBspline(p, 2, 1, true));
    EXPECT_EQ(planar->is2D, 1);
    EXPECT_EQ(planar->form, kFormPoint);
    EXPECT_EQ(knotsOf(*planar), (std::vector<double>{0, 0, 1, 1}));
    // Four doubles are a homogeneous spatial point: (2, 4, 6) with weight 2 reads back as (1, 2,
    // 3).
    Holder rational(makePointBspline(p, 4, 2, false));
    EXPECT_EQ(rational->is2D, 0);
    double q[3];
    rational->getControlPoint(2, q);
    EXPECT_EQ(q[0], 1.0);
    EXPECT_EQ(q[2], 3.0);
    EXPECT_EQ(makePointBspline(p, 4, 2, true), nullptr); // no layout has 4 polynomial doubles
}

TEST(PointBspline, LikeAPatternKeepsKnotsAndWeights)
{
    Holder pattern(qvxtest::makeCurve(2, {0, 0, 0, 2, 2, 2}, {0, 0, 1, 1, 1, 0.5, 2, 0, 1}, true, true));
    const double pt[3] = {1, 2, 3};
    Holder c(makePointCurveLike(pt, *pattern));
    EXPECT_EQ(c->form, kFormPoint);
    EXPECT_EQ(c->is2D, 0);
    EXPECT_EQ(c->dim, 4);
    EXPECT_EQ(knotsOf(*c), knotsOf(*pattern));
    // The pattern's middle weight 0.5 is kept and the new point multiplied by it, giving (0.5, 1,
    // 1.5, 0.5). The spatial point turns the planar pattern's three doubles into four.
    const double want[4] = {0.5, 1, 1.5, 0.5};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c->controlPoint(1)[k], want[k]);
    // Holds the point, the first and the second derivative, three doubles each. Unequal weights
    // cancel since the control points share one position, so the derivative vanishes.
    double e[9];
    c->evalDerivs(0.7, 2, e, false, false);
    EXPECT_NEAR(e[0], 1, 1e-15);
    EXPECT_NEAR(e[2], 3, 1e-15);
    EXPECT_NEAR(e[3], 0, 1e-14);
}

TEST(PolylineBspline, KnotsFormsAndStride)
{
    const double two[4] = {0, 0, 1, 1};
    Holder line(makePolylineBspline(two, 2, 2, false, 0));
    EXPECT_EQ(line->form, kFormLine);
    EXPECT_EQ(line->is2D, 1);
    const double three[6] = {0, 0, 1, 0, 1, 1};
    Holder poly(makePolylineBspline(three, 3, 2, false, 0));
    EXPECT_EQ(poly->form, kFormGeneral);
    // Each segment takes one unit of parameter whatever its length, so three points give the range
    // 0 to 2.
    EXPECT_EQ(knotsOf(*poly), (std::vector<double>{0, 0, 1, 2, 2}));
    const double wide[12] = {1, 2, 3, 9, 9, 9, 4, 5, 6, 9, 9, 9};
    // The stride counts doubles from one point to the next: 6 skips the three 9s after each point,
    // while 0 in the other calls means tightly packed points. The rational layout adds weight 1.
    Holder strided(makePolylineBspline(wide, 2, 3, true, 6));
    const double want[8] = {1, 2, 3, 1, 4, 5, 6, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(strided->points[i], want[i]) << i;
    EXPECT_EQ(makePolylineBspline(wide, 1, 3, false, 0), nullptr);
}

TEST(WrapPeriodicCoordinate, ShiftsIntoThePeriodAndRepairsTheEnds)
{
    const double tau = 2 * std::numbers::pi;
    // The u values 6.27, 6.5 and 7.0 straddle 2 pi (about 6.283). All shift down one period, which
    // would put the first at about -0.013, so that end is set to exactly 0.
    Holder c(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {6.27, 0, 6.5, 0.5, 7.0, 1}, false, true));
    EXPECT_TRUE(wrapPeriodicCoordinate(*c, 0, 0, tau));
    EXPECT_EQ(c->points[0], 0.0);
    EXPECT_NEAR(c->points[2], 6.5 - tau, 1e-15);
    EXPECT_NEAR(c->points[4], 7.0 - tau, 1e-15);

    // Nothing lies outside the period, so the function reports that it changed nothing.
    Holder inside(qvxtest::makeCurve(1, {0, 0, 1, 1}, {1, 0, 2, 0}, false, true));
    EXPECT_FALSE(wrapPeriodicCoordinate(*inside, 0, 0, tau));

    // Values far outside move by whole periods in one step; non-finite ones are left alone.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Holder wild(qvxtest::makeCurve(1, {0, 0, 1, 2, 2}, {0, 1e300, 0, nan, 0, -50.5}, false, true));
    EXPECT_TRUE(wrapPeriodicCoordinate(*wild, 1, 0, 1));
    EXPECT_TRUE(std::isnan(wild->points[3]));
    // -50.5 moves up by 51 whole periods to 0.5.
    EXPECT_NEAR(wild->points[5], 0.5, 1e-12);
    EXPECT_GE(wild->points[1], 0.0);
    EXPECT_LE(wild->points[1], 1.0);
}

TEST(CurveExtrusion, TabulatedCylinderAlongTheVector)
{
    // A rational planar quarter circle moved along z.
    const double h = std::sqrt(0.5);
    Holder arc(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {1, 0, 1, h, h, h, 0, 1, 1}, true, true));
    const double along[3] = {0, 0, 2};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(arc->extrudeByVector(along));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kindCode, kSrfTabulatedCylinder);
    EXPECT_EQ(s->vKnots.knots[0], 0.0);
    // The v range is 0 to 1 whatever the vector's length, so v = 1 is the full move and z is 2 * v
    // below.
    EXPECT_EQ(s->vKnots.knots[3], 1.0);
    for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.5, 1.0}) {
            double c[3], p[3];
            // The arc is compared at the same u, so the surface must keep the curve's own
            // parametrisation along u.
            arc->evalDerivs(u, 0, c, false, false);
            s->evalDerivs(u, v, 0, p, nullptr, false);
            EXPECT_NEAR(p[0], c[0], 1e-14);
            EXPECT_NEAR(p[1], c[1], 1e-14);
            EXPECT_NEAR(p[2], 2 * v, 1e-14);
        }
}
