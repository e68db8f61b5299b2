// Chaining section segments: a closed section, duplicates and which of them stays, zero-length
// segments absorbed or emptied, boundary ends stopping a chain, and the metric's absolute and
// relative comparisons, each against chains worked out by hand.
#include "algorithms/SectionChaining.h"

#include <gtest/gtest.h>

#include <set>

namespace {

SpTsectionSEGMENT segment(float x0, float y0, float x1, float y1, uint8_t k0 = 0, uint8_t k1 = 0)
{
    SpTsectionSEGMENT s;
    s.ends[0].x = x0;
    s.ends[0].y = y0;
    s.ends[0].kind = k0;
    s.ends[1].x = x1;
    s.ends[1].y = y1;
    s.ends[1].kind = k1;
    return s;
}

std::vector<SpTsectionPOLYLINE> chain(const std::vector<SpTsectionSEGMENT>& segments)
{
    std::vector<SpTsectionPOLYLINE> out;
    chainSectionSegments(segments, out);
    return out;
}

// The segment an end belongs to.
size_t owner(const std::vector<SpTsectionSEGMENT>& segments, const SpTsectionEND* end)
{
    for (size_t s = 0; s < segments.size(); ++s)
        if (end == &segments[s].ends[0] || end == &segments[s].ends[1]) return s;
    return SIZE_MAX;
}

} // namespace

TEST(SectionChaining, AClosedSectionIsOnePolylineUsingEachSegmentOnce)
{
    // The unit square's sides, out of order and two of them turned round.
    const std::vector<SpTsectionSEGMENT> square = {segment(0, 0, 1, 0), segment(1, 1, 0, 1), segment(0, 1, 0, 0),
                                                   segment(1, 1, 1, 0)};
    auto lines = chain(square);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_EQ(lines[0].front()->x, lines[0].back()->x);
    EXPECT_EQ(lines[0].front()->y, lines[0].back()->y);
    std::set<size_t> used;
    for (const SpTsectionEND* end : lines[0]) used.insert(owner(square, end));
    EXPECT_EQ(used.size(), 4u);
}

TEST(SectionChaining, OfTwoIdenticalSegmentsTheOneInsideAFaceGoes)
{
    SpTdbEDGE* edge = reinterpret_cast<SpTdbEDGE*>(0x10);
    SpTsectionSEGMENT onEdge = segment(2, 1, 3, 1, 4, 4);
    onEdge.ends[0].edge = onEdge.ends[1].edge = edge;
    for (bool insideFirst : {true, false}) {
        SCOPED_TRACE(insideFirst);
        std::vector<SpTsectionSEGMENT> segs = {segment(3, 1, 2, 1), onEdge};
        if (!insideFirst) std::swap(segs[0], segs[1]);
        auto lines = chain(segs);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].size(), 2u);
        EXPECT_EQ(owner(segs, lines[0][0]), insideFirst ? 1u : 0u);
    }
}

TEST(SectionChaining, ZeroLengthSegmentsAreAbsorbedOrEmptied)
{
    const std::vector<SpTsectionSEGMENT> between = {segment(0, 0, 1, 0), segment(1, 0, 1, 0), segment(1, 0, 2, 0)};
    auto lines = chain(between);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].front()->x, 2.0f);
    EXPECT_EQ(lines[0].back()->x, 0.0f);
    EXPECT_EQ(lines[0].size(), 4u);
    auto alone = chain({segment(5, 5, 5, 5)});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone[0].empty());
}

TEST(SectionChaining, EndsLinkAbsolutelyNearZeroAndRelativelyElsewhere)
{
    struct Case {
        float at, next;
        size_t polylines;
    } cases[] = {
        {0.0f, 9e-7f, 1},      // zero against a small value: absolute, linked
        {0.0f, 2e-6f, 2},      // absolute, too far
        {1000.0f, 1000.0005f, 1}, // relative 5e-7
        {1.0f, 1.00001f, 2},   // relative 1e-5
        {-3.0f, -3.000002f, 1},
        {1e-20f, 2e-20f, 2},   // both normal floats: relative, far apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        auto lines = chain({segment(-1, 5, c.at, 5), segment(c.next, 5, 7, 5)});
        EXPECT_EQ(lines.size(), c.polylines);
    }
}

TEST(SectionChaining, BoundaryEndsStopAChain)
{
    SpTdbEDGE* edge = reinterpret_cast<SpTdbEDGE*>(0x20);
    // Kind 2 stops; a kind-4 end whose segment runs along the same edge goes on.
    auto stopped = chain({segment(0, 0, 1, 0, 0, 2), segment(1, 0, 2, 0)});
    EXPECT_EQ(stopped.size(), 2u);
    SpTsectionSEGMENT along = segment(0, 0, 1, 0, 4, 4);
    along.ends[0].edge = along.ends[1].edge = edge;
    auto through = chain({along, segment(1, 0, 2, 0)});
    EXPECT_EQ(through.size(), 1u);
}
