// A surface with a reversed flag, as the intersection tracer and hole repair see it, and the
// point of it nearest a given point with the normal turned by the flag.
#pragma once
#include <cstdint>

class SpTgeomBSPLsrf;
class SpTtolerances;

struct SpTorientedSRF {
    SpTgeomBSPLsrf* surface = nullptr;
    int32_t reversed = 0;

    // uv in/out; with a start pair (not the largest double) a local search from it that falls
    // back on the global one, else the global search. The normal is the robust unit normal at
    // the foot, negated when reversed; the distance is signed along it. False (nothing written)
    // when no closest point is found.
    bool projectPoint(const double* point, double* uv, double* foot, double* normal, double* distance,
                      SpTtolerances& tol, double meshTolerance, const double* start) const;
};
