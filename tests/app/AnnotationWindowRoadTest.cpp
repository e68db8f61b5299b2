// Annotations in the window. The markup text dialog: its font entries and sizes by code page
// (from the dialog's table, set in the test) and line splitting; in the real window under Xvfb,
// driven by QUARVEX_SCRIPT, a screen markup whose text shows as it is typed, goes with Cancel,
// stays with OK, is modified and given back, and is dragged by its text. A location dimension
// regenerated and its label dragged by Move Dimension.
#include "app/dialogs/SpTmarkupDIALOG.h"
#include "foundation/CodePage.h"

#include "WindowRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace qvxtest;

TEST(MarkupDialogChoices, FontEntriesBySystemCodePage)
{
    const struct {
        int system;
        int codePage;
        const char* name;
        int32_t firstFont;
    } cases[] = {{932, 932, "Japanese", 5}, {949, 949, "Korean", 7}, {1252, 1252, "Latin1", 8}, {1250, 1252, "Latin1", 8},
                 {65001, 1252, "Latin1", 8}};
    for (const auto& c : cases) {
        const int cp = markupCodePage(c.system);
        EXPECT_EQ(cp, c.codePage) << c.system;
        EXPECT_STREQ(codePageFontName(cp), c.name) << c.system;
        EXPECT_EQ(fontForChoice(0, cp), c.firstFont) << c.system;
        // The IGES entries FC1003, FC1001 and FC1002, and anything else the markup font.
        EXPECT_EQ(fontForChoice(1, cp), 3);
        EXPECT_EQ(fontForChoice(2, cp), 1);
        EXPECT_EQ(fontForChoice(3, cp), 2);
        EXPECT_EQ(fontForChoice(4, cp), 8);
    }
    for (int32_t font = 0; font <= 8; ++font) {
        const int32_t choice = choiceForFont(font);
        EXPECT_EQ(choice, font == 1 ? 2 : font == 2 ? 3 : font == 3 ? 1 : 0) << font;
        if (choice) {
            EXPECT_EQ(fontForChoice(choice, 1252), font);
        }
    }
    // A default size not in the list selects "20".
    EXPECT_EQ(sizeChoiceFor(15), 7);
    EXPECT_EQ(sizeChoiceFor(6), 0);
    EXPECT_EQ(sizeChoiceFor(28), 10);
    EXPECT_EQ(kMarkupTextSizes[sizeChoiceFor(15)], 20);
}

TEST(MarkupDialogChoices, LinesAndIgesFontText)
{
    EXPECT_EQ(markupTextLines(u"a\r\nb\rc\nd"), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(markupTextLines(u"a\r\n"), (std::vector<std::u16string>{u"a"}));
    EXPECT_TRUE(markupTextLines(u"").empty());
    // In an IGES font every double-byte character of the code page is one blank.
    EXPECT_EQ(narrowForIgesFont(u"A\u3042B", 932), u"A B");
    EXPECT_EQ(narrowForIgesFont(u"caf\u00e9 \u6f22", 1252), u"caf\u00e9  ");
}

class MarkupDialogRoad : public WindowRoad {};

using Box = DifferenceBox;

TEST_F(MarkupDialogRoad, TypedTextShowsAtOnceCancelTakesItAwayAndOkKeepsIt)
{
    ASSERT_EQ(run("size 320 240\nsnapshot empty\n"
                  "command 32964\nclick 60 120\ntypein 1122 HELLO\nsnapshot typed\nbutton 2\nsnapshot cancelled\n"
                  "command 32964\nclick 60 120\ntypein 1122 HELLO\nbutton 1\nsnapshot kept\n"
                  "command 32969\npick #1\ntypein 1122 I\nsnapshot modified\nbutton 2\nsnapshot restored\n"
                  "command 32969\npick #1\ntypein 1122 HELLO\\nHELLO\nbutton 1\nsnapshot twolines\nquit\n"),
              0)
        << errors;
    const Picture empty = picture("empty"), typed = picture("typed"), kept = picture("kept");
    // The text drawn as it was typed, right of the click, and nothing else. 18 points at the X
    // server's 96 pixels per inch are 24 pixels, the capitals' height; rowmans.jhf's HELLO has
    // 90 units of ink (from H's left bar 4 units in to O's right side at 94) of its 21-unit
    // capitals: 102.9 pixels.
    const Box text = differenceBox(empty, typed);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.left, 60);
    EXPECT_LE(text.left, 90);
    EXPECT_LE(std::abs((text.top + text.bottom) / 2 - 120), 30);
    EXPECT_NEAR(text.bottom - text.top, 24, 1);
    EXPECT_NEAR(text.right - text.left, 102.9, 1.5);
    EXPECT_TRUE(differenceBox(empty, picture("cancelled")).empty());
    EXPECT_TRUE(differenceBox(typed, kept).empty());
    // One letter is narrower than five; Cancel gives the five back.
    const Box one = differenceBox(empty, picture("modified"));
    ASSERT_FALSE(one.empty());
    EXPECT_LT(one.right - one.left, (text.right - text.left) / 2);
    EXPECT_TRUE(differenceBox(kept, picture("restored")).empty());
    // Two lines: as wide, taller.
    const Box two = differenceBox(empty, picture("twolines"));
    EXPECT_NEAR(two.right - two.left, text.right - text.left, 2);
    EXPECT_GT(two.bottom - two.top, text.bottom - text.top + (text.bottom - text.top) / 2);
}

} // namespace

namespace {

// Hiragana A typed with the first font entry: on a system whose code page setting is 932 it is
// the Japanese outline font and the character shows; on 1252 it is the Latin stroke font, which
// has no glyph for it, so nothing shows.
TEST_F(MarkupDialogRoad, TheFirstFontFollowsTheCodePageSetting)
{
    const struct {
        const char* codePage;
        bool shown;
    } cases[] = {{"932", true}, {"1252", false}};
    for (const auto& c : cases) {
        storeSettings(std::string("CodePage=") + c.codePage + "\n");
        ASSERT_EQ(run("size 320 240\nsnapshot empty\ncommand 32964\nclick 60 120\ntypein 1122 \xe3\x81\x82\n"
                      "snapshot typed\nbutton 1\nquit\n"),
                  0)
            << c.codePage << errors;
        const Box glyph = differenceBox(picture("empty"), picture("typed"));
        EXPECT_EQ(!glyph.empty(), c.shown) << c.codePage;
        // One full-width character: about as wide as high.
        if (c.shown) {
            EXPECT_NEAR(glyph.right - glyph.left, glyph.bottom - glyph.top, 8) << c.codePage;
        }
    }
}

// A markup made in the Latin font on 1252 and saved, then modified: on 932 the dialog switches
// it to the Japanese font as it opens, before anything is typed, which 1252 does not; Cancel
// gives the Latin text back on both.
TEST_F(MarkupDialogRoad, ALatinMarkupModifiedOnAJapaneseSystemTakesTheJapaneseFont)
{
    storeSettings("CodePage=1252\n");
    ASSERT_EQ(run("size 320 240\ncommand 32964\nclick 60 120\ntypein 1122 HELLO\nbutton 1\nfile " + (dir / "m.qvx").string() +
                  "\ncommand 57603\nquit\n"),
              0)
        << errors;
    // The picked markup shows highlighted either way: the two pictures differ by the font alone.
    Picture opened[2];
    const char* const codePages[2] = {"932", "1252"};
    for (int k = 0; k < 2; ++k) {
        storeSettings(std::string("CodePage=") + codePages[k] + "\n");
        ASSERT_EQ(run("size 320 240\nsnapshot latin\ncommand 32969\npick #1\nsnapshot opened\nbutton 2\nsnapshot back\nquit\n",
                      "'" + (dir / "m.qvx").string() + "'"),
                  0)
            << codePages[k] << errors;
        opened[k] = picture("opened");
        EXPECT_TRUE(differenceBox(picture("latin"), picture("back")).empty()) << codePages[k];
    }
    EXPECT_FALSE(differenceBox(opened[0], opened[1]).empty());
}

} // namespace

namespace {

// A lit pixel of the text: the first one of the picture's difference, top row first.
bool firstTextPixel(const Picture& before, const Picture& after, int& x, int& y)
{
    for (y = 0; y < after.height; ++y)
        for (x = 0; x < after.width; ++x)
            if (before.at(x, y) != after.at(x, y)) return true;
    return false;
}

TEST_F(MarkupDialogRoad, AMarkupDraggedByItsTextFollowsTheMouse)
{
    const std::string make = "size 320 240\nsnapshot empty\ncommand 32964\nclick 60 120\ntypein 1122 HELLO\nbutton 1\n";
    ASSERT_EQ(run(make + "snapshot kept\nquit\n"), 0) << errors;
    const Picture empty = picture("empty"), kept = picture("kept");
    int x = 0, y = 0;
    ASSERT_TRUE(firstTextPixel(empty, kept, x, y));
    // The same markup again, pressed on its text, moved 60 right and 40 down, released.
    const std::string drag = "command 32968\nmouse down left " + std::to_string(x) + " " + std::to_string(y) +
                             "\nmouse move left " + std::to_string(x + 30) + " " + std::to_string(y + 20) +
                             "\nmouse move left " + std::to_string(x + 60) + " " + std::to_string(y + 40) +
                             "\nmouse up left " + std::to_string(x + 60) + " " + std::to_string(y + 40) + "\n";
    ASSERT_EQ(run(make + drag + "snapshot moved\nquit\n"), 0) << errors;
    const Box before = differenceBox(empty, kept), after = differenceBox(empty, picture("moved"));
    ASSERT_FALSE(after.empty());
    EXPECT_NEAR(after.left - before.left, 60, 1);
    EXPECT_NEAR(after.top - before.top, 40, 1);
    EXPECT_NEAR(after.right - after.left, before.right - before.left, 1);
}

} // namespace

namespace {

class DimensionWindowRoad : public WindowRoad {};

// Two points made by typing, the first one's location dimensioned with the label clicked above
// it; Regenerate All Dimensions leaves the label as it is (the digits have not changed); Move
// Dimension pressed on the label's text drags it down with the mouse.
TEST_F(DimensionWindowRoad, RegenerateAllThenTheLabelDraggedByItsText)
{
    const std::string make = "size 320 240\ncommand 32830\ntype 10 0 0\ncommand 32830\ntype -10 -5 0\ncommand 32782\n"
                             "snapshot point\ncommand 32975\npick #1\nclick 200 60\nsnapshot made\ncommand 33180\n"
                             "snapshot regenerated\n";
    ASSERT_EQ(run(make + "quit\n"), 0) << errors;
    const Picture point = picture("point"), made = picture("made");
    const Box label = differenceBox(point, made);
    ASSERT_FALSE(label.empty());
    EXPECT_TRUE(differenceBox(made, picture("regenerated")).empty());
    // A pixel of the label's text below the view's top edge, which may clip it.
    Picture below = made;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < made.width; ++x)
            for (int k = 0; k < 3; ++k) below.rgb[(size_t(y) * size_t(made.width) + size_t(x)) * 3 + k] = point.at(x, y)[k];
    int x = 0, y = 0;
    ASSERT_TRUE(firstTextPixel(point, below, x, y));
    const std::string drag = "command 33058\nmouse down left " + std::to_string(x) + " " + std::to_string(y) +
                             "\nmouse move left " + std::to_string(x) + " " + std::to_string(y + 30) +
                             "\nmouse move left " + std::to_string(x) + " " + std::to_string(y + 60) +
                             "\nmouse up left " + std::to_string(x) + " " + std::to_string(y + 60) + "\n";
    ASSERT_EQ(run(make + drag + "snapshot moved\npane pane.txt\nquit\n"), 0) << errors;
    const Box moved = differenceBox(point, picture("moved"));
    ASSERT_FALSE(moved.empty());
    EXPECT_GT(moved.top, label.top);
    EXPECT_GT(moved.bottom, label.bottom + 10);
    const std::string pane = readText(dir / "pane.txt");
    EXPECT_NE(pane.find("Move An Existing Dimension"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Dimen0 [Dimen]"), std::string::npos) << pane;
}

// The corpus drawing note of trj7: "This surface is green and the text is blue" placed at
// (20.8995, 4.6715) with a style box of height 1 and width 1 a character, so 42 wide (the style
// sizes the record over the literal's planar extent of 16.88). Scaled to the advances of
// rowmans.jhf (670 units for the line), the final e's ink ends 3 units short: at x = 62.711.
// The green face, from (5.5768, 7.5543) to (23.9772, 24.4170), gives the view's scale.
TEST_F(MarkupDialogRoad, TheCorpusNoteDrawsAcrossItsStyleBox)
{
    const fs::path file = corpusFile("step/trj7_c2-ac-214.stp");
    if (!fs::exists(file)) GTEST_SKIP() << "corpus file step/trj7_c2-ac-214.stp is missing";
    ASSERT_EQ(run("size 320 240\nsnapshot note\nquit\n", "'" + file.string() + "'"), 0) << errors;
    const Picture p = picture("note");
    ASSERT_GT(p.width, 0);
    Box face, ink;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto c = p.at(x, y);
            if (c[1] > 200 && c[0] < 20 && c[2] < 20) face.left = std::min(face.left, x), face.right = std::max(face.right, x),
                                                    face.top = std::min(face.top, y), face.bottom = std::max(face.bottom, y);
        }
    ASSERT_FALSE(face.empty());
    const double scale = 0.5 * ((face.right - face.left + 1) / (23.9772 - 5.5768) + (face.bottom - face.top + 1) / (24.4170 - 7.5543));
    const auto column = [&](double mx) { return face.left + (mx - 5.5768) * scale; };
    const auto row = [&](double my) { return face.bottom + 1 - (my - 7.5543) * scale; };
    // Blue ink in the note's band, right of the face (the leader meets the note's start).
    for (int y = 0; y < p.height; ++y)
        for (int x = int(column(24.5)); x < p.width; ++x) {
            const auto c = p.at(x, y);
            if (c[2] > 150 && c[0] < 100 && c[1] < 100) ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x),
                                                    ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        }
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.right + 0.5, column(62.711), 2.0);
    EXPECT_GE(ink.top + 0.5, row(4.6715 + 1.0) - 2.0);
    EXPECT_LE(ink.bottom + 0.5, row(4.6715 - 0.5) + 2.0);
}

} // namespace
