// The -stitch road: the six faces of a 10 x 20 x 30 box written by Open CASCADE as six STEP files,
// moved apart along their normals, read with -stitch and written as one STEP file that Open
// CASCADE reads back as one solid.
#include "tests/step/StepWriteSupport.h"
#include "tests/support/Corpus.h"
#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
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

// A fresh folder for one run, and the sample read with -stitch into out.stp there: the output
// and, through status, the exit status.
std::string stitchSample(const fs::path& input, const fs::path& dir, int& status)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    return qvxtest::runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console -i '" + input.string() +
                                 "' -stitch -o out.stp 2>&1",
                             &status);
}

// The figures of a sewn or read shape as occt-draw counts them, one "<tag> faces shells solids
// free-edges valid" line per shape.
struct PeerShape {
    int faces = -1, shells = -1, solids = -1, free = -1;
    bool valid = false;
};

PeerShape peerLine(const std::string& text, const std::string& tag)
{
    PeerShape p;
    const size_t at = text.find("\n" + tag + " ");
    if (at == std::string::npos) return p;
    std::istringstream in(text.substr(at + tag.size() + 2));
    std::string valid;
    in >> p.faces >> p.shells >> p.solids >> p.free >> valid;
    p.valid = valid == "valid";
    return p;
}

// Open CASCADE sews the sample at tolerance t (PEER) and reads our stitched STEP file (OURS).
std::string peerSewing(const fs::path& sample, const fs::path& ours, double t, const fs::path& dir)
{
    const fs::path script = dir / "sew.tcl";
    const bool iges = sample.extension() != ".stp" && sample.extension() != ".step";
    // Inline, not in a procedure: DRAW's shapes are global variables.
    auto figures = [t](const std::string& tag, const std::string& s) {
        std::ostringstream out;
        out << "set n [nbshapes " << s << "]\n"
            << "regexp {FACE *: *([0-9]+)} $n -> f\nregexp {SHELL *: *([0-9]+)} $n -> sh\n"
            << "regexp {SOLID *: *([0-9]+)} $n -> so\nfreebounds " << s << " " << t << "\n"
            << "set fe [llength [explode " << s << "_c e]]\n"
            << "set ok [expr {[string match {*seems to be valid*} [checkshape " << s << "]] ? {valid} : {faulty}}]\n"
            << "puts \"\\n" << tag << " $f $sh $so $fe $ok\"\n";
        return out.str();
    };
    std::ofstream(script) << "pload ALL\n"
                          << (iges ? "igesbrep {" + sample.string() + "} a *\n"
                                   : "stepread {" + sample.string() + "} a *\nrenamevar a_1 a\n")
                          << "sewing r " << t << " a\n" << figures("PEER", "r") << "stepread {" << ours.string()
                          << "} s *\n" << figures("OURS", "s_1") << "exit\n";
    return qvxtest::runShell("occt-draw -b -f '" + script.string() + "'");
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
    int status = -1;
    const std::string output = stitchSample(input, dir, status);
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

TEST(StitchRoad, CorpusSurfaceModelsAgainstThePeersSewing)
{
    // Each sample stitched by -stitch and sewn by Open CASCADE at the largest vertex tolerance we
    // tried (its default 1e-6 when no pass ran): as few free edges, the same faces, a clean shape.
    // The bearing's 213 faces keep 25 free edges in one open shell on both sides. BIGES holds a
    // 100 x 100 x 100 cube and a 200 x 300 x 50 block meeting at a corner and a cylinder of radius
    // 100 and height 200: the peer joins the two blocks along the stretches of edge they share into
    // one shell, we close three solids of volume 1e6, 3e6 and 2e6 pi. The open box of bug25169
    // already uses each edge twice, so it has no one-sided edge, logs no stitch and comes out a solid.
    if (!haveOcctDraw()) GTEST_SKIP() << "occt-draw absent";
    struct Case {
        const char* file;
        int before, remaining, shells, solids;
        double volume; // 0: not checked (an open shell)
    };
    const double pi = std::acos(-1.0);
    const Case cases[] = {
        {"iges/bearing.iges", 925, 25, 1, 0, 0.0},
        {"iges/BIGES.igs", 52, 0, 3, 3, 4e6 + 2e6 * pi},
        {"step/bug25169_box-openshell.stp", 0, 0, 1, 1, 8000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path input = qvxtest::corpusFile(c.file);
        if (!fs::exists(input)) continue;
        const fs::path dir = fs::temp_directory_path() / ("qvx-sew-" + std::to_string(::getpid()));
        int status = -1;
        const std::string output = stitchSample(input, dir, status);
        EXPECT_EQ(status, 0) << output;
        if (c.before > 0) {
            EXPECT_NE(output.find(std::to_string(c.before) +
                                  " one-sided edges were in the non-assembly part of the model before stitch.\n" +
                                  std::to_string(c.remaining) +
                                  " one-sided edges remain in the non-assembly part of the model after stitch."),
                      std::string::npos)
                << output;
        } else {
            EXPECT_EQ(output.find("one-sided"), std::string::npos) << output;
        }
        double t = 1e-6;
        const std::regex tried("vertex tolerance= ([0-9.]+)");
        for (std::sregex_iterator it(output.begin(), output.end(), tried), end; it != end; ++it)
            t = std::max(t, std::stod((*it)[1]));
        const std::string text = peerSewing(input, dir / "out.stp", t, dir);
        const PeerShape peer = peerLine(text, "PEER"), ours = peerLine(text, "OURS");
        ASSERT_GE(peer.faces, 0) << text;
        ASSERT_GE(ours.faces, 0) << text;
        EXPECT_EQ(ours.faces, peer.faces);
        EXPECT_LE(ours.free, peer.free);
        EXPECT_EQ(ours.free, c.remaining);
        EXPECT_TRUE(ours.valid) << text;
        EXPECT_EQ(ours.shells, c.shells);
        EXPECT_EQ(ours.solids, c.solids);
        if (c.volume > 0) {
            const OcctFigures figures = occtFigures(dir / "out.stp", dir);
            ASSERT_TRUE(figures.ok) << figures.text;
            EXPECT_NEAR(figures.volume, c.volume, c.volume * 1e-4);
        }
        fs::remove_all(dir);
    }
}
