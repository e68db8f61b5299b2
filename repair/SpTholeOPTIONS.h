// The hole finding options (SpTholeOPTIONS) that narrow which holes are listed, coloured or
// filled, the per-class option tests and the filter the hole commands apply to a search.
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <cstdint>

class SpTahole;
class SpTtolerances;

class SpTholeOPTIONS {
public:
    // 0 all holes, 1 by criteria, 2 all auto fillable holes.
    int32_t mode = 2;
    uint8_t zAxisOnly = 1;
    uint8_t blindAllowed = 1;
    uint8_t throughAllowed = 1;
    uint8_t simpleAllowed = 1;
    uint8_t stepAllowed = 1;
    uint8_t radiusLimited = 0;
    double maxRadius = 0.0;
    uint8_t fillableOnly = 1;

    // Whether the filter trial-fills every hole it keeps.
    bool trialFills() const { return mode == 2 || (mode == 1 && fillableOnly); }
    // What the options dialog's OK leaves in fill mode, where "All holes" cannot be chosen.
    void forFillMode()
    {
        if (mode == 0) mode = 2;
    }
};

// The program-wide options, kept for the run only.
extern SpTholeOPTIONS holeOptions;

// The modal options dialog: true when the user confirmed (the options then hold the choice).
// listMode false is the fill mode of Auto Fill Holes.
using SpTholeOPTIONSdialog = bool (*)(SpTholeOPTIONS& options, bool listMode);
// Filled by the window; unset, the next queued answer decides ("cancel" cancels, anything else
// or none confirms the options as they stand).
extern SpTholeOPTIONSdialog holeOptionsDialog;
bool confirmHoleOptions(bool listMode);

// Unselects the holes that fail the options (axis along z in the active system, criteria, trial
// fill); with deleteFailed they leave their faces' "pHls" lists, are deleted and the array is
// compacted in order.
void filterHoleList(SpTbasicARRAY<SpTahole*>& holes, const SpTholeOPTIONS& options, bool deleteFailed,
                    SpTtolerances& tol, double bodySize);
