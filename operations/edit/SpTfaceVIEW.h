// The view turns to a picked face or surface: looking straight at a picked point of it (33070),
// or along its axis (33071); both centre and zoom in on the picked occurrence.
#pragma once
#include "display/pick/SpToper.h"

class SpTdbENTITY;
class SpTdrawPATH;

// Looks straight at the picked point: its normal (turned toward the viewer) comes to the view
// direction and the point to the screen centre.
class SpTfaceVIEW : public SpToper {
public:
    SpTfaceVIEW();
    bool execute() override;
};

// Looks along the picked face's axis, centred on the axis level with the occurrence's farthest
// point toward the viewer; a face without an axis is reported.
class SpTaxisVIEW : public SpToper {
public:
    SpTaxisVIEW();
    bool execute() override;
};

// Turns the view about P so that the unit N points at the viewer (D: the unit toward-viewer
// direction, N . D >= 0), centres P and zooms in on the occurrence's exact box; nothing without
// a view.
void turnViewToOccurrence(const double* D, const double* P, const double* N, SpTdbENTITY* entity, SpTdrawPATH* path,
                          bool alongAxis);

// The unit toward-viewer direction in model coordinates of a model-view matrix (row vectors):
// the eye's z axis taken back into the model; false when the matrix has none.
bool viewerDirection(const double modelView[16], double* D);

// Commands 33070 and 33071 and their title ids.
void registerViewTurnCommands();
