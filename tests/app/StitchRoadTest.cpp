// The -stitch road: the six faces of a 10 x 20 x 30 box written by Open CASCADE as six STEP files,
// moved apart along their normals, read with -stitch and written as one STEP file that Open
// CASCADE reads back as one solid.
#include "tests/step/StepWriteSupport.h"
#include "tests/support/Corpus.h"
#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using qvxtest::haveOcctDraw;
using qvxtest::occtFigures;
using qvxtest::OcctFigures;

namespace {

// Each face of the box moved out by gap along its outward normal, one file per face.
void writeExplodedBoxFaces(const fs::path& dir, double gap)
{
    const fs::path script = dir / "faces.tcl";
    std::ofstream(script) << "pload ALL\nbox b 10 20 30\nset i 1\n"
                             "foreach f [explode b f] {\n"
                             "  set bb [bounding $f]\n"
                             "  set d {0 0 0}\n"
                             "  set c {5 10 15}\n"
                             "  for {set k 0} {$k < 3} {incr k} {\n"
                             "    set lo [lindex $bb $k]; set hi [lindex $bb [expr $k+3]]\n"
                             "    if {$hi - $lo < 1e-6} { lset d $k [expr ($lo < [lindex $c $k]) ? -"
                          << gap << " : " << gap
                          << "] }\n"
                             "  }\n"
                             "  ttranslate $f [lindex $d 0] [lindex $d 1] [lindex $d 2]\n"
                             "  newmodel\n"
                             "  stepwrite a $f f$i.stp\n"
                             "  incr i\n"
                             "}\nexit\n";
    qvxtest::runShell("cd '" + dir.string() + "' && occt-draw -b -f faces.tcl");
}

} // namespace

TEST(StitchRoad, ExplodedBoxFacesBecomeTheSolidThePeerReads)
{
    if (!haveOcctDraw()) GTEST_SKIP() << "occt-draw absent";
    for (double gap : {0.0, 0.01, 0.1}) {
        SCOPED_TRACE(gap);
        const fs::path dir = fs::temp_directory_path() / ("qvx-stitch-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeExplodedBoxFaces(dir, gap);
        int status = -1;
        const std::string output = qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE +
                                                         "' -console -i f1.stp -i f2.stp -i f3.stp -i f4.stp -i f5.stp "
                                                         "-i f6.stp -stitch -o box.stp 2>&1",
                                                     &status);
        EXPECT_EQ(status, 0) << output;
        // The stitch after the last read joins the last free edges.
        const size_t last = output.rfind(" iterations done in no-split phase.");
        ASSERT_NE(last, std::string::npos) << output;
        EXPECT_EQ(output.substr(last, output.find('\n', last) - last),
                  " iterations done in no-split phase. 0 one-sided edge remains.");
        EXPECT_NE(output.find("0 one-sided edges remain in the non-assembly part of the model after stitch."),
                  std::string::npos);
        const OcctFigures peer = occtFigures(dir / "box.stp", dir);
        ASSERT_TRUE(peer.ok) << peer.text;
        EXPECT_EQ(peer.solids, 1);
        EXPECT_EQ(peer.shells, 1);
        EXPECT_EQ(peer.faces, 6);
        EXPECT_EQ(peer.edges, 12);
        EXPECT_EQ(peer.vertices, 8);
        // The faces keep their planes, moved out by the gap; the merged corners lie between.
        const double outer = (10 + 2 * gap) * (20 + 2 * gap) * (30 + 2 * gap);
        if (gap == 0.0)
            EXPECT_NEAR(peer.volume, 6000.0, 6000.0 * 1e-6);
        else {
            EXPECT_GE(peer.volume, 6000.0 * (1 - 1e-6));
            EXPECT_LE(peer.volume, outer * (1 + 1e-6));
        }
        fs::remove_all(dir);
    }
}

TEST(StitchRoad, SurfaceModelWithClosedEdgesClosesUp)
{
    // BIGES.igs: 15 faces with 52 free edges, circles among them, which Open CASCADE's sewing
    // closes up leaving no free edge; the stitched file keeps the 15 faces.
    const fs::path input = qvxtest::corpusFile("iges/BIGES.igs");
    if (!fs::exists(input)) GTEST_SKIP() << "sample file absent";
    if (!haveOcctDraw()) GTEST_SKIP() << "occt-draw absent";
    const fs::path dir = fs::temp_directory_path() / ("qvx-stitch-biges-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    int status = -1;
    const std::string output = qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console -i '" +
                                                     input.string() + "' -stitch -o out.stp 2>&1",
                                                 &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("52 one-sided edges were in the non-assembly part of the model before stitch."),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("0 one-sided edges remain in the non-assembly part of the model after stitch."),
              std::string::npos);
    const OcctFigures peer = occtFigures(dir / "out.stp", dir);
    ASSERT_TRUE(peer.ok) << peer.text;
    EXPECT_EQ(peer.faces, 15);
    fs::remove_all(dir);
}
