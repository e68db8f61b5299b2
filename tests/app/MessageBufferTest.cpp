// The message pane's buffer: CR LF line ends and the line count, dropping whole lines from the
// front when full (room kept for every line feed a line carries), and the changes a text
// control applies to follow it.
#include "app/view/MessageBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

int32_t carriageReturns(std::u16string_view text)
{
    return int32_t(std::count(text.begin(), text.end(), u'\r'));
}

// A buffer filled with `count` lines of 98 characters ("L0000..."), 100 with their CR LF.
SpTmessageBUFFER filledWith(int count)
{
    SpTmessageBUFFER buffer;
    for (int i = 0; i < count; ++i) {
        std::u16string line(98, u'x');
        const std::string number = std::to_string(i);
        for (size_t k = 0; k < number.size(); ++k) line[k] = char16_t(number[k]);
        buffer.appendLine(line);
    }
    return buffer;
}

TEST(MessageBuffer, LinesEndInCarriageReturnLineFeed)
{
    SpTmessageBUFFER buffer;
    buffer.appendLine(u"first");
    buffer.appendLine(u"two\nline feeds\nhere");
    EXPECT_EQ(buffer.text(), u"first\r\ntwo\r\nline feeds\r\nhere\r\n");
    EXPECT_EQ(buffer.usedCount(), 30);
    EXPECT_EQ(buffer.lineCount(), 4) << "a line with two line feeds adds three lines";
    buffer.clear();
    EXPECT_EQ(buffer.text(), u"");
    EXPECT_EQ(buffer.lineCount(), 0);
}

TEST(MessageBuffer, FullBufferDropsWholeLinesFromTheFront)
{
    // 1,023 lines of 100 characters and one of 90: 102,390 used.
    SpTmessageBUFFER buffer = filledWith(1023);
    buffer.appendLine(std::u16string(88, u'y'));
    ASSERT_EQ(buffer.usedCount(), 102390);
    // 10 characters need 15: positions 0 to 15 go, then up to the first line end after them.
    buffer.appendLine(u"0123456789");
    EXPECT_EQ(buffer.usedCount(), 102390 - 100 + 12);
    EXPECT_EQ(buffer.text().substr(0, 2), u"1x") << "the second line is first now";
    EXPECT_EQ(buffer.lineCount(), 1024);
    EXPECT_EQ(buffer.text().substr(buffer.text().size() - 12), u"0123456789\r\n");
}

TEST(MessageBuffer, RoomForEveryLineFeed)
{
    // Nearly full, then a line that is mostly line feeds: each takes a CR as well.
    SpTmessageBUFFER buffer = filledWith(1015);
    buffer.appendLine(std::u16string(900, u'\n'));
    EXPECT_LE(buffer.usedCount(), SpTmessageBUFFER::capacity - 1);
    EXPECT_EQ(buffer.lineCount(), carriageReturns(buffer.text()));
    EXPECT_EQ(buffer.text().substr(buffer.text().size() - 4), u"\r\n\r\n");
    // A line longer than the whole buffer keeps its beginning.
    buffer.appendLine(std::u16string(200000, u'z'));
    EXPECT_LE(buffer.usedCount(), SpTmessageBUFFER::capacity - 1);
    EXPECT_EQ(buffer.text().substr(0, 3), u"zzz");
}

TEST(MessageBuffer, StaysWithinItsSizeAndFollowsTheControl)
{
    // Random lines up to the log's 1,024 characters, some with line feeds, a surrogate pair now
    // and then; the control's copy kept by the changes must equal the text without CRs.
    std::mt19937 random(7);
    SpTmessageBUFFER buffer;
    std::u16string control;
    auto follow = [&] {
        SpTmessageBUFFER::SpTchange change = buffer.takeChange();
        if (change.reset) {
            control = change.added;
            return;
        }
        // The count is of characters: a pair is one.
        size_t at = 0;
        for (uint64_t n = 0; n < change.dropped; ++n) at += (control[at] >= 0xD800 && control[at] <= 0xDBFF) ? 2 : 1;
        control.erase(0, at);
        control += change.added;
    };
    for (int i = 0; i < 4000; ++i) {
        std::u16string line(random() % 1024, u'a');
        for (char16_t& c : line) {
            const unsigned roll = random() % 100;
            c = roll < 3 ? u'\n' : char16_t(u'a' + roll % 26);
        }
        if (line.size() > 2 && random() % 10 == 0) line[1] = 0xD83D, line[2] = 0xDE00;
        buffer.appendLine(line);
        ASSERT_LE(buffer.usedCount(), SpTmessageBUFFER::capacity - 1);
        if (i % 50 == 0) ASSERT_EQ(buffer.lineCount(), carriageReturns(buffer.text()));
        if (random() % 7 == 0) follow();
        if (i == 2000) buffer.clear();
    }
    follow();
    EXPECT_EQ(control, SpTmessageBUFFER::displayText(buffer.text()));
    EXPECT_GT(buffer.usedCount(), 100000);
}

} // namespace
