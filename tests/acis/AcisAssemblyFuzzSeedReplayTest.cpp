// The ACIS assembly fuzz entry over its seeds: each restores and converts into a scratch model
// without a crash, a leak or a hang; the models that place themselves are cut with a warning.
#define QVX_ACIS_ASSEMBLY_FUZZ_NO_ENTRY
#include "fuzz/AcisAssemblyFuzz.cpp"
#include "support/LogCapture.h"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

#include <string>

TEST(AcisAssemblyFuzz, SeedsConvertIntoAScratchModel)
{
    qvxtest::LogToString log;
    const std::string folder = std::string(QVX_TEST_SOURCE_DIR) + "/asm-fuzz-seeds";
    EXPECT_GT(qvxtest::replaySeedFolder(folder, acisAssemblyFuzzOneInput), 0);
    EXPECT_NE(log.str().find("places itself"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("reference to no model"), std::string::npos) << log.str();
}
