// LCS triads drawn with GL lines in the system's own frame.
#include "display/render/LcsTriadGl.h"

#include "display/ViewState.h"
#include "display/render/FrameRender.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbLCS.h"

#include <GL/gl.h>

namespace {

// An LCS axis is this share of the view half-height long (shorter than the global axes).
constexpr double kLcsAxisShare = 0.105;

void drawLcsAxes(SpTcolor* color)
{
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_DEPTH_TEST);
    glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    const double length = kLcsAxisShare * viewState.halfHeight;
    // The axis pointing most towards the viewer is drawn last, on top.
    static const float colours[3][4] = {{0.75f, 0.1f, 0.1f, 1.0f}, {0.1f, 0.75f, 0.1f, 1.0f}, {0.1f, 0.1f, 0.75f, 1.0f}};
    for (int axis : axesBackToFront()) {
        if (color)
            glColor4f(color->red, color->green, color->blue, color->alpha);
        else
            glColor4fv(colours[axis]);
        drawAxisLine(axis, length);
    }
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
    if (glWindowContext.activeClipPlane) glEnable(GL_CLIP_PLANE0);
}

void drawTriad(SpTdbLCS& lcs, bool thick, SpTcolor* color)
{
    if (thick) glLineWidth(float(3.0 * viewState.lineWidth));
    // The frame holds origin then the three axes; GL wants the columns of the placement.
    const double* f = lcs.frame;
    const double placement[16] = {f[3], f[4], f[5], 0, f[6], f[7], f[8], 0, f[9], f[10], f[11], 0, f[0], f[1], f[2], 1};
    glPushMatrix();
    glMultMatrixd(placement);
    drawLcsAxes(color);
    glPopMatrix();
    if (thick) glLineWidth(float(viewState.lineWidth));
}

SpTcolor* pickHighlight(SpTdbLCS& lcs)
{
    const int32_t pickSet = pickIndexOnPath(&lcs, nullptr);
    return pickSet >= 0 ? getCycleColor(pickSet) : nullptr;
}

void restoreDefaultColor()
{
    if (SpTcolor* base = colorTable.predefinedColor(0)) glColor4f(base->red, base->green, base->blue, base->alpha);
}

} // namespace

void connectLcsTriadDrawing()
{
    lcsDrawHooks.drawTriad = drawTriad;
    lcsDrawHooks.pickHighlightColor = pickHighlight;
    lcsDrawHooks.restoreCurrentColor = restoreDefaultColor;
}

void disconnectLcsTriadDrawing()
{
    lcsDrawHooks.drawTriad = nullptr;
    lcsDrawHooks.pickHighlightColor = nullptr;
    lcsDrawHooks.restoreCurrentColor = nullptr;
}
