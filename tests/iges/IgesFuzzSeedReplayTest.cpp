// Replays every seed of the IGES reader's fuzz corpus through its fuzz entry point.
#include "fuzz/IgesFuzz.cpp"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(IgesSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    const int replayed = qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/fuzz-seeds", LLVMFuzzerTestOneInput);
    EXPECT_GT(replayed, 0);
}
