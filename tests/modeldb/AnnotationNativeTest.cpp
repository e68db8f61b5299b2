// Drawings and annotations in the native file: every class round-trips byte for byte, old
// versions (fixtures built from the file layout by make_native_fixtures.py) read with their
// rules, a drawing's view position outside the view list drops that placement, and damaged
// records fail the read.
#include "foundation/SpTdbSTREAM.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGROUP.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTlayer.h"
#include "support/HeapBytes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs models holding annotations through in-memory native streams and checks what comes back.
// writeModel turns the current model of the global docData into bytes, readModel loads bytes into
// that same document, and the checks then look entities up there by name. The document, the
// dimension digits and the active LCS outlive a single read, so the fixture resets them around
// each test, and a test calls newModel before it reads again. The last tests go below whole files:
// they write one dimension or one generation record to a stream and compare or patch bytes at
// known offsets.
void restoreProgramState();

namespace {

using Bytes = std::vector<uint8_t>;

// The stream iterators copy raw bytes, with no whitespace skipped, and binary mode keeps line
// endings untouched, so sizes and offsets match the file on disk. A file that cannot be opened
// gives an empty vector, not an exception.
Bytes seedFile(const std::string& name)
{
    std::ifstream in(std::string(QVX_TEST_SOURCE_DIR) + "/native-seeds/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The checks are EXPECT, not ASSERT, because a fatal assertion can only be used in a function that
// returns void. The bytes are copied out since the stream's buffer ends with the function.
Bytes writeModel()
{
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    EXPECT_TRUE(docData.writeNativeFile(out, nullptr));
    EXPECT_FALSE(out.failed());
    return Bytes(out.buffer().begin(), out.buffer().end());
}

// Success means more than readNativeFile returning true: the stream must not have run past its end
// and must stop exactly on the last byte. A read that leaves even one byte over counts as failed,
// which the tests on cut and damaged files rely on too.
bool readModel(const Bytes& bytes)
{
    SpTdbREADstream in(bytes.data(), bytes.size());
    const bool ok = docData.readNativeFile(in, u"notes.qvx");
    return ok && !in.overrun() && in.offset() == bytes.size();
}

// The type is compared before the cast, so a missing name and an entity of another type both give
// nullptr. The dimension classes share kTypeDimension, so for them the check does not tell a
// linear from a radius dimension; the caller must ask for the class that was stored under the
// name.
template <class T>
T* named(const char16_t* name, int32_t type)
{
    SpTdbENTITY* e = docData.currentModel->names.findEntityByName(name);
    return e && e->type == type ? static_cast<T*>(e) : nullptr;
}

// The cast relies on the drawings list holding nothing but SpTdbDRAWING objects, though its
// declared element type is the more general SpTdbTOPent.
SpTdbDRAWING* firstDrawing()
{
    SpTrefLIST<SpTdbTOPent>& list = docData.currentModel->getDrawings();
    return list.isEmpty() ? nullptr : static_cast<SpTdbDRAWING*>(list.head->value);
}

SpTtextSTRING textLine(const char16_t* text, double x)
{
    SpTtextSTRING line;
    line.text = SpTwstr(text);
    line.origin[0] = x;
    line.font = 2;
    line.pointSize = 14;
    line.height = 0.2;
    line.width = 1.5;
    line.mirrorCode = 1;
    line.verticalFlag = 1;
    line.rotationAngle = 0.25;
    return line;
}

SpTdbLEADERdata leaderOf(double x0, double y0, double x1, double y1)
{
    SpTdbLEADERdata leader;
    leader.appendPoint(x0, y0, 0);
    leader.appendPoint(x1, y1, 0);
    return leader;
}

// Builds a vertical line of three points. For witnessOf(7, 0) they are (7, 0, 0), (7, 3, 0) and
// (7, 5, 0). The exportByte of 1 is checked again after the round trip.
SpTdbWITNESSdata witnessOf(double x, double y)
{
    SpTdbWITNESSdata witness;
    witness.appendPoint(x, y, 0);
    witness.appendPoint(x, y + 3, 0);
    witness.appendPoint(x, y + 5, 0);
    witness.exportByte = 1;
    return witness;
}

class AnnotationNativeTest : public ::testing::Test {
protected:
    // Test bodies can write or read at once, because the record registration and an empty model
    // are in place before they start. The two digits set here are what the version 89 fixture
    // shows when its text is refreshed as "R 12.50".
    void SetUp() override
    {
        registerNativeRecords();
        newModel();
        setNativeDimensionDigits(2);
    }
    // The active LCS is cleared before the model is replaced, so that it cannot go on pointing at
    // something that went away with the old model. The damage test keeps the same order between
    // its reads.
    void TearDown() override
    {
        setActiveLcs(nullptr);
        newModel();
        restoreProgramState();
    }

    // One of every annotation class, records of every kind, a dimension group, a dimensioned
    // entity, and a drawing with a placed view and a member.
    void buildAnnotations()
    {
        // The order of construction matters in places: the note must exist before the linear
        // dimension that measures it, and the view, with its member, before the drawing that
        // places it. The names given here are the keys by which the round-trip test finds the
        // entities again.
        SpTdbMODEL* m = docData.currentModel;
        const double a[3] = {0, 0, 0}, b[3] = {4, 1, 0};
        auto* note = new SpTdbLABELandSYMBOL(m, u"Label");
        note->addText(textLine(u"H\u00f6he \u2300 12", 1));
        // An empty text line still takes a slot. After the read the note must have two texts, the
        // second with length 0.
        note->addText(textLine(u"", 2));
        SpTdbLEADERdata withArrows = leaderOf(0, 0, 5, 5);
        withArrows.appendPoint(9, 5, 0);
        // The flags and the arrow slots are set in pairs: arrowAtFirst with arrows[0] and
        // arrowAtLast with arrows[2]. Slot 1 keeps its default here; the line leader further down
        // uses it together with arrowAtSecond.
        withArrows.arrowAtFirst = withArrows.arrowAtLast = 1;
        withArrows.arrows[0] = {kArrowFilledCircle, 1, 0.5};
        withArrows.arrows[2] = {kArrowSlash, 2, 1};
        withArrows.placement = SpTviewMATRIX::makeTranslation(1, 2, 3);
        withArrows.lineFont = 4;
        note->leaders.append(withArrows);
        note->addCurve(makeLineBspline(a, b, 1, 3, false));
        // Turns the note by 0.5 radians about axis 2, so placement.m[0][0] becomes cos(0.5), about
        // 0.8776, which is the value checked after reading.
        note->transform(SpTviewMATRIX(0.5, 2));

        auto* markup = new SpTdbMARKUP(m, u"Mark");
        markup->addText(textLine(u"check", 0));
        markup->leaders.append(leaderOf(0, 0, 1, 0));
        markup->anchor = kAnchorUpperLeft;
        markup->screenX = 12;
        markup->screenY = 34;
        markup->attachPoint[2] = 7;

        auto* linear = new SpTdbLINEARdimension(m, note, u"Span");
        linear->texts.append(textLine(u"R 12.50", 0));
        linear->hasSecondLeader = 1;
        linear->leaders[0] = leaderOf(0, 5, 12.5, 5);
        linear->leaders[1] = leaderOf(12.5, 5, 14, 5);
        linear->witnessCount = 2;
        linear->witnesses[0] = witnessOf(0, 0);
        linear->witnesses[1] = witnessOf(12.5, 0);
        // Numbers in values run in triples, so index 3 is the first number of the second triple.
        // The dimension owns the record once generation.reset has taken the pointer, so it must
        // not be deleted here.
        auto* parallel = new SpTpointsGENinfo(kGenParallel);
        parallel->values[3] = 12.5;
        parallel->labelPoint[1] = 6;
        linear->generation.reset(parallel);
        addAttribute(linear->attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(12.5));
        m->addDimGroup(5)->addMember(linear);

        auto* angular = new SpTdbANGULARdimension(m, nullptr, u"Angle");
        angular->texts.append(textLine(u"30", 0));
        angular->arcs[0].appendPoint(10, 0, 0);
        angular->arcs[0].appendPoint(8, 5, 0);
        angular->arcs[0].counterClockwise = angular->arcs[0].arrowAtEnd = 1;
        angular->arcs[0].arrows[1] = {kArrowWedge, 1, 0.3};
        angular->hasSecondArc = 1;
        angular->arcs[1].appendPoint(1, 1, 1);
        angular->radius = 10;
        angular->vertex[2] = 1;
        angular->witnessCount = 1;
        angular->witnesses[0] = witnessOf(1, 1);
        auto* angle = new SpTangGENinfo;
        angle->flag = 1;
        angle->points[5] = 9;
        angular->generation.reset(angle);

        auto* diameter = new SpTdbDIAMETERdimension(m, nullptr, u"Dia");
        diameter->leaders[0] = leaderOf(-3, 0, 3, 0);
        diameter->centre[0] = 0.5;
        auto* radius = new SpTdbRADIUSdimension(m, nullptr, u"Rad");
        radius->leaders[0] = leaderOf(0, 0, 3, 0);
        radius->hasSecondLeader = 1;
        radius->leaders[1] = leaderOf(3, 0, 4, 1);
        radius->centre[1] = 2;
        auto* circle = new SpTradGENinfo;
        circle->circleFlag = 0;
        circle->curvePoint[0] = 3;
        radius->generation.reset(circle);

        auto* ordinate = new SpTdbORDINATEdimension(m, nullptr, u"Ord");
        // Adding parts 1 and 2 gives a combined partsCode of 3, the highest code the reader
        // accepts; the record safety test shows that 4 is refused.
        ordinate->addPart(1);
        ordinate->addPart(2);
        ordinate->witness = witnessOf(7, 0);
        ordinate->leader = leaderOf(7, 0, 7, 3);
        ordinate->furtherWitnesses.append(witnessOf(9, 0));
        auto* ord = new SpTordGENinfo;
        ord->axisLetter = 'Y';
        for (double v : {1.0, 2.0, 3.0, 2.0}) ord->points.append(v);
        ord->offsets.append(0.5);
        ordinate->generation.reset(ord);

        auto* point = new SpTdbPOINTdimension(m, nullptr, u"Where");
        point->texts.append(textLine(u"(1.00,2.00,3.00)", 0));
        point->leader = leaderOf(1, 2, 3, 4);
        point->addCurve(makeLineBspline(a, b, 1, 3, false));
        // A null curve is kept as an entry of its own. The file must carry the gap, so that the
        // list comes back with two entries and nullptr at index 1 instead of closing up to one.
        point->addCurve(nullptr);
        point->generation.reset(new SpTpointsGENinfo(kGenPoint));

        auto* lnLeader = new SpTdbLINEARleader(m, u"Arrow");
        lnLeader->leader = leaderOf(0, 0, 1, 1);
        lnLeader->leader.arrowAtSecond = 1;
        lnLeader->leader.arrows[1] = {kArrowRectangle, 0.5, 0.5};
        auto* centre = new SpTdbWITNESSctrline(m, u"Centre");
        centre->lines = witnessOf(2, 2);
        centre->lines.useFirstPoint = 1;
        centre->form = kCentreLineForm;
        auto* section = new SpTdbEXPLICITsection(m, u"Hatch", 3);
        for (double x : {0.0, 1.0, 2.0}) section->appendPoint(x, x, 0);
        section->form = 35;

        SpTview* view = m->addView(u"Front", nullptr, 5);
        view->addMember(angular);
        // The drawing is constructed with the model's name table only. It joins the model's
        // drawings list through addDrawing at the end, and firstDrawing finds it there.
        auto* drawing = new SpTdbDRAWING(&m->names, u"Sheet", 1, 1);
        drawing->addView(view, 30, 40, 0.75);
        drawing->addEntity(section);
        m->addDrawing(drawing);
    }
};

} // namespace

TEST_F(AnnotationNativeTest, EveryClassRoundTripsByteForByte)
{
    buildAnnotations();
    const Bytes first = writeModel();
    // The model is emptied between writing and reading, so whatever the lookups below find must
    // have come from the bytes and not from the objects built above.
    newModel();
    ASSERT_TRUE(readModel(first));
    // Comparing the second writing with the first covers stored fields that have no check of their
    // own. It cannot notice a field that is left out of the file altogether, because both writings
    // would lack it alike; the field checks that follow cover that case for the values they name.
    EXPECT_EQ(writeModel(), first);

    auto* note = named<SpTdbLABELandSYMBOL>(u"Label", kTypeNoteSym);
    ASSERT_NE(note, nullptr);
    ASSERT_EQ(note->texts.count, 2);
    EXPECT_EQ(note->texts.items[0].text.toUtf8(), "H\u00f6he \u2300 12");
    EXPECT_EQ(note->texts.items[0].mirrorCode, 1u);
    EXPECT_EQ(note->texts.items[1].text.textLength(), 0);
    EXPECT_EQ(note->leaders.items[0].arrows[2].kind, kArrowSlash);
    EXPECT_EQ(note->leaders.items[0].lineFont, 4);
    ASSERT_EQ(note->curves.count, 1);
    // The tolerance allows for rounding in the matrix product. Stored numbers such as the 0.75
    // view angle are compared exactly, since a double written and read as its own bytes does not
    // change.
    EXPECT_NEAR(note->placement.m[0][0], std::cos(0.5), 1e-15);

    auto* linear = named<SpTdbLINEARdimension>(u"Span", kTypeDimension);
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->subtype, kDimLinear);
    EXPECT_EQ(linear->dimensionedEntity(), note);
    // The group link is followed both ways: the dimension must point to its group, and the group's
    // first member must be that same dimension object, not a copy.
    ASSERT_NE(linear->group, nullptr);
    EXPECT_EQ(linear->group->members.items[0], linear);
    ASSERT_NE(linear->generation, nullptr);
    EXPECT_EQ(linear->generation->kind, kGenParallel);
    EXPECT_EQ(linear->witnesses[1].exportByte, 1);
    auto* ordinate = named<SpTdbORDINATEdimension>(u"Ord", kTypeDimension);
    ASSERT_NE(ordinate, nullptr);
    EXPECT_EQ(ordinate->partsCode, 3);
    EXPECT_EQ(ordinate->furtherWitnesses.count, 1);
    auto* ord = dynamic_cast<SpTordGENinfo*>(ordinate->generation.get());
    ASSERT_NE(ord, nullptr);
    EXPECT_EQ(ord->axisLetter, 'Y');
    EXPECT_EQ(ord->offsets.items[0], 0.5);
    auto* point = named<SpTdbPOINTdimension>(u"Where", kTypeDimension);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(point->curves.count, 2);
    EXPECT_EQ(point->curves.items[1], nullptr);
    auto* markup = named<SpTdbMARKUP>(u"Mark", kTypeMarkup);
    ASSERT_NE(markup, nullptr);
    EXPECT_EQ(markup->anchor, kAnchorUpperLeft);
    EXPECT_EQ(markup->attachPoint[2], 7);
    EXPECT_EQ(named<SpTdbWITNESSctrline>(u"Centre", kTypeWitCtrLn)->form, kCentreLineForm);

    SpTdbDRAWING* drawing = firstDrawing();
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->viewCount(), 1);
    EXPECT_EQ(drawing->angles.items[0], 0.75);
    auto* section = named<SpTdbEXPLICITsection>(u"Hatch", kTypeSection);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(drawing->members.items[0], section);
    EXPECT_EQ(section->pointCount(), 3);
    // The section can still be found by name, yet the slot its arrayIndex refers to is empty,
    // because it belongs to the drawing's own members list.
    EXPECT_EQ(docData.currentModel->entityAt(section->arrayIndex), nullptr) << "members stay out of the array";
}

TEST_F(AnnotationNativeTest, StoredFilesOfThisVersionReadBackTheSame)
{
    const Bytes stored = seedFile("v230-annotation-all.qvx");
    ASSERT_TRUE(readModel(stored));
    // The stored bytes are compared with what the present writer produces, so any change in the
    // layout or in a written default makes this fail, even when reader and writer still agree with
    // each other.
    EXPECT_EQ(writeModel(), stored);
    qvxtest::LogToString log;
    for (const char* damaged : {"v230-annotation-cut.qvx", "v230-annotation-badtext.qvx"}) {
        newModel();
        EXPECT_FALSE(readModel(seedFile(damaged))) << damaged;
    }
}

TEST_F(AnnotationNativeTest, OldVersionsReadWithTheirRules)
{
    // Each row gives the version that selects the expectations below, and the text that
    // updateDimensionText must produce. Files from version 100 on show three decimals, while the
    // version 89 file keeps the two set before the read.
    const struct {
        const char* file;
        int32_t version;
        std::string refreshed;
    } cases[] = {
        {"v089-annotation.qvx", 89, "R 12.50"},
        {"v100-annotation.qvx", 100, "R 12.500"},
        {"v115-annotation.qvx", 115, "R 12.500"},
        {"v120-annotation.qvx", 120, "R 12.500"},
        {"v150-annotation.qvx", 150, "R 12.500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        newModel();
        // Set again for each file, because a read can change the digits. With 2 in place
        // beforehand, the "12.500" expected from version 100 on can only come from the file, and
        // the "12.50" of version 89 shows that its read left the setting alone.
        setNativeDimensionDigits(2);
        qvxtest::LogToString log;
        ASSERT_TRUE(readModel(seedFile(c.file)));
        const int32_t v = c.version;

        auto* note = named<SpTdbLABELandSYMBOL>(u"Label0", kTypeNoteSym);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->texts.items[0].text.toUtf8(), "Note \u00e9");
        EXPECT_EQ(note->texts.items[0].pointSize, v < 110 ? 18 : 24) << "TextSize before 110";
        EXPECT_EQ(note->leaders.items[0].arrows[0].length, 1.5);
        // Version 120 is the first here with a stored line font and second export value. Older
        // files get the defaults 1 and 2, so the fixture's 3 and 7 must appear for versions 120
        // and 150 only.
        EXPECT_EQ(note->leaders.items[0].lineFont, v >= 120 ? 3 : 1);
        EXPECT_EQ(note->leaders.items[0].secondExportValue, v >= 120 ? 7 : 2);
        auto* markup = named<SpTdbMARKUP>(u"Mark0", kTypeMarkup);
        ASSERT_NE(markup, nullptr);
        EXPECT_EQ(markup->anchor, v >= 110 ? 2 : -1);
        EXPECT_EQ(markup->screenY, 50);
        EXPECT_EQ(markup->attachPoint[2], 3);

        auto* linear = named<SpTdbLINEARdimension>(u"Span0", kTypeDimension);
        ASSERT_NE(linear, nullptr);
        // Three version steps meet in this entity. Generation records are present from 90 on, and
        // group and dimensioned entity from 110 on. The version 100 file therefore has a
        // generation record but neither link, and the version 89 file has none of the three.
        EXPECT_EQ(linear->generation != nullptr, v >= 90);
        EXPECT_EQ(linear->group != nullptr, v >= 110);
        EXPECT_EQ(linear->dimensionedEntity() == note, v >= 110);
        EXPECT_EQ(linear->witnessCount, 1);
        EXPECT_EQ(linear->texts.items[0].pointSize, -1) << "a negative point size stays";
        linear->updateDimensionText(-1);
        EXPECT_EQ(linear->texts.items[0].text.toUtf8(), c.refreshed) << "the file's digits";

        auto* ordinate = named<SpTdbORDINATEdimension>(u"Ord0", kTypeDimension);
        ASSERT_NE(ordinate, nullptr);
        EXPECT_EQ(ordinate->furtherWitnesses.count, v >= 110 ? 1 : 0);
        // A dynamic_cast of a null pointer gives null, so a dimension without a record and one
        // with a record of another kind both end as a null ord. Among these files only version 100
        // gives an ordinate record here.
        auto* ord = dynamic_cast<SpTordGENinfo*>(ordinate->generation.get());
        EXPECT_EQ(ord != nullptr, v >= 90 && v < 110);
        if (ord) {
            EXPECT_EQ(ord->offsets.count, 2) << "no offsets before 120: one zero per point";
            EXPECT_EQ(ord->offsets.growStep, 2);
            EXPECT_EQ(ord->offsets.items[1], 0);
        }

        auto* angular = named<SpTdbANGULARdimension>(u"Arc0", kTypeDimension);
        ASSERT_NE(angular, nullptr);
        EXPECT_EQ(angular->texts.items[0].text.toUtf8(), "45");
        EXPECT_EQ(angular->arcs[0].arrows[0].kind, kArrowSlash);
        EXPECT_EQ(angular->arcs[0].counterClockwise, 1);
        EXPECT_EQ(angular->arcs[0].lineFont, v >= 120 ? 5 : 1);
        EXPECT_EQ(angular->radius, 10);
        auto* radius = named<SpTdbRADIUSdimension>(u"Rad0", kTypeDimension);
        ASSERT_NE(radius, nullptr);
        EXPECT_EQ(radius->centre[2], 1);
        EXPECT_EQ(radius->hasSecondLeader, 1);
        EXPECT_EQ(radius->leaders[1].point(1)[1], 1);
        auto* pin = named<SpTdbPOINTdimension>(u"Pin0", kTypeDimension);
        ASSERT_NE(pin, nullptr);
        ASSERT_EQ(pin->curves.count, 1);
        double end[3];
        pin->curves.items[0]->getEndPoint(end);
        EXPECT_EQ(end[1], 4);
        auto* centre = named<SpTdbWITNESSctrline>(u"Wit0", kTypeWitCtrLn);
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->form, kCentreLineCirclesForm);
        EXPECT_EQ(centre->lines.pointCount(), 3);
        auto* arrow = named<SpTdbLINEARleader>(u"Lead0", kTypeLnLeader);
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(arrow->leader.arrows[0].kind, kArrowOpenTriangle);

        SpTdbDRAWING* drawing = firstDrawing();
        ASSERT_NE(drawing, nullptr);
        ASSERT_EQ(drawing->viewCount(), 1) << "the position past the view list is dropped";
        EXPECT_EQ(drawing->origins.items[0], 10);
        EXPECT_EQ(drawing->angles.items[0], 0.5);
        // Origins is a flat list with three numbers for each placed view, while angles has one.
        // With one view left there must be exactly 3 origin numbers; more would mean that the
        // dropped placement left its coordinates behind and the lists no longer line up.
        EXPECT_EQ(drawing->origins.count, 3);
        EXPECT_NE(log.str().find("view position 5"), std::string::npos);
        auto* section = named<SpTdbEXPLICITsection>(u"Sect0", kTypeSection);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(drawing->members.items[0], section);
        EXPECT_EQ(section->form, 33);
    }
}

// Arrays are stored with room beyond their counts; the room a read makes is bounded in bytes, not
// slots: eight notes of a few kilobytes in all, each claiming room for four million text lines of
// a few hundred bytes, read back with their texts while the heap grows by less than 64 MB (not
// the gigabyte the claims add up to).
TEST_F(AnnotationNativeTest, RoomBeyondTheCountsIsBoundedInBytes)
{
    constexpr int32_t kMarkStep = 7654321;
    constexpr int32_t kClaimed = 4000000;
    for (const char16_t* name : {u"N1", u"N2", u"N3", u"N4", u"N5", u"N6", u"N7", u"N8"}) {
        auto* note = new SpTdbLABELandSYMBOL(docData.currentModel, name);
        note->addText(textLine(u"room", 1));
        // The odd step serves as a marker. It is written into the array header, where the scan
        // below can recognise it among the other bytes.
        note->texts.growStep = kMarkStep;
    }
    Bytes bytes = writeModel();
    ASSERT_LT(bytes.size(), 16384u);
    // Each text array's header: allocated, count 1, the marked step; its allocation is raised.
    int patched = 0;
    // Arrays can start at any byte, so the scan moves one byte at a time and copies with memcpy
    // instead of reading through an unaligned pointer. A match needs count 1 followed by the
    // marked step; then only the first four bytes, the allocation, are replaced. The count of
    // eight afterwards proves that each note was hit once and nothing else matched.
    for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
        int32_t fields[3];
        std::memcpy(fields, &bytes[at], sizeof fields);
        if (fields[1] != 1 || fields[2] != kMarkStep) continue;
        std::memcpy(&bytes[at], &kClaimed, 4);
        ++patched;
    }
    ASSERT_EQ(patched, 8);
    newModel();
    // The starting level is taken after newModel, so that memory given back by the written notes
    // is not set off against what the read allocates. The subtraction is unsigned and would wrap
    // to a huge value if the heap had shrunk.
    const size_t before = qvxtest::heapBytesInUse();
    ASSERT_TRUE(readModel(bytes));
    const size_t grown = qvxtest::heapBytesInUse() - before;
    EXPECT_LT(grown, size_t(64) << 20);
    int notes = 0;
    // The count starts at 1, so slot 0 is not looked at, and empty slots are passed over. Notes
    // are counted by type and not looked up by name, which makes a lost note show up in the total.
    for (int32_t i = 1; i < docData.currentModel->entities.count; ++i) {
        const SpTdbTOPent* e = docData.currentModel->entities.items[i];
        if (!e || e->type != kTypeNoteSym) continue;
        const auto* note = static_cast<const SpTdbLABELandSYMBOL*>(e);
        ++notes;
        ASSERT_EQ(note->texts.count, 1);
        EXPECT_EQ(note->texts.items[0].text.toUtf8(), "room");
    }
    EXPECT_EQ(notes, 8);
}

TEST_F(AnnotationNativeTest, DamagedFilesFailWithoutHarm)
{
    buildAnnotations();
    const Bytes bytes = writeModel();
    qvxtest::LogToString log;
    for (const Bytes& good : {bytes, seedFile("v115-annotation.qvx")}) {
        // Cuts each good file after 0, 5, 10 and so on bytes, always short of its full size. No
        // such prefix may be accepted, not even the empty one.
        for (size_t n = 0; n < good.size(); n += 5) {
            newModel();
            ASSERT_FALSE(readModel(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
        }
        // The values push a byte to its extremes: all bits set, the largest positive top byte, the
        // sign bit alone, zero, and a small number that can pass as a count or a kind.
        const uint8_t patterns[] = {0xff, 0x7f, 0x80, 0x00, 0x03};
        for (size_t at = 14; at < good.size(); at += 7)
            for (uint8_t pattern : patterns) {
                Bytes broken = good;
                broken[at] = pattern;
                newModel();
                // The result is ignored on purpose: a changed byte inside a coordinate or a letter
                // still makes a readable file. What is tested is that the read comes back at all,
                // whatever it returns.
                readModel(broken);
                setActiveLcs(nullptr);
            }
    }
}

namespace {

// The record of one dimension alone, patched at an offset, read back into a fresh dimension.
bool readPatched(SpTdbDIMENSION& source, size_t at, int32_t expected, int32_t value)
{
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    EXPECT_TRUE(source.writeNative(out));
    Bytes bytes(out.buffer().begin(), out.buffer().end());
    // The old value is compared first, so an offset that no longer points at the intended field is
    // reported, instead of the test passing because some other field was damaged.
    int32_t stored = 0;
    std::memcpy(&stored, &bytes[at], 4);
    EXPECT_EQ(stored, expected) << "offset " << at;
    std::memcpy(&bytes[at], &value, 4);
    SpTdbREADstream in(bytes.data(), bytes.size());
    // A lone record has no file header to tell the stream its model and version, so both are set
    // by hand before the read.
    in.setContext(docData.currentModel, kNativeVersion, nullptr);
    // The fresh dimension takes its class from the source and not from the patched bytes. That is
    // why a patched subtype disagrees with the object that reads it and must be refused.
    std::unique_ptr<SpTdbDIMENSION> copy(makeDimension(source.subtype));
    return copy->readNative(in);
}

} // namespace

TEST_F(AnnotationNativeTest, RecordSafetyRules)
{
    // Entity part 19 bytes, placement 128: the subtype at 147, the text array header at 151.
    SpTdbLINEARdimension linear;
    // Writing the same value back is the control case: the untouched record must read, so the
    // failures below come from the patched value alone.
    EXPECT_TRUE(readPatched(linear, 147, kDimLinear, kDimLinear));
    EXPECT_FALSE(readPatched(linear, 147, kDimLinear, kDimRadius)) << "a subtype other than the entity's";
    // The header at 151 begins with the four-byte allocation, so the count lies at 151 + 4 = 155.
    EXPECT_FALSE(readPatched(linear, 155, 0, 1 << 30)) << "a text count the file cannot hold";
    // No texts or links: pieces from 167, the witness count after the byte and a bare leader.
    EXPECT_FALSE(readPatched(linear, 167 + 1 + 152, 0, 3)) << "a witness count above 2";
    linear.texts.append(SpTtextSTRING());
    // The header takes 13 bytes, three integers and one byte, so the first text begins at 151 + 13
    // = 164. Its length field holds 3 for the two letters of "ab", one more than the letters. The
    // lengths tried below are one negative and two far larger than the record.
    linear.texts.items[0].text = SpTwstr(u"ab");
    EXPECT_TRUE(readPatched(linear, 164, 3, 3));
    for (int32_t length : {-1, 1 << 24, 1 << 20})
        EXPECT_FALSE(readPatched(linear, 164, 3, length)) << length;

    SpTdbORDINATEdimension ordinate;
    ordinate.generation.reset(new SpTpointsGENinfo(kGenTwoPoints));
    EXPECT_FALSE(readPatched(ordinate, 165, kGenTwoPoints, 9)) << "a record kind outside 0 to 8";
    // Counted from the record's kind at 165: 4 bytes of kind, 72 for the three placement vectors,
    // 48 for two points of three doubles, then 2 more bytes, which puts the parts code at 291.
    EXPECT_FALSE(readPatched(ordinate, 165 + 4 + 72 + 48 + 2, 0, 4)) << "an ordinate parts code above 3";
}

// A file for every record kind (made by make_native_fixtures.py from the file layout) reads back
// with the record's fields; an unknown kind and ordinate arrays that do not match fail the read
// with a line naming the record.
TEST_F(AnnotationNativeTest, GenerationRecordsOfEveryKindAndTheirDamage)
{
    // The last column is the final number of a points record, or the second offset of the ordinate
    // record. The radius and angle records are checked against 12.5 in fields of their own.
    const struct {
        const char* file;
        int32_t kind;
        double last;
    } kinds[] = {
        {"v230-dimension-kind0.qvx", kGenPoint, 0},       {"v230-dimension-kind1.qvx", kGenTwoPoints, 0},
        {"v230-dimension-kind2.qvx", kGenParallel, 0},    {"v230-dimension-kind3.qvx", kGenPlaneDistance, 1},
        {"v230-dimension-kind4.qvx", kGenTangent, 0},     {"v230-dimension-kind5.qvx", kGenRadius, 0},
        {"v230-dimension-kind6.qvx", kGenAngle, 0},       {"v230-dimension-kind7.qvx", kGenOrdinate, 2},
        {"v230-dimension-kind8.qvx", kGenChamfer, 0},
    };
    for (const auto& c : kinds) {
        SCOPED_TRACE(c.file);
        newModel();
        ASSERT_TRUE(readModel(seedFile(c.file)));
        auto* span = named<SpTdbLINEARdimension>(u"Span0", kTypeDimension);
        ASSERT_NE(span, nullptr);
        ASSERT_NE(span->generation, nullptr);
        EXPECT_EQ(span->generation->kind, c.kind);
        EXPECT_EQ(span->generation->viewDirection[2], -1);
        if (auto* points = dynamic_cast<SpTpointsGENinfo*>(span->generation.get())) {
            // Points and directions lie one after the other in values, three numbers each, so this
            // index is the last one in use. A two-point record has 3 * 2 - 1 = 5.
            EXPECT_EQ(points->values[3 * (points->pointCount() + points->directionCount()) - 1], c.last);
        }
        if (auto* ord = dynamic_cast<SpTordGENinfo*>(span->generation.get())) {
            EXPECT_EQ(ord->axisLetter, 'Y');
            ASSERT_EQ(ord->offsets.count, 2);
            EXPECT_EQ(ord->offsets.items[1], c.last);
        }
        if (auto* radius = dynamic_cast<SpTradGENinfo*>(span->generation.get())) {
            EXPECT_EQ(radius->curvePoint[0], 12.5);
        }
        if (auto* angle = dynamic_cast<SpTangGENinfo*>(span->generation.get())) {
            EXPECT_EQ(angle->points[4], 12.5);
        }
    }
    for (const char* damaged : {"v230-dimension-kind9.qvx", "v230-dimension-ordinate-points-not-whole.qvx",
                                "v230-dimension-ordinate-offsets-short.qvx", "v230-dimension-ordinate-room-beyond.qvx"}) {
        SCOPED_TRACE(damaged);
        newModel();
        qvxtest::LogToString log;
        EXPECT_FALSE(readModel(seedFile(damaged)));
        EXPECT_NE(log.str().find("generation record of kind"), std::string::npos) << log.str();
    }
}

// The bytes of a record as the file layout gives them, independent of the writer: the kind, the
// three placement vectors and the fields; an ordinate record's arrays with their headers.
TEST_F(AnnotationNativeTest, GenerationRecordBytes)
{
    Bytes expected;
    // Numbers are appended as they lie in memory, the integer as 4 bytes and each double as 8, so
    // the expected bytes follow the byte order of the machine running the test.
    auto i32 = [&](int32_t v) { expected.insert(expected.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
    auto f64 = [&](std::initializer_list<double> vs) {
        for (double v : vs) expected.insert(expected.end(), (uint8_t*)&v, (uint8_t*)&v + 8);
    };
    SpTpointsGENinfo two(kGenTwoPoints);
    two.labelPoint[0] = 5;
    two.values[3] = 3;
    two.values[5] = 4;
    i32(1);
    // The first nine numbers are the label point, with its 5, and two default direction vectors.
    // The six values follow, with 3 and 4 at indexes 3 and 5. With the kind in front the record is
    // 4 + 15 * 8 = 124 bytes long.
    f64({5, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 3, 0, 4});
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    two.save(out);
    EXPECT_EQ(Bytes(out.buffer().begin(), out.buffer().end()), expected);

    expected.clear();
    SpTordGENinfo ord;
    for (double v : {1.0, 2.0, 3.0, 4.0}) ord.points.append(v);
    ord.offsets.append(0.5);
    i32(7);
    f64({0, 0, 0, 0, 0, 1, 0, 1, 0});
    // The axis letter was not set on this record, so the expected 'X' also pins down the default
    // of a new ordinate record.
    expected.push_back('X');
    // Allocation and step are taken from the live arrays because they depend on how the array
    // grew, whereas the counts 4 and 1 are written out. Each header closes with a zero byte before
    // its numbers.
    i32(ord.points.allocated);
    i32(4);
    i32(ord.points.growStep);
    expected.push_back(0);
    f64({1, 2, 3, 4});
    i32(ord.offsets.allocated);
    i32(1);
    i32(ord.offsets.growStep);
    expected.push_back(0);
    f64({0.5});
    SpTdbWRITEstream second(nullptr, docData.currentModel);
    ord.save(second);
    EXPECT_EQ(Bytes(second.buffer().begin(), second.buffer().end()), expected);
}
