// The work units a display-list build, a mesh export or a print of the model reports.
#pragma once
#include <cstdint>

class SpTdbMODEL;

// One unit per face of every body, per polygon, per free B-spline surface when countSurfaces is
// set; an instance counts its definition's members, so a shared part counts once per instance.
// The third flag has no effect (kept for the callers that pass it).
int64_t countModelFaceUnits(SpTdbMODEL& model, bool countSurfaces, bool unused = false);
