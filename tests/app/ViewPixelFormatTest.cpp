// The view's pixel-format choice over scripted format tables: which double-buffered RGBA window
// format wins under the software, hardware and any-format searches.
#include "app/view/ViewPixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kWindowGl = kPixelDrawToWindow | kPixelSupportOpenGL | kPixelDoubleBuffer;

SpTpixelFORMAT hardware(int colorBits, int depthBits, uint32_t flags = kWindowGl)
{
    SpTpixelFORMAT format;
    format.flags = flags;
    format.colorBits = uint8_t(colorBits);
    format.depthBits = uint8_t(depthBits);
    return format;
}

SpTpixelFORMAT software(int colorBits, int depthBits)
{
    return hardware(colorBits, depthBits, kWindowGl | kPixelGenericFormat);
}

SpTpixelFORMAT colorIndex(int colorBits, int depthBits)
{
    SpTpixelFORMAT format = hardware(colorBits, depthBits);
    format.pixelType = kPixelTypeColorIndex;
    return format;
}

TEST(ViewPixelFormat, ChoiceOverScriptedTables)
{
    struct Case {
        const char* what;
        std::vector<SpTpixelFORMAT> formats;
        bool generic;
        int32_t expected;
    } cases[] = {
        {"generic: no software 32-bit format, a 16-bit one with 16 depth bits is taken",
         {hardware(32, 24), software(16, 16), software(16, 8)}, true, 2},
        {"hardware wanted, none there (remote desktop): any format is taken",
         {hardware(32, 24, kPixelDrawToWindow | kPixelSupportOpenGL | kPixelGenericFormat), software(32, 24)}, false, 2},
        {"32 colour bits with 8 depth bits lose to 16 colour bits with 16", {hardware(32, 8), hardware(16, 16)}, false, 2},
        {"two 32-bit formats of 24 depth bits: the lower number", {hardware(16, 24), hardware(32, 24), hardware(32, 24)}, false, 2},
        {"a deeper buffer later in the list wins", {hardware(32, 16), hardware(32, 24), hardware(32, 16)}, false, 2},
        {"only 8 depth bits anywhere: the 32-bit one", {hardware(16, 8), hardware(32, 8)}, false, 2},
        {"hardware first unless the software renderer is asked for", {software(32, 24), hardware(32, 16)}, false, 2},
        {"software first when it is asked for", {software(32, 16), hardware(32, 24)}, true, 1},
        {"single-buffered, bitmap-only, colour-index and 8-bit formats never qualify",
         {hardware(32, 24, kPixelDrawToWindow | kPixelSupportOpenGL), hardware(32, 24, kPixelSupportOpenGL | kPixelDoubleBuffer),
          hardware(32, 24, kPixelDrawToWindow | kPixelDoubleBuffer), colorIndex(32, 24), hardware(8, 24)},
         false, -1},
        {"no depth buffer at all", {hardware(32, 0), hardware(16, 4)}, false, -1},
        {"no formats", {}, true, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseViewPixelFormat(c.formats, c.generic), c.expected) << c.what;
}

TEST(ViewPixelFormat, ModesFilterGenericFormats)
{
    const std::vector<SpTpixelFORMAT> formats = {hardware(32, 16), software(32, 24)};
    EXPECT_EQ(findViewPixelFormat(formats, kHardwareFormatsOnly), 1);
    EXPECT_EQ(findViewPixelFormat(formats, kSoftwareFormatsOnly), 2);
    EXPECT_EQ(findViewPixelFormat(formats, kAnyFormat), 2);
    EXPECT_EQ(findViewPixelFormat({software(32, 24)}, kHardwareFormatsOnly), -1);
}

} // namespace
