// Swept angles, seams, turning senses and the gap test read from the nets of rotational patches.
#include "geometry/AnalyticPlacement.h"

#include "CurveFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLsrf>;
constexpr double kPi = std::numbers::pi;
const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, minusZ[3] = {0, 0, -1}, X[3] = {1, 0, 0};

SpTboxREC unitHeightBox()
{
    SpTboxREC b;
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 1};
    extendBoxByPoint(&b, lo);
    extendBoxByPoint(&b, hi);
    return b;
}

SpTgeomBSPLsrf* cylinder(double end)
{
    const SpTboxREC box = unitHeightBox();
    return makeCylinderSectorPatch(2, O, Z, X, 0, end, &box, false);
}

} // namespace

TEST(AnalyticPlacement, SweepAndSeamOfOpenAndClosedCylinders)
{
    struct Case {
        double end;
        const double* axis;
        double sweep;
        double seam[3];
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        {kPi / 2, Z, kPi / 2, {-r, -r, 0}},          // seam in the middle of the 270-degree gap
        {kPi, minusZ, -kPi, {0, -1, 0}},              // clockwise about -z: the gap is y < 0
        {2 * kPi - 1e-5, Z, 2 * kPi, {1, 0, 0}},      // closed within the slack: seam at the reference
    };
    for (const Case& c : cases) {
        Holder s(cylinder(c.end));
        double ref[3] = {9, 9, 9}, seam[3];
        EXPECT_NEAR(sweepAngleAboutAxis(kSrfDirectionU, O, c.axis, *s, ref), c.sweep, 1e-12);
        EXPECT_NEAR(ref[0], 1.0, 1e-15);
        chooseSeamDirection(kSrfDirectionU, O, c.axis, *s, seam);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(seam[k], c.seam[k], 1e-12);
    }
    // The quarter's gap holds its ends and the far side, not its middle.
    Holder quarter(cylinder(kPi / 2));
    const double mid[3] = {1, 1, 0}, back[3] = {-1, 0, 0};
    EXPECT_TRUE(directionInGap(kSrfDirectionU, O, Z, *quarter, X));
    EXPECT_TRUE(directionInGap(kSrfDirectionU, O, Z, *quarter, back));
    EXPECT_FALSE(directionInGap(kSrfDirectionU, O, Z, *quarter, mid));
}

TEST(AnalyticPlacement, RowNormalIsTwiceTheSweptArea)
{
    Holder quarter(cylinder(kPi / 2));
    double n[3];
    // Radial polygon (2, 0), (2, 2), (0, 2) about the axis: twice the 2 x 2 square.
    SpTrevolveSRF::GetRevCirCtlptCrvNormal(*quarter, kSrfDirectionU, 0, O, Z, n);
    EXPECT_NEAR(n[0], 0, 1e-13);
    EXPECT_NEAR(n[1], 0, 1e-13);
    EXPECT_NEAR(n[2], 8, 1e-13);
    SpTrevolveSRF::GetRevCirCtlptCrvNormal(*quarter, kSrfDirectionU, 1, O, minusZ, n);
    EXPECT_NEAR(n[2], 8, 1e-13); // only the component along the axis depends on its sense
}

TEST(AnalyticPlacement, RunOfAControlPolygonAlongADirection)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> zigzag(
        qvxtest::makeCurve(1, {0, 0, 1, 2, 3, 3}, {0, 0, 0, 1, 0, 5, 0, 0, -1, 2, 0, 2}, false, false));
    EXPECT_TRUE(SpTrevolveSRF::CrvInAxisDirP(*zigzag, Z));
    EXPECT_FALSE(SpTrevolveSRF::CrvInAxisDirP(*zigzag, minusZ));
}

TEST(AnalyticPlacement, ReferenceRowSkipsRowsOnTheAxis)
{
    SpTboxREC box;
    const double lo[3] = {-1, -1, -3}, hi[3] = {1, 1, 3};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    // Apex at z = -1 inside the widened range: row 0 lies on the axis, row 1 is the reference.
    Holder cone(makeConeSectorPatch(1, kPi / 4, O, Z, X, 0, kPi, &box, false));
    double ref[3];
    EXPECT_NEAR(sweepAngleAboutAxis(kSrfDirectionU, O, Z, *cone, ref), kPi, 1e-12);
    EXPECT_NEAR(ref[0], 1, 1e-15);
    // Every reference point on the axis: a full turn with a perpendicular as seam.
    const double off[3] = {0, 0, 0}, along[3] = {1, 0, 0};
    double seam[3];
    Holder flat(cylinder(kPi / 2));
    for (int j = 0; j <= flat->n(1); ++j) {
        for (int i = 0; i <= flat->n(0); ++i) {
            double* q = flat->netPoint(i, j);
            q[1] = q[2] = 0.0;
        }
    }
    EXPECT_EQ(sweepAngleAboutAxis(kSrfDirectionU, off, along, *flat, ref), 2 * kPi);
    chooseSeamDirection(kSrfDirectionU, off, along, *flat, seam);
    EXPECT_NEAR(std::hypot(seam[0], seam[1], seam[2]), 1, 1e-15);
    EXPECT_NEAR(seam[0], 0, 1e-15);
}

TEST(AnalyticPlacement, CollapsingTheBaseRowIsAllOrNothing)
{
    const SpTboxREC box = unitHeightBox();
    Holder cone(makeConeSectorPatch(1, kPi / 8, O, Z, X, 0, kPi, &box, false));
    auto* form = dynamic_cast<SpTcirCONE*>(cone->analyticForm);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(cone->n(1), 1);
    const int row = form->rulingsReversed ? 0 : 1;
    // A damaged weight at the last position: the refusal must not have moved the earlier ones.
    const int last = cone->n(0);
    cone->netPoint(last, 1 - row)[3] *= 1.5;
    const size_t values = static_cast<size_t>(cone->pointCount()) * cone->dim;
    const std::vector<double> before(cone->net, cone->net + values);
    EXPECT_FALSE(form->collapseRowToBaseCentre(*cone));
    EXPECT_EQ(std::vector<double>(cone->net, cone->net + values), before);

    cone->netPoint(last, 1 - row)[3] /= 1.5;
    ASSERT_TRUE(form->collapseRowToBaseCentre(*cone));
    // The apex of a cone of radius 1 at the origin opening by pi/8 towards -z.
    const double apex[3] = {0, 0, -1 / std::tan(kPi / 8)};
    for (int i = 0; i <= last; ++i) {
        double p[3];
        cone->getControlPoint(i, row, p);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], apex[k], 1e-14);
    }
}

// A cone of radius 1 at the origin opening by pi/4 towards its apex at z = -1, cut from 1e-5 above
// the apex up to z = 1: its apex row goes onto the apex and every point stays on the cone,
// whichever circle the form calls its base (the revolved patch's own form, or the one recognised
// from its bare net, whose base is the larger end).
TEST(AnalyticPlacement, CollapsingTheApexRowKeepsTheCone)
{
    SpTboxREC box;
    const double lo[3] = {-2, -2, -1 + 1e-5}, hi[3] = {2, 2, 1};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    const double apex[3] = {0, 0, -1};
    for (const bool recognised : {false, true}) {
        SCOPED_TRACE(recognised ? "recognised form" : "revolved form");
        Holder cone(makeConePatchFromBox(1, kPi / 4, O, Z, X, &box, false));
        SpTrefHOLDER<SpTanalySRF> form(cone->analyticForm ? cone->analyticForm->clone() : nullptr);
        if (recognised) {
            cone->setAnalyticForm(nullptr, false);
            SpTtolerances tol;
            tol.pushAccuracy(1e-6);
            form = SpTrefHOLDER<SpTanalySRF>(recogniseAnalytic(*cone, tol, 0));
        }
        ASSERT_TRUE(form && form->type == kAnalyCirCone);
        const auto& circular = static_cast<const SpTcirCONE&>(*form);
        const int along = circular.rowIndex, row = circular.rulingsReversed ? 0 : 1;
        ASSERT_EQ(cone->n(1 - along), 1);
        ASSERT_TRUE(circular.collapseRowToBaseCentre(*cone));
        for (int i = 0; i <= cone->n(along); ++i) {
            double p[3];
            if (along == 0) cone->getControlPoint(i, row, p);
            else cone->getControlPoint(row, i, p);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], apex[k], 1e-9);
        }
        double low = 1e300, high = -1e300;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double u = cone->rangeStart(0) + (cone->rangeEnd(0) - cone->rangeStart(0)) * i / 8;
                const double v = cone->rangeStart(1) + (cone->rangeEnd(1) - cone->rangeStart(1)) * j / 8;
                double P[3];
                cone->evalDerivs(u, v, 0, P, nullptr, false);
                EXPECT_NEAR(std::hypot(P[0], P[1]), P[2] + 1, 1e-9);
                low = std::min(low, P[2]);
                high = std::max(high, P[2]);
            }
        // From the apex up past the box's top: the patch builder leaves a margin above it.
        EXPECT_NEAR(low, -1, 1e-9);
        EXPECT_GE(high, 1.0);
    }
}
