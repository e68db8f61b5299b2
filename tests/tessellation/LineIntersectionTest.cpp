// Line hits against closed forms: a sphere crossed, touched and missed; the saddle z = x y met by
// an oblique line where the quadratic says; a plate face hit once through a grid vertex and not
// at all through its hole; a box crossed through two faces with the hit and face lists alike long;
// free-form surfaces met where Open CASCADE's intersect finds the line.
#include "tessellation/LineIntersection.h"

#include "../geometry/SurfaceFixtures.h"
#include "Fineness.h"
#include "PlateFaces.h"
#include "SolidBodies.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/BrepFixtures.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace qvxtest;

namespace {

// Every hit's surface point lies on the line within the tolerance; the points in hit order.
std::vector<std::array<double, 3>> hitPoints(SpTgeomBSPLsrf& s, const std::vector<double>& hits, const double* O,
                                             const double* d)
{
    std::vector<std::array<double, 3>> out;
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (size_t k = 0; k + 1 < hits.size(); k += 2) {
        std::array<double, 3> p;
        s.evalDerivs(hits[k], hits[k + 1], 0, p.data(), nullptr, false);
        const double t = ((p[0] - O[0]) * d[0] + (p[1] - O[1]) * d[1] + (p[2] - O[2]) * d[2]) / dd;
        EXPECT_NEAR(std::hypot(p[0] - O[0] - t * d[0], p[1] - O[1] - t * d[1], p[2] - O[2] - t * d[2]), 0.0, 1e-6);
        out.push_back(p);
    }
    return out;
}

} // namespace

struct LineIntersectionTest : ::testing::Test {
    LineIntersectionTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
    }
    SpTdbMODEL model;
    SpTtolerances tol;
};

TEST_F(LineIntersectionTest, SphereCrossedTouchedAndMissed)
{
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, R = 2.0;
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(makeFullSphereSurface(O, z, x, R, tol));
    struct Case {
        const char* name;
        double origin[3], direction[3];
        size_t minHits, maxHits;
    } cases[] = {
        {"through the centre", {-5, 0.3, 0.2}, {1, 0, 0}, 2, 2},
        {"oblique", {0.5, -4, 1}, {0.1, 1, -0.2}, 2, 2},
        {"tangent", {-5, R, 0}, {1, 0, 0}, 0, 2},
        {"missing", {-5, R + 0.5, 0}, {1, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> hits;
        intersectLineSurface(*sphere.get(), c.origin, c.direction, hits, tol, 2 * R);
        const size_t n = hits.size() / 2;
        EXPECT_GE(n, c.minHits);
        EXPECT_LE(n, c.maxHits);
        for (const auto& p : hitPoints(*sphere.get(), hits, c.origin, c.direction))
            EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), R, 1e-6);
    }
}

TEST_F(LineIntersectionTest, SaddleMetWhereTheQuadraticSays)
{
    // z = x y over [0, 2]^2 is the bilinear patch of its corners.
    const double corners[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 4};
    SpTrefHOLDER<SpTgeomBSPLsrf> saddle(makeBilinearSurface(corners, 2, 2, false));
    const double O[3] = {0.5, 0.3, -5}, d[3] = {0.2, 0.1, 1};
    // (0.5 + 0.2 t)(0.3 + 0.1 t) = -5 + t: 0.02 t^2 + (0.05 + 0.06 - 1) t + 5.15 = 0.
    const double a = 0.02, b = 0.11 - 1.0, c = 5.15;
    const double t = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
    std::vector<double> hits;
    intersectLineSurface(*saddle.get(), O, d, hits, tol, 4.0);
    ASSERT_EQ(hits.size(), 2u);
    auto points = hitPoints(*saddle.get(), hits, O, d);
    EXPECT_NEAR(points[0][0], O[0] + t * d[0], 1e-7);
    EXPECT_NEAR(points[0][1], O[1] + t * d[1], 1e-7);
    EXPECT_NEAR(points[0][2], O[2] + t * d[2], 1e-7);
}

TEST_F(LineIntersectionTest, PlateFaceHitOnceThroughAGridVertexAndNotThroughItsHole)
{
    SpTdbFACE* face = plateFace(model, 4, 4, true);
    addCircleHole(model, face, 2.5, 2.5, 0.8);
    SpTrefHOLDER<SpTdbBODY> body(new SpTdbBODY(face, &model, nullptr));
    const double down[3] = {0, 0, -1};
    struct Case {
        double x, y;
        size_t hits;
    } cases[] = {{1, 1, 1}, {0.4, 3.3, 1}, {2.5, 2.5, 0}, {2.9, 2.2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const double O[3] = {c.x, c.y, 5};
        std::vector<double> hits;
        intersectLineFace(*face, O, down, hits, tol);
        ASSERT_EQ(hits.size() / 2, c.hits);
        if (c.hits) {
            // The raised net: uv = xy.
            EXPECT_NEAR(hits[0], c.x, 1e-7);
            EXPECT_NEAR(hits[1], c.y, 1e-7);
        }
    }
}

TEST_F(LineIntersectionTest, ABoxIsCrossedThroughTwoFaces)
{
    Polyhedron box = boxBody(model, 2, 3, 4);
    SpTrefHOLDER<SpTdbBODY> held(box.body);
    const double O[3] = {1, 1.5, 2}, d[3] = {0.3, -0.2, 1};
    std::vector<double> hits;
    std::vector<SpTdbFACE*> faces;
    intersectLineBody(*box.body, O, d, hits, faces, tol);
    ASSERT_EQ(faces.size(), 2u);
    ASSERT_EQ(hits.size(), 2 * faces.size());
    // Through the top z = 4 at t = 2 and the bottom z = 0 at t = -2.
    std::vector<double> zs;
    for (size_t k = 0; k < faces.size(); ++k) {
        std::vector<double> one(hits.begin() + 2 * k, hits.begin() + 2 * k + 2);
        auto p = hitPoints(*faces[k]->surface, one, O, d);
        zs.push_back(p[0][2]);
    }
    std::sort(zs.begin(), zs.end());
    EXPECT_NEAR(zs[0], 0.0, 1e-7);
    EXPECT_NEAR(zs[1], 4.0, 1e-7);
}

TEST_F(LineIntersectionTest, FreeFormHitsMatchOpenCascade)
{
    std::ifstream in(std::string(QVX_TEST_SOURCE_DIR) + "/data/line-surface-hits.txt");
    ASSERT_TRUE(in) << "line-surface-hits.txt missing";
    // The surfaces of line-surface-hits.tcl, nets in the same order.
    SpTrefHOLDER<SpTgeomBSPLsrf> R(makeReferenceBicubic());
    SpTrefHOLDER<SpTgeomBSPLsrf> W(makeSurface(
        2, 2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1},
        {0, 0, 0, 1, 0, 0.5, 2, 0, 0, 0, 1, 0.5, 1, 1, 2, 2, 1, 0.5, 0, 2, 0, 1, 2, 0.5, 2, 2, 0}, {1, 2, 1, 0.5, 1, 1.5, 1, 1, 1}));
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        std::istringstream row(line);
        std::string name;
        double O[3], d[3];
        size_t count = 0;
        row >> name >> O[0] >> O[1] >> O[2] >> d[0] >> d[1] >> d[2] >> count;
        SpTgeomBSPLsrf& s = name == "R" ? *R.get() : *W.get();
        std::vector<double> hits;
        intersectLineSurface(s, O, d, hits, tol, s.largestExtent());
        auto ours = hitPoints(s, hits, O, d);
        ASSERT_EQ(ours.size(), count);
        for (size_t k = 0; k < count; ++k) {
            double X[3];
            row >> X[0] >> X[1] >> X[2];
            double nearest = DBL_MAX;
            for (const auto& p : ours) nearest = std::min(nearest, std::hypot(p[0] - X[0], p[1] - X[1], p[2] - X[2]));
            EXPECT_LT(nearest, 1e-6);
        }
        ++rows;
    }
    EXPECT_EQ(rows, 6);
}
