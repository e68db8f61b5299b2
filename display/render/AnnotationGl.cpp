// The annotation hooks' GL calls and view queries.
// glMultiDrawArrays is GL 1.4, declared with the extensions' prototypes.
#define GL_GLEXT_PROTOTYPES
#include "display/render/AnnotationGl.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/render/CurveDisplay.h"
#include "display/render/OutlineFonts.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/TextDrawingHook.h"

#include <GL/gl.h>

namespace {

void setColor(SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

// An outline font's text drawn from its glyphs' cached strips, each glyph placed by its layout's
// matrix: the lines of drawText's points without laying out every point each frame. False for a
// stroke font's text, which is drawn from its points.
bool drawOutlineText(SpTtextSTRING& line, int32_t mode)
{
    // Text without its font layer connected is not drawn either way.
    if (!annotationHooks.appendTextStrokes) return false;
    // Unavailable: warned once by the selection, and nothing to draw.
    if (!fontManager.selectFontForText(line)) return true;
    auto* font = dynamic_cast<SpTttFONT*>(fontManager.currentFont);
    if (!font) return false;
    glMatrixMode(GL_MODELVIEW);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    double m[16];
    font->placeGlyphs(line.text, textFrameOf(line), mode, [&m](const SpTttFONT::Glyph& g, const SpTglyphMAP& map) {
        if (g.stripCounts.empty()) return;
        map.matrix(m);
        glPushMatrix();
        glMultMatrixd(m);
        glVertexPointer(2, GL_DOUBLE, 0, g.strips.data());
        glMultiDrawArrays(GL_LINE_STRIP, g.stripFirsts.data(), g.stripCounts.data(), GLsizei(g.stripCounts.size()));
        glPopMatrix();
    });
    glPopClientAttrib();
    return true;
}

void setAnnotationLights()
{
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
}

void drawArrays(int32_t primitive, const double* points, int32_t first, int32_t count)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_DOUBLE, 0, points);
    glDrawArrays(primitive == kGlLines ? GL_LINES : GL_LINE_STRIP, first, count);
    glPopClientAttrib();
}

// The ray's middle stands for the depth asked: it lies inside the depth range whatever the zoom,
// and the screen position, which is what the labels place by, is the same.
bool unprojectPoint(double x, double y, double, double* point)
{
    PickMatrices m;
    m.capture();
    double direction[3], middle[3], up[3];
    if (!unprojectPickRay(x, y, m, direction, middle, up)) return false;
    for (int k = 0; k < 3; ++k) point[k] = middle[k];
    return true;
}

bool unprojectRay(double x, double y, double* direction, double* up)
{
    PickMatrices m;
    m.capture();
    double middle[3];
    return unprojectPickRay(x, y, m, direction, middle, up);
}

} // namespace

void connectAnnotationGl()
{
    SpTannotationHOOKS& h = annotationHooks;
    h.displayFlags = [] { return displaySettings.flags; };
    h.viewHalfHeight = [] { return double(viewState.halfHeight); };
    h.printScale = [] { return glWindowContext.viewWindow ? glWindowContext.viewWindow->printScale() : 1.0; };
    h.setColor = setColor;
    h.setAnnotationLights = setAnnotationLights;
    h.pushMatrix = [] {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    };
    h.popMatrix = [] {
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    };
    h.loadIdentity = [] { glLoadIdentity(); };
    h.multMatrix = [](const double* m16) { glMultMatrixd(m16); };
    h.getModelview = [](double* m16) {
        glGetDoublev(GL_MODELVIEW_MATRIX, m16);
        return true;
    };
    h.drawArrays = drawArrays;
    drawTextHook = drawOutlineText;
    h.pushName = [](uint32_t name) { glPushName(name); };
    h.loadName = [](uint32_t name) { glLoadName(name); };
    h.popName = [] { glPopName(); };
    h.getViewport = [](int32_t* viewport) {
        glGetIntegerv(GL_VIEWPORT, viewport);
        return true;
    };
    h.unproject = unprojectPoint;
    h.unprojectPickRay = unprojectRay;
    h.drawCurveStrip = [](SpTgeomBSPLcrv& curve) { drawCurveStrip(curve, docData.modelSize); };
}

void disconnectAnnotationGl()
{
    SpTannotationHOOKS& h = annotationHooks;
    const SpTannotationHOOKS blank;
    h.displayFlags = blank.displayFlags;
    h.viewHalfHeight = blank.viewHalfHeight;
    h.printScale = blank.printScale;
    h.setColor = blank.setColor;
    h.setAnnotationLights = blank.setAnnotationLights;
    h.pushMatrix = blank.pushMatrix;
    h.popMatrix = blank.popMatrix;
    h.loadIdentity = blank.loadIdentity;
    h.multMatrix = blank.multMatrix;
    h.getModelview = blank.getModelview;
    h.drawArrays = blank.drawArrays;
    drawTextHook = nullptr;
    h.pushName = blank.pushName;
    h.loadName = blank.loadName;
    h.popName = blank.popName;
    h.getViewport = blank.getViewport;
    h.unproject = blank.unproject;
    h.unprojectPickRay = blank.unprojectPickRay;
    h.drawCurveStrip = blank.drawCurveStrip;
}
