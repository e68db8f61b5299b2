// Solids meshed through the console and checked by admesh: one row per way a mesh used to lose
// faces, open up or flip, and per way a run used to report success over a lost or runaway mesh.
// Solids come from the corpus (the peer's volume from occt-figures.tsv) or are made by occt-draw
// in the test (its exact volume printed by the same run).
#include "support/AdmeshReport.h"
#include "support/Corpus.h"
#include "support/ShellRun.h"
#include "support/SmallFeatureSolids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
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
proc out {name file} {
    upvar $name s
    puts "VOLUME $file [lindex [vprops s] 2]"
    puts "AREA $file [lindex [sprops s] 2]"
    set b [bounding s]
    puts "SIZE $file [expr max([lindex $b 3] - [lindex $b 0], [lindex $b 4] - [lindex $b 1], [lindex $b 5] - [lindex $b 2])]"
}
ptorus torus 30 8; testwritestep torus.stp torus; brepiges torus torus.igs; out torus torus.stp; out torus torus.igs
psphere hemisphere 10 0 90; testwritestep hemisphere.stp hemisphere; out hemisphere hemisphere.stp
box box 10 20 30; testwritestep box.stp box; out box box-oriented.stp
pcylinder c1 5 30; pcylinder c2 4 30; trotate c2 0 0 0 1 0 0 90; ttranslate c2 0 15 15; bfuse cylinders c1 c2
testwritestep cylinders.stp cylinders; out cylinders cylinders.stp
box k 10 10 10; explode k e
blend cornerfillets k 3 k_1 3 k_2 3 k_3 3 k_4 3 k_5 3 k_6 3 k_7 3 k_8 3 k_9 3 k_10 3 k_11 3 k_12
testwritestep cornerfillets.stp cornerfillets; out cornerfillets cornerfillets.stp
box d 10 20 30; explode d e; chamf cornerchamfer d d_1 2 d_5 2 d_9 2
testwritestep cornerchamfer.stp cornerchamfer; out cornerchamfer cornerchamfer.stp
box u1 20 20 10; pcylinder u2 5 20; ttranslate u2 10 10 0; bfuse u u1 u2; explode u e
blend filletedfuse u 1 u_1 1 u_2 1 u_3 1 u_4 1 u_5 1 u_6 1 u_7 1 u_8 1 u_9 1 u_10 1 u_11 1 u_12
testwritestep filletedfuse.stp filletedfuse; out filletedfuse filletedfuse.stp
box a1 20 20 10; pcylinder a2 4 30; trotate a2 0 0 0 1 0 0 30; ttranslate a2 10 5 -5; bfuse slantfuse a1 a2
testwritestep slantfuse.stp slantfuse; out slantfuse slantfuse.stp
box h1 20 20 10; pcylinder h2 3 30; trotate h2 0 0 0 1 1 0 40; ttranslate h2 10 10 -8; bcut slanthole h1 h2
testwritestep slanthole.stp slanthole; out slanthole slanthole.stp
)";
// Solids of small round features, written after they are made.
const char* const kSmallFeaturesWritten = R"(
testwritestep lensboss.stp lensboss; out lensboss lensboss.stp
testwritestep holeplate.stp holeplate; out holeplate holeplate.stp
testwritestep pinplate.stp pinplate; out pinplate pinplate.stp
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
        areas = new std::map<std::string, double>;
        sizes = new std::map<std::string, double>;
        if (!haveTools()) return;
        std::ofstream(*dir / "make.tcl") << kDrawScript << qvxtest::kSmallFeatureSolids << kSmallFeaturesWritten;
        std::istringstream lines(qvxtest::runShell("cd '" + dir->string() + "' && occt-draw -b -f make.tcl"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string tag, file;
            double volume = 0;
            if (!(words >> tag >> file >> volume)) continue;
            if (tag == "VOLUME") (*volumes)[file] = volume;
            if (tag == "AREA") (*areas)[file] = volume;
            if (tag == "SIZE") (*sizes)[file] = volume;
        }
        writeOrientedFaceBox(*dir / "box.stp", *dir / "box-oriented.stp");
        // The peer's volumes and areas of the corpus solids.
        std::ifstream table(qvxtest::corpusDir() / "occt-figures.tsv");
        for (std::string line; std::getline(table, line);) {
            std::istringstream fields(line);
            std::string file, skip;
            double volume = 0, area = 0, low[3], high[3];
            if (!(fields >> file >> skip >> skip >> skip >> skip >> skip >> volume >> area)) continue;
            (*volumes)[file] = volume;
            (*areas)[file] = area;
            if (fields >> low[0] >> low[1] >> low[2] >> high[0] >> high[1] >> high[2])
                (*sizes)[file] = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
        }
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*dir);
        delete dir;
        delete volumes;
        delete areas;
        delete sizes;
    }

    // The input's path: a solid made above, else a corpus file; empty when absent.
    static fs::path input(const std::string& source)
    {
        if (fs::exists(*dir / source)) return *dir / source;
        return qvxtest::corpusFile(source);
    }

    static fs::path* dir;
    static std::map<std::string, double>* volumes;
    static std::map<std::string, double>* areas;
    static std::map<std::string, double>* sizes; // largest extent of the peer's box
};

fs::path* MeshClosureRoad::dir = nullptr;
std::map<std::string, double>* MeshClosureRoad::volumes = nullptr;
std::map<std::string, double>* MeshClosureRoad::areas = nullptr;
std::map<std::string, double>* MeshClosureRoad::sizes = nullptr;

using qvxtest::Admesh;
using qvxtest::admesh;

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
    double knownVolume = 0; // the model's volume where the peer's figure is wrong; 0: the peer's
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
    // any face put on its edges. The peer reads one of the two mirror-image sphere faces of the
    // fifth solid as the rest of its sphere of radius 60 and gives that solid the ball less the
    // shell, 881139 where the shell is 4/3 pi 60^3 - 881139 = 23639.7: the model's volume is the
    // peer's 1238090 with that figure put right, 380590.7.
    {"points a neighbour dropped", "step/trj3_s1-ct-203.stp", "", 0, nullptr, true, 0, 5e-3, 380590.7},
    // Slivers where a cylinder meets another at an angle: the written normal is the one their
    // corners give in single precision, as a reader finds it.
    {"sliver normals", "cylinders.stp", "", 0, nullptr, true, 1, 5e-3},
    // A ring face's loop passes through a meeting of its grid lines: the inside cell with its
    // corner there took the surface point at the meeting's parameters, 3.6e-6 off the edge's point
    // the boundary cells beside it take, and left a sliver uncovered between them.
    {"loop through a grid corner", "step/linkrods.step", "", 0, nullptr, true, 1, 5e-3},
    // The spring at an accuracy where its wire mesh holds the volume (the file's 1e-9 figure):
    // its top end's boundary touches a grid line from one side, and the cell on the other side
    // was stripped without the touching point; elsewhere a flat piece along a border that steps a
    // hair up and back was taken for a fold and dropped. Each left a three-edge hole.
    {"loop touching a grid line", "iges/bug22869_Spring.igs", "-tessAcc 0.01", 0, nullptr, true, 1, 5e-3, 14240.2},
    // At a twentieth of the size the round features below deviate from their chords by less than
    // the accuracy. The lens's two arcs, each one chord, were one segment: the lens was a flat
    // part of its own. The holes' circles and the pin's, with a point or two, left their
    // cylinders as flat strips apart from the plate.
    {"twin arcs at a coarse accuracy", "lensboss.stp", "-tessAccRelative 0.05", 0, nullptr, true, 1, 5e-3},
    {"small holes at a coarse accuracy", "holeplate.stp", "-tessAccRelative 0.05", 0, nullptr, true, 1, 5e-3},
    {"thin pin at a coarse accuracy", "pinplate.stp", "-tessAccRelative 0.05", 0, nullptr, true, 1, 5e-3},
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
            EXPECT_EQ(a.edgesFixed, 0) << a.text;
            EXPECT_EQ(a.reversed, 0) << a.text;
        }
        if (row.volume > 0) {
            const std::string key = fs::path(row.source).filename().string();
            ASSERT_TRUE(volumes->count(key)) << key;
            const double peer = row.knownVolume > 0 ? row.knownVolume : volumes->at(key);
            EXPECT_NEAR(a.volume, peer, row.volume * peer) << a.text;
        }
    }
}

// Every closed solid of the corpus and the solids made above (fillets and chamfers meeting at
// corners, booleans of boxes and cylinders at angles), at the default accuracy and at a hundredth
// and a thousandth of its size: closed for admesh with nothing to mend, the peer's volume within
// 0.5 % or, at an accuracy a, within two thirds of a times the solid's area A, the larger. A mesh
// within a of the surface encloses at most a A less or more; chords that use the whole accuracy
// lie two thirds of a under a circle on average, so a mesh that keeps its accuracy stays within
// two thirds of a A, and one that leaves it over much of its area does not. The three accuracies
// of a solid run side by side.
TEST_F(MeshClosureRoad, EveryClosedSolidClosesAtEachAccuracy)
{
    if (!haveTools()) GTEST_SKIP() << "admesh or occt-draw is not installed";
    const struct {
        const char* source;
        bool volume; // false: the peer's figure is not the solid's
        double knownVolume = 0; // the solid's volume where the peer's figure is not; 0: the peer's
        double within = 5e-3;   // relative distance from it at least
    } solids[] = {
        {"cornerfillets.stp", true},
        {"cornerchamfer.stp", true},
        {"filletedfuse.stp", true},
        {"slantfuse.stp", true},
        {"slanthole.stp", true},
        // The peer's two caps of this cylinder differ by 0.6 % in area, and its volume lies 0.8 %
        // under the cylinder's: ours is held to the closure alone.
        {"iges/OCC8842_cylinder_Ideas.igs", false},
        {"iges/occ22470.igs", true},
        {"step/as1-oc-214-mat.stp", true},
        {"step/bug24283_spheres.stp", true},
        {"step/bug25169_box-openshell.stp", true},
        {"step/bug31000_InSensitive.stp", true},
        {"step/screw.step", true},
        {"step/tr8_bv1_ct.stp", true},
        {"step/trj12_is1-oc-214.stp", true},
        {"step/trj2_io1-ec-214.stp", true},
        {"step/trj4_d2-db-214.stp", true},
        {"step/trj6_as1-ec-214.stp", true},
        {"step/xr1-tc-blt.stp", true},
        // At a thousandth of its size a refined side from a point at a vertex to a point of the
        // next edge was sampled on the first edge with the second's parameter and folded back.
        {"step/linkrods.step", true},
        // The ground end's plane edge leaves the vertex where the wire's two halves meet along
        // their common edge and runs beside it, within the file's accuracy, before it turns off:
        // its p-curve crossed that edge's back and forth and twisted the loop. The peer's figure is
        // at its default precision; at 1e-9 it gives 14240.2. Its wire is meshed as a polygon of
        // 28 sides (their chords well within the accuracies asked), which holds
        // (2 pi / 28)^2 / 6 = 0.84 % less: the accuracy's bound covers that, the default, which
        // names no accuracy, is held to 1.5 %.
        {"iges/bug22869_Spring.igs", true, 14240.2, 1.5e-2},
    };
    const double fractions[] = {0.0, 0.01, 0.001};
    for (const auto& solid : solids) {
        const fs::path source = input(solid.source);
        if (source.empty()) continue;
        const std::string key = fs::path(solid.source).filename().string();
        ASSERT_TRUE(sizes->count(key) && volumes->count(key)) << key;
        std::string command = "cd '" + dir->string() + "' && { ";
        for (int k = 0; k < 3; ++k) {
            std::ostringstream accuracy;
            if (fractions[k] > 0) accuracy << " -tessAcc " << std::setprecision(6) << fractions[k] * sizes->at(key);
            const std::string run = "sweep" + std::to_string(k);
            command += "('" + std::string(QVX_QUARVEX_EXE) + "' -console -i '" + source.string() + "' -o " + run +
                       ".stl" + accuracy.str() + " > " + run + ".log 2>&1; echo $? > " + run + ".rc) & ";
        }
        qvxtest::runShell(command + "wait; }");
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(solid.source) + " at " + std::to_string(fractions[k]) + " of the size");
            const fs::path out = *dir / ("sweep" + std::to_string(k) + ".stl");
            std::ifstream rc(*dir / ("sweep" + std::to_string(k) + ".rc"));
            int status = -1;
            rc >> status;
            std::ifstream logFile(*dir / ("sweep" + std::to_string(k) + ".log"));
            EXPECT_EQ(status, 0) << std::string((std::istreambuf_iterator<char>(logFile)), {});
            const Admesh a = admesh(out);
            EXPECT_GT(a.facets, 0) << a.text;
            EXPECT_EQ(a.disconnected, 0) << a.text;
            EXPECT_EQ(a.degenerate, 0) << a.text;
            EXPECT_EQ(a.edgesFixed, 0) << a.text;
            EXPECT_EQ(a.reversed, 0) << a.text;
            EXPECT_EQ(a.normalsFixed, 0) << a.text;
            EXPECT_EQ(a.backwards, 0) << a.text;
            if (solid.volume) {
                ASSERT_TRUE(areas->count(key)) << key;
                const double expected = solid.knownVolume > 0 ? solid.knownVolume : volumes->at(key);
                const double accuracy = fractions[k] * sizes->at(key);
                EXPECT_NEAR(a.volume, expected, std::max(solid.within * expected, 2.0 / 3.0 * accuracy * areas->at(key)))
                    << a.text;
            }
            fs::remove(out);
        }
    }
}

} // namespace
