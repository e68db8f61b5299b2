// The GL drawing of the cosmetic items and of the cosmetic list.
#include "display/render/CosmeticDrawing.h"

#include "display/ViewState.h"
#include "display/render/CurveDisplay.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbENTITY.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

void setGlColor(const SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

// Puts the current colour back by hand: popping the attribute stack left the cosmetic colour
// current under Mesa.
class CurrentColorScope {
public:
    CurrentColorScope() { glGetFloatv(GL_CURRENT_COLOR, m_saved); }
    ~CurrentColorScope() { glColor4fv(m_saved); }
    CurrentColorScope(const CurrentColorScope&) = delete;
    CurrentColorScope& operator=(const CurrentColorScope&) = delete;

private:
    GLfloat m_saved[4];
};

void drawLead(const SpTcosmeticLEAD& lead)
{
    // Never more than the room the points have.
    const int32_t n = std::min<int32_t>(lead.count, int32_t(lead.points.size() / 6));
    glBegin(GL_LINES);
    for (int32_t i = 2 * n - 1; i >= 0; --i) glVertex3dv(&lead.points[3 * size_t(i)]);
    glEnd();
}

void drawBox(const SpTcosmeticBBOX& box)
{
    glBegin(GL_LINE_STRIP);
    for (int32_t slot : {0, 2, 4, 6, 0, 1, 3, 5, 7, 1}) glVertex3dv(box.corners[slot]);
    glEnd();
    glBegin(GL_LINES);
    for (int32_t slot : {2, 3, 4, 5, 6, 7}) glVertex3dv(box.corners[slot]);
    glEnd();
}

void drawArc(const SpTcosmeticARC& arc)
{
    glPushAttrib(GL_LIGHTING_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_DOUBLE, 0, arc.strip.data());
    glDrawArrays(GL_LINE_STRIP, 0, arc.pointCount());
    glPopClientAttrib();
    glPopAttrib();
}

void drawHighlight(const SpTcosmeticENT& highlight)
{
    const CurrentColorScope color;
    glPushAttrib(GL_LINE_BIT | GL_DEPTH_BUFFER_BIT);
    glLineWidth(GLfloat(2.0 * viewState.lineWidth));
    if (highlight.depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Outermost first; row vectors with the translation in row 3 are GL's column-major layout.
    const SpTdrawPATH& path = highlight.path;
    for (int32_t i = 0; i < path.length(); ++i)
        if (const SpTviewMATRIX* placement = path.at(i) ? path.at(i)->instanceTransform() : nullptr)
            glMultMatrixd(&placement->m[0][0]);
    setGlColor(getCycleColor(4));
    if (cosmeticHooks.drawEntityHighlight && highlight.entity)
        cosmeticHooks.drawEntityHighlight(highlight.entity, highlight.depthTest == 0);
    glPopMatrix();
    glPopAttrib();
}

void drawItem(SpTcosmeticGRAPHIC& item, SpTcolor*)
{
    switch (item.kind) {
    case kCosmeticPoint:
        glBegin(GL_POINTS);
        glVertex3dv(static_cast<SpTcosmeticPOINT&>(item).point);
        glEnd();
        return;
    case kCosmeticExactPoint:
        drawPointCross(static_cast<SpTcosmeticPOINT&>(item).point);
        return;
    case kCosmeticLead:
        drawLead(static_cast<SpTcosmeticLEAD&>(item));
        return;
    case kCosmeticBox:
        drawBox(static_cast<SpTcosmeticBBOX&>(item));
        return;
    case kCosmeticArc:
        drawArc(static_cast<SpTcosmeticARC&>(item));
        return;
    case kCosmeticEntity:
        drawHighlight(static_cast<SpTcosmeticENT&>(item));
        return;
    default:
        return;
    }
}

} // namespace

void drawCosmetics(const SpTcosmeticLIST& list)
{
    const CurrentColorScope current;
    glPushAttrib(GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    SpTcolor* color = colorTable.predefinedColor(14);
    setGlColor(color);
    for (int32_t i = 0; i < list.count; ++i)
        if (SpTcosmeticGRAPHIC* item = list.items[i]) item->draw(color);
    glPopAttrib();
}

void connectCosmeticDrawing()
{
    cosmeticHooks.drawItem = drawItem;
}

void disconnectCosmeticDrawing()
{
    cosmeticHooks.drawItem = nullptr;
}
