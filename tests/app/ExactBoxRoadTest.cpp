// Get Extends of the whole model through the batch test drive: a torus Open CASCADE writes
// (corners worked by hand) and corpus STEP and IGES files against DRAW's tight box of the same
// file, read back from the log at the digits it prints.
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ExactBoxRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        dir = fs::temp_directory_path() / ("quarvex-exactbox-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string run(const fs::path& input)
    {
        std::ofstream(dir / "script.txt") << "command 33068\n";
        return qvxtest::runShell("cd '" + dir.string() + "' && QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE +
                                 "' -console -i '" + input.string() + "' -o out.stp 2>&1");
    }
    fs::path dir;
};

struct LoggedBox {
    bool found = false;
    double unit = 1.0; // millimetres per model unit
    double c[6] = {};
};

LoggedBox parseBox(const std::string& log)
{
    static const std::regex line(R"(are \(([-\d.e+]+) ([-\d.e+]+) ([-\d.e+]+)\)(\w*) and \(([-\d.e+]+) ([-\d.e+]+) ([-\d.e+]+)\))");
    LoggedBox box;
    std::smatch m;
    if (!std::regex_search(log, m, line)) return box;
    box.found = true;
    const std::string unit = m[4];
    box.unit = unit == "in" ? 25.4 : unit == "m" ? 1000.0 : unit == "cm" ? 10.0 : 1.0;
    const int groups[6] = {1, 2, 3, 5, 6, 7};
    for (int k = 0; k < 6; ++k) box.c[k] = std::stod(m[groups[k]]) * box.unit;
    return box;
}

TEST_F(ExactBoxRoad, ATorusReportsItsTrueBoxNotItsControlNet)
{
    qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\nptorus t 10 3\nstepwrite a t torus.stp");
    ASSERT_TRUE(fs::exists(dir / "torus.stp"));
    const std::string log = run(dir / "torus.stp");
    // R 10, r 3 about z: x and y reach R + r, z reaches r; the box is 26 x 26 x 6.
    EXPECT_NE(log.find("The extreme corners of the bounding box are (-13.0000 -13.0000 -3.0000)mm and "
                       "(13.0000 13.0000 3.0000)mm"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The volume of the box is 4056.0000mm3"), std::string::npos) << log;
}

TEST_F(ExactBoxRoad, CorpusFilesMatchThePeersTightBox)
{
    // The peer enlarges its box by its tolerance (1e-7); the log prints four decimals in the
    // model's unit, so the bound is that rounding at the model's size.
    const char* files[] = {"step/as1-oc-214-mat.stp",      "step/bug28414_bug_toroidal_surface.stp",
                           "step/ec_turbine-A.stp",        "step/linkrods.step",
                           "step/screw.step",              "step/trj3_s1-ct-203.stp",
                           "step/trj6_k1-ug-214.stp",      "step/xr1-tc-blt.stp",
                           "iges/BIGES.igs",               "iges/OCC26138_Torus.igs",
                           "iges/OCC8842_cone_CATIA.igs",  "iges/bug22869_Spring.igs",
                           "iges/bad_header.igs",          "iges/occ22470.igs"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const fs::path file = qvxtest::corpusFile(name);
        if (file.empty() || !fs::exists(file)) continue;
        const bool iges = file.extension() == ".igs";
        const std::string peer = qvxtest::drawOutput(
            dir, std::string(iges ? "testreadiges {" : "testreadstep {") + file.string() +
                     "} s\nputs \"PEERBOX [bounding s -optimal -noTriangulation]\"");
        const std::vector<double> p = qvxtest::keyedNumbers(peer, "PEERBOX");
        ASSERT_EQ(p.size(), 6u) << peer;
        const LoggedBox ours = parseBox(run(file));
        ASSERT_TRUE(ours.found);
        const double size = std::max({p[3] - p[0], p[4] - p[1], p[5] - p[2]});
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(ours.c[k], p[k], 6e-5 * ours.unit + 1e-6 * size) << k;
    }
}

TEST_F(ExactBoxRoad, FacesWhoseFileCurvesLeaveTheSurfaceMatchThePeersBoxOfTheSameGeometry)
{
    // This file's model-space curves stand up to 1 mm off its trimmed surface, so the peer's
    // own reading (bounded by those curves) reaches 0.019 higher in z than the surface does. The
    // geometry we read is the surface trimmed by its parameter curves: the peer's tight box of our
    // STEP translation of it is the reference.
    const fs::path file = qvxtest::corpusFile("iges/PRO20359-L1.igs");
    if (file.empty() || !fs::exists(file)) GTEST_SKIP() << "corpus file missing";
    const LoggedBox ours = parseBox(run(file));
    ASSERT_TRUE(ours.found);
    ASSERT_TRUE(fs::exists(dir / "out.stp"));
    const std::string peer = qvxtest::drawOutput(
        dir, "testreadstep {" + (dir / "out.stp").string() + "} s\nputs \"PEERBOX [bounding s -optimal -noTriangulation]\"");
    const std::vector<double> p = qvxtest::keyedNumbers(peer, "PEERBOX");
    ASSERT_EQ(p.size(), 6u) << peer;
    const double size = std::max({p[3] - p[0], p[4] - p[1], p[5] - p[2]});
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(ours.c[k], p[k], 6e-5 * ours.unit + 1e-6 * size) << k;
}

TEST_F(ExactBoxRoad, AModelWithoutGeometryReportsAnEmptyBox)
{
    // A STEP file with a header and no shapes reads into an empty model.
    std::ofstream(dir / "empty.stp") << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                                        "FILE_NAME('e','',(''),(''),'','','');\nFILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\n"
                                        "ENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
    const std::string log = run(dir / "empty.stp");
    EXPECT_NE(log.find("Bounding box is empty"), std::string::npos) << log;
    EXPECT_EQ(log.find("extreme corners"), std::string::npos) << log;
}

} // namespace
