// VRML through the console: a corpus STL file written as VRML reads cleanly in tovrmlx3d, which
// finds as many facets as admesh counts in the source.
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(VrmlRoad, ShapeStlReadsCleanlyInTovrmlx3d)
{
    const fs::path source = qvxtest::corpusDir() / "stl" / "shape.stl";
    if (!fs::exists(source)) GTEST_SKIP() << "no STL corpus";
    if (std::system("command -v tovrmlx3d > /dev/null 2>&1") != 0) GTEST_SKIP() << "tovrmlx3d is not installed";
    const fs::path dir = fs::temp_directory_path() / ("qvx-vrml-road-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "shape.wrl";
    const std::string run = "'" + std::string(QVX_QUARVEX_EXE) + "' -console -i '" + source.string() + "' -o '" +
                            out.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0);
    const std::string convert = "tovrmlx3d '" + out.string() + "' > '" + (dir / "x3d").string() + "' 2> '" +
                                (dir / "err").string() + "'";
    EXPECT_EQ(std::system(convert.c_str()), 0);
    EXPECT_EQ(readAll(dir / "err"), "");
    // admesh-figures.tsv: shape.stl has 494 facets; tovrmlx3d ends each of them with -1.
    std::string x3d = readAll(dir / "x3d");
    const size_t at = x3d.find("coordIndex");
    ASSERT_NE(at, std::string::npos);
    std::istringstream list(x3d.substr(at, x3d.find(']', at) - at));
    int facets = 0;
    for (std::string word; list >> word;) facets += word == "-1" || word == "-1,";
    EXPECT_EQ(facets, 494);
    fs::remove_all(dir);
}

} // namespace
