// The measures' shared frame: picked points located through their instance paths, the arrowed
// lines of the cosmetic list, the dimension figures of the distance measures, all worked by hand,
// and the refusal of objects held by a view while only a drawing is shown.
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "foundation/SpTviewMATRIX.h"
#include "display/SpTdrawITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "measure/ClosestPointMeasures.h"
#include "measure/MeasureFrame.h"
#include "measure/SpTedgeLENmeasure.h"
#include "measure/SpTptMEASURE.h"
#include "modeldb/SpTdbDRAWING.h"
#include "modeldb/SpTlayer.h"
#include "support/LogCapture.h"
#include "tests/modeldb/AssemblyFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Point = std::array<double, 3>;

Point at(const double* p)
{
    return {p[0], p[1], p[2]};
}

void expectPoint(const double* got, const Point& want)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[size_t(i)], 1e-12) << "coordinate " << i;
}

class MeasureFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearCosmetics();
        viewState.halfHeight = 1.0f;
    }
    void TearDown() override { clearCosmetics(); }
    const SpTcosmeticLEAD& lastLead() const
    {
        return *static_cast<const SpTcosmeticLEAD*>(displaySettings.cosmeticItems->items[cosmeticCount() - 1]);
    }
};

} // namespace

TEST_F(MeasureFrame, PickedPointsAreLocatedThroughTheirInstancePath)
{
    SpTdbMODEL model;
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    auto* corner = qvxtest::putInto(model, part, new SpTdbTOPpt(1.0, 2.0, 3.0, &model, u"Corner"));
    auto* placed = new SpTdbINSTANCE(part, &model, u"Placed");
    placed->setTransform(qvxtest::moveBy(10, 20, 30));
    SpTrefHOLDER<SpTentARGitem> item(new SpTentARGitem(corner, -1, -1));
    double point[3] = {-1, -1, -1};
    pickedPointLocation(item.get(), nullptr, point);
    expectPoint(point, {1, 2, 3});
    SpTdrawPATH path;
    path.push(placed);
    pickedPointLocation(item.get(), &path, point);
    expectPoint(point, {11, 22, 33});
    // Not a point: the output stays as it was.
    SpTrefHOLDER<SpTentARGitem> other(new SpTentARGitem(placed, -1, -1));
    pickedPointLocation(other.get(), nullptr, point);
    expectPoint(point, {11, 22, 33});
}

TEST_F(MeasureFrame, ArrowedLinesByDistanceAndMode)
{
    // Heads 0.05 h long and 0.04 h wide; closer than 0.2 h the heads go outside with 0.1 h tails.
    const double P[3] = {0, 0, 0}, Q[3] = {1, 0, 0}, N[3] = {0, 0, 1};
    struct Case {
        const char* name;
        double h;
        bool single;
        int32_t count;
        Point firstEnd, secondEnd;  // the first segment
    };
    const Case cases[] = {
        {"close: tails outward", 10, false, 8, {1, 0, 0}, {2, 0, 0}},
        {"far: the line and two heads", 1, false, 7, {0, 0, 0}, {1, 0, 0}},
        {"single: the line and the head at the first point", 10, true, 4, {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> out(48, 0.0);
        EXPECT_EQ(buildArrowSegments(P, Q, N, out.data(), nullptr, c.single, c.h), c.count);
        expectPoint(&out[0], c.firstEnd);
        expectPoint(&out[3], c.secondEnd);
        // The head at P: its tip, then the barbs B along the line and A across it (N x d = +y).
        const size_t head = c.count == 8 ? 4 * 6 + 6 : (c.single ? 6 : 4 * 6);
        const double back = c.count == 8 ? -0.05 * c.h : 0.05 * c.h;
        expectPoint(&out[head], {0, 0, 0});
        expectPoint(&out[head + 3], {back, 0.02 * c.h, 0});
        expectPoint(&out[head + 9], {back, -0.02 * c.h, 0});
    }
}

TEST_F(MeasureFrame, DimensionFiguresSpanTheMeasuredDistance)
{
    // Aligned: A and B 10 apart along x, extension lines up y to 0.22 beyond both (h = 1).
    const double A[3] = {0, 0, 0}, B[3] = {10, 0, 0}, up[3] = {0, 1, 0};
    addAlignedDimensionLine(A, B, up);
    ASSERT_EQ(cosmeticCount(), 1);
    {
        const SpTcosmeticLEAD& lead = lastLead();
        EXPECT_EQ(lead.count, 9);
        expectPoint(lead.segment(0), {10, 0.02, 0});
        expectPoint(lead.segment(0) + 3, {10, 0.22, 0});
        expectPoint(lead.segment(1), {0, 0.02, 0});
        expectPoint(lead.segment(1) + 3, {0, 0.22, 0});
        expectPoint(lead.segment(2), {10, 0.22, 0});
        expectPoint(lead.segment(2) + 3, {0, 0.22, 0});
    }
    // Along a normal: B = (3, 4, 0) lies 4 from A along n = y; the extension lines run across n
    // (along x, past the farther point by 0.22) and the dimension line along n.
    const double C[3] = {3, 4, 0}, n[3] = {0, 1, 0};
    addNormalDimensionLine(A, C, n);
    ASSERT_EQ(cosmeticCount(), 2);
    const SpTcosmeticLEAD& lead = lastLead();
    expectPoint(lead.segment(0), {3.02, 4, 0});
    expectPoint(lead.segment(0) + 3, {3.22, 4, 0});
    expectPoint(lead.segment(1), {0.02, 0, 0});
    expectPoint(lead.segment(1) + 3, {3.22, 0, 0});
    expectPoint(lead.segment(2), {3.22, 4, 0});
    expectPoint(lead.segment(2) + 3, {3.22, 0, 0});
    EXPECT_EQ(at(lead.segment(2)), at(lead.segment(0) + 3));
}

TEST_F(MeasureFrame, ObjectsOfAViewAreRefusedWhileOnlyADrawingIsShown)
{
    // A point held by a view of the shown drawing, and one that no view holds.
    SpTdbMODEL model;
    auto* shownPoint = new SpTdbTOPpt(1, 2, 3, &model, u"InView");
    auto* freePoint = new SpTdbTOPpt(4, 5, 6, &model, u"Free");
    SpTview* view = model.addView(u"Top", nullptr, 5);
    view->addMember(shownPoint);
    auto* drawing = new SpTdbDRAWING(&model.names, u"Sheet", 1, 0);
    drawing->addView(view, 0, 0, 0);
    model.addDrawing(drawing);
    SpTrefHOLDER<SpTdrawDRAWING> item(new SpTdrawDRAWING(drawing));
    // The location's point argument, the arc length's curve argument and the curves searched for
    // a closest point judge alike.
    SpTptMEASURE location;
    SpTedgeLENmeasure length;
    SpTrefHOLDER<SpTentARGitem> inView(new SpTentARGitem(shownPoint, -1, -1));
    SpTrefHOLDER<SpTentARGitem> free(new SpTentARGitem(freePoint, -1, -1));
    const int32_t savedMode = displaySettings.displayMode;
    struct Case {
        const char* name;
        int32_t mode;
        bool drawingShown;
        SpTentARGitem* candidate;
        bool accepted;
    };
    const Case cases[] = {
        {"the whole model shown", kShowWholeModel, true, inView.get(), true},
        {"drawing mode without a shown drawing", kShowDrawing, false, inView.get(), true},
        {"a point of the shown drawing's view", kShowDrawing, true, inView.get(), false},
        {"a point outside its views", kShowDrawing, true, free.get(), true},
    };
    SpTclosestPNTpickcrvMEASURE closestOnCurves;
    const std::pair<SpToper*, int32_t> arguments[] = {{&location, 0}, {&length, 0}, {&closestOnCurves, 1}};
    for (const auto& [operation, argument] : arguments) {
        auto* method = static_cast<SpTpickMETHOD*>(operation->method(argument));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            clearItemList(displaySettings.modelDrawItems);
            if (c.drawingShown) appendDrawItem(displaySettings.modelDrawItems, item.get());
            displaySettings.displayMode = c.mode;
            qvxtest::LogToString log;
            EXPECT_EQ(method->acceptEntity(c.candidate, nullptr, operation), c.accepted);
            EXPECT_EQ(log.str(), c.accepted ? "" : "[Warning]:Object contained in a View is not allowed for this\noperation in "
                                                   "Show Only A Drawing mode.\nTo perform this operation, change to Show "
                                                   "Only A View mode.\n");
        }
    }
    clearItemList(displaySettings.modelDrawItems);
    displaySettings.displayMode = savedMode;
}
