// Frames drawn into an off-screen OSMesa buffer through the GL window holder: the projection of
// each window shape read back from GL, the pixel size, the fit rules, the passes a frame makes
// over the draw lists for each display mode, the depth the hidden-line pass leaves, the axes in
// their corner viewport in colours worked out from the lights, and the state a frame leaves.
#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "display/render/GlRenderState.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdocDATA.h"
#include "display/OffscreenSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using qvxtest::OffscreenSurface;

// What an item saw each time it was drawn.
struct DrawCall {
    int32_t flags;
    const SpTcolor* base;
    bool blend;
    bool depthWrites;
};

// A quad across the middle of the view at depth z = 0, and a line just above y = 0 at z = -1
// behind it, drawn in red; the depth pass gets the quad only.
class RecordingItem : public SpTdrawITEM {
public:
    explicit RecordingItem(std::vector<std::pair<const RecordingItem*, DrawCall>>& log) : SpTdrawITEM(99), calls(log) {}
    void draw(SpTdrawPATH*, SpTcolor* base) override
    {
        GLboolean depthMask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        calls.push_back({this, {displaySettings.flags, base, glIsEnabled(GL_BLEND) == GL_TRUE, depthMask == GL_TRUE}});
        if (!drawsGeometry) return;
        glDisable(GL_LIGHTING);
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3d(-0.5, -0.5, 0);
        glVertex3d(0.5, -0.5, 0);
        glVertex3d(0.5, 0.5, 0);
        glVertex3d(-0.5, 0.5, 0);
        glEnd();
        if (!(displaySettings.flags & kHiddenLine)) {
            glBegin(GL_LINES);
            glVertex3d(-2, 0.01, -1);
            glVertex3d(2, 0.01, -1);
            glEnd();
        }
        glEnable(GL_LIGHTING);
        glColor4f(base->red, base->green, base->blue, base->alpha);
    }
    bool drawsGeometry = false;
    std::vector<std::pair<const RecordingItem*, DrawCall>>& calls;
};

class FrameRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface.context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (!surface.context) GTEST_SKIP() << "no off-screen GL context";
        if (!docData.currentModel) newModel();
        savedFlags = displaySettings.flags;
        savedView = viewState;
        glWindowContext.setViewWindow(&surface);
        resize(64, 64);
    }
    void TearDown() override
    {
        displaySettings.flags = savedFlags;
        viewState = savedView;
        glWindowContext.setViewWindow(nullptr);
        clearItemList(displaySettings.overlayDrawItems);
        resetModelDisplayItems();
        if (!surface.context) return;
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(surface.context);
    }
    void resize(int32_t width, int32_t height)
    {
        surface.resize(width, height);
        ASSERT_TRUE(glWindowContext.makeCurrent());
        initGLState();
    }
    static std::array<double, 16> matrix(GLenum which)
    {
        std::array<double, 16> m{};
        glGetDoublev(which, m.data());
        return m;
    }
    // Two items in the model draw list, the later one drawing the quad and line.
    void addItems()
    {
        clearItemList(displaySettings.modelDrawItems);
        first = new RecordingItem(calls);
        second = new RecordingItem(calls);
        second->drawsGeometry = true;
        appendDrawItem(displaySettings.modelDrawItems, first);
        appendDrawItem(displaySettings.modelDrawItems, second);
    }

    OffscreenSurface surface;
    int32_t savedFlags = 0;
    ViewState savedView;
    std::vector<std::pair<const RecordingItem*, DrawCall>> calls;
    RecordingItem* first = nullptr;
    RecordingItem* second = nullptr;
};

TEST_F(FrameRender, ProjectionOfEachWindowShape)
{
    // Half-height 10: the shorter side spans -10..10, the longer one its share more.
    const struct {
        int32_t width, height;
        double right, top;
    } cases[] = {{800, 600, 40.0 / 3.0, 10}, {600, 800, 10, 40.0 / 3.0}, {600, 600, 10, 10}};
    for (const auto& c : cases) {
        resize(c.width, c.height);
        viewState.halfHeight = 10.0f;
        viewState.projectionDepth = -50.0f;
        setupProjection();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        const auto p = matrix(GL_PROJECTION_MATRIX);
        // An orthographic matrix holds 2 / (right - left), 2 / (top - bottom), -2 / (far - near).
        EXPECT_NEAR(2.0 / p[0], 2 * c.right, 1e-4) << c.width << " x " << c.height;
        EXPECT_NEAR(2.0 / p[5], 2 * c.top, 1e-4) << c.width << " x " << c.height;
        EXPECT_NEAR(p[10], -2.0 / (50.0 - -50.0), 1e-7) << "near -50, far 50";
        // One pixel is the view height over the pixel rows.
        EXPECT_NEAR(displaySettings.pixelSize, 2 * c.top / c.height, 1e-6);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

TEST_F(FrameRender, AWindowOfNoSizeKeepsAFiniteProjection)
{
    surface.reportedWidth = 0;
    surface.reportedHeight = 0;
    viewState.halfHeight = 10.0f;
    viewState.projectionDepth = -50.0f;
    setupProjection();
    for (double value : matrix(GL_PROJECTION_MATRIX)) EXPECT_TRUE(std::isfinite(value));
    EXPECT_TRUE(std::isfinite(displaySettings.pixelSize));
}

TEST_F(FrameRender, FitRulesAndProjectionDepth)
{
    // Nothing shown: the extents are the cube -1..1, so half-height 1.2 and depth -8; the empty
    // model's projection depth is -8 as well.
    displaySettings.flags &= ~kAxesAtOrigin;
    fitViewToExtents();
    EXPECT_FLOAT_EQ(viewState.halfHeight, 1.2f);
    EXPECT_FLOAT_EQ(viewState.projectionDepth, -8.0f);
    newModel();
    EXPECT_DOUBLE_EQ(updateProjectionDepth(), 8.0);
    EXPECT_FLOAT_EQ(viewState.projectionDepth, -8.0f);

    SpTboxREC box;
    const double low[3] = {10, 10, 0}, high[3] = {20, 30, 0};
    extendBoxByPoint(&box, low);
    extendBoxByPoint(&box, high);
    setViewHalfHeightFromBox(box);
    EXPECT_FLOAT_EQ(viewState.halfHeight, 12.0f) << "0.6 of the y extent 20";
    SpTboxREC point;
    extendBoxByPoint(&point, low);
    setViewHalfHeightFromBox(point);
    EXPECT_FLOAT_EQ(viewState.halfHeight, 1e-10f);
}

TEST_F(FrameRender, PassesOverTheDrawListsByDisplayMode)
{
    SpTcolor* defaultColour = colorTable.predefinedColor(0);
    SpTcolor* background = colorTable.backgroundColor;
    // The passes (flags and base colour each saw, later item first), as each mode asks.
    const struct {
        const char* name;
        int32_t flags;
        std::vector<DrawCall> want;
    } cases[] = {
        {"shaded", kDrawShaded, {{kDrawShaded, defaultColour, false, true}}},
        {"wire", kDrawWire, {{kDrawWire | kPolygonsAsLines, defaultColour, false, true}}},
        {"hidden line",
         kDrawWire | kHiddenLine,
         {{kDrawShaded | kHiddenLine, background, false, true}, {kDrawWire | kPolygonsAsLines, defaultColour, false, true}}},
        {"translucent shaded",
         kDrawShaded | kTranslucentColors,
         {{kDrawShaded | kTranslucentColors, defaultColour, false, true},
          {kDrawShaded | kTranslucentColors, defaultColour, true, false}}},
        {"translucent shaded edge",
         kDrawShadedEdge | kTranslucentColors,
         {{kDrawShadedEdge | kTranslucentColors, defaultColour, false, true},
          {kDrawShadedEdge | kTranslucentColors, defaultColour, true, false}}},
        {"translucent with random colours", kDrawShaded | kTranslucentColors | kRandomColors,
         {{kDrawShaded | kTranslucentColors | kRandomColors, defaultColour, false, true}}},
        {"translucent in wire", kDrawWire | kTranslucentColors,
         {{kDrawWire | kTranslucentColors | kPolygonsAsLines, defaultColour, false, true}}},
    };
    for (const auto& c : cases) {
        addItems();
        calls.clear();
        surface.swaps = 0;
        displaySettings.flags = c.flags | kRedrawRequest;
        renderFrame();
        ASSERT_EQ(calls.size(), 2 * c.want.size()) << c.name;
        for (size_t pass = 0; pass < c.want.size(); ++pass)
            for (size_t k = 0; k < 2; ++k) {
                const auto& [item, got] = calls[2 * pass + k];
                const DrawCall& want = c.want[pass];
                EXPECT_EQ(item, k == 0 ? second : first) << c.name << ": the last item first";
                EXPECT_EQ(got.flags & ~kRedrawRequest, want.flags) << c.name << " pass " << pass;
                EXPECT_EQ(got.base, want.base) << c.name << " pass " << pass;
                EXPECT_EQ(got.blend, want.blend) << c.name << " pass " << pass;
                EXPECT_EQ(got.depthWrites, want.depthWrites) << c.name << " pass " << pass;
            }
        EXPECT_EQ(surface.swaps, 1) << c.name;
        EXPECT_EQ(displaySettings.flags & ~kPolygonsAsLines, c.flags) << c.name << ": the redraw request is cleared";
    }
}

TEST_F(FrameRender, HiddenLineKeepsTheDepthOfTheFaces)
{
    // The line behind the quad is hidden where the quad covers it and seen beyond; the quad
    // itself is drawn (red) in the second pass.
    resize(64, 64);
    viewState.halfHeight = 1.0f;
    viewState.projectionDepth = -4.0f;
    setupProjection();
    addItems();
    const std::array<uint8_t, 3> red = {255, 0, 0};
    for (int32_t mode : {int32_t(kDrawWire | kHiddenLine), int32_t(kDrawWire)}) {
        displaySettings.flags = mode;
        renderFrame();
        glFinish();
        // The line runs along the middle row; the quad spans the middle half of the view.
        EXPECT_EQ(surface.at(4, 32), red) << "the line outside the quad";
        // In wire mode the quad is its outline: its inside shows the line, unless the depth pass
        // put the face there.
        const bool hidden = mode & kHiddenLine;
        const std::array<uint8_t, 3> inside = surface.at(40, 32);
        EXPECT_EQ(inside == red, !hidden) << (hidden ? "the line behind the face" : "the line seen through the wire quad");
    }
}

TEST_F(FrameRender, AxesInTheLowerLeftCorner)
{
    // A window 40 high: the axes stay in the 40 x 40 corner. A line lit by light 1 alone (its
    // full ambient term) and the ambient model 0.35 shows 1.35 times its colour.
    clearItemList(displaySettings.modelDrawItems);
    resize(100, 40);
    viewState.halfHeight = 10.0f;
    viewState.projectionDepth = -40.0f;
    setupProjection();
    displaySettings.flags = kDrawShaded | kAxesInCorner;
    renderFrame();
    glFinish();
    const std::array<uint8_t, 3> background = surface.at(99, 39);
    const std::array<std::array<int, 3>, 3> lit = {{{207, 34, 34}, {34, 207, 34}, {34, 34, 207}}};
    std::array<int, 3> found = {0, 0, 0};
    int outside = 0;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            const auto pixel = surface.at(x, y);
            if (pixel == background) continue;
            if (x >= 40) ++outside;
            for (int axis = 0; axis < 3; ++axis) {
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(int(pixel[k]) - lit[axis][k]) <= 2;
                found[axis] += near;
            }
        }
    EXPECT_EQ(outside, 0);
    // X points right and Y up from the corner's middle; Z points at the viewer, a dot at most.
    EXPECT_GT(found[0], 5);
    EXPECT_GT(found[1], 5);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 100) << "the view's viewport comes back";
    EXPECT_EQ(viewport[3], 40);
}

TEST_F(FrameRender, AFrameLeavesTheStateItFound)
{
    addItems();
    viewState.halfHeight = 1.0f;
    viewState.projectionDepth = -4.0f;
    setupProjection();
    const auto projection = matrix(GL_PROJECTION_MATRIX);
    const auto modelView = matrix(GL_MODELVIEW_MATRIX);
    for (int32_t flags : {int32_t(kDrawShaded | kAxesInCorner | kTranslucentColors),
                          int32_t(kDrawWire | kHiddenLine | kAxesAtScreenCenter), int32_t(kDrawShadedEdge | kAxesAtOrigin)}) {
        displaySettings.flags = flags;
        renderFrame();
        EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection) << flags;
        EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelView) << flags;
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f);
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
        EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_TRUE(depthWrites);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        const SpTcolor* base = colorTable.predefinedColor(0);
        EXPECT_EQ((std::array<float, 4>{colour[0], colour[1], colour[2], colour[3]}),
                  (std::array<float, 4>{base->red, base->green, base->blue, base->alpha}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

} // namespace
