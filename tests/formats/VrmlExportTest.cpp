// VRML export: numbers, DEF names, comments and instance transforms against the file format's
// rules worked out by hand; every written file read back by tovrmlx3d (view3dscene), which must
// report nothing and find the nodes we wrote; repeat exports byte for byte; failed writes.
#include "formats/vrml/SpTvrmlLN.h"
#include "formats/vrml/VrmlExport.h"

#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/PolygonFixtures.h"
#include "support/LogCapture.h"
#include "tessellation/SolidBodies.h"

#include "algorithms/AlgorithmSetup.h"
#include "display/DisplaySettings.h"
#include "foundation/SpTstr.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdocDATA.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qvxtest;

namespace {

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t countOf(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

struct Tovrmlx3d {
    bool installed = false;
    bool ran = false;
    std::string out, err;
};

// tovrmlx3d's rewrite of the file and what it wrote on its error output.
Tovrmlx3d readByTovrmlx3d(const fs::path& file)
{
    Tovrmlx3d r;
    if (std::system("command -v tovrmlx3d > /dev/null 2>&1") != 0) return r;
    r.installed = true;
    const fs::path out = file.string() + ".out", err = file.string() + ".err";
    const std::string command = "tovrmlx3d '" + file.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
    r.ran = std::system(command.c_str()) == 0;
    r.out = readAll(out);
    r.err = readAll(err);
    return r;
}

class VrmlExportTest : public ::testing::Test {
protected:
    VrmlExportTest()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        connectBodyTessellationHooks();
        connectDisplayHooks();
        installVrmlExport();
        model = newModel();
        dir = fs::temp_directory_path() / ("qvx-vrml-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        settings.useThreads = false;
    }
    ~VrmlExportTest() override { fs::remove_all(dir); }

    std::string write(const std::string& name)
    {
        const fs::path p = dir / name;
        EXPECT_TRUE(writeVrmlModel(model, utf8ToUtf16(p.string()).c_str(), settings));
        return readAll(p);
    }
    // Written, read by tovrmlx3d without a word on its error output; its rewrite returned.
    std::string writeAndRead(const std::string& name)
    {
        write(name);
        const Tovrmlx3d r = readByTovrmlx3d(dir / name);
        if (!r.installed) return {};
        EXPECT_TRUE(r.ran) << name;
        EXPECT_EQ(r.err, "") << name;
        return r.out;
    }

    SpTdbMODEL* model = nullptr;
    SpTtolerances tol;
    SpTvrmlSETTINGS settings;
    fs::path dir;
};

TEST(VrmlWriterOutput, NumbersAndLegalNames)
{
    const struct {
        double value;
        const char* text;
    } reals[] = {{2.0, "2. "}, {0.1, "0.1 "}, {1e25, "1.E+25 "}, {-0.0, "-0. "}, {1e-20, "1.E-20 "}, {0.5, "0.5 "}};
    for (const auto& c : reals) {
        std::ostringstream out;
        SpTvrmlLN w(&out);
        w.writeReal(c.value);
        w.flushLine();
        EXPECT_EQ(out.str(), std::string(c.text) + "\n") << c.value;
    }
    const struct {
        const char16_t* name;
        const char* legal;
        bool unchanged;
    } names[] = {{u"Part-1.2", "Part_12", false}, {u"Body", "Body", true}, {u"12ab", "ab", false},
                 {u"123", "", false},             {u"TRUE", "", false},   {u"a b{c}#", "abc", false},
                 {u"x@`!", "x@`!", true}};
    for (const auto& c : names) {
        bool unchanged = true;
        EXPECT_EQ(vrmlLegalName(c.name, unchanged), c.legal);
        EXPECT_EQ(unchanged, c.unchanged) << c.legal;
    }
}

TEST(VrmlWriterOutput, BlocksIndentAndCloseInOrder)
{
    std::ostringstream out;
    SpTvrmlLN w(&out);
    w.openNode("Shape");
    w.fieldName("geometry");
    w.openNode("IndexedLineSet");
    w.openList("coordIndex");
    w.writeIndex(0);
    w.writeIndex(-1);
    w.closeAll();
    w.close();
    EXPECT_EQ(out.str(), "Shape {\n geometry IndexedLineSet {\n  coordIndex [\n   0 -1 \n  ]\n }\n}\n\n");
}

TEST_F(VrmlExportTest, EmptyModelClosesItsHeader)
{
    LogToString log;
    const std::string text = write("empty.wrl");
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\n# File written by ", 0), 0u);
    EXPECT_NE(text.find("# Length Units = "), std::string::npos);
    EXPECT_EQ(countOf(text, "{"), countOf(text, "}"));
    EXPECT_EQ(countOf(text, "["), countOf(text, "]"));
    EXPECT_NE(log.str().find("Done writing file"), std::string::npos);
    EXPECT_EQ(readByTovrmlx3d(dir / "empty.wrl").err, "");
}

TEST_F(VrmlExportTest, BodyFacesShapesAndDefNamesThatRenameNothing)
{
    Polyhedron box = boxBody(*model, 2, 3, 4);
    box.body->setName(&model->names, u"Part-1.2");
    auto* plain = new SpTdbTOPpt(1, 2, 3, model, u"TRUE");
    const std::string out = writeAndRead("box.wrl");
    const std::string text = readAll(dir / "box.wrl");
    EXPECT_NE(text.find("DEF Part_12 Group {"), std::string::npos);
    EXPECT_NE(text.find("DEF Point"), std::string::npos);
    EXPECT_EQ(countOf(text, "IndexedFaceSet"), 6u);
    EXPECT_EQ(countOf(text, "solid FALSE"), 6u);
    if (!out.empty()) EXPECT_EQ(countOf(out, "IndexedFaceSet"), 6u);
    // The names were the export's own: the entities keep theirs and the registry forgets them.
    EXPECT_EQ(std::u16string(box.body->getName()), u"Part-1.2");
    EXPECT_EQ(std::u16string(plain->getName()), u"TRUE");
    EXPECT_EQ(model->names.findEntityByName(u"Part_12"), nullptr);
}

TEST_F(VrmlExportTest, EveryKindAndOptionReadsCleanly)
{
    boxBody(*model);
    closedCylinder(*model, 1.0, 2.0, tol);
    auto* polygon = new SpTdbPOLYGON(model, u"Mesh");
    SpTpolyMESH mesh = tetrahedron();
    polygon->setIndexedMesh(mesh);
    const double a[3] = {0, 0, 5}, b[3] = {3, 1, 5};
    new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"Line");
    new SpTdbTOPpt(1, 1, 1, model, u"Dot");
    CarAssembly car(*model, true);
    struct Case {
        const char* name;
        int version;
        bool assembly, edges, meters;
    } cases[] = {{"flat.wrl", 2, false, false, false}, {"assembly.wrl", 2, true, false, false},
                 {"v1.wrl", 1, false, true, false},    {"v1assembly.wrl", 1, true, false, true},
                 {"edges.wrl", 2, false, true, true}};
    for (const Case& c : cases) {
        settings.version = c.version;
        settings.assembly = c.assembly;
        settings.edges = c.edges;
        settings.meters = c.meters;
        const std::string out = writeAndRead(c.name);
        const std::string text = readAll(dir / c.name);
        // 6 box faces, 3 cylinder faces, one polygon.
        EXPECT_EQ(countOf(text, "IndexedFaceSet"), 10u) << c.name;
        if (!out.empty()) EXPECT_EQ(countOf(out, "IndexedFaceSet"), 10u) << c.name;
        // With assembly output the wheel's hub is written once and used once more.
        EXPECT_EQ(countOf(text, "PointSet"), c.assembly ? 2u : 3u) << c.name;
        EXPECT_EQ(countOf(text, "USE "), c.assembly ? 1u : 0u) << c.name;
    }
    // The tetrahedron is closed; the edges are written as line sets ending in -1.
    EXPECT_NE(readAll(dir / "flat.wrl").find("solid TRUE"), std::string::npos);
    EXPECT_GT(countOf(readAll(dir / "edges.wrl"), "IndexedLineSet"), 12u);
}

TEST_F(VrmlExportTest, InstanceTransformsAndMeters)
{
    CarAssembly car(*model, false);
    car.root->setTransform(moveBy(1, 1, 1));
    settings.assembly = true;
    const std::string text = write("car.wrl");
    EXPECT_NE(text.find("Transform { translation 1. 1. 1.  children [ \n"), std::string::npos);
    EXPECT_NE(text.find("] } \n"), std::string::npos);

    model->units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    settings.meters = true;
    const std::string metres = write("car-m.wrl");
    EXPECT_NE(metres.find("# Length Units = Meters\n"), std::string::npos);
    EXPECT_NE(metres.find("# Length Factor (multiples of milli meters) = 1000. \n"), std::string::npos);
    EXPECT_NE(metres.find("Transform { translation 0.001 0.001 0.001  children [ "), std::string::npos);
    // The hub at (0, 2, 0) mm, in its definition's own space.
    EXPECT_NE(metres.find("0. 0.002 0. "), std::string::npos);
}

TEST_F(VrmlExportTest, NamesCannotBreakOutOfComments)
{
    CarAssembly car(*model, false);
    car.car->setName(&model->names, u"Car\nGroup { }\r");
    const std::string text = write("names.wrl");
    EXPECT_NE(text.find("# SourceId= -1  Type= Assembly IGroupName= Car?Group { }?\n"), std::string::npos);
    EXPECT_EQ(text.find("\nGroup { }"), std::string::npos);
    EXPECT_EQ(readByTovrmlx3d(dir / "names.wrl").err, "");
}

TEST_F(VrmlExportTest, RepeatedExportsMatchWithThePoolOff)
{
    closedCylinder(*model, 1.0, 2.0, tol);
    boxBody(*model);
    settings.edges = true;
    EXPECT_EQ(write("first.wrl"), write("second.wrl"));
}

TEST_F(VrmlExportTest, PoolWritesWholeShapes)
{
    boxBody(*model);
    closedCylinder(*model, 1.0, 2.0, tol);
    settings.useThreads = true;
    const std::string out = writeAndRead("pool.wrl");
    EXPECT_EQ(countOf(readAll(dir / "pool.wrl"), "IndexedFaceSet"), 9u);
    if (!out.empty()) EXPECT_EQ(countOf(out, "IndexedFaceSet"), 9u);
}

TEST_F(VrmlExportTest, AFailedWriteKeepsTheEarlierFile)
{
    boxBody(*model);
    const fs::path target = dir / "keep.wrl";
    std::ofstream(target) << "earlier";
    LogToString log;
    // A folder where the file should be: nothing can be opened.
    fs::create_directories(dir / "folder.wrl");
    EXPECT_FALSE(writeVrmlModel(model, utf8ToUtf16((dir / "folder.wrl").string()).c_str(), settings));
    EXPECT_NE(log.str().find("Fail to open file"), std::string::npos);
    // Files may not grow past 2,000 bytes: the write fails half way.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 2000;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = writeVrmlModel(model, utf8ToUtf16(target.string()).c_str(), settings);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(log.str().find("Fail to write file"), std::string::npos);
    EXPECT_EQ(readAll(target), "earlier");
}

} // namespace
