// Replays every seed of the VRML fuzz corpus through the fuzz entry's reading.
#include "fuzz/VrmlFuzzEntry.h"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

TEST(VrmlFuzzSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    EXPECT_GT(qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/vrml-fuzz-seeds", vrmlFuzzOne), 0);
}
