// Auto Stitch All on the console: the six faces of a 10 x 20 x 30 box, each written by Open
// CASCADE to a STEP file of its own, read together and stitched by the command, come out as the
// one solid Open CASCADE reads back.
#include "tests/step/StepWriteSupport.h"
#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(AutoStitchAllRoad, SixFaceFilesBecomeOneSolidOfTheBoxVolume)
{
    if (!qvxtest::haveOcctDraw()) GTEST_SKIP() << "occt-draw absent";
    const fs::path dir = fs::temp_directory_path() / ("qvx-stitch-all-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "faces.tcl") << "pload ALL\nbox b 10 20 30\nset i 1\n"
                                        "foreach f [explode b f] { newmodel; stepwrite a $f f$i.stp; incr i }\nexit\n";
    qvxtest::runShell("cd '" + dir.string() + "' && occt-draw -b -f faces.tcl");
    std::ofstream(dir / "all.txt") << "command 33060\n";
    int status = -1;
    const std::string output =
        qvxtest::runShell("cd '" + dir.string() + "' && QUARVEX_SCRIPT=all.txt '" + QVX_QUARVEX_EXE +
                              "' -console -i f1.stp -i f2.stp -i f3.stp -i f4.stp -i f5.stp -i f6.stp -o box.stp 2>&1",
                          &status);
    EXPECT_EQ(status, 0) << output;
    // 24 sides of six separate faces before, none after.
    const size_t before = output.find("24 one-sided edges were in the non-assembly part of the model before stitch.");
    const size_t after = output.find("0 one-sided edges remain in the non-assembly part of the model after stitch.");
    const size_t done = output.find("Done stitching.");
    ASSERT_NE(before, std::string::npos) << output;
    ASSERT_NE(after, std::string::npos) << output;
    ASSERT_NE(done, std::string::npos) << output;
    EXPECT_LT(before, after);
    EXPECT_LT(after, done);
    const qvxtest::OcctFigures peer = qvxtest::occtFigures(dir / "box.stp", dir);
    ASSERT_TRUE(peer.ok) << peer.text;
    EXPECT_EQ(peer.solids, 1);
    EXPECT_EQ(peer.faces, 6);
    EXPECT_NEAR(peer.volume, 6000.0, 6000.0 * 1e-6);
    fs::remove_all(dir);
}
