// Curvature-centre and arc-length measures driven through the test drive: a circle, a parabola's
// vertex and a line; a cylinder, a sphere and a torus with centres and radii worked by hand; the
// lengths of a circle, a parabola arc (closed form), a composite of two lines and a circle in an
// instance scaled by 2; the ordinate gaps of points along an axis of the world and of a turned
// system.
#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "measure/MeasureFrame.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "support/RoundSurfaces.h"
#include "tests/geometry/CurveFixtures.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qvxtest::expectLines;

const double kPi = std::numbers::pi;

class CenterAndLengthMeasure : public qvxtest::MeasureDriveTest {
protected:
    void curve(const char16_t* name, SpTgeomBSPLcrv* c) { new SpTdbTOPbsplCRV(c, model, name); }
    void surface(const char16_t* name, SpTgeomBSPLsrf* s) { new SpTdbTOPbsplSRF(s, model, name); }
};

struct Case {
    const char* name;
    std::vector<std::string> script;
    std::vector<std::string> lines;
    int cosmetics;
    // Where the last centre point after the pick's marker stands; empty: not checked.
    std::vector<double> centre;
};

std::string sixDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

} // namespace

TEST_F(CenterAndLengthMeasure, CentresOfCurvesAndSurfaces)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, P0[3] = {5, 0, 0};
    curve(u"Ring", makeCircularArc(O, P0, z, 2 * kPi));
    // y = x^2 over [-1, 1]: curvature 2 at the vertex, centre (0, 0.5, 0).
    curve(u"Parabola", qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {-1, 1, 0, 0, -1, 0, 1, 1, 0}, false, false));
    curve(u"Line", qvxtest::makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 4, 0, 0}, false, false));
    const qvxtest::RoundSurfaces revolved = qvxtest::makeRoundSurfaces();
    surface(u"Cylinder", revolved.cylinder);
    surface(u"Sphere", revolved.sphere);
    surface(u"Torus", revolved.torus);
    const Case cases[] = {
        {"a circle", {"command 32935", "pick Ring 0 5 0"},
         {"Radius of the circular arc is 5.000000", "Center of the circular arc is at ("}, 3, {0, 0, 0}},
        {"a parabola's vertex", {"command 32935", "pick Parabola 0 0 0"},
         {"Curve/Edge is not a circular arc. Radius of curvature is 0.500000.",
          "Center of curvature is at ("},
         3, {0, 0.5, 0}},
        {"a line", {"command 32935", "pick Line 2 0 0"},
         {"Curve/Edge at the picked point is (locally) straight.\nCurvature center is at infinite.\n"}, 1},
        // One centre on the axis, 3 from the pick, and a two-headed arrow round the tube.
        {"a cylinder", {"command 32936", "pick Cylinder 0 3 2"},
         {"The other principal curvature center is at (", " with radius = 3.000000.\n",
          "Only a single principal curvature exists.\nIts direction is shown as arrows.\n"},
         3, {0, 0, 2}},
        {"a sphere", {"command 32936", "pick Sphere 0 -9 0"},
         {"with radius = 4.000000.\n", "The picked point is an umbilical point.\nPrincipal curvature directions are undefined.\n"},
         3, {0, 0, 0}},
        // At the outer equator: the tube's centre (10, 0, 0) and the axis (0, 0, 0).
        {"a torus", {"command 32936", "pick Torus 14 0 0"},
         {"with radius = 3.000000.\n", "with radius = 13.000000.\n", "Principal curvature directions are shown as arrows.\n"},
         5},
        {"a torus's iso-curves", {"command 32973", "pick Torus 14 0 0"},
         {"Circular center of the u direction isocurve at the picked point\nis at (0.000000 0.000000 0.000000)",
          "Circular center of the v direction isocurve at the picked point\nis at (10.000000 0.000000 0.000000)"},
         5, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearCosmetics();
        qvxtest::LogToString log;
        drive(c.script);
        expectLines(log.str(), c.lines);
        // The pick's marker, then the figures: a centre point and an arrow for each centre, the
        // principal directions' arrows.
        ASSERT_EQ(cosmeticCount(), c.cosmetics);
        if (c.centre.empty()) continue;
        const SpTcosmeticPOINT* point = nullptr;
        for (int32_t i = c.cosmetics - 1; i > 0 && !point; --i) {
            const auto* item = displaySettings.cosmeticItems->items[i];
            if (item->kind == kCosmeticPoint) point = static_cast<const SpTcosmeticPOINT*>(item);
        }
        ASSERT_NE(point, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(point->point[i], c.centre[i], 1e-7);
    }
}

TEST_F(CenterAndLengthMeasure, ArcLengthsAsPlaced)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, P0[3] = {5, 0, 0};
    curve(u"Ring", makeCircularArc(O, P0, z, 2 * kPi));
    // y = x^2 for x in [0, 1] as a quadratic Bezier: length (2 sqrt 5 + asinh 2) / 4.
    curve(u"Arc", qvxtest::makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 20, 0, 0.5, 20, 0, 1, 21, 0}, false, false));
    auto* composite = new SpTdbCOMPOSITE(model, u"Chain");
    const double a[3] = {0, -10, 0}, b[3] = {3, -10, 0}, c[3] = {3, -6, 0};
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(a, b, 1, 3, false), &model->names, nullptr));
    composite->appendSegment(new SpTdbBSPLcrv(makeLineBspline(b, c, 1, 3, false), &model->names, nullptr));
    // A circle of radius 1 in a part placed at twice its size: 4 pi as placed.
    const double one[3] = {1, 0, 0};
    qvxtest::placeTwiceTheSize(model, new SpTdbTOPbsplCRV(makeCircularArc(O, one, z, 2 * kPi), nullptr, nullptr), u"Small", 40);
    const double parabola = (2 * std::sqrt(5.0) + std::asinh(2.0)) / 4;
    const struct {
        const char* name;
        std::vector<std::string> picks;
        int count;
        double length;
    } cases[] = {
        {"a circle", {"pick Ring"}, 1, 10 * kPi},
        {"a parabola arc", {"pick Arc"}, 1, parabola},
        {"a composite and two curves", {"pick Chain", "pick Ring", "pick Arc"}, 3, 7 + 10 * kPi + parabola},
        {"a circle in an instance scaled by 2", {"pick Small 42 0 0"}, 1, 4 * kPi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        std::vector<std::string> script{"command 32930"};
        script.insert(script.end(), c.picks.begin(), c.picks.end());
        script.push_back("complete");
        drive(script);
        expectLines(log.str(), {"Total length of " + std::to_string(c.count) + " curves/edges is " + sixDecimals(c.length)});
    }
}

TEST_F(CenterAndLengthMeasure, OrdinateGapsAlongAnAxis)
{
    new SpTdbTOPpt(5, 0, 0, model, u"A");
    new SpTdbTOPpt(1, 7, 0, model, u"B");
    new SpTdbTOPpt(3, -2, 4, model, u"C");
    new SpTdbTOPpt(3, 9, 9, model, u"D");
    new SpTdbTOPpt(8, 2, 6, model, u"E");
    const Case cases[] = {
        // x = 5, 1, 3: base 1, gaps 2 and 2; two blanks after each, then the unit.
        {"along x", {"command 33024", "pick A", "pick B", "pick C", "complete"},
         {"The X axis ordinate distances between the points are \n2.000000  2.000000  "}, 4},
        // y = 0, 7, -2: base C, then A 2 above it and B 7 above A.
        {"along y", {"command 33025", "pick A", "pick B", "pick C", "complete"},
         {"The Y axis ordinate distances between the points are \n2.000000  7.000000  "}, 4},
        // C and D share x = 3: they keep pick order, a zero gap and no line between equal feet.
        {"equal ordinates", {"command 33024", "pick E", "pick D", "pick C", "complete"},
         {"The X axis ordinate distances between the points are \n0.000000  5.000000  "}, 3},
        {"a single point", {"command 33026", "pick A", "complete"},
         {"The Z axis ordinate distances between the points are \n"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearCosmetics();
        qvxtest::LogToString log;
        drive(c.script);
        expectLines(log.str(), c.lines);
        // A measure line from foot to foot along the axis through the lowest point where the feet
        // differ, and a gap line from each later point to its foot.
        EXPECT_EQ(cosmeticCount(), c.cosmetics) << log.str();
    }
    // A system whose x runs along world y: its X ordinates are the world y ones.
    const double frame[12] = {5, 5, 5, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    qvxtest::LogToString log;
    drive({"command 33024", "pick A", "pick B", "pick C", "complete"});
    setActiveLcs(nullptr);
    expectLines(log.str(), {"The X axis ordinate distances in Turned between the points are \n2.000000  7.000000  "});
}
