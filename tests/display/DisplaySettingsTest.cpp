// Display settings: start values, the stored draw mode, the line-mode flag and the translucent flag.
#include "display/DisplaySettings.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdocDATA.h"

#include <gtest/gtest.h>

namespace {

class DisplaySettingsTest : public ::testing::Test {
protected:
    void SetUp() override { displaySettings.flags = kInitialDisplayFlags; }
    void TearDown() override { displaySettings.flags = kInitialDisplayFlags; }
};

TEST_F(DisplaySettingsTest, StartValues)
{
    // A fresh object: other tests of this executable fill the global's lists, which grows them.
    const DisplaySettings fresh;
    EXPECT_EQ(fresh.flags, 0x5012);
    EXPECT_EQ(fresh.displayMode, 1);
    EXPECT_EQ(fresh.pixelSize, 1.0);
    EXPECT_EQ(fresh.pixelsPerInch, 72);
    EXPECT_EQ(fresh.groupColor, nullptr);
    ASSERT_NE(fresh.cosmeticItems, nullptr);
    EXPECT_EQ(fresh.cosmeticItems->growStep, 50);
    EXPECT_EQ(fresh.modelDrawItems.growStep, 5);
}

TEST_F(DisplaySettingsTest, StoredDrawMode)
{
    applyStoredDrawMode(0);
    EXPECT_EQ(displaySettings.flags, 0x5012);
    // Wire (0x1), random colours (0x800), two-sided (0x8000), screen plane (0x400000): only the
    // draw mode comes back; 0x5012's own bits are all under the mask and are replaced.
    applyStoredDrawMode(0x1 | 0x800 | 0x8000 | 0x400000);
    EXPECT_EQ(displaySettings.flags, 0x1);
    displaySettings.flags = 0x5012 | 0x200;
    applyStoredDrawMode(0x4);
    EXPECT_EQ(displaySettings.flags, 0x4 | 0x200) << "bits outside the mask keep their value";
}

TEST_F(DisplaySettingsTest, LineModeFollowsWireAndBoundaryWire)
{
    for (int32_t mode : {0x1, 0x8}) {
        displaySettings.flags = mode;
        updateLineModeFlag();
        EXPECT_EQ(displaySettings.flags, mode | 0x2000);
    }
    displaySettings.flags = 0x2 | 0x2000;
    updateLineModeFlag();
    EXPECT_EQ(displaySettings.flags, 0x2);
}

TEST_F(DisplaySettingsTest, TranslucentColourSetsTheFlag)
{
    connectDisplayHooks();
    {
        SpTrefHOLDER<SpTcolor> opaque(new SpTcolor(1, 0, 0, 0.975f));
        EXPECT_EQ(displaySettings.flags & 0x800000, 0);
        SpTrefHOLDER<SpTcolor> clear(new SpTcolor(1, 0, 0, 0.97f));
        EXPECT_EQ(displaySettings.flags & 0x800000, 0x800000);
    }
    EXPECT_EQ(displaySettings.flags & 0x800000, 0) << "the last translucent colour is gone";
}

// A translucent colour that outlives its model (held elsewhere) does not keep the flag raised.
TEST_F(DisplaySettingsTest, NewModelClearsTheTranslucentFlag)
{
    connectDisplayHooks();
    SpTrefHOLDER<SpTcolor> kept(new SpTcolor(0, 1, 0, 0.5f));
    ASSERT_EQ(displaySettings.flags & 0x800000, 0x800000);
    newModel();
    EXPECT_EQ(displaySettings.flags & 0x800000, 0);
    SpTrefHOLDER<SpTcolor> next(new SpTcolor(0, 0, 1, 0.5f));
    EXPECT_EQ(displaySettings.flags & 0x800000, 0x800000) << "a new translucent colour raises it again";
}

} // namespace
