// VRML through the console: corpus files written as VRML, with every write option, read cleanly
// in tovrmlx3d, which finds the facets admesh counts, the faces, edges and points Open CASCADE
// counts, and the nodes we wrote; a write that fails keeps the earlier file.
#include "support/Corpus.h"
#include "support/ShellRun.h"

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

size_t countOf(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

class VrmlModelRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v tovrmlx3d > /dev/null 2>&1") != 0) GTEST_SKIP() << "tovrmlx3d is not installed";
        dir = fs::temp_directory_path() /
              ("qvx-vrml-model-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int run(const std::string& args, const std::string& prefix = "")
    {
        int status = -1;
        output = qvxtest::runShell("cd '" + dir.string() + "' && " + prefix + "'" + QVX_QUARVEX_EXE + "' -console " +
                                   args, &status);
        return status;
    }
    fs::path dir;
    std::string output;
};

// Assemblies flattened and as DEF/USE, bodies with their edges, curves and points, in metres.
// Open CASCADE's figures count each part once (occt-figures.tsv: 53 faces in the as1 parts, 46
// edges in Disc); the points file holds three points (corpus README).
TEST_F(VrmlModelRoad, CorpusModelsReadCleanlyWithEveryOption)
{
    const struct {
        const char* file;
        const char* options;
        const char* node;
        int expected; // -1: only as many as we wrote
    } cases[] = {
        {"step/trj6_as1-ec-214.stp", "", "IndexedFaceSet", -1},
        {"step/trj6_as1-ec-214.stp", "-write_vrml_assembly", "IndexedFaceSet", 53},
        {"step/trj6_as1-ec-214.stp", "-write_vrml_assembly -vrml_inmeters", "IndexedFaceSet", 53},
        {"step/trj6_as1-ec-214.stp", "-write_vrml_edge -vrml_inmeters", "IndexedLineSet", -1},
        {"iges/Disc.igs", "-write_vrml_assembly", "IndexedLineSet", 46},
        {"iges/bug27069_points-with-comments.igs", "-vrml_inmeters", "PointSet", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.options);
        const fs::path input = qvxtest::corpusFile(c.file);
        if (input.empty()) GTEST_SKIP() << "sample files absent";
        ASSERT_EQ(run(std::string(c.options) + " -i '" + input.string() + "' -o out.wrl"), 0) << output;
        const std::string ours = readAll(dir / "out.wrl");
        int status = -1;
        const std::string theirs = qvxtest::runShell("cd '" + dir.string() + "' && tovrmlx3d out.wrl 2> /dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(qvxtest::runShell("cd '" + dir.string() + "' && tovrmlx3d out.wrl 2>&1 > /dev/null"), "");
        const size_t written = countOf(ours, c.node + std::string(" {"));
        EXPECT_GT(written, 0u);
        EXPECT_EQ(countOf(theirs, c.node), written);
        if (c.expected >= 0) EXPECT_EQ(written, size_t(c.expected));
        if (std::string(c.options).find("meters") != std::string::npos)
            EXPECT_NE(ours.find("# Length Units = Meters\n"), std::string::npos);
    }
}

TEST_F(VrmlModelRoad, AWriteThatFailsKeepsTheEarlierFile)
{
    QVX_REQUIRE_CORPUS(source, "stl/propeller.stl");
    std::ofstream(dir / "out.wrl") << "earlier\n";
    // The file size limit stops the megabytes of the propeller's face set at 64 KiB.
    EXPECT_NE(run("-i '" + source.string() + "' -o out.wrl", "trap '' XFSZ; ulimit -f 64; "), 0) << output;
    EXPECT_EQ(readAll(dir / "out.wrl"), "earlier\n");
    EXPECT_NE(output.find("Fail to write file"), std::string::npos) << output;
    for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "out.wrl");
}

} // namespace
