// Tests of the ANSI code-page setting. Expected bytes and UTF-16 units were produced with the
// iconv program (iconv -f UTF-8 -t CPnnn | od, and iconv -f CP1252 -t UTF-16LE per byte).
#include "foundation/CodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string toWideIn(int cp, const std::string& bytes)
{
    std::vector<char16_t> out(bytes.size() + 1);
    int32_t n = ansiToWideIn(cp, bytes.data(), static_cast<int32_t>(bytes.size()), out.data(),
                             static_cast<int32_t>(out.size()));
    return std::u16string(out.data(), static_cast<size_t>(n));
}

std::string toAnsiIn(int cp, const std::u16string& text)
{
    std::vector<char> out(2 * text.size() + 1);
    int32_t n = wideToAnsiIn(cp, text.data(), static_cast<int32_t>(text.size()), out.data(),
                             static_cast<int32_t>(out.size()));
    return std::string(out.data(), static_cast<size_t>(n));
}

TEST(CodePage, DefaultIsWesternAndOnlyKnownPagesAreAccepted)
{
    EXPECT_EQ(ansiCodePage(), 1252);
    EXPECT_FALSE(setAnsiCodePage(65001));
    EXPECT_FALSE(setAnsiCodePage(0));
    EXPECT_EQ(ansiCodePage(), 1252);
    {
        SpTcodePageSCOPE korean(949);
        EXPECT_EQ(ansiCodePage(), 949);
    }
    EXPECT_EQ(ansiCodePage(), 1252);
}

struct Sample {
    int codePage;
    std::string bytes;
    std::u16string text;
};

// Both directions against iconv's output.
TEST(CodePage, DoubleBytePagesMatchIconv)
{
    const Sample samples[] = {
        {932, "\x93\xfa\x96\x7b\x8c\xea\xc3\xb7\xbd\xc4\x41\x95\x5c",
         {0x65e5, 0x672c, 0x8a9e, 0xff83, 0xff77, 0xff7d, 0xff84, 0x0041, 0x8868}},
        {949, "\xc7\xd1\xb1\xb9\xbe\xee\x20\xc5\xd8\xbd\xba\xc6\xae",
         {0xd55c, 0xad6d, 0xc5b4, 0x0020, 0xd14d, 0xc2a4, 0xd2b8}},
        {936, "\xd6\xd0\xce\xc4\xd7\xd6\xb7\xfb\x61\x62\x63", {0x4e2d, 0x6587, 0x5b57, 0x7b26, 0x61, 0x62, 0x63}},
        {950, "\xa4\xa4\xa4\xe5\xc1\x63\xc5\xe9", {0x4e2d, 0x6587, 0x7e41, 0x9ad4}},
    };
    for (const Sample& s : samples) {
        EXPECT_EQ(toWideIn(s.codePage, s.bytes), s.text) << s.codePage;
        EXPECT_EQ(toAnsiIn(s.codePage, s.text), s.bytes) << s.codePage;
    }
}

TEST(CodePage, Cp1252HighHalfMatchesIconv)
{
    // iconv's UTF-16 for bytes 0x80..0x9F; 0 where iconv refuses the byte.
    const char16_t iconvHigh[32] = {0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                                    0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string byte(1, static_cast<char>(b));
        char16_t expected = b < 0xA0 ? iconvHigh[b - 0x80] : static_cast<char16_t>(b);
        // Bytes the page leaves undefined keep their value as C1 controls, so they round-trip.
        if (expected == 0) expected = static_cast<char16_t>(b);
        EXPECT_EQ(toWideIn(1252, byte), std::u16string(1, expected)) << b;
        EXPECT_EQ(toAnsiIn(1252, std::u16string(1, expected)), byte) << b;
    }
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks)
{
    // U+0100 has no CP1252 byte; U+20AC has none in CP932 (iconv refuses both); an emoji is
    // one character of two units and gives one '?'.
    EXPECT_EQ(toAnsiIn(1252, u"x\u0100y"), "x?y");
    EXPECT_EQ(toAnsiIn(932, u"a\u20acb"), "a?b");
    EXPECT_EQ(toAnsiIn(936, u"a\U0001F600b"), "a?b");
    EXPECT_EQ(toAnsiIn(949, std::u16string{u'a', 0xD800}), "a?");
}

TEST(CodePage, UndecodableBytesBecomeReplacementCharacters)
{
    // A lead byte at the end of the text, and 0x80 which CP932 does not define.
    EXPECT_EQ(toWideIn(932, "a\x93"), u"a\uFFFD");
    EXPECT_EQ(toWideIn(932, "\x80z"), u"\uFFFDz");
}

TEST(CodePage, TooSmallOutputGivesZero)
{
    char16_t one[1];
    EXPECT_EQ(ansiToWideIn(1252, "ab", 2, one, 1), 0);
    EXPECT_EQ(ansiToWideIn(932, "ab", 2, one, 1), 0);
    char two[2];
    EXPECT_EQ(wideToAnsiIn(932, u"\u65e5\u672c", 2, two, 2), 0);
}

TEST(CodePage, LeadByteTables)
{
    struct Case {
        int codePage;
        unsigned char byte;
        bool lead;
    } cases[] = {
        {932, 0x80, false}, {932, 0x81, true},  {932, 0x9F, true},  {932, 0xA0, false}, {932, 0xB1, false},
        {932, 0xDF, false}, {932, 0xE0, true},  {932, 0xFC, true},  {932, 0xFD, false}, {949, 0x80, false},
        {949, 0x81, true},  {949, 0xFE, true},  {949, 0xFF, false}, {936, 0x81, true},  {936, 0x7F, false},
        {950, 0xA4, true},  {1252, 0x81, false}, {1252, 0xE0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isLeadByteIn(c.codePage, c.byte), c.lead) << c.codePage << " " << int(c.byte);
    SpTcodePageSCOPE japanese(932);
    EXPECT_TRUE(isLeadByte(0x93));
}

}  // namespace
