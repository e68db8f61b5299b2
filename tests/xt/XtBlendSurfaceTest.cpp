// XT rolling-ball blends: the hand-written blocks with rounded edges, whose fillet patches must be
// quarter cylinders about their spines (worked out by hand), a quarter turn's arcs of three
// spans with straight ends of 5 degrees, the trimming of sections to the face, the arc-angle cap,
// and each blend preparing its own supports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "XtConvertedFixture.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "xt/SpTxtSURFACE.h"

namespace {

constexpr double pi = 3.14159265358979323846;

bool markedAsBlend(const SpTgeomBSPLsrf& s)
{
    SpTattriLIST marks;
    marks.head = s.attributes;
    const SpTattriVALUE mark = findAttribute(marks, "xtbe");
    marks.head = nullptr;
    return mark.present() && mark.i == 1;
}

// A plane that remembers the boxes it was prepared for.
class WatchedPlane : public SpTxtPLANE {
public:
    void prepareForBox(const SpTboxREC& box) override { boxes.push_back(box); }
    std::vector<SpTboxREC> boxes;
};

// A blend of radius r between the planes x = X and y = Y (outward normals +x and +y, the block's
// corner edge), its spine the line along z through (X - r, Y - r).
struct PlaneBlend {
    SpTrefHOLDER<WatchedPlane> side[2];
    SpTrefHOLDER<SpTxtLINE> spine{new SpTxtLINE()};
    SpTrefHOLDER<SpTxtBLENDedge> blend{new SpTxtBLENDedge()};

    PlaneBlend(double X, double Y, double r)
    {
        for (int i = 0; i < 2; ++i) {
            side[i].reset(new WatchedPlane());
            SpTplane& p = side[i]->plane;
            p.origin[0] = X, p.origin[1] = Y, p.origin[2] = 0;
            p.normal[0] = i == 0, p.normal[1] = i == 1, p.normal[2] = 0;
            p.xDirection[0] = 0, p.xDirection[1] = 0, p.xDirection[2] = 1;
        }
        spine->pvec[0] = X - r, spine->pvec[1] = Y - r;
        spine->direction[2] = 1;
        blend->blendType = 'R';
        blend->surface[0].setNode(side[0].get());
        blend->surface[1].setNode(side[1].get());
        blend->spine.setNode(spine.get());
        blend->range[0] = blend->range[1] = -r;
    }
};

} // namespace

// The fillets of the blocks (radius 2 mm on the edge at x = 10, y = 20; in the second block also
// radius 1 mm on the edge at the origin): every point of each patch marked "xtbe" lies at its
// radius from its spine, the line along z through (10 - r, 20 - r) or (r, r), on the quarter
// between the two side planes; the 5 degree straight extensions beyond it run along its tangents.
TEST(XtBlendSurfaces, FilletsAreQuarterCylindersAboutTheirSpines)
{
    installAlgorithmHooks();
    struct Spine {
        double x, y, r;
    };
    struct Case {
        const char* file;
        std::vector<Spine> spines;
    };
    const Case cases[] = {
        {"round-block.x_t", {{8, 18, 2}}},
        {"two-round-block.x_t", {{8, 18, 2}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        xttest::ConvertedFixture block;
        ASSERT_TRUE(block.read(c.file)) << block.log;
        const double mm = block.mm;
        std::vector<bool> found(c.spines.size(), false);
        for (SpTdbFACE* face : block.faces) {
            SpTgeomBSPLsrf* s = face->surface;
            if (!s || !markedAsBlend(*s)) continue;
            double p[3];
            s->evalDerivs(0.5 * (s->rangeStart(0) + s->rangeEnd(0)), 0.5 * (s->rangeStart(1) + s->rangeEnd(1)), 0, p,
                          nullptr, false);
            size_t k = 0;
            while (k < c.spines.size() && std::hypot(p[0] / mm - c.spines[k].x, p[1] / mm - c.spines[k].y) > 1.5 * c.spines[k].r)
                ++k;
            ASSERT_LT(k, c.spines.size());
            found[k] = true;
            const Spine& spine = c.spines[k];
            // The arc runs over v in [0, 1]; the straight ends reach r sqrt(1 + e^2) from the
            // spine at the patch's sides, e the 5 degrees in radians.
            const double e = 5 * pi / 180, ends = spine.r * std::sqrt(1 + e * e);
            for (double a : {0.0, 0.25, 0.5, 0.75, 1.0})
                for (double v : {s->rangeStart(1), 0.0, 0.1, 0.5, 0.9, 1.0, s->rangeEnd(1)}) {
                    const double u = s->rangeStart(0) + a * (s->rangeEnd(0) - s->rangeStart(0));
                    s->evalDerivs(u, v, 0, p, nullptr, false);
                    const bool arc = v >= 0 && v <= 1;
                    EXPECT_NEAR(std::hypot(p[0] / mm - spine.x, p[1] / mm - spine.y), arc ? spine.r : ends, 1e-9) << a << " " << v;
                }
        }
        for (bool f : found) EXPECT_TRUE(f);
    }
}

// A radius-2 blend between perpendicular planes opens pi/2; with no boundary
// point beyond the arcs the end extension is 5 degrees, the arc angle stays pi/2, and the arc has
// 3 spans ((90 + 15) / 30 = 3.5) with a straight span of 0.0872664626 x 2 at each end: knots
// -1/18 (three times), 0, 0, 1/3, 1/3, 2/3, 2/3, 1, 1 and 19/18 (three times), eleven control points
// across, the outer ones 0.1745329252 mm from the arc's ends along its tangents.
TEST(XtBlendSurfaces, TheRadiusTwoExampleHasThreeSpansAndStraightEnds)
{
    installAlgorithmHooks();
    xttest::ConvertedFixture block;
    ASSERT_TRUE(block.read("round-block.x_t")) << block.log;
    const double mm = block.mm;
    SpTgeomBSPLsrf* s = nullptr;
    for (SpTdbFACE* face : block.faces)
        if (face->surface && markedAsBlend(*face->surface)) s = face->surface;
    ASSERT_NE(s, nullptr);
    const double e = 5 * pi / 180, ratio = e / (pi / 2);
    const double knots[] = {-ratio, -ratio, -ratio, 0, 0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1, 1, 1 + ratio, 1 + ratio, 1 + ratio};
    ASSERT_EQ(s->n(1), 10);
    ASSERT_EQ(s->degree(1), 2);
    for (int i = 0; i < 14; ++i) EXPECT_NEAR(s->knotVec(1).knots[i], knots[i], 1e-12) << i;
    double outer[3], end[3];
    s->getControlPoint(0, 0, outer);
    s->getControlPoint(0, 2, end);
    const double straight = std::sqrt(distanceSquared(outer, end, 3)) / mm;
    EXPECT_NEAR(straight, 0.0872664626 * 2, 1e-9);
    // The arc ends on the side planes x = 10 and y = 20; the extension runs on along them.
    EXPECT_NEAR(std::fabs(end[0] / mm - 10) * std::fabs(end[1] / mm - 20), 0.0, 1e-9);
}

// Sections kept of a spine for a face whose boundary lies at the positions given: under 30 % of
// more than 20 sections keeps the span with 30 % more at each end (a span under 4 widened first).
// Round a closed spine of 100 distinct sections (101 with the first repeated at the end) the kept
// range starts within the first turn and runs on past the seam: index 100 + k is section k.
TEST(XtBlendSurfaces, TrimmingKeepsTheFacesPartOfTheSpine)
{
    struct Case {
        size_t n;
        double lowest, highest;
        size_t period;
        size_t first, last;
    };
    const Case cases[] = {
        {100, 40, 45, 0, 38, 46},
        {100, 40, 42, 0, 37, 44},
        {100, 10, 50, 0, 0, 99},   // 40 % of the sections: all stay
        {20, 5, 6, 0, 0, 19},      // not more than 20: all stay
        {100, 95, 99, 0, 93, 99},  // the margin stops at the last section
        {100, 0, 1, 0, 0, 3},      // ... and at the first
        {101, 40, 45, 100, 38, 46},
        {101, 98, 103, 100, 96, 104},  // over the seam: 96 to 99, then 0 to 4
        {101, -3, 2, 100, 95, 103},    // the same face reached from the other side
        {101, 0.5, 2.5, 100, 98, 104}, // the margin before the face wraps back over the seam
        {101, 10, 50, 100, 0, 100},
        {20, 5, 6, 19, 0, 19},
    };
    for (const Case& c : cases) {
        size_t first = 99, last = 99;
        keptSectionRange(c.n, c.lowest, c.highest, c.period, &first, &last);
        EXPECT_EQ(first, c.first) << c.lowest << " " << c.highest << " " << c.period;
        EXPECT_EQ(last, c.last) << c.lowest << " " << c.highest << " " << c.period;
    }
}

// The arc angle, its straight end extension and its spans: boundary angles beyond [0, c] widen
// the arc by 2.6 times the overshoot (and then it has no extension); beyond a whole turn it is
// 1.8 pi.
TEST(XtBlendSurfaces, ArcAngleExtensionAndSpans)
{
    const double degree = pi / 180;
    struct Case {
        double c, lo, hi;
        double angle, extension;
        int spans;
    };
    const Case cases[] = {
        {pi / 2, 0, pi / 2, pi / 2, 5 * degree, 3},
        {pi / 2, -0.1, pi / 2, pi / 2 + 0.26, 0, 3},
        {pi / 2, 0, pi / 2 + 0.2, pi / 2 + 0.52, 0, 4},
        {0.05, 0, 0.05, 0.05, 0.05, 1},          // the extension is at most the opening
        {0.002, 0, 0.002, 0.002, 0.01, 1},       // ... and at least 0.01
        {6.0, 0, 6.2, 1.8 * pi, 0, 11},          // 6 + 0.52 is beyond a turn
        {2 * pi - 0.01, 0, 2 * pi - 0.01, 2 * pi - 0.01, 5 * degree, 12},
    };
    for (const Case& c : cases) {
        double e = -1;
        const double angle = blendArcAngle(c.c, c.lo, c.hi, &e);
        EXPECT_NEAR(angle, c.angle, 1e-12) << c.c << " " << c.hi;
        EXPECT_NEAR(e, c.extension, 1e-12) << c.c << " " << c.hi;
        EXPECT_EQ(blendArcSpans(angle), c.spans) << c.c << " " << c.hi;
    }
}

// Two blends of different radii along different spines, evaluated one after the other: each
// prepares its own supports over the box of its own spine (a program-wide flag let the second
// evaluate with the first one's preparation), and each evaluates on its own radius.
TEST(XtBlendSurfaces, EachBlendPreparesItsOwnSupports)
{
    SpTboxREC::initBox(&xtShellBox, 3);
    double low[3] = {-50, -50, -50}, high[3] = {50, 50, 50};
    extendBoxByPoint(&xtShellBox, low);
    extendBoxByPoint(&xtShellBox, high);
    const double at[2][3] = {{10, 20, 2}, {-30, 5, 0.5}};
    PlaneBlend blends[2] = {PlaneBlend(at[0][0], at[0][1], at[0][2]), PlaneBlend(at[1][0], at[1][1], at[1][2])};
    forgetBlendPreparations();
    for (int k = 0; k < 2; ++k) {
        const PlaneBlend& b = blends[k];
        const double uv[2] = {3.0, 0.5};
        double out[9];
        ASSERT_TRUE(b.blend->evaluateAtUV(uv, true, out)) << k;
        const double X = at[k][0], Y = at[k][1], r = at[k][2];
        EXPECT_NEAR(std::hypot(out[0] - (X - r), out[1] - (Y - r)), r, 1e-12) << k;
        EXPECT_NEAR(out[2], 3.0, 1e-12) << k;
        for (int i = 0; i < 2; ++i) {
            ASSERT_FALSE(b.side[i]->boxes.empty()) << k;
            const SpTboxREC& box = b.side[i]->boxes.back();
            // The box holds this blend's spine, not the other one's.
            EXPECT_LE(box.minCorner[0], X - r) << k;
            EXPECT_GE(box.maxRef[0], X - r) << k;
            const double other = at[1 - k][0] - at[1 - k][2];
            EXPECT_TRUE(other < box.minCorner[0] || other > box.maxRef[0]) << k;
        }
    }
    SpTboxREC::initBox(&xtShellBox, 3);
}

// A fillet of radius 1 where a boss of radius 5 on the z axis meets the plane z = 0: the ball
// rolls on a circle of radius 6 at height 1, so the patch and every evaluation lie on the torus
// (rho - 6)^2 + (z - 1)^2 = 1, on its quarter between the plane and the boss; a point off it
// inverts to the torus point towards it.
TEST(XtBlendSurfaces, APlaneAndACylinderMeetOnATorus)
{
    installAlgorithmHooks();
    SpTboxREC::initBox(&xtShellBox, 3);
    SpTrefHOLDER<SpTxtPLANE> plane(new SpTxtPLANE());
    plane->plane.normal[0] = plane->plane.normal[1] = 0, plane->plane.normal[2] = 1;
    plane->plane.origin[0] = plane->plane.origin[1] = plane->plane.origin[2] = 0;
    plane->plane.xDirection[0] = 1, plane->plane.xDirection[1] = plane->plane.xDirection[2] = 0;
    SpTrefHOLDER<SpTxtCYLINDER> boss(new SpTxtCYLINDER());
    boss->axis[2] = 1;
    boss->xAxis[0] = 1;
    boss->radius = 5;
    SpTrefHOLDER<SpTxtCIRCLE> spine(new SpTxtCIRCLE());
    spine->centre[2] = 1;
    spine->normal[2] = 1;
    spine->xAxis[0] = 1;
    spine->radius = 6;
    SpTrefHOLDER<SpTxtBLENDedge> blend(new SpTxtBLENDedge());
    blend->blendType = 'R';
    blend->surface[0].setNode(plane.get());
    blend->surface[1].setNode(boss.get());
    blend->spine.setNode(spine.get());
    blend->range[0] = blend->range[1] = 1;
    const auto onTorus = [](const double* p) { return std::hypot(std::hypot(p[0], p[1]) - 6, p[2] - 1); };
    const auto onQuarter = [](const double* p) { return std::hypot(p[0], p[1]) <= 6 + 1e-9 && p[2] <= 1 + 1e-9; };

    SpTrefHOLDER<SpTgeomBSPLsrf> patch(blend->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    ASSERT_TRUE(patch);
    EXPECT_TRUE(markedAsBlend(*patch));
    for (double a : {0.0, 0.2, 0.5, 0.8, 1.0})
        for (double v : {0.0, 0.3, 0.5, 1.0}) {
            double p[3];
            patch->evalDerivs(patch->rangeStart(0) + a * (patch->rangeEnd(0) - patch->rangeStart(0)), v, 0, p, nullptr, false);
            // The patch interpolates its sections' arcs along the spine: a cubic in u.
            EXPECT_NEAR(onTorus(p), 1.0, 2e-4) << a << " " << v;
            EXPECT_TRUE(onQuarter(p)) << a << " " << v;
        }
    for (double u : {0.0, 1.0, 2.5, 4.0})
        for (double v : {0.0, 0.5, 1.0}) {
            const double uv[2] = {u, v};
            double out[9];
            ASSERT_TRUE(blend->evaluateAtUV(uv, true, out));
            EXPECT_NEAR(onTorus(out), 1.0, 1e-9) << u << " " << v;
            EXPECT_TRUE(onQuarter(out)) << u << " " << v;
        }
    const double q[3] = {5.5 * std::cos(0.7), 5.5 * std::sin(0.7), 0.8};
    double uv[2], foot[3], normal[3], distance = std::numeric_limits<double>::max();
    ASSERT_TRUE(blend->invertPoint(q, uv, foot, normal, &distance, toleranceSettings, 0.0, nullptr));
    EXPECT_NEAR(onTorus(foot), 1.0, 1e-7);
    // The foot lies on the ray from the spine point through q.
    const double k[3] = {6 * std::cos(0.7), 6 * std::sin(0.7), 1};
    const double g = std::hypot(std::hypot(q[0] - k[0], q[1] - k[1]), q[2] - k[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(foot[i], k[i] + (q[i] - k[i]) / g, 1e-7);
    EXPECT_NEAR(std::fabs(distance), 1 - g, 1e-7);
}

// A curve on the boundary of that blend (radius 2 between x = 10 and y = 20) where it meets the
// plane y = 20, given a chart of its two ends only: its points come from the blend's contact
// points on y = 20 merged with the chart's, and every point of it lies on the contact line
// x = 8, y = 20 from z = 0 to 30.
TEST(XtBlendSurfaces, ACurveOnTheBoundaryFollowsTheContactLine)
{
    installAlgorithmHooks();
    SpTboxREC::initBox(&xtShellBox, 3);
    const double low[3] = {0, 0, 0}, high[3] = {10, 20, 30};
    extendBoxByPoint(&xtShellBox, low);
    extendBoxByPoint(&xtShellBox, high);
    PlaneBlend b(10, 20, 2);
    SpTrefHOLDER<SpTxtBLENDbound> bound(new SpTxtBLENDbound());
    bound->boundary = 0;
    bound->blend.setNode(b.blend.get());
    SpTrefHOLDER<SpTxtCHART> chart(new SpTxtCHART());
    for (double x : {8.0, 20.0, 0.0, 8.0, 20.0, 30.0}) chart->hvec.append(x);
    SpTrefHOLDER<SpTxtINTSECT> curve(new SpTxtINTSECT());
    curve->surface[0].setNode(bound.get());
    curve->surface[1].setNode(b.side[1].get());
    curve->chart.setNode(chart.get());
    const double from[3] = {8, 20, 0}, to[3] = {8, 20, 30};
    SpTrefHOLDER<SpTgeomBSPLcrv> made(curve->curveBetweenPoints(from, to, -1, false));
    ASSERT_TRUE(made);
    SpTattriLIST marks;
    marks.head = made->attributes;
    EXPECT_FALSE(findAttribute(marks, "xtInsct").present());
    marks.head = nullptr;
    EXPECT_GE(curve->densePoints.size() / 3, 2u);
    double z = -1;
    for (int k = 0; k <= 10; ++k) {
        double p[3];
        made->evalDerivs(made->rangeStart() + k / 10.0 * (made->rangeEnd() - made->rangeStart()), 0, p, false, false);
        EXPECT_NEAR(p[0], 8, 1e-9) << k;
        EXPECT_NEAR(p[1], 20, 1e-9) << k;
        EXPECT_GT(p[2], z) << k;
        if (k == 0 || k == 10) {
            EXPECT_NEAR(p[2], 3.0 * k, 1e-9);
        }
        z = p[2];
    }
    SpTboxREC::initBox(&xtShellBox, 3);
}

// The boss on a plate whose foot is rounded at 1 mm (the boss of radius 5 mm on the z axis): its
// fillet patches, rolled round the closed circle spine, lie on the torus (rho - 6)^2 + (z - 1)^2
// = 1 between the plate and the boss. One face takes the whole turn; parted at -30 and 30
// degrees, the short face's patch covers its 60 degrees over the spine's seam and is cut well
// short of a turn, while the long face's keeps its 300 degrees.
TEST(XtBlendSurfaces, TheFilletedBossLiesOnItsTorus)
{
    installAlgorithmHooks();
    struct Case {
        const char* file;
        std::vector<std::pair<double, double>> turns; // least and most degrees each patch sweeps
    };
    const Case cases[] = {
        {"filleted-boss.x_t", {{359.999, 360.001}}},
        {"split-fillet-boss.x_t", {{60, 180}, {300, 360.001}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        xttest::ConvertedFixture boss;
        ASSERT_TRUE(boss.read(c.file)) << boss.log;
        const double mm = boss.mm;
        std::vector<double> swept;
        for (SpTdbFACE* face : boss.faces) {
            SpTgeomBSPLsrf* s = face->surface;
            if (!s || !markedAsBlend(*s)) continue;
            // u runs along the spine (the face keeps the blend's sense), v over the arc from 0 to 1.
            double sweep = 0, before = 0;
            for (int k = 0; k <= 200; ++k)
                for (double v : {0.0, 0.3, 0.5, 1.0}) {
                    const double a = k / 200.0;
                    double p[3];
                    s->evalDerivs(s->rangeStart(0) + a * (s->rangeEnd(0) - s->rangeStart(0)), v, 0, p, nullptr, false);
                    const double rho = std::hypot(p[0], p[1]) / mm, z = p[2] / mm;
                    EXPECT_NEAR(std::hypot(rho - 6, z - 1), 1.0, 2e-4) << a << " " << v;
                    EXPECT_LE(rho, 6 + 2e-4);
                    EXPECT_LE(z, 1 + 2e-4);
                    if (v != 0.5) continue;
                    const double angle = std::atan2(p[1], p[0]);
                    if (k > 0) sweep += std::remainder(angle - before, 2 * pi);
                    before = angle;
                }
            swept.push_back(std::fabs(sweep) * 180 / pi);
        }
        std::sort(swept.begin(), swept.end());
        ASSERT_EQ(swept.size(), c.turns.size());
        for (size_t i = 0; i < swept.size(); ++i) {
            EXPECT_GE(swept[i], c.turns[i].first);
            EXPECT_LE(swept[i], c.turns[i].second);
        }
    }
}
