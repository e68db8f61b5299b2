// Arrowheads, leaders, arcs and witness records as polylines, against coordinates worked out by
// hand for a tip at the origin; pulled-back ends, short and overlapping arcs, placements, scaling.
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdbLEADERdata.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double PEN = DBL_MAX;
constexpr double c45 = 0.7071067811865;
using Points = std::vector<std::array<double, 2>>;

// The xy of every point (pen-up marks as PEN); z must be 0 throughout.
Points xyOf(const SpTpolylineSET& set)
{
    Points out;
    for (int32_t i = 0; i < set.pointCount(); ++i) {
        const double* p = set.point(i);
        if (SpTpolylineSET::isPenUp(p)) {
            out.push_back({PEN, PEN});
            continue;
        }
        EXPECT_EQ(p[2], 0.0);
        out.push_back({p[0], p[1]});
    }
    return out;
}

void expectPoints(const Points& got, const Points& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i][0], want[i][0], 1e-9) << what << " point " << i;
        EXPECT_NEAR(got[i][1], want[i][1], 1e-9) << what << " point " << i;
    }
}

Points circle(double cx, double cy, double r)
{
    const double cs[9] = {1, c45, 0, -c45, -1, -c45, 0, c45, 1};
    const double sn[9] = {0, c45, 1, c45, 0, -c45, -1, -c45, 0};
    Points out;
    for (int i = 0; i < 9; ++i) out.push_back({cx + r * cs[i], cy + r * sn[i]});
    out.push_back({PEN, PEN});
    return out;
}

Points join(std::initializer_list<Points> parts)
{
    Points out;
    for (const Points& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(SpTdbARROWdata, TwelveFormsAtATipAtTheOrigin)
{
    // Tip (0, 0), pointing along +y: the side direction N = D x z is +x. Length 2, width 1.
    const double tip[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    const Points triangle = {{0.5, -2}, {0, 0}, {-0.5, -2}, {0.5, -2}, {PEN, PEN}};
    const struct {
        int32_t kind;
        Points want;
    } cases[] = {
        {1, {{0.5, -2}, {0, 0}, {-0.5, -2}, {PEN, PEN}}},
        {2, triangle},
        {3, join({triangle,
                  {{0.3, -1.8}, {0, -0.6}, {-0.3, -1.8}, {0.3, -1.8}, {PEN, PEN}},
                  {{0.1, -1.6}, {0, -1.2}, {-0.1, -1.6}, {0.1, -1.6}, {PEN, PEN}}})},
        {4, {}},
        {5, circle(0, -0.5, 0.5)},
        {6, join({circle(0, -0.5, 0.5), circle(0, -0.5, 1.0 / 3), circle(0, -0.5, 1.0 / 6)})},
        {7, {{0.5, 0}, {-0.5, 0}, {-0.5, -2}, {0.5, -2}, {0.5, 0}, {PEN, PEN}}},
        {8, join({{{0.5, 0}, {-0.5, 0}, {-0.5, -2}, {0.5, -2}, {0.5, 0}, {PEN, PEN}},
                  {{1.0 / 3, -1.0 / 3}, {-1.0 / 3, -1.0 / 3}, {-1.0 / 3, -5.0 / 3}, {1.0 / 3, -5.0 / 3},
                   {1.0 / 3, -1.0 / 3}, {PEN, PEN}},
                  {{1.0 / 6, -2.0 / 3}, {-1.0 / 6, -2.0 / 3}, {-1.0 / 6, -4.0 / 3}, {1.0 / 6, -4.0 / 3},
                   {1.0 / 6, -2.0 / 3}, {PEN, PEN}}})},
        {9, {{0.5, -1}, {-0.5, 1}, {PEN, PEN}}},
        {10, {{-0.5, 1}, {-0.4, 0.6}, {-0.2, 0.2}, {0.2, -0.2}, {0.4, -0.6}, {0.5, -1}, {PEN, PEN}}},
        {11, triangle},
        {12, circle(0, 0, 0.5)},
        {0, triangle},
        {99, triangle},
    };
    for (const auto& c : cases) {
        SpTpolylineSET set;
        SpTdbARROWdata{c.kind, 2.0, 1.0}.appendShape(tip, up, set);
        expectPoints(xyOf(set), c.want, ("kind " + std::to_string(c.kind)).c_str());
    }
    for (int32_t kind = -1; kind <= 13; ++kind)
    {
        const SpTdbARROWdata head{kind, 1, 1};
        EXPECT_EQ(head.pullsBack(), kind == 5 || kind == 6 || kind == 7 || kind == 8 || kind == 11) << kind;
    }
}

TEST(SpTdbLEADERdata, PolylinesWithArrowheadsAndPulledBackEnds)
{
    SpTdbLEADERdata leader;
    SpTpolylineSET set;
    leader.appendPoint(0, 0, 0);
    leader.appendPolylines(set);
    EXPECT_EQ(set.pointCount(), 0) << "one point appends nothing";

    leader.appendPoint(10, 0, 0);
    leader.appendPolylines(set);
    expectPoints(xyOf(set), {{0, 0}, {10, 0}, {PEN, PEN}}, "two points, no arrowheads");

    // Arrowhead 1 of kind 11 at P0 points along -x and pulls the line back to its base; a
    // kind-4 arrowhead 3 draws nothing and never shortens the tail.
    leader.appendPoint(10, 5, 0);
    leader.arrowAtFirst = 1;
    leader.arrows[0] = {kArrowOpenTriangle, 2, 1};
    leader.arrowAtLast = 1;
    leader.arrows[2] = {kArrowNone, 3, 1};
    set = SpTpolylineSET();
    leader.appendPolylines(set);
    expectPoints(xyOf(set),
                 {{2, 0.5}, {0, 0}, {2, -0.5}, {2, 0.5}, {PEN, PEN}, {2, 0}, {10, 0}, {PEN, PEN}, {10, 0}, {10, 5}, {PEN, PEN}},
                 "three points");

    // Arrowhead 2 sits at P1 pointing away from P0; the tail then starts at P1 unshortened.
    SpTdbLEADERdata second;
    second.appendPoint(0, 0, 0);
    second.appendPoint(0, 4, 0);
    second.appendPoint(3, 4, 0);
    second.arrowAtSecond = 1;
    second.arrows[1] = {kArrowRectangle, 1, 1};
    set = SpTpolylineSET();
    second.appendPolylines(set);
    expectPoints(xyOf(set),
                 {{0.5, 4}, {-0.5, 4}, {-0.5, 3}, {0.5, 3}, {0.5, 4}, {PEN, PEN}, {0, 0}, {0, 3}, {PEN, PEN}, {0, 4}, {3, 4},
                  {PEN, PEN}},
                 "arrowhead 2");
}

TEST(SpTdbLEADERdata, PlacementMovesPointsButNeverPenUpMarks)
{
    SpTdbLEADERdata leader;
    leader.appendPoint(0, 0, 0);
    leader.appendPoint(4, 0, 0);
    leader.placement = SpTviewMATRIX::makeTranslation(1, 2, 3);
    SpTpolylineSET set;
    leader.appendPolylines(set);
    ASSERT_EQ(set.pointCount(), 3);
    EXPECT_EQ(set.point(0)[0], 1);
    EXPECT_EQ(set.point(0)[2], 3);
    EXPECT_EQ(set.point(1)[0], 5);
    EXPECT_EQ(set.point(2)[0], DBL_MAX);
    EXPECT_EQ(set.point(2)[1], 0.0);
    SpTboxREC box(3);
    leader.widenBox(box);
    EXPECT_EQ(box.minCorner[0], 1);
    EXPECT_EQ(box.maxCorner[0], 5);
    EXPECT_EQ(box.minCorner[2], 3);
}

TEST(SpTdbARCdata, ArcsByChordsShortArcsAndOverlappingEnds)
{
    const double pi = std::acos(-1.0);
    // A quarter circle of radius 10: 11 chords of 90/11 degrees.
    SpTdbARCdata arc;
    arc.appendPoint(10, 0, 0);
    arc.appendPoint(0, 10, 0);
    arc.counterClockwise = 1;
    SpTpolylineSET set;
    arc.appendPolylines(10, set);
    ASSERT_EQ(set.pointCount(), 13);
    const double a3 = 3 * (pi / 2) / 11;
    EXPECT_NEAR(set.point(3)[0], 10 * std::cos(a3), 1e-12);
    EXPECT_NEAR(set.point(3)[1], 10 * std::sin(a3), 1e-12);
    EXPECT_EQ(set.point(11)[1], 10);

    // The same ends clockwise go the long way round: 270 degrees in 33 chords, through -y.
    arc.counterClockwise = 0;
    set = SpTpolylineSET();
    arc.appendPolylines(10, set);
    ASSERT_EQ(set.pointCount(), 35);
    EXPECT_NEAR(set.point(11)[1], -10 * std::sin(11 * 1.5 * pi / 33), 1e-9);

    // 7.5 degrees is one chord.
    SpTdbARCdata small;
    small.appendPoint(10, 0, 0);
    small.appendPoint(10 * std::cos(7.5 * pi / 180), 10 * std::sin(7.5 * pi / 180), 0);
    small.counterClockwise = 1;
    set = SpTpolylineSET();
    small.appendPolylines(10, set);
    EXPECT_EQ(set.pointCount(), 3);

    // Pulled-back ends that cross draw the arrowheads only (two circles of 9 points and a mark).
    small.arrowAtStart = small.arrowAtEnd = 1;
    small.arrows[0] = small.arrows[1] = {kArrowCircle, 3, 1};
    set = SpTpolylineSET();
    small.appendPolylines(10, set);
    EXPECT_EQ(set.pointCount(), 20);

    // The arrowhead at the start of a counter-clockwise arc points out of it, turned 4 degrees
    // counter-clockwise: its wedge tip is P0 and its base lies back along (sin 4, -cos 4).
    SpTdbARCdata wedge;
    wedge.appendPoint(10, 0, 0);
    wedge.appendPoint(0, 10, 0);
    wedge.counterClockwise = 1;
    wedge.arrowAtStart = 1;
    wedge.arrows[0] = {kArrowWedge, 1, 0};
    set = SpTpolylineSET();
    wedge.appendPolylines(10, set);
    const double t = 4 * pi / 180;
    EXPECT_NEAR(set.point(0)[0], 10 - std::sin(t), 1e-12);
    EXPECT_NEAR(set.point(0)[1], std::cos(t), 1e-12);
    double mid[3];
    wedge.midPoint(mid);
    EXPECT_NEAR(mid[0], 10 * c45, 1e-9);
    EXPECT_NEAR(mid[1], 10 * c45, 1e-9);
}

TEST(SpTdbARCdata, ExtensionAndTail)
{
    SpTdbARCdata arc;
    arc.appendPoint(10, 0, 0);
    arc.appendPoint(0, 10, 0);
    arc.appendPoint(-10, 0, 0);
    arc.appendPoint(-12, 0, 0);
    arc.counterClockwise = 1;
    SpTpolylineSET set;
    arc.appendPolylines(10, set);
    // Quarter arc (13), then the tail P1, P2, P3 and a mark.
    ASSERT_EQ(set.pointCount(), 17);
    EXPECT_EQ(set.point(13)[1], 10);
    arc.extension = 1;
    set = SpTpolylineSET();
    arc.appendPolylines(10, set);
    // Two quarter arcs, then the tail P2, P3 and a mark.
    ASSERT_EQ(set.pointCount(), 29);
    EXPECT_EQ(set.point(26)[0], -10);
    EXPECT_EQ(set.point(27)[0], -12);
}

TEST(SpTdbWITNESSdata, SegmentsSkipTheFirstPointUnlessAsked)
{
    SpTdbWITNESSdata witness;
    for (int i = 0; i < 5; ++i) witness.appendPoint(i, 10 * i, 0);
    SpTpolylineSET set;
    witness.appendPolylines(set);
    expectPoints(xyOf(set), {{1, 10}, {2, 20}, {PEN, PEN}, {3, 30}, {4, 40}, {PEN, PEN}}, "use-first-point 0");
    witness.useFirstPoint = 1;
    witness.placement = SpTviewMATRIX::makeTranslation(0, 1, 0);
    set = SpTpolylineSET();
    witness.appendPolylines(set);
    expectPoints(xyOf(set), {{0, 1}, {1, 11}, {PEN, PEN}, {2, 21}, {3, 31}, {PEN, PEN}, {4, 41}}, "use-first-point 1");
}

TEST(SpTdbLEADERdata, ScalingTouchesSetArrowheadsPointsAndTranslation)
{
    SpTdbLEADERdata leader;
    leader.appendPoint(1, 2, 3);
    leader.arrowAtFirst = 1;
    leader.arrows[0] = {2, 1, 0.5};
    leader.arrows[1] = {2, 1, 0.5};
    leader.placement = SpTviewMATRIX::makeTranslation(1, 1, 1);
    leader.placement.m[0][0] = 3;
    leader.scale(2);
    EXPECT_EQ(leader.arrows[0].length, 2);
    EXPECT_EQ(leader.arrows[0].width, 1);
    EXPECT_EQ(leader.arrows[1].length, 1) << "an arrowhead without its flag keeps its size";
    EXPECT_EQ(leader.point(0)[2], 6);
    EXPECT_EQ(leader.placement.m[3][1], 2);
    EXPECT_EQ(leader.placement.m[0][0], 3) << "the rotation part stays";

    SpTdbARCdata arc;
    arc.appendPoint(1, 0, 0);
    arc.centre[0] = 5;
    arc.arrowAtEnd = 1;
    arc.arrows[1] = {2, 1, 1};
    arc.scale(3);
    EXPECT_EQ(arc.centre[0], 15);
    EXPECT_EQ(arc.point(0)[0], 3);
    EXPECT_EQ(arc.arrows[1].length, 3);
    EXPECT_EQ(arc.arrows[0].length, 0);
}
