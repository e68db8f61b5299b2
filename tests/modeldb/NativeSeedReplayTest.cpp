// Replays every seed of the native reader's fuzz corpus through its fuzz entry point.
#include "fuzz/NativeFileFuzz.cpp"
#include "modeldb/SpTdbLCS.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

void restoreProgramState();

TEST(NativeSeedReplay, EverySeedRunsThroughTheFuzzEntryPoint)
{
    qvxtest::LogToString log;
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(std::string(QVX_TEST_SOURCE_DIR) + "/native-seeds")) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(LLVMFuzzerTestOneInput(data.data(), data.size()), 0) << file.path();
        ++replayed;
    }
    setActiveLcs(nullptr);
    newModel();
    restoreProgramState();
    EXPECT_GT(replayed, 0);
}
