// VRML export: numbers, DEF names, comments and instance transforms against the file format's
// rules worked out by hand; every written file read back by tovrmlx3d (view3dscene), which must
// report nothing and find the nodes we wrote; repeat exports byte for byte; failed writes.
#include "formats/vrml/SpTvrmlLN.h"
#include "formats/vrml/VrmlExport.h"

#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/PolygonFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "tessellation/SolidBodies.h"

#include "algorithms/AlgorithmSetup.h"
#include "display/DisplaySettings.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTstr.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTcolor.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTlayer.h"
#include "tessellation/TessellationSettings.h"
#include "modeldb/SpTdocDATA.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// The "point [ ... ]" lists of every node named kind ("IndexedLineSet", "PointSet", ...) in order.
std::vector<std::vector<double>> pointListsOf(const std::string& text, const std::string& kind)
{
    std::vector<std::vector<double>> lists;
    for (size_t at = text.find(kind + " {"); at != std::string::npos; at = text.find(kind + " {", at + 1)) {
        // The coordinates stand before the node in VRML 2 (coord field) and VRML 1 (Coordinate3).
        const size_t shape = text.rfind("Shape {", at) == std::string::npos ? text.rfind("Separator {", at)
                                                                             : text.rfind("Shape {", at);
        const size_t open = text.find("point [", shape), close = text.find(']', open);
        std::vector<double> values;
        std::string list = text.substr(open + 7, close - open - 7);
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream in(list);
        for (std::string word; in >> word;) values.push_back(std::strtod(word.c_str(), nullptr));
        lists.push_back(values);
    }
    return lists;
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
    // Wraps: a plain number needs its text and two columns; an exponent form needs its length
    // before the zeros went (1.000000000E+25, 15 characters) and two columns.
    const struct {
        int used;
        double value;
        bool wraps;
    } wraps[] = {{75, 0.5, false}, {76, 0.5, true}, {63, 1e25, false}, {64, 1e25, true}, {70, 1234.5678, true}};
    for (const auto& c : wraps) {
        std::ostringstream out;
        SpTvrmlLN w(&out);
        const std::string filler(size_t(c.used), 'x');
        w.writeText(filler.c_str());
        w.writeReal(c.value);
        w.flushLine();
        EXPECT_EQ(out.str().find('\n') == size_t(c.used), c.wraps) << c.used << " " << c.value;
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
    // Nothing to box: no bounding box fields and no viewpoint.
    EXPECT_EQ(text.find("bbox"), std::string::npos);
    EXPECT_EQ(text.find("Viewpoint"), std::string::npos);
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
    // Refined on the pool, the faces putting points on shared edges, which the edge lines take.
    settings.edges = true;
    tessellationSettings.tessellationAccuracy = 1e-3;
    const std::string refined = writeAndRead("refined.wrl");
    tessellationSettings.tessellationAccuracy = -1;
    EXPECT_EQ(countOf(readAll(dir / "refined.wrl"), "IndexedFaceSet"), 9u);
    EXPECT_EQ(countOf(readAll(dir / "refined.wrl"), "IndexedLineSet"), 15u);
}

// VRML reads "DEF name node": every DEF must stand right before a node's type and brace, and
// every USE must name a DEF made earlier in the file.
void expectDefsBeforeTheirNodes(const std::string& text, const std::string& name)
{
    static const std::regex defOfNode(R"(DEF (\S+) +[A-Za-z][A-Za-z0-9]* \{)");
    std::vector<std::string> defined;
    for (std::sregex_iterator it(text.begin(), text.end(), defOfNode), end; it != end; ++it)
        defined.push_back((*it)[1]);
    EXPECT_EQ(defined.size(), countOf(text, "DEF ")) << name << "\n" << text;
    static const std::regex use(R"(USE (\S+))");
    for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it) {
        const size_t at = size_t(it->position());
        EXPECT_NE(text.rfind("DEF " + (*it)[1].str() + " ", at), std::string::npos) << name << ": " << (*it)[0];
    }
}

TEST_F(VrmlExportTest, NamesStandOnlyBeforeTheNodesTheyName)
{
    // A group and a frame write no node; hidden entities, one inside the wheel, write nothing.
    SpTrefHOLDER<SpTdbGROUP> group(new SpTdbGROUP(&model->names, u"Parts", 5));
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    SpTrefHOLDER<SpTdbLCS> lcs(new SpTdbLCS(frame, &model->names, u"Frame"));
    CarAssembly car(*model, true);
    auto* spoke = putInto(*model, car.wheel, new SpTdbTOPpt(0.0, 1.0, 0.0, model, u"Spoke"));
    spoke->blanked = 1;
    auto* hidden = new SpTdbTOPpt(5, 5, 5, model, u"Hidden");
    hidden->blanked = 1;
    SpTgenLIST<SpTdbTOPent*> picked;
    for (SpTdbTOPent* e : std::initializer_list<SpTdbTOPent*>{group.get(), lcs.get(), hidden, car.root})
        picked.appendToList(e);
    const struct {
        int version;
        bool assembly;
        size_t points; // hub placements written
    } cases[] = {{2, false, 2}, {2, true, 1}, {1, true, 1}};
    for (const auto& c : cases) {
        settings.version = c.version;
        settings.assembly = c.assembly;
        const std::string name = "names" + std::to_string(c.version) + (c.assembly ? "a" : "") + ".wrl";
        ASSERT_TRUE(writeVrmlEntities(model, picked, utf8ToUtf16((dir / name).string()).c_str(), settings));
        const std::string text = readAll(dir / name);
        expectDefsBeforeTheirNodes(text, name);
        for (const char* silent : {"Parts", "Frame", "Spoke", "Hidden"})
            EXPECT_EQ(text.find(std::string("DEF ") + silent), std::string::npos) << name << " " << silent;
        EXPECT_EQ(countOf(text, "PointSet"), c.points) << name;
        const Tovrmlx3d r = readByTovrmlx3d(dir / name);
        if (!r.installed) continue;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(countOf(r.out, "PointSet"), c.points) << name;
    }
}

// Faces advance the meter from the pool's threads: each of the 9 faces of a box and a cylinder
// counts once (a race would lose counts, and TSan sees it).
TEST_F(VrmlExportTest, PoolFacesAdvanceTheMeterOnceEach)
{
    boxBody(*model);
    closedCylinder(*model, 1.0, 2.0, tol);
    settings.useThreads = true;
    static std::atomic<unsigned> highest{0};
    highest = 0;
    progressMeter.setWorkerProgressCallback([](unsigned percent) {
        if (percent > highest) highest = percent;
    });
    progressMeter.startEqualStages(1);
    write("meter.wrl");
    EXPECT_EQ(progressMeter.stageAmount, 9.0);
    EXPECT_GT(highest.load(), 90u);
    progressMeter.setWorkerProgressCallback(nullptr);
    progressMeter.callback = nullptr;
    progressMeter.resetStages(0);
}

// A mesh is solid only when every side joins two facets; normals go one per facet, indexed
// 0 .. n-1 with no -1.
TEST_F(VrmlExportTest, PolygonsAreSolidOnlyWhenClosed)
{
    const struct {
        const char* name;
        SpTpolyMESH mesh;
        const char* solid;
        const char* normalIndex;
    } cases[] = {{"closed", tetrahedron(), "solid TRUE", "0 1 2 3 "},
                 {"one facet short", tetrahedron(true), "solid FALSE", "0 1 2 "},
                 {"two triangles", twoTriangles(), "solid FALSE", "0 1 "}};
    for (const auto& c : cases) {
        auto* polygon = new SpTdbPOLYGON(model, u"Mesh");
        SpTpolyMESH mesh = c.mesh;
        polygon->setIndexedMesh(mesh);
        const std::string out = writeAndRead(std::string(c.name) + ".wrl");
        const std::string text = readAll(dir / (std::string(c.name) + ".wrl"));
        EXPECT_NE(text.find(c.solid), std::string::npos) << c.name;
        const size_t list = text.find("normalIndex [");
        ASSERT_NE(list, std::string::npos) << c.name;
        std::string entries = text.substr(text.find('\n', list) + 1);
        entries = entries.substr(0, entries.find('\n'));
        EXPECT_EQ(entries.substr(entries.find_first_not_of(' ')), c.normalIndex) << c.name;
        if (!out.empty()) EXPECT_EQ(countOf(out, "IndexedFaceSet"), 1u) << c.name;
        // Hidden, it leaves the next case's file to the next mesh alone.
        polygon->blanked = 1;
    }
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
    const bool written = qvxtest::underFileSizeLimit(
        2000, [&] { return writeVrmlModel(model, utf8ToUtf16(target.string()).c_str(), settings); });
    EXPECT_FALSE(written);
    EXPECT_NE(log.str().find("Fail to write file"), std::string::npos);
    EXPECT_EQ(readAll(target), "earlier");
}

TEST_F(VrmlExportTest, DrawingsPlaceTheirViewsOnTheSheetAndAnnotationsAreLineSets)
{
    // A stand-alone leader of two segments lifted to z = 5 by its placement.
    auto* lead = new SpTdbLINEARleader(model, u"Lead");
    for (const auto& p : {std::array<double, 3>{0, 0, 0}, {4, 0, 0}, {4, 3, 0}})
        lead->leader.appendPoint(p[0], p[1], p[2]);
    lead->placement = SpTviewMATRIX::makeTranslation(0, 0, 5);
    // A point shown in a view placed at (10, 20), a quarter turn and twice its size: (x, y, z) goes
    // to (10 - 2y, 20 + 2x, 0), so (1, 2, 3) to (6, 22, 0). The sheet's own leader stays as drawn.
    auto* dot = new SpTdbTOPpt(1, 2, 3, model, u"Dot");
    SpTview* view = model->addView(u"Top", nullptr, 5);
    view->addMember(dot);
    view->scale = 2;
    auto* drawing = new SpTdbDRAWING(&model->names, u"Sheet", 1, 1);
    drawing->addView(view, 10, 20, std::acos(-1.0) / 2);
    auto* note = new SpTdbLINEARleader(model, u"Note");
    note->leader.appendPoint(7, 8, 0);
    note->leader.appendPoint(9, 8, 0);
    drawing->addEntity(note);
    model->addDrawing(drawing);

    // The model's write: the top entities only (the sheet is no part of the model's space).
    const std::string out = writeAndRead("model.wrl");
    const std::string text = readAll(dir / "model.wrl");
    EXPECT_EQ(countOf(text, "IndexedLineSet {"), 1u);
    EXPECT_EQ(countOf(text, "PointSet {"), 1u);
    const auto lines = pointListsOf(text, "IndexedLineSet");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::vector<double>{0, 0, 5, 4, 0, 5, 4, 0, 5, 4, 3, 5}));
    const size_t index = text.find("coordIndex [");
    ASSERT_NE(index, std::string::npos);
    std::istringstream indexLine(text.substr(text.find('\n', index) + 1));
    std::string run;
    std::getline(indexLine, run);
    EXPECT_EQ(run.substr(run.find_first_not_of(' ')), "0 1 -1 2 3 ");
    if (!out.empty()) {
        EXPECT_EQ(countOf(out, "IndexedLineSet"), 1u);
    }

    // The drawing picked with the point: the sheet's group holds the placed point and the note.
    SpTgenLIST<SpTdbTOPent*> picked;
    picked.appendToList(drawing);
    picked.appendToList(dot);
    for (int version : {2, 1}) {
        settings.version = version;
        const std::string name = "sheet" + std::to_string(version) + ".wrl";
        const fs::path path = dir / name;
        ASSERT_TRUE(writeVrmlEntities(model, picked, utf8ToUtf16(path.string()).c_str(), settings));
        const std::string sheet = readAll(path);
        const auto points = pointListsOf(sheet, "PointSet");
        ASSERT_EQ(points.size(), 2u) << name;
        ASSERT_EQ(points[0].size(), 3u);
        EXPECT_NEAR(points[0][0], 6, 1e-12);
        EXPECT_NEAR(points[0][1], 22, 1e-12);
        EXPECT_EQ(points[0][2], 0);
        EXPECT_EQ(points[1], (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(pointListsOf(sheet, "IndexedLineSet"), (std::vector<std::vector<double>>{{7, 8, 0, 9, 8, 0}}));
        // One name each, right before the node it names; the point's stands inside the sheet.
        EXPECT_NE(sheet.find("DEF Sheet Group {"), std::string::npos) << name;
        EXPECT_EQ(countOf(sheet, "DEF Dot"), 1u) << name;
        const Tovrmlx3d r = readByTovrmlx3d(path);
        if (!r.installed) continue;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(countOf(r.out, "PointSet"), 2u) << name;
        EXPECT_EQ(countOf(r.out, "IndexedLineSet"), 1u) << name;
    }
}

TEST_F(VrmlExportTest, EllipticFormsAndSplineDataInComments)
{
    // Cylinder and cone of radius 2 about z squeezed by 1.5 along x and 0.5 along y: semi-axes 3
    // and 1; the cone's half-angles become atan(1.5 tan h) and atan(0.5 tan h).
    SpTboxREC box;
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 4}, O[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    const double h = 0.3;
    auto squeezed = [](SpTgeomBSPLsrf* s) {
        s->setAnalyticForm(nullptr, false);
        for (int j = 0; j <= s->n(1); ++j)
            for (int i = 0; i <= s->n(0); ++i) {
                s->netPoint(i, j)[0] *= 1.5;
                s->netPoint(i, j)[1] *= 0.5;
            }
        s->clearCaches();
        return s;
    };
    auto* cylinder = new SpTdbTOPbsplSRF(squeezed(makeCylinderPatchFromBox(2, O, Z, X, &box, false)), model, u"Cyl");
    auto* cone = new SpTdbTOPbsplSRF(squeezed(makeConePatchFromBox(2, h, O, Z, X, &box, false)), model, u"Cone");
    // z = x y over the unit square: a bilinear patch no analytic form describes.
    const double saddle[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    auto* spline = new SpTdbTOPbsplSRF(makeBilinearSurface(saddle, 2, 2, false), model, u"Saddle");

    auto comment = [&](SpTdbENTITY* e, const SpTviewMATRIX* m) {
        std::ostringstream out;
        SpTvrmlLN w(&out);
        w.splineData = true;
        w.writeInfoComment(e, m, tol);
        return out.str();
    };
    auto numbersAfter = [](const std::string& text, const std::string& key, int count) {
        std::vector<double> v;
        std::string flat = text;
        std::erase(flat, '(');
        std::erase(flat, ')');
        std::istringstream in(flat.substr(flat.find(key) + key.size()));
        for (std::string word; int(v.size()) < count && in >> word;)
            if (word != "#") v.push_back(std::strtod(word.c_str(), nullptr));
        return v;
    };
    const std::string cyl = comment(cylinder, nullptr);
    ASSERT_NE(cyl.find("SrfType= EllCyl axispt= "), std::string::npos) << cyl;
    EXPECT_NEAR(std::fabs(numbersAfter(cyl, "axis= ", 3)[2]), 1, 1e-9);
    EXPECT_NEAR(std::fabs(numbersAfter(cyl, "majdir= ", 3)[0]), 1, 1e-9);
    EXPECT_NEAR(numbersAfter(cyl, "majrad= ", 1)[0], 3, 1e-8);
    EXPECT_NEAR(numbersAfter(cyl, "minrad= ", 1)[0], 1, 1e-8);
    const std::string con = comment(cone, nullptr);
    ASSERT_NE(con.find("SrfType= EllCone basept= "), std::string::npos) << con;
    EXPECT_NEAR(numbersAfter(con, "majangle= ", 1)[0], std::atan(1.5 * std::tan(h)), 1e-8);
    EXPECT_NEAR(numbersAfter(con, "minangle= ", 1)[0], std::atan(0.5 * std::tan(h)), 1e-8);
    EXPECT_NEAR(numbersAfter(con, "majrad= ", 1)[0] / numbersAfter(con, "minrad= ", 1)[0], 3, 1e-8);

    // Orders 2 and 2, 2 x 2 points, polynomial, knots 0 0 1 1 twice, the net u fastest; moved by
    // (1, 0, 0) the x values grow by 1. Off, the text ends at the kind.
    const std::vector<double> data = {2, 2, 2, 2, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
    EXPECT_EQ(numbersAfter(comment(spline, nullptr), "SrfType= Spline ", 25), data);
    const SpTviewMATRIX moved = SpTviewMATRIX::makeTranslation(1, 0, 0);
    std::vector<double> movedData = data;
    for (size_t i = 13; i < movedData.size(); i += 3) movedData[i] += 1;
    EXPECT_EQ(numbersAfter(comment(spline, &moved), "SrfType= Spline ", 25), movedData);
    std::ostringstream plain;
    SpTvrmlLN w(&plain);
    w.writeInfoComment(spline, nullptr, tol);
    EXPECT_EQ(plain.str(), "# SourceId= -1  Type= Surface SrfType= Spline \n");
    // Every written file stays readable with the long comments.
    settings.splineData = true;
    writeAndRead("surfaces.wrl");
}

TEST_F(VrmlExportTest, EdgeLinesFollowTheRefinedFaceBoundaries)
{
    closedCylinder(*model, 1.0, 2.0, tol);
    settings.edges = true;
    auto rimPoints = [](const std::vector<std::vector<double>>& lists) {
        std::vector<std::array<double, 3>> rim;
        for (const auto& l : lists)
            for (size_t i = 0; i + 2 < l.size(); i += 3)
                if (std::fabs(l[i + 2]) < 1e-9 && std::fabs(std::hypot(l[i], l[i + 1]) - 1) < 1e-6)
                    rim.push_back({l[i], l[i + 1], l[i + 2]});
        return rim;
    };
    const std::string coarse = write("coarse.wrl");
    const size_t coarseRim = rimPoints(pointListsOf(coarse, "IndexedLineSet")).size();
    tessellationSettings.tessellationAccuracy = 1e-4;
    const std::string fine = write("fine.wrl");
    tessellationSettings.tessellationAccuracy = -1;
    const auto edgeRim = rimPoints(pointListsOf(fine, "IndexedLineSet"));
    const auto faceRim = rimPoints(pointListsOf(fine, "IndexedFaceSet"));
    EXPECT_GT(edgeRim.size(), coarseRim);
    // Every vertex a refined face put on the bottom circle is a point of the circle's line.
    ASSERT_FALSE(faceRim.empty());
    for (const auto& p : faceRim) {
        const bool found = std::any_of(edgeRim.begin(), edgeRim.end(), [&](const auto& q) {
            return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < 1e-9;
        });
        EXPECT_TRUE(found) << p[0] << " " << p[1];
    }
    EXPECT_EQ(readByTovrmlx3d(dir / "fine.wrl").err, "");
}

TEST_F(VrmlExportTest, FacesWhoseLoopsFailedAreLeftOut)
{
    Polyhedron box = boxBody(*model);
    box.body->shells.head->value->faces.head->value->brokenMark = 1;
    const std::string text = writeAndRead("broken.wrl");
    EXPECT_EQ(countOf(readAll(dir / "broken.wrl"), "IndexedFaceSet"), 5u);
}

} // namespace
