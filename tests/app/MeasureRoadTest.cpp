// Measures through the batch test drive on a 10 x 20 x 30 box that Open CASCADE writes: the
// location of a corner, the distance between two corners (worked by hand), a measure run while
// Move waits, and the cosmetic figures that Clear Cosmetic Graphics removes; the parallel
// distances between faces, edges, planes and points of shapes DRAW writes, against DRAW's
// distmini between the same shapes; the mass properties of a plate and of a box, a cylinder, a
// sphere, a torus, a cone and screw.step against DRAW's sprops and vprops, and of an STL polygon
// against admesh and a sum over its facets.
#include "foundation/FilePaths.h"
#include "iges/OcctRead.h"
#include "support/AdmeshReport.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MeasureRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("quarvex-measure-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    bool writeBox()
    {
        std::ofstream(dir / "box.tcl") << "pload ALL\nbox b 10 20 30\nstepwrite a b box.stp\nexit\n";
        qvxtest::runShell("cd '" + dir.string() + "' && occt-draw -b -f box.tcl");
        return fs::exists(dir / "box.stp");
    }
    std::string run(const std::string& script, int& status)
    {
        std::ofstream(dir / "script.txt") << script;
        return qvxtest::runShell("cd '" + dir.string() + "' && QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE +
                                     "' -console -i box.stp -o out.stp",
                                 &status);
    }
    fs::path dir;
};

// The log's moments about the origin's axes held to the peer's about the centre's axes, moved by
// the parallel-axis theorem, within the relative tolerance.
void expectOriginMoments(const std::string& out, double V, const double* centre, const double* aboutCentre,
                         double relative)
{
    const double cx = centre[0], cy = centre[1], cz = centre[2];
    const double expected[3] = {aboutCentre[0] + V * (cy * cy + cz * cz), aboutCentre[1] + V * (cx * cx + cz * cz),
                                aboutCentre[2] + V * (cx * cx + cy * cy)};
    const char* axes[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
        const std::string text = std::string("about ") + axes[k] + " axis through origin is ";
        const size_t at = out.find(text);
        ASSERT_NE(at, std::string::npos) << text << "\n" << out;
        EXPECT_NEAR(std::strtod(out.c_str() + at + text.size(), nullptr), expected[k], relative * expected[k])
            << axes[k] << "\n" << out;
    }
}

} // namespace

TEST_F(MeasureRoad, PointsAndDistancesOfTheBoxCorners)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    ASSERT_TRUE(writeBox());
    // |(10, 20, 30)| = sqrt(1400) = 37.416573867..., in the log's four decimals
    const struct Case {
        const char* name;
        const char* script;
        std::vector<const char*> logged;
    } cases[] = {
        {"two-point distance", "command 32925\npick #1 0 0 0\npick #1 10 20 30\n",
         {"<1>*-- Measure Distance Between Two Points\n", "is 37.4166 mm\n"}},
        {"point location", "command 32924\npick #1 10 20 29.9\n",
         {"<1>*-- Measure Point Location\n", " is located at (10.0000 20.0000 30.0000)mm\n"}},
        // Move waits for its vector; the measure runs in between and Move then finishes.
        {"a measure while Move waits", "command 33083\npick #1\ncomplete\ncommand 32925\npick #1 0 0 0\npick #1 0 20 0\ntype 5 0 0\n",
         {"<2>*-- Measure Distance Between Two Points\n", "is 20.0000 mm\n", "Objects are moved by (5.0000 0.0000 0.0000)mm\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const std::string out = run(c.script, status);
        EXPECT_EQ(status, 0) << out;
        for (const char* line : c.logged) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
}

TEST_F(MeasureRoad, FiguresAccumulateUntilCleared)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    ASSERT_TRUE(writeBox());
    // Clear Cosmetic Graphics is enabled only while figures are shown: two distances leave two,
    // one clear removes both, and a second clear is refused.
    int status = -1;
    std::string out = run("command 32925\npick #1 0 0 0\npick #1 10 0 0\ncommand 32925\npick #1 0 0 0\npick #1 0 20 0\n"
                          "command 32915\ncommand 32915\n",
                          status);
    EXPECT_EQ(status, 4) << out;
    EXPECT_NE(out.find("script line 8: "), std::string::npos) << out;
    EXPECT_NE(out.find("is 10.0000 mm\n"), std::string::npos) << out;
    // A location measure leaves no figure: nothing to clear.
    out = run("command 32924\npick #1 0 0 0\ncommand 32915\n", status);
    EXPECT_EQ(status, 4) << out;
    EXPECT_NE(out.find("script line 3: "), std::string::npos) << out;
}

TEST_F(MeasureRoad, ParallelDistancesMatchThePeersNearestDistance)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // The shapes, and DRAW's nearest distance between the elements each measure picks: two faces
    // of the box 20 apart, a cylinder face and a box edge beside it, the circles of a cone frustum
    // (radius 3 at z = 0, 4 at z = 5), the box's bottom against its far corner, its top face and
    // a top edge.
    const std::string peer =
        qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + qvxtest::drawParallelDistanceShapes());
    const std::vector<double> nearest = qvxtest::keyedNumbers(peer, "PEER");
    ASSERT_EQ(nearest.size(), 6u) << peer;
    // Twelve decimals in the log, through the settings file.
    const fs::path settings = dir / "config" / fileVersionTag();
    fs::create_directories(settings);
    std::ofstream(settings / "settings.ini") << "[Settings]\nNDigitsOutput=12\n";
    const std::string threePoints = "pick #1 0 0 0\npick #1 10 0 0\npick #1 0 20 0\n";
    const struct Case {
        const char* name;
        const char* file;
        std::string script;
        const char* distanceLine;
        size_t peer;
    } cases[] = {
        {"two box faces", "box.stp", "command 32931\npick #1 5 0 15\npick #1 5 20 15\n",
         "Parallel distance between the tangent planes is ", 0},
        {"a cylinder face and a straight edge", "two.stp", "command 32932\npick #1 5 0 5\npick #2 12 0 5\n",
         "and the tangent of the curve/edge is ", 1},
        // The top circle's pick moves to where its tangent runs along the bottom one's.
        {"two coaxial circles in parallel planes", "cone.stp", "command 32933\npick #1 0 3 0\npick #1 2.4 3.2 5\n",
         "tangent lines at the curve/edge points\nis ", 2},
        {"a plane and a point", "box.stp", "command 32952\n" + threePoints + "pick #1 10 20 30\n", " to the selected plane is ",
         3},
        {"a plane and a face", "box.stp", "command 32937\n" + threePoints + "pick #1 5 10 30\n",
         "Parallel distance between the tangent planes is ", 4},
        {"a plane and an edge", "box.stp", "command 32938\n" + threePoints + "pick #1 5 0 30\n",
         "and the tangent of the curve/edge is ", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "script.txt") << c.script;
        int status = -1;
        const std::string out = qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                                      "' QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE + "' -console -i " +
                                                      c.file,
                                                  &status);
        const size_t at = out.find(c.distanceLine);
        ASSERT_NE(at, std::string::npos) << out;
        const double ours = std::strtod(out.c_str() + at + std::string(c.distanceLine).size(), nullptr);
        // Within 1e-9 of the model's size (at most 30).
        EXPECT_NEAR(ours, nearest[c.peer], 30e-9) << out;
    }
}

TEST_F(MeasureRoad, MassPropertiesOfAPlateMatchThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // A 40 x 30 x 10 plate with holes of radius 3 and 4 through it: V = 12000 - 250 pi.
    const std::string peer = qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + qvxtest::drawPlate() + R"(set props [vprops p 1e-9 cx cy cz]
puts "CENTRE [dval cx] [dval cy] [dval cz]"
regexp {Mass\s*:\s*(\S+)} $props -> mass
puts "MASS $mass"
regexp {Matrix of Inertia :\s*(\S+)\s+\S+\s+\S+\s+\S+\s+(\S+)\s+\S+\s+\S+\s+\S+\s+(\S+)} $props -> ixx iyy izz
puts "INERTIA $ixx $iyy $izz")");
    const std::vector<double> centre = qvxtest::keyedNumbers(peer, "CENTRE");
    const std::vector<double> mass = qvxtest::keyedNumbers(peer, "MASS");
    const std::vector<double> inertia = qvxtest::keyedNumbers(peer, "INERTIA");
    ASSERT_EQ(centre.size(), 3u) << peer;
    ASSERT_EQ(mass.size(), 1u) << peer;
    ASSERT_EQ(inertia.size(), 3u) << peer;
    const fs::path settings = dir / "config" / fileVersionTag();
    fs::create_directories(settings);
    std::ofstream(settings / "settings.ini") << "[Settings]\nNDigitsOutput=12\n";
    std::ofstream(dir / "script.txt") << "command 32985\npick #1\ncomplete\ncommand 32988\npick #1\ncomplete\n"
                                         "command 32986\npick #1\ncomplete\n";
    int status = -1;
    const std::string out = qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                                  "' QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE + "' -console -i plate.stp",
                                              &status);
    const auto numberAfter = [&out](const std::string& text) {
        const size_t at = out.find(text);
        return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + text.size(), nullptr);
    };
    const double V = numberAfter("enclosed by the picked objects is: ");
    EXPECT_NEAR(V, 12000 - 250 * M_PI, 1e-7 * V) << out;
    // The peer prints its mass to six digits.
    EXPECT_NEAR(V, mass[0], 1e-5 * V);
    const size_t at = out.find("bodies/polygons is at (");
    ASSERT_NE(at, std::string::npos) << out;
    double ours[3];
    char* next = const_cast<char*>(out.c_str() + at + 23);
    for (double& c : ours) c = std::strtod(next, &next);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], centre[size_t(k)], 1e-7 * 40) << "axis " << k;
    // Six printed digits of the peer's moments about the centre.
    expectOriginMoments(out, V, centre.data(), inertia.data(), 1e-5);
}

TEST_F(MeasureRoad, MassPropertiesOfShapesMatchThePeer)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    // Measured at the finest accuracy the batch takes (2e-7): the analytic shapes come out within
    // 1e-7 of the peer; the screw's free-form faces within the accuracy asked, a little more for
    // its centre.
    const struct Shape {
        const char* name;
        std::string make;
        double relative;
    } shapes[] = {
        {"box", "box s 10 20 30\n", 1e-7},
        {"cylinder", "pcylinder s 3 10\n", 1e-7},
        {"sphere", "psphere s 5\n", 1e-7},
        {"torus", "ptorus s 10 3\n", 1e-7},
        {"cone", "pcone s 4 0 10\n", 1e-7},
        {"screw", qvxtest::drawRead(screw), 5e-7},
    };
    // The peer's figures in full: area, volume, centre, the moments about the axes through the
    // centre (the diagonal of its matrix: the moments it lists after are the principal ones).
    std::string script = "cd {" + dir.string() + "}\n";
    for (const Shape& shape : shapes)
        script += shape.make + "testwritestep " + shape.name + ".stp s\n" +
                  R"(regexp {Mass : (\S+)} [sprops s 1e-9 -full] -> area
set v [vprops s 1e-9 -full]
regexp {Mass : (\S+)} $v -> mass
regexp {X = (\S+)\s+Y = (\S+)\s+Z = (\S+)} $v -> cx cy cz
regexp {Matrix of Inertia :\s*(\S+)\s+\S+\s+\S+\s+\S+\s+(\S+)\s+\S+\s+\S+\s+\S+\s+(\S+)} $v -> ix iy iz
puts "PEER_)" + shape.name + R"( $area $mass $cx $cy $cz $ix $iy $iz"
)";
    const std::string peer = qvxtest::drawOutput(dir, script);
    const fs::path settings = dir / "config" / fileVersionTag();
    fs::create_directories(settings);
    std::ofstream(settings / "settings.ini") << "[Settings]\nNDigitsOutput=12\n";
    std::ofstream(dir / "script.txt") << "command 32984\npick #1\ncomplete\ncommand 32985\npick #1\ncomplete\n"
                                         "command 32986\npick #1\ncomplete\ncommand 32988\npick #1\ncomplete\n";
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::vector<double> p = qvxtest::keyedNumbers(peer, std::string("PEER_") + shape.name);
        ASSERT_EQ(p.size(), 8u) << peer;
        const double area = p[0], V = p[1], cx = p[2], cy = p[3], cz = p[4];
        int status = -1;
        const std::string out = qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" +
                                                      (dir / "config").string() + "' QUARVEX_SCRIPT=script.txt '" +
                                                      QVX_QUARVEX_EXE + "' -console -comptol 2e-7 -i " + shape.name + ".stp",
                                                  &status);
        const auto numberAfter = [&out](const std::string& text) {
            const size_t at = out.find(text);
            return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + text.size(), nullptr);
        };
        EXPECT_NEAR(numberAfter("surface area of picked objects is: "), area, shape.relative * area) << out;
        EXPECT_NEAR(numberAfter("enclosed by the picked objects is: "), V, shape.relative * V) << out;
        const size_t at = out.find("bodies/polygons is at (");
        ASSERT_NE(at, std::string::npos) << out;
        char* next = const_cast<char*>(out.c_str() + at + 23);
        // Relative to the shape's size, taken as the largest centre coordinate or 1.
        const double size = std::max({1.0, std::fabs(cx), std::fabs(cy), std::fabs(cz)});
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(std::strtod(next, &next), p[size_t(2 + k)], shape.relative * size) << "axis " << k;
        expectOriginMoments(out, V, &p[2], &p[5], 1e-6);
    }
}

TEST_F(MeasureRoad, VolumeAndCentroidOfAnStlPolygon)
{
    const fs::path stl = qvxtest::corpusDir() / "stl" / "shape.stl";
    if (!fs::exists(stl)) GTEST_SKIP() << "no corpus";
    // The facet sums taken here: V = sum of P0 . (P1 x P2) / 6, and the centroid as the tetrahedra's
    // centroids (P0 + P1 + P2) / 4 weighted by their signed volumes.
    std::ifstream in(stl);
    std::string word;
    double P[3][3] = {}, volume = 0, moment[3] = {0, 0, 0};
    int corner = 0;
    while (in >> word) {
        if (word == "facet") corner = 0;
        if (word == "vertex" && corner < 3) {
            in >> P[corner][0] >> P[corner][1] >> P[corner][2];
            ++corner;
        }
        if (word != "endfacet") continue;
        const double cross[3] = {P[1][1] * P[2][2] - P[1][2] * P[2][1], P[1][2] * P[2][0] - P[1][0] * P[2][2],
                                 P[1][0] * P[2][1] - P[1][1] * P[2][0]};
        const double v = (P[0][0] * cross[0] + P[0][1] * cross[1] + P[0][2] * cross[2]) / 6;
        volume += v;
        for (int k = 0; k < 3; ++k) moment[k] += v * (P[0][k] + P[1][k] + P[2][k]) / 4;
    }
    ASSERT_GT(volume, 0.0);
    const fs::path settings = dir / "config" / fileVersionTag();
    fs::create_directories(settings);
    std::ofstream(settings / "settings.ini") << "[Settings]\nNDigitsOutput=12\n";
    std::ofstream(dir / "script.txt") << "command 32985\npick #1\ncomplete\ncommand 32986\npick #1\ncomplete\n";
    int status = -1;
    const std::string out = qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                                                  "' QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE + "' -console -i '" +
                                                  stl.string() + "'",
                                              &status);
    const size_t at = out.find("enclosed by the picked objects is: ");
    ASSERT_NE(at, std::string::npos) << out;
    const double ours = std::strtod(out.c_str() + at + 35, nullptr);
    EXPECT_NEAR(ours, volume, 1e-9 * volume);
    // admesh sums in single precision: 328753.03 against the double sum's 328752.59.
    const qvxtest::Admesh peer = qvxtest::admesh(stl);
    if (peer.volume > 0) {
        EXPECT_NEAR(ours, peer.volume, 1e-5 * volume) << peer.text;
    }
    const size_t c = out.find("bodies/polygons is at (");
    ASSERT_NE(c, std::string::npos) << out;
    char* next = const_cast<char*>(out.c_str() + c + 23);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::strtod(next, &next), moment[k] / volume, 1e-9 * 300) << "axis " << k;
}
