// The ACIS road setting through the console: with "AcisInProcess=0" ACIS reads and writes go
// through child copies of the program (their banners show in the log) and give the same files as
// in process, and a child killed while it reads fails the run with its message.
#include "support/ConsoleRoad.h"
#include "support/Corpus.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class AcisChildRoad : public qvxtest::ConsoleRoad {
protected:
    AcisChildRoad() : ConsoleRoad("qvx-acischild-") {}
    // The road setting in the run's settings file (the scratch folder is its config home).
    void setRoad(bool inProcess)
    {
        fs::create_directories(dir / "Quarvex_v23.0");
        std::ofstream(dir / "Quarvex_v23.0" / "settings.ini") << "[Settings]\nAcisInProcess=" << (inProcess ? 1 : 0) << "\n";
    }
    std::string bytes(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

size_t banners(const std::string& log)
{
    size_t n = 0;
    for (size_t at = log.find("File processor:"); at != std::string::npos; at = log.find("File processor:", at + 1)) ++n;
    return n;
}

// An assembly written as part files (a writing child) and its index read back and written as SAT
// (a reading and a writing child), and the same through one assembly file: byte for byte the
// files of the in-process road, with the date fixed. The program's own banner shows once per process.
TEST_F(AcisChildRoad, ChildrenWriteTheFilesOfTheInProcessRoad)
{
    QVX_REQUIRE_CORPUS(source, "step/trj6_as1-ec-214.stp");
    // Both roads' files carry the same date.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const std::vector<std::string> parts = {".saa", ".sat", "_Bolt.sat", "_Nut.sat", "_Plate.sat", "_Rod.sat",
                                            "_L-Bracket.sat", "_back.sat", ".asat", "_asm_back.sat"};
    for (const bool inProcess : {true, false}) {
        SCOPED_TRACE(inProcess ? "in process" : "child road");
        setRoad(inProcess);
        const std::string name = inProcess ? "own" : "child";
        int status = -1;
        std::string log = console("-write_acis_assembly -i '" + source.string() + "' -o " + name + ".sat", status);
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(banners(log), inProcess ? 1u : 2u) << log;
        log = console("-i " + name + ".saa -o " + name + "_back.sat", status);
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(banners(log), inProcess ? 1u : 3u) << log;
        // The same assembly as one assembly file, and that file read back.
        log = console("-i '" + source.string() + "' -o " + name + ".asat", status);
        ASSERT_EQ(status, 0) << log;
        log = console("-i " + name + ".asat -o " + name + "_asm_back.sat", status);
        ASSERT_EQ(status, 0) << log;
        EXPECT_EQ(banners(log), inProcess ? 1u : 3u) << log;
    }
    for (const std::string& part : parts) {
        SCOPED_TRACE(part);
        const std::string own = bytes("own" + part);
        EXPECT_FALSE(own.empty());
        if (part == ".saa") continue;  // it names its own parts
        EXPECT_EQ(bytes("child" + part), own);
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

// The reading child is killed (found as the helper's child that is not its spare, below this
// run's program only): the run logs "Process terminated abnormally." and exits 1.
TEST_F(AcisChildRoad, AKilledChildFailsTheRun)
{
    QVX_REQUIRE_CORPUS(source, "step/trj6_as1-ec-214.stp");
    setRoad(true);
    int status = -1;
    ASSERT_EQ((console("-write_acis_assembly -i '" + source.string() + "' -o asm.sat", status), status), 0);
    setRoad(false);
    const std::string script =
        "cd '" + dir.string() + "' || exit 9\nXDG_CONFIG_HOME='" + dir.string() + "' '" + QVX_QUARVEX_EXE +
        "' -console -i asm.saa -o out.stp > run.log 2>&1 & p=$!\n"
        "below() { cat /proc/$1/task/*/children 2>/dev/null; }\n"
        "for i in $(seq 1 4000); do for h in $(below $p); do for c in $(below $h); do "
        "[ \"$(cat /proc/$c/comm 2>/dev/null)\" = qvx-spare ] || { kill -9 $c && break 3; }; done; done; "
        "sleep 0.005; done\n"
        "wait $p; echo \"exit $?\"\n";
    const std::string out = qvxtest::runShell("bash -c '" + [&] {
        std::string quoted;
        for (char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        return quoted;
    }() + "'");
    const std::string log = bytes("run.log");
    EXPECT_NE(out.find("exit 1"), std::string::npos) << out << log;
    EXPECT_NE(log.find("Process terminated abnormally."), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "out.stp"));
}

} // namespace
