// Angle measures driven through the test drive on shapes whose angles are worked by hand: three
// points, the faces of a cube, lines meeting at a common end, beyond their ends or never, a circle
// picked twice, and planes through picked points against a tilted patch and each other.
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "geometry/Conics.h"
#include "measure/MeasureFrame.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "support/LogCapture.h"
#include "tests/geometry/CurveFixtures.h"
#include "tests/geometry/SurfaceFixtures.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/PolygonFixtures.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qvxtest::expectLines;

class AngleMeasure : public qvxtest::MeasureDriveTest {
protected:
    void line(const char16_t* name, std::vector<double> P, std::vector<double> Q)
    {
        new SpTdbTOPbsplCRV(qvxtest::makeCurve(1, {0, 0, 1, 1}, {P[0], P[1], P[2], Q[0], Q[1], Q[2]}, false, false),
                            model, name);
    }
    void point(const char16_t* name, double x, double y, double z) { new SpTdbTOPpt(x, y, z, model, name); }
};

struct Case {
    const char* name;
    std::vector<std::string> script;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(AngleMeasure, AtTheMiddleOfThreePoints)
{
    point(u"O", 0, 0, 0);
    point(u"X", 1, 0, 0);
    point(u"Y", 0, 2, 0);
    point(u"W", -3, 0, 0);
    point(u"D", 1, 1, 0);
    point(u"X2", 1, 0, 0);
    const Case cases[] = {
        {"right angle", {"pick X", "pick O", "pick Y"},
         {"The angle at the second point formed with the first and third\npoints is  90.000000 or 270.000000 degrees.\n"}},
        {"straight", {"pick X", "pick O", "pick W"}, {"is  180.000000 or 180.000000 degrees."}},
        // (1, 0, 0) and (1, 1, 0) seen from O: 45 degrees.
        {"diagonal", {"pick X", "pick O", "pick D"}, {"is  45.000000 or 315.000000 degrees."}},
        {"first on second", {"pick X", "pick X2", "pick Y"}, {"[Error]:First and second points are colocated.\n"}},
        {"third on second", {"pick Y", "pick X", "pick X2"}, {"[Error]:Second and third points are colocated.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        std::vector<std::string> script{"command 32945"};
        script.insert(script.end(), c.script.begin(), c.script.end());
        drive(script);
        expectLines(log.str(), c.lines);
    }
    // The right angle leaves a point at the vertex and two arrows from it.
    clearCosmetics();
    drive({"command 32945", "pick X", "pick O", "pick Y"});
    EXPECT_GE(cosmeticCount(), 3);
}

TEST_F(AngleMeasure, BetweenFacesOfACube)
{
    qvxtest::boxBody(*model);
    const Case cases[] = {
        // The half-planes run from the common edge (x = 0, z = 0) towards +x and +z.
        {"bottom and side", {"pick #1 0.5 0.5 0", "pick #1 0 0.5 0.5"}, {"is 90.000000 or 270.000000 degrees."}},
        {"side and top", {"pick #1 1 0.25 0.75", "pick #1 0.5 0.5 1"}, {"is 90.000000 or 270.000000 degrees."}},
        {"bottom and top", {"pick #1 0.5 0.5 0", "pick #1 0.3 0.6 1"}, {"is 0.000000 or 360.000000 degrees."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        drive({"command 32946", c.script[0], c.script[1]});
        expectLines(log.str(), {"The angle between the tangent planes at the picked points\n"});
        expectLines(log.str(), c.lines);
    }
}

TEST_F(AngleMeasure, BetweenCurveTangents)
{
    const double kPi = std::numbers::pi;
    line(u"Ax", {0, 0, 0}, {2, 0, 0});
    line(u"Ay", {0, 3, 0}, {0, 0, 0});
    line(u"Bx", {1, 0, 0}, {3, 0, 0});
    line(u"By", {0, 1, 0}, {-1, 3, 0});
    line(u"Cz", {0, 0, 1}, {std::cos(kPi / 3), std::sin(kPi / 3), 1});
    const double C[3] = {5, 5, 0}, P0[3] = {7, 5, 0}, N[3] = {0, 0, 1};
    new SpTdbTOPbsplCRV(makeCircularArc(C, P0, N, 2 * kPi), model, u"Ring");
    const std::string common = "The angle between the curve/edge tangents at the common endpoints\nof the picked "
                               "curves/edges is ";
    const std::string ends = "The angle between the curve/edge tangents at the endpoints of the\npicked curves/edge is ";
    const std::string picks = "The angle between the curve/edge tangents at the picked points\nis ";
    const Case cases[] = {
        // Ay runs into the shared end: inward tangents (1, 0, 0) and (0, 1, 0).
        {"an L", {"pick Ax 1.5 0 0", "pick Ay 0 1 0"}, {common + "90.000000 or 270.000000 degrees.\n"}},
        // Bx from (1, 0, 0) along x and By from (0, 1, 0) along (-1, 2, 0) meet at (0.5, 0, 0) behind
        // both starts: acos(-1 / sqrt 5).
        {"a chamfer", {"pick Bx 1.2 0 0", "pick By -0.1 1.2 0"}, {ends + "116.565051 or 243.434949 degrees.\n"}},
        {"skew lines", {"pick Ax 0.5 0 0", "pick Cz 0.2 0.34641016 1"},
         {picks + "60.000000 or 300.000000 degrees.\n",
          "The picked curves/edges do not share common endpoints and their end\ntangents do not intersect.\n"}},
        {"parallel lines", {"pick Ax 0.5 0 0", "pick Bx 2 0 0"},
         {picks + "0.000000 or 360.000000 degrees.\n", "do not share common endpoints"}},
        // The seam of the circle joins its start and end, whose inward tangents are opposite.
        {"one circle twice", {"pick Ring 7 5 0", "pick Ring 3 5 0"}, {common + "180.000000 or 180.000000 degrees.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        drive({"command 32947", c.script[0], c.script[1]});
        expectLines(log.str(), c.lines);
    }
    // The L draws the vertex point and two arrows.
    clearCosmetics();
    drive({"command 32947", "pick Ax 1.5 0 0", "pick Ay 0 1 0"});
    EXPECT_GE(cosmeticCount(), 3);
}

TEST_F(AngleMeasure, PlanesAgainstATiltedPatchAndEachOther)
{
    // The patch rises at 30 degrees from the line x = 2, z = 0 towards +x; the plane z = 0 through
    // the origin lies on the other side of that line, so the half-planes open 150 degrees.
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    new SpTdbTOPbsplSRF(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1},
                                             {2, -5, 0, 2 + 4 * c, -5, 4 * s, 2, 5, 0, 2 + 4 * c, 5, 4 * s}),
                        model, u"Tilt");
    point(u"A", 0, 0, 0);
    point(u"B", 4, 0, 0);
    point(u"C", 0, 3, 0);
    // A plane through (3, 0, sqrt 3) rising at 60 degrees from x = 2, z = 0: 120 from z = 0.
    point(u"D", 3, 0, std::sqrt(3.0));
    point(u"E", 2, 0, 0);
    point(u"F", 2, 5, 0);
    qvxtest::LogToString log;
    const std::string onPatch = "pick Tilt " + std::to_string(2 + c) + " 0 " + std::to_string(s);
    drive({"command 32953", "pick A", "pick B", "pick C", onPatch});
    expectLines(log.str(), {"The angle between the plane and the tangent plane of the\nsurface/face at the picked points "
                            "is 150.000000 or 210.000000 degrees. \n"});
    drive({"command 32954", "pick A", "pick B", "pick C", "pick D", "pick E", "pick F"});
    expectLines(log.str(), {"The angle between the two planes is 120.000000 degrees.\n"});
    // Parallel planes: 0, no failure.
    drive({"command 32954", "pick A", "pick B", "pick C", "pick E", "pick F", "pick B"});
    expectLines(log.str(), {"The angle between the two planes is 0.000000 degrees.\n"});
    EXPECT_EQ(log.str().find("[Error]"), std::string::npos) << log.str();
}

TEST_F(AngleMeasure, BetweenFacetsAndAFacetsNormal)
{
    // Three triangles on the z axis: one towards +x, one towards +y, one 120 degrees round from
    // +x; each picked at its corners' mean, so the half-planes open between them as the triangles.
    const double c = std::cos(2 * std::numbers::pi / 3), s = std::sin(2 * std::numbers::pi / 3);
    auto* book = new SpTdbPOLYGON(model, u"Book");
    SpTpolyMESH mesh;
    qvxtest::appendVertices(mesh, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, c, s, 0});
    qvxtest::appendRuns(mesh, {0, 1, 2, -1, 0, 3, 1, -1, 0, 4, 1, -1});
    book->setIndexedMesh(mesh);
    const std::string facet = "pick #" + std::to_string(model->entities.count - 1) + "/facet:";
    const Case cases[] = {
        {"a right angle", {facet + "1", facet + "2"}, {"is 90.000000 or 270.000000 degrees."}},
        {"an obtuse one", {facet + "1", facet + "3"}, {"is 120.000000 or 240.000000 degrees."}},
        // (0, 0, 1) x (1, 0, 0): the first triangle's corners turn about +y.
        {"a facet's normal", {"command 33063", facet + "1"},
         {"The normal direction of the plane is  (0.000000 1.000000 0.000000)\n", "are (0.000000 90.000000 0.000000)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        std::vector<std::string> script = c.script;
        if (script[0].rfind("command", 0) != 0) script.insert(script.begin(), "command 32946");
        drive(script);
        expectLines(log.str(), c.lines);
        EXPECT_EQ(log.str().find("[Error]"), std::string::npos) << log.str();
    }
}
