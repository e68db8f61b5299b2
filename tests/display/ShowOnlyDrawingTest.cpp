// Show Only A Group drawn off screen: of two 4 x 4 boxes either side of the view's centre, the one
// in a red group is drawn in the group's red and is picked there, the other is neither drawn nor
// picked; before the filter both are drawn. Pixels of the boxes' middles are worked from the view
// (half-height 10 about the origin on 64 pixels: 3.2 pixels a unit).
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/render/FrameRender.h"
#include "display/render/ShowOnlyFilters.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbGROUP.h"

#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSize = 64;
// (3, 0) and (-3, 0) in pixels; the row is the middle one whichever way rows count.
constexpr int kGroupedX = 41, kOtherX = 22, kMiddleY = 32;

class ShowOnlyDrawing : public qvxtest::OffscreenDrawing {
protected:
    ShowOnlyDrawing() : OffscreenDrawing(kSize) {}
    void TearDown() override
    {
        resetModelDisplayItems();
        displaySettings.groupColor = nullptr;
        OffscreenDrawing::TearDown();
    }
    SpTdbBODY* box(double x0)
    {
        std::vector<qvxtest::Corner> corners = qvxtest::boxCorners(4, 4, 1);
        for (qvxtest::Corner& c : corners) c[0] += x0, c[1] -= 2;
        SpTdbBODY* body = qvxtest::polyhedron(*model, corners, qvxtest::kBoxQuads).body;
        model->addEntity(body);
        return body;
    }
    bool picked(int x)
    {
        SelectionHitBuffer hits;
        return runGLSelection(x, kMiddleY, hits, 3, nullptr, -1) > 0;
    }
};

} // namespace

TEST_F(ShowOnlyDrawing, AGroupAloneIsDrawnInItsColourAndAloneIsPicked)
{
    SpTdbBODY* grouped = box(1);
    box(-5);
    auto* group = new SpTdbGROUP(&model->names, u"Right", 5);
    model->addGroup(group);
    group->addMember(grouped);
    group->setColor(new SpTcolor(1, 0, 0));

    qvxtest::renderDownZ(*model, kDrawShaded);
    EXPECT_TRUE(lit(kGroupedX, kMiddleY));
    // Its own colour first: not the group's red.
    const qvxtest::Rgb own = surface.at(kGroupedX, kMiddleY);
    EXPECT_FALSE(own[0] > 2 * own[1] && own[0] > 2 * own[2]);
    EXPECT_TRUE(lit(kOtherX, kMiddleY));
    EXPECT_TRUE(picked(kOtherX));

    ASSERT_TRUE(showOnlyGroup(*model, group, kShowGroup));
    qvxtest::renderDownZ(*model, kDrawShaded);
    const qvxtest::Rgb red = surface.at(kGroupedX, kMiddleY);
    EXPECT_GT(red[0], 2 * red[1]) << int(red[0]) << " " << int(red[1]) << " " << int(red[2]);
    EXPECT_GT(red[0], 2 * red[2]) << int(red[0]) << " " << int(red[1]) << " " << int(red[2]);
    EXPECT_FALSE(lit(kOtherX, kMiddleY));
    EXPECT_TRUE(picked(kGroupedX));
    EXPECT_FALSE(picked(kOtherX));
}
