// Replays every seed of the STEP fuzz corpus through its fuzz entry point: texts cut short in
// strings, comments, lists and binaries, deep nesting, NUL bytes and oversized numbers.
#include "fuzz/StepFuzz.cpp"
#include "support/LogCapture.h"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(StepFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    qvxtest::LogToString log;
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/fuzz-seeds", LLVMFuzzerTestOneInput), 0);
}
