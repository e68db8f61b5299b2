// Notes and markups: text-line splitting (CR LF, lone CR or LF, a break at the end), boxes,
// scaling and copies of notes; markup placement at a screen position and at the corners, the
// rebuilt leader's arrowhead lengths (worked out by hand for a fixed view), and empty boxes.
#include "foundation/CodePage.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbMODEL.h"
#include "AnnotationTestHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using qvxtest::AnnotationDisplay;

namespace {

std::vector<std::string> linesOf(const SpTdbLABELandSYMBOL& note)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < note.texts.count; ++i) out.push_back(note.texts.items[i].text.toUtf8());
    return out;
}

SpTtextSTRING sized(const char16_t* text, double pointSize)
{
    SpTtextSTRING line;
    line.text = SpTwstr(text);
    line.pointSize = pointSize;
    return line;
}

} // namespace

TEST(SpTdbLABELandSYMBOL, TextLinesSplitAtEveryKindOfBreak)
{
    using Lines = std::vector<std::string>;
    const struct {
        const char16_t* text;
        Lines want;
    } cases[] = {
        {u"one\r\ntwo", {"one", "two"}},
        {u"one\r\ntwo\r\n", {"one", "two"}},
        {u"one\ntwo\nthree", {"one", "two", "three"}},
        {u"one\rtwo\r", {"one", "two"}},
        {u"one\n\ntwo", {"one", "", "two"}},
        {u"\r\nafter", {"", "after"}},
        {u"", {}},
        {u"\n", {""}},
    };
    for (const auto& c : cases) {
        SpTdbLABELandSYMBOL wide;
        wide.appendWideTextLines(c.text);
        EXPECT_EQ(linesOf(wide), c.want);
        SpTdbLABELandSYMBOL narrow;
        narrow.texts.append(sized(u"stale", 1));
        narrow.texts.count = 0; // the dialog resets the count, not the records
        narrow.appendTextLines(SpTwstr(c.text).toUtf8().c_str());
        EXPECT_EQ(linesOf(narrow), c.want) << "empty lines get an empty text, not the slot's old one";
    }
    // In a double-byte code page each double-byte character becomes one blank.
    SpTcodePageSCOPE japanese(932);
    SpTdbLABELandSYMBOL narrow;
    narrow.appendTextLines("a\x82\xa0" "b\r\nc");
    EXPECT_EQ(linesOf(narrow), (std::vector<std::string>{"a b", "c"}));
}

TEST(SpTdbLABELandSYMBOL, BoxScalingAndCopy)
{
    SpTdbMODEL model;
    auto* note = new SpTdbLABELandSYMBOL(&model, u"Label");
    SpTtextSTRING line = sized(u"N", -1);
    line.origin[0] = 10;
    line.height = 1;
    line.width = 2;
    note->addText(line);
    bool frees = false;
    std::unique_ptr<SpTboxREC> box(note->getBoundingBox(frees, false, nullptr));
    // A note with texts only: origin +- 2 (x + y).
    EXPECT_EQ(box->minCorner[0], 8);
    EXPECT_EQ(box->maxCorner[1], 2);

    SpTdbLEADERdata leader;
    leader.appendPoint(10, 0, 0);
    leader.appendPoint(20, -5, 0);
    note->leaders.append(leader);
    box.reset(note->getBoundingBox(frees, false, nullptr));
    EXPECT_EQ(box->maxCorner[0], 20);
    EXPECT_EQ(box->minCorner[1], -5);

    SpTdbTOPent* copy = note->cloneInto(&model);
    ASSERT_NE(copy, nullptr);
    note->scaleUniformOnce(2);
    EXPECT_EQ(note->texts.items[0].origin[0], 20);
    EXPECT_EQ(note->texts.items[0].width, 4);
    EXPECT_EQ(note->leaders.items[0].point(1)[0], 40);
    auto* copied = static_cast<SpTdbLABELandSYMBOL*>(copy);
    EXPECT_EQ(copied->texts.items[0].origin[0], 10) << "the copy has records of its own";
    EXPECT_EQ(copied->leaders.items[0].point(1)[0], 20);
    EXPECT_NE(copied->arrayIndex, note->arrayIndex);
}

TEST(SpTdbMARKUP, ScreenPositionPlacesTheBlockAndRebuildsTheLeader)
{
    AnnotationDisplay display;
    SpTdbMODEL model;
    auto* markup = new SpTdbMARKUP(&model, nullptr);
    markup->addText(sized(u"AB", 72));  // height 1
    markup->addText(sized(u"C", 144));  // height 2
    markup->screenX = 100;
    markup->screenY = 200;
    // Window point (100, 400): anchor Q = (10, 40, -0.1); right +x, up +y, facing +z.
    // H = 1.4 + 2.8, last height 2: the first origin is Q + (2.1 - 2) up + 1 right.
    markup->leaders.append(SpTdbLEADERdata());
    markup->attachPoint[0] = 10;
    markup->attachPoint[1] = 40;
    markup->attachPoint[2] = -20.1;
    markup->draw(nullptr, nullptr);
    const SpTtextSTRING& first = markup->texts.items[0];
    EXPECT_NEAR(first.origin[0], 11, 1e-12);
    EXPECT_NEAR(first.origin[1], 40.1, 1e-12);
    EXPECT_NEAR(first.origin[2], -0.1, 1e-12);
    EXPECT_EQ(first.zAxis[2], 1);
    EXPECT_NEAR(markup->texts.items[1].origin[1], 40.1 - 1.4, 1e-12);

    // The attach point lies straight down the view direction (|J . V| = 1): the arrowhead stays
    // 0.05 s = 0.5 long and 0.02 s = 0.2 wide; the leader runs from the attach point to Q.
    const SpTdbLEADERdata& leader = markup->leaders.items[0];
    EXPECT_EQ(leader.arrowAtFirst, 1);
    EXPECT_EQ(leader.arrows[0].kind, kArrowTriangle);
    EXPECT_NEAR(leader.arrows[0].length, 0.5, 1e-12);
    EXPECT_NEAR(leader.arrows[0].width, 0.2, 1e-12);
    double q[3] = {leader.point(1)[0], leader.point(1)[1], leader.point(1)[2]};
    leader.placement.transformPoint(q);
    EXPECT_NEAR(q[2], -0.1, 1e-12);
    EXPECT_NEAR(q[0], 10, 1e-12);

    // Slanted: J . V = 0.6 gives 0.5 / 0.4^0.4; a leader shorter than that gets 0.8 of its length.
    markup->attachPoint[0] = 18;
    markup->attachPoint[2] = -6.1;
    markup->draw(nullptr, nullptr);
    EXPECT_NEAR(markup->leaders.items[0].arrows[0].length, 0.5 / std::pow(0.4, 0.4), 1e-12);
    markup->attachPoint[0] = 10.3;
    markup->attachPoint[2] = -0.5;
    markup->draw(nullptr, nullptr);
    EXPECT_NEAR(markup->leaders.items[0].arrows[0].length, 0.4, 1e-12);

    // Markups never widen the extents; without a view ray nothing is drawn.
    bool frees = false;
    std::unique_ptr<SpTboxREC> box(markup->getBoundingBox(frees, false, nullptr));
    EXPECT_TRUE(box->isEmpty());
    display.rayAvailable = false;
    display.arrays.clear();
    markup->draw(nullptr, nullptr);
    EXPECT_TRUE(display.arrays.empty());
}

TEST(SpTdbMARKUP, CornerAnchors)
{
    AnnotationDisplay display;
    // One model unit is 10 pixels; viewport 800 x 600. Line heights 1 and 2, widths 1.2 and 1.2.
    const struct {
        int32_t anchor;
        int32_t x, y;
    } cases[] = {
        {kAnchorLowerLeft, 5, 34},    // (B - g) / py = (1.4 + 2.4 - 0.4) * 10
        {kAnchorLowerRight, 783, 34}, // 800 - 12 - 5
        {kAnchorUpperRight, 783, 586}, // 600 - 1.4 * 10
        {kAnchorUpperLeft, 5, 586},
    };
    for (const auto& c : cases) {
        SpTdbMARKUP markup;
        markup.addText(sized(u"AB", 72));
        markup.addText(sized(u"C", 144));
        markup.anchor = c.anchor;
        markup.placeAtCorner();
        EXPECT_EQ(markup.screenX, c.x) << c.anchor;
        EXPECT_EQ(markup.screenY, c.y) << c.anchor;
        EXPECT_NEAR(markup.texts.items[0].origin[0], c.x / 10.0, 1e-12);
        EXPECT_NEAR(markup.texts.items[1].origin[1], c.y / 10.0 - 1.4, 1e-12);
    }
    // Without lines the block height is 0; printing at scale 2 keeps the page position.
    SpTdbMARKUP empty;
    empty.anchor = kAnchorUpperLeft;
    empty.placeAtCorner();
    EXPECT_EQ(empty.screenY, 600);
    display.printScale = 2;
    display.viewport[2] = 1600;
    display.viewport[3] = 1200;
    SpTdbMARKUP printed;
    printed.addText(sized(u"AB", 72));
    printed.anchor = kAnchorUpperRight;
    printed.placeAtCorner();
    // px = 0.2 model units per screen pixel: 1600 / 2 - 1.2 / 0.2 - 5 and 600 - 1.4 / 0.2.
    EXPECT_EQ(printed.screenX, 789);
    EXPECT_EQ(printed.screenY, 593);
}
