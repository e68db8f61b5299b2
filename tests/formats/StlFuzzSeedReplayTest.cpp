// Replays every seed of the STL fuzz corpus through its fuzz entry point.
// The VDA-FS replay in this executable defines the entry point under its own name.
#define LLVMFuzzerTestOneInput stlFuzzOneInput
#include "fuzz/StlFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(StlFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/stl-fuzz-seeds", stlFuzzOneInput), 0);
}
