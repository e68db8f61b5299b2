// Reversal through the batch test drive: a plate that Open CASCADE writes, turned inside out once
// and twice and written as STEP, whose volume read back is the negative of the one worked by hand
// and then the volume again (Open CASCADE, which orients a solid outward as it reads it, finds the
// same plate in both); an STL polygon turned over once (admesh reverses every facet as the volume
// is negative) and twice (admesh leaves it).
#include "iges/OcctRead.h"
#include "support/AdmeshReport.h"
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ReversalRoad : public qvxtest::ConsoleRoad {
protected:
    ReversalRoad() : ConsoleRoad("quarvex-reverse-") {}
    // The program on the input with the script; its output, the exit status through status.
    std::string run(const std::string& script, const std::string& input, const std::string& output, int& status)
    {
        std::ofstream(dir / "script.txt") << script;
        return console("-i " + input + " -o " + output, status, "script.txt");
    }
};

const char* const kOnce = "command 32780\npick #1\n";
const char* const kTwice = "command 32780\npick #1\ncommand 32780\npick #1\n";

} // namespace

TEST_F(ReversalRoad, PlateVolumeTurnsNegativeAndBack)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    // A 40 x 30 x 10 plate with holes of radius 3 and 4 through it: V = 12000 - 250 pi.
    qvxtest::drawOutput(dir, "cd {" + dir.string() + "}\n" + qvxtest::drawPlate());
    ASSERT_TRUE(fs::exists(dir / "plate.stp"));
    const double V = 12000 - 250 * M_PI;
    const struct Case {
        const char* script;
        const char* output;
        double volume;
    } cases[] = {{kOnce, "once.stp", -V}, {kTwice, "twice.stp", V}};
    for (const Case& c : cases) {
        int status = -1;
        std::string out = run(c.script, "plate.stp", c.output, status);
        ASSERT_EQ(status, 0) << out;
        // The written file read again and measured: four decimals in the log.
        std::ofstream(dir / "measure.txt") << "command 32985\npick #1\ncomplete\n";
        out = console("-i " + std::string(c.output) + " -o measured.stp", status, "measure.txt");
        ASSERT_EQ(status, 0) << out;
        const std::string key = "enclosed by the picked objects is: ";
        const size_t at = out.find(key);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NEAR(std::strtod(out.c_str() + at + key.size(), nullptr), c.volume, 1e-4) << c.output << "\n" << out;
        const std::string peer = qvxtest::drawOutput(
            dir, qvxtest::drawRead(dir / c.output) + "regexp {Mass\\s*:\\s*(\\S+)} [vprops s 1e-9] -> v\nputs \"VOLUME $v\"");
        const std::vector<double> volume = qvxtest::keyedNumbers(peer, "VOLUME");
        ASSERT_EQ(volume.size(), 1u) << peer;
        // The peer prints six digits.
        EXPECT_NEAR(volume[0], V, 1e-5 * V) << c.output << "\n" << peer;
    }
}

TEST_F(ReversalRoad, PolygonFacetsTurnOverAndBack)
{
    QVX_REQUIRE_CORPUS(stl, "stl/shape.stl");
    fs::copy_file(stl, dir / "shape.stl");
    const struct Case {
        const char* script;
        const char* output;
        bool reversed;
    } cases[] = {{kOnce, "once.stl", true}, {kTwice, "twice.stl", false}};
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = run(c.script, "shape.stl", c.output, status);
        ASSERT_EQ(status, 0) << out;
        const qvxtest::Admesh report = qvxtest::admesh(dir / c.output);
        // admesh turns a mesh of negative volume over whole before it measures it.
        EXPECT_EQ(report.text.find("because volume is negative") != std::string::npos, c.reversed) << report.text;
        EXPECT_EQ(report.reversed, c.reversed ? report.facets : 0) << report.text;
        EXPECT_NEAR(report.volume, 328753.03125, 1e-5 * 328753.03125) << report.text;
    }
}
