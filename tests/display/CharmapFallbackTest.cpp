// An outline font with no Unicode character map: its characters are found through its first map.
// The font is written by tests/data/mac_roman_font.py, whose glyphs are given there by hand.
#include "display/render/OutlineFonts.h"
#include "display/render/StrokeFonts.h"
#include "foundation/FilePaths.h"
#include "modeldb/SpTdbDRAWINGbase.h"

#include "display/PenDownRuns.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture font stands as the Japanese outline font file of a program folder of its own.
class CharmapFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("qvx-charmap-" + std::to_string(getpid()));
        fs::create_directories(folder);
        font = (folder / "fckanji").string();
        const std::string script = std::string(QVX_TEST_SOURCE_DIR) + "/../data/mac_roman_font.py";
        if (std::system(("/usr/bin/python3 '" + script + "' '" + font + "'").c_str()) != 0 || !fs::exists(font))
            GTEST_SKIP() << "the fixture font could not be written (python3)";
        savedFolder = programFolder();
        switched = true;
        setProgramFolder(SpTwstr::fromUtf8((folder.string() + "/").c_str()).buffer);
        fontManager.unloadAll();
    }
    void TearDown() override
    {
        fontManager.unloadAll();
        if (switched) setProgramFolder(savedFolder.buffer);
        fs::remove_all(folder);
    }

    fs::path folder;
    std::string font;
    SpTwstr savedFolder;
    bool switched = false;
};

TEST_F(CharmapFallback, TheFirstMapFindsTheCharactersFreeTypeLeavesUnmapped)
{
    // FreeType itself: one Macintosh map, none chosen, so "A" finds no glyph until the map is set.
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0);
    EXPECT_EQ(face->num_charmaps, 1);
    EXPECT_EQ(face->charmaps[0]->platform_id, 1);
    EXPECT_EQ(face->charmap, nullptr);
    EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 0u);
    ASSERT_EQ(FT_Set_Charmap(face, face->charmaps[0]), 0);
    EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 1u);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The glyphs of the script, 1024 units an em: A's advance 768, B's 832.
    SpTttFONT ours(5);
    ASSERT_TRUE(ours.readFont(font));
    const SpTttFONT::Glyph* a = ours.glyphOf(u'A');
    ASSERT_NE(a, nullptr);
    EXPECT_DOUBLE_EQ(a->advance, 0.75);
    EXPECT_EQ(a->contours.size(), 2u);
    EXPECT_DOUBLE_EQ(ours.stringWidth(SpTwstr(u"AB")), 0.75 + 0.8125);
}

TEST_F(CharmapFallback, ATextDrawsTheGlyphsOfTheFirstMap)
{
    // Height 0.8 is one em (the outline cell), width A's and B's advances summed by hand: one
    // font unit an em both ways, so the strokes are the script's points / 1024, B after A's 0.75
    // (the advances pass through float).
    SpTtextSTRING line;
    line.text = SpTwstr(u"AB");
    line.font = 5;
    line.pointSize = -1;
    line.height = 0.8;
    line.width = 0.75 + 0.8125;
    SpTpolylineSET set;
    fontManager.drawTextString(line, set, 2);
    const auto drawn = qvxtest::penDownRuns(set);
    const std::vector<std::vector<double>> expected = {
        {0.125, 0, 0.125, 0.75, 0.625, 0.75, 0.625, 0, 0.125, 0},
        {0.25, 0.125, 0.5, 0.125, 0.5, 0.625, 0.25, 0.625, 0.25, 0.125},
        {0.875, 0, 1.125, 0.75, 1.375, 0, 0.875, 0},
    };
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t c = 0; c < expected.size(); ++c) {
        ASSERT_EQ(drawn[c].size(), expected[c].size()) << "contour " << c;
        for (size_t i = 0; i < expected[c].size(); ++i) EXPECT_NEAR(drawn[c][i], expected[c][i], 1e-6) << c << " " << i;
    }
}

} // namespace
