// Point-location and ordinate dimensions driven through the test drive, against coordinates worked
// by hand: a point at (10, 0, 0) in the world and under a system moved by (10, 0, 0), labelled
// above and below; X ordinates of points at 5, -2 and 1 in label order, with the frame through the
// middle one, and under a turned system; one picked point; the drag of the third of five labels
// (first move, later move, a turned view); and records with no points or too few offsets, one of
// them read from a native file.
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "measure/DimensionPlacement.h"
#include "measure/OrdinateDimension.h"
#include "measure/PointDimension.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbPOINT.h"
#include "support/LogCapture.h"
#include "tests/measure/LabelDimensionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qvxtest::expectNear;
using qvxtest::placed;
using qvxtest::textOf;

constexpr double kH = 18;

class PointOrdinateDimension : public qvxtest::LabelDimensionTest {
protected:
    std::vector<SpTdbPOINTdimension*> points() const { return dimensions<SpTdbPOINTdimension>(kDimPoint); }
    std::vector<SpTdbORDINATEdimension*> ordinates() const
    {
        return dimensions<SpTdbORDINATEdimension>(kDimOrdinate);
    }
    SpTdbLCS* activeSystem(const double* frame)
    {
        auto* lcs = new SpTdbLCS(frame, &model->names, u"Moved");
        model->addLcs(lcs);
        setActiveLcs(lcs);
        return lcs;
    }
};

// The witness line's points in the model.
std::vector<std::vector<double>> witnessPoints(const SpTdbDIMENSION& d, const SpTdbWITNESSdata& w)
{
    std::vector<std::vector<double>> out;
    for (int32_t i = 0; i < w.pointCount(); ++i) out.push_back(placed(d, w.points.items + 3 * i));
    return out;
}

} // namespace

TEST_F(PointOrdinateDimension, PointLocationInTheWorldAndInAMovedSystem)
{
    new SpTdbTOPpt(10, 0, 0, model, u"V");
    new SpTdbTOPpt(-200, -150, 0, model, u"Low");
    new SpTdbTOPpt(200, 150, 0, model, u"High");
    const double moved[12] = {10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* name;
        bool lcs;
        double labelY;
        const char* text;
        // The text origin's height above the label point.
        double textDy;
    };
    const Case cases[] = {
        {"above the point", false, 80, "(10.00, 0.00, 0.00)", kH / 2},
        {"below the point", false, -80, "(10.00, 0.00, 0.00)", -1.5 * kH},
        {"in a system moved to the point", true, 80, "(0.00, 0.00, 0.00)L", kH / 2},
    };
    size_t made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lcs) activeSystem(moved);
        drive({"command 32975", "pick V", clickAt(40, c.labelY)});
        const std::vector<SpTdbPOINTdimension*> all = points();
        ASSERT_EQ(all.size(), ++made);
        const SpTdbPOINTdimension& d = *all.back();
        EXPECT_EQ(textOf(&d), c.text);
        ASSERT_EQ(d.generation->kind, kGenPoint);
        const double* L = d.generation->labelPoint;
        // From the point to the label, seen from above: the label's foot at the point's height.
        ASSERT_EQ(d.leader.pointCount(), 2);
        expectNear(placed(d, d.leader.point(0)), {10, 0, 0}, 1e-9);
        expectNear(placed(d, d.leader.point(1)), {L[0], L[1], 0}, 1e-9);
        EXPECT_NEAR(placed(d, d.texts.items[0].origin)[1] - L[1], c.textDy, 1e-9);
        EXPECT_EQ(d.dimensionedEntity() != nullptr, c.lcs);
    }
    qvxtest::expectRoundTrip();
}

TEST_F(PointOrdinateDimension, OrdinatesInLabelOrderFromTheMiddlePoint)
{
    // Different heights tell which point the frame was built for.
    new SpTdbTOPpt(5, 0, 3, model, u"A");
    new SpTdbTOPpt(-2, 40, 7, model, u"B");
    new SpTdbTOPpt(1, 80, -4, model, u"C");
    qvxtest::LogToString log;
    drive({"command 33021", "pick A", "pick B", "pick C", "complete", clickAt(2, 150)});
    std::vector<SpTdbORDINATEdimension*> made = ordinates();
    ASSERT_EQ(made.size(), 1u) << log.str();
    const SpTdbORDINATEdimension& d = *made[0];
    ASSERT_EQ(d.texts.count, 3);
    const char* expected[] = {"-2.00", "1.00", "5.00"};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(textOf(&d, i), expected[i]);
    ASSERT_EQ(d.generation->kind, kGenOrdinate);
    const double* L = d.generation->labelPoint;
    // The frame's origin is the foot of C (X = 1, the middle of the sorted three) on the click ray.
    const double origin[3] = {0, 0, 0};
    expectNear(placed(d, origin), {L[0], L[1], -4}, 1e-9);
    // Each label sits at its point's X on the line through the click along y, its witness line
    // running along y to the point's own y and then down to it.
    const double pointsInOrder[3][3] = {{-2, 40, 7}, {1, 80, -4}, {5, 0, 3}};
    EXPECT_EQ(d.furtherWitnesses.count, 2);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SpTdbWITNESSdata& w = i == 0 ? d.witness : d.furtherWitnesses.items[i - 1];
        const std::vector<std::vector<double>> at = witnessPoints(d, w);
        const double* Q = pointsInOrder[i];
        expectNear(at.front(), {Q[0], L[1], -4}, 1e-9);
        expectNear(at.back(), {Q[0], Q[1], Q[2]}, 1e-9);
        expectNear(at[at.size() - 2], {Q[0], Q[1], -4}, 1e-9);
        EXPECT_EQ(w.exportByte, 1);
    }
    EXPECT_EQ(cosmeticCount(), 3) << "a marker at every picked point";

    // In a system turned 90 degrees about z, X runs along world y: the values are the world y's.
    const double turned[12] = {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    activeSystem(turned);
    drive({"command 33021", "pick A", "pick B", "pick C", "complete", clickAt(100, 60)});
    made = ordinates();
    ASSERT_EQ(made.size(), 2u);
    const char* local[] = {"0.00L", "40.00L", "80.00L"};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(textOf(made[1], i), local[i]);
    setActiveLcs(nullptr);

    // One point: one label, its witness line the first, no further ones.
    drive({"command 33022", "pick B", "complete", clickAt(60, 60)});
    made = ordinates();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2]->texts.count, 1);
    EXPECT_EQ(textOf(made[2]), "40.00");
    EXPECT_EQ(made[2]->furtherWitnesses.count, 0);
    qvxtest::expectRoundTrip();
}

TEST_F(PointOrdinateDimension, DraggingTheThirdOfFiveLabels)
{
    for (int i = 0; i < 5; ++i) new SpTdbTOPpt(10.0 * i, 5.0 * i, 0, model, nullptr);
    std::vector<std::string> script = {"command 33021"};
    for (int i = 0; i < 5; ++i) script.push_back("pick #" + std::to_string(i + 1));
    script.push_back("complete");
    script.push_back(clickAt(20, 100));
    drive(script);
    const std::vector<SpTdbORDINATEdimension*> made = ordinates();
    ASSERT_EQ(made.size(), 1u);
    auto& record = static_cast<SpTordGENinfo&>(*made[0]->generation);
    ASSERT_EQ(record.offsets.count, 5);
    // Labels already spread by earlier drags, 7 apart along the label line (world y here).
    for (int i = 0; i < 5; ++i) record.offsets.items[i] = 7.0 * i;
    SpTclickREC click;
    std::copy(record.labelPoint, record.labelPoint + 3, click.label);
    // The first move, the mouse 3 along the label line: the third label comes to 0 under it, the
    // others keep their 7 apart.
    click.label[1] += 3;
    ASSERT_TRUE(dragOrdinateLabel(record, 2, click, true, nullptr));
    const double first[5] = {-14, -7, 0, 7, 14};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(record.offsets.items[i], first[i], 1e-12) << i;
    // A later move 4 further: only the third label follows; the others stay where they were, so
    // their offsets from the moved frame shrink by 4.
    click.label[1] += 4;
    ASSERT_TRUE(dragOrdinateLabel(record, 2, click, false, nullptr));
    const double later[5] = {-18, -11, 0, 3, 10};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(record.offsets.items[i], later[i], 1e-12) << i;
    // Built from the moved click with these offsets, the labels stand where the drag left them:
    // the third at the mouse, the others at their first-move places.
    SpTdbORDINATEdimension* rebuilt =
        buildOrdinateDimension(record.points, u'X', click, nullptr, -1, record.offsets, nullptr);
    ASSERT_NE(rebuilt, nullptr);
    SpTrefHOLDER<SpTdbORDINATEdimension> holder(rebuilt);
    const double firstClickY = record.labelPoint[1] + 3;
    for (int i = 0; i < 5; ++i) {
        const std::vector<double> anchor = witnessPoints(*rebuilt, i == 0 ? rebuilt->witness : rebuilt->furtherWitnesses.items[i - 1]).front();
        EXPECT_NEAR(anchor[1], i == 2 ? click.label[1] : firstClickY + first[i], 1e-9) << i;
        EXPECT_NEAR(anchor[0], 10.0 * i, 1e-9) << i;
    }
    // Seen from below the label line runs the other way: the first move turns the offsets round.
    for (int i = 0; i < 5; ++i) record.offsets.items[i] = 7.0 * i;
    click.view[2] = 1;
    ASSERT_TRUE(dragOrdinateLabel(record, 2, click, true, nullptr));
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(record.offsets.items[i], -first[i], 1e-12) << i;
}

TEST_F(PointOrdinateDimension, RecordsWithoutPointsOrOffsetsAreNotBuilt)
{
    new SpTdbTOPpt(5, 0, 0, model, u"A");
    new SpTdbTOPpt(-2, 40, 0, model, u"B");
    drive({"command 33021", "pick A", "pick B", "complete", clickAt(2, 150)});
    ASSERT_EQ(ordinates().size(), 1u);
    // The record of a damaged file: no points and no offsets.
    auto* record = static_cast<SpTordGENinfo*>(ordinates()[0]->generation.get());
    record->points.count = 0;
    record->offsets.count = 0;
    const std::vector<uint8_t> bytes = qvxtest::writeCurrentModel();
    newModel();
    SpTdbREADstream in(bytes.data(), bytes.size());
    ASSERT_TRUE(docData.readNativeFile(in, u"empty.qvx"));
    ASSERT_EQ(ordinates().size(), 1u);
    auto& read = static_cast<SpTordGENinfo&>(*ordinates()[0]->generation);
    ASSERT_EQ(read.points.count, 0);
    SpTclickREC click;
    std::copy(read.labelPoint, read.labelPoint + 3, click.label);
    const std::string refused = "[Error]:The ordinate dimension holds no points, or fewer label offsets than points";
    {
        qvxtest::LogToString log;
        EXPECT_EQ(buildOrdinateDimension(read.points, u'X', click, nullptr, -1, read.offsets, nullptr), nullptr);
        EXPECT_NE(log.str().find(refused), std::string::npos) << log.str();
        EXPECT_FALSE(dragOrdinateLabel(read, 0, click, true, nullptr));
    }
    // Two points and one offset.
    SpTbasicARRAY<double> two, one;
    for (double v : {5.0, 0.0, 0.0, 5.0, -2.0, 40.0, 0.0, -2.0}) two.append(v);
    one.append(0.0);
    qvxtest::LogToString log;
    EXPECT_EQ(buildOrdinateDimension(two, u'X', click, nullptr, -1, one, nullptr), nullptr);
    EXPECT_NE(log.str().find(refused), std::string::npos) << log.str();
}
