// Point-array walkers and polyline functions.
#include "foundation/PointWalkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// Checks the point-array walkers by deriving recorders from them and comparing what each compute()
// call received with hand-worked coordinates. A test builds a recorder over a raw array, runs one
// forEach call, which calls compute() back, and then reads visits. Each call becomes one Visit, in
// walking order; recorders that get a single vector leave b at zero. The later tests call the
// polyline and grid functions directly and compare the arrays they fill.
struct Visit {
    double a[3], b[3];
    int index;
};

class PointRecorder : public SpTcomputePTARY {
public:
    using SpTcomputePTARY::SpTcomputePTARY;
    // Reads three components whatever the point size, so the walker must hand over a padded point;
    // for 2-D input the third is expected to be 0.
    void compute(double* point, int32_t index) override { visits.push_back({{point[0], point[1], point[2]}, {}, index}); }
    std::vector<Visit> visits;
};

class ChordRecorder : public SpTcomputeUNARY {
public:
    using SpTcomputeUNARY::SpTcomputeUNARY;
    void compute(const double* chord, int32_t index) override
    {
        // Throws before recording, so the chord at stopAt is absent from visits. The default of -1
        // matches no chord, since indices start at 0.
        if (index == stopAt) throw std::runtime_error("stop");
        // Reads the third component only when the points have one and stores 0 otherwise.
        visits.push_back({{chord[0], chord[1], dimension > 2 ? chord[2] : 0}, {}, index});
    }
    std::vector<Visit> visits;
    int stopAt = -1;
};

class PairRecorder : public SpTcomputeBINARY2 {
public:
    using SpTcomputeBINARY2::SpTcomputeBINARY2;
    void compute(const double* in, const double* out, int32_t index) override
    {
        visits.push_back({{in[0], in[1], in[2]}, {out[0], out[1], out[2]}, index});
    }
    std::vector<Visit> visits;
};

class EdgeRecorder : public SpTcomputeBINARY {
public:
    using SpTcomputeBINARY::SpTcomputeBINARY;
    void compute(const double* a, const double* b, int32_t index) override
    {
        visits.push_back({{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, index});
    }
    std::vector<Visit> visits;
};

// The tolerance is absolute and applies to each component separately. Both arguments must have at
// least three readable doubles.
void expectNear3(const double* got, const double* want, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

} // namespace

TEST(PointWalkers, HomogeneousPointsAreDividedByTheirWeight)
{
    const double pts[8] = {2, 4, 6, 2, 3, 3, 3, 3}; // (1, 2, 3) and (1, 1, 1)
    // The arguments are coordinates per point, a flag that is false when the last coordinate is a
    // weight, the number of points, and the stride in bytes. Four coordinates less the weight give
    // dimension 3.
    PointRecorder r(pts, 4, false, 2, 4 * sizeof(double));
    EXPECT_EQ(r.dimension, 3);
    r.forEachPoint();
    ASSERT_EQ(r.visits.size(), 2u);
    const double first[3] = {1, 2, 3}, second[3] = {1, 1, 1};
    expectNear3(r.visits[0].a, first);
    expectNear3(r.visits[1].a, second);
    // One point is enough for a point walk, whereas chords need two and chord pairs three.
    PointRecorder one(pts, 4, false, 1, 32);
    one.forEachPoint();
    EXPECT_EQ(one.visits.size(), 1u);
}

TEST(PointWalkers, StrideWalksAColumnOfANet)
{
    // A 3 x 2 net of 2-D points, row by row: walk the second column (stride of one row).
    const double net[12] = {0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 2, 1};
    // Starting at net + 2 skips one 2-D point. The stride of 48 bytes is six doubles, so the walk
    // reads net[2..3] = (1, 0) and then net[8..9] = (1, 1).
    PointRecorder r(net + 2, 2, true, 2, 3 * 2 * sizeof(double));
    r.forEachPoint();
    ASSERT_EQ(r.visits.size(), 2u);
    const double a[3] = {1, 0, 0}, b[3] = {1, 1, 0};
    expectNear3(r.visits[0].a, a);
    expectNear3(r.visits[1].a, b);
}

TEST(PointWalkers, ChordsAndChordPairs)
{
    // The points (0, 0, 0), (1, 0, 0), (1, 2, 0) give the chords (1, 0, 0) and (0, 2, 0). A chord
    // carries the index of its start point, so the second has index 1.
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 2, 0};
    ChordRecorder single(pts, 3, true, 1, 24);
    single.forEachChord();
    EXPECT_TRUE(single.visits.empty());
    ChordRecorder chords(pts, 3, true, 3, 24);
    chords.forEachChord();
    ASSERT_EQ(chords.visits.size(), 2u);
    const double c1[3] = {0, 2, 0};
    expectNear3(chords.visits[1].a, c1);
    EXPECT_EQ(chords.visits[1].index, 1);

    // A pair needs an incoming and an outgoing chord, so two points give none and three give one.
    // Its index is that of the incoming chord, here 0, not of the shared middle point.
    PairRecorder two(pts, 3, true, 2, 24);
    two.forEachChordPair();
    EXPECT_TRUE(two.visits.empty());
    PairRecorder pairs(pts, 3, true, 3, 24);
    pairs.forEachChordPair();
    ASSERT_EQ(pairs.visits.size(), 1u);
    const double in[3] = {1, 0, 0};
    expectNear3(pairs.visits[0].a, in);
    expectNear3(pairs.visits[0].b, c1);
    EXPECT_EQ(pairs.visits[0].index, 0);
}

TEST(PointWalkers, ComputeMayEndTheWalkByThrowing)
{
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 2, 0};
    ChordRecorder chords(pts, 3, true, 3, 24);
    // Chord 0 is recorded and chord 1 throws, which leaves one visit. The exception has to pass
    // through forEachChord() unchanged.
    chords.stopAt = 1;
    EXPECT_THROW(chords.forEachChord(), std::runtime_error);
    EXPECT_EQ(chords.visits.size(), 1u);
}

TEST(PointWalkers, EdgesCloseThePolygon)
{
    const double pts[6] = {0, 0, 1, 0, 0, 1};
    // Three points give three edges because the last runs from P2 back to P0; an edge is numbered
    // by its start point. A lone point gets no edge to itself.
    EdgeRecorder e(pts, 2, true, 3, 16);
    e.forEachEdge();
    ASSERT_EQ(e.visits.size(), 3u);
    const double P0[3] = {0, 0, 0}, P1[3] = {1, 0, 0}, P2[3] = {0, 1, 0};
    expectNear3(e.visits[0].a, P0);
    expectNear3(e.visits[0].b, P1);
    expectNear3(e.visits[1].a, P1);
    expectNear3(e.visits[1].b, P2);
    expectNear3(e.visits[2].a, P2);
    expectNear3(e.visits[2].b, P0);
    EXPECT_EQ(e.visits[2].index, 2);
    EdgeRecorder lone(pts, 2, true, 1, 16);
    lone.forEachEdge();
    EXPECT_TRUE(lone.visits.empty());
}

TEST(PointWalkers, UnusablePointSizesWalkNothing)
{
    const double pts[10] = {};
    // Five plain coordinates are more than the walker accepts. The second recorder has one
    // coordinate that is the weight, which leaves no dimension to walk.
    PointRecorder wide(pts, 5, true, 2, 40);
    wide.forEachPoint();
    EXPECT_TRUE(wide.visits.empty());
    PointRecorder weightOnly(pts, 1, false, 2, 8);
    weightOnly.forEachPoint();
    EXPECT_TRUE(weightOnly.visits.empty());
}

TEST(PolylineFunctions, ChordLengthsAndReversal)
{
    const double pts[9] = {0, 0, 9, 3, 4, 9, 3, 4, 9};
    double t[3];
    // Two coordinates are measured although the stride spans three doubles. The first chord is
    // sqrt(9 + 16) = 5 and the repeated point adds 0, so the parameters are 0, 5, 5: running
    // lengths, not scaled to 1.
    chordLengthParameters(pts, 3, 2, 3 * sizeof(double), t);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[1], 5.0);
    EXPECT_EQ(t[2], 5.0);
    int records[5] = {1, 2, 3, 4, 5};
    reverseRecords(records, sizeof(int), 5);
    const int reversed[5] = {5, 4, 3, 2, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i], reversed[i]);
    double pairs[4] = {1, 2, 3, 4};
    // Here a record is two doubles, so whole pairs trade places and the order inside a pair stays:
    // 1, 2, 3, 4 becomes 3, 4, 1, 2.
    reverseRecords(pairs, 2 * sizeof(double), 2);
    EXPECT_EQ(pairs[0], 3.0);
    EXPECT_EQ(pairs[1], 4.0);
}

TEST(PolylineFunctions, UnitTangents)
{
    // Row one has equal chords at a right angle, so its middle tangent is their bisector. In row
    // two the repeated first point borrows the direction of the next real chord. With all points
    // equal there is no direction, and (1, 0, 0) is expected. In the row with chords of length 1
    // and 3 the middle is (3, 1, 0) / 4, normalised to (3, 1, 0) / sqrt(10).
    struct Case {
        std::vector<double> points;
        std::vector<double> want;
    } cases[] = {
        {{0, 0, 0, 1, 0, 0, 1, 1, 0}, {1, 0, 0, std::sqrt(0.5), std::sqrt(0.5), 0, 0, 1, 0}},
        {{0, 0, 0, 0, 0, 0, 2, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 0, 0}},
        {{5, 5, 5, 5, 5, 5, 5, 5, 5}, {1, 0, 0, 1, 0, 0, 1, 0, 0}},
        // A repeated last point takes the last computed tangent.
        {{0, 0, 0, 0, 2, 0, 0, 2, 0}, {0, 1, 0, 0, 1, 0, 0, 1, 0}},
        // The shorter neighbouring chord weighs more: (1 x (1, 0, 0) * 3 + ...) / 4 normalised.
        {{0, 0, 0, 1, 0, 0, 1, 3, 0}, {1, 0, 0, 3 / std::sqrt(10.0), 1 / std::sqrt(10.0), 0, 0, 1, 0}},
        // A chord turning straight back keeps the incoming direction.
        {{0, 0, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, -1, 0, 0}},
    };
    for (const auto& c : cases) {
        // No unit tangent has a component of -9, so an entry the function leaves unwritten fails
        // the comparison.
        std::vector<double> T(c.points.size(), -9);
        polylineUnitTangents(c.points.data(), int32_t(c.points.size() / 3), 3, T.data());
        for (size_t i = 0; i < T.size(); ++i) EXPECT_NEAR(T[i], c.want[i], 1e-15) << "entry " << i;
    }
    // A single point has no chord and gets the default direction, here in two components.
    double single[2] = {7, 7}, T[2];
    polylineUnitTangents(single, 1, 2, T);
    EXPECT_EQ(T[0], 1.0);
    EXPECT_EQ(T[1], 0.0);
}

TEST(PolylineFunctions, SplitAtAngleJumps)
{
    // Each value becomes the first number of a pair whose second is 0, so only the first can cause
    // a split. The resulting ranges include both ends.
    auto split = [](std::vector<double> u, bool checkU) {
        std::vector<double> pairs;
        for (double x : u) {
            pairs.push_back(x);
            pairs.push_back(0.0);
        }
        SpTbasicARRAY<SpTindexRANGE> ranges(4);
        splitAtAngleJumps(int32_t(u.size()), pairs.data(), checkU, false, ranges);
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < ranges.count; ++i) out.emplace_back(ranges.items[i].first, ranges.items[i].last);
        return out;
    };
    using R = std::vector<std::pair<int, int>>;
    // The step from 0.1 to 3.0 is a jump, while steps of 0.1 are not, so the cut falls between
    // entries 1 and 2.
    EXPECT_EQ(split({0, 0.1, 3.0, 3.1, 3.2}, true), (R{{0, 1}, {2, 4}}));
    EXPECT_EQ(split({0, 0.1, 0.2, 3.0}, true), (R{{0, 2}})); // the last point alone is dropped
    // The same values as in the first case, but with the check on the first number turned off the
    // jump goes unnoticed.
    EXPECT_EQ(split({0, 0.1, 3.0, 3.1, 3.2}, false), (R{{0, 4}}));
    EXPECT_EQ(split({0, 3.0, 3.1, 3.2, 3.3}, true), (R{{0, 4}})); // a jump right after the start
}

TEST(GridFunctions, FlatGridNormalsAndFrames)
{
    std::vector<double> grid;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) grid.insert(grid.end(), {double(i), double(j), 0.0});
    const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            // Nodes are stored row by row with i running fastest, three doubles each. The loops
            // include edges and corners, where a node lacks neighbours on one or two sides.
            const double* node = grid.data() + 3 * (i + 4 * j);
            double n[3], frame[9];
            EXPECT_EQ(gridNodeNormal(node, i, j, 4, 3, 24, n), 1);
            expectNear3(n, z);
            // The frame holds three unit vectors one after another: first axis at 0, second at 3,
            // normal at 6.
            gridNodeFrame(node, i, j, 4, 3, 24, frame);
            expectNear3(frame, x);
            expectNear3(frame + 3, y);
            expectNear3(frame + 6, z);
        }
}

TEST(GridFunctions, CollapsedRowUsesTheNeighbouringColumn)
{
    // The four nodes of row 0 coincide, so the edge along the row has no length. Row 1 starts with
    // (1, 0, 1) and (0, 1, 1); the cross product (0, 1, 1) x (1, 0, 1) = (1, 1, -1) gives the
    // expected normal once normalised.
    const double grid[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, -1, 0, 1, 0, -1, 1};
    double n[3];
    EXPECT_EQ(gridNodeNormal(grid, 0, 0, 4, 2, 24, n), 1);
    const double want[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), -1 / std::sqrt(3.0)};
    expectNear3(n, want);
}

TEST(GridFunctions, FrameFollowsTheLongestEdge)
{
    // Rows stretched along y: the longest edge is up, so the second axis keeps its direction.
    std::vector<double> grid;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) grid.insert(grid.end(), {double(i), 5.0 * j, 0.0});
    double frame[9];
    // The edges are 1 long in x and 5 long in y, yet the expected axes all have unit length.
    gridNodeFrame(grid.data(), 0, 0, 2, 2, 24, frame);
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    expectNear3(frame, x);
    expectNear3(frame + 3, y);
    expectNear3(frame + 6, z);
    // All neighbours on the node: still a right-handed orthonormal frame.
    const double same[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    gridNodeFrame(same, 0, 0, 2, 2, 24, frame);
    expectNear3(frame, x);
    expectNear3(frame + 3, y);
    expectNear3(frame + 6, z);
}
