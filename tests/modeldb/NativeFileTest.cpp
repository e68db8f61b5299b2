// The native model file: byte-identical round trips through memory and files, the old versions
// (fixtures built from the file layout by make_native_fixtures.py), refused and damaged files,
// reading into a model that holds entities, and the settings a file carries.
#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/EntityFactory.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"
#include "support/LogCapture.h"
#include "TestEntities.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes seed(const char* name)
{
    std::ifstream in(std::string(QVX_TEST_SOURCE_DIR) + "/native-seeds/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes writeCurrent()
{
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    EXPECT_TRUE(docData.writeNativeFile(out, nullptr));
    EXPECT_FALSE(out.failed());
    return Bytes(out.buffer().begin(), out.buffer().end());
}

bool readInto(const Bytes& bytes)
{
    SpTdbREADstream in(bytes.data(), bytes.size());
    const bool ok = docData.readNativeFile(in, u"test.qvx");
    return ok && !in.overrun() && in.offset() == bytes.size();
}

SpTdbENTITY* named(const char16_t* name)
{
    return docData.currentModel->names.findEntityByName(name);
}

template <class T>
T* namedAs(const char16_t* name, int32_t type)
{
    SpTdbENTITY* e = named(name);
    return e && e->type == type ? static_cast<T*>(e) : nullptr;
}

} // namespace

// Files carry program-wide settings: other tests of this executable expect the defaults. The
// entity makers stay registered, as in the program; tests that need others set them themselves.
void restoreProgramState()
{
    docData.surfaceFineness = 0.65f;
    docData.reservedSetting = 0.01f;
    docData.curveFineness = 0.8f;
    toleranceSettings.replaceAccuracy(8e-5);
    toleranceSettings.angleTolerance = 0.001;
    setNativeDimensionDigits(2);
}

namespace {

class NativeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerNativeRecords();
        newModel();
        setActiveLcs(nullptr);
        toleranceSettings.replaceAccuracy(8e-5);
        toleranceSettings.angleTolerance = 0.001;
        setNativeDimensionDigits(2);
    }
    void TearDown() override
    {
        setActiveLcs(nullptr);
        newModel();
        restoreProgramState();
    }

    // Points, curves (one in a dimension group), a surface, a group with a null slot, an active
    // LCS, a layer, a named and a custom view, an own colour and a source id.
    void buildModel()
    {
        SpTdbMODEL* m = docData.currentModel;
        m->text = SpTwstr(u"part.igs");
        m->units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        auto* p = new SpTdbTOPpt(1, 2, 3, m, u"Tip");
        const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 5, 0};
        auto* line = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), m, nullptr);
        line->lineFont = 3;
        line->secondSetting = 7;
        line->setColor(findOrAddColor(0.3, 0.6, 0.9, 0.001, 1.0));
        p->setColor(line->getColor()); // written in full once, then by its slot
        line->setSourceId(kSourceIges, 42, -1);
        auto* inGroup = new SpTdbTOPbsplCRV(makeLineBspline(a, c, 2, 2, true), m, nullptr);
        const double U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
        auto* s = new SpTdbTOPbsplSRF(makePlanePatch(a, 4.0, U, 3.0, V), m, u"Floor");
        s->setColor(colorTable.predefinedColor(5));
        SpTlayer* layer = m->findOrAddLayer(u"Wires", 5);
        layer->addEntity(line);
        m->addView(u"Front", nullptr, 5)->addMember(s);
        SpTviewMATRIX turn(0.5, 2);
        m->addCustomView(u"Mine", &turn, 2.5, 40.0);
        auto* group = new SpTdbGROUP(&m->names, u"Set", 5);
        group->addMember(p);
        group->addMember(line);
        group->addMember(s);
        group->removeMember(line);
        m->addGroup(group);
        const double frame[12] = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};
        auto* lcs = new SpTdbLCS(frame, &m->names, nullptr);
        m->addLcs(lcs);
        setActiveLcs(lcs);
        m->addDimGroup(5)->addMember(inGroup);
    }
};

TEST_F(NativeFileTest, WriteReadWriteGivesTheSameBytesInMemoryAndInFiles)
{
    buildModel();
    const Bytes first = writeCurrent();
    const std::string path = ::testing::TempDir() + "native-roundtrip.qvx";
    {
        std::ofstream file(path, std::ios::binary);
        SpTdbWRITEstream out(&file, docData.currentModel);
        ASSERT_TRUE(docData.writeNativeFile(out, nullptr));
    }
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), first);

    newModel();
    file.clear();
    file.seekg(0);
    SpTdbREADstream in(&file);
    ASSERT_TRUE(docData.readNativeFile(in, u"native-roundtrip.qvx"));
    EXPECT_EQ(writeCurrent(), first);

    newModel();
    ASSERT_TRUE(readInto(first));
    EXPECT_EQ(writeCurrent(), first);
}

TEST_F(NativeFileTest, WhatIsReadBackMatchesTheModel)
{
    buildModel();
    const Bytes bytes = writeCurrent();
    newModel();
    ASSERT_TRUE(readInto(bytes));
    SpTdbMODEL* m = docData.currentModel;
    EXPECT_EQ(std::u16string(m->text.view()), u"part.igs");
    EXPECT_TRUE(m->units.sameUnits(SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters)));

    auto* p = namedAs<SpTdbTOPpt>(u"Tip", kTypePoint);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->point[2], 3.0);
    auto* line = namedAs<SpTdbTOPbsplCRV>(u"Curve0", kTypeCurve);
    auto* inGroup = namedAs<SpTdbTOPbsplCRV>(u"Curve1", kTypeCurve);
    ASSERT_TRUE(line && inGroup && line->curve && inGroup->curve);
    EXPECT_EQ(line->lineFont, 3);
    EXPECT_EQ(line->secondSetting, 7);
    EXPECT_EQ(inGroup->curve->is2D, 1);
    EXPECT_EQ(inGroup->curve->nonRational, 0);
    EXPECT_FLOAT_EQ(line->getColor()->green, 0.6f);
    EXPECT_EQ(p->getColor(), line->getColor());
    int32_t id = 0, node = 0;
    EXPECT_EQ(line->getSourceId(id, node), kSourceIges);
    EXPECT_EQ(id, 42);

    ASSERT_NE(m->getDimGroups(), nullptr);
    SpTdimGROUP* dg = dimGroupAt(m->getDimGroups(), 0);
    EXPECT_EQ(inGroup->dimGroup, dg);
    EXPECT_EQ(line->dimGroup, nullptr);
    ASSERT_EQ(dg->members.count, 1);
    EXPECT_EQ(dg->members.items[0], inGroup);

    auto* group = namedAs<SpTdbGROUP>(u"Set", kTypeGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->members.count, 3);
    EXPECT_EQ(group->members.items[0], p);
    EXPECT_EQ(group->members.items[1], nullptr);
    EXPECT_EQ(group->members.items[2], named(u"Floor"));

    auto* lcs = namedAs<SpTdbLCS>(u"Lcs0", kTypeLcs);
    EXPECT_EQ(getActiveLcs(), lcs);
    SpTlayer* layer = m->findOrAddLayer(u"Wires", 5);
    EXPECT_TRUE(layer->hasMember(line));
    SpTview* custom = m->findViewByName(u"Mine");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->halfHeight, 2.5);
    EXPECT_EQ(m->findViewByName(u"Front")->members.items[0], named(u"Floor"));
}

TEST_F(NativeFileTest, AnEmptyModelRoundTripsAndReadsIntoAFreshModel)
{
    const Bytes first = writeCurrent();
    newModel();
    ASSERT_TRUE(readInto(first));
    EXPECT_EQ(writeCurrent(), first);
    EXPECT_EQ(getActiveLcs(), nullptr);
}

// Two inputs of one batch run: the second read joins the first, and the joined model writes,
// reads back the same, and lets all its entities go.
TEST_F(NativeFileTest, TheSameFileReadTwiceJoinsIntoOneModel)
{
    buildModel();
    const Bytes bytes = writeCurrent();
    setActiveLcs(nullptr);
    newModel();
    ASSERT_TRUE(readInto(bytes));
    ASSERT_TRUE(readInto(bytes));
    SpTdbMODEL* m = docData.currentModel;
    EXPECT_EQ(m->countGroups(), 2);
    EXPECT_EQ(m->getLcsList().count(), 2);
    ASSERT_NE(m->getDimGroups(), nullptr);
    EXPECT_EQ(m->getDimGroups()->count(), 2);
    EXPECT_NE(named(u"Tip"), nullptr);
    EXPECT_NE(named(u"Tip0"), nullptr);
    EXPECT_EQ(m->countLayers(), 2);
    EXPECT_EQ(m->getCustomViews().count(), 2);

    const Bytes joined = writeCurrent();
    setActiveLcs(nullptr);
    newModel();
    ASSERT_TRUE(readInto(joined));
    EXPECT_EQ(writeCurrent(), joined);
    m = docData.currentModel;
    for (int32_t i = m->entities.count - 1; i > 0; --i)
        if (SpTdbTOPent* e = m->entityAt(i)) m->removeEntity(e);
    EXPECT_EQ(m->getDimGroups(), nullptr);
    for (int32_t i = 1; i < m->entities.count; ++i) EXPECT_EQ(m->entityAt(i), nullptr);
    SpTdbGROUP* group = namedAs<SpTdbGROUP>(u"Set", kTypeGroup);
    ASSERT_NE(group, nullptr);
    for (int32_t i = 0; i < group->members.count; ++i) EXPECT_EQ(group->members.items[i], nullptr);
}

// Groups hold no references: a face that only a group names (no body holds it) does not outlive
// the read, and the group lets go of it while keeping its other members and slots.
TEST_F(NativeFileTest, AFaceOnlyAGroupNamesLeavesTheGroup)
{
    SpTdbMODEL* m = docData.currentModel;
    SpTrefHOLDER<SpTdbENTITY> face(new SpTdbFACE(nullptr, &m->names, nullptr));
    auto* p = new SpTdbTOPpt(1, 2, 3, m, u"Tip");
    auto* group = new SpTdbGROUP(&m->names, u"Set", 5);
    group->addMember(face.get());
    group->addMember(p);
    m->addGroup(group);
    const Bytes bytes = writeCurrent();
    newModel();
    face.reset();

    ASSERT_TRUE(readInto(bytes));
    auto* read = namedAs<SpTdbGROUP>(u"Set", kTypeGroup);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->members.count, 2);
    EXPECT_EQ(read->members.items[0], nullptr);
    EXPECT_EQ(read->members.items[1], named(u"Tip"));
    EXPECT_EQ(named(u"Face0"), nullptr);
    writeCurrent();
}

// A curve whose record names a dimension group that does not list it comes back without the
// link: removing the group's real member then takes the group and leaves that curve alone.
TEST_F(NativeFileTest, AGroupLinkWithoutMembershipIsDropped)
{
    SpTdbMODEL* m = docData.currentModel;
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    auto* member = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), m, u"Member");
    auto* stray = new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), m, u"Stray");
    SpTdimGROUP* group = m->addDimGroup(2);
    group->addMember(member);
    stray->setDimensionGroup(group);
    const Bytes bytes = writeCurrent();
    stray->setDimensionGroup(nullptr);

    newModel();
    ASSERT_TRUE(readInto(bytes));
    auto* readMember = namedAs<SpTdbTOPbsplCRV>(u"Member", kTypeCurve);
    auto* readStray = namedAs<SpTdbTOPbsplCRV>(u"Stray", kTypeCurve);
    ASSERT_TRUE(readMember && readStray);
    EXPECT_NE(readMember->dimGroup, nullptr);
    EXPECT_EQ(readStray->dimGroup, nullptr);
    SpTdbMODEL* read = docData.currentModel;
    SpTrefHOLDER<SpTdbTOPbsplCRV> keep(readStray);
    read->removeEntity(readMember);
    EXPECT_EQ(read->getDimGroups(), nullptr);
    read->removeEntity(readStray);
    EXPECT_FALSE(readStray->isRegisteredInModel());
}

// Reading into a model that holds entities keeps them; clashing names move on, and a colour of
// the file never displaces a live colour of the table.
TEST_F(NativeFileTest, ReadingIntoAModelThatHoldsEntitiesKeepsThem)
{
    buildModel();
    const Bytes bytes = writeCurrent();
    setActiveLcs(nullptr);
    newModel();
    SpTdbMODEL* m = docData.currentModel;
    auto* mine = new SpTdbTOPpt(7, 8, 9, m, u"Tip");
    SpTlayer* myLayer = m->findOrAddLayer(u"Wires", 5);
    SpTcolor* live = findOrAddColor(0.9, 0.1, 0.1, 0.001, 1.0);
    mine->setColor(live);
    const int32_t liveSlot = colorTable.indexOf(live);

    ASSERT_TRUE(readInto(bytes));
    EXPECT_EQ(named(u"Tip"), mine);
    EXPECT_EQ(mine->point[0], 7.0);
    EXPECT_EQ(colorTable.indexOf(live), liveSlot);
    EXPECT_FLOAT_EQ(mine->getColor()->red, 0.9f);
    // The file's "Tip" takes the next automatic number of that text.
    auto* readPoint = namedAs<SpTdbTOPpt>(u"Tip0", kTypePoint);
    ASSERT_NE(readPoint, nullptr);
    EXPECT_EQ(readPoint->point[0], 1.0);
    EXPECT_EQ(m->entityAt(mine->arrayIndex), mine);
    EXPECT_EQ(m->entityAt(readPoint->arrayIndex), readPoint);
    auto* readLine = namedAs<SpTdbTOPbsplCRV>(u"Curve0", kTypeCurve);
    EXPECT_FLOAT_EQ(readLine->getColor()->blue, 0.9f);
    // The file's layer of the same name takes the table's next number.
    EXPECT_EQ(m->countLayers(), 2);
    ASSERT_EQ(readLine->layers.count(), 1);
    EXPECT_NE(readLine->layers.head->value, myLayer);
    EXPECT_EQ(std::u16string(readLine->layers.head->value->getName()), u"1");

    // A second read of the same file adds a second copy of everything.
    ASSERT_TRUE(readInto(bytes));
    EXPECT_NE(named(u"Curve2"), nullptr);
    EXPECT_EQ(m->countGroups(), 2);
}

// A file joined into a model of other units comes in converted (an inch is 25.4 mm); a model
// without units takes the file's.
TEST_F(NativeFileTest, AJoinedFileIsConvertedIntoTheModelsUnits)
{
    auto fileIn = [](int32_t prefix, int32_t base, double x) {
        newModel()->units = SpTlengthUNITS(prefix, base);
        new SpTdbTOPpt(x, 2 * x, 0, docData.currentModel, nullptr);
        return writeCurrent();
    };
    const Bytes millimetres = fileIn(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters, 1.0);
    const Bytes inches = fileIn(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches, 1.0);
    SpTdbMODEL* m = newModel();
    ASSERT_TRUE(readInto(millimetres));
    ASSERT_TRUE(readInto(inches));
    EXPECT_EQ(m->units.prefix, SpTlengthUNITS::Milli);
    EXPECT_EQ(m->units.base, SpTlengthUNITS::Meters);
    auto* first = namedAs<SpTdbTOPpt>(u"Point0", kTypePoint);
    auto* joined = namedAs<SpTdbTOPpt>(u"Point1", kTypePoint);
    ASSERT_TRUE(first && joined);
    EXPECT_EQ(first->point[0], 1.0);
    EXPECT_NEAR(joined->point[0], 25.4, 1e-12);
    EXPECT_NEAR(joined->point[1], 50.8, 1e-12);
    EXPECT_FALSE(findAttribute(joined->attributes, "xformed").present());

    m = newModel();
    new SpTdbTOPpt(5, 0, 0, m, nullptr);
    ASSERT_TRUE(readInto(inches));
    EXPECT_EQ(m->units.base, SpTlengthUNITS::Inches);
    EXPECT_EQ(namedAs<SpTdbTOPpt>(u"Point1", kTypePoint)->point[0], 1.0);
}

// A layer's member list and its entities' layer lists are restored each as stored when they
// disagree, come back as the same bytes, and leave nothing dangling whichever side dies first.
TEST_F(NativeFileTest, LayerListsAndLayerMembersDisagreeingAreRestoredAsStored)
{
    SpTdbMODEL* m = docData.currentModel;
    auto* listing = new SpTdbTOPpt(1, 0, 0, m, u"Listing");
    auto* member = new SpTdbTOPpt(2, 0, 0, m, u"Member");
    SpTlayer* layer = m->findOrAddLayer(u"Wires", 5);
    layer->addEntity(listing);
    layer->addEntity(member);
    layer->emptyMemberSlot(listing);   // the entity still lists the layer
    member->layers.clear();            // the layer still holds the entity
    const Bytes bytes = writeCurrent();
    newModel();
    m = docData.currentModel;

    ASSERT_TRUE(readInto(bytes));
    auto* readListing = namedAs<SpTdbTOPpt>(u"Listing", kTypePoint);
    auto* readMember = namedAs<SpTdbTOPpt>(u"Member", kTypePoint);
    ASSERT_TRUE(readListing && readMember);
    SpTlayer* readLayer = m->findOrAddLayer(u"Wires", 5);
    ASSERT_EQ(readListing->layers.count(), 1);
    EXPECT_EQ(readListing->layers.head->value, readLayer);
    EXPECT_FALSE(readLayer->hasMember(readListing));
    EXPECT_TRUE(readLayer->hasMember(readMember));
    EXPECT_EQ(readMember->layers.count(), 0);
    EXPECT_EQ(writeCurrent(), bytes);

    // The member dies before its layer, the listing entity after it.
    SpTrefHOLDER<SpTdbTOPpt> kept(readListing);
    m->removeEntity(readMember);
    for (int32_t i = 0; i < readLayer->members.count; ++i) EXPECT_EQ(readLayer->members.items[i], nullptr);
    newModel();
    EXPECT_EQ(kept->layers.count(), 0) << "the dead layer left the entity's list";
}

// "xformed" is not saved (int32 0); a typed id of type 3 takes 4 + 7 + 4 + 4 + 4 bytes; a null
// reference 4 bytes and another one 7.
TEST_F(NativeFileTest, AttributeAndReferenceSizes)
{
    SpTattriLIST list;
    addAttribute(list, "xformed", kAttriInt32, SpTattriVALUE::ofInt32(1));
    addAttribute(list, "IgesEnt", kAttriInt32, SpTattriVALUE::ofInt32(17));
    SpTdbWRITEstream out(nullptr);
    ASSERT_TRUE(writeAttributeList(list, out));
    EXPECT_EQ(out.used(), 4u + 4u + 23u);
    SpTdbREADstream in(out.buffer().data(), out.used());
    in.setContext(nullptr, 230, nullptr);
    SpTattriLIST read;
    ASSERT_TRUE(readAttributeList(read, in));
    EXPECT_EQ(read.size(), 1);
    EXPECT_EQ(findIntAttribute(read, "IgesEnt", 0), 17);

    auto* p = new SpTdbTOPpt(0, 0, 0, docData.currentModel, nullptr);
    SpTdbWRITEstream refs(nullptr);
    writeEntityRef(nullptr, refs);
    EXPECT_EQ(refs.used(), 4u);
    writeEntityRef(p, refs);
    EXPECT_EQ(refs.used(), 11u);
}

// "ptdim" is read in the typed form but written like an attribute that is not saved.
TEST_F(NativeFileTest, PtdimIsReadButNotWritten)
{
    SpTdbWRITEstream stored(nullptr);
    stored.writeValue<int32_t>(1);
    stored.writeValue<int32_t>(5);
    stored.writeBytes("ptdim", 5);
    stored.writeValue<int32_t>(kAttriDouble);
    stored.writeValue<int32_t>(1);
    stored.writeValue<double>(2.5);
    SpTdbREADstream in(stored.buffer().data(), stored.used());
    in.setContext(nullptr, 230, nullptr);
    SpTattriLIST read;
    ASSERT_TRUE(readAttributeList(read, in));
    EXPECT_EQ(in.offset(), stored.used());
    ASSERT_TRUE(findAttribute(read, "ptdim").present());
    EXPECT_EQ(findAttribute(read, "ptdim").d, 2.5);

    SpTdbWRITEstream out(nullptr);
    ASSERT_TRUE(writeAttributeList(read, out));
    EXPECT_EQ(out.used(), 8u) << "the count and an int32 0";
}

// A reference keeps 16 bits of position in its name bucket: one beyond them fails the write
// with an error instead of turning into a null link.
TEST_F(NativeFileTest, AReferenceBeyondSixteenBitsFailsTheWrite)
{
    const int32_t target = registryBucket(u"Aa", 2);
    SpTdbTOPpt* first = nullptr;
    SpTdbTOPpt* last = nullptr;
    int32_t made = 0;
    for (uint32_t k = 0; made <= INT16_MAX + 1; ++k) {
        char16_t text[8];
        int32_t n = 0;
        for (uint32_t v = k; n == 0 || v; v /= 26) text[n++] = char16_t(u'a' + v % 26);
        text[n] = 0;
        if (registryBucket(text, n) != target) continue;
        last = new SpTdbTOPpt(0, 0, 0, docData.currentModel, text);
        if (!first) first = last;
        ++made;
    }
    SpTdbWRITEstream fine(nullptr);
    writeEntityRef(first, fine);
    EXPECT_FALSE(fine.failed());

    qvxtest::LogToString log;
    SpTdbWRITEstream out(nullptr);
    writeEntityRef(last, out);
    EXPECT_TRUE(out.failed());
    EXPECT_NE(log.str().find("[Error]:Too many entities share the name of"), std::string::npos);
}

// A bare name and number 3 of one text: slots 0 to 2 are empty and come back empty.
TEST_F(NativeFileTest, BareAndNumberedNamesOfOneText)
{
    new SpTdbTOPpt(0, 0, 0, docData.currentModel, u"Mark");
    new SpTdbTOPpt(3, 0, 0, docData.currentModel, u"Mark3");
    const Bytes bytes = writeCurrent();
    newModel();
    ASSERT_TRUE(readInto(bytes));
    const SpTdbTXTelmt* entry = docData.currentModel->names.findEntry(SpTwstr(u"Mark"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->numbered.count, 4);
    EXPECT_EQ(entry->numbered.items[0], nullptr);
    EXPECT_EQ(entry->numbered.items[2], nullptr);
    EXPECT_EQ(namedAs<SpTdbTOPpt>(u"Mark3", kTypePoint)->point[0], 3.0);
    EXPECT_NE(named(u"Mark"), nullptr);
    EXPECT_EQ(writeCurrent(), bytes);
}

// A type name whose automatic names were all let go (a body an import made and dropped) keeps
// its holder array's size and step: a fresh model that reads the file writes the same bytes.
TEST_F(NativeFileTest, ATypeNameUsedAndLetGoWritesBackTheSameBytes)
{
    SpTdbMODEL* m = docData.currentModel;
    new SpTdbTOPpt(1, 2, 3, m, u"Tip");
    m->removeEntity(new SpTdbTOPpt(0, 0, 0, m, nullptr));
    const SpTdbTXTelmt* entry = m->names.findEntry(SpTwstr(u"Point"));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->numbered.count, 0);
    ASSERT_GT(entry->numbered.allocated, 0) << "the automatic name took no slot";
    const Bytes bytes = writeCurrent();
    newModel();
    ASSERT_TRUE(readInto(bytes));
    EXPECT_EQ(writeCurrent(), bytes);
}

// Names with huge suffixes add a few bytes each to the file, and read back under their names.
TEST_F(NativeFileTest, HugeNameSuffixesKeepTheFileSmall)
{
    const char16_t* huge[] = {u"Point4000000", u"Point4000001", u"Point4000002"};
    for (const char16_t* name : huge) new SpTdbTOPpt(1, 2, 3, docData.currentModel, name);
    const Bytes bytes = writeCurrent();
    newModel();
    for (int i = 0; i < 3; ++i) new SpTdbTOPpt(1, 2, 3, docData.currentModel, nullptr);
    const size_t plain = writeCurrent().size();
    EXPECT_LT(bytes.size(), plain + 256) << "the holder array does not reach the suffixes";
    newModel();
    ASSERT_TRUE(readInto(bytes));
    for (const char16_t* name : huge) EXPECT_NE(namedAs<SpTdbTOPpt>(name, kTypePoint), nullptr);
    EXPECT_EQ(writeCurrent(), bytes);
}

// An older writer's holder array that reaches a lone high number still reads; the name is found
// and written back without the empty slots.
TEST_F(NativeFileTest, AnOldSparseHolderArrayReads)
{
    const Bytes old = seed("v230-sparse-number.qvx");
    ASSERT_TRUE(readInto(old));
    auto* p = namedAs<SpTdbTOPpt>(u"Point4999", kTypePoint);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->point[2], 9.0);
    EXPECT_LT(writeCurrent().size() + 4 * 4000, old.size());
}

TEST_F(NativeFileTest, ANewerVersionIsRefusedWithItsMessage)
{
    qvxtest::LogToString log;
    SpTdbTOPent* kept = new SpTdbTOPpt(0, 0, 0, docData.currentModel, nullptr);
    EXPECT_FALSE(readInto(seed("v240-newer.qvx")));
    EXPECT_NE(log.str().find("Fail to read file.  test.qvx has a newer version (version 24.0)."), std::string::npos);
    EXPECT_EQ(docData.currentModel->entityAt(1), kept);
}

TEST_F(NativeFileTest, ARefusedTagFailsWithoutAMessage)
{
    qvxtest::LogToString log;
    EXPECT_FALSE(readInto(seed("bad-tag.qvx")));
    const Bytes shortTag = {3, 'Q', 'v', 'x'};
    EXPECT_FALSE(readInto(shortTag));
    const Bytes noV = {7, 'Q', 'u', 'a', 'r', 'v', 'e', 'x', 0, 0};
    EXPECT_FALSE(readInto(noV));
    EXPECT_EQ(log.str(), "");
}

TEST_F(NativeFileTest, EveryCutOfAGoodFileFailsAndLeavesTheModelAsItWas)
{
    buildModel();
    const Bytes bytes = writeCurrent();
    setActiveLcs(nullptr);
    newModel();
    auto* kept = new SpTdbTOPpt(0, 0, 0, docData.currentModel, nullptr);
    qvxtest::LogToString log;
    for (size_t n = 0; n < bytes.size(); n += 7) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_FALSE(readInto(cut)) << n;
        ASSERT_EQ(docData.currentModel->entities.count, 2) << n;
    }
    EXPECT_EQ(docData.currentModel->entityAt(1), kept);
    EXPECT_NE(log.str().find("damaged or cut short"), std::string::npos);
}

TEST_F(NativeFileTest, CorruptedBytesNeverCrash)
{
    buildModel();
    const Bytes bytes = writeCurrent();
    setActiveLcs(nullptr);
    qvxtest::LogToString log;
    const uint8_t patterns[] = {0xff, 0x7f, 0x80, 0x00, 0x13};
    for (size_t at = 14; at < bytes.size(); at += 5) {
        for (uint8_t pattern : patterns) {
            Bytes broken = bytes;
            broken[at] = pattern;
            newModel();
            readInto(broken);
            setActiveLcs(nullptr);
        }
    }
}

// Offsets in the header: tag 14 bytes, three floats, accuracy, angle tolerance, digits.
Bytes withSettings(Bytes bytes, std::array<float, 3> fineness, double accuracy, double angle, int32_t digits)
{
    std::memcpy(&bytes[14], fineness.data(), 12);
    std::memcpy(&bytes[26], &accuracy, 8);
    std::memcpy(&bytes[34], &angle, 8);
    std::memcpy(&bytes[42], &digits, 4);
    return bytes;
}

TEST_F(NativeFileTest, SettingsOutOfRangeKeepTheCurrentValuesWithAWarning)
{
    const Bytes bytes = withSettings(writeCurrent(), {100.0f, NAN, 0.0f}, NAN, 0.0, 2147483647);
    docData.surfaceFineness = 0.65f;
    docData.curveFineness = 0.8f;
    qvxtest::LogToString log;
    ASSERT_TRUE(readInto(bytes));
    EXPECT_EQ(docData.surfaceFineness, 0.65f);
    EXPECT_EQ(docData.curveFineness, 0.8f);
    EXPECT_EQ(toleranceSettings.currentAccuracy(), 8e-5);
    EXPECT_EQ(toleranceSettings.angleTolerance, 0.001);
    EXPECT_EQ(nativeDimensionDigits(), 2);
    EXPECT_NE(log.str().find("Dimension digits stored in the file is out of range"), std::string::npos);
    EXPECT_NE(log.str().find("Angle tolerance"), std::string::npos);
}

TEST_F(NativeFileTest, SettingsInRangeAreApplied)
{
    const Bytes bytes = withSettings(writeCurrent(), {1.5f, 0.02f, 0.25f}, 1e-5, 0.01, 5);
    ASSERT_TRUE(readInto(bytes));
    EXPECT_EQ(docData.surfaceFineness, 1.5f);
    EXPECT_EQ(docData.curveFineness, 0.25f);
    EXPECT_EQ(toleranceSettings.currentAccuracy(), 1e-5);
    EXPECT_EQ(toleranceSettings.angleTolerance, 0.01);
    EXPECT_EQ(nativeDimensionDigits(), 5);
}

// ---- old versions --------------------------------------------------------------------------

TEST_F(NativeFileTest, Version89HasNarrowTextsNoDigitsAndViewsWithoutHeight)
{
    setNativeDimensionDigits(6);
    ASSERT_TRUE(readInto(seed("v089-narrow-texts.qvx")));
    auto* p = namedAs<SpTdbTOPpt>(u"Point0", kTypePoint);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->point[1], 2.0);
    EXPECT_EQ(nativeDimensionDigits(), 6);
    EXPECT_EQ(std::u16string(docData.currentModel->text.view()), u"old.igs");
    // The fixture stores length units of milli-inches (kind 1, prefix 1, base 1).
    EXPECT_TRUE(docData.currentModel->units.sameUnits(SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Inches)));
    SpTview* top = docData.currentModel->findViewByName(u"Top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->halfHeight, -1.0);
    EXPECT_EQ(top->depth, -1.0);
    EXPECT_TRUE(docData.currentModel->findOrAddLayer(u"Old", 5)->hasMember(p));
    EXPECT_EQ(p->layers.count(), 1);
}

// A version text without digits is version 0: the layout of the oldest files.
TEST_F(NativeFileTest, AVersionWithoutDigitsIsTheOldestLayout)
{
    ASSERT_TRUE(readInto(seed("v000-no-digits.qvx")));
    auto* p = namedAs<SpTdbTOPpt>(u"Point0", kTypePoint);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->point[2], 3.0);
    EXPECT_EQ(std::u16string(docData.currentModel->text.view()), u"old.igs");
}

// An 8-bit name listed under the bucket of its signed bytes is found through that bucket, and
// by its name once read.
TEST_F(NativeFileTest, ANameUnderAnotherBucketIsFiledWhereTheFileListsIt)
{
    ASSERT_TRUE(readInto(seed("v089-misfiled-name.qvx")));
    auto* p = namedAs<SpTdbTOPpt>(u"Teil\u00e40", kTypePoint);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->point[1], 2.0);
    EXPECT_EQ(docData.currentModel->entityAt(1), p);
    EXPECT_TRUE(docData.currentModel->findOrAddLayer(u"Old", 5)->hasMember(p));
}

// Files of version 100 and older number the group 15; 105 uses the current numbering (17).
TEST_F(NativeFileTest, TypeCodesMapByVersion)
{
    for (const char* name : {"v100-old-codes.qvx", "v105-current-codes.qvx"}) {
        newModel();
        ASSERT_TRUE(readInto(seed(name))) << name;
        auto* group = namedAs<SpTdbGROUP>(u"Group0", kTypeGroup);
        ASSERT_NE(group, nullptr) << name;
        ASSERT_EQ(group->members.count, 1);
        EXPECT_EQ(group->members.items[0], named(u"Point0"));
        EXPECT_EQ(docData.currentModel->countGroups(), 1);
        EXPECT_EQ(nativeDimensionDigits(), 3);
    }
}

TEST_F(NativeFileTest, Version110ReadsItsOwnTableDimensionGroupsAndTheActiveLcs)
{
    ASSERT_TRUE(readInto(seed("v110-own-table.qvx")));
    auto* curve = namedAs<SpTdbTOPbsplCRV>(u"Curve0", kTypeCurve);
    auto* lcs = namedAs<SpTdbLCS>(u"Lcs0", kTypeLcs);
    ASSERT_TRUE(curve && lcs);
    EXPECT_EQ(curve->curve, nullptr);
    EXPECT_EQ(curve->lineFont, 2);
    EXPECT_EQ(curve->secondSetting, 5);
    ASSERT_NE(curve->dimGroup, nullptr);
    EXPECT_EQ(curve->dimGroup->members.items[0], curve);
    EXPECT_EQ(getActiveLcs(), lcs);
    EXPECT_EQ(lcs->frame[0], 1.0);
    int32_t type = 0;
    const SpTattriVALUE ids = findAttributeWithType(curve->attributes, "IgesEnt", &type);
    EXPECT_EQ(type, kAttriInt32Array);
    ASSERT_EQ(ids.count, 2);
    EXPECT_EQ(ids.ints()[1], 9);
}

TEST_F(NativeFileTest, ReadingAFileWithoutActiveLcsKeepsTheActiveOne)
{
    const double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &docData.currentModel->names, nullptr);
    docData.currentModel->addLcs(lcs);
    setActiveLcs(lcs);
    ASSERT_TRUE(readInto(seed("v160-old-surface.qvx")));
    EXPECT_EQ(getActiveLcs(), lcs);
}

TEST_F(NativeFileTest, Version160SurfaceOfKind11IsAnOffsetOfKind0)
{
    ASSERT_TRUE(readInto(seed("v160-old-surface.qvx")));
    auto* s = namedAs<SpTdbTOPbsplSRF>(u"Surface0", kTypeSurface);
    ASSERT_TRUE(s && s->surface);
    EXPECT_EQ(s->surface->kind(), kSrfOffset);
    EXPECT_EQ(s->surface->kindCode, kSrfUndetermined);
    EXPECT_EQ(static_cast<SpTbsplOFFSET*>(s->surface)->offsetDistance, 0.5);
}

} // namespace
