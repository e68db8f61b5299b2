// What the radius, angular, point and ordinate dimensions share: an orthonormal placement frame,
// their text lines and arrow leaders, and taking a finished stand-in into the model.
#pragma once
#include "display/pick/SpToperMANAGER.h"
#include "foundation/SpTviewMATRIX.h"
#include "measure/DimensionText.h"
#include "measure/LinearDimension.h"
#include "modeldb/SpTdbDRAWINGbase.h"
#include "operations/framework/CommandTable.h"
#include "operations/framework/OperationFactory.h"

#include <cstdint>

class SpTdbDIMENSION;
class SpTdimGENinfo;
class SpTdbLEADERdata;
class SpTdbMODEL;

// Fonts of dimension texts.
constexpr int32_t kDimensionFont = 8;
constexpr int32_t kAngleDimensionFont = 3;

// The three coordinates of a point or vector.
inline void assign3(double* to, const double* from)
{
    for (int i = 0; i < 3; ++i) to[i] = from[i];
}

// Origin and three unit axes; points map in and out by dot products.
struct SpTplacementFRAME {
    SpTplacementFRAME() = default;
    // z = x cross y.
    SpTplacementFRAME(const double* at, const double* xAxis, const double* yAxis);

    double origin[3] = {0, 0, 0};
    double x[3] = {1, 0, 0};
    double y[3] = {0, 1, 0};
    double z[3] = {0, 0, 1};

    // The frame's coordinates of the model point.
    void toFrame(const double* P, double* out) const;
    SpTviewMATRIX matrix() const;
};

// x = the second direction made orthogonal to the main one, y = main x that (the main axis
// normalised as well); false when the two are parallel or either is too short.
bool frameAroundAxis(const double* main, const double* second, double* x, double* y);

// A text line of the record's text and size in the font, with its height and width.
SpTtextSTRING dimensionTextLine(const SpTdimTEXTinfo& info, int32_t font);
// Arrowhead kind 2 (the record's length and width) at the first point only.
void initDimArrowLeader(SpTdbLEADERdata& leader, const SpTdimTEXTinfo& info);
// How far from what it measures a label may be clicked: the model's largest extent, or ten
// arrowhead lengths when the arrowhead is larger.
double dimensionPlacementTolerance(const SpTdimTEXTinfo& info);
// The click a generation record keeps, and the click put into one.
SpTclickREC clickOfRecord(const SpTdimGENinfo& record);
void setRecordClick(SpTdimGENinfo& record, const SpTclickREC& click);
// A dimension built outside any model registered and named in the owner (none: it stays a
// stand-in). Built first and taken in only when complete, a failed build leaves no trace in the
// model: no slot, no name used up.
SpTdbDIMENSION* adoptDimension(SpTdbDIMENSION* built, SpTdbMODEL* owner);
// The view direction and screen up of the current view: the pick ray through the window's corner,
// or the batch view's when there is no GL view to unproject in (a batch run). up may be null.
void currentViewAxes(double* D, double* up);
// The click record of the window point (x from the left, y from the top): the pick ray's middle,
// its direction and the screen up; the batch view's without a view window. False when GL cannot
// unproject.
bool clickAtWindow(int32_t x, int32_t y, SpTclickREC& click);
// The view window's client size in pixels; the batch view's without a view window.
void viewClientSize(int32_t& width, int32_t& height);

// The menu command starts a new operation; Repeat Last makes one again from its title.
template <class T>
void registerDimensionOperation(int32_t command, int32_t title, SpTcommandENABLED enabled = nullptr)
{
    registerCommand(command, [] { operationManager.start(new T()); }, enabled);
    registerOperationForId(title, []() -> SpToper* { return new T(); });
}
