// Measures through the batch test drive on a 10 x 20 x 30 box that Open CASCADE writes: the
// location of a corner, the distance between two corners (worked by hand), a measure run while
// Move waits, and the cosmetic figures that Clear Cosmetic Graphics removes.
#include "iges/OcctRead.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MeasureRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("quarvex-measure-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    bool writeBox()
    {
        std::ofstream(dir / "box.tcl") << "pload ALL\nbox b 10 20 30\nstepwrite a b box.stp\nexit\n";
        qvxtest::runShell("cd '" + dir.string() + "' && occt-draw -b -f box.tcl");
        return fs::exists(dir / "box.stp");
    }
    std::string run(const std::string& script, int& status)
    {
        std::ofstream(dir / "script.txt") << script;
        return qvxtest::runShell("cd '" + dir.string() + "' && QUARVEX_SCRIPT=script.txt '" + QVX_QUARVEX_EXE +
                                     "' -console -i box.stp -o out.stp",
                                 &status);
    }
    fs::path dir;
};

} // namespace

TEST_F(MeasureRoad, PointsAndDistancesOfTheBoxCorners)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    ASSERT_TRUE(writeBox());
    // |(10, 20, 30)| = sqrt(1400) = 37.416573867..., in the log's four decimals
    const struct Case {
        const char* name;
        const char* script;
        std::vector<const char*> logged;
    } cases[] = {
        {"two-point distance", "command 32925\npick #1 0 0 0\npick #1 10 20 30\n",
         {"<1>*-- Measure Distance Between Two Points\n", "is 37.4166 mm\n"}},
        {"point location", "command 32924\npick #1 10 20 29.9\n",
         {"<1>*-- Measure Point Location\n", " is located at (10.0000 20.0000 30.0000)mm\n"}},
        // Move waits for its vector; the measure runs in between and Move then finishes.
        {"a measure while Move waits", "command 33083\npick #1\ncomplete\ncommand 32925\npick #1 0 0 0\npick #1 0 20 0\ntype 5 0 0\n",
         {"<2>*-- Measure Distance Between Two Points\n", "is 20.0000 mm\n", "Objects are moved by (5.0000 0.0000 0.0000)mm\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const std::string out = run(c.script, status);
        EXPECT_EQ(status, 0) << out;
        for (const char* line : c.logged) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
}

TEST_F(MeasureRoad, FiguresAccumulateUntilCleared)
{
    if (!qvxtest::occtDrawPresent()) GTEST_SKIP() << "occt-draw absent";
    ASSERT_TRUE(writeBox());
    // Clear Cosmetic Graphics is enabled only while figures are shown: two distances leave two,
    // one clear removes both, and a second clear is refused.
    int status = -1;
    std::string out = run("command 32925\npick #1 0 0 0\npick #1 10 0 0\ncommand 32925\npick #1 0 0 0\npick #1 0 20 0\n"
                          "command 32915\ncommand 32915\n",
                          status);
    EXPECT_EQ(status, 4) << out;
    EXPECT_NE(out.find("script line 8: "), std::string::npos) << out;
    EXPECT_NE(out.find("is 10.0000 mm\n"), std::string::npos) << out;
    // A location measure leaves no figure: nothing to clear.
    out = run("command 32924\npick #1 0 0 0\ncommand 32915\n", status);
    EXPECT_EQ(status, 4) << out;
    EXPECT_NE(out.find("script line 3: "), std::string::npos) << out;
}
