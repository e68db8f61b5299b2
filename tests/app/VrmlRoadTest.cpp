// VRML through the console: corpus files written as VRML, with every write option, read cleanly
// in tovrmlx3d, which finds the facets admesh counts, the faces, edges and points Open CASCADE
// counts, and the nodes we wrote; closed solids written at a fine accuracy, whose every body it
// reads closed; a write that fails keeps the earlier file.
#include "support/Corpus.h"
#include "support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// What tovrmlx3d's XML holds of each innermost Group's face sets (a body each, as we write them):
// sides no side runs back along, sides run twice the same way, and triangles with two corners at
// one place, the corners taken at the places it read.
struct GroupSides {
    int64_t triangles = 0, open = 0, flipped = 0, degenerate = 0;
};

std::string attribute(const std::string& xml, size_t from, const std::string& name)
{
    const size_t at = xml.find(name + "=\"", from);
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 2;
    return xml.substr(start, xml.find('"', start) - start);
}

std::vector<GroupSides> groupSides(const std::string& xml)
{
    using Place = std::array<double, 3>;
    std::vector<std::map<Place, int64_t>> places;
    std::vector<std::map<std::pair<int64_t, int64_t>, int64_t>> sides;
    std::vector<GroupSides> out;
    std::vector<size_t> open;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        if (xml.compare(at, 7, "<Group ") == 0 || xml.compare(at, 7, "<Group>") == 0) {
            if (xml[xml.find('>', at) - 1] == '/') continue;
            open.push_back(out.size());
            out.emplace_back();
            places.emplace_back();
            sides.emplace_back();
        } else if (xml.compare(at, 8, "</Group>") == 0 && !open.empty()) {
            open.pop_back();
        } else if (xml.compare(at, 15, "<IndexedFaceSet") == 0 && !open.empty()) {
            const size_t g = open.back();
            std::istringstream numbers(attribute(xml, xml.find("<Coordinate", at), "point"));
            std::vector<Place> points;
            for (Place p; numbers >> p[0] >> p[1] >> p[2];) points.push_back(p);
            std::istringstream indices(attribute(xml, at, "coordIndex"));
            std::vector<int64_t> run;
            for (int64_t k; indices >> k;) {
                if (k >= 0) {
                    if (size_t(k) < points.size())
                        run.push_back(places[g].emplace(points[size_t(k)], int64_t(places[g].size())).first->second);
                    continue;
                }
                if (run.size() == 3) {
                    ++out[g].triangles;
                    if (run[0] == run[1] || run[1] == run[2] || run[2] == run[0]) {
                        ++out[g].degenerate;
                    } else {
                        for (size_t c = 0; c < 3; ++c) ++sides[g][{run[c], run[(c + 1) % 3]}];
                    }
                }
                run.clear();
            }
        }
    }
    for (size_t g = 0; g < out.size(); ++g)
        for (const auto& [side, n] : sides[g]) {
            const auto back = sides[g].find({side.second, side.first});
            out[g].open += std::max<int64_t>(0, n - (back == sides[g].end() ? 0 : back->second));
            out[g].flipped += n > 1;
        }
    return out;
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

// Closed solids written at a thousandth of the model's size, as the batch option asks: tovrmlx3d
// reads every body of them closed (each side run back along once, none twice the same way, no
// triangle collapsed), meshed otherwise than the display's mesh (at this accuracy with fewer
// triangles: the grid lines are fitted to it). An assembly flattened (its 18 placed solids),
// B-spline faces, and a torus.
TEST_F(VrmlModelRoad, ClosedSolidsAtAFineAccuracyReadClosedBodyByBody)
{
    const struct {
        const char* file;
        size_t bodies;
    } cases[] = {{"step/as1-oc-214-mat.stp", 18}, {"step/linkrods.step", 1}, {"sat/torus_v400.sat", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path input = qvxtest::corpusFile(c.file);
        if (input.empty()) GTEST_SKIP() << "sample files absent";
        int64_t triangles[2] = {0, 0};
        for (const bool fine : {false, true}) {
            SCOPED_TRACE(fine ? "at a thousandth" : "at the default");
            ASSERT_EQ(run(std::string(fine ? "-tessAccRelative 0.001" : "") + " -i '" + input.string() + "' -o out.wrl"), 0)
                << output;
            int status = -1;
            const std::string xml =
                qvxtest::runShell("cd '" + dir.string() + "' && tovrmlx3d --encoding=xml out.wrl 2> err", &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(readAll(dir / "err"), "");
            size_t bodies = 0;
            for (const GroupSides& g : groupSides(xml)) {
                if (g.triangles == 0) continue;
                ++bodies;
                triangles[fine] += g.triangles;
                EXPECT_EQ(g.open, 0) << "body " << bodies;
                EXPECT_EQ(g.flipped, 0) << "body " << bodies;
                EXPECT_EQ(g.degenerate, 0) << "body " << bodies;
            }
            EXPECT_EQ(bodies, c.bodies);
        }
        EXPECT_NE(triangles[1], triangles[0]);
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
