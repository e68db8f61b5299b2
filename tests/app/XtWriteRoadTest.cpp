// XT files written by the batch translator: the transmit header, and corpus solids through XT and
// back to STEP, where Open CASCADE finds the solid and the volume the corpus table gives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/PeerDraw.h"

namespace {

class XtWriteRoad : public qvxtest::ConsoleRoad {
protected:
    XtWriteRoad() : ConsoleRoad("qvx-xtwrite-") {}

    std::vector<std::string> lines(const std::string& name)
    {
        std::vector<std::string> out;
        std::ifstream in(dir / name);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

};


} // namespace

TEST_F(XtWriteRoad, ScrewHeaderAndVolumeThroughXt)
{
    const auto screw = qvxtest::corpusFile("step/screw.step");
    if (screw.empty() || !qvxtest::occtDrawInstalled()) GTEST_SKIP() << "corpus or occt-draw missing";
    int status = -1;
    console("-i '" + screw.string() + "' -o screw.x_t", status);
    ASSERT_EQ(status, 0);
    const std::vector<std::string> text = lines("screw.x_t");
    ASSERT_GE(text.size(), 9u);
    EXPECT_EQ(text[0], "**ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz**************************");
    EXPECT_EQ(text[1], "**PARASOLID !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~0123456789**************************");
    EXPECT_EQ(text[2], "**PART1;MC=unknown;MC_MODEL=unknown;MC_ID=unknown;OS=unknown;OS_RELEASE=unknown;");
    EXPECT_EQ(text[5], "**PART2;SCH=SCH_1500137_15003;USFLD_SIZE=0;");
    EXPECT_EQ(text[8].rfind("T51 : TRANSMIT FILE created by modeller version 150013717 SCH_1500137_15003", 0), 0u);

    console("-i screw.x_t -o back.stp", status);
    ASSERT_EQ(status, 0);
    const qvxtest::PeerSolids peer = qvxtest::peerStepSolids(dir, dir / "back.stp");
    EXPECT_EQ(peer.solids, 1);
    const double expected = qvxtest::corpusTableVolume("screw.step");
    ASSERT_GT(expected, 0);
    EXPECT_NEAR(peer.volume, expected, 1e-4 * expected);
}

// Every schema version reads back; the corpus solids keep the peer's volume.
TEST_F(XtWriteRoad, CorpusSolidsAndVersionsReadBack)
{
    if (!qvxtest::occtDrawInstalled()) GTEST_SKIP() << "occt-draw missing";
    const struct Case {
        const char* file;
        const char* version;
    } cases[] = {{"step/linkrods.step", "11"}, {"step/tr8_bv1_ct.stp", "12"}, {"step/trj2_io1-ec-214.stp", "13"},
                 {"step/xr1-tc-blt.stp", "14"}, {"step/trj4_d2-db-214.stp", "15"}, {"step/bug31000_InSensitive.stp", "15"}};
    for (const Case& c : cases) {
        const auto input = qvxtest::corpusFile(c.file);
        if (input.empty()) continue;
        int status = -1;
        console(std::string("-xt_write_version ") + c.version + " -i '" + input.string() + "' -o part.x_t", status);
        ASSERT_EQ(status, 0) << c.file;
        console("-i part.x_t -o back.stp", status);
        ASSERT_EQ(status, 0) << c.file;
        const qvxtest::PeerSolids peer = qvxtest::peerStepSolids(dir, dir / "back.stp");
        const double expected = qvxtest::corpusTableVolume(input.filename().string());
        EXPECT_EQ(peer.solids, 1) << c.file;
        EXPECT_NEAR(peer.volume, expected, 1e-4 * expected) << c.file;
    }
}

// A write that cannot be made fails the run; an earlier file stays as it was.
TEST_F(XtWriteRoad, AFailedWriteExitsOneAndKeepsTheEarlierFile)
{
    const auto screw = qvxtest::corpusFile("step/screw.step");
    if (screw.empty()) GTEST_SKIP() << "corpus missing";
    std::filesystem::create_directory(dir / "screw.x_t");
    int status = -1;
    console("-i '" + screw.string() + "' -o screw.x_b", status);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "screw.x_t"));
}
