// The rubber band of the GL window holder, apart from the holder's other services because it
// draws with GL: the holder is linked into programs that have no GL.
#include "display/ViewState.h"
#include "modeldb/SpTcolor.h"

#include <GL/gl.h>

#include <algorithm>

uint8_t rubberBandChannel(float background)
{
    const uint8_t v = uint8_t(std::clamp(background, 0.0f, 1.0f) * 255.0f);
    const uint8_t w = v < 129 ? uint8_t(v ^ 0xF0) : uint8_t(v & 0xF0);
    return uint8_t(w | 0x0F);
}

namespace {

// The rectangle from the anchor to the corner, in GL window rows (counted from the bottom).
void xorRectangle(int32_t anchorX, int32_t anchorY, int32_t x, int32_t y, int32_t height)
{
    glRecti(anchorX, height - anchorY, x, height - y);
}

} // namespace

void GLWindowContext::drawRubberBand(int32_t oldX, int32_t oldY, int32_t anchorX, int32_t anchorY, int32_t newX,
                                     int32_t newY, int32_t mode)
{
    // Moving or ending a band that never started would pop state it never pushed.
    if (mode != 1 && !bandStarted) return;
    int32_t width = 0, height = 0;
    clientSize(width, height);
    if (mode == 1) {
        bandStarted = true;
        const SpTcolor* background = colorTable.backgroundColor;
        bandColor[0] = rubberBandChannel(background ? background->red : 0.0f);
        bandColor[1] = rubberBandChannel(background ? background->green : 0.0f);
        bandColor[2] = rubberBandChannel(background ? background->blue : 0.0f);
        glDisable(GL_DEPTH_TEST);
        GLint drawBuffer = GL_BACK;
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        bandDrawBuffer = drawBuffer;
        glDrawBuffer(GL_FRONT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glViewport(0, 0, width, height);
        // The band's own colour, unlit: lighting would change what the XOR leaves. Colour
        // tracking is off too, or the band's colour would stay in the material the next frame
        // lights. The state holds until the band ends, so that a move only draws.
        glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        glColor4f(std::min(bandColor[0] / 255.0f, 1.0f), std::min(bandColor[1] / 255.0f, 1.0f),
                  std::min(bandColor[2] / 255.0f, 1.0f), 1.0f);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(GL_XOR);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    if (mode & 2) xorRectangle(anchorX, anchorY, oldX, oldY, height);
    if (mode & 1) xorRectangle(anchorX, anchorY, newX, newY, height);
    if (mode == 3) {
        bandFlushPending = true;
        return;
    }
    glFlush();
    bandFlushPending = false;
    if (mode == 2) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_COLOR_LOGIC_OP);
        glPopAttrib();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glEnable(GL_DEPTH_TEST);
        glDrawBuffer(GLenum(bandDrawBuffer));
        bandStarted = false;
    }
}

void GLWindowContext::flushRubberBand()
{
    if (!bandFlushPending) return;
    bandFlushPending = false;
    glFlush();
}
