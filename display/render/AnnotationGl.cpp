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

#include <algorithm>
#include <cmath>

namespace {

void setColor(SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

// Model to window coordinates as GL draws now, to size glyphs on screen.
struct WindowMap {
    double mv[16], pr[16];
    int viewport[4];
    GLint compiling = 0;
    WindowMap()
    {
        // A list compiled now is called under other matrices later: it keeps the finest glyphs.
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    // False behind the eye.
    bool toWindow(const double* p, double* w) const
    {
        double eye[4], clip[4];
        for (int r = 0; r < 4; ++r) eye[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2] + mv[12 + r];
        for (int r = 0; r < 4; ++r)
            clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
        if (!(clip[3] > 0.0)) return false;
        w[0] = viewport[2] * clip[0] / clip[3] / 2;
        w[1] = viewport[3] * clip[1] / clip[3] / 2;
        return true;
    }
    // The longer of the glyph's em sides on screen, in pixels; infinite when unknown.
    double emPixels(const SpTglyphMAP& map) const
    {
        if (compiling) return HUGE_VAL;
        double o[3], x[3], y[3], wo[2], wx[2], wy[2];
        map.apply(0, 0, o);
        map.apply(1, 0, x);
        map.apply(0, 1, y);
        if (!toWindow(o, wo) || !toWindow(x, wx) || !toWindow(y, wy)) return HUGE_VAL;
        return std::max(std::hypot(wx[0] - wo[0], wx[1] - wo[1]), std::hypot(wy[0] - wo[0], wy[1] - wo[1]));
    }
};

// An outline font's text drawn from its glyphs' cached strips (see outlineTextStrips). The whole
// line is one draw under one matrix: a draw and a matrix a glyph took llvmpipe about a tenth of a
// Japanese frame. False for a stroke font's text, which is drawn from its points.
bool drawOutlineText(SpTtextSTRING& line, int32_t mode)
{
    // Text without its font layer connected is not drawn either way.
    if (!annotationHooks.appendTextStrokes) return false;
    // Unavailable: warned once by the selection, and nothing to draw.
    if (!fontManager.selectFontForText(line)) return true;
    SpTttFONT::LineStrips strips;
    if (!outlineTextStrips(line, mode, strips)) return false;
    if (strips.counts.empty()) return true;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixd(strips.lineMatrix);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, strips.points.data());
    glMultiDrawArrays(GL_LINE_STRIP, strips.firsts.data(), strips.counts.data(), GLsizei(strips.counts.size()));
    glPopClientAttrib();
    glPopMatrix();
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

bool outlineTextStrips(SpTtextSTRING& line, int32_t mode, SpTttFONT::LineStrips& strips)
{
    if (!fontManager.selectFontForText(line)) return false;
    auto* font = dynamic_cast<SpTttFONT*>(fontManager.currentFont);
    if (!font) return false;
    const WindowMap window;
    font->placeLineStrips(line.text, textFrameOf(line), mode,
                          [&window](const SpTglyphMAP& map) { return SpTttFONT::sizeBucketFor(window.emPixels(map)); },
                          strips);
    return true;
}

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
