// Models written as STEP files: B-rep bodies, open shells, assemblies, polygon meshes and the AP203
// management block. Written files are read by Open CASCADE (occt-draw) for their shapes, volumes
// and areas, and by our reader; record counts come from the shapes as counted by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "StepTestSupport.h"
#include "StepWriteSupport.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/RevolutionPatches.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/PolygonFixtures.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTdbVERTEX.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"
#include "step/SpTwriteSTEP.h"
#include "support/LogCapture.h"
#include "support/PeerDraw.h"
#include "tessellation/SolidBodies.h"

namespace fs = std::filesystem;

namespace {

std::string schemaPath()
{
    return (qvxtest::dataDir() / "stepschema").string();
}

// The DATA records by number: keyword and parameter text.
struct Record {
    std::string keyword;
    std::string params;
};

// Records follow each other as "#n=KEYWORD(...);" once the lines are joined.
std::map<int, Record> dataRecords(const std::string& text)
{
    // The map is ordered by record number; expectWellFormed relies on that to count upwards while
    // it iterates.
    std::map<int, Record> records;
    const std::string joined = qvxtest::unwrapped(text);
    const size_t data = joined.find("DATA;");
    // Starting behind DATA; keeps a '#' in the HEADER from being taken for a record.
    size_t at = data == std::string::npos ? std::string::npos : joined.find('#', data);
    while (at != std::string::npos) {
        const size_t equals = joined.find('=', at);
        const size_t open = joined.find('(', equals);
        size_t end = joined.find(");", open);
        // A ");" may also stand inside a string, so it ends the record only when the next record
        // or ENDSEC follows. In "#1=A('x);y');#2=B();" the first ");" is followed by 'y' and
        // passed over, the second by '#' and taken.
        while (end != std::string::npos && joined.compare(end + 2, 1, "#") != 0 &&
               joined.compare(end + 2, 6, "ENDSEC") != 0)
            end = joined.find(");", end + 1);
        // A record that is cut off ends the parse with what was found so far; callers then see it
        // as missing records. Failed searches carry npos forward, so one test after the three of
        // them is enough.
        if (equals == std::string::npos || open == std::string::npos || end == std::string::npos)
            break;
        // A complex record such as #5=(A()B()); has its '(' right after the '=', so its keyword is
        // empty and countKeyword does not find the names inside it.
        records[std::stoi(joined.substr(at + 1, equals - at - 1))] = {joined.substr(equals + 1, open - equals - 1),
                                                                      joined.substr(open + 1, end - open - 1)};
        // When ENDSEC follows instead of '#', the position becomes npos and the loop ends.
        at = joined.compare(end + 2, 1, "#") == 0 ? end + 2 : std::string::npos;
    }
    return records;
}

// References come in the order of the text, repeats included, which callers use to pick the first
// or second one. A '#' inside a string counts too: 'a#3' would give 3, so test names should hold
// none.
std::vector<int> refsIn(const std::string& params)
{
    std::vector<int> refs;
    for (size_t at = params.find('#'); at != std::string::npos; at = params.find('#', at + 1))
        refs.push_back(std::atoi(params.c_str() + at + 1));
    return refs;
}

// The whole keyword must match, so CLOSED_SHELL does not count an ORIENTED_CLOSED_SHELL, nor
// SHAPE_REPRESENTATION a longer name that contains it.
int countKeyword(const std::map<int, Record>& records, const std::string& keyword)
{
    int n = 0;
    for (const auto& [number, r] : records)
        n += r.keyword == keyword;
    return n;
}

// Numbers run from #1 without gaps and every reference names an earlier record.
void expectWellFormed(const std::map<int, Record>& records)
{
    int expected = 1;
    for (const auto& [number, r] : records) {
        EXPECT_EQ(number, expected++) << r.keyword;
        // Being smaller than the record's own number rules out forward and self references; the
        // lookup rules out numbers that were not written.
        for (int ref : refsIn(r.params))
            EXPECT_TRUE(ref < number && records.count(ref)) << "#" << number << " " << r.keyword << " refers to #" << ref;
    }
}

// What one write to memory gave: the writer's verdict, the raw text with its line breaks, the
// parsed records and the messages logged meanwhile.
struct Written {
    bool ok = false;
    std::string text;
    std::map<int, Record> records;
    std::string log;
};

// Writes the model to memory and checks the numbering on the way, so each test that uses it also
// tests expectWellFormed. A failed write is only noted in ok; tests that depend on success must
// check it.
Written writeModelText(SpTdbMODEL& model, int32_t protocol)
{
    std::ostringstream out;
    Written w;
    qvxtest::LogToString log;
    {
        // The block ends the writer's life before the stream is read, so anything it puts out on
        // destruction is in the text as well.
        SpTwriteSTEP writer(&out, protocol, schemaPath().c_str());
        w.ok = writer.writeModel(&model, u"out.stp");
    }
    w.text = out.str();
    w.records = dataRecords(w.text);
    w.log = log.str();
    expectWellFormed(w.records);
    return w;
}

struct StepModelWriter : ::testing::Test {
    StepModelWriter()
    {
        // The hooks are process-wide and go in before a test builds its first body.
        installAlgorithmHooks();
        // The process number keeps test processes that run side by side out of each other's
        // folder, which the destructor deletes with all it holds.
        folder = fs::temp_directory_path() / ("qvx-step-model-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // Millimetres, the unit in which Open CASCADE reports lengths by default, so the peer's
        // volumes can be compared with numbers worked out from the model's coordinates.
        model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    }
    ~StepModelWriter() override { fs::remove_all(folder); }

    // Writes the fixture's whole model, not a single body, through the file road rather than the
    // in-memory one. A failure is recorded but the path is returned all the same, so the test goes
    // on to its next check.
    fs::path writeFile(const std::string& name, int32_t protocol = stepProtocolAp214)
    {
        const fs::path path = folder / name;
        const std::u16string wide = path.u16string();
        EXPECT_TRUE(writeStepFileSafely(
            wide.c_str(), protocol, [&](SpTwriteSTEP& w) { return w.writeModel(&model, wide.c_str()); },
            schemaPath().c_str()));
        return path;
    }

    SpTdbMODEL model;
    SpTtolerances tol;
    fs::path folder;
};

// Sets flags only: kind 1 on the body and on its shells, against the 2 that the tests give open
// ones. Nothing checks that the faces really close, so call it on closed bodies, and after the
// last shell has been added.
void markSolid(SpTdbBODY* body)
{
    body->kind = 1;
    for (SpTpLiter<SpTdbSHELL> it(body->shells); it.advance();)
        it.item()->kind = 1;
}

// Tells whether a face or an edge of the body still has the attribute "cnvtEnt". The cube test
// calls it after a write to show that the writer leaves no such mark on the model.
bool carriesConversionMark(SpTdbBODY* body)
{
    SpTdbBREPiter walk;
    walk.startOnBody(body);
    bool marked = false;
    for (SpTdbFACE* face = walk.currentFace(); face; face = walk.nextFace())
        marked = marked || findAttribute(face->attributes, "cnvtEnt").present();
    // A second iterator walks the edges from the start of the body, as the first has been used up
    // by the faces. The face walk begins with currentFace, the edge walk with nextEdge.
    SpTdbBREPiter edges;
    edges.startOnBody(body);
    while (SpTdbEDGE* edge = edges.nextEdge())
        marked = marked || findAttribute(edge->attributes, "cnvtEnt").present();
    return marked;
}

} // namespace

TEST_F(StepModelWriter, ACubeIsOneSolidOfSixFacesSharingItsEdges)
{
    qvxtest::Polyhedron box = qvxtest::boxBody(model, 2, 3, 4);
    markSolid(box.body);
    const Written w = writeModelText(model, stepProtocolAp214);
    ASSERT_TRUE(w.ok);
    // Six quadrilaterals have 6 * 4 = 24 edge uses; each of the 12 edges is shared by two faces,
    // so EDGE_CURVE stands at half of that. Eight vertices show that corners are shared as well.
    const std::map<std::string, int> counts = {
        {"VERTEX_POINT", 8},      {"EDGE_CURVE", 12},  {"ORIENTED_EDGE", 24}, {"EDGE_LOOP", 6},
        {"FACE_OUTER_BOUND", 6},  {"ADVANCED_FACE", 6}, {"CLOSED_SHELL", 1},  {"MANIFOLD_SOLID_BREP", 1},
        {"ADVANCED_BREP_SHAPE_REPRESENTATION", 1}, {"SHAPE_DEFINITION_REPRESENTATION", 1}, {"OPEN_SHELL", 0}};
    for (const auto& [keyword, n] : counts)
        EXPECT_EQ(countKeyword(w.records, keyword), n) << keyword;
    // Each edge is used once each way.
    std::map<int, std::string> senses;
    // The first reference of an ORIENTED_EDGE is its edge curve, since the two vertex parameters
    // before it are written as '*', and its last three characters are the sense. Joining the
    // senses per curve gives ".T..F." for an edge used once each way.
    for (const auto& [number, r] : w.records)
        if (r.keyword == "ORIENTED_EDGE")
            senses[refsIn(r.params).front()] += r.params.substr(r.params.size() - 3);
    // Twelve keys prove that the 24 uses spread over all the edges; the loop below alone would not
    // notice a curve that no loop uses.
    ASSERT_EQ(senses.size(), 12u);
    for (const auto& [edge, both] : senses)
        EXPECT_TRUE(both == ".T..F." || both == ".F..T.") << edge << " " << both;
    EXPECT_FALSE(carriesConversionMark(box.body));

    const fs::path file = writeFile("cube.stp");
    const qvxtest::OcctFigures peer = qvxtest::occtFigures(file, folder);
    // Only the peer's figures depend on occt-draw; the record counts above have been checked by
    // now.
    if (!qvxtest::haveOcctDraw())
        GTEST_SKIP() << "occt-draw absent";
    ASSERT_TRUE(peer.ok) << peer.text;
    EXPECT_EQ(peer.solids, 1);
    EXPECT_EQ(peer.faces, 6);
    // The volume is 2 * 3 * 4 = 24 and the area 2 * (6 + 8 + 12) = 52, both held to a relative
    // error of 1e-9.
    EXPECT_NEAR(peer.volume, 24.0, 24e-9) << peer.text;
    EXPECT_NEAR(peer.area, 52.0, 52e-9);
}

TEST_F(StepModelWriter, CurvedSolidsKeepTheirVolume)
{
    // With R = 2 and h = 3 the cylinder has volume 12 pi and area 12 pi + 8 pi = 20 pi. The holed
    // block is 4 by 4 by 3 with a hole of radius 1: volume 48 - 3 pi, and its seven faces are the
    // six of the block and the band.
    const double R = 2.0, h = 3.0, pi = M_PI;
    const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    struct Case {
        const char* name;
        // A maker rather than a body, so that each shape enters the shared model only when its
        // turn comes.
        std::function<SpTdbBODY*()> make;
        double volume, area;
        int faces;
    } cases[] = {
        // The band's loop runs along its seam: split there into two bounds.
        {"cylinder", [&] { return qvxtest::closedCylinder(model, R, h, tol); }, pi * R * R * h, 2 * pi * R * h + 2 * pi * R * R,
         3},
        // An all-seam loop gives the face no bound at all.
        {"sphere", [&] { return qvxtest::oneFaceBody(model, makeFullSphereSurface(O, z, x, R, tol), tol); },
         4.0 / 3 * pi * R * R * R, 4 * pi * R * R, 1},
        // Inner loops of the top and bottom around a band facing the axis.
        {"holed block", [&] { return qvxtest::blockWithHole(model, 4, h, 1, tol); }, 16 * h - pi * h,
         4 * 4 * h + 2 * (16 - pi) + 2 * pi * h, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpTdbBODY* body = c.make();
        markSolid(body);
        const fs::path file = writeFile(std::string(c.name) + ".stp");
        // writeFile writes all that the model holds, so the body must go before the next case or
        // the next file would have two solids. The file is already on disk and the peer check
        // below no longer needs the body.
        model.removeEntity(body);
        // Without the peer the loop still goes on, so each shape is at least built and written.
        if (!qvxtest::haveOcctDraw())
            continue;
        const qvxtest::OcctFigures peer = qvxtest::occtFigures(file, folder);
        ASSERT_TRUE(peer.ok) << peer.text;
        EXPECT_EQ(peer.solids, 1) << peer.text;
        EXPECT_EQ(peer.faces, c.faces);
        EXPECT_NEAR(peer.volume, c.volume, 1e-3 * c.volume) << peer.text;
        EXPECT_NEAR(peer.area, c.area, 1e-3 * c.area);
    }
}

TEST_F(StepModelWriter, ShellsThatAreNotClosedGoToASurfaceModel)
{
    // A solid that lost a face, and one whose face loops failed to be ordered.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        // A model of its own for each variant, as the damage done to the box would otherwise carry
        // over to the next.
        SpTdbMODEL local;
        qvxtest::Polyhedron box = qvxtest::boxBody(local);
        markSolid(box.body);
        // Both variants start from a box marked as solid and break one thing: variant 0 flags the
        // shell as open, variant 1 marks one face as broken. Either must be enough to keep the
        // body from being written as a solid.
        if (variant == 0)
            box.body->shells.head->value->kind = 2;
        else
            box.faces[5]->brokenMark = 1;
        const Written w = writeModelText(local, stepProtocolAp214);
        EXPECT_EQ(countKeyword(w.records, "CLOSED_SHELL"), 0);
        EXPECT_EQ(countKeyword(w.records, "MANIFOLD_SOLID_BREP"), 0);
        EXPECT_EQ(countKeyword(w.records, "OPEN_SHELL"), 1);
        EXPECT_EQ(countKeyword(w.records, "SHELL_BASED_SURFACE_MODEL"), 1);
        EXPECT_EQ(countKeyword(w.records, "MANIFOLD_SURFACE_SHAPE_REPRESENTATION"), 1);
        // The open shell keeps its six faces, as only its flag was changed; the face with the
        // broken mark is left out, which leaves five.
        EXPECT_EQ(countKeyword(w.records, "ADVANCED_FACE"), variant == 0 ? 6 : 5);
    }
}

TEST_F(StepModelWriter, ReversedFacesAndVoids)
{
    qvxtest::Polyhedron outer = qvxtest::boxBody(model, 3, 3, 3);
    // The void: a unit box inside, its faces turned to point into the void.
    std::vector<qvxtest::Corner> corners = qvxtest::boxCorners();
    // Adding 1 to each coordinate moves the unit box to [1, 2]^3, clear of the walls of the outer
    // [0, 3]^3.
    for (auto& c : corners)
        for (double& v : c)
            v += 1;
    std::vector<qvxtest::Quad> turned = qvxtest::kBoxQuads;
    // Swapping the second and fourth corner reverses the loop: 0,1,2,3 becomes 0,3,2,1, which
    // turns the face normal round.
    for (auto& q : turned)
        std::swap(q[1], q[3]);
    qvxtest::Polyhedron inner = qvxtest::polyhedron(model, corners, turned);
    SpTdbSHELL* voidShell = inner.body->shells.head->value;
    // This reference keeps the shell alive while it belongs to neither body: removeShell may drop
    // the last one held. It is given back only after the outer body has taken the shell.
    SpTrCOUNT::addRef(voidShell);
    inner.body->removeShell(voidShell);
    outer.body->addShell(voidShell);
    SpTrCOUNT::release(voidShell);
    model.removeEntity(inner.body);
    // Done after the move, so that the void's shell gets kind 1 together with the outer one.
    markSolid(outer.body);

    const Written w = writeModelText(model, stepProtocolAp214);
    EXPECT_EQ(countKeyword(w.records, "BREP_WITH_VOIDS"), 1);
    // The void's faces sit in a CLOSED_SHELL of their own, which the ORIENTED_CLOSED_SHELL refers
    // to; hence two closed shells, one oriented one and 8 + 8 vertices.
    EXPECT_EQ(countKeyword(w.records, "ORIENTED_CLOSED_SHELL"), 1);
    EXPECT_EQ(countKeyword(w.records, "CLOSED_SHELL"), 2);
    EXPECT_EQ(countKeyword(w.records, "VERTEX_POINT"), 16);
    const fs::path file = writeFile("void.stp");
    if (qvxtest::haveOcctDraw()) {
        const qvxtest::OcctFigures peer = qvxtest::occtFigures(file, folder);
        ASSERT_TRUE(peer.ok) << peer.text;
        // The outer box holds 27 and the void takes 1 away. A void read with the wrong orientation
        // would not give 26.
        EXPECT_NEAR(peer.volume, 26.0, 1e-6) << peer.text;
    }

    // A face flagged reversed on a surface written as it is: same_sense and its bound .F..
    SpTdbMODEL other;
    // This box is not marked solid, which does not matter here: only the senses of its faces and
    // bounds are looked at.
    qvxtest::Polyhedron box = qvxtest::boxBody(other);
    box.faces[0]->reversedSense = 1;
    const Written r = writeModelText(other, stepProtocolAp214);
    int falseFaces = 0, falseBounds = 0;
    for (const auto& [n, rec] : r.records) {
        // In both record types the sense is the last parameter, so the final three characters tell
        // it.
        const bool isFalse = rec.params.size() > 3 && rec.params.substr(rec.params.size() - 3) == ".F.";
        falseFaces += rec.keyword == "ADVANCED_FACE" && isFalse;
        falseBounds += rec.keyword == "FACE_OUTER_BOUND" && isFalse;
    }
    // Exactly one of each: the flag on the first face must reach its own two records and leave the
    // other five faces alone.
    EXPECT_EQ(falseFaces, 1);
    EXPECT_EQ(falseBounds, 1);
}

TEST_F(StepModelWriter, OurReaderReadsTheSolidBack)
{
    qvxtest::Polyhedron box = qvxtest::boxBody(model, 2, 3, 4);
    markSolid(box.body);
    box.body->setName(&model.names, u"brick");
    const fs::path file = writeFile("brick.stp");
    SpTdbMODEL back;
    // The conversion hook is a global; the test puts in the STEP one for its read and sets the
    // earlier one back afterwards.
    const SpTstepCONVERTfn saved = stepConversionHook;
    connectStepConversion();
    SpTrefLIST<SpTdbTOPent>* list = nullptr;
    bool ownFile = false, third = false;
    qvxtest::LogToString log;
    const std::u16string wide = file.u16string();
    ASSERT_TRUE(readStepFile(&back, wide.c_str(), nullptr, list, ownFile, third, nullptr)) << log.str();
    stepConversionHook = saved;
    // The reader hands over the list and the caller must delete it; the unique_ptr does so also
    // when an assertion below returns early.
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made(list);
    ASSERT_TRUE(made && made->count() == 1);
    ASSERT_EQ(made->head->value->type, kTypeBody);
    auto* body = static_cast<SpTdbBODY*>(made->head->value);
    EXPECT_EQ(body->countFaces(), 6);
    EXPECT_EQ(std::u16string(body->getName()), u"brick");
}

TEST_F(StepModelWriter, AssembliesWriteEachPartOnceAndPlaceItsOccurrences)
{
    // Part: a unit box; Pair: two occurrences of it, the second at (5, 0, 0); Top: Pair twice,
    // the second at (0, 10, 0); the model: Top, and a plain part at (10, 0, 0).
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    markSolid(box.body);
    qvxtest::putInto(model, part, box.body);
    auto* pair = new SpTdbINSTgroup(&model.names, u"Pair");
    // No transform is set on A, P1 and later the plain instances, so they stay where their
    // definition is; the moved ones show which placement went astray.
    qvxtest::putInto(model, pair, new SpTdbINSTANCE(part, &model, u"A"));
    auto* b = qvxtest::putInto(model, pair, new SpTdbINSTANCE(part, &model, u"B"));
    b->setTransform(qvxtest::moveBy(5, 0, 0));
    auto* top = new SpTdbINSTgroup(&model.names, u"Top");
    qvxtest::putInto(model, top, new SpTdbINSTANCE(pair, &model, u"P1"));
    auto* p2 = qvxtest::putInto(model, top, new SpTdbINSTANCE(pair, &model, u"P2"));
    p2->setTransform(qvxtest::moveBy(0, 10, 0));
    // The root is moved up: the move must reach the peer.
    auto* root = new SpTdbINSTANCE(top, &model, u"Root");
    // The four boxes below the root are at x 0 or 5 and y 0 or 10, all lifted to z 7.
    root->setTransform(qvxtest::moveBy(0, 0, 7));
    auto* alone = new SpTdbINSTANCE(part, &model, u"Alone");
    alone->setTransform(qvxtest::moveBy(10, 0, 0));

    const Written w = writeModelText(model, stepProtocolAp214);
    ASSERT_TRUE(w.ok);
    // Products: Top, Pair, Part, and the wrappers named after the moved root and the lone
    // occurrence.
    EXPECT_EQ(countKeyword(w.records, "PRODUCT"), 5);
    // Five placed boxes share one definition, so the geometry must be written a single time.
    EXPECT_EQ(countKeyword(w.records, "MANIFOLD_SOLID_BREP"), 1);
    // Top-Pair twice, Pair-Part twice (once, however often Pair is used), each wrapper once.
    EXPECT_EQ(countKeyword(w.records, "NEXT_ASSEMBLY_USAGE_OCCURRENCE"), 6);
    EXPECT_EQ(countKeyword(w.records, "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION"), 6);
    EXPECT_EQ(countKeyword(w.records, "ITEM_DEFINED_TRANSFORMATION"), 6);
    EXPECT_NE(w.text.find("PRODUCT('Root','Root'"), std::string::npos);
    EXPECT_NE(w.text.find("PRODUCT('Alone','Alone'"), std::string::npos);
    // The placement of the lone occurrence. Its part definition is the one used inside the
    // assembly, so the move has to be on the wrapper and not in the geometry.
    EXPECT_NE(w.text.find("CARTESIAN_POINT('',(10.,0.,0.))"), std::string::npos);

    const fs::path file = writeFile("assembly.stp");
    if (!qvxtest::haveOcctDraw())
        GTEST_SKIP() << "occt-draw absent";
    const qvxtest::OcctFigures peer = qvxtest::occtFigures(file, folder);
    ASSERT_TRUE(peer.ok) << peer.text;
    // Four placed boxes of Root and the lone one, all one shared solid to the peer.
    EXPECT_EQ(peer.solids, 1) << peer.text;
    // Volume is summed over the placed boxes: 2 pairs * 2 parts + 1 = 5, although only one shared
    // solid is counted.
    EXPECT_NEAR(peer.volume, 5.0, 1e-9);
    const fs::path script = folder / "box.tcl";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before occt-draw opens it. The braces keep Tcl from interpreting characters of the
    // path.
    std::ofstream(script) << "pload ALL\ntestreadstep {" << file.string() << "} s\nputs \"BOX [bounding s]\"\nexit\n";
    std::string text;
    FILE* pipe = popen(("occt-draw -b -f '" + script.string() + "' 2>&1").c_str(), "r");
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe))
        text += line;
    if (pipe)
        pclose(pipe);
    double bx[6] = {};
    ASSERT_EQ(std::sscanf(text.c_str() + text.find("BOX"), "BOX %lf %lf %lf %lf %lf %lf", bx, bx + 1, bx + 2, bx + 3,
                          bx + 4, bx + 5),
              6)
        << text;
    // Lower corner, then upper. Below Root x runs over 0..6, y over 0..11 and z over 7..8; the
    // lone box adds x 10..11 at y and z 0..1. Together that is 0..11, 0..11, 0..8, so each of the
    // moves sets or widens a bound.
    const double expected[6] = {0, 0, 0, 11, 11, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(bx[i], expected[i], 1e-3) << i;
}

TEST_F(StepModelWriter, MixedDefinitionsTypedAndOldStyle)
{
    // One definition with a solid and an open body, which do not fit into one kind of shape
    // representation; how they are combined is what the option below switches.
    auto* mixed = new SpTdbINSTgroup(&model.names, nullptr);
    qvxtest::Polyhedron solid = qvxtest::boxBody(model);
    markSolid(solid.body);
    solid.body->setName(&model.names, u"solid");
    qvxtest::putInto(model, mixed, solid.body);
    qvxtest::Polyhedron open = qvxtest::boxBody(model, 2, 2, 2);
    open.body->kind = 2;
    open.body->shells.head->value->kind = 2;
    qvxtest::putInto(model, mixed, open.body);
    new SpTdbINSTANCE(mixed, &model, u"M");
    // An occurrence inside a definition written as its geometry: nothing may point at it.
    auto* empty = new SpTdbINSTgroup(&model.names, u"Empty");
    qvxtest::putInto(model, mixed, new SpTdbINSTANCE(empty, &model, u"Nothing"));

    // The option is global, so its value is put back after the loop.
    const uint8_t saved = translatorOptions.stepAlternativeStyle;
    for (int oldStyle = 0; oldStyle < 2; ++oldStyle) {
        SCOPED_TRACE(oldStyle);
        translatorOptions.stepAlternativeStyle = static_cast<uint8_t>(oldStyle);
        const Written w = writeModelText(model, stepProtocolAp214);
        // With style 0 the open part has a representation of its own, tied to the other by a
        // relationship record. With style 1 both records are gone and the solid appears as a
        // MANIFOLD_SOLID_BREP.
        EXPECT_EQ(countKeyword(w.records, "SHAPE_REPRESENTATION_RELATIONSHIP"), oldStyle ? 0 : 1);
        EXPECT_EQ(countKeyword(w.records, "MANIFOLD_SURFACE_SHAPE_REPRESENTATION"), oldStyle ? 0 : 1);
        EXPECT_EQ(countKeyword(w.records, "MANIFOLD_SOLID_BREP"), oldStyle ? 1 : 0);
        EXPECT_EQ(countKeyword(w.records, "SHELL_BASED_SURFACE_MODEL"), 1);
        // The shells do not depend on the style: one closed and one open each time, so neither
        // body is lost or written twice.
        EXPECT_EQ(countKeyword(w.records, "CLOSED_SHELL"), 1);
        EXPECT_EQ(countKeyword(w.records, "OPEN_SHELL"), 1);
        EXPECT_EQ(w.text.find("GEOMETRIC_SET('',())") != std::string::npos, oldStyle == 1);
        EXPECT_EQ(countKeyword(w.records, "NEXT_ASSEMBLY_USAGE_OCCURRENCE"), 0);
    }
    translatorOptions.stepAlternativeStyle = saved;
}

TEST_F(StepModelWriter, MirroredOrScaledOccurrencesAreNamedInAWarning)
{
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    markSolid(box.body);
    qvxtest::putInto(model, part, box.body);
    auto* mirrored = new SpTdbINSTANCE(part, &model, u"Mirrored");
    // A STEP axis placement holds a point and directions that form a right-handed frame, so it can
    // express neither this reflection in x nor the factor 2 below. The writer must say so instead
    // of dropping them silently.
    mirrored->setTransform(new SpTviewMATRIX(-1.0, 1.0, 1.0));
    auto* scaled = new SpTdbINSTANCE(part, &model, u"Scaled");
    scaled->setTransform(new SpTviewMATRIX(2.0, 2.0, 2.0));
    new SpTdbINSTANCE(part, &model, u"Plain");
    const Written w = writeModelText(model, stepProtocolAp214);
    EXPECT_NE(w.log.find("Mirrored keeps no mirror"), std::string::npos) << w.log;
    EXPECT_NE(w.log.find("Scaled keeps no scale"), std::string::npos) << w.log;
    // The counter-check: an occurrence that loses nothing must not be named, or the warning would
    // tell the user little.
    EXPECT_EQ(w.log.find("Plain"), std::string::npos) << w.log;
}

TEST_F(StepModelWriter, MeshesBecomeFacetedShells)
{
    struct Case {
        const char* name;
        std::vector<double> xyz;
        // Vertex indices from 0, each facet ended by -1; the coordinates above come in threes.
        std::vector<int32_t> runs;
        // Worked counts: the tetrahedron has 4 vertices, 6 edges and 4 facets. In the vertex fans,
        // 5 vertices plus a second copy of vertex 0 make 6, with 3 + 3 edges. For three facets on
        // an edge, the first two need 3 + 2 edges and 4 vertices, and the third brings 3 edges and
        // 3 vertices: 8 and 7. In the last case the run 0,0,2,1,0 shrinks to 0,2,1 and pairs with
        // 0,1,3, which gives 5 edges on 4 vertices.
        int vertices, edges, faces;
        bool closed;
    } cases[] = {
        {"tetrahedron", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, -1, 0, 1, 3, -1, 0, 3, 2, -1, 1, 2, 3, -1}, 4, 6, 4,
         true},
        // One facet turned against the others still gives loops that chain.
        {"turned facet", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, -1, 0, 1, 3, -1, 0, 3, 2, -1, 3, 2, 1, -1}, 4, 6,
         4, true},
        // Two triangles touching at one vertex: it is written once per fan.
        {"vertex fans", {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0}, {0, 1, 2, -1, 0, 3, 4, -1}, 6, 6, 2, false},
        // Three facets on the edge 0-1: the first two share it, the third has its own, and its
        // ends in a fan of their own.
        {"three on an edge", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1}, 7,
         8, 3, false},
        // A repeated neighbour index is dropped (the last against the first too); a run left with two
        // indices, or naming a vertex the mesh lacks, is no facet. The two facets left share 0-1.
        {"repeats, short and stray runs", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
         {0, 0, 2, 1, 0, -1, 0, 1, 1, -1, 0, 1, 9, -1, 0, 1, 3, -1}, 4, 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each mesh has its own model, so the counts below belong to it alone.
        SpTdbMODEL local;
        auto* polygon = new SpTdbPOLYGON(&local, u"mesh");
        SpTpolyMESH mesh;
        qvxtest::appendVertices(mesh, c.xyz);
        qvxtest::appendRuns(mesh, c.runs);
        polygon->setIndexedMesh(mesh);
        const Written w = writeModelText(local, stepProtocolAp214);
        EXPECT_EQ(countKeyword(w.records, "VERTEX_POINT"), c.vertices);
        EXPECT_EQ(countKeyword(w.records, "EDGE_CURVE"), c.edges);
        EXPECT_EQ(countKeyword(w.records, "ADVANCED_FACE"), c.faces);
        EXPECT_EQ(countKeyword(w.records, "CLOSED_SHELL"), c.closed ? 1 : 0);
        // A closed mesh must become a solid and an open one a surface model; the same count of 1
        // is asked of whichever fits.
        EXPECT_EQ(countKeyword(w.records, c.closed ? "MANIFOLD_SOLID_BREP" : "SHELL_BASED_SURFACE_MODEL"), 1);
        // Each loop chains: an oriented edge ends where the next starts.
        for (const auto& [n, r] : w.records) {
            if (r.keyword != "EDGE_LOOP")
                continue;
            // Start and end vertex of each use in the loop, by record number. Vertices split per
            // fan have different numbers, so a loop that strays to the copy of another fan fails
            // too.
            std::vector<std::pair<int, int>> ends;
            for (int oriented : refsIn(r.params)) {
                const Record& o = w.records.at(oriented);
                // Two steps: the first reference of the oriented edge is its EDGE_CURVE, and the
                // first two references of that are its start and end vertices.
                const std::vector<int> edge = refsIn(w.records.at(refsIn(o.params).front()).params);
                const bool forward = o.params.substr(o.params.size() - 3) == ".T.";
                // A use with .F. runs against its curve, so the ends change places.
                ends.emplace_back(forward ? edge[0] : edge[1], forward ? edge[1] : edge[0]);
            }
            // The modulo compares the last edge with the first, which is what makes the chain a
            // closed loop.
            for (size_t i = 0; i < ends.size(); ++i)
                EXPECT_EQ(ends[i].second, ends[(i + 1) % ends.size()].first) << "loop #" << n;
        }
    }

    // A facet list: each facet alone, a quadrilateral closing on its first vertex.
    SpTdbMODEL local;
    auto* polygon = new SpTdbPOLYGON(&local, u"quad");
    SpTfacetLIST list;
    // The corners go round the unit square once and the first is not repeated at the end; four
    // vertices and four edges show that the writer closes it itself.
    const double corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, up[3] = {0, 0, 1};
    addFacet(list, corners, 4, up);
    polygon->setFacetList(list);
    const Written w = writeModelText(local, stepProtocolAp214);
    EXPECT_EQ(countKeyword(w.records, "VERTEX_POINT"), 4);
    EXPECT_EQ(countKeyword(w.records, "EDGE_CURVE"), 4);
    EXPECT_EQ(countKeyword(w.records, "OPEN_SHELL"), 1);
}

TEST_F(StepModelWriter, AClosedMeshIsASolidOfItsVolume)
{
    // The cube [0, 2]^3 as twelve triangles facing out.
    auto* polygon = new SpTdbPOLYGON(&model, u"cube");
    SpTpolyMESH mesh;
    qvxtest::appendVertices(mesh, {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 2, 2, 0, 2, 2, 2, 2, 0, 2, 2});
    qvxtest::appendRuns(mesh, {0, 2, 1, -1, 0, 3, 2, -1, 4, 5, 6, -1, 4, 6, 7, -1, 0, 1, 5, -1, 0, 5, 4, -1,
                               1, 2, 6, -1, 1, 6, 5, -1, 2, 3, 7, -1, 2, 7, 6, -1, 3, 0, 4, -1, 3, 4, 7, -1});
    // Checks the test's own data first: the mesh has to enclose 2 * 2 * 2 = 8 before the peer's
    // figure can be held against the writer.
    ASSERT_NEAR(qvxtest::meshVolume(mesh), 8.0, 1e-12);
    polygon->setIndexedMesh(mesh);
    const fs::path file = writeFile("mesh.stp");
    if (!qvxtest::haveOcctDraw())
        GTEST_SKIP() << "occt-draw absent";
    const qvxtest::OcctFigures peer = qvxtest::occtFigures(file, folder);
    ASSERT_TRUE(peer.ok) << peer.text;
    EXPECT_EQ(peer.solids, 1);
    EXPECT_EQ(peer.shells, 1);
    // The triangles stay separate faces: two coplanar ones on a side are not merged into a square.
    EXPECT_EQ(peer.faces, 12);
    EXPECT_NEAR(peer.volume, 8.0, 8e-9);
}

TEST_F(StepModelWriter, Ap203ManagementBlock)
{
    // An empty model: the 28 records alone.
    const Written empty = writeModelText(model, stepProtocolAp203);
    // An ASSERT, since the at() calls below throw when a record is absent.
    ASSERT_EQ(empty.records.size(), 28u) << empty.text;
    EXPECT_EQ(empty.records.at(1).keyword, "SECURITY_CLASSIFICATION_LEVEL");
    EXPECT_EQ(empty.records.at(28).keyword, "CC_DESIGN_PERSON_AND_ORGANIZATION_ASSIGNMENT");
    // The empty list is where the products would be named; this model has none. Records that refer
    // to the security classification, as #6 does with (#2), have an entry even so.
    EXPECT_EQ(empty.records.at(28).params, "#18,#27,()");
    EXPECT_EQ(empty.records.at(3).params, "#2,()");
    EXPECT_EQ(empty.records.at(6).params, "#5,(#2)");
    // Record by record, in the order an AP203 reader finds them; the date and time records (7 to
    // 9) carry the clock and are checked by keyword.
    const struct {
        int number;
        const char* keyword;
        const char* params;
    } block[] = {
        {1, "SECURITY_CLASSIFICATION_LEVEL", "'unclassified'"},
        {2, "SECURITY_CLASSIFICATION", "'','',#1"},
        {3, "CC_DESIGN_SECURITY_CLASSIFICATION", "#2,()"},
        {4, "APPROVAL_STATUS", "'approved'"},
        {5, "APPROVAL", "#4,''"},
        {6, "CC_DESIGN_APPROVAL", "#5,(#2)"},
        {7, "CALENDAR_DATE", nullptr},
        {8, "COORDINATED_UNIVERSAL_TIME_OFFSET", nullptr},
        {9, "LOCAL_TIME", nullptr},
        {10, "DATE_AND_TIME", "#7,#9"},
        {11, "APPROVAL_DATE_TIME", "#10,#5"},
        {12, "DATE_TIME_ROLE", "'creation_date'"},
        {13, "CC_DESIGN_DATE_AND_TIME_ASSIGNMENT", "#10,#12,()"},
        {14, "DATE_TIME_ROLE", "'classification_date'"},
        {15, "CC_DESIGN_DATE_AND_TIME_ASSIGNMENT", "#10,#14,(#2)"},
        {16, "PERSON", "'UNSPECIFIED','UNSPECIFIED',$,$,$,$"},
        {17, "ORGANIZATION", "'UNSPECIFIED','UNSPECIFIED','UNSPECIFIED'"},
        {18, "PERSON_AND_ORGANIZATION", "#16,#17"},
        {19, "APPROVAL_ROLE", "'approver'"},
        {20, "APPROVAL_PERSON_ORGANIZATION", "#18,#5,#19"},
        {21, "PERSON_AND_ORGANIZATION_ROLE", "'creator'"},
        {22, "CC_DESIGN_PERSON_AND_ORGANIZATION_ASSIGNMENT", "#18,#21,()"},
        {23, "PERSON_AND_ORGANIZATION_ROLE", "'design_supplier'"},
        {24, "CC_DESIGN_PERSON_AND_ORGANIZATION_ASSIGNMENT", "#18,#23,()"},
        {25, "PERSON_AND_ORGANIZATION_ROLE", "'classification_officer'"},
        {26, "CC_DESIGN_PERSON_AND_ORGANIZATION_ASSIGNMENT", "#18,#25,(#2)"},
        {27, "PERSON_AND_ORGANIZATION_ROLE", "'design_owner'"},
        {28, "CC_DESIGN_PERSON_AND_ORGANIZATION_ASSIGNMENT", "#18,#27,()"},
    };
    for (const auto& b : block) {
        SCOPED_TRACE(b.number);
        EXPECT_EQ(empty.records.at(b.number).keyword, b.keyword);
        // Null parameters stand for values that change with the clock; for these records the
        // keyword alone is compared.
        if (b.params) {
            EXPECT_EQ(empty.records.at(b.number).params, b.params);
        }
    }

    // A solid and an assembly: categories for both, and Open CASCADE reads it.
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    markSolid(box.body);
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    qvxtest::Polyhedron second = qvxtest::boxBody(model);
    markSolid(second.body);
    qvxtest::putInto(model, part, second.body);
    auto* placed = new SpTdbINSTANCE(part, &model, u"Placed");
    placed->setTransform(qvxtest::moveBy(3, 0, 0));
    const Written w = writeModelText(model, stepProtocolAp203);
    // The model now holds a loose solid and a placed part, yet one category record of each kind is
    // enough.
    EXPECT_EQ(countKeyword(w.records, "PRODUCT_RELATED_PRODUCT_CATEGORY"), 2);
    EXPECT_NE(w.text.find("PRODUCT_RELATED_PRODUCT_CATEGORY('detail'"), std::string::npos);
    EXPECT_NE(w.text.find("PRODUCT_RELATED_PRODUCT_CATEGORY('assembly'"), std::string::npos);
    // Colours and other styles are not to appear under this protocol.
    EXPECT_EQ(countKeyword(w.records, "STYLED_ITEM"), 0);
    const fs::path file = writeFile("ap203.stp", stepProtocolAp203);
    if (!qvxtest::haveOcctDraw())
        GTEST_SKIP() << "occt-draw absent";
    const qvxtest::OcctFigures peer = qvxtest::occtFigures(file, folder);
    ASSERT_TRUE(peer.ok) << peer.text;
    // One solid from the loose box and one from the placed part, each of volume 1. They come from
    // separate bodies, so the peer does not take them for one shared solid.
    EXPECT_EQ(peer.solids, 2);
    EXPECT_NEAR(peer.volume, 2.0, 1e-9);
}

TEST_F(StepModelWriter, TheZoneOffsetKeepsItsMinutes)
{
    const char* savedZone = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate what getenv returned. The pointer
    // itself is later used only to tell an unset variable from an empty one.
    const std::string saved = savedZone ? savedZone : "";
    const char* savedEpoch = std::getenv("SOURCE_DATE_EPOCH");
    const std::string epoch = savedEpoch ? savedEpoch : "";
    // 2026-01-01 00:30 UTC.
    setenv("SOURCE_DATE_EPOCH", "1767227400", 1);
    // POSIX zone strings count westwards, so "IST-5:30" is ahead of UTC: 00:30 + 5:30 = 6:00.
    // "NST3:30" is behind: 00:30 - 3:30 is 21:00 on the day before. Whole hours leave the minutes
    // as $, and an offset of zero is written as BEHIND.
    const struct {
        const char* zone;
        const char* offset;
        const char* local;
    } cases[] = {
        {"IST-5:30", "(5,30,.AHEAD.)", "LOCAL_TIME(6,0,0.,"},
        {"NST3:30", "(3,30,.BEHIND.)", "LOCAL_TIME(21,0,0.,"},
        {"CET-1", "(1,$,.AHEAD.)", "LOCAL_TIME(1,30,0.,"},
        {"UTC0", "(0,$,.BEHIND.)", "LOCAL_TIME(0,30,0.,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        // Makes the C library take over the new TZ value before the writer asks for local time.
        tzset();
        const Written w = writeModelText(model, stepProtocolAp203);
        // A record can be broken across lines, so the text is joined before it is searched.
        const std::string text = qvxtest::unwrapped(w.text);
        EXPECT_NE(text.find(std::string("COORDINATED_UNIVERSAL_TIME_OFFSET") + c.offset), std::string::npos) << text;
        EXPECT_NE(text.find(c.local), std::string::npos) << text;
    }
    // A variable that was unset must be unset again: TZ set to an empty string would mean
    // something else than no TZ.
    if (savedZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    if (savedEpoch)
        setenv("SOURCE_DATE_EPOCH", epoch.c_str(), 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
    // Once more after the restore, or the library would keep the zone of the last case for later
    // tests.
    tzset();
}

TEST_F(StepModelWriter, AStreamThatRefusesBytesFailsTheWrite)
{
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    markSolid(box.body);
    std::ostringstream out;
    // The stream is bad before the first byte, so no output gets through. The writer has to look
    // at the stream's state itself, as a standard stream does not throw here by default.
    out.setstate(std::ios::badbit);
    qvxtest::LogToString log;
    SpTwriteSTEP writer(&out, stepProtocolAp214, schemaPath().c_str());
    EXPECT_FALSE(writer.writeModel(&model, u"x.stp"));
}

TEST_F(StepModelWriter, APickedOccurrenceIsPlacedAlongItsPathForTheWriteOnly)
{
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    qvxtest::Polyhedron box = qvxtest::boxBody(model);
    markSolid(box.body);
    qvxtest::putInto(model, part, box.body);
    auto* picked = new SpTdbINSTANCE(part, &model, u"Picked");
    picked->setTransform(qvxtest::moveBy(1, 0, 0));
    SpTgenLIST<SpTdbENTITY*> picks;
    picks.appendToList(picked);
    // The path is the placement of what lies above the picked occurrence. It is passed by address,
    // so it has to outlive the write.
    const SpTviewMATRIX path = SpTviewMATRIX::makeTranslation(0, 5, 0);
    SpTbasicARRAY<const SpTviewMATRIX*> transforms{1};
    // One transform per pick, matched by position: the first belongs to the first entry of picks.
    transforms.append(&path);
    std::ostringstream out;
    {
        SpTwriteSTEP writer(&out, stepProtocolAp214, schemaPath().c_str());
        ASSERT_TRUE(writer.writeSelection(picks, transforms, &model, u"picked.stp"));
    }
    const std::map<int, Record> records = dataRecords(out.str());
    expectWellFormed(records);
    // The occurrence's own move (1, 0, 0) and the path's (0, 5, 0) combine to (1, 5, 0).
    EXPECT_NE(qvxtest::unwrapped(out.str()).find("CARTESIAN_POINT('',(1.,5.,0.))"), std::string::npos);
    EXPECT_EQ(countKeyword(records, "NEXT_ASSEMBLY_USAGE_OCCURRENCE"), 1);
    // Row 3 of the matrix holds the translation. y is back at 0 and x still 1, so the path was
    // combined for the file and has not stayed in the model.
    EXPECT_EQ(picked->placement->m[3][1], 0.0);
    EXPECT_EQ(picked->placement->m[3][0], 1.0);
}

namespace {

// What DRAW makes of a STEP file: its placed solids, volume and bounding box.
struct PeerAssembly {
    // Solids are counted per placement here, so a part used twice counts as two, unlike in the
    // shared count of the earlier assembly test. The box is in the order of DRAW's bounding: the
    // three lower bounds, then the three upper.
    double solids = 0, volume = 0;
    std::vector<double> box;
    std::string text;
};
PeerAssembly peerAssembly(const fs::path& file, const fs::path& folder)
{
    PeerAssembly p;
    p.text = qvxtest::drawOutput(folder, qvxtest::drawRead(file) + "puts \"SOLIDS [llength [explode s so]]\"\n" +
                                             "puts \"BOX [bounding s]\"\n" + qvxtest::drawMassLine("MASS", "s"));
    const std::vector<double> solids = qvxtest::keyedNumbers(p.text, "SOLIDS");
    const std::vector<double> mass = qvxtest::keyedNumbers(p.text, "MASS");
    // With no such line in the output the figure becomes -1, which no shape can have, so a failed
    // read shows up in the comparison and not as an empty shape.
    p.solids = solids.empty() ? -1 : solids[0];
    p.volume = mass.empty() ? -1 : mass[0];
    p.box = qvxtest::keyedNumbers(p.text, "BOX");
    return p;
}

// Adds the file's content to what the model already holds. The returned list is deleted here,
// since callers find the new entities through the model; the hook is set back whether or not the
// read succeeded.
bool readStepInto(SpTdbMODEL& model, const fs::path& file)
{
    const SpTstepCONVERTfn saved = stepConversionHook;
    connectStepConversion();
    SpTrefLIST<SpTdbTOPent>* list = nullptr;
    bool ownFile = false, third = false;
    const std::u16string wide = file.u16string();
    const bool ok = readStepFile(&model, wide.c_str(), nullptr, list, ownFile, third, nullptr);
    stepConversionHook = saved;
    std::unique_ptr<SpTrefLIST<SpTdbTOPent>> made(list);
    return ok;
}

// Looks at the model's own entity list only and does not descend, so nested occurrences are not in
// the result. Empty slots are passed over.
std::vector<SpTdbINSTANCE*> topInstances(SpTdbMODEL& model)
{
    std::vector<SpTdbINSTANCE*> tops;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeAssembly)
            tops.push_back(static_cast<SpTdbINSTANCE*>(e));
    return tops;
}

// The first instance below the definition whose name, or its definition's, begins with the text,
// depth first.
SpTdbINSTANCE* nestedInstance(SpTdbINSTgroup* definition, const std::u16string& name)
{
    for (SpTpLiter<SpTdbTOPent> it(definition->members); it.advance();) {
        if (!it.item() || it.item()->type != kTypeAssembly)
            continue;
        auto* instance = static_cast<SpTdbINSTANCE*>(it.item());
        // rfind with start position 0 can match only at the beginning, which makes it a test for a
        // prefix: names with a suffix added by the reader or the file are found as well.
        if (qvxtest::nameOf(instance).rfind(name, 0) == 0 || qvxtest::nameOf(instance->definition).rfind(name, 0) == 0)
            return instance;
        // An instance is tested before its definition is searched; one without a definition has
        // nothing below it.
        if (SpTdbINSTANCE* below = instance->definition ? nestedInstance(instance->definition, name) : nullptr)
            return below;
    }
    return nullptr;
}

} // namespace

// Every top-level occurrence reaches the file, also one whose definition another top or an
// assembly already places (as Make Instance leaves the model): the peer finds the corpus
// assembly's own solids, volume and box once per top, the second moved where it was put.
TEST_F(StepModelWriter, EveryTopLevelOccurrenceIsWrittenWithItsPlacement)
{
    const fs::path input = qvxtest::corpusFile("step/as1-oc-214-mat.stp");
    if (input.empty())
        GTEST_SKIP() << "corpus absent";
    if (!qvxtest::haveOcctDraw())
        GTEST_SKIP() << "occt-draw absent";
    // The peer's own reading of the input is the yardstick, so no figures of the corpus file have
    // to be written down here.
    const PeerAssembly once = peerAssembly(input, folder);
    ASSERT_GT(once.solids, 0) << once.text;
    ASSERT_EQ(once.box.size(), 6u) << once.text;
    // Each case leaves the model with two top occurrences, reached in a different way.
    struct Case {
        const char* what;
        double dx;                        // the second top moved along x
        bool readTwice;                   // the batch road's two inputs: two definitions
        const char16_t* nested;           // a new top of this nested definition instead
        int nestedSolids;                 // the nut and bolt of a nut-bolt assembly
    };
    const Case cases[] = {
        {"the file read twice", 0, true, nullptr, 0},
        {"a second top of the same definition", 0, false, nullptr, 0},
        {"a second top of the same definition moved", 300, false, nullptr, 0},
        {"a top of a nested assembly's definition", 0, false, u"nut-bolt-assembly", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpTdbMODEL m;
        ASSERT_TRUE(readStepInto(m, input));
        // The second read goes into the same model and brings a definition of its own, where the
        // other cases share the first one.
        if (c.readTwice) {
            ASSERT_TRUE(readStepInto(m, input));
        }
        const std::vector<SpTdbINSTANCE*> tops = topInstances(m);
        ASSERT_EQ(tops.size(), c.readTwice ? 2u : 1u);
        if (c.nested) {
            SpTdbINSTANCE* inner = nestedInstance(tops[0]->definition, c.nested);
            ASSERT_TRUE(inner && inner->definition);
            // Creating the instance with the model as argument is enough to make it a top-level
            // occurrence, so the pointer is not kept.
            new SpTdbINSTANCE(inner->definition, &m, u"madeInst");
        } else if (!c.readTwice) {
            auto* again = new SpTdbINSTANCE(tops[0]->definition, &m, u"again");
            if (c.dx != 0) again->setTransform(qvxtest::moveBy(c.dx, 0, 0));
        }
        const fs::path file = folder / "tops.stp";
        const std::u16string wide = file.u16string();
        ASSERT_TRUE(writeStepFileSafely(
            wide.c_str(), stepProtocolAp214, [&](SpTwriteSTEP& w) { return w.writeModel(&m, wide.c_str()); },
            schemaPath().c_str()));
        const PeerAssembly out = peerAssembly(file, folder);
        // The nested top adds only its own two solids to those of the assembly. Volume and box are
        // not compared, as there is no reference for that part alone.
        if (c.nested) {
            EXPECT_EQ(out.solids, once.solids + c.nestedSolids) << out.text;
            continue;
        }
        EXPECT_EQ(out.solids, 2 * once.solids) << out.text;
        // DRAW prints six digits.
        EXPECT_NEAR(out.volume, 2 * once.volume, 1e-5 * once.volume) << out.text;
        ASSERT_EQ(out.box.size(), 6u) << out.text;
        // Index 3 is the upper x bound. A second copy moved by 300 widens the box there only, as
        // the first copy still holds the lower bound; with dx 0 both copies coincide and the box
        // stays the same.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(out.box[i], once.box[i] + (i == 3 ? c.dx : 0), 1e-3) << i;
    }
}
