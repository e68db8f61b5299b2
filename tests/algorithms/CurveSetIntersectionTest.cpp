// Segments against quadratic pieces (crossings, touches, overlaps, rational pieces) with values
// worked by hand, and curve sets: pruning, the straight-segment flag and the curve indices.
#include "LoopFixtures.h"
#include "algorithms/LinePieceIntersection.h"
#include "algorithms/SpTcrvCRVintsec.h"
#include "foundation/SpTtolerances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using qvxtest::circle2d;
using qvxtest::CurvePtr;
using qvxtest::quadraticEdge;
using qvxtest::quadraticPiece;

namespace {

SpTquadPIECE plainPiece(double x0, double y0, double x1, double y1, double x2, double y2, double s0 = 0, double s1 = 1)
{
    return SpTquadPIECE{{{x0, y0, 1}, {x1, y1, 1}, {x2, y2, 1}}, false, s0, s1};
}

const SpTlinePIECE kSegment{{0, 0}, {4, 0}};

TEST(LinePiece, CrossingsAndTouches)
{
    SpTtolerances tol;
    struct Case {
        const char* what;
        SpTquadPIECE piece;
        std::vector<double> lineParams, curveParams;
        int kind;
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        // y = 2 r^2 - 1 and x = 1 + 2 r: one crossing at r = 1/sqrt(2).
        {"one crossing", plainPiece(1, -1, 2, -1, 3, 1), {(1 + 2 * r) / 4}, {r}, 0},
        // y = (1 - r)(1 - 3 r): the crossing at r = 1/3 and the end point on the segment.
        {"crossing and end", plainPiece(1, 1, 2, -1, 3, 0), {5.0 / 12, 0.75}, {1.0 / 3, 1.0}, 0},
        // y = (1 - 2 r)^2 touches at r = 1/2, x = 2.
        {"touch", plainPiece(1, 1, 2, -1, 3, 1), {0.5}, {0.5}, 4},
        {"miss", plainPiece(1, 1, 2, 3, 3, 1), {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTintsecLIST out;
        EXPECT_EQ(intersectLineWithPiece(kSegment, c.piece, 1, out, tol), 1);
        ASSERT_EQ(out.count, static_cast<int>(c.lineParams.size()));
        std::sort(out.items, out.items + out.count, [](const auto& a, const auto& b) { return a.curveParam < b.curveParam; });
        for (int i = 0; i < out.count; ++i) {
            EXPECT_NEAR(out[i].lineParam, c.lineParams[static_cast<size_t>(i)], 1e-9);
            EXPECT_NEAR(out[i].curveParam, c.curveParams[static_cast<size_t>(i)], 1e-9);
            EXPECT_EQ(out[i].kind, i == 0 ? c.kind : 0);
        }
    }
    // Nothing at all for a first set that is not made of segments.
    SpTintsecLIST none;
    intersectLineWithPiece(kSegment, cases[0].piece, 0, none, tol);
    EXPECT_EQ(none.count, 0);
}

TEST(LinePiece, RationalQuarterCircleCrossesTheDiagonal)
{
    SpTtolerances tol;
    const double w = std::sqrt(0.5);
    const SpTquadPIECE arc{{{1, 0, 1}, {w, w, w}, {0, 1, 1}}, true, 2, 3};
    SpTintsecLIST out;
    intersectLineWithPiece(SpTlinePIECE{{0, 0}, {1, 1}}, arc, 1, out, tol);
    ASSERT_EQ(out.count, 1);
    EXPECT_NEAR(out[0].lineParam, w, 1e-12);
    EXPECT_NEAR(out[0].curveParam, 2.5, 1e-12);
    EXPECT_NEAR(out[0].x, w, 1e-12);
}

TEST(LinePiece, Overlaps)
{
    SpTtolerances tol;
    // Inside the segment and running with it: [f0, f2] on the segment, s0 and s1 on the curve,
    // then the end record and the start record.
    SpTintsecLIST with;
    intersectLineWithPiece(kSegment, plainPiece(1, 0, 1.5, 0, 3, 0, 2, 5), 1, with, tol);
    ASSERT_EQ(with.count, 3);
    EXPECT_EQ(with[0].kind, 2);
    EXPECT_DOUBLE_EQ(with[0].lineParam, 0.25);
    EXPECT_DOUBLE_EQ(with[0].x, 0.75);
    EXPECT_DOUBLE_EQ(with[0].curveParam, 2);
    EXPECT_DOUBLE_EQ(with[0].y, 5);
    EXPECT_DOUBLE_EQ(with[1].lineParam, 0.75);
    EXPECT_DOUBLE_EQ(with[1].curveParam, 5);
    EXPECT_DOUBLE_EQ(with[2].lineParam, 0.25);
    EXPECT_DOUBLE_EQ(with[2].curveParam, 2);

    // The segment (1, 0)-(2, 0) wholly on a longer piece running against it: x(r) = 4 (1 - r),
    // so the segment's end lies at r = 1/2 and its start at r = 3/4.
    SpTintsecLIST against;
    intersectLineWithPiece(SpTlinePIECE{{1, 0}, {2, 0}}, plainPiece(4, 0, 2, 0, 0, 0), 1, against, tol);
    ASSERT_EQ(against.count, 3);
    EXPECT_EQ(against[0].kind, 1);
    EXPECT_NEAR(against[0].curveParam, 0.5, 1e-12);
    EXPECT_NEAR(against[0].y, 0.75, 1e-12);
    EXPECT_DOUBLE_EQ(against[0].lineParam, 0.0);
    EXPECT_DOUBLE_EQ(against[0].x, 1.0);

    // Parallel pieces: within the tolerance (8e-5 here) an overlap, beyond it nothing.
    SpTintsecLIST close, apart;
    intersectLineWithPiece(kSegment, plainPiece(1, 5e-5, 2, 5e-5, 3, 5e-5), 1, close, tol);
    intersectLineWithPiece(kSegment, plainPiece(1, 1e-4, 2, 1e-4, 3, 1e-4), 1, apart, tol);
    ASSERT_EQ(close.count, 3);
    EXPECT_EQ(close[0].kind, 2);
    EXPECT_EQ(apart.count, 0);
}

TEST(LinePiece, ParameterOfAPointAndRecordOrder)
{
    double s = -1;
    // x(r) = 1 + 2 r and y = 2 r^2 - 1 over [10, 20].
    const SpTquadPIECE piece = plainPiece(1, -1, 2, -1, 3, 1, 10, 20);
    const double onPiece[2] = {2.0, -0.5};
    ASSERT_TRUE(quadraticParamOfPoint(piece, onPiece, 1e-6, &s));
    EXPECT_NEAR(s, 15.0, 1e-9);
    const double off[2] = {2.0, 0.5};
    EXPECT_FALSE(quadraticParamOfPoint(piece, off, 1e-6, &s));

    const curveIntersectionRecord a{0, 0.7, 0, 0, 0, 1, 0}, b{0, 0.2, 0, 0, 0, 2, 0}, c{0, 0.1, 0, 0, 0, 1, 0};
    EXPECT_LT(compareIntersections(c, a), 0);
    EXPECT_LT(compareIntersections(a, b), 0);
    EXPECT_EQ(compareIntersections(a, a), 0);
}

TEST(CurveSet, PruningFlagAndCurveIndices)
{
    SpTtolerances tol;
    CurvePtr ray = quadraticEdge(-1, 0.6, 5, 0.6);
    CurvePtr far = quadraticEdge(10, 10, 12, 10);
    CurvePtr hole = circle2d(2, 0.5, 1, true);
    CurvePtr vertical = quadraticEdge(4, -1, 4, 2);
    SpTgeomBSPLcrv* rays[1] = {ray.get()};
    SpTgeomBSPLcrv* others[3] = {far.get(), hole.get(), vertical.get()};

    SpTcrvCRVintsec raySet(rays, 1, 1);
    SpTcrvCRVintsec otherSet(others, 3, 0);
    EXPECT_DOUBLE_EQ(otherSet.box.minCorner[0], 1.0);
    EXPECT_DOUBLE_EQ(otherSet.box.maxCorner[1], 10.0);
    EXPECT_EQ(otherSet.box.minCorner[2], 0.0);
    SpTintsecLIST out;
    EXPECT_EQ(raySet.intersect(otherSet, out, tol), 1);
    // The circle meets the ray twice (x = 2 -+ sqrt(0.99)), the vertical edge once (x = 4).
    ASSERT_EQ(out.count, 3);
    std::vector<double> xs;
    for (int i = 0; i < out.count; ++i) {
        EXPECT_EQ(out[i].lineIndex, 0);
        EXPECT_EQ(out[i].curveIndex, out[i].x > 3.5 ? 2 : 1);
        xs.push_back(out[i].x);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 2 - std::sqrt(0.99), 1e-9);
    EXPECT_NEAR(xs[1], 2 + std::sqrt(0.99), 1e-9);
    EXPECT_NEAR(xs[2], 4, 1e-9);
    // The far curve's box kept its segment data from being built.
    EXPECT_TRUE(otherSet.bezier.count < 1 || otherSet.bezier[0] == nullptr);
    ASSERT_GE(otherSet.segmentBoxes.count, 2);
    EXPECT_EQ(otherSet.segmentBoxes[1]->count, 4);

    // A first set not made of straight segments finds nothing, and sets far apart build nothing.
    SpTcrvCRVintsec plain(rays, 1, 0);
    SpTintsecLIST nothing;
    plain.intersect(otherSet, nothing, tol);
    EXPECT_EQ(nothing.count, 0);
    SpTgeomBSPLcrv* farOnly[1] = {far.get()};
    SpTcrvCRVintsec farSet(farOnly, 1, 0);
    SpTcrvCRVintsec freshRay(rays, 1, 1);
    freshRay.intersect(farSet, nothing, tol);
    EXPECT_EQ(nothing.count, 0);
    EXPECT_EQ(freshRay.bezier.count, 0);
    EXPECT_EQ(farSet.segmentBoxes.count, 0);

    // An overlap's points come from the other set's curve at its start and end parameters.
    CurvePtr along = quadraticEdge(0, 0.6, 2, 0.6, 0, 2);
    SpTgeomBSPLcrv* alongs[1] = {along.get()};
    SpTcrvCRVintsec alongSet(alongs, 1, 0);
    SpTintsecLIST overlap;
    raySet.intersect(alongSet, overlap, tol);
    ASSERT_EQ(overlap.count, 3);
    double start[2], end[2];
    raySet.resultPoint(overlap[0], alongSet, false, start);
    raySet.resultPoint(overlap[0], alongSet, true, end);
    EXPECT_NEAR(start[0], 0.0, 1e-12);
    EXPECT_NEAR(end[0], 2.0, 1e-12);
}

} // namespace
