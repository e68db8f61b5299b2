// Regeneration of radius, angular, point-location and ordinate dimensions from their records,
// against texts worked by hand: a circle of radius 1000 ("R " kept), two lines at 60 degrees, a
// point at (10, 0, 0) and X ordinates of points at 5, -2 and 1, made with 3 digits, shown with 2,
// then with the model turned from millimetres into inches (records scaled first: 1000 / 25.4 =
// 39.370..., 10 / 25.4 = 0.3937..., -2 / 25.4 = -0.0787...); a value attribute removed and an
// ordinate record emptied leave the dimension as it was.
#include "foundation/SpTlengthUNITS.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "measure/DimensionRegeneration.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "tests/measure/LabelDimensionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using qvxtest::textOf;

class DimensionRegeneration : public qvxtest::LabelDimensionTest {
protected:
    // A units change scales the document's dimension texts; the next test starts unscaled.
    void TearDown() override
    {
        setDimensionTextScale(1.0);
        LabelDimensionTest::TearDown();
    }
    // A dimension of each kind, made with 3 digits: radius, angle, point, ordinates.
    std::vector<SpTdbDIMENSION*> makeOneOfEach()
    {
        setNativeDimensionDigits(3);
        model->units = SpTlengthUNITS(SpTlengthUNITS::Milli, SpTlengthUNITS::Meters);
        const double O[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x1000[3] = {1000, 0, 0};
        const double b[3] = {500, 1000 * std::sqrt(3.0) / 2, 0};
        new SpTdbTOPbsplCRV(makeCircularArc(O, x1000, z, 2 * std::numbers::pi), model, u"Ring");
        new SpTdbTOPbsplCRV(makeLineBspline(O, x1000, 1, 3, false), model, u"L1");
        new SpTdbTOPbsplCRV(makeLineBspline(O, b, 1, 3, false), model, u"L2");
        new SpTdbTOPpt(10, 0, 0, model, u"V");
        new SpTdbTOPpt(5, 0, 3, model, u"A");
        new SpTdbTOPpt(-2, 40, 7, model, u"B");
        new SpTdbTOPpt(1, 80, -4, model, u"C");
        sizeTheModel();
        drive({"command 32971", "pick Ring 1000 0 0", clickAt(1500, 100)});
        drive({"command 32976", "pick L1 600 0 0", "pick L2 250 433 0", clickAt(500, 300)});
        drive({"command 32975", "pick V", clickAt(40, 80)});
        drive({"command 33021", "pick A", "pick B", "pick C", "complete", clickAt(2, 150)});
        std::vector<SpTdbDIMENSION*> made;
        for (int32_t subtype : {kDimRadius, kDimAngular, kDimPoint, kDimOrdinate}) {
            const std::vector<SpTdbDIMENSION*> some = dimensions<SpTdbDIMENSION>(subtype);
            EXPECT_EQ(some.size(), 1u) << "subtype " << subtype;
            made.push_back(some.empty() ? nullptr : some[0]);
        }
        return made;
    }
};

std::vector<std::string> textsOf(const SpTdbDIMENSION* d)
{
    std::vector<std::string> out;
    for (int32_t i = 0; d && i < d->texts.count; ++i) out.push_back(textOf(d, i));
    return out;
}

} // namespace

TEST_F(DimensionRegeneration, DigitsAndUnitsRebuildEveryKind)
{
    const std::vector<SpTdbDIMENSION*> made = makeOneOfEach();
    ASSERT_EQ(made.size(), 4u);
    for (SpTdbDIMENSION* d : made) ASSERT_NE(d, nullptr);
    struct Case {
        const char* name;
        std::vector<std::string> threeDigits, twoDigits, inches;
    };
    const Case cases[] = {
        {"radius", {"R 1000.000"}, {"R 1000.00"}, {"R 39.37"}},
        {"angle", {"60.000~"}, {"60.00~"}, {"60.00~"}},
        {"point", {"(10.000, 0.000, 0.000)"}, {"(10.00, 0.00, 0.00)"}, {"(0.39, 0.00, 0.00)"}},
        {"ordinates", {"-2.000", "1.000", "5.000"}, {"-2.00", "1.00", "5.00"}, {"-0.08", "0.04", "0.20"}},
    };
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(textsOf(made[i]), cases[i].threeDigits) << cases[i].name;

    // Placement stays where the click put it; only the texts change with the digits.
    const double radiusLeaderEnd = made[0]->placement.m[3][0];
    setNativeDimensionDigits(2);
    model->regenerateDimensionTexts();
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(textsOf(made[i]), cases[i].twoDigits) << cases[i].name;
    EXPECT_EQ(made[0]->placement.m[3][0], radiusLeaderEnd);
    qvxtest::expectRoundTrip();

    const std::vector<SpTdbDIMENSION*> read = {dimensions<SpTdbDIMENSION>(kDimRadius)[0],
                                               dimensions<SpTdbDIMENSION>(kDimAngular)[0],
                                               dimensions<SpTdbDIMENSION>(kDimPoint)[0],
                                               dimensions<SpTdbDIMENSION>(kDimOrdinate)[0]};
    docData.currentModel->convertUnits(SpTlengthUNITS(SpTlengthUNITS::NoPrefix, SpTlengthUNITS::Inches));
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(textsOf(read[i]), cases[i].inches) << cases[i].name;
    // The radius leader starts on the scaled circle.
    auto* radius = static_cast<SpTdbRADIUSdimension*>(read[0]);
    qvxtest::expectNear(qvxtest::placed(*radius, radius->leaders[0].point(0)), {1000 / 25.4, 0, 0}, 1e-9);
}

// Without its value the radius keeps its graphics; an ordinate record without points is refused
// with an error line and the dimension keeps its labels.
TEST_F(DimensionRegeneration, RecordsThatCannotRebuildLeaveTheDimension)
{
    const std::vector<SpTdbDIMENSION*> made = makeOneOfEach();
    ASSERT_EQ(made.size(), 4u);
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[3], nullptr);
    removeAttribute(made[0]->attributes, "lndim");
    auto* ordinates = static_cast<SpTordGENinfo*>(made[3]->generation.get());
    ordinates->points.count = 0;
    setNativeDimensionDigits(2);
    qvxtest::LogToString log;
    EXPECT_FALSE(regenerateDimension(*made[0]->generation, *made[0]));
    EXPECT_FALSE(regenerateDimension(*ordinates, *made[3]));
    EXPECT_NE(log.str().find("[Error]:"), std::string::npos) << log.str();
    EXPECT_EQ(textsOf(made[0]), std::vector<std::string>{"R 1000.000"});
    EXPECT_EQ(textsOf(made[3]), (std::vector<std::string>{"-2.000", "1.000", "5.000"}));
    // A dimension that has lost every text line takes "TextSize" and gets its line back.
    made[2]->texts.count = 0;
    EXPECT_TRUE(regenerateDimension(*made[2]->generation, *made[2]));
    EXPECT_EQ(textsOf(made[2]), std::vector<std::string>{"(10.00, 0.00, 0.00)"});
}
