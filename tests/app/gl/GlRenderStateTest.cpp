// The start state of a new GL context, read back with glGet in an off-screen OSMesa context:
// every value set, light 1 defined but off, an opaque clear colour from a translucent
// background, and what a lit pixel of a face turns out to be.
#include "display/render/GlRenderState.h"
#include "display/DisplaySettings.h"
#include "modeldb/SpTcolor.h"

#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// Mesa keeps per-context framebuffer records that OSMesaDestroyContext leaves behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

constexpr int kSize = 8;

class GlRenderState : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kSize, kSize))
            GTEST_SKIP() << "no off-screen GL context";
        savedBackground = colorTable.backgroundColor;
        savedCurrent = colorTable.currentColor;
        SpTrCOUNT::addRef(savedBackground);
        SpTrCOUNT::addRef(savedCurrent);
    }
    void TearDown() override
    {
        if (!context) return;
        colorTable.setBackgroundColor(savedBackground);
        colorTable.setCurrentColor(savedCurrent);
        SpTrCOUNT::release(savedBackground);
        SpTrCOUNT::release(savedCurrent);
        OSMesaDestroyContext(context);
    }

    static std::array<float, 4> floats(GLenum light, GLenum name)
    {
        std::array<float, 4> v{};
        if (light) glGetLightfv(light, name, v.data());
        else glGetFloatv(name, v.data());
        return v;
    }
    static void expectNear(const std::array<float, 4>& got, std::array<float, 4> want, const char* what)
    {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " component " << i;
    }

    OSMesaContext context = nullptr;
    std::vector<GLubyte> pixels = std::vector<GLubyte>(kSize * kSize * 4);
    SpTcolor* savedBackground = nullptr;
    SpTcolor* savedCurrent = nullptr;
};

TEST_F(GlRenderState, EveryValueReadsBack)
{
    // A translucent background still clears opaque.
    SpTcolor* background = new SpTcolor(0.25f, 0.5f, 0.75f, 0.3f);
    SpTcolor* current = new SpTcolor(1.0f, 0.5f, 0.0f, 1.0f);
    colorTable.setBackgroundColor(background);
    colorTable.setCurrentColor(current);
    initGLState(2.0);

    expectNear(floats(0, GL_COLOR_CLEAR_VALUE), {0.25f, 0.5f, 0.75f, 1.0f}, "clear colour");
    GLdouble depthClear = 0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depthClear);
    EXPECT_EQ(depthClear, 1.0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);

    struct Light {
        GLenum light;
        bool enabled;
        std::array<float, 4> ambient, diffuse, specular;
    } lights[] = {
        {GL_LIGHT0, true, {0.2f, 0.2f, 0.2f, 1}, {0.7f, 0.7f, 0.7f, 1}, {1, 1, 1, 1}},
        {GL_LIGHT1, false, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
    };
    for (const Light& l : lights) {
        EXPECT_EQ(bool(glIsEnabled(l.light)), l.enabled);
        // Set under an identity modelview: the eye-space position is the one given.
        expectNear(floats(l.light, GL_POSITION), {1, 1, 1, 0}, "position");
        expectNear(floats(l.light, GL_AMBIENT), l.ambient, "ambient");
        expectNear(floats(l.light, GL_DIFFUSE), l.diffuse, "diffuse");
        expectNear(floats(l.light, GL_SPECULAR), l.specular, "specular");
    }
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    expectNear(floats(0, GL_LIGHT_MODEL_AMBIENT), {0.35f, 0.35f, 0.35f, 1}, "light model ambient");
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &value);
    EXPECT_EQ(value, GL_TRUE);

    // The back material is what colour material leaves alone (it follows the front only).
    std::array<float, 4> material{};
    glGetMaterialfv(GL_BACK, GL_AMBIENT, material.data());
    expectNear(material, {0.4f, 0.4f, 0.4f, 1}, "back ambient");
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, material.data());
    expectNear(material, {0.6f, 0.6f, 0.6f, 1}, "back diffuse");
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        glGetMaterialfv(face, GL_SPECULAR, material.data());
        expectNear(material, {0.7f, 0.7f, 0.7f, 1}, "specular");
        glGetMaterialfv(face, GL_SHININESS, material.data());
        EXPECT_EQ(material[0], 35.0f);
    }
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &value);
    EXPECT_EQ(value, GL_FRONT);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &value);
    EXPECT_EQ(value, GL_AMBIENT_AND_DIFFUSE);
    expectNear(floats(0, GL_CURRENT_COLOR), {1.0f, 0.5f, 0.0f, 1.0f}, "current colour");

    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 5.0f);
    glGetFloatv(GL_LINE_WIDTH, &size);
    EXPECT_EQ(size, 2.0f);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &size);
    EXPECT_EQ(size, 1.0f);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &size);
    EXPECT_EQ(size, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST_F(GlRenderState, ClearedAndLitPixels)
{
    colorTable.setBackgroundColor(colorTable.predefinedColor(26));
    SpTcolor* white = colorTable.predefinedColor(8);
    colorTable.setCurrentColor(white);
    initGLState(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    // Colour 26 of the table is (0, 0, 128).
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 128);
    EXPECT_EQ(pixels[3], 255);

    // A white face turned to the viewer, lit as the lighting equation gives by hand: the model's
    // ambient 0.35 and light 0's 0.2, its diffuse 0.7 times n.l = 1/sqrt(3), and its specular
    // 0.7 times (n.h)^35 for the half vector of l and the viewer's (0,0,1).
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glFinish();
    const double halfVector = (1.0 / std::sqrt(3.0) + 1.0) / std::sqrt(2.0 + 2.0 / std::sqrt(3.0));
    const double lit = 0.35 + 0.2 + 0.7 / std::sqrt(3.0) + 0.7 * std::pow(halfVector, 35.0);
    const int expected = int(std::lround(std::min(lit, 1.0) * 255));
    const GLubyte* middle = &pixels[(kSize / 2 * kSize + kSize / 2) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle[c], expected, 2) << "channel " << c;
}

TEST_F(GlRenderState, TwoSidedColouringSwitch)
{
    initGLState(1.0);
    const int32_t saved = displaySettings.flags;
    displaySettings.flags &= ~kTwoSidedColoring;
    GLint face = 0;
    for (GLint expected : {GL_FRONT_AND_BACK, GL_FRONT}) {
        toggleTwoSidedColoring();
        glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
        EXPECT_EQ(face, expected);
        EXPECT_EQ((displaySettings.flags & kTwoSidedColoring) != 0, expected == GL_FRONT_AND_BACK);
    }
    displaySettings.flags = saved;
}

} // namespace
