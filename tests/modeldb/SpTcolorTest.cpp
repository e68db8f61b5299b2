#include "modeldb/SpTcolor.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/EntityServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using Held = SpTrefHOLDER<SpTcolor>;

SpTcolor* predefined(int32_t n) { return colorTable.predefinedColor(n); }

TEST(SpTcolor, PredefinedValuesAreTheNearestFloats)
{
    EXPECT_EQ(predefined(0)->red, 1.0f);
    EXPECT_EQ(predefined(0)->green, 159 / 255.0f);
    EXPECT_EQ(predefined(20)->blue, 46 / 255.0f);
    EXPECT_EQ(predefined(36)->green, 66 / 255.0f);
    EXPECT_EQ(colorTable.currentColor, predefined(2));
    EXPECT_EQ(colorTable.backgroundColor, predefined(27));
    EXPECT_EQ(colorTable.oneSidedEdgeColor, predefined(23));
    EXPECT_EQ(colorTable.twoSidedEdgeColor, predefined(19));
    EXPECT_EQ(colorTable.palette[0], predefined(2));
    EXPECT_EQ(colorTable.palette[28], predefined(30));
}

TEST(SpTcolor, AlphaQuantisation)
{
    // Truncation in double: 0.95/0.05 is 18.999..., so 0.95 becomes 0.9.
    const struct { double in, out; } cases[] = {{0.97, 1.0},  {0.951, 1.0}, {0.04, 0.0}, {0.95, 0.9},
                                                {0.3, 0.25}, {0.7, 0.65},  {0.5, 0.5},  {0.9, 0.9}};
    for (const auto& c : cases) EXPECT_NEAR(quantizeAlpha(c.in), c.out, 1e-12) << c.in;
    Held color(findOrAddColor(0.3, 0.2, 0.1, 1e-4, 0.95));
    EXPECT_FLOAT_EQ(color->alpha, 0.9f);
}

TEST(SpTcolor, FindOrAddMatchesWithinToleranceAndNeverSlotZero)
{
    EXPECT_EQ(findOrAddColor(0, 0, 0, 0.01, 1.0), predefined(1));
    EXPECT_EQ(findOrAddColor(0, 0, 0, 0.01, 1.0)->count, predefined(1)->count);
    Held pink(findOrAddColor(1.0, 0.624, 0.624, 0.01, 1.0));
    EXPECT_NE(pink.get(), predefined(0));
    EXPECT_GT(colorTable.indexOf(pink.get()), 36);
    EXPECT_EQ(findOrAddColor(1.0, 0.6241, 0.624, 0.01, 1.0), pink.get());
    // Translucent colours are matched only within 0.025 of alpha.
    Held glass(findOrAddColor(1.0, 0.624, 0.624, 0.01, 0.5));
    EXPECT_NE(glass.get(), pink.get());
}

TEST(SpTcolor, BlackAndWhiteCountFourTimes)
{
    // Dark grey 0.2: plain distance to black 0.04, weighted 0.16; blue 0.1084 wins.
    // Light grey 0.8: white weighted 0.16; yellow 0.1084 wins.
    const struct { double grey; int32_t iges; } cases[] = {{0.2, 4}, {0.8, 5}, {0.4, 4}, {0.5, 2}};
    for (const auto& c : cases) {
        Held grey(findOrAddColor(c.grey, c.grey, c.grey, 0.0, 1.0));
        EXPECT_EQ(colorTable.nearestIgesColor(grey.get()), predefined(c.iges)) << c.grey;
    }
    EXPECT_EQ(colorTable.nearestIgesColor(predefined(7)), predefined(7));
    EXPECT_EQ(colorTable.nearestIgesColor(predefined(0)), predefined(0));
}

TEST(SpTcolor, FindNearestBasic)
{
    EXPECT_EQ(colorTable.findNearestBasic(0.45, 0.45, 0.45, 10), predefined(28));
    EXPECT_EQ(colorTable.findNearestBasic(0.2, 0.3, 0.9, 10), predefined(21));
    EXPECT_EQ(colorTable.findNearestBasic(0.2, 0.3, 0.9, 0.05), nullptr);
    EXPECT_EQ(colorTable.findNearestBasic(1.0, 159 / 255.0, 159 / 255.0, 1e-4), predefined(0));
}

TEST(SpTcolor, ContrastingAndCycleColours)
{
    EXPECT_EQ(getContrastingColor(0, 0, 0), predefined(8));
    EXPECT_EQ(getContrastingColor(1, 1, 1), predefined(1));
    EXPECT_EQ(getContrastingColor(0.5, 0.5, 0.5), predefined(1));
    EXPECT_EQ(getContrastingColor(1, 0, 0), predefined(7));
    const struct { int32_t n, number; } cycle[] = {{0, 31}, {5, 36}, {6, 36}, {7, 31}, {12, 36}};
    for (const auto& c : cycle) EXPECT_EQ(getCycleColor(c.n), predefined(c.number)) << c.n;
    EXPECT_TRUE(isPickColor(predefined(33)));
    EXPECT_FALSE(isPickColor(predefined(30)));
    EXPECT_EQ(pickColorNumber(predefined(33)), 2);
    EXPECT_EQ(predefinedColorNumber(predefined(27)), 27);
    Held own(new SpTcolor(0.1f, 0.2f, 0.3f));
    EXPECT_FALSE(isPredefinedColor(own.get()));
    EXPECT_EQ(predefinedColorNumber(own.get()), 0);
    EXPECT_FLOAT_EQ(colorDistance(0.5, 0.5, 0.5, 0, 0, 0), 0.25f);
}

bool translucentFlag = false;

TEST(SpTcolor, TranslucentCountDrivesTheDisplayFlag)
{
    displayHooks.setTranslucentFlag = [](bool on) { translucentFlag = on; };
    const int32_t before = colorTable.translucentCount;
    {
        Held a(new SpTcolor(1, 0, 0, 0.5f));
        Held b(new SpTcolor(1, 0, 0, 0.97f));
        Held opaque(new SpTcolor(1, 0, 0, 0.975f));
        EXPECT_EQ(colorTable.translucentCount, before + 2);
        EXPECT_TRUE(translucentFlag);
    }
    EXPECT_EQ(colorTable.translucentCount, before);
    EXPECT_FALSE(translucentFlag);
    displayHooks.setTranslucentFlag = nullptr;
}

TEST(SpTcolor, DyingColourEmptiesItsSlotAndResetCompacts)
{
    colorTable.reset();
    const int32_t base = colorTable.colors.count;
    Held a(findOrAddColor(0.11, 0.22, 0.33, 0.0, 1.0));
    Held b(findOrAddColor(0.44, 0.55, 0.66, 0.0, 1.0));
    EXPECT_EQ(colorTable.indexOf(a.get()), base);
    EXPECT_EQ(colorTable.indexOf(b.get()), base + 1);
    a.reset();
    EXPECT_EQ(colorTable.colors.items[base], nullptr);
    // The next new colour reuses the empty slot.
    Held c(findOrAddColor(0.77, 0.11, 0.22, 0.0, 1.0));
    EXPECT_EQ(colorTable.indexOf(c.get()), base);
    c.reset();
    colorTable.reset();
    EXPECT_EQ(colorTable.indexOf(b.get()), base);
    EXPECT_EQ(colorTable.colors.count, base + 1);
}

TEST(SpTcolor, PaletteShuffleIsRepeatable)
{
    SpTcolor* saved[kPaletteSize];
    std::copy(colorTable.palette, colorTable.palette + kPaletteSize, saved);
    seedPaletteRandom(1);
    shuffleBodyPalette();
    SpTcolor* first[kPaletteSize];
    std::copy(colorTable.palette, colorTable.palette + kPaletteSize, first);
    const int32_t size = colorTable.paletteSize;
    EXPECT_GE(size, 25);
    EXPECT_LE(size, 29);
    std::copy(saved, saved + kPaletteSize, colorTable.palette);
    seedPaletteRandom(1);
    shuffleBodyPalette();
    EXPECT_TRUE(std::equal(first, first + kPaletteSize, colorTable.palette));
    EXPECT_EQ(colorTable.paletteSize, size);
    std::copy(saved, saved + kPaletteSize, colorTable.palette);
    colorTable.paletteSize = kPaletteSize;
}

TEST(SpTcolor, NativeReferenceWrittenInFullOnceThenBySlot)
{
    Held own(findOrAddColor(0.25, 0.5, 0.75, 0.0, 1.0));
    const int32_t slot = colorTable.indexOf(own.get());
    SpTdbWRITEstream out(nullptr, nullptr);
    ASSERT_TRUE(writeColor(predefined(5), out));
    ASSERT_TRUE(writeColor(own.get(), out));
    ASSERT_TRUE(writeColor(own.get(), out));
    Held stranger(new SpTcolor(0.1f, 0.1f, 0.1f));
    ASSERT_TRUE(writeColor(stranger.get(), out));
    // 4 (predefined) + 32 (first write) + 8 (repeat) + 4 (not in the table).
    ASSERT_EQ(out.used(), 48u);
    const uint8_t* bytes = out.buffer().data();
    int32_t words[2];
    std::memcpy(words, bytes + 4 + 28, 4);
    EXPECT_EQ(words[0], slot);
    std::memcpy(words, bytes + 36, 8);
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[1], slot);
    removeAttribute(own->attributes, "cnvtEnt");

    SpTcolorSLOTmap slots;
    SpTdbREADstream in(bytes, out.used());
    EXPECT_EQ(readColor(in, 230, &slots), predefined(5));
    Held read(readColor(in, 230, &slots));
    ASSERT_TRUE(read);
    EXPECT_NE(read.get(), own.get());
    EXPECT_EQ(read->blue, 0.75f);
    EXPECT_EQ(readColor(in, 230, &slots), read.get());
    EXPECT_EQ(readColor(in, 230, &slots), predefined(0));
    EXPECT_EQ(in.offset(), out.used());
    // The live colour kept its slot.
    EXPECT_EQ(colorTable.colors.items[slot], own.get());
}

TEST(SpTcolor, OldRecordsSkipFourBytesAndCountSlotsAfterThePredefinedColours)
{
    // Version 110: -1, -1, RGBA, 4 skipped bytes, a 3-byte name, slot 2 (table slot 39); then
    // a second reference to file slot 2 and one to predefined 4.
    SpTdbWRITEstream out(nullptr, nullptr);
    out.writeValue<int32_t>(-1);
    out.writeValue<int32_t>(-1);
    const float rgba[4] = {0.125f, 0.25f, 0.5f, 0.5f};
    out.writeBytes(rgba, sizeof rgba);
    out.writeValue<int32_t>(0x7F7F7F7F);
    out.writeValue<int32_t>(3);
    out.writeBytes("abc", 3);
    out.writeValue<int32_t>(2);
    const int32_t again[] = {-1, 2, 4};
    out.writeBytes(again, sizeof again);

    SpTcolorSLOTmap slots;
    SpTdbREADstream in(out.buffer().data(), out.used());
    Held first(readColor(in, 110, &slots));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->green, 0.25f);
    EXPECT_EQ(first->alpha, 0.5f);
    EXPECT_EQ(in.offset(), 4u + 4 + 16 + 4 + 4 + 3 + 4);
    ASSERT_EQ(slots.count(39), 1u);
    EXPECT_EQ(slots[39], first.get());
    EXPECT_EQ(readColor(in, 110, &slots), first.get());
    EXPECT_EQ(readColor(in, 110, &slots), predefined(4));
    EXPECT_EQ(in.offset(), out.used());
}

TEST(SpTcolor, CorruptColourRecordsAreRefused)
{
    const int32_t longName[] = {-1, -1, 0, 0, 0, 0, 2000};
    SpTdbREADstream a(longName, sizeof longName);
    EXPECT_EQ(readColor(a, 230), nullptr);
    const int32_t negativeSlot[] = {-1, -1, 0, 0, 0, 0, 0, -5};
    SpTdbREADstream b(negativeSlot, sizeof negativeSlot);
    EXPECT_EQ(readColor(b, 230), nullptr);
    const int32_t truncated[] = {-1};
    SpTdbREADstream c(truncated, sizeof truncated);
    EXPECT_EQ(readColor(c, 230), nullptr);
}

} // namespace
