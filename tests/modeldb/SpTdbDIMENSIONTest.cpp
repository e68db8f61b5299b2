// Dimensions: the value text refreshed from "lndim" and "ptdim" (expected texts from Python's
// % formatting, which follows C's printf), scaling with and without a generation record, boxes
// by witness count, and the ordinate dimension's named parts.
#include "geometry/SpTboxREC.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbMODEL.h"
#include "AnnotationTestHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using qvxtest::AnnotationDisplay;

namespace {

// Changes the global digit count for one scope. The old value is saved in the initialiser, before
// the body overwrites it, and the destructor puts it back even when a fatal check leaves the test
// early.
struct DigitsScope {
    explicit DigitsScope(int32_t digits) : saved(nativeDimensionDigits()) { setNativeDimensionDigits(digits); }
    ~DigitsScope() { setNativeDimensionDigits(saved); }
    int32_t saved;
};

SpTtextSTRING lineOf(const char16_t* text, double x, double height, double width)
{
    SpTtextSTRING line;
    line.text = SpTwstr(text);
    line.origin[0] = x;
    line.pointSize = -1;
    line.height = height;
    line.width = width;
    return line;
}

// Needs at least one text line, since the first is read without looking at the count.
std::string firstText(const SpTdbDIMENSION& d)
{
    return d.texts.items[0].text.toUtf8();
}

// Reads the stored length and not the displayed text, so tests can check the two separately.
double lengthOf(const SpTdbDIMENSION& d)
{
    return findAttribute(d.attributes, "lndim").d;
}

// A record that rebuilds the dimension by moving its first text line, counting its calls.
class CountingRecord : public SpTdimGENinfo {
public:
    CountingRecord() : SpTdimGENinfo(kGenTwoPoints) {}
    // The counter is raised first, so the result is true from the first call on and the caller
    // takes the rebuild as done. The entity itself is left untouched, which lets a test see which
    // pieces the scaling code changed on its own.
    bool regenerate(SpTdbTOPent&) override { return ++rebuilt > 0; }
    int rebuilt = 0;

protected:
    bool readFields(SpTdbREADstream&) override { return true; }
    void writeFields(SpTdbWRITEstream&) const override {}
};

// The returned box is owned here whatever the call writes to the flag. Use it only for entities
// that hand over a new box, as the dimensions do, and not for one that keeps its box, such as the
// point entity.
std::unique_ptr<SpTboxREC> boxOf(SpTdbTOPent& entity)
{
    bool frees = false;
    return std::unique_ptr<SpTboxREC>(entity.getBoundingBox(frees, false, nullptr));
}

} // namespace

TEST(SpTdbDIMENSION, ValueTextRefresh)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char16_t* before;
        double length;
        int32_t digits;
        // A positive factor multiplies the stored length before the text is written. The cases
        // with -1 keep the length and only rewrite the text, so 2.25 stays 2.25 and shows as 2.2
        // with one digit: it is an exact tie, and printf rounds that to the even digit.
        double factor;
        // The number comes from the attribute, never from the old text: "Radius" with length 1 and
        // factor 5 becomes "R 5". Leading "R " and "Rc " survive, while "x" is dropped. The -1e300
        // case has 301 digits before the point, so the text may not be cut to a short fixed size.
        std::string after;
        double lengthAfter;
    } cases[] = {
        {u"R 12.50", 12.5, 3, 2, "R 25.000", 25},
        {u"Rc 3", 3, 2, 2, "Rc 6.00", 6},
        {u"12.5", 12.5, 3, 2, "25.000", 25},
        {u"2.25", 2.25, 1, -1, "2.2", 2.25},
        {u"0", 0, 2, 2, "0.00", 0},
        {u"Radius", 1, 0, 5, "R 5", 5},
        {u"x", -1e300, 2, -1, "-1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00", -1e300},
        {u"x", nan, 2, 2, "nan", nan},
    };
    for (const auto& c : cases) {
        // Made anew in each round, so one case's digit count is undone before the next begins.
        DigitsScope digits(c.digits);
        SpTdbLINEARdimension d;
        d.texts.append(lineOf(c.before, 0, 1, 1));
        addAttribute(d.attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(c.length));
        d.updateText(c.factor);
        EXPECT_EQ(firstText(d), c.after);
        // NaN never equals itself, so that case needs its own check.
        if (std::isnan(c.lengthAfter))
            EXPECT_TRUE(std::isnan(lengthOf(d)));
        else
            EXPECT_EQ(lengthOf(d), c.lengthAfter);
    }

    // A point-location value, and a dimension without either attribute.
    DigitsScope digits(2);
    SpTdbPOINTdimension point;
    point.texts.append(lineOf(u"(1,2,3)", 0, 1, 1));
    const double xyz[3] = {1, 2, 3};
    addAttribute(point.attributes, "ptdim", kAttriDoubleArray, SpTattriVALUE::ofArray(xyz, 3));
    // Every coordinate is doubled, both in the text and in the stored array.
    point.updateText(2);
    EXPECT_EQ(firstText(point), "(2.00,4.00,6.00)");
    EXPECT_EQ(findAttribute(point.attributes, "ptdim").doubles()[2], 6);
    SpTdbPOINTdimension bare;
    bare.texts.append(lineOf(u"kept", 0, 1, 1));
    // With no stored value there is nothing to format, so the old text has to stay.
    bare.updateText(2);
    EXPECT_EQ(firstText(bare), "kept");
}

TEST(SpTdbDIMENSION, ScalingWithAndWithoutAGenerationRecord)
{
    DigitsScope digits(2);
    SpTdbLINEARdimension plain;
    plain.texts.append(lineOf(u"10.00", 1, 1, 2));
    plain.leaders[0].appendPoint(0, 0, 0);
    plain.leaders[0].appendPoint(10, 0, 0);
    plain.witnessCount = 1;
    plain.witnesses[0].appendPoint(0, -1, 0);
    addAttribute(plain.attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(10));
    plain.scaleUniformOnce(2);
    // The repeated call must do nothing. The length of 10 becomes 20 and not 40, and the text,
    // leader and witness line are likewise doubled only once.
    plain.scaleUniformOnce(2);
    EXPECT_EQ(firstText(plain), "20.00");
    EXPECT_EQ(plain.texts.items[0].origin[0], 2);
    EXPECT_EQ(plain.texts.items[0].height, 2);
    EXPECT_EQ(plain.leaders[0].point(1)[0], 20);
    // Points are stored as a flat run of x, y, z, so item 1 is the y of the first point: -1
    // doubled.
    EXPECT_EQ(plain.witnesses[0].points.items[1], -2);

    SpTdbLINEARdimension rebuilt;
    rebuilt.texts.append(lineOf(u"10.00", 1, 1, 2));
    rebuilt.leaders[0].appendPoint(10, 0, 0);
    auto* record = new CountingRecord;
    record->labelPoint[0] = 3;
    // The dimension owns the record from here on. The raw pointer is kept only to look at the
    // record while the dimension is alive.
    rebuilt.generation.reset(record);
    addAttribute(rebuilt.attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(10));
    // With a record that can rebuild, scaling doubles the record's label point and the stored
    // length, then calls the record once. Leaders and texts are left to the record, and as this
    // one moves nothing they keep their old values.
    rebuilt.scaleAnnotation(2);
    EXPECT_EQ(record->rebuilt, 1);
    EXPECT_EQ(record->labelPoint[0], 6);
    EXPECT_EQ(lengthOf(rebuilt), 20);
    EXPECT_EQ(rebuilt.leaders[0].point(0)[0], 10) << "the record rebuilt the pieces";
    EXPECT_EQ(firstText(rebuilt), "10.00") << "the record, not the refresh, owns the text";

    // A diameter dimension scales its texts, leaders and centre, and refreshes nothing.
    SpTdbDIAMETERdimension diameter;
    diameter.texts.append(lineOf(u"D 4", 1, 1, 1));
    addAttribute(diameter.attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(4));
    diameter.centre[1] = 3;
    diameter.scaleAnnotation(2);
    EXPECT_EQ(firstText(diameter), "D 4");
    EXPECT_EQ(lengthOf(diameter), 4);
    EXPECT_EQ(diameter.centre[1], 6);
}

TEST(SpTdbDIMENSION, BoxesByWitnessCount)
{
    // Text at the origin with m = 1: corners (-1, -1) and (1, 1).
    SpTdbLINEARdimension linear;
    linear.texts.append(lineOf(u"5", 0, 1, 0.5));
    linear.leaders[0].appendPoint(-10, 5, 0);
    linear.leaders[0].appendPoint(10, 5, 0);
    linear.witnessCount = 1;
    linear.witnesses[0].appendPoint(0, 0, 0);
    linear.witnesses[0].appendPoint(0, -3, 0);
    auto box = boxOf(linear);
    EXPECT_EQ(box->minCorner[0], -10);
    EXPECT_EQ(box->maxCorner[1], 5);
    EXPECT_EQ(box->minCorner[1], -3);
    // A second witness line takes the leaders out of the box. The left side moves from -10 to -1,
    // the text's edge, and the top from 5 to 1, while the new witness line sets 2 on the right and
    // -4 at the bottom.
    linear.witnessCount = 2;
    linear.witnesses[1].appendPoint(0, 0, 0);
    linear.witnesses[1].appendPoint(2, -4, 0);
    box = boxOf(linear);
    EXPECT_EQ(box->minCorner[0], -1) << "two witness lines: texts and witnesses only";
    EXPECT_EQ(box->maxCorner[0], 2);
    EXPECT_EQ(box->maxCorner[1], 1);
    EXPECT_EQ(box->minCorner[1], -4);

    SpTdbANGULARdimension angular;
    angular.texts.append(lineOf(u"30", 0, 1, 1));
    angular.arcs[0].appendPoint(20, 0, 0);
    angular.arcs[0].appendPoint(0, 20, 0);
    angular.radius = 20;
    box = boxOf(angular);
    EXPECT_EQ(box->maxCorner[0], 20);
    // The same switch for the arcs: with two witness lines they no longer count. The witness lines
    // have no points here, so the text alone is left and the right side falls from 20 to 1.
    angular.witnessCount = 2;
    box = boxOf(angular);
    EXPECT_EQ(box->maxCorner[0], 1);
}

TEST(SpTdbORDINATEdimension, PartsCodeDecidesWhatIsDrawnAndBounded)
{
    // Has to exist before anything is drawn, because it records the names and arrays that the
    // drawing below produces.
    AnnotationDisplay display;
    SpTdbORDINATEdimension ordinate;
    ordinate.texts.append(lineOf(u"7", 0, 1, 1));
    ordinate.witness.useFirstPoint = 1;
    ordinate.witness.appendPoint(0, 0, 0);
    ordinate.witness.appendPoint(0, 9, 0);
    ordinate.leader.appendPoint(0, 0, 0);
    ordinate.leader.appendPoint(-8, 0, 0);
    SpTdbWITNESSdata further;
    further.useFirstPoint = 1;
    further.appendPoint(50, 50, 0);
    further.appendPoint(60, 50, 0);
    ordinate.furtherWitnesses.append(further);

    auto box = boxOf(ordinate);
    EXPECT_EQ(box->maxCorner[1], 1) << "code 0: texts only, further witnesses never bounded";
    EXPECT_EQ(box->minCorner[0], -1);
    ordinate.drawAnnotation();
    EXPECT_EQ(display.names, (std::vector<int>{-1, -1, 1, 1, 2, -100, -100}));
    // Fatal, since the next line reads the second array.
    ASSERT_EQ(display.arrays.size(), 2u) << "the text's strokes and the further witness";
    EXPECT_EQ(display.arrays[1].primitive, kGlLines);

    ordinate.addPart(2);
    // Adding the same part twice must not add up: the code stays 2 instead of becoming 4. Parts
    // combine as bits, so adding part 1 later gives 3. Part 2 brings the leader into the box (x =
    // -8) and part 1 the witness line (y = 9).
    ordinate.addPart(2);
    EXPECT_EQ(ordinate.partsCode, 2);
    EXPECT_EQ(boxOf(ordinate)->minCorner[0], -8);
    EXPECT_EQ(boxOf(ordinate)->maxCorner[1], 1);
    ordinate.addPart(1);
    EXPECT_EQ(ordinate.partsCode, 3);
    EXPECT_EQ(boxOf(ordinate)->maxCorner[1], 9);
    ordinate.scaleAnnotation(2);
    EXPECT_EQ(ordinate.leader.point(1)[0], -16);
    EXPECT_EQ(ordinate.furtherWitnesses.items[0].points.items[0], 50) << "further witnesses keep their size";
}

TEST(SpTdimGENinfo, ScalingDoublesLengthsAndKeepsDirections)
{
    SpTradGENinfo radius;
    radius.labelPoint[0] = 1;
    radius.centre[1] = 2;
    radius.curvePoint[2] = 3;
    // The axis is a direction, so it must come through the scaling as 0.6 while the three points
    // double.
    radius.axis[0] = 0.6;
    radius.circleFlag = 0;
    radius.scale(2);
    EXPECT_EQ(radius.labelPoint[0], 2);
    EXPECT_EQ(radius.centre[1], 4);
    EXPECT_EQ(radius.curvePoint[2], 6);
    EXPECT_EQ(radius.axis[0], 0.6);
    EXPECT_EQ(radius.viewDirection[2], 1);
    EXPECT_EQ(radius.circleFlag, 0);

    SpTordGENinfo ordinate;
    // Three coordinates followed by the ordinate value. That value is a length as well, so the
    // last 2 becomes 4.
    for (double v : {1.0, 2.0, 3.0, 2.0}) ordinate.points.append(v);
    ordinate.offsets.append(0.25);
    ordinate.scale(2);
    EXPECT_EQ(ordinate.points.items[3], 4) << "the ordinate value too";
    EXPECT_EQ(ordinate.offsets.items[0], 0.5);
    EXPECT_EQ(ordinate.axisLetter, 'X');

    SpTpointsGENinfo plane(kGenPlaneDistance);
    EXPECT_EQ(plane.pointCount(), 2);
    EXPECT_EQ(plane.directionCount(), 2);
    // Two points fill values 0 to 5 and the directions start at 6. With everything set to 1, the
    // edge shows up between value 5, which becomes 3, and value 6, which stays 1.
    for (double& v : plane.values) v = 1;
    plane.scale(3);
    EXPECT_EQ(plane.values[5], 3);
    EXPECT_EQ(plane.values[6], 1) << "directions stay";
    // A kind with no record type gives null, so callers must check the result before using it.
    EXPECT_EQ(makeDimGenInfo(9), nullptr);
}

TEST(SpTdbDIMENSION, ARecordThatCannotRebuildRefreshesAsWithoutOne)
{
    DigitsScope digits(1);
    SpTdbRADIUSdimension radius;
    radius.texts.append(lineOf(u"R 2.0", 1, 1, 1));
    radius.leaders[0].appendPoint(2, 0, 0);
    radius.centre[0] = 1;
    // This record is left without the data for a rebuild, so scaling falls back to the plain path:
    // leader, centre and text are handled directly. The length must not be scaled a second time on
    // the way, so 2 becomes 4 and not 8.
    auto* record = new SpTradGENinfo;
    radius.generation.reset(record);
    addAttribute(radius.attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(2));
    radius.scaleAnnotation(2);
    EXPECT_EQ(lengthOf(radius), 4) << "scaled once";
    EXPECT_EQ(firstText(radius), "R 4.0");
    EXPECT_EQ(radius.leaders[0].point(0)[0], 4);
    EXPECT_EQ(radius.centre[0], 2);
}

TEST(SpTdbDIMENSION, UnitsChangeAndDigitChangeOfAModel)
{
    DigitsScope digits(2);
    SpTdbMODEL model;
    model.units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
    // Built with the model, so the model's unit change and text refresh below reach this dimension
    // without a direct call on it.
    auto* d = new SpTdbLINEARdimension(&model, nullptr, nullptr);
    d->texts.append(lineOf(u"25.00", 10, 1, 1));
    d->leaders[0].appendPoint(25, 0, 0);
    addAttribute(d->attributes, "lndim", kAttriDouble, SpTattriVALUE::ofDouble(25));
    // Millimetres to centimetres gives a factor of 0.1, which is also the return value. The length
    // 25 becomes 2.5, the leader follows, and the text origin goes from 10 to 1.
    EXPECT_NEAR(model.convertUnits(SpTlengthUNITS(SpTlengthUNITS::Centi, SpTlengthUNITS::Meters)), 0.1, 1e-12);
    EXPECT_EQ(firstText(*d), "2.50");
    EXPECT_NEAR(d->leaders[0].point(0)[0], 2.5, 1e-12);
    EXPECT_NEAR(d->texts.items[0].origin[0], 1, 1e-12);
    EXPECT_FALSE(findAttribute(d->attributes, "xformed").present()) << "marks cleared after the change";
    // Set directly, without a scope of its own. The scope at the top of the test still restores
    // the digit count that was in force before it.
    setNativeDimensionDigits(4);
    model.regenerateDimensionTexts();
    EXPECT_EQ(firstText(*d), "2.5000");
    // Refreshing the texts for a new digit count only formats again; the stored length must stay
    // at 2.5.
    EXPECT_NEAR(lengthOf(*d), 2.5, 1e-12);
}
