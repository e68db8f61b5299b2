// Intersection points through the test drive against values worked by hand: two lines crossing,
// meeting beyond their ends, skew, parallel and overlapping, a circle and a line; three faces of a
// box and three facets of a tetrahedron, and parallel ones; a ray through a box body, a sphere
// surface and a polygon, and one that misses.
#include "algorithms/AlgorithmSetup.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "support/LogCapture.h"
#include "support/RoundSurfaces.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/modeldb/PolygonFixtures.h"
#include "tests/operations/DriveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

class IntersectionPoints : public qvxtest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        installAlgorithmHooks();
    }
    // The point entities of the model, sorted, so that the order the services find them in does
    // not matter.
    std::vector<Vec> points() const
    {
        std::vector<Vec> out;
        SpTdbTOPent* const* entities = model->entities.items;
        for (int32_t i = 1; i < model->entities.count; ++i) {
            if (!entities[i] || entities[i]->type != kTypePoint) continue;
            const double* at = static_cast<SpTdbTOPpt*>(entities[i])->point;
            out.push_back({at[0], at[1], at[2]});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    void line(const char16_t* name, const Vec& a, const Vec& b)
    {
        new SpTdbTOPbsplCRV(makeLineBspline(a.data(), b.data(), 1, 3, false), model, name);
    }
    void expectPoints(std::vector<Vec> want, double tolerance)
    {
        std::sort(want.begin(), want.end());
        const std::vector<Vec> got = points();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][size_t(k)], want[i][size_t(k)], tolerance) << i << " " << k;
    }
};

// The point a quarter along the segment, as the pick's text.
std::string quarterOf(const Vec& a, const Vec& b)
{
    std::string out;
    for (int k = 0; k < 3; ++k) out += std::to_string(a[size_t(k)] + 0.25 * (b[size_t(k)] - a[size_t(k)])) + " ";
    return out;
}

TEST_F(IntersectionPoints, TwoCurvesAndTheirExtensions)
{
    struct Case {
        const char* what;
        Vec a0, a1, b0, b1;
        std::vector<Vec> points;
        std::vector<std::string> logged;
    } cases[] = {
        {"crossing", {0, 0, 0}, {4, 4, 0}, {0, 4, 0}, {4, 0, 0}, {{2, 2, 0}}, {"1  intersection points are found."}},
        {"meeting beyond the ends", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 2, 0}, {{3, 0, 0}},
         {"No intersection points are found.", "Intersection point is found on extended curves/edges."}},
        {"skew", {0, 0, 0}, {1, 0, 0}, {3, 1, 1}, {3, 2, 1}, {},
         {"No intersection points are found.", "The closest distance between the two extended lines is 1"}},
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {},
         {"The closest distance between the two lines is 1", "The two lines are parallel."}},
        {"overlapping", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {},
         {"Two curves overlap in a finite region. No clear intersection points can be found."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = newModel();
        line(u"A", c.a0, c.a1);
        line(u"B", c.b0, c.b1);
        qvxtest::LogToString log;
        drive({"command 32951", "pick A " + quarterOf(c.a0, c.a1), "pick B " + quarterOf(c.b0, c.b1)});
        expectPoints(c.points, 1e-9);
        for (const std::string& text : c.logged) EXPECT_NE(log.str().find(text), std::string::npos) << log.str();
    }
}

TEST_F(IntersectionPoints, ACircleAndALineMeetTwice)
{
    const double c[3] = {0, 0, 0}, n[3] = {0, 0, 1}, v[3] = {5, 0, 0}, b[3] = {0, 5, 0}, P0[3] = {5, 0, 0};
    new SpTdbTOPbsplCRV(makeArcBspline(c, P0, n, v, b, 2 * M_PI, 0), model, u"C");
    line(u"L", {-10, 3, 0}, {10, 3, 0});
    qvxtest::LogToString log;
    drive({"command 32951", "pick C 4 3 0", "pick L 4 3 0"});
    // x^2 + 3^2 = 5^2.
    expectPoints({{-4, 3, 0}, {4, 3, 0}}, 1e-7);
    EXPECT_NE(log.str().find("2  intersection points are found."), std::string::npos) << log.str();
}

TEST_F(IntersectionPoints, ThreePlanesMeetInTheirCommonPoint)
{
    qvxtest::boxBody(*model, 2, 3, 4);
    auto* tetra = new SpTdbPOLYGON(model, u"Tetra");
    SpTpolyMESH mesh = qvxtest::tetrahedron();
    tetra->setIndexedMesh(mesh);
    // Box faces in walk order: z = 0, z = 4, y = 0, x = 2, y = 3, x = 0. Tetrahedron facets: z = 0,
    // y = 0, x = 0 and x + y + z = 1.
    struct Case {
        const char* what;
        std::vector<std::string> picks;
        std::vector<Vec> points;
    } cases[] = {
        {"the box's far corner", {"pick #1/face:2", "pick #1/face:4", "pick #1/face:5"}, {{2, 3, 4}}},
        {"three facets at the tetrahedron's corner", {"pick #2/facet:1", "pick #2/facet:2", "pick #2/facet:4"},
         {{1, 0, 0}}},
        {"two of them parallel", {"pick #1/face:1", "pick #1/face:2", "pick #1/face:4"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = points().size();
        qvxtest::LogToString log;
        std::vector<std::string> lines{"command 33216"};
        lines.insert(lines.end(), c.picks.begin(), c.picks.end());
        drive(lines);
        std::vector<Vec> made = points();
        ASSERT_EQ(made.size(), before + c.points.size());
        if (c.points.empty()) {
            EXPECT_NE(log.str().find("Fail to find intersection points"), std::string::npos) << log.str();
            continue;
        }
        const Vec& want = c.points[0];
        EXPECT_TRUE(std::any_of(made.begin(), made.end(), [&](const Vec& p) {
            return std::fabs(p[0] - want[0]) + std::fabs(p[1] - want[1]) + std::fabs(p[2] - want[2]) < 1e-9;
        })) << log.str();
    }
}

TEST_F(IntersectionPoints, ARayMeetsBodiesSurfacesAndPolygons)
{
    struct Case {
        const char* what;
        const char* ray;
        const char* target;
        std::vector<Vec> points;
    } cases[] = {
        {"the box body's bottom and top", "type 1 1 -10 0 0 1", "pick #1", {{1, 1, 0}, {1, 1, 4}}},
        // Radius 4 about the origin: x^2 = 16 - 1 - 4.
        {"the sphere on both sides of the start", "type 0 1 2 1 0 0", "pick Sphere",
         {{-std::sqrt(11.0), 1, 2}, {std::sqrt(11.0), 1, 2}}},
        {"the tetrahedron's base and slanted facet", "type 0.2 0.2 -5 0 0 2", "pick Tetra", {{0.2, 0.2, 0}, {0.2, 0.2, 0.6}}},
        {"nothing", "type 50 50 50 0 0 1", "pick Sphere", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = newModel();
        qvxtest::boxBody(*model, 2, 3, 4);
        auto* tetra = new SpTdbPOLYGON(model, u"Tetra");
        SpTpolyMESH mesh = qvxtest::tetrahedron();
        tetra->setIndexedMesh(mesh);
        const qvxtest::RoundSurfaces round = qvxtest::makeRoundSurfaces();
        new SpTdbTOPbsplSRF(round.sphere, model, u"Sphere");
        const auto unusedCylinder = SpTrefHOLDER<SpTgeomBSPLsrf>::adopt(round.cylinder);
        const auto unusedTorus = SpTrefHOLDER<SpTgeomBSPLsrf>::adopt(round.torus);
        qvxtest::LogToString log;
        drive({"command 33205", c.ray, c.target, "complete"});
        expectPoints(c.points, 1e-7);
        if (c.points.empty())
            EXPECT_NE(log.str().find("No intersections are found."), std::string::npos) << log.str();
        else
            EXPECT_NE(log.str().find(" is created at intersection with "), std::string::npos) << log.str();
    }
}

} // namespace
