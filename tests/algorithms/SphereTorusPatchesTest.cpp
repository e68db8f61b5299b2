// Sphere, torus and spindle torus patches over face boundaries, and arcs over a boundary's angles.
#include "CurveLoopFixtures.h"
#include "PatchCoverage.h"
#include "algorithms/ArcsOverLoops.h"
#include "algorithms/SphereTorusPatches.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/SpTanalySRF.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <numbers>

using namespace qvxtest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
const double kWorldFrame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

using Face = FaceLoops;

struct SenderRules {
    SenderRules() { translatorOptions.senderCompanionFlag = true; }
    ~SenderRules() { translatorOptions.senderCompanionFlag = false; }
};

double uSweep(const SpTgeomBSPLsrf& s) { return s.uKnots.rangeEnd() - s.uKnots.rangeStart(); }

// The full tube circle of the torus (a, b) about z at rotation angle phi.
SpTgeomBSPLcrv* tubeCircle(double a, double b, double phi, bool reversed)
{
    const double x[3] = {std::cos(phi), std::sin(phi), 0}, n[3] = {std::sin(phi), -std::cos(phi), 0};
    const double c[3] = {a * x[0], a * x[1], 0};
    return arcAbout(c, n, x, b, 0.0, reversed ? -2 * kPi : 2 * kPi);
}

// The boundary of the sphere face between polar angles p0 < p1 and rotation angles a0, a0 + sweep.
std::vector<SpTgeomBSPLcrv*> sphereQuad(double R, double p0, double p1, double a0, double sweep)
{
    const double O[3] = {0, 0, 0};
    auto meridian = [&](double angle, double from, double to) {
        const double x[3] = {0, 0, 1};
        const double axis[3] = {-std::sin(angle), std::cos(angle), 0}; // turns +z towards the angle
        return arcAbout(O, axis, x, R, from, to - from);
    };
    return {zArc(R * std::sin(p1), R * std::cos(p1), a0, sweep), meridian(a0 + sweep, p1, p0),
            zArc(R * std::sin(p0), R * std::cos(p0), a0 + sweep, -sweep), meridian(a0, p0, p1)};
}

} // namespace

TEST(SphereTorusPatches, ASphericalCapOf3DegreesGetsTheFullSphereWithTheCapOnItsEquator)
{
    Face f;
    const double R = 5.0;
    f.add({zArc(R * std::sin(3 * kDeg), R * std::cos(3 * kDeg), 0.0, 2 * kPi)});
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeSpherePatch(f.frame, R, f.loops, nullptr, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), kSrfSphere);
    EXPECT_NEAR(uSweep(*s), 2 * kPi, 1e-9);
    EXPECT_NEAR(f.frame[11], 0.0, 1e-9) << "the pole axis is perpendicular to the cap";
    EXPECT_LT(f.frame[5], -0.99) << "the seam meridian lies opposite the cap";
    EXPECT_LT(farthestBoundarySample(*s, f.loops, R), 1e-7);
    // A frame that is not right-handed gives none.
    double left[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -1};
    EXPECT_EQ(makeSpherePatch(left, R, f.loops, nullptr, toleranceSettings), nullptr);
}

TEST(SphereTorusPatches, ACapWhoseLoopRunsAlongTheSeamIsSplitThereFirstAndGetsItsUsesBack)
{
    // The same 3-degree cap, its loop running up the seam meridian to the pole and back: split at
    // the seam it is the cap's circle alone, so the frame turns as for the seamless cap.
    Face f;
    const double R = 5.0, p = 3 * kDeg;
    const double O[3] = {0, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, top[3] = {0, 0, R};
    SpTgeomBSPLcrv* circle = zArc(R * std::sin(p), R * std::cos(p), 0.0, 2 * kPi);
    double start[3];
    circle->getStartPoint(start);
    auto* v0 = new SpTdbVERTEX(start, &f.model.names, nullptr);
    auto* pole = new SpTdbVERTEX(top, &f.model.names, nullptr);
    auto* loop = new SpTdbLOOP(&f.model.names, nullptr);
    f.held.emplace_back(loop);
    f.loops.append(loop);
    auto* rim = new SpTdbEDGEuse(new SpTdbEDGE(v0, v0, circle, &f.model.names, nullptr), loop, nullptr, true,
                                 &f.model.names, nullptr, false);
    auto* seam = new SpTdbEDGE(v0, pole, arcAbout(O, y, z, R, p, -p), &f.model.names, nullptr);
    auto* up = new SpTdbEDGEuse(seam, loop, nullptr, true, &f.model.names, nullptr, false);
    auto* down = new SpTdbEDGEuse(seam, loop, up, false, &f.model.names, nullptr, false);
    ASSERT_TRUE(seam->isSeam());

    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeSpherePatch(f.frame, R, f.loops, nullptr, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_NEAR(uSweep(*s), 2 * kPi, 1e-9);
    EXPECT_NEAR(f.frame[11], 0.0, 1e-9) << "the pole axis is perpendicular to the cap";
    EXPECT_LT(f.frame[5], -0.99) << "the seam meridian lies opposite the cap";
    EXPECT_LT(farthestBoundarySample(*s, f.loops, R), 1e-7);
    for (SpTdbEDGEuse* u : {rim, up, down}) EXPECT_EQ(u->loop, loop);
    EXPECT_EQ(rim->getNextInLoop(), up);
    EXPECT_EQ(up->getNextInLoop(), down);
    EXPECT_EQ(down->getNextInLoop(), rim);
}

TEST(SphereTorusPatches, UnderTheSenderRulesASphereQuarterGetsASector)
{
    SenderRules rules;
    Face f;
    f.add(sphereQuad(5.0, 30 * kDeg, 60 * kDeg, 0.0, kPi / 2));
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeSpherePatch(f.frame, 5.0, f.loops, nullptr, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), kSrfSphere);
    EXPECT_GT(uSweep(*s), kPi / 2);
    EXPECT_LT(uSweep(*s), kPi / 2 + 2 * kDeg);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 5.0), 1e-7);
}

TEST(SphereTorusPatches, TorusBandGetsASectorAboutTheGapItsLoopsLeaveOutside)
{
    // Half the rotation, the whole tube: bounded by the tube circles at 0 and 180 degrees, run so
    // that the face lies on the side of negative rotation from the first. The gap (0, 180) lies
    // outside it: seam in its middle, the sector the other half. Control box 10 across: angle
    // unit 50 x 10 x 8e-5 / 4 = 0.01, margin five units.
    for (bool sender : {false, true}) {
        translatorOptions.senderCompanionFlag = sender;
        Face f;
        f.add({tubeCircle(4.0, 1.0, 0.0, false)});
        f.add({tubeCircle(4.0, 1.0, kPi, true)});
        SpTrefHOLDER<SpTgeomBSPLsrf> s(makeTorusPatch(f.frame, 4.0, 1.0, f.loops, false, nullptr, toleranceSettings));
        translatorOptions.senderCompanionFlag = false;
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kind(), kSrfTorus);
        EXPECT_NEAR(std::atan2(f.frame[4], f.frame[3]), kPi / 2, 1e-9);
        EXPECT_NEAR(uSweep(*s), kPi + 0.1, 1e-9);
        EXPECT_LT(farthestBoundarySample(*s, f.loops, 5.0), 1e-7);
    }
    // The same loops on a reversed face: the face is the first gap, and the second lies outside.
    Face g;
    g.add({tubeCircle(4.0, 1.0, 0.0, false)});
    g.add({tubeCircle(4.0, 1.0, kPi, true)});
    SpTrefHOLDER<SpTgeomBSPLsrf> other(makeTorusPatch(g.frame, 4.0, 1.0, g.loops, true, nullptr, toleranceSettings));
    ASSERT_TRUE(other);
    EXPECT_NEAR(std::atan2(g.frame[4], g.frame[3]), -kPi / 2, 1e-9);
    EXPECT_NEAR(uSweep(*other), kPi + 0.1, 1e-9);
}

TEST(SphereTorusPatches, SpindleTorusAndTorusOfVanishingMajorRadius)
{
    // Spindle a = 1, b = 2: a loop at tube angle 60 degrees circling the axis.
    const double a = 1.0, b = 2.0, alpha = 60 * kDeg;
    Face f;
    f.add({zArc(a + b * std::cos(alpha), b * std::sin(alpha), 0.0, 2 * kPi)});
    SpTrefHOLDER<SpTgeomBSPLsrf> s(makeTorusPatch(f.frame, a, b, f.loops, false, nullptr, toleranceSettings));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), kSrfTorus);
    EXPECT_NE(dynamic_cast<const SpTtorus*>(s->analyticForm), nullptr);
    EXPECT_LT(farthestBoundarySample(*s, f.loops, 3.0), 1e-7);

    // Major radius 1e-7: the sphere of the minor radius.
    Face g;
    g.add({zArc(2.0 * std::sin(40 * kDeg), 2.0 * std::cos(40 * kDeg), 0.0, 2 * kPi)});
    SpTrefHOLDER<SpTgeomBSPLsrf> sphere(makeTorusPatch(g.frame, 1e-7, 2.0, g.loops, false, nullptr, toleranceSettings));
    ASSERT_TRUE(sphere);
    EXPECT_EQ(sphere->kind(), kSrfSphere);
    EXPECT_LT(farthestBoundarySample(*sphere, g.loops, 2.0), 1e-7);
}

TEST(SphereTorusPatches, PoleZonesAndAxisChoice)
{
    EXPECT_TRUE(rangeAvoidsPoles(SpTrange{10 * kDeg, 170 * kDeg}));
    EXPECT_FALSE(rangeAvoidsPoles(SpTrange{4 * kDeg, 90 * kDeg}));
    EXPECT_FALSE(rangeAvoidsPoles(SpTrange{100 * kDeg, 176 * kDeg}));
    EXPECT_FALSE(rangeAvoidsPoles(SpTrange{350 * kDeg, 370 * kDeg})) << "wraps through 0";
    const bool near[3] = {true, false, false};
    bool decided = false;
    const double wide[3] = {2 * kPi, 3.0, 3.0};
    EXPECT_EQ(pickSphereAxis(near, wide, &decided), 1);
    EXPECT_FALSE(decided);
    const double narrow[3] = {2 * kPi, 0.2, 0.1};
    EXPECT_EQ(pickSphereAxis(near, narrow, &decided), 2);
    EXPECT_TRUE(decided);
}

TEST(ArcsOverLoops, AQuarterFaceGivesTheArcOutsideItsGapPlusNineDegrees)
{
    Face f;
    f.add(cylinderPatchBoundary(2.0, 0.0, kPi / 2, 0.0, 1.0));
    const double up[3] = {0, 0, 1};
    SpTrefHOLDER<SpTgeomBSPLcrv> arc(arcOverLoopsRange(f.frame, 2.0, f.loops, nullptr, up, 1.0));
    ASSERT_TRUE(arc);
    double P[3], Q[3];
    arc->getStartPoint(P);
    arc->getEndPoint(Q);
    EXPECT_NEAR(std::atan2(P[1], P[0]), -9 * kDeg, 1e-9);
    EXPECT_NEAR(std::atan2(Q[1], Q[0]), 99 * kDeg, 1e-9);
    EXPECT_NEAR(std::hypot(P[0], P[1]), 2.0, 1e-12);
    EXPECT_NEAR(std::atan2(f.frame[4], f.frame[3]), -135 * kDeg, 1e-9) << "x turned to the gap's middle";

    // The same face on the ellipse x^2/9 + y^2/4 = 1.
    Face e;
    std::vector<SpTgeomBSPLcrv*> edges = cylinderPatchBoundary(3.0, 0.0, kPi / 2, 0.0, 1.0);
    const SpTviewMATRIX squeeze(1.0, 2.0 / 3.0, 1.0);
    for (SpTgeomBSPLcrv* c : edges) c->transform(squeeze, false);
    e.add(edges);
    SpTrefHOLDER<SpTgeomBSPLcrv> ell(ellipticArcOverLoopsRange(e.frame, 3.0, 2.0, e.loops, nullptr, up));
    ASSERT_TRUE(ell);
    ell->getStartPoint(P);
    EXPECT_NEAR(P[0], 3.0 * std::cos(-9 * kDeg), 1e-9);
    EXPECT_NEAR(P[1], 2.0 * std::sin(-9 * kDeg), 1e-9);
    double M[3];
    ell->evalDerivs(0.5 * (ell->rangeStart() + ell->rangeEnd()), 0, M, false, false);
    EXPECT_NEAR(M[0] * M[0] / 9 + M[1] * M[1] / 4, 1.0, 1e-9);

    // A boundary all round leaves no gap: the full circle from origin + radius x.
    Face full;
    full.add({zArc(2.0, 0.0, 0.0, 2 * kPi)});
    SpTrefHOLDER<SpTgeomBSPLcrv> circle(arcOverLoopsRange(full.frame, 2.0, full.loops, nullptr, up, 1.0));
    ASSERT_TRUE(circle);
    circle->getStartPoint(P);
    EXPECT_NEAR(P[0], 2.0, 1e-12);
    EXPECT_NEAR(P[1], 0.0, 1e-12);
}
