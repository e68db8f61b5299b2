// Regenerating every dimension of a model and the checks before a label drag: a point dimension
// made here follows a digits change while two dimensions read from elsewhere (no record) stay and
// bring one warning line; only a dimension with a record may be picked for moving, the other is
// named in the refusal; mouse positions within 10 pixels of the right or bottom edge are ignored.
#include "measure/DimensionMove.h"
#include "measure/DimensionPlacement.h"
#include "modeldb/SpTdbDIMENSION.h"
#include "modeldb/SpTdbPOINT.h"
#include "display/pick/SpToperMANAGER.h"
#include "operations/framework/ScriptPicks.h"
#include "support/LogCapture.h"
#include "tests/measure/LabelDimensionFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvxtest::textOf;

class DimensionMove : public qvxtest::LabelDimensionTest {};

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

TEST_F(DimensionMove, RegenerateAllWarnsOnceForImportedDimensions)
{
    new SpTdbTOPpt(10, 0, 0, model, u"V");
    setNativeDimensionDigits(3);
    drive({"command 32975", "pick V", clickAt(40, 80)});
    const auto made = dimensions<SpTdbPOINTdimension>(kDimPoint);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(textOf(made[0]), "(10.000, 0.000, 0.000)");
    SpTtextSTRING line;
    line.text = SpTwstr(u"12.5");
    for (const char16_t* name : {u"Imported1", u"Imported2"}) {
        auto* imported = new SpTdbLINEARdimension(model, nullptr, name);
        imported->texts.append(line);
    }
    setNativeDimensionDigits(2);
    {
        qvxtest::LogToString log;
        EXPECT_EQ(regenerateAllDimensions(*model), 2);
        EXPECT_EQ(textOf(made[0]), "(10.00, 0.00, 0.00)");
        EXPECT_EQ(occurrences(log.str(), "[Warning]:Imported dimensions will not regenerate."), 1u) << log.str();
        for (auto* d : dimensions<SpTdbLINEARdimension>(kDimLinear)) EXPECT_EQ(textOf(d), "12.5");
    }

    qvxtest::LogToString log;
    EXPECT_TRUE(acceptMovableDimension(made[0]));
    EXPECT_EQ(log.str(), "");
    EXPECT_FALSE(acceptMovableDimension(dimensions<SpTdbLINEARdimension>(kDimLinear)[0]));
    const std::string said = log.str();
    EXPECT_EQ(said.rfind("Imported1 [", 0), 0u) << said;
    EXPECT_NE(said.find("] is not created within Quarvex and cannot be moved."), std::string::npos) << said;
}

TEST_F(DimensionMove, DragKeepsOffTheRightAndBottomMargin)
{
    struct Case {
        int32_t x, y;
        bool taken;
    };
    // An 800 x 600 view.
    const Case cases[] = {
        {400, 300, true}, {785, 300, true}, {795, 300, false}, {400, 585, true},
        {400, 595, false}, {-1, 300, false}, {400, -1, false}, {790, 590, true},
    };
    for (const Case& c : cases) EXPECT_EQ(insideDragMargin(c.x, c.y, 800, 600), c.taken) << c.x << ", " << c.y;
}

// The point dimension's label moves from above the point to below it: the text, 9 above the label
// point before (half a text height), lies 27 below it after (one and a half), reads the same and the
// dimension keeps its name; one without a record does not move.
TEST_F(DimensionMove, MovingALabelRebuildsAtTheNewPoint)
{
    new SpTdbTOPpt(10, 0, 0, model, u"V");
    drive({"command 32975", "pick V", clickAt(40, 80)});
    const auto made = dimensions<SpTdbPOINTdimension>(kDimPoint);
    ASSERT_EQ(made.size(), 1u);
    SpTdbPOINTdimension& d = *made[0];
    const std::string name = d.getNameNarrow();
    const double* L = d.generation->labelPoint;
    EXPECT_NEAR(qvxtest::placed(d, d.texts.items[0].origin)[1] - L[1], 9, 1e-9);
    SpTclickREC click = clickOfRecord(*d.generation);
    click.label[1] = -80;
    bool first = true;
    ASSERT_TRUE(moveDimensionLabel(d, click, -1, first));
    EXPECT_EQ(d.generation->labelPoint[1], -80);
    EXPECT_NEAR(qvxtest::placed(d, d.texts.items[0].origin)[1] - -80, -27, 1e-9);
    EXPECT_EQ(textOf(&d), "(10.00, 0.00, 0.00)");
    EXPECT_EQ(std::string(d.getNameNarrow()), name);

    auto* imported = new SpTdbLINEARdimension(model, nullptr, u"Imported");
    EXPECT_FALSE(moveDimensionLabel(*imported, click, -1, first));
}

// A dimension without a record inside an assembly is found too.
TEST_F(DimensionMove, RegenerateAllLooksIntoAssemblies)
{
    qvxtest::placeTwiceTheSize(model, new SpTdbLINEARdimension(nullptr, nullptr, nullptr), u"Inner", 0);
    qvxtest::LogToString log;
    EXPECT_EQ(regenerateAllDimensions(*model), 1);
    EXPECT_NE(log.str().find("[Warning]:Imported dimensions will not regenerate."), std::string::npos) << log.str();
}

// Through the commands: Regenerate All Dimensions (33180) takes the new digits into the point
// dimension and warns once for the two without a record; Move Dimension (33058) refuses one of
// those by name, takes the point dimension and moves its label to the batch view's ray through
// each mouse position, ignoring one 5 pixels from the right edge and taking one 15 pixels from it.
TEST_F(DimensionMove, RegenerateAllAndMoveThroughTheCommands)
{
    new SpTdbTOPpt(10, 0, 0, model, u"V");
    drive({"command 32975", "pick V", clickAt(40, 80)});
    const auto made = dimensions<SpTdbPOINTdimension>(kDimPoint);
    ASSERT_EQ(made.size(), 1u);
    made[0]->setName(&model->names, u"Located");
    for (const char16_t* name : {u"Imported1", u"Imported2"}) new SpTdbLINEARdimension(model, nullptr, name);
    setNativeDimensionDigits(3);
    {
        qvxtest::LogToString log;
        drive({"command 33180"});
        EXPECT_EQ(textOf(made[0]), "(10.000, 0.000, 0.000)");
        EXPECT_EQ(occurrences(log.str(), "[Warning]:Imported dimensions will not regenerate."), 1u) << log.str();
    }
    qvxtest::LogToString log;
    drive({"command 33058", "pick Imported1"});
    EXPECT_NE(log.str().find("Imported1 ["), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("cannot be moved."), std::string::npos) << log.str();
    drive({"pick Located"});
    auto* move = dynamic_cast<SpTmoveDIM*>(operationManager.currentOperation());
    ASSERT_NE(move, nullptr);
    struct Case {
        int32_t x, y;
        bool taken;
    };
    const Case cases[] = {{400, 300, true}, {795, 300, false}, {785, 310, true}, {100, 595, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const std::vector<double> before(made[0]->generation->labelPoint, made[0]->generation->labelPoint + 3);
        // The batch view's ray as it stands before the move (the view fits what is shown).
        double ray[11];
        headlessClickRecord(c.x, c.y, ray);
        EXPECT_EQ(move->dragTo(c.x, c.y), c.taken);
        const std::vector<double> expected = c.taken ? std::vector<double>(ray, ray + 3) : before;
        qvxtest::expectNear(std::vector<double>(made[0]->generation->labelPoint, made[0]->generation->labelPoint + 3),
                            expected, 1e-9);
        EXPECT_EQ(textOf(made[0]), "(10.000, 0.000, 0.000)");
    }
    operationManager.cancelAll();
}
