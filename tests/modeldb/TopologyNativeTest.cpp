// The native records of vertices, edges, uses and loops: rings and lists keep their order through
// write, read and write; files before version 91 take the curves of their curve entities; damaged
// records (wrong classes, senses, open partner rings, lists that disagree with their items, cut or
// corrupted bytes) fail the read without crashing.
#include "NativeBodyIo.h"
#include "TopologyFixtures.h"
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdocDATA.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using namespace qvxtest;

// Builds a small body of loops, writes it to bytes and reads those bytes into a fresh model. One
// sample of four loops serves the round trip, the damaged variants, the cut and flipped bytes and
// the write with an unnamed loop; the last two tests read seed files from disk instead. Originals
// and their read counterparts are matched by name, since they are different objects. The fixture
// registers the native records before each test. The final test works on the global document, so
// it starts a new model and restores the program state at its end.
void restoreProgramState();

namespace {

// Two squares share the edge x = 1, a third loop makes it non-manifold; a fourth loop is a pole
// (vertex use with its boundary segment) with all three marks set.
struct Sample {
    PolygonLoop left;
    SpTdbLOOP* right;
    SpTdbLOOP* third;
    SpTdbLOOP* pole;
    SpTdbEDGEuse* rightUse;
    SpTdbEDGEuse* thirdUse;
    SpTdbEDGEuse* poleUse;
    Held held;
};

// The left square's second edge, from (1, 0) to (1, 1), is the shared one. Both other uses are
// given the left use as their partner, and the ring comes out as third, left, right and back to
// third, with third as the edge's first use.
void buildSample(Sample& s, SpTdbNAMEregistry* names)
{
    s.left = polygonLoop(names, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    s.right = new SpTdbLOOP(names, nullptr);
    s.third = new SpTdbLOOP(names, nullptr);
    s.pole = new SpTdbLOOP(names, nullptr);
    SpTdbEDGE* shared = s.left.edges[1];
    s.rightUse = new SpTdbEDGEuse(shared, s.right, s.left.uses[1], false, names, nullptr, false);
    // This use runs against its edge, so its p-curve goes from v = 1 down to v = 0.
    s.rightUse->addPcurve(uvLine(0, 1, 0, 0));
    s.thirdUse = new SpTdbEDGEuse(shared, s.third, s.left.uses[1], true, names, nullptr, true);
    // The use sits on the vertex (1, 1) instead of an edge; its p-curve still spans u from 0 to 1
    // at v = 1, while the point in space stays put.
    s.poleUse = new SpTdbEDGEuse(shared->end, s.pole, uvLine(0, 1, 1, 1), names, nullptr);
    s.pole->tinyArea = 1;
    s.pole->broken = 1;
    s.pole->allSeams = 1;
    for (SpTdbLOOP* l : {s.left.loop, s.right, s.third, s.pole}) s.held.emplace_back(l);
}

// Finds the counterpart of an entity by its name in another model. The cast is unchecked, so T
// must be the type that was stored under that name.
template <class T>
T* namedIn(SpTdbMODEL& model, const SpTdbENTITY* like)
{
    return static_cast<T*>(model.names.findEntityByName(like->getName()));
}

class TopologyNativeTest : public ::testing::Test {
protected:
    void SetUp() override { registerNativeRecords(); }
    // Declared before the sample so that it is destroyed after it: the held loops go while the
    // name registry they were made with still exists.
    SpTdbMODEL model;
    Sample sample;
};

TEST_F(TopologyNativeTest, RingsAndListsKeepTheirOrderThroughWriteReadWrite)
{
    buildSample(sample, &model.names);
    const Bytes first = writeBody(model);
    SpTdbMODEL copy;
    Held held;
    ASSERT_TRUE(readBody(first, copy, held));
    // Equal bytes prove that nothing stored was lost or reordered; the pointer checks below catch
    // a mistake that reader and writer would both make.
    EXPECT_EQ(writeBody(copy), first);

    auto* edge = namedIn<SpTdbEDGE>(copy, sample.left.edges[1]);
    ASSERT_NE(edge, nullptr);
    auto* third = namedIn<SpTdbEDGEuse>(copy, sample.thirdUse);
    auto* leftUse = namedIn<SpTdbEDGEuse>(copy, sample.left.uses[1]);
    auto* rightUse = namedIn<SpTdbEDGEuse>(copy, sample.rightUse);
    EXPECT_EQ(edge->firstUse, third);
    EXPECT_EQ(third->partner, leftUse);
    EXPECT_EQ(leftUse->partner, rightUse);
    EXPECT_EQ(rightUse->partner, third);
    EXPECT_EQ(rightUse->sense, 1);
    EXPECT_EQ(rightUse->getPrevInLoop(), rightUse) << "its ring node came back from the loop";

    auto* pole = namedIn<SpTdbEDGEuse>(copy, sample.poleUse);
    EXPECT_EQ(pole->sense, -1);
    EXPECT_EQ(pole->vertex(), edge->end);
    EXPECT_EQ(edge->end->vertexUses.head->value, pole);
    // Each mark was set to 1, so the sum is 3 only when all of them came back.
    EXPECT_EQ(pole->loop->tinyArea + pole->loop->broken + pole->loop->allSeams, 3);
    // Two edges meet at (1, 1): the shared one and the top edge running on to (0, 1). The shared
    // edge was made first and heads the list.
    EXPECT_EQ(edge->end->edges.count(), 2);
    EXPECT_EQ(edge->end->edges.head->value, edge) << "the vertex's list in its stored order";
}

// Each case damages the sample before it is written and mends it afterwards.
struct Damage {
    const char* what;
    std::function<void(Sample&)> apply;
    std::function<void(Sample&)> undo;
};

// The cases run one after another on the same sample, so each undo must restore exactly what its
// apply changed, or the next case would fail for the wrong reason.
std::vector<Damage> damages()
{
    return {
        {"sense outside -1 to 1", [](Sample& s) { s.rightUse->sense = 2; }, [](Sample& s) { s.rightUse->sense = 1; }},
        {"open partner ring",
         [](Sample& s) { s.rightUse->partner = nullptr; },
         [](Sample& s) { s.rightUse->partner = s.thirdUse; }},
        {"vertex use with a partner",
         [](Sample& s) { s.poleUse->partner = s.rightUse; },
         [](Sample& s) { s.poleUse->partner = nullptr; }},
        {"edge listed by a vertex it does not reach",
         [](Sample& s) { s.left.edges[0]->start->addEdge(s.left.edges[2]); },
         [](Sample& s) { s.left.edges[0]->start->removeEdge(s.left.edges[2]); }},
        {"use in two loops",
         [](Sample& s) { s.pole->uses.append(s.rightUse); },
         [](Sample& s) { SpTdbLOOP::removeRingNode(s.pole, s.pole->uses.head->previous); }},
        {"loop holding an edge",
         [](Sample& s) { s.pole->uses.head->value = reinterpret_cast<SpTdbEDGEuse*>(s.left.edges[0]); },
         [](Sample& s) { s.pole->uses.head->value = s.poleUse; }},
        {"vertex use naming an edge",
         [](Sample& s) { s.poleUse->edgeOrVertex = s.left.edges[0]; },
         [](Sample& s) { s.poleUse->edgeOrVertex = s.left.edges[1]->end; }},
    };
}

TEST_F(TopologyNativeTest, DamagedRecordsFailTheRead)
{
    buildSample(sample, &model.names);
    for (const Damage& d : damages()) {
        d.apply(sample);
        const Bytes bytes = writeBody(model);
        // The damage is needed only in the bytes; the sample is mended before anything else uses
        // it or takes it down.
        d.undo(sample);
        SpTdbMODEL copy;
        Held held;
        EXPECT_FALSE(readBody(bytes, copy, held)) << d.what;
    }
    SpTdbMODEL copy;
    Held held;
    // Reading the mended sample shows that the failures above came from the damage alone.
    EXPECT_TRUE(readBody(writeBody(model), copy, held)) << "every damage was mended";
}

TEST_F(TopologyNativeTest, CutAndCorruptedBytesNeverCrash)
{
    buildSample(sample, &model.names);
    const Bytes bytes = writeBody(model);
    // Takes every third length from 0 up, always shorter than the whole, so each of these reads
    // has to fail.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        SpTdbMODEL copy;
        Held held;
        ASSERT_FALSE(readBody(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)), copy, held)) << n;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t pattern : {uint8_t(0xff), uint8_t(0x01), uint8_t(0x7f)}) {
            Bytes broken = bytes;
            // The patterns flip all bits, the lowest bit, or all but the highest: 0x02 becomes
            // 0xfd, 0x03 or 0x7d.
            broken[at] ^= pattern;
            SpTdbMODEL copy;
            Held held;
            // The result is ignored because some flips, such as one inside a coordinate, can still
            // leave a readable body.
            readBody(broken, copy, held);
        }
    }
}

TEST_F(TopologyNativeTest, AnUnnamedReferencedEntityFailsTheWriteUntilItIsNamed)
{
    buildSample(sample, &model.names);
    SpTrefHOLDER<SpTdbLOOP> unnamed(new SpTdbLOOP(nullptr, nullptr));
    // The use has a name but its loop has none, so writing the use means referring to a loop that
    // cannot be named in the file.
    new SpTdbEDGEuse(sample.left.edges[0]->start, unnamed.get(), nullptr, &model.names, nullptr);
    {
        LogToString log;
        writeBody(model, false);
        EXPECT_NE(log.str().find("Loop without a name cannot be written"), std::string::npos) << log.str();
    }
    unnamed->nameUnnamedIn(&model.names);
    SpTdbMODEL copy;
    Held held;
    ASSERT_TRUE(readBody(writeBody(model), copy, held));
    auto* read = namedIn<SpTdbEDGEuse>(copy, unnamed->uses.head->value);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->loop, nullptr) << "the named loop is referred to, not written as null";
}

// A file that cannot be opened gives empty bytes, so callers check the size before reading.
Bytes seedFile(const char* name)
{
    std::ifstream file(std::string(QVX_TEST_SOURCE_DIR) + "/native-seeds/" + name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(file), {}};
}

// Keeps the order of the held list, which lets a test address entities by their place in the
// file's reading order.
template <class T>
std::vector<T*> madeOfType(const Held& held, int32_t type)
{
    std::vector<T*> out;
    for (const auto& h : held)
        if (h->type == type) out.push_back(static_cast<T*>(h.get()));
    return out;
}

TEST_F(TopologyNativeTest, Version89TakesTheCurvesOfItsCurveEntities)
{
    // Built from the file layout by make_native_fixtures.py.
    const Bytes bytes = seedFile("v089-topology.qvx");
    const size_t header = 1 + 12 + 12 + 16; // tag length and "Quarvex_v8.9", fineness, accuracy and angle
    // Also keeps the unsigned subtraction below from wrapping round when the seed file is missing
    // or too short.
    ASSERT_GT(bytes.size(), header);
    int32_t map[kTypeTableSize];
    // Translates every type code of the old file into the current one before the body is read.
    for (int32_t code = 0; code < kTypeTableSize; ++code) map[code] = mapFileTypeCode(89, code);
    SpTdbMODEL old(typeNamesForVersion(89));
    Held held;
    {
        SpTdbREADstream in(bytes.data() + header, bytes.size() - header);
        SpTnativeREADcontext context(in);
        ASSERT_TRUE(old.readBody(in, 89, map));
        EXPECT_EQ(in.offset(), bytes.size() - header);
        for (SpTdbENTITY* e : context.made())
            if (e->type != kTypeNurbsCrv) held.emplace_back(e);
    }
    const auto edges = madeOfType<SpTdbEDGE>(held, kTypeEdge);
    const auto uses = madeOfType<SpTdbEDGEuse>(held, kTypeEdgeuse);
    const auto loops = madeOfType<SpTdbLOOP>(held, kTypeLoop);
    ASSERT_EQ(edges.size(), 1u);
    ASSERT_EQ(uses.size(), 2u);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_NE(edges[0]->curve, nullptr);
    EXPECT_EQ(edges[0]->curve->count, 1) << "the curve entity went with the read";
    double end[3];
    edges[0]->curve->getEndPoint(end);
    EXPECT_EQ(end[0], 2.0);
    EXPECT_EQ(edges[0]->end->position[0], 2.0);
    EXPECT_EQ(edges[0]->firstUse, uses[0]);
    EXPECT_EQ(uses[1]->sense, -1);
    EXPECT_EQ(uses[1]->vertex(), edges[0]->end);
    for (SpTdbEDGEuse* use : uses) {
        ASSERT_EQ(use->countPcurves(), 1);
        EXPECT_EQ(use->pcurves.head->value->is2D, 1);
        EXPECT_EQ(use->loop, loops[0]);
    }
    EXPECT_EQ(uses[0]->getNextInLoop(), uses[1]);
    // With broken at 0, a sum of 2 means the other two marks are both set and none was mixed up.
    EXPECT_EQ(loops[0]->tinyArea + loops[0]->allSeams, 2);
    EXPECT_EQ(loops[0]->broken, 0);
}

TEST_F(TopologyNativeTest, DamagedSeedFilesFailWithAMessageAndLeaveTheModelAsItWas)
{
    newModel();
    struct Case {
        const char* file;
        bool reads;
    } cases[] = {{"topology-good.qvx", true},          {"v089-topology.qvx", true},
                 {"topology-bad-sense.qvx", false},
                 {"topology-open-ring.qvx", false},    {"topology-stray-edge.qvx", false},
                 {"topology-loop-holds-edge.qvx", false}};
    // The readable files come first, so the damaged ones are tried on a document that has already
    // been read into.
    for (const Case& c : cases) {
        const Bytes bytes = seedFile(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        // The bytes taken before the read serve as a snapshot; after a failure the current model
        // must write the very same ones.
        const Bytes before = writeBody(*docData.currentModel);
        LogToString log;
        SpTdbREADstream in(bytes.data(), bytes.size());
        EXPECT_EQ(docData.readNativeFile(in, u"seed.qvx"), c.reads) << c.file;
        if (c.reads) continue;
        EXPECT_NE(log.str().find("damaged or cut short"), std::string::npos) << c.file;
        EXPECT_EQ(writeBody(*docData.currentModel), before) << c.file;
    }
    newModel();
    restoreProgramState();
}

} // namespace
