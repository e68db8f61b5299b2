// Distance dimensions driven through the test drive, each value worked by hand: two points in 3D
// (sqrt(1400) = 37.417), X ordinates in the world and in a system turned 90 degrees about z, a
// point against a defined plane, the length of a straight curve (a circle refused), the tangent
// distance of two parallel lines, the parallel distances of a box's faces and edges and a defined
// plane; then the native file round trip, a digit change and a change
// of units from inches to millimetres regenerating them from their records.
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/DisplaySettings.h"
#include "display/pick/WindowPorts.h"
#include "geometry/SpTboxREC.h"
#include "measure/DimensionFrame.h"
#include "foundation/SpTdbSTREAM.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "measure/DimensionText.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "support/LogCapture.h"
#include "tests/modeldb/BrepFixtures.h"
#include "tests/measure/MeasureDriveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class DistanceDimension : public qvxtest::MeasureDriveTest {
protected:
    void SetUp() override
    {
        MeasureDriveTest::SetUp();
        savedDigits = nativeDimensionDigits();
        setNativeDimensionDigits(3);
    }
    void TearDown() override
    {
        setNativeDimensionDigits(savedDigits);
        setDimensionTextScale(1.0);
        MeasureDriveTest::TearDown();
    }
    // The dimensions of the model in the order they were made.
    std::vector<SpTdbLINEARdimension*> dimensions() const
    {
        std::vector<SpTdbLINEARdimension*> found;
        for (int32_t i = 0; i < docData.currentModel->entities.count; ++i) {
            SpTdbTOPent* e = docData.currentModel->entities.items[i];
            if (e && e->type == kTypeDimension && static_cast<SpTdbDIMENSION*>(e)->subtype == kDimLinear)
                found.push_back(static_cast<SpTdbLINEARdimension*>(e));
        }
        return found;
    }
    int32_t savedDigits = 2;
};

std::string textOf(const SpTdbDIMENSION* d)
{
    return d->texts.count > 0 ? d->texts.items[0].text.toUtf8() : std::string();
}

double lengthOf(const SpTdbDIMENSION* d)
{
    return findAttribute(d->attributes, "lndim").d;
}

std::vector<uint8_t> writeModel()
{
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    EXPECT_TRUE(docData.writeNativeFile(out, nullptr));
    return std::vector<uint8_t>(out.buffer().begin(), out.buffer().end());
}

bool readModel(const std::vector<uint8_t>& bytes)
{
    SpTdbREADstream in(bytes.data(), bytes.size());
    return docData.readNativeFile(in, u"dim.qvx") && in.offset() == bytes.size();
}

} // namespace

TEST_F(DistanceDimension, PointsOrdinatesPlaneAndStraightLength)
{
    new SpTdbTOPpt(0, 0, 0, model, u"P1");
    new SpTdbTOPpt(10, 20, 30, model, u"P2");
    new SpTdbTOPpt(3, 4, 0, model, u"P3");
    new SpTdbTOPpt(0, 3, 0, model, u"C");
    new SpTdbTOPpt(4, 0, 0, model, u"B");
    new SpTdbTOPpt(7, -2, 5, model, u"Q");
    const double a[3] = {1, 1, 0}, b[3] = {1, 9, 0};
    new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"Line");
    const double centre[3] = {0, 0, 0}, start[3] = {5, 0, 0}, z[3] = {0, 0, 1};
    new SpTdbTOPbsplCRV(makeCircularArc(centre, start, z, 6.283185307179586), model, u"Circle");
    qvxtest::LogToString log;
    drive({"command 32956", "pick P1", "pick P2", "click 400 300"});
    drive({"command 33211", "pick P1", "pick P3", "click 400 100"});
    // Origin 0, x along world y, y along world -x: P3 lies at x = 4 in the turned system.
    const double frame[12] = {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    auto* lcs = new SpTdbLCS(frame, &model->names, u"Turned");
    model->addLcs(lcs);
    setActiveLcs(lcs);
    drive({"command 33211", "pick P1", "pick P3", "click 600 300"});
    setActiveLcs(nullptr);
    // The plane z = 0 through P1, B and C; Q lies 5 above it.
    drive({"command 32963", "pick P1", "pick B", "pick C", "pick Q", "click 400 300"});
    drive({"command 32991", "pick Circle", "pick Line", "click 100 300"});
    EXPECT_NE(log.str().find("[Error]:Curve/Edge is not straight. Pick another curve/edge."), std::string::npos)
        << log.str();
    // A point on the defined plane: a dimension of no length.
    drive({"command 32963", "pick P1", "pick B", "pick C", "pick P3", "click 400 300"});

    const std::vector<SpTdbLINEARdimension*> made = dimensions();
    ASSERT_EQ(made.size(), 6u);
    const struct {
        std::string text;
        double value;
        int32_t kind;
    } expected[] = {{"37.417", std::sqrt(1400.0), kGenTwoPoints},
                    {"3.000", 3, kGenParallel},
                    {"4.000", 4, kGenParallel},
                    {"5.000", 5, kGenParallel},
                    {"8.000", 8, kGenTwoPoints},
                    {"0.000", 0, kGenParallel}};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textOf(made[i]), expected[i].text);
        EXPECT_NEAR(lengthOf(made[i]), expected[i].value, 1e-12);
        ASSERT_NE(made[i]->generation, nullptr);
        EXPECT_EQ(made[i]->generation->kind, expected[i].kind);
        EXPECT_EQ(made[i]->witnessCount, 2);
        for (double c : made[i]->texts.items[0].origin) EXPECT_TRUE(std::isfinite(c)) << "placed";
    }
    EXPECT_NE(log.str().find("Distance between P1 [Point] and P2 [Point] is 37.41657"), std::string::npos)
        << log.str();
    // The ordinate in the turned system runs along its x axis, world y.
    auto* turned = static_cast<SpTpointsGENinfo*>(made[2]->generation.get());
    EXPECT_NEAR(turned->direction(0)[1], 1, 1e-12);
    EXPECT_EQ(made[2]->dimensionedEntity(), lcs);
    auto* length = static_cast<SpTpointsGENinfo*>(made[4]->generation.get());
    EXPECT_EQ(length->point(0)[1], 1);
    EXPECT_EQ(length->point(1)[1], 9);
}

TEST_F(DistanceDimension, TangentDistanceOfParallelLines)
{
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 4, 0}, d[3] = {10, 4, 0};
    new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"L1");
    new SpTdbTOPbsplCRV(makeLineBspline(c, d, 1, 3, false), model, u"L2");
    qvxtest::LogToString log;
    drive({"command 32959", "pick L1 3 0 0", "pick L2 6 4 0", "click 100 300"});
    EXPECT_NE(log.str().find("[Info]:Parallel distance of the tangents of the curves/edges is dimensioned."),
              std::string::npos)
        << log.str();
    const std::vector<SpTdbLINEARdimension*> made = dimensions();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(textOf(made[0]), "4.000");
    EXPECT_EQ(made[0]->generation->kind, kGenTangent);
    EXPECT_EQ(cosmeticCount(), 2) << "the two pick markers stay, the measure's figure goes";
}

TEST_F(DistanceDimension, RoundTripDigitsAndUnitsRegenerate)
{
    new SpTdbTOPpt(0, 0, 0, model, u"P1");
    new SpTdbTOPpt(10, 20, 30, model, u"P2");
    new SpTdbTOPpt(3, 4, 0, model, u"P3");
    drive({"command 32956", "pick P1", "pick P2", "click 400 300"});
    drive({"command 33212", "pick P1", "pick P3", "click 500 300"});
    const std::vector<uint8_t> first = writeModel();
    newModel();
    ASSERT_TRUE(readModel(first));
    EXPECT_EQ(writeModel(), first);
    std::vector<SpTdbLINEARdimension*> made = dimensions();
    ASSERT_EQ(made.size(), 2u);
    auto* record = static_cast<SpTpointsGENinfo*>(made[0]->generation.get());
    EXPECT_EQ(record->point(1)[2], 30);

    // Digits: the texts come again from the records, the layout unchanged.
    const double before = made[0]->leaders[0].placement.m[3][0];
    setNativeDimensionDigits(1);
    docData.currentModel->regenerateDimensionTexts();
    EXPECT_EQ(textOf(made[0]), "37.4");
    EXPECT_EQ(textOf(made[1]), "4.0");
    EXPECT_EQ(made[0]->leaders[0].placement.m[3][0], before);

    // Inches to millimetres: records and values times 25.4.
    docData.currentModel->units = SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches);
    docData.currentModel->convertUnits(SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters));
    record = static_cast<SpTpointsGENinfo*>(made[0]->generation.get());
    EXPECT_NEAR(record->point(1)[2], 762, 1e-9);
    EXPECT_NEAR(lengthOf(made[1]), 101.6, 1e-9);
    EXPECT_EQ(textOf(made[1]), "101.6");
    EXPECT_EQ(textOf(made[0]), "950.4");
}

// The text height at 72 dots per inch is the point size (18) in model units; after inches become
// millimetres it is 18 x 25.4 = 457.2 on the regenerated dimension and on new ones, while a
// model of its own changing units (one being joined) leaves the document's text scale alone.
TEST_F(DistanceDimension, AUnitsChangeScalesTheTextWithTheLengths)
{
    ASSERT_EQ(displaySettings.pixelsPerInch, 72);
    new SpTdbTOPpt(0, 0, 0, model, u"P1");
    new SpTdbTOPpt(10, 20, 30, model, u"P2");
    drive({"command 32956", "pick P1", "pick P2", "click 400 300"});
    std::vector<SpTdbLINEARdimension*> made = dimensions();
    ASSERT_EQ(made.size(), 1u);
    ASSERT_GT(made[0]->texts.count, 0);
    EXPECT_NEAR(made[0]->texts.items[0].height, 18.0, 1e-12);

    SpTdbMODEL joined;
    joined.units = SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches);
    EXPECT_NEAR(joined.convertUnits(SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters)), 25.4, 1e-12);
    EXPECT_EQ(dimensionTextScale(), 1.0);

    model->units = SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches);
    model->convertUnits(SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters));
    EXPECT_NEAR(dimensionTextScale(), 25.4, 1e-12);
    EXPECT_NEAR(made[0]->texts.items[0].height, 457.2, 1e-9);
    drive({"command 32956", "pick P1", "pick P2", "click 400 300"});
    made = dimensions();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NEAR(made[1]->texts.items[0].height, 457.2, 1e-9);
    EXPECT_EQ(textOf(made[1]), textOf(made[0]));
}

// A box 10 x 20 x 30 from the origin and the plane z = 40 through three points: faces 10 apart,
// a face and an edge across from it 10 apart, the plane against the top face 10 and the bottom
// edge 40 (the peer's distmini gives the same between those faces and edges).
TEST_F(DistanceDimension, ParallelDistancesOfABox)
{
    qvxtest::boxBody(*model, 10, 20, 30);
    new SpTdbTOPpt(0, 0, 40, model, u"A");
    new SpTdbTOPpt(10, 0, 40, model, u"B");
    new SpTdbTOPpt(0, 20, 40, model, u"C");
    qvxtest::LogToString log;
    drive({"command 32958", "pick #1 0 10 15", "pick #1 10 10 15", "click 500 300"});
    drive({"command 32960", "pick #1 0 10 15", "pick #1 10 10 0", "click 500 300"});
    drive({"command 32961", "pick A", "pick B", "pick C", "pick #1 5 10 30", "click 500 300"});
    drive({"command 32962", "pick A", "pick B", "pick C", "pick #1 5 0 0", "click 500 300"});
    // Two faces across a corner have no parallel position: nothing is made.
    drive({"command 32958", "pick #1 0 10 15", "pick #1 5 0 15", "click 500 300"});
    const std::vector<SpTdbLINEARdimension*> made = dimensions();
    ASSERT_EQ(made.size(), 4u) << log.str();
    const struct {
        std::string text;
        int32_t kind;
    } expected[] = {{"10.000", kGenParallel}, {"10.000", kGenPlaneDistance}, {"10.000", kGenParallel},
                    {"40.000", kGenPlaneDistance}};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textOf(made[i]), expected[i].text);
        ASSERT_NE(made[i]->generation, nullptr);
        EXPECT_EQ(made[i]->generation->kind, expected[i].kind);
    }
    qvxtest::expectLines(log.str(), {"[Info]:Parallel distance of the tangent of the curve/edge and the\ntangent "
                                     "plane of the surface/face is dimensioned.",
                                     "[Info]:Parallel distance of the tangent of the curve/edge and the plane\nis "
                                     "dimensioned."});
}

// The view is refitted only when the new dimension's box misses the box shown before it along some
// axis. The dimension runs from (0, 0, 0) to (100, 0, 0) with its line 50 above; an empty prompt of
// the label click reads "Select screen position".
TEST_F(DistanceDimension, TheViewRefitsOnlyForADimensionOutsideWhatWasShown)
{
    const struct {
        const char* name;
        double min[3], max[3];
        int32_t refits;
    } cases[] = {
        {"around it", {-10, -10, -10}, {110, 100, 10}, 0},
        {"overlapping one corner", {90, 40, -1}, {200, 200, 1}, 0},
        {"beside it along x", {300, -10, -10}, {400, 100, 10}, 1},
        {"below it", {-10, -500, -10}, {110, -400, 10}, 1},
    };
    const double P1[3] = {0, 0, 0}, P2[3] = {100, 0, 0};
    SpTclickREC click;
    click.label[0] = 50;
    click.label[1] = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpTboxREC before;
        extendBoxByPoint(&before, c.min);
        extendBoxByPoint(&before, c.max);
        const int32_t refits = batchView.refits;
        SpTdbLINEARdimension* d = generateTwoPointDim(P1, P2, click, nullptr, -1, model);
        finishNewDimension(d, nullptr, new SpT2ptGENinfo(P1, P2, click.label, click.view, click.up), before);
        EXPECT_EQ(batchView.refits - refits, c.refits);
        EXPECT_NE(d->generation, nullptr);
    }
    for (const char16_t* prompt : {u"", u"Click there"}) {
        SpTrefHOLDER<SpTpickSCRNmethod> method(new SpTpickSCRNmethod(prompt));
        method->showPrompt();
        EXPECT_EQ(batchPrompt.text.toUtf8(), *prompt ? "Click there" : "Select screen position");
    }
}

// The two-curve dimension takes the tangent distance when there is one, else the distance of the
// straight curve from the other's plane, else the distance between the curves' planes, else none.
// A line along x at y = 2, z = 5 over: a circle of radius 5 at z = 0, whose pick at (3, 4) moves to
// (0, 5) where its tangent runs along x (sqrt(3^2 + 5^2) = 5.831 between the tangents); an arc of it
// whose tangents never run along x (30 degrees from (5, 0)), in either order: 5 from its plane. Two
// such arcs at z = 0 and z = 5 whose tangents never run alike (0-30 and 90-120 degrees round the
// axis): 5 between their planes. The line and a skew one: nothing.
TEST_F(DistanceDimension, TwoCurvesChooseTheirDimension)
{
    const double centre[3] = {0, 0, 0}, top[3] = {0, 0, 5}, z[3] = {0, 0, 1};
    const double circleStart[3] = {5, 0, 0}, arcStart[3] = {5, 0, 0};
    const double highArcStart[3] = {0, 5, 5};
    new SpTdbTOPbsplCRV(makeCircularArc(centre, circleStart, z, 6.283185307179586), model, u"Circle");
    new SpTdbTOPbsplCRV(makeCircularArc(centre, arcStart, z, M_PI / 6), model, u"Low");
    new SpTdbTOPbsplCRV(makeCircularArc(top, highArcStart, z, M_PI / 6), model, u"High");
    const double a[3] = {-10, 2, 5}, b[3] = {10, 2, 5}, c[3] = {3, -10, 9}, d[3] = {3, 10, 9};
    new SpTdbTOPbsplCRV(makeLineBspline(a, b, 1, 3, false), model, u"Over");
    new SpTdbTOPbsplCRV(makeLineBspline(c, d, 1, 3, false), model, u"Across");
    const std::string lowPick = "pick Low " + std::to_string(5 * std::cos(M_PI / 12)) + " " +
                                std::to_string(5 * std::sin(M_PI / 12)) + " 0";
    const std::string highPick = "pick High " + std::to_string(5 * std::cos(M_PI * 7 / 12)) + " " +
                                 std::to_string(5 * std::sin(M_PI * 7 / 12)) + " 5";
    const struct {
        const char* name;
        std::vector<std::string> picks;
        const char* message;
        int32_t kind;
        std::string text;
    } cases[] = {
        {"line, then circle", {"pick Over 0 2 5", "pick Circle 3 4 0"},
         "[Info]:Parallel distance of the tangents of the curves/edges is dimensioned.", kGenTangent, "5.831"},
        {"line, then arc", {"pick Over 0 2 5", lowPick},
         "[Info]:Only parallel distance a curve/edge and the plane of the other\ncurve/edge is found and is dimensioned.",
         kGenPlaneDistance, "5.000"},
        {"arc, then line", {lowPick, "pick Over 0 2 5"},
         "[Info]:Only parallel distance a curve/edge and the plane of the other\ncurve/edge is found and is dimensioned.",
         kGenPlaneDistance, "5.000"},
        {"arcs in parallel planes", {lowPick, highPick},
         "[Info]:Only parallel distance between planes of the two curves/edges is\nfound and is dimensioned.",
         kGenParallel, "5.000"},
        {"skew lines", {"pick Over 0 2 5", "pick Across 3 0 9"},
         "[Error]:No parallel distance can be found. No dimension is done.", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = dimensions().size();
        clearCosmetics();
        qvxtest::LogToString log;
        drive({"command 32959", c.picks[0], c.picks[1], "click 100 300"});
        EXPECT_NE(log.str().find(c.message), std::string::npos) << log.str();
        const std::vector<SpTdbLINEARdimension*> made = dimensions();
        if (c.kind < 0) {
            EXPECT_EQ(made.size(), before);
            continue;
        }
        ASSERT_EQ(made.size(), before + 1);
        EXPECT_EQ(textOf(made.back()), c.text);
        ASSERT_NE(made.back()->generation, nullptr);
        EXPECT_EQ(made.back()->generation->kind, c.kind);
        if (c.kind == kGenPlaneDistance) {
            // Measured from the straight curve.
            auto* record = static_cast<SpTpointsGENinfo*>(made.back()->generation.get());
            EXPECT_NEAR(record->point(0)[2], 5, 1e-9);
        }
        EXPECT_EQ(cosmeticCount(), 2) << "the pick markers stay, the measure's figures go";
    }
}
