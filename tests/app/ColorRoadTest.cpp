// Colouring through the batch test drive on a box that Open CASCADE writes: a face by picking, a
// face by name and the body by its source id take the current colour (red at start); Open
// CASCADE finds red in the STEP we write, and our reader brings it back, as the face sets that
// view3dscene's tovrmlx3d reads red from the VRML we then write.
#include "iges/OcctRead.h"
#include "support/ConsoleRoad.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <cstdlib>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Face sets whose material tovrmlx3d reads as pure red.
int peerRedFaceSets(const fs::path& file)
{
    const std::string xml = qvxtest::runShell("tovrmlx3d '" + file.string() + "' --encoding xml 2>/dev/null");
    int count = 0;
    const std::string red = "emissiveColor=\"1 0 0\"";
    for (size_t at = xml.find(red); at != std::string::npos; at = xml.find(red, at + 1)) ++count;
    return count;
}

} // namespace

class ColorRoad : public qvxtest::ConsoleRoad {
protected:
    ColorRoad() : ConsoleRoad("quarvex-color-") {}
    void run(const std::string& script, const std::string& input, const std::string& output)
    {
        std::ofstream(dir / "script.txt") << script;
        int status = -1;
        const std::string out = console("-i " + input + " -o " + output, status, "script.txt");
        EXPECT_EQ(status, 0) << out;
    }
};

TEST_F(ColorRoad, ColoursWrittenAndReadBack)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    if (std::system("command -v tovrmlx3d >/dev/null 2>&1") != 0) GTEST_SKIP() << "tovrmlx3d absent";
    qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\nbox b 10 20 30\nstepwrite a b box.stp");
    ASSERT_TRUE(fs::exists(dir / "box.stp"));
    // The box's faces are named Face1 to Face6 as read; its body's source id is its solid's
    // instance number in the file.
    std::ifstream in(dir / "box.stp");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t solid = text.rfind('#', text.find("MANIFOLD_SOLID_BREP"));
    ASSERT_NE(solid, std::string::npos);
    const std::string solidId = std::to_string(std::atoi(text.c_str() + solid + 1));
    const struct Case {
        std::string script;
        int redFaces;
    } cases[] = {
        {"command 32900\npick #1/face:3\ncomplete\n", 1},
        {"command 32902\ntype Face2\n", 1},
        {"command 32901\ntype " + solidId + "\n", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        run(c.script, "box.stp", "colored.stp");
        const std::string peer = qvxtest::drawOutput(dir, "ReadStep D {" + (dir / "colored.stp").string() +
                                                              "}\nputs \"COLORS [XGetAllColors D]\"");
        EXPECT_NE(peer.find("COLORS RED"), std::string::npos) << peer;
        run("# read back\n", "colored.stp", "back.wrl");
        EXPECT_EQ(peerRedFaceSets(dir / "back.wrl"), c.redFaces);
    }
}
