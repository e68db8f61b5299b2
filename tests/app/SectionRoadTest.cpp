// Cross-sections through the batch test drive on a cylinder of radius 5 that Open CASCADE writes
// (typed, and across the view after a clipping plane was shown and closed):
// the section curve written as DXF (ezdxf), VRML (tovrmlx3d) and IGES (the peer), each the
// circle's length, and the points as XYZ text, all through the program's own writers.
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder holding the peer's cylinder r 5 from z = 0 to 20 as c.stp; empty when not written.
fs::path folderWithCylinder(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    qvxtest::drawOutput(dir, "pcylinder s 5 20\nstepwrite a s {" + (dir / "c.stp").string() + "}\n");
    return fs::exists(dir / "c.stp") ? dir : fs::path();
}

// The batch run of the script on the cylinder in the folder, writing out.igs after it.
std::string runScript(const fs::path& dir, const std::string& script, int* status)
{
    std::ofstream(dir / "script.txt") << script;
    return qvxtest::runShell(
        "cd '" + dir.string() + "' && QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE + "' -console -i c.stp -o out.igs",
        status);
}

} // namespace

TEST(SectionRoad, TheCylindersSectionCurveAndPointsReachEveryFormat)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const fs::path dir = folderWithCylinder("quarvex-section");
    ASSERT_FALSE(dir.empty());
    int status = -1;
    const std::string out = runScript(dir,
                                      "command 33027\ntype 0 0 10 0 0 1\nbutton 1149\nbutton 1156\n"
                                      "answer section.dxf\nbutton 1157\nanswer section.wrl\nbutton 1157\n"
                                      "answer section.igs\nbutton 1157\nbutton 1154\nanswer points.txt\n"
                                      "button 1155\nbutton 1179\n",
                                      &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("1 curves are written to file"), std::string::npos) << out;

    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") == 0) {
        std::ofstream(dir / "check.py")
            << "import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\na = doc.audit()\n"
               "print('audit', len(a.errors), len(a.fixes))\nfor e in doc.modelspace():\n"
               "    p = list(e.construction_tool().approximate(200000))\n"
               "    print(e.dxftype(), 'length %.12f' % sum((p[i + 1] - p[i]).magnitude for i in range(len(p) - 1)))\n";
        const std::string dxf = qvxtest::runShell("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" +
                                                  (dir / "section.dxf").string() + "' 2>&1");
        EXPECT_NE(dxf.find("audit 0 0\n"), std::string::npos) << dxf;
        const size_t at = dxf.find("SPLINE length ");
        ASSERT_NE(at, std::string::npos) << dxf;
        EXPECT_NEAR(std::stod(dxf.substr(at + 14)), 10 * M_PI, 1e-6 * 10 * M_PI) << dxf;
    }
    if (std::system("command -v tovrmlx3d >/dev/null 2>&1") == 0)
        EXPECT_EQ(qvxtest::runShell("tovrmlx3d '" + (dir / "section.wrl").string() + "' 2>&1 >/dev/null"), "");
    // The peer reads the IGES curve, and the model written after Done holds it too: the one edge at z = 10.
    for (const char* file : {"section.igs", "out.igs"}) {
        const std::string text = qvxtest::drawOutput(
            dir, "testreadiges {" + (dir / file).string() + "} c\nset L 0\nset edges [explode c e]\n"
                     "if {[llength $edges] == 0} {set edges c}\nforeach e $edges {regexp {Mass\\s*:\\s*(\\S+)} [lprops $e 1e-9] -> l\n"
                     "set b [bounding $e]\n"
                     "if {[lindex $b 2] > 9.99 && [lindex $b 5] < 10.01} {set L $l}}\nputs \"LEN $L\"\n");
        const std::vector<double> length = qvxtest::keyedNumbers(text, "LEN");
        ASSERT_FALSE(length.empty()) << text;
        EXPECT_NEAR(length[0], 10 * M_PI, 1e-5 * 10 * M_PI) << file << "\n" << text;
    }
    std::ifstream points(dir / "points.txt");
    std::string line;
    ASSERT_TRUE(std::getline(points, line));
    EXPECT_EQ(line, "# Unit= 1.000000");
    int count = 0;
    while (std::getline(points, line)) {
        double x, y, z;
        if (std::sscanf(line.c_str(), "(%lf %lf %lf)", &x, &y, &z) != 3) continue;
        ++count;
        EXPECT_NEAR(std::hypot(x, y), 5.0, 2e-6) << line;
        EXPECT_EQ(z, 10.0) << line;
    }
    EXPECT_GT(count, 8);
    fs::remove_all(dir);
}

TEST(SectionRoad, TheCurrentViewsPlaneCutsAcrossTheViewAfterAClippingPlaneCame)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0) GTEST_SKIP() << "ezdxf is not installed";
    const fs::path dir = folderWithCylinder("quarvex-section-view");
    ASSERT_FALSE(dir.empty());
    // A run without a view looks along -z at the model's box: the plane z = 10 through its centre.
    int status = -1;
    const std::string out = runScript(dir,
                                      "command 33130\nbutton 1234\nbutton 1239\nbutton 1237\n"
                                      "command 33011\nbutton 1149\nbutton 1156\nanswer view.dxf\nbutton 1157\n"
                                      "button 1179\n",
                                      &status);
    ASSERT_EQ(status, 0) << out;
    std::ofstream(dir / "check.py")
        << "import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\nfor e in doc.modelspace():\n"
           "    p = list(e.construction_tool().approximate(200000))\n"
           "    print('z %.9f' % max(abs(q.z - 10) for q in p), 'length %.12f' % sum((p[i + 1] - p[i]).magnitude for i in range(len(p) - 1)))\n";
    const std::string dxf =
        qvxtest::runShell("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + (dir / "view.dxf").string() + "' 2>&1");
    const size_t at = dxf.find("length ");
    ASSERT_NE(at, std::string::npos) << dxf;
    EXPECT_NEAR(std::stod(dxf.substr(at + 7)), 10 * M_PI, 1e-6 * 10 * M_PI) << dxf;
    EXPECT_LT(std::stod(dxf.substr(dxf.find("z ") + 2)), 1e-9) << dxf;
    fs::remove_all(dir);
}
