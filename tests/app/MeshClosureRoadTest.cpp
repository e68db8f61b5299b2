// Solids meshed through the console and checked by admesh: one row per way a mesh used to lose
// faces, open up or flip, and per way a run used to report success over a lost or runaway mesh.
// Solids come from the corpus (the peer's volume from occt-figures.tsv) or are made by occt-draw
// in the test (its exact volume printed by the same run).
#include "support/Corpus.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool haveTools()
{
    return std::system("command -v admesh >/dev/null 2>&1 && command -v occt-draw >/dev/null 2>&1") == 0;
}

// The solids occt-draw makes, each written to a file of the folder, and their exact volumes.
const char* const kDrawScript = R"(pload ALL
proc out {name file} { upvar $name s; puts "VOLUME $file [lindex [vprops s] 2]" }
ptorus torus 30 8; testwritestep torus.stp torus; brepiges torus torus.igs; out torus torus.stp; out torus torus.igs
psphere hemisphere 10 0 90; testwritestep hemisphere.stp hemisphere; out hemisphere hemisphere.stp
box box 10 20 30; testwritestep box.stp box; out box box-oriented.stp
pcylinder c1 5 30; pcylinder c2 4 30; trotate c2 0 0 0 1 0 0 90; ttranslate c2 0 15 15; bfuse cylinders c1 c2
testwritestep cylinders.stp cylinders; out cylinders cylinders.stp
exit
)";

// The box's first face wrapped in an ORIENTED_FACE that turns it over, the face itself given the
// other way round (its surface sense and bound flipped): the same solid, the face reversed twice.
void writeOrientedFaceBox(const fs::path& box, const fs::path& out)
{
    std::ifstream in(box);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t shell = text.find("CLOSED_SHELL('',(#");
    if (shell == std::string::npos) return;
    const size_t first = shell + 18, end = text.find_first_of(",)", first);
    const std::string face = text.substr(first, end - first);
    text.replace(first, end - first, "999999");
    const size_t record = text.find("#" + face + " = ADVANCED_FACE(");
    const size_t close = text.find(");", record);
    const size_t sense = text.rfind(',', close) + 1;
    const bool forward = text.compare(sense, 3, ".T.") == 0;
    text.replace(sense, 3, forward ? ".F." : ".T.");
    const size_t bound = text.find("#", text.find("(", text.find("(", record) + 1) + 1);
    const std::string boundId = text.substr(bound + 1, text.find_first_of(",)", bound) - bound - 1);
    const size_t boundRecord = text.find("#" + boundId + " = FACE_");
    const size_t boundSense = text.rfind(',', text.find(");", boundRecord)) + 1;
    text.replace(boundSense, 3, text.compare(boundSense, 3, ".T.") == 0 ? ".F." : ".T.");
    const size_t data = text.find("ENDSEC;", text.find("DATA;"));
    text.insert(data, "#999999 = ORIENTED_FACE('',*,#" + face + ",.F.);\n");
    std::ofstream(out) << text;
}

class MeshClosureRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new fs::path(fs::temp_directory_path() / ("qvx-mesh-closure-" + std::to_string(::getpid())));
        fs::create_directories(*dir);
        volumes = new std::map<std::string, double>;
        if (!haveTools()) return;
        std::ofstream(*dir / "make.tcl") << kDrawScript;
        std::istringstream lines(qvxtest::runShell("cd '" + dir->string() + "' && occt-draw -b -f make.tcl"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string tag, file;
            double volume = 0;
            if (words >> tag >> file >> volume && tag == "VOLUME") (*volumes)[file] = volume;
        }
        writeOrientedFaceBox(*dir / "box.stp", *dir / "box-oriented.stp");
        // The peer's volumes of the corpus solids.
        std::ifstream table(qvxtest::corpusDir() / "occt-figures.tsv");
        for (std::string line; std::getline(table, line);) {
            std::istringstream fields(line);
            std::string file, skip;
            double volume = 0;
            if (fields >> file >> skip >> skip >> skip >> skip >> skip >> volume) (*volumes)[file] = volume;
        }
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*dir);
        delete dir;
        delete volumes;
    }

    // The input's path: a solid made above, else a corpus file; empty when absent.
    static fs::path input(const std::string& source)
    {
        if (fs::exists(*dir / source)) return *dir / source;
        return qvxtest::corpusFile(source);
    }

    static fs::path* dir;
    static std::map<std::string, double>* volumes;
};

fs::path* MeshClosureRoad::dir = nullptr;
std::map<std::string, double>* MeshClosureRoad::volumes = nullptr;

struct Admesh {
    std::string text;
    int parts = -1, disconnected = -1, degenerate = -1, normalsFixed = -1, backwards = -1, facets = -1;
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
    read("Number of facets                 :", a.facets);
    read("Number of parts       :", a.parts);
    read("Total disconnected facets        :", a.disconnected);
    read("Degenerate facets     :", a.degenerate);
    read("Normals fixed         :", a.normalsFixed);
    read("Backwards edges       :", a.backwards);
    read("Volume   :", a.volume);
    return a;
}

struct Row {
    const char* cause;
    const char* source;  // a solid made by occt-draw, or a corpus file
    const char* options; // besides -i and -o
    int exitStatus;
    const char* logLine; // the log must hold it; null: nothing asked
    // admesh: nothing disconnected or degenerate, no normal turned, no edge backwards, in this
    // many parts (0: no count asked); false: none of it asked.
    bool closed;
    int parts;
    double volume; // relative distance from the peer's volume; 0: not checked
};

const Row kRows[] = {
    // A loop of the two seams of a whole torus, each used once either way in the file's order,
    // lies on the four sides of the parameter rectangle; it was taken for an open loop and lost.
    {"whole torus from STEP", "torus.stp", "-tessAcc 0.01", 0, nullptr, true, 1, 5e-3},
    {"whole torus from IGES", "torus.igs", "-tessAcc 0.01", 0, nullptr, true, 1, 5e-3},
    // Everything the file holds is blanked: written rather than an empty file.
    {"blanked IGES face", "iges/PRO20360-T1.igs", "", 0, nullptr, false, 0, 0},
    // An accuracy far below the usage text's guidance runs out of its facet budget: the write
    // fails with the message instead of running out of memory.
    {"facet budget", "hemisphere.stp", "-tessAcc 1e-5", 1, "[Error]:Too much refinement.", false, 0, 0},
    // A shell's ORIENTED_FACE was not read: its face, made on its own, came in the wrong way out.
    {"oriented face", "box-oriented.stp", "", 0, nullptr, true, 1, 1e-6},
    // Faces of revolved parts dropped boundary points their neighbours used (no parameters for
    // them on their own surface, or a hair from the point before): each face now takes the points
    // any face put on its edges.
    {"points a neighbour dropped", "step/trj3_s1-ct-203.stp", "", 0, nullptr, true, 0, 0},
    // Slivers where a cylinder meets another at an angle: the written normal is the one their
    // corners give in single precision, as a reader finds it.
    {"sliver normals", "cylinders.stp", "", 0, nullptr, true, 1, 5e-3},
};

TEST_F(MeshClosureRoad, ConsoleMeshesThroughAdmesh)
{
    if (!haveTools()) GTEST_SKIP() << "admesh or occt-draw is not installed";
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.cause) + ": " + row.source + " " + row.options);
        const fs::path source = input(row.source);
        if (source.empty()) continue;
        const fs::path out = *dir / "mesh.stl";
        std::ofstream(out) << "earlier\n";
        int status = -1;
        const std::string log = qvxtest::runShell("cd '" + dir->string() + "' && '" + QVX_QUARVEX_EXE +
                                                      "' -console -i '" + source.string() + "' -o mesh.stl " +
                                                      row.options,
                                                  &status);
        EXPECT_EQ(status, row.exitStatus) << log;
        if (row.logLine) EXPECT_NE(log.find(row.logLine), std::string::npos) << log;
        if (row.exitStatus != 0) {
            std::ifstream kept(out);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "earlier\n");
            continue;
        }
        const Admesh a = admesh(out);
        EXPECT_GT(a.facets, 0) << a.text;
        if (row.closed) {
            if (row.parts > 0) EXPECT_EQ(a.parts, row.parts) << a.text;
            EXPECT_EQ(a.disconnected, 0) << a.text;
            EXPECT_EQ(a.degenerate, 0) << a.text;
            EXPECT_EQ(a.normalsFixed, 0) << a.text;
            EXPECT_EQ(a.backwards, 0) << a.text;
        }
        if (row.volume > 0) {
            const std::string key = fs::path(row.source).filename().string();
            ASSERT_TRUE(volumes->count(key)) << key;
            const double peer = volumes->at(key);
            EXPECT_NEAR(a.volume, peer, row.volume * peer) << a.text;
        }
    }
}

} // namespace
