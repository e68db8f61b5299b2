// Point location on a square face [0, 4] x [0, 4] with a circular hole of radius sqrt(2) about
// (2, 2): inside, outside, in the hole, on either loop; rays through loop vertices and tangent to
// the hole; pulling outside points onto the boundary. Expected values are worked by hand.
#include "LoopFixtures.h"
#include "algorithms/FacePointLocation.h"
#include "algorithms/LinePieceIntersection.h"
#include "algorithms/RayCrossings.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using qvxtest::circle2d;
using qvxtest::CurvePtr;
using qvxtest::raw;
using qvxtest::squareLoop;

namespace {

const double kRoot2 = std::sqrt(2.0);

struct SquareWithHole : ::testing::Test {
    std::vector<CurvePtr> outerCurves = squareLoop(0, 0, 4, 4);
    // Holes run clockwise.
    CurvePtr holeCurve = circle2d(2, 2, kRoot2, false);
    std::vector<SpTgeomBSPLcrv*> outerRaw = raw(outerCurves);
    SpTgeomBSPLcrv* holeRaw[1] = {holeCurve.get()};
    SpTcrvCRVintsec outer{outerRaw.data(), 4, 0};
    SpTcrvCRVintsec hole{holeRaw, 1, 0};
    SpTcrvCRVintsec* loops[2] = {&outer, &hole};
    SpTtolerances tol;

    int locate(double u, double v, int* loop = nullptr, int* curve = nullptr, double* param = nullptr)
    {
        const double P[2] = {u, v};
        int status = 0, l = -9, c = -9;
        double t = -9;
        const int r = locateInFace(loops, 2, P, &status, &l, &c, &t, tol);
        if (loop) *loop = l;
        if (curve) *curve = c;
        if (param) *param = t;
        return r;
    }
};

TEST_F(SquareWithHole, InsideOutsideAndInTheHole)
{
    struct Case {
        double u, v;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {3.9, 0.2, 1, "between the loops"},
        // The diagonal ray through (0.5, 0.5) runs through the corners (0, 0) and (4, 4): each
        // is met at the end of one edge and the start of the next, and counts once.
        {0.5, 0.5, 1, "ray through loop vertices"},
        {3.5, 3.5, 1, "ray through vertices beyond the hole"},
        // The ray y = x + 2 touches the hole at (1, 3) without entering it.
        {0.5, 2.5, 1, "ray tangent to the hole"},
        {2, 2, -1, "in the hole"},
        {2.5, 1.5, -1, "in the hole off centre"},
        {5, 1, -1, "outside the box"},
        {-0.5, 3, -1, "outside on the left"},
    };
    for (const Case& c : cases) EXPECT_EQ(locate(c.u, c.v), c.expected) << c.why;
}

TEST_F(SquareWithHole, OnEitherLoopWithCurveAndParameter)
{
    int loop = -1, curve = -1;
    double t = -1;
    // The right edge runs from (4, 0) to (4, 4) over [0, 1].
    EXPECT_EQ(locate(4, 1, &loop, &curve, &t), 0);
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(curve, 1);
    EXPECT_NEAR(t, 0.25, 1e-9);
    // The hole runs clockwise from (2 + r, 2): (3, 1) lies half-way along its first quarter.
    EXPECT_EQ(locate(3, 1, &loop, &curve, &t), 0);
    EXPECT_EQ(loop, 1);
    EXPECT_EQ(curve, 0);
    EXPECT_NEAR(t, 0.5, 1e-9);
}

TEST_F(SquareWithHole, CrossingCountsAlongARay)
{
    // A ray across the square at y = 1: two crossings, none beyond x = 4.
    const double start[2] = {-1, 1}, end[2] = {5, 1};
    SpTintsecLIST hits;
    EXPECT_EQ(rayLoopIntersections(start, end, outer, hits, tol), 1);
    SpTintsecLIST copy = hits;
    EXPECT_EQ(countRayCrossings(hits, outer, start, end, 0.0, tol), 2);
    EXPECT_EQ(countRayCrossings(copy, outer, start, end, 5.5 / 6, tol), 0);

    // Along the loop from the entry at (0, 1) the loop goes on to the right of the ray (down the
    // left edge), from the exit at (4, 1) to the left (up the right edge).
    SpTintsecLIST sorted = copy;
    std::stable_sort(sorted.items, sorted.items + sorted.count,
                     [](const auto& a, const auto& b) { return compareIntersections(a, b) < 0; });
    const double P[2] = {-1, 1}, D[2] = {1, 0};
    int last = -1;
    ASSERT_EQ(sorted.count, 2);
    for (int i = 0; i < 2; ++i) {
        const int side = nextSideChange(i, sorted, P, D, outer, &last, 1e-10);
        EXPECT_EQ(last, i);
        EXPECT_EQ(side, sorted[i].x > 2 ? kLoopLeftOfRay : kLoopRightOfRay);
    }

    // Along the bottom edge: the overlap and its end records fold into one meeting, which the
    // count passes over; the meetings around it decide.
    const double alongStart[2] = {-1, 0}, alongEnd[2] = {5, 0};
    SpTintsecLIST along;
    rayLoopIntersections(alongStart, alongEnd, outer, along, tol);
    EXPECT_EQ(countRayCrossings(along, outer, alongStart, alongEnd, 0.0, tol) % 2, 0);
}

TEST_F(SquareWithHole, PullPointIntoFace)
{
    const double centre[2] = {0.5, 1};
    // The ray reaches this far either side of the centre: across the whole face from the
    // off-centre points used here.
    const double spans[2] = {8, 8};
    const double tolerances[2] = {1e-6, 1e-6};
    int loop = -1, curve = -1;
    double t = -1;

    double P[2] = {6, 1};
    ASSERT_TRUE(pullPointIntoFace(loops, 2, centre, P, spans, tolerances, &loop, &curve, &t, tol));
    EXPECT_NEAR(P[0], 4, 1e-9);
    EXPECT_NEAR(P[1], 1, 1e-9);
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(curve, 1);

    // Inside the hole: onto the hole where the line from the centre enters it, at
    // centre + k (1.5, 1) with 3.25 (k - 1)^2 = 2.
    double Q[2] = {2, 2};
    ASSERT_TRUE(pullPointIntoFace(loops, 2, centre, Q, spans, tolerances, &loop, &curve, &t, tol));
    const double k = 1 - std::sqrt(2 / 3.25);
    EXPECT_NEAR(Q[0], 0.5 + 1.5 * k, 1e-9);
    EXPECT_NEAR(Q[1], 1 + k, 1e-9);
    EXPECT_EQ(loop, 1);

    // Left of the face, seen from a centre on its right.
    const double right[2] = {3.5, 3};
    double R[2] = {-1, 3};
    ASSERT_TRUE(pullPointIntoFace(loops, 2, right, R, spans, tolerances, &loop, &curve, &t, tol));
    EXPECT_NEAR(R[0], 0, 1e-9);
    EXPECT_NEAR(R[1], 3, 1e-9);

    double inside[2] = {0.5, 3.5};
    EXPECT_FALSE(pullPointIntoFace(loops, 2, centre, inside, spans, tolerances, &loop, &curve, &t, tol));
    EXPECT_EQ(inside[0], 0.5);
    EXPECT_EQ(inside[1], 3.5);
}

} // namespace
