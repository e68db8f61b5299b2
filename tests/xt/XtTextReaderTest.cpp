// The text transmit reader: tokens over blocks and line breaks, the unset values, reals (against
// the C library's conversion), logicals, strings and characters, the header and the schema its
// key chooses, error counting, and the 80-column output line.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "XtTestFiles.h"
#include "support/LogCapture.h"
#include "xt/SpTpsLIBRARY.h"
#include "xt/SpTxtLN.h"

namespace {

// A reader over the bytes, kept with its file.
struct TextReader {
    explicit TextReader(const std::string& bytes) : file(xttest::memoryFile(bytes)), reader(file.get()) {}
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file;
    SpTxtLN reader;
};

int32_t intOf(SpTxtLN& r)
{
    int32_t v = 0;
    r.readInt(v);
    return v;
}

double realOf(SpTxtLN& r)
{
    double v = 0;
    r.readReal(v);
    return v;
}

} // namespace

TEST(XtTextReader, TokensAcrossBlocksAndLineBreaks)
{
    // Line breaks carry no meaning: the writer cuts lines inside tokens.
    TextReader broken("12\n34 5\r\n.25 -7 \n");
    EXPECT_EQ(intOf(broken.reader), 1234);
    EXPECT_EQ(realOf(broken.reader), 5.25);
    EXPECT_EQ(intOf(broken.reader), -7);

    // Each token straddles the first 512-byte block end at every offset of the cut, or ends on it.
    for (int shift = 0; shift < 20; ++shift) {
        const std::string pad(500 + size_t(shift), ' ');
        TextReader r(pad + "123456 1.0625 98765 ");
        SCOPED_TRACE(shift);
        EXPECT_EQ(intOf(r.reader), 123456);
        EXPECT_EQ(realOf(r.reader), 1.0625);
        EXPECT_EQ(intOf(r.reader), 98765);
    }
    // A line break at the block end inside a number.
    TextReader cut(std::string(510, ' ') + "4\n2 ");
    EXPECT_EQ(intOf(cut.reader), 42);

    // Breaks, carriage returns and zero bytes at every offset of a line, alone and in runs:
    // the same numbers come out as from the unbroken text.
    std::string whole;
    for (int i = 0; i < 300; ++i)
        whole += std::to_string(1000003 * i % 99991) + " " + std::to_string(i) + ".5 ";
    for (const std::string& breaker : {std::string("\n"), std::string("\r\n"), std::string(1, '\0'), std::string("\n\n\n\r")}) {
        for (size_t every = 1; every <= 17; ++every) {
            std::string broken;
            for (size_t at = 0; at < whole.size(); ++at) {
                broken += whole[at];
                if (at % every == every - 1) broken += breaker;
            }
            TextReader r(broken);
            int wrong = 0;
            for (int i = 0; i < 300; ++i) {
                wrong += intOf(r.reader) != 1000003 * i % 99991;
                wrong += realOf(r.reader) != i + 0.5;
            }
            EXPECT_EQ(wrong, 0) << every << " " << breaker.size();
        }
    }
    // One blank parts most tokens; runs of blanks, tabs, vertical tabs and form feeds part
    // them as well, and unset values and minus signs sit among them.
    for (const std::string& gap : {std::string(" "), std::string("  "), std::string("\t"), std::string(" \t "),
                                   std::string("\v"), std::string("\f ")}) {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += std::to_string(i % 7 == 0 ? -i : i) + gap + (i % 5 == 0 ? "?" : std::to_string(i) + ".25") + gap;
        TextReader r(text);
        int wrong = 0;
        for (int i = 0; i < 300; ++i) {
            wrong += intOf(r.reader) != (i % 7 == 0 ? -i : i);
            wrong += realOf(r.reader) != (i % 5 == 0 ? nullReal : i + 0.25);
        }
        EXPECT_EQ(wrong, 0) << gap.size();
    }
}

TEST(XtTextReader, ValuesOfEachKind)
{
    struct Case {
        const char* text;
        std::function<void(SpTxtLN&)> check;
    };
    const Case cases[] = {
        {"? ", [](SpTxtLN& r) { EXPECT_EQ(intOf(r), -32764); }},
        // Compared exactly: the null real is a marker, not a measure.
        {"? ", [](SpTxtLN& r) { EXPECT_EQ(realOf(r), -31415800000000.0); }},
        {"1.5E-3 ", [](SpTxtLN& r) { EXPECT_EQ(realOf(r), 0.0015); }},
        {"-2.5e2 ", [](SpTxtLN& r) { EXPECT_EQ(realOf(r), -250.0); }},
        {"1000. ", [](SpTxtLN& r) { EXPECT_EQ(realOf(r), 1000.0); }},
        {".5 ", [](SpTxtLN& r) { EXPECT_EQ(realOf(r), 0.5); }},
        // A doubled period is one.
        {"1..5 ", [](SpTxtLN& r) { EXPECT_EQ(realOf(r), 1.5); }},
        // An exponent with a plus ends the token before it: no white space follows, refused.
        {"1.5E+3 ", [](SpTxtLN& r) { EXPECT_THROW(realOf(r), SpTxtIOthrow); }},
        {"1e999 ", [](SpTxtLN& r) { EXPECT_EQ(realOf(r), HUGE_VAL); }},
        {"5x ", [](SpTxtLN& r) { EXPECT_THROW(intOf(r), SpTxtIOthrow); }},
        {"x5 ", [](SpTxtLN& r) { EXPECT_THROW(intOf(r), SpTxtIOthrow); }},
        // The value is that of the leading sign and digits.
        {"12-3 ", [](SpTxtLN& r) { EXPECT_EQ(intOf(r), 12); }},
        {"99999999999 ", [](SpTxtLN& r) { EXPECT_THROW(intOf(r), SpTxtIOthrow); }},
        // Nine digits and fewer are read in one pass, longer ones by the full road: both ends
        // of int32, one beyond, leading zeros and a minus zero.
        {"123456789 -987654321 ",
         [](SpTxtLN& r) {
             EXPECT_EQ(intOf(r), 123456789);
             EXPECT_EQ(intOf(r), -987654321);
         }},
        {"2147483647 -2147483648 0000000042 -0 ",
         [](SpTxtLN& r) {
             EXPECT_EQ(intOf(r), 2147483647);
             EXPECT_EQ(intOf(r), -2147483647 - 1);
             EXPECT_EQ(intOf(r), 42);
             EXPECT_EQ(intOf(r), 0);
         }},
        {"2147483648 ", [](SpTxtLN& r) { EXPECT_THROW(intOf(r), SpTxtIOthrow); }},
        {"- 5 ", [](SpTxtLN& r) { EXPECT_EQ(intOf(r), 0); }},
        {"-3 ",
         [](SpTxtLN& r) {
             int32_t v = 0;
             EXPECT_THROW(r.readNonNegative(v), SpTxtIOthrow);
             // Put back: the token reads again.
             EXPECT_EQ(intOf(r), -3);
         }},
        {"T f F t X",
         [](SpTxtLN& r) {
             bool v = false;
             r.readLogical(v);
             EXPECT_TRUE(v);
             r.readLogical(v);
             EXPECT_FALSE(v);
             r.readLogical(v);
             EXPECT_FALSE(v);
             r.readLogical(v);
             EXPECT_TRUE(v);
             EXPECT_THROW(r.readLogical(v), SpTxtIOthrow);
         }},
        // Characters: one blank is skipped before a run only, so "+U" is two values and the
        // blank after "F" is a character of its own.
        {"7 +UF  9 ",
         [](SpTxtLN& r) {
             char c[4] = {};
             EXPECT_EQ(intOf(r), 7);
             for (char& x : c)
                 r.readChar(x);
             EXPECT_EQ(std::string(c, 4), "+UF ");
             EXPECT_EQ(intOf(r), 9);
         }},
        // Strings: length, one blank, exactly that many characters, blanks included.
        {"11 hello\n world 3 ",
         [](SpTxtLN& r) {
             SpTstr s;
             EXPECT_GT(r.readString(s), 0);
             EXPECT_EQ(s.view(), "hello world");
             EXPECT_EQ(intOf(r), 3);
         }},
        {"0 4 ",
         [](SpTxtLN& r) {
             SpTstr s("kept");
             EXPECT_GT(r.readString(s), 0);
             EXPECT_EQ(s.view(), "kept");
             EXPECT_EQ(intOf(r), 4);
         }},
        // A negative length would run to the end of the file: refused.
        {"-5 abcdefgh",
         [](SpTxtLN& r) {
             SpTstr s;
             EXPECT_LE(r.readString(s), 0);
         }},
        {"? abc",
         [](SpTxtLN& r) {
             SpTstr s;
             EXPECT_LE(r.readString(s), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextReader r(c.text);
        c.check(r.reader);
    }
}

TEST(XtTextReader, RealsReadAsTheCLibraryReadsThem)
{
    // The C library's own conversion (C locale) is the reference, bit for bit.
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    auto libraryValue = [c](const std::string& token) { return strtod_l(token.c_str(), nullptr, c); };
    std::vector<std::string> tokens = {
        "0", "-0", "0.", ".5", "-.25", "0.01", "0.1", "0.3", "1E-08", "1e-8", "1000", "-1", "3.14159265358979",
        // At and past the ends of the exact powers and of 53-bit mantissas.
        "1E22", "1E23", "4.5E-22", "4.5E-23", "9007199254740992", "9007199254740993", "123456789012345678",
        "1234567890123456789", "12345678901234567890", "0.000000000000000000000123", "2.2250738585072014E-308",
        "1.7976931348623157E308", "4.9E-324", "1E-400", "00000000000000000000000000001.5"};
    std::mt19937_64 random(20261215);
    char text[48];
    for (int i = 0; i < 4000; ++i) {
        // The forms writers use: fifteen and seventeen significant digits, fixed decimals, and
        // digits with a point and an exponent anywhere.
        const double magnitude = std::ldexp(double(random() >> 11) / 9007199254740992.0, int(random() % 200) - 100);
        const double v = (random() & 1) ? -magnitude : magnitude;
        switch (i % 4) {
        case 0: std::snprintf(text, sizeof text, "%.15G", v); break;
        case 1: std::snprintf(text, sizeof text, "%.17G", v); break;
        case 2: std::snprintf(text, sizeof text, "%.*f", int(random() % 9), std::fmod(v, 1e6)); break;
        default: {
            std::string digits = std::to_string(random() % 100000000000000000ull);
            digits.insert(random() % (digits.size() + 1), ".");
            std::snprintf(text, sizeof text, "%s%s%s%d", (random() & 1) ? "-" : "", digits.c_str(),
                          (random() & 1) ? "E" : "e", int(random() % 61) - 30);
        }
        }
        std::string token(text);
        // XT exponents carry no plus sign.
        token.erase(std::remove(token.begin(), token.end(), '+'), token.end());
        tokens.push_back(token);
    }
    std::string all;
    for (const std::string& token : tokens)
        all += token + " ";
    TextReader r(all);
    int wrong = 0;
    for (const std::string& token : tokens) {
        const double got = realOf(r.reader);
        const double expected = libraryValue(token);
        if (std::memcmp(&got, &expected, sizeof got) != 0 && ++wrong < 10)
            ADD_FAILURE() << token << " read as " << got << ", the C library gives " << expected;
    }
    EXPECT_EQ(wrong, 0);
    freelocale(c);
}

TEST(XtTextReader, FieldValuesByTypeLetter)
{
    qvxtest::LogToString log;
    TextReader r("? 1 2 3 ? 0.5 0.25 4 a\\\\b\\9\\nc 9 ");
    SpTxtVALUE v;
    SpTpsFIELDdef vector;
    vector.typeLetter = 'v';
    // A null vector is one "?" and three null reals.
    EXPECT_GT(r.reader.readFieldValue(vector, v, 29), 0);
    EXPECT_EQ(v.reals[0], nullReal);
    EXPECT_EQ(v.reals[1], nullReal);
    EXPECT_EQ(v.reals[2], nullReal);
    r.reader.readFieldValue(vector, v, 29);
    EXPECT_EQ(v.reals[0], 1.0);
    EXPECT_EQ(v.reals[2], 3.0);
    SpTpsFIELDdef interval;
    interval.typeLetter = 'i';
    r.reader.readFieldValue(interval, v, 125);
    EXPECT_EQ(v.reals[1], nullReal);
    r.reader.readFieldValue(interval, v, 125);
    EXPECT_EQ(v.reals[0], 0.5);
    EXPECT_EQ(v.reals[1], 0.25);
    SpTpsFIELDdef count;
    count.typeLetter = 'd';
    r.reader.readFieldValue(count, v, 84);
    EXPECT_EQ(v.integer, 4);
    // Escapes of character values: backslash-backslash, backslash-9 (the tab mark), backslash-n.
    SpTpsFIELDdef character;
    character.typeLetter = 'c';
    std::string got;
    int tabs = 0;
    for (int i = 0; i < 5; ++i) {
        r.reader.readFieldValue(character, v, 84);
        got += v.character;
        tabs += v.tab;
    }
    EXPECT_EQ(got, std::string("a\\b \n"));
    EXPECT_EQ(tabs, 1);
    // The same backslash outside character values stands for itself.
    TextReader plain("x\\n");
    plain.reader.readFieldValue(character, v, 79);
    plain.reader.readFieldValue(character, v, 79);
    EXPECT_EQ(v.character, '\\');
    // An unknown letter is reported and read as an integer.
    SpTpsFIELDdef odd;
    odd.typeLetter = 'q';
    TextReader q("12 ");
    q.reader.readFieldValue(odd, v, 10);
    EXPECT_EQ(v.integer, 12);
    EXPECT_NE(log.str().find("[Error]:Syntax error"), std::string::npos) << log.str();
}

TEST(XtTextReader, ErrorsCountedWithALimitOfOne)
{
    qvxtest::LogToString log;
    TextReader r("1 ");
    EXPECT_EQ(intOf(r.reader), 1);
    r.reader.reportError(u"First");
    EXPECT_THROW(r.reader.reportError(u"Second"), SpTxtIOthrow);
    EXPECT_EQ(log.str(), "[Error]:Too many errors.\n[Error]:First @ line 0 :1 \n");
    // The end of the file is reported the same way (here: the second error, which throws).
    TextReader empty("");
    int32_t v = 0;
    EXPECT_THROW(empty.reader.readInt(v), SpTxtIOthrow);
    EXPECT_TRUE(empty.reader.atEnd);
}

namespace {

struct HeaderCase {
    const char* what;
    std::string text;
    bool accepted;
    int32_t key;
    int32_t schemaNumber;
    int32_t third;
    int32_t userFieldSize;
};

} // namespace

TEST(XtTextReader, HeaderAndSchemaChoice)
{
    auto library = xttest::builtLibrary();
    ASSERT_TRUE(library);
    const std::string longKey = "SCH_1500137_" + std::string(120, '1');
    const HeaderCase cases[] = {
        {"version and key length glued", xttest::textHeader("SCH_1500137_15003", 0), true, 15003, 15003, 0, 0},
        {"user fields", xttest::textHeader("SCH_1300166_13006", 2), true, 13006, 13006, 0, 2},
        {"key with a third number", xttest::textHeader("SCH_2700196_26105_13006", 0), true, 13006, 26105, 13006, 0},
        {"third number chooses", xttest::textHeader("SCH_2700196_26105_11004", 1), true, 11004, 26105, 11004, 1},
        {"no such schema: the highest", xttest::textHeader("SCH_1200000_12006", 0), true, 15003, 12006, 0, 0},
        {"newer than the library", xttest::textHeader("SCH_3400000_34000", 0), false, 0, 0, 0, 0},
        {"newer, with a known third number", xttest::textHeader("SCH_3400000_32002_13006", 0), false, 0, 0, 0, 0},
        {"no second number", "**END_OF_HEADER**\nT51 : TRANSMIT FILE created by modeller version 150013713 SCH_1500137X 0 ",
         false, 0, 0, 0, 0},
        {"key too short for SCH_", "**END_OF_HEADER**\nT51 : TRANSMIT FILE created by modeller version 15001373 S_1 0 ",
         false, 0, 0, 0, 0},
        {"key longer than 127", "**END_OF_HEADER**\nT51 : TRANSMIT FILE created by modeller version 1500137" +
                                    std::to_string(longKey.size()) + " " + longKey + " 0 ",
         false, 0, 0, 0, 0},
        {"unset key length", "**END_OF_HEADER**\nT51 : TRANSMIT FILE created by modeller version 1500137? SCH_1 0 ",
         false, 0, 0, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        qvxtest::LogToString log;
        TextReader r(c.text + "29 7 ");
        SpTpsSCHEMA* schema = nullptr;
        int32_t userFieldSize = -1;
        EXPECT_EQ(r.reader.readHeader(*library, schema, userFieldSize), c.accepted);
        if (!c.accepted) continue;
        ASSERT_TRUE(schema);
        EXPECT_EQ(schema->key, c.key);
        EXPECT_EQ(schema->fileThirdNumber, c.third);
        EXPECT_EQ(schema->fileSchemaNumber, c.schemaNumber);
        EXPECT_EQ(userFieldSize, c.userFieldSize);
        // The node stream starts right after.
        EXPECT_EQ(intOf(r.reader), 29);
        EXPECT_TRUE(log.str().empty()) << log.str();
    }
}

TEST(XtTextReader, HeaderWithoutEndOfHeaderReadsFromTheFirstByte)
{
    auto library = xttest::builtLibrary();
    ASSERT_TRUE(library);
    qvxtest::LogToString log;
    TextReader r(xttest::textHeader("SCH_1400184_14000", 0, false) + "12 3 ");
    SpTpsSCHEMA* schema = nullptr;
    int32_t userFieldSize = -1;
    ASSERT_TRUE(r.reader.readHeader(*library, schema, userFieldSize));
    EXPECT_EQ(schema->key, 14000);
    EXPECT_EQ(schema->fileModellerNumber, 1400184);
    EXPECT_EQ(intOf(r.reader), 12);
    // The failed search was reported; the count starts again, so the next error is logged too.
    EXPECT_NE(log.str().find("[Error]:File ends prematurely after line"), std::string::npos) << log.str();
    EXPECT_EQ(r.reader.errorCount, 0);
    r.reader.reportError(u"Later");
    EXPECT_NE(log.str().find("[Error]:Later"), std::string::npos);
}

TEST(XtTextReader, OutputLinesOfEightyColumns)
{
    std::ostringstream out;
    SpTxtLN writer(nullptr, &out);
    // 26 items of "123 " (104 characters): the blank of item 20 falls in column 80.
    for (int i = 0; i < 26; ++i)
        writer.writeNodeRef(123);
    writer.writeSign(true);
    writer.writeLogical(false);
    writer.writeCharValue('S');
    writer.writeUnset();
    writer.writeTerminator();
    std::string lines = out.str();
    std::istringstream in(lines);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, std::string("123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123"));
    EXPECT_EQ(first.size(), 79u);
    EXPECT_EQ(second, " 123 123 123 123 123 123 -FS?1 0 ");
    // What the writer wrote, the reader reads.
    TextReader back(lines);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(intOf(back.reader), 123);
    char c = 0;
    back.reader.readChar(c);
    EXPECT_EQ(c, '-');
    bool b = true;
    back.reader.readLogical(b);
    EXPECT_FALSE(b);
}
