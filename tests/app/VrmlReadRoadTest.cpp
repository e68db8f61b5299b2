// VRML through the console into STL, read by admesh: the corpus face.vrml keeps its 81 facets and
// the exact primitives close to their volumes at a fine tessellation accuracy.
#include "support/Corpus.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qvxtest::runShell;

struct AdmeshFigures {
    int facets = 0;
    double volume = 0.0;
};

AdmeshFigures readByAdmesh(const fs::path& file)
{
    int status = 0;
    const std::string text = runShell("admesh '" + file.string() + "'", &status);
    const auto after = [&](const std::string& key) {
        const size_t at = text.find(key);
        return at == std::string::npos ? std::string() : text.substr(at + key.size());
    };
    AdmeshFigures f;
    std::istringstream(after("Number of facets                 :")) >> f.facets;
    std::istringstream(after("Volume   :")) >> f.volume;
    return f;
}

class VrmlReadRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v admesh >/dev/null 2>&1") != 0) GTEST_SKIP() << "admesh is not installed";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("qvx-vrmlread-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int run(const std::string& args)
    {
        int status = -1;
        output = runShell("cd '" + dir.string() + "' && '" + QVX_QUARVEX_EXE + "' -console " + args, &status);
        return status;
    }
    fs::path dir;
    std::string output;
};

} // namespace

TEST_F(VrmlReadRoad, CorpusFaceGivesItsFacets)
{
    const fs::path corpus = qvxtest::corpusDir() / "vrml" / "face.vrml";
    if (!fs::exists(corpus)) GTEST_SKIP() << "corpus file face.vrml is absent";
    fs::copy_file(corpus, dir / "face.vrml");
    ASSERT_EQ(run("-i face.vrml -o face.stl"), 0) << output;
    EXPECT_EQ(readByAdmesh(dir / "face.stl").facets, 81);
}

TEST_F(VrmlReadRoad, PrimitivesKeepTheirVolumes)
{
    const double pi = std::numbers::pi;
    const struct {
        const char* node;
        double volume;
    } cases[] = {{"Cylinder { }", 2 * pi}, {"Cone { }", 2 * pi / 3}, {"Sphere { }", 4 * pi / 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        std::ofstream(dir / "shape.wrl") << "#VRML V2.0 utf8\nShape { geometry " << c.node << " }\n";
        ASSERT_EQ(run("-tessAcc 0.001 -i shape.wrl -o shape.stl"), 0) << output;
        EXPECT_NEAR(readByAdmesh(dir / "shape.stl").volume, c.volume, 0.005 * c.volume);
    }
}
