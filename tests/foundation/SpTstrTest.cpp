// Tests of the string value classes, the hashes, UTF-8 edges, the cut rules of the code-page
// conversions, hex escapes and the native string record.
#include "foundation/SpTstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/SpTdbSTREAM.h"

namespace {

std::u16string wide(const SpTwstr& s)
{
    return std::u16string(s.view());
}

// ---- Buffer forms ----

TEST(SpTstr, EmptyFormsAndAssignment)
{
    SpTstr none;
    SpTstr fromEmpty("");
    SpTstr fromNull(static_cast<const char*>(nullptr));
    for (const SpTstr* s : {&none, &fromEmpty, &fromNull}) {
        EXPECT_EQ(s->buffer, nullptr);
        EXPECT_EQ(s->length, 0);
        EXPECT_EQ(s->capacity, 0);
    }
    SpTstr abc("abc");
    EXPECT_EQ(abc.length, 4);
    EXPECT_EQ(abc.capacity, 4);
    abc.assignText("");
    ASSERT_NE(abc.buffer, nullptr);
    EXPECT_EQ(abc.length, 1);
    EXPECT_EQ(abc.buffer[0], 0);

    // A copy of a no-buffer string has no buffer; assigning one to a holder empties it in place.
    SpTstr copy(none);
    EXPECT_EQ(copy.buffer, nullptr);
    SpTstr holder("xyz");
    const char* before = holder.buffer;
    holder.assign(none);
    EXPECT_EQ(holder.buffer, before);
    EXPECT_EQ(holder.length, 1);
}

TEST(SpTstr, AssignReusesBufferThatFits)
{
    SpTstr s("abcdef");
    const char* before = s.buffer;
    s.assign(SpTstr("xy"));
    EXPECT_EQ(s.buffer, before);
    EXPECT_EQ(s.length, 3);
    EXPECT_EQ(s.capacity, 7);
    s.assignText("longer text");
    EXPECT_EQ(s.capacity, 12);
    EXPECT_STREQ(s.buffer, "longer text");
}

TEST(SpTstr, CountedConstructorKeepsInnerZeros)
{
    SpTstr s("a\0b", 3);
    EXPECT_EQ(s.length, 4);
    EXPECT_EQ(std::memcmp(s.buffer, "a\0b\0", 4), 0);
}

TEST(SpTstr, EqualsTable)
{
    SpTstr none1, none2, emptyOne("x"), ab("ab"), abc("abc"), twoZeros("\0\0", 1);
    emptyOne.assignText("");
    ASSERT_EQ(twoZeros.length, 2);
    struct Case {
        const SpTstr* a;
        const SpTstr* b;
        bool equal;
    } cases[] = {
        {&emptyOne, &none1, true},  {&none1, &emptyOne, true}, {&none1, &none2, false},
        {&ab, &abc, false},         {&abc, &abc, true},        {&twoZeros, &none1, true},
        {&none1, &twoZeros, true},  {&emptyOne, &ab, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a->equals(*c.b), c.equal);
    for (const SpTstr* e : {&none1, &emptyOne}) {
        EXPECT_TRUE(e->equalsText(nullptr));
        EXPECT_TRUE(e->equalsText(""));
        EXPECT_FALSE(e->equalsText("a"));
    }
    EXPECT_TRUE(abc.equalsText("abc"));
    EXPECT_FALSE(abc.equalsText("ab"));
    EXPECT_FALSE(ab.equalsText("abc"));
}

TEST(SpTstr, EqualsN)
{
    SpTstr abcd("abcd"), abxy("abxy"), none;
    EXPECT_TRUE(abcd.equalsN(abxy, 2));
    EXPECT_FALSE(abcd.equalsN(abxy, 3));
    EXPECT_TRUE(abcd.equalsTextN("ab", 5) == false);
    EXPECT_TRUE(SpTstr("ab").equalsTextN("ab", 10));
    EXPECT_FALSE(none.equalsTextN("a", 1));
    EXPECT_TRUE(none.equalsTextN(nullptr, 1));
    EXPECT_TRUE(SpTwstr(u"name1").equalsTextN(u"name2", 4));
}

TEST(SpTstr, AppendText)
{
    SpTstr s("abc");
    s.appendText("def");
    EXPECT_STREQ(s.buffer, "abcdef");
    EXPECT_EQ(s.length, 7);
    EXPECT_EQ(s.capacity, 7);
    s.appendText(nullptr);
    EXPECT_EQ(s.length, 7);

    SpTstr empty("x");
    empty.assignText("");
    const char* before = empty.buffer;
    empty.appendText("q");  // length 1: an assignment that fits the buffer
    EXPECT_EQ(empty.buffer, before);
    EXPECT_STREQ(empty.buffer, "q");
    SpTstr none;
    none.appendText("gh");
    EXPECT_EQ(none.length, 3);
    EXPECT_EQ(none.capacity, 3);

    // A string appended to itself, growing and (after a reserve) in place.
    SpTstr twice("abc");
    twice.appendText(twice.buffer);
    EXPECT_STREQ(twice.buffer, "abcabc");
    EXPECT_EQ(twice.length, 7);
    SpTwstr roomy(u"xy");
    roomy.reserve(16);
    roomy.appendText(roomy.buffer + 1);
    EXPECT_EQ(std::u16string(roomy.buffer), u"xyy");
    EXPECT_EQ(roomy.length, 4);
}

TEST(SpTstr, AppendChar)
{
    SpTstr ab("ab");
    ab.appendChar('x');
    EXPECT_STREQ(ab.buffer, "abx");
    EXPECT_EQ(ab.length, 4);
    EXPECT_EQ(ab.capacity, 11);  // 3 + 8

    SpTstr zeros("a\0", 2);  // a, 0, 0
    zeros.appendChar('x');
    ASSERT_EQ(zeros.length, 4);
    EXPECT_EQ(std::memcmp(zeros.buffer, "ax\0\0", 4), 0);

    // From nothing: bytes without a terminator, then appended after the last byte in use.
    SpTstr raw;
    raw.appendChar('p');
    raw.appendChar('q');
    EXPECT_EQ(raw.length, 2);
    EXPECT_EQ(raw.capacity, 8);
    EXPECT_EQ(std::memcmp(raw.buffer, "pq", 2), 0);
    EXPECT_STREQ(raw.text(), "pq");
    SpTstr one;
    one.appendChar('z');
    EXPECT_STREQ(one.text(), "z");
    EXPECT_EQ(one.length, 1);
}

TEST(SpTstr, FindText)
{
    SpTstr s("abcbc");
    EXPECT_EQ(s.findText("bc"), s.buffer + 1);
    EXPECT_EQ(s.findText(""), s.buffer);
    EXPECT_EQ(s.findText("cd"), nullptr);
    EXPECT_EQ(SpTstr().findText(""), nullptr);
    SpTwstr w(u"xyzyz");
    EXPECT_EQ(w.findText(u"yz"), w.buffer + 1);
}

TEST(SpTstr, ToInt)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"0123", true, 123}, {"2147483647", true, 2147483647}, {"-1", false, 0},
                 {"1 2", false, 0},   {"", false, 0},                   {"2147483648", false, 0},
                 {"+5", false, 0}};
    for (const Case& c : cases) {
        int32_t result = -99;
        EXPECT_EQ(SpTstr(c.text).toInt(result), c.ok) << c.text;
        EXPECT_EQ(result, c.ok ? c.value : -99) << c.text;
    }
    int32_t w = 0;
    EXPECT_TRUE(SpTwstr(u"42").toInt(w));
    EXPECT_EQ(w, 42);
}

TEST(SpTstr, IsBlank)
{
    EXPECT_TRUE(SpTstr().isBlank());
    EXPECT_TRUE(SpTstr(" \t\r\n").isBlank());
    EXPECT_FALSE(SpTstr(" a ").isBlank());
    EXPECT_TRUE(SpTwstr(u" \u3000\u00a0").isBlank());
    SpTcodePageSCOPE japanese(932);
    // 0x81 0x40 is the double-byte space: not blank in the 8-bit test.
    EXPECT_FALSE(SpTstr(" \x81\x40").isBlank());
}

TEST(SpTstr, KeepFileNameChars)
{
    SpTstr bad("<>:|?*");
    EXPECT_FALSE(bad.keepFileNameChars());
    EXPECT_EQ(bad.length, 1);
    EXPECT_EQ(bad.buffer[0], 0);
    SpTwstr mixed(u"a/b:c\u00e9\td");
    EXPECT_TRUE(mixed.keepFileNameChars());
    EXPECT_EQ(wide(mixed), u"abc\u00e9d");
    EXPECT_EQ(mixed.length, 6);
    SpTstr none;
    EXPECT_FALSE(none.keepFileNameChars());
}

TEST(SpTstr, ReserveAndSetLength)
{
    SpTstr s;
    s.reserve(16);
    EXPECT_EQ(s.capacity, 16);
    EXPECT_EQ(s.length, 1);
    std::strcpy(s.buffer, "direct");
    s.setLength(7);
    EXPECT_TRUE(s.equalsText("direct"));
    s.reserve(4);
    EXPECT_EQ(s.capacity, 16);
    SpTstr keep("abc");
    keep.reserve(10);
    EXPECT_STREQ(keep.buffer, "abc");
    EXPECT_EQ(keep.length, 4);
}

TEST(SpTstr, DelimiterConstructorTakesDoubleByteCharactersWhole)
{
    EXPECT_STREQ(SpTstr("key=value", '=').buffer, "key");
    EXPECT_EQ(SpTstr("=x", '=').buffer, nullptr);
    SpTcodePageSCOPE japanese(932);
    // U+8868 is 0x95 0x5C in CP932: its trail byte is a backslash.
    SpTstr s("\x95\x5c" "ab\\cd", '\\');
    EXPECT_STREQ(s.buffer, "\x95\x5c" "ab");
    // A lead byte just before the end does not take the terminator with it.
    EXPECT_STREQ(SpTstr("a\x95", '\\').buffer, "a\x95");
}

TEST(SpTstr, RecodeTextTakesOneStepOnTheFirstByte)
{
    SpTstr s("bcd");
    s.recodeText();
    EXPECT_STREQ(s.buffer, "ccd");  // 2 * 98 - 97 = 99
    EXPECT_EQ(s.length, 4);
    SpTstr high("\xf0");
    high.recodeText();
    EXPECT_EQ(static_cast<unsigned char>(high.buffer[0]), (2 * 0xF0 - 97) % 256);
    SpTstr none;
    none.recodeText();
    EXPECT_EQ(none.buffer, nullptr);
}

TEST(SpTwstr, FromEightBitTextAndTrim)
{
    SpTwstr w("Layer\xe9");
    EXPECT_EQ(wide(w), u"Layer\u00e9");
    EXPECT_EQ(w.length, 7);
    SpTwstr t(u"  name \t");
    t.trim();
    EXPECT_EQ(wide(t), u"name");
    EXPECT_EQ(t.length, 5);
    SpTwstr blank(u"   ");
    blank.trim();
    EXPECT_EQ(blank.length, 1);
}

// ---- UTF-8 edges (expected units and bytes from Python's codecs) ----

TEST(SpTwstr, Utf8RoundTrip)
{
    std::string utf8 = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // é € U+1F600
    SpTwstr w = SpTwstr::fromUtf8(utf8);
    EXPECT_EQ(wide(w), (std::u16string{0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(w.toUtf8(), utf8);
    EXPECT_EQ(SpTwstr::fromUtf8("").buffer, nullptr);
}

TEST(SpTwstr, MalformedUtf8AndLoneSurrogatesBecomeReplacement)
{
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"a\xff" "b", u"a\uFFFDb"},
        {"\xc3", u"\uFFFD"},
        {"\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.in), c.out);
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'x', 0xD800}), "x\xef\xbf\xbd");
}

// ---- Hashes (values computed by hand in Python) ----

TEST(SpTstr, Hashes)
{
    EXPECT_EQ(hashText("", 0xFFFFFFFF, 31), 0u);
    EXPECT_EQ(hashText(nullptr, 0xFFFFFFFF, 31), 0u);
    EXPECT_EQ(hashWideText(u"", 0xFFFFFFFF, 31), 0u);
    EXPECT_EQ(hashText("ab", 0xFF, 31), 157u);
    EXPECT_EQ(hashText("ab", 0xFFFFFFFF, 31), 0x79Du);
    EXPECT_EQ(hashText("Layer 1", 0x1FF, 37), 0xEAu);
    EXPECT_EQ(hashText("\xe9", 0xFFFFFFFF, 31), 0xFFFFFFC9u);  // signed byte: -23 - 32
    EXPECT_EQ(hashWideText(u"\u00e9", 0xFFFFFFFF, 31), 201u);
    EXPECT_EQ(hashText("abcdefghijklmnopqrstuvwxyz", 0xFFFFFFFF, 31), 0x268D8234u);
    EXPECT_EQ(hashText("abcdefghijklmnopqrst", 0xFFFFFFFF, 31), 0x268D8234u);
    EXPECT_EQ(hashWideText(u"ab", 0xFF, 31), 157u);
}

// ---- Cut rules of the conversions ----

TEST(SpTstr, ToWideNeverSplitsADoubleByteCharacter)
{
    SpTcodePageSCOPE japanese(932);
    char16_t out[8];
    // "A" then U+65E5 (0x93 0xFA): with size 3 the last byte kept would be the lead byte.
    EXPECT_EQ(toWide("A\x93\xfa", out, 3), 1);
    EXPECT_EQ(std::u16string(out), u"A");
    EXPECT_EQ(toWide("A\x93\xfa", out, 4), 2);
    EXPECT_EQ(std::u16string(out), u"A\u65e5");
    EXPECT_EQ(toWide("abc", out, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(toWide(nullptr, out, 8), 0);
    EXPECT_EQ(out[0], 0);
}

// In the Chinese and Korean pages trail bytes lie in the lead-byte range: only a walk from the
// start tells a trail byte at the cut from a lead byte. U+4E2D U+6587 in CP936 is D6 D0 CE C4;
// U+D55C in CP949 is C7 D1.
TEST(SpTstr, CutsTellTrailBytesFromLeadBytes)
{
    SpTcodePageSCOPE chinese(936);
    char16_t out[8];
    EXPECT_EQ(toWide("\xd6\xd0\xce\xc4", out, 3), 1);
    EXPECT_EQ(std::u16string(out), u"\u4e2d");
    EXPECT_EQ(toWide("\xd6\xd0\xce\xc4", out, 4), 1);
    EXPECT_EQ(std::u16string(out), u"\u4e2d");
    EXPECT_EQ(toWide("a\xd6\xd0\xce\xc4", out, 4), 2);
    EXPECT_EQ(std::u16string(out), u"a\u4e2d");

    char field[4];
    std::memset(field, '#', sizeof field);
    toNarrowBuffer(field, u"\u4e2d\u6587", 2);
    EXPECT_EQ(std::memcmp(field, "\xd6\xd0", 2), 0);
    toNarrowBuffer(field, u"\u4e2d\u6587", 3);
    EXPECT_EQ(std::memcmp(field, "\xd6\xd0\0", 3), 0);

    SpTcodePageSCOPE korean(949);
    toNarrowBuffer(field, u"\ud55c\ud55c", 2);
    EXPECT_EQ(std::memcmp(field, "\xc7\xd1", 2), 0);
}

TEST(SpTstr, ToNarrowLeavesRoomForTwoBytesPerCharacter)
{
    char out[16];
    EXPECT_EQ(toNarrow(u"abcdef", out, 5), 2);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(toNarrow(u"abc", out, 7), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(toNarrow(u"abc", out, 1), 0);
    EXPECT_EQ(out[0], 0);
    SpTcodePageSCOPE japanese(932);
    EXPECT_EQ(toNarrow(u"\u65e5\u672c", out, 5), 4);
    EXPECT_STREQ(out, "\x93\xfa\x96\x7b");
}

TEST(SpTstr, FixedFields)
{
    char field[9];
    std::memset(field, '#', sizeof field);
    toNarrowBuffer(field, u"ABCDEFGHIJKL", 8);
    EXPECT_EQ(std::memcmp(field, "ABCDEFGH", 8), 0);
    EXPECT_EQ(field[8], '#');  // no terminator

    std::memset(field, '#', sizeof field);
    toNarrowBuffer(field, u"ABC", 8);
    EXPECT_EQ(std::memcmp(field, "ABC\0\0##", 7), 0);  // terminator and one more zero

    SpTcodePageSCOPE japanese(932);
    std::memset(field, '#', sizeof field);
    // Seven ASCII bytes then a double-byte character cut after its lead byte.
    toNarrowBuffer(field, u"ABCDEFG\u65e5", 8);
    EXPECT_EQ(std::memcmp(field, "ABCDEFG\0", 8), 0);

    char16_t wfield[5];
    std::fill(std::begin(wfield), std::end(wfield), u'#');
    toWideBuffer(wfield, "WXYZ", 4);
    EXPECT_EQ(std::u16string(wfield, 4), u"WXYZ");
    EXPECT_EQ(wfield[4], u'#');
    toWideBuffer(wfield, "Q", 4);
    EXPECT_EQ(std::u16string(wfield, 4), (std::u16string{u'Q', 0, 0, u'Z'}));
}

TEST(SpTstr, EqualsNarrowWideAndAscii)
{
    EXPECT_TRUE(equalsNarrowWide(nullptr, nullptr, 4));
    EXPECT_FALSE(equalsNarrowWide("a", nullptr, 4));
    EXPECT_TRUE(equalsNarrowWide("abcd", u"abcx", 3));
    EXPECT_FALSE(equalsNarrowWide("abcd", u"abcx", 4));
    EXPECT_FALSE(equalsNarrowWide("", u"", 4));  // nothing converted
    EXPECT_TRUE(equalsNarrowWide("\x80", u"\u20ac", 1));
    EXPECT_TRUE(isAsciiText(nullptr));
    EXPECT_TRUE(isAsciiText(u"plain \x7f"));
    EXPECT_FALSE(isAsciiText(u"caf\u00e9"));
}

// ---- Hex escapes ----

TEST(SpTstr, HexEscapes)
{
    char16_t out[64];
    int32_t n = encodeHexEscapes(u"a1", 2, out);
    EXPECT_EQ(std::u16string(out, n), u"a1300");
    char16_t back[64];
    EXPECT_EQ(std::u16string(back, decodeHexEscapes(out, n, back)), u"a1");

    // B is a hex digit (encoded), G is not; U+20AC least significant nibble first.
    std::u16string text = u"BG\u20ac z";
    n = encodeHexEscapes(text.data(), static_cast<int32_t>(text.size()), out);
    EXPECT_EQ(std::u16string(out, n), u"2400GCA020200z");
    EXPECT_EQ(std::u16string(back, decodeHexEscapes(out, n, back)), text);
}

// ---- Native record ----

std::vector<uint8_t> record(int32_t n, std::string_view bytes)
{
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &n, 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

TEST(SpTstr, NativeRecordRoundTrip)
{
    SpTdbWRITEstream out(nullptr, nullptr);
    SpTstr("abc").writeNative(out);
    SpTstr().writeNative(out);
    std::vector<uint8_t> expected = record(4, std::string_view("abc\0", 4));
    std::vector<uint8_t> zero = record(0, "");
    expected.insert(expected.end(), zero.begin(), zero.end());
    ASSERT_EQ(std::vector<uint8_t>(out.buffer().begin(), out.buffer().end()), expected);

    SpTdbREADstream in(expected.data(), expected.size());
    SpTstr a("previous"), b("kept?");
    ASSERT_TRUE(a.readNative(in));
    EXPECT_TRUE(a.equalsText("abc"));
    EXPECT_EQ(a.length, 4);
    ASSERT_TRUE(b.readNative(in));
    EXPECT_TRUE(b.equalsText(""));
    EXPECT_FALSE(in.overrun());
}

TEST(SpTstr, NativeRecordRefusesBadLengths)
{
    struct Case {
        std::vector<uint8_t> bytes;
    } cases[] = {
        {record(-1, "abc")},
        {record(10, std::string_view("abc\0", 4))},
        {record(2147483647, "x")},
        {{1, 0}},  // the length itself is cut short
    };
    for (const Case& c : cases) {
        SpTdbREADstream in(c.bytes.data(), c.bytes.size());
        SpTstr s("old");
        EXPECT_FALSE(s.readNative(in));
        EXPECT_TRUE(s.equalsText("old"));
    }
}

TEST(SpTstr, NativeRecordWithoutTerminatorGetsOne)
{
    std::vector<uint8_t> bytes = record(3, "xyz");
    SpTdbREADstream in(bytes.data(), bytes.size());
    SpTstr s;
    ASSERT_TRUE(s.readNative(in));
    EXPECT_EQ(s.length, 4);
    EXPECT_STREQ(s.buffer, "xyz");
}

}  // namespace
