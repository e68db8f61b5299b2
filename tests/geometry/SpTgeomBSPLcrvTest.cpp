// The B-spline curve record: construction and copies, point access in every layout, layout
// conversions, caches, reparameterisation, reversal, transforms, iso-line tests, end matching.
#include "geometry/SpTgeomBSPLcrv.h"

#include "CurveFixtures.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/PointArray.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTmeshINFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

using qvxtest::makeCurve;

namespace {

using Holder = SpTrefHOLDER<SpTgeomBSPLcrv>;

void expectPoint(const double* p, double x, double y, double z, double tol = 1e-15)
{
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
    EXPECT_NEAR(p[2], z, tol);
}

Holder degree1(const std::vector<double>& xyz)
{
    // The clamped knots repeat both ends: three points give n = 2 and the knots 0, 0, 1, 2, 2, so
    // point i is reached at t = i.
    const int n = static_cast<int>(xyz.size()) / 3 - 1;
    std::vector<double> knots{0};
    for (int i = 0; i <= n; ++i) knots.push_back(i);
    knots.push_back(n);
    return Holder(makeCurve(1, knots, xyz, false, false));
}

} // namespace

TEST(BsplineCurve, RationalPointsAreHomogeneous)
{
    Holder c(new SpTgeomBSPLcrv(1, 1, 0, 0));
    // With both flags 0 the curve is rational and 3-D, so each point takes four doubles: x, y and
    // z multiplied by the weight, then the weight.
    EXPECT_EQ(c->dim, 4);
    const double k[4] = {0, 0, 1, 1};
    std::copy_n(k, 4, c->knots());
    const double stored[8] = {4, 8, 12, 2, 0, 0, 0, 1};
    std::copy_n(stored, 8, c->points);
    double p[3];
    c->getControlPoint(0, p);
    // The stored (4, 8, 12, 2) is read back divided by its weight.
    expectPoint(p, 2, 4, 6);
    const double one[3] = {1, 1, 1};
    // The setter takes a plain position and keeps the weight of 2, so (1, 1, 1) is stored as (2,
    // 2, 2, 2).
    c->setControlPoint(0, one);
    expectPoint(c->points, 2, 2, 2);
    EXPECT_EQ(c->points[3], 2.0);

    Holder copy(new SpTgeomBSPLcrv(*c));
    // The copy needs its own point array, and its reference count starts afresh with its holder
    // instead of being taken from the source.
    EXPECT_NE(copy->points, c->points);
    EXPECT_EQ(copy->count, 1);
    copy->getControlPoint(0, p);
    expectPoint(p, 1, 1, 1);
}

TEST(BsplineCurve, PlanarEndPointsHaveZeroZ)
{
    Holder c(makeCurve(1, {0, 0, 1, 1}, {3, 4, 5, 6}, false, true));
    EXPECT_EQ(c->dim, 2);
    // Filled with 9 so that the z of 0 must have been written by the call; a planar curve stores
    // no z to copy.
    double p[3] = {9, 9, 9};
    c->getStartPoint(p);
    expectPoint(p, 3, 4, 0);
    c->getEndPoint(p);
    expectPoint(p, 5, 6, 0);
}

TEST(BsplineCurve, DegreesBeyondTheEvaluatorAreRefused)
{
    EXPECT_THROW(SpTgeomBSPLcrv(100, 100, 1, 0), std::length_error);
    // n is the last point index, so n = 1 means two points, one too few for degree 2. The line
    // above tries a degree that is too high, the one below a negative degree.
    EXPECT_THROW(SpTgeomBSPLcrv(1, 2, 1, 0), std::length_error);
    EXPECT_THROW(SpTgeomBSPLcrv(3, -1, 1, 0), std::length_error);
    // A control-point count whose knot count would overflow int32 is refused before allocating.
    EXPECT_THROW(SpTgeomBSPLcrv(std::numeric_limits<int32_t>::max() - 3, 3, 1, 0), std::length_error);
}

TEST(ControlPointLayouts, ConversionsInPlace)
{
    // Polynomial 2-D to rational 3-D in place: (x, y) -> (x, y, 0, 1).
    double buf[8] = {1, 2, 3, 4};
    // The source comes first with its planar and polynomial flags, then the target with its own.
    // Each point grows from two doubles to four, so the last point has to be handled first:
    // writing point 0 over slots 0 to 3 would destroy the (3, 4) still waiting there.
    convertControlPoints(buf, true, true, buf, false, false, 2);
    const double want[8] = {1, 2, 0, 1, 3, 4, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], want[i]) << i;

    // Rational 2-D to polynomial 2-D: each point divided by its own weight.
    double r[6] = {2, 4, 2, 3, 6, 3};
    // Here the points shrink from three doubles to two, so the output trails behind the input.
    // Both (2, 4, 2) and (3, 6, 3) become (1, 2).
    convertControlPoints(r, true, false, r, true, true, 2);
    const double wantR[4] = {1, 2, 1, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], wantR[i]) << i;

    // Rational 3-D to rational 2-D keeps the weight and drops z.
    double h[8] = {2, 4, 6, 2, 1, 1, 1, 1};
    // The target is rational as well, so nothing is divided: x, y and the weight move together
    // without z.
    convertControlPoints(h, false, false, h, true, false, 2);
    const double wantH[6] = {2, 4, 2, 1, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(h[i], wantH[i]) << i;
}

TEST(ControlPointLayouts, WeightAndZTests)
{
    const double w[8] = {0, 0, 0, 2, 1, 1, 1, 2.000001};
    // Weights 2 and 2.000001 count as the same, while 2 and 2.1 do not.
    EXPECT_FALSE(pointsWeightsDiffer(2, 4, w));
    const double w2[8] = {0, 0, 0, 2, 1, 1, 1, 2.1};
    EXPECT_TRUE(pointsWeightsDiffer(2, 4, w2));
    const double z[6] = {1, 1, 5e-9, 1, 1, 0};
    EXPECT_FALSE(pointsHaveNonzeroZ(2, 3, true, z));
    const double zr[8] = {1, 1, 2e-8, 2, 1, 1, 0, 1}; // z = 1e-8 after the division
    // The test looks at z after division by the weight. 2e-8 / 2 = 1e-8 still passes as zero,
    // while 4e-8 / 2 = 2e-8 does not.
    EXPECT_FALSE(pointsHaveNonzeroZ(2, 4, false, zr));
    const double zr2[8] = {1, 1, 4e-8, 2, 1, 1, 0, 1};
    EXPECT_TRUE(pointsHaveNonzeroZ(2, 4, false, zr2));
}

TEST(ControlPointLayouts, SimplifyDropsWeightsAndZ)
{
    // The settings object is shared, so the tolerance is set here and the outcome does not hang on
    // what it held before.
    toleranceSettings.sameWeightTolerance = 1e-5;
    Holder c(makeCurve(2, {0, 0, 0, 1, 1, 1}, {2, 4, 0, 2, 2.000001, 2.000001, 0, 2.000001, 6, 2, 0, 2}, true, false));
    c->simplifyRepresentation(true, true, false, toleranceSettings);
    EXPECT_EQ(c->nonRational, 1);
    EXPECT_EQ(c->is2D, 1);
    EXPECT_EQ(c->dim, 2);
    // The points are now packed as pairs, so the third value compared is the x of the second
    // point, 2.000001 / 2.000001 = 1. Index 4 below is the x of the third point, 6 / 2 = 3.
    expectPoint(c->points, 1, 2, 1);
    EXPECT_NEAR(c->points[4], 3.0, 1e-15);

    Holder keep(makeCurve(2, {0, 0, 0, 1, 1, 1}, {2, 4, 0, 2, 2.1, 2.1, 0, 2.1, 6, 2, 0, 2}, true, false));
    keep->simplifyRepresentation(true, false, false, toleranceSettings);
    // The weights 2 and 2.1 differ by more than the tolerance, and dropping them would change the
    // shape, so the curve has to stay rational.
    EXPECT_EQ(keep->nonRational, 0);
}

TEST(BsplineCurve, PromoteTo3DAndTransform)
{
    Holder c(makeCurve(1, {0, 0, 1, 1}, {0, 1, 2, 3}, false, true));
    // Rotation about z keeps the plane: the curve stays 2-D.
    c->transform(SpTviewMATRIX(std::numbers::pi / 2, 2), true);
    EXPECT_EQ(c->is2D, 1);
    double p[3];
    c->getStartPoint(p);
    // The quarter turn about z takes the start (0, 1) to (-1, 0).
    expectPoint(p, -1, 0, 0, 1e-15);
    // Rotation about x lifts it out of the plane.
    c->transform(SpTviewMATRIX(std::numbers::pi / 2, 0), true);
    EXPECT_EQ(c->is2D, 0);
    EXPECT_EQ(c->dim, 3);
    c->getEndPoint(p);
    // The end (2, 3) became (-3, 2) in the first turn. The turn about x then moves its y into z,
    // which a planar layout could not hold.
    expectPoint(p, -3, 0, 2, 1e-15);

    // Rational points transform as homogeneous vectors: translation applied with the weight.
    Holder r(makeCurve(1, {0, 0, 1, 1}, {2, 2, 2, 2, 1, 0, 0, 1}, true, false));
    r->transform(SpTviewMATRIX::makeTranslation(1, 0, 0), false);
    r->getStartPoint(p);
    // The stored x becomes 2 + 1 * 2 = 4, which divided by the weight 2 gives 2. Adding a bare 1
    // would have moved the point by only half a unit.
    expectPoint(p, 2, 1, 1);
    EXPECT_EQ(r->points[3], 2.0);
}

TEST(BsplineCurve, IsClosed)
{
    Holder point(makeCurve(1, {0, 0, 1, 1}, {1, 1, 1, 1, 1, 1}, false, false, kFormPoint));
    // Coinciding ends are not enough: a curve marked as a point is not closed, and neither is the
    // three-point line below that runs out and back.
    EXPECT_FALSE(point->isClosed());
    EXPECT_FALSE(degree1({0, 0, 0, 1, 0, 0, 0, 0, 0})->isClosed());
    // A gap of 0.9e-5 still counts as closed and one of 2e-5 does not.
    EXPECT_TRUE(degree1({0, 0, 0, 1, 0, 0, 1, 1, 0, 0.9e-5, 0, 0})->isClosed());
    EXPECT_FALSE(degree1({0, 0, 0, 1, 0, 0, 1, 1, 0, 2e-5, 0, 0})->isClosed());

    auto c = degree1({0, 0, 0, 1, 0, 0, 1, 1, 0, 0.8e-5, 0, 0});
    // Both ends move to the middle of the gap, 0.8e-5 / 2 = 0.4e-5, so neither end takes the whole
    // shift.
    c->snapClosed();
    double s[3], e[3];
    c->getStartPoint(s);
    c->getEndPoint(e);
    expectPoint(s, 0.4e-5, 0, 0);
    expectPoint(e, 0.4e-5, 0, 0);
}

TEST(BsplineCurve, ReparametrizeMapsKnotsOnly)
{
    Holder c(makeCurve(2, {2, 2, 2, 3, 6, 6, 6}, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0}, false, false));
    c->reparametrize(0, 1, toleranceSettings);
    // The range [2, 6] maps onto [0, 1], so the interior knot 3 becomes (3 - 2) / 4 = 0.25.
    EXPECT_EQ(c->knots()[3], 0.25);
    EXPECT_EQ(c->knots()[6], 1.0);
    EXPECT_EQ(c->points[3], 1.0);
    // A repeat with the same range must change nothing, not map the knots a second time.
    c->reparametrize(0, 1, toleranceSettings);
    EXPECT_EQ(c->knots()[3], 0.25);
}

TEST(BsplineCurve, ReverseKeepsTheBoxAndClearsTheRest)
{
    Holder c(makeCurve(2, {0, 0, 0, 1, 3, 3, 3}, {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 3, 0}, false, false));
    c->box = new SpTboxREC(3);
    buildBreakpoints(c->knotVector);
    c->meshInfo = new SpTmeshINFO;
    // Assigning the raw pointer takes no reference, so the curve's share is counted by hand before
    // reverse() lets the pointer go.
    SpTrCOUNT::addRef(c->meshInfo);
    c->reverse();
    // Each knot t becomes 0 + 3 - t in reversed order, which moves the interior knot from 1 to 2
    // and keeps the range.
    const double want[7] = {0, 0, 0, 2, 3, 3, 3};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(c->knots()[i], want[i]) << i;
    double p[3];
    c->getStartPoint(p);
    expectPoint(p, 3, 3, 0);
    c->getControlPoint(1, p);
    expectPoint(p, 2, 1, 0);
    // Reversal leaves the set of points as it is, so the box remains valid. The sampling and the
    // breakpoints follow the parameter and must be rebuilt.
    EXPECT_NE(c->box, nullptr);
    EXPECT_EQ(c->meshInfo, nullptr);
    EXPECT_EQ(c->knotVector.breakpointCount, 0);
    // An edit of a control point drops the box too.
    c->setControlPoint(1, p);
    // p still holds the position just read from point 1, so writing back even an unchanged
    // position drops the box.
    EXPECT_EQ(c->box, nullptr);
}

TEST(BsplineCurve, SwapAndMapXY)
{
    Holder c(makeCurve(1, {0, 0, 1, 1}, {1, 2, 2, 4, 6, 2}, true, true)); // (0.5, 1), (2, 3)
    c->swapXY();
    double p[3];
    c->getStartPoint(p);
    expectPoint(p, 1, 0.5, 0);
    const double scale[2] = {2, 3}, offset[2] = {10, 20};
    c->mapXY(scale, offset);
    c->getEndPoint(p);
    // The end (2, 3) was swapped to (3, 2) before scaling. The points carry weight 2, so the
    // offset has to be applied in proportion to it.
    expectPoint(p, 3 * 2 + 10, 2 * 3 + 20, 0);
}

TEST(BsplineCurve, SnapParamToRange)
{
    Holder c(makeCurve(1, {0, 0, 1, 1}, {0, 0, 1, 1}, false, true));
    // 5e-11 from an end is close enough to snap, while the 1e-9 tried last is left alone. The end
    // is reported as 0 for the start and 1 for the finish.
    double t = 5e-11;
    int end = -1;
    EXPECT_TRUE(c->snapParamToRangeEnd(&t, &end));
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(end, 0);
    t = 1.0 - 5e-11;
    EXPECT_TRUE(c->snapParamToRangeEnd(&t, &end));
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(end, 1);
    t = 0.5;
    EXPECT_FALSE(c->snapParamToRangeEnd(&t, &end));
    t = 1e-9;
    c->snapParamToRange(&t);
    EXPECT_EQ(t, 1e-9);
}

TEST(BsplineCurve, IsoParamLines)
{
    struct Case { std::vector<double> pts; int result; double value; };
    // Each row is three planar control points. The result is the index of the varying coordinate:
    // 1 for a line of constant first coordinate, 0 for one of constant second coordinate, -1 for
    // neither.
    const Case cases[] = {
        {{0.5, 0, 0.5, 0.3, 0.5, 1}, 1, 0.5},
        {{0.5, 0, 0.51, 0.3, 0.5, 1}, -1, 0},
        {{0, 0.25, 0.4, 0.25, 1, 0.25}, 0, 0.25},
        {{0, 0, 0.5, 0.5, 1, 1}, -1, 0},
        {{0.2, 0.2, 0.7, 0.7, 0.2, 0.2}, -1, 0}, // ends coincide
    };
    for (const Case& k : cases) {
        Holder c(makeCurve(2, {0, 0, 0, 1, 1, 1}, k.pts, false, true));
        double v = -1;
        EXPECT_EQ(c->isIsoParamLine(1e-6, &v), k.result);
        // The value is checked only when a line was found, since -1 leaves no constant coordinate
        // to report.
        if (k.result != -1) {
            EXPECT_EQ(v, k.value);
        }
    }
    Holder c(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0.5, 0, 0.51, 0.3, 0.5, 1}, false, true));
    // One tolerance for each coordinate: 0.02 in the first admits the middle point's deviation of
    // 0.01, which the single 1e-6 above rejects.
    const double tols[2] = {0.02, 1e-6};
    double v = 0;
    EXPECT_EQ(c->isIsoParamLineWithin(tols, &v), 1);
}

TEST(CurveEnds, MatchAndPair)
{
    auto a = degree1({0, 0, 0, 1, 0, 0});
    auto b = degree1({1, 1, 0, 1, -1, 0}); // both ends at distance 1 from a's end
    double mid[3];
    int end = -1;
    bool both = false;
    // On a tie the first end of b is chosen, the flag reports that both qualify, and mid lies
    // halfway between the matched ends.
    EXPECT_EQ(matchCurveEndToCurve(*a, 1, *b, 1.5, mid, &end, &both), 1.0);
    EXPECT_EQ(end, 0);
    EXPECT_TRUE(both);
    expectPoint(mid, 1, 0.5, 0);

    auto c = degree1({1.01, 0, 0, 2, 0, 0}); // starts near a's end
    int ea = -1, eb = -1;
    const double gap = pairCurveEnds(*a, *c, mid, &ea, &eb, -1, -1, 1e-6);
    EXPECT_EQ(ea, 1);
    EXPECT_EQ(eb, 0);
    // The gap comes back squared: the ends at 1 and 1.01 are 0.01 apart, giving 1e-4.
    EXPECT_NEAR(gap, 1e-4, 1e-15);
    expectPoint(mid, 1.005, 0, 0);

    // Excluding c's start moves the pairing to c's other end.
    EXPECT_NEAR(pairCurveEnds(*a, *c, mid, &ea, &eb, -1, 0, 1e-6), 1.0, 1e-15);
    EXPECT_EQ(ea, 1);
    EXPECT_EQ(eb, 1);
    // With c's start excluded, a's end at 1 pairs with c's end at 2, halfway at 1.5.
    expectPoint(mid, 1.5, 0, 0);

    // Both ends of a meet ends of its reversed copy: two equally near pairs, no valid pairing.
    auto ring = degree1({1, 0, 0, 0, 0, 0});
    // -1 cannot be mistaken for a squared distance, so it can stand for no pairing.
    EXPECT_EQ(pairCurveEnds(*a, *ring, mid, &ea, &eb, -1, -1, 1e-6), -1.0);
}

TEST(PointArrays, AppendAndKernels)
{
    PointArray pts(2);
    const double p[2] = {1, 2}, q[2] = {3, 4};
    EXPECT_EQ(appendPointToArray(pts, p), 0);
    EXPECT_EQ(appendPointToArray(pts, q), 1);
    // The count is in doubles, not points, while the append returns the index of the point.
    EXPECT_EQ(pts.count, 4);
    double out[2];
    blendVectors(out, 2, p, -1, q, 2);
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(out[1], 0.0);
    const double coeffs[2] = {0.5, 0.5};
    // Both inputs must be read for a coordinate before the output is written, since the output is
    // also the first input: 0.5 * 1 + 0.5 * 3 = 2.
    combineVectors(pts.items, coeffs, pts.items, 2, 2, 2); // output over the first point
    EXPECT_EQ(pts.items[0], 2.0);
    EXPECT_EQ(pts.items[1], 3.0);
    scaleVector(out, 3, p, 2);
    addScaledVector(out, 1, q, 2);
    subtractVectors(out, out, p, 2);
    // x goes 3 * 1 = 3, plus 3 = 6, minus 1 = 5. The last step also uses out as both input and
    // output.
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[1], 8.0);
}

