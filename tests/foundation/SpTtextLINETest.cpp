// Text-line readers and writers: line ends, long lines, error and warning limits, tokens and
// numbers (C locale), double-byte characters and 80-column output.
#include "LogCapture.h"
#include "foundation/FiniteNumbers.h"
#include "foundation/SpTtextLINE.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <fstream>
#include <iterator>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <random>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTmsgLOG.h"
#include "support/Corpus.h"

using namespace qvxtest;

namespace {

// Reads every token of a wide or narrow reader with the line it was found on.
template <class Line, class Str>
std::vector<std::pair<std::string, int>> tokensOf(Line& line)
{
    std::vector<std::pair<std::string, int>> out;
    for (;;) {
        Str token;
        if (line.readToken(token) == 0)
            break;
        std::string s;
        for (auto c : token.view())
            s += static_cast<char>(c);
        out.emplace_back(s, line.lineCount);
    }
    return out;
}

using Tokens = std::vector<std::pair<std::string, int>>;

std::u16string u16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(TextLineEnds, BothReadersAcceptLfCrLfAndCr)
{
    struct Case {
        const char* input;
        Tokens wide;    // empty lines counted
        Tokens narrow;  // empty lines skipped, not counted
    };
    const Case cases[] = {
        {"a\nb\n", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}},
        {"a\r\nb\r\n", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}},
        {"a\rb\r", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}},
        {"a\n\n\nb\n", {{"a", 1}, {"b", 4}}, {{"a", 1}, {"b", 2}}},
        {"a\r\n\r\nb c\r\n", {{"a", 1}, {"b", 3}, {"c", 3}}, {{"a", 1}, {"b", 2}, {"c", 2}}},
        {"x # note\n# all comment\ny", {{"x", 1}, {"y", 3}}, {{"x", 1}, {"y", 3}}},
    };
    // A UTF-8 byte-order mark opening a wide file is dropped.
    std::istringstream marked("\xEF\xBB\xBFkey value\n");
    SpTwcharLINE markedLine(&marked);
    EXPECT_EQ((tokensOf<SpTwcharLINE, SpTwstr>(markedLine)), (Tokens{{"key", 1}, {"value", 1}}));
    LogCapture log;
    for (const Case& c : cases) {
        std::istringstream wideIn(c.input), narrowIn(c.input);
        SpTwcharLINE wide(&wideIn);
        SpTreadRCline narrow(&narrowIn);
        EXPECT_EQ((tokensOf<SpTwcharLINE, SpTwstr>(wide)), c.wide) << c.input;
        EXPECT_EQ((tokensOf<SpTbasicLINE, SpTstr>(narrow)), c.narrow) << c.input;
        EXPECT_TRUE(wide.atEnd);
        EXPECT_TRUE(narrow.atEnd);
    }
}

TEST(TextLineEnds, NarrowLineKeepsTheCrOfCrLf)
{
    std::istringstream in("ab \r\ncd");
    SpTreadRCline line(&in);
    line.readLine();
    EXPECT_EQ(std::string(line.text), "ab \r");
    SpTstr rest;
    EXPECT_EQ(line.readRestOfLine(rest), 2);
    EXPECT_EQ(rest.toStdString(), "ab");
}

TEST(TextLineEnds, LastLineWithoutLineEndWarnsOnlyInTheWideReader)
{
    LogCapture log;
    std::istringstream wideIn("one\ntwo"), narrowIn("one\ntwo");
    SpTwcharLINE wide(&wideIn);
    SpTreadRCline narrow(&narrowIn);
    EXPECT_EQ((tokensOf<SpTwcharLINE, SpTwstr>(wide)), (Tokens{{"one", 1}, {"two", 2}}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], u"[Warning]:Line too long or line without <CR> @ line 2 :two");
    EXPECT_EQ((tokensOf<SpTbasicLINE, SpTstr>(narrow)), (Tokens{{"one", 1}, {"two", 2}}));
    EXPECT_EQ(log.lines().size(), 1u);
}

// A line longer than the buffer is split with a warning; every character is kept.
TEST(TextLineLong, NarrowLineSplitKeepsEveryByte)
{
    std::string digits;
    for (int i = 0; i < 3000; ++i)
        digits += static_cast<char>('0' + i % 10);
    std::istringstream in(digits + "\nend\n");
    LogCapture log;
    SpTreadRCline line(&in);
    std::string joined;
    line.readLine();
    EXPECT_EQ(std::string(line.text).size(), 2047u);
    joined += line.text;
    line.readLine();
    joined += line.text;
    EXPECT_EQ(joined, digits);
    line.readLine();
    EXPECT_EQ(std::string(line.text), "end");
    EXPECT_EQ(line.lineCount, 3);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].substr(0, 58), u"[Warning]:Line too long or line without <CR> @ line 1 :012");
}

TEST(TextLineLong, WideLineSplitKeepsEveryCharacter)
{
    // 2046 letters, then a character outside the basic plane (two UTF-16 units) that cannot
    // share the line, then accented letters.
    const std::string utf8 = std::string(2046, 'x') + "\xF0\x9F\x98\x80" + "\xC3\xA9\xC3\xA9\n";
    std::istringstream in(utf8 + std::string(2047, 'y') + "\n");
    LogCapture log;
    SpTwcharLINE line(&in);
    line.readLine();
    EXPECT_EQ(std::u16string(line.text), std::u16string(2046, u'x'));
    line.readLine();
    EXPECT_EQ(std::u16string(line.text), u"\U0001F600\u00e9\u00e9");
    line.readLine();
    EXPECT_EQ(std::u16string(line.text), std::u16string(2047, u'y'));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(TextLineLong, DoubleByteCharacterIsNotSplitAtTheCut)
{
    SpTcodePageSCOPE japanese(932);
    const std::string input = std::string(2046, 'a') + "\x95\x5C" + "b\n";
    std::istringstream in(input);
    LogCapture log;
    SpTreadRCline line(&in);
    line.readLine();
    EXPECT_EQ(std::string(line.text), std::string(2046, 'a'));
    line.readLine();
    EXPECT_EQ(std::string(line.text), "\x95\x5C" "b");
}

TEST(TextLineLong, GivenTextIsNeverCut)
{
    const std::u16string longText = std::u16string(5000, u'p') + u" 7";
    SpTtextINPUTln line(longText.c_str());
    SpTwstr token;
    EXPECT_EQ(line.readToken(token), 5000);
    int32_t n = 0;
    EXPECT_EQ(line.readInt(n), 1);
    EXPECT_EQ(n, 7);
}

TEST(TextLineLimits, ErrorLimitOfOne)
{
    LogCapture log;
    std::istringstream in("bad line\n");
    SpTwcharLINE line(&in);
    line.readLine();
    line.reportError(u"Syntax error");
    line.reportError(u"Second");
    EXPECT_EQ(line.errorCount, 2);
    const std::vector<std::u16string> expected = {u"[Error]:Too many errors.",
                                                  u"[Error]:Syntax error @ line 1 :bad line"};
    EXPECT_EQ(log.lines(), expected);
}

TEST(TextLineLimits, WarningLimitOfTwenty)
{
    LogCapture log;
    SpTbasicLINE line("text");
    for (int i = 1; i <= 25; ++i)
        line.reportWarning(u16("w" + std::to_string(i)).c_str());
    EXPECT_EQ(line.warningCount, 25);
    ASSERT_EQ(log.lines().size(), 21u);
    EXPECT_EQ(log.lines()[18], u"[Warning]:w19 @ line 0 :text");
    EXPECT_EQ(log.lines()[19], u"[Warning]:Too many warnings.");
    EXPECT_EQ(log.lines()[20], u"[Warning]:w20 @ line 0 :text");
}

TEST(TextLineLimits, ParseReportsGivePositionLines)
{
    LogCapture log;
    std::istringstream in("alpha beta\n");
    SpTreadRCline line(&in);
    line.errorLimit = 5;
    SpTstr token;
    line.readToken(token);
    line.reportParseError(u"Unexpected");
    line.reportParseWarning(u"Odd");
    const std::vector<std::u16string> expected = {
        u"[Error]:Unexpected",
        u"          paring @ line 1, position 5 :",
        u"         alpha beta",
        u"[Warning]:Odd",
        u"          paring @ line 1, position 5 :",
        u"         alpha beta",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(TextLineTokens, IntegersAndReals)
{
    struct Case {
        const char* text;
        bool real;
        int32_t consumed;
        double value;  // the untouched start value 99 when nothing is read
    };
    const Case cases[] = {
        {"12abc", false, 2, 12},  {"abc", false, 0, 99},       {"1.5", false, 3, 1},
        {"-17 x", false, 3, -17}, {"+-3", false, 3, 0},        {"99999999999", false, 11, 2147483647},
        {"-1.5e3,", true, 6, -1500}, {".25", true, 3, 0.25},  {"e5", true, 0, 99},
        {"1E-2x", true, 4, 0.01}, {"  \n 7.", true, 2, 7},    {"3.5.1", true, 5, 3.5},
    };
    for (const Case& c : cases) {
        SpTbasicLINE narrow(c.text);
        SpTtextINPUTln wide(u16(c.text).c_str());
        if (c.real) {
            double a = 99, b = 99;
            EXPECT_EQ(narrow.readReal(a), c.consumed) << c.text;
            EXPECT_EQ(wide.readReal(b), c.consumed) << c.text;
            EXPECT_DOUBLE_EQ(a, c.value) << c.text;
            EXPECT_DOUBLE_EQ(b, c.value) << c.text;
        } else {
            int32_t a = 99, b = 99;
            EXPECT_EQ(narrow.readInt(a), c.consumed) << c.text;
            EXPECT_EQ(wide.readInt(b), c.consumed) << c.text;
            EXPECT_EQ(a, c.value) << c.text;
            EXPECT_EQ(b, c.value) << c.text;
        }
    }
}

TEST(TextLineTokens, OtherNumberForms)
{
    SpTtextINPUTln line(u"18446744073709551615 ff0A z 12 0 -4 x");
    uint64_t big = 0;
    EXPECT_EQ(line.readUInt64(big), 20);
    EXPECT_EQ(big, 18446744073709551615ull);
    uint32_t hex = 0;
    EXPECT_EQ(line.readHex(hex), 4);
    EXPECT_EQ(hex, 0xff0Au);
    EXPECT_EQ(line.readHex(hex), 0);
    SpTwstr skip;
    line.readToken(skip);
    SpTbasicARRAY<int32_t> values;
    EXPECT_EQ(line.readNonNegativeIntList(values), 2);
    EXPECT_EQ(values.count, 2);
    EXPECT_EQ(values[0], 12);
    EXPECT_EQ(values[1], 0);
    // The negative value is put back and can be read again.
    int32_t n = 0;
    EXPECT_EQ(line.readInt(n), 2);
    EXPECT_EQ(n, -4);

    SpTbasicLINE reals("2.5 0 -1");
    double r = 0;
    EXPECT_EQ(reals.readPositiveReal(r), 3);
    EXPECT_EQ(reals.readPositiveReal(r), 0);
    EXPECT_EQ(reals.readNonNegativeReal(r), 1);
    EXPECT_EQ(reals.readNonNegativeReal(r), 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(reals.readReal(r), 2);
}

TEST(TextLineTokens, RealsWithSignificantDigits)
{
    struct Case {
        const char* text;
        double value;
        int32_t digits;
        int32_t consumed;
    };
    const Case cases[] = {
        {"0.00120", 0.0012, 3, 7}, {"1.5D+03,", 1500, 2, 7}, {"-2.50e-1", -0.25, 3, 8},
        {"abc", 0, 0, 0},          {"007", 7, 1, 3},         {"1.0E5E", 1e5, 2, 5},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        double value = 0;
        EXPECT_EQ(readRealCountingDigits(cursor, value), c.digits) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
    }
}

// Every form the scan passes on reads to the bits the C library's strtod gives it: signs, bare
// points, exponents without digits, ties of rounding, 20 and 70 digits, beyond the range.
TEST(TextLineTokens, RealsReadAsStrtodReadsThem)
{
    const char* forms[] = {"+1.5",   "+.5",     "-.5",      ".5",        "5.",        "+-1",      "-+1",
                           "-",      ".",       "1e",       "1e+",       "1E-",       "1-3",      "1.5.3",
                           "-0",     "-0.0e5",  "1d308",    "1e309",     "-1e309",    "4.9e-324", "2e-324",
                           "1e-400", "0.1",     "2.2250738585072011e-308", "9007199254740993",
                           "0.30000000000000001665334536937734810635447502136230468750",
                           "12345678901234567890",
                           "1234567890123456789012345678901234567890123456789012345678901234567890",
                           "1.00000000000000011102230246251565404236316680908203125",
                           // The plain forms most files hold, near the limits of exact mantissas and powers.
                           "9007199254740992", "9007199254740992e-22", "9007199254740992e22", "1e22", "1e23",
                           "1e-22", "1e-23", "-123.456D-07", "0.123456789012345678D+02", "1234567890123456789e-5",
                           "0.000000000000000000000001", "7.0e00005", "7.0e000005", "-0.0", "3.", "5.e3"};
    for (const char* form : forms) {
        const char* cursor = form;
        double value = -7.0;
        readRealCountingDigits(cursor, value);
        std::string text(form);
        for (char& c : text)
            if (c == 'd' || c == 'D' || c == 'E') c = 'e';
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << form << " " << value << " " << expected;
    }
}

namespace {

constexpr PlainRealGRAMMAR kStepLike{.plusSign = true, .exponentD = false, .endsAtWhite = false};
constexpr PlainRealGRAMMAR kFortranLike{.plusSign = true, .exponentD = true, .endsAtWhite = false};
constexpr PlainRealGRAMMAR kXtLike{.plusSign = false, .exponentD = false, .endsAtWhite = true};

// readPlainReal under the grammar numbered 0 (STEP-like), 1 (D exponents) or 2 (XT-like); the
// characters taken, 0 when refused.
int32_t plainRead(int grammar, const char* text, double& value, int32_t& digits)
{
    const char* end = grammar == 0   ? readPlainReal<kStepLike>(text, value, digits)
                      : grammar == 1 ? readPlainReal<kFortranLike>(text, value, digits)
                                     : readPlainReal<kXtLike>(text, value, digits);
    return end ? static_cast<int32_t>(end - text) : 0;
}

// The C library's reading of the token's characters, exponent letters written 'e'.
double strtodOf(const char* text, int32_t n)
{
    std::string token(text, size_t(n));
    for (char& c : token)
        if (c == 'd' || c == 'D' || c == 'E') c = 'e';
    return std::strtod(token.c_str(), nullptr);
}

// Digits of the mantissa from the first that is not 0, counted on the text.
int32_t significantDigitsOf(const char* text)
{
    int32_t n = 0;
    for (const char* p = text; *p && !std::strchr("EeDd", *p); ++p)
        if ((*p >= '1' && *p <= '9') || (*p == '0' && n > 0)) ++n;
    return n;
}

} // namespace

// What each grammar takes and where its token ends; each value taken has the bits strtod gives
// the token, and the significant digits counted on the text. Refused forms go to the readers'
// full conversions.
TEST(TextLinePlainReals, EachGrammarTakesItsOwnForms)
{
    struct Case {
        const char* text;
        int32_t taken[3];  // STEP-like, D exponents, XT-like
    } cases[] = {
        {"1.5,", {3, 3, 0}},
        {"1.5 ", {3, 3, 3}},
        {"-2. ", {3, 3, 3}},
        {"+2.5 ", {4, 4, 0}},
        {".25)", {3, 3, 0}},
        {"-.5 ", {3, 3, 3}},
        {"1.E-07;", {6, 6, 0}},
        {"1.5D+03,", {3, 7, 0}},
        {"-2.50d-1 ", {5, 8, 0}},
        {"1.0E+5 ", {6, 6, 0}},
        {"1.0E5 ", {5, 5, 5}},
        {"0.00120 ", {7, 7, 7}},
        {"-0. ", {3, 3, 3}},
        {"007 ", {3, 3, 3}},
        {"00000000000000000000001.5 ", {25, 25, 25}},
        {"0.000000000000000000001234 ", {0, 0, 0}},
        // At the ends of exact mantissas and powers.
        {"900719925474098.3E-21 ", {21, 21, 21}},
        {"900719925474099.3E-21 ", {0, 0, 0}},
        {"9007199254740992. ", {0, 0, 0}},
        {"1.E22 ", {5, 5, 5}},
        {"1.E23 ", {0, 0, 0}},
        {"1.E-22 ", {6, 6, 6}},
        {"1.E-23 ", {0, 0, 0}},
        {"7.0e00005 ", {9, 9, 9}},
        {"1.5E400 ", {0, 0, 0}},
        // Not plain: no digit, no exponent digits, doubled signs or points, what may go on.
        {". ", {0, 0, 0}},
        {"- ", {0, 0, 0}},
        {"E5 ", {0, 0, 0}},
        {"1.5E ", {0, 0, 0}},
        {"2.E+ ", {0, 0, 0}},
        {"+-1 ", {0, 0, 0}},
        {"1.5.3 ", {0, 0, 0}},
        {"1-3 ", {0, 0, 0}},
        {"1.0E5E ", {0, 0, 0}},
        {"1.5", {3, 3, 0}},
        {"1.5?", {3, 3, 0}},
        {"1.5D2 ", {3, 5, 0}},
    };
    for (const Case& c : cases) {
        for (int grammar = 0; grammar < 3; ++grammar) {
            SCOPED_TRACE(std::string(c.text) + " grammar " + std::to_string(grammar));
            double value = -7.0;
            int32_t digits = -1;
            const int32_t taken = plainRead(grammar, c.text, value, digits);
            EXPECT_EQ(taken, c.taken[grammar]);
            if (taken == 0) {
                EXPECT_EQ(value, -7.0);
                continue;
            }
            const double expected = strtodOf(c.text, taken);
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " " << expected;
            EXPECT_EQ(digits, significantDigitsOf(std::string(c.text, size_t(taken)).c_str()));
        }
    }
}

// Every number of the sample STEP and IGES files that the short way takes has the bits from_chars
// gives its characters, and takes as many of them as from_chars reads.
TEST(TextLinePlainReals, EverySampleNumberReadsAsFromCharsReadsIt)
{
    int64_t taken = 0;
    for (const char* folder : {"step", "iges"}) {
        const std::filesystem::path dir = qvxtest::corpusDir() / folder;
        if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "corpus missing";
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const bool iges = std::string(folder) == "iges";
            auto inNumber = [](char c) { return std::strchr("0123456789+-.EeDd", c) != nullptr; };
            for (size_t at = 0; at < text.size(); ++at) {
                if (at > 0 && inNumber(text[at - 1])) continue;
                const char* start = text.c_str() + at;
                double value = 0.0;
                int32_t digits = 0;
                const int32_t n = plainRead(iges ? 1 : 0, start, value, digits);
                if (n == 0) continue;
                ++taken;
                std::string token(start + (*start == '+' ? 1 : 0), start + n);
                for (char& c : token)
                    if (c == 'd' || c == 'D') c = 'e';
                double expected = 0.0;
                const auto [stop, code] = std::from_chars(token.data(), token.data() + token.size(), expected);
                ASSERT_EQ(code, std::errc()) << entry.path() << " " << token;
                EXPECT_EQ(stop, token.data() + token.size()) << entry.path() << " " << token;
                ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << entry.path() << " " << token;
                ASSERT_EQ(digits, significantDigitsOf(token.c_str())) << entry.path() << " " << token;
            }
        }
    }
    EXPECT_GT(taken, 0);
}

TEST(TextLineTokens, RealBeforeTheCursor)
{
    struct Case {
        const char* text;
        double value;
        int32_t count;
    };
    const Case cases[] = {{"x=12.5", 12.5, 4}, {"1..5", 1.5, 3}, {"a b", 0, 0}, {"-3E2", -300, 4}};
    for (const Case& c : cases) {
        SpTbasicLINE line(c.text);
        line.cursor = line.text + std::string(c.text).size();
        double value = 0;
        EXPECT_EQ(line.readRealBefore(value), c.count) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(std::string(line.text), c.text);
    }
}

TEST(TextLineTokens, TokensCommentsAndRestOfLine)
{
    std::istringstream in("name#comment\n  value   #c\n");
    SpTwcharLINE line(&in);
    SpTwstr s;
    EXPECT_EQ(line.readToken(s), 4);
    EXPECT_EQ(s.view(), u"name");
    EXPECT_EQ(line.readRestOfLine(s), 5);
    EXPECT_EQ(s.view(), u"value");
    EXPECT_EQ(line.readRestOfLine(s), 0);
    EXPECT_EQ(s.view(), u"value");

    SpTtextINPUTln given(u"name#comment");
    EXPECT_EQ(given.readToken(s), 12);
    EXPECT_EQ(s.view(), u"name#comment");

    SpTbasicLINE separated("a,b ,c");
    separated.separator = ',';
    SpTstr t;
    separated.readToken(t);
    EXPECT_EQ(t.toStdString(), "a");
    separated.skipPastChar(',');
    separated.readToken(t);
    EXPECT_EQ(t.toStdString(), "b");
    separated.unreadToken();
    separated.readToken(t);
    EXPECT_EQ(t.toStdString(), "b");
}

// One string takes token after token in its own buffer: a shorter token keeps nothing of a longer
// one before it, and no token leaves the string empty, as a new string would be.
TEST(TextLineTokens, OneStringTakesEveryToken)
{
    SpTbasicLINE line("a_rather_long_keyword b\tcd");
    SpTstr token;
    const std::string expected[] = {"a_rather_long_keyword", "b", "cd", ""};
    for (const std::string& word : expected) {
        EXPECT_EQ(line.readToken(token), int32_t(word.size()));
        EXPECT_EQ(token.toStdString(), word);
        EXPECT_EQ(token.length, word.empty() ? 0 : int32_t(word.size()) + 1);
    }
    EXPECT_EQ(token.buffer, nullptr);
    SpTwcharLINE wide;
    wide.setText(u"longer_wide_word w");
    SpTwstr w;
    wide.readToken(w);
    wide.readToken(w);
    EXPECT_EQ(w.view(), u"w");
}

TEST(TextLineTokens, DoubleByteTrailEqualToTheCommentCharacter)
{
    SpTcodePageSCOPE japanese(932);
    SpTbasicLINE line("\x95\x5C\x95\x5Cx\\y z");
    line.commentChar = '\\';
    SpTstr token;
    EXPECT_EQ(line.readToken(token), 5);
    EXPECT_EQ(token.toStdString(), "\x95\x5C\x95\x5Cx");
    line.backOne();
    line.backOne();
    EXPECT_EQ(line.cursor - line.text, 2);
}

TEST(TextLineTokens, SkippingAndLookingAhead)
{
    std::istringstream in("a b\nc { d\nKEY = 5\nEND\n");
    SpTwcharLINE line(&in);
    EXPECT_TRUE(line.skipPast(u"{"));
    SpTwstr s;
    line.readToken(s);
    EXPECT_EQ(s.view(), u"d");
    line.skipUntilRestIs(u"END");
    EXPECT_EQ(line.lineCount, 4);
    EXPECT_FALSE(line.skipPast(u"missing"));
    EXPECT_TRUE(line.atEnd);

    SpTbasicLINE ahead("12 1.5 3e2");
    bool isInt = false;
    ahead.isIntegerAhead(isInt);
    EXPECT_TRUE(isInt);
    ahead.cursor += 3;
    ahead.isIntegerAhead(isInt);
    EXPECT_FALSE(isInt);
    ahead.cursor += 4;
    ahead.isIntegerAhead(isInt);
    EXPECT_FALSE(isInt);

    SpTbasicLINE unread("45");
    unread.cursor += 2;
    unread.unreadText("123");  // more than the room in front of the cursor
    int32_t n = 0;
    unread.readInt(n);
    EXPECT_EQ(n, 123);
}

// A full line ending in the first character sought: the comparison stops at the line's end
// and the search goes on to the next line.
TEST(TextLineTokens, SkipPastComparesWithinTheLine)
{
    const std::string sought = "XYZ" + std::string(20, 'q');
    const std::string text = std::string(2046, 'a') + "X\n" + sought + " 7\n";
    std::istringstream narrowIn(text);
    SpTreadRCline narrow(&narrowIn);
    EXPECT_TRUE(narrow.skipPast(sought.c_str()));
    EXPECT_EQ(narrow.lineCount, 2);
    int32_t n = 0;
    EXPECT_EQ(narrow.readInt(n), 1);
    EXPECT_EQ(n, 7);

    std::istringstream wideIn(text);
    SpTwcharLINE wide(&wideIn);
    EXPECT_TRUE(wide.skipPast(u16(sought).c_str()));
    EXPECT_EQ(wide.lineCount, 2);
}

TEST(TextLineTokens, SkipUntilRestIsEndsOnStubbornDelimiters)
{
    SpTbasicLINE line(",,,,");
    line.separator = ',';
    line.skipUntilRestIs("never");
    EXPECT_TRUE(line.atEnd);
}

TEST(TextLineTokens, PathTokens)
{
    SpTtextINPUTln line(u"\"/tmp/a b.igs\" -console");
    SpTwstr path;
    EXPECT_EQ(line.readPathToken(path), 14);
    EXPECT_EQ(path.view(), u"/tmp/a b.igs");
    SpTwstr option;
    line.readToken(option);
    EXPECT_EQ(option.view(), u"-console");
}

TEST(TextLineInput, CheckedReadsReportInvalidValues)
{
    LogCapture log;
    SpTtextINPUTln line(u"2.5 x");
    int32_t status = 0;
    EXPECT_EQ(line.readRealChecked(false, status), 2.5);
    EXPECT_EQ(status, 1);
    line.readRealChecked(true, status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(log.lines().empty());
    line.readIntChecked(false, status);
    EXPECT_EQ(status, 32);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], u"[Error]:Invalid value:  2.5 x");
    SpTwstr text;
    line.readTextChecked(text, false, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text.view(), u"x");
    line.readTextChecked(text, false, status);
    EXPECT_EQ(status, 32);
    EXPECT_TRUE(text.isEmpty());
}

// A process locale with a decimal comma: an installed one, or one built from the system's
// locale sources into a temporary folder. Null when neither is possible.
const char* selectCommaLocale(std::string& builtFolder)
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_ALL, name))
            return name;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx-locale-XXXXXX";
    if (!mkdtemp(folder.data()))
        return nullptr;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return nullptr;
    builtFolder = folder;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8" : nullptr;
}

// Reals read and written in the C locale whatever the process locale; readRealField also
// takes the user's own decimal separator.
TEST(TextLineLocale, RealsIgnoreTheProcessLocale)
{
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::string builtFolder;
    if (!selectCommaLocale(builtFolder))
        GTEST_SKIP() << "no locale with a decimal comma is available";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    SpTbasicLINE line("2.5 1,5");
    double value = 0;
    EXPECT_EQ(line.readReal(value), 3);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(line.readRealField(value), 3);
    EXPECT_EQ(value, 1.5);
    std::ostringstream out;
    SpTwcharLINE writer(nullptr, &out);
    writer.writeReal(0.5);
    writer.flushLine();
    EXPECT_EQ(out.str(), "0.5\n");
    SpTmsgLOG log(&out);
    log.setRealDigits(2);
    log.appendReal(2.5).endLine();
    EXPECT_EQ(out.str(), "0.5\n2.50\n");
    std::setlocale(LC_ALL, saved.c_str());
    if (!builtFolder.empty())
        std::filesystem::remove_all(builtFolder);
}

TEST(TextLineLocale, RealFieldTakesTheUserSeparator)
{
    struct Case {
        char separator;
        const char16_t* text;
        double value;
    };
    const Case cases[] = {{',', u"1,25", 1.25}, {',', u"1.25", 1.25}, {'.', u"1.25", 1.25}, {'.', u"1,25", 1}};
    for (const Case& c : cases) {
        SpTtextINPUTln::setUserDecimalSeparator(c.separator);
        SpTtextINPUTln line(c.text);
        double value = 0;
        EXPECT_EQ(line.readRealField(value), 4);
        EXPECT_EQ(value, c.value);
    }
    SpTtextINPUTln::setUserDecimalSeparator(0);
}

TEST(TextLineWrite, RealsAreShortened)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.5, "0.5"},     {1e20, "1.E+20"},     {-3, "-3."},         {100, "100."},
        {0, "0."},        {1.25e-7, "1.25E-07"}, {123456.789, "123456.789"},
        {1.0 / 3.0, "0.333333333333333"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        SpTbasicLINE line;
        line.output = &out;
        line.writeReal(c.value);
        line.flushLine();
        EXPECT_EQ(out.str(), std::string(c.text) + "\n");
    }
}

// printf's "%#.*G" in the C locale with the zeros of the mantissa trimmed as the writers do:
// the reference the fast formatter must match byte for byte.
static std::string printfTrimmed(double value, int precision, int& untrimmed)
{
    char text[512];
    const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const locale_t previous = uselocale(c);
    std::snprintf(text, sizeof text, "%#.*G", precision, value);
    std::string s(text);
    untrimmed = int(s.size());
    const size_t e = s.find('E');
    // glibc's "%#G" loses the zeros when rounding carries a number into the exponent form
    // (9999999.5 at 7 digits gives 1.E+07): the length "%#E" gives is the one "#" stands for.
    if (e != std::string::npos) {
        char exponentForm[512];
        std::snprintf(exponentForm, sizeof exponentForm, "%#.*E", precision - 1, value);
        untrimmed = int(std::strlen(exponentForm));
    }
    uselocale(previous);
    freelocale(c);
    size_t end = e == std::string::npos ? s.size() : e, start = end;
    if (s.find('.') != std::string::npos)
        while (start > 0 && s[start - 1] == '0')
            --start;
    s.erase(start, end - start);
    return s;
}

TEST(TextLineWrite, TrimmedRealsMatchPrintf)
{
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 10.0, 100.0, 1e-300, 1e300, -1e-300,
                                  DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 1e25, 1e-20, 0.1, 1.0 / 3.0,
                                  HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""), 123456789012345678.0};
    // Powers of ten and their neighbours: the switch between plain and exponent forms.
    for (int e = -310; e <= 308; ++e) {
        const double p = std::pow(10.0, e);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)})
            values.insert(values.end(), {v, -v});
    }
    // Rounding edges: nines followed by a five at each precision and place, ties of integers and
    // halves, and their neighbours.
    for (int digits : {7, 10, 15})
        for (int e = -8; e <= 16; ++e) {
            const double nines = (1.0 - 0.5 * std::pow(10.0, -digits)) * std::pow(10.0, e);
            for (double v : {nines, std::nextafter(nines, 0.0), std::nextafter(nines, HUGE_VAL)})
                values.push_back(v);
        }
    for (double tie : {1234567.5, 1234568.5, 9999999.5, 1234567890.5, 123456789012345.5, 0.125, 0.375, 2.5})
        values.insert(values.end(), {tie, -tie, std::nextafter(tie, 0.0), std::nextafter(tie, HUGE_VAL)});
    // Random doubles: any bit pattern, and random digits across every decimal magnitude.
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        const double mantissa = std::uniform_real_distribution<double>(-10.0, 10.0)(random);
        values.push_back(mantissa * std::pow(10.0, std::uniform_int_distribution<int>(-30, 30)(random)));
        values.push_back(std::round(mantissa * 1e6) / std::pow(2.0, std::uniform_int_distribution<int>(0, 12)(random)));
    }
    // Decimals of a few digits, as drawings and meshes hold them, and ones ending in a 5 just past
    // each precision (ties in their digits, not in their binary values).
    for (int i = 0; i < 20000; ++i) {
        const int length = i % 2 ? std::uniform_int_distribution<int>(1, 17)(random) : std::vector<int>{8, 11, 16}[i % 3];
        std::string text = std::to_string(std::uniform_int_distribution<uint64_t>(1, 9)(random));
        while (int(text.size()) < length) text += char('0' + random() % 10);
        if (i % 2 == 0) text.back() = '5';
        text.insert(1, ".");
        text += "e" + std::to_string(std::uniform_int_distribution<int>(-25, 25)(random));
        values.push_back(std::strtod(text.c_str(), nullptr) * (i % 4 < 2 ? 1.0 : -1.0));
    }
    int mismatches = 0;
    for (int precision : {7, 10, 15})
        for (double v : values) {
            char out[48];
            int32_t untrimmed = 0;
            // No file holds NaN or an infinity: the formatter refuses them instead of printing.
            if (!std::isfinite(v)) {
                EXPECT_THROW(formatTrimmedReal(v, precision, out, untrimmed), SpTnonFiniteNUMBER) << v;
                continue;
            }
            int expectedLength = 0;
            const std::string expected = printfTrimmed(v, precision, expectedLength);
            const int32_t n = formatTrimmedReal(v, precision, out, untrimmed);
            const std::string got(out, size_t(n));
            if (got == expected && untrimmed == expectedLength) continue;
            if (++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << v << " at " << precision << ": " << got << " (" << untrimmed
                              << ") against " << expected << " (" << expectedLength << ")";
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(TextLineWrite, EightyColumns)
{
    std::ostringstream out;
    SpTwcharLINE line(nullptr, &out);
    const std::u16string text79(79, u'w');
    line.writeText(text79.c_str());
    line.writeInt(1);
    line.writeText(nullptr);
    line.flushLine();
    EXPECT_EQ(out.str(), std::string(79, 'w') + "\n1\n");

    // 1E+20 counts its unshortened length (20 characters) for the fit: 60 + 20 + 1 > 80.
    std::ostringstream reals;
    SpTbasicLINE narrow;
    narrow.output = &reals;
    const std::string text60(60, 'r');
    narrow.writeText(text60.c_str());
    narrow.writeReal(1e20);
    narrow.flushLine();
    EXPECT_EQ(reals.str(), text60 + "\n1.E+20\n");

    std::ostringstream bytes;
    SpTbasicLINE put;
    put.output = &bytes;
    const std::string text79n(79, 'b');
    put.writeText(text79n.c_str());
    put.putChar('c');
    put.writeText("d");
    put.writeStr(SpTstr("ef"));
    put.writeStr(SpTstr());
    put.flushLine();
    EXPECT_EQ(bytes.str(), text79n + "c\ndef\n");
}

TEST(TextLineWrite, WideOutputIsUtf8AndLongItemsGoWhole)
{
    std::ostringstream out;
    SpTwcharLINE line(nullptr, &out);
    line.writeText(u"\u00e9t\u00e9");
    const std::u16string longItem(100, u'z');
    line.writeText(longItem.c_str());
    line.flushLine();
    EXPECT_EQ(out.str(), "\xc3\xa9t\xc3\xa9\n" + std::string(100, 'z') + "\n");
}

namespace {

// Keeps what it is given and counts the flushes asked of it.
class FlushCounter : public std::stringbuf {
public:
    int flushes = 0;

protected:
    int sync() override
    {
        ++flushes;
        return std::stringbuf::sync();
    }
};

} // namespace

// Lines go into the stream's buffer: a file written through the safe writer is then one system
// call per buffer, not one per line, and its owner's last flush is the one that can fail.
TEST(TextLineWrite, LinesAreNotFlushedOneByOne)
{
    FlushCounter narrowBytes, wideBytes;
    std::ostream narrowOut(&narrowBytes), wideOut(&wideBytes);
    SpTbasicLINE narrow;
    narrow.output = &narrowOut;
    SpTwcharLINE wide(nullptr, &wideOut);
    for (int i = 0; i < 3; ++i) {
        narrow.writeInt(i);
        narrow.flushLine();
        wide.writeInt(i);
        wide.flushLine();
    }
    EXPECT_EQ(narrowBytes.str(), "0\n1\n2\n");
    EXPECT_EQ(wideBytes.str(), "0\n1\n2\n");
    EXPECT_EQ(narrowBytes.flushes, 0);
    EXPECT_EQ(wideBytes.flushes, 0);
}

TEST(TextLineTokens, RealOnLineAndNextChar)
{
    std::istringstream in("x ,# 4.5\n6\n");
    SpTwcharLINE line(&in);
    line.separator = u',';
    line.readLine();
    line.nextChar();
    double value = 0;
    // Blanks, the separator and the comment character are passed over on this line only.
    EXPECT_EQ(line.readRealOnLine(value), 3);
    EXPECT_EQ(value, 4.5);
    EXPECT_EQ(line.readRealOnLine(value), 0);
    line.nextChar();
    EXPECT_EQ(line.lineCount, 2);
    EXPECT_EQ(std::u16string(line.cursor), u"6");

    SpTbasicLINE list("3 -2 7 0 x");
    SpTbasicARRAY<int32_t> values;
    EXPECT_EQ(list.readIntList(values), 4);
    EXPECT_EQ(values[1], -2);
    SpTbasicLINE positive("3 7 0 x");
    SpTbasicARRAY<int32_t> positives;
    EXPECT_EQ(positive.readPositiveIntList(positives), 2);
    int32_t n = -1;
    EXPECT_EQ(positive.readInt(n), 1);
    EXPECT_EQ(n, 0);
}
