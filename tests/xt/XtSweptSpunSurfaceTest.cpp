// XT swept and spun surfaces: points worked out from the section or profile by hand (a line spun
// at radius 2 is a cylinder, a spun circle a torus, a swept line a plane), the patches cached over
// a box lying on those shapes, and points inverted onto them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "XtNodeFixtures.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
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
