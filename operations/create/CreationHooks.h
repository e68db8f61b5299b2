// What the Create menu's operations take from layers above them, filled at start-up by the
// measuring layer: where long work runs, and the closed-volume pick and centroid of the mass
// properties, and the closest-point searches with their reports; and by the window, the Flip Direction dialog that serves an argument. Until filled,
// long work runs inline, the centroid is not available and no flip dialog shows.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTmodalessMETHOD;
class SpTpickMETHOD;

struct SpTcreateHOOKS {
    void (*run)(void (*task)(void*), void* job, const char16_t* caption) = nullptr;
    // A new pick of bodies and polygons that should bound closed volumes, with its prompt.
    SpTpickMETHOD* (*volumePick)(int32_t prompt) = nullptr;
    // The centroid of the volume the picks enclose (logs a wrongly oriented volume); false when
    // it cannot be had.
    bool (*volumeCentroid)(const SpTargLIST& picks, const SpTpickMETHOD* paths, double* point) = nullptr;
    // The nearest point of the model's surfaces, faces and polygons to the point picked in argument
    // 0, searched and logged as the measure does; false when none was found.
    bool (*closestToModel)(const SpToper& operation, double* point) = nullptr;
    // The same over the entities picked in argument 1.
    bool (*closestToPicks)(const SpToper& operation, double* point) = nullptr;
    // The open and state callbacks of the modeless Flip Direction dialog.
    void (*openFlipDirection)(SpToper* operation) = nullptr;
    void (*flipDirectionState)(uint8_t state, SpTmodalessMETHOD* method) = nullptr;
};
extern SpTcreateHOOKS createHooks;

// Runs the task through the hook, inline without one.
void runCreationJob(void (*task)(void*), void* job, const char16_t* caption);
