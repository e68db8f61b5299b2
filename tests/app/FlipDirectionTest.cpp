// Flip Direction on the argument after a surface-normal pick: the method's normal and the
// argument's normal item reverse together, and the arrow shown is replaced, never added to.
#include "app/dialogs/FlipDirectionDialogs.h"
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "operations/picks/PlaneMethods.h"

#include <gtest/gtest.h>

namespace {

class TwoArguments : public SpToper {
public:
    TwoArguments() : SpToper(61000, 2) {}
    bool execute() override { return false; }
};

TEST(FlipDirection, TwoFlipsGiveBackTheNormalWithOneArrowShown)
{
    clearCosmetics();
    viewState.halfHeight = 10.0f;
    TwoArguments operation;
    SpTrefHOLDER<SpTsrfNRMmethod> normal(new SpTsrfNRMmethod(true, u"normal"));
    operation.addArg(normal.get());
    SpTrefHOLDER<SpTmodalessMETHOD> flip(new SpTmodalessMETHOD(u"", 1, openFlipDirectionDialog, flipDirectionDialogState));
    operation.addArg(flip.get());
    const double point[3] = {1, 2, 3}, unit[3] = {0, 0.6, 0.8};
    for (int i = 0; i < 3; ++i) {
        normal->resultPoint[i] = point[i];
        normal->resultDirection[i] = unit[i];
    }
    // What the normal argument leaves: the point item, the normal item and its arrow.
    SpTargLIST& items = getArgResultList(operation.resultStore, 0);
    for (const double* values : {point, unit}) {
        SpTrefHOLDER<SpTdblaryARGitem> item(new SpTdblaryARGitem(3));
        for (int i = 0; i < 3; ++i) item->values.append(values[i]);
        items.append(item.get());
    }
    addVectorArrow(point, unit, true);
    operation.currentArg = 1;

    auto normalItem = [&](int i) { return static_cast<SpTdblaryARGitem*>(items.items[1])->values.items[i]; };
    ASSERT_TRUE(flipPreviousDirection(&operation));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(normal->resultDirection[i], -unit[i]) << i;
        EXPECT_EQ(normalItem(i), -unit[i]) << i;
        EXPECT_EQ(static_cast<SpTdblaryARGitem*>(items.items[0])->values.items[i], point[i]) << i;
    }
    EXPECT_EQ(cosmeticCount(), 1);
    ASSERT_TRUE(flipPreviousDirection(&operation));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(normalItem(i), unit[i]) << i;
    EXPECT_EQ(cosmeticCount(), 1);

    // The first argument has no argument before it to flip.
    operation.currentArg = 0;
    EXPECT_FALSE(flipPreviousDirection(&operation));
    EXPECT_FALSE(flipPreviousDirection(nullptr));
    clearCosmetics();
}

} // namespace
