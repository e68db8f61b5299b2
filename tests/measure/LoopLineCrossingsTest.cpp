// A segment against face loops in the parameter plane, points and order worked by hand: across a
// 4 x 2 rectangle either way, across a disc of radius 2 and its hole of radius 1, grazing the disc
// at its top, along the rectangle's diagonal through two corners (each met once, though two edges
// meet there), and a segment that stops short of the loop.
#include "measure/LoopLineCrossings.h"
#include "foundation/SpTtolerances.h"
#include "tests/algorithms/LoopFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvxtest::CurvePtr;

struct Meeting {
    double x, y, along;
    int piece;
    bool touching;
};

struct Case {
    const char* name;
    std::vector<CurvePtr> (*loop)();
    double start[2], end[2];
    std::vector<Meeting> expected;
};

std::vector<CurvePtr> rectangle() { return qvxtest::squareLoop(0, 0, 4, 2); }

std::vector<CurvePtr> disc()
{
    std::vector<CurvePtr> c;
    c.push_back(qvxtest::circle2d(0, 0, 2, true));
    return c;
}

// Holes run clockwise.
std::vector<CurvePtr> hole()
{
    std::vector<CurvePtr> c;
    c.push_back(qvxtest::circle2d(0, 0, 1, false));
    return c;
}

} // namespace

TEST(LoopLineCrossings, MeetingsInOrderAlongTheSegment)
{
    // Rectangle pieces: bottom 0, right 1, top 2, left 3.
    const Case cases[] = {
        {"across the rectangle", rectangle, {-1, 1}, {5, 1}, {{0, 1, 1.0 / 6, 3, false}, {4, 1, 5.0 / 6, 1, false}}},
        {"across it the other way", rectangle, {5, 1}, {-1, 1}, {{4, 1, 1.0 / 6, 1, false}, {0, 1, 5.0 / 6, 3, false}}},
        {"across the disc", disc, {-3, 0}, {3, 0}, {{-2, 0, 1.0 / 6, 0, false}, {2, 0, 5.0 / 6, 0, false}}},
        {"across its hole", hole, {-3, 0}, {3, 0}, {{-1, 0, 2.0 / 6, 0, false}, {1, 0, 4.0 / 6, 0, false}}},
        {"grazing the disc's top", disc, {-3, 2}, {3, 2}, {{0, 2, 0.5, 0, true}}},
        {"through two corners", rectangle, {-2, -1}, {6, 3}, {{0, 0, 0.25, 0, false}, {4, 2, 0.75, 1, false}}},
        {"short of the loop", rectangle, {-3, 1}, {-1, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CurvePtr> curves = c.loop();
        std::vector<SpTgeomBSPLcrv*> raw = qvxtest::raw(curves);
        SpTcrvCRVintsec loop(raw.data(), static_cast<int32_t>(raw.size()), 0);
        SpTtolerances tol;
        SpTintsecLIST found;
        EXPECT_EQ(intersectLineWithLoopPcurves(c.start, c.end, loop, found, tol), 1);
        sortLineLoopIntersections(found, tol);
        ASSERT_EQ(found.count, static_cast<int32_t>(c.expected.size()));
        for (int32_t i = 0; i < found.count; ++i) {
            const Meeting& m = c.expected[static_cast<size_t>(i)];
            EXPECT_NEAR(found[i].x, m.x, 1e-7) << i;
            EXPECT_NEAR(found[i].y, m.y, 1e-7) << i;
            EXPECT_NEAR(found[i].lineParam, m.along, 1e-7) << i;
            // At a corner either piece may report the meeting.
            if (c.name != std::string("through two corners")) EXPECT_EQ(found[i].curveIndex, m.piece) << i;
            EXPECT_EQ(found[i].kind == 4, m.touching) << i;
        }
    }
}
