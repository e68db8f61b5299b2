// What follows a units change of a model from above the model database.
#pragma once

class SpTdbMODEL;

// Told the scale of a units change before the model's entities take it (their dimensions
// regenerate then), so that the view's text scale follows the document's units.
struct SpTunitsHOOKS {
    void (*beforeScaling)(SpTdbMODEL& model, double scale) = nullptr;
};
extern SpTunitsHOOKS unitsHooks;
