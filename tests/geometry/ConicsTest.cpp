// Conic arcs checked against their implicit equations and closed-form angle points (sampled with
// the curve evaluator), and the recognition of circles and ellipses in B-splines built here by
// hand from the textbook control polygons.
#include "geometry/Conics.h"

#include "ConicFixtures.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <vector>

using qvxtest::homogeneous;
using qvxtest::makeCurve;
using qvxtest::squareCircle;

namespace {

constexpr double kPi = 3.141592653589793;
// A relative bound: the checks multiply it by the size of the conic, so large and small curves are
// held to the same precision.
constexpr double kRelative = 1e-12;
const double kHalfRoot2 = std::sqrt(0.5);

using Holder = SpTrefHOLDER<SpTgeomBSPLcrv>;

// Asks for order 0, the position alone, which is why three doubles are enough for the buffer.
void pointAt(SpTgeomBSPLcrv& c, double t, double* P)
{
    double d[3];
    c.evalDerivs(t, 0, d, false, false);
    std::copy(d, d + 3, P);
}

// Evaluates the curve at many parameters; f(P) is the residual of the implicit equation,
// expected below kRelative times `size`.
void expectOnConic(SpTgeomBSPLcrv& c, const std::function<double(const double*)>& f, double size)
{
    // Takes 201 evenly spaced parameters with both ends included, so joints and end points are
    // tested along with the inside of the segments.
    const double a = c.rangeStart(), b = c.rangeEnd();
    for (int i = 0; i <= 200; ++i) {
        double P[3];
        pointAt(c, a + (b - a) * i / 200.0, P);
        EXPECT_LE(std::fabs(f(P)), kRelative * size) << "sample " << i;
    }
}

// Coordinates of P - C along e1, e2 and the normal e3.
void localCoords(const double* P, const double* C, const double* e1, const double* e2, const double* e3,
                 double* out)
{
    // The results are true distances only if e1, e2 and e3 are unit vectors at right angles to
    // each other; the callers build them so.
    double d[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
    out[0] = dotProduct(d, e1, 3);
    out[1] = dotProduct(d, e2, 3);
    out[2] = dotProduct(d, e3, 3);
}

// The weight is the last double of a stored point. On a polynomial curve the same place holds a
// coordinate, so ask this of rational curves only.
double weightOf(const SpTgeomBSPLcrv& c, int i) { return c.controlPoint(i)[c.dim - 1]; }

// ---- circular arcs --------------------------------------------------------------------------

struct SweepCase {
    double sweep;
    int segments;
};

TEST(ConicsTest, CircularArcsLieOnTheCircleWithAnglesAtBreakpoints)
{
    const double C[3] = {1.0, -2.0, 3.0};
    const double n[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    const double e1[3] = {2.0 / 3, 1.0 / 3, -2.0 / 3}; // perpendicular to n
    double e2[3];
    // n cross e1 completes a right-handed frame, so growing angles turn from e1 towards e2,
    // counter-clockwise about n.
    crossProduct(e2, n, e1);
    const double r = 2.5;
    const double P0[3] = {C[0] + r * e1[0], C[1] + r * e1[1], C[2] + r * e1[2]};
    // The expected counts keep every segment below a third of a turn (about 2.0944): 2.09 fits in
    // one, a full third needs two, 4.0 needs two and 4.5 three. The sweep of 7.0 exceeds a full
    // turn and is cut back to 2 pi.
    const std::vector<SweepCase> cases = {
        {2 * kPi, 4}, {2.0943951023931953, 2}, {2.09, 1}, {0.3, 1}, {4.0, 2}, {4.5, 3}, {7.0, 4}};
    for (const SweepCase& k : cases) {
        SCOPED_TRACE(k.sweep);
        const double normal[3] = {3 * n[0], 3 * n[1], 3 * n[2]}; // any length
        Holder arc(makeCircularArc(C, P0, normal, k.sweep));
        ASSERT_TRUE(arc);
        // Repeats the builder's limit of one turn, so that the last case is compared with the full
        // circle.
        const double S = std::min(k.sweep, 2 * kPi);
        EXPECT_EQ(arc->form, kFormCircularArc);
        EXPECT_EQ(arc->degree(), 2);
        // Each quadratic segment adds two control points to the first one, so four segments end at
        // index 8.
        EXPECT_EQ(arc->n(), 2 * k.segments);
        EXPECT_FALSE(arc->is2D);
        // The middle weight of a circular segment is the cosine of half its angle: for a quarter
        // turn cos(pi / 4), about 0.7071.
        EXPECT_NEAR(weightOf(*arc, 1), std::cos(S / k.segments / 2), 1e-15);
        EXPECT_EQ(arc->rangeEnd(), S);
        expectOnConic(
            *arc,
            [&](const double* P) {
                double q[3];
                localCoords(P, C, e1, e2, n, q);
                // Adds the error in radius to the distance from the circle's plane, so a curve
                // that leaves the plane fails even where its projection is right.
                return std::fabs(std::hypot(q[0], q[1]) - r) + std::fabs(q[2]);
            },
            r);
        // The parameter equals the angle at the breakpoints. Inside a rational quadratic segment
        // the two drift apart slightly, so other parameters are checked only against the circle's
        // equation.
        for (int j = 0; j <= k.segments; ++j) {
            const double theta = S * j / k.segments;
            double P[3];
            pointAt(*arc, theta, P);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(P[i], C[i] + r * (std::cos(theta) * e1[i] + std::sin(theta) * e2[i]), kRelative * r);
        }
    }
}

TEST(ConicsTest, FullCircleClosesExactlyOnQuarterBreakpoints)
{
    const double C[3] = {0.5, 0.25, 0.0}, P0[3] = {2.5, 0.25, 0.0}, z[3] = {0, 0, 1};
    Holder arc(makeCircularArc(C, P0, z, 2 * kPi));
    ASSERT_TRUE(arc);
    // Centre and start lie in z = 0 and the normal is along z, so the arc is stored as planar with
    // x, y and weight.
    EXPECT_TRUE(arc->is2D);
    EXPECT_EQ(arc->dim, 3);
    const std::vector<double> knots = {0, 0, 0, kPi / 2, kPi / 2, kPi, kPi, 3 * kPi / 2, 3 * kPi / 2,
                                       2 * kPi, 2 * kPi, 2 * kPi};
    for (size_t i = 0; i < knots.size(); ++i) EXPECT_NEAR(arc->knots()[i], knots[i], 1e-15) << i;
    // Compared without tolerance: the last control point must repeat the first bit for bit, or the
    // circle would close only approximately.
    for (int k = 0; k < arc->dim; ++k) EXPECT_EQ(arc->controlPoint(8)[k], arc->controlPoint(0)[k]);

    // The same kind of arc raised to z = 1 no longer lies in the xy plane and has to be stored as
    // spatial.
    const double lifted[3] = {0.5, 0.25, 1.0}, liftedStart[3] = {2.5, 0.25, 1.0};
    Holder up(makeCircularArc(lifted, liftedStart, z, kPi));
    EXPECT_FALSE(up->is2D);
}

TEST(ConicsTest, EmptySweepsGiveAPointCurve)
{
    const double C[3] = {0, 0, 0}, P0[3] = {1, 2, 3}, z[3] = {0, 0, 1};
    // Zero, negative and tiny sweeps still give a usable curve that stays at the start point, so
    // callers of makeCircularArc need no special case for them.
    for (double sweep : {0.0, -1.0, 1e-11}) {
        Holder c(makeCircularArc(C, P0, z, sweep));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->form, kFormPoint);
        double P[3];
        c->getEndPoint(P);
        EXPECT_EQ(P[2], 3.0);
    }
    const double v[3] = {1, 2, 3}, b[3] = {0, 0, 0};
    // The lower-level builder refuses the same tiny sweep with a null pointer; the point curve
    // above is supplied by makeCircularArc.
    EXPECT_EQ(makeArcBspline(C, P0, z, v, b, 1e-11, 0.0), nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    // Non-finite numbers are refused in either of the last two arguments, not just in the sweep.
    for (double bad : {std::nan(""), inf, -inf}) {
        EXPECT_EQ(makeArcBspline(C, P0, z, v, b, bad, 0.0), nullptr);
        EXPECT_EQ(makeArcBspline(C, P0, z, v, b, 1.0, bad), nullptr);
    }
    // Many turns are one full circle: four quarters, closed.
    Holder many(makeArcBspline(C, P0, z, v, b, 1e300, 0.0));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->n(), 8);
    EXPECT_EQ(many->rangeEnd(), 2 * kPi);
}

TEST(ConicsTest, ArcFromCentreStartEnd)
{
    SpTtolerances tol;
    const double C[3] = {1, 1, 0}, P0[3] = {3, 1, 0};
    // End = start turned 90 degrees clockwise: 270 degrees counter-clockwise in 3 segments.
    const double P1[3] = {1, -1, 0};
    Holder arc(makeArcFromCentreStartEnd(C, P0, P1, false, tol, nullptr));
    ASSERT_TRUE(arc);
    // 270 degrees do not fit in two segments below 120 degrees, so there are three, with the last
    // control point at index 6.
    EXPECT_EQ(arc->n(), 6);
    EXPECT_NEAR(arc->rangeEnd(), 1.5 * kPi, 1e-15);
    double E[3];
    arc->getEndPoint(E);
    // The end is compared exactly: it has to be the given point itself, not one computed from the
    // angle, so that neighbouring curves meet.
    EXPECT_EQ(E[0], 1.0);
    EXPECT_EQ(E[1], -1.0);
    double mid[3];
    // Half a turn from the start (3, 1) about the centre (1, 1) is the opposite point (-1, 1).
    pointAt(*arc, kPi, mid);
    EXPECT_NEAR(mid[0], -1.0, 1e-12);
    EXPECT_NEAR(mid[1], 1.0, 1e-12);
    // The scale stack of the tolerances must be as empty after the call as it was before; a
    // leftover entry would change later comparisons.
    EXPECT_EQ(tol.scaleStack.count, 0);

    // About -z the same points give the quarter turn.
    const double down[3] = {0, 0, -2};
    Holder quarter(makeArcFromCentreStartEnd(C, P0, P1, false, tol, down));
    EXPECT_NEAR(quarter->rangeEnd(), 0.5 * kPi, 1e-15);

    // Equal start and end points could mean a full turn or none. The flag decides: true gives the
    // closed circle, false the tiny segment built below.
    Holder full(makeArcFromCentreStartEnd(C, P0, P0, true, tol, nullptr));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->n(), 8);
    EXPECT_TRUE(full->isClosed());

    Holder line(makeArcFromCentreStartEnd(C, P0, P0, false, tol, nullptr));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->form, kFormLine);
    EXPECT_EQ(line->degree(), 2);
    EXPECT_EQ(line->rangeStart(), 0.0);
    // The range is kept at ten times the knot tolerance, so the two end knots of this degenerate
    // segment still count as different.
    EXPECT_NEAR(line->rangeEnd(), 10 * tol.sameKnotTolerance, 1e-22);
    EXPECT_EQ(tol.scaleStack.count, 0);
}

// ---- ellipses -------------------------------------------------------------------------------

TEST(ConicsTest, EllipticArcByAnglesIsTheParametricEllipse)
{
    const double C[3] = {0.5, -1.0, 2.0};
    // Semi-axes 3 and 1.2 along perpendicular slanted directions.
    const double e1[3] = {0.6, 0.8, 0.0}, e2[3] = {0.0, 0.0, 1.0};
    // Normal of the ellipse's plane, needed to measure how far samples stray from that plane.
    double e3[3];
    crossProduct(e3, e1, e2);
    const double U[3] = {3 * e1[0], 3 * e1[1], 3 * e1[2]}, V[3] = {1.2 * e2[0], 1.2 * e2[1], 1.2 * e2[2]};
    const double start = 0.7, sweep = 4.0;
    Holder arc(makeEllipticArcByAngles(C, U, V, start, sweep));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->form, kFormEllipticArc);
    // The parameter range is the angle range itself: it begins at the start angle, not at 0.
    EXPECT_EQ(arc->rangeStart(), start);
    EXPECT_EQ(arc->rangeEnd(), start + sweep);
    expectOnConic(
        *arc,
        [&](const double* P) {
            double q[3];
            localCoords(P, C, e1, e2, e3, q);
            // Dividing by the semi-axes turns the ellipse into the unit circle, so one residual
            // fits both directions.
            return std::fabs(std::hypot(q[0] / 3.0, q[1] / 1.2) - 1.0) + std::fabs(q[2]) / 3.0;
        },
        1.0);
    // At the two ends and, by symmetry, in the middle the parameter equals the angle, so these
    // points can be compared with the closed form.
    for (double theta : {start, start + sweep / 2, start + sweep}) {
        double P[3];
        pointAt(*arc, theta, P);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(P[i], C[i] + std::cos(theta) * U[i] + std::sin(theta) * V[i], 1e-12);
    }

    // As long as U and at right angles to it, which makes the ellipse a circle; the builder has to
    // notice this and set the circular form.
    const double V3[3] = {0, 0, 3};
    Holder circle(makeEllipticArcByAngles(C, U, V3, 0.0, 1.0));
    EXPECT_EQ(circle->form, kFormCircularArc);
}

TEST(ConicsTest, EllipticArcBetweenPoints)
{
    SpTtolerances tol;
    const double C[3] = {1, 2, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const double A = 4, B = 2;
    const double P0[3] = {5, 2, 0};                                                  // angle 0
    const double P1[3] = {1 + 4 * std::cos(2.0), 2 + 2 * std::sin(2.0), 0};          // angle 2
    Holder arc(makeEllipticArcBetweenPoints(C, u, v, A, B, P0, P1, false, tol, 0.01));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->form, kFormEllipticArc);
    // A start angle of 0 is taken as 2 pi.
    EXPECT_NEAR(arc->rangeStart(), 2 * kPi, 1e-15);
    // The end angle 2 has to lie after the start, so it moves on by the same turn.
    EXPECT_NEAR(arc->rangeEnd(), 2 * kPi + 2.0, 1e-12);
    double E[3];
    pointAt(*arc, arc->rangeEnd(), E);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(E[i], P1[i], 1e-12);
    expectOnConic(
        *arc, [&](const double* P) { return std::hypot((P[0] - 1) / 4, (P[1] - 2) / 2) - 1.0; }, 1.0);

    // A sweep below the smallest gives a straight segment on [0, |P0 - P1| / A].
    const double near[3] = {1 + 4 * std::cos(0.005), 2 + 2 * std::sin(0.005), 0};
    Holder line(makeEllipticArcBetweenPoints(C, u, v, A, B, P0, near, false, tol, 0.01));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->form, kFormLine);
    EXPECT_NEAR(line->rangeEnd(), std::sqrt(distanceSquared(P0, near, 3)) / 4, 1e-15);

    // With equal points the flag asks for the whole ellipse, four segments and nine control
    // points.
    Holder full(makeEllipticArcBetweenPoints(C, u, v, A, B, P0, P0, true, tol, 0.01));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->n(), 8);
    // A zero semi-axis describes no ellipse and gives a null pointer.
    EXPECT_EQ(makeEllipticArcBetweenPoints(C, u, v, 0.0, B, P0, P1, false, tol, 0.01), nullptr);
    EXPECT_EQ(tol.scaleStack.count, 0);
}

// ---- conic Bezier, parabolas, hyperbolas ----------------------------------------------------

TEST(ConicsTest, ConicBezierWeightAndForm)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {1, 1, 0}, P2[3] = {2, 0, 0};
    struct Case {
        double m;
        int form;
        double w;
    };
    // The middle weight is m / (1 - m): 0.6 / 0.4 = 1.5 is above 1 and gives a hyperbola, 0.4 /
    // 0.6 = 2/3 is below 1 and gives an ellipse, and 0.5 gives exactly 1, a parabola.
    for (const Case& k : {Case{0.5, kFormParabolicArc, 1.0}, Case{0.6, kFormHyperbolicArc, 1.5},
                          Case{0.4, kFormEllipticArc, 2.0 / 3}}) {
        Holder c(makeConicArcBezier(P0, P1, P2, k.m, false));
        EXPECT_EQ(c->form, k.form);
        EXPECT_EQ(c->nonRational, k.form == kFormParabolicArc ? 1 : 0);
        // A parabola needs no weights and is stored as polynomial, so there is no weight to read
        // in that case.
        if (!c->nonRational) {
            EXPECT_NEAR(weightOf(*c, 1), k.w, 1e-15);
        }
        // The shoulder point at t = 1/2 lies m of the way from the chord midpoint to the apex.
        double S[3];
        pointAt(*c, 0.5, S);
        // The chord midpoint is (1, 0) and the apex (1, 1), so the height of the shoulder point is
        // m itself.
        EXPECT_NEAR(S[1], k.m, 1e-15);
    }
}

TEST(ConicsTest, ParabolicArcs)
{
    // P(t) = O + f t^2 U + 2 f t V with f = 0.5: x = 0.5 t^2, y = t (about O).
    const double O[3] = {1, 1, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    Holder arc(makeParabolicArcByParams(O, U, V, 0.5, -1.0, 2.0));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->form, kFormParabolicArc);
    EXPECT_TRUE(arc->nonRational);
    expectOnConic(*arc, [](const double* P) { return (P[0] - 1) - 0.5 * (P[1] - 1) * (P[1] - 1); }, 2.0);
    double S[3], E[3];
    arc->getStartPoint(S);
    arc->getEndPoint(E);
    // From the formula: t = -1 gives (0.5, -1) about O, hence (1.5, 0), and t = 2 gives (2, 2),
    // hence (3, 3).
    EXPECT_EQ(S[0], 1.5);
    EXPECT_EQ(S[1], 0.0);
    EXPECT_EQ(E[0], 3.0);
    EXPECT_EQ(E[1], 3.0);

    for (double t : {1.5, -0.75, 0.0}) {
        const double P[3] = {1 + 0.5 * t * t, 1 + t, 0};
        // A value no case expects, so a function that reports success without writing its result
        // is noticed.
        double found = 99;
        ASSERT_EQ(parabolaParamOfPoint(O, U, V, P, 0.5, &found), 1) << t;
        EXPECT_NEAR(found, t, 1e-12);
    }
    Holder between(makeParabolicArcBetweenPoints(O, U, V, S, E, 0.5));
    ASSERT_TRUE(between);
    double Q[3];
    // Only the parabola's equation is checked here, so the test does not depend on how the rebuilt
    // arc is parametrised.
    pointAt(*between, 0.5, Q);
    EXPECT_NEAR(Q[0] - 1, 0.5 * (Q[1] - 1) * (Q[1] - 1), 1e-12);
}

TEST(ConicsTest, HyperbolicArcs)
{
    // H(t) = C + 2 cosh t U + sinh t V: (x / 2)^2 - y^2 = 1 about C.
    const double C[3] = {0, 0, 1}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    Holder arc(makeHyperbolicArcByParams(C, U, V, 2.0, 1.0, -0.5, 0.8));
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->form, kFormHyperbolicArc);
    // Shoulder ratio 0.5493045707778922 (numpy): weight m / (1 - m).
    EXPECT_NEAR(weightOf(*arc, 1), 0.5493045707778922 / (1 - 0.5493045707778922), 1e-12);
    expectOnConic(*arc, [](const double* P) { return std::fabs(P[0] * P[0] / 4 - P[1] * P[1] - 1) + std::fabs(P[2] - 1); },
                  4.0);

    // 1.9 lies beyond the arc's end 0.8: the search works from the axes and covers the branch, not
    // just a given arc.
    for (double t : {0.7, -0.3, 1.9}) {
        const double P[3] = {2 * std::cosh(t), std::sinh(t), 1};
        double found = 99;
        ASSERT_EQ(hyperbolaParamOfPoint(C, U, V, P, 2.0, 1.0, &found), 1) << t;
        EXPECT_NEAR(found, t, 1e-12);
    }
    double tm = 0;
    const double P0[3] = {2 * std::cosh(-0.5), std::sinh(-0.5), 1}, P1[3] = {2 * std::cosh(0.8), std::sinh(0.8), 1};
    ASSERT_EQ(hyperbolaShoulderParam(U, V, P0, P1, 2.0, 1.0, &tm), 1);
    // The tangent parallel to the chord touches at the mean of the end parameters, (-0.5 + 0.8) /
    // 2 = 0.15.
    EXPECT_NEAR(tm, 0.15000000000000013, 1e-14);
    // A chord along the axis has no shoulder.
    const double Q0[3] = {2, 0, 1}, Q1[3] = {4, 0, 1};
    EXPECT_EQ(hyperbolaShoulderParam(U, V, Q0, Q1, 2.0, 1.0, &tm), 8);

    // Far along both asymptotes the shoulder ratio is 0.9867 (numpy), beyond 0.96: a straight segment.
    Holder flat(makeHyperbolicArcByParams(C, U, V, 2.0, 1.0, -5.0, 5.0));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->form, kFormLine);
}

TEST(ConicsTest, ClassifyConic)
{
    // The six numbers are the factors of x^2, xy, y^2, x, y and 1. The factor of xy is taken
    // whole, not halved. x^2 + y^2 + 1 = 0 has no real point and therefore counts as degenerate,
    // while x^2 - y^2 = 0 splits into two lines.
    struct Case {
        double k[6];
        int code;
    };
    const std::vector<Case> cases = {
        {{1, 0, 1, 0, 0, -1}, kConicEllipse},   {{1, 0, 0, 0, -1, 0}, kConicParabola},
        {{1, 0, -1, 0, 0, -1}, kConicHyperbola}, {{1, 0, -1, 0, 0, 0}, kConicLinePair},
        {{1, 0, 1, 0, 0, 1}, kConicDegenerate}, {{0, 0, 0, 0, 0, 0}, kConicDegenerate},
        {{0, 2, 0, 0, 0, -1}, kConicHyperbola}, // x y = 1/2
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyConic(c.k[0], c.k[1], c.k[2], c.k[3], c.k[4], c.k[5]), c.code);
}

// ---- recognition ----------------------------------------------------------------------------

TEST(ConicsTest, MatchCircleOnHandBuiltAndConstructedArcs)
{
    SpTtolerances tol;
    tol.pushAccuracy(1e-5);
    Holder circle = squareCircle(3.0, 1.0, 2.0, 0.5);
    double centre[3], radius = 0;
    ASSERT_TRUE(matchCircle(*circle, kWholeCurve, centre, &radius, tol, 16));
    EXPECT_NEAR(centre[0], 1.0, 1e-12);
    EXPECT_NEAR(centre[1], 2.0, 1e-12);
    EXPECT_NEAR(centre[2], 0.5, 1e-12);
    EXPECT_NEAR(radius, 3.0, 1e-12);
    // A parameter in place of kWholeCurve tests a single span, here the third quarter from 0.5 to
    // 0.75.
    ASSERT_TRUE(matchCircle(*circle, 0.6, centre, &radius, tol, 4));
    EXPECT_NEAR(radius, 3.0, 1e-12);

    // The normal is along x, so the arc lies in the yz plane; recognition must not rely on circles
    // parallel to the xy plane.
    const double C[3] = {0, 0, 0}, P0[3] = {0, 0, 7}, x[3] = {1, 0, 0};
    Holder arc(makeCircularArc(C, P0, x, 2.0));
    ASSERT_TRUE(matchCircle(*arc, kWholeCurve, centre, &radius, tol, 4));
    EXPECT_NEAR(radius, 7.0, 1e-12);

    Holder ellipse = squareCircle(3.0, 0, 0, 0, 0.5);
    EXPECT_FALSE(matchCircle(*ellipse, kWholeCurve, centre, &radius, tol, 16));
    // Has the control polygon of a quarter circle but no weights, so it is a parabola: its middle
    // (0.75, 0.75) is about 1.06 from the origin instead of 1.
    Holder poly(makeCurve(2, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, 1, 0, 0, 1, 0}, false, false));
    EXPECT_FALSE(matchCircle(*poly, kWholeCurve, centre, &radius, tol, 4));
}

TEST(ConicsTest, EllipseOfSpan)
{
    Holder circle = squareCircle(2.0, 1.0, 1.0, 0.0);
    double centre[3], axis[3], a = 0, b = 0;
    // For a circle any direction can serve as major axis, so the axis is left unchecked here.
    ASSERT_TRUE(ellipseOfSpan(*circle, 0.1, centre, axis, &a, &b));
    EXPECT_NEAR(centre[0], 1.0, 1e-12);
    EXPECT_NEAR(centre[1], 1.0, 1e-12);
    EXPECT_NEAR(a, 2.0, 1e-12);
    EXPECT_NEAR(b, 2.0, 1e-12);

    // The circle squeezed to half height in y: semi-axes 4 and 2, major along x.
    Holder ellipse = squareCircle(4.0, 0.0, 3.0, 1.0, 0.5);
    // One parameter in each of the four spans; every quarter alone must lead back to the same
    // ellipse.
    for (double t : {0.1, 0.3, 0.6, 0.9}) {
        ASSERT_TRUE(ellipseOfSpan(*ellipse, t, centre, axis, &a, &b)) << t;
        EXPECT_NEAR(centre[1], 3.0, 1e-12);
        EXPECT_NEAR(centre[2], 1.0, 1e-12);
        EXPECT_NEAR(a, 4.0, 1e-12);
        EXPECT_NEAR(b, 2.0, 1e-12);
        // The major axis may point either way along x, so only its size is compared.
        EXPECT_NEAR(std::fabs(axis[0]), 1.0, 1e-12);
    }

    // Weight 1 in the middle: a parabola.
    Holder parabola(makeCurve(2, {0, 0, 0, 1, 1, 1}, homogeneous({0, 0, 0, 1, 1, 0, 2, 0, 0}, {1, 1, 1}), true,
                              false));
    EXPECT_FALSE(ellipseOfSpan(*parabola, 0.5, centre, axis, &a, &b));
    // Spans joined with a single knot are not separate conics.
    Holder joined(makeCurve(2, {0, 0, 0, 0.5, 1, 1, 1},
                            homogeneous({1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0}, {1, 0.7, 0.7, 1}), true, false));
    EXPECT_FALSE(ellipseOfSpan(*joined, 0.25, centre, axis, &a, &b));
}

TEST(ConicsTest, MeanConicRadius)
{
    SpTtolerances tol;
    Holder circle = squareCircle(2.5, 1.0, 1.0, 0.0);
    double radius = 0;
    ASSERT_TRUE(meanConicRadius(*circle, &radius, tol));
    EXPECT_NEAR(radius, 2.5, 1e-12);
    // A hyperbolic middle weight is refused.
    Holder hyper(makeCurve(2, {0, 0, 0, 1, 1, 1}, homogeneous({0, 0, 0, 1, 1, 0, 2, 0, 0}, {1, 1.2, 1}), true,
                           false));
    EXPECT_FALSE(meanConicRadius(*hyper, &radius, tol));
}

TEST(ConicsTest, IsoCurveCirclesOfACylinder)
{
    // Radius 2 about z: u the quarter-circle angle parameter (the square polygon), v the height 0..5.
    const double w = kHalfRoot2;
    const double ring[9][3] = {{2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {-2, 2, 0}, {-2, 0, 0},
                               {-2, -2, 0}, {0, -2, 0}, {2, -2, 0}, {2, 0, 0}};
    const double weights[9] = {1, w, 1, w, 1, w, 1, w, 1};
    // Last control point indices and degrees in u and v. A direction has n + p + 2 knots, which
    // gives 12 for u and 4 for v.
    const int n[2] = {8, 1}, p[2] = {2, 1};
    double* block = new double[SpTgeomBSPLsrf::blockSize(8, 1, 2, 1, 4)];
    const double uk[12] = {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1}, vk[4] = {0, 0, 5, 5};
    std::copy(uk, uk + 12, block);
    std::copy(vk, vk + 4, block + 12);
    // The block holds the 12 u knots, then the 4 v knots, then the net, so the net starts at 16.
    double* net = block + 16;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 9; ++i) {
            // u runs fastest: point (i, j) begins at 4 * (i + 9 * j). Coordinates are stored
            // multiplied by the weight, the height included.
            double* q = net + 4 * (i + 9 * j);
            q[0] = ring[i][0] * weights[i];
            q[1] = ring[i][1] * weights[i];
            q[2] = 5.0 * j * weights[i];
            q[3] = weights[i];
        }
    SpTrefHOLDER<SpTgeomBSPLsrf> s(new SpTgeomBSPLsrf(n, p, 0, block, 1, 0, kSrfRevolution));
    SpTtolerances tol;
    tol.pushAccuracy(1e-5);
    const double uv[2] = {0.3, 1.5};
    // Two sets of results, one for each iso-curve through uv. The first set belongs to the circle
    // at constant v, whose centre lies at the height 1.5 given in uv.
    double centres[6], radii[2], tangents[6] = {}, normals[6] = {};
    isoCurveCirclesAt(*s, uv, centres, radii, tangents, normals, tol);
    EXPECT_NEAR(radii[0], 2.0, 1e-12);
    EXPECT_NEAR(centres[0], 0.0, 1e-12);
    EXPECT_NEAR(centres[1], 0.0, 1e-12);
    EXPECT_NEAR(centres[2], 1.5, 1e-12);
    EXPECT_NEAR(std::fabs(normals[2]), 1.0, 1e-12);
    EXPECT_NEAR(std::hypot(tangents[0], tangents[1]), 1.0, 1e-12);
    // The other iso-curve is a straight line along the cylinder; with no circle to report, its
    // radius is set to -1.
    EXPECT_EQ(radii[1], -1.0);
}

} // namespace
