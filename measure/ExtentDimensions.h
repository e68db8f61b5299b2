// Extent dimensions: the exact box of the whole model or of picked objects, in the active
// coordinate system, dimensioned along the three edges that meet at the corner nearest the viewer,
// with the twelve box edges as lines, all in a new dimension group.
#pragma once
#include "display/pick/SpToper.h"
#include "measure/LinearDimension.h"

#include <cstdint>

class SpTdbLCS;
struct SpTboxREC;

constexpr int32_t kCmdModelExtentDim = 33094;
constexpr int32_t kCmdObjectExtentDim = 33096;
constexpr int32_t kTitleModelExtentDim = 62929;
constexpr int32_t kTitleObjectExtentDim = 62930;

// One edge dimension: from the neighbour corner to the nearest corner (world), and its click.
struct SpTextentLEG {
    double from[3] = {0, 0, 0};
    double to[3] = {0, 0, 0};
    SpTclickREC click;
};

// Corner n of the box in its own system: the maximum along axis i when bit i of n is set.
void boxCornerOf(const SpTboxREC& box, int32_t n, double* corner);
// The corner whose world position lies least far along the view direction D (the first of equal).
int32_t nearestBoxCorner(const SpTboxREC& box, const SpTdbLCS* lcs, const double* D);
// The x, y and z edge dimensions at that corner; labels 0.09 half-heights off the edges' middles,
// on the side of the face seen least edge-on.
int32_t layoutExtentLegs(const SpTboxREC& box, const SpTdbLCS* lcs, const double* D, double halfHeight,
                         SpTextentLEG legs[3]);
// The dimensions and edges in a new group of the current model, seen along D.
void buildExtentDimensions(const SpTboxREC& box, const double* D);

class SpTmodelBOXdim : public SpToper {
public:
    SpTmodelBOXdim();
    bool execute() override;
};

class SpTobjectBOXdim : public SpToper {
public:
    SpTobjectBOXdim();
    bool execute() override;
};

void registerExtentDimensionCommands();
