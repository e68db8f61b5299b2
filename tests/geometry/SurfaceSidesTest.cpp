// Surface side queries: collapsed and closed sides, sides of parameter points, control rows that
// close up, collapsed runs reaching a corner, degenerate boundary lines and start iso-curves.
#include "geometry/SurfaceSides.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTsrfBDRYstat.h"

#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

namespace {

const double kOrigin[3] = {0, 0, 0}, kZ[3] = {0, 0, 1};

SpTgeomBSPLsrf* sphereWithForm()
{
    SpTgeomBSPLsrf* s = qvxtest::makeUnitSphere();
    s->setAnalyticForm(new SpTsphere(kOrigin, 1.0, kZ, 0), true);
    return s;
}

// Apex at v = 1 (radius 1, height 1: half angle 45 degrees).
SpTgeomBSPLsrf* coneWithForm()
{
    SpTgeomBSPLsrf* s = qvxtest::makeCone(1.0, 1.0);
    s->setAnalyticForm(new SpTcirCONE(kOrigin, 1.0, 0.25 * 3.141592653589793, kZ, 0), true);
    return s;
}

} // namespace

TEST(SurfaceSides, CollapsedAndClosedSides)
{
    Srf plain(qvxtest::makeReferenceBicubic());
    int sides[4] = {-7, -7, -7, -7};
    uint8_t partly[4] = {9, 9, 9, 9};
    EXPECT_EQ(collapsedSides(*plain, toleranceSettings, sides, partly), 0);
    EXPECT_EQ(sides[0], -7);
    EXPECT_EQ(partly[0], 9);

    Srf sphere(qvxtest::makeUnitSphere());
    ASSERT_EQ(collapsedSides(*sphere, toleranceSettings, sides, partly), 2);
    EXPECT_EQ(sides[0], 0);
    EXPECT_EQ(sides[1], 2);
    EXPECT_EQ(partly[0] + partly[1], 0);
    EXPECT_TRUE(isSideClosed(*sphere, true, toleranceSettings));
    EXPECT_FALSE(isSideClosed(*sphere, false, toleranceSettings));
    const double scales[2] = {1e-3, 1e-3}, onSeam[2] = {1.0, 0.4};
    int second = -5;
    EXPECT_EQ(seamSideOfPoint(*sphere, onSeam, scales, &second, toleranceSettings), 1);
}

TEST(SurfaceSides, SidesOfParameterPoints)
{
    Srf s(qvxtest::makeReferenceBicubic()); // u [0, 1], v [0, 2]
    struct Case {
        int which;
        double uv[2];
        int side;
    } cases[] = {
        {2, {0.0, 0.0}, 0}, // a corner: the v sides are tested first
        {1, {0.0, 0.0}, 3},
        {2, {1.0, 2.0}, 2},
        {1, {1.0, 0.7}, 1},
        {0, {1.0, 0.7}, -1},
        {2, {0.5, 1.0}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(sideOfParameterPoint(*s, c.which, c.uv, 1e-9), c.side) << c.which;
    const int listed[2] = {1, 2};
    const double corner[2] = {1.0, 2.0}, middle[2] = {0.5, 2.0};
    EXPECT_EQ(firstSideContainingPoint(s->uKnots, s->vKnots, listed, 2, corner, 1e-9), 1);
    EXPECT_EQ(firstSideContainingPoint(s->uKnots, s->vKnots, listed, 2, middle, 1e-9), 2);
    EXPECT_EQ(firstSideContainingPoint(s->uKnots, s->vKnots, listed, 1, middle, 1e-9), -1);
}

TEST(SurfaceSides, ControlRowsCloseUpOnlyThroughRealLines)
{
    // Two rows of three points (x, y, z) that coincide, joined by columns of two points each.
    std::vector<double> net = {0, 0, 0, 1, 0, 0, 2, 0, 0, //
                               0, 0, 0, 1, 0, 0, 2, 0, 0};
    // The columns have zero length: the rows coincide only because the net collapsed.
    EXPECT_FALSE(controlRowsCloseUp(net.data(), net.data() + 9, true, 3, 3, 1e-12, 9, 2, 3));
    // A middle row that reaches out makes the closure real.
    std::vector<double> closed = {0, 0, 0, 1, 0, 0, 2, 0, 0, //
                                  0, 1, 0, 1, 1, 0, 2, 1, 0, //
                                  0, 0, 0, 1, 0, 0, 2, 0, 0};
    EXPECT_TRUE(controlRowsCloseUp(closed.data(), closed.data() + 18, true, 3, 3, 1e-12, 9, 3, 3));
    closed[18] = 0.1;
    EXPECT_FALSE(controlRowsCloseUp(closed.data(), closed.data() + 18, true, 3, 3, 1e-12, 9, 3, 3));
    Srf cylinder(qvxtest::makeCylinder(1.0, 2.0));
    EXPECT_TRUE(cylinder->isClosedInDirection(1, 1e-9));
    EXPECT_FALSE(cylinder->isClosedInDirection(0, 1e-9));
}

TEST(SurfaceSides, CollapsedSpansReachCornerThroughKnotValues)
{
    Srf s(qvxtest::makeSurface(2, 1, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}, {0, 0, 1, 1},
                               std::vector<double>(3 * 12, 0.0)));
    SpTsrfBDRYstat st(*s, 1e-6, toleranceSettings);
    delete[] st.spanList[0];
    st.spanList[0] = nullptr;
    struct Case {
        std::vector<int32_t> spans;
        int next, previous, k;
        bool reaches;
    } cases[] = {
        {{3, 4, 5}, 4, 0, 0, true},  // 0.25 .. 1 runs to the end corner
        {{3, 4}, 4, 0, 0, false},    // stops at 0.75
        {{2, 3}, 0, 4, 1, true},     // back from 0.5 to the start
        {{2, 4}, 0, 4, 1, false},    // a gap between 0.25 and 0.5
        {{3, 4, 5}, 0, 0, 0, false}, // no collapsed neighbour
    };
    for (const Case& c : cases) {
        st.sideStatus[0] = kSidePartlyCollapsed;
        st.sideStatus[1] = c.next;
        st.sideStatus[3] = c.previous;
        st.spanCount[0] = static_cast<int32_t>(c.spans.size());
        st.spanList[0] = new int32_t[c.spans.size()];
        std::copy(c.spans.begin(), c.spans.end(), st.spanList[0]);
        EXPECT_EQ(collapsedSpansReachCorner(0, 0, c.k, st, *s), c.reaches) << c.spans.size() << " " << c.k;
        delete[] st.spanList[0];
        st.spanList[0] = nullptr;
    }
}

TEST(SurfaceSides, BoundaryLinesOfConesAndSpheres)
{
    Srf sphere(sphereWithForm());
    Srf cone(coneWithForm());
    struct Case {
        const char* what;
        SpTgeomBSPLsrf* s;
        int d;
        bool atEnd;
        double interval[2];
        bool degenerate;
    } cases[] = {
        {"sphere south pole", sphere.get(), 0, false, {0, 1}, true},
        {"sphere north pole, part", sphere.get(), 0, true, {0.2, 0.6}, true},
        {"sphere meridian", sphere.get(), 1, false, {0, 1}, false},
        {"cone apex", cone.get(), 0, true, {-1, 2}, true},
        {"cone base circle", cone.get(), 0, false, {0, 1}, false},
    };
    for (Case& c : cases) EXPECT_EQ(isBoundaryLineDegenerate(*c.s, c.interval, c.d, c.atEnd, 1e-7), c.degenerate) << c.what;
    double clamped[2] = {-1, 2};
    isBoundaryLineDegenerate(*cone, clamped, 0, true, 1e-7);
    EXPECT_EQ(clamped[0], 0.0);
    EXPECT_EQ(clamped[1], 1.0);
    // Without a form nothing degenerates.
    Srf bare(qvxtest::makeCone(1.0, 1.0));
    double all[2] = {0, 1};
    EXPECT_FALSE(isBoundaryLineDegenerate(*bare, all, 0, true, 1e-7));

    // The row next to the apex meets itself; the column next to the seam does not.
    EXPECT_TRUE(innerRowEndsMeet(*cone, 1, true, toleranceSettings));
    EXPECT_FALSE(innerRowEndsMeet(*cone, 0, false, toleranceSettings));
}

TEST(SurfaceSides, StartBoundaryCurves)
{
    Srf s(qvxtest::makeReferenceBicubic());
    SpTgeomBSPLcrv *first = nullptr, *second = nullptr;
    startBoundaryCurves(*s, 2, &first, &second);
    SpTrefHOLDER<SpTgeomBSPLcrv> a(first), b(second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    double p[3], q[9];
    first->evalDerivs(0.3, 0, p, false, false);
    s->evalDerivs(0.3, 0.0, 0, q, nullptr, false);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 1e-12);
    second->evalDerivs(1.3, 0, p, false, false);
    s->evalDerivs(0.0, 1.3, 0, q, nullptr, false);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 1e-12);
    startBoundaryCurves(*s, 1, &first, &second);
    SpTrefHOLDER<SpTgeomBSPLcrv> c(first);
    EXPECT_EQ(second, nullptr);
    first->evalDerivs(1.3, 0, p, false, false);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-12);
}

// Side curves are checked against surface points at the corners and along each side, and the
// travel direction against the corner-to-corner step of the parameter rectangle.
TEST(SurfaceSides, SideCurvesRunAroundTheRectangle)
{
    Srf bicubic(qvxtest::makeReferenceBicubic());
    Srf cylinder(qvxtest::makeCylinder(2.0, 3.0));
    for (SpTgeomBSPLsrf* s : {bicubic.get(), cylinder.get()}) {
        double corner[4][3], uvCorner[4][2];
        for (int k = 0; k < 4; ++k) {
            s->cornerParams(k, uvCorner[k]);
            s->evalDerivs(uvCorner[k][0], uvCorner[k][1], 0, corner[k], nullptr, false);
        }
        for (int side = 0; side < 4; ++side) {
            const int next = (side + 1) % 4;
            double fixed = -1.0, fixedInOrder = -2.0;
            SpTrefHOLDER<SpTgeomBSPLcrv> plain(s->boundarySideCurve(side, &fixed, toleranceSettings));
            SpTrefHOLDER<SpTgeomBSPLcrv> ordered(s->boundarySideCurveInLoopOrder(side, &fixedInOrder, toleranceSettings));
            ASSERT_TRUE(plain.get() && ordered.get());
            EXPECT_EQ(fixed, fixedInOrder);
            EXPECT_EQ(s->sideParameter(side), fixed);
            EXPECT_EQ(fixed, uvCorner[side][side % 2 == 0 ? 1 : 0]);
            double a[3], b[3];
            ordered->getStartPoint(a);
            ordered->getEndPoint(b);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(a[c], corner[side][c], 1e-12) << "side " << side;
                EXPECT_NEAR(b[c], corner[next][c], 1e-12) << "side " << side;
            }
            // The plain curve runs in increasing parameter: a point a third of the way along it
            // is the surface point a third of the way from the side's lower-parameter end.
            const int along = side % 2 == 0 ? 0 : 1;
            const double t = s->rangeStart(along) + (s->rangeEnd(along) - s->rangeStart(along)) / 3.0;
            double onCurve[3], onSurface[3];
            plain->evalDerivs(t, 0, onCurve, false, false);
            if (along == 0) s->evalDerivs(t, fixed, 0, onSurface, nullptr, false);
            else s->evalDerivs(fixed, t, 0, onSurface, nullptr, false);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(onCurve[c], onSurface[c], 1e-12) << "side " << side;

            double dir[2] = {0, 0};
            sideDirection(side, dir);
            const double du = uvCorner[next][0] - uvCorner[side][0], dv = uvCorner[next][1] - uvCorner[side][1];
            const double len = std::hypot(du, dv);
            EXPECT_DOUBLE_EQ(dir[0], du / len);
            EXPECT_DOUBLE_EQ(dir[1], dv / len);
        }
    }
    double fixed = 7.0, dir[2] = {5.0, 6.0};
    EXPECT_EQ(bicubic->boundarySideCurve(4, &fixed, toleranceSettings), nullptr);
    EXPECT_EQ(bicubic->boundarySideCurveInLoopOrder(-1, &fixed, toleranceSettings), nullptr);
    EXPECT_EQ(fixed, 7.0);
    sideDirection(4, dir);
    EXPECT_EQ(dir[0], 5.0);
    EXPECT_EQ(dir[1], 6.0);
}

TEST(SurfaceSides, CommonSidesOfTwoBoundaryPoints)
{
    struct Case {
        int a, b, c, d, first, second;
    };
    const Case cases[] = {
        {0, 1, 1, -1, 1, -1}, // corner 1 and a point on side 1
        {0, 1, 0, 1, 0, 1},   // the same corner twice
        {0, 1, 1, 0, 0, 1},   // the same corner, sides listed the other way
        {1, 2, 2, 1, 1, 2},
        {3, -1, 3, 0, 3, -1},
        {3, 0, 0, -1, 0, -1},
        {2, -1, 0, -1, -1, -1}, // opposite sides
        {0, 1, 2, 3, -1, -1},   // opposite corners
        {-1, -1, 0, 1, -1, -1}, // the first point is on no side
        {1, -1, -1, -1, -1, -1},
    };
    for (const Case& k : cases) {
        int first = 9, second = 9;
        commonSides(k.a, k.b, k.c, k.d, &first, &second);
        EXPECT_EQ(first, k.first) << k.a << k.b << k.c << k.d;
        EXPECT_EQ(second, k.second) << k.a << k.b << k.c << k.d;
    }
    const int sides[3] = {3, 0, 2};
    EXPECT_TRUE(containsInt(sides, 3, 2));
    EXPECT_FALSE(containsInt(sides, 2, 2));
    EXPECT_FALSE(containsInt(sides, 0, 3));
}
