// Forms of extruded and revolved surfaces read off their profiles' analytic forms.
#include "geometry/SweptSurfaces.h"

#include "CurveFixtures.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using CurveHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;
using SurfaceHolder = SpTrefHOLDER<SpTgeomBSPLsrf>;
constexpr double kPi = std::numbers::pi;
// Four triples: the origin, then the x, y and z unit vectors. Its origin and last vector repeat O
// and Z, the axis that revolved() turns about, so the frame handed to recogniseRevolution
// describes the surface it comes with.
const double kFrame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, Y[3] = {0, 1, 0};

// Turns the profile through a full circle about the z axis. The result is a raw pointer, which the
// tests put straight into a SurfaceHolder.
SpTgeomBSPLsrf* revolved(const SpTgeomBSPLcrv& profile)
{
    return makeRevolvedBsplSurface(profile, O, Z, 0, 2 * kPi, false);
}

SpTgeomBSPLcrv* line(const double* a, const double* b) { return makeLineBspline(a, b, 1, 3, false); }

// The arc of the circle about (cx, 0, 0) of radius r in the xz plane between two angles.
SpTgeomBSPLcrv* arc(double cx, double r, double from, double to)
{
    const double c[3] = {cx, 0, 0}, start[3] = {cx + r * std::cos(from), 0, r * std::sin(from)};
    // Angles grow from +x towards +z, and that is a right-handed turn about -y. With +y the arc
    // would leave the same start point in the opposite direction.
    const double minusY[3] = {0, -1, 0};
    return makeCircularArc(c, start, minusY, to - from);
}

} // namespace

// The expected forms depend on the profile, its form and the sweep direction alone, so one
// revolved surface serves as the carrier for every call, although it is no extrusion of these
// profiles.
TEST(SweptRecognition, ExtrudedLinesAndCircles)
{
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, tilted[3] = {0, 0.6, 0.8};
    CurveHolder seg(line(a, b));
    SurfaceHolder s(revolved(*seg));
    // Has to be set again before each call, because a successful recognition changes the kind: the
    // plane found here would otherwise still be recorded when the circle is tried.
    s->kindCode = kSrfTabulatedCylinder;
    SpTline segForm(*seg);
    recogniseExtrusion(*seg, &segForm, tilted, 0, *s);
    auto* plane = dynamic_cast<SpTplane*>(s->analyticForm);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(s->kind(), kSrfPlane);
    EXPECT_EQ(plane->formFlag, 512);
    EXPECT_NEAR(plane->normal[1], -0.8, 1e-15); // x cross (0, 0.6, 0.8), left unnormalised
    EXPECT_NEAR(plane->normal[2], 0.6, 1e-15);
    // Set because the segment is perpendicular to the sweep: (1, 0, 0) . (0, 0.6, 0.8) = 0. With
    // the slanted direction below the product is 0.6 and the flag is 0.
    EXPECT_EQ(plane->orthoFlag, 1);
    const double slanted[3] = {0.6, 0, 0.8};
    s->kindCode = kSrfTabulatedCylinder;
    recogniseExtrusion(*seg, &segForm, slanted, 0, *s);
    EXPECT_EQ(static_cast<SpTplane*>(s->analyticForm)->orthoFlag, 0);

    const double c[3] = {0, 0, 0}, p0[3] = {1, 0, 0};
    CurveHolder circle(makeCircularArc(c, p0, Z, 2 * kPi));
    SpTcircle circleForm(c, Z, 1);
    // The form records the other index than the one passed in: 0 gives rowIndex 1, and 1 gives 0.
    for (int row : {0, 1}) {
        s->kindCode = kSrfTabulatedCylinder;
        recogniseExtrusion(*circle, &circleForm, Z, row, *s);
        auto* cylinder = dynamic_cast<SpTcirCYLINDER*>(s->analyticForm);
        ASSERT_NE(cylinder, nullptr);
        EXPECT_EQ(s->kind(), kSrfCylinder);
        EXPECT_EQ(cylinder->rowIndex, 1 - row);
        EXPECT_EQ(cylinder->radius, 1);
    }
    s->kindCode = kSrfTabulatedCylinder;
    // The direction leans away from the circle's normal, so the sweep is an oblique cylinder. It
    // gets the general extrusion form, and the kind stays as set on the line before.
    recogniseExtrusion(*circle, &circleForm, tilted, 0, *s);
    EXPECT_NE(dynamic_cast<SpTextrudeSRF*>(s->analyticForm), nullptr);
    EXPECT_EQ(s->kind(), kSrfTabulatedCylinder);
}

TEST(SweptRecognition, RevolvedCircles)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    // Centred on the axis: a sphere.
    CurveHolder meridian(arc(0, 2, -kPi / 2, kPi / 2));
    SurfaceHolder sphere(revolved(*meridian));
    const double c0[3] = {0, 0, 0};
    // The normal is +y although arc() turns about -y; a sphere is expected all the same, and the
    // torus cases below rely on the same freedom.
    SpTcircle centred(c0, Y, 2);
    recogniseRevolution(*meridian, &centred, kFrame, 0, *sphere, tol);
    EXPECT_EQ(sphere->kind(), kSrfSphere);
    ASSERT_NE(dynamic_cast<SpTsphere*>(sphere->analyticForm), nullptr);

    // Radius 2 about a centre 1 from the axis: a spindle torus whose major radius takes the
    // sign of the side its farthest control point lies on.
    struct Case {
        double from, to, major;
    };
    // With x = 1 + 2 cos(angle), the first arc runs from x = 2 out to 3 and back, all on the
    // positive side. The second starts at 0, reaches -1 and returns to 0, so it touches the axis
    // without crossing it. The centre is 1 from the axis both times; only the sign differs.
    const Case cases[] = {{-kPi / 3, kPi / 3, 1.0}, {2 * kPi / 3, 4 * kPi / 3, -1.0}};
    const double c1[3] = {1, 0, 0};
    SpTcircle offset(c1, Y, 2);
    for (const Case& c : cases) {
        CurveHolder profile(arc(1, 2, c.from, c.to));
        SurfaceHolder s(revolved(*profile));
        recogniseRevolution(*profile, &offset, kFrame, 0, *s, tol);
        auto* torus = dynamic_cast<SpTtorus*>(s->analyticForm);
        ASSERT_NE(torus, nullptr);
        EXPECT_EQ(s->kind(), kSrfTorus);
        EXPECT_EQ(torus->majorRadius, c.major);
        EXPECT_EQ(torus->minorRadius, 2);
        EXPECT_EQ(torus->formFlag, 256);
    }
    // The whole circle reaches across the axis: only the general revolution.
    CurveHolder whole(arc(1, 2, 0, 2 * kPi));
    SurfaceHolder s(revolved(*whole));
    recogniseRevolution(*whole, &offset, kFrame, 0, *s, tol);
    EXPECT_NE(dynamic_cast<SpTrevolveSRF*>(s->analyticForm), nullptr);
    EXPECT_EQ(s->kind(), kSrfRevolution);
}

TEST(SweptRecognition, RevolvedLines)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    struct Case {
        double a[3], b[3];
        int kind;
        int formType; // 0: none
    };
    const double steep = std::tan(85 * kPi / 180);
    // The first line stays at radius 2, and the second gains 2 in radius over a height of 2. The
    // third passes through the axis at (0, 0, 0.5) and is left without a form.
    const Case cases[] = {
        {{2, 0, 0}, {2, 0, 5}, kSrfCylinder, kAnalyCirCylinder},
        {{1, 0, 0}, {3, 0, 2}, kSrfCone, kAnalyCirCone},
        {{-1, 0, 0}, {1, 0, 1}, kSrfUndetermined, 0}, // crosses the axis
        {{1, 0, 0}, {1 + steep, 0, 1}, kSrfRevolution, kAnalyRevolution},
        {{1, 0, 0}, {1, 1, 1}, kSrfRevolution, kAnalyRevolution}, // skew: not in a plane of the axis
    };
    for (const Case& c : cases) {
        CurveHolder profile(line(c.a, c.b));
        SurfaceHolder s(revolved(*profile));
        SpTline form(*profile);
        recogniseRevolution(*profile, &form, kFrame, 0, *s, tol);
        EXPECT_EQ(s->kind(), c.kind);
        // A missing form is mapped to 0 to match the table.
        EXPECT_EQ(s->analyticForm ? s->analyticForm->type : 0, c.formType);
    }
    // The cone case again, for its details. The line is x = 1 + z, so the apex is at z = -1, below
    // the profile, and the wide end is b with radius 3.
    CurveHolder profile(line(cases[1].a, cases[1].b));
    SurfaceHolder s(revolved(*profile));
    SpTline form(*profile);
    recogniseRevolution(*profile, &form, kFrame, 0, *s, tol);
    auto* cone = static_cast<SpTcirCONE*>(s->analyticForm);
    EXPECT_NEAR(cone->halfAngle, kPi / 4, 1e-15);
    EXPECT_EQ(cone->baseRadius, 3);
    EXPECT_EQ(cone->axis[2], -1); // from the wide end towards the apex
    EXPECT_EQ(cone->turnsWithAxis, 0); // the rows turn about +z, against the axis
}

TEST(SweptRecognition, StraddlesAxisPlane)
{
    const double D[3] = {1, 0, 0};
    struct Case {
        std::vector<double> points;
        bool straddles;
    };
    // The y values decide: 1 and -1 lie on opposite sides, whereas 1, 0.00001 and 0 come down to
    // the plane without passing it.
    const Case cases[] = {
        {{0, 1, 0, 0, -1, 0}, true},
        {{0, 1, 0, 0, 0.00001, 0, 5, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.points.size()) / 3;
        // Clamped degree 1 knots, n + 2 for n points: two points give 0, 0, 1, 1 and three give 0,
        // 0, 1, 2, 2.
        std::vector<double> knots{0, 0};
        for (int i = 1; i < n - 1; ++i) knots.push_back(i);
        knots.push_back(n - 1);
        knots.push_back(n - 1);
        CurveHolder polyline(qvxtest::makeCurve(1, knots, c.points, false, false));
        EXPECT_EQ(straddlesAxisPlane(*polyline, D, kFrame), c.straddles);
    }
}

// The forms carry the senses of the nets they sit on, worked out by hand and matched by
// recognising each surface afresh without its form.
TEST(SweptRecognition, FormsCarryTheSensesOfTheirNets)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-6);
    // Works on a clone, so the surface under test keeps its form for the comparison. The caller
    // owns the returned form, which outlives the clone.
    auto fresh = [&](SpTgeomBSPLsrf& s) {
        SurfaceHolder copy(cloneBsplSurface(s));
        copy->setAnalyticForm(nullptr, false);
        return std::unique_ptr<SpTanalySRF>(recogniseAnalytic(*copy, tol, 0));
    };
    const double c[3] = {0, 0, 0}, p0[3] = {1, 0, 0};
    CurveHolder circle(makeCircularArc(c, p0, Z, 2 * kPi));
    SpTcircle circleForm(c, Z, 1);
    for (const double height : {3.0, -3.0}) {
        const double d[3] = {0, 0, height};
        // A real extrusion this time, since the sense of the rulings has to come from the net. The
        // direction passed to recogniseExtrusion is +z for both heights, so it can't tell them
        // apart.
        SurfaceHolder s(circle->extrudeByVector(d));
        recogniseExtrusion(*circle, &circleForm, Z, 1, *s);
        auto* cylinder = dynamic_cast<SpTcirCYLINDER*>(s->analyticForm);
        ASSERT_NE(cylinder, nullptr);
        EXPECT_EQ(cylinder->rulingsReversed, height < 0) << height; // rulings down a +z axis
        auto again = fresh(*s);
        ASSERT_NE(dynamic_cast<SpTcirCYLINDER*>(again.get()), nullptr);
        EXPECT_EQ(static_cast<SpTcirCYLINDER&>(*again).rulingsReversed, cylinder->rulingsReversed);
    }

    const double c0[3] = {0, 0, 0};
    SpTcircle centred(c0, Y, 2);
    const double a[3] = {1, 0, 0}, b[3] = {3, 0, 2};
    for (const bool reversed : {false, true}) {
        CurveHolder meridian(arc(0, 2, -kPi / 2, kPi / 2)); // from the south pole up
        // Reversing the profile makes the net's meridians run from north to south, which the form
        // has to report.
        if (reversed) meridian->reverse();
        SurfaceHolder sphere(revolved(*meridian));
        recogniseRevolution(*meridian, &centred, kFrame, 0, *sphere, tol);
        auto* form = dynamic_cast<SpTsphere*>(sphere->analyticForm);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->meridianReversed, reversed);
        auto again = fresh(*sphere);
        ASSERT_NE(dynamic_cast<SpTsphere*>(again.get()), nullptr);
        EXPECT_EQ(static_cast<SpTsphere&>(*again).meridianReversed, form->meridianReversed);

        // From a to b the radius grows from 1 to 3, away from the apex; the reversed profile runs
        // towards it.
        CurveHolder profile(line(reversed ? b : a, reversed ? a : b));
        SurfaceHolder s(revolved(*profile));
        SpTline lineForm(*profile);
        recogniseRevolution(*profile, &lineForm, kFrame, 0, *s, tol);
        auto* cone = dynamic_cast<SpTcirCONE*>(s->analyticForm);
        ASSERT_NE(cone, nullptr);
        EXPECT_EQ(cone->rulingsReversed, !reversed); // the axis points down to the apex
        // Independent of the profile's direction: the axis points from the wide end to the apex
        // either way, and revolved() turns about +z in both passes.
        EXPECT_EQ(cone->turnsWithAxis, 0);
        auto k = fresh(*s);
        ASSERT_NE(dynamic_cast<SpTcirCONE*>(k.get()), nullptr);
        EXPECT_EQ(static_cast<SpTcirCONE&>(*k).rulingsReversed, cone->rulingsReversed);
        EXPECT_EQ(static_cast<SpTcirCONE&>(*k).turnsWithAxis, cone->turnsWithAxis);
    }
}
