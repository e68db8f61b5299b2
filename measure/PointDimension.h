// The point-location dimension: a leader from a picked point or vertex to the clicked label,
// which gives the point's coordinates in the active coordinate system.
#pragma once
#include "display/pick/SpToper.h"
#include "measure/DimensionFrame.h"

#include <cstdint>

class SpTdbLCS;
class SpTdbMODEL;
class SpTdbPOINTdimension;

constexpr int32_t kCmdPointLocationDim = 32975;
constexpr int32_t kTitlePointLocationDim = 61312;

struct SpTptDIMlayout {
    SpTdimTEXTinfo text;
    // X, the point of the click ray nearest the dimensioned point: the placement's origin.
    double label[3] = {0, 0, 0};
    double xAxis[3] = {1, 0, 0};
    double yAxis[3] = {0, 1, 0};
    double point[3] = {0, 0, 0};
};

// The label on the click ray in the plane facing the viewer.
void layoutPointDim(SpTptDIMlayout& layout, const double* P, const SpTclickREC& click);
void buildPointDim(SpTdbPOINTdimension& dimension, const SpTptDIMlayout& layout);
// A new dimension registered in the owner (none: a stand-in); it does not fail.
SpTdbPOINTdimension* generatePointDim(const double* P, const SpTclickREC& click, SpTdbLCS* lcs, double textSize,
                                      SpTdbMODEL* owner);

class SpTptLOCdim : public SpToper {
public:
    SpTptLOCdim();
    bool execute() override;
};

void registerPointDimensionCommands();
