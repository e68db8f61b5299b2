// The draw mode (Draw Mode menu), Center View on Picked Point (33028) and the view turns of the
// view-centring commands, worked on a model-view matrix as data: row vectors, translation in the
// fourth row, as GL holds it.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

// Centres the view on a picked point entity or vertex (its position on the picked occurrence).
class SpTchangeCOA : public SpToper {
public:
    SpTchangeCOA();
    bool execute() override;
};

// The view's model-view matrix, read and loaded by the window; null while no view draws, when the
// centring commands only report.
struct SpTviewMATRIXhooks {
    bool (*read)(double modelView[16]) = nullptr;
    // Loads the matrix, with clip plane 0 specified again under it while a section plane is active.
    void (*load)(const double modelView[16]) = nullptr;
    // Sets the projection up again after the view state's half-height changed.
    void (*reproject)() = nullptr;
};
extern SpTviewMATRIXhooks viewMatrixHooks;

// Replaces the draw-mode bits by the mode bit (1 Wire, 2 Shaded, 4 Shaded Edge, 8 Boundary Wire)
// and sets the hidden-line bit by the flag; rebuilds the model display list and redraws unless
// that mode is already on.
void setDrawMode(int32_t modeBit, bool hiddenLine);

// The model point P comes to the screen centre; rotation and zoom stay.
void centerViewOnPoint(double modelView[16], const double* P);
// Turns the view about P so that the unit model direction N points at the viewer (along the unit
// toward-viewer direction D, with N . D >= 0) and centres P.
void alignViewToDirection(double modelView[16], const double* D, const double* P, const double* N);
// The largest distance of the box's corners from the line through P along the unit N.
double viewRadius(const double boxMin[3], const double boxMax[3], const double* P, const double* N);
// The half-height after turning to an object of radius r: only ever zoomed in, by at most five
// times, to 2.5 r looking along an axis and 0.8 r looking at a face point.
double zoomedHalfHeight(double halfHeight, double radius, bool alongAxis);

// The Draw Mode commands and Center View on Picked Point.
void registerDrawModeCommands();
