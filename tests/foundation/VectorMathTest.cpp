// Vector, line and plane primitives: the documented cases, and skew configurations checked
// against values computed independently with numpy (least squares / linear solves).
#include "foundation/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// The tolerance is absolute, so it suits the values of ordinary size used here. EXPECT_NEAR lets
// the loop go on, so each wrong component is reported, but at this helper's line and not at the
// caller's.
void expectNear3(const double* got, const double* want, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

} // namespace

TEST(VectorMath, NormalizeRefusesOnlyUnderflowingLengths)
{
    double out[3] = {7, 7, 7};
    // The squared length 1e-340 lies below the smallest double and becomes 0, so the vector is
    // refused with 8 although its component is not zero.
    const double tiny[3] = {1e-170, 0, 0};
    EXPECT_EQ(normalizeVector(out, tiny, 3), 8);
    // The sevens are sentinels: a refused call must leave the output as it was.
    EXPECT_EQ(out[0], 7.0);
    // Here the square is 1e-300, still an ordinary double, so the call succeeds with 1. Together
    // with 1e-170 this brackets the limit.
    const double small[3] = {1e-150, 0, 0};
    EXPECT_EQ(normalizeVector(out, small, 3), 1);
    EXPECT_EQ(out[0], 1.0);
    double length = -1;
    const double zero[3] = {0, 0, 0};
    // The length is written even on refusal: it goes from -1 to 0, while the return value is still
    // 8.
    EXPECT_EQ(normalizeVectorLength(out, zero, &length, 3), 8);
    EXPECT_EQ(length, 0.0);
    double v[3] = {3, 0, 4};
    EXPECT_EQ(normalizeVectorLength(v, v, &length, 3), 1); // in place, out first
    EXPECT_EQ(length, 5.0);
    const double want[3] = {0.6, 0, 0.8};
    expectNear3(v, want);
}

TEST(VectorMath, ElementaryOperations)
{
    const double P[3] = {1, 2, 3}, Q[3] = {4, 6, 3}, R[3] = {0, 1, 0};
    // Q - P is (3, 4, 0), giving 9 + 16 = 25. The dot product 4 + 12 + 9 is also 25, by
    // coincidence of the chosen points.
    EXPECT_EQ(distanceSquared(P, Q, 3), 25.0);
    EXPECT_EQ(dotProduct(P, Q, 3), 25.0);
    double out[3];
    // Component by component: 2 - 4 + 0 = -2, 4 - 6 + 3 = 1, 6 - 3 + 0 = 3.
    linearCombine3(out, 2, P, -1, Q, 3, R, 3);
    const double want[3] = {-2, 1, 3};
    expectNear3(out, want);
    EXPECT_FALSE(isWithinDistance(P, Q, 5.0, 3)); // exactly d apart is not within d
    EXPECT_TRUE(isWithinDistance(P, Q, 5.0000001, 3));
    double z = 9;
    EXPECT_EQ(zeroScalar(&z), &z);
    EXPECT_EQ(z, 0.0);
}

TEST(VectorMath, PerpendicularUnitVectorFollowsTheFixedRule)
{
    // Each input has a whole circle of unit perpendiculars. The table pins one of them, sign
    // included, so another choice that is equally perpendicular fails here.
    struct Case {
        double v[3], want[3];
    } cases[] = {
        {{0, 0, 1}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        double out[3];
        EXPECT_EQ(perpendicularUnitVector(c.v, out), 1);
        expectNear3(out, c.want);
    }
    const double zero[3] = {0, 0, 0};
    double out[3];
    EXPECT_EQ(perpendicularUnitVector(zero, out), 8);
}

TEST(VectorMath, FramesAreRightHandedAndOrthonormal)
{
    // The first two vectors are normalized in place, so neither can be const. s is already
    // perpendicular to a, so only its length changes, and t is a x s: (0, 0, 1) x (1, 1, 0) = (-1,
    // 1, 0) before scaling.
    double a[3] = {0, 0, 2}, s[3] = {1, 1, 0}, t[3];
    EXPECT_EQ(completeOrthonormalFrame(a, s, t), 1);
    const double wa[3] = {0, 0, 1}, ws[3] = {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0},
                 wt[3] = {-1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0};
    expectNear3(a, wa);
    expectNear3(s, ws);
    expectNear3(t, wt);
    // Here the first and third axes are given and the middle one is derived as c x x, which is z x
    // x = y. The opposite order would give -y and a left-handed frame.
    double b[3], c[3] = {0, 0, 3}, x[3] = {2, 0, 0};
    EXPECT_EQ(completeFrameFromThird(x, b, c), 1);
    const double wb[3] = {0, 1, 0}, wc[3] = {0, 0, 1};
    expectNear3(b, wb);
    expectNear3(c, wc);
    // With both inputs along x nothing is left of the second once its part along the first is
    // removed, so no frame exists and the result is 8.
    double parallel[3] = {1, 0, 0}, same[3] = {2, 0, 0}, out[3];
    EXPECT_EQ(completeOrthonormalFrame(parallel, same, out), 8);
}

TEST(VectorMath, PerpendicularComponentAndSegmentParameter)
{
    const double a[3] = {0, 0, 2}, v[3] = {1, 2, 3};
    double out[3];
    // The result stays scaled by |a|^2, which avoids a division. With |a|^2 = 4 and a . v = 6 it
    // is (4, 8, 12) - (0, 0, 12), four times the true component (1, 2, 0).
    perpendicularComponent(a, v, out); // v |a|^2 - a (a . v)
    const double want[3] = {4, 8, 0};
    expectNear3(out, want);
    const double chord[2] = {4, 0}, w[2] = {-1, 5};
    double t;
    // The caller passes the squared chord length, 16. The parameter is w . chord / 16 = -4 / 16, a
    // fraction of the chord, and -1 says it lies before the start. The offset of 5 across the
    // chord plays no part.
    EXPECT_EQ(classifySegmentParam(chord, w, 16, 0.1, &t, 2), -1);
    EXPECT_DOUBLE_EQ(t, -0.25);
}

TEST(VectorMath, Angles)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, zero[3] = {0, 0, 0}, two[3] = {2, 0, 0}, back[3] = {-3, 0, 0};
    EXPECT_NEAR(angleBetweenVectors(x, y), kPi / 2, 1e-15);
    // A zero vector has no direction, and the answer is then a right angle instead of an error or
    // NaN.
    EXPECT_NEAR(angleBetweenDirections(two, zero), kPi / 2, 1e-15);
    EXPECT_NEAR(angleBetweenDirections(x, back), kPi, 1e-15);
    const double v[3] = {0, -1, 0};
    // v points along -y, where atan2 gives -pi / 2. The result is that angle raised by a full
    // turn.
    EXPECT_NEAR(angleInPlane(x, y, v), 1.5 * kPi, 1e-15);
    const double a[3] = {1, 1, 0};
    EXPECT_NEAR(sineOfAngle(x, a, false), std::sqrt(0.5), 1e-15);
    // With the flag true the lengths are not divided out: (2, 0, 0) x (1, 1, 0) = (0, 0, 2), so
    // the value is 2.0, which no sine can be.
    EXPECT_NEAR(sineOfAngle(two, a, true), 2.0, 1e-15);
    EXPECT_EQ(sineOfAngle(zero, a, false), 0.0);
    // numpy: w = (Q - O) minus its axis part; atan2(w . (a x x), w . x) mod 2 pi
    const double O[3] = {1, 1, 1}, axis[3] = {0, 0.6, 0.8}, Q[3] = {0, 3, 0};
    EXPECT_NEAR(angleAroundAxis(O, axis, x, Q), 1.9974238199217726, 1e-14);
    // The first argument is the reference and the second the angle that is shifted by whole turns.
    // 3 pi goes to pi, which is as near to 0 as -pi is. In the next check 0 goes to 4 pi = 12.57,
    // nearer to 10 than 2 pi = 6.28.
    EXPECT_NEAR(unwrapAngleNear(0, 3 * kPi), kPi, 1e-12);
    EXPECT_NEAR(unwrapAngleNear(10, 0), 4 * kPi, 1e-12);
    EXPECT_TRUE(std::isfinite(unwrapAngleNear(1e300, 0))); // no endless loop on absurd input
    double start;
    const double C[3] = {0, 0, 0}, S[3] = {0, 1, 0}, E[3] = {1, 0, 0};
    // S lies at 90 degrees and E at 0. Counter-clockwise the sweep from S to E is 270 degrees;
    // with the flag false it is the clockwise quarter, returned as a negative angle.
    EXPECT_NEAR(sweepAngleInPlane(x, y, C, S, E, true, &start), 1.5 * kPi, 1e-15);
    EXPECT_NEAR(start, kPi / 2, 1e-15);
    EXPECT_NEAR(sweepAngleInPlane(x, y, C, S, E, false, &start), -kPi / 2, 1e-15);
}

TEST(VectorMath, AngleOnArc)
{
    // Start and end bound two arcs, and the middle angle selects which one is meant. In the
    // wrapping rows the end 0.5 counts as 6.78 and the angle 0.1 as 6.38, which falls between 5.5
    // and 6.78, while 3.0 falls outside.
    struct Case {
        double start, middle, end, angle;
        bool want;
    } cases[] = {
        {0, kPi / 2, kPi, kPi, false},          // end excluded
        {0, kPi / 2, kPi, 0, false},            // start excluded
        {0, kPi / 2, kPi, 1.0, true},
        {0, 1.5 * kPi, kPi, 1.5 * kPi, true},   // the arc through 3 pi / 2 runs the other way
        {0, 1.5 * kPi, kPi, 1.0, false},
        {-kPi / 2, 0, kPi / 2, 0.2, true},      // negative angles raised by a turn
        {5.5, 6.0, 0.5, 0.1, true},             // wrapping past 0
        {5.5, 6.0, 0.5, 3.0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAngleOnArc(c.start, c.middle, c.end, c.angle), c.want)
            << c.start << " " << c.middle << " " << c.end << " " << c.angle;
}

TEST(VectorMath, ProjectionsOntoLines)
{
    const double O[3] = {1, 1, 0}, zero[3] = {0, 0, 0}, Q[3] = {3, 5, 4};
    double dist = -1, t = -1, foot[3] = {9, 9, 9};
    // A zero direction is refused, and t keeps its sentinel -1.
    EXPECT_EQ(projectPointOnLine(O, zero, Q, &dist, &t, foot), 8);
    EXPECT_EQ(t, -1.0);
    // The square of 1e-200 underflows to 0, yet this direction is accepted, whereas
    // normalizeVector refuses 1e-170. A test on the plain squared length would break this case.
    const double tinyDir[3] = {0, 0, 1e-200};
    EXPECT_EQ(projectPointOnLine(O, tinyDir, Q, &dist, &t, foot), 1);
    const double d[3] = {0, 2, 0};
    // Q - O is (2, 4, 4), so t = 8 / 4 = 2, counted in multiples of d and not as a length. What
    // remains across the line is (2, 0, 4), of length sqrt(20).
    EXPECT_EQ(projectPointOnLine(O, d, Q, &dist, &t, foot), 1);
    EXPECT_DOUBLE_EQ(t, 2.0);
    EXPECT_DOUBLE_EQ(dist, std::sqrt(20.0));
    const double wantFoot[3] = {1, 5, 0};
    expectNear3(foot, wantFoot);
    projectPointOnLineParam(Q, d, O, &t, foot); // point, direction, line point
    EXPECT_DOUBLE_EQ(t, 2.0);
    expectNear3(foot, wantFoot);
    const double unit[3] = {0, 1, 0};
    // This variant takes a unit direction: 36 for |Q - O|^2 less 4^2 along the line leaves 20.
    EXPECT_DOUBLE_EQ(distanceSquaredToLine(O, unit, Q), 20.0);
    const double O2[2] = {0, 0}, d2[2] = {1, 1}, Q2[2] = {2, 0};
    double foot2[2];
    // Unlike the 3D function, this one returns the distance and not a status code, so its result
    // must not be compared with 1 or 8.
    EXPECT_DOUBLE_EQ(projectPointOnLine2d(O2, d2, Q2, &dist, &t, foot2), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(t, 1.0);
}

TEST(VectorMath, ProjectionsOntoPlanes)
{
    // The four numbers are the coefficients of 2z - 4 = 0, the plane z = 2. The normal has length
    // 2, so the projection has to divide by its square.
    const double plane[4] = {0, 0, 2, -4}, P[3] = {1, 2, 7};
    double t, foot[3];
    projectPointOnPlaneEquation(plane, P, &t, foot);
    const double want[3] = {1, 2, 2};
    expectNear3(foot, want);
    const double Pp[3] = {0, 0, 1}, n[3] = {0, 0, 5}, Q[3] = {1, 2, 3};
    double X[3];
    // The plane is z = 1, so z = 3 goes to 2 * 1 - 3 = -1. The normal of length 5 must not affect
    // the result.
    mirrorPointInPlane(Pp, n, Q, X);
    const double mirrored[3] = {1, 2, -1};
    expectNear3(X, mirrored);
    // numpy: P - (P . N) / |N|^2 N with N = d1 x d2
    const double P2[3] = {1, 2, 5}, d1[3] = {1, 0, 1}, dd2[3] = {0, 1, 1};
    // The plane passes through the origin and is spanned by the two vectors. N = (-1, -1, 1), P .
    // N = 2 and |N|^2 = 3, so two thirds of N is subtracted.
    EXPECT_EQ(projectPointOnPlaneOfVectors(P2, d1, dd2, foot), 1);
    const double wantVec[3] = {5.0 / 3, 8.0 / 3, 13.0 / 3};
    expectNear3(foot, wantVec);
    EXPECT_EQ(projectPointOnPlaneOfVectors(P2, d1, d1, foot), 8);
}

TEST(VectorMath, SegmentClassification)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {10, 0, 0};
    // The codes run along the segment: -5 before the start, 0 near it, -4 between the ends, 1 near
    // the far end, -3 past it. The parameter s is a length from P0, and the offset of 3 in y does
    // not influence the class.
    struct Case {
        double x;
        int want;
    } cases[] = {{-1, -5}, {0.05, 0}, {5, -4}, {9.95, 1}, {11, -3}};
    for (const auto& c : cases) {
        const double Q[3] = {c.x, 3, 0};
        double s;
        EXPECT_EQ(classifyPointAlongSegment(P0, P1, Q, &s, 0.1, 3), c.want) << c.x;
        EXPECT_DOUBLE_EQ(s, c.x);
    }
    const double shortEnd[3] = {0.1, 0, 0}, Q[3] = {0, 1, 0};
    double s;
    EXPECT_EQ(classifyPointAlongSegment(P0, shortEnd, Q, &s, 0.1, 3), 0); // near-start test first
    // A segment of zero length has a code of its own, -1, distinct from those in the table.
    EXPECT_EQ(classifyPointAlongSegment(P0, P0, Q, &s, 0.1, 3), -1);

    double t, lenSq, chord[3];
    const double before[3] = {-2, 1, 0}, inside[3] = {2.5, 1, 0};
    EXPECT_EQ(projectOntoSegment(P0, P1, before, 0.1, &t, &lenSq, chord, 3), -1);
    EXPECT_EQ(projectOntoSegment(P0, P1, inside, 0.1, &t, &lenSq, chord, 3), 0);
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_DOUBLE_EQ(lenSq, 100.0);
    // The tolerance applies to the fraction t, not to a length: the point is 0.5 past the end, but
    // t = 1.05 exceeds 1 by only 0.05. The point at x = -2 has t = -0.2 and is outside.
    const double slightlyPast[3] = {10.5, 0, 0};
    EXPECT_EQ(projectOntoSegment(P0, P1, slightlyPast, 0.1, &t, &lenSq, chord, 3), 0);
    EXPECT_EQ(t, 1.0); // clamped

    double dist, foot[3];
    EXPECT_EQ(closestPointOnSegment(P0, P1, inside, 0.0, &dist, &t, foot), 1);
    EXPECT_DOUBLE_EQ(t, 2.5); // a length along the segment
    const double beyond[3] = {14, 3, 0};
    EXPECT_EQ(closestPointOnSegment(P0, P1, beyond, 0.0, &dist, &t, foot), -1);
    // Off the end t is the end's marker 1.0 and not the length 10, so the return code must be read
    // before t is interpreted. The distance runs from (14, 3) to (10, 0), hence 5.
    EXPECT_EQ(t, 1.0);
    EXPECT_DOUBLE_EQ(dist, 5.0);
    const double middle[3] = {5, 0, 1};
    EXPECT_EQ(closestPointOnSegment(P0, P0, middle, 0.0, &dist, &t, foot), -2);
}

TEST(VectorMath, ClosestApproachOfSkewLinesMatchesNumpy)
{
    // numpy: least-squares solve of [d1 -d2][t1 t2] = P2 - P1
    const double P1[3] = {1, 2, 3}, d1[3] = {1, -1, 0.5}, P2[3] = {-2, 0.5, 1}, d2[3] = {0.3, 2, -1};
    double mid[3], t1, t2, dist;
    EXPECT_EQ(closestApproachOfLines(P1, d1, P2, d2, false, mid, &t1, &t2, &dist), 1);
    EXPECT_NEAR(t1, -2.5565217391304356, 1e-12);
    EXPECT_NEAR(t2, 1.478260869565218, 1e-12);
    const double wantMid[3] = {-1.5565217391304351, 4.006521739130435, 0.6217391304347821};
    expectNear3(mid, wantMid);
    EXPECT_NEAR(dist, 2.4596747752497685, 1e-12);
    double w[3] = {P1[0] - P2[0], P1[1] - P2[1], P1[2] - P2[2]}, tt, s;
    EXPECT_EQ(lineClosestParameters(d1, d2, w, false, &tt, &s), 1);
    EXPECT_NEAR(tt, t1, 1e-12);
    EXPECT_NEAR(s, -t2, 1e-12); // closest points P1 + t1 d1 and P2 - s d2
}

TEST(VectorMath, ParallelLinesFallBackToTheFoot)
{
    const double P1[3] = {0, 0, 0}, d[3] = {1, 0, 0}, P2[3] = {3, 2, 0};
    double mid[3], t1, t2 = 42, dist;
    // With no unique pair of closest points, mid becomes the foot of P2 on the first line and not
    // the halfway point (3, 1, 0). t1 and dist are still written, but t2 keeps its sentinel 42.
    EXPECT_EQ(closestApproachOfLines(P1, d, P2, d, true, mid, &t1, &t2, &dist), 8);
    const double foot[3] = {3, 0, 0};
    expectNear3(mid, foot);
    EXPECT_EQ(t1, 3.0);
    EXPECT_EQ(t2, 42.0);
    EXPECT_EQ(dist, 2.0);
}

TEST(VectorMath, UnitLinesAnd2dLines)
{
    const double P1[3] = {0, 0, 0}, d1[3] = {1, 0, 0}, d2[3] = {0, 1, 0}, P2[3] = {2, 3, 4};
    double t1, t2;
    // The return value is the distance, and both directions come before the second point in the
    // argument list. The closest points are (2, 0, 0) and (2, 0, 4).
    EXPECT_DOUBLE_EQ(closestApproachOfUnitLines(P1, d1, d2, P2, &t1, &t2), 4.0);
    EXPECT_DOUBLE_EQ(t1, 2.0);
    EXPECT_DOUBLE_EQ(t2, 3.0); // closest point on the second line: P2 - t2 d2
    const double A[2] = {0, 0}, a[2] = {1, 1}, B[2] = {2, 0}, b[2] = {-1, 1};
    double mid[2];
    EXPECT_EQ(intersectLines2d(A, a, B, b, false, mid, &t1, &t2, 1e-9), 1);
    EXPECT_DOUBLE_EQ(mid[0], 1.0);
    EXPECT_DOUBLE_EQ(mid[1], 1.0);
    EXPECT_EQ(intersectLines2d(A, a, B, a, false, mid, &t1, &t2, 1e-9), 8);
}

TEST(VectorMath, LinesAndPlanesMatchNumpy)
{
    const double Pp[3] = {0.5, -1, 2}, n[3] = {1, 2, -2}, L[3] = {3, 1, -1}, d[3] = {-1, 0.5, 2};
    double t, X[3];
    // t = n . (Pp - L) / (n . d) = -12.5 / -4 = 3.125, in multiples of d.
    EXPECT_EQ(intersectLineWithPlane(Pp, n, L, d, false, &t, X), 1);
    EXPECT_NEAR(t, 3.125, 1e-14);
    const double want[3] = {-0.125, 2.5625, 5.25};
    expectNear3(X, want);
    // The constant term is -(n . Pp) = 5.5, which makes this the same plane as above, so the same
    // point is expected.
    const double plane[4] = {1, 2, -2, -(0.5 - 2 - 4)};
    EXPECT_EQ(intersectLineWithPlaneEquation(plane, L, d, false, &t, X), 1);
    expectNear3(X, want);
    // This direction is perpendicular to n and the line starts at Pp, so the line lies wholly in
    // the plane. That is refused like a parallel line, as no single point exists.
    const double inPlane[3] = {2, -1, 0};
    EXPECT_EQ(intersectLineWithPlane(Pp, n, Pp, inPlane, false, &t, X), 8);

    // numpy: solve [Na; Nb; Nc] X = [Pa . Na, Pb . Nb, Pc . Nc]
    const double Na[3] = {1, 1, 0}, Nb[3] = {0, 1, 2}, Nc[3] = {3, -1, 1};
    const double Pa[3] = {1, 0, 0}, Pb[3] = {0, 2, 1}, Pc[3] = {1, 1, 1};
    EXPECT_TRUE(intersectThreePlanes(Pa, Na, Pb, Nb, Pc, Nc, X));
    const double want3[3] = {0.5555555555555556, 0.4444444444444444, 1.7777777777777777};
    expectNear3(X, want3);
    // This is twice Na, which makes the three normals linearly dependent. These plane
    // intersections report through a bool, not through 1 and 8.
    const double Nparallel[3] = {2, 2, 0};
    EXPECT_FALSE(intersectThreePlanes(Pa, Na, Pb, Nparallel, Pc, Nc, X));

    double point[3], dir[3];
    const double z0[3] = {0, 0, 0}, zn[3] = {0, 0, 1}, x2[3] = {2, 0, 0}, xn[3] = {1, 0, 0};
    // The direction is the first normal crossed with the second, z x x = y, so swapping the planes
    // would reverse it.
    EXPECT_TRUE(intersectTwoPlanes(z0, zn, x2, xn, point, dir));
    const double wantPoint[3] = {2, 0, 0}, wantDir[3] = {0, 1, 0};
    expectNear3(point, wantPoint);
    expectNear3(dir, wantDir);
    // Both planes are z = 0 here, and coincident planes are refused too.
    EXPECT_FALSE(intersectTwoPlanes(z0, zn, x2, zn, point, dir));
}

TEST(VectorMath, SphereAndCircleTangents)
{
    const double L[3] = {-5, 0, 0}, d[3] = {1, 0, 0}, C[3] = {0, 0, 0};
    double X1[3], X2[3];
    // The point farther along d comes first: x = 2 at parameter 7, then x = -2 at parameter 3.
    EXPECT_EQ(intersectLineWithSphere(L, d, C, 2.0, 1e-9, X1, X2), 2);
    EXPECT_DOUBLE_EQ(X1[0], 2.0);
    EXPECT_DOUBLE_EQ(X2[0], -2.0);
    const double tangent[3] = {-5, 2, 0};
    EXPECT_EQ(intersectLineWithSphere(tangent, d, C, 2.0, 1e-9, X1, X2), 1);
    const double onSphere[3] = {0, 2, 0};
    expectNear3(X1, onSphere);
    const double far[3] = {-5, 3, 0};
    EXPECT_EQ(intersectLineWithSphere(far, d, C, 2.0, 1e-9, X1, X2), 0);

    const double C2[2] = {0, 0}, P[2] = {2, 0};
    double T1[2], T2[2];
    // The touching points lie at x = r^2 / distance = 1 / 2 and y = +-sqrt(1 - 0.25). The checks
    // fix only that the two y values are opposite, not which point comes first.
    EXPECT_EQ(tangentPointsToCircle2d(C2, 1.0, P, T1, T2), 1);
    EXPECT_NEAR(T1[0], 0.5, 1e-15);
    EXPECT_NEAR(std::fabs(T1[1]), std::sqrt(0.75), 1e-15);
    EXPECT_NEAR(T2[0], 0.5, 1e-15);
    EXPECT_NEAR(T1[1], -T2[1], 1e-15);
    const double inside[2] = {0.5, 0};
    EXPECT_EQ(tangentPointsToCircle2d(C2, 1.0, inside, T1, T2), 8);
}

TEST(VectorMath, SegmentsAndLines)
{
    const double P0[3] = {0, 0, 0}, P1[3] = {4, 0, 0}, L[3] = {1, -1, 2}, d[3] = {0, 1, 0};
    double t, s, dist;
    // t is a fraction of the segment, 1 / 4, while s counts multiples of d from L, here from y =
    // -1 to 0. The remaining gap is the 2 in z.
    EXPECT_EQ(closestApproachLineSegment(P0, P1, L, d, &t, &s, &dist), 0);
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_DOUBLE_EQ(s, 1.0);
    EXPECT_DOUBLE_EQ(dist, 2.0);
    const double along[3] = {1, 0, 0}, Lp[3] = {0, 3, 0};
    EXPECT_EQ(closestApproachLineSegment(P0, P1, Lp, along, &t, &s, &dist), -1); // parallel

    const double A0[3] = {0, 0, 0}, A1[3] = {2, 0, 0}, B0[3] = {1, -1, 1}, B1[3] = {1, 3, 1};
    double t1, t2, lineDist;
    EXPECT_EQ(closestApproachOfSegments(A0, A1, B0, B1, 1e-9, &t1, &t2, &dist, &lineDist), 1);
    EXPECT_DOUBLE_EQ(t1, 0.5);
    EXPECT_DOUBLE_EQ(t2, 0.25);
    EXPECT_DOUBLE_EQ(dist, 1.0);
    // Closest points of the lines outside: the end-to-segment distances decide; parameters in [0, 1].
    const double C0[3] = {5, -1, 0}, C1[3] = {5, 1, 0};
    // The infinite lines meet at (5, 0, 0), so lineDist is 0, but that is 2.5 lengths along the
    // first segment. Its end (2, 0, 0) is nearest instead, giving t1 = 1 and a distance of 3.
    EXPECT_EQ(closestApproachOfSegments(A0, A1, C0, C1, 1e-9, &t1, &t2, &dist, &lineDist), -1);
    EXPECT_DOUBLE_EQ(t1, 1.0);
    EXPECT_DOUBLE_EQ(t2, 0.5);
    EXPECT_DOUBLE_EQ(dist, 3.0);
    EXPECT_DOUBLE_EQ(lineDist, 0.0);
    const double D0[3] = {0.5, 0, 2};
    EXPECT_EQ(closestApproachOfSegments(A0, A1, D0, D0, 1e-9, &t1, &t2, &dist, &lineDist), -2);
    EXPECT_DOUBLE_EQ(t1, 0.25);
    EXPECT_DOUBLE_EQ(dist, 2.0);
    dist = -7;
    // The code is -2 whether one segment is a point or both are, so it alone does not tell the
    // caller whether dist was written.
    EXPECT_EQ(closestApproachOfSegments(A1, A1, D0, D0, 1e-9, &t1, &t2, &dist, &lineDist), -2);
    EXPECT_EQ(dist, -7.0); // both degenerate: the distance is not written
}

TEST(VectorMath, CircleThroughThreePoints)
{
    const double P0[3] = {1, 0, 0}, P1[3] = {0, 1, 0}, P2[3] = {-1, 0, 0};
    double C[3], N[3], r, a0, a1, X[3], Y[3];
    int middle;
    // Later checks read the outputs, so a refusal has to end the test here. X points from the
    // centre to P0, which puts a0 at 0, and N is oriented so that the points run
    // counter-clockwise.
    ASSERT_TRUE(circleThroughThreePoints(P0, P1, P2, C, N, &r, &middle, &a0, &a1, X, Y));
    const double origin[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    expectNear3(C, origin);
    expectNear3(N, z);
    expectNear3(X, x);
    expectNear3(Y, y);
    EXPECT_NEAR(r, 1.0, 1e-15);
    EXPECT_EQ(middle, 1);
    EXPECT_NEAR(a0, 0.0, 1e-15);
    EXPECT_NEAR(a1, kPi, 1e-15);

    // numpy: centre from the two bisector planes and the plane of the points
    const double Q0[3] = {2, 1, 0}, Q1[3] = {0, 3, 1}, Q2[3] = {-1, 0, 2};
    ASSERT_TRUE(circleThroughThreePoints(Q0, Q1, Q2, C, N, &r, &middle, &a0, &a1, X, Y));
    const double wantC[3] = {0.3333333333333333, 1.0666666666666669, 1.0333333333333334};
    const double wantN[3] = {0.5270462766947299, 0.10540925533894598, 0.8432740427115678};
    expectNear3(C, wantC);
    expectNear3(N, wantN);
    EXPECT_NEAR(r, 1.9621416870348585, 1e-12);
    EXPECT_EQ(middle, 1);
    // The end angle is raised by a full turn to about 3.754, so that the arc from the first point
    // through the middle one to the last runs upwards.
    EXPECT_NEAR(a1, -2.529037915250454 + 2 * kPi, 1e-12);

    const double collinear[3] = {2, 0, 0};
    EXPECT_FALSE(circleThroughThreePoints(P0, collinear, P2, C, N, &r, &middle, &a0, &a1, X, Y));
}

TEST(VectorMath, MatchNearestEndPoints)
{
    // Every case worked by hand through the walk (i = 1, 0; j = 0, 1) on points along x.
    struct Case {
        const char* what;
        double a0, a1, b0, b1;
        int i, j, k, l;
        double mid, mid2;
    } cases[] = {
        // A ends at 1 where B starts at 1.1: one best pair, no second.
        {"one close pair", 0, 1, 1.1, 3, 1, 0, -1, -1, 1.05, 0},
        // B runs back along A: (1, 0) and (0, 1) both coincide; l != j and k != i, so the
        // indices stay and the second pair is kept.
        {"reversed copy", 0, 1, 1, 0, 1, 0, 0, 1, 1.0, 0.0},
        // Both ends of B equally near A1, A0 far: the pairs (1, 0) and (1, 1) share i, so j
        // becomes 0 and k becomes 1.
        {"pairs share i", -10, 1, 1.5, 0.5, 1, 0, 1, 1, 1.25, 0.75},
        // Both ends of A equally near B0, B1 far: the pairs (1, 0) and (0, 0) share j, so i
        // becomes 1 and k becomes 0.
        {"pairs share j", -0.5, 0.5, 0, 100, 1, 0, 0, 0, 0.25, -0.25},
    };
    for (const Case& c : cases) {
        const double A0[3] = {c.a0, 0, 0}, A1[3] = {c.a1, 0, 0}, B0[3] = {c.b0, 0, 0}, B1[3] = {c.b1, 0, 0};
        int i, j, k, l;
        double mid[3], mid2[3] = {0, 0, 0};
        // The 1e-9 does not limit how far apart paired ends may be: gaps of 0.1 and 0.5 are still
        // matched. A second pair appears in the rows where another gap equals the smallest.
        matchNearestEndPoints(A0, A1, B0, B1, 1e-9, &i, &j, mid, &k, &l, mid2);
        EXPECT_EQ(i, c.i) << c.what;
        EXPECT_EQ(j, c.j) << c.what;
        EXPECT_EQ(k, c.k) << c.what;
        EXPECT_EQ(l, c.l) << c.what;
        EXPECT_NEAR(mid[0], c.mid, 1e-15) << c.what;
        EXPECT_EQ(mid2[0], c.mid2) << c.what;
    }
}
