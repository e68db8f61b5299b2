// STL through the console: every corpus file copied as text and binary STL and read by admesh
// with the figures it gives the originals, the road through the native file, and a write that
// fails part way.
#include "formats/VdaFiles.h"
#include "support/Corpus.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Figures {
    std::string name;
    int facets = 0;
    double volume = 0.0;
};

std::vector<Figures> corpusFigures()
{
    std::vector<Figures> rows;
    std::ifstream in(qvxtest::corpusDir() / "admesh-figures.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Figures f;
        fields >> f.name >> f.facets >> f.volume;
        if (fields && fs::exists(qvxtest::corpusDir() / "stl" / f.name)) rows.push_back(f);
    }
    return rows;
}

bool haveAdmesh()
{
    return std::system("command -v admesh >/dev/null 2>&1") == 0;
}

// admesh's facet count as read and its volume.
Figures admesh(const fs::path& file)
{
    const std::string text = qvxtest::runShell("admesh '" + file.string() + "'");
    auto after = [&](const std::string& key) {
        const size_t at = text.find(key);
        return at == std::string::npos ? std::string() : text.substr(at + key.size());
    };
    Figures f;
    std::istringstream(after("Number of facets                 :")) >> f.facets;
    std::istringstream(after("Volume   :")) >> f.volume;
    return f;
}

class StlRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("qvx-stl-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int run(const std::string& args, const std::string& prefix = "")
    {
        int status = -1;
        output = qvxtest::runShell("cd '" + dir.string() + "' && " + prefix + "'" + QVX_QUARVEX_EXE + "' -console " + args, &status);
        return status;
    }
    fs::path dir;
    std::string output;
};

// admesh drops the one facet of propeller.stl that has two equal corners, as the reader does.
int keptFacets(const Figures& f)
{
    return f.name == "propeller.stl" ? f.facets - 1 : f.facets;
}

} // namespace

TEST_F(StlRoad, CorpusFilesCopyAsTextAndBinaryWithAdmeshFigures)
{
    const auto rows = corpusFigures();
    if (rows.empty()) GTEST_SKIP() << "no STL corpus";
    if (!haveAdmesh()) GTEST_SKIP() << "admesh is not installed";
    for (const Figures& f : rows) {
        fs::copy_file(qvxtest::corpusDir() / "stl" / f.name, dir / f.name);
        for (const std::string binary : {"", "-binary_stl "}) {
            SCOPED_TRACE(f.name + " " + binary);
            ASSERT_EQ(run(binary + "-i " + f.name + " -o copy.stl"), 0) << output;
            const Figures copy = admesh(dir / "copy.stl");
            EXPECT_EQ(copy.facets, keptFacets(f));
            // Volume as admesh sums it in single precision.
            EXPECT_NEAR(copy.volume, f.volume, 1e-5 * f.volume);
            if (!binary.empty()) EXPECT_EQ(fs::file_size(dir / "copy.stl"), 84u + 50u * uintmax_t(keptFacets(f)));
        }
    }
}

TEST_F(StlRoad, TheNativeFileKeepsEveryFacet)
{
    const auto rows = corpusFigures();
    if (rows.empty()) GTEST_SKIP() << "no STL corpus";
    if (!haveAdmesh()) GTEST_SKIP() << "admesh is not installed";
    const Figures& f = rows.front();
    fs::copy_file(qvxtest::corpusDir() / "stl" / f.name, dir / f.name);
    ASSERT_EQ(run("-i " + f.name + " -o part.qvx"), 0) << output;
    ASSERT_EQ(run("-binary_stl -i part.qvx -o back.stl"), 0) << output;
    const Figures back = admesh(dir / "back.stl");
    EXPECT_EQ(back.facets, keptFacets(f));
    EXPECT_NEAR(back.volume, f.volume, 1e-5 * f.volume);
}

TEST_F(StlRoad, AWriteThatFailsKeepsTheEarlierFile)
{
    QVX_REQUIRE_CORPUS(source, "stl/propeller.stl");
    fs::copy_file(source, dir / "part.stl");
    std::ofstream(dir / "out.stl") << "earlier\n";
    // The text copy runs to over a megabyte; the file size limit stops it at 64 KiB.
    EXPECT_NE(run("-i part.stl -o out.stl", "trap '' XFSZ; ulimit -f 64; "), 0) << output;
    std::ifstream in(dir / "out.stl");
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "earlier\n");
    EXPECT_NE(output.find("Fail to write file"), std::string::npos) << output;
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().extension() != ".tmp" && entry.path().filename().string().find("out.stl.") != 0)
            << entry.path();
}

namespace {

// Solids read from STEP and IGES are meshed when written as STL: admesh finds one closed part
// whose volume is the peer's within 1 % (the default tessellation's chords cut curved faces).
TEST_F(StlRoad, ReadSolidsAreMeshedIntoClosedParts)
{
    if (!haveAdmesh()) GTEST_SKIP() << "admesh is not installed";
    const struct {
        const char* file;
        double volume;  // occt-figures.tsv
    } cases[] = {{"step/screw.step", 3788.27}, {"iges/OCC8842_cylinder_Ideas.igs", 292108}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const fs::path input = qvxtest::corpusFile(k.file);
        if (input.empty()) GTEST_SKIP() << "sample files absent";
        ASSERT_EQ(run("-i '" + input.string() + "' -o solid.stl"), 0) << output;
        const std::string text = qvxtest::runShell("admesh '" + (dir / "solid.stl").string() + "'");
        EXPECT_NE(text.find("Number of parts       :     1"), std::string::npos) << text;
        EXPECT_NE(text.find("Total disconnected facets        :     0"), std::string::npos) << text;
        const Figures f = admesh(dir / "solid.stl");
        EXPECT_GT(f.facets, 0);
        EXPECT_NEAR(f.volume, k.volume, 1e-2 * k.volume);
    }
}

// Refined to an accuracy, neighbouring triangles that split an edge differently (or one that is not
// refined beside one that is), pieces joining the two ends of a split edge, or a chord point
// stopped at the surface's edge would open cracks: admesh still finds each solid one closed part
// without degenerate facets, its volume near the peer's (occt-figures.tsv), nearer at 0.001.
TEST_F(StlRoad, RefinedSolidsStayClosed)
{
    if (!haveAdmesh()) GTEST_SKIP() << "admesh is not installed";
    struct Case {
        const char* file;
        const char* accuracy;
        double volume, tolerance;
    };
    const Case cases[] = {
        {"step/screw.step", "0.01", 3788.27, 2e-3},
        {"step/screw.step", "0.001", 3788.27, 3e-4},
        {"iges/occ22470.igs", "0.001", 124531, 3e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.accuracy);
        const fs::path input = qvxtest::corpusFile(c.file);
        if (input.empty()) continue;
        ASSERT_EQ(run("-i '" + input.string() + "' -o solid.stl -tessAcc " + c.accuracy), 0) << output;
        const std::string text = qvxtest::runShell("admesh '" + (dir / "solid.stl").string() + "'");
        for (const char* line : {"Number of parts       :     1", "Total disconnected facets        :     0",
                                 "Degenerate facets     :     0", "Backwards edges       :     0"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_NEAR(admesh(dir / "solid.stl").volume, c.volume, c.tolerance * c.volume);
    }
}

} // namespace

namespace {

// A hand-made VDA-FS face trimmed to the square [2, 8]^2 on the plane z = 0 goes through the
// console into an open one-face body whose STL admesh boxes as the square.
TEST_F(StlRoad, AVdaFaceTrimmedToASquareMeshesToTheSquare)
{
    if (!haveAdmesh()) GTEST_SKIP() << "admesh is not installed";
    std::ofstream(dir / "square.vda") << qvxtest::vdaSquareFaceFile();
    ASSERT_EQ(run("-i square.vda -o square.stl"), 0) << output;
    const std::string text = qvxtest::runShell("admesh '" + (dir / "square.stl").string() + "'");
    for (const char* bound : {"Min X =  2.000000, Max X =  8.000000", "Min Y =  2.000000, Max Y =  8.000000",
                              "Min Z =  0.000000, Max Z =  0.000000"})
        EXPECT_NE(text.find(bound), std::string::npos) << bound << "\n" << text;
    EXPECT_GT(admesh(dir / "square.stl").facets, 0);
}

} // namespace
