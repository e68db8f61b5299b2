// VDA-FS records: the 80-column rule, comment records, blank lines, D exponents, the column-72
// cut, the header block and numbered output records.
#include "formats/vda/SpTvdaLN.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// One 80-column record: the text padded to column 72, then the sequence number.
std::string rec(const std::string& text, int sequence = 1)
{
    std::string line = text;
    line.resize(72, ' ');
    char number[16];
    std::snprintf(number, sizeof number, "%8d", sequence);
    return line + number + "\n";
}

TEST(VdaLine, RecordsMustFillEightyColumnsUnlessTheyAreComments)
{
    const struct {
        std::string physical;
        bool shortRecord;
    } cases[] = {
        {std::string(79, 'X') + "\n", true},
        {"$$ comment\n" + rec("P1 = POINT / 1, 2, 3"), false}, // the comment record is skipped
        {std::string(80, 'X') + "\n", false},
        {std::string(100, 'X') + "\n", false}, // 80 now, the short 20 on the next read
    };
    for (const auto& c : cases) {
        qvxtest::LogToString log;
        std::istringstream in(c.physical);
        SpTvdaLN line(&in);
        if (c.shortRecord) {
            EXPECT_THROW(line.readLine(), SpTvdaSHORTlineTHROW);
            EXPECT_NE(log.str().find("[Error]:Short line @ line 1 :"), std::string::npos) << log.str();
            continue;
        }
        line.readLine();
        SpTstr word;
        line.readToken(word);
        EXPECT_FALSE(word.isEmpty());
    }
    std::istringstream hundred(std::string(100, 'X') + "\n");
    SpTvdaLN line(&hundred);
    qvxtest::LogToString log;
    line.readLine();
    EXPECT_EQ(std::string(line.text).size(), 72u);
    EXPECT_THROW(line.readLine(), SpTvdaSHORTlineTHROW);
}

TEST(VdaLine, RealsTakeDExponentsAndStopAtColumnSeventyTwo)
{
    const struct {
        const char* text;
        double value;
        char next; // the character the cursor is on afterwards
    } cases[] = {{"2.5D-3,7", 0.0025, ','}, {"2.5E-3 7", 0.0025, '7'}, {"2.5d-3", 2.5, '-'}, {"-1.5D+03/", -1500.0, 0}};
    for (const auto& c : cases) {
        std::istringstream in(rec(c.text) + rec("X"));
        SpTvdaLN line(&in);
        line.readLine();
        double v = -1;
        EXPECT_GT(line.readReal(v), 0);
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        if (c.next) EXPECT_EQ(*line.cursor, c.next) << c.text;
    }
    // A number ending in column 72 ends there: the sequence number is not part of it, and the
    // next value comes from the next record.
    std::istringstream in(rec(std::string(67, ' ') + "12345", 98765) + rec("6"));
    SpTvdaLN line(&in);
    line.readLine();
    EXPECT_EQ(line.sequenceNumber(), 98765);
    double a = 0, b = 0;
    line.readReal(a);
    line.skipSeparator();
    line.readReal(b);
    EXPECT_DOUBLE_EQ(a, 12345);
    EXPECT_DOUBLE_EQ(b, 6);
}

TEST(VdaLine, BlankLinesAreSkippedButCountedAndTheHeaderIsPassedOver)
{
    qvxtest::LogToString log;
    std::istringstream in("VDAFS = HEADER / 2" + std::string(54, ' ') + "       1\n" + rec("line one", 2) +
                          rec("line two", 3) + "\n   \n" + rec("P1 = POINT / 1, 2, 3", 4) +
                          rec(std::string(79, 'Q'), 5).substr(0, 60) + "\n");
    SpTvdaLN line(&in);
    SpTstr name;
    line.readToken(name);
    EXPECT_EQ(std::string(name.text()), "VDAFS");
    ASSERT_TRUE(line.skipHeader());
    line.readToken(name);
    EXPECT_EQ(std::string(name.text()), "P1") << "the first statement follows the two header records";
    EXPECT_EQ(line.sequenceNumber(), 4);
    EXPECT_THROW(line.readLine(), SpTvdaSHORTlineTHROW);
    // Records 1 to 3, two blank lines, the statement, then the short record: line 7.
    EXPECT_NE(log.str().find("Short line @ line 7 :"), std::string::npos) << log.str();
    // Without "/ count" on its own record the header is not taken: a slash further on belongs to a
    // statement, whose first number is no count.
    for (const std::string header : {"X = HEADER / -1", "X = HEADER / ", "X = POINT / 1,2,3", "X = HEADER",
                                     "X = HEADER 2"}) {
        std::istringstream bad(rec(header) + rec("P1 = POINT / 1,2,3", 2) + rec("P2 = POINT / 4,5,6", 3));
        SpTvdaLN l(&bad);
        SpTstr word;
        l.readToken(word);
        EXPECT_FALSE(l.skipHeader()) << header;
    }
}

TEST(VdaLine, TheInputEndingInsideAStatementFailsTheFile)
{
    qvxtest::LogToString log;
    std::istringstream in(rec("P1 = POINT / 1,"));
    SpTvdaLN line(&in);
    line.readLine();
    line.skipPastChar('/');
    double v = 0;
    line.readReal(v);
    EXPECT_THROW(
        {
            line.skipSeparator();
            line.readReal(v);
        },
        SpTvdaIOthrow);
    EXPECT_NE(log.str().find("File ends prematurely after line"), std::string::npos);
}

TEST(VdaLine, RecordsAreWrittenPaddedAndNumbered)
{
    std::ostringstream out;
    SpTvdaLN line(nullptr, &out);
    line.writeText("ABC");
    line.flushLine();
    line.writeReal(2.5);
    line.writeSeparator();
    line.flushLine();
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, 81), "ABC" + std::string(69, ' ') + "       1\n");
    EXPECT_EQ(text.substr(81, 4), "2.5,");
    EXPECT_EQ(text.substr(81 + 72, 9), "       2\n");
    EXPECT_EQ(line.remainingWidth(), 72);
}

} // namespace
