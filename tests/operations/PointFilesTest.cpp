// Point files: the reader over lines worked by hand (names, separators, the homogeneous form,
// comments, blank and CR LF lines, refused and stopping lines), the report's name beside its
// input, and Read XYZ File and the closest-point run through the test drive on a model with
// nothing to be near, where every report entry is the not-found one.
#include "display/pick/WindowPorts.h"
#include "modeldb/SpTdbPOINT.h"
#include "operations/create/PointFiles.h"
#include "support/LogCapture.h"
#include "tests/operations/DriveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks point file handling first at the reader, then through whole commands. The reader tests
// feed string streams straight to readPointFile and compare names, coordinates and log lines, and
// closestPointReportPath is tested on bare path strings. The fixture tests write real files into a
// scratch folder, hand drive a dialog answer followed by a command number, then examine the
// model's points, the log and the report on disk. Named carries a point in both halves: as the
// expected row of a table and as an entity read back from the model.
struct Named {
    std::string name;
    double x, y, z;
};

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, just as an empty file does, so the text alone does not show that the file exists.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::ptrdiff_t occurrences(const std::string& text, const std::string& word)
{
    std::ptrdiff_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST(PointFileReader, LinesGiveThePointsWorkedByHand)
{
    // In the homogeneous rows, 2 4 6 2 is divided by its fourth number to give 1 2 3, while 2 4 2
    // has only three, so the third divides and z is 0. Each string in logged has to appear
    // somewhere in the log; an empty list leaves the messages unchecked except for syntax errors.
    struct Case {
        const char* what;
        const char* text;
        std::vector<Named> points;
        std::vector<std::string> logged;
    } cases[] = {
        {"a name, parentheses and commas, two numbers", "P1 1 2 3\n(4, 5, 6)\n7 8\n",
         {{"P1", 1, 2, 3}, {"", 4, 5, 6}, {"", 7, 8, 0}}, {"Read 3 points."}},
        {"homogeneous: with w, and without it dividing by the third", "!# homogeneous\n2 4 6 2\n2 4 2\n",
         {{"", 1, 2, 3}, {"", 1, 2, 0}}, {"Read 2 points."}},
        {"comments, blank lines and CR LF ends", "# 9 9 9\r\n\r\n   \r\nA=1=2=3\r\n  # 8 8 8\r\nB 1e3,-2.5E-1,+0\r\n",
         {{"A", 1, 2, 3}, {"B", 1000, -0.25, 0}}, {"Read 2 points."}},
        {"numbers after the third are ignored; a run 1-2 reads 1", "1 2 3 4 5\n1-2 3 4\n",
         {{"", 1, 2, 3}, {"", 1, 3, 4}}, {}},
        {"a '#' inside an entry is skipped", "Q 1 # 2 3\n", {{"Q", 1, 2, 3}}, {}},
        {"a line with only a name stops the reading", "1 2 3\nLONE\n4 5 6\n", {{"", 1, 2, 3}},
         {"Syntax error @ line 2 :", "Read 1 points."}},
        {"zero divisors are refused and reading goes on", "!#\n1 2 3 0\n1 2 0\n4 6 8 2\n", {{"", 2, 3, 4}},
         {"Syntax error @ line 2 :", "Syntax error @ line 3 :", "Read 1 points."}},
        {"a number beyond the doubles is refused; one below them reads 0", "1e999 0 0\n5 5 1e-999\n", {{"", 5, 5, 0}},
         {"Syntax error @ line 1 :", "Read 1 points."}},
        {"a report entry reads back as its closest point", "0.5 1 2 # POINT2 on FACE1 is closest to P1\n"
                                                           "# at 3 1 2 with distance = 2.5\n\n",
         {{"", 0.5, 1, 2}}, {"Read 1 points."}},
        {"an empty file", "", {}, {"Read 0 points."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvxtest::LogToString log;
        std::istringstream in(c.text);
        SpTpointLIST points;
        readPointFile(in, points);
        // Stops the case on a wrong count, because the loop below indexes the expected points by
        // the reader's count.
        ASSERT_EQ(points.count(), static_cast<int32_t>(c.points.size()));
        for (int32_t i = 0; i < points.count(); ++i) {
            const Named& want = c.points[size_t(i)];
            EXPECT_EQ(points.names[size_t(i)].toUtf8(), want.name);
            // Exact comparison works because every expected coordinate, -0.25 and 0.5 included,
            // has an exact binary form.
            EXPECT_EQ(points.point(i)[0], want.x);
            EXPECT_EQ(points.point(i)[1], want.y);
            EXPECT_EQ(points.point(i)[2], want.z);
        }
        for (const std::string& line : c.logged) EXPECT_NE(log.str().find(line), std::string::npos) << log.str();
        // The expected number of syntax errors is the number of logged strings starting with
        // "Syntax": two for the zero divisor case, none where no such string is listed. An
        // unlisted error therefore fails the case as well.
        const auto errors = std::count_if(c.logged.begin(), c.logged.end(),
                                          [](const std::string& l) { return l.rfind("Syntax", 0) == 0; });
        EXPECT_EQ(occurrences(log.str(), "Syntax error"), errors) << log.str();
    }
}

// Only the last dot of the last path component starts an extension, and not when it is that
// component's first character, so b.c.d becomes b.c_out.txt and .points keeps its whole name. A
// backslash separates folders just as a slash does.
TEST(PointFileReader, TheReportIsNamedFromTheBaseNameInTheInputsFolder)
{
    const struct {
        const char16_t* input;
        const char* report;
    } cases[] = {
        {u"pts.txt", "pts_out.txt"},
        {u"/tmp/x/pts.text", "/tmp/x/pts_out.txt"},
        {u"points", "points_out.txt"},
        // Cutting four characters would have left the folder: "a._out.txt".
        {u"a.b/pts", "a.b/pts_out.txt"},
        {u"a.b/points", "a.b/points_out.txt"},
        {u"dir.v2\\points", "dir.v2\\points_out.txt"},
        {u"/tmp/.points", "/tmp/.points_out.txt"},
        {u"a/b.c.d", "a/b.c_out.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(closestPointReportPath(SpTwstr(c.input)).toUtf8(), c.report);
}

class PointFiles : public qvxtest::DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the path, so the folder is emptied before it is made.
        dir = fs::temp_directory_path() / ("quarvex-point-files-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Zeroed here so that a test counts only the refits of its own commands.
        batchView.refits = 0;
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        DriveTest::TearDown();
    }
    // Returns the points in entity table order, which the tests rely on when they take made[0] as
    // the file's first line. Empty slots are skipped, and the type check is what makes the cast
    // valid.
    std::vector<Named> points() const
    {
        std::vector<Named> out;
        for (int32_t i = 1; i < model->entities.count; ++i)
            if (SpTdbTOPent* e = model->entities.items[i]; e && e->type == kTypePoint) {
                const double* p = static_cast<SpTdbTOPpt*>(e)->point;
                out.push_back({SpTwstr(e->getName()).toUtf8(), p[0], p[1], p[2]});
            }
        return out;
    }
    fs::path dir;
};

TEST_F(PointFiles, ReadXyzFileCreatesTheNamedPointsAndBringsTheViewOut)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command reads it.
    std::ofstream(dir / "pts.txt", std::ios::binary) << "P1 1 2 3\r\n(40, 50, 60)\r\n";
    qvxtest::LogToString log;
    drive({"answer " + (dir / "pts.txt").string(), "command 32894"});
    const std::vector<Named> made = points();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].name, "P1");
    EXPECT_EQ(made[0].x, 1);
    EXPECT_EQ(made[1].z, 60);
    // One refit serves the whole file, not one for each of its two points.
    EXPECT_EQ(batchView.refits, 1);
    EXPECT_NE(log.str().find("Reading file ...  " + (dir / "pts.txt").string()), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("Read 2 points."), std::string::npos);
}

TEST_F(PointFiles, ACancelledDialogOrAMissingFileCreatesNothing)
{
    qvxtest::LogToString log;
    // The first command gets a cancelled dialog, the second a path that does not exist, so each
    // refusal is tried on a different command.
    drive({"answer cancel", "command 32894", "answer " + (dir / "none.txt").string(), "command 32923"});
    EXPECT_TRUE(points().empty());
    EXPECT_NE(log.str().find("Fail to open file " + (dir / "none.txt").string() + " for input"), std::string::npos)
        << log.str();
    // An input that cannot be opened must not leave an empty report behind.
    EXPECT_FALSE(fs::exists(dir / "none_out.txt"));
}

// Nothing to be near: each point is created and reported as not found, in the input's folder
// whatever its name, however long its path.
TEST_F(PointFiles, TheReportGoesBesideTheInputWhateverItsName)
{
    fs::path deep = dir;
    // Ten folder names of 200 characters, each with its separator, add 2010 characters to the
    // path, while each single name stays within the usual limit of 255.
    for (int i = 0; i < 10; ++i) deep /= std::string(200, char('a' + i));
    const fs::path cases[] = {dir / "points", dir / "a.b" / "points", dir / "a.b" / "pts", deep / "points.text"};
    ASSERT_GT(cases[3].string().size(), 2000u);
    for (const fs::path& input : cases) {
        SCOPED_TRACE(input.string().substr(0, 80));
        fs::create_directories(input.parent_path());
        std::ofstream(input) << "P 1 2 3\n4 5 6\n";
        drive({"answer " + input.string(), "command 32923"});
        fs::path report = input;
        // The expected name is built with the standard library rather than closestPointReportPath,
        // so the two are checked against each other: points.text has the stem points and gives
        // points_out.txt.
        report.replace_filename(input.stem().string() + "_out.txt");
        ASSERT_TRUE(fs::exists(report));
        // The unnamed point has the next automatic name; the first is the file's P.
        const std::vector<Named> made = points();
        ASSERT_GE(made.size(), 2u);
        // The automatic name is taken from the last point in the model instead of being written
        // into the test.
        const std::string second = made[made.size() - 1].name;
        EXPECT_EQ(readAll(report), "# Error happened in finding closest point to P\n# at 1 2 3\n\n"
                                   "# Error happened in finding closest point to " + second + "\n# at 4 5 6\n\n");
        // A fresh model for the next input keeps its last point from being mistaken for one made
        // earlier.
        model = newModel();
    }
    // Only the inputs, their reports and their folders were made.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(dir)) top.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted; a.b comes before the run of a's
    // because a dot sorts before letters.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"a.b", std::string(200, 'a'), "points", "points_out.txt"}));
}

// The failure to open the report has to leave the model unchanged, although the input itself is
// readable and holds a valid point.
TEST_F(PointFiles, AReportThatCannotBeMadeCreatesNoPoint)
{
    std::ofstream(dir / "pts.txt") << "1 2 3\n";
    // A folder stands where the report would go.
    fs::create_directories(dir / "pts_out.txt");
    qvxtest::LogToString log;
    drive({"answer " + (dir / "pts.txt").string(), "command 32923"});
    EXPECT_TRUE(points().empty());
    EXPECT_NE(log.str().find("Fail to open file " + (dir / "pts_out.txt").string() + " for output."), std::string::npos)
        << log.str();
}

// An input without points is not an error: the run still creates its report, with no bytes in it,
// and logs both the zero count and the finished file.
TEST_F(PointFiles, AnEmptyFileWritesAnEmptyReport)
{
    std::ofstream(dir / "pts.txt") << "";
    qvxtest::LogToString log;
    drive({"answer " + (dir / "pts.txt").string(), "command 32923"});
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(readAll(dir / "pts_out.txt"), "");
    EXPECT_NE(log.str().find("0 closest points found."), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("Done writing file " + (dir / "pts_out.txt").string()), std::string::npos);
}

} // namespace
