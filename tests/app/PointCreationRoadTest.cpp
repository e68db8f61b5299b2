// The Create menu through the batch test drive on shapes Open CASCADE writes: a typed point
// written as an IGES point, in the world and under a model file's active system; points at 25, 50 and 100 percent of the arc length of a circle, a
// quarter arc (by hand) and a B-spline edge (split by DRAW's evaluation); the centre of a circle
// (by hand) and the curvature centre of the B-spline (from DRAW's derivatives); principal and
// iso-curve centres of a cylinder, a sphere, a torus and a plane (by hand); and a line, an edge's
// curve and a face's surface written as STEP free entities that DRAW reads back with the length
// and area of what they were made from.
#include "foundation/FilePaths.h"
#include "iges/OcctRead.h"
#include "support/ActiveSystemModel.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Vec = std::array<double, 3>;

// DRAW writes each shape to its own STEP file; the split script then prints "LENGTH L" of the B-spline bz and
// "SPLIT f x y z" for the point at fraction f of its length: Newton steps on the parameter, the
// length integrated (Simpson's rule, 1000 steps) over the speed DRAW's cvalue gives; then "CENTRE
// point centre radius" of curvature at the parameter 0.3 from cvalue's two derivatives. (lprops of
// the same edge reads 12.2090155, 6e-6 above the length to which both integrations agree.)
const char* const kShapesScript = R"(
proc save {shape file} { global $shape; XNewDoc D; XAddShape D $shape 0; WriteStep D $file; Close D }
pcylinder circle 5 10
save circle circle.stp
pcylinder quarter 5 10 90
save quarter quarter.stp
beziercurve bz 4 0 0 0 3 5 1 7 -2 2 10 4 0
mkedge e bz
prism spline e 0 0 5
save spline spline.stp
pcylinder cylinder 3 10
save cylinder cylinder.stp
psphere sphere 4
save sphere sphere.stp
ptorus torus 10 3
save torus torus.stp
box box 10 20 30
save box box.stp
beziersurf patch 3 3 0 0 0 5 0 1 10 0 0 0 5 1 5 5 3 10 5 1 0 10 0 5 10 1 10 10 0
mkface patchface patch
save patchface patch.stp
)";
const char* const kSplitScript = R"(
proc arcLength {t} {
  global bz x y z dx dy dz
  set n 1000
  set h [expr {double($t) / $n}]
  set s 0
  for {set i 0} {$i <= $n} {incr i} {
    cvalue bz [expr {$i * $h}] x y z dx dy dz
    set c [expr {$i == 0 || $i == $n ? 1 : ($i % 2 ? 4 : 2)}]
    set s [expr {$s + $c * sqrt([dval dx]**2 + [dval dy]**2 + [dval dz]**2)}]
  }
  return [expr {$s * $h / 3}]
}
set L [arcLength 1]
puts "LENGTH $L"
foreach f {0.25 0.5 1} {
  set target [expr {$f * $L}]
  set t $f
  for {set i 0} {$i < 12} {incr i} {
    cvalue bz $t x y z dx dy dz
    set t [expr {$t - ([arcLength $t] - $target) / sqrt([dval dx]**2 + [dval dy]**2 + [dval dz]**2)}]
    if {$t > 1} {set t 1}
  }
  cvalue bz $t x y z
  puts "SPLIT $f [dval x] [dval y] [dval z]"
}
cvalue bz 0.3 x y z dx dy dz ex ey ez
set v2 [expr {[dval dx]**2 + [dval dy]**2 + [dval dz]**2}]
set va [expr {[dval ex] * [dval dx] + [dval ey] * [dval dy] + [dval ez] * [dval dz]}]
foreach c {x y z} { set k$c [expr {([dval e$c] - $va * [dval d$c] / $v2) / $v2}] }
set k2 [expr {$kx**2 + $ky**2 + $kz**2}]
puts "CENTRE [dval x] [dval y] [dval z] [expr {[dval x] + $kx / $k2}] [expr {[dval y] + $ky / $k2}] [expr {[dval z] + $kz / $k2}] [expr {1 / sqrt($k2)}]"
)";

class PointCreationRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("quarvex-create-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Twelve decimals in the log, through the settings file.
        const fs::path settings = dir / "config" / fileVersionTag();
        fs::create_directories(settings);
        std::ofstream(settings / "settings.ini") << "[Settings]\nNDigitsOutput=12\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string writeFixtures()
    {
        return qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + kShapesScript + kSplitScript);
    }
    // The batch run of the script on the input (none when empty), writing the output.
    std::string run(const std::string& script, const std::string& input, const std::string& output, int& status)
    {
        std::ofstream(dir / "script.txt") << script;
        return qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                     "' QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE + "' -console" +
                                     (input.empty() ? "" : " -i " + input) + " -o " + output,
                                 &status);
    }
    fs::path dir;
};

// The point of the first log line holding the key: the three numbers after the next "(".
bool loggedPoint(const std::string& log, const std::string& key, Vec& point, size_t from = 0)
{
    const size_t at = log.find(key, from);
    if (at == std::string::npos) return false;
    const size_t open = log.find('(', at);
    if (open == std::string::npos) return false;
    std::istringstream numbers(log.substr(open + 1));
    return static_cast<bool>(numbers >> point[0] >> point[1] >> point[2]);
}

void expectNear(const Vec& got, const Vec& want, double tolerance)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "coordinate " << i;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The parameters of the IGES records of the type (the parameter section's lines joined), each as
// its numbers after the type.
std::vector<std::vector<double>> igesRecords(const fs::path& file, int type)
{
    std::ifstream in(file);
    std::string parameters;
    for (std::string line; std::getline(in, line);)
        if (line.size() >= 73 && line[72] == 'P') parameters += line.substr(0, 64);
    std::vector<std::vector<double>> records;
    std::istringstream all(parameters);
    for (std::string record; std::getline(all, record, ';');) {
        for (char& c : record)
            if (c == ',' || c == 'D') c = c == ',' ? ' ' : 'E';
        std::istringstream numbers(record);
        int code = 0;
        if (!(numbers >> code) || code != type) continue;
        std::vector<double> values;
        for (double v; numbers >> v;) values.push_back(v);
        records.push_back(values);
    }
    return records;
}

} // namespace

TEST_F(PointCreationRoad, ATypedPointIsWrittenAsAnIgesPoint)
{
    // A model file whose active system has its origin at (5, 5, 5), x along world y and y along
    // world -x: (1, 2, 3) typed there is (5 - 2, 5 + 1, 5 + 3) in the world.
    const double frame[12] = {5, 5, 5, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(qvxtest::writeModelWithActiveSystem(dir / "turned.qvx", frame, u"Turned"));
    const struct Case {
        const char* name;
        const char* input;
        const char* logged;
        Vec world;
    } cases[] = {
        // A model without units is in inches: the unit follows the point, then the system's name.
        {"in the world", "", "[Point] is created at (1.000000000000 2.000000000000 3.000000000000)in\n", {1, 2, 3}},
        {"under an active system", "turned.qvx",
         "[Point] is created at (1.000000000000 2.000000000000 3.000000000000)in Turned\n", {3, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const std::string out = run("command 32830\ntype 1 2 3\n", c.input, "pts.igs", status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(c.logged), std::string::npos) << out;
        const std::vector<std::vector<double>> points = igesRecords(dir / "pts.igs", 116);
        ASSERT_EQ(points.size(), 1u) << out;
        ASSERT_GE(points[0].size(), 3u);
        expectNear({points[0][0], points[0][1], points[0][2]}, c.world, 0);
        if (!qvxtest::occtDrawPresent()) continue;
        // The peer reads the file's one point entity (the system's axes are lines beside it) in
        // millimetres: 25.4 times the inches written.
        const std::vector<double> peer = qvxtest::keyedNumbers(
            qvxtest::drawOutput(dir, "igesread {" + (dir / "pts.igs").string() +
                                         "} a iges-type(116)\nmkpoint p a_1\ncoord p x y z\nputs \"POINT [dval x] [dval y] [dval z]\""),
            "POINT");
        ASSERT_EQ(peer.size(), 3u);
        expectNear({peer[0], peer[1], peer[2]}, {25.4 * c.world[0], 25.4 * c.world[1], 25.4 * c.world[2]}, 1e-9);
    }
}

TEST_F(PointCreationRoad, ArcLengthSplitsMatchThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const std::string peer = writeFixtures();
    const std::vector<double> split = qvxtest::keyedNumbers(peer, "SPLIT");
    ASSERT_EQ(split.size(), 12u) << peer;
    const auto peerAt = [&](int i) { return Vec{split[4 * i + 1], split[4 * i + 2], split[4 * i + 3]}; };
    const double h = std::sqrt(0.5) * 5;
    // The circle of radius 5 at z = 0 and the quarter arc from (5, 0, 0) to (0, 5, 0), by hand;
    // the B-spline from DRAW. Each edge is picked at a point on it.
    const struct Case {
        const char* name;
        const char* file;
        const char* pick;
        std::array<Vec, 3> at;
        double size;
    } cases[] = {
        {"a circle", "circle.stp", "pick #1 0 5 0",
         {Vec{0, 5, 0}, Vec{-5, 0, 0}, Vec{5, 0, 0}}, 10},
        {"a quarter arc", "quarter.stp", "pick #1 3.5355339 3.5355339 0",
         {Vec{5 * std::cos(M_PI / 8), 5 * std::sin(M_PI / 8), 0}, Vec{h, h, 0}, Vec{0, 5, 0}}, 10},
        {"a B-spline edge", "spline.stp", "pick #1 5.196102 1.583661 1.137419", {peerAt(0), peerAt(1), peerAt(2)}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pick = std::string(c.pick) + "\n";
        int status = -1;
        const std::string out = run("command 32918\n" + pick + "type 25\ncommand 32948\n" + pick + "command 32918\n" + pick +
                                        "type 100\n",
                                    c.file, "out.stp", status);
        EXPECT_EQ(status, 0) << out;
        const char* keys[3] = {"at 25.000000000000 percent length at ", "at 50.000000000000 percent length at ",
                               "at 100.000000000000 percent length at "};
        for (int i = 0; i < 3; ++i) {
            Vec got{};
            ASSERT_TRUE(loggedPoint(out, keys[i], got)) << keys[i] << "\n" << out;
            // Within 1e-9 of the shape's size.
            expectNear(got, c.at[size_t(i)], 1e-9 * c.size);
        }
    }
}

TEST_F(PointCreationRoad, CurvatureCentreOfABsplineEdgeMatchesThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    const std::vector<double> peer = qvxtest::keyedNumbers(writeFixtures(), "CENTRE");
    ASSERT_EQ(peer.size(), 7u);
    std::ostringstream pick;
    pick.precision(17);
    pick << "command 32919\npick #1 " << peer[0] << ' ' << peer[1] << ' ' << peer[2] << "\n";
    int status = -1;
    const std::string out = run(pick.str(), "spline.stp", "out.stp", status);
    EXPECT_EQ(status, 0) << out;
    Vec centre{};
    ASSERT_TRUE(loggedPoint(out, "is created at the center of curvature at ", centre)) << out;
    expectNear(centre, {peer[3], peer[4], peer[5]}, 1e-9 * 10);
    const std::string radius = "Curve/Edge is not a circular arc. Radius of curvature is ";
    const size_t at = out.find(radius);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::strtod(out.c_str() + at + radius.size(), nullptr), peer[6], 1e-9 * 10) << out;
}

TEST_F(PointCreationRoad, CentresOfCurvesAndSurfacesAsWorkedByHand)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    writeFixtures();
    const struct Case {
        const char* name;
        const char* file;
        const char* script;
        std::vector<std::pair<const char*, Vec>> centres;
        std::vector<const char*> logged;
        double tolerance;
    } cases[] = {
        {"the circle's centre", "circle.stp", "command 32919\npick #1 0 5 0\n",
         {{"is created at center of the circular arc at ", {0, 0, 0}}},
         {"Radius of the circular arc is 5.000000000000mm\n"}, 1e-9 * 10},
        {"principal centres of the cylinder", "cylinder.stp", "command 32934\npick #1 0 3 5\n",
         {{"is created at principal curvature center at ", {0, 0, 5}}},
         {" with radius = 3.000000000000mm.\n", "Only a single principal curvature exists."}, 1e-9 * 10},
        // The rational sphere's two curvatures agree to some 1e-8 of its radius, so both centres lie
        // that close to its middle.
        {"principal centres of the sphere", "sphere.stp", "command 32934\npick #1 0 4 0\n",
         {{"is created at principal curvature center at ", {0, 0, 0}}},
         {"The picked point is an umbilical point."}, 1e-7 * 8},
        // At the outer equator the tube's circle has radius 3 about (0, 10, 0), the equator 13
        // about the axis.
        {"principal centres of the torus", "torus.stp", "command 32934\npick #1 0 13 0\n",
         {{"First principal curvature center is at ", {0, 10, 0}}, {"Second principal curvature center is at ", {0, 0, 0}}},
         {"First principal curvature center is at ", "with radius = 3.000000000000mm.\n", "with radius = 13.000000000000mm.\n"},
         1e-9 * 26},
        {"iso-curve centres of the torus", "torus.stp", "command 32972\npick #1 0 13 0\n",
         {{"is created at circle center of u  isocurve at ", {0, 0, 0}}, {"is created at circle center of v  isocurve at ", {0, 10, 0}}},
         {"u direction isocurve at the picked point is (locally) a circular arc\nwith radius = 13.000000000000mm\n",
          "v direction isocurve at the picked point is (locally) a circular arc\nwith radius = 3.000000000000mm\n"},
         1e-9 * 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const std::string out = run(c.script, c.file, "out.stp", status);
        EXPECT_EQ(status, 0) << out;
        for (const auto& [key, centre] : c.centres) {
            Vec got{};
            ASSERT_TRUE(loggedPoint(out, key, got)) << key << "\n" << out;
            expectNear(got, centre, c.tolerance);
        }
        for (const char* line : c.logged) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    // A plane is flat: one line says so, one that nothing is made, and no point is written.
    int status = -1;
    const std::string out = run("command 32934\npick #1 5 10 30\n", "box.stp", "out.igs", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(occurrences(out, "Surface/Face is (locally) flat. Curvature centers are at infinite.\n"), 1u) << out;
    EXPECT_EQ(occurrences(out, "No center points are created.\n"), 1u) << out;
    EXPECT_TRUE(igesRecords(dir / "out.igs", 116).empty());
}

TEST_F(PointCreationRoad, LinesAndCopiesKeepTheirLengthAndAreaInThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    writeFixtures();
    // Each run writes the shape as it was read and once more with the created entity; the peer's
    // length and area of the second less the first are those of the new entity, held against the
    // peer's own figure for what it was made from.
    const struct Case {
        const char* name;
        const char* file;
        const char* script;
        const char* peerFigure;
        bool area;
    } cases[] = {
        {"a line between two box corners", "box.stp", "command 32907\npick #1 0 0 0\npick #1 10 20 30\n",
         "puts \"FIGURE [expr {sqrt(1400.0)}]\"", false},
        {"a circle copied from its edge", "circle.stp", "command 32880\npick #1/edge:1\n",
         "explode circle e\nregexp {Mass\\s*:\\s*(\\S+)} [lprops circle_1 1e-12 -full] -> m\nputs \"FIGURE $m\"", false},
        // The face spans its whole surface, so the copy's area is the face's.
        {"a Bezier patch's surface copied from its face", "patch.stp", "command 32818\npick #1 5 5 2\n",
         "regexp {Mass\\s*:\\s*(\\S+)} [sprops patchface 1e-9 -full] -> m\nputs \"FIGURE $m\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        std::string out = run("", c.file, "plain.stp", status);
        ASSERT_EQ(status, 0) << out;
        out = run(c.script, c.file, "made.stp", status);
        ASSERT_EQ(status, 0) << out;
        const std::string props = c.area ? "sprops" : "lprops";
        const std::string peer = qvxtest::drawOutput(
            dir, "cd {" + dir.string() + "}\n" + kShapesScript + "testreadstep plain.stp p\ntestreadstep made.stp m\n" +
                     "regexp {Mass\\s*:\\s*(\\S+)} [" + props + " p 1e-9 -full] -> a\nregexp {Mass\\s*:\\s*(\\S+)} [" + props +
                     " m 1e-9 -full] -> b\nputs \"ADDED [expr {$b - $a}]\"\n" + c.peerFigure);
        const std::vector<double> added = qvxtest::keyedNumbers(peer, "ADDED");
        const std::vector<double> figure = qvxtest::keyedNumbers(peer, "FIGURE");
        ASSERT_EQ(added.size(), 1u) << peer;
        ASSERT_EQ(figure.size(), 1u) << peer;
        EXPECT_NEAR(added[0], figure[0], 1e-6 * figure[0]) << out << peer;
    }
}
