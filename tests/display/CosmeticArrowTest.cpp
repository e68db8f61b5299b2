// The arrows operations leave in the cosmetic list, worked by hand for a view half-height h: a
// direction arrow whose shaft is at most 0.4 h, ending at its tip, and vector arrows 0.4 h long,
// one-sided from their point or double-headed about it.
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"

#include <gtest/gtest.h>

#include <array>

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
    const SpTcosmeticLEAD& lastLead() const
    {
        return *static_cast<const SpTcosmeticLEAD*>(displaySettings.cosmeticItems->items[cosmeticCount() - 1]);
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
