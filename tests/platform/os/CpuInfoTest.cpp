// Core counting over a made-up /sys tree: hyper-threads share a core, packages and dies do not.
#include "platform/os/CpuInfo.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct FakeSys {
    fs::path root;
    FakeSys()
    {
        char tmpl[] = "/tmp/qvxcpuXXXXXX";
        root = mkdtemp(tmpl);
    }
    ~FakeSys() { fs::remove_all(root); }
    void cpu(int n, int package, int core, int die = -1)
    {
        const fs::path topo = root / ("cpu" + std::to_string(n)) / "topology";
        fs::create_directories(topo);
        std::ofstream(topo / "physical_package_id") << package << "\n";
        std::ofstream(topo / "core_id") << core << "\n";
        if (die >= 0) std::ofstream(topo / "die_id") << die << "\n";
    }
};

} // namespace

TEST(CpuInfo, CountsDistinctCoresNotLogicalProcessors)
{
    FakeSys sys;
    // Two packages of two cores, each core with two hyper-threads: 4 physical cores.
    int n = 0;
    for (int package : {0, 1})
        for (int core : {0, 1})
            for (int thread = 0; thread < 2; ++thread) sys.cpu(n++, package, core);
    fs::create_directories(sys.root / "cpufreq");   // not a processor
    fs::create_directories(sys.root / "cpu99");     // offline: no topology
    EXPECT_EQ(countTopologyCores(sys.root.string()), 4);
}

TEST(CpuInfo, SameCoreIdOnAnotherDieIsAnotherCore)
{
    FakeSys sys;
    sys.cpu(0, 0, 0, 0);
    sys.cpu(1, 0, 0, 1);
    EXPECT_EQ(countTopologyCores(sys.root.string()), 2);
}

TEST(CpuInfo, MissingTreeCountsNothingAndTheOverrideHolds)
{
    EXPECT_EQ(countTopologyCores("/nonexistent/qvx"), 0);
    EXPECT_GE(queryPhysicalCores(), 1);
    overrideProcessorCores(6);
    EXPECT_EQ(countProcessorCores(), 6);
    overrideProcessorCores(0);
    EXPECT_EQ(countProcessorCores(), queryPhysicalCores());
}
