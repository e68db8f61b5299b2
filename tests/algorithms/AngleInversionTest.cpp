// Angles a face boundary covers about an axis: ranges, gaps, winding, the axis, tube angles.
#include "CurveLoopFixtures.h"
#include "algorithms/SpTangleINVSobj.h"
#include "foundation/SpTviewMATRIX.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>

using namespace qvxtest;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
const double kWorldFrame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

struct OneLoop : FaceLoops {
    explicit OneLoop(const std::vector<SpTgeomBSPLcrv*>& curves) { add(curves); }
};

void expectRanges(const SpTrangeLIST& list, const std::vector<std::array<double, 2>>& want, double tol)
{
    ASSERT_EQ(list.count(), static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(list[static_cast<int32_t>(i)].lo, want[i][0], tol) << i;
        EXPECT_NEAR(list[static_cast<int32_t>(i)].hi, want[i][1], tol) << i;
    }
}

} // namespace

TEST(AngleInversion, OnceAroundACylinderCoversTheTurnWithWindingOfItsSense)
{
    for (double sweep : {2 * kPi, -2 * kPi}) {
        OneLoop f({zArc(2.0, 1.0, 0.0, sweep)});
        SpTangleINVSobj inv(kWorldFrame, &f.loops, 2.0, nullptr, 1.0);
        inv.scanLoops();
        expectRanges(inv.allRanges, {{0.0, 2 * kPi}}, 1e-9);
        EXPECT_TRUE(inv.allRanges.largestGap().isEmpty());
        EXPECT_NEAR(inv.loopWinding[0], sweep, 1e-9);
        EXPECT_FALSE(inv.nearAxis);
    }
}

TEST(AngleInversion, ABoundaryFrom350To10DegreesLeavesTheGapBetween)
{
    OneLoop f(cylinderPatchBoundary(2.0, 350 * kDeg, 20 * kDeg, 0.0, 3.0));
    SpTangleINVSobj inv(kWorldFrame, &f.loops, 2.0, nullptr, 1.0);
    inv.scanLoops();
    expectRanges(inv.allRanges, {{0.0, 10 * kDeg}, {350 * kDeg, 2 * kPi}}, 1e-9);
    const SpTrange gap = inv.allRanges.largestGap();
    EXPECT_NEAR(gap.lo, 10 * kDeg, 1e-9);
    EXPECT_NEAR(gap.hi, 350 * kDeg, 1e-9);
    EXPECT_NEAR(inv.loopWinding[0], 0.0, 1e-9) << "out along the bottom and back along the top";
    // The widest gap between consecutive edges is 0: they meet.
    EXPECT_NEAR(inv.largestEdgeGap, 0.0, 1e-12);
}

TEST(AngleInversion, AnApexPointIsSkippedAndMarksTheAxis)
{
    // A cone face z = r from the apex out to radius 1 over a quarter turn.
    double a[3] = {0, 0, 0}, b[3], c[3];
    pointAt(b, 1.0, 0.0, 1.0);
    pointAt(c, 1.0, kPi / 2, 1.0);
    OneLoop f({makeLineBspline(a, b, 1, 3, false), zArc(1.0, 1.0, 0.0, kPi / 2), makeLineBspline(c, a, 1, 3, false)});
    SpTangleINVSobj inv(kWorldFrame, &f.loops, 1.0, nullptr, 1.0);
    inv.scanLoops();
    EXPECT_TRUE(inv.nearAxis);
    expectRanges(inv.allRanges, {{0.0, kPi / 2}}, 1e-9);
}

TEST(AngleInversion, APlacementMovesTheBoundaryFirstAndEllipsesDivideY)
{
    // The quarter arc at 90..180 degrees, turned back by -90 degrees about z, covers 0..90.
    OneLoop f(cylinderPatchBoundary(2.0, kPi / 2, kPi / 2, 0.0, 1.0));
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    SpTviewMATRIX turn(origin, z, -kPi / 2);
    SpTangleINVSobj inv(kWorldFrame, &f.loops, 2.0, &turn, 1.0);
    inv.scanLoops();
    ASSERT_EQ(inv.allRanges.count(), 1);
    const bool quarter = std::fabs(inv.allRanges[0].hi - inv.allRanges[0].lo - kPi / 2) < 1e-9;
    EXPECT_TRUE(quarter);
    // yScale 2 halves the y coordinate: the point (0, 2) of angle 90 degrees stays at 90, the
    // point at 45 degrees goes to atan(1/2).
    SpTangleINVSobj squeezed(kWorldFrame, nullptr, 2.0, nullptr, 2.0);
    SpTgeomBSPLcrv* arc = zArc(2.0, 0.0, 0.0, kPi / 4);
    squeezed.addCurve(*arc, 0, false);
    squeezed.finish();
    delete arc;
    expectRanges(squeezed.allRanges, {{0.0, std::atan(0.5)}}, 1e-9);
}

TEST(AngleInversion, TorusTubeRangesOfAnOuterHalfTube)
{
    // The tube circle at rotation angle 30 degrees, from tube angle -90 over the outside to +90,
    // closed by a straight chord through the tube.
    const double a = 3.0, b = 1.0, rot = 30 * kDeg;
    const double x[3] = {std::cos(rot), std::sin(rot), 0}, n[3] = {std::sin(rot), -std::cos(rot), 0};
    const double centre[3] = {a * x[0], a * x[1], 0};
    SpTgeomBSPLcrv* tube = arcAbout(centre, n, x, b, -kPi / 2, kPi);
    // arcAbout's angles run from x towards n x x = +z, so -90 is the bottom.
    double top[3], bottom[3];
    tube->getEndPoint(top);
    tube->getStartPoint(bottom);
    OneLoop f({tube, makeLineBspline(top, bottom, 1, 3, false)});
    SpTtorusANGLEinvs inv(kWorldFrame, &f.loops, a, b, nullptr);
    inv.scanLoops();
    EXPECT_FALSE(inv.spindle);
    expectRanges(inv.allTubeRanges, {{0.0, kPi / 2}, {1.5 * kPi, 2 * kPi}}, 1e-9);
    expectRanges(inv.allRanges, {{rot, rot}}, 1e-9);
}

TEST(AngleInversion, TubeAngleJumpsAreRefinedAndBoundedAtTheCentreCircle)
{
    const double a = 3.0, b = 1.0;
    SpTtorusANGLEinvs torus(kWorldFrame, nullptr, a, b, nullptr);
    const double t[2] = {0.0, 1.0};
    auto run = [&](SpTgeomBSPLcrv* curve, double runningTube, double* tube, double* tubeRange) {
        double end[3];
        curve->getEndPoint(end);
        torus.locatePoint(end);
        double rotation = 0.0, rotationRange[2] = {0.0, 0.0};
        *tube = runningTube;
        tubeRange[0] = tubeRange[1] = runningTube;
        const bool taken = refineTubeAngleJump(torus, *curve, t + 1, &rotation, tube, rotationRange, tubeRange);
        delete curve;
        return taken;
    };
    double tube = 0.0, range[2];
    // A chord across the tube's outside from tube angle -0.5 to 0.5: walked in fifths.
    auto chord = [&](double from, double to) {
        const double p[3] = {a + b * std::cos(from), 0, b * std::sin(from)};
        const double q[3] = {a + b * std::cos(to), 0, b * std::sin(to)};
        return makeLineBspline(p, q, 1, 3, false);
    };
    EXPECT_TRUE(run(chord(-0.5, 0.5), -0.5, &tube, range));
    EXPECT_NEAR(tube, 0.5, 1e-12);
    EXPECT_NEAR(range[0], -0.5, 1e-12);
    EXPECT_NEAR(range[1], 0.5, 1e-12);
    // A pass across +-pi and a small step across 0 take nothing in.
    EXPECT_FALSE(run(chord(-3.1, 3.1), -3.1, &tube, range));
    EXPECT_FALSE(run(chord(-0.05, 0.1), -0.05, &tube, range));
    EXPECT_DOUBLE_EQ(tube, -0.05);
    // Through the centre circle the tube angle jumps by pi however fine the step: the walk stops
    // at its depth bound and ends on the far side.
    const double p[3] = {a - 0.5, 0, -0.5}, q[3] = {a + 0.5, 0, 0.5};
    EXPECT_TRUE(run(makeLineBspline(p, q, 1, 3, false), -0.75 * kPi, &tube, range));
    EXPECT_NEAR(std::remainder(tube - 0.25 * kPi, 2 * kPi), 0.0, 1e-9);
}
