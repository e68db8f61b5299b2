// Assembly indexes through the console: a hand-written .stpa and .igsa placing one part twice,
// meshed and measured by admesh against Open CASCADE's volume of the part; indexes that break off,
// lose their unit number or name parts outside their folder fail the run.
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

bool haveTools()
{
    return std::system("command -v admesh >/dev/null 2>&1 && command -v occt-draw >/dev/null 2>&1") == 0;
}

struct Admesh {
    std::string text;
    int parts = -1;
    double volume = 0;
};

Admesh admesh(const fs::path& file)
{
    Admesh a;
    a.text = qvxtest::runShell("admesh '" + file.string() + "'");
    auto read = [&](const std::string& key, auto& out) {
        const size_t at = a.text.find(key);
        if (at != std::string::npos) std::istringstream(a.text.substr(at + key.size())) >> out;
    };
    read("Number of parts       :", a.parts);
    read("Volume   :", a.volume);
    return a;
}

// A root of two members naming the part, the second moved 200 mm along x.
std::string twoPartIndex(const std::string& part)
{
    return "# Model units in millimeters \n0.001\n# Assembly root \n"
           "Type = 0\nInstanceName = pair\nSubAssemblyName = pair\nEnd = 1\n\n"
           "Type = 1\nInstanceName = first\nSubAssemblyName = " +
           part + "\nEnd = 0\n\nType = 1\nInstanceName = second\nSubAssemblyName = " + part +
           "\nPosition = {200.,0.,0.}\nEnd = 1\n";
}

class AssemblyIndexRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qvx-index-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string console(const std::string& arguments, int& status)
    {
        return qvxtest::runShell("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() + "' '" +
                                     QVX_QUARVEX_EXE + "' -console " + arguments,
                                 &status);
    }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }

    fs::path dir;
};

double screwVolume()
{
    for (const qvxtest::OcctRow& row : qvxtest::occtFigureRows())
        if (row.file == "screw.step") return row.volume;
    return 0.0;
}

TEST_F(AssemblyIndexRoad, OnePartPlacedTwiceMeshesAsTwoParts)
{
    if (!haveTools()) GTEST_SKIP() << "admesh or occt-draw is not installed";
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    const double volume = screwVolume();
    ASSERT_GT(volume, 0.0);
    fs::copy_file(screw, dir / "asm_screw.step");
    // The IGES part is the screw as Open CASCADE writes it: loose trimmed faces, which -stitch
    // closes into one body in the part's definition.
    qvxtest::runShell("cd '" + dir.string() + "' && printf 'pload ALL\\ntestreadstep asm_screw.step s\\nbrepiges s "
                      "parts_screw.igs\\nexit\\n' > draw.tcl && occt-draw -b -f draw.tcl");
    ASSERT_TRUE(fs::exists(dir / "parts_screw.igs"));
    write("asm.stpa", twoPartIndex("screw.step"));
    write("parts.igsa", twoPartIndex("screw.igs"));
    for (const char* arguments : {"-i asm.stpa", "-i parts.igsa -stitch"}) {
        SCOPED_TRACE(arguments);
        int status = -1;
        const std::string log = console(std::string(arguments) + " -o pair.stl", status);
        EXPECT_EQ(status, 0) << log;
        const Admesh a = admesh(dir / "pair.stl");
        EXPECT_EQ(a.parts, 2) << a.text;
        EXPECT_NEAR(a.volume, 2.0 * volume, 0.01 * 2.0 * volume) << a.text;
    }
}

TEST_F(AssemblyIndexRoad, BrokenIndexesFailTheRun)
{
    QVX_REQUIRE_CORPUS(screw, "step/screw.step");
    fs::copy_file(screw, dir / "asm_screw.step");
    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    };
    std::string cut = twoPartIndex("screw.step");
    cut.resize(cut.rfind("End = 1"));
    const Case cases[] = {
        {"no unit number", "Type = 0\nSubAssemblyName = a\nEnd = 1\n", "File format error"},
        {"records break off inside the root", cut, "Fail to read file asm.stpa"},
        {"a part outside the folder", "0.001\nType = 3\nSubAssemblyName = ../screw.step\nEnd = 1\n",
         "Fail to read file asm.stpa"},
        {"a part that is a folder", "0.001\nType = 3\nSubAssemblyName = sub.step\nEnd = 1\n",
         "Fail to read file asm.stpa"},
    };
    fs::create_directory(dir / "asm_sub.step");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("asm.stpa", c.text);
        int status = -1;
        const std::string log = console("-i asm.stpa -o out.stl", status);
        EXPECT_EQ(status, 1) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

} // namespace
