// XT swept and spun surfaces: points worked out from the section or profile by hand (a line spun
// at radius 2 is a cylinder, a spun circle a torus, a swept line a plane), the patches cached over
// a box lying on those shapes, and points inverted onto them; the spun cones, spheres, spheroids
// and spindle tori of faces against their implicit forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "../algorithms/CurveLoopFixtures.h"
#include "XtConvertedFixture.h"
#include "XtNodeFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbFACE.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtSURFACE.h"

namespace {

using xttest::placeNode;

constexpr double none = std::numeric_limits<double>::max();

// A spun surface at index 1 about the z axis, its profile at index 2; no parameter limits.
SpTxtSPUN* spunAboutZ(SpTxtFILEcontext& context)
{
    auto* spun = placeNode<SpTxtSPUN>(context, 68, 1);
    spun->profile.setIndex(2);
    spun->axis[2] = 1;
    spun->xAxis[0] = 1;
    spun->startParam = spun->endParam = nullReal;
    return spun;
}

// A swept surface at index 1 along z, its section at index 2.
SpTxtSWEPT* sweptAlongZ(SpTxtFILEcontext& context)
{
    auto* swept = placeNode<SpTxtSWEPT>(context, 67, 1);
    swept->section.setIndex(2);
    swept->sweep[2] = 1;
    return swept;
}

SpTboxREC boxOf(const double* low, const double* high)
{
    SpTboxREC box(3);
    extendBoxByPoint(&box, low);
    extendBoxByPoint(&box, high);
    return box;
}

} // namespace

// A line parallel to the axis at distance 2 spun about z, and a circle of radius 1 about the
// point (3, 0, 0) in the xz plane: each point S(u, v) is the profile point turned by v, so it
// lies on the cylinder r = 2 or the torus (r - 3)^2 + z^2 = 1; dS/dv = z x S. The patch kept over
// a box lies on the same shape, and a point off it is inverted to its foot.
TEST(XtSweptSpunSurfaces, SpunLineAndCircleGiveCylinderAndTorus)
{
    installAlgorithmHooks();
    struct Case {
        const char* name;
        bool circle;
        double q[3];
        double expected;
    };
    const Case cases[] = {
        {"line at radius 2", false, {0, 3, 0.5}, 1.0},
        {"circle about (3, 0, 0)", true, {0, 4.5, 0}, 0.5},
    };
    const auto gap = [](bool circle, const double* p) {
        const double r = std::hypot(p[0], p[1]);
        return circle ? std::hypot(r - 3, p[2]) - 1 : r - 2;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTxtFILEcontext context;
        SpTxtSPUN* spun = spunAboutZ(context);
        if (c.circle) {
            auto* circle = placeNode<SpTxtCIRCLE>(context, 31, 2);
            circle->centre[0] = 3;
            circle->normal[1] = 1;
            circle->xAxis[0] = 1;
            circle->radius = 1;
        } else {
            auto* line = placeNode<SpTxtLINE>(context, 30, 2);
            line->pvec[0] = 2;
            line->direction[2] = 1;
        }
        context.resolveAll();
        ASSERT_TRUE(spun->isEvaluable());
        for (double u : {0.0, 0.7, 2.0})
            for (double v : {0.0, 1.0, 4.0}) {
                const double uv[2] = {u, v};
                double out[9];
                ASSERT_TRUE(spun->evaluateAtUV(uv, true, out));
                EXPECT_NEAR(gap(c.circle, out), 0, 1e-12);
                EXPECT_NEAR(out[6], -out[1], 1e-12);
                EXPECT_NEAR(out[7], out[0], 1e-12);
                EXPECT_NEAR(out[8], 0, 1e-12);
            }
        const double low[3] = {-5, -5, -2}, high[3] = {5, 5, 2};
        spun->prepareForBox(boxOf(low, high));
        ASSERT_NE(spun->cached.get(), nullptr);
        SpTgeomBSPLsrf& patch = *spun->cached;
        for (double a : {0.1, 0.5, 0.9})
            for (double b : {0.2, 0.6}) {
                const double uv[2] = {patch.rangeStart(0) + a * (patch.rangeEnd(0) - patch.rangeStart(0)),
                                      patch.rangeStart(1) + b * (patch.rangeEnd(1) - patch.rangeStart(1))};
                double p[3];
                patch.evalDerivsAt(uv, 0, p, nullptr, false);
                EXPECT_NEAR(gap(c.circle, p), 0, 1e-6);
            }
        double uv[2], foot[3], normal[3], distance = none;
        ASSERT_TRUE(spun->invertPoint(c.q, uv, foot, normal, &distance, toleranceSettings, 10.0, nullptr));
        EXPECT_NEAR(std::fabs(distance), c.expected, 1e-6);
        EXPECT_NEAR(gap(c.circle, foot), 0, 1e-6);
    }
}

// A line along x swept along z is the plane y = 0: S(u, v) = (u, 0, v) whatever the section's
// sense, dS/du = x and dS/dv = z; a point at y = 2 is inverted straight onto it, distance -2
// along the natural normal x x z = -y, without any patch kept (the section is a line).
TEST(XtSweptSpunSurfaces, ASweptLineIsThePlaneItSweeps)
{
    for (int32_t sense : {0, 1}) {
        SCOPED_TRACE(sense);
        SpTxtFILEcontext context;
        SpTxtSWEPT* swept = sweptAlongZ(context);
        auto* line = placeNode<SpTxtLINE>(context, 30, 2);
        line->direction[0] = 1;
        line->sense = sense;
        context.resolveAll();
        const double uv[2] = {0.5, 0.3};
        double out[9];
        ASSERT_TRUE(swept->evaluateAtUV(uv, true, out));
        const double want[9] = {0.5, 0, 0.3, 1, 0, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], want[i], 1e-12) << i;
        const double low[3] = {-1, -1, -1}, high[3] = {1, 1, 1};
        swept->prepareForBox(boxOf(low, high));
        EXPECT_EQ(swept->sectionState, 1);
        const double q[3] = {0.5, 2, 0.3};
        double got[2], foot[3], normal[3], distance = none;
        ASSERT_TRUE(swept->invertPoint(q, got, foot, normal, &distance, toleranceSettings, 1.0, nullptr));
        EXPECT_NEAR(got[0], 0.5, 1e-12);
        EXPECT_NEAR(got[1], 0.3, 1e-12);
        EXPECT_NEAR(distance, -2, 1e-12);
        EXPECT_NEAR(normal[1], -1, 1e-12);
        EXPECT_NEAR(foot[1], 0, 1e-12);
    }
}

// A circle of radius 2 in the plane z = 0 swept along its normal is the cylinder r = 2: its
// section is planar across the sweep, so a point is inverted through the section curve without
// a patch; the foot is at the point's height on the cylinder and the distance is 1 for r = 3.
TEST(XtSweptSpunSurfaces, APlanarSectionAcrossTheSweepInvertsThroughItsCurve)
{
    installAlgorithmHooks();
    SpTxtFILEcontext context;
    SpTxtSWEPT* swept = sweptAlongZ(context);
    auto* circle = placeNode<SpTxtCIRCLE>(context, 31, 2);
    circle->normal[2] = 1;
    circle->xAxis[0] = 1;
    circle->radius = 2;
    context.resolveAll();
    const double low[3] = {-3, -3, -1}, high[3] = {3, 3, 1};
    swept->prepareForBox(boxOf(low, high));
    EXPECT_EQ(swept->sectionState, 1);
    const double q[3] = {0, 3, 0.5};
    double uv[2], foot[3], normal[3], distance = none;
    ASSERT_TRUE(swept->invertPoint(q, uv, foot, normal, &distance, toleranceSettings, 1.0, nullptr));
    EXPECT_NEAR(std::fabs(distance), 1, 1e-6);
    EXPECT_NEAR(uv[1], 0.5, 1e-9);
    EXPECT_NEAR(foot[0], 0, 1e-6);
    EXPECT_NEAR(foot[1], 2, 1e-6);
    EXPECT_NEAR(foot[2], 0.5, 1e-9);
}

namespace {

// Points of a patch on a 5 x 5 grid inside its range, with their unit normals.
std::vector<std::array<double, 6>> gridOf(SpTgeomBSPLsrf& patch)
{
    std::vector<std::array<double, 6>> out;
    for (double a : {0.02, 0.25, 0.5, 0.75, 0.98})
        for (double b : {0.02, 0.25, 0.5, 0.75, 0.98}) {
            std::array<double, 6> pn{};
            int degenerate = 0;
            patch.evalPointNormalRobust(patch.rangeStart(0) + a * (patch.rangeEnd(0) - patch.rangeStart(0)),
                                        patch.rangeStart(1) + b * (patch.rangeEnd(1) - patch.rangeStart(1)),
                                        pn.data(), pn.data() + 3, &degenerate);
            out.push_back(pn);
        }
    return out;
}

} // namespace

// Spun faces of the hand-written files against the shapes they spin, in millimetres about z
// (rho the distance from the axis): the frustum's side, a line from the apex (0, 0, 20) through
// (5, 0, 0), lies on the cone rho = |20 - z| / 4; the hemisphere's on |p| = 5; the half
// spheroid's and the barrel's (half an ellipse of semi-axes 5 and 3) on (rho / 5)^2 + (z / 3)^2 = 1. The
// residual is that of the implicit form, and the patch's normal leans the way its gradient does
// (out of the solid). The planar ends are passed over.
TEST(XtSweptSpunSurfaces, SpunConeSphereAndEllipseFacesLieOnTheirShapes)
{
    installAlgorithmHooks();
    struct Case {
        const char* file;
        double (*residual)(double rho, double z);
        void (*gradient)(const double* p, double rho, double* g);
    };
    const Case cases[] = {
        {"spun-frustum.x_t", [](double rho, double z) { return rho - std::fabs(20 - z) / 4; },
         [](const double* p, double rho, double* g) {
             g[0] = p[0] / rho, g[1] = p[1] / rho, g[2] = (20 - p[2] > 0 ? 1.0 : -1.0) / 4;
         }},
        {"spun-hemisphere.x_t", [](double rho, double z) { return std::hypot(rho, z) - 5; },
         [](const double* p, double, double* g) { g[0] = p[0], g[1] = p[1], g[2] = p[2]; }},
        {"spun-half-spheroid.x_t", [](double rho, double z) { return rho * rho / 25 + z * z / 9 - 1; },
         [](const double* p, double, double* g) { g[0] = p[0] / 25, g[1] = p[1] / 25, g[2] = p[2] / 9; }},
        {"spun-barrel.x_t", [](double rho, double z) { return rho * rho / 25 + z * z / 9 - 1; },
         [](const double* p, double, double* g) { g[0] = p[0] / 25, g[1] = p[1] / 25, g[2] = p[2] / 9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        xttest::ConvertedFixture converted;
        ASSERT_TRUE(converted.read(c.file)) << converted.log;
        int curved = 0;
        for (SpTdbFACE* face : converted.faces) {
            ASSERT_NE(face->surface, nullptr);
            const auto grid = gridOf(*face->surface);
            double low = 1e300, high = -1e300;
            for (const auto& pn : grid) low = std::min(low, pn[2]), high = std::max(high, pn[2]);
            if (high - low < 1e-9 * converted.mm) continue;
            ++curved;
            for (const auto& pn : grid) {
                const double p[3] = {pn[0] / converted.mm, pn[1] / converted.mm, pn[2] / converted.mm};
                const double rho = std::hypot(p[0], p[1]);
                EXPECT_NEAR(c.residual(rho, p[2]), 0, 1e-4) << p[0] << " " << p[1] << " " << p[2];
                if (rho < 0.1 || std::fabs(20 - p[2]) < 0.1) continue;
                double g[3];
                c.gradient(p, rho, g);
                EXPECT_GT(dotProduct(g, pn.data() + 3, 3), 0) << p[0] << " " << p[1] << " " << p[2];
            }
        }
        EXPECT_EQ(curved, 1);
    }
}

// A circle of radius 2 whose centre lies 1 from the axis, spun with its parameters given, is a
// spindle torus: every patch point lies on one of the two tubes about the circles of radius 1,
// (rho - 1)^2 + z^2 = 4 (the apple) or (rho + 1)^2 + z^2 = 4 (the lemon inside it).
TEST(XtSweptSpunSurfaces, ASpunCircleCrossingTheAxisIsASpindleTorus)
{
    installAlgorithmHooks();
    SpTxtFILEcontext context;
    SpTxtSPUN* spun = spunAboutZ(context);
    spun->startParam = 0;
    spun->endParam = 1;
    auto* circle = placeNode<SpTxtCIRCLE>(context, 31, 2);
    circle->centre[0] = 1;
    circle->normal[1] = 1;
    circle->xAxis[0] = 1;
    circle->radius = 2;
    context.resolveAll();
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(spun->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    ASSERT_NE(patch.get(), nullptr);
    for (const auto& pn : gridOf(*patch)) {
        const double rho = std::hypot(pn[0], pn[1]);
        const double apple = std::hypot(rho - 1, pn[2]) - 2, lemon = std::hypot(rho + 1, pn[2]) - 2;
        EXPECT_LT(std::min(std::fabs(apple), std::fabs(lemon)), 1e-6) << pn[0] << " " << pn[1] << " " << pn[2];
    }
}

// A circle of radius 2 centred 0.2 from the axis, spun without an x axis, under a face between
// the two horizontal circles where its outer part crosses z = 1.5 and z = -1.5 (radius 0.2 +
// sqrt(4 - 1.5^2)). Spun alone, the profile is the arc the loops need, 10 degrees beyond them, so
// the patch stays within |z| <= 2 sin(58.6 deg) and away from the axis; under an offset of 0.5 the
// spun circle is taken whole (its normals at the points nearest and farthest from the axis
// agree), so the offset patch reaches the tube's top and bottom at |z| = 2.5. Where the circle
// has passed the axis the turning runs the other way and so does the natural normal: the offset
// points lie 2.5 from the circle's centre turned about the axis (rho = 0.2), or 1.5 from its
// image across the axis (rho = -0.2).
TEST(XtSweptSpunSurfaces, AnOffsetTakesTheWholeSpunCircleItIsBuiltOn)
{
    installAlgorithmHooks();
    SpTxtFILEcontext context;
    SpTxtSPUN* spun = spunAboutZ(context);
    spun->xAxis[0] = nullReal;
    auto* circle = placeNode<SpTxtCIRCLE>(context, 31, 2);
    circle->centre[0] = 0.2;
    circle->normal[1] = 1;
    circle->xAxis[0] = 1;
    circle->radius = 2;
    auto* offset = placeNode<SpTxtOFFSET>(context, 60, 3);
    offset->surface.setIndex(1);
    offset->offset = 0.5;
    context.resolveAll();
    const double pi = std::acos(-1.0), across = 0.2 + std::sqrt(4 - 1.5 * 1.5);
    qvxtest::FaceLoops face;
    face.add({qvxtest::zArc(across, 1.5, 0, 2 * pi)});
    face.add({qvxtest::zArc(across, -1.5, 0, -2 * pi)});
    const auto extent = [](SpTgeomBSPLsrf& patch) {
        std::array<double, 3> out{1e300, -1e300, 1e300};
        for (const auto& pn : gridOf(patch)) {
            out[0] = std::min(out[0], pn[2]);
            out[1] = std::max(out[1], pn[2]);
            out[2] = std::min(out[2], std::hypot(pn[0], pn[1]));
        }
        return out;
    };
    SpTrefHOLDER<SpTgeomBSPLsrf> alone(spun->faceSurface(face.loops, SpTboxREC(), false));
    ASSERT_NE(alone.get(), nullptr);
    const auto band = extent(*alone);
    EXPECT_GT(band[0], -2 * std::sin(58.7 * pi / 180));
    EXPECT_LT(band[1], 2 * std::sin(58.7 * pi / 180));
    EXPECT_GT(band[2], 0.2 + 2 * std::cos(58.7 * pi / 180));
    SpTrefHOLDER<SpTgeomBSPLsrf> moved(offset->faceSurface(face.loops, SpTboxREC(), false));
    EXPECT_EQ(xtCurrentOffset, 0);
    ASSERT_NE(moved.get(), nullptr);
    const auto whole = extent(*moved);
    EXPECT_LT(whole[0], -2.4);
    EXPECT_GT(whole[1], 2.4);
    for (const auto& pn : gridOf(*moved)) {
        const double rho = std::hypot(pn[0], pn[1]);
        const double off = std::min(std::fabs(std::hypot(rho - 0.2, pn[2]) - 2.5), std::fabs(std::hypot(rho + 0.2, pn[2]) - 1.5));
        EXPECT_LT(off, 1e-3) << pn[0] << " " << pn[1] << " " << pn[2];
    }
}
