// Closest points of file points through the batch test drive on screw.step: the report beside the
// point file holds, for each point, the distance DRAW's distmini gives from a vertex there to the
// same file as the peer reads it, and the report reads back as the closest points.
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Vec = std::array<double, 3>;

// The 26 points of a 3 x 3 x 3 grid about the box centre, a step of the box's size along each
// axis, the centre left out: off the corners, the edges and the faces of the part.
std::vector<Vec> pointsAround(const std::vector<double>& box)
{
    std::vector<Vec> out;
    for (int i = 0; i < 27; ++i) {
        if (i == 13) continue;
        const int steps[3] = {i % 3 - 1, i / 3 % 3 - 1, i / 9 - 1};
        Vec p;
        for (int k = 0; k < 3; ++k) p[size_t(k)] = (box[k] + box[k + 3]) / 2 + steps[k] * (box[k + 3] - box[k]);
        out.push_back(p);
    }
    return out;
}

// The point file in every line form a user may write: a comment, a named point, a blank line,
// parentheses and commas, '=' separators, all with CR LF ends.
std::string pointFile(const std::vector<Vec>& points)
{
    std::ostringstream text;
    text.precision(17);
    text << "# points around the screw\r\n";
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec& p = points[i];
        switch (i % 4) {
        case 0: text << "S" << i << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << "\r\n"; break;
        case 1: text << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")\r\n\r\n"; break;
        case 2: text << "S" << i << " = " << p[0] << ", " << p[1] << ", " << p[2] << "\r\n"; break;
        default: text << "   " << p[0] << '\t' << p[1] << '\t' << p[2] << "  # trailing note\r\n"; break;
        }
    }
    return text.str();
}

// Index of the grid point one step over the box centre along +z.
constexpr size_t kOverTheTop = 21;

struct ReportEntry {
    Vec closest{}, at{};
    double distance = -1;
};

// The found entries of the report: "cx cy cz # ...", "# at x y z with distance = d", "".
std::vector<ReportEntry> readReport(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<ReportEntry> out;
    std::string first, second, third;
    while (std::getline(in, first) && std::getline(in, second) && std::getline(in, third)) {
        ReportEntry e;
        std::istringstream a(first), b(second);
        std::string hash, word, with, name, equals;
        a >> e.closest[0] >> e.closest[1] >> e.closest[2];
        b >> hash >> word >> e.at[0] >> e.at[1] >> e.at[2] >> with >> name >> equals >> e.distance;
        if (!a || !b || word != "at" || !third.empty()) break;
        out.push_back(e);
    }
    return out;
}

class ClosestPointsRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        screw = qvxtest::corpusFile("step/screw.step");
        if (screw.empty()) GTEST_SKIP() << "corpus file missing";
        dir = fs::temp_directory_path() / ("quarvex-closest-file-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        read = "testreadstep {" + screw.string() + "} s\n";
        box = qvxtest::keyedNumbers(qvxtest::drawOutput(dir, read + "puts \"PEERBOX [bounding s -optimal]\""), "PEERBOX");
        ASSERT_EQ(box.size(), 6u);
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // The file of the points through 32923 and its report back through 32894, each distance
    // against the peer's.
    void expectPeerDistances(const std::vector<Vec>& points)
    {
        std::ostringstream peerScript;
        peerScript.precision(17);
        peerScript << read;
        for (const Vec& p : points)
            peerScript << "vertex v " << p[0] << ' ' << p[1] << ' ' << p[2] << "\ndistmini d v s\nputs \"DIST [dval d_val]\"\n";
        const std::vector<double> peer = qvxtest::keyedNumbers(qvxtest::drawOutput(dir, peerScript.str()), "DIST");
        ASSERT_EQ(peer.size(), points.size());

        std::ofstream(dir / "pts.txt", std::ios::binary) << pointFile(points);
        std::ofstream(dir / "script.txt") << "answer pts.txt\ncommand 32923\nanswer pts_out.txt\ncommand 32894\n";
        int status = -1;
        const std::string log =
            qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                  "' QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE + "' -console -i '" + screw.string() +
                                  "' -o out.igs",
                              &status);
        ASSERT_EQ(status, 0) << log;
        const std::string count = std::to_string(points.size());
        EXPECT_NE(log.find("Read " + count + " points."), std::string::npos) << log;
        EXPECT_NE(log.find(count + " closest points found."), std::string::npos) << log;
        // Read back, the report gives one point per found entry.
        EXPECT_NE(log.find("Read " + count + " points.", log.find("closest points found.")), std::string::npos) << log;

        const std::vector<ReportEntry> report = readReport(dir / "pts_out.txt");
        ASSERT_EQ(report.size(), points.size());
        const double size = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            const ReportEntry& e = report[i];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(e.at[k], points[i][k], 1e-9 * size);
            EXPECT_NEAR(e.distance, peer[i], 1e-7 * size);
            // The closest point written lies at the distance written.
            EXPECT_NEAR(std::hypot(e.closest[0] - e.at[0], e.closest[1] - e.at[1], e.closest[2] - e.at[2]), e.distance,
                        1e-9 * size);
        }
    }
    fs::path screw, dir;
    std::string read;
    std::vector<double> box;
};

TEST_F(ClosestPointsRoad, FilePointsAroundTheScrewMatchThePeersDistances)
{
    expectPeerDistances(pointsAround(box));
}

// Over the top the torus face's loop runs 0.008 off its edge: the foot found on the loop is no
// point of the part, and the answer is the edge's.
TEST_F(ClosestPointsRoad, APointOverTheTopOfTheScrewMatchesThePeersDistance)
{
    expectPeerDistances({pointsAround(box)[kOverTheTop]});
}

// Points far beyond the screw in both signs: the distance is the point's own length within the
// part's size. A foot found on an edge at 1.4e308 was refused as not found (its distance above
// half of DBL_MAX).
TEST(ClosestPointsFar, FarPointsReachTheCurvedPart)
{
    const fs::path screw = qvxtest::corpusFile("step/screw.step");
    if (screw.empty()) GTEST_SKIP() << "corpus file missing";
    const fs::path dir = fs::temp_directory_path() / ("quarvex-closest-far-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Vec& q : {Vec{1e300, 0, 0}, Vec{1e308, -1e308, 0}, Vec{-1e308, -1e308, -1e308}}) {
        const double expected = std::hypot(q[0], q[1], q[2]);
        SCOPED_TRACE(expected);
        std::ostringstream script;
        script.precision(17);
        script << "command 32830\ntype " << q[0] << ' ' << q[1] << ' ' << q[2] << "\ncommand 32927\npick #2\n";
        std::ofstream(dir / "script.txt") << script.str();
        int status = -1;
        const std::string log = qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                                      "' QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE +
                                                      "' -console -i '" + screw.string() + "' -o out.igs",
                                                  &status);
        EXPECT_EQ(status, 0) << log;
        const size_t at = log.find("The distance is ");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NEAR(std::strtod(log.c_str() + at + 16, nullptr), expected, 100.0 + 1e-12 * expected) << log;
    }
    fs::remove_all(dir);
}

} // namespace
