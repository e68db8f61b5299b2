// Radius and angular dimensions driven through the test drive, each placed against geometry worked
// by hand: a circle of radius 1000 with the label outside on the right (leader out along the
// radius, then up to the label), beside the radius line (the text a gap to the right of the leader's
// end), inside (leader in along the radius), too close to the curve point and on a circle seen
// edge-on; the iso-curves of a tilted torus (radii 13 and 3) and of a cylinder (one dimension); the
// circle through three points (Rc); two lines meeting at 60 degrees clicked inside, outside and
// next to the vertex, clicked off their plane, and a skew second line refused; and a sector of 350
// degrees whose short arc would have had a negative radius.
#include "display/DisplaySettings.h"
#include "display/pick/SpToperMANAGER.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "measure/AngularDimension.h"
#include "measure/DimensionPlacement.h"
#include "measure/RadiusDimension.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "support/RoundSurfaces.h"
#include "tests/measure/LabelDimensionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qvxtest::expectNear;
using qvxtest::placed;
using qvxtest::textOf;

const double kPi = std::numbers::pi;
// "TextSize" 18 at 72 dots per inch: text height 18, gap 7.2, arrowhead 21.6.
constexpr double kH = 18, kGap = 7.2, kA = 21.6;

class RadiusAngleDimension : public qvxtest::LabelDimensionTest {
protected:
    void curve(const char16_t* name, SpTgeomBSPLcrv* c) { new SpTdbTOPbsplCRV(c, model, name); }
    void ring(const char16_t* name, const double* normal, const double* start)
    {
        const double O[3] = {0, 0, 0};
        curve(name, makeCircularArc(O, start, normal, 2 * kPi));
    }
    std::vector<SpTdbRADIUSdimension*> radii() const { return dimensions<SpTdbRADIUSdimension>(kDimRadius); }
    std::vector<SpTdbANGULARdimension*> angles() const { return dimensions<SpTdbANGULARdimension>(kDimAngular); }
};

std::vector<double> leaderPoint(const SpTdbDIMENSION& d, const SpTdbLEADERdata& leader, int32_t i)
{
    return placed(d, leader.point(i));
}

} // namespace

TEST_F(RadiusAngleDimension, CircleLabelsAndRefusedPlacements)
{
    const double z[3] = {0, 0, 1}, x1000[3] = {1000, 0, 0};
    ring(u"Ring", z, x1000);
    // Tilted so that the view looks along its plane: |n . view| is about 0.1.
    const double tilted[3] = {0, 10 / std::sqrt(101.0), 1 / std::sqrt(101.0)};
    ring(u"Hoop", tilted, x1000);
    const double diagonal = 1000 / std::sqrt(2.0);
    sizeTheModel();
    struct Case {
        const char* name;
        std::string pick;
        double labelX, labelY;
        // Leader points in the model, with the label point as L: -1 none, 0 (1000, 0), 1 (Lx, 0),
        // 2 L; the text origin relative to L (x ignored when NaN).
        std::vector<int> leader;
        double textDx, textDy;
        const char* error;
    };
    const double any = std::nan("");
    const Case cases[] = {
        // Out along the radius to below the label, then up to it; the text centred above it.
        {"outside on the right", "pick Ring 1000 0 0", 1500, 100, {0, 1, 2}, any, kH / 2, nullptr},
        // The leader's end lies within an arrowhead of the label: the text starts a gap to its right,
        // centred on the radius line.
        {"beside the radius line", "pick Ring 1000 0 0", 1500, 8, {0, 1}, kGap, any, nullptr},
        {"inside near the centre", "pick Ring 1000 0 0", 100, 60, {0, 1, 2}, any, kH / 2, nullptr},
        {"too close to the curve point", "pick Ring " + std::to_string(diagonal) + " " + std::to_string(diagonal) + " 0",
         diagonal + 8, diagonal + 4, {}, 0, 0,
         "[Error]:Fail to place dimension. Dimension placement point is too close\nto the curve/edge point."},
        {"a circle seen edge-on", "pick Hoop 1000 0 0", 2500, 300, {}, 0, 0,
         "[Error]:Fail to place dimension.  Please indicate a point not too close\nand not too far from the picked point."},
    };
    size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        drive({"command 32971", c.pick, clickAt(c.labelX, c.labelY)});
        const std::vector<SpTdbRADIUSdimension*> all = radii();
        if (c.error) {
            EXPECT_NE(log.str().find(c.error), std::string::npos) << log.str();
            EXPECT_EQ(all.size(), made) << "no dimension";
            continue;
        }
        ASSERT_EQ(all.size(), ++made) << log.str();
        const SpTdbRADIUSdimension& d = *all.back();
        EXPECT_EQ(textOf(&d), "R 1000.00");
        EXPECT_EQ(d.texts.items[0].font, kDimensionFont);
        ASSERT_NE(d.generation, nullptr);
        ASSERT_EQ(d.generation->kind, kGenRadius);
        const double* L = d.generation->labelPoint;
        EXPECT_NEAR(findAttribute(d.attributes, "lndim").d, 1000, 1e-9);
        const std::vector<double> at[3] = {{1000, 0, 0}, {L[0], 0, 0}, {L[0], L[1], 0}};
        ASSERT_EQ(d.leaders[0].pointCount(), int32_t(c.leader.size()));
        EXPECT_EQ(d.leaders[0].arrowAtFirst, 1);
        for (size_t i = 0; i < c.leader.size(); ++i) expectNear(leaderPoint(d, d.leaders[0], i), at[c.leader[i]], 1e-7);
        const std::vector<double> text = placed(d, d.texts.items[0].origin);
        if (!std::isnan(c.textDx)) EXPECT_NEAR(text[0] - at[c.leader.back()][0], c.textDx, 1e-7);
        if (!std::isnan(c.textDy)) EXPECT_NEAR(text[1] - at[c.leader.back()][1], c.textDy, 1e-7);
        // The arrowhead sits on the circle at the first point.
        EXPECT_EQ(d.leaders[0].arrows[0].kind, kArrowTriangle);
        EXPECT_NEAR(d.leaders[0].arrows[0].length, kA, 1e-12);
    }
    qvxtest::expectRoundTrip();
}

TEST_F(RadiusAngleDimension, IsoCurvesOfATiltedTorusAndACylinder)
{
    const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
    // Turned 45 degrees about x: seen from above neither iso-circle through (13, 0, 0) is edge-on.
    auto* torus = new SpTdbTOPbsplSRF(round.torus, model, u"Torus");
    torus->transform(SpTviewMATRIX(kPi / 4, 0));
    new SpTdbTOPbsplSRF(round.cylinder, model, u"Cylinder");
    const std::unique_ptr<SpTgeomBSPLsrf> unused(round.sphere);
    qvxtest::LogToString log;
    drive({"command 32974", "pick Torus 13 0 0", clickAt(40, 10)});
    // The first dimension is there before the second click.
    ASSERT_EQ(radii().size(), 1u) << log.str();
    ASSERT_NE(operationManager.currentOperation(), nullptr) << "waits for the second label";
    drive({clickAt(20, -10)});
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    std::vector<SpTdbRADIUSdimension*> made = radii();
    ASSERT_EQ(made.size(), 2u) << log.str();
    // Round the torus's axis through the outer equator, and round its tube.
    EXPECT_EQ(textOf(made[0]), "R 13.00");
    EXPECT_EQ(textOf(made[1]), "R 3.00");
    expectNear(placed(*made[1], made[1]->leaders[0].point(0)), {13, 0, 0}, 1e-7);

    // Cancelled at the second label, the first dimension stays.
    drive({"command 32974", "pick Torus 13 0 0", clickAt(40, 10), "cancel"});
    EXPECT_EQ(radii().size(), 3u);
    // A cylinder point: one iso-curve is straight, so one dimension from the one click.
    drive({"command 32974", "pick Cylinder 0 3 2", clickAt(30, 30)});
    EXPECT_EQ(operationManager.currentOperation(), nullptr);
    made = radii();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(textOf(made[3]), "R 3.00");
    qvxtest::expectRoundTrip();
}

TEST_F(RadiusAngleDimension, CircleThroughThreePointsCarriesTheCurvaturePrefix)
{
    new SpTdbTOPpt(1000, 0, 0, model, u"A");
    new SpTdbTOPpt(0, 1000, 0, model, u"B");
    new SpTdbTOPpt(-1000, 0, 0, model, u"C");
    qvxtest::LogToString log;
    drive({"command 33098", "pick A", "pick B", "pick C", clickAt(0, 1400)});
    const std::vector<SpTdbRADIUSdimension*> made = radii();
    ASSERT_EQ(made.size(), 1u) << log.str();
    EXPECT_EQ(textOf(made[0]), "Rc 1000.00");
    const auto& record = static_cast<const SpTradGENinfo&>(*made[0]->generation);
    EXPECT_EQ(record.circleFlag, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(record.centre[i], 0, 1e-9);
    // The leader starts at one of the picked points.
    const std::vector<double> start = placed(*made[0], made[0]->leaders[0].point(0));
    EXPECT_NEAR(std::hypot(start[0], start[1]), 1000, 1e-7);
    qvxtest::expectRoundTrip();
}

TEST_F(RadiusAngleDimension, SixtyDegreesOrThreeHundredByTheClickedSide)
{
    const double O[3] = {0, 0, 0}, a[3] = {1000, 0, 0}, b[3] = {500, 1000 * std::sqrt(3.0) / 2, 0};
    curve(u"L1", makeLineBspline(O, a, 1, 3, false));
    curve(u"L2", makeLineBspline(O, b, 1, 3, false));
    sizeTheModel();
    const double leg2[3] = {0.5, std::sqrt(3.0) / 2, 0};
    struct Case {
        const char* name;
        double labelX, labelY;
        const char* text;
        // The leg where the arc starts: 1 or 2.
        int start;
        bool arrowsInside;
        // Arrows outside: clicked in the sector's first half the arc runs clockwise from the far
        // leg to the start leg, else counter-clockwise from the start leg to the far one.
        bool nearStart;
    };
    const Case cases[] = {
        {"inside the 60 degree sector", 500, 300, "60.00~", 1, true, false},
        {"outside it", -300, -300, "300.00~", 2, true, false},
        // Closer than (2 A + h) / theta: the arrows go outside, the label beyond the nearer leg.
        {"next to the vertex", 20, 9, "60.00~", 1, false, true},
        {"next to the vertex, in the sector's second half", 12, 15, "60.00~", 1, false, false},
    };
    size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        drive({"command 32976", "pick L1 600 0 0", "pick L2 250 433 0", clickAt(c.labelX, c.labelY)});
        const std::vector<SpTdbANGULARdimension*> all = angles();
        ASSERT_EQ(all.size(), ++made) << log.str();
        const SpTdbANGULARdimension& d = *all.back();
        EXPECT_EQ(textOf(&d), c.text);
        EXPECT_EQ(d.texts.items[0].font, kAngleDimensionFont);
        ASSERT_EQ(d.generation->kind, kGenAngle);
        const double* L = d.generation->labelPoint;
        const double r = std::hypot(L[0], L[1]);
        const double* startLeg = c.start == 1 ? a : leg2;
        const double unit = c.start == 1 ? 1000.0 : 1.0;
        EXPECT_EQ(d.witnessCount, 2);
        EXPECT_EQ(d.hasSecondArc, c.arrowsInside ? 1 : 0);
        const SpTdbARCdata& arc = d.arcs[0];
        EXPECT_EQ(arc.arrowAtStart, 1);
        if (c.arrowsInside) {
            EXPECT_NEAR(d.radius, r, 1e-9);
            // Arrowheads on the legs at the label's distance from the vertex.
            expectNear(placed(d, arc.point(0)), {r * startLeg[0] / unit, r * startLeg[1] / unit, 0}, 1e-7);
            EXPECT_EQ(d.arcs[1].counterClockwise, 0);
            continue;
        }
        EXPECT_EQ(arc.arrowAtEnd, 1);
        EXPECT_EQ(arc.extension, 1);
        ASSERT_EQ(arc.pointCount(), 3);
        EXPECT_EQ(arc.counterClockwise, c.nearStart ? 0 : 1);
        // On the arc about the vertex: from one leg to the other, then on outside the sector.
        std::vector<double> p[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = placed(d, arc.point(i));
            EXPECT_NEAR(std::hypot(p[i][0], p[i][1]), d.radius, 1e-9) << i;
        }
        const std::vector<double>& onFirstLeg = c.nearStart ? p[1] : p[0];
        const std::vector<double>& onSecondLeg = c.nearStart ? p[0] : p[1];
        EXPECT_NEAR(onFirstLeg[1], 0, 1e-9);
        EXPECT_GT(onFirstLeg[0], 0);
        EXPECT_NEAR(onSecondLeg[0] * leg2[1] - onSecondLeg[1] * leg2[0], 0, 1e-9);
        EXPECT_GT(onSecondLeg[0] * leg2[0] + onSecondLeg[1] * leg2[1], 0);
        double third = std::atan2(p[2][1], p[2][0]);
        if (third < 0) third += 2 * kPi;
        EXPECT_GT(third, kPi / 3) << "outside the 60 degree sector";
    }
    qvxtest::expectRoundTrip();
}

TEST_F(RadiusAngleDimension, ClickedOffThePlaneOrRefusedPicks)
{
    const double O[3] = {0, 0, 0}, a[3] = {1000, 0, 0}, b[3] = {0, 0, 1000}, c[3] = {2000, 0, 0}, d[3] = {3000, 0, 0};
    curve(u"Along", makeLineBspline(O, a, 1, 3, false));
    // Upright: seen from above its plane with Along is edge-on.
    curve(u"Up", makeLineBspline(O, b, 1, 3, false));
    curve(u"Further", makeLineBspline(c, d, 1, 3, false));
    sizeTheModel();
    qvxtest::LogToString log;
    drive({"command 32976", "pick Along 500 0 0", "pick Up 0 0 500", clickAt(300, 200)});
    EXPECT_NE(log.str().find("[Error]:Fail to place dimension. Click a different position on the plane\nof the angle."),
              std::string::npos)
        << log.str();
    EXPECT_TRUE(angles().empty());

    // Skew lines have no vertex: the second pick is refused and the operation waits for another.
    const double e[3] = {0, 500, 300}, f[3] = {0, 1500, 300};
    curve(u"Skew", makeLineBspline(e, f, 1, 3, false));
    qvxtest::LogToString refused;
    drive({"command 32976", "pick Along 500 0 0", "pick Skew 0 1000 300"});
    EXPECT_NE(refused.str().find("[Error]:Fail to create dimension.  Please try again."), std::string::npos)
        << refused.str();
    SpToper* waiting = operationManager.currentOperation();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->currentArg, 0) << "still picking curves";
    EXPECT_EQ(waiting->inputCount(0), 1);
    drive({"cancel"});
    EXPECT_TRUE(angles().empty());
}

TEST(AngularDimensionBuild, ASectorNearAFullTurnKeepsAPositiveArc)
{
    // 350 degrees clicked 10 from the vertex: the arc is too short for the arrows, and no room is
    // left beyond the legs for the label (2 pi - theta - e < 0).
    const double theta = 350 * std::numbers::pi / 180;
    SpTangleLEGS angle;
    angle.legs[3] = std::cos(theta);
    angle.legs[4] = std::sin(theta);
    angle.legs[5] = 0;
    SpTclickREC click;
    click.label[0] = -10;
    const double savedSize = docData.modelSize;
    docData.modelSize = 1000;
    qvxtest::LogToString log;
    SpTdbANGULARdimension* made = generateAngularDim(angle, click, nullptr, 18, true, nullptr);
    docData.modelSize = savedSize;
    ASSERT_NE(made, nullptr) << log.str();
    SpTrefHOLDER<SpTdbANGULARdimension> holder(made);
    EXPECT_EQ(textOf(made), "350.00~");
    // Grown just enough for the two arrowheads and the text.
    EXPECT_NEAR(made->radius, 2 * kA + kH, 1e-12);
    EXPECT_EQ(made->hasSecondArc, 0);
    for (int32_t i = 0; i < made->arcs[0].pointCount(); ++i) {
        const double* p = made->arcs[0].point(i);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 2 * kA + kH, 1e-9) << i;
    }
}
