// Description lines of analytic forms and B-splines as the message log writes them.
#include "geometry/GeometryDescriptions.h"

#include "CurveFixtures.h"
#include "foundation/SpTmsgLOG.h"
#include "geometry/Conics.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <numbers>
#include <sstream>
#include <string>

namespace {

using CurveHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;
const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};

template <class F>
std::string linesOf(F write)
{
    std::ostringstream out;
    SpTmsgLOG log(&out);
    write(log);
    return out.str();
}

} // namespace

TEST(GeometryDescriptions, AnalyticSurfacesByType)
{
    const double C[3] = {1, 2, 3};
    SpTsphere sphere(C, 2.5, Z, 0);
    SpTcirCYLINDER cylinder(C, Z, 4, 0);
    SpTtorus torus(C, Z, 5, 1, 0);
    SpTextrudeSRF extrusion(Z, 0);
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeAnalyticSurface(l, sphere); }),
              "Sphere\ncenter = (1.000000 2.000000 3.000000)\nradius = 2.500000\n");
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeAnalyticSurface(l, cylinder); }),
              "Circular Cylinder\naxis point = (1.000000 2.000000 3.000000)\n"
              "axis of revolution =  (0.000000 0.000000 1.000000)\nradius = 4.000000\n");
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeAnalyticSurface(l, torus); }),
              "Torus\ncenter = (1.000000 2.000000 3.000000)\naxis of revolution =  (0.000000 0.000000 1.000000)\n"
              "major radius = 5.000000\nminor radius = 1.000000\n");
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeAnalyticSurface(l, extrusion); }), "");
}

TEST(GeometryDescriptions, CirclesAgainstArcs)
{
    const double p0[3] = {2, 0, 0};
    CurveHolder whole(makeCircularArc(O, p0, Z, 2 * std::numbers::pi));
    CurveHolder arc(makeCircularArc(O, p0, Z, std::numbers::pi / 2));
    SpTcircle circle(O, Z, 2);
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeAnalyticCurve(l, circle, *whole); }),
              "Circle\nradius = 2.000000\ncenter = (0.000000 0.000000 0.000000)\nnormal =  (0.000000 0.000000 1.000000)\n");
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeAnalyticCurve(l, circle, *arc); }),
              "Circular Arc\nradius = 2.000000\ncenter = (0.000000 0.000000 0.000000)\nnormal =  (0.000000 0.000000 1.000000)\n"
              "start point =  (2.000000 0.000000 0.000000)\nend point =  (0.000000 2.000000 0.000000)\n");
    SpTellipse ellipse(O, X, Z, 3, 1);
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeAnalyticCurve(l, ellipse, *whole); }),
              "Ellipse\ncenter = (0.000000 0.000000 0.000000)\nmajor direction =  (1.000000 0.000000 0.000000)\n"
              "normal =  (0.000000 0.000000 1.000000)\n");
}

TEST(GeometryDescriptions, BsplineShapes)
{
    std::vector<double> knots{0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, points(21, 0.0);
    CurveHolder cubic(qvxtest::makeCurve(3, knots, points, false, false));
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeBsplineCurve(l, *cubic); }),
              "Polynomial (non-rational) B-Spline Curve\ndegree = 3\nnum of knots = 11\nNum of control points = 7\n");
    SpTgeomBSPLsrf surface(2, 4, 2, 1, 0, nullptr, 0, 0, kSrfUndetermined);
    EXPECT_EQ(linesOf([&](SpTmsgLOG& l) { describeBsplineSurface(l, surface); }),
              "Rational B-Spline Surface\nu degree = 2\nnum of u knots = 6\nnum of u control points = 3\nv degree = 1\n"
              "num of v knots = 7\nnum of v control points = 5\n");
}
