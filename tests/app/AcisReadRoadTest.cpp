// SAT and SAB files through the console: the box ezdxf writes in three forms reaches Open CASCADE
// as one solid of volume 6000; the corpus files come in closed, the polyhedral ones with the
// volumes their README gives (admesh on our STL), the tori with 2 pi^2 R r^2 (Open CASCADE on our
// STEP); a file that is not there fails the run.
#include "support/AdmeshReport.h"
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class AcisReadRoad : public qvxtest::ConsoleRoad {
protected:
    AcisReadRoad() : ConsoleRoad("qvx-acisroad-") {}
};

const std::string ezdxfPeer = "/usr/bin/python3 " + std::string(QVX_TEST_SOURCE_DIR) + "/../platform/kernel/ezdxf_peer.py";

bool haveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf.acis.api' 2>/dev/null") == 0; }

// Solids, faces, edges and volume of a STEP file read by Open CASCADE; -1 for what it did not print.
struct Peer {
    std::string text;
    double solids = -1, faces = -1, edges = -1, volume = -1;
};

Peer peerFigures(const fs::path& dir, const fs::path& step)
{
    const std::string script = qvxtest::drawRead(step, "r") + qvxtest::drawSolidsAndMassLines("r") +
                               "set n [nbshapes r]\nregexp {FACE\\s*:\\s*(\\d+)} $n -> f\n"
                               "regexp {EDGE\\s*:\\s*(\\d+)} $n -> e\nputs \"SHAPES $f $e\"\n";
    Peer p;
    p.text = qvxtest::drawOutput(dir, script);
    const std::vector<double> solids = qvxtest::keyedNumbers(p.text, "SOLIDS");
    const std::vector<double> shapes = qvxtest::keyedNumbers(p.text, "SHAPES");
    const std::vector<double> mass = qvxtest::keyedNumbers(p.text, "MASS");
    if (solids.size() == 1) p.solids = solids[0];
    if (shapes.size() == 2) {
        p.faces = shapes[0];
        p.edges = shapes[1];
    }
    if (mass.size() == 2) p.volume = mass[0];
    return p;
}

} // namespace

TEST_F(AcisReadRoad, TheEzdxfBoxReachesOpenCascadeAsOneSolidOfVolume6000)
{
    if (!haveEzdxf() || !qvxtest::occtDrawInstalled()) GTEST_SKIP() << "ezdxf or occt-draw is missing";
    for (const char* form : {"sat700", "sat21800", "sab"}) {
        SCOPED_TRACE(form);
        const std::string input = std::string("box_") + form + (std::string(form) == "sab" ? ".sab" : ".sat");
        qvxtest::runShell(ezdxfPeer + " write box " + form + " '" + (dir / input).string() + "'");
        fs::remove(dir / "out.stp");
        int status = -1;
        const std::string log = console("-logacis -i " + input + " -o out.stp", status);
        EXPECT_EQ(status, 0) << log;
        EXPECT_NE(log.find("Reading file ... " + input), std::string::npos) << log;
        EXPECT_NE(log.find("Entity Processing Summary"), std::string::npos) << log;
        for (const char* row : {"Body                                 1                1                1",
                                "Face                                 6                0                6",
                                "Plane                                6                0                6"})
            EXPECT_NE(log.find(row), std::string::npos) << row << "\n" << log;
        const Peer peer = peerFigures(dir, dir / "out.stp");
        EXPECT_EQ(peer.solids, 1) << peer.text;
        EXPECT_EQ(peer.faces, 6) << peer.text;
        EXPECT_EQ(peer.edges, 12) << peer.text;
        EXPECT_NEAR(peer.volume, 6000.0, 6000.0 * 1e-6) << peer.text;
    }
}

// The README's volumes: admesh on our STL of the polyhedral files (one closed part each).
TEST_F(AcisReadRoad, PolyhedralCorpusFilesHaveTheirReadmeVolumes)
{
    if (qvxtest::corpusFile("sat/cube777.sat").empty()) GTEST_SKIP() << "no SAT corpus";
    if (std::system("command -v admesh >/dev/null 2>&1") != 0) GTEST_SKIP() << "admesh is not installed";
    struct Case {
        const char* name;
        double volume;
    };
    for (const Case c : {Case{"cube777", 469097433.0}, Case{"prism", 20.493389}, Case{"solid1", 875.0},
                         Case{"solid2", 962.027160}}) {
        SCOPED_TRACE(c.name);
        fs::copy_file(qvxtest::corpusFile(std::string("sat/") + c.name + ".sat"), dir / (std::string(c.name) + ".sat"));
        int status = -1;
        const std::string log = console(std::string("-i ") + c.name + ".sat -o out.stl", status);
        ASSERT_EQ(status, 0) << log;
        const qvxtest::Admesh a = qvxtest::admesh(dir / "out.stl");
        EXPECT_EQ(a.parts, 1) << a.text;
        EXPECT_EQ(a.backwards, 0) << a.text;
        EXPECT_NEAR(a.volume, c.volume, c.volume * 1e-6) << a.text;
        fs::remove(dir / "out.stl");
    }
}

// Curved faces: the tori (volume 2 pi^2 x 32 x 10^2 by Open CASCADE), solid3 with its cone face
// and the sphere of sphere.sab each one solid; solid3's faces and edges as the README counts them.
TEST_F(AcisReadRoad, CurvedCorpusFilesAreClosedSolids)
{
    if (qvxtest::corpusFile("sat/torus_v400.sat").empty()) GTEST_SKIP() << "no SAT corpus";
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
    const double torus = 2 * M_PI * M_PI * 32 * 10 * 10;
    struct Case {
        const char* file;
        int faces, edges; // -1: not compared
        double volume;    // 0: not compared
    };
    for (const Case c : {Case{"torus_v400.sat", 1, -1, torus}, Case{"torus_v700.sat", 1, -1, torus},
                         Case{"solid3.sat", 8, 18, 0}, Case{"solid4.sat", 7, -1, 0}, Case{"sphere.sab", 1, -1, 0}}) {
        SCOPED_TRACE(c.file);
        fs::copy_file(qvxtest::corpusFile(std::string("sat/") + c.file), dir / c.file);
        fs::remove(dir / "out.stp");
        int status = -1;
        const std::string log = console(std::string("-i ") + c.file + " -o out.stp", status);
        ASSERT_EQ(status, 0) << log;
        const Peer peer = peerFigures(dir, dir / "out.stp");
        EXPECT_EQ(peer.solids, 1) << peer.text;
        EXPECT_EQ(peer.faces, c.faces) << peer.text;
        if (c.edges >= 0) EXPECT_EQ(peer.edges, c.edges) << peer.text;
        EXPECT_GT(peer.volume, 0.0) << peer.text;
        if (c.volume > 0) EXPECT_NEAR(peer.volume, c.volume, c.volume * 1e-4) << peer.text;
    }
}

TEST_F(AcisReadRoad, AMissingFileFailsTheRun)
{
    int status = -1;
    const std::string log = console("-i none.sat -o out.stp", status);
    EXPECT_EQ(status, 1) << log;
    EXPECT_NE(log.find("Fail to open file"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "out.stp"));
}
