// The IGES file writer: the bytes of parameter, directory-entry and Terminate lines against
// hand-laid lines, failures of the output, and files read back by our reader and Open CASCADE.
#include "geometry/SpTgeomBSPLcrv.h"
#include "iges/SpTigesCURVES.h"
#include "iges/SpTigesFILEctx.h"
#include "iges/SpTigesSTRUCTURE.h"
#include "iges/SpTigesWRITER.h"
#include "platform/os/SafeFileWrite.h"
#include "support/LogCapture.h"
#include "IgesFixtures.h"
#include "OcctRead.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>

namespace fs = std::filesystem;

namespace {

using qvxtest::igesLine;

// Splits written output into its 80-column lines, checking each ends in CR LF.
std::vector<std::string> linesOf(const std::string& bytes)
{
    // A written line takes 82 bytes: 80 columns plus CR LF. A length that is no multiple of 82 is
    // reported, yet the loop goes on and drops the incomplete tail, so callers must still check
    // the count.
    std::vector<std::string> out;
    EXPECT_EQ(bytes.size() % 82, 0u);
    for (size_t at = 0; at + 82 <= bytes.size(); at += 82) {
        EXPECT_EQ(bytes.substr(at + 80, 2), "\r\n") << "line " << out.size() + 1;
        out.push_back(bytes.substr(at, 80));
    }
    return out;
}

// The first three numbers are the start point, the last three the end point. Constructing the
// entity with the context is enough to enter it there, so the order of calls sets the order of the
// directory entries.
SpTigesLINE* addLine(SpTigesFILEctx& ctx, std::array<double, 6> xyz)
{
    auto* line = new SpTigesLINE(110, &ctx);
    std::copy(xyz.begin(), xyz.begin() + 3, line->p1);
    std::copy(xyz.begin() + 3, xyz.end(), line->p2);
    return line;
}

std::string writeToString(SpTigesFILEctx& ctx, int32_t& result)
{
    // The stream must be seekable because the writer goes back to the D section, and binary so
    // that CR LF passes through unchanged.
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    qvxtest::LogToString log;
    result = ctx.writeFile(out);
    return out.str();
}

// One P line of the record of DE 1 holding data.
std::string pLine(const std::string& data, int sequence, int de = 1)
{
    // A blank and a seven-wide DE number fill columns 65 to 72. With the data padded to 64
    // columns, that makes the 72 that come before the section letter and sequence number.
    char tail[16];
    std::snprintf(tail, sizeof tail, " %7d", de);
    std::string d = data;
    d.resize(64, ' ');
    return igesLine(d + tail, 'P', sequence);
}

TEST(IgesFileWriter, SectionsOfOneLineEntity)
{
    SpTigesFILEctx ctx;
    ctx.startText.appendToList(SpTstr("One line"));
    ctx.global.fileName = SpTwstr(u"one.igs");
    ctx.global.fileDate = SpTstr("20260101.120000");
    addLine(ctx, {0, 0, 0, 1, 2.5, -3});
    int32_t result = 0;
    const std::vector<std::string> lines = linesOf(writeToString(ctx, result));
    ASSERT_EQ(result, 1);
    // One S line, two G lines, two D lines for the single entity, one P line and one T line.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], igesLine("One line", 'S', 1));
    EXPECT_EQ(lines[1].substr(0, 8), "1H,,1H;,");
    EXPECT_EQ(lines[1].substr(72), "G      1");
    EXPECT_EQ(lines[2].substr(72), "G      2");
    // Version flag 10, drafting standard 3 would come from the export set-up; here the record's
    // defaults 10 and 1, then the empty last field before the record delimiter.
    EXPECT_NE(lines[2].find(",10,1,;"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], igesLine("     110       1       0       1       0       0       0       000000000", 'D', 1));
    EXPECT_EQ(lines[4], igesLine("     110       0       0       1       0                               0", 'D', 2));
    EXPECT_EQ(lines[5], pLine("110,0.,0.,0.,1.,2.5,-3.;", 1));
    // The Terminate line repeats the last sequence number of each section, here 1, 2, 2 and 1, so
    // it must agree with the line count above.
    EXPECT_EQ(lines[6], igesLine("S      1G      2D      2P      1", 'T', 1));
}

TEST(IgesFileWriter, RealTexts)
{
    // Each text keeps a decimal point, even for whole numbers, and has at most 15 significant
    // digits: 1/3 ends after fifteen threes. Exponents have a sign and at least two digits.
    const std::pair<double, const char*> cases[] = {
        {3.0, "3."},          {0.1, "0.1"},           {1.0e20, "1.E+20"}, {0.0, "0."},
        {1e-5, "1.E-05"},     {-2.5, "-2.5"},         {0.5, "0.5"},       {123456789012345.0, "123456789012345."},
        {1.0 / 3.0, "0.333333333333333"}, {-1.25e-300, "-1.25E-300"},
    };
    for (const auto& [value, text] : cases) {
        std::ostringstream out;
        SpTigesLN w(nullptr, &out, nullptr);
        w.beginSection('P', 64);
        w.writeReal(value);
        // Nothing has been flushed yet, so the text is taken from the line buffer up to the
        // cursor. The comma is the delimiter that writeReal adds after the number.
        EXPECT_EQ(std::string(w.line, size_t(w.cursor - w.line)), std::string(text) + ",") << value;
    }
}

TEST(IgesFileWriter, StringsAndItemsWrapAtTheDataWidth)
{
    std::ostringstream out;
    SpTigesLN w(nullptr, &out, nullptr);
    w.beginSection('P', 64);
    w.dePointer = 7;
    // With 49 columns used, 15 remain of the 64. The prefix 70H takes 3 and the first 12
    // characters take the rest, which leaves 58 for the second line.
    w.cursor = w.line + 49;  // column 50
    const std::string text(70, 'x');
    w.writeString(text.data(), int32_t(text.size()));
    w.writeString(nullptr, 0);
    // The long string and the empty one each leave a comma; ending the record turns the last one
    // into a semicolon, hence the ",;" expected below.
    w.endRecord();
    w.flushLine();
    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], pLine(std::string(49, ' ') + "70H" + std::string(12, 'x'), 1, 7));
    EXPECT_EQ(lines[1], pLine(std::string(58, 'x') + ",;", 2, 7));

    // An integer and its delimiter that do not fit start the next line.
    std::ostringstream out2;
    SpTigesLN g(nullptr, &out2, nullptr);
    g.beginSection('G', 72);
    // Only 4 of the 72 columns are left, while "12345," needs 6. Unlike a string, a number is not
    // split, so the first line goes out blank.
    g.cursor = g.line + 68;
    g.writeInt(12345);
    g.flushLine();
    lines = linesOf(out2.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], igesLine("", 'G', 1));
    EXPECT_EQ(lines[1], igesLine("12345,", 'G', 2));
}

TEST(IgesFileWriter, DirectoryFieldsAndBackPointers)
{
    SpTigesFILEctx ctx;
    SpTigesLINE* line = addLine(ctx, {0, 0, 0, 1, 1, 1});
    auto* color = new SpTigesCOLORdefinition(314, &ctx);
    auto* name1 = new SpTigesPROPERTY(406, &ctx);
    auto* name2 = new SpTigesPROPERTY(406, &ctx);
    // The entities take DE numbers 1, 3, 5 and 7 in order of creation, two directory lines each.
    // The colour is therefore DE 3, and the directory entry refers to it as the negated pointer
    // -3.
    line->setColorDefinition(color);
    line->setLabel("AB");
    line->makePhysicallyDependent();
    line->level = 12;
    line->formNumber = 0;
    line->properties.appendToList(name1);
    line->properties.appendToList(name2);
    int32_t result = 0;
    const std::vector<std::string> lines = linesOf(writeToString(ctx, result));
    ASSERT_EQ(result, 1);
    std::map<char, std::vector<std::string>> sections;
    // Index 72 is column 73, which holds the section letter.
    for (const std::string& l : lines) sections[l[72]].push_back(l);
    const std::vector<std::string>& d = sections['D'];
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[0], igesLine("     110       1       0       1      12       0       0       000010000", 'D', 1));
    EXPECT_EQ(d[1], igesLine("     110       0      -3       1       0                      AB       0", 'D', 2));
    EXPECT_EQ(d[2].substr(0, 16), "     314       2");
    // After the coordinates come a count of 0, then the count 2 and the DE numbers 5 and 7 of the
    // two properties.
    EXPECT_EQ(sections['P'].at(0), pLine("110,0.,0.,0.,1.,1.,1.,0,2,5,7;", 1));
    EXPECT_EQ(sections['T'].at(0).substr(0, 32), "S      1G      1D      8P      4");
}

// A stream buffer that takes bytes but cannot seek, or refuses them once past a limit.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(size_t limit) : limit(limit) {}
    std::string bytes;

protected:
    // No put area is ever set, so every character arrives here and the limit is exact to the byte.
    // Seeking fails because the base class's default seek functions report failure.
    int overflow(int ch) override
    {
        if (bytes.size() >= limit) return traits_type::eof();
        bytes.push_back(char(ch));
        return ch;
    }

private:
    size_t limit;
};

TEST(IgesFileWriter, OutputFailuresGiveResult16)
{
    // Past nothing (the Start line), in the Global section, or at the seek back to the D section.
    for (size_t limit : {size_t(0), size_t(100), size_t(1 << 20)}) {
        // The S line takes 82 bytes, so a limit of 100 fails 18 bytes into the first G line. The
        // largest limit takes all the bytes and leaves the seek as the only failure.
        SpTigesFILEctx ctx;
        addLine(ctx, {0, 0, 0, 1, 1, 1});
        LimitedBuffer buffer(limit);
        std::ostream out(&buffer);
        qvxtest::LogToString log;
        EXPECT_EQ(ctx.writeFile(out), 16) << limit;
        EXPECT_TRUE(ctx.failed);
        EXPECT_EQ(ctx.writer, nullptr);
    }
}

TEST(IgesFileWriter, SequenceNumbersStopAtSevenDigits)
{
    std::ostringstream out;
    SpTigesLN w(nullptr, &out, nullptr);
    w.beginSection('P', 64);
    // This is the largest number that fits the seven sequence columns, and the next flushed line
    // carries it.
    w.sequenceNumber = 9999999;
    w.writeInt(1);
    w.flushLine();
    EXPECT_EQ(linesOf(out.str()).back().substr(72), "P9999999");
    w.writeInt(2);
    EXPECT_THROW(w.flushLine(), SpTigesLIMITthrow);
    // The length is still that of one line, so the throw came before any byte of the second was
    // output.
    EXPECT_EQ(out.str().size(), 82u);
}

fs::path scratchFolder()
{
    // The process id keeps test processes running at the same time from removing each other's
    // files.
    const fs::path folder = fs::temp_directory_path() / ("qvx-iges-writer-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

// Three lines of a box's edges, written through the safe writer as the export would.
bool writeSample(const fs::path& path, std::string& bytes)
{
    SpTigesFILEctx ctx;
    ctx.global.initForWriting(path.u16string().c_str(), nullptr);
    ctx.startText.appendToList(SpTstr("Sample"));
    ctx.global.unitFlag = 2;
    ctx.global.unitName = SpTstr("MM");
    addLine(ctx, {0, 0, 0, 10, 0, 0});
    addLine(ctx, {10, 0, 0, 10, 20, 0});
    addLine(ctx, {10, 20, 0, 10, 20, -30.125});
    qvxos::SafeFileWriter file(path.string());
    if (!file.open()) return false;
    qvxtest::LogToString log;
    // The commit is reached only when writeFile returns 1, so a failed write is never committed.
    // The bytes are then read from the final path, not from the stream.
    if (ctx.writeFile(file.stream()) != 1 || !file.commit()) return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

TEST(IgesFileWriter, WrittenFileReadsBackAndRepeats)
{
    const fs::path folder = scratchFolder();
    // A fixed time keeps the file's date the same in both runs, without which the byte comparison
    // could fail. Both runs also use the same path, since it is passed to the global record.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::string first, second;
    ASSERT_TRUE(writeSample(folder / "a.igs", first));
    ASSERT_TRUE(writeSample(folder / "a.igs", second));
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(first, second);
    EXPECT_EQ(linesOf(first).size() * 82, first.size());

    std::ifstream in(folder / "a.igs", std::ios::binary);
    qvxtest::LogToString log;
    SpTigesFILEctx read(in, u"a.igs", 16);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.global.versionFlag, 10);
    EXPECT_EQ(read.global.draftingStandard, 3);
    EXPECT_TRUE(read.global.isOwnFile());
    ASSERT_EQ(read.entityCount(), 3);
    const double want[3][6] = {{0, 0, 0, 10, 0, 0}, {10, 0, 0, 10, 20, 0}, {10, 20, 0, 10, 20, -30.125}};
    for (int i = 0; i < 3; ++i) {
        // The first entity is at index 1, and its DE number is 2 * 0 + 1 = 1; the next two have 3
        // and 5.
        auto* line = dynamic_cast<SpTigesLINE*>(read.entities[size_t(i) + 1]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->deNumber, 2 * i + 1);
        for (int c = 0; c < 3; ++c) {
            // Exact comparison works because the coordinates, -30.125 included, are exact in
            // binary and short in decimal.
            EXPECT_EQ(line->p1[c], want[i][c]);
            EXPECT_EQ(line->p2[c], want[i][3 + c]);
        }
    }
    EXPECT_EQ(read.entityErrorCount, 0) << log.str();
    fs::remove_all(folder);
}

TEST(IgesFileWriter, OpenCascadeReadsTheFile)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const fs::path folder = scratchFolder();
    std::string bytes;
    ASSERT_TRUE(writeSample(folder / "b.igs", bytes));
    const qvxtest::OcctFIGURES figures = qvxtest::readWithOcct(folder / "b.igs");
    // The figures are already in memory, so the folder can go before the checks.
    fs::remove_all(folder);
    const int edges = figures.edges;
    const std::vector<double>& box = figures.box;
    EXPECT_EQ(edges, 3);
    ASSERT_EQ(box.size(), 6u);
    // DRAW widens the box by its tolerance.
    const double want[6] = {0, 0, -30.125, 10, 20, 0};
    // The box lists the three minima, then the three maxima; the lowest z, -30.125, comes from the
    // end of the third line.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(box[size_t(i)], want[i], 1e-3) << i;
}

} // namespace

namespace {

TEST(IgesFileWriter, BsplineCurveRecordReadsBack)
{
    SpTigesFILEctx ctx;
    auto* entity = new SpTigesBSPLcrv(126, &ctx);
    // Degree 1 through (0,0,1) (2,0,1) (2,4,1), rational with weights 1, 2, 1 (stored weighted).
    auto* curve = new SpTgeomBSPLcrv(2, 1, 0, 0);
    // Last point index 2 and degree 1 need 2 + 1 + 2 = 5 knots.
    const double knots[5] = {0, 0, 0.5, 1, 1};
    std::copy(knots, knots + 5, curve->knotVector.knots);
    // Each point is stored as x, y, z times its weight, then the weight: (2, 0, 1) with weight 2
    // becomes 4, 0, 2, 2.
    const double net[12] = {0, 0, 1, 1, 4, 0, 2, 2, 2, 4, 1, 1};
    std::copy(net, net + 12, curve->points);
    entity->setCurve(curve);
    int32_t result = 0;
    const std::string bytes = writeToString(ctx, result);
    ASSERT_EQ(result, 1);
    const std::vector<std::string> lines = linesOf(bytes);
    // Joining the 64 data columns without blanks undoes the line wrapping, so the check does not
    // depend on where lines break.
    std::string record;
    for (const std::string& l : lines)
        if (l[72] == 'P')
            for (char c : l.substr(0, 64))
                if (c != ' ') record += c;
    // The file holds weights and plain points separately, so the stored 4, 0, 2, 2 is written as
    // weight 2 and point 2, 0, 1.
    EXPECT_EQ(record.substr(0, record.find(';') + 1),
              "126,2,1,0,0,0,0,0.,0.,0.5,1.,1.,1.,2.,1.,0.,0.,1.,2.,0.,1.,2.,4.,1.,0.,1.,0.,0.,0.;");
    std::istringstream in(bytes);
    qvxtest::LogToString log;
    SpTigesFILEctx read(in, u"c.igs", 4);
    auto* back = dynamic_cast<SpTigesBSPLcrv*>(read.entities.at(1));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->curve, nullptr) << log.str();
    EXPECT_EQ(back->curve->knotVector.n, 2);
    // The reader has to multiply the weights back in to give the stored form again.
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(back->curve->points[i], net[i]) << i;
}

} // namespace
