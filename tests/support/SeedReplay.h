// Replays every file of a fuzz seed folder through a libFuzzer entry point.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvxtest {

// The number of seeds replayed; each must answer 0.
inline int replaySeedFolder(const std::string& folder, int (*entry)(const uint8_t*, size_t))
{
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(entry(data.data(), data.size()), 0) << file.path();
        ++replayed;
    }
    return replayed;
}

} // namespace qvxtest
