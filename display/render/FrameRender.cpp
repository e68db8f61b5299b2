// Frame rendering and projection.
#include "display/render/FrameRender.h"

#include "display/DisplaySettings.h"
#include "display/SectionPlaneItems.h"
#include "display/SpTdrawITEM.h"
#include "display/ViewExtents.h"
#include "display/ViewState.h"
#include "display/render/CosmeticDrawing.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbLCS.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int32_t kDrawModeBits = kDrawWire | kDrawShaded | kDrawShadedEdge | kDrawBoundaryWire;
// The axes triad is this share of the view half-height long.
constexpr double kTriadShare = 0.14;
// The corner viewport of the axes is at most this many pixels square.
constexpr int32_t kCornerAxesPixels = 65;

void setGlColor(const SpTcolor* color)
{
    if (color) glColor4f(color->red, color->green, color->blue, color->alpha);
}

SpTcolor* defaultColor()
{
    return colorTable.predefinedColor(0);
}

// Items are drawn from the last to the first; with a colour, the GL colour is set to it first.
void drawItems(SpTdrawITEMlist& list, SpTcolor* base, bool setColor)
{
    for (int32_t i = list.count - 1; i >= 0; --i) {
        SpTdrawITEM* item = list[i];
        if (!item) continue;
        if (setColor) setGlColor(base);
        item->draw(nullptr, base);
    }
}

double extent(const SpTboxREC& box, int axis)
{
    return box.maxCorner[axis] - box.minCorner[axis];
}

double largestExtent(const SpTboxREC& box)
{
    return std::max({extent(box, 0), extent(box, 1), extent(box, 2)});
}

void growToCube(SpTboxREC& box, double r)
{
    for (int i = 0; i < 3; ++i) {
        box.minCorner[i] = std::min(box.minCorner[i], -r);
        box.maxCorner[i] = std::max(box.maxCorner[i], r);
    }
}

void setCube(SpTboxREC& box, double r)
{
    for (int i = 0; i < 3; ++i) {
        box.minCorner[i] = -r;
        box.maxCorner[i] = r;
    }
}

using Matrix = std::array<double, 16>;

// Column-major product a b, as GL stores matrices.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return r;
}

// Gauss-Jordan with partial pivoting; false for a singular matrix.
bool invert(const Matrix& m, Matrix& inverse)
{
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            a[row][column] = m[column * 4 + row];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        if (a[pivot][column] == 0.0) return false;
        std::swap(a[pivot], a[column]);
        const double scale = a[column][column];
        for (double& value : a[column]) value /= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k) a[row][k] -= factor * a[column][k];
        }
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) inverse[column * 4 + row] = a[row][column + 4];
    return true;
}

// The eye-space position of a model point under the current model-view matrix.
void toEye(const double point[3], double eye[3])
{
    Matrix m;
    glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
    for (int row = 0; row < 3; ++row)
        eye[row] = m[row] * point[0] + m[4 + row] * point[1] + m[8 + row] * point[2] + m[12 + row];
}

// An axis letter in eye coordinates around (cx, cy): e across, f up.
void drawAxisLetter(int axis, double cx, double cy, double z, double e, double f)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (axis == 0) {
        glBegin(GL_LINES);
        glVertex3d(cx - e, cy - f, z);
        glVertex3d(cx + 1.2 * e, cy + 1.2 * f, z);
        glVertex3d(cx - e, cy + f, z);
        glVertex3d(cx + 1.2 * e, cy - 1.2 * f, z);
        glEnd();
    } else if (axis == 1) {
        glBegin(GL_LINES);
        glVertex3d(cx - e, cy + f, z);
        glVertex3d(cx, cy + 0.1 * f, z);
        glEnd();
        glBegin(GL_LINE_STRIP);
        glVertex3d(cx + e, cy + f, z);
        glVertex3d(cx, cy + 0.1 * f, z);
        glVertex3d(cx, cy - f, z);
        glEnd();
    } else {
        glBegin(GL_LINE_STRIP);
        glVertex3d(cx - e, cy + 0.8 * f, z);
        glVertex3d(cx + 0.8 * e, cy + 0.8 * f, z);
        glVertex3d(cx - e, cy - 0.8 * f, z);
        glVertex3d(cx + 1.2 * e, cy - 0.8 * f, z);
        glEnd();
    }
    glPopMatrix();
}

// The model-view matrix without its translation, pushed and loaded.
void pushRotationOnly()
{
    Matrix m;
    glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(m.data());
}

void drawCornerAxes()
{
    pushRotationOnly();
    int32_t width = 0, height = 0;
    glWindowContext.clientSize(width, height);
    int32_t side = std::min({kCornerAxesPixels, width, height});
    GLint restore[4] = {0, 0, width, height};
    if (viewState.renderOffscreen) {
        const double scale = glWindowContext.viewWindow ? glWindowContext.viewWindow->printScale() : 1.0;
        side = int32_t(side * scale);
        glGetIntegerv(GL_VIEWPORT, restore);
    }
    glViewport(0, 0, side, side);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    const double q = 0.196 * viewState.halfHeight;
    glOrtho(-q, q, -q, q, -q, q);
    glMatrixMode(GL_MODELVIEW);
    drawAxesTriad();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(restore[0], restore[1], restore[2], restore[3]);
}

} // namespace

void redrawView()
{
    const SpTdbMODEL* model = docData.currentModel;
    if (!model || !model->ready) return;
    if (!glWindowContext.makeCurrent()) return;
    renderFrame();
}

void renderFrame()
{
    applySectionClipPlane();
    const int32_t flags = displaySettings.flags;
    const bool translucent = (flags & (kTranslucentColors | kRandomColors)) == kTranslucentColors &&
                             (flags & (kDrawShaded | kDrawShadedEdge));
    if (translucent) {
        // The opaque picture first: only fragments that are not translucent are written.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, kTranslucentAlpha);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawDisplayLists();
    } else if (flags & kHiddenLine) {
        drawHiddenLineDepthPass();
        displaySettings.flags &= ~kHiddenLine;
        // The depth buffer keeps the faces: lines behind them fail the depth test.
        glClear(GL_COLOR_BUFFER_BIT);
        drawDisplayLists();
        displaySettings.flags |= kHiddenLine;
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawDisplayLists();
    }
    if (translucent) {
        // Translucent surfaces blend over the opaque picture and never hide one another.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glAlphaFunc(GL_LESS, kTranslucentAlpha);
        glDepthMask(GL_FALSE);
        drawItems(displaySettings.overlayDrawItems, defaultColor(), true);
        drawItems(displaySettings.modelDrawItems, defaultColor(), true);
        glDepthMask(GL_TRUE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
    }
    drawLcsInFrame(docData.currentModel);
    glDisable(GL_DEPTH_TEST);
    if (displaySettings.cosmeticItems) drawCosmetics(*displaySettings.cosmeticItems);
    glEnable(GL_DEPTH_TEST);
    drawGlobalAxes();
    glWindowContext.swapBuffers();
    displaySettings.flags &= ~kRedrawRequest;
}

void drawDisplayLists()
{
    // Random colours are taken afresh in every frame, so they stay the same from frame to frame.
    colorTable.paletteIndex = 0;
    updateLineModeFlag();
    glPolygonMode(GL_FRONT_AND_BACK, (displaySettings.flags & kPolygonsAsLines) ? GL_LINE : GL_FILL);
    drawItems(displaySettings.overlayDrawItems, defaultColor(), true);
    drawItems(displaySettings.modelDrawItems, defaultColor(), true);
}

void drawHiddenLineDepthPass()
{
    glClear(GL_DEPTH_BUFFER_BIT);
    SpTcolor* background = colorTable.backgroundColor;
    setGlColor(background);
    const int32_t drawMode = displaySettings.flags & kDrawModeBits;
    displaySettings.flags = (displaySettings.flags & ~kDrawModeBits) | kDrawShaded;
    updateLineModeFlag();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The hidden-line flag stays set: the entities keep the background colour and curves,
    // points and annotations draw nothing.
    drawItems(displaySettings.overlayDrawItems, background, false);
    drawItems(displaySettings.modelDrawItems, background, false);
    displaySettings.flags = (displaySettings.flags & ~kDrawModeBits) | drawMode;
}

void drawForSelection(SpTpickCANDIDATES* table)
{
    updateLineModeFlag();
    for (SpTdrawITEMlist* list : {&displaySettings.overlayPickItems, &displaySettings.modelPickItems})
        for (int32_t i = list->count - 1; i >= 0; --i)
            if ((*list)[i]) (*list)[i]->drawForPick(nullptr, table);
    if (!docData.currentModel) return;
    for (SpTpLiter<SpTdbTOPent> lcs(docData.currentModel->getLcsList()); lcs.advance();)
        lcs.item()->drawForSelection(nullptr, table);
}

void setupProjection()
{
    int32_t width = 0, height = 0;
    glWindowContext.clientSize(width, height);
    // A window shrunk to nothing keeps a one-pixel projection rather than dividing by zero.
    width = std::max(width, 1);
    height = std::max(height, 1);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    loadViewOrtho(width, height);
    glMatrixMode(GL_MODELVIEW);
    updatePixelSize();
}

void loadViewOrtho(int32_t width, int32_t height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    const float d = viewState.halfHeight;
    const float c = viewState.projectionDepth;
    if (width > height) {
        const float x = float(width) * d / float(height);
        glOrtho(-x, x, -d, d, c, -c);
    } else {
        const float y = float(height) * d / float(width);
        glOrtho(-d, d, -y, y, c, -c);
    }
}

bool unprojectWindowPoint(double x, double y, double z, double point[3])
{
    double modelView[16], projection[16];
    int32_t viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    return unprojectThrough(modelView, projection, viewport, x, y, z, point);
}

bool unprojectThrough(const double modelViewMatrix[16], const double projectionMatrix[16], const int32_t viewport[4],
                      double x, double y, double z, double point[3])
{
    Matrix modelView, projection, inverse;
    std::copy(modelViewMatrix, modelViewMatrix + 16, modelView.begin());
    std::copy(projectionMatrix, projectionMatrix + 16, projection.begin());
    if (viewport[2] <= 0 || viewport[3] <= 0 || !invert(multiply(projection, modelView), inverse)) return false;
    const double in[4] = {2.0 * (x - viewport[0]) / viewport[2] - 1.0, 2.0 * (y - viewport[1]) / viewport[3] - 1.0,
                          2.0 * z - 1.0, 1.0};
    double out[4] = {};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) out[row] += inverse[k * 4 + row] * in[k];
    if (out[3] == 0.0) return false;
    for (int i = 0; i < 3; ++i) point[i] = out[i] / out[3];
    return true;
}

void updatePixelSize()
{
    double p0[3], p1[3], p2[3];
    if (!unprojectWindowPoint(0, 0, 0.5, p0) || !unprojectWindowPoint(1, 0, 0.5, p1) ||
        !unprojectWindowPoint(0, 0, 0.6, p2))
        return;
    // The distance from P1 to the line through P0 and P2.
    double axis[3], offset[3];
    for (int i = 0; i < 3; ++i) {
        axis[i] = p2[i] - p0[i];
        offset[i] = p1[i] - p0[i];
    }
    const double cross[3] = {axis[1] * offset[2] - axis[2] * offset[1], axis[2] * offset[0] - axis[0] * offset[2],
                             axis[0] * offset[1] - axis[1] * offset[0]};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length == 0.0) return;
    displaySettings.pixelSize = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / length;
}

void fitViewToExtents()
{
    SpTboxREC box;
    computeViewExtents(box);
    viewState.halfHeight = 0.6f * float(std::max(extent(box, 0), extent(box, 1)));
    viewState.projectionDepth = float(-4.0 * largestExtent(box));
}

void setViewHalfHeightFromBox(const SpTboxREC& box)
{
    const float half = 0.6f * float(std::max(extent(box, 0), extent(box, 1)));
    viewState.halfHeight = half < 1e-10f ? 1e-10f : half;
}

double updateProjectionDepth()
{
    SpTboxREC box, surfaces;
    SpTdbMODEL* model = docData.currentModel;
    if (model) {
        model->computeBoundingBoxes(box, surfaces);
        for (SpTpLiter<SpTdbTOPent> it(model->getLcsList()); it.advance();) {
            bool callerFrees = false;
            SpTboxREC* lcsBox = it.item()->getBoundingBox(callerFrees, false, nullptr);
            if (!lcsBox) continue;
            extendBoxByBox(&box, lcsBox);
            if (callerFrees) delete lcsBox;
        }
    }
    if (box.isEmpty()) {
        setCube(box, 1.0);
    } else {
        const double largest = largestExtent(box);
        if (largest < toleranceSettings.computationalAccuracy) {
            double m = 0.0;
            for (int i = 0; i < 3; ++i) m = std::max({m, std::fabs(box.minCorner[i]), std::fabs(box.maxCorner[i])});
            setCube(box, m);
        }
        // Room for the axes triad at the origin.
        growToCube(box, kTriadShare * largest);
    }
    const float depth = float(-4.0 * largestExtent(box));
    viewState.projectionDepth = std::fabs(depth) < 1e-10f ? -1e-10f : depth;
    return std::fabs(depth);
}

void drawGlobalAxes()
{
    const int32_t flags = displaySettings.flags;
    if (flags & kAxesAtScreenCenter) {
        // The triad turns with the model but stays at the view centre.
        pushRotationOnly();
        drawAxesTriad();
        glPopMatrix();
    } else if (flags & kAxesAtOrigin) {
        drawAxesTriad();
    } else if (flags & kAxesInCorner) {
        drawCornerAxes();
    }
}

void drawAxisLine(int axis, double length)
{
    double tip[3] = {0, 0, 0};
    tip[axis] = length;
    glBegin(GL_LINES);
    glVertex3d(0, 0, 0);
    glVertex3dv(tip);
    glEnd();
}

std::array<int, 3> axesBackToFront()
{
    // Ordered by each axis's share of the direction towards the viewer; ties keep x, y, z.
    double nearPoint[3] = {0, 0, 0}, farPoint[3] = {0, 0, 0};
    unprojectWindowPoint(0, 0, 0, nearPoint);
    unprojectWindowPoint(0, 0, 1, farPoint);
    std::array<int, 3> order = {0, 1, 2};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return nearPoint[a] - farPoint[a] < nearPoint[b] - farPoint[b];
    });
    return order;
}

void drawAxesTriad()
{
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_DEPTH_TEST);
    const double length = kTriadShare * viewState.halfHeight;
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glLineWidth(float(2.0 * viewState.lineWidth));
    static const float colours[3][4] = {{0.6f, 0.1f, 0.1f, 1.0f}, {0.1f, 0.6f, 0.1f, 1.0f}, {0.1f, 0.1f, 0.6f, 1.0f}};
    for (int axis : axesBackToFront()) {
        glColor4fv(colours[axis]);
        drawAxisLine(axis, length);
        double letter[3] = {0, 0, 0}, eye[3];
        letter[axis] = 1.2 * length;
        toEye(letter, eye);
        drawAxisLetter(axis, eye[0], eye[1], eye[2], 0.12 * length, 0.2 * length);
    }
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
    if (glWindowContext.activeClipPlane) glEnable(GL_CLIP_PLANE0);
}
