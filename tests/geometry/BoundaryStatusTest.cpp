// Boundary status of surfaces: side classification of spheres, tori, cones (ours and the NURBS
// forms Open CASCADE DRAW writes), planes, partly collapsed blends and the width check; the
// collapsed-span search, pole and seam queries, and the snapping of parameters onto sides.
#include "geometry/SpTsrfBDRYstat.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include "OcctFixtures.h"
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

namespace {

void expectStatuses(SpTgeomBSPLsrf& s, const int (&want)[4], const char* what)
{
    const SpTsrfBDRYstat* st = boundaryStatus(s, toleranceSettings);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(st->sideStatus[i], want[i]) << what << " side " << i;
}

// Rows of x values (y = row index, z = 0) as a polynomial surface of degrees (pU, pV).
SpTgeomBSPLsrf* gridSurface(int pU, int pV, const std::vector<double>& ku, const std::vector<double>& kv,
                            const std::vector<std::vector<double>>& rows, const std::vector<double>& ys)
{
    std::vector<double> xyz;
    for (size_t j = 0; j < rows.size(); ++j)
        for (double x : rows[j]) xyz.insert(xyz.end(), {x, ys[j], 0.0});
    return qvxtest::makeSurface(pU, pV, ku, kv, xyz);
}

} // namespace

TEST(BoundaryStatus, ClassifiesSpheresToriAndConesOfBothOrigins)
{
    struct Case {
        const char* what;
        SpTgeomBSPLsrf* surface;
        int status[4];
        int closed;
        bool whollyClosed;
    };
    const std::string file = qvxtest::occtSurfaceFile();
    Case cases[] = {
        {"our sphere", qvxtest::makeUnitSphere(), {4, 2, 4, 2}, 1, true},
        {"DRAW sphere", qvxtest::readOcctSurface(file, "sphere", kSrfSphere), {4, 2, 4, 2}, 1, true},
        {"DRAW torus", qvxtest::readOcctSurface(file, "torus", kSrfTorus), {2, 2, 2, 2}, 2, true},
        // The apex at v start, the open base at v end.
        {"DRAW cone", qvxtest::readOcctSurface(file, "cone", kSrfCone), {4, 2, 0, 2}, 1, false},
        {"our cylinder", qvxtest::makeCylinder(1.0, 2.0), {0, 2, 0, 2}, 1, false},
    };
    for (Case& c : cases) {
        ASSERT_NE(c.surface, nullptr) << c.what;
        Srf held(c.surface);
        expectStatuses(*c.surface, c.status, c.what);
        EXPECT_EQ(closedDirections(*c.surface, toleranceSettings), c.closed) << c.what;
        EXPECT_EQ(isWhollyClosedAnalyticKind(*c.surface, toleranceSettings), c.whollyClosed) << c.what;
        EXPECT_TRUE(boundaryStatus(*c.surface, toleranceSettings)->anySpecial) << c.what;
        bool partly = true;
        EXPECT_EQ(isSideCollapsed(*c.surface, 0, toleranceSettings, &partly), c.status[0] == 4) << c.what;
        EXPECT_FALSE(partly);
    }
}

TEST(BoundaryStatus, PlaneFormIsPlanarAndLeavesLengthsUnset)
{
    Srf s(qvxtest::makeReferenceBicubic());
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    s->setAnalyticForm(new SpTplane(frame), true);
    const SpTsrfBDRYstat* st = boundaryStatus(*s, toleranceSettings);
    EXPECT_TRUE(st->planar);
    EXPECT_FALSE(st->anySpecial);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(st->sideStatus[i], 0);
    EXPECT_LT(s->uLength, 0.0);
    EXPECT_LT(s->vLength, 0.0);
    // A flat bilinear patch without a form is found planar from its twist.
    Srf flat(qvxtest::makeSurface(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 3, 0}));
    EXPECT_TRUE(boundaryStatus(*flat, toleranceSettings)->planar);
    EXPECT_NEAR(flat->uLength, 2.0, 1e-12);
    EXPECT_NEAR(flat->vLength, 3.0, 1e-12);
}

TEST(BoundaryStatus, BlendCollapsingOverTwoOfFiveSpans)
{
    // Cubic in u over five spans; side 0 stays at one point over the first two (control points
    // 0 to 4 coincide) and then runs a short way: far shorter than the rows across.
    const std::vector<double> ku = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
    Srf s(gridSurface(3, 2, ku, {0, 0, 0, 1, 1, 1},
                      {{0, 0, 0, 0, 0, 0.002, 0.004, 0.006}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1.4, 2.8, 4.2, 5.6, 7, 8.4, 9.8}},
                      {0, 1, 2}));
    const SpTsrfBDRYstat* st = boundaryStatus(*s, toleranceSettings);
    ASSERT_EQ(st->sideStatus[0], kSidePartlyCollapsed);
    ASSERT_EQ(st->spanCount[0], 2);
    EXPECT_EQ(st->spanList[0][0], 3); // [0, 1]
    EXPECT_EQ(st->spanList[0][1], 4); // [1, 2]
    bool partly = false;
    EXPECT_TRUE(isSideCollapsed(*s, 0, toleranceSettings, &partly));
    EXPECT_TRUE(partly);
    // The copy made with the surface keeps its own span list.
    Srf copy(new SpTgeomBSPLsrf(*s));
    ASSERT_NE(copy->boundaryStatus, nullptr);
    EXPECT_NE(copy->boundaryStatus->spanList[0], st->spanList[0]);
    EXPECT_EQ(copy->boundaryStatus->spanList[0][1], 4);
}

TEST(BoundaryStatus, WidthCheckKeepsOnlySidesShortAgainstTheSurface)
{
    // Side 0 is 0.5 e long (e = 0.01); the rows across are 100 e, then 20 e long.
    struct Case {
        double rowLength;
        int status;
    } cases[] = {{1.0, kSideCollapsed}, {0.2, kSideOrdinary}};
    for (const Case& c : cases) {
        const double L = c.rowLength;
        Srf s(gridSurface(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {{0, 0.0025, 0.005}, {0, L / 2, L}}, {0, 0.5}));
        SpTsrfBDRYstat st(*s, 0.01, toleranceSettings);
        EXPECT_EQ(st.sideStatus[0], c.status) << L;
    }
}

TEST(BoundaryStatus, FindCollapsedSpans)
{
    // p = 2, chords (0, 0, 1, 0, 0) against e = 0.1: spans 2 and 5, each after two short chords.
    SpTknotVEC kv;
    double knots[9] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    kv.n = 5;
    kv.degree = 2;
    kv.knots = knots;
    const double chords[5] = {0, 0, 1, 0, 0};
    int* spans = nullptr;
    double total = 0.0;
    ASSERT_EQ(findCollapsedSpans(0.1, chords, 6, kv, &spans, &total), 2);
    std::unique_ptr<int[]> held(spans);
    EXPECT_EQ(spans[0], 2);
    EXPECT_EQ(spans[1], 5);
    EXPECT_EQ(total, 1.0);
    // Every span collapsed: -1; none: 0 and no list.
    const double none[5] = {1, 1, 1, 1, 1}, all[5] = {0, 0, 0, 0, 0};
    int* list = nullptr;
    EXPECT_EQ(findCollapsedSpans(0.1, all, 6, kv, &list, &total), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(findCollapsedSpans(0.1, none, 6, kv, &list, &total), 0);
    EXPECT_EQ(list, nullptr);
    delete[] kv.breakpoints;
    kv.knots = nullptr;
    kv.breakpoints = nullptr;

    // A curve whose control polygon stays put over its first span.
    SpTrefHOLDER<SpTgeomBSPLcrv> c(new SpTgeomBSPLcrv(4, 2, 1, 0));
    const double ck[8] = {0, 0, 0, 1, 2, 3, 3, 3};
    std::copy(ck, ck + 8, c->knots());
    const double pts[5][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    for (int i = 0; i < 5; ++i) c->setControlPoint(i, pts[i]);
    ASSERT_EQ(collapsedSpans(*c, 1e-6, &list), 1);
    EXPECT_EQ(list[0], 2);
    delete[] list;
}

TEST(BoundaryStatus, PolesAndSeamsNearAPoint)
{
    Srf sphere(qvxtest::makeUnitSphere());
    SpTtolerances& tol = toleranceSettings;
    // The south pole (0, 0, -1) lies at both corners of side 0.
    const double south[3] = {0, 0, -1};
    double param = -7.0;
    EXPECT_EQ(collapsedSideNearPoint(*sphere, south, &param, 1e-6, tol), 0);
    EXPECT_EQ(param, 0.0);
    const double equator[3] = {1, 0, 0};
    EXPECT_EQ(collapsedSideNearPoint(*sphere, equator, &param, 1e-6, tol), -1);

    double pole[3], radius = -1.0;
    sidePoleEstimate(*sphere, 2, pole, &radius);
    EXPECT_NEAR(pole[2], 1.0, 1e-12);
    EXPECT_NEAR(radius, 0.0, 1e-12);

    // Moving towards the north pole from near it: side 2; the seam side is reported second
    // when the point also sits at u = 0.
    const double tols[2] = {1e-3, 1e-3};
    double uv[2] = {0.0, 0.9999}, dir[2] = {0.0, 3.0};
    int second = -5;
    EXPECT_EQ(findNearbyPoleOrSeam(*sphere, uv, dir, tols, &second, tol, false), 2);
    EXPECT_EQ(second, 3);
    EXPECT_NEAR(dir[1], 1.0, 1e-15);
    // On the seam, away from the poles: side 3 (u below the middle).
    double seamUv[2] = {0.0, 0.5}, along[2] = {0.0, 1.0};
    EXPECT_EQ(findNearbyPoleOrSeam(*sphere, seamUv, along, tols, &second, tol, false), 3);
    EXPECT_EQ(second, -1);
    double inside[2] = {0.3, 0.5};
    EXPECT_EQ(findNearbyPoleOrSeam(*sphere, inside, along, tols, &second, tol, false), -1);
}

TEST(BoundaryStatus, SnapsParametersOntoRangeEndsAndSides)
{
    SpTtolerances tol;
    tol.pushScale(1.0);
    // u range [0, 10], accuracy 8e-5: within 8e-4 of an end snaps.
    Srf plane(qvxtest::makeSurface(1, 1, {0, 0, 10, 10}, {0, 0, 1, 1}, {0, 0, 0, 10, 0, 0, 0, 1, 0, 10, 1, 0}));
    double uv[2] = {0.0007, 0.5};
    snapParamsToRange(*plane, uv, tol);
    EXPECT_EQ(uv[0], 0.0);
    uv[0] = 0.001;
    snapParamsToRange(*plane, uv, tol);
    EXPECT_EQ(uv[0], 0.001);
    uv[0] = 9.9995;
    snapParamsToRange(*plane, uv, tol);
    EXPECT_EQ(uv[0], 10.0);

    Srf sphere(qvxtest::makeUnitSphere());
    double X[3];
    // At the u seam: the reference on the other end takes the parameter there.
    double at[2] = {0.02, 0.5};
    sphere->evalDerivs(at[0], at[1], 0, X, nullptr, false);
    const double ref[2] = {0.97, 0.5};
    snapUvAtSidesWithRef(*sphere, ref, nullptr, X, at, 1.7976931348623158e308, tol);
    EXPECT_EQ(at[0], 1.0);
    // Near the pole the parameter goes onto it; at the seam with the point on it, onto the end.
    double nearPole[2] = {0.3, 0.001};
    sphere->evalDerivs(nearPole[0], 0.0, 0, X, nullptr, false);
    snapUvAtSides(*sphere, X, nearPole, nullptr, false, 1e-3, tol);
    EXPECT_EQ(nearPole[1], 0.0);
    double seam[2] = {0.999, 0.5};
    sphere->evalDerivs(0.0, 0.5, 0, X, nullptr, false);
    snapUvAtSides(*sphere, X, seam, nullptr, false, 0.02, tol);
    EXPECT_EQ(seam[0], 1.0);
    // Moving along the seam with v: the loop runs up the u-end side.
    double moving[2] = {0.001, 0.5};
    const double up[3] = {0, 0, 1};
    snapUvAtSides(*sphere, X, moving, up, true, 0.02, tol);
    EXPECT_EQ(moving[0], 1.0);
}
