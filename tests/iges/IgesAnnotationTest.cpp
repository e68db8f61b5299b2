// IGES annotation read into the model: hand-made drawing files whose notes, leaders, dimensions,
// witness and centre lines, sections and drawings were worked out by hand.
#include "iges/SpTigesANNOTATION.h"
#include "iges/SpTigesENTITIES.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTdbLABELandSYMBOL.h"
#include "modeldb/SpTdbLINEARleader.h"
#include "IgesAnnotationFiles.h"
#include "IgesConversionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qvxtest::IgesDe;
using qvxtest::IgesFile;
using qvxtest::noteString;
using Converted = qvxtest::IgesConverted;

// The status digits form four pairs. The second pair, 01, makes the entity physically dependent,
// so it should appear through its owner and not at the model's top level; the third pair, 01,
// marks annotation. kMain differs only in being independent.
const IgesDe kPart{.status = "00010100"};
const IgesDe kMain{.status = "00000100"};

Converted convert(const IgesFile& f)
{
    return qvxtest::convertIgesText(f.text());
}

// The cast is unchecked, so T has to match the type code passed with it. The vector holds plain
// pointers into the converted model, and c must outlive their use.
template <class T>
std::vector<T*> topsOf(const Converted& c, int32_t type)
{
    std::vector<T*> out;
    for (SpTdbTOPent* e : c.tops(type)) out.push_back(static_cast<T*>(e));
    return out;
}

void expectPoints(const SpTbasicARRAY<double>& points, const std::vector<std::array<double, 3>>& want,
                  const std::string& what)
{
    // The array is flat, with three coordinates per point. A wrong count ends only this helper,
    // before the loop could index past the end; the calling test goes on.
    ASSERT_EQ(points.count, int32_t(3 * want.size())) << what;
    for (size_t i = 0; i < want.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(points.items[3 * i + size_t(c)], want[i][size_t(c)], 1e-9) << what << " point " << i;
}

TEST(IgesAnnotationRead, GeneralNotesByFont)
{
    const struct {
        const char* what;
        // The count before H is in bytes, while the first argument of noteString counts
        // characters. In 3001 two bytes make a character, so 4H carries 2; in 2001 four
        // hexadecimal digits do, so 8H carries 2.
        std::string strings;
        // The pairs " A" and ".i" become A and U+00E9; the codes 2422 and 2331 become U+3042 and
        // U+FF11.
        std::vector<std::u16string> texts;
        // Font numbers of the model, not the codes in the record: 1 becomes 0, 1001 becomes 1,
        // 2001 becomes 5 and 3001 becomes 8.
        std::vector<int32_t> fonts;
    } cases[] = {
        {"two narrow strings in 1001", "2," + noteString(5, 3.0, 1.5, 1001, 0, 0, "5HHELLO") + "," + noteString(2, 4.0, 2.5, 1001, 7, 1, "2HAB"),
         {u"HELLO", u"AB"}, {1, 1}},
        {"byte pairs in 3001", "1," + noteString(2, 1, 1, 3001, 0, 0, "4H A.i"), {u"A\u00E9"}, {8}},
        {"JIS in 2001", "1," + noteString(2, 1, 1, 2001, 0, 0, "8H24222331"), {u"\u3042\uFF11"}, {5}},
        {"font code 1", "1," + noteString(3, 1, 1, 1, 0, 0, "3HA B"), {u"A B"}, {0}},
        {"empty TEXT", "1," + noteString(0, 1, 1, 1, 0, 0, ""), {u""}, {0}},
        {"no strings", "0", {}, {}},
    };
    for (const auto& c : cases) {
        IgesFile f;
        f.entity(212, "212," + c.strings + ";", kMain);
        const Converted got = convert(f);
        const auto labels = topsOf<SpTdbLABELandSYMBOL>(got, kTypeNoteSym);
        // A note without strings still has to give a label, one with no texts, so the count is 1
        // in every case.
        ASSERT_EQ(labels.size(), 1u) << c.what;
        const SpTdbLABELandSYMBOL& label = *labels[0];
        ASSERT_EQ(label.texts.count, int32_t(c.texts.size())) << c.what;
        for (int32_t i = 0; i < label.texts.count; ++i) {
            EXPECT_EQ(std::u16string(label.texts[i].text.view()), c.texts[size_t(i)]) << c.what;
            EXPECT_EQ(label.texts[i].font, c.fonts[size_t(i)]) << c.what;
            EXPECT_EQ(label.texts[i].pointSize, -1.0) << c.what;
        }
    }
    // Widths and heights of the first case: WT then HT in the record.
    IgesFile f;
    // Width 3 and height 1.5 differ on purpose, as do the coordinates 7 and 1, so that swapped
    // fields would show.
    f.entity(212, "212,1," + noteString(5, 3.0, 1.5, 1001, 7, 1, "5HHELLO") + ";", kMain);
    const Converted got = convert(f);
    // The vector is a temporary, but the reference stays valid because the label belongs to the
    // model held by got.
    const SpTtextSTRING& line = topsOf<SpTdbLABELandSYMBOL>(got, kTypeNoteSym).at(0)->texts[0];
    EXPECT_EQ(line.width, 3.0);
    EXPECT_EQ(line.height, 1.5);
    EXPECT_EQ(line.origin[0], 7.0);
    EXPECT_EQ(line.origin[1], 1.0);
}

TEST(IgesAnnotationRead, LeaderPointOrder)
{
    const struct {
        const char* what;
        const char* params;
        bool arrowAtSecond;
        // After the point count the record holds two arrow sizes, the depth, the head and then the
        // segment points. In the first case the head is (0, 0) and the points are x = -5, -2, 5 at
        // depth 2: -5 is dropped and the rest is ordered -2, 0, 5, which puts the head in the
        // middle. The fourth case also drops -5, where the leader overshoots and turns back to -2,
        // but there the head stays first.
        std::vector<std::array<double, 3>> points;
    } cases[] = {
        // A and B on either side of H, C between A and H: the head becomes point 1.
        {"bend through the head", "214,3,1.,0.5,2.,0.,0.,-5.,0.,-2.,0.,5.,0.;", true, {{-2, 0, 2}, {0, 0, 2}, {5, 0, 2}}},
        {"plain", "214,2,1.,0.5,0.,0.,0.,5.,0.,5.,5.;", false, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}},
        {"one segment point", "214,1,1.,0.5,0.,1.,1.,4.,1.;", false, {{1, 1, 0}, {4, 1, 0}}},
        {"back along the line, never beyond", "214,2,1.,0.5,0.,0.,0.,-5.,0.,-2.,0.;", false, {{0, 0, 0}, {-2, 0, 0}}},
        {"no segment points", "214,0,1.,0.5,0.,0.,0.;", false, {}},
    };
    for (const auto& c : cases) {
        IgesFile f;
        IgesDe de = kMain;
        // The form number of a leader selects its arrowhead, and the same 3 is expected as the
        // arrow's kind below.
        de.form = 3;
        f.entity(214, c.params, de);
        const Converted got = convert(f);
        const auto leaders = topsOf<SpTdbLINEARleader>(got, kTypeLnLeader);
        ASSERT_EQ(leaders.size(), 1u) << c.what;
        const SpTdbLEADERdata& r = leaders[0]->leader;
        EXPECT_EQ(r.arrowAtSecond != 0, c.arrowAtSecond) << c.what;
        // At most one end carries the arrow, and a leader with no segment points has neither flag
        // set.
        EXPECT_EQ(r.arrowAtFirst != 0, !c.arrowAtSecond && !c.points.empty()) << c.what;
        if (!c.points.empty()) {
            // The arrow data is stored by position: index 0 belongs to the first point and index 1
            // to the second.
            EXPECT_EQ(r.arrows[c.arrowAtSecond ? 1 : 0].kind, 3) << c.what;
        }
        expectPoints(r.points, c.points, c.what);
    }
}

TEST(IgesAnnotationRead, Dimensions)
{
    IgesFile f;
    const std::string text = "1," + noteString(2, 4, 2, 1, 3, 4, "2H45") + ";";
    // All the dimensions below refer to this one note, so reading it for one of them must not use
    // it up for the next.
    const int note = f.entity(212, "212," + text, kPart);
    // The witness lines run along the x and y axes and pass through (0, 0), the vertex of the
    // angular dimension.
    const int w1 = f.entity(106, "106,1,3,0.,1.,0.,0.,0.,10.,0.;", IgesDe{.status = "00010100", .form = 40});
    const int w2 = f.entity(106, "106,1,3,0.,0.,1.,0.,0.,0.,10.;", IgesDe{.status = "00010100", .form = 40});
    const int l1 = f.entity(214, "214,1,1.,0.5,0.,10.,0.,0.,10.;", IgesDe{.status = "00010100", .form = 1});
    const int l2 = f.entity(214, "214,1,1.,0.5,0.,0.,10.,10.,0.;", IgesDe{.status = "00010100", .form = 1});
    const auto p = [](int de) { return std::to_string(de); };
    // After the note and the two witness lines come the vertex (0, 0), the radius 10 and the two
    // leaders.
    f.entity(202, "202," + p(note) + "," + p(w1) + "," + p(w2) + ",0.,0.,10.," + p(l1) + "," + p(l2) + ";", kMain);
    // The second leader missing: not converted.
    f.entity(202, "202," + p(note) + ",0,0,0.,0.,10.," + p(l1) + ",0;", kMain);
    // L1 zero (reported) and L2 valid: one leader record.
    f.entity(216, "216," + p(note) + ",0," + p(l2) + "," + p(w1) + ",0;", kMain);
    // This form 2 record gives no dimension; the one ordinate expected below is the next record,
    // which has both a witness line and a leader.
    f.entity(218, "218," + p(note) + "," + p(w1) + ";", IgesDe{.status = "00000100", .form = 2});
    f.entity(218, "218," + p(note) + "," + p(w1) + "," + p(l1) + ";", IgesDe{.status = "00000100", .form = 1});
    f.entity(222, "222," + p(note) + "," + p(l1) + ",1.,2.," + p(l2) + ";", IgesDe{.status = "00000100", .form = 1});
    const Converted got = convert(f);
    const auto dims = topsOf<SpTdbDIMENSION>(got, kTypeDimension);
    // Six records are written and two are dropped, the angular one without its second leader and
    // the form 2 ordinate. The rest keep the order of the file, which the indices below depend on.
    ASSERT_EQ(dims.size(), 4u) << got.log;

    // Each subtype is asserted before the cast, because the static_cast that follows does not
    // check it.
    ASSERT_EQ(dims[0]->subtype, kDimAngular);
    const auto& angular = static_cast<SpTdbANGULARdimension&>(*dims[0]);
    EXPECT_EQ(angular.radius, 10.0);
    EXPECT_EQ(angular.texts.count, 1);
    EXPECT_EQ(std::u16string(angular.texts[0].text.view()), u"45");
    EXPECT_EQ(angular.hasSecondArc, 1);
    ASSERT_EQ(angular.witnessCount, 2);
    expectPoints(angular.witnesses[0].points, {{1, 0, 0}, {0, 0, 0}, {10, 0, 0}}, "W1 first");
    expectPoints(angular.witnesses[1].points, {{0, 1, 0}, {0, 0, 0}, {0, 10, 0}}, "W2 second");
    // Head (10, 0), one segment point at 90 degrees: arrowhead at point 0, the short way round.
    EXPECT_EQ(angular.arcs[0].arrowAtStart, 1);
    // From (10, 0) to (0, 10) the short way is 90 degrees counterclockwise; clockwise it would be
    // 270.
    EXPECT_EQ(angular.arcs[0].counterClockwise, 1);
    expectPoints(angular.arcs[0].points, {{10, 0, 0}, {0, 10, 0}}, "first arc");
    expectPoints(angular.arcs[1].points, {{0, 10, 0}, {10, 0, 0}}, "second arc");

    ASSERT_EQ(dims[1]->subtype, kDimLinear);
    const auto& linear = static_cast<SpTdbLINEARdimension&>(*dims[1]);
    EXPECT_EQ(linear.hasSecondLeader, 0);
    // The first leader pointer is zero, so the second leader moves into slot 0 and slot 1 stays
    // empty. These points are those of l2, which runs from (0, 10) to (10, 0).
    expectPoints(linear.leaders[0].points, {{0, 10, 0}, {10, 0, 0}}, "linear's only leader");
    EXPECT_EQ(linear.leaders[1].pointCount(), 0);
    EXPECT_EQ(linear.witnessCount, 1);

    ASSERT_EQ(dims[2]->subtype, kDimOrdinate);
    const auto& ordinate = static_cast<SpTdbORDINATEdimension&>(*dims[2]);
    // The code 3 goes with a record that supplies both the witness line and the leader, whose
    // points are checked next.
    EXPECT_EQ(ordinate.partsCode, 3);
    EXPECT_EQ(ordinate.witness.pointCount(), 3);
    EXPECT_EQ(ordinate.leader.pointCount(), 2);

    ASSERT_EQ(dims[3]->subtype, kDimRadius);
    const auto& radius = static_cast<SpTdbRADIUSdimension&>(*dims[3]);
    EXPECT_EQ(radius.hasSecondLeader, 1);
    // The centre is read from between the two leader pointers, so the second leader is found only
    // if both coordinates are consumed.
    EXPECT_EQ(radius.centre[0], 1.0);
    EXPECT_EQ(radius.centre[1], 2.0);
    EXPECT_EQ(radius.leaders[1].pointCount(), 2);
    EXPECT_NE(got.log.find("Invalid pointer"), std::string::npos);
}

TEST(IgesAnnotationRead, FlagNoteOutline)
{
    IgesFile f;
    const int note = f.entity(212, "212,1," + noteString(4, 10, 2, 1, 0, 0, "4HFLAG") + ";", kPart);
    f.entity(208, "208,0.,0.,0.,0.," + std::to_string(note) + ",0;", kMain);
    const Converted got = convert(f);
    const auto labels = topsOf<SpTdbLABELandSYMBOL>(got, kTypeNoteSym);
    ASSERT_EQ(labels.size(), 1u);
    const SpTdbLABELandSYMBOL& label = *labels[0];
    ASSERT_EQ(label.texts.count, 1);
    // The text is 10 wide and 2 high, and the outline is 4 high. A margin of 0.4 on each side
    // gives the straight edge of 10 + 0.8 = 10.8, and (4 - 2) / 2 = 1 centres the text vertically.
    EXPECT_NEAR(label.texts[0].origin[0], 0.4, 1e-12);
    EXPECT_NEAR(label.texts[0].origin[1], 1.0, 1e-12);
    ASSERT_EQ(label.curves.count, 1);
    const SpTgeomBSPLcrv& outline = *label.curves[0];
    // The point of the flag rises half the height, 2, at 35 degrees to the axis, so it reaches 2 /
    // tan(35°), about 2.856, past the straight edge, to x = 13.656.
    const double tip = 10.8 + 2.0 / std::tan(35.0 * 3.14159265358979323846 / 180.0);
    const double want[6][2] = {{0, 0}, {10.8, 0}, {tip, 2}, {10.8, 4}, {0, 4}, {0, 0}};
    // knotVector.n is the index of the last control point, hence the + 1. Five corners need six
    // points because the closed outline repeats its first.
    ASSERT_EQ(outline.knotVector.n + 1, 6);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(outline.controlPoint(k)[0], want[k][0], 1e-9) << k;
        EXPECT_NEAR(outline.controlPoint(k)[1], want[k][1], 1e-9) << k;
    }
}

TEST(IgesAnnotationRead, CopiousAnnotationAndSectionedArea)
{
    IgesFile f;
    // The 2 after the entity number means each point brings its own z, here 5. The next two
    // records use 1, where a single depth precedes the (x, y) pairs: 7 for the centre line and 1
    // for the section.
    const int witness = f.entity(106, "106,2,2,0.,0.,5.,3.,0.,5.;", IgesDe{.status = "00000100", .form = 40});
    f.entity(106, "106,1,2,7.,0.,0.,4.,0.;", IgesDe{.status = "00000100", .form = 20});
    f.entity(106, "106,1,4,1.,0.,0.,1.,1.,2.,2.,3.,3.;", IgesDe{.status = "00000100", .form = 31});
    const int line1 = f.entity(110, "110,0.,0.,0.,1.,0.,0.;", kPart);
    const int line2 = f.entity(110, "110,1.,0.,0.,1.,1.,0.;", kPart);
    // This composite is not marked dependent, yet the model must hold just one composite, so the
    // area's boundary may not be added a second time on its own.
    const int composite = f.entity(102, "102,2," + std::to_string(line1) + "," + std::to_string(line2) + ";");
    const int area = f.entity(230, "230," + std::to_string(composite) + ",1,0.,0.,0.,1.,0.785,0;",
                              IgesDe{.status = "00000100", .color = 2});
    const Converted got = convert(f);
    const auto lines = topsOf<SpTdbWITNESSctrline>(got, kTypeWitCtrLn);
    // Only the witness line and the centre line land here; form 31 of the same entity type becomes
    // a section.
    ASSERT_EQ(lines.size(), 2u) << got.log;
    EXPECT_EQ(lines[0]->form, 40);
    expectPoints(lines[0]->lines.points, {{0, 0, 5}, {3, 0, 5}}, "witness");
    EXPECT_EQ(lines[1]->form, 20);
    EXPECT_EQ(lines[1]->lines.useFirstPoint, 1);
    expectPoints(lines[1]->lines.points, {{0, 0, 7}, {4, 0, 7}}, "centre line");
    const auto sections = topsOf<SpTdbEXPLICITsection>(got, kTypeSection);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0]->form, 31);
    expectPoints(sections[0]->points, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}}, "section");
    // The area's composite exterior becomes one model composite with the area's colour and number.
    const auto composites = got.tops(kTypeCompCrv);
    ASSERT_EQ(composites.size(), 1u);
    EXPECT_EQ(composites[0]->getColor(), colorTable.predefinedColor(2));
    // The attribute holds the directory number of the sectioned area, not that of the composite
    // curve it was built from.
    EXPECT_EQ(findAttribute(composites[0]->attributes, "IgesEnt").i, area);
    // Both lines are used up by the composite and may not remain as loose curves.
    EXPECT_EQ(got.tops(kTypeCurve).size(), 0u);
    (void)witness;
}

TEST(IgesAnnotationRead, DrawingWithViewAndMembers)
{
    IgesFile f;
    const int view = f.entity(410, "410,1,1.,0,0,0,0,0,0;");
    // The note and the leader are independent entities, so it is their membership in the drawing,
    // not their status, that takes them off the top level.
    const int note = f.entity(212, "212,1," + noteString(1, 1, 1, 1, 0, 0, "1HX") + ";", kMain);
    const int leader = f.entity(214, "214,1,1.,0.5,0.,0.,0.,3.,0.;", IgesDe{.status = "00000100", .form = 1});
    const auto p = [](int de) { return std::to_string(de); };
    // The first view pointer is zero: its values are still read.
    f.entity(404, "404,2,0,9.,9.,9.," + p(view) + ",5.,6.,0.5,2," + p(note) + "," + p(leader) + ";",
             IgesDe{.form = 1});
    const Converted got = convert(f);
    ASSERT_EQ(got.model->countDrawings(), 1) << got.log;
    auto* drawing = static_cast<SpTdbDRAWING*>(got.model->getDrawings().head->value);
    // The zero view leaves no gap: the second view of the record is view 0 of the drawing. Its
    // values 5, 6 and 0.5 differ from the 9s of the first, so a misaligned read would show.
    ASSERT_EQ(drawing->viewCount(), 1);
    SpTview* v = nullptr;
    const double* origin = nullptr;
    double angle = 0.0;
    drawing->getView(0, v, origin, angle);
    EXPECT_NE(v, nullptr);
    EXPECT_EQ(origin[0], 5.0);
    EXPECT_EQ(origin[1], 6.0);
    EXPECT_EQ(angle, 0.5);
    ASSERT_EQ(drawing->members.count, 2);
    EXPECT_EQ(drawing->members[0]->type, kTypeNoteSym);
    EXPECT_EQ(drawing->members[1]->type, kTypeLnLeader);
    // Members leave the model's top level.
    EXPECT_TRUE(got.tops(kTypeNoteSym).empty());
    EXPECT_TRUE(got.tops(kTypeLnLeader).empty());
    // Moving a member into the drawing must not change the tally; each entity is counted as
    // converted exactly once.
    EXPECT_EQ(got.row(212).converted, 1);
    EXPECT_EQ(got.row(214).converted, 1);
    EXPECT_EQ(got.row(404).converted, 1);
}

// The drawing file with every annotation entity: what each becomes.
TEST(IgesAnnotationRead, DrawingFileOfEveryEntity)
{
    const Converted got = convert(qvxtest::annotationDrawingFile());
    std::vector<int32_t> subtypes;
    for (auto* d : topsOf<SpTdbDIMENSION>(got, kTypeDimension)) subtypes.push_back(d->subtype);
    // The order is that of the records in the file: 202, 216, 222, 206, 218, 220. The point
    // dimension is therefore at index 5, where it is fetched at the end of this test.
    EXPECT_EQ(subtypes, (std::vector<int32_t>{kDimAngular, kDimLinear, kDimRadius, kDimDiameter, kDimOrdinate, kDimPoint}))
        << got.log;
    const auto labels = topsOf<SpTdbLABELandSYMBOL>(got, kTypeNoteSym);
    // These are the general label, the bare JIS note and the symbol. The drawing's own note and
    // flag note are its members and do not count here.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->texts.count, 2);
    EXPECT_EQ(labels[0]->leaders.count, 1);
    EXPECT_EQ(std::u16string(labels[1]->texts[0].text.view()), u"\u3042\uFF11");
    EXPECT_EQ(labels[2]->curves.count, 1);
    EXPECT_EQ(got.tops(kTypeLnLeader).size(), 1u);
    EXPECT_EQ(got.tops(kTypeWitCtrLn).size(), 2u);
    EXPECT_EQ(got.tops(kTypeSection).size(), 1u);
    EXPECT_EQ(got.tops(kTypeCompCrv).size(), 1u);
    EXPECT_EQ(got.tops(kTypeCurve).size(), 0u) << "referenced curves stay inside their annotation";
    ASSERT_EQ(got.model->countDrawings(), 1);
    const auto* drawing = static_cast<SpTdbDRAWING*>(got.model->getDrawings().head->value);
    EXPECT_EQ(drawing->viewCount(), 1);
    ASSERT_EQ(drawing->members.count, 2);
    // The members follow the order of the drawing record, with the plain note at 0 and the flag
    // note at 1; the flag's one curve is its outline.
    const auto* flag = static_cast<SpTdbLABELandSYMBOL*>(drawing->members[1]);
    EXPECT_EQ(flag->curves.count, 1);
    const auto* point = static_cast<SpTdbPOINTdimension*>(topsOf<SpTdbDIMENSION>(got, kTypeDimension)[5]);
    // The arc that the point dimension refers to becomes this curve.
    EXPECT_EQ(point->curves.count, 1);
}

// Each of the four note entities gives a note of its own kind: general note 0, general label 1,
// flag note 2, general symbol 3.
TEST(IgesAnnotationRead, NotesKeepTheKindOfTheirEntity)
{
    const struct {
        int type;
        // The 1 used as the note pointer is the directory number of the first entity in the file,
        // so the dependent note has to be written first. The zeros in the leader and geometry
        // lists are null pointers and must not stop the conversion.
        std::string record;
        int32_t kind;
    } cases[] = {
        {212, "212,1," + noteString(1, 1, 1, 1, 0, 0, "1HX") + ";", 0},
        {210, "210,1,2,0,0;", 1},
        {208, "208,0.,0.,0.,0.,1,1,0;", 2},
        {228, "228,1,1,0,0;", 3},
    };
    for (const auto& c : cases) {
        IgesFile f;
        f.entity(212, "212,1," + noteString(1, 1, 1, 1, 0, 0, "1HN") + ";", kPart);
        f.entity(c.type, c.record, kMain);
        const Converted got = convert(f);
        const auto labels = topsOf<SpTdbLABELandSYMBOL>(got, kTypeNoteSym);
        // In the 212 case the dependent note is referenced by nothing and still may not appear as
        // a second label.
        ASSERT_EQ(labels.size(), 1u) << c.type << got.log;
        EXPECT_EQ(labels[0]->kind, c.kind) << c.type;
        // A copy keeps it.
        SpTdbMODEL other;
        // Declared after the model it was cloned into, so the copy is released before that model
        // is destroyed.
        SpTrefHOLDER<SpTdbTOPent> copy(labels[0]->cloneInto(&other));
        EXPECT_EQ(static_cast<SpTdbLABELandSYMBOL*>(copy.get())->kind, c.kind) << c.type;
    }
}

// Counts beyond what the record holds skip the entity before anything is allocated for them;
// the same records with their true counts convert.
TEST(IgesAnnotationRead, CountsBoundedByTheRecord)
{
    const struct {
        int type;
        // Some counts also overflow 32-bit arithmetic: 2,000,000,000 leader points with two
        // coordinates each make 4,000,000,000 values, above the limit of 2,147,483,647. A bound
        // check has to hold without such a product wrapping round.
        std::string bad, good;
        int32_t modelType;
    } cases[] = {
        {212, "212,100000000," + noteString(1, 1, 1, 1, 0, 0, "1HX") + ";",
         "212,1," + noteString(1, 1, 1, 1, 0, 0, "1HX") + ";", kTypeNoteSym},
        {214, "214,2000000000,1.,1.,0.,0.,0.,1.,1.;", "214,1,1.,1.,0.,0.,0.,1.,1.;", kTypeLnLeader},
        {210, "210,1,99999999,0,0;", "210,1,2,0,0;", kTypeNoteSym},
        {208, "208,0.,0.,0.,0.,1,2147483647,0;", "208,0.,0.,0.,0.,1,1,0;", kTypeNoteSym},
        {228, "228,1,2147483647,0;", "228,1,1,0,0;", kTypeNoteSym},
        {404, "404,700000000,0,1.,1.;", "404,1,0,1.,1.,0;", kTypeDrawing},
    };
    for (const auto& c : cases) {
        // Each record is converted in a file of its own, so the rejected one cannot affect the
        // result of the accepted one.
        for (bool good : {false, true}) {
            IgesFile f;
            f.entity(212, "212,1," + noteString(1, 1, 1, 1, 0, 0, "1HN") + ";", kPart);
            f.entity(c.type, good ? c.good : c.bad, kMain);
            const Converted got = convert(f);
            // Drawings are counted through the model because they are kept apart from its
            // top-level entities. The dependent note must stay out of the count, or the bad
            // records would give 1 instead of 0.
            const size_t made = c.modelType == kTypeDrawing ? size_t(got.model->countDrawings()) : got.tops(c.modelType).size();
            EXPECT_EQ(made, good ? 1u : 0u) << c.type << (good ? " good" : " bad") << got.log;
        }
    }
}

} // namespace
