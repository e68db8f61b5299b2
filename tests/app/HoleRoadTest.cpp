// The hole commands through the batch test drive on blocks with holes that Open CASCADE writes:
// the filled block is read back by Open CASCADE as one valid solid of the un-holed block's volume
// (40 x 30 x 10 = 12000); refusals leave their message and the body as it was; coloured hole faces
// are red for Open CASCADE and, through our own reader, for view3dscene's tovrmlx3d.
#include "support/ConsoleRoad.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The repair tests' hole fixtures (plate.stp with bores of radius 3 and 4, counterbore.stp with a
// bore of radius 3 at (20, 15) widened to 6 for its top 3, blind.stp with a flat-bottomed hole of
// radius 3, 5 deep, there), and sheet.stp, a single square face, no solid; written once.
fs::path fixtureFolder()
{
    return fs::temp_directory_path() / ("quarvex-hole-fixtures-" + std::to_string(getpid()));
}

bool writeFixtures()
{
    static const bool written = [] {
        fs::create_directories(fixtureFolder());
        std::ifstream script(fs::path(QVX_TEST_SOURCE_DIR).parent_path() / "repair" / "hole-fixtures.tcl");
        std::stringstream text;
        text << "set out {" << fixtureFolder().string() << "}\n" << script.rdbuf()
             << "plane pl 0 0 0 0 0 1\nmkface sheet pl 0 10 0 10\ntestwritestep $out/sheet.stp sheet\n";
        qvxtest::drawOutput(fixtureFolder(), text.str());
        return fs::exists(fixtureFolder() / "sheet.stp");
    }();
    return written;
}

struct FolderRemoval {
    ~FolderRemoval()
    {
        std::error_code ec;
        fs::remove_all(fixtureFolder(), ec);
    }
} folderRemoval;

struct PeerSolid {
    int solids = -1, faces = -1;
    double volume = 0;
    bool valid = false;
};

} // namespace

class HoleRoad : public qvxtest::ConsoleRoad {
protected:
    HoleRoad() : ConsoleRoad("quarvex-holes-") {}
    void SetUp() override
    {
        ConsoleRoad::SetUp();
        if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw is not installed";
        ASSERT_TRUE(writeFixtures());
    }
    // The log of the run of the script over the input, written to the output.
    std::string run(const std::string& script, const std::string& input, const std::string& output)
    {
        std::ofstream(dir / "script.txt") << script;
        int status = -1;
        const fs::path in = fs::exists(dir / input) ? dir / input : fixtureFolder() / input;
        const std::string out = console("-i '" + in.string() + "' -o " + output, status, "script.txt");
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    PeerSolid peer(const std::string& file)
    {
        const std::string text = qvxtest::drawOutput(
            dir, qvxtest::drawRead(dir / file) +
                     "regexp {SOLID\\s*:\\s*(\\d+)} [nbshapes s] -> n\nputs \"SOLIDS $n\"\n"
                     "regexp {FACE\\s*:\\s*(\\d+)} [nbshapes s] -> n\nputs \"FACES $n\"\n"
                     "regexp {Mass\\s*:\\s*(\\S+)} [vprops s -full] -> v\nputs \"MASS $v\"\n"
                     "if {[regexp {seems to be valid} [checkshape s]]} {puts \"VALID 1\"} else {puts \"VALID 0\"}\n");
        PeerSolid p;
        const auto solids = qvxtest::keyedNumbers(text, "SOLIDS");
        const auto faces = qvxtest::keyedNumbers(text, "FACES");
        const auto mass = qvxtest::keyedNumbers(text, "MASS");
        const auto valid = qvxtest::keyedNumbers(text, "VALID");
        if (!solids.empty()) p.solids = int(solids[0]);
        if (!faces.empty()) p.faces = int(faces[0]);
        if (!mass.empty()) p.volume = mass[0];
        p.valid = !valid.empty() && valid[0] == 1;
        return p;
    }
};

TEST_F(HoleRoad, FillCommandsCloseTheHolesToTheBlock)
{
    const struct Case {
        const char* input;
        std::string script;
        const char* logged;
    } cases[] = {
        {"plate.stp", "command 33122\npick #1\n", "2 holes are filled"},
        // One face of the counterbore picks the whole step hole: walls, shoulder and bore.
        {"counterbore.stp", "command 33124\npick #1 26 15 8.5\ncomplete\n", nullptr},
        // The pocket's wall and bottom as a general region.
        {"blind.stp", "command 33126\npick #1 23 15 7\npick #1 20 15 5\ncomplete\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string log = run(c.script, c.input, "filled.step");
        if (c.logged) {
            EXPECT_NE(log.find("2 holes found"), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("Unable to fill"), std::string::npos) << log;
        const PeerSolid p = peer("filled.step");
        EXPECT_EQ(p.solids, 1);
        EXPECT_EQ(p.faces, 6);
        EXPECT_TRUE(p.valid);
        EXPECT_NEAR(p.volume, 12000.0, 12000.0 * 1e-7);
    }
}

TEST_F(HoleRoad, RefusedPicksLeaveTheirMessageAndTheBody)
{
    const struct Case {
        const char* input;
        std::string script;
        const char* message;
        int faces;
    } cases[] = {
        // A lone face has free edges and too few faces to be taken for a solid.
        {"sheet.stp", "command 33126\npick #1 5 5 0\n", "Not an oriented solid. Stitch the body first.", 1},
        // The plate keeps no hole list.
        {"plate.stp", "command 33259\npick #1\n", "Selected Body has no hole list.", 8},
        // The top face is no hole's.
        {"plate.stp", "command 33124\npick #1 2 2 10\n", "Picked face is not part of a hole.", 8},
        // The plate's top face alone: its rims run round the block's sides and the two bores; the
        // fill fails and the body stays as it was.
        {"plate.stp", "command 33126\npick #1 2 2 10\ncomplete\n", "Unable to fill. Problem boundary is highlighted.", 8},
        // The block's side at x = 40 does not touch the pocket's wall.
        {"blind.stp", "command 33126\npick #1 23 15 7\npick #1 40 15 5\n", "Picked face is not connected", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string log = run(c.script, c.input, "out.step");
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(peer("out.step").faces, c.faces);
    }
}

TEST_F(HoleRoad, AutoColorPaintsEveryHoleFace)
{
    if (std::system("command -v tovrmlx3d >/dev/null 2>&1") != 0) GTEST_SKIP() << "tovrmlx3d absent";
    const std::string log = run("command 33121\npick #1\n", "plate.stp", "colored.stp");
    EXPECT_NE(log.find("2 holes found"), std::string::npos) << log;
    const std::string colors =
        qvxtest::drawOutput(dir, "ReadStep D {" + (dir / "colored.stp").string() + "}\nputs \"COLORS [XGetAllColors D]\"");
    EXPECT_NE(colors.find("COLORS RED"), std::string::npos) << colors;
    // Read back by our reader and written as VRML: the two bores' faces are the red face sets.
    run("# read back\n", "colored.stp", "back.wrl");
    const std::string xml = qvxtest::runShell("tovrmlx3d '" + (dir / "back.wrl").string() + "' --encoding xml 2>/dev/null");
    int red = 0;
    for (size_t at = xml.find("emissiveColor=\"1 0 0\""); at != std::string::npos; at = xml.find("emissiveColor=\"1 0 0\"", at + 1))
        ++red;
    EXPECT_EQ(red, 2);
}

TEST_F(HoleRoad, OptionsAndListsWithoutTheWindow)
{
    const struct Case {
        const char* input;
        std::string script;
        std::vector<std::string> logged;
        std::vector<std::string> absent;
        // Faces of the body written (Open CASCADE): nothing changes any of them.
        int faces;
    } cases[] = {
        // The list goes to the log at the default two digits: the counterbore's section first, the
        // axis from the mouth down (rows by hand).
        {"blindcounterbore.stp",
         "command 63053\npick #1\n",
         {"1 holes found", "1 (0.00,0.00,-1.00) [(20.00,15.00,10.00),6.00,3.00,0.00][(20.00,15.00,7.00),3.00,5.00,0.00]"},
         {},
         10},
        // Cancelling the options dialog ahead: nothing is searched or filled.
        {"plate.stp", "answer cancel\ncommand 33122\npick #1\n", {}, {"holes found", "holes are filled"}, 8},
        // A body without holes: both counts, 0 each.
        {"boss.stp", "command 33122\npick #1\n", {"0 holes found", "0 holes are filled"}, {}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string log = run(c.script, c.input, "out.step");
        for (const std::string& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        for (const std::string& text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
        EXPECT_EQ(peer("out.step").faces, c.faces);
    }
}
