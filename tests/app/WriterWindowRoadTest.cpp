// The File menu's writes in the window, driven by a script on the corpus screw: every file is
// read by a peer with the figures the corpus tables give for the screw, the meshes at the options'
// accuracy as the batch writes them; and an assembly picked for Parasolid, brought back to STEP,
// places its solids as the peer places them.
#include "WindowRoad.h"
#include "support/AdmeshReport.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <cstdlib>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using qvxtest::ScrewWindowRoad;

double screwVolume()
{
    for (const qvxtest::OcctRow& row : qvxtest::occtFigureRows())
        if (row.file == "screw.step") return row.volume;
    return 0;
}

bool haveTovrmlx3d()
{
    return std::system("command -v tovrmlx3d > /dev/null 2>&1") == 0;
}

class WriterWindowRoad : public ScrewWindowRoad {
protected:
    // DRAW's volume of each file, in order.
    std::vector<double> peerVolumes(const std::vector<std::string>& names)
    {
        std::string script;
        for (const std::string& name : names) {
            const bool iges = name.find(".igs") != std::string::npos;
            script += std::string(iges ? "testreadiges {" : "testreadstep {") + (dir / name).string() + "} s\n" +
                      "puts \"VOLUME [lindex [vprops s] 2]\"\n";
        }
        return qvxtest::keyedNumbers(qvxtest::drawOutput(dir, script), "VOLUME");
    }
};

TEST_F(WriterWindowRoad, EveryWriteOfTheScrewIsReadByItsPeer)
{
    if (!qvxtest::occtDrawInstalled() || !haveTovrmlx3d() || std::system("command -v admesh > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "occt-draw, tovrmlx3d or admesh is missing";
    const double volume = screwVolume();
    ASSERT_GT(volume, 0);
    // "By Picking" takes the screw, the one top-level entity.
    ASSERT_EQ(run("file all.igs\ncommand 32785\n"
                  "command 32786\npick #1\nfile picked.igs\ncomplete\n"
                  "file all214.stp\ncommand 32861\n"
                  "command 32862\npick #1\nfile picked214.stp\ncomplete\n"
                  "file all203.stp\ncommand 32823\n"
                  "command 32824\npick #1\nfile picked203.stp\ncomplete\n"
                  "file all.vda\ncommand 32992\n"
                  "file all.wrl\ncommand 32826\n"
                  "command 32827\npick #1\nfile picked.wrl\ncomplete\n"
                  "file binary.stl\ncommand 33019\n"
                  "file text.stl\ncommand 33020\n"
                  "pane pane.txt\nquit\n",
                  "'" + screw + "'"),
              0)
        << errors;
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    EXPECT_EQ(pane.find("[Error]"), std::string::npos) << pane;

    const std::vector<std::string> solids = {"all.igs", "picked.igs", "all214.stp", "picked214.stp", "all203.stp", "picked203.stp"};
    const std::vector<double> volumes = peerVolumes(solids);
    ASSERT_EQ(volumes.size(), solids.size());
    for (size_t i = 0; i < solids.size(); ++i) EXPECT_NEAR(volumes[i], volume, 0.01 * volume) << solids[i];

    // The two STL files hold the same facets; their meshes enclose the screw within 1 %.
    const qvxtest::Admesh binary = qvxtest::admesh(dir / "binary.stl");
    const qvxtest::Admesh text = qvxtest::admesh(dir / "text.stl");
    EXPECT_GT(binary.facets, 0) << binary.text;
    EXPECT_EQ(binary.facets, text.facets);
    EXPECT_EQ(binary.parts, 1);
    EXPECT_NEAR(binary.volume, volume, 0.01 * volume);
    EXPECT_NEAR(text.volume, volume, 0.01 * volume);
    EXPECT_NE(qvxtest::readText(dir / "text.stl").rfind("solid", 0), std::string::npos);

    for (const char* name : {"all.wrl", "picked.wrl"}) {
        const std::string convert = "tovrmlx3d '" + (dir / name).string() + "' > '" + (dir / "x3d").string() + "' 2> '" +
                                    (dir / "err").string() + "'";
        EXPECT_EQ(std::system(convert.c_str()), 0) << name;
        EXPECT_EQ(qvxtest::readText(dir / "err"), "") << name;
    }
    // VDA-FS has no peer here: the file opens with its header record.
    EXPECT_NE(qvxtest::readText(dir / "all.vda").substr(0, 80).find("=HEADER/"), std::string::npos);
}

// The distance to surface set in File Processing Options refines the window's STL and VRML as the
// batch option does the console's: admesh finds the console's facets in the window's STL, more
// than the display's mesh gives, one closed part whose volume is the peer's within two thirds of
// the distance times the area (the display's mesh is not); tovrmlx3d reads as many in the VRML.
TEST_F(WriterWindowRoad, TheAccuracyOfTheOptionsRefinesTheMeshesAsTheBatchOptionDoes)
{
    if (!haveTovrmlx3d() || std::system("command -v admesh > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "tovrmlx3d or admesh is missing";
    ASSERT_EQ(run("file plain.stl\ncommand 33020\n"
                  "answer distance:0.01\ncommand 32893\n"
                  "file fine.stl\ncommand 33020\nfile fine.wrl\ncommand 32826\n"
                  "pane pane.txt\nquit\n",
                  "'" + screw + "'"),
              0)
        << errors;
    int status = -1;
    qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console -tessAcc 0.01 -i '" + screw +
                          "' -o console.stl",
                      &status);
    ASSERT_EQ(status, 0);
    const qvxtest::Admesh plain = qvxtest::admesh(dir / "plain.stl");
    const qvxtest::Admesh fine = qvxtest::admesh(dir / "fine.stl");
    const qvxtest::Admesh console = qvxtest::admesh(dir / "console.stl");
    EXPECT_GT(plain.facets, 0) << plain.text;
    EXPECT_GT(fine.facets, plain.facets);
    EXPECT_EQ(fine.facets, console.facets);
    EXPECT_EQ(fine.parts, 1);
    EXPECT_EQ(fine.edgesFixed, 0);
    EXPECT_EQ(fine.backwards, 0);
    double area = 0;
    for (const qvxtest::OcctRow& row : qvxtest::occtFigureRows())
        if (row.file == "screw.step") area = row.area;
    EXPECT_NEAR(fine.volume, screwVolume(), 2.0 / 3.0 * 0.01 * area);

    const std::string x3d = qvxtest::runShell("tovrmlx3d '" + (dir / "fine.wrl").string() + "' 2> /dev/null", &status);
    EXPECT_EQ(status, 0);
    int facets = 0;
    for (size_t at = x3d.find("coordIndex"); at != std::string::npos; at = x3d.find("coordIndex", at + 1)) {
        std::istringstream list(x3d.substr(at + 10, x3d.find(']', at) - at - 10));
        for (std::string word; list >> word;) facets += word == "-1" || word == "-1,";
    }
    EXPECT_EQ(facets, console.facets);
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    EXPECT_EQ(pane.find("[Error]"), std::string::npos) << pane;
}

TEST_F(WriterWindowRoad, APickMadeTwiceIsDroppedAndCancelWritesNothing)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is missing";
    // Picked, taken back, picked again: the screw is written once. A cancelled file dialog
    // writes nothing.
    ASSERT_EQ(run("command 32786\npick #1\npick #1\npick #1\nfile thrice.igs\ncomplete\n"
                  "answer cancel\ncommand 32861\n"
                  "pane pane.txt\nquit\n",
                  "'" + screw + "'"),
              0)
        << errors;
    const std::vector<double> volumes = peerVolumes({"thrice.igs"});
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_NEAR(volumes[0], screwVolume(), 0.01 * screwVolume());
    const std::string pane = qvxtest::readText(dir / "pane.txt");
    EXPECT_EQ(pane.find("Writing file"), pane.rfind("Writing file")) << pane;
}

} // namespace

namespace {

class AssemblyWriterWindowRoad : public qvxtest::WindowRoad {};

TEST_F(AssemblyWriterWindowRoad, AnAssemblyPickedForParasolidPlacesEverySolidAsThePeerDoes)
{
    QVX_REQUIRE_CORPUS(assembly, "step/as1-oc-214-mat.stp");
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is missing";
    ASSERT_EQ(run("command 33018\nfile as1.x_t\npick #1\nquit\n", "'" + assembly.string() + "'"), 0) << errors;
    ASSERT_TRUE(std::filesystem::exists(dir / "as1.x_t"));
    // Back to STEP through the batch translator, so that the peer can hold the placed solids
    // against the assembly it reads itself.
    int status = -1;
    qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console -i as1.x_t -o back.stp", &status);
    ASSERT_EQ(status, 0);
    const std::string text = qvxtest::drawOutput(
        dir, "testreadstep {" + assembly.string() + "} a\nputs \"ORIGINAL [lindex [vprops a] 2] [bounding a -optimal]\"\n" +
                 "testreadstep {" + (dir / "back.stp").string() + "} b\n" +
                 "puts \"BACK [lindex [vprops b] 2] [bounding b -optimal]\"");
    const std::vector<double> original = qvxtest::keyedNumbers(text, "ORIGINAL");
    const std::vector<double> back = qvxtest::keyedNumbers(text, "BACK");
    ASSERT_EQ(original.size(), 7u) << text;
    ASSERT_EQ(back.size(), 7u) << text;
    EXPECT_NEAR(back[0], original[0], 1e-3 * original[0]);
    for (int k = 1; k < 7; ++k) EXPECT_NEAR(back[k], original[k], 1e-3) << k;
}

} // namespace
