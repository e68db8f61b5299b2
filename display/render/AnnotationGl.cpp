// The annotation hooks' GL calls and view queries.
#include "display/render/AnnotationGl.h"

#include "display/DisplaySettings.h"
#include "display/ViewState.h"
#include "display/pick/SelectionHitBuffer.h"
#include "display/render/CurveDisplay.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "modeldb/SpTdocDATA.h"

#include <GL/gl.h>

namespace {

void setColor(SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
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
    h.pushName = blank.pushName;
    h.loadName = blank.loadName;
    h.popName = blank.popName;
    h.getViewport = blank.getViewport;
    h.unproject = blank.unproject;
    h.unprojectPickRay = blank.unprojectPickRay;
    h.drawCurveStrip = blank.drawCurveStrip;
}
