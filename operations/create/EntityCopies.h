// Free curves and surfaces made from picks: a straight line between two picked points (32907), a
// copy of a picked edge's curve (32880) and of a picked face's surface without its trimming
// (32818), each placed where the pick was displayed.
#pragma once
#include "display/pick/SpToper.h"
#include "foundation/SpTrCOUNT.h"

class SpTdbTOPent;

class SpTcrLINE2pts : public SpToper {
public:
    SpTcrLINE2pts();
    ~SpTcrLINE2pts() override;
    bool execute() override;
};

class SpTcrCRVfrmEDGE : public SpToper {
public:
    SpTcrCRVfrmEDGE();
    bool execute() override;

    SpTrefHOLDER<SpTdbTOPent> created;
};

class SpTcrSRFfrmFACE : public SpToper {
public:
    SpTcrSRFfrmFACE();
    bool execute() override;

    SpTrefHOLDER<SpTdbTOPent> created;
};
