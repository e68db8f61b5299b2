// The three-point circle and facet-information measures: circles through picked points with
// centres and radii worked by hand and the drawn arc checked against the shortest arc through the
// three points (the full turn less the widest gap between them); collinear and coincident points
// refused with the argument kept; the corners of triangles and quadrilaterals as placed.
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTviewMATRIX.h"
#include "measure/SpTfacetMEASURE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/framework/ScriptPicks.h"
#include "support/LogCapture.h"
#include "tests/measure/MeasureDriveFixture.h"
#include "tests/modeldb/PolygonFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qvxtest::expectLines;
using Point = std::array<double, 3>;

const double kPi = std::numbers::pi;

Point minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Point cross(const Point& a, const Point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Point unit(const Point& a)
{
    const double n = std::sqrt(dot(a, a));
    return {a[0] / n, a[1] / n, a[2] / n};
}

// A point of the circle about C in the plane of the unit axes e1, e2.
Point onCircle(const Point& C, double r, const Point& e1, const Point& e2, double degrees)
{
    const double t = degrees * kPi / 180;
    Point P;
    for (int k = 0; k < 3; ++k) P[size_t(k)] = C[size_t(k)] + r * (std::cos(t) * e1[size_t(k)] + std::sin(t) * e2[size_t(k)]);
    return P;
}

// The angle of Q about C in the frame e1, e2.
double angleAbout(const Point& C, const Point& e1, const Point& e2, const Point& Q)
{
    const Point d = minus(Q, C);
    return std::atan2(dot(d, e2), dot(d, e1));
}

// The shortest arc through three points of a circle: a full turn less the widest gap between
// neighbouring points.
double shortestSweep(const Point& C, const Point& e1, const Point& e2, const std::array<Point, 3>& P)
{
    std::array<double, 3> a;
    for (size_t i = 0; i < 3; ++i) {
        a[i] = angleAbout(C, e1, e2, P[i]);
        if (a[i] < 0) a[i] += 2 * kPi;
    }
    std::sort(a.begin(), a.end());
    const double widest = std::max({a[1] - a[0], a[2] - a[1], 2 * kPi - (a[2] - a[0])});
    return 2 * kPi - widest;
}

class CircleAndFacetMeasure : public qvxtest::MeasureDriveTest {
protected:
    void points(const std::array<Point, 3>& P)
    {
        const char16_t* names[3] = {u"P0", u"P1", u"P2"};
        for (size_t i = 0; i < 3; ++i) new SpTdbTOPpt(P[i][0], P[i][1], P[i][2], model, names[i]);
    }
    const SpTcosmeticGRAPHIC* cosmetic(int32_t i) const { return displaySettings.cosmeticItems->items[i]; }
    // Starts the facet measure and hands it the facet pick, finishing it as the manager does.
    void pickFacet(SpTdbPOLYGON* polygon, int32_t facet, SpTdrawPATH* path)
    {
        operationManager.start(new SpTfacetMEASURE());
        SpToper* operation = operationManager.currentOperation();
        ASSERT_NE(operation, nullptr);
        SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(polygon, 2, facet));
        if (operation->addResult(item.get(), path, false, false)) operationManager.finish();
    }
};

} // namespace

TEST_F(CircleAndFacetMeasure, CircleThroughThreePointsAndItsShortestArc)
{
    const Point tilt1{1, 0, 0}, tilt2{0, 0.6, 0.8};
    const struct Case {
        const char* name;
        std::array<Point, 3> P;
        Point centre;
        double radius;
        const char* line;
    } cases[] = {
        {"a half circle", {{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}}, {0, 0, 0}, 1,
         "The center of the 3 point circle is at (0.000000 0.000000 0.000000), radius = 1.000000\n"},
        // A right angle at the first point: the hypotenuse is a diameter.
        {"a right triangle", {{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}}, {2, 1.5, 0}, 2.5,
         "The center of the 3 point circle is at (2.000000 1.500000 0.000000), radius = 2.500000\n"},
        // Picked at 0, 200 and 100 degrees of a tilted circle: the middle pick is not between the
        // others, and the shortest arc runs 200 degrees through the third.
        {"a tilted circle picked out of order",
         {onCircle({2, 3, 1}, 5, tilt1, tilt2, 0), onCircle({2, 3, 1}, 5, tilt1, tilt2, 200),
          onCircle({2, 3, 1}, 5, tilt1, tilt2, 100)},
         {2, 3, 1}, 5, "The center of the 3 point circle is at (2.000000 3.000000 1.000000), radius = 5.000000\n"},
        // Three points within 60 degrees of the turn's end: the arc crosses the first point's side.
        {"an arc across the start",
         {onCircle({0, 0, 0}, 2, tilt1, tilt2, 350), onCircle({0, 0, 0}, 2, tilt1, tilt2, 20),
          onCircle({0, 0, 0}, 2, tilt1, tilt2, 300)},
         {0, 0, 0}, 2, "radius = 2.000000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = newModel();
        points(c.P);
        clearCosmetics();
        qvxtest::LogToString log;
        drive({"command 33100", "pick P0", "pick P1", "pick P2"});
        expectLines(log.str(), {c.line});
        // Three pick markers, then the centre, the arc and the radius arrow.
        ASSERT_EQ(cosmeticCount(), 6) << log.str();
        ASSERT_EQ(cosmetic(3)->kind, kCosmeticPoint);
        const auto* centre = static_cast<const SpTcosmeticPOINT*>(cosmetic(3));
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(centre->point[k], c.centre[k], 1e-12);
        ASSERT_EQ(cosmetic(4)->kind, kCosmeticArc);
        const auto* arc = static_cast<const SpTcosmeticARC*>(cosmetic(4));
        const Point n = unit(cross(minus(c.P[1], c.P[0]), minus(c.P[2], c.P[0])));
        const Point e1 = unit(minus(c.P[0], c.centre)), e2 = cross(n, e1);
        std::vector<Point> strip;
        for (int32_t i = 0; i < arc->pointCount(); ++i)
            strip.push_back({arc->strip[3 * size_t(i)], arc->strip[3 * size_t(i) + 1], arc->strip[3 * size_t(i) + 2]});
        // Every sample lies on the circle; the sweep walked sample to sample is the shortest one.
        double sweep = 0;
        for (size_t i = 0; i < strip.size(); ++i) {
            EXPECT_NEAR(std::sqrt(dot(minus(strip[i], c.centre), minus(strip[i], c.centre))), c.radius, 1e-9);
            if (i == 0) continue;
            double step = angleAbout(c.centre, e1, e2, strip[i]) - angleAbout(c.centre, e1, e2, strip[i - 1]);
            if (step > kPi) step -= 2 * kPi;
            if (step < -kPi) step += 2 * kPi;
            sweep += step;
        }
        EXPECT_NEAR(std::fabs(sweep), shortestSweep(c.centre, e1, e2, c.P), 1e-9);
        // Its ends are two of the picks; the third lies inside the sweep.
        std::vector<size_t> ends;
        for (const Point& end : {strip.front(), strip.back()})
            for (size_t i = 0; i < 3; ++i)
                if (std::sqrt(dot(minus(end, c.P[i]), minus(end, c.P[i]))) < 1e-9) ends.push_back(i);
        ASSERT_EQ(ends.size(), 2u);
        const size_t inner = 3 - ends[0] - ends[1];
        double along = (angleAbout(c.centre, e1, e2, c.P[inner]) - angleAbout(c.centre, e1, e2, strip.front())) *
                       (sweep < 0 ? -1 : 1);
        if (along < 0) along += 2 * kPi;
        EXPECT_LT(along, std::fabs(sweep));
        // The radius arrow points from the centre at the arc's last point: its tip is there.
        ASSERT_EQ(cosmetic(5)->kind, kCosmeticLead);
        const auto* arrow = static_cast<const SpTcosmeticLEAD*>(cosmetic(5));
        bool tipAtEnd = false;
        for (int32_t i = 0; i < 2 * arrow->count; ++i) {
            const double* at = arrow->points.data() + 3 * size_t(i);
            tipAtEnd = tipAtEnd || std::sqrt(dot(minus({at[0], at[1], at[2]}, strip.back()),
                                                 minus({at[0], at[1], at[2]}, strip.back()))) < 1e-9;
        }
        EXPECT_TRUE(tipAtEnd);
    }
}

TEST_F(CircleAndFacetMeasure, CircleCentreInTheActiveSystem)
{
    points({{{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}});
    // x along world y, y along world -x: the centre (2, 1.5, 0) is (1.5, -2, 0) there.
    const double frame[12] = {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    qvxtest::LogToString log;
    drive({"command 33100", "pick P0", "pick P1", "pick P2"});
    expectLines(log.str(), {"The center of the 3 point circle is at (1.500000 -2.000000 0.000000) Turned, radius = 2.500000\n"});
}

TEST_F(CircleAndFacetMeasure, CollinearPointsAreRefusedAndTheArgumentWaits)
{
    new SpTdbTOPpt(0, 0, 0, model, u"A");
    new SpTdbTOPpt(1, 1, 1, model, u"B");
    new SpTdbTOPpt(3, 3, 3, model, u"C");
    new SpTdbTOPpt(0, 0, 0, model, u"A2");
    new SpTdbTOPpt(0, 2, 0, model, u"D");
    const struct Case {
        const char* name;
        std::vector<std::string> picks;
    } cases[] = {
        {"three on a line", {"pick A", "pick B", "pick C"}},
        {"two that coincide", {"pick A", "pick D", "pick A2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearCosmetics();
        qvxtest::LogToString log;
        std::vector<std::string> script{"command 33100"};
        script.insert(script.end(), c.picks.begin(), c.picks.end());
        drive(script);
        expectLines(log.str(), {"[Error]:Colinear points do not define a circle.\n"});
        EXPECT_EQ(log.str().find("The center of the 3 point circle"), std::string::npos) << log.str();
        // The markers stay; the same argument takes three new points and reports their circle:
        // A, D and (2, 0, 0) have their right angle at A.
        EXPECT_EQ(cosmeticCount(), 3);
        ASSERT_NE(operationManager.currentOperation(), nullptr);
        new SpTdbTOPpt(2, 0, 0, model, nullptr);
        drive({"pick A", "pick D", "pick #" + std::to_string(model->entities.count - 1)});
        expectLines(log.str(), {"The center of the 3 point circle is at (1.000000 1.000000 0.000000), radius = 1.414214\n"});
        EXPECT_EQ(operationManager.currentOperation(), nullptr);
    }
}

TEST_F(CircleAndFacetMeasure, FacetCornersAsPlaced)
{
    // A quadrilateral and a triangle sharing an edge.
    const auto fill = [](SpTdbPOLYGON* polygon) {
        SpTpolyMESH mesh;
        qvxtest::appendVertices(mesh, {0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0, 1, 1, 5});
        qvxtest::appendRuns(mesh, {0, 1, 2, 3, -1, 0, 1, 4, -1});
        polygon->setIndexedMesh(mesh);
        return polygon;
    };
    SpTdbPOLYGON* polygon = fill(new SpTdbPOLYGON(model, u"Mesh"));
    // The same polygon in a part placed at twice its size and moved by (10, 0, 0).
    SpTdbPOLYGON* inner = fill(new SpTdbPOLYGON(nullptr, nullptr));
    qvxtest::placeTwiceTheSize(model, inner, u"Inner", 10);
    SpTdrawPATH* found = nullptr;
    std::string reason;
    resolveScriptReference(*model, "Inner", found, reason);
    SpTrefHOLDER<SpTdrawPATH> innerPath(found);
    ASSERT_NE(innerPath.get(), nullptr) << reason;
    const struct Case {
        const char* name;
        SpTdbPOLYGON* polygon;
        int32_t facet;
        bool placed;
        std::vector<std::string> lines;
    } cases[] = {
        {"a quadrilateral", polygon, 0, false,
         {"Mesh [Polygon] Facet 0 have vertices at:\n(0.000000 0.000000 0.000000)\n(2.000000 0.000000 0.000000)\n"
          "(2.000000 3.000000 0.000000)\n(0.000000 3.000000 0.000000)\n"}},
        {"a triangle", polygon, 1, false,
         {"Facet 1 have vertices at:\n(0.000000 0.000000 0.000000)\n(2.000000 0.000000 0.000000)\n"
          "(1.000000 1.000000 5.000000)\n<"}},
        {"a triangle placed at twice its size", inner, 1, true,
         {"Facet 1 have vertices at:\n(10.000000 0.000000 0.000000)\n(14.000000 0.000000 0.000000)\n"
          "(12.000000 2.000000 10.000000)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvxtest::LogToString log;
        pickFacet(c.polygon, c.facet, c.placed ? new SpTdrawPATH(innerPath.get()) : nullptr);
        msgLog.appendText(u"<");
        msgLog.endLine();
        expectLines(log.str(), c.lines);
    }
    // A facet number the polygon does not have reports nothing rather than zero corners.
    qvxtest::LogToString log;
    pickFacet(polygon, 2, nullptr);
    EXPECT_EQ(log.str().find("have vertices at"), std::string::npos) << log.str();
    // In a turned system the corners are written in its axes, with its name.
    const double frame[12] = {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    pickFacet(polygon, 1, nullptr);
    expectLines(log.str(), {"(0.000000 -2.000000 0.000000) Turned\n(1.000000 -1.000000 5.000000) Turned\n"});
}
