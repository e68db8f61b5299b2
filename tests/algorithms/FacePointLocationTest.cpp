// Point location on a square face [0, 4] x [0, 4] with a circular hole of radius sqrt(2) about
// (2, 2): inside, outside, in the hole, on either loop; rays through loop vertices and tangent to
// the hole; pulling outside points onto the boundary. Expected values are worked by hand. Then
// polygons whose vertices the diagonal ray grazes, against an exact even-odd count along a
// horizontal ray.
#include "LoopFixtures.h"
#include "algorithms/FacePointLocation.h"
#include "algorithms/LinePieceIntersection.h"
#include "algorithms/RayCrossings.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using qvxtest::circle2d;
using qvxtest::quadraticEdge;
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

// A polygon of straight quadratic edges through its vertices (x, y pairs), in their order.
struct PolygonLoop {
    std::vector<CurvePtr> curves;
    std::vector<SpTgeomBSPLcrv*> rawCurves;
    std::unique_ptr<SpTcrvCRVintsec> set;
    explicit PolygonLoop(const std::vector<double>& xy)
    {
        const size_t n = xy.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            curves.push_back(quadraticEdge(xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]));
        }
        rawCurves = raw(curves);
        set = std::make_unique<SpTcrvCRVintsec>(rawCurves.data(), static_cast<int>(n), 0);
    }
    int locate(double u, double v, SpTtolerances& tol)
    {
        const double P[2] = {u, v};
        int status = 0, curve = -1;
        double t = 0;
        return locateInLoop(*set, P, &status, &curve, &t, tol);
    }
};

// f(a, b) for each edge of the polygon, the last closing it.
template <class F> void forEachEdge(const std::vector<double>& xy, F f)
{
    const size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i) f(&xy[2 * i], &xy[2 * ((i + 1) % n)]);
}

// Even-odd by the edges that straddle the horizontal line through P (one end strictly above it,
// the other not) left of P; exact for coordinates on a coarse binary grid.
int evenOddInside(const std::vector<double>& xy, double u, double v)
{
    bool inside = false;
    forEachEdge(xy, [&](const double* a, const double* b) {
        if ((a[1] > v) == (b[1] > v)) return;
        // Sign of the crossing's x minus u, times b.y - a.y.
        const double side = (a[0] - u) * (b[1] - a[1]) - (a[1] - v) * (b[0] - a[0]);
        if ((b[1] > a[1]) ? side < 0 : side > 0) inside = !inside;
    });
    return inside ? 1 : -1;
}

double distanceToPolygon(const std::vector<double>& xy, double u, double v)
{
    double best = DBL_MAX;
    forEachEdge(xy, [&](const double* a, const double* b) {
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double t = std::clamp(((u - a[0]) * dx + (v - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(a[0] + t * dx - u, a[1] + t * dy - v));
    });
    return best;
}

TEST(PointInLoop, DiagonalRayGrazingAVertex)
{
    // Counter-clockwise; the ray y = x + 1 through (1, 2) touches the vertex (3, 4) from below
    // and crosses the loop at (0, 1) and (1.6, 2.6) only.
    const std::vector<double> hexagon = {0, 0, 4, 0, 4, 2, 3, 4, 2, 2.5, 0, 3};
    PolygonLoop loop(hexagon);
    SpTtolerances tol;
    struct Case {
        double u, v;
        int expected;
    };
    const Case cases[] = {
        {1, 2, 1},     {0.5, 1.5, 1}, // on the ray that touches (3, 4)
        {1, 2.1, 1},   {2, 1, 1},     // rays that meet no vertex
        {2.5, 3.5, -1},               // above the notch, on the ray y = x + 1 beyond the touch
        {3.6, 3.5, -1},               // outside, right of the vertex
        {2, 3.0, -1},                 // in the notch between (3, 4) and (0, 3)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evenOddInside(hexagon, c.u, c.v), c.expected) << c.u << " " << c.v;
        EXPECT_EQ(loop.locate(c.u, c.v, tol), c.expected) << c.u << " " << c.v;
    }
    // Clockwise, the same answers.
    std::vector<double> reversed;
    for (size_t i = hexagon.size(); i >= 2; i -= 2) reversed.insert(reversed.end(), {hexagon[i - 2], hexagon[i - 1]});
    PolygonLoop backwards(reversed);
    for (const Case& c : cases) EXPECT_EQ(backwards.locate(c.u, c.v, tol), c.expected) << c.u << " " << c.v;
}

// Star-shaped polygons with vertices on the 1/8 grid, both ways round, and points on the 1/8
// grid: the diagonal rays through the points run through vertices all the time.
TEST(PointInLoop, GridPolygonsAgainstEvenOdd)
{
    uint64_t state = 62;
    auto draw = [&state](double a, double b) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return a + (b - a) * static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    auto segmentsCross = [](const double* a, const double* b, const double* c, const double* d) {
        auto orient = [](const double* p, const double* q, const double* r) {
            const double o = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
            return (o > 0) - (o < 0);
        };
        return orient(a, b, c) * orient(a, b, d) <= 0 && orient(c, d, a) * orient(c, d, b) <= 0;
    };
    int polygons = 0;
    while (polygons < 50) {
        const int m = 5 + static_cast<int>(draw(0, 8));
        std::vector<double> xy;
        for (int k = 0; k < m; ++k) {
            const double angle = 2 * M_PI * (k + draw(0, 0.6)) / m, r = draw(1, 3);
            xy.push_back(std::round(8 * (4 + r * std::cos(angle))) / 8);
            xy.push_back(std::round(8 * (4 + r * std::sin(angle))) / 8);
        }
        // Snapping may fold the outline: only simple polygons (no two edges but neighbours meet).
        bool simple = true;
        for (int i = 0; i < m && simple; ++i)
            for (int j = i + 1; j < m && simple; ++j) {
                const bool neighbours = j == i + 1 || (i == 0 && j == m - 1);
                if (!neighbours && segmentsCross(&xy[2 * i], &xy[2 * (i + 1)], &xy[2 * j], &xy[2 * ((j + 1) % m)]))
                    simple = false;
                if (neighbours && xy[2 * i] == xy[2 * j] && xy[2 * i + 1] == xy[2 * j + 1]) simple = false;
            }
        if (!simple) continue;
        if (polygons % 2) {
            std::vector<double> reversed;
            for (size_t i = xy.size(); i >= 2; i -= 2) reversed.insert(reversed.end(), {xy[i - 2], xy[i - 1]});
            xy = reversed;
        }
        ++polygons;
        PolygonLoop loop(xy);
        SpTtolerances tol;
        for (int i = 8; i <= 56; ++i)
            for (int j = 8; j <= 56; ++j) {
                const double u = i / 8.0, v = j / 8.0;
                // Points on the outline itself answer "on the boundary".
                if (distanceToPolygon(xy, u, v) < 1e-3) continue;
                EXPECT_EQ(loop.locate(u, v, tol), evenOddInside(xy, u, v)) << "polygon " << polygons << " at " << u << " " << v;
            }
    }
}

} // namespace
