// The cosmetic items operations leave in the cosmetic list, worked by hand for a view half-height
// h: a direction arrow whose shaft is at most 0.4 h, ending at its tip, vector arrows 0.4 h long,
// one-sided from their point or double-headed about it, measuring lines and inset segments; the
// box's corner slots, the arc's sampling and the removal of occurrence highlights.
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdrawPATH.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <vector>

namespace {

using Point = std::array<double, 3>;

void expectPoint(const double* got, const Point& want)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[size_t(i)], 1e-12) << "coordinate " << i;
}

class CosmeticArrow : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearCosmetics();
        viewState.halfHeight = 10.0f;
    }
    void TearDown() override { clearCosmetics(); }
    const SpTcosmeticLEAD& lastLead() const { return leadAt(cosmeticCount() - 1); }
    const SpTcosmeticLEAD& leadAt(int32_t i) const
    {
        return *static_cast<const SpTcosmeticLEAD*>(displaySettings.cosmeticItems->items[i]);
    }
};

} // namespace

TEST_F(CosmeticArrow, DirectionArrowsEndAtTheirTip)
{
    const double tip[3] = {0, 0, 0};
    const struct Case {
        const char* name;
        Point from;
        Point shaftEnd;
    } cases[] = {
        // 100 apart: the shaft is 0.4 h = 4 long; 1 apart: the whole distance.
        {"far", {100, 0, 0}, {4, 0, 0}},
        {"near", {0, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(addDirectionArrow(tip, c.from.data()));
        const SpTcosmeticLEAD& arrow = lastLead();
        EXPECT_EQ(arrow.count, 4);
        expectPoint(arrow.segment(0), {0, 0, 0});
        expectPoint(arrow.segment(0) + 3, c.shaftEnd);
        // The head's first barb starts at the tip.
        expectPoint(arrow.segment(1), {0, 0, 0});
    }
    // Coincident points give no arrow.
    const int32_t before = cosmeticCount();
    EXPECT_FALSE(addDirectionArrow(tip, tip));
    EXPECT_EQ(cosmeticCount(), before);
}

TEST_F(CosmeticArrow, VectorArrowsAreOneSidedOrCentred)
{
    const double point[3] = {1, 2, 3}, up[3] = {0, 0, 1};
    EXPECT_EQ(addVectorArrow(point, up, true), 4);
    expectPoint(lastLead().segment(0), {1, 2, 7});
    expectPoint(lastLead().segment(0) + 3, {1, 2, 3});
    EXPECT_EQ(addVectorArrow(point, up, false), 7);
    expectPoint(lastLead().segment(0), {1, 2, 1});
    expectPoint(lastLead().segment(0) + 3, {1, 2, 5});
    EXPECT_EQ(cosmeticCount(), 2);
}

TEST_F(CosmeticArrow, MeasureArrowsPutTheirHeadsOnTheSecondPointFirst)
{
    // h = 10: heads 0.5 long, the close case below 2 apart, tails 1 long.
    const struct Case {
        const char* name;
        Point q;
        bool single;
        int32_t segments;
        Point firstFrom, firstTo;
        int32_t headAtQ;
        double headBase;
    } cases[] = {
        {"far, single", {5, 0, 0}, true, 4, {5, 0, 0}, {0, 0, 0}, 1, 4.5},
        {"far, both heads", {5, 0, 0}, false, 7, {5, 0, 0}, {0, 0, 0}, 4, 4.5},
        // Close: a tail 1 long away from Q at P, then P's head, Q's tail and Q's head; no line
        // joins the points.
        {"close, both heads", {1, 0, 0}, false, 8, {0, 0, 0}, {-1, 0, 0}, 5, 1.5},
        // Single never takes the close case: the joining line and the head at Q.
        {"close, single", {1, 0, 0}, true, 4, {1, 0, 0}, {0, 0, 0}, 1, 0.5},
    };
    const double P[3] = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = cosmeticCount();
        EXPECT_EQ(addMeasureArrow(P, c.q.data(), c.single), c.segments);
        ASSERT_EQ(cosmeticCount(), before + 1);
        const SpTcosmeticLEAD& arrow = leadAt(before);
        EXPECT_EQ(arrow.count, c.segments);
        expectPoint(arrow.segment(0), c.firstFrom);
        expectPoint(arrow.segment(0) + 3, c.firstTo);
        // The head at Q is drawn in every case: its first barb starts at Q and ends 0.5 along the
        // line, inside the points, or outside them in the close case.
        expectPoint(arrow.segment(c.headAtQ), c.q);
        EXPECT_NEAR(arrow.segment(c.headAtQ)[3], c.headBase, 1e-12);
    }
    // Coincident points add nothing and answer 8.
    const int32_t before = cosmeticCount();
    EXPECT_EQ(addMeasureArrow(P, P, true), 8);
    EXPECT_EQ(cosmeticCount(), before);
}

TEST_F(CosmeticArrow, InsetSegmentsStopShortOfBothEnds)
{
    const double P[3] = {0, 0, 0}, far[3] = {0, 4, 0}, near[3] = {0, 0.4, 0};
    addInsetSegment(P, far);
    ASSERT_EQ(cosmeticCount(), 1);
    EXPECT_EQ(leadAt(0).count, 1);
    // 0.02 h = 0.2 in from each end.
    expectPoint(leadAt(0).segment(0), {0, 0.2, 0});
    expectPoint(leadAt(0).segment(0) + 3, {0, 3.8, 0});
    // Closer than 0.05 h = 0.5: nothing.
    addInsetSegment(P, near);
    EXPECT_EQ(cosmeticCount(), 1);
}

TEST_F(CosmeticArrow, BoxCornersGoRoundTheBottomThenTheTop)
{
    SpTboxREC box;
    const double low[3] = {0, 0, 0}, high[3] = {1, 2, 3};
    std::copy(low, low + 3, box.minCorner);
    std::copy(high, high + 3, box.maxCorner);
    const Point slots[8] = {{0, 0, 0}, {0, 0, 3}, {1, 0, 0}, {1, 0, 3}, {1, 2, 0}, {1, 2, 3}, {0, 2, 0}, {0, 2, 3}};
    SpTcosmeticBBOX plain(box, nullptr);
    EXPECT_EQ(plain.kind, kCosmeticBox);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        expectPoint(plain.corners[i], slots[i]);
    }
    // An LCS at (10, 0, 0) turned a quarter about z: local (x, y, z) is world (10 - y, x, z).
    const double frame[12] = {10, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    SpTdbLCS lcs(frame, nullptr, u"Turned");
    SpTcosmeticBBOX local(box, &lcs);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Point& s = slots[i];
        expectPoint(local.corners[i], {10 - s[1], s[0], s[2]});
    }
}

TEST_F(CosmeticArrow, ArcsTakeTwoPointsADegreeAtTheHalfHeight)
{
    const double quarter = std::numbers::pi / 2;
    const struct Case {
        const char* name;
        double radius, sweep;
        int32_t points;
    } cases[] = {
        {"quarter at r = h", 10, quarter, 180},
        {"quarter at r = h / 2", 5, quarter, 90},
        {"tiny", 0.01, 0.01, 5},
        {"half of a degree at r = h", 10, std::numbers::pi / 360, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpTcosmeticARC::sampleCount(c.radius, 0.0, c.sweep, 10.0), c.points);
    }
}

TEST_F(CosmeticArrow, RemovingHighlightsKeepsTheOtherItemsInOrder)
{
    SpTdbMODEL model;
    qvxtest::CarAssembly a(model);
    const SpTdrawPATH viaLeft = qvxtest::pathOf({a.root, a.left});
    const SpTdrawPATH viaRight = qvxtest::pathOf({a.root, a.right});
    const double at[3] = {0, 0, 0};
    auto add = [](SpTcosmeticGRAPHIC* g) {
        SpTrefHOLDER<SpTcosmeticGRAPHIC> held(g);
        appendCosmetic(g);
    };
    add(new SpTcosmeticPOINT(at));
    add(new SpTcosmeticENT(a.hub, &viaLeft, 1));
    add(new SpTcosmeticLEAD(1));
    add(new SpTcosmeticENT(a.hub, &viaRight, 0));
    add(new SpTcosmeticENT(a.root, nullptr, 0));
    add(new SpTcosmeticPOINT2(at));

    // One entity on one path: only that highlight goes; an empty path matches a null one.
    removeEntityHighlights(*displaySettings.cosmeticItems, a.hub, &viaRight);
    removeEntityHighlights(*displaySettings.cosmeticItems, a.root, &viaLeft);
    ASSERT_EQ(cosmeticCount(), 5);
    const SpTdrawPATH none;
    removeEntityHighlights(*displaySettings.cosmeticItems, a.root, &none);
    ASSERT_EQ(cosmeticCount(), 4);
    EXPECT_EQ(static_cast<SpTcosmeticENT*>(displaySettings.cosmeticItems->items[1])->entity, a.hub);

    removeEntityHighlights(*displaySettings.cosmeticItems, nullptr, nullptr);
    std::vector<int32_t> kinds;
    for (int32_t i = 0; i < cosmeticCount(); ++i) kinds.push_back(displaySettings.cosmeticItems->items[i]->kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{kCosmeticPoint, kCosmeticLead, kCosmeticExactPoint}));
}
