// The IGES line reader: tokens, line lengths, directory fields, reports and the resolution.
#include "iges/SpTigesENTITIES.h"
#include "iges/SpTigesLN.h"
#include "support/LogCapture.h"
#include "IgesFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using qvxtest::igesLine;

// Parameter lines of one record of DE 1, 64 columns of data each.
std::string pLines(const std::vector<std::string>& data)
{
    std::string out;
    int seq = 1;
    for (const std::string& d : data) {
        std::string l = d;
        // Padding to 64 columns puts the DE number in columns 65 to 72. A record line longer than
        // 64 would be cut, so test data must fit in one line.
        l.resize(64, ' ');
        out += igesLine(l + "       1", 'P', seq++) + "\n";
    }
    return out;
}

// The stream is declared ahead of the reader because members are built in that order and the
// reader takes the stream's address. The constructor leaves the first line loaded, so a test can
// read tokens at once.
struct Reader {
    explicit Reader(const std::string& text, char section = 'P') : in(text), r(&in, nullptr, nullptr)
    {
        // The section must be set before the first readLine, which judges a line by the section it
        // expects.
        r.expectedSection = section;
        r.readLine();
    }
    std::istringstream in;
    SpTigesLN r;
};

TEST(IgesRecordReader, RealTokens)
{
    const struct {
        const char* field;
        double value;
    } cases[] = {
        {"1.5D3", 1500.0}, {"1.5d-2", 0.015}, {"", 0.0}, {" -2.5E+1", -25.0}, {"7", 7.0}, {"abc", 0.0},
        {"5.E12", 5e12},  // exactly the limit passes
    };
    for (const auto& c : cases) {
        // The 9 behind each field shows that the real took its own comma along, even when the
        // field was empty or no number.
        Reader t(pLines({std::string(c.field) + ",9;"}));
        // Starting from -1 means that an expected 0.0 has to be written by the call.
        double v = -1;
        t.r.readReal(v);
        EXPECT_DOUBLE_EQ(v, c.value) << c.field;
        int32_t next = 0;
        t.r.readInt(next);
        EXPECT_EQ(next, 9) << c.field;
    }
}

TEST(IgesRecordReader, LargeRealsDropTheEntityExceptInConicArcs)
{
    // One curve class is built under each type number, so only the number of the current entity
    // decides whether a value just above 5e12 throws or is kept.
    for (const int type : {126, 104, 5104}) {
        Reader t(pLines({"5.0000001E12,1;"}));
        SpTigesAent* e = new SpTigesBSPLcrv(type, nullptr);
        t.r.currentEntity = e;
        double v = 0;
        if (type == 126) {
            EXPECT_THROW(t.r.readReal(v), SpTigesSKIPthrow);
        } else {
            t.r.readReal(v);
            EXPECT_DOUBLE_EQ(v, 5.0000001e12) << type;
        }
        delete e;
    }
}

TEST(IgesRecordReader, HollerithStrings)
{
    // The count rules over the delimiters: 5H takes the comma of "AB,CD" into the text. An ending
    // of 0 marks a string whose count does not lead to a delimiter; for "3HABCD,1;" the D is
    // passed over and the next field still reads 1.
    const struct {
        std::vector<std::string> lines;
        const char* text;
        char ended;
    } cases[] = {
        {{"5HAB,CD,1;"}, "AB,CD", ','},
        {{"0H,1;"}, "", ','},
        {{",1;"}, "", ','},
        {{"3HABC;1;"}, "ABC", ';'},
        // The string goes on at column 1 of the next line.
        {{std::string(55, ' ') + "10HABCDEF", "GHIJ,1;"}, "ABCDEFGHIJ", ','},
        {{"3HABCD,1;"}, "ABC", 0},
    };
    for (const auto& c : cases) {
        qvxtest::LogToString log;
        Reader t(pLines(c.lines));
        SpTstr s;
        EXPECT_EQ(t.r.readString(s), c.ended) << c.text;
        EXPECT_EQ(std::string(s.view()), c.text);
        int32_t next = 0;
        // After a semicolon the cursor still stands on it, whereas a comma has been passed, so the
        // test steps over the semicolon by hand.
        if (c.ended == ';') ++t.r.cursor;
        t.r.readInt(next);
        EXPECT_EQ(next, 1) << c.text;
        EXPECT_EQ(log.str().find("Incorrect char counts in Hollerith string") != std::string::npos, c.ended == 0) << c.text;
    }
}

TEST(IgesRecordReader, DelimitersOfTheGlobalSection)
{
    Reader t(igesLine("1H;;1H/;,", 'G', 1) + "\n", 'G');
    char c = 0;
    t.r.readDelimiterChar(c);
    EXPECT_EQ(c, ';');
    t.r.readDelimiterChar(c);
    EXPECT_EQ(c, '/');
    // Two empty fields each give 0, overwriting the '/' left in c, and the cursor ends on the
    // third field untouched.
    Reader empty(igesLine(",,3HABC", 'G', 1) + "\n", 'G');
    empty.r.readDelimiterChar(c);
    EXPECT_EQ(c, 0);
    empty.r.readDelimiterChar(c);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(std::string(empty.r.cursor, 5), "3HABC");
}

TEST(IgesRecordReader, DirectoryFields)
{
    const struct {
        const char* field;
        int32_t status, fixed;
    } cases[] = {
        {"12      ", 12000000, 12},
        {"      12", 12, 12},
        {"     1 0", 100, 1},
        {"00000101", 101, 101},
    };
    for (const auto& c : cases) {
        // The field is written twice, since each reader uses up its own eight columns. Blanks
        // after a digit count as zeros for readDirectoryField, so "     1 0" gives 100, while
        // readFixedInt stops at the blank and gives 1.
        Reader t(igesLine(std::string(c.field) + std::string(c.field), 'D', 1) + "\n", 'D');
        int32_t status = 0, fixed = 0;
        t.r.readDirectoryField(status);
        t.r.readFixedInt(fixed, 8);
        EXPECT_EQ(status, c.status) << c.field;
        EXPECT_EQ(fixed, c.fixed) << c.field;
    }
}

TEST(IgesRecordReader, LineLengths)
{
    qvxtest::LogToString log;
    // Blank lines and a five-character line are passed over; a 40-character D line is short.
    std::istringstream in("\n   \t \nABCDE\n" + std::string(40, 'x') + "\n" + igesLine("x", 'D', 1) + "\n");
    SpTigesLN r(&in, nullptr, nullptr);
    r.expectedSection = 'D';
    EXPECT_THROW(r.readLine(), SpTigesSKIPthrow);
    // The skipped lines still count: two blank ones and ABCDE come first, which makes the short
    // line number 4.
    EXPECT_NE(log.str().find("Short line @ line 4 :"), std::string::npos) << log.str();
    // After the throw the reader can go on; the next call takes the following line.
    r.readLine();
    EXPECT_EQ(r.currentSection(), 'D');
    // While parameter data is expected, 64 to 72 characters make a continuation line.
    std::istringstream p(std::string(66, '1') + "\n");
    SpTigesLN rp(&p, nullptr, nullptr);
    rp.expectedSection = 'P';
    EXPECT_NO_THROW(rp.readLine());
    EXPECT_THROW(rp.readLine(), SpTigesENDIOthrow);
    EXPECT_NE(log.str().find("File ends prematurely after line"), std::string::npos);
}

TEST(IgesRecordReader, ReportsStopAfterTwenty)
{
    qvxtest::LogToString log;
    Reader t(pLines({"1;"}));
    // Of 21 reports twenty are written and the last gives the closing message instead, while
    // errorCount goes on to 21.
    for (int i = 0; i < 21; ++i) t.r.reportLineError(msgIgesSyntaxError);
    const std::string text = log.str();
    size_t n = 0;
    for (size_t at = text.find("Syntax error"); at != std::string::npos; at = text.find("Syntax error", at + 1)) ++n;
    EXPECT_EQ(n, 20u);
    EXPECT_EQ(t.r.errorCount, 21);
    EXPECT_NE(text.find("Syntax error @ line 1 :1;"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 17), "Too many errors.\n");
}

TEST(IgesRecordReader, PointersAndPositions)
{
    qvxtest::LogToString log;
    Reader t(pLines({"0,0,7;"}));
    EXPECT_EQ(t.r.readPointer(true), nullptr);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(t.r.readPointer(false), nullptr);
    // Both zeros and their commas are used up by now, four characters, hence position 4.
    EXPECT_NE(log.str().find("[Warning]:Invalid pointer\n          paring @ line 1, position 4 :"), std::string::npos) << log.str();
}

TEST(IgesRecordReader, TokenWithoutDelimiterIsCutShort)
{
    qvxtest::LogToString log;
    // 60 lines of 64 sevens give 3840 digits with no delimiter, which must end in a throw and not
    // in an ever longer token.
    std::vector<std::string> lines(60, std::string(64, '7'));
    Reader t(pLines(lines));
    int32_t v = 0;
    EXPECT_THROW(t.r.readInt(v), SpTigesSKIPthrow);
    EXPECT_NE(log.str().find("Line too long"), std::string::npos);
}

TEST(IgesRecordReader, LargestDigitCount)
{
    Reader t(pLines({"0.5,1.25,100.,;"}));
    double v = 0;
    // The fourth read meets an empty field, which must not lower the maximum.
    for (int i = 0; i < 4; ++i) t.r.readReal(v);
    // "1.25" and "100." both have three significant digits.
    EXPECT_EQ(t.r.largestDigitCount, 3);
}

} // namespace
