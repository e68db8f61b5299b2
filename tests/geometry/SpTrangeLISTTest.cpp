// Range lists: merging, subtracting with compaction, the hull and the circular gap queries.
#include "geometry/SpTrangeLIST.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

SpTrangeLIST listOf(const std::vector<SpTrange>& ranges)
{
    SpTrangeLIST list;
    for (const SpTrange& r : ranges) list.ranges.append(r);
    return list;
}

std::vector<SpTrange> contents(const SpTrangeLIST& list)
{
    return std::vector<SpTrange>(list.ranges.items, list.ranges.items + list.count());
}

bool sameRanges(const std::vector<SpTrange>& a, const std::vector<SpTrange>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].isEmpty() != b[i].isEmpty() || (!a[i].isEmpty() && (a[i].lo != b[i].lo || a[i].hi != b[i].hi)))
            return false;
    return true;
}

} // namespace

TEST(SpTrangeLIST, MergeSubtractAndHull)
{
    enum Op { kMerge, kSubtract, kFinish };
    struct Case {
        const char* what;
        std::vector<SpTrange> start;
        Op op;
        SpTrange arg;
        std::vector<SpTrange> want;
    } cases[] = {
        {"subtract splits", {{0, 5}}, kSubtract, {2, 3}, {{0, 2}, {3, 5}}},
        {"subtract empties", {{1, 2}, {3, 4}}, kSubtract, {0, 5}, {}},
        {"subtract trims both", {{0, 2}, {3, 4}, {5, 6}}, kSubtract, {1.5, 3.5}, {{0, 1.5}, {3.5, 4}, {5, 6}}},
        {"subtract drops the middle", {{0, 1}, {2, 3}, {4, 5}}, kSubtract, {0.5, 4.5}, {{0, 0.5}, {4.5, 5}}},
        {"subtract cuts the front", {{0, 2}}, kSubtract, {-1, 1}, {{1, 2}}},
        {"subtract in a gap", {{0, 1}, {3, 4}}, kSubtract, {1.5, 2.5}, {{0, 1}, {3, 4}}},
        // The first overlapping range takes the union, the others are emptied.
        {"merge bridges", {{0, 1}, {2, 3}}, kMerge, {0.5, 2.5}, {{0, 3}, kNoRange}},
        {"merge touches", {{0, 1}}, kMerge, {1, 2}, {{0, 2}}},
        {"merge appends", {{0, 1}}, kMerge, {2, 3}, {{0, 1}, {2, 3}}},
        {"merge skips empty", {kNoRange}, kMerge, {2, 3}, {kNoRange, {2, 3}}},
        {"finish compacts and sorts", {{4, 5}, kNoRange, {1, 2}}, kFinish, {}, {{1, 2}, {4, 5}}},
    };
    for (const Case& c : cases) {
        SpTrangeLIST list = listOf(c.start);
        if (c.op == kMerge) list.mergeRange(c.arg);
        else if (c.op == kSubtract) list.subtractRange(c.arg.lo, c.arg.hi);
        else list.finish();
        EXPECT_TRUE(sameRanges(contents(list), c.want)) << c.what;
    }
    const SpTrange h = listOf({{4, 5}, kNoRange, {1, 2}}).hull();
    EXPECT_EQ(h.lo, 1.0);
    EXPECT_EQ(h.hi, 5.0);
    EXPECT_TRUE(listOf({kNoRange}).hull().isEmpty());
    EXPECT_TRUE(SpTrangeLIST().hull().isEmpty());
}

TEST(SpTrangeLIST, GapsAroundTheCircle)
{
    const double deg = kPi / 180.0;
    struct Case {
        const char* what;
        std::vector<SpTrange> ranges;
        SpTrange want;
    } largest[] = {
        {"350 to 10 degrees", {{0, 10 * deg}, {350 * deg, 2 * kPi}}, {10 * deg, 350 * deg}},
        {"one range", {{1, 2}}, {2, 1 + 2 * kPi}},
        {"a full turn", {{0, 2 * kPi}}, kNoRange},
        {"a point", {{1, 1}}, {0, 2 * kPi}},
        {"empty", {}, kNoRange},
        {"two, one empty", {kNoRange, {1, 2}}, {2, 1 + 2 * kPi}},
    };
    for (const Case& c : largest) {
        const SpTrange g = listOf(c.ranges).largestGap();
        EXPECT_EQ(g.isEmpty(), c.want.isEmpty()) << c.what;
        if (!c.want.isEmpty()) {
            EXPECT_NEAR(g.lo, c.want.lo, 1e-12) << c.what;
            EXPECT_NEAR(g.hi, c.want.hi, 1e-12) << c.what;
        }
    }
    // Gaps of 1.0 (after (0, 1)) and 0.5 (after the second range, across 2 pi).
    const SpTrangeLIST list = listOf({{0, 1}, {2, 2 * kPi - 0.5}});
    SpTrange g = list.nthLargestGap(1);
    EXPECT_NEAR(g.lo, 2 * kPi - 0.5, 1e-12);
    EXPECT_NEAR(g.hi, 2 * kPi, 1e-12);
    EXPECT_TRUE(list.nthLargestGap(2).isEmpty());
    g = list.nthLongestRange(0);
    EXPECT_EQ(g.lo, 2.0);
    g = list.soleLargestGap(0.3); // 0.5 <= 2 x 0.3
    EXPECT_EQ(g.lo, 1.0);
    EXPECT_EQ(g.hi, 2.0);
    EXPECT_TRUE(list.soleLargestGap(0.2).isEmpty());
    // Without edge gaps only a practically zero second gap leaves the largest alone.
    EXPECT_TRUE(list.soleLargestGap(0.0).isEmpty());
    EXPECT_FALSE(listOf({{0, 1}, {2, 2 * kPi}}).soleLargestGap(0.0).isEmpty());
}
