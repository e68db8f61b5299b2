// One part placed twice, drawn into an off-screen OSMesa buffer: hiding or colouring one
// occurrence changes only that occurrence's pixels, the blanked flag hides every occurrence, and
// the whole-model display list shows the same as entity-by-entity drawing.
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "display/render/ModelDisplay.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdrawPATH.h"

#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qvxtest::Rgb;

// 96 pixels over 20 units at half-height 10: 4.8 pixels a unit, model 0 at pixel 48. The cube
// 0..2 placed at x -6 and +4 covers pixels 19.2-28.8 and 67.2-76.8 across, 48-57.6 up.
constexpr int kSize = 96;
struct Region {
    int left, right, bottom, top;
};
constexpr Region kLeftCube = {21, 27, 50, 56};
constexpr Region kRightCube = {69, 75, 50, 56};

class OccurrenceStateDisplay : public qvxtest::OffscreenDrawing {
protected:
    OccurrenceStateDisplay() : OffscreenDrawing(kSize) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        cube = qvxtest::boxBody(*model, 2, 2, 2);
        auto* part = new SpTdbINSTgroup(&model->names, u"Part");
        auto* holder = new SpTdbINSTgroup(&model->names, u"Holder");
        qvxtest::putInto(*model, part, cube.body);
        left = qvxtest::putInto(*model, holder, new SpTdbINSTANCE(part, model, u"Left"));
        right = qvxtest::putInto(*model, holder, new SpTdbINSTANCE(part, model, u"Right"));
        left->setTransform(qvxtest::moveBy(-6, 0, 0));
        right->setTransform(qvxtest::moveBy(4, 0, 0));
        root = new SpTdbINSTANCE(holder, model, u"Root");
    }
    void TearDown() override
    {
        highlightedEntityCount = savedCount;
        OffscreenDrawing::TearDown();
    }

    // Down z at half-height 10, lists rebuilt; entity by entity when asked (as while a highlight
    // shows), else through the whole-model list.
    void render(bool entityByEntity)
    {
        highlightedEntityCount = entityByEntity ? 1 : 0;
        qvxtest::renderDownZ(*model, kDrawShaded);
    }
    std::vector<Rgb> pixels(const Region& r) const
    {
        std::vector<Rgb> out;
        for (int y = r.bottom; y <= r.top; ++y)
            for (int x = r.left; x <= r.right; ++x) out.push_back(surface.at(x, y));
        return out;
    }
    bool empty(const Region& r) const
    {
        for (const Rgb& p : pixels(r))
            if (p != background()) return false;
        return true;
    }
    bool allRed(const Region& r) const
    {
        for (const Rgb& p : pixels(r))
            if (p[0] < 100 || p[0] < 3 * p[1] || p[0] < 3 * p[2]) return false;
        return true;
    }
    qvxtest::Polyhedron cube;
    SpTdbINSTANCE* left = nullptr;
    SpTdbINSTANCE* right = nullptr;
    SpTdbINSTANCE* root = nullptr;
    int32_t savedCount = highlightedEntityCount;
};

TEST_F(OccurrenceStateDisplay, HidingOrColouringOneOccurrenceLeavesTheOtherAsItWas)
{
    const SpTdrawPATH viaLeft = qvxtest::pathOf({root, left});
    const SpTdrawPATH viaRight = qvxtest::pathOf({root, right});
    for (bool entityByEntity : {false, true}) {
        SCOPED_TRACE(entityByEntity ? "entity by entity" : "whole-model list");
        render(entityByEntity);
        ASSERT_FALSE(empty(kLeftCube));
        ASSERT_FALSE(empty(kRightCube));
        const std::vector<Rgb> leftBefore = pixels(kLeftCube), rightBefore = pixels(kRightCube);
        EXPECT_FALSE(allRed(kLeftCube));

        qvxtest::hideOnPath(cube.body, viaLeft);
        render(entityByEntity);
        EXPECT_TRUE(empty(kLeftCube));
        EXPECT_EQ(pixels(kRightCube), rightBefore);

        cube.body->blanked = 1;
        render(entityByEntity);
        EXPECT_TRUE(empty(kLeftCube));
        EXPECT_TRUE(empty(kRightCube)) << "the flag hides every occurrence";
        cube.body->blanked = 0;
        removeAttribute(cube.body->attributes, "blnkPth");

        SpTcolor* red = new SpTcolor(1, 0, 0);
        cube.body->setPathColor(&viaRight, red);
        render(entityByEntity);
        EXPECT_TRUE(allRed(kRightCube));
        EXPECT_EQ(pixels(kLeftCube), leftBefore);
        removeAttribute(cube.body->attributes, "clrPth");
    }
}

} // namespace
