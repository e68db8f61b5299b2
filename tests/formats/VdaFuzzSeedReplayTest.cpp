// Replays every seed of the VDA-FS fuzz corpus through its fuzz entry point.
#include "fuzz/VdaFuzz.cpp"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(VdaFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/fuzz-seeds", LLVMFuzzerTestOneInput), 0);
}
