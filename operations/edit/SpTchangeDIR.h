// Direction reversal of a picked entity, in place: a body's or polygon's inside and outside
// swapped (Edit 32780), a curve's or a surface's U direction reversed (32772), a surface's V
// direction reversed (32773) and a surface's U and V swapped (32774).
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

class SpTdbENTITY;

class SpTchangeBREPdir : public SpToper {
public:
    SpTchangeBREPdir();
    // Turns every face or facet of the last pick over; the entity rebuilds its own display list.
    bool execute() override;
};

class SpTchangeDIR : public SpToper {
public:
    // 1 reverses a curve or a surface's U, 2 a surface's V, any other mode swaps U and V.
    explicit SpTchangeDIR(int32_t mode);
    bool execute() override;
};

// The title ids of the three reversals.
enum SpTreverseTITLE : int32_t {
    kReverseUTitle = 61266,
    kReverseVTitle = 61267,
    kSwapUVTitle = 61268,
};

// The change a title asks of a curve (1), composite curve (13) or surface (2); other entities
// and titles change nothing. The entity's display list is rebuilt in every case.
void reverseEntityDirection(SpTdbENTITY* entity, int32_t titleId);
// A body's faces turned over, or a polygon's facets; false for any other entity.
bool swapInsideOutside(SpTdbENTITY* entity);

// The four commands and their title ids.
void registerReversalCommands();
