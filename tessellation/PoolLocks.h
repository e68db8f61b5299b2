// Scope guards for a task pool's data and message locks; with no pool there is nothing to lock.
#pragma once
#include "foundation/SpTworkPOOL.h"

template <void (SpTworkPOOL::*Lock)(), void (SpTworkPOOL::*Unlock)()>
class SpTpoolLOCK {
public:
    explicit SpTpoolLOCK(SpTworkPOOL* pool) : held(pool)
    {
        if (held) (held->*Lock)();
    }
    ~SpTpoolLOCK()
    {
        if (held) (held->*Unlock)();
    }
    SpTpoolLOCK(const SpTpoolLOCK&) = delete;
    SpTpoolLOCK& operator=(const SpTpoolLOCK&) = delete;

private:
    SpTworkPOOL* held;
};

using SpTdataLOCK = SpTpoolLOCK<&SpTworkPOOL::lockData, &SpTworkPOOL::unlockData>;
using SpTmessageLOCK = SpTpoolLOCK<&SpTworkPOOL::lockMessages, &SpTworkPOOL::unlockMessages>;
