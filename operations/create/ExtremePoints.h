// Points at the extreme of a picked curve, edge, surface or face along a direction: the normal of
// a picked plane (32939, 32942), of a surface or face at a pick (32944, 32943), or typed
// components (32940, 32941). The pick chooses among several extremes.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

// The extreme along the unit direction of the entity picked last in the argument: the pick itself
// when it reaches the extreme within the tie tolerance, else the extreme nearest the pick. False
// when the entity has no candidate.
bool findExtremePoint(const SpToper& operation, int32_t argument, const double* direction, double* point);
// Creates and announces that point (curve and edge, or surface and face messages); false, logged,
// when there is none.
bool createCurveExtremePoint(SpToper& operation, int32_t argument, const double* direction);
bool createSurfaceExtremePoint(SpToper& operation, int32_t argument, const double* direction);

class SpTcrCRVEDGEextnrmPNT : public SpToper {
public:
    SpTcrCRVEDGEextnrmPNT();
    bool execute() override;
};

class SpTcrCRVEDGEextplPNT : public SpToper {
public:
    SpTcrCRVEDGEextplPNT();
    ~SpTcrCRVEDGEextplPNT() override;
    bool execute() override;
};

class SpTcrCRVEDGEextxyzPNT : public SpToper {
public:
    SpTcrCRVEDGEextxyzPNT();
    bool execute() override;
};

class SpTcrSRFFACEextnrmPNT : public SpToper {
public:
    SpTcrSRFFACEextnrmPNT();
    bool execute() override;
};

class SpTcrSRFFACEextplPNT : public SpToper {
public:
    SpTcrSRFFACEextplPNT();
    ~SpTcrSRFFACEextplPNT() override;
    bool execute() override;
};

class SpTcrSRFFACEextxyzPNT : public SpToper {
public:
    SpTcrSRFFACEextxyzPNT();
    bool execute() override;
};
