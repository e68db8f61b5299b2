// Extension of curves (against scipy's extrapolating B-spline) and surfaces, extension at the
// open sides of revolutions and tori, and the repair of collapsed end segments.
#include "geometry/CurveExtension.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include "OcctFixtures.h"
#include "CurveFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

namespace {


SpTgeomBSPLcrv* referenceCubic()
{
    return qvxtest::makeCurve(3, {0, 0, 0, 0, 0.4, 1, 1, 1, 1}, {0, 0, 1, 2, 2, -1, 3, 1, 4, 0}, false, true);
}

void expectPoint(SpTgeomBSPLcrv& c, double t, double x, double y, double tol)
{
    double p[3];
    c.evalDerivs(t, 0, p, false, false);
    EXPECT_NEAR(p[0], x, tol) << t;
    EXPECT_NEAR(p[1], y, tol) << t;
}

} // namespace

TEST(CurveExtension, CubicAgreesWithScipyBeyondItsRange)
{
    Crv base(referenceCubic());
    Crv ext(extended(*base, 3, 0.3, 0.2, 2));
    ASSERT_NE(ext.get(), nullptr);
    const double knots[] = {-0.3, -0.3, -0.3, -0.3, 0, 0, 0, 0.4, 1, 1, 1, 1.2, 1.2, 1.2, 1.2};
    ASSERT_EQ(ext->knotVector.knotCount(), 15);
    for (int i = 0; i < 15; ++i) EXPECT_DOUBLE_EQ(ext->knots()[i], knots[i]) << i;
    // scipy.interpolate.BSpline(t, c, 3, extrapolate=True) of the same curve.
    const double scipy[][3] = {
        {-0.3, -3.5156250000000009, -11.587500000000002}, {-0.15, -1.4097656249999999, -3.8109374999999992},
        {0.2, 1.125, 1.1000000000000001},                  {0.7, 2.7499999999999996, 0.34999999999999992},
        {1.1, 4.5351851851851857, -0.70185185185185262},   {1.2, 5.1481481481481479, -1.8814814814814813},
    };
    for (const auto& row : scipy) expectPoint(*ext, row[0], row[1], row[2], 1e-12);

    // Order 1: the tangent lines at the ends (scipy's derivatives (7.5, 15) and (5, -5)).
    Crv lines(extended(*base, 1, 0.3, 0.2, 2));
    EXPECT_EQ(lines->form, kFormGeneral);
    expectPoint(*lines, -0.3, -2.25, -4.5, 1e-12);
    expectPoint(*lines, -0.1, -0.75, -1.5, 1e-12);
    expectPoint(*lines, 1.2, 5.0, -1.0, 1e-12);
    expectPoint(*lines, 0.7, 2.7499999999999996, 0.34999999999999992, 1e-12);
    // One end only.
    Crv start(extended(*base, 3, 0.3, 99.0, 0));
    EXPECT_EQ(start->n(), base->n() + 3);
    EXPECT_EQ(start->rangeEnd(), 1.0);
    expectPoint(*start, -0.15, -1.4097656249999999, -3.8109374999999992, 1e-12);
}

TEST(CurveExtension, SurfacesExtendLikeTheirIsoCurves)
{
    Srf s(qvxtest::makeReferenceBicubic()); // u knots as the reference cubic
    int orders[2] = {7, 7};
    const double starts[2] = {0.3, 0.5}, ends[2] = {0.2, 0.25};
    const int which[2] = {2, 1};
    Srf ext(extended(*s, 2, orders, starts, ends, which));
    ASSERT_NE(ext.get(), nullptr);
    EXPECT_EQ(orders[0], 3); // cut to the degrees
    EXPECT_EQ(orders[1], 2);
    EXPECT_EQ(ext->rangeStart(0), -0.3);
    EXPECT_EQ(ext->rangeEnd(0), 1.2);
    EXPECT_EQ(ext->rangeStart(1), 0.0);
    EXPECT_EQ(ext->rangeEnd(1), 2.25);
    for (double v : {0.0, 0.7, 2.0}) {
        Crv iso(s->isoCurve(v, 0));
        Crv isoExt(extended(*iso, 3, 0.3, 0.2, 2));
        for (double u : {-0.3, -0.1, 0.5, 1.2}) {
            double p[9], q[3];
            ext->evalDerivs(u, v, 0, p, nullptr, false);
            isoExt->evalDerivs(u, 0, q, false, false);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 1e-11) << u << " " << v;
        }
    }
    // The corner region gets both extensions: the v extension of the extended u iso-line.
    Crv column(ext->isoCurve(1.2, 1));
    double p[9], q[3];
    ext->evalDerivs(1.2, 2.25, 0, p, nullptr, false);
    column->evalDerivs(2.25, 0, q, false, false);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 1e-11);

    // No direction: a copy of the same class.
    SpTrefHOLDER<SpTbsplOFFSET> offsetSurface(new SpTbsplOFFSET(*s, 0.5));
    Srf copy(extended(*offsetSurface, -1, orders, starts, ends, which));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_NE(copy.get(), offsetSurface.get());
    EXPECT_EQ(copy->kind(), kSrfOffset);
}

TEST(CurveExtension, OpenSidesOfRevolutionsAndTori)
{
    // A cone of revolution with its apex at v = 0: u closes, side 0 is a pole.
    Srf cone(qvxtest::makeRevolution(1, {0, 0, 1, 1}, {0, 0, 1, 1}, {1, 1}, kSrfRevolution));
    SpTtolerances tol;
    Srf ext(extendedAtOpenSides(*cone, 0.1, tol));
    ASSERT_NE(ext.get(), nullptr);
    EXPECT_EQ(ext->rangeStart(0), 0.0);
    EXPECT_EQ(ext->rangeEnd(0), 1.0);
    EXPECT_EQ(ext->rangeStart(1), 0.0);
    EXPECT_NEAR(ext->rangeEnd(1), 1.1, 1e-15);
    double p[9];
    ext->evalDerivs(0.25, 1.1, 0, p, nullptr, false);
    EXPECT_NEAR(p[0], 0.0, 1e-12);
    EXPECT_NEAR(p[1], 1.1, 1e-12);
    EXPECT_NEAR(p[2], 1.1, 1e-12);
    EXPECT_EQ(tol.scaleStack.count, 0);

    Srf torus(qvxtest::readOcctSurface(qvxtest::occtSurfaceFile(), "torus", kSrfTorus));
    ASSERT_NE(torus.get(), nullptr);
    EXPECT_EQ(extendedAtOpenSides(*torus, 0.1, tol), nullptr);
}

TEST(CurveExtension, CollapsedEndSegmentsGoAndTheRangeStays)
{
    SpTtolerances tol;
    // Quadratic C0: the first segment's three control points coincide.
    Crv c(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 3}, {0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 3, 1, 4, 0}, false, true));
    double before[3];
    c->evalDerivs(2.0, 0, before, false, false);
    ASSERT_TRUE(removeCollapsedEndSegments(*c, 1e-6, tol));
    const double knots[] = {0, 0, 0, 1.5, 1.5, 3, 3, 3};
    ASSERT_EQ(c->n(), 4);
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(c->knots()[i], knots[i]) << i;
    expectPoint(*c, 1.5, before[0], before[1], 1e-12);
    expectPoint(*c, 0.0, 0.0, 0.0, 1e-12);
    expectPoint(*c, 3.0, 4.0, 0.0, 1e-12);

    // The same at the end.
    Crv d(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 3}, {0, 0, 1, 1, 2, 0, 3, 1, 4, 4, 4, 4, 4, 4}, false, true));
    ASSERT_TRUE(removeCollapsedEndSegments(*d, 1e-6, tol));
    ASSERT_EQ(d->n(), 4);
    EXPECT_DOUBLE_EQ(d->knots()[4], 1.5);
    expectPoint(*d, 3.0, 4.0, 4.0, 1e-12);

    // Every point at one place: nothing changes.
    Crv e(qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, false, true));
    EXPECT_FALSE(removeCollapsedEndSegments(*e, 1e-6, tol));
    EXPECT_EQ(e->n(), 2);
    EXPECT_EQ(e->controlPoint(1)[0], 1.0);
}

TEST(CurveExtension, SeparatesCoincidentControlPoints)
{
    // A run of three at the start, one of two inside, two at the end: 2 t apart along the way.
    std::vector<double> pts = {0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 2, 0, 3, 0, 4, 0, 4, 0};
    bool first = false, last = false;
    ASSERT_TRUE(separateCoincidentControlPoints(0.01, pts.data(), 9, 2, 2, 3, &first, &last));
    EXPECT_TRUE(first);
    EXPECT_FALSE(last);
    const double want[] = {0, 0, 0.02, 0, 0.04, 0, 1, 0, 2, 0, 2.02, 0, 3, 0, 3.98, 0, 4, 0};
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(pts[i], want[i], 1e-15) << i;
}
