// The cosmetic items a dimension operation keeps are taken away by identity when it ends, whatever
// happened to the cosmetic list meanwhile; items of others stay, in their order.
#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "measure/DimensionFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KeptCosmetic : public ::testing::Test {
protected:
    void SetUp() override { clearCosmetics(); }
    void TearDown() override { clearCosmetics(); }
};

// A point item named by its x coordinate, so that the list can be read as a string.
SpTcosmeticGRAPHIC* named(char name)
{
    const double at[3] = {double(name), 0, 0};
    return new SpTcosmeticPOINT(at);
}

void appendNamed(const std::string& names)
{
    for (char c : names) {
        SpTrefHOLDER<SpTcosmeticGRAPHIC> item(named(c));
        appendCosmetic(item.get());
    }
}

std::string listed()
{
    std::string names;
    for (int32_t i = 0; i < cosmeticCount(); ++i)
        names += char(static_cast<SpTcosmeticPOINT*>(displaySettings.cosmeticItems->items[i])->point[0]);
    return names;
}

} // namespace

// An operation shows its arrow a and arc b after a pick marker m; before it ends, the list is
// changed as the cases say; the cleanup takes away the arc, then the arrow, as an angular
// dimension's does. The places remembered at showing time (1 and 2) would have taken away y in
// the third case and b alone, leaving a, in the fourth.
TEST_F(KeptCosmetic, TakenAwayByIdentityWhateverHappenedToTheList)
{
    const struct {
        const char* name;
        bool keepArrow;
        void (*meanwhile)();
        std::string left;
    } cases[] = {
        {"untouched", true, [] {}, "m"},
        {"more figures after them", true, [] { appendNamed("xy"); }, "mxy"},
        {"cleared, then others shown", true, [] { clearCosmetics(); appendNamed("xy"); }, "xy"},
        {"the marker before them gone", true, [] { displaySettings.cosmeticItems->releaseAt(0); }, ""},
        {"only the arc kept", false, [] {}, "ma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearCosmetics();
        appendNamed("m");
        SpTkeptCOSMETIC arrow, arc;
        if (c.keepArrow) {
            arrow.show(named('a'));
        } else {
            appendNamed("a");
        }
        arc.show(named('b'));
        c.meanwhile();
        displaySettings.flags &= ~kRedrawRequest;
        takeAwayKeptCosmetics({&arc, &arrow});
        EXPECT_EQ(listed(), c.left);
        EXPECT_FALSE(arc.isKept());
        EXPECT_FALSE(arrow.isKept());
        EXPECT_TRUE(displaySettings.flags & kRedrawRequest);
    }
}

TEST_F(KeptCosmetic, NothingKeptAsksForNoRedraw)
{
    appendNamed("xy");
    SpTkeptCOSMETIC none;
    displaySettings.flags &= ~kRedrawRequest;
    takeAwayKeptCosmetics({&none});
    EXPECT_EQ(listed(), "xy");
    EXPECT_FALSE(displaySettings.flags & kRedrawRequest);
    // Showing a second item takes the first away.
    none.show(named('a'));
    none.show(named('b'));
    EXPECT_EQ(listed(), "xyb");
    EXPECT_TRUE(none.takeAway());
    EXPECT_EQ(listed(), "xy");
    EXPECT_FALSE(none.takeAway()) << "nothing kept any more";
}
