// Note-text encodings: narrow bytes, byte pairs and JIS hexadecimal, the JIS codes checked
// against glibc iconv's EUC-JP (whose bytes are the JIS X 0208 codes plus 0x80), and the text
// placement moved by a matrix.
#include "display/TextConversions.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTdbDRAWINGbase.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <string>

namespace {

SpTwstr wide(const std::u16string& s)
{
    return SpTwstr(s);
}

std::string narrow(const SpTstr& s)
{
    return std::string(s.view());
}

// The JIS X 0208 code of one character as iconv's EUC-JP gives it, in upper-case hexadecimal.
std::string jisByIconv(char16_t c)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    char in[2] = {char(c & 0xFF), char(c >> 8)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 2, outLeft = sizeof out;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || sizeof out - outLeft != 2) return "";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X", out[0] - 0x80, out[1] - 0x80);
    return hex;
}

TEST(TextConversions, NarrowAndPairEncodings)
{
    EXPECT_EQ(narrow(encodeNarrowText(wide(u"A~B"))), "A B");
    EXPECT_EQ(narrow(encodeNarrowText(wide(u"a\tb}"))), "a b}");
    EXPECT_EQ(narrow(encodePairText(wide(u"A~B"))), " A ~ B");
    EXPECT_EQ(narrow(encodePairText(wide(std::u16string{char16_t(233)}))), ".i");
    EXPECT_EQ(narrow(encodePairText(wide(std::u16string{char16_t(255), u' ', char16_t(300)}))), ".     ");
    // Kept: 33-126 and 161-255; everything else comes back as a blank.
    const std::u16string kept{u'A', char16_t(200), char16_t(255), u'~', char16_t(161)};
    EXPECT_EQ(std::u16string(decodePairText(encodePairText(wide(kept))).view()), kept);
    const std::u16string lost{u' ', u'\t', char16_t(300), char16_t(127)};
    EXPECT_EQ(std::u16string(decodePairText(encodePairText(wide(lost))).view()), u"    ");
    // An odd byte at the end is no pair.
    EXPECT_EQ(std::u16string(decodePairText(SpTstr(" A B")).view()), u"AB");
    EXPECT_EQ(std::u16string(decodePairText(SpTstr(" AB")).view()), u"A");
    EXPECT_EQ(std::u16string(widenNarrowText(SpTstr("Hi!")).view()), u"Hi!");
    EXPECT_TRUE(encodeNarrowText(SpTwstr()).isEmpty());
    EXPECT_TRUE(decodeJisHexText(SpTstr()).isEmpty());
}

TEST(TextConversions, JisHexadecimalAgainstIconv)
{
    // ASCII widens to its full-width form first: the digit one is 2331, A is 2341.
    const struct {
        char16_t c;
        const char* jis;
    } byHand[] = {{u'1', "2331"}, {u'A', "2341"}, {u'a', "2361"}, {u'0', "2330"},
                  {char16_t(0x3000), "2121"}, {char16_t(0x3042), "2422"},
                  // Characters code page 932 lacks (a non-character, a Hangul syllable) are the
                  // full-width question mark, 81 48.
                  {char16_t(0xFFFF), "2129"}, {char16_t(0xAC00), "2129"}, {u'?', "2129"}};
    for (const auto& row : byHand)
        EXPECT_EQ(narrow(encodeJisHexText(wide(std::u16string{row.c}))), row.jis) << int(row.c);
    // 2129 is iconv's code of the full-width question mark.
    const std::string question = jisByIconv(char16_t(0xFF1F));
    if (!question.empty()) {
        EXPECT_EQ(question, "2129");
    }
    // The left brace becomes the full-width brace, whose JIS code iconv gives.
    EXPECT_EQ(narrow(encodeJisHexText(wide(u"{"))), jisByIconv(char16_t(0xFF5B)));
    // Kanji, kana and full-width forms: one JIS code each, the same as iconv's.
    const std::u16string text = u"\u6F22\u5B57\u3042\u30A2\uFF11\u5DE5\u9F8D";
    const std::string encoded = narrow(encodeJisHexText(wide(text)));
    ASSERT_EQ(encoded.size(), 4 * text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string expected = jisByIconv(text[i]);
        if (expected.empty()) GTEST_SKIP() << "iconv has no EUC-JP";
        EXPECT_EQ(encoded.substr(4 * i, 4), expected) << "character " << i;
    }
    EXPECT_EQ(std::u16string(decodeJisHexText(SpTstr(encoded)).view()), text);
    // Whole groups only; a digit that is not hexadecimal gives the ideographic space.
    EXPECT_EQ(std::u16string(decodeJisHexText(SpTstr("2422")).view()), u"\u3042");
    EXPECT_EQ(std::u16string(decodeJisHexText(SpTstr("2422123")).view()), u"\u3042");
    EXPECT_EQ(std::u16string(decodeJisHexText(SpTstr("24G2")).view()), u"\u3000");
    EXPECT_EQ(std::u16string(decodeJisHexText(SpTstr("252b")).view()), std::u16string(1, char16_t(0x30AB)));
}

TEST(TextConversions, PlacementMovesWithTheMatrix)
{
    SpTtextSTRING line;
    line.origin[0] = 1.0;
    line.height = 2.0;
    SpTviewMATRIX m(1.5707963267948966, 2);
    m.m[3][2] = 4.0;
    transformTextPlacement(line, m);
    EXPECT_NEAR(line.origin[0], 0.0, 1e-12);
    EXPECT_NEAR(line.origin[1], 1.0, 1e-12);
    EXPECT_NEAR(line.origin[2], 4.0, 1e-12);
    EXPECT_NEAR(line.xAxis[1], 1.0, 1e-12);
    EXPECT_NEAR(line.yAxis[0], -1.0, 1e-12);
    EXPECT_NEAR(line.zAxis[2], 1.0, 1e-12);
    EXPECT_EQ(line.height, 2.0);
}

} // namespace
