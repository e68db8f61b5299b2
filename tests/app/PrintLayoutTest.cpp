// Page layouts of printed pictures, worked by hand on a 600 dpi Letter page, the off-screen pixel
// limit of high-resolution prints and the page setup's line-width list.
#include "app/dialogs/SpTprintPAGEsetup.h"
#include "app/view/ViewPrinting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Letter at 600 dpi: 8.5 x 11 inches.
const SpTprintDEVICE kLetter{5100, 6600, 600, 600};

TEST(PrintLayout, ScreenPicturesFitOrTakeTheirFixedWidth)
{
    const struct {
        const char* name;
        uint8_t fit;
        double width;
        int32_t left, right, top, bottom;
        bool warned;
    } cases[] = {
        // (11 - 1)/600 > (8.5 - 1)/800: the width limits; 4500/800 x 600 = 3375 high, centred.
        {"fit", 1, 0, 300, 4800, 1612, 4988, false},
        // 5 inches wide, 3.75 high, centred: (5100 - 3000)/2 and (6600 - 2250)/2.
        {"fixed 5", 0, 5, 1050, 4050, 2175, 4425, false},
        // Wider than the paper: the warning, then the fit.
        {"fixed 10", 0, 10, 300, 4800, 1612, 4988, true},
        {"fixed 0", 0, 0, 300, 4800, 1612, 4988, true},
    };
    for (const auto& c : cases) {
        PrintSettings settings;
        settings.fitToPage = c.fit;
        settings.fixedWidthInches = c.width;
        bool warned = !c.warned;
        const SpTprintRECT r = layoutNormalPrint(800, 600, kLetter, settings, warned);
        EXPECT_EQ(r.left, c.left) << c.name;
        EXPECT_EQ(r.right, c.right) << c.name;
        EXPECT_EQ(r.top, c.top) << c.name;
        EXPECT_EQ(r.bottom, c.bottom) << c.name;
        EXPECT_EQ(warned, c.warned) << c.name;
    }
    // A tall picture: (11 - 1)/1000 < (8.5 - 1)/200, the height limits; 6000/1000 x 200 = 1200
    // wide, centred.
    PrintSettings fit;
    bool warned = true;
    const SpTprintRECT tall = layoutNormalPrint(200, 1000, kLetter, fit, warned);
    EXPECT_EQ(tall.top, 300);
    EXPECT_EQ(tall.bottom, 6300);
    EXPECT_EQ(tall.left, 1950);
    EXPECT_EQ(tall.right, 3150);
    EXPECT_FALSE(warned);
}

TEST(PrintLayout, HighResolutionPicturesStayWithinTheOffscreenLimit)
{
    // A 1500 x 1000 view on a page of 11 x 10 inches: the width limits, 6000 x 4000 printer pixels
    // (24 million) from (300, 1000).
    PrintSettings settings;
    bool warned = true;
    const SpThiresLAYOUT big = layoutHiResPrint(1500, 1000, SpTprintDEVICE{6600, 6000, 600, 600}, settings, warned);
    EXPECT_FALSE(warned);
    EXPECT_EQ(big.picture.left, 300);
    EXPECT_EQ(big.picture.right, 6300);
    EXPECT_EQ(big.picture.top, 1000);
    EXPECT_EQ(big.picture.bottom, 5000);
    // t = sqrt(1.2): 6000/t and 4000/t truncated; 0.5/72 inch at 600 dpi over t.
    const double t = std::sqrt(1.2);
    EXPECT_EQ(big.imageWidth, 5477);
    EXPECT_EQ(big.imageHeight, 3651);
    EXPECT_LE(double(big.imageWidth) * big.imageHeight, 20e6);
    EXPECT_NEAR(big.lineWidth, 3.80, 0.005);
    EXPECT_NEAR(big.scale, 4.0 / t, 1e-9);

    // Below the limit nothing shrinks: the 800 x 600 view on Letter is the screen picture's
    // rectangle, 4500 wide and from 1612 to 6600 - 1612 (one more than the 3375 it centres, the
    // halving having dropped the odd pixel); lines of 0.5 x 600/72.
    const SpThiresLAYOUT letter = layoutHiResPrint(800, 600, kLetter, settings, warned);
    EXPECT_EQ(letter.imageWidth, 4500);
    EXPECT_EQ(letter.imageHeight, 3376);
    EXPECT_EQ(letter.picture.top, 1612);
    EXPECT_NEAR(letter.lineWidth, 0.5 * 600 / 72, 1e-9);
    EXPECT_NEAR(letter.scale, 4500.0 / 800, 1e-9);

    settings.fitToPage = 0;
    settings.fixedWidthInches = 10;
    layoutHiResPrint(800, 600, kLetter, settings, warned);
    EXPECT_TRUE(warned);
}

TEST(PageSetup, LineWidthsMapToTheirListEntries)
{
    const struct {
        float width;
        int32_t index;
    } cases[] = {{0.1f, 0}, {0.25f, 1}, {0.3f, 2}, {0.5f, 2}, {0.75f, 3}, {1.0f, 4},
                 {1.5f, 5}, {2.0f, 6}, {2.5f, 7}, {3.0f, 8}, {4.0f, 9}, {40.0f, 9}};
    for (const auto& c : cases) EXPECT_EQ(lineWidthIndex(c.width), c.index) << c.width;
    // Every listed width comes back to its own entry; anything past the list is 4.
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(lineWidthIndex(lineWidthOfIndex(i)), i) << i;
    EXPECT_EQ(lineWidthOfIndex(12), 4.0f);
    EXPECT_EQ(captionSizeIndex(12), 1);
    EXPECT_EQ(captionSizeIndex(13), -1);
}

} // namespace
