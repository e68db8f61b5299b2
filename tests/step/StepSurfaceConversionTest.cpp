// Exchange-file B-spline surfaces into model surfaces: knots cut back to their clamped range,
// rational nets, generated knots, and damaged nets that give no surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbLOOP.h"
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

// Half the square root of 2, the cosine of 45 degrees. It is x and y halfway round the quarter
// cylinder: with weights 1, h, 1 and basis 1/4, 1/2, 1/4 the sum for x is 0.25 + 0.5h = 0.60355,
// the sum of weights is 0.85355, and their quotient is h again.
constexpr double h = 0.7071067811865476;

// An expected point on a converted surface, named by where it lies within the ranges and not by
// knot values, so a case does not depend on the parameter range the conversion chooses.
struct Sample {
    double u, v; // fractions of the parameter ranges
    double x, y, z;
};

// One exchange record with its expected outcome. The record is appended to the shared points and
// must define #100, the entity that is converted.
struct Case {
    const char* what;
    const char* record;
    // False means the conversion must return a null pointer; the samples are then left empty and
    // are not read.
    bool expected;
    // The filled rows use the two opposite corners and the middle. The corners show range and
    // direction, the middle shows degree and weights.
    Sample samples[3];
};

TEST(StepSurfaces, BsplineSurfacesFollowTheirNets)
{
    // Expected points follow from the basis values. For the Bezier surface the middle has 1/4,
    // 1/2, 1/4 in u, so x = 0.5 * 2 + 0.25 * 4 = 2 and y = 0.5 * 2 = 1. The trimmed one run
    // backwards starts at 0.75 with 1/16, 6/16, 9/16, giving x = 0.75 + 2.25 = 3 and y = 0.75.
    // Among the refused records, the weights of another shape are 2 by 3 against a net of 3 by 2:
    // both hold six values, so a comparison of totals would not notice.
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
        // Required for the refused cases as well: their damage lies in the content, not in the
        // syntax, so the text must parse and it is the conversion that has to turn them down.
        ASSERT_TRUE(p.ok) << k.what;
        // The fourth argument, the region box, is null here: these surfaces are bounded by their
        // own knots or trims, the trimmed plane included, and need no box to limit them.
        SurfaceRef s = SurfaceRef::adopt(convertStepSurface(p.ctx.entityById(100), p.ctx, nullptr, nullptr, false));
        if (!k.expected) {
            EXPECT_EQ(s.get(), nullptr) << k.what;
            continue;
        }
        ASSERT_TRUE(s) << k.what;
        // The holder must own the sole reference. A higher count would mean the conversion kept
        // one of its own, and the surface would outlive its holder.
        EXPECT_EQ(s->count, 1) << k.what;
        const SpTknotVEC& u = s->uKnots;
        // A clamped vector repeats its first knot degree + 1 times; knots do not decrease, so
        // comparing the first with the one at index degree covers those between. For degree 2 that
        // makes the first three equal, which the uniform knots 0 to 5 of the first case are not
        // until they have been cut back.
        if (u.degree > 1) EXPECT_EQ(u.knots[0], u.knots[u.degree]) << k.what << ": clamped";
        for (const Sample& m : k.samples) {
            // Turns the fraction into a parameter of the converted surface: on a range [2, 3] the
            // fraction 0.5 becomes 2.5.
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
    // Origin, z axis and x direction of the model itself, so the residuals below can be written in
    // plain model coordinates. #99 is left undefined on purpose of the case that names it as its
    // placement and must give no surface.
    const std::string frame = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n"
                              "#3=DIRECTION('',(1.,0.,0.));\n#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n";
    // A record with an equation in place of sample points, because these surfaces have no ends of
    // their own: where the patch stops depends on the box. The cone's factor 0.57735 is the
    // tangent of 30 degrees, so radius 1 at z = 0 grows to 2.732 at z = 3. A radius of -1e-12 is
    // taken as 0 and gives a cone from its apex, while -1 is refused.
    struct AnalyticCase {
        const char* record;
        bool expected;
        // Null in the refused rows, which leave the loop before it would be called.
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
    // The region that limits the patches, built from two opposite corners. Planes, cylinders and
    // cones run on without end, so the conversion needs it to choose how far to go.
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
        // The context is new for each record, so the flag cannot be left over from an earlier
        // case.
        EXPECT_TRUE(p.ctx.analyticSurfaces) << k.record;
        // The extremes start the wrong way round, so the first sample replaces them whatever its
        // value.
        double zMin = 1e300, zMax = -1e300, xMin = 1e300, xMax = -1e300;
        for (int i = 0; i <= 8; ++i) {
            for (int j = 0; j <= 8; ++j) {
                // Dividing by 8.0 keeps the fraction; i / 8 in integers would give 0 for the first
                // eight steps. Steps 0 and 8 hit the ends of the range, where the patch reaches
                // furthest.
                const double u = s->uKnots.rangeStart() + i / 8.0 * (s->uKnots.rangeEnd() - s->uKnots.rangeStart());
                const double v = s->vKnots.rangeStart() + j / 8.0 * (s->vKnots.rangeEnd() - s->vKnots.rangeStart());
                double out[3];
                s->evalDerivs(u, v, 0, out, nullptr, false);
                EXPECT_NEAR(k.residual(out), 0, 1e-9) << k.record;
                zMin = std::min(zMin, out[2]), zMax = std::max(zMax, out[2]);
                xMin = std::min(xMin, out[0]), xMax = std::max(xMax, out[0]);
            }
        }
        // Index 5 is the first letter of the keyword, after the five characters "#100=". The plane
        // lies at z = 0 and cannot span the box's height, so its reach is checked along x instead.
        // A record with a shorter or longer number would pick the wrong letter.
        if (k.record[5] == 'P') {
            EXPECT_LE(xMin, -1) << k.record;
            EXPECT_GE(xMax, 1) << k.record;
        } else {
            // Inequalities, because the patch may run past the box; it only has to reach from z =
            // 0 to z = 3.
            EXPECT_LE(zMin, 1e-9) << k.record;
            EXPECT_GE(zMax, 3 - 1e-9) << k.record;
        }
    }
}

} // namespace

namespace {

// Shared frame and profile curves. The circle #8 has radius 1, its centre at (3, 0, 0) and the y
// direction as its normal, so turning it about the z axis #9 gives a torus of radii 3 and 1. The
// vector #12 has length 2, so one unit along an extrusion rises by 2 in z.
const std::string kAxes = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n"
                          "#3=DIRECTION('',(1.,0.,0.));\n#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n"
                          "#5=DIRECTION('',(0.,-1.,0.));\n#6=CARTESIAN_POINT('',(3.,0.,0.));\n"
                          "#7=AXIS2_PLACEMENT_3D('',#6,#5,#3);\n#8=CIRCLE('',#7,1.);\n#9=AXIS1_PLACEMENT('',#1,#2);\n"
                          "#10=VECTOR('',#3,1.);\n#11=LINE('',#1,#10);\n#12=VECTOR('',#2,2.);\n"
                          "#13=PARABOLA('',#4,0.5);\n#14=HYPERBOLA('',#4,1.,1.);\n";

// Holds the smallest and largest coordinates seen. It starts inverted, so it is meaningful only
// after at least one point has been taken in.
struct Extent {
    double lo[3] = {1e300, 1e300, 1e300};
    double hi[3] = {-1e300, -1e300, -1e300};
};

// Samples a 9 x 9 grid over the surface's ranges against the residual (zero on the surface).
Extent sampleAgainst(SpTgeomBSPLsrf& s, double (*residual)(const double*), const char* what)
{
    Extent e;
    // The extent is that of the 81 samples and not of the surface itself, so a bound can be tested
    // to 1e-9 only where a grid point falls on the extreme. Changing the grid can therefore break
    // the bounds in the cases below although the surfaces are unchanged.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double u = s.uKnots.rangeStart() + i / 8.0 * (s.uKnots.rangeEnd() - s.uKnots.rangeStart());
            const double v = s.vKnots.rangeStart() + j / 8.0 * (s.vKnots.rangeEnd() - s.vKnots.rangeStart());
            double p[3];
            s.evalDerivs(u, v, 0, p, nullptr, false);
            EXPECT_NEAR(residual(p), 0, 1e-9) << what << " at " << u << " " << v;
            for (int k = 0; k < 3; ++k) e.lo[k] = std::min(e.lo[k], p[k]), e.hi[k] = std::max(e.hi[k], p[k]);
        }
    return e;
}

// Distance from the z axis. It serves as the radius in the equations because the round surfaces
// here share that axis.
double rho(const double* p) { return std::hypot(p[0], p[1]); }

// Spheres, tori, degenerate tori and swept surfaces over the box (-1, -1, 0) to (1, 1, 3), and
// rectangular trims of revolved and swept bases: the sampled points keep their surface's
// equation, the kind and form are those of the entity, the trims span what they name.
TEST(StepSurfaces, RevolvedAndSweptSurfacesKeepTheirEquations)
{
    // Expected bounds come from the record's numbers. The 80 degree cone has radius 1 + tan 80 =
    // 6.6713 at z = 1. The trimmed extrusion runs along x from -1 to 2 and in z from 0 to 1 * 2 =
    // 2. For the hyperbola t reaches 1.25 * 0.8814 = 1.1017, giving y = sinh t = 1.3385 and x =
    // cosh t = 1.6708.
    struct SweptCase {
        const char* what;
        const char* record;
        // Put into the global translator options for the length of the conversion. It matters for
        // the spindle torus: the same record gives the outer part with 0 and the inner part with
        // 8.
        int senderCode;
        int kind; // -1: none expected; 0: the kind and form swept-surface recognition gives, unchecked
        // Whether the surface must keep its analytic form. The 85 degree cone is still of cone
        // kind but must have none, whereas the 80 degree one has it. Compared only when kind is
        // above 0.
        bool form;
        double (*residual)(const double* p);
        // Zero is a real bound here, so a bound that should be left out needs NAN. The empty
        // braces of the refused rows mean zeros, but those rows end before the bounds are read.
        double lo[3], hi[3]; // extent bounds checked where finite (NAN: not checked)
    } cases[] = {
        {"sphere", "#100=SPHERICAL_SURFACE('',#4,2.);\n", 0, kSrfSphere, true,
         [](const double* p) { return std::hypot(rho(p), p[2]) - 2; }, {-2, -2, -2}, {2, 2, 2}},
        {"sphere of radius 0", "#100=SPHERICAL_SURFACE('',#4,0.);\n", 0, -1, false, nullptr, {}, {}},
        {"torus", "#100=TOROIDAL_SURFACE('',#4,3.,1.);\n", 0, kSrfTorus, true,
         [](const double* p) { return std::hypot(rho(p) - 3, p[2]) - 1; }, {-4, -4, -1}, {4, 4, 1}},
        {"torus of minor radius 0", "#100=TOROIDAL_SURFACE('',#4,3.,0.);\n", 0, -1, false, nullptr, {}, {}},
        {"torus of vanishing major radius", "#100=TOROIDAL_SURFACE('',#4,1.E-7,2.);\n", 0, kSrfSphere, true,
         [](const double* p) { return std::hypot(rho(p), p[2]) - 2; }, {NAN, NAN, -2}, {NAN, NAN, 2}},
        {"spindle torus", "#100=TOROIDAL_SURFACE('',#4,1.,2.);\n", 0, kSrfTorus, true,
         [](const double* p) { return std::hypot(rho(p) - 1, p[2]) - 2; }, {-3, -3, NAN}, {3, 3, NAN}},
        // Sender 8: the inner part of the spindle, the tube centred at -1 on each meridian.
        {"spindle torus from sender 8", "#100=TOROIDAL_SURFACE('',#4,1.,2.);\n", 8, kSrfTorus, true,
         [](const double* p) { return std::hypot(rho(p) + 1, p[2]) - 2; }, {-1, -1, NAN}, {1, 1, NAN}},
        {"degenerate torus, outer part", "#100=DEGENERATE_TOROIDAL_SURFACE('',#4,1.,2.,.T.);\n", 0, kSrfTorus, true,
         [](const double* p) { return std::hypot(rho(p) - 1, p[2]) - 2; }, {-3, -3, NAN}, {3, 3, NAN}},
        // A LINE along x extruded up z: the plane y = 0 over x in [-1.25, 1.25] (the box's
        // corners carried onto the line, an eighth added at each end).
        {"extruded line", "#100=SURFACE_OF_LINEAR_EXTRUSION('',#11,#12);\n", 0, 0, false,
         [](const double* p) { return p[1]; }, {-1.25, NAN, NAN}, {1.25, NAN, NAN}},
        // x = 0.5 t^2, y = t over the box's y in [-1, 1] and an eighth more at each end.
        {"extruded parabola", "#100=SURFACE_OF_LINEAR_EXTRUSION('',#13,#12);\n", 0, 0, false,
         [](const double* p) { return p[0] - 0.5 * p[1] * p[1]; }, {NAN, -1.25, NAN}, {NAN, 1.25, NAN}},
        // x = cosh t, y = sinh t for t in 1.25 x [-asinh 1, asinh 1].
        {"extruded hyperbola", "#100=SURFACE_OF_LINEAR_EXTRUSION('',#14,#12);\n", 0, 0, false,
         [](const double* p) { return p[0] * p[0] - p[1] * p[1] - 1; }, {1, -1.3385142595831012, NAN},
         {1.6708142994083146, 1.3385142595831012, NAN}},
        {"offset of an offset", "#100=OFFSET_SURFACE('',#101,0.5,.F.);\n#101=OFFSET_SURFACE('',#102,1.,.F.);\n"
                                "#102=PLANE('',#4);\n",
         0, 0, false, [](const double* p) { return p[2] - 1.5; }, {NAN, NAN, 1.5}, {NAN, NAN, 1.5}},
        {"revolved circle", "#100=SURFACE_OF_REVOLUTION('',#8,#9);\n", 0, 0, false,
         [](const double* p) { return std::hypot(rho(p) - 3, p[2]) - 1; }, {-4, -4, -1}, {4, 4, 1}},
        {"trimmed sphere, whole", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,360.,-90.,90.,.T.,.T.);\n"
                                  "#101=SPHERICAL_SURFACE('',#4,2.);\n",
         0, kSrfSphere, true, [](const double* p) { return std::hypot(rho(p), p[2]) - 2; }, {-2, -2, -2}, {2, 2, 2}},
        {"trimmed sphere, north", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,360.,90.,0.,.T.,.F.);\n"
                                  "#101=SPHERICAL_SURFACE('',#4,2.);\n",
         0, kSrfSphere, true, [](const double* p) { return std::hypot(rho(p), p[2]) - 2; }, {-2, -2, 0}, {2, 2, 2}},
        {"trimmed cylinder quarter", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,90.,0.,5.,.T.,.T.);\n"
                                     "#101=CYLINDRICAL_SURFACE('',#4,2.);\n",
         0, kSrfCylinder, true, [](const double* p) { return rho(p) - 2; }, {0, 0, 0}, {2, 2, 5}},
        {"trimmed cone of 80 degrees", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,90.,0.,1.,.T.,.T.);\n"
                                       "#101=CONICAL_SURFACE('',#4,1.,80.);\n",
         0, kSrfCone, true, [](const double* p) { return rho(p) - (1 + p[2] * 5.671281819617709); }, {0, 0, 0},
         {6.671281819617709, 6.671281819617709, 1}},
        {"trimmed cone of 85 degrees", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,90.,0.,1.,.T.,.T.);\n"
                                       "#101=CONICAL_SURFACE('',#4,1.,85.);\n",
         0, kSrfCone, false, [](const double* p) { return rho(p) - (1 + p[2] * 11.430052302761343); }, {0, 0, 0},
         {NAN, NAN, 1}},
        {"trimmed torus half", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,180.,0.,360.,.T.,.T.);\n"
                               "#101=TOROIDAL_SURFACE('',#4,3.,1.);\n",
         0, kSrfTorus, true, [](const double* p) { return std::hypot(rho(p) - 3, p[2]) - 1; }, {-4, 0, -1}, {4, 4, 1}},
        {"trimmed revolution quarter", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,0.,90.,0.,360.,.T.,.T.);\n"
                                       "#101=SURFACE_OF_REVOLUTION('',#8,#9);\n",
         0, 0, false, [](const double* p) { return std::hypot(rho(p) - 3, p[2]) - 1; }, {0, 0, -1}, {4, 4, 1}},
        {"offset plane", "#100=OFFSET_SURFACE('',#101,1.5,.F.);\n#101=PLANE('',#4);\n", 0, 0, false,
         [](const double* p) { return p[2] - 1.5; }, {NAN, NAN, 1.5}, {NAN, NAN, 1.5}},
        {"trimmed extrusion", "#100=RECTANGULAR_TRIMMED_SURFACE('',#101,-1.,2.,0.,1.,.T.,.T.);\n"
                              "#101=SURFACE_OF_LINEAR_EXTRUSION('',#11,#12);\n",
         0, 0, false, [](const double* p) { return p[1]; }, {-1, 0, 0}, {2, 0, 2}},
    };
    // Limits the untrimmed surfaces only where they need it: the trimmed cylinder must reach z = 5
    // although the box ends at 3, so a trim takes precedence over the box.
    SpTboxREC box;
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 3};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    for (const auto& k : cases) {
        Parsed p(kAxes + k.record);
        ASSERT_TRUE(p.ok) << k.what;
        // A global that outlives the test, so it is put back right after the conversion. Nothing
        // that can leave the function, such as an ASSERT, may stand between the two assignments,
        // or later tests would run with this sender's code.
        translatorOptions.sendingSystemCode = k.senderCode;
        SurfaceRef s = SurfaceRef::adopt(convertStepSurface(p.ctx.entityById(100), p.ctx, nullptr, &box, false));
        translatorOptions.sendingSystemCode = 0;
        if (k.kind < 0) {
            EXPECT_EQ(s.get(), nullptr) << k.what;
            continue;
        }
        ASSERT_TRUE(s) << k.what;
        EXPECT_TRUE(p.ctx.analyticSurfaces) << k.what;
        if (k.kind > 0) {
            EXPECT_EQ(s->kind(), k.kind) << k.what;
            // Compares presence with expectation in both directions, so a form that turns up where
            // none is expected fails as well.
            EXPECT_EQ(s->analyticForm != nullptr, k.form) << k.what;
        }
        const Extent e = sampleAgainst(*s, k.residual, k.what);
        for (int c = 0; c < 3; ++c) {
            // The guard is needed because a comparison with NAN is false, and EXPECT_NEAR would
            // fail for each bound left out.
            if (!std::isnan(k.lo[c])) {
                EXPECT_NEAR(e.lo[c], k.lo[c], 1e-9) << k.what << " axis " << c;
            }
            if (!std::isnan(k.hi[c])) {
                EXPECT_NEAR(e.hi[c], k.hi[c], 1e-9) << k.what << " axis " << c;
            }
        }
    }
}

} // namespace

namespace {

// The unit square of parameters around a bilinear B-spline plane, as four PCURVE segments of an
// outer boundary; reversed when asked (a clockwise boundary).
std::string boundedPlane(bool clockwise)
{
    // The net uses #1, #2, #5 and #6, so the patch is x = 4u, y = 0, z = v, and exchanging u and v
    // shows up at once in its corners. The points #60 to #63 have two coordinates: they lie in the
    // parameter plane.
    std::string s = points +
                    "#50=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#1,#2),(#5,#6)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),"
                    "(0.,1.),(0.,1.),.UNSPECIFIED.);\n"
                    "#60=CARTESIAN_POINT('',(0.,0.));\n#61=CARTESIAN_POINT('',(1.,0.));\n"
                    "#62=CARTESIAN_POINT('',(1.,1.));\n#63=CARTESIAN_POINT('',(0.,1.));\n";
    // Counterclockwise round the unit square; the loop reads them forwards or backwards.
    const char* corner[4] = {"#60", "#61", "#62", "#63"};
    std::string segments;
    // Each side takes four numbers from 70 + 4i: curve, representation, parameter curve and
    // segment. The last side ends at 85, clear of #90 and what follows.
    for (int i = 0; i < 4; ++i) {
        // Forwards the sides join corners 0-1, 1-2, 2-3, 3-0. Clockwise they join 0-3, 3-2, 2-1,
        // 1-0: for i = 1, a = 3 and b = 6 % 4 = 2. The remainder keeps the index within the four
        // corners, and both ways start at (0, 0) and close there.
        const int a = clockwise ? (4 - i) % 4 : i, b = clockwise ? (7 - i) % 4 : (i + 1) % 4;
        const std::string n = std::to_string(70 + 4 * i);
        s += "#" + n + "=B_SPLINE_CURVE_WITH_KNOTS('',1,(" + corner[a] + "," + corner[b] +
             "),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);\n";
        s += "#" + std::to_string(71 + 4 * i) + "=DEFINITIONAL_REPRESENTATION('',(#" + n + "),#99);\n";
        s += "#" + std::to_string(72 + 4 * i) + "=PCURVE('',#50,#" + std::to_string(71 + 4 * i) + ");\n";
        // The segments keep the sense of their curves, so the direction of the boundary comes from
        // the order of the corners alone.
        s += "#" + std::to_string(73 + 4 * i) + "=COMPOSITE_CURVE_SEGMENT(.CONTINUOUS.,.T.,#" + std::to_string(72 + 4 * i) +
             ");\n";
        // Builds the list "#73,#77,#81,#85"; only the first number goes without a comma.
        segments += (i ? ",#" : "#") + std::to_string(73 + 4 * i);
    }
    s += "#90=OUTER_BOUNDARY_CURVE('',(" + segments + "),.F.);\n#91=CURVE_BOUNDED_SURFACE('',#50,(#90),.F.);\n";
    // Both parameter curves share the representation #71, but #72 names the plane #50 and #96
    // names the bounded surface #91 built on it. The test that looks for curves on #50 expects one
    // of them, not two.
    s += "#92=SURFACE_CURVE('',#1,(#72,#96),.CURVE_3D.);\n#96=PCURVE('',#91,#71);\n";
    return s;
}

TEST(StepSurfaces, CurveBoundedSurfacesOfSender6TurnWithTheirBoundary)
{
    // Both directions are needed: a counterclockwise boundary must exchange u and v, a clockwise
    // one must leave the surface as it is, and one alone could not tell a turn that depends on the
    // boundary from one that is made regardless.
    for (bool clockwise : {false, true}) {
        Parsed p(boundedPlane(clockwise));
        ASSERT_TRUE(p.ok);
        // Converted afresh in each pass, because the call below changes the surface in place.
        SurfaceRef basis = SurfaceRef::adopt(convertStepSurface(p.ctx.entityById(50), p.ctx, nullptr, nullptr, false));
        ASSERT_TRUE(basis);
        SpTbasicARRAY<SpTdbLOOP*> loops;
        // Set for this one call and cleared before the checks, as the option is global.
        translatorOptions.sendingSystemCode = 6;
        orientCurveBoundedSurface(p.ctx, loops, p.ctx.entityById(91), *basis);
        translatorOptions.sendingSystemCode = 0;
        // The net point (1, 0) lies at (4, 0, 0); u and v exchanged it is (0, 0, 1).
        const double* corner = basis->netPoint(1, 0);
        // Net points change places and are not recomputed, so the comparison needs no wide
        // tolerance. x and z together tell the two outcomes apart: (4, 0, 0) unchanged, (0, 0, 1)
        // exchanged.
        EXPECT_DOUBLE_EQ(corner[0], clockwise ? 4.0 : 0.0) << clockwise;
        EXPECT_DOUBLE_EQ(corner[2], clockwise ? 0.0 : 1.0) << clockwise;
    }
    // The surface curve's parameter curve on the plane: the first side, from (0, 0) to (1, 0).
    Parsed p(boundedPlane(false));
    ASSERT_TRUE(p.ok);
    SpTrefARRAY<SpTgeomBSPLcrv> out;
    ASSERT_TRUE(surfaceCurvePcurves(p.ctx.entityById(92), p.ctx.entityById(50), p.ctx, out));
    // Fatal, since out[0] is read next.
    ASSERT_EQ(out.count, 1);
    double a[3], b[3];
    out[0]->getStartPoint(a);
    out[0]->getEndPoint(b);
    EXPECT_DOUBLE_EQ(a[0], 0.0);
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 0.0);
    // #1 is a point, and no parameter curve names it as its surface, so the search must report
    // failure. The array still holds the earlier curve at this call, so only the returned value is
    // checked.
    EXPECT_FALSE(surfaceCurvePcurves(p.ctx.entityById(92), p.ctx.entityById(1), p.ctx, out));
}

} // namespace
