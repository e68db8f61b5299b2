// Model pictures drawn off screen by OSMesa: a fitted unit cube at 320 x 240 in the five draw
// modes against the fit rule and projection worked by hand, the same picture as the window's
// frame at 64 x 64 pixel for pixel, the window's lists left as they were, sizes refused, and the
// lines of an image written at three times the view three pixels wide.
#include "display/offscreen/OffscreenRender.h"
#include "display/render/FrameRender.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbFACE.h"

#include "display/OffscreenDrawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using qvxtest::Rgb;

// The cube's middle moved to the origin.
constexpr double kCentred[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5, -0.5, -0.5, 1};

const struct {
    const char* name;
    int32_t flags;
} kModes[] = {{"Shaded", kDrawShaded}, {"Shaded Edge", kDrawShadedEdge}, {"Wire", kDrawWire},
              {"Boundary Wire", kDrawBoundaryWire}, {"Hidden Line Wire", kDrawWire | kHiddenLine}};

class OffscreenRender : public qvxtest::OffscreenDrawing {
protected:
    OffscreenRender() : OffscreenDrawing(64) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        cube = qvxtest::boxBody(*model);
        buildModelDisplayLists(*model, false);
        model->rebuildDisplayList();
        fitViewToExtents();
    }

    qvxtest::Polyhedron cube;
};

TEST_F(OffscreenRender, FittedCubeAt320x240)
{
    // Half-height 0.6 (0.6 x the extent 1) on the shorter side: x from -0.8 to 0.8 over 320
    // pixels and y from -0.6 to 0.6 over 240. The cube's -0.5 to 0.5 covers columns 60 to 259
    // and rows 20 to 219 from the top; edges lie on those borders and may take the pixel beside.
    EXPECT_FLOAT_EQ(viewState.halfHeight, 0.6f);
    const Rgb empty = background();
    for (const auto& mode : kModes) {
        displaySettings.flags = mode.flags;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(renderModelOffscreen(*model, 320, 240, rgba, kCentred)) << mode.name;
        ASSERT_EQ(rgba.size(), 320u * 240u * 4u);
        int left = 320, right = -1, top = 240, bottom = -1;
        for (int r = 0; r < 240; ++r)
            for (int c = 0; c < 320; ++c) {
                const uint8_t* p = &rgba[(size_t(r) * 320 + size_t(c)) * 4];
                if (p[0] == empty[0] && p[1] == empty[1] && p[2] == empty[2]) continue;
                left = std::min(left, c), right = std::max(right, c);
                top = std::min(top, r), bottom = std::max(bottom, r);
            }
        const int slack = mode.flags == kDrawShaded ? 0 : 1;
        EXPECT_NEAR(left, 60, slack) << mode.name;
        EXPECT_NEAR(right, 259, slack) << mode.name;
        EXPECT_NEAR(top, 20, slack) << mode.name;
        EXPECT_NEAR(bottom, 219, slack) << mode.name;
        const uint8_t* middle = &rgba[(size_t(120) * 320 + 160) * 4];
        const bool filled = !(middle[0] == empty[0] && middle[1] == empty[1] && middle[2] == empty[2]);
        EXPECT_EQ(filled, bool(mode.flags & (kDrawShaded | kDrawShadedEdge))) << mode.name;
    }
}

TEST_F(OffscreenRender, SamePictureAsTheWindowAndTheWindowListsKept)
{
    std::vector<uint32_t> ids;
    for (SpTdbFACE* face : cube.faces) ids.push_back(face->displayList);
    for (const auto& mode : kModes) {
        // A new draw mode compiles the window's whole-model list again.
        displaySettings.flags = mode.flags;
        model->rebuildDisplayList();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(kCentred);
        setupProjection();
        renderFrame();
        glFinish();
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(renderModelOffscreen(*model, 64, 64, rgba, kCentred)) << mode.name;
        int differing = 0;
        for (int y = 0; y < 64; ++y)
            differing += std::memcmp(&rgba[size_t(63 - y) * 64 * 4], &surface.pixels[size_t(y) * 64 * 4], 64 * 4) != 0;
        EXPECT_EQ(differing, 0) << mode.name << ": rows that differ";
        // The window's context is current again, its lists where they were.
        EXPECT_EQ(glWindowContext.viewWindow, &surface);
        EXPECT_EQ(viewState.renderOffscreen, 0);
        EXPECT_EQ(highlightedEntityCount, 0);
        for (size_t i = 0; i < cube.faces.size(); ++i) {
            EXPECT_EQ(cube.faces[i]->displayList, ids[i]);
            EXPECT_TRUE(glIsList(ids[i]));
            EXPECT_FALSE(findAttribute(cube.faces[i]->attributes, "DisLst").present());
        }
    }
}

// Rows lit in column x of the top half of the picture: the first and how many in a row from it.
std::pair<int, int> litRun(const std::vector<uint8_t>& rgba, int side, int x, const Rgb& empty)
{
    int first = -1, count = 0;
    for (int y = 0; y < side / 2; ++y) {
        const uint8_t* p = &rgba[(size_t(y) * size_t(side) + size_t(x)) * 4];
        const bool lit = !(p[0] == empty[0] && p[1] == empty[1] && p[2] == empty[2]);
        if (lit && first < 0) first = y;
        if (lit && first >= 0 && y == first + count) ++count;
    }
    return {first, count};
}

TEST_F(OffscreenRender, AnImageAtThreeTimesTheViewDrawsItsLinesThreeWide)
{
    // The image write draws a multiple m of the view at m times its size with the line width m:
    // the cube's top edge (y 0.5, the view's y running from -0.6 to 0.6) crosses the middle
    // column at 1/12 of the height from the top, row 5.33 of 64 and 16 of 192, one row wide at
    // the view's size and three at three times it.
    displaySettings.flags = kDrawWire;
    const Rgb empty = background();
    const struct {
        int multiple;
        double edgeRow;
    } cases[] = {{1, 64.0 / 12}, {3, 192.0 / 12}};
    for (const auto& c : cases) {
        const int side = 64 * c.multiple;
        viewState.lineWidth = c.multiple;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(renderModelOffscreen(*model, side, side, rgba, kCentred)) << c.multiple;
        for (const int x : {side / 2, side / 3}) {
            const auto [first, count] = litRun(rgba, side, x, empty);
            EXPECT_EQ(count, c.multiple) << "multiple " << c.multiple << ", column " << x;
            EXPECT_NEAR(first + count / 2.0, c.edgeRow, 1.0) << "multiple " << c.multiple << ", column " << x;
        }
    }
}

TEST_F(OffscreenRender, SizesRefused)
{
    std::vector<uint8_t> rgba = {1, 2, 3};
    for (const auto& size : {std::pair{0, 10}, std::pair{10, -1}, std::pair{1 << 20, 1}})
        EXPECT_FALSE(renderModelOffscreen(*model, size.first, size.second, rgba)) << size.first << " x " << size.second;
    EXPECT_EQ(rgba.size(), 3u);
}

} // namespace
