// Points on picked curves and edges: at the pick (32833), at the middle of the arc length (32948),
// at a typed percentage of it (32918), and at the circle or curvature centre at the pick (32919);
// the curvature centre computation the curvature measures share.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTcrCRVEDGEpnt : public SpToper {
public:
    SpTcrCRVEDGEpnt();
    bool execute() override;
};

class SpTcrCRVEDGEmidPNT : public SpToper {
public:
    SpTcrCRVEDGEmidPNT();
    bool execute() override;
};

class SpTcrCRVEDGEperPNT : public SpToper {
public:
    SpTcrCRVEDGEperPNT();
    bool execute() override;
};

class SpTcrCRVEDGEctrPNT : public SpToper {
public:
    SpTcrCRVEDGEctrPNT();
    bool execute() override;
};

// The point at p percent of the arc length of the curve, edge or composite curve picked in
// argument 0, moved by the pick's path, created and announced; false (nothing logged) when the
// length cannot be inverted.
bool createPointAtLengthPercentage(double percentage, SpToper& operation);

// At the last pick point of argument 0 (a curve, composite segment or edge): the circle's centre
// and radius when the curve is a circular arc (circle flag 1), else the centre and radius of
// curvature there; the axis is the unit normal of the circle's plane. Centre and axis in model
// coordinates. False, logged, when the curve is degenerate or straight there.
bool computeCurveCurvatureCenter(const SpToper& operation, double* centre, double* radius, double* axis,
                                 uint8_t* circle);

// The percentage argument's open callback: marks where 0 percent lies and shows the one-value
// dialog; and its value handler, which takes a value in [0, 100] and refuses others.
void openPercentageEntry(SpToper* operation);
void acceptPercentageText(const char16_t* text, SpToper* operation);
