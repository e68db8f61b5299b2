// Exchange-file B-spline surfaces into model surfaces: knots cut back to their clamped range,
// rational nets, generated knots, and damaged nets that give no surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "step/SpTstepREADctx.h"
#include "step/StepSurfaceConversion.h"
#include "StepTestSupport.h"
#include "support/Corpus.h"

namespace {

using SurfaceRef = SpTrefHOLDER<SpTgeomBSPLsrf>;

using Parsed = qvxtest::ParsedStepData;

// Rows in u: (0,0), (2,2), (4,0) at heights 0 and 1; for the quarter cylinder (1,0), (1,1),
// (0,1) at heights 0 and 1.
const std::string points =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(0.,0.,1.));\n"
    "#3=CARTESIAN_POINT('',(2.,2.,0.));\n#4=CARTESIAN_POINT('',(2.,2.,1.));\n"
    "#5=CARTESIAN_POINT('',(4.,0.,0.));\n#6=CARTESIAN_POINT('',(4.,0.,1.));\n"
    "#7=CARTESIAN_POINT('',(1.,0.,0.));\n#8=CARTESIAN_POINT('',(1.,0.,1.));\n"
    "#9=CARTESIAN_POINT('',(1.,1.,0.));\n#10=CARTESIAN_POINT('',(1.,1.,1.));\n"
    "#11=CARTESIAN_POINT('',(0.,1.,0.));\n#12=CARTESIAN_POINT('',(0.,1.,1.));\n";

constexpr double h = 0.7071067811865476;

struct Sample {
    double u, v; // fractions of the parameter ranges
    double x, y, z;
};

struct Case {
    const char* what;
    const char* record;
    bool expected;
    Sample samples[3];
};

TEST(StepSurfaces, BsplineSurfacesFollowTheirNets)
{
    const Case cases[] = {
        // Uniform quadratic knots 0..5: the range is [2, 3], where the basis at its middle is
        // 1/8, 6/8, 1/8 and its ends are the midpoints of the legs.
        {"u knots beyond the clamped range",
         "#100=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,((#1,#2),(#3,#4),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.,"
         "(1,1,1,1,1,1),(2,2),(0.,1.,2.,3.,4.,5.),(0.,1.),.UNSPECIFIED.);\n",
         true, {{0, 0, 1, 1, 0}, {0.5, 0.5, 2, 1.5, 0.5}, {1, 1, 3, 1, 1}}},
        {"Bezier surface",
         "#100=BEZIER_SURFACE('',2,1,((#1,#2),(#3,#4),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.);\n", true,
         {{0, 0, 0, 0, 0}, {0.5, 0.5, 2, 1, 0.5}, {1, 1, 4, 0, 1}}},
        {"rational quarter cylinder",
         "#100=(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,1,((#7,#8),(#9,#10),(#11,#12)),.CYLINDRICAL_SURF.,.F.,.F.,.F.)"
         "B_SPLINE_SURFACE_WITH_KNOTS((3,3),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)GEOMETRIC_REPRESENTATION_ITEM()"
         "RATIONAL_B_SPLINE_SURFACE(((1.,1.),(0.7071067811865476,0.7071067811865476),(1.,1.)))"
         "REPRESENTATION_ITEM('')SURFACE());\n",
         true, {{0, 0, 1, 0, 0}, {0.5, 0.5, h, h, 0.5}, {1, 1, 0, 1, 1}}},
        // Bezier in u: at 0.25 the basis is 9/16, 6/16, 1/16 and at 0.75 its mirror; run backwards.
        {"trimmed Bezier surface against u",
         "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.25,0.75,0.,1.,.F.,.T.);\n"
         "#101=BEZIER_SURFACE('',2,1,((#1,#2),(#3,#4),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.);\n",
         true, {{0, 0, 3, 0.75, 0}, {0.5, 0.5, 2, 1, 0.5}, {1, 1, 1, 0.75, 1}}},
        {"trimmed Bezier surface over its whole range",
         "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,1.,0.,1.,.T.,.T.);\n"
         "#101=BEZIER_SURFACE('',2,1,((#1,#2),(#3,#4),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.);\n",
         true, {{0, 0, 0, 0, 0}, {0.5, 0.5, 2, 1, 0.5}, {1, 1, 4, 0, 1}}},
        {"trimmed plane",
         "#100=RECTANGULAR_TRIMMED_SURFACE('',#104,1.,3.,0.,2.,.T.,.T.);\n#101=DIRECTION('',(0.,0.,1.));\n"
         "#102=DIRECTION('',(1.,0.,0.));\n#103=AXIS2_PLACEMENT_3D('',#1,#101,#102);\n#104=PLANE('',#103);\n",
         true, {{0, 0, 1, 0, 0}, {0.5, 0.5, 2, 1, 0}, {1, 1, 3, 2, 0}}},
        {"trimmed surfaces on each other",
         "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,1.,0.,1.,.T.,.T.);\n"
         "#101=RECTANGULAR_TRIMMED_SURFACE('',#100,0.,1.,0.,1.,.T.,.T.);\n",
         false, {}},
        {"offset surface on itself", "#100=OFFSET_SURFACE('',#100,1.,.F.);\n", false, {}},
        {"rational surface without weights",
         "#100=(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,1,((#7,#8),(#9,#10),(#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.)"
         "B_SPLINE_SURFACE_WITH_KNOTS((3,3),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)REPRESENTATION_ITEM('')SURFACE());\n",
         false, {}},
        {"a zero weight",
         "#100=(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,1,((#7,#8),(#9,#10),(#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.)"
         "B_SPLINE_SURFACE_WITH_KNOTS((3,3),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)"
         "RATIONAL_B_SPLINE_SURFACE(((1.,1.),(0.,1.),(1.,1.)))REPRESENTATION_ITEM('')SURFACE());\n",
         false, {}},
        {"weights of another shape",
         "#100=(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,1,((#7,#8),(#9,#10),(#11,#12)),.UNSPECIFIED.,.F.,.F.,.F.)"
         "B_SPLINE_SURFACE_WITH_KNOTS((3,3),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)"
         "RATIONAL_B_SPLINE_SURFACE(((1.,1.,1.),(1.,1.,1.)))REPRESENTATION_ITEM('')SURFACE());\n",
         false, {}},
        {"degree 0 in u",
         "#100=B_SPLINE_SURFACE_WITH_KNOTS('',0,1,((#1,#2),(#3,#4),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.,"
         "(1,1,1),(2,2),(0.,1.,2.),(0.,1.),.UNSPECIFIED.);\n",
         false, {}},
        {"multiplicities one short",
         "#100=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,((#1,#2),(#3,#4),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.,"
         "(3,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);\n",
         false, {}},
        {"a dangling control point",
         "#100=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,((#1,#2),(#3,#99),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.,"
         "(3,3),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);\n",
         false, {}},
    };
    for (const Case& k : cases) {
        Parsed p(points + k.record);
        ASSERT_TRUE(p.ok) << k.what;
        SurfaceRef s = SurfaceRef::adopt(convertStepSurface(p.ctx.entityById(100), p.ctx, nullptr, nullptr, false));
        if (!k.expected) {
            EXPECT_EQ(s.get(), nullptr) << k.what;
            continue;
        }
        ASSERT_TRUE(s) << k.what;
        EXPECT_EQ(s->count, 1) << k.what;
        const SpTknotVEC& u = s->uKnots;
        if (u.degree > 1) EXPECT_EQ(u.knots[0], u.knots[u.degree]) << k.what << ": clamped";
        for (const Sample& m : k.samples) {
            const double uu = u.rangeStart() + m.u * (u.rangeEnd() - u.rangeStart());
            const double vv = s->vKnots.rangeStart() + m.v * (s->vKnots.rangeEnd() - s->vKnots.rangeStart());
            double out[3];
            s->evalDerivs(uu, vv, 0, out, nullptr, false);
            EXPECT_NEAR(out[0], m.x, 1e-9) << k.what << " at " << m.u << " " << m.v;
            EXPECT_NEAR(out[1], m.y, 1e-9) << k.what << " at " << m.u << " " << m.v;
            EXPECT_NEAR(out[2], m.z, 1e-9) << k.what << " at " << m.u << " " << m.v;
        }
    }
}

} // namespace

namespace {

// Planes, cylinders and cones over a box from (-1, -1, 0) to (1, 1, 3): every sampled point keeps
// its surface's equation and the patch spans the box's height.
TEST(StepSurfaces, AnalyticPatchesCoverTheRegion)
{
    const std::string frame = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n"
                              "#3=DIRECTION('',(1.,0.,0.));\n#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n";
    struct AnalyticCase {
        const char* record;
        bool expected;
        double (*residual)(const double* p); // zero on the surface
    } cases[] = {
        {"#100=CYLINDRICAL_SURFACE('',#4,2.);\n", true,
         [](const double* p) { return std::hypot(p[0], p[1]) - 2; }},
        {"#100=CONICAL_SURFACE('',#4,1.,30.);\n", true,
         [](const double* p) { return std::hypot(p[0], p[1]) - (1 + p[2] * 0.5773502691896257); }},
        {"#100=CONICAL_SURFACE('',#4,-1.E-12,30.);\n", true,
         [](const double* p) { return std::hypot(p[0], p[1]) - std::fabs(p[2]) * 0.5773502691896257; }},
        {"#100=PLANE('',#4);\n", true, [](const double* p) { return p[2]; }},
        {"#100=CYLINDRICAL_SURFACE('',#4,0.);\n", false, nullptr},
        {"#100=CONICAL_SURFACE('',#4,-1.,30.);\n", false, nullptr},
        {"#100=CYLINDRICAL_SURFACE('',#99,2.);\n", false, nullptr},
    };
    SpTboxREC box;
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 3};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    for (const auto& k : cases) {
        Parsed p(frame + k.record);
        ASSERT_TRUE(p.ok) << k.record;
        SurfaceRef s = SurfaceRef::adopt(convertStepSurface(p.ctx.entityById(100), p.ctx, nullptr, &box, false));
        if (!k.expected) {
            EXPECT_EQ(s.get(), nullptr) << k.record;
            continue;
        }
        ASSERT_TRUE(s) << k.record;
        EXPECT_TRUE(p.ctx.analyticSurfaces) << k.record;
        double zMin = 1e300, zMax = -1e300, xMin = 1e300, xMax = -1e300;
        for (int i = 0; i <= 8; ++i) {
            for (int j = 0; j <= 8; ++j) {
                const double u = s->uKnots.rangeStart() + i / 8.0 * (s->uKnots.rangeEnd() - s->uKnots.rangeStart());
                const double v = s->vKnots.rangeStart() + j / 8.0 * (s->vKnots.rangeEnd() - s->vKnots.rangeStart());
                double out[3];
                s->evalDerivs(u, v, 0, out, nullptr, false);
                EXPECT_NEAR(k.residual(out), 0, 1e-9) << k.record;
                zMin = std::min(zMin, out[2]), zMax = std::max(zMax, out[2]);
                xMin = std::min(xMin, out[0]), xMax = std::max(xMax, out[0]);
            }
        }
        if (k.record[5] == 'P') {
            EXPECT_LE(xMin, -1) << k.record;
            EXPECT_GE(xMax, 1) << k.record;
        } else {
            EXPECT_LE(zMin, 1e-9) << k.record;
            EXPECT_GE(zMax, 3 - 1e-9) << k.record;
        }
    }
}

} // namespace
