// Local coordinate system triads drawn by a frame into an off-screen buffer: the axes turned by
// the system's frame land on the pixels the projection gives them, and the selection pass names
// the system where its axes are and nowhere else.
#include "display/render/FrameRender.h"
#include "modeldb/SpTdbLCS.h"

#include "display/OffscreenDrawing.h"

#include <GL/gl.h>

#include <vector>

namespace {

using qvxtest::OffscreenDrawing;
using qvxtest::Rgb;

// A 200 x 200 window 20 units high: 10 pixels a unit, the model origin at window (100, 100).
// The system sits at (2.05, 3.05), the middle of pixel (120, 130), turned a quarter about z: its
// x axis points along model +y, its y axis along model -x. An axis is 0.105 x 10 units long,
// 10.5 pixels.
constexpr double kTurnedFrame[12] = {2.05, 3.05, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};

class LcsTriad : public OffscreenDrawing {
protected:
    LcsTriad() : OffscreenDrawing(200) {}
    void SetUp() override
    {
        OffscreenDrawing::SetUp();
        if (IsSkipped()) return;
        viewState.halfHeight = 10.0f;
        viewState.projectionDepth = -40.0f;
        setupProjection();
        lcs = new SpTdbLCS(kTurnedFrame, nullptr, nullptr);
        model->addLcs(lcs);
    }
    static bool mostlyRed(const Rgb& p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }
    static bool mostlyGreen(const Rgb& p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; }
    // The names of the hits of one selection pass over the system with the projection in force.
    std::vector<GLuint> selectionNames()
    {
        std::vector<GLuint> buffer(64);
        glSelectBuffer(GLsizei(buffer.size()), buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(0);
        lcs->drawForSelection(nullptr, nullptr);
        const GLint hits = glRenderMode(GL_RENDER);
        std::vector<GLuint> names;
        for (GLint h = 0, at = 0; h < hits; ++h) {
            names.push_back(buffer[size_t(at) + 3]);
            at += 3 + int(buffer[size_t(at)]);
        }
        return names;
    }

    SpTdbLCS* lcs = nullptr;
};

TEST_F(LcsTriad, AFrameDrawsTheTurnedAxesWhereTheProjectionPutsThem)
{
    displaySettings.flags = kDrawShaded;
    renderFrame();
    glFinish();
    EXPECT_TRUE(mostlyRed(surface.at(120, 136))) << "x axis, up from the origin";
    EXPECT_TRUE(mostlyRed(surface.at(120, 139)));
    EXPECT_TRUE(mostlyGreen(surface.at(114, 130))) << "y axis, left of the origin";
    EXPECT_TRUE(mostlyGreen(surface.at(111, 130)));
    // Past the tips and where the unturned axes would run: nothing.
    for (const auto& [x, y] : {std::pair{120, 144}, std::pair{106, 130}, std::pair{126, 130}, std::pair{120, 124}})
        EXPECT_FALSE(lit(x, y)) << x << ", " << y;
    // A blanked system is not drawn.
    lcs->blanked = 1;
    renderFrame();
    glFinish();
    EXPECT_FALSE(lit(120, 136));
    EXPECT_FALSE(lit(114, 130));
}

TEST_F(LcsTriad, TheSelectionPassNamesTheSystemOnlyWhereItsAxesAre)
{
    const SpTlcsDRAWhooks saved = lcsDrawHooks;
    lcsDrawHooks.pickFilterAdmitsLcs = [] { return true; };
    lcsDrawHooks.addPickCandidate = [](SpTdbLCS&, SpTpickCANDIDATES*) { glLoadName(5); };
    EXPECT_EQ(selectionNames(), std::vector<GLuint>{5});
    // A pick box of one unit around the x axis's middle, (2.05, 3.6): a hit.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(1.55, 2.55, 3.1, 4.1, 40, -40);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(selectionNames(), std::vector<GLuint>{5});
    // The same box where the unturned x axis would run, right of the origin: no hit.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(2.3, 3.3, 2.55, 3.55, 40, -40);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_TRUE(selectionNames().empty());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    lcsDrawHooks = saved;
}

} // namespace
