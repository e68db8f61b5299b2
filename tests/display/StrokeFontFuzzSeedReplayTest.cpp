// Replays every seed of the stroke-font fuzz corpus through its fuzz entry point.
#define LLVMFuzzerTestOneInput strokeFontFuzzOneInput
#include "fuzz/StrokeFontFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(StrokeFontFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/stroke-font-seeds", strokeFontFuzzOneInput), 0);
}
