// Curve evaluation against independent references: scipy's BSpline for polynomial curves, the
// homogeneous form (scipy) divided as a power series for rational ones, and closed forms.
#include "geometry/CurveEval.h"

#include "CurveFixtures.h"
#include "foundation/VectorMath.h"
#include "geometry/PointArray.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

using qvxtest::homogeneous;
using qvxtest::makeCurve;

namespace {

// One reference row per derivative order, each x, y, z. Rows left out of an initialiser are zero,
// which the planar cases rely on when they list only three.
struct EvalCase {
    double t;
    double d[5][3]; // C, C', C'', C''', C''''
};

// Clamped cubic over [0, 4] with seven control points. The interior knots 1, 2.5 and 3 are simple,
// so the point and two derivatives are continuous there while the third may jump; the left-bias
// test depends on that jump at 2.5.
SpTrefHOLDER<SpTgeomBSPLcrv> polyCubic()
{
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(
        3, {0, 0, 0, 0, 1, 2.5, 3, 4, 4, 4, 4},
        {0, 0, 0, 1, 2, 0.5, 2, 3, -1, 4, 3, 0, 5, 1, 2, 6, 0, 1, 7, 2, 3}, false, false));
}

// Clamped cubic over [0, 1] with one interior knot at 0.4 and unequal weights, so the quotient
// rule contributes to the derivatives and orders above the degree do not vanish.
SpTrefHOLDER<SpTgeomBSPLcrv> rationalCubic()
{
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(
        3, {0, 0, 0, 0, 0.4, 1, 1, 1, 1},
        homogeneous({0, 0, 0, 1, 2, 1, 3, 3, 0, 4, 1, -1, 5, 0, 0}, {1, 0.5, 2, 1.5, 1}), true, false));
}

// Semicircle of radius 1 as two rational quadratic arcs over [0, 2].
SpTrefHOLDER<SpTgeomBSPLcrv> semicircle()
{
    // The weight of each corner control point is cos 45 degrees, half the angle of a quarter arc.
    // The arcs join at (0, 1), where the doubled knot 1 makes the curve pass through the control
    // point.
    const double h = std::sqrt(0.5);
    return SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(
        2, {0, 0, 0, 1, 1, 2, 2, 2},
        homogeneous({1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0}, {1, h, 1, h, 1}), true, false));
}

// Planar rational arc from (1, 0) to (0, 1). The control points are written already multiplied by
// their weight, as (w x, w y, w): the triple h, h, h is the corner (1, 1) with weight h.
SpTrefHOLDER<SpTgeomBSPLcrv> quarterCircle()
{
    const double h = std::sqrt(0.5);
    return SpTrefHOLDER<SpTgeomBSPLcrv>(
        makeCurve(2, {0, 0, 0, 1, 1, 1}, {1, 0, 1, h, h, h, 0, 1, 1}, true, true, kFormCircularArc));
}

// Compares a flat array, three values per derivative, with the reference rows.
void expectRows(const double* got, const double want[][3], int rows, double relTol, const char* what)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c) {
            // Relative for large values, absolute below 1: with relTol 1e-11 a reference of -15827
            // is allowed about 1.6e-7, while a reference of 0 is allowed 1e-11 itself.
            const double tol = relTol * std::max(1.0, std::fabs(want[r][c]));
            EXPECT_NEAR(got[3 * r + c], want[r][c], tol) << what << " derivative " << r << " coord " << c;
        }
}

// Four derivatives from the general evaluator, two from it and from the derivative evaluator.
void checkAllEvaluators(SpTgeomBSPLcrv& c, const EvalCase& k, bool derivativesOnly, double tol)
{
    double out[15];
    c.evalDerivs(k.t, 4, out, false, false);
    expectRows(out, k.d, 5, tol, "k=4");
    // The derivatives-only flag reaches the general evaluator for rational curves alone. A
    // polynomial curve would leave out the point, and the comparison of row 0 would then have
    // nothing to check.
    c.evalDerivs(k.t, 2, out, false, derivativesOnly && !c.nonRational);
    expectRows(out, k.d, 3, tol, "k=2");
    CurveDerivEvaluator ev;
    initCurveDerivEvaluator(ev, &c, 2, false);
    // This evaluator does not look up the span itself; the caller passes the one that contains t,
    // here the span to the right when t is a knot.
    evalCurveDerivs(ev, k.t, findKnotSpan(c.knotVector, k.t, false), out);
    expectRows(out, k.d, 3, tol, "evaluator");
}

} // namespace

TEST(CurveEval, PolynomialCubicAgainstScipy)
{
    // 2.5 is a knot and takes the span to its right, hence the third derivative 4.67 in x where
    // the span on the left has -1.09. 4.0 is the end of the range, where the curve meets its last
    // control point (7, 2, 3).
    const EvalCase cases[] = {
        {0.3, {{0.75707999999999998, 1.4068799999999999, 0.19277999999999998}, {2.1107999999999998, 3.5087999999999995, -0.082200000000000051}, {-2.327999999999999, -7.0079999999999982, -3.9479999999999995}, {4.240000000000002, 8.6400000000000023, 8.8399999999999999}, {0, 0, 0}}},
        {1.7, {{3.0649644444444437, 2.869164444444444, -0.30112444444444447}, {1.7001333333333331, -0.12186666666666682, 0.68546666666666656}, {-0.1253333333333333, -1.4453333333333331, 1.6613333333333331}, {-1.0933333333333346, -0.69333333333333369, -0.82666666666666644}, {0, 0, 0}}},
        {2.5, {{4.2916666666666661, 2.25, 0.70833333333333337}, {1.25, -1.5, 1.75}, {-1, -2, 1}, {4.6666666666666643, 4, -12.666666666666668}, {0, 0, 0}}},
        {3.6, {{5.9528888888888885, 0.70933333333333337, 1.6524444444444444}, {2.2533333333333339, 0.88000000000000078, 1.3066666666666675}, {1.7333333333333307, 9.6000000000000014, 7.4666666666666677}, {0.6666666666666643, 16, 21.333333333333332}, {0, 0, 0}}},
        {4.0, {{7, 2, 3}, {3, 6, 6}, {2, 16, 16}, {0.6666666666666643, 16, 21.333333333333332}, {0, 0, 0}}},
    };
    auto c = polyCubic();
    for (const EvalCase& k : cases) checkAllEvaluators(*c, k, false, 1e-12);
}

TEST(CurveEval, DerivativesOnlySkipsThePointOfPolynomialCurves)
{
    // scipy at t = 1.7: first, second and third derivatives (the fourth is 0).
    const double want[3][3] = {{1.7001333333333331, -0.12186666666666682, 0.68546666666666656},
                               {-0.1253333333333333, -1.4453333333333331, 1.6613333333333331},
                               {-1.0933333333333346, -0.69333333333333369, -0.82666666666666644}};
    auto c = polyCubic();
    double out[15];
    // The filler 99 shows which slots get written: the fourth derivative of a cubic has to be
    // stored as 0, not left alone.
    std::fill_n(out, 15, 99.0);
    c->evalDerivs(1.7, 4, out, false, true);
    expectRows(out + 3, want, 3, 1e-12, "k=4");
    EXPECT_EQ(out[12], 0.0);
    CurveDerivEvaluator ev;
    // Unlike the general evaluator above, whose point row is not checked here, this one is
    // expected to put zeros in the point row.
    initCurveDerivEvaluator(ev, c.get(), 2, true);
    std::fill_n(out, 15, 99.0);
    evalCurveDerivs(ev, 1.7, findKnotSpan(c->knotVector, 1.7, false), out);
    EXPECT_EQ(out[0], 0.0); // the point is left out
    expectRows(out + 3, want, 2, 1e-12, "evaluator");
}

TEST(CurveEval, LeftBiasTakesTheSpanThatEndsAtTheKnot)
{
    auto c = polyCubic();
    double out[12];
    // The first flag selects the span [1, 2.5] instead of [2.5, 3]. Only the third derivative
    // tells them apart, because at a simple knot of a cubic the point and the first two
    // derivatives agree from both sides.
    c->evalDerivs(2.5, 3, out, true, false);
    // scipy: third derivative of the span [1, 2.5].
    EXPECT_NEAR(out[9], -1.0933333333333335, 1e-12);
    EXPECT_NEAR(out[10], -0.69333333333333336, 1e-12);
    EXPECT_NEAR(out[11], -0.82666666666666655, 1e-12);
    EXPECT_NEAR(out[0], 4.2916666666666661, 1e-12);
}

TEST(CurveEval, RationalCubicAgainstHomogeneousForm)
{
    // The ends can be checked by hand. At t = 0 the tangent is 3 * (w1 / w0) * (P1 - P0) / 0.4 = 3
    // * 0.5 / 0.4 * (1, 2, 1) = (3.75, 7.5, 3.75). At t = 1 it is 3 * 1.5 / 0.6 * (1, -1, 1) =
    // (7.5, -7.5, 7.5). 0.4 is the interior knot.
    const EvalCase cases[] = {
        {0.0, {{0, 0, 0}, {3.75, 7.5, 3.75}, {91.875, 93.75, 1.875}, {327.65625, -109.6875, -392.34375}, {-15827.34375, -20854.6875, -4352.34375}}},
        {0.2, {{1.8969359331476325, 2.155988857938719, 0.3259052924791086}, {9.1107300533049873, 7.0343960707939841, -1.2104189135714343}, {-51.085928655353712, -74.799713211723301, -18.320975370620545}, {-119.74095072517028, 172.10619296560526, 276.44863356520756}, {11380.891343423058, 10077.448717247149, -1190.8411581160017}}},
        {0.4, {{2.9130434782608701, 2.5217391304347827, -0.043478260869565258}, {2.7410207939508497, -1.2287334593572785, -1.890359168241966}, {-6.924467822799369, -15.636557902523217, 1.02736911317498}, {92.352045943549655, 105.93052377494257, 2.0067612468297265}, {-1038.180405423574, -1409.170347774148, 120.53227073775223}}},
        {0.7, {{3.6661237785016287, 1.6758957654723126, -0.51791530944625408}, {2.8281467177370585, -4.1045528334518133, -0.97083258177805609}, {5.2647980816496043, -8.2274955146017525, 7.4129645419474617}, {34.358117650395798, -7.3347743826301741, 52.587345786293859}, {127.42298318362472, -108.30689582038838, 375.16996336962939}}},
        {1.0, {{5, 0, 0}, {7.5, -7.5, 7.5}, {37.5, -17.5, 77.5}, {311.24999999999994, -77.9166666666666, 732.91666666666663}, {3429.1666666666656, -695.83333333333235, 8445.8333333333339}}},
    };
    auto c = rationalCubic();
    // derivatives-only is ignored for rational curves: the point still comes out.
    for (const EvalCase& k : cases) checkAllEvaluators(*c, k, true, 1e-11);
}

TEST(CurveEval, PlanarCurvesComeOutWithZeroZ)
{
    // scipy BSpline of the 2-D quadratic, with z = 0 added.
    const EvalCase cases[] = {
        {0.1, {{0.4, 0.72, 0}, {4, 6.4, 0}, {0, -16, 0}}},
        {0.5, {{2, 2, 0}, {4, 0, 0}, {0, -16, 0}}},
        {0.8, {{3.2, 1.28, 0}, {4, -4.8, 0}, {0, -16, 0}}},
    };
    // Two coordinates per control point are stored, yet the results keep a stride of three. At the
    // knot 0.5 the point is the mean of (1, 2) and (3, 2), which is (2, 2).
    SpTrefHOLDER<SpTgeomBSPLcrv> c(makeCurve(2, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 1, 2, 3, 2, 4, 0}, false, true));
    for (const EvalCase& k : cases) {
        double out[12];
        c->evalDerivs(k.t, 3, out, false, false);
        expectRows(out, k.d, 3, 1e-13, "2-D");
        // Third derivative of a quadratic: the row must be filled with zeros, including its z.
        EXPECT_EQ(out[9], 0.0);
        EXPECT_EQ(out[11], 0.0);
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeCurve(1, {0, 0, 1, 1}, {0, 0, 2, 0}, false, true));
    double out[9];
    line->evalDerivs(0.5, 2, out, false, false);
    const double want[3][3] = {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}};
    // Tolerance 0 asks for exact results, which is possible because every number here is a small
    // binary fraction.
    expectRows(out, want, 3, 0, "line");
}

TEST(CurveEval, QuarterCircleStaysOnTheCircle)
{
    auto c = quarterCircle();
    // The step 0.125 is exact in binary, so the loop ends on t = 1.0 itself and the end of the
    // range is tested too.
    for (double t = 0.0; t <= 1.0; t += 0.125) {
        double out[6];
        c->evalDerivs(t, 1, out, false, false);
        EXPECT_NEAR(vectorLength(out, 3), 1.0, 1e-15) << t;
        // On a circle about the origin the tangent is perpendicular to the position vector.
        EXPECT_NEAR(dotProduct(out, out + 3, 3), 0.0, 1e-14) << t;
    }
    // The middle is taken in parameter, not in length. The two coincide here because the weights
    // 1, h, 1 are symmetric, so the point lies at 45 degrees.
    double mid[3];
    c->evalMidPoint(mid);
    EXPECT_NEAR(mid[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(mid[1], std::sqrt(0.5), 1e-15);
}

TEST(CurveEval, ParametersOutsideTheRangeAreClamped)
{
    auto c = polyCubic();
    double out[3];
    // -3 is evaluated as the range start 0 and gives the first control point; 9 is evaluated as
    // the range end 4 and gives the last one, (7, 2, 3).
    c->evalDerivs(-3.0, 0, out, false, false);
    EXPECT_EQ(out[0], 0.0);
    c->evalDerivs(9.0, 0, out, false, false);
    EXPECT_NEAR(out[0], 7.0, 1e-15);
    EXPECT_NEAR(out[2], 3.0, 1e-15);
}

TEST(CurveEval, DerivativesAboveTheDegreeVanish)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> q(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 0, 3, 1, 1}, false, false));
    double out[12];
    // More derivatives are asked for than the quadratic has; the surplus row must be zeros rather
    // than whatever the buffer held.
    q->evalDerivs(0.3, 3, out, false, false);
    EXPECT_EQ(out[9], 0.0);
    EXPECT_EQ(out[10], 0.0);
    EXPECT_EQ(out[11], 0.0);
    CurveDerivEvaluator ev;
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeCurve(1, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 1}, false, false));
    initCurveDerivEvaluator(ev, line.get(), 2, false);
    double e[9];
    // Span 1 is written out by hand: with knots 0, 0, 1, 1 it is the interval from index 1 to
    // index 2, the only one of non-zero length.
    evalCurveDerivs(ev, 0.5, 1, e);
    EXPECT_EQ(e[6], 0.0);
    EXPECT_NEAR(e[3], 1.0, 1e-15);
}

TEST(CurveEval, EvaluatorAtTheEndCopiesTheControlPoint)
{
    auto c = rationalCubic();
    CurveDerivEvaluator ev;
    initCurveDerivEvaluator(ev, c.get(), 0, false);
    double out[3];
    // Span 4 is [0.4, 1], the last one of non-zero length, and t is its right end. The comparison
    // is exact since no rounding from blending is accepted there.
    evalCurveDerivs(ev, 1.0, 4, out);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[1], 0.0);
    // A shared table leaves ownership with the caller.
    auto table = inverseKnotDifferences(c->knotVector);
    CurveDerivEvaluator shared;
    // The evaluator only borrows the table, so the unique_ptr must outlive it and remains the one
    // to free it; an owning evaluator would free it a second time.
    initCurveDerivEvaluatorShared(shared, c.get(), table.get(), 1, false);
    EXPECT_EQ(shared.ownsTable, 0);
    double tangent[6];
    // The return value 1 means a direction was found. The output holds the point first and the
    // unit tangent from index 3.
    EXPECT_EQ(shared.unitTangent(0.2, tangent, false), 1);
    EXPECT_NEAR(vectorLength(tangent + 3, 3), 1.0, 1e-15);
}

TEST(CurveEval, UnitTangentFallsBackToHigherDerivativesAndNeighbours)
{
    // First three control points coincide: C' and C'' vanish at the start; C''' gives the direction.
    SpTrefHOLDER<SpTgeomBSPLcrv> c(makeCurve(3, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 0, 1, 1, 0, 4, 5, 0}, false, false));
    double out[6];
    // With the first three control points equal, C''' at the start is a multiple of P3 - P0 = (3,
    // 4, 0), whose unit vector is (0.6, 0.8, 0).
    EXPECT_EQ(c->evalUnitTangent(0.0, out, false), 1);
    EXPECT_NEAR(out[3], 0.6, 1e-15);
    EXPECT_NEAR(out[4], 0.8, 1e-15);
    EXPECT_EQ(out[0], 1.0);

    // All control points coincide, so neither a higher derivative nor a neighbouring parameter
    // gives a direction. The answer is 8, and the point is still delivered.
    SpTrefHOLDER<SpTgeomBSPLcrv> still(makeCurve(2, {0, 0, 0, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2}, false, false));
    EXPECT_EQ(still->evalUnitTangent(0.5, out, true), 8);
    EXPECT_EQ(out[0], 2.0);
    // Far outside the range (where a step does not move the parameter) the search still ends.
    EXPECT_EQ(still->evalUnitTangent(1e300, out, true), 8);
    EXPECT_EQ(still->evalUnitTangent(-1e300, out, false), 8);

    // A degree-1 polygon with a repeated point: the derivative at the middle of the stalled span
    // is 0, and a step forwards finds the next leg's direction.
    SpTrefHOLDER<SpTgeomBSPLcrv> poly(makeCurve(1, {0, 0, 1, 2, 3, 3}, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 0}, false, false));
    EXPECT_EQ(poly->evalUnitTangent(1.5, out, false), 1);
    EXPECT_NEAR(out[4], 1.0, 1e-15);
    // With the left flag the search goes backwards and finds the leg from (0, 0) to (1, 0), so the
    // tangent is +x instead of the +y of the leg ahead.
    EXPECT_EQ(poly->evalUnitTangent(1.5, out, true), 1);
    EXPECT_NEAR(out[3], 1.0, 1e-15);
}

TEST(CurveEval, FrenetFrame)
{
    auto c = quarterCircle();
    double f[12];
    // The frame is four vectors in a row: tangent at 0, normal at 3, binormal at 6 and the point
    // at 9. The middle of the arc at 45 degrees makes each non-zero entry plus or minus h, or 1.
    ASSERT_EQ(c->frameAt(0.5, f), 1);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(f[0], -h, 1e-14); // tangent
    EXPECT_NEAR(f[1], h, 1e-14);
    EXPECT_NEAR(f[3], -h, 1e-14); // normal points to the centre
    EXPECT_NEAR(f[4], -h, 1e-14);
    EXPECT_NEAR(f[8], 1.0, 1e-14); // binormal +z
    EXPECT_NEAR(f[9], h, 1e-14);

    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 2, 2, 2}, false, false));
    // The control points are evenly spaced on a line, so C'' is zero and no normal is defined; the
    // frame is refused with 8.
    EXPECT_EQ(line->frameAt(0.3, f), 8);
}

TEST(CurveEval, ChordDeviation)
{
    // The spacing of the collinear control points is uneven, so C'' is not zero although the shape
    // is straight. The deviation must measure distance from the chord, not the size of the second
    // derivative.
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 3, 3, 3}, false, false));
    double s = 0, d = 0;
    EXPECT_EQ(line->maxDeviationFromChord(0, 1, 3, 1e-6, &s, &d), 1);
    EXPECT_NEAR(d, 0.0, 1e-14);

    auto semi = semicircle();
    // The chord is the diameter from (1, 0) to (-1, 0). The farthest point is (0, 1), at distance
    // 1 and at the joint t = 1.
    EXPECT_EQ(semi->maxDeviationFromChord(0, 2, 3, 1e-9, &s, &d), 1);
    EXPECT_NEAR(d, 1.0, 1e-12);
    // The parameter gets a looser bound than the distance: the distance is flat at its maximum, so
    // an error e in s changes d only by the order of e squared.
    EXPECT_NEAR(s, 1.0, 1e-6);

    // A chord whose ends coincide.
    EXPECT_EQ(semi->maxDeviationFromChord(1, 1, 3, 1e-9, &s, &d), 8);
}

TEST(CurveEval, SubdivisionKeepsEveryChordWithinTolerance)
{
    auto semi = semicircle();
    PointArray pts(3);
    SpTbasicARRAY<double> params(10);
    const double tol = 1e-3;
    semi->subdivideByChordDeviation(0, 2, pts, params, tol);
    // A chord of the unit circle with sagitta 1e-3 spans 2 * acos(0.999), about 0.0894 rad, so
    // half a circle needs at least 36 chords.
    ASSERT_GT(params.count, 10);
    ASSERT_EQ(pts.pointCount(), params.count);
    EXPECT_EQ(params[params.count - 1], 2.0);
    // The subdivision delivers the end of each chord but not the start of the first, so the walk
    // has to begin from the curve's start point at t = 0.
    double prev[3] = {1, 0, 0};
    double prevT = 0.0;
    for (int i = 0; i < params.count; ++i) {
        ASSERT_GT(params[i], prevT);
        // Sagitta of a chord of the unit circle: 1 - cos(half angle).
        const double* p = pts.items + 3 * i;
        const double chord = std::sqrt(distanceSquared(prev, p, 3));
        EXPECT_LT(1.0 - std::sqrt(1.0 - chord * chord / 4.0), tol) << i;
        std::copy_n(p, 3, prev);
        prevT = params[i];
    }
}

TEST(CurveEval, SamplingKeepsEveryChordWithinTolerance)
{
    auto c = quarterCircle();
    int count = 0;
    double *pts = nullptr, *params = nullptr;
    const double tol = 1e-3;
    // Unlike the subdivision, this sampling includes the start point. Both arrays come back as
    // new[] blocks that the caller must delete, and the points have three coordinates even for
    // this planar curve.
    c->sampleByChordTolerance(tol, &count, &pts, &params);
    const std::unique_ptr<double[]> ownPts(pts), ownParams(params);
    ASSERT_GT(count, 2);
    EXPECT_EQ(params[0], 0.0);
    EXPECT_EQ(params[count - 1], 1.0);
    EXPECT_NEAR(pts[0], 1.0, 1e-15);
    for (int i = 1; i < count; ++i) {
        EXPECT_GT(params[i], params[i - 1]);
        const double chord = std::sqrt(distanceSquared(pts + 3 * (i - 1), pts + 3 * i, 3));
        // Half the chord is the sine of the half angle, so the root is its cosine and the
        // difference is the sagitta on a unit circle.
        EXPECT_LT(1.0 - std::sqrt(1.0 - chord * chord / 4.0), tol) << i;
    }
}

// A full circle of radius 100 at 1e-5 needs some 7,000 chords; every one meets the tolerance.
// The sagitta of a chord c is r - sqrt(r^2 - c^2 / 4).
TEST(CurveEval, SamplingRefinesUntilTheToleranceIsMet)
{
    const double r = 100, h = std::sqrt(0.5);
    // Four quarter arcs on the corners of the enclosing square, with doubled knots where they
    // join. The first and last control points coincide, so the whole curve has no usable chord of
    // its own and must be split before deviations mean anything.
    SpTrefHOLDER<SpTgeomBSPLcrv> circle(makeCurve(
        2, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4},
        homogeneous({r, 0, 0, r, r, 0, 0, r, 0, -r, r, 0, -r, 0, 0, -r, -r, 0, 0, -r, 0, r, -r, 0, r, 0, 0},
                    {1, h, 1, h, 1, h, 1, h, 1}),
        true, false));
    int count = 0;
    double *pts = nullptr, *params = nullptr;
    const double tol = 1e-5;
    EXPECT_TRUE(circle->sampleByChordTolerance(tol, &count, &pts, &params));
    const std::unique_ptr<double[]> ownPts(pts), ownParams(params);
    // The bound holds for whatever sampling meets the tolerance: a sagitta of 1e-5 at radius 100
    // allows 2 * acos(1 - 1e-7), about 8.94e-4 rad per chord, and 2 pi divided by that is about
    // 7025.
    ASSERT_GT(count, 7000);
    EXPECT_EQ(params[count - 1], 4.0);
    double worst = 0;
    for (int i = 1; i < count; ++i) {
        const double chord = std::sqrt(distanceSquared(pts + 3 * (i - 1), pts + 3 * i, 3));
        worst = std::max(worst, r - std::sqrt(r * r - chord * chord / 4.0));
    }
    EXPECT_LT(worst, tol);
}

// Chords are refined to a billionth of the curve's size at the finest: a finer tolerance is
// refined that far and the answer says it was not met. A non-finite control point is refused
// at once.
TEST(CurveEval, SamplingSaysWhenTheToleranceCannotBeMet)
{
    auto semi = semicircle();
    PointArray pts(3);
    SpTbasicARRAY<double> params(10);
    // Even when the tolerance is missed, the points found so far are kept and the last parameter
    // is exactly the end of the interval.
    EXPECT_FALSE(semi->subdivideByChordDeviation(0, 1e-3, pts, params, 1e-300));
    ASSERT_GT(params.count, 1);
    EXPECT_EQ(params[params.count - 1], 1e-3);
    // The same interval succeeds at a reachable tolerance. The arc is about 1.41e-3 long, so one
    // chord has a sagitta of about 2.5e-7; halving it once brings that down to about 6e-8.
    EXPECT_TRUE(semi->subdivideByChordDeviation(0, 1e-3, pts, params, 1e-7));

    // Both values are needed: a NaN makes ordered comparisons false, while infinity still compares
    // as a large number, so a single range test could let one of them through.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SpTrefHOLDER<SpTgeomBSPLcrv> c(makeCurve(2, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, bad, 0, 2, 0, 0}, false, false));
        PointArray none(3);
        SpTbasicARRAY<double> noParams(10);
        EXPECT_FALSE(c->subdivideByChordDeviation(0, 1, none, noParams, 1e-3));
        EXPECT_EQ(noParams.count, 0);
        // Starts at 7 to prove that a refusal writes the count as 0, and that no point array is
        // handed out with it.
        int count = 7;
        double *p = nullptr, *t = nullptr;
        EXPECT_FALSE(c->sampleByChordTolerance(1e-3, &count, &p, &t));
        EXPECT_EQ(count, 0);
        EXPECT_EQ(p, nullptr);
    }
}

// Knots from a damaged file: a reversed range puts the span below the first control point.
// The evaluators answer zeros instead of reading in front of the block (the sanitizer watches).
TEST(CurveEval, DamagedKnotsGiveZerosNotStrayReads)
{
    // The range runs from 1 down to 0, so no span satisfies the usual ordering. The two control
    // points have three coordinates each, so a negative index would read before the block.
    auto c = SpTrefHOLDER<SpTgeomBSPLcrv>(makeCurve(1, {1, 1, 0, 0}, {2, 3, 4, 5, 6, 7}, false, false));
    double out[15];
    // The filler 9 proves that all five rows are overwritten with zeros.
    std::fill_n(out, 15, 9.0);
    c->evalDerivs(0.5, 4, out, false, false);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(out[i], 0.0) << i;
    CurveDerivEvaluator ev;
    initCurveDerivEvaluator(ev, c.get(), 1, false);
    std::fill_n(out, 6, 9.0);
    evalCurveDerivs(ev, 0.5, findKnotSpan(c->knotVector, 0.5, false), out);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0.0) << i;
}

// ---- the evaluation path allocates nothing ----------------------------------------------------

namespace {
// Counted per thread, so allocations made by other threads do not disturb a test that compares two
// readings on its own thread.
thread_local long allocationCount = 0;
}

// Counting replacements of the global allocation functions (malloc and free underneath).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    // Replacing the global operators affects the whole test program, not just this file. The
    // counter only ever grows, so tests use differences between readings.
    ++allocationCount;
    // malloc(0) may return null, but operator new has to return a distinct non-null pointer even
    // for zero bytes, so at least one byte is requested.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](std::size_t n) { return operator new(n); }
// The non-throwing forms too (the task pool uses them), so that every new meets the delete here.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    // Failure is reported as null here instead of an exception, but the attempt is counted just
    // the same.
    ++allocationCount;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
// All delete forms have to end in free, because every replaced new takes its memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

TEST(CurveEval, EvaluationAllocatesNothing)
{
    auto rational = rationalCubic();
    auto poly = polyCubic();
    CurveDerivEvaluator ev;
    // The evaluator is set up before the first reading because building its table of knot
    // differences allocates; only evaluation is measured.
    initCurveDerivEvaluator(ev, rational.get(), 2, false);
    // Eight rows of three hold the point and derivatives up to order 7, the highest the loop asks
    // for.
    double out[3 * 8], frame[12], s = 0, d = 0;
    const long before = allocationCount;
    // The orders go well past the degree 3, so a work buffer sized by the requested order would
    // show up as an allocation.
    for (int k = 0; k <= 7; ++k) {
        rational->evalDerivs(0.3, k, out, false, false);
        poly->evalDerivs(1.3, k, out, true, true);
    }
    rational->evalHomogeneousDerivs(0.6, 5, out, false, false);
    rational->evalUnitTangent(0.5, out, false);
    rational->frameAt(0.5, frame);
    rational->maxDeviationFromChord(0.0, 1.0, 3, 1e-9, &s, &d);
    evalCurveDerivs(ev, 0.45, findKnotSpan(rational->knotVector, 0.45, false), out);
    ev.unitTangent(0.45, out, false);
    EXPECT_EQ(allocationCount - before, 0);
    // The counter does see allocations.
    auto table = inverseKnotDifferences(rational->knotVector);
    // Guards against a zero that only means the replaced operators are not in use: building the
    // table must move the counter by exactly one.
    EXPECT_EQ(allocationCount - before, 1);
}
