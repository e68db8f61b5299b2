// Replays every seed of the NC fuzz corpus through its fuzz entry point.
#define LLVMFuzzerTestOneInput ncFuzzOneInput
#include "fuzz/NcFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(NcFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/nc-fuzz-seeds", ncFuzzOneInput), 0);
}
