// Picks and clicks without a view, for the test drive: an entity named in the script given to the
// waiting argument as the view's pick would give it, and a click at a screen position of a fixed
// 800 x 600 view fitted to the model.
#pragma once
#include <cstdint>
#include <string>

class SpTdbENTITY;
class SpTdbMODEL;
class SpTdrawPATH;

// A script reference: a name in the model's registry, "#N" (the N-th top-level entity, from 1),
// "#N/face:K", "#N/edge:K" or "#N/vertex:K" (the K-th of the body's walk, from 1), or
// "#N/facet:K" (the K-th facet of a polygon: the polygon, with facet K - 1 in `facet`). An entity
// reached inside an assembly comes with the path of its first occurrence (null at the top level;
// the caller releases it). Null with the reason when nothing answers.
SpTdbENTITY* resolveScriptReference(SpTdbMODEL& model, const std::string& reference, SpTdrawPATH*& path,
                                    std::string& reason, int32_t* facet = nullptr);

// The pick of the entity (with a point, when given, moved onto it) for the current argument:
// accepted candidates are logged and recorded, refused ones re-prompt. False with the reason
// when no argument waits for picks or no pick point can be made.
bool pickScriptReference(const std::string& reference, const double* point, std::string& reason);

// The view a batch run clicks in.
constexpr int32_t kHeadlessViewWidth = 800;
constexpr int32_t kHeadlessViewHeight = 600;

// The screen-position record of a click at (x, y) (pixels, y from the top) in the batch view,
// which looks down the z axis with y up and fits the box of what is displayed: the point on the
// view ray level with the box centre, the view direction, the screen-up direction, x and y.
void headlessClickRecord(int32_t x, int32_t y, double record[11]);
// A click for the current argument: a screen position becomes its record; picks need the view.
bool clickAt(int32_t x, int32_t y, std::string& reason);
