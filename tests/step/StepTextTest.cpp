// Control directives of texts: decoding into UTF-16 and encoding from it, with and without the
// plain 8-bit string setting.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/CodePage.h"
#include "StepTestSupport.h"
#include "step/SpTstepLN.h"
#include "step/SpTstepTEXT.h"

namespace {

std::u16string decode(const char* text, int32_t capacity = 256)
{
    std::u16string out(static_cast<size_t>(capacity), u'#');
    decodeStepString(text, out.data(), capacity);
    return std::u16string(out.c_str());
}

std::string encode(const std::u16string& text, bool plain)
{
    qvxtest::PlainStrings setting(plain);
    SpTstr out;
    encodeStepString(out, text.c_str());
    return out.toStdString();
}

} // namespace

TEST(StepText, DirectivesDecode)
{
    SpTcodePageSCOPE western(1252);
    struct Case {
        const char* text;
        std::u16string expected;
    } cases[] = {
        {"Caf\\X\\E9", u"Caf\u00e9"},
        {"\\S\\i", u"\u00e9"},
        {"\\X2\\00E9\\X0\\t\\X2\\4E2D6587\\X0\\", u"\u00e9t\u4e2d\u6587"},
        {"\\X4\\0001F600\\X0\\", u" "},
        {"\\X4\\000000E9\\X0\\x", u"\u00e9x"},
        {"\\X2\\00E\\X0\\", u"\\X2\\00E\\X0\\"},
        {"\\X2\\00E9", u"\\X2\\00E9"},
        {"\\PA\\\\X\\41", u"\\PA\\A"},
        // Without directives the text is in the code page (0x80 is the euro sign in 1252).
        {"a\x80 b\\X0\\", u"a\u20ac b\\X0\\"},
        {"\\S\\", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.text), c.expected) << c.text;
    EXPECT_EQ(decode("ab\\X\\41cdefg", 4), u"abA");
    EXPECT_EQ(decode("abcdef", 4), u"abc");
    EXPECT_TRUE(hasStepDirectives("x\\X\\41"));
    EXPECT_FALSE(hasStepDirectives("x\\X0\\"));
    const char* run = "ab\\X0\\";
    EXPECT_EQ(findRunEnd(run), run + 2);
    EXPECT_EQ(findRunEnd("ab"), nullptr);
}

TEST(StepText, TextsEncode)
{
    SpTcodePageSCOPE western(1252);
    struct Case {
        std::u16string text;
        bool plain;
        const char* expected;
    } cases[] = {
        {u"a'b\\c", false, "a''b\\\\c"},
        {u"\u00e9", false, "\\X\\E9"},
        {u"\u4e2d\u00e9", false, "\\X2\\4E2D00E9\\X0\\"},
        {u"\u4e2dx", false, "\\X2\\4E2D\\X0\\x"},
        {u"\\X\\E9", false, "\\X\\E9"},
        {u"\\X2\\00E9\\X0\\", false, "\\X2\\00E9\\X0\\"},
        {u"\n\u007f", false, "\\X\\0A\\X\\7F"},
        // The plain setting leaves the doubling to the string writer.
        {u"a'b\\c\u00e9", true, "a'b\\c\xe9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.text, c.plain), c.expected) << c.expected;
    SpTstr none("x");
    encodeStepString(none, nullptr);
    EXPECT_TRUE(none.isEmpty());
}

// Every wide text comes back from its encoded form read as a file string, surrogate pairs
// included (UTF-16 units).
TEST(StepText, EncodedTextsReadBack)
{
    for (const std::u16string text : {u"Caf\u00e9 \u4e2d\u6587 'q' \\ x", u"\U0001F600 smile", u"\u00e9\u00e8"}) {
        const std::string encoded = encode(text, false);
        std::istringstream file("'" + encoded + "'");
        SpTstepLN in(&file, nullptr, nullptr);
        SpTstr read;
        in.readString(read);
        EXPECT_EQ(decode(read.text()), text) << encoded;
    }
}
