// The arc-length measure: the total length of the picked curves, edges and composite curves as
// they are placed.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdbENTITY;
class SpTtolerances;
class SpTviewMATRIX;

constexpr int32_t kCmdArcLength = 32930;
constexpr int32_t kTitleArcLength = 61305;

// The length of a curve, edge or composite curve under the transform (none: as stored); 0 for
// anything else.
double placedEntityLength(const SpTdbENTITY& entity, const SpTviewMATRIX* transform, SpTtolerances& tol);

class SpTedgeLENmeasure : public SpToper {
public:
    SpTedgeLENmeasure();
    bool execute() override;
};
