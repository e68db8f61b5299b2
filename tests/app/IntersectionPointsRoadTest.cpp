// Intersection and centroid points through the batch test drive on shapes Open CASCADE writes: the
// centroid point of a plate with a hole against DRAW's vprops (and by hand), and the points where
// a ray meets a sphere against DRAW's intersect of the same line and sphere.
#include "foundation/FilePaths.h"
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

// A 40 x 20 x 3 plate less a hole of radius 4 at (10, 10), and a sphere of radius 4 at the
// origin, each written to its STEP file; then the plate's centre of mass and the line's meetings
// with the sphere.
const char* const kPeerScript = R"(
proc save {shape file} { global $shape; XNewDoc D; XAddShape D $shape 0; WriteStep D $file; Close D }
box p 0 0 0 40 20 3
pcylinder h 4 3
ttranslate h 10 10 0
bcut plate p h
save plate plate.stp
vprops plate 1e-9 cx cy cz
puts "CENTRE [dval cx] [dval cy] [dval cz]"
psphere ball 4
save ball ball.stp
sphere su 0 0 0 4
line l 1 2 -10 0 0 1
intersect r l su
foreach p [directory r_*] { coord $p x y z; puts "HIT [dval x] [dval y] [dval z]" }
)";

class IntersectionPointsRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        dir = fs::temp_directory_path() / ("quarvex-intersection-road-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Twelve decimals in the log, through the settings file.
        const fs::path settings = dir / "config" / fileVersionTag();
        fs::create_directories(settings);
        std::ofstream(settings / "settings.ini") << "[Settings]\nNDigitsOutput=12\n";
        peer = qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + kPeerScript);
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string run(const std::string& script, const std::string& input, int& status)
    {
        std::ofstream(dir / "script.txt") << script;
        return qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                     "' QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE + "' -console -i " + input +
                                     " -o out.igs",
                                 &status);
    }
    fs::path dir;
    std::string peer;
};

// The points of the log lines holding the key: the three numbers after the next "(".
std::vector<Vec> loggedPoints(const std::string& log, const std::string& key)
{
    std::vector<Vec> out;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const size_t lineStart = log.rfind('\n', at) + 1;
        const size_t open = log.find('(', lineStart);
        if (open == std::string::npos) break;
        std::string numbers = log.substr(open + 1, log.find(')', open) - open - 1);
        std::replace(numbers.begin(), numbers.end(), ',', ' ');
        std::istringstream in(numbers);
        Vec p;
        if (in >> p[0] >> p[1] >> p[2]) out.push_back(p);
    }
    return out;
}

TEST_F(IntersectionPointsRoad, TheCentroidPointOfAPlateIsThePeersCentreOfMass)
{
    const std::vector<double> centre = qvxtest::keyedNumbers(peer, "CENTRE");
    ASSERT_EQ(centre.size(), 3u) << peer;
    // By hand: the plate's moment less the hole's over the area that is left.
    const double area = 40 * 20 - M_PI * 16;
    EXPECT_NEAR(centre[0], (40 * 20 * 20 - M_PI * 16 * 10) / area, 1e-9);
    int status = -1;
    const std::string log = run("command 32990\npick #1\ncomplete\n", "plate.stp", status);
    ASSERT_EQ(status, 0) << log;
    const std::vector<Vec> made = loggedPoints(log, "is created at centroid located at");
    ASSERT_EQ(made.size(), 1u) << log;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(made[0][size_t(k)], centre[size_t(k)], 1e-7 * 40) << log;
}

TEST_F(IntersectionPointsRoad, ARayThroughASphereMeetsItWhereThePeersLineDoes)
{
    const std::vector<double> hits = qvxtest::keyedNumbers(peer, "HIT");
    ASSERT_EQ(hits.size(), 6u) << peer;
    int status = -1;
    const std::string log = run("command 33205\ntype 1 2 -10 0 0 1\npick #1\ncomplete\n", "ball.stp", status);
    ASSERT_EQ(status, 0) << log;
    std::vector<Vec> made = loggedPoints(log, "is created at intersection with");
    ASSERT_EQ(made.size(), 2u) << log;
    std::sort(made.begin(), made.end(), [](const Vec& a, const Vec& b) { return a[2] < b[2]; });
    std::vector<Vec> want = {{hits[0], hits[1], hits[2]}, {hits[3], hits[4], hits[5]}};
    std::sort(want.begin(), want.end(), [](const Vec& a, const Vec& b) { return a[2] < b[2]; });
    for (size_t i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(made[i][size_t(k)], want[i][size_t(k)], 1e-7 * 8) << log;
}

} // namespace
