// Replays every seed of the native reader's fuzz corpus through its fuzz entry point.
#include "fuzz/NativeFileFuzz.cpp"
#include "modeldb/SpTdbLCS.h"
#include "support/LogCapture.h"
#include "support/SeedReplay.h"

#include <gtest/gtest.h>

void restoreProgramState();

TEST(NativeSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    qvxtest::LogToString log;
    const int replayed = qvxtest::replaySeedFolder(std::string(QVX_TEST_SOURCE_DIR) + "/native-seeds", LLVMFuzzerTestOneInput);
    setActiveLcs(nullptr);
    newModel();
    restoreProgramState();
    EXPECT_GT(replayed, 0);
}
