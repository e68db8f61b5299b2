// The assembly index line: key lines read into records from small index texts (spacing, case,
// lists over lines, comments, cut and unended lines, CR LF, refused values) and the writer's lines
// read back, names that would break the file written safely.
#include "app/driver/SpTasmLINE.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "../foundation/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

namespace {

std::string logText(qvxtest::LogCapture& log)
{
    std::string all;
    for (const std::u16string& line : log.lines()) all += SpTwstr(line).toUtf8() + "\n";
    return all;
}

std::string utf8(const SpTwstr& s)
{
    return s.isEmpty() ? std::string() : s.toUtf8();
}

// An index text being read past its units line, with the log it writes.
struct IndexText {
    qvxtest::LogCapture log;
    std::istringstream in;
    SpTasmLINE line{&in, nullptr};
    explicit IndexText(const std::string& text) : in(text) {}
    bool readsUnits()
    {
        double units = 0;
        return line.readReal(units) > 0;
    }
};

struct RecordCase {
    const char* name;
    std::string text;
    bool read;           // readRecord's answer
    int32_t type;
    const char* instance;
    const char* subAssembly;
    bool end;
    const char* logged;  // a text the log must hold ("" for a clean read)
    // The "Position" read, when the row gives one.
    std::optional<std::array<double, 3>> position = std::nullopt;
};

TEST(AssemblyIndexLine, RecordsFromSmallIndexTexts)
{
    const std::string longName(2100, 'n');
    // Comment lines up to where a "Type = 0" line's CR is the first input block's last byte.
    std::string blockEndText;
    while (blockEndText.size() + 2 < 65536 - 9) blockEndText += "#\n";
    blockEndText += std::string(65536 - 9 - blockEndText.size(), '\n');
    const std::string blockEndLine = "@ line " + std::to_string(std::count(blockEndText.begin(), blockEndText.end(), '\n') + 2) + " :";
    const RecordCase cases[] = {
        {"spaced keys", "Type   =   2\nInstanceName=a\nSubAssemblyName =  sub  \nEnd=1\n", true, 2, "a", "sub", true, ""},
        {"keys by their first letters", "TypeX = 0\nInstanceNameOf = b\nSubAssemblyName = s\nEnd = 0\n", true, 0, "b", "s",
         false, ""},
        {"lower-case key", "type = 0\nEnd = 1\n", false, 0, "", "", false, "Syntax error"},
        {"line without =", "Type 0\n", false, 0, "", "", false, "Syntax error"},
        {"End of 2", "Type = 0\nSubAssemblyName = s\nEnd = 2\n", false, 0, "", "s", false, "Invalid value"},
        {"End of -1", "Type = 0\nSubAssemblyName = s\nEnd = -1\n", false, 0, "", "s", false, "Invalid value"},
        {"negative Type", "Type = -1\n", false, 0, "", "", false, "Wrong record type"},
        {"part without extension", "Type = 3\nSubAssemblyName = part\nEnd = 1\n", false, 3, "", "part", true,
         "Illegal name"},
        {"part with extension", "Type = 1\nSubAssemblyName = screw.step\nEnd = 1\n", true, 1, "", "screw.step", true, ""},
        {"# only at byte 0", "Type = 1\n# a comment line\nInstanceName = a#b\n  # not a comment\nSubAssemblyName = p.igs\nEnd = 0\n",
         false, 1, "a#b", "", false, "Syntax error"},
        {"comment between keys", "Type = 1\n#InstanceName = x\nInstanceName = y\nSubAssemblyName = p.igs\nEnd = 0\n", true, 1,
         "y", "p.igs", false, ""},
        {"empty value takes the next line", "Type = 0\nInstanceName =\nnext\nSubAssemblyName = s\nEnd = 1\n", true, 0, "next",
         "s", true, ""},
        {"CR LF", "Type = 1\r\nInstanceName = crlf\r\nSubAssemblyName = p.stp\r\nEnd = 1\r\n", true, 1, "crlf", "p.stp",
         true, ""},
        {"last line without line end", "Type = 0\nSubAssemblyName = s\nEnd = 1", true, 0, "", "s", true,
         "Line too long or line without <CR>"},
        {"cut line", "Type = 0\nInstanceName = " + longName + "\nSubAssemblyName = s\nEnd = 1\n", false, 0,
         "", "", false, "Line too long or line without <CR>"},
        // Odd but readable lines: tabs and blanks around "=" and values, lines of blanks, CR LF,
        // values on the line after their key, numbers in every form a list takes.
        {"tabs", "Type\t=\t1\nInstanceName\t= \ta b\t \nSubAssemblyName=p.stp\t\nPosition\t=\t{\t1.5 ,\t-2 , 3e1 }\nEnd\t=\t1\n",
         true, 1, "a b", "p.stp", true, "", std::array{1.5, -2.0, 30.0}},
        {"lines of blanks and CR LF",
         "\r\n  \t\r\nType = 1\r\n \r\nInstanceName = c\r\nSubAssemblyName = p.stp\r\n"
         "Position = {+.25,\r\n\r\n 4.,\r\n-0.125}\r\nEnd = 0\r\n",
         true, 1, "c", "p.stp", false, "", std::array{0.25, 4.0, -0.125}},
        {"values on the next line",
         "Type =\n2\nInstanceName =\t\r\n  d\nSubAssemblyName = s\nPosition =\n{7,8,9}\nEnd =\n1\n", true, 2, "d", "s", true,
         "", std::array{7.0, 8.0, 9.0}},
        // Line ends of every platform: CR alone, CR LF and LF mixed, lines counted once each.
        {"CR alone", "Type = 2\rInstanceName = cr\rSubAssemblyName = s\rPosition = {1,\r2,3}\rEnd = 1\r", true, 2, "cr",
         "s", true, "", std::array{1.0, 2.0, 3.0}},
        {"CR, CR LF and LF mixed", "Type = 1\r\rInstanceName = m\n\r\nSubAssemblyName = p.stp\r\n\rEnd = 0\r", true, 1, "m",
         "p.stp", false, ""},
        {"CR alone counts lines", "Type = 0\rInstanceName = a\r\rType 0\r", false, 0, "", "", false, "@ line 4 :"},
        {"CR LF across the input block's end", blockEndText + "Type = 0\r\nType 0\r\n", false, 0, "", "", false,
         blockEndLine.c_str()},
        // Values missing.
        {"a list with a missing number", "Type = 1\nSubAssemblyName = p.stp\nPosition = {1.,,2.}\nEnd = 1\n", false, 1, "",
         "", false, "Syntax error"},
        {"a list cut off", "Type = 1\nSubAssemblyName = p.stp\nPosition = {1.,2.", false, 1, "", "", false, "Syntax error"},
        {"no End value", "Type = 1\nSubAssemblyName = p.stp\nEnd =\n", false, 1, "", "", false, "Invalid value"},
        {"no sub-assembly name", "Type = 1\nSubAssemblyName =   \n", false, 1, "", "", false, "Illegal name"},
    };
    for (const RecordCase& c : cases) {
        qvxtest::LogCapture log;
        std::istringstream in(c.text);
        SpTasmLINE line(&in, nullptr);
        AsmRecord record;
        EXPECT_EQ(line.readRecord(record), c.read) << c.name << "\n" << logText(log);
        EXPECT_EQ(record.type, c.type) << c.name;
        if (c.read) {
            EXPECT_EQ(utf8(record.instanceName), c.instance) << c.name;
            EXPECT_EQ(utf8(record.subAssemblyName), c.subAssembly) << c.name;
            EXPECT_EQ(record.end, c.end) << c.name;
        }
        if (c.position) {
            ASSERT_TRUE(record.transform) << c.name;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(record.transform->m[3][k], (*c.position)[k]) << c.name << " " << k;
        }
        if (*c.logged) {
            EXPECT_NE(logText(log).find(c.logged), std::string::npos) << c.name << "\n" << logText(log);
        } else {
            EXPECT_EQ(logText(log), "") << c.name;
        }
    }
}

TEST(AssemblyIndexLine, ListsUnitsLayersAndTheEndOfInput)
{
    qvxtest::LogCapture log;
    std::istringstream in("# units\n0.001\nType = 0\nColor = { 1. ,\n 0.5\n , 0.25 }\nLayer = L1\nLayer =   \n"
                          "Layer = L2\nMatrix = {0,1,0,-1,0,0,0,0,1}\nPosition={200.,0.,-3.5E+01}\nEnd = 1\n\n");
    SpTasmLINE line(&in, nullptr);
    double units = 0;
    ASSERT_GT(line.readReal(units), 0);
    EXPECT_DOUBLE_EQ(units, 0.001);
    AsmRecord record;
    ASSERT_TRUE(line.readRecord(record)) << logText(log);
    ASSERT_NE(record.color, nullptr);
    EXPECT_FLOAT_EQ(record.color->red, 1.0f);
    EXPECT_FLOAT_EQ(record.color->green, 0.5f);
    EXPECT_FLOAT_EQ(record.color->blue, 0.25f);
    // "Layer = " with blanks only takes the next line as its value: the third line's text.
    ASSERT_EQ(record.layerNames.size(), 2u);
    EXPECT_EQ(utf8(record.layerNames[0]), "L1");
    EXPECT_EQ(utf8(record.layerNames[1]), "Layer = L2");
    ASSERT_TRUE(record.transform);
    const double expected[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {200, 0, -35}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(record.transform->m[r][k], expected[r][k]) << r << k;
    AsmRecord after;
    EXPECT_FALSE(line.readRecord(after));
    EXPECT_TRUE(line.atEnd);

    std::istringstream open("Color = 1, 2, 3\n");
    SpTasmLINE missing(&open, nullptr);
    AsmRecord none;
    EXPECT_FALSE(missing.readRecord(none));
    EXPECT_NE(logText(log).find("Missing {"), std::string::npos) << logText(log);
}

TEST(AssemblyIndexLine, WrittenLinesReadBackAndUnsafeNamesAreReplaced)
{
    qvxtest::LogCapture log;
    std::ostringstream out;
    SpTasmLINE writer(nullptr, &out);
    SpTcolor red(1.0f, 0.0f, 0.0f);
    SpTviewMATRIX placed = SpTviewMATRIX::makeTranslation(200.0, 0.0, 0.125);
    placed.m[0][0] = 0.0, placed.m[0][1] = 1.0, placed.m[1][0] = -1.0, placed.m[1][1] = 0.0;
    writer.writeType(1);
    writer.writeInstanceName(u"two\r\nlines");
    writer.writeSubAssemblyName(u"screw.step");
    writer.writeColor(red);
    writer.writeTransform(placed);
    writer.writeEnd(false);
    writer.flushLine();
    writer.writeType(2);
    writer.writeInstanceName(u"");
    writer.writeSubAssemblyName(u"  ");
    writer.writeTransform(SpTviewMATRIX());
    writer.writeEnd(true);
    const std::string text = out.str();
    EXPECT_NE(text.find("Color = {1.,0.,0.}\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Matrix = {0.,1.,0.,-1.,0.,0.,0.,0.,1.}\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Position = {200.,0.,0.125}\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Matrix", text.find("Type = 2")), std::string::npos) << "an identity writes no matrix";

    std::istringstream in(text);
    SpTasmLINE reader(&in, nullptr);
    AsmRecord first, second;
    ASSERT_TRUE(reader.readRecord(first)) << logText(log);
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(utf8(first.instanceName), "two  lines");
    EXPECT_EQ(utf8(first.subAssemblyName), "screw.step");
    ASSERT_NE(first.color, nullptr);
    EXPECT_FLOAT_EQ(first.color->red, 1.0f);
    ASSERT_TRUE(first.transform);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(first.transform->m[r][k], placed.m[r][k]) << r << k;
    EXPECT_FALSE(first.end);
    ASSERT_TRUE(reader.readRecord(second)) << logText(log);
    EXPECT_EQ(second.type, 2);
    EXPECT_EQ(utf8(second.instanceName), "unnamed");
    EXPECT_EQ(utf8(second.subAssemblyName), "unnamed");
    EXPECT_FALSE(second.transform);
    EXPECT_TRUE(second.end);
    EXPECT_EQ(logText(log), "");
}

// Numbers of a list as the compiler converts the same text: the correctly rounded double.
TEST(AssemblyIndexLine, ListNumbersAreTheCorrectlyRoundedValuesOfTheirText)
{
    struct Case {
        const char* text;
        double expected[3];
    };
    const Case cases[] = {
        {"{0.1,0.2,0.3}", {0.1, 0.2, 0.3}},
        {"{-0.,.5,5.}", {-0.0, .5, 5.}},
        {"{123456789012345,1.00000000000001,-99999.999999}", {123456789012345., 1.00000000000001, -99999.999999}},
        // Sixteen digits and more, exponents and signs: beyond the plain forms.
        {"{1234567890123456789,0.000000000000000001,-1.0000000000000001}",
         {1234567890123456789., 0.000000000000000001, -1.0000000000000001}},
        {"{+7,1e2,-2.5E-3}", {7., 1e2, -2.5E-3}},
        {"{ 3.14159265358979 , 2.718281828459045 ,1e-320}", {3.14159265358979, 2.718281828459045, 1e-320}},
    };
    for (const Case& c : cases) {
        qvxtest::LogCapture log;
        std::istringstream in(std::string("Position = ") + c.text + "\n");
        SpTasmLINE line(&in, nullptr);
        ASSERT_EQ(line.readKey(), SpTasmLINE::keyPosition) << c.text;
        double got[3] = {};
        ASSERT_TRUE(line.readNumberList(got, 3)) << c.text << "\n" << logText(log);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got[k], c.expected[k]) << c.text << " " << k;
            EXPECT_EQ(std::signbit(got[k]), std::signbit(c.expected[k])) << c.text << " " << k;
        }
    }
}

// Records of many members, whose lines fall across every place where reading takes in more of the
// file: names, UTF-8 text, CR LF and a 2,047-byte line all come back as written.
TEST(AssemblyIndexLine, ManyRecordsReadBackAcrossTheInput)
{
    const std::string longName(2047 - std::string("InstanceName = ").size(), 'w');
    std::string text = "0.001\n";
    const int members = 3000;
    auto nameOf = [&](int k) {
        return k % 500 == 250 ? longName : k % 3 == 0 ? "W\xc3\xa4lzlager" + std::to_string(k) : "m" + std::to_string(k);
    };
    for (int k = 0; k < members; ++k) {
        // A CR would make the longest line one byte too long.
        const std::string end = k % 7 == 0 && k % 500 != 250 ? "\r\n" : "\n";
        const std::string name = nameOf(k);
        text += "# member " + std::to_string(k) + end + "Type = 1" + end + "InstanceName = " + name + end +
                "SubAssemblyName = part" + std::to_string(k % 11) + ".step" + end + "Position = {" + std::to_string(k) +
                ".5,-" + std::to_string(k) + ".,0.}" + end + "End = " + (k + 1 == members ? "1" : "0") + end + end;
    }
    IndexText index(text);
    ASSERT_TRUE(index.readsUnits());
    SpTasmLINE& line = index.line;
    AsmRecord record;
    for (int k = 0; k < members; ++k) {
        record.reset();
        ASSERT_TRUE(line.readRecord(record)) << k << "\n" << logText(index.log);
        EXPECT_EQ(utf8(record.instanceName), nameOf(k)) << k;
        EXPECT_EQ(utf8(record.subAssemblyName), "part" + std::to_string(k % 11) + ".step") << k;
        EXPECT_EQ(utf8(SpTwstr(std::u16string(record.nameParts.base))), "part" + std::to_string(k % 11)) << k;
        EXPECT_EQ(utf8(SpTwstr(std::u16string(record.nameParts.extension))), "step") << k;
        ASSERT_TRUE(record.transform) << k;
        EXPECT_EQ(record.transform->m[3][0], k + 0.5) << k;
        EXPECT_EQ(record.transform->m[3][1], -double(k)) << k;
        EXPECT_EQ(record.end, k + 1 == members) << k;
    }
    record.reset();
    EXPECT_FALSE(line.readRecord(record));
    EXPECT_TRUE(line.atEnd);
    EXPECT_EQ(logText(index.log), "");
}

// A comment line leaves the line and the place in it as they were, also when the comment is the
// line that crosses into the next block of input: what is left of the line before is still read
// (here a word without "=", a syntax error that shows that line).
TEST(AssemblyIndexLine, ACommentAcrossTheInputBlocksKeepsTheLineBefore)
{
    std::string text = "0.001\n";
    const std::string key = "Type = 1 tail\n";
    // Comment lines up to where the key line ends 5 bytes before the first 64 KiB block does.
    const size_t keyEnd = 65536 - 5;
    while (text.size() + key.size() < keyEnd) {
        const size_t room = keyEnd - key.size() - text.size();
        const size_t length = std::min<size_t>(room, 1000);
        text += length == 1 ? "\n" : "#" + std::string(length - 2, 'c') + "\n";
    }
    ASSERT_EQ(text.size() + key.size(), keyEnd);
    text += key + "# a comment across the block's end\nSubAssemblyName = p.stp\nEnd = 1\n";
    // A whole block more, which the refill writes over the first.
    while (text.size() < 2 * 65536) text += "#" + std::string(998, 'z') + "\n";
    IndexText index(text);
    ASSERT_TRUE(index.readsUnits());
    SpTasmLINE& line = index.line;
    AsmRecord record;
    EXPECT_FALSE(line.readRecord(record));
    EXPECT_EQ(record.type, 1);
    const std::string logged = logText(index.log);
    EXPECT_NE(logged.find("Syntax error"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Type = 1 tail"), std::string::npos) << logged;
}

} // namespace
