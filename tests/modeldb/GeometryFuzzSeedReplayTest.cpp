// Replays every seed of the geometry fuzz corpus through its fuzz entry point: inputs that once
// crashed or hung the B-spline operations (empty ranges, long knot runs, degree 0, NaN points).
// Renamed: the native reader's replay links its own entry point into the same executable.
#define LLVMFuzzerTestOneInput geometryFuzzOneInput
#include "fuzz/GeometryFuzz.cpp"
#undef LLVMFuzzerTestOneInput
#include "support/LogCapture.h"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(GeometryFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    qvxtest::LogToString log;
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/geometry-fuzz-seeds", geometryFuzzOneInput), 0);
}
