// Where tests find the shared sample files; a test that needs one skips when it is absent.
#pragma once
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// One row of the peer's figures (occt-figures.tsv): counts, volume, area and its box (min x, y,
// z, max x, y, z).
struct OcctRow {
    std::string file;
    int solids = 0, shells = 0, faces = 0, edges = 0;
    double volume = 0, area = 0;
    std::array<double, 6> box{};
};

// Empty when the table is absent.
inline std::vector<OcctRow> occtFigureRows()
{
    std::vector<OcctRow> rows;
    std::ifstream table(corpusDir() / "occt-figures.tsv");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream in(line);
        OcctRow r;
        double seconds = 0;
        in >> r.file >> seconds >> r.solids >> r.shells >> r.faces >> r.edges >> r.volume >> r.area;
        for (double& v : r.box) in >> v;
        if (in) rows.push_back(r);
    }
    return rows;
}

} // namespace qvxtest

#define QVX_REQUIRE_CORPUS(var, relative)                                   \
    const auto var = ::qvxtest::corpusFile(relative);                       \
    if (var.empty()) GTEST_SKIP() << "sample file absent: " << (relative)
