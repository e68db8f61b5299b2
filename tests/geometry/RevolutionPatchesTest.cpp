// Cone, cylinder, sphere and torus patches: axial ranges from boxes, apex rows, the forms
// attached and the limits past which none is.
#include "geometry/RevolutionPatches.h"

#include "foundation/SpTtolerances.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLsrf>;
constexpr double kPi = std::numbers::pi;
const double C0[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};

// Grows a default-constructed box over both corners, so no field is set by hand.
SpTboxREC boxOf(const double* lo, const double* hi)
{
    SpTboxREC b;
    extendBoxByPoint(&b, lo);
    extendBoxByPoint(&b, hi);
    return b;
}

// Samples a 9 x 9 grid that includes both ends of each range, takes the largest gap between a
// point's distance to the centre and the radius, and divides it by the radius. The result is
// relative: a limit of 1e-12 at radius 2.5 allows an error of 2.5e-12. The radius must not be
// zero.
double worstRadius(SpTgeomBSPLsrf& s, const double* centre, double radius)
{
    double worst = 0;
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
            double p[3];
            s.evalDerivs(s.rangeStart(0) + (s.rangeEnd(0) - s.rangeStart(0)) * i / 8,
                         s.rangeStart(1) + (s.rangeEnd(1) - s.rangeStart(1)) * j / 8, 0, p, nullptr, false);
            worst = std::max(worst, std::fabs(std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]) - radius));
        }
    }
    return worst / radius;
}

} // namespace

TEST(RevolutionPatches, CylinderRangeFromTheBoxAndItsForm)
{
    // The box spans 10 along the axis and the expected range is -0.5 to 10.5, a margin of 5% of
    // that span at each end. The radius of 2 is passed separately and does not come from the box,
    // whose half-width is 1.
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 10};
    const SpTboxREC box = boxOf(lo, hi);
    Holder s(makeCylinderPatchFromBox(2, C0, Z, X, &box, false));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), kSrfCylinder);
    EXPECT_NEAR(s->rangeStart(1), -0.5, 1e-14);
    EXPECT_NEAR(s->rangeEnd(1), 10.5, 1e-14);
    // The cast gives null both for a missing form and for one of another type, so the assertion
    // has to come before the fields are read.
    auto* form = dynamic_cast<SpTcirCYLINDER*>(s->analyticForm);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->radius, 2);
    EXPECT_EQ(form->rulingsReversed, 0); // the rulings run up the axis
    EXPECT_EQ(form->formFlag, 0);
    double p[3];
    s->evalDerivs(0.5, 3.0, 0, p, nullptr, false); // v is the height along the axis
    EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-13);
    EXPECT_NEAR(p[2], 3.0, 1e-13);

    // A radius of 60000 still yields a patch, only without an analytic form. The analyticTried
    // flag tells this outcome from a surface on which no attempt was made.
    Holder wide(makeCylinderPatchFromBox(60000, C0, Z, X, &box, false));
    EXPECT_EQ(wide->analyticForm, nullptr);
    EXPECT_EQ(wide->analyticTried, 1);

    // The two angles become the ends of the u range as they are, in radians.
    Holder sector(makeCylinderSectorPatch(2, C0, Z, X, 0.5, 2.0, &box, false));
    EXPECT_EQ(sector->kind(), kSrfCylinder);
    EXPECT_EQ(sector->rangeStart(0), 0.5);
    EXPECT_NEAR(sector->rangeEnd(0), 2.0, 1e-15);
    EXPECT_NE(sector->analyticForm, nullptr);
}

TEST(RevolutionPatches, SmallBoxFarAwayIsWidenedByItsDistance)
{
    // The box is one unit wide, so a 5% margin would be just 0.05; the expected margin is about
    // 12.56 and comes from the distance to the origin.
    const double lo[3] = {1e7, 1e7, 1e7}, hi[3] = {1e7 + 1, 1e7 + 1, 1e7 + 1};
    const SpTboxREC box = boxOf(lo, hi);
    Holder s(makeCylinderPatchFromBox(1, C0, Z, X, &box, false));
    // Leaving out the +1 changes the margin by roughly 2.5e-7, well inside the 1e-5 allowed below.
    const double grow = 0.5 * std::pow(10.0, 1.4); // 0.5 (1e7 + 1)^0.2 to 8 digits
    EXPECT_NEAR(s->rangeStart(1), 1e7 - grow, 1e-5);
    EXPECT_NEAR(s->rangeEnd(1), 1e7 + 1 + grow, 1e-5);
}

TEST(RevolutionPatches, ConeApexInsideTheRangeClosesARow)
{
    const double lo[3] = {-1, -1, -3}, hi[3] = {1, 1, 3};
    const SpTboxREC box = boxOf(lo, hi);
    Holder s(makeConePatchFromBox(1, kPi / 4, C0, Z, X, &box, false));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), kSrfCone);
    // Widened range [-3.3, 3.3]; the radius 1 + z vanishes at z = -1.
    EXPECT_NEAR(s->rangeStart(1), -1.0, 1e-14);
    EXPECT_NEAR(s->rangeEnd(1), 3.3, 1e-14);
    // Each control point of the first v row must sit on the apex (0, 0, -1), which makes that edge
    // of the patch a single point.
    for (int j = 0; j <= s->n(0); ++j) {
        double q[3];
        s->getControlPoint(j, 0, q);
        EXPECT_NEAR(std::hypot(q[0], q[1]), 0.0, 1e-15);
        EXPECT_NEAR(q[2], -1.0, 1e-15);
    }
    auto* cone = dynamic_cast<SpTcirCONE*>(s->analyticForm);
    ASSERT_NE(cone, nullptr);
    // The form's axis points along -z although the patch was built with +z.
    EXPECT_EQ(cone->axis[2], -1.0);
    EXPECT_EQ(cone->turnsWithAxis, 0); // the rows turn about +z, against the axis

    // At 85 degrees the patch is still built, but no form is attached. A half-angle of 0 gives
    // null instead of falling back to a cylinder.
    Holder steep(makeConePatchFromBox(1, 85 * kPi / 180, C0, Z, X, &box, false));
    ASSERT_TRUE(steep);
    EXPECT_EQ(steep->analyticForm, nullptr);
    EXPECT_EQ(steep->analyticTried, 1);
    EXPECT_EQ(makeConePatchFromBox(1, 0, C0, Z, X, &box, false), nullptr);

    Holder sector(makeConeSectorPatch(1, kPi / 4, C0, Z, X, 0, kPi, &box, false));
    EXPECT_EQ(sector->kind(), kSrfCone);
    EXPECT_NEAR(sector->rangeEnd(0), kPi, 1e-15);
}

TEST(RevolutionPatches, SpheresAndToriLieOnTheirShapes)
{
    SpTtolerances tol;
    const double C[3] = {1, 2, 3};
    Holder full(makeFullSphereSurface(C, Z, X, 2.5, tol));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind(), kSrfSphere);
    EXPECT_EQ(full->uClosed, 1);
    EXPECT_LT(worstRadius(*full, C, 2.5), 1e-12);
    ASSERT_NE(dynamic_cast<SpTsphere*>(full->analyticForm), nullptr);
    double p[3];
    full->cornerPoint(0, 0, p); // the meridian starts at the south pole
    EXPECT_NEAR(p[2], 3 - 2.5, 1e-14);

    // The polar angle is measured from the axis, so pi/2 gives z = 3 and pi/4 gives 3 + 2.5 x
    // 0.7071, about 4.768.
    Holder band(makeSphereSectorPatch(C, Z, X, 2.5, 0, 1, kPi / 4, kPi / 2, tol));
    band->cornerPoint(0, 0, p); // from the larger polar angle (the equator)
    EXPECT_NEAR(p[2], 3, 1e-14);
    band->cornerPoint(0, 1, p);
    EXPECT_NEAR(p[2], 3 + 2.5 * std::cos(kPi / 4), 1e-14);
    // Here the polar angles are passed as 1 then 0, and v still ends at the smaller one, the pole
    // at z = 5.5. The u sweep covers one radian, so the patch is not closed.
    Holder meridian(makeSphereSectorPatch(C, Z, X, 2.5, 0, 1, 1, 0, tol));
    meridian->cornerPoint(0, 1, p);
    EXPECT_NEAR(p[2], 3 + 2.5, 1e-14);
    EXPECT_EQ(meridian->uClosed, 0);

    Holder torus(makeFullTorusSurface(C0, Z, X, X, 10, 2));
    ASSERT_TRUE(torus);
    EXPECT_EQ(torus->kind(), kSrfTorus);
    ASSERT_NE(dynamic_cast<SpTtorus*>(torus->analyticForm), nullptr);
    // A tube of 0.005 on a radius of 10 keeps the torus kind but gets no form.
    Holder thin(makeFullTorusSurface(C0, Z, X, X, 10, 0.005));
    EXPECT_EQ(thin->kind(), kSrfTorus);
    EXPECT_EQ(thin->analyticForm, nullptr);
    EXPECT_EQ(thin->analyticTried, 1);
    Holder degenerate(makeTorusSectorPatch(C0, Z, X, Z, 0, 1, 0, 1));
    EXPECT_NE(degenerate->analyticForm, nullptr); // no ratio test for R = 0
}
