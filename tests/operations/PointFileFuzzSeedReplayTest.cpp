// Replays every seed of the point file fuzz corpus through its fuzz entry point.
#define LLVMFuzzerTestOneInput pointFileFuzzOneInput
#include "fuzz/PointFileFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(PointFileFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/point-file-seeds", pointFileFuzzOneInput), 0);
}
