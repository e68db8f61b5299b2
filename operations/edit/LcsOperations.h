// Local coordinate systems made from a part's placement or from picks (an origin, an x direction
// and a y reference direction), and deleted by picking; the flip dialog that turns a picked
// direction is reached through a hook the window fills.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdbLCS;
class SpTdrawPATH;
class SpTentARGitem;

class SpTcrLCSpart : public SpToper {
public:
    SpTcrLCSpart();
    bool execute() override;
};

class SpTcrLCSpick : public SpToper {
public:
    SpTcrLCSpick();
    ~SpTcrLCSpick() override;
    bool execute() override;

    double xDirection[3] = {1, 0, 0};
    double yReferenceDirection[3] = {0, 1, 0};
};

class SpTdeleteLCS : public SpToper {
public:
    SpTdeleteLCS();
    bool execute() override;
};

// The entity filter of the two direction arguments: the direction from the origin to a picked
// point or vertex, or along a picked straight curve or edge, shown for flipping and kept for the
// x (axis 0) or y reference (axis 1) direction. False refuses the candidate.
bool pickLcsDirection(SpTentARGitem* candidate, SpTdrawPATH* path, SpToper* operation, int32_t axis);

// The frame (origin, x, y, z) of a part's occurrence: the path's placement with its axes made
// unit and right-angled; the world frame without a placement. The scale it took off goes to out
// (1, 1, 1 when none).
void placementFrame(const SpTdrawPATH* path, double frame[12], double scale[3]);

// The modal Flip Direction dialog: shows an arrow at the origin along the direction, leaves it
// along the direction chosen and answers how often the user flipped it. Unset, the next answer
// given ahead decides ("flip" flips once, any other or none leaves the direction) and the arrow
// is drawn along the result.
struct SpTflipHOOKS {
    int32_t (*askFlips)(const double* origin, const double* direction) = nullptr;
};
extern SpTflipHOOKS flipHooks;

// Makes the system (null: the global one) the active one; the window then redoes the texts it
// shows in the active system through the hook (unset: nothing shown depends on it).
void setActiveSystem(SpTdbLCS* lcs);
extern void (*activeSystemChangedHook)();

// Part Coord System 33195, Pick Points/Curves/Edges 33155, Delete LCS by Picking 33159 and their
// title ids.
void registerLcsCommands();
