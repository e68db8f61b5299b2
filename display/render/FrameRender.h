// One frame of the model view: the passes over the display-item lists (normal, hidden-line
// depth, translucent), the selection walk over the pick lists, the projection fitted to the
// window and the view, the size of a pixel, the projection depth and the global axes.
#pragma once
#include <array>
#include <cstdint>

struct SpTpickCANDIDATES;
struct SpTboxREC;

// Draws a frame now when the current model is ready; nothing while a reader fills it.
void redrawView();
// One whole frame, buffers swapped, the redraw request cleared.
void renderFrame();
// The normal pass over the overlay and model draw lists.
void drawDisplayLists();
// Faces only, into the depth buffer, in the background colour.
void drawHiddenLineDepthPass();
// The pick lists and the model's coordinate systems, for the selection pass.
void drawForSelection(SpTpickCANDIDATES* table);

// Viewport and orthographic projection from the view's client size and the view state; then the
// pixel size.
void setupProjection();
// Multiplies the view's orthographic box for a viewport of that size onto the current matrix.
void loadViewOrtho(int32_t width, int32_t height);
// The model length of one pixel across the view at the middle of the depth range.
void updatePixelSize();
// The first fit: half-height and projection depth from the view extents.
void fitViewToExtents();
// Half-height 0.6 of the larger of the box's x and y extents, at least 1e-10.
void setViewHalfHeightFromBox(const SpTboxREC& box);
// The projection depth again from the model's boxes; returns its magnitude.
double updateProjectionDepth();

// The global axes where the display flags put them (screen centre, origin, lower-left corner).
void drawGlobalAxes();
// The three axes with their letters, back to front, at the current origin.
void drawAxesTriad();
// The axes 0, 1, 2 in drawing order, the one pointing most away from the viewer first.
std::array<int, 3> axesBackToFront();
// One GL line from the origin to the length along axis 0, 1 or 2.
void drawAxisLine(int axis, double length);

// The window point (x, y from the bottom, depth z in 0..1) in model space through the current
// viewport and matrices; false when they are singular.
bool unprojectWindowPoint(double x, double y, double z, double point[3]);
// The same through given matrices (GL's order) and viewport.
bool unprojectThrough(const double modelView[16], const double projection[16], const int32_t viewport[4], double x,
                      double y, double z, double point[3]);
