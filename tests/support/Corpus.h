// Where tests find the shared sample files; a test that needs one skips when it is absent.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvxtest {

inline std::filesystem::path corpusDir()
{
    if (const char* env = std::getenv("QVX_CORPUS_DIR"); env && *env)
        return env;
    return QVX_CORPUS_DIR;
}

// Empty path when the file is not there.
inline std::filesystem::path corpusFile(const std::string& relative)
{
    auto p = corpusDir() / relative;
    return std::filesystem::exists(p) ? p : std::filesystem::path{};
}

inline std::filesystem::path dataDir() { return QVX_DATA_DIR; }

} // namespace qvxtest

#define QVX_REQUIRE_CORPUS(var, relative)                                   \
    const auto var = ::qvxtest::corpusFile(relative);                       \
    if (var.empty()) GTEST_SKIP() << "sample file absent: " << (relative)
