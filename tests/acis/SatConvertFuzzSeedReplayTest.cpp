// The SAT/SAB reading fuzz entry over the kernel's seeds: each seed restores and converts into a
// scratch model without a crash, a leak or a hang (a group that holds itself among them).
#include "fuzz/SatConvertFuzz.cpp"
#include "support/LogCapture.h"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

#include <string>

TEST(SatConvertFuzz, KernelSeedsConvertIntoAScratchModel)
{
    qvxtest::LogToString log;
    const std::string folder = std::string(QVX_TEST_SOURCE_DIR) + "/../platform/kernel/fuzz-seeds";
    EXPECT_GE(qvxtest::replaySeedFolder(folder, satConvertFuzzOneInput), 14);
    EXPECT_NE(log.str().find("ACIS group that holds itself"), std::string::npos) << log.str();
}
