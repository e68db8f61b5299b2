// Planar faces integrated along their boundaries, against sums worked by hand: boxes about the
// origin and moved, a plate face with a circular hole tilted and moved, and the faces left to the
// mesh (a bent net, a gap in a loop, a hole turning the way its outer loop turns).
#include "measure/PlanarFaceIntegration.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "measure/FaceMassProperties.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/tessellation/PlateFaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qvxtest;

namespace {

struct PlanarFaces : ::testing::Test {
    PlanarFaces() { installAlgorithmHooks(); }
    SpTdbMODEL model;
};

// The face sums of every face of the body added up; every face must take the boundary road.
std::vector<double> bodySums(const Polyhedron& p, const SpTviewMATRIX* matrix, int quantity)
{
    std::vector<double> total(size_t(faceQuantitySumCount(quantity)), 0.0);
    for (SpTdbFACE* face : p.faces) {
        std::vector<double> part(total.size(), -1.0);
        EXPECT_TRUE(integratePlanarFace(*face, matrix, quantity, part.data()));
        for (size_t k = 0; k < total.size(); ++k) total[k] += part[k];
    }
    return total;
}

// x^k integrated over [lo, hi].
double powerIntegral(double lo, double hi, int k)
{
    return (std::pow(hi, k + 1) - std::pow(lo, k + 1)) / (k + 1);
}

} // namespace

TEST_F(PlanarFaces, BoxesFromTheirBoundaries)
{
    // The box [0, 2] x [0, 3] x [0, 4], and moved by (1, 2, 3) to [1, 3] x [2, 5] x [3, 7]: over a
    // box the sums are 3 V, twice the first moments and three times the second, each a product of
    // one-dimensional power integrals.
    const Polyhedron box = boxBody(model, 2, 3, 4);
    const SpTviewMATRIX moved = SpTviewMATRIX::makeTranslation(1, 2, 3);
    struct Case {
        const char* name;
        const SpTviewMATRIX* matrix;
        double lo[3];
        double hi[3];
    };
    const Case cases[] = {
        {"at the origin", nullptr, {0, 0, 0}, {2, 3, 4}},
        {"moved", &moved, {1, 2, 3}, {3, 5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double moment[3][4]; // moment[axis][k]: the volume integral of x_axis^k
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k <= 3; ++k) {
                moment[axis][k] = powerIntegral(c.lo[axis], c.hi[axis], k);
                for (int other = 0; other < 3; ++other)
                    if (other != axis) moment[axis][k] *= c.hi[other] - c.lo[other];
            }
        const double V = moment[0][0];
        const double sides[3] = {c.hi[0] - c.lo[0], c.hi[1] - c.lo[1], c.hi[2] - c.lo[2]};
        const double area = 2 * (sides[0] * sides[1] + sides[1] * sides[2] + sides[2] * sides[0]);
        struct Expected {
            int quantity;
            std::vector<double> sums;
        };
        const Expected expected[] = {
            {0, {area}},
            {1, {3 * V}},
            {4, {2 * moment[0][1], 2 * moment[1][1], 2 * moment[2][1], 3 * V}},
            {7,
             {3 * moment[0][2], 3 * moment[1][2], 3 * moment[2][2], 2 * moment[0][1], 2 * moment[1][1],
              2 * moment[2][1], 3 * V}},
        };
        for (const Expected& e : expected) {
            const std::vector<double> sums = bodySums(box, c.matrix, e.quantity);
            for (size_t k = 0; k < e.sums.size(); ++k)
                EXPECT_NEAR(sums[k], e.sums[k], 1e-12 * std::fabs(e.sums[k]) + 1e-12)
                    << "quantity " << e.quantity << " sum " << k;
        }
    }
    SpTrefHOLDER<SpTdbBODY> held(box.body);
}

TEST_F(PlanarFaces, ATiltedFaceWithACircularHole)
{
    // The plate [0, 6] x [0, 10] less the disc of radius 2.1 about (3.3, 5.2), turned by 30 degrees
    // about the x axis and moved by (1, 2, 3): (x, y, 0) goes to (x + 1, c y + 2, s y + 3) with the
    // normal (0, -s, c). The region's moments of y by hand: the rectangle's less the disc's,
    // whose mean of (cy + Y)^k over the disc is cy^k + k (k - 1) / 2 cy^(k-2) r^2 / 4 for k <= 3.
    SpTrefHOLDER<SpTdbFACE> face(plateFace(model, 6, 10, false));
    addCircleHole(model, face.get(), 3.3, 5.2, 2.1);
    const double r = 2.1, cx = 3.3, cy = 5.2, disc = M_PI * r * r;
    const double area = 60 - disc;
    const double yMoment[4] = {area, 6 * 50.0 - disc * cy, 6 * 1000.0 / 3 - disc * (cy * cy + r * r / 4),
                               6 * 10000.0 / 4 - disc * (cy * cy * cy + 3 * cy * r * r / 4)};
    const double xMoment1 = 10 * 18.0 - disc * cx;
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    SpTviewMATRIX tilt = SpTviewMATRIX::makeTranslation(1, 2, 3);
    tilt.m[1][1] = c;
    tilt.m[1][2] = s;
    tilt.m[2][1] = -s;
    tilt.m[2][2] = c;
    // The integral of (a y + b)^k over the region.
    const auto linear = [&](double a, double b, int k) {
        static const double binomial[4][4] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}};
        double sum = 0.0;
        for (int j = 0; j <= k; ++j) sum += binomial[k][j] * std::pow(a, j) * std::pow(b, k - j) * yMoment[j];
        return sum;
    };
    const double volume = (-s * 2 + c * 3) * area; // S . N is constant on the plane
    struct Case {
        const char* name;
        const SpTviewMATRIX* matrix;
        int quantity;
        std::vector<double> sums;
    };
    const Case cases[] = {
        {"area", nullptr, 0, {area}},
        {"surface centroid", nullptr, 2, {xMoment1, yMoment[1], 0, area}},
        {"volume term, flat", nullptr, 1, {0}},
        {"surface centroid, tilted", &tilt, 2, {xMoment1 + area, linear(c, 2, 1), linear(s, 3, 1), area}},
        {"volume term, tilted", &tilt, 1, {volume}},
        {"first moments, tilted", &tilt, 4, {0, -s * linear(c, 2, 2), c * linear(s, 3, 2), volume}},
        {"second moments, tilted",
         &tilt,
         7,
         {0, -s * linear(c, 2, 3), c * linear(s, 3, 3), 0, -s * linear(c, 2, 2), c * linear(s, 3, 2), volume}},
    };
    for (const bool reversed : {false, true}) {
        face->reversedSense = reversed;
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            std::vector<double> sums(k.sums.size(), -1.0);
            ASSERT_TRUE(integratePlanarFace(*face, k.matrix, k.quantity, sums.data()));
            // The sense turns the outward normal, not the area or its centroid.
            const double sign = reversed && k.quantity != 0 && k.quantity != 2 ? -1.0 : 1.0;
            for (size_t j = 0; j < sums.size(); ++j)
                EXPECT_NEAR(sums[j], sign * k.sums[j], 1e-12 * (std::fabs(k.sums[j]) + 1e4)) << "sum " << j;
        }
    }
}

TEST_F(PlanarFaces, BentBrokenOrMisturnedFacesGoThroughTheMesh)
{
    SpTrefHOLDER<SpTdbFACE> wavy(plateFace(model, 6, 10, true));
    // The first side's curve stops half way to the next corner.
    PolygonLoop open = polygonLoop(&model.names, {{0, 0}, {6, 0}, {6, 10}, {0, 10}});
    SpTrefHOLDER<SpTdbFACE> broken(new SpTdbFACE(open.loop, integerNetPlane(6, 10, false), &model.names, nullptr));
    const double from[3] = {0, 0, 0}, halfWay[3] = {3, 0, 0};
    open.edges[0]->setCurve(makeLineBspline(from, halfWay, 1, 3, false));
    SpTrefHOLDER<SpTdbFACE> sameTurn(plateFace(model, 6, 10, false));
    // A square hole laid counter-clockwise, as the outer loop runs.
    PolygonLoop hole = polygonLoop(&model.names, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    sameTurn->addLoop(hole.loop);
    struct Case {
        const char* name;
        SpTdbFACE* face;
    };
    const Case cases[] = {{"net off its plane", wavy.get()},
                          {"gap in the outer loop", broken.get()},
                          {"hole turning with the outer loop", sameTurn.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double sum = -1.0;
        EXPECT_FALSE(integratePlanarFace(*c.face, nullptr, 1, &sum));
        EXPECT_EQ(sum, -1.0);
    }
}
