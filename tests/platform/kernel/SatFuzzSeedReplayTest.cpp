// The SAT/SAB fuzz entry over its seeds; the seeds other than the damaged ones restore.
#include "fuzz/SatFuzz.cpp"
#include "KernelFixtures.h"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(SatFuzz, SeedsReplayAndRestore)
{
    const std::string folder = std::string(QVX_TEST_SOURCE_DIR) + "/fuzz-seeds";
    EXPECT_GE(qvxtest::replaySeedFolder(folder, satFuzzOneInput), 7);
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind("damaged-", 0) == 0) continue;
        kerneltest::Restored r(kerneltest::fileBytes(file.path()));
        EXPECT_TRUE(r.result.ok()) << file.path() << ": " << r.result.error_message();
        EXPECT_GT(r.list.count(), 0) << file.path();
    }
}
