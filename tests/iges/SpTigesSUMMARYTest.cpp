// The entity processing summary of a read file, in the message log and in "iges.log".
#include "iges/SpTigesFILEctx.h"
#include "support/LogCapture.h"
#include "IgesFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The constructor reads the file and fills the counts, so the summary can be written at once. The
// log of the reading is caught apart and cannot mix with the returned text, and the heading shows
// the path given to write, not the name given to the context.
std::string summaryOf(const qvxtest::IgesFile& f)
{
    std::istringstream in(f.text());
    qvxtest::LogToString quiet;
    SpTigesFILEctx ctx(in, u"a.igs", 512);
    std::ostringstream out;
    SpTmsgLOG log(&out);
    ctx.summary.write(log, u"/parts/a.igs");
    return out.str();
}

// The expected texts are compared character by character, so the column widths in these strings
// are part of the check.
const std::string kRule(78, '-');
const std::string kHeading = "Entity Type                   Total in File      Top-Level      Converted Top-Level\n";
const std::string kTotalsHeading = "Entity Type                   Total in File      Top-Level      Total Converted\n";

TEST(IgesSummary, LinesAndArcsGiveTwoRows)
{
    qvxtest::IgesFile f;
    for (int i = 0; i < 3; ++i) f.entity(110, "110,0.,0.,0.,1.,1.,1.;");
    for (int i = 0; i < 2; ++i) f.entity(100, "100,0.,0.,0.,1.,0.,1.,0.;");
    f.entity(124, "124,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;");  // no row of its own
    // Arcs come before lines although the lines were added first, so the rows do not follow the
    // file. The last two columns stay 0 after reading alone.
    const std::string expected = "\nFile: /parts/a.igs Entity Processing Summary:\n" + kRule + "\n" + kHeading +
                                 "CircularArc                          2                0                0\n"
                                 "Line                                 3                0                0\n" +
                                 kRule + "\n" + kTotalsHeading + "\n";
    EXPECT_EQ(summaryOf(f), expected);
}

TEST(IgesSummary, TrimmedSurfacesGoToTheSecondTable)
{
    qvxtest::IgesFile f;
    f.entity(144, "144,0,0,0,0;");
    f.entity(143, "143,0,0,0;");
    f.entity(128, "128,0;");
    const std::string text = summaryOf(f);
    const size_t second = text.find(kTotalsHeading);
    ASSERT_NE(second, std::string::npos);
    // Comparing all the text behind the second heading also shows that the 128 surface has no row
    // there.
    EXPECT_EQ(text.substr(second + kTotalsHeading.size()),
              "BoundedSurface                       1                0                0\n"
              "TrimmedParametricSurface             1                0                0\n\n");
    EXPECT_NE(text.find("RationalBSplineSurface               1"), std::string::npos);
}

TEST(IgesSummary, LogFileBesideTheInput)
{
    const auto dir = std::filesystem::temp_directory_path() / "qvx_iges_summary";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the old log is complete on disk
    // before the summary is written over it.
    std::ofstream(dir / "iges.log") << "an earlier log";
    SpTigesSUMMARY summary;
    summary.init();
    // The count is set through the row pointer, which stands in for reading a file with four
    // points.
    summary.rowOf(116)->totalInFile = 4;
    const std::u16string input = utf8ToUtf16((dir / "part.igs").string());
    qvxtest::LogToString log;
    // Only the folder of the path matters for the output; part.igs itself does not exist.
    EXPECT_TRUE(summary.writeLogFile(input.c_str()));
    std::ifstream in(dir / "iges.log");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("File: " + (dir / "part.igs").string() + " Entity Processing Summary:"), std::string::npos);
    EXPECT_NE(text.find("Point                                4"), std::string::npos);
    EXPECT_NE(log.str().find("[Info]:Done writing file " + (dir / "iges.log").string()), std::string::npos);
    // One entry in the folder means that iges.log was reused and no other file was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    EXPECT_FALSE(summary.writeLogFile(u"/nonexistent-folder/part.igs"));
    EXPECT_NE(log.str().find("Fail to open file /nonexistent-folder/iges.log for output."), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace
