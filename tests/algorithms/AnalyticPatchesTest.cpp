// Patches of cylinders, cones, elliptic kinds and surfaces of revolution over face boundaries:
// every boundary sample lies on the patch, and the patch turns as far as the boundary needs.
#include "CurveLoopFixtures.h"
#include "PatchCoverage.h"
#include "algorithms/AnalyticPatches.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <numbers>

using namespace qvxtest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
const double kWorldFrame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

using Face = FaceLoops;

double uSweep(const SpTgeomBSPLsrf& s) { return s.uKnots.rangeEnd() - s.uKnots.rangeStart(); }

// The angle about z of the patch's first u row.
double seamAngle(SpTgeomBSPLsrf& s)
{
    double P[3];
    s.evalDerivs(s.uKnots.rangeStart(), 0.5 * (s.vKnots.rangeStart() + s.vKnots.rangeEnd()), 0, P, nullptr, false);
    return std::atan2(P[1], P[0]);
}

} // namespace

TEST(AnalyticPatches, HalfCylinderIsASectorJustWiderThanTheFace)
{
    Face f;
    f.add(cylinderPatchBoundary(2.0, 0.0, kPi, 0.0, 3.0));
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeCylinderPatch(kWorldFrame, 2.0, f.loops, 1.0, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), kSrfCylinder);
    ASSERT_NE(s->analyticForm, nullptr);
    // The boundary's control box is 4 across: the angle unit is 50 x 4 x 8e-5 / 2 = 0.008, and
    // a gap of 400 units takes the full five units each side.
    EXPECT_NEAR(uSweep(*s), kPi + 0.08, 1e-9);
    EXPECT_NEAR(seamAngle(*s), -0.04, 1e-9);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 3.0), 1e-7);
}

TEST(AnalyticPatches, FarBoundaryMovesTheCylinderOriginAndEllipticKindsSqueezeY)
{
    Face f;
    f.add(cylinderPatchBoundary(2.0, 0.5, 1.0, 20000.0, 20001.0));
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeCylinderPatch(kWorldFrame, 2.0, f.loops, 1.0, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 3.0), 1e-7);

    // x^2 / 9 + y^2 / 4 = 1 over a quarter: edges on the ellipse, made by squeezing circle arcs.
    Face e;
    std::vector<SpTgeomBSPLcrv*> edges = cylinderPatchBoundary(3.0, 0.2, kPi / 2, 0.0, 1.0);
    const SpTviewMATRIX squeeze(1.0, 2.0 / 3.0, 1.0);
    for (SpTgeomBSPLcrv* c : edges) c->transform(squeeze, false);
    e.add(edges);
    SpTrefHOLDER<SpTgeomBSPLsrf> ell(makeEllipticCylinderPatch(kWorldFrame, 3.0, 2.0, e.loops, toleranceSettings));
    ASSERT_TRUE(ell);
    EXPECT_EQ(ell->kind(), kSrfTabulatedCylinder);
    ASSERT_NE(dynamic_cast<const SpTellCYLINDER*>(ell->analyticForm), nullptr);
    EXPECT_LT(farthestBoundarySample(*ell, e.loops, 3.0), 1e-7);
    EXPECT_GT(uSweep(*ell), kPi / 2);
    EXPECT_LT(uSweep(*ell), kPi / 2 + 0.1);
}

TEST(AnalyticPatches, SmallHoleOnTheSeamTurnsTheSeamAside)
{
    // A band between two full circles with a hole of 1 degree around angle 0: the boundary
    // covers the whole turn, so the full cylinder's seam turns by 5 degrees away from the hole.
    Face f;
    f.add({zArc(10.0, 0.0, 0.0, 2 * kPi)});
    f.add({zArc(10.0, 10.0, 0.0, -2 * kPi)});
    f.add(cylinderPatchBoundary(10.0, -0.5 * kDeg, kDeg, 5.0, 5.15));
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeCylinderPatch(kWorldFrame, 10.0, f.loops, 1.0, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_NEAR(uSweep(*s), 2 * kPi, 1e-9);
    EXPECT_NEAR(seamAngle(*s), 5 * kDeg, 1e-9);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 10.0), 1e-7);
}

TEST(AnalyticPatches, ConeFaceReachingItsApexGetsTheFullConeOverTheBox)
{
    // Half-angle 45 degrees, radius 1 at the origin: the apex is (0, 0, -1).
    double apex[3] = {0, 0, -1}, b[3], c[3];
    pointAt(b, 2.0, 0.0, 1.0);
    pointAt(c, 2.0, kPi / 2, 1.0);
    Face f;
    f.add({makeLineBspline(apex, b, 1, 3, false), zArc(2.0, 1.0, 0.0, kPi / 2), makeLineBspline(c, apex, 1, 3, false)});
    double frame[12];
    std::copy(kWorldFrame, kWorldFrame + 12, frame);
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeConePatch(frame, kPi / 4, 1.0, f.loops, nullptr, 1.0, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), kSrfCone);
    EXPECT_NEAR(uSweep(*s), 2 * kPi, 1e-9);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 3.0), 1e-7);

    // Far from the apex (radius 100 at the origin, apex 100 below) a face of 10 degrees gets a
    // sector; the angle unit is about 50 x 17.6 x 8e-5 / 101.
    Face g;
    double p[4][3];
    pointAt(p[0], 100.0, 10 * kDeg, 0.0);
    pointAt(p[1], 101.0, 10 * kDeg, 1.0);
    pointAt(p[2], 101.0, 0.0, 1.0);
    pointAt(p[3], 100.0, 0.0, 0.0);
    g.add({zArc(100.0, 0.0, 0.0, 10 * kDeg), makeLineBspline(p[0], p[1], 1, 3, false),
           zArc(101.0, 1.0, 10 * kDeg, -10 * kDeg), makeLineBspline(p[2], p[3], 1, 3, false)});
    std::copy(kWorldFrame, kWorldFrame + 12, frame);
    SpTrefHOLDER<SpTgeomBSPLsrf> sector(makeConePatch(frame, kPi / 4, 100.0, g.loops, nullptr, 1.0, toleranceSettings));
    ASSERT_TRUE(sector);
    EXPECT_EQ(sector->kind(), kSrfCone);
    EXPECT_GT(uSweep(*sector), 10 * kDeg);
    EXPECT_LT(uSweep(*sector), 10 * kDeg + 0.01);
    EXPECT_LT(farthestBoundarySample(*sector, g.loops, 100.0), 1e-7);

    // The elliptic cone of equal radii is the circular one, unchanged.
    std::copy(kWorldFrame, kWorldFrame + 12, frame);
    SpTrefHOLDER<SpTgeomBSPLsrf> round(makeEllipticConePatch(frame, kPi / 4, 100.0, 100.0, g.loops, nullptr, toleranceSettings));
    ASSERT_TRUE(round);
    EXPECT_EQ(round->kind(), kSrfCone);
    EXPECT_NE(dynamic_cast<const SpTcirCONE*>(round->analyticForm), nullptr);
}

TEST(AnalyticPatches, RevolutionLeavingA90DegreeGapTurnsAbout270Degrees)
{
    // A bulging profile in the xz plane turned about z; the face covers 0..270 degrees.
    const double cps[9] = {2, 0, 0, 3, 0, 1, 2, 0, 2};
    auto profileAt = [&](double angle, bool reversed) {
        auto* c = new SpTgeomBSPLcrv(2, 2, 1, 0);
        const double knots[6] = {0, 0, 0, 1, 1, 1};
        std::copy(knots, knots + 6, c->knots());
        std::copy(cps, cps + 9, c->points);
        const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1};
        c->transform(SpTviewMATRIX(O, z, angle), false);
        if (reversed) c->reverse();
        return c;
    };
    Face f;
    f.add({zArc(2.0, 0.0, 0.0, 1.5 * kPi), profileAt(1.5 * kPi, false), zArc(2.0, 2.0, 1.5 * kPi, -1.5 * kPi),
           profileAt(0.0, true)});
    SpTrefHOLDER<SpTgeomBSPLcrv> profile(profileAt(0.0, false));
    const double Q[3] = {0, 0, 0}, D[3] = {0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(
        makeRevolutionPatch(*profile, Q, D, f.loops, nullptr, 0.0, DBL_MAX, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_GT(uSweep(*s), 1.5 * kPi);
    EXPECT_LT(uSweep(*s), 1.5 * kPi + 0.1);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 3.0), 1e-7);

    // Without loops the whole turn.
    SpTbasicARRAY<SpTdbLOOP*> none;
    SpTrefHOLDER<SpTgeomBSPLsrf> full(makeRevolutionPatch(*profile, Q, D, none, nullptr, 0.0, DBL_MAX, toleranceSettings));
    ASSERT_TRUE(full);
    EXPECT_NEAR(uSweep(*full), 2 * kPi, 1e-9);
    // A profile on the axis gives none.
    const double onAxis[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLcrv> axisLine(makeLineBspline(onAxis, up, 1, 3, false));
    EXPECT_EQ(makeRevolutionPatch(*axisLine, Q, D, f.loops, nullptr, 0.0, DBL_MAX, toleranceSettings), nullptr);
}

TEST(AnalyticPatches, ProfileCircleOfASpunFaceKeepsTheAnglesItsLoopsNeed)
{
    // The circle of radius 1 about (3, 0, 0) in the xz plane spun about z; the face is the outer
    // half of the tube over a quarter turn.
    const double circleFrame[12] = {3, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0};
    const double spin[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double c0[3] = {3, 0, 0}, n0[3] = {0, -1, 0}, x0[3] = {1, 0, 0};
    const double c1[3] = {0, 3, 0}, n1[3] = {1, 0, 0}, x1[3] = {0, 1, 0};
    Face f;
    f.add({arcAbout(c0, n0, x0, 1.0, -kPi / 2, kPi), zArc(3.0, 1.0, 0.0, kPi / 2), arcAbout(c1, n1, x1, 1.0, kPi / 2, -kPi),
           zArc(3.0, -1.0, kPi / 2, -kPi / 2)});
    bool full = true;
    SpTrefHOLDER<SpTgeomBSPLcrv> arc(
        makeProfileCircleForLoops(circleFrame, spin, 1.0, false, 0.0, f.loops, &full, toleranceSettings));
    ASSERT_TRUE(arc);
    EXPECT_FALSE(full);
    // The inner half is the gap (90 to 270 degrees): the arc runs from 260 degrees over 200.
    double P[3], Q[3];
    arc->getStartPoint(P);
    arc->getEndPoint(Q);
    EXPECT_NEAR(P[0], 3 + std::cos(260 * kDeg), 1e-12);
    EXPECT_NEAR(P[2], std::sin(260 * kDeg), 1e-12);
    EXPECT_NEAR(Q[0], 3 + std::cos(100 * kDeg), 1e-12);
    EXPECT_NEAR(Q[2], std::sin(100 * kDeg), 1e-12);

    // The patch of the arc spun over the loops covers them.
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeRevolutionPatch(*arc, O, z, f.loops, nullptr, 0.0, DBL_MAX, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 4.0), 1e-7);

    // Without loops the whole circle; the tube's normals outside and inside point apart, so the
    // spun circle is not marked whole. A circle normal to the spin axis is.
    SpTbasicARRAY<SpTdbLOOP*> none;
    full = true;
    SpTrefHOLDER<SpTgeomBSPLcrv> whole(
        makeProfileCircleForLoops(circleFrame, spin, 1.0, false, 0.0, none, &full, toleranceSettings));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(full);
    whole->getStartPoint(P);
    EXPECT_NEAR(P[0], 4.0, 1e-12);
    const double flat[12] = {3, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    full = false;
    SpTrefHOLDER<SpTgeomBSPLcrv> ring(makeProfileCircleForLoops(flat, spin, 1.0, false, 0.0, f.loops, &full, toleranceSettings));
    ASSERT_TRUE(ring);
    EXPECT_TRUE(full);
}

TEST(AnalyticPatches, ACylinderFaceWithASeamEdgeGetsTheFullCylinder)
{
    // A band bounded by two circles joined by a seam line that the loop runs up and down.
    SpTdbMODEL model;
    SpTdbNAMEregistry* names = &model.names;
    const double a[3] = {2, 0, 0}, b[3] = {2, 0, 3};
    auto* v0 = new SpTdbVERTEX(a, names, nullptr);
    auto* v1 = new SpTdbVERTEX(b, names, nullptr);
    auto* bottom = new SpTdbEDGE(v0, v0, zArc(2.0, 0.0, 0.0, 2 * kPi), names, nullptr);
    auto* seam = new SpTdbEDGE(v0, v1, makeLineBspline(a, b, 1, 3, false), names, nullptr);
    auto* top = new SpTdbEDGE(v1, v1, zArc(2.0, 3.0, 0.0, 2 * kPi), names, nullptr);
    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(names, nullptr));
    new SpTdbEDGEuse(bottom, loop.get(), nullptr, true, names, nullptr, false);
    auto* up = new SpTdbEDGEuse(seam, loop.get(), nullptr, true, names, nullptr, false);
    new SpTdbEDGEuse(top, loop.get(), nullptr, false, names, nullptr, false);
    new SpTdbEDGEuse(seam, loop.get(), up, false, names, nullptr, false);
    SpTbasicARRAY<SpTdbLOOP*> loops;
    loops.append(loop.get());
    ASSERT_TRUE(seam->isSeam());
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeCylinderPatch(kWorldFrame, 2.0, loops, 1.0, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_NEAR(uSweep(*s), 2 * kPi, 1e-9);
    EXPECT_NEAR(seamAngle(*s), 0.0, 1e-9);
    EXPECT_LT(farthestBoundarySample(*s, loops, 3.0), 1e-7);
}
