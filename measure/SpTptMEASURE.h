// Point Location (SpTptMEASURE) and 2 Pnt 3D Distance (SpTptDISTmeasure): the measures of picked
// point entities and vertices, with their command and title ids.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

constexpr int32_t kCmdPointLocation = 32924;
constexpr int32_t kCmdTwoPointDistance = 32925;
constexpr int32_t kTitlePointLocation = 61283;
constexpr int32_t kTitleTwoPointDistance = 61284;

// Logs where the picked point or vertex lies, in the active coordinate system.
class SpTptMEASURE : public SpToper {
public:
    SpTptMEASURE();
    bool execute() override;
};

// Logs the distance between two picked points or vertices and leaves a dimension figure in the
// plane of the screen.
class SpTptDISTmeasure : public SpToper {
public:
    SpTptDISTmeasure();
    bool execute() override;
};
