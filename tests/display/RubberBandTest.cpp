// The rubber band: its colour from the background by the byte rule worked by hand, and the XOR
// drawing into an off-screen buffer: a started band changes exactly its outline to the
// background XOR the band colour, a moved one leaves only the new outline, an ended one gives the
// picture back unchanged and the GL state as it was.
#include "display/ViewState.h"
#include "display/render/FrameRender.h"

#include "display/OffscreenDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSize = 64;

TEST(RubberBandColor, ChannelsFromTheBackground)
{
    // v = channel x 255 truncated; v XOR 0xF0 below 129, else v AND 0xF0; then OR 0x0F.
    const struct {
        float channel;
        uint8_t band;
    } cases[] = {{0.0f, 0xFF}, {1.0f, 0xFF}, {128.5f / 255, 0x7F}, {0.2f, 0xCF}, {0.3f, 0xBF}, {0.75f, 0xBF}};
    for (const auto& c : cases) EXPECT_EQ(rubberBandChannel(c.channel), c.band) << c.channel;
}

class RubberBand : public qvxtest::OffscreenDrawing {
protected:
    RubberBand() : OffscreenDrawing(kSize) {}

    struct Box {
        int left = kSize, right = -1, bottom = kSize, top = -1, count = 0;
    };
    // The pixels that differ from the picture before the band, each checked to hold the
    // background XOR the band colour.
    Box changed(const std::vector<GLubyte>& before)
    {
        Box box;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const size_t i = (size_t(y) * kSize + size_t(x)) * 4;
                if (std::equal(&before[i], &before[i] + 3, &surface.pixels[i])) continue;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(surface.pixels[i + k], before[i + k] ^ glWindowContext.bandColor[k]) << x << "," << y;
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.bottom = std::min(box.bottom, y), box.top = std::max(box.top, y);
                ++box.count;
            }
        return box;
    }
};

TEST_F(RubberBand, XorOutlineStartedMovedAndErased)
{
    displaySettings.flags = kDrawShaded;
    viewState.halfHeight = 1.0f;
    viewState.projectionDepth = -10.0f;
    setupProjection();
    renderFrame();
    glFinish();
    const std::vector<GLubyte> picture = surface.pixels;

    // Anchor (10, 10), corner (40, 30) in client pixels from the top: GL columns 10 to 40 and
    // rows 34 to 54, an outline of about 2 x (30 + 20) pixels.
    glWindowContext.drawRubberBand(0, 0, 10, 10, 40, 30, 1);
    glFinish();
    Box box = changed(picture);
    EXPECT_NEAR(box.left, 10, 1);
    EXPECT_NEAR(box.right, 40, 1);
    EXPECT_NEAR(box.bottom, 34, 1);
    EXPECT_NEAR(box.top, 54, 1);
    EXPECT_NEAR(box.count, 100, 4);
    EXPECT_FALSE(lit(25, 44)) << "inside the outline";

    // Moved to (50, 20): only the new outline, columns 10 to 50, rows 44 to 54.
    glWindowContext.drawRubberBand(40, 30, 10, 10, 50, 20, 3);
    glFinish();
    box = changed(picture);
    EXPECT_NEAR(box.right, 50, 1);
    EXPECT_NEAR(box.bottom, 44, 1);
    EXPECT_NEAR(box.count, 2 * (40 + 10), 4);

    glWindowContext.drawRubberBand(50, 20, 10, 10, 0, 0, 2);
    glFinish();
    EXPECT_EQ(changed(picture).count, 0);
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RubberBand, MovesWaitForOneFlushAndAStartOrEndFlushesAtOnce)
{
    renderFrame();
    glFinish();
    const std::vector<GLubyte> picture = surface.pixels;
    glWindowContext.drawRubberBand(0, 0, 10, 10, 40, 30, 1);
    EXPECT_FALSE(glWindowContext.bandFlushPending);
    glWindowContext.drawRubberBand(40, 30, 10, 10, 50, 20, 3);
    glWindowContext.drawRubberBand(50, 20, 10, 10, 30, 40, 3);
    EXPECT_TRUE(glWindowContext.bandFlushPending);
    glWindowContext.flushRubberBand();
    EXPECT_FALSE(glWindowContext.bandFlushPending);
    glFinish();
    // Only the last corner's outline, columns 10 to 30 and rows 24 to 54, as if each move had been
    // shown.
    const Box box = changed(picture);
    EXPECT_NEAR(box.right, 30, 1);
    EXPECT_NEAR(box.bottom, 24, 1);
    EXPECT_NEAR(box.count, 2 * (20 + 30), 4);
    // A move left unflushed is ended all the same.
    glWindowContext.drawRubberBand(30, 40, 10, 10, 45, 35, 3);
    glWindowContext.drawRubberBand(45, 35, 10, 10, 0, 0, 2);
    EXPECT_FALSE(glWindowContext.bandFlushPending);
    glFinish();
    EXPECT_EQ(changed(picture).count, 0);
}

} // namespace
