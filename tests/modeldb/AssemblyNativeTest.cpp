// Native records of definitions, instances and composite curves: files built from the layout by
// make_native_fixtures.py read into the structure they describe and write back unchanged after a
// round trip; cycles and records that name the wrong classes fail with a message; cut and
// corrupted bytes never crash.
#include "AssemblyFixtures.h"
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/BoxHelpers.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbCOMPOSITE.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdocDATA.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <fstream>
#include <iterator>

using namespace qvxtest;

// Sends whole models through the native reader and writer and compares structure, messages and
// bytes. readInto() loads a complete file into the global docData, named() finds entities in
// whichever model is current, and writeBody() with readBody() makes the round trips. Since
// newModel() replaces the current model, entities and paths are looked up again after each reload.
// The fixture starts every test on a new model and resets the shared program state afterwards.
void restoreProgramState();

namespace {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps line-end bytes as they are. A missing file gives an empty vector, which most
// callers rule out first so that a failed read is not mistaken for the expected refusal.
Bytes seedFile(const char* name)
{
    std::ifstream file(std::string(QVX_TEST_SOURCE_DIR) + "/native-seeds/" + name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(file), {}};
}

// Writes the body alone, which readBody() takes back. readInto() expects a whole file, as
// writeNativeFile() makes it.
Bytes writeBody(SpTdbMODEL& model)
{
    SpTdbWRITEstream out(nullptr, &model);
    EXPECT_TRUE(model.writeBody(out, kNativeVersion));
    return Bytes(out.buffer().begin(), out.buffer().end());
}

bool readInto(const Bytes& bytes, const char16_t* path = u"asm.qvx")
{
    SpTdbREADstream in(bytes.data(), bytes.size());
    return docData.readNativeFile(in, path);
}

// The cast is unchecked, so T must be the class that the name stands for in the seed. Callers test
// the result for null before relying on it.
template <class T>
T* named(const char16_t* name)
{
    return static_cast<T*>(docData.currentModel->names.findEntityByName(name));
}

class AssemblyNativeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerNativeRecords();
        newModel();
    }
    void TearDown() override
    {
        // Cleared before newModel(), so that no active one outlasts the model it was set for.
        setActiveLcs(nullptr);
        newModel();
        restoreProgramState();
    }
};

TEST_F(AssemblyNativeTest, SeedFilesReadAsTheirLayoutSaysAndRoundTrip)
{
    struct Case {
        const char* file;
        // The lowest corner, then the highest: {-1, 2, 5, 1, 2, 5} runs from (-1, 2, 5) to (1, 2,
        // 5).
        double box[6];
    } cases[] = {
        {"v230-assembly-shared.qvx", {0, 2, 0, 0, 2, 0}},
        {"v230-assembly-transformed.qvx", {-1, 2, 5, 1, 2, 5}},
        {"v230-assembly-mixed.qvx", {0, 0, 0, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        newModel();
        const Bytes bytes = seedFile(c.file);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(readInto(bytes));
        auto* root = named<SpTdbINSTANCE>(u"Root0");
        auto* left = named<SpTdbINSTANCE>(u"Left0");
        auto* right = named<SpTdbINSTANCE>(u"Right0");
        ASSERT_TRUE(root && left && right);
        EXPECT_TRUE(root->isRegisteredInModel());
        EXPECT_EQ(root->topLevel, 1);
        EXPECT_EQ(left->topLevel, 0);
        EXPECT_EQ(root->definition, named<SpTdbINSTgroup>(u"Car0"));
        EXPECT_EQ(left->definition, right->definition) << "one wheel, placed twice";
        EXPECT_EQ(memberNames(left->definition), (std::vector<std::u16string>{u"Hub0"}));
        SpTboxREC all, solids;
        makeEmptyBox(all, 3);
        makeEmptyBox(solids, 3);
        docData.currentModel->computeBoundingBoxes(all, solids);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(all.minCorner[k], c.box[k]) << k;
            EXPECT_EQ(all.maxCorner[k], c.box[3 + k]) << k;
        }

        // The second write is compared with this first one and not with the seed, because the seed
        // is a whole file and this is the body alone.
        const Bytes first = writeBody(*docData.currentModel);
        newModel();
        SpTdbREADstream in(first.data(), first.size());
        {
            // The context has to exist while readBody() runs; the block ends it before the model
            // is written again.
            SpTnativeREADcontext context(in);
            ASSERT_TRUE(docData.currentModel->readBody(in, kNativeVersion, nullptr));
            // Every byte must be used up: a reader that stops early could otherwise pass with a
            // shorter model.
            EXPECT_EQ(in.offset(), first.size());
        }
        EXPECT_EQ(writeBody(*docData.currentModel), first);
    }
}

TEST_F(AssemblyNativeTest, TheMixedSeedsCompositeIsOrientedHeadToTail)
{
    ASSERT_TRUE(readInto(seedFile("v230-assembly-mixed.qvx")));
    auto* frame = named<SpTdbCOMPOSITE>(u"Frame0");
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->segments.count, 2);
    EXPECT_EQ(frame->lineFont, 1);
    EXPECT_EQ(frame->lineSetting, 2);
    SpTtolerances tol;
    // The second segment is turned round so that it starts where the first one ends, so its end
    // points are read after this call.
    EXPECT_TRUE(frame->orientSegments(tol));
    double start[3], end[3];
    frame->segments.items[1]->curve->getStartPoint(start);
    frame->segments.items[1]->curve->getEndPoint(end);
    EXPECT_EQ(start[0], 1.0) << "the second segment was given from (3, 0, 0)";
    EXPECT_EQ(end[0], 3.0);
}

TEST_F(AssemblyNativeTest, DamagedSeedsFailWithAMessageAndLeaveTheModelAsItWas)
{
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"v230-assembly-cycle.qvx", "contains itself"},
        {"v230-assembly-not-a-definition.qvx", "damaged or cut short"},
        {"v230-assembly-member-not-top.qvx", "damaged or cut short"},
        // A cycle whose read fails before the cycle check: the replay under ASan sees no leak.
        {"v230-assembly-damaged-cycle.qvx", "damaged or cut short"},
        // Per-occurrence paths: more instances than slots, a negative length or path count, and
        // a path through something that is not an instance.
        {"v230-assembly-state-count-beyond.qvx", "damaged or cut short"},
        {"v230-assembly-state-negative-length.qvx", "damaged or cut short"},
        {"v230-assembly-state-negative-paths.qvx", "damaged or cut short"},
        {"v230-assembly-state-not-an-instance.qvx", "damaged or cut short"},
    };
    // Gives the current model some content, so that a failed read has something to spoil.
    CarAssembly kept(*docData.currentModel);
    for (const Case& c : cases) {
        const Bytes bytes = seedFile(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        // Taken anew for each case, so that damage done by one seed is not blamed on the next.
        const Bytes before = writeBody(*docData.currentModel);
        // A fresh log for each case keeps an earlier seed's message from satisfying this check.
        LogToString log;
        EXPECT_FALSE(readInto(bytes)) << c.file;
        EXPECT_NE(log.str().find(c.message), std::string::npos) << c.file << ": " << log.str();
        EXPECT_EQ(writeBody(*docData.currentModel), before) << c.file;
    }
}

using qvxtest::StoredPath;
using qvxtest::storedPaths;

// Finds the instances by name in the current model, so a path built before newModel() must not be
// used after it.
SpTdrawPATH pathOf(std::initializer_list<const char16_t*> names)
{
    SpTdrawPATH path;
    for (const char16_t* n : names) path.push(named<SpTdbTOPent>(n));
    return path;
}

// The seed's Hub: Left hidden, Right red and Left in predefined colour 5, in that order. The
// state answers per occurrence, and a write and read of the model keeps it as it was.
TEST_F(AssemblyNativeTest, PerOccurrenceStateReadsAsStoredAndRoundTrips)
{
    ASSERT_TRUE(readInto(seedFile("v230-assembly-state.qvx")));
    Bytes firstWrite;
    // The first pass checks the seed, writes it and reads it back. The second runs the same checks
    // on the result, so both must answer alike.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "seed" : "written and read back");
        auto* hub = named<SpTdbTOPpt>(u"Hub0");
        ASSERT_NE(hub, nullptr);
        const SpTdrawPATH left = pathOf({u"Root0", u"Left0"});
        const SpTdrawPATH right = pathOf({u"Root0", u"Right0"});
        EXPECT_TRUE(hub->isBlankedOnPath(&left));
        EXPECT_FALSE(hub->isBlankedOnPath(&right));
        // Without a path there is no occurrence to ask about, so the hub counts as visible
        // although one of its occurrences is hidden.
        EXPECT_FALSE(hub->isBlankedOnPath(nullptr));
        // Right's colour is compared by its components. Left's is compared by pointer, as the
        // predefined colour must come back as the table's own object.
        const SpTcolor* red = hub->getPathColor(&right);
        ASSERT_NE(red, nullptr);
        EXPECT_EQ((std::vector<float>{red->red, red->green, red->blue, red->alpha}), (std::vector<float>{1, 0, 0, 1}));
        EXPECT_EQ(hub->getPathColor(&left), colorTable.predefinedColor(5));
        EXPECT_EQ(storedPaths(hub, "blnkPth"), (std::vector<StoredPath>{{{u"Root0", u"Left0"}, nullptr}}));
        // Right comes before Left here because the list keeps its stored order.
        EXPECT_EQ(storedPaths(hub, "clrPth"), (std::vector<StoredPath>{{{u"Root0", u"Right0"}, red},
                                                                         {{u"Root0", u"Left0"}, colorTable.predefinedColor(5)}}));
        const Bytes written = writeBody(*docData.currentModel);
        if (pass == 1) {
            // Nothing may shift between the first and the second write; after this there is
            // nothing left to reload.
            EXPECT_EQ(written, firstWrite);
            break;
        }
        firstWrite = written;
        newModel();
        SpTdbREADstream in(written.data(), written.size());
        SpTnativeREADcontext context(in);
        ASSERT_TRUE(docData.currentModel->readBody(in, kNativeVersion, nullptr));
        EXPECT_EQ(in.offset(), written.size());
    }
}

// A stored not-owned flag and an allocation far beyond the length: the read owns fresh storage
// sized to what it reads (LeakSanitizer sees a storage left unowned).
TEST_F(AssemblyNativeTest, StoredPathHeadersNeitherLeakNorAllocateWhatTheyClaim)
{
    ASSERT_TRUE(readInto(seedFile("v230-assembly-state-not-owned.qvx")));
    auto* hub = named<SpTdbTOPpt>(u"Hub0");
    ASSERT_NE(hub, nullptr);
    for (const char* key : {"blnkPth", "clrPth"}) {
        const SpTattriVALUE v = findAttribute(hub->attributes, key);
        ASSERT_TRUE(v.present()) << key;
        const SpTdrawPATH* path = static_cast<SpTdrawPATHlst*>(v.counted())->paths.head->value;
        EXPECT_FALSE(path->instances.borrowed) << key;
        // Two slots for the two instances, Root and the one below it, whatever allocation the file
        // states.
        EXPECT_EQ(path->instances.allocated, 2) << key;
        EXPECT_EQ(path->length(), 2) << key;
    }
    const SpTdrawPATH right = pathOf({u"Root0", u"Right0"});
    EXPECT_NE(hub->getPathColor(&right), nullptr);
}

TEST_F(AssemblyNativeTest, NestingBeyondAThousandLevelsFailsTheRead)
{
    // The pair straddles the limit: 1000 levels must be read and 1001 refused.
    for (int levels : {1000, 1001}) {
        SpTdbMODEL model;
        // The chain is built in a local model, so the newModel() below does not touch it.
        SpTdbINSTANCE* top = buildChain(model, levels);
        if (levels == 1000) {
            // The recursive walks hold out at the deepest nesting a file may bring.
            bool frees = false;
            std::unique_ptr<SpTboxREC> box(top->getBoundingBox(frees, true, nullptr));
            // The point has z = 3. Of the 1000 instances all but the bottom one add 1, which gives
            // 1002.
            EXPECT_EQ(box->minCorner[2], 3.0 + 999.0);
            EXPECT_EQ(top->countItems(), 1);
            SpTrefLIST<SpTdbTOPent> copies;
            SpTdrawPATH path;
            SpTdbINSTANCE::extractCopies(top, copies, path, nullptr);
            EXPECT_EQ(copies.count(), 1);
        }
        // writeBody() also accepts 1001 levels, while writeNativeFile() refuses them, so this is
        // the way to get bytes that are too deep for the reader.
        const Bytes bytes = writeBody(model);
        newModel();
        LogToString log;
        SpTdbREADstream in(bytes.data(), bytes.size());
        SpTnativeREADcontext context(in);
        EXPECT_EQ(docData.currentModel->readBody(in, kNativeVersion, nullptr), levels == 1000) << levels;
        if (levels > 1000) EXPECT_NE(log.str().find("more than 1000 levels"), std::string::npos) << log.str();
    }
}

// The writer refuses what the read would refuse: assemblies nesting more than 1000 levels write
// no file, and say why.
TEST_F(AssemblyNativeTest, NestingBeyondAThousandLevelsIsNotWritten)
{
    for (int levels : {1000, 1001}) {
        newModel();
        // Built in the current model, because that is the one writeNativeFile() writes.
        buildChain(*docData.currentModel, levels);
        LogToString log;
        SpTdbWRITEstream out(nullptr, docData.currentModel);
        EXPECT_EQ(docData.writeNativeFile(out, u"deep.qvx"), levels == 1000) << levels;
        if (levels > 1000) {
            EXPECT_NE(log.str().find("lies more than 1000 levels deep; the file is not written."), std::string::npos)
                << log.str();
            // The refusal has to come before the first byte, so that no partial file is left.
            EXPECT_TRUE(out.buffer().empty());
            continue;
        }
        const Bytes bytes(out.buffer().begin(), out.buffer().end());
        newModel();
        // What the writer accepts at the limit, the reader must accept as well.
        EXPECT_TRUE(readInto(bytes));
    }
}

// Sixty levels of definitions, each used twice by the one above: 2^59 occurrences of one point.
// Reading the file sizes the model and hands it over: neither may walk every occurrence.
TEST_F(AssemblyNativeTest, DeeplySharedAssembliesReadWithoutWalkingEveryOccurrence)
{
    ASSERT_TRUE(readInto(seedFile("v230-assembly-deep-shared.qvx")));
    auto* top = named<SpTdbINSTANCE>(u"Top0");
    ASSERT_NE(top, nullptr);
    // 2^59 is about 5.8e17, far beyond the 2147483647 that an int32_t holds, so the count stops at
    // that limit instead of wrapping.
    EXPECT_EQ(top->countItems(), INT32_MAX) << "2^59 points, counted without overflow";
    SpTboxREC all, solids;
    makeEmptyBox(all, 3);
    makeEmptyBox(solids, 3);
    docData.currentModel->computeBoundingBoxes(all, solids);
    // The box still has to be exact: it runs from the unmoved point at x = 1 to the one moved on
    // all 59 levels, 1 + 59 = 60.
    EXPECT_EQ(all.minCorner[0], 1.0);
    EXPECT_EQ(all.maxCorner[0], 60.0) << "one step of 1 on each of 59 levels";
    EXPECT_EQ(all.minCorner[2], 3.0);
}

// The record of one entity as its class writes it, after the entity part (type and an empty
// attribute list) and, for top entities, the top-entity part.
Bytes recordTail(SpTdbENTITY& e, size_t skip)
{
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    EXPECT_TRUE(e.writeNative(out));
    const Bytes all(out.buffer().begin(), out.buffer().end());
    // A record shorter than the skipped part gives an empty result instead of an iterator past the
    // end, and the size checks then fail.
    return all.size() >= skip ? Bytes(all.begin() + static_cast<std::ptrdiff_t>(skip), all.end()) : Bytes{};
}

// Low byte first, so {1, 2} gives 01 00 00 00 02 00 00 00. The cast to unsigned makes the shift
// well defined for negative values too.
Bytes le32(std::initializer_list<int32_t> values)
{
    Bytes out;
    for (int32_t v : values)
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    return out;
}

constexpr size_t kEntityPart = 8;                      // type, attribute count
// Comes to 19 bytes: 8 + 4 + 1 + 1 + 4 + 1.
constexpr size_t kTopPart = kEntityPart + 4 + 1 + 1 + 4 + 1; // layer count, blanked, drawing, index, owner
// A stored reference to another entity takes 7 bytes.
constexpr size_t kReference = 4 + 1 + 2;

TEST_F(AssemblyNativeTest, RecordLayouts)
{
    SpTdbMODEL& model = *docData.currentModel;
    SpTrefHOLDER<SpTdbINSTgroup> empty(new SpTdbINSTgroup(&model.names, nullptr));
    // A definition has no top-entity part, so only the entity part is skipped. What remains is a
    // member count of 0.
    EXPECT_EQ(recordTail(*empty, kEntityPart), le32({0}));

    auto* inst = new SpTdbINSTANCE(empty.get(), &model, nullptr);
    Bytes tail = recordTail(*inst, kTopPart);
    // Nine bytes: the top-level flag, the reference to the definition and the transform flag.
    ASSERT_EQ(tail.size(), 1 + kReference + 1);
    EXPECT_EQ(tail.front(), 1) << "top-level";
    EXPECT_EQ(tail.back(), 0) << "no transform";
    inst->setTransform(moveBy(1, 2, 3));
    tail = recordTail(*inst, kTopPart);
    // A transform adds its 16 doubles, 128 bytes, for 137 in all.
    ASSERT_EQ(tail.size(), 1 + kReference + 1 + 128);
    double entries[16];
    // The matrix starts after the two flags and the reference, at byte 9. memcpy is used because
    // that position is not aligned for a double.
    std::memcpy(entries, tail.data() + 2 + kReference, sizeof entries);
    // The translation lies in entries 12 to 14, here 1, 2 and 3, with 1 in entry 15.
    EXPECT_EQ(entries[12], 1.0);
    EXPECT_EQ(entries[14], 3.0);
    EXPECT_EQ(entries[15], 1.0);

    auto* composite = new SpTdbCOMPOSITE(&model, nullptr);
    // Two unit lines, from 0 to 1 and from 1 to 2 in x, so the segments already follow head to
    // tail.
    for (int k = 0; k < 2; ++k) {
        const double a[3] = {double(k), 0, 0}, b[3] = {double(k + 1), 0, 0};
        SpTgeomBSPLcrv* curve = makeLineBspline(a, b, 1, 3, false);
        composite->appendSegment(new SpTdbBSPLcrv(curve, &model.names, nullptr));
    }
    tail = recordTail(*composite, kTopPart);
    // 13 bytes in front, two references of 7 and two closing integers of 4 make 35.
    ASSERT_EQ(tail.size(), 13 + 2 * kReference + 8);
    EXPECT_EQ(Bytes(tail.begin() + 4, tail.begin() + 8), le32({2})) << "the count";
    EXPECT_EQ(Bytes(tail.end() - 8, tail.end()), le32({1, 2}));
}

TEST_F(AssemblyNativeTest, CutAndCorruptedBytesNeverCrash)
{
    const Bytes bytes = seedFile("v230-assembly-mixed.qvx");
    ASSERT_FALSE(bytes.empty());
    LogToString quiet;
    // Cuts the file at every fifth length, starting with no bytes at all. A file cut short must be
    // refused.
    for (size_t n = 0; n < bytes.size(); n += 5) EXPECT_FALSE(readInto(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(n))));
    for (size_t at = 46; at < bytes.size(); ++at) {
        Bytes broken = bytes;
        // XOR with a value other than zero is sure to change the byte.
        broken[at] ^= 0x5a;
        // The result is ignored on purpose: some changed bytes still give a readable file, and
        // what counts is that the read returns.
        readInto(broken);
        // A read that succeeded has left a model made from damaged bytes, so the next round starts
        // from a new one.
        newModel();
    }
}

} // namespace
