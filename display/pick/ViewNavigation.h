// Moving the view: the rotate, pan and zoom drags and the rubber bands the view's mouse handlers
// pass on, the wheel zoom, the standard views and the fit, the box zoom and its switch, turns
// about a screen axis, and the view stack of orientations and zooms the user can step back to.
// Every change acts on the GL model-view matrix of the current context and the view state's
// half-height, then puts back the section plane and redraws.
#pragma once
#include <cstdint>

class SpTviewMATRIX;

// Button and key flags of a mouse event, as the window system numbers them.
enum SpTbuttonFLAG : uint32_t {
    kButtonLeft = 0x1,
    kButtonRight = 0x2,
    kButtonShift = 0x4,
    kButtonControl = 0x8,
    kButtonMiddle = 0x10,
};

// Standard view codes of `setStandardView`.
enum SpTstandardVIEW : int32_t {
    kViewFit = 0,
    kViewFront = 1,
    kViewBack = 2,
    kViewLeft = 3,
    kViewRight = 4,
    kViewTop = 5,
    kViewBottom = 6,
    kViewIsometric = 7,
    kViewAnisometric = 8,
};

// Angles (degrees) about the screen's X, Y and Z axes for a cursor motion (dx, dy, already in
// degrees) that starts at the window position (nx, ny) (fractions of the width and height): near
// the centre the model tilts about X and Y, near the edges it turns about the view direction.
struct SpTtrackballTURN {
    float aboutX = 0.0f, aboutY = 0.0f, aboutZ = 0.0f;
};
SpTtrackballTURN splitTrackballRotation(float nx, float ny, float dx, float dy);

// The drags, with client coordinates (y down).
void beginLeftDrag(uint32_t buttons, int32_t x, int32_t y);
// True when the press armed a plain pan drag (the view may then open its context menu).
bool rightButtonDown(uint32_t buttons);
void rotateDrag(int32_t x, int32_t y);
void panDrag(int32_t x, int32_t y);
void zoomDrag(int32_t x, int32_t y);
void dragZoomBand(int32_t x, int32_t y);
void dragSelectBand(int32_t x, int32_t y);
void endLeftDrag();
void endDragModes();

// Hooks the picking fills: the pick of a click (button flags, client position), the region
// selection of a rectangle (press point to band corner) and of hole-list rows. Null: a click or a
// rectangle selects nothing.
struct SpTviewNAVIGATIONhooks {
    void (*dispatchPickRelease)(uint32_t buttons, int32_t x, int32_t y) = nullptr;
    void (*boxSelectEntities)(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = nullptr;
    void (*boxSelectHoleRows)(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = nullptr;
    // A click while the hole list window selects by graphics: its rows for the faces there.
    void (*pickHoleRows)(int32_t x, int32_t y, bool deselect) = nullptr;
};
extern SpTviewNAVIGATIONhooks viewNavigationHooks;

// The wheel: f = delta / 120 x 0.1, clamped to [-0.5, 1]; the half-height is divided by 1 + f.
double wheelZoomFactor(int32_t delta);
void wheelZoom(int32_t delta);

// Reorients (codes 1 to 8) or keeps the orientation (0) and fits what is displayed; with
// remember, the view it leaves is pushed on the view stack. The caller redraws.
void setStandardView(int32_t code, bool remember);
// Zooms to the rectangle's contents, at the depth of what it shows.
void zoomToRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The eye depth of the nearest thing drawn in the rectangle; false when it shows nothing.
bool probeDepthInRegion(int32_t x0, int32_t y0, int32_t x1, int32_t y1, double& depth);
// The eye z of a window depth (0 near to 1 far) under the orthographic projection of the depth.
double windowDepthToEyeZ(double windowDepth, double projectionDepth);
// Turns the view by degrees about the screen axis 0 (X), 1 (Y) or 2 (Z).
void rotateViewAboutAxis(int32_t axis, double degrees);

// A remembered view back: its matrix, zoom and projection depth; then a redraw.
void restoreView(const SpTviewMATRIX& matrix, float halfHeight, float projectionDepth);

// The current model-view matrix (GL's order is this matrix's row-vector order) and loading one.
SpTviewMATRIX currentModelView();
void loadModelView(const SpTviewMATRIX& matrix);

// The view stack: 1 pushes, 2 pops, anything else clears.
void viewStackCommand(int32_t mode);
int32_t viewStackCount();
// Box zoom on (unless on already) and off (unless a drag runs).
void armBoxZoom();
void disarmBoxZoom();
