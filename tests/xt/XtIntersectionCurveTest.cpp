// XT intersection curves: marched between their limits or fitted through their charts, on the
// hand-written quarter cylinder, rounded and drilled blocks (every point of them on both faces'
// surfaces, the arcs on their circles); the chart's parameters, inserted points and end limits
// worked out by hand; the relaxation's pass limit; the march's retries and stall; and the merging
// of a blend's boundary points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "XtConvertedFixture.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "xt/IntersectionMarching.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/XtReadFile.h"

namespace {

constexpr double unset = std::numeric_limits<double>::max();

bool standIn(const SpTgeomBSPLcrv& curve)
{
    SpTattriLIST marks;
    marks.head = curve.attributes;
    const bool marked = findAttribute(marks, "xtInsct").present();
    marks.head = nullptr;
    return marked;
}

// A plane through the origin with the unit normal, counting the feet asked of it.
class CountedPlane : public SpTxtPLANE {
public:
    CountedPlane(double nx, double ny, double nz, double offset = 0)
    {
        plane.normal[0] = nx, plane.normal[1] = ny, plane.normal[2] = nz;
        for (int i = 0; i < 3; ++i) plane.origin[i] = offset * plane.normal[i];
        double y[3] = {0, 0, 0};
        y[std::fabs(nx) < 0.9 ? 0 : 1] = 1;
        crossProduct(plane.xDirection, y, plane.normal);
        normalizeVector(plane.xDirection, plane.xDirection, 3);
    }
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance, SpTtolerances& tol,
                     double mesh, const double* start) override
    {
        ++feet;
        return SpTxtPLANE::invertPoint(q, uv, foot, normal, distance, tol, mesh, start);
    }
    int feet = 0;
};

// A plane whose every foot is the origin: a march on it never moves.
class StuckPlane : public CountedPlane {
public:
    using CountedPlane::CountedPlane;
    bool invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance, SpTtolerances& tol,
                     double mesh, const double* start) override
    {
        CountedPlane::invertPoint(q, uv, foot, normal, distance, tol, mesh, start);
        foot[0] = foot[1] = foot[2] = 0;
        return true;
    }
};

// An intersection node with a chart of the points (no surfaces), and its limits.
struct ChartedCurve {
    SpTrefHOLDER<SpTxtINTSECT> curve{new SpTxtINTSECT()};
    SpTrefHOLDER<SpTxtCHART> chart{new SpTxtCHART()};
    SpTrefHOLDER<SpTxtLIMIT> limits[2] = {SpTrefHOLDER<SpTxtLIMIT>(new SpTxtLIMIT()), SpTrefHOLDER<SpTxtLIMIT>(new SpTxtLIMIT())};

    explicit ChartedCurve(const std::vector<double>& points)
    {
        for (double x : points) chart->hvec.append(x);
        curve->chart.setNode(chart.get());
        curve->start.setNode(limits[0].get());
        curve->end.setNode(limits[1].get());
    }
};

} // namespace

// The sector's nine edges (millimetres): the two arcs run between (5, 0) and (0, 5) at z = 0 and
// z = 10 and every sample of them lies 5 from the axis at that height (the straight stand-ins they replace
// pass 3.54 from it at their middles); the seven lines stay straight between their vertices. No
// edge keeps the stand-in mark.
TEST(XtIntersectionCurves, StandInsAreTracedAgainOnTheFacesSurfaces)
{
    installAlgorithmHooks();
    xttest::ConvertedFixture sector;
    ASSERT_TRUE(sector.read("intersection-sector.x_t")) << sector.log;
    const double mm = sector.mm;
    EXPECT_EQ(sector.faces.size(), 5u);
    ASSERT_EQ(sector.edges.size(), 9u);
    int arcs = 0;
    for (SpTdbEDGE* e : sector.edges) {
        ASSERT_TRUE(e && e->curve && e->start && e->end);
        SpTattriLIST marks;
        marks.head = e->curve->attributes;
        EXPECT_FALSE(findAttribute(marks, "xtInsct").present());
        marks.head = nullptr;
        const double* p = e->start->position;
        const double* q = e->end->position;
        double a[3], b[3];
        e->curve->getStartPoint(a);
        e->curve->getEndPoint(b);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(a[i], p[i], 1e-6 * mm);
            EXPECT_NEAR(b[i], q[i], 1e-6 * mm);
        }
        const bool arc = std::fabs(p[0] - q[0]) > mm && std::fabs(p[1] - q[1]) > mm;
        arcs += arc;
        for (double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            double c[3];
            e->curve->evalDerivs(e->curve->rangeStart() + share * (e->curve->rangeEnd() - e->curve->rangeStart()), 0, c,
                                 false, false);
            if (arc) {
                // The fit through the traced points keeps to the linear accuracy at the
                // surfaces' size: about a micrometre here.
                EXPECT_NEAR(std::hypot(c[0], c[1]), 5 * mm, 2e-3 * mm) << share;
                EXPECT_NEAR(c[2], p[2], 1e-6 * mm) << share;
                EXPECT_GT(c[0], 0);
                EXPECT_GT(c[1], 0);
            } else {
                // On the segment between the vertices.
                double along = 0, length = 0;
                for (int i = 0; i < 3; ++i) along += (c[i] - p[i]) * (q[i] - p[i]), length += (q[i] - p[i]) * (q[i] - p[i]);
                const double t = along / length;
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], p[i] + t * (q[i] - p[i]), 1e-6 * mm);
            }
        }
    }
    EXPECT_EQ(arcs, 2);
}

// Every sample of every edge of the rounded (also with its tangent edges on the blend's boundary
// surfaces), drilled and quarter-cylinder blocks lies on the
// surfaces of both faces it bounds (closest points on them within 2 micrometres, the linear accuracy
// at the curves' size); no edge keeps a
// stand-in; the drilled block's two rims lie 3 mm from the hole's axis at y = 0 and 20 mm, and
// the rounded block's tangent edges on the fillet's tangent lines x = 10, y = 18 and x = 8, y = 20.
TEST(XtIntersectionCurves, FittedCurvesLieOnBothFacesSurfaces)
{
    installAlgorithmHooks();
    for (const char* file : {"round-block.x_t", "two-round-block.x_t", "round-block-bounds.x_t", "drilled-block.x_t",
                             "intersection-sector.x_t"}) {
        SCOPED_TRACE(file);
        xttest::ConvertedFixture part;
        ASSERT_TRUE(part.read(file)) << part.log;
        const double mm = part.mm;
        int rims = 0, tangentLines = 0;
        for (SpTdbEDGE* e : part.edges) {
            ASSERT_TRUE(e && e->curve && e->firstUse);
            EXPECT_FALSE(standIn(*e->curve));
            SpTdbEDGEuse* uses[2] = {e->firstUse, e->firstUse->getPartner()};
            SpTgeomBSPLcrv& c = *e->curve;
            double first[3];
            c.evalDerivs(c.rangeStart(), 0, first, false, false);
            bool rim = true, tangent = true;
            for (int k = 0; k <= 16; ++k) {
                double p[3];
                c.evalDerivs(c.rangeStart() + k / 16.0 * (c.rangeEnd() - c.rangeStart()), 0, p, false, false);
                for (SpTdbEDGEuse* use : uses) {
                    ASSERT_TRUE(use && use->getFace() && use->getFace()->surface);
                    double uv[2] = {0, 0}, foot[3], distance = unset;
                    ASSERT_EQ(closestPoint(*use->getFace()->surface, p, uv, foot, &distance, toleranceSettings, 0.0,
                                           nullptr, nullptr, nullptr, nullptr, false), 1);
                    EXPECT_LT(distance, 2e-3 * mm) << k;
                }
                rim = rim && std::fabs(std::hypot(p[0] / mm - 5, p[2] / mm - 15) - 3) < 1e-3 &&
                      std::fabs(p[1] - first[1]) < 1e-9;
                tangent = tangent && ((std::fabs(p[0] / mm - 10) < 1e-6 && std::fabs(p[1] / mm - 18) < 1e-6) ||
                                      (std::fabs(p[0] / mm - 8) < 1e-6 && std::fabs(p[1] / mm - 20) < 1e-6));
            }
            rims += rim;
            tangentLines += tangent;
        }
        const std::string name = file;
        if (name == "drilled-block.x_t") {
            EXPECT_EQ(rims, 2);
        }
        if (name.find("round-block") != std::string::npos) {
            EXPECT_EQ(tangentLines, 2);
        }
    }
}

// Chart parameters: each chord's parameter length is its length times its scale, and the scale
// changes at an inner point by d / c, the tangent's projections on the chord before and after
// (worked by hand); a tangent on opposite sides of the two chords (c d < 0) fails, the arrays
// filled all the same with the scale unchanged.
TEST(XtIntersectionCurves, ChartParametersFollowTheTangents)
{
    const double r2 = std::sqrt(2.0), r5 = std::sqrt(5.0);
    struct Case {
        std::vector<double> points, tangents;
        double base, scale;
        bool ok;
        std::vector<double> params, scales;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 0, 3, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 0, 0}, 0, 1, true, {0, 1, 3}, {1, 1}},
        // Along the first chord at the corner: c = 1/sqrt 2, d = 1, the scale becomes sqrt 2.
        {{0, 0, 0, 1, 0, 0, 2, 1, 0}, {1, 0, 0, 1, 0, 0, 0, 1, 0}, 0, 1, true, {0, 1, 3}, {1, r2}},
        {{0, 0, 0, 1, 0, 0, 2, 1, 0}, {1, 0, 0, 1, 0, 0, 0, 1, 0}, 5, 2, true, {5, 7, 11}, {2, 2 * r2}},
        // (-1, 2)/sqrt 5 leans back against the first chord and on along the second.
        {{0, 0, 0, 1, 0, 0, 2, 1, 0}, {1, 0, 0, -1 / r5, 2 / r5, 0, 0, 1, 0}, 0, 1, false, {0, 1, 1 + r2}, {1, 1}},
        {{0, 0, 0, 2, 0, 0}, {1, 0, 0, 1, 0, 0}, 1, 3, true, {1, 7}, {3}},
    };
    for (const Case& c : cases) {
        SpTrefHOLDER<SpTxtCHART> chart(new SpTxtCHART());
        chart->baseParameter = c.base;
        chart->baseScale = c.scale;
        for (double x : c.points) chart->hvec.append(x);
        const int n = chart->pointCount();
        std::vector<double> t(n), s(n - 1);
        EXPECT_EQ(chart->parameterise(n, c.tangents.data(), t.data(), s.data()), c.ok);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(t[i], c.params[i], 1e-12) << i;
        for (int i = 0; i + 1 < n; ++i) EXPECT_NEAR(s[i], c.scales[i], 1e-12) << i;
    }
}

// Points inserted into a chord of a two-point chart: at least 100 from the chordal or angular
// error before the bounds min(1000, L / d) and min(1000, L / m) (d = 1e-4 inside a conversion,
// 4e-4 outside), none for a chord under 2 d; the agreement a point's tangent needs is 0.85.
TEST(XtIntersectionCurves, TwoPointChartsInsertAtLeastAHundredPoints)
{
    struct Case {
        double length, chordal, angular;
        bool inside;
        int k;
    };
    const Case cases[] = {
        {0.03, 1e-4, -1, true, 100},
        {0.03, 0, -1, true, 100},   // 0.27 L / 2: 1.2 sqrt(81) = 10.8, raised to 100
        {0.03, 0, 0.5, true, 100},
        {30.0, 0, -1, true, 341},   // 1.2 sqrt(0.27 * 15 / 5e-5) = 341.5, below the bound of 1000
        {0.005, 1e-4, -1, true, 50}, // L / d = 50 bounds it
        {0.03, 1e-4, -1, false, 75}, // L / 4e-4 = 75
        {1.5e-4, 1e-4, -1, true, 0},
        {7e-4, 1e-4, -1, false, 0},
    };
    for (const Case& c : cases) {
        ChartedCurve curve({0, 0, 0, c.length, 0, 0});
        curve.chart->chordalError = c.chordal;
        curve.chart->angularErrorSet = c.angular >= 0;
        curve.chart->angularError = c.angular;
        curve.curve->chartTangents = {1, 0, 0, 1, 0, 0};
        const int32_t depth = xtTraceDepth;
        xtTraceDepth = c.inside ? 1 : 0;
        int k = -1;
        double sigma = 0, q = 0;
        curve.curve->extraPointCount(0, c.length, &k, &sigma, &q);
        xtTraceDepth = depth;
        EXPECT_EQ(k, c.k) << c.length << " " << c.chordal;
        EXPECT_DOUBLE_EQ(q, 0.85);
    }
}

// Limits of type T put their points in place of the chart's ends and give its end tangents; a
// closed curve (start limit H) takes one tangent at its seam, the chords' mean of the two end
// tangents: here b T0 + a Tn-1 with a = 1, b = 2, T0 = x and Tn-1 = y.
TEST(XtIntersectionCurves, EndLimitsSetTheChartsEnds)
{
    ChartedCurve ends({0, 0, 0, 1, 0, 0, 2, 1, 0});
    ends.limits[0]->type = 'T';
    const double start[2][3] = {{-0.5, 0, 0}, {-0.5, 1, 0}};
    const double finish[2][3] = {{2, 1.5, 0}, {2, 0.5, 0}};
    std::copy_n(&start[0][0], 6, &ends.limits[0]->hvec[0][0]);
    ends.limits[1]->type = 'T';
    std::copy_n(&finish[0][0], 6, &ends.limits[1]->hvec[0][0]);
    ASSERT_TRUE(ends.curve->trace(false, nullptr, nullptr));
    const double* p = ends.chart->point(0);
    const double* q = ends.chart->point(2);
    EXPECT_EQ(p[0], -0.5);
    EXPECT_EQ(q[1], 1.5);
    const std::vector<double>& T = ends.curve->chartTangents;
    EXPECT_NEAR(T[1], 1.0, 1e-15);
    EXPECT_NEAR(T[7], 1.0, 1e-15);

    ChartedCurve closed({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 0});
    closed.limits[0]->type = 'H';
    ASSERT_TRUE(closed.curve->trace(true, nullptr, nullptr));
    const std::vector<double>& C = closed.curve->chartTangents;
    // The polyline's end tangents are x and -y; the chords are 1 and 2 long.
    const double mean[3] = {2.0 / std::sqrt(5.0), -1.0 / std::sqrt(5.0), 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(C[i], mean[i], 1e-12);
        EXPECT_NEAR(C[12 + i], mean[i], 1e-12);
    }
}

// Two parallel planes 1e-3 apart: the feet never meet, so the relaxation gives up after 51
// passes (102 feet asked); two crossing planes meet in one pass.
TEST(XtIntersectionCurves, RelaxationStopsAfterFiftyOnePasses)
{
    struct Case {
        double normal[3], offset;
        bool ok;
        int feet;
    };
    const Case cases[] = {{{0, 0, 1}, 1e-3, false, 51}, {{0, 1, 0}, 0, true, 2}};
    for (const Case& c : cases) {
        SpTrefHOLDER<CountedPlane> a(new CountedPlane(0, 0, 1)), b(new CountedPlane(c.normal[0], c.normal[1], c.normal[2], c.offset));
        double P[3] = {0.3, 0.2, 0.1}, D[3] = {1, 0, 0}, uv1[2] = {unset, unset}, uv2[2] = {unset, unset}, gap = 0;
        EXPECT_EQ(relaxOntoIntersection(P, D, *a, uv1, *b, uv2, 1e-10, &gap, true, toleranceSettings), c.ok);
        EXPECT_EQ(a->feet, c.feet);
        EXPECT_EQ(b->feet, c.feet);
    }
}

// The planes z = 0 and y = 0 meet along x; a march of base step b towards (-3.4 x 200 b, 0, 0)
// stores only four points with the factor 200 and is marched again from its start with 100
// (seven points). A surface whose feet are all at the origin stalls: the march fails after 50
// steps in a row that stay put.
TEST(XtIntersectionCurves, MarchesRetryWithHalfTheStepAndStopWhenStalled)
{
    SpTboxREC::initBox(&xtShellBox, 3);
    const double origin[3] = {0, 0, 0};
    extendBoxByPoint(&xtShellBox, origin);
    const double b = 1e-4;
    SpTrefHOLDER<CountedPlane> floor(new CountedPlane(0, 0, 1)), wall(new CountedPlane(0, 1, 0));
    XtMarchLISTS lists;
    double t[3], uv1[2], uv2[2];
    ASSERT_TRUE(startOnIntersection(origin, *floor, uv1, *wall, uv2, t));
    EXPECT_NEAR(t[0], -1.0, 1e-15);
    lists.append(origin, t, uv1, uv2);
    const double end[3] = {-3.4 * 200 * b, 0, 0};
    ASSERT_TRUE(marchIntersection(*floor, *wall, lists, end, false, 200 * b, true));
    ASSERT_EQ(lists.count(), 7u);
    EXPECT_NEAR(lists.points[3 * 6], -6 * 100 * b, 1e-12);

    SpTrefHOLDER<StuckPlane> stuck(new StuckPlane(0, 0, 1));
    XtMarchLISTS stalled;
    stalled.append(origin, t, uv1, uv2);
    EXPECT_FALSE(marchIntersectionOnce(*stuck, *wall, stalled, end, b, 200, false, true));
    // The first step halves its way back to the origin until the feet lie within 1e-5 (h / 4096
    // from it, beyond the stall distance of 1000 x 1e-10); the 50 steps after it stay there.
    EXPECT_EQ(stalled.count(), 52u);
    EXPECT_NEAR(stalled.points[3], -200 * b / 4096, 1e-15);
    SpTboxREC::initBox(&xtShellBox, 3);
}

// A blend's boundary points merged between traced points: one at a traced point is not added
// twice, one behind the start is passed over, those between consecutive traced points on their
// chord come in order; without traced points the boundary points are the curve.
TEST(XtIntersectionCurves, BoundaryPointsMergeWithoutDuplicates)
{
    const std::vector<double> traced = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    const std::vector<double> tangents = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    struct Case {
        std::vector<double> boundary, merged;
    };
    const Case cases[] = {
        {{-0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 1, 0, 0, 1.5, 0, 0},
         {0, 0, 0, 0.5, 0, 0, 1, 0, 0, 1.5, 0, 0, 2, 0, 0}},
        // Off the chord by more than twice the allowance: left out.
        {{0.5, 0.01, 0, 1.25, 0, 0}, {0, 0, 0, 1, 0, 0, 1.25, 0, 0, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<double> merged = mergeBoundaryPoints(traced, tangents, c.boundary, 1e-4, -1);
        ASSERT_EQ(merged.size(), c.merged.size());
        for (size_t i = 0; i < merged.size(); ++i) EXPECT_NEAR(merged[i], c.merged[i], 1e-15) << i;
    }
    const std::vector<double> alone = {0, 0, 0, 1, 1, 0};
    EXPECT_EQ(mergeBoundaryPoints({}, {}, alone, 1e-4, -1), alone);
}

// The tracing depth is raised for a scope and put back as it was on every way out, also when a
// nested use and an exception come in between.
TEST(XtIntersectionCurves, TheTracingDepthIsPutBack)
{
    xtTraceDepth = 3;
    try {
        const XtTraceDEPTH outer;
        {
            const XtTraceDEPTH inner;
            EXPECT_EQ(xtTraceDepth, 5);
        }
        EXPECT_EQ(xtTraceDepth, 4);
        throw SpTxtCONVERSIONthrow();
    } catch (const SpTxtCONVERSIONthrow&) {
    }
    EXPECT_EQ(xtTraceDepth, 3);
    xtTraceDepth = 0;
}

// A two-point chart on the circle where the plane z = 0 cuts a cylinder of radius 10 mm about z,
// its points at -a and a round the circle. A chart point's tangent (the chord) becomes the
// circle's when they agree within 0.9 (cos a); between them as many points as the chord holds
// of d = 1e-4 (2 r sin a / d, fewer than the 100 asked: 90 at 27 degrees) are inserted on the
// circle, kept while the circle's tangent there agrees with the first chart tangent within 0.85:
// all at 27 degrees (chord tangents, cos 0.89), not those turned more than 31.8 degrees from it
// at 20 degrees (whose first tangent is the circle's at -20) or at 33 degrees.
TEST(XtIntersectionCurves, TwoPointChartsReplaceTangentsAtNinetyAndKeepPointsAtEightyFive)
{
    const double pi = 3.14159265358979323846, r = 0.01;
    struct Case {
        double degrees;
        bool replaced;
        bool allKept;
    };
    const Case cases[] = {{20, true, false}, {27, false, true}, {33, false, false}};
    for (const Case& c : cases) {
        const double a = c.degrees * pi / 180;
        ChartedCurve arc({r * std::cos(a), -r * std::sin(a), 0, r * std::cos(a), r * std::sin(a), 0});
        SpTrefHOLDER<SpTxtCYLINDER> side(new SpTxtCYLINDER());
        side->axis[2] = 1;
        side->xAxis[0] = 1;
        side->radius = r;
        SpTrefHOLDER<CountedPlane> floor(new CountedPlane(0, 0, 1));
        arc.curve->surface[0].setNode(side.get());
        arc.curve->surface[1].setNode(floor.get());
        {
            const XtTraceDEPTH inside;
            ASSERT_TRUE(arc.curve->trace(false, nullptr, nullptr));
        }
        const std::vector<double>& T = arc.curve->chartTangents;
        const double circle[3] = {std::sin(a), std::cos(a), 0}, chord[3] = {0, 1, 0};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(T[i], c.replaced ? circle[i] : chord[i], 1e-9) << c.degrees;
        const size_t points = arc.curve->densePoints.size() / 3;
        const size_t asked = size_t(std::trunc(2 * r * std::sin(a) / 1e-4)) + 2;
        if (c.allKept) EXPECT_EQ(points, asked) << c.degrees;
        else EXPECT_LT(points, asked) << c.degrees;
        EXPECT_GT(points, 2u) << c.degrees;
        for (size_t k = 1; k + 1 < points; ++k) {
            const double* p = &arc.curve->densePoints[3 * k];
            // On the circle within the linear accuracy at the chord's size.
            EXPECT_NEAR(std::hypot(p[0], p[1]), r, 1e-6) << k;
            EXPECT_NEAR(p[2], 0.0, 1e-12) << k;
            const double phi = std::atan2(p[1], p[0]);
            const double turn = std::acos(std::cos(phi) * T[1] - std::sin(phi) * T[0]);
            EXPECT_LE(turn, std::acos(0.85) + 1e-3) << c.degrees << " " << k;
        }
    }
}

// Read without the conversion, every intersection curve of the rounded, bounded and drilled
// blocks is traced between its limits by its own path (a chart, a blend's boundary, or the march
// without a chart): none comes back as a stand-in, which only the shell's recomputation would
// have put right.
TEST(XtIntersectionCurves, EachKindIsTracedWithoutStandIn)
{
    installAlgorithmHooks();
    for (const char* file : {"round-block.x_t", "round-block-bounds.x_t", "drilled-block.x_t", "intersection-sector.x_t"}) {
        SCOPED_TRACE(file);
        SpTxtFILEcontext context;
        const std::string path = std::string(QVX_TEST_SOURCE_DIR) + "/data/" + file;
        ASSERT_TRUE(readXtFile(context, SpTwstr::fromUtf8(path).text()));
        SpTboxREC::initBox(&xtShellBox, 3);
        for (int32_t i = 1; i < context.nodeTable.count; ++i)
            if (const SpTxtENTITY* node = context.nodeAt(i); node && node->typeCode == 29)
                extendBoxByPoint(&xtShellBox, static_cast<const SpTxtPOINT*>(node)->pvec);
        int traced = 0;
        for (int32_t i = 1; i < context.nodeTable.count; ++i) {
            SpTxtENTITY* node = context.nodeAt(i);
            if (!node || node->typeCode != 38) continue;
            auto* curve = static_cast<SpTxtINTSECT*>(node);
            const auto* a = curve->start.as<SpTxtLIMIT>();
            const auto* b = curve->end.as<SpTxtLIMIT>();
            ASSERT_TRUE(a && b);
            const bool closed = a == b;
            SpTrefHOLDER<SpTgeomBSPLcrv> made(curve->curveBetweenPoints(a->hvec[0], b->hvec[0], -1, closed));
            ASSERT_TRUE(made);
            EXPECT_FALSE(standIn(*made)) << i;
            ++traced;
        }
        EXPECT_GE(traced, 2);
        SpTboxREC::initBox(&xtShellBox, 3);
    }
}
