// The Round/Fillet/Chamfer dimension: a picked round or chamfer face dimensioned by its two legs
// from the contact points to the virtual sharp corner, and for a round its radius at the pick.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdbDIMENSION;
class SpTdbFACE;
class SpTpickENTpt;
class SpTviewMATRIX;

constexpr int32_t kCmdRoundChamferDim = 33169;
constexpr int32_t kTitleRoundChamferDim = 63000;

// The radius dimension of the face's iso-curve through the pick along span direction k (placed
// by the transform when given, seen along V with screen up U); none for a straight iso-curve (a
// chamfer) or one whose curvature vanishes.
SpTdbDIMENSION* addRoundRadiusDim(SpTdbFACE& face, const SpTpickENTpt& pick, int32_t k, const SpTviewMATRIX* T,
                                  const double* V, const double* U);

class SpTchamferDIM : public SpToper {
public:
    SpTchamferDIM();
    bool execute() override;
};

void registerRoundChamferDimensionCommand();
