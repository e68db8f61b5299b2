// The cosmetic list drawn off screen over a model: every kind in the cosmetic colour over the
// model's faces, light 1 only while it draws, the occurrence highlight under its path's
// placements, and the GL state put back afterwards.
#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/render/CosmeticDrawing.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/BrepFixtures.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdrawPATH.h"

#include "display/OffscreenDrawing.h"
#include "support/DownZView.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <numbers>

namespace {

// 96 pixels over 20 units at half-height 10: 4.8 pixels a unit, model 0 at pixel 48.
constexpr int kSize = 96;
int pixelOf(double x) { return int((x + 10.0) * kSize / 20.0); }

struct GlState {
    GLfloat color[4];
    GLfloat lineWidth;
    GLboolean light0, light1, depthTest;
    GLint depthFunc, modelviewDepth;

    static GlState read()
    {
        GlState s{};
        glGetFloatv(GL_CURRENT_COLOR, s.color);
        glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
        s.light0 = glIsEnabled(GL_LIGHT0);
        s.light1 = glIsEnabled(GL_LIGHT1);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        return s;
    }
    bool operator==(const GlState& o) const
    {
        return std::equal(color, color + 4, o.color) && lineWidth == o.lineWidth && light0 == o.light0 &&
               light1 == o.light1 && depthTest == o.depthTest && depthFunc == o.depthFunc &&
               modelviewDepth == o.modelviewDepth;
    }
};

// What the highlight hook saw while it drew.
struct HighlightSeen {
    SpTdbENTITY* entity = nullptr;
    bool depthOff = false;
    GlState state{};
    GLdouble modelview[16]{};
    int calls = 0;
};
HighlightSeen seen;

void recordHighlight(SpTdbENTITY* entity, bool depthOff)
{
    ++seen.calls;
    seen.entity = entity;
    seen.depthOff = depthOff;
    seen.state = GlState::read();
    glGetDoublev(GL_MODELVIEW_MATRIX, seen.modelview);
}

class CosmeticDrawing : public qvxtest::OffscreenDrawing {
protected:
    CosmeticDrawing() : OffscreenDrawing(kSize) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        clearCosmetics();
        cosmeticHooks.drawEntityHighlight = recordHighlight;
        seen = HighlightSeen{};
    }
    void TearDown() override
    {
        clearCosmetics();
        cosmeticHooks = SpTcosmeticHOOKS{};
        OffscreenDrawing::TearDown();
    }
    static qvxtest::Rgb rgbOf(const SpTcolor* c)
    {
        return {uint8_t(c->red * 255 + 0.5f), uint8_t(c->green * 255 + 0.5f), uint8_t(c->blue * 255 + 0.5f)};
    }
    // The cosmetic colour, predefined 14 (64, 0, 0), as light 1 shows it: red alone, at least as
    // bright as the colour itself.
    static bool cosmeticRed(const qvxtest::Rgb& p) { return p[1] == 0 && p[2] == 0 && p[0] >= 64; }
};

} // namespace

TEST_F(CosmeticDrawing, ItemsDrawOverTheModelInTheCosmeticColour)
{
    // A block 0..4 wide: the cosmetic lines crossing it show over its faces.
    qvxtest::boxBody(*model, 4, 4, 4);
    const double from[3] = {-8, 2, 0}, to[3] = {8, 2, 0};
    addMeasureArrow(from, to, false);
    SpTboxREC box;
    const double low[3] = {-6, -6, -1}, high[3] = {-2, -2, 1};
    std::copy(low, low + 3, box.minCorner);
    std::copy(high, high + 3, box.maxCorner);
    {
        SpTrefHOLDER<SpTcosmeticBBOX> outline(new SpTcosmeticBBOX(box, nullptr));
        appendCosmetic(outline.get());
    }
    const double centre[3] = {5, -5, 0}, U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    {
        viewState.halfHeight = 10.0f;
        SpTrefHOLDER<SpTcosmeticARC> arc(new SpTcosmeticARC(centre, U, V, 3, 0, std::numbers::pi));
        appendCosmetic(arc.get());
    }
    qvxtest::renderDownZ(*model, kDrawShaded);

    ASSERT_EQ(rgbOf(colorTable.predefinedColor(14)), (qvxtest::Rgb{64, 0, 0}));
    // The block's face stays as drawn away from the lines.
    EXPECT_FALSE(cosmeticRed(surface.at(pixelOf(1), pixelOf(1))));
    // The measuring line at y = 2 across the block's face, and beside it.
    EXPECT_TRUE(cosmeticRed(surface.at(pixelOf(1), pixelOf(2)))) << "over the block";
    EXPECT_TRUE(cosmeticRed(surface.at(pixelOf(-7), pixelOf(2))));
    // The box's outline at x = -6, its inside empty.
    EXPECT_TRUE(cosmeticRed(surface.at(pixelOf(-6), pixelOf(-4))));
    EXPECT_FALSE(lit(pixelOf(-4), pixelOf(-4)));
    // The arc's top at (5, -2), its chord's middle empty.
    EXPECT_TRUE(cosmeticRed(surface.at(pixelOf(5), pixelOf(-2))));
    EXPECT_FALSE(lit(pixelOf(5), pixelOf(-4)));
}

TEST_F(CosmeticDrawing, DrawingPutsBackEveryStateItChanges)
{
    // Root moves by (0, 0, 5) and Left by (1, 0, 0): the highlight is drawn under both.
    qvxtest::CarAssembly a(*model, true);
    const SpTdrawPATH viaLeft = qvxtest::pathOf({a.root, a.left});
    const double at[3] = {0, 0, 0};
    for (SpTcosmeticGRAPHIC* g : std::initializer_list<SpTcosmeticGRAPHIC*>{
             new SpTcosmeticPOINT(at), new SpTcosmeticPOINT2(at), new SpTcosmeticENT(a.hub, &viaLeft, 1)}) {
        SpTrefHOLDER<SpTcosmeticGRAPHIC> held(g);
        appendCosmetic(g);
    }
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glLineWidth(1.0f);
    glColor4f(0.1f, 0.2f, 0.3f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    viewState.lineWidth = 1.5;
    const GlState before = GlState::read();
    drawCosmetics(*displaySettings.cosmeticItems);
    EXPECT_TRUE(GlState::read() == before);

    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.entity, a.hub);
    EXPECT_FALSE(seen.depthOff);
    EXPECT_EQ(seen.state.lineWidth, 3.0f);
    EXPECT_FALSE(seen.state.light0);
    EXPECT_TRUE(seen.state.light1);
    EXPECT_EQ(seen.state.depthFunc, GL_LEQUAL);
    const SpTcolor* four = getCycleColor(4);
    EXPECT_FLOAT_EQ(seen.state.color[0], four->red);
    EXPECT_FLOAT_EQ(seen.state.color[1], four->green);
    EXPECT_FLOAT_EQ(seen.state.color[2], four->blue);
    EXPECT_NEAR(seen.modelview[12], 1.0, 1e-12);
    EXPECT_NEAR(seen.modelview[13], 0.0, 1e-12);
    EXPECT_NEAR(seen.modelview[14], 5.0, 1e-12);
}
