// The exchange-file lexer against hand-read texts: values of every kind, strings, comments,
// numbers and words broken across lines, long lines, line ends, and malformed input.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>

#include "StepTestSupport.h"
#include "foundation/SpTbasicARRAY.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

using qvxtest::countOf;
using qvxtest::renderItem;
using qvxtest::StepText;

namespace {

std::string readValue(const std::string& text)
{
    StepText t(text);
    std::unique_ptr<SpTstepITEM> item(t.in.readItem());
    return renderItem(item.get());
}

} // namespace

TEST(StepLexer, ValuesOfEveryKind)
{
    qvxtest::LogToString log;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"('a',$,*,#5,(1,2.5),.X.,.T.)", "L(S:a U D R5 L(I1 F2.5) E:.X. B1)"},
        {"('It''s')", "L(S:It's)"},
        {"('a\\\\b')", "L(S:a\\b)"},
        // A lone apostrophe not followed by ',' or ')' stays in the text.
        {"('O'Neil')", "L(S:O'Neil)"},
        {"('abc\ndef')", "L(S:abcdef)"},
        {"('a,b' /* x, y */ ,'c')", "L(S:a,b S:c)"},
        {"(.X, .F., .U.)", "L(E:.X. B0 B3)"},
        {"(1.2345\n678E-3)", "L(F0.0012345678)"},
        {"(12\n34, -7, +8)", "L(I1234 I-7 I8)"},
        {"(1 /* a, b\n c */ ,2)", "L(I1 I2)"},
        {"(1,\r\n2,\r3)", "L(I1 I2 I3)"},
        {"(LENGTH_MEASURE(2.5), A(B(#3)))", "L(T:LENGTH_MEASURE(F2.5) T:A(T:B(R3)))"},
        {"(\"0F3\", ())", "L(X:0F3 L())"},
        {"(1.E-07, -0.5E+3)", "L(F1e-07 F-500)"},
        {"(#-2147483648)", "L(R-2147483648)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readValue(c.text), c.expected) << c.text;
    EXPECT_EQ(log.str(), "");
}

// Reals as the C library's strtod reads the same texts: signs, missing digits on either side of
// the period, exponents beyond the range of a double, and doubled signs; bit for bit, also at the
// edges of the short way for plain numbers (mantissa of 2^53, powers of ten of 22, negative zero).
TEST(StepLexer, RealsReadAsStrtodReadsThem)
{
    qvxtest::LogToString log;
    for (const char* text : {"+1.5", "-2.", ".25", "1.E-07", "-0.5E+3", "1.5E400", "-1.5E400", "1.E-400", "4.9E-324",
                             "0.1234567890123456789", "+-1.", "1.5E", "2.E+", "-0.", "-.5", "1e5", "0.1", "0.3",
                             "9007199254740992.", "9007199254740993.", "900719925474099.3E-22", "1.E22", "1.E23",
                             "1.E-22", "1.E-23", "-123.456E+020", "0.000000000000000000001234", "3.3000000000000003",
                             "1.7976931348623157E308", "00000000000000000000001.5"}) {
        StepText t(std::string(text) + ",");
        double value = -99.0;
        t.in.readReal(value);
        const double expected = std::strtod(text, nullptr);
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
    }
}

TEST(StepLexer, ReferencesAndTheirLists)
{
    qvxtest::LogToString log;
    StepText t("$ #12 (#1,$,#2, A(#9), #3) $ ((#1,#2),(#3,#4)) (1,2.5,3) ('a', $, 'b')");
    int32_t ref = 0;
    t.in.readRef(ref);
    EXPECT_EQ(ref, stepUnsetRef);
    t.in.readRef(ref);
    EXPECT_EQ(ref, 12);
    SpTbasicARRAY<int32_t> refs;
    t.in.readRefList(refs);
    ASSERT_EQ(refs.count, 3);
    EXPECT_EQ(refs[0] * 100 + refs[1] * 10 + refs[2], 123);
    SpTbasicARRAY<int32_t> untouched;
    t.in.readRefList(untouched);
    EXPECT_EQ(untouched.count, 0);
    SpTbasicARRAY<int32_t> matrix;
    int32_t rows = 0, columns = 0;
    t.in.readRefMatrix(matrix, rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    ASSERT_EQ(matrix.count, 4);
    EXPECT_EQ(matrix[3], 4);
    double x = 0, y = 0, z = 0;
    EXPECT_FALSE(t.in.readCoordinates(x, y, z));
    EXPECT_EQ(x + y * 10 + z * 100, 1 + 25 + 300);
    SpTbasicARRAY<SpTstr> strings;
    t.in.readStringList(strings);
    ASSERT_EQ(strings.count, 3);
    EXPECT_TRUE(strings[2].equalsText("b"));
    EXPECT_EQ(log.str(), "");
}

TEST(StepLexer, LogicalsAndOptionalStrings)
{
    qvxtest::LogToString log;
    StepText t(".T. F. .U. $ 'none', '  ', 'x'");
    int32_t v[4] = {};
    for (int32_t& value : v)
        t.in.readLogical(value);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], 4);
    SpTstr s("old");
    t.in.readOptionalString(s);
    EXPECT_EQ(s.buffer, nullptr);
    t.in.skipPastComma();
    t.in.readOptionalString(s);
    EXPECT_EQ(s.buffer, nullptr);
    t.in.skipPastComma();
    t.in.readOptionalString(s);
    EXPECT_TRUE(s.equalsText("x"));
    // "F." lacks its opening period.
    EXPECT_EQ(countOf(log.str(), "[Warning]:Missing ."), 1);
}

// A line of exactly 2047 characters without a place to cut is read in two buffers, and the
// second adds no line; a long list is cut after its last delimiter in each stretch.
TEST(StepLexer, LongLinesAreCutWithoutLosingText)
{
    const std::string plain(2047, 'A');
    StepText a(plain + "\nB\n");
    SpTstr word;
    a.in.readToken(word);
    EXPECT_EQ(word.textLength(), 2047);
    EXPECT_EQ(a.in.lineCount, 1);
    a.in.readToken(word);
    EXPECT_TRUE(word.equalsText("B"));
    EXPECT_EQ(a.in.lineCount, 2);

    std::string list = "(";
    for (int i = 1; i <= 1200; ++i)
        list += "#" + std::to_string(i) + (i < 1200 ? "," : ")");
    ASSERT_GT(list.size(), 5000u);
    StepText b(list + "\n(7)");
    SpTbasicARRAY<int32_t> refs;
    b.in.readRefList(refs);
    ASSERT_EQ(refs.count, 1200);
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(refs[i], i + 1);
    EXPECT_EQ(b.in.lineCount, 1);
    std::unique_ptr<SpTstepITEM> next(b.in.readItem());
    EXPECT_EQ(renderItem(next.get()), "L(I7)");
    EXPECT_EQ(b.in.lineCount, 2);
}

namespace {

// A stream buffer with no buffered characters: the line reader takes them one at a time.
class OneAtATime : public std::streambuf {
public:
    explicit OneAtATime(std::string text) : data(std::move(text)) {}

protected:
    int_type underflow() override { return at < data.size() ? traits_type::to_int_type(data[at]) : traits_type::eof(); }
    int_type uflow() override { return at < data.size() ? traits_type::to_int_type(data[at++]) : traits_type::eof(); }

private:
    std::string data;
    size_t at = 0;
};

// Every line the reader refills, with its line count, until the input ends.
std::string linesOf(std::istream& stream)
{
    SpTstepLN in(&stream, nullptr, nullptr);
    std::string out;
    for (in.readLine(); !in.atEnd; in.readLine())
        out += std::to_string(in.lineCount) + ":" + in.text + "\n";
    return out;
}

} // namespace

// Lines taken from the stream's buffer a run at a time read as they do a character at a time:
// line ends of every kind, NUL bytes, lines longer than the line and a real file.
TEST(StepLexer, BufferedLinesReadAsSingleCharacters)
{
    static constexpr char withNul[] = "#1=X('a\0b',\0);\r\r#2=Y();";
    std::string texts[] = {"A\n\n\nB\r\n   \r\nC", std::string(withNul, sizeof withNul - 1),
                           std::string(3000, 'A') + "\n" + std::string(2047, 'B') + "\r\n" + std::string(2046, 'C'),
                           std::string(5000, ',') + "\n(1)", ""};
    const auto file = qvxtest::corpusFile("step/bug25013_25013face.stp");
    ASSERT_FALSE(file.empty());
    std::ifstream f(file, std::ios::binary);
    texts[4] = std::string(std::istreambuf_iterator<char>(f), {});
    ASSERT_GT(texts[4].size(), 8000u);
    for (const std::string& text : texts) {
        std::istringstream buffered(text);
        OneAtATime single(text);
        std::istream unbuffered(&single);
        const std::string lines = linesOf(buffered);
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(lines, linesOf(unbuffered)) << text.substr(0, 40);
    }
}

TEST(StepLexer, LineEndsAndEmptyLines)
{
    for (const char* text : {"A\n\n\nB\n   \nC", "A\r\n\r\n\r\nB\r\n   \r\nC", "A\r\r\rB\r   \rC"}) {
        StepText t(text);
        SpTstr word;
        std::string words;
        for (int i = 0; i < 3; ++i) {
            t.in.readToken(word);
            words += word.toStdString();
        }
        EXPECT_EQ(words, "ABC") << text;
        // Empty lines are swallowed; the line of blanks counts.
        EXPECT_EQ(t.in.lineCount, 4) << text;
    }
}

TEST(StepLexer, SkipsPassOverStringsAndComments)
{
    StepText t("A('x;y', /* ; */ B) ; C (1,(2,')'),3) ; D");
    SpTstr word;
    t.in.skipPastSemicolon();
    t.in.readWord(word);
    EXPECT_TRUE(word.equalsText("C"));
    t.in.skipRecord();
    t.in.skipPastSemicolon();
    t.in.readWord(word);
    EXPECT_TRUE(word.equalsText("D"));
}

// The leading empty line is the file's first.
TEST(StepLexer, ErrorsAreReportedWithTheirLineAndPosition)
{
    qvxtest::LogToString log;
    StepText t("\n  (1,2;");
    SpTbasicARRAY<int32_t> values;
    t.in.readIntList(values);
    EXPECT_EQ(log.str(), "[Error]:Missing )\n"
                         "          paring @ line 2, position 6 :\n"
                         "           (1,2;\n");
}

TEST(StepLexer, TheTwentyFirstErrorEndsTheRead)
{
    qvxtest::LogToString log;
    std::string text = "(";
    for (int i = 0; i < 25; ++i)
        text += "=,";
    StepText t(text + ")");
    EXPECT_THROW(delete t.in.readItem(), SpTstepIOthrow);
    const std::string out = log.str();
    EXPECT_EQ(countOf(out, "[Error]:Syntax error"), 20);
    EXPECT_EQ(countOf(out, "[Error]:Too many errors."), 1);
    // The limit line comes just before the twentieth report.
    EXPECT_LT(out.find("Too many errors."), out.rfind("[Error]:Syntax error"));
    EXPECT_GT(out.find("Too many errors."), out.rfind("[Error]:Syntax error", out.rfind("[Error]:Syntax error") - 1));
}

// A matrix whose rows differ in length is read to its end, reported once and dropped: its record
// fails, and the text after it reads on.
TEST(StepLexer, RowsOfDifferentLengthsFailOnlyTheirRecord)
{
    qvxtest::LogToString log;
    StepText t("((1.,2.),(3.),(4.)),((#1,#2),(#3,#4)),((#1),(#2,#3)),7");
    SpTbasicARRAY<double> reals;
    SpTbasicARRAY<int32_t> refs;
    int32_t rows = -1, columns = -1;
    t.in.readRealMatrix(reals, rows, columns);
    EXPECT_EQ(reals.count, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
    EXPECT_TRUE(t.in.takeRecordFailure());
    t.in.skipPastComma();
    t.in.readRefMatrix(refs, rows, columns);
    EXPECT_EQ(refs.count, 4);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    EXPECT_FALSE(t.in.takeRecordFailure());
    t.in.skipPastComma();
    refs.count = 0;
    t.in.readRefMatrix(refs, rows, columns);
    EXPECT_EQ(refs.count, 0);
    EXPECT_TRUE(t.in.takeRecordFailure());
    t.in.skipPastComma();
    int32_t after = 0;
    t.in.readInt(after);
    EXPECT_EQ(after, 7);
    EXPECT_EQ(countOf(log.str(), "[Warning]:Not enough items in list."), 2);
}

// Malformed texts end with an error line, never a crash, a hang or a read past the text.
TEST(StepLexer, MalformedTextGivesErrorLines)
{
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"('abc", "Missing )"},
        {"(1, /* never closed", "Missing )"},
        {"(1,(2,", "Missing )"},
        {"(\"0F", "Syntax error"},
        // A NUL byte is no character of the file: it fails the value it stands in.
        {std::string("(1,\0,2)", 7), "Syntax error"},
        {"(99999999999)", "Invalid value"},
        {"(#4294967296)", "Invalid value"},
        {"(1, 2", "Missing )"},
    };
    for (const Case& c : cases) {
        qvxtest::LogToString log;
        StepText t(c.text);
        std::unique_ptr<SpTstepITEM> item(t.in.readItem());
        EXPECT_NE(log.str().find(std::string("[Error]:") + c.message), std::string::npos) << c.text << "\n" << log.str();
    }
}

TEST(StepLexer, IntegersBeyondThirtyTwoBitsAreMissing)
{
    qvxtest::LogToString log;
    EXPECT_EQ(readValue("(2147483647, 2147483648, #-2147483649)"), "L(I2147483647 U U)");
    EXPECT_EQ(countOf(log.str(), "[Error]:Invalid value"), 2);
}

// References read as atoi reads their characters: nine digits and ten, leading zeros, a sign, and
// digits that run on into a point or a sign.
TEST(StepLexer, ReferencesReadAsAtoiReadsThem)
{
    qvxtest::LogToString log;
    for (const char* text : {"123456789", "1234567890", "000000000012", "7", "0", "-45", "+45", "12.5", "12-3", "9+"}) {
        StepText t(std::string("#") + text + ",");
        int32_t ref = -99;
        t.in.readRef(ref);
        EXPECT_EQ(ref, std::atoi(text)) << text;
    }
    EXPECT_EQ(log.str(), "");
}

// Deeper lists than the level stack holds are refused, the record marked to be dropped, and
// reading goes on after the list.
TEST(StepLexer, DeepNestingIsBoundedAndMarksTheRecord)
{
    for (int depth : {9, 100000}) {
        qvxtest::LogToString log;
        const std::string text = "(1," + std::string(depth, '(') + std::string(depth, ')') + ",2), (3)";
        StepText t(text);
        std::unique_ptr<SpTstepITEM> item(t.in.readItem());
        EXPECT_TRUE(t.in.takeRecordFailure()) << depth;
        EXPECT_FALSE(t.in.takeRecordFailure());
        EXPECT_EQ(countOf(log.str(), "[Error]:Syntax error"), 1) << depth;
        EXPECT_EQ(renderItem(item.get()).substr(0, 5), "L(I1 ") << depth;
        std::unique_ptr<SpTstepITEM> next(t.in.readItem());
        EXPECT_EQ(renderItem(next.get()), "L(I3)");
    }
    // Typed values nested inside each other are bounded too.
    qvxtest::LogToString log;
    std::string typed;
    for (int i = 0; i < 100000; ++i)
        typed += "A(";
    StepText t("(" + typed + "1" + std::string(100000, ')') + ")");
    std::unique_ptr<SpTstepITEM> item(t.in.readItem());
    EXPECT_TRUE(t.in.takeRecordFailure());
    // As deep as the level stack goes is fine.
    StepText ok("((((((((1))))))))");  // eight levels
    std::unique_ptr<SpTstepITEM> fine(ok.in.readItem());
    EXPECT_FALSE(ok.in.takeRecordFailure());
}
