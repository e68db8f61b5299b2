// What the B-rep topology asks of higher layers, as hooks they fill: the curve box structure of
// loops (curve intersection), the tessellation caches of edges and uses, and the conversion marks
// of copies. Null members do nothing (a loop then builds no box structure).
#pragma once
#include <cstdint>

class SpTattriLIST;
class SpTcrvCRVintsec;
class SpTgeomBSPLcrv;
class SpTrCOUNT;

struct SpTtopologyHOOKS {
    // A box structure over count 2-D curves, which it does not own; freed with freeCurveBoxes.
    SpTcrvCRVintsec* (*buildCurveBoxes)(SpTgeomBSPLcrv* const* curves, int32_t count) = nullptr;
    void (*freeCurveBoxes)(SpTcrvCRVintsec* boxes) = nullptr;
    // The tessellation's display points of an edge and polyline of a use.
    void (*freeEdgeDisplayPoints)(void* cache) = nullptr;
    void (*freeUsePolyline)(void* cache) = nullptr;
    // Marks the list "cnvtEnt" with the counterpart in the current conversion frame; false when
    // no frame is open (the counterpart is then not shared by later copies).
    bool (*markConverted)(SpTattriLIST& list, SpTrCOUNT* counterpart) = nullptr;
};
extern SpTtopologyHOOKS topologyHooks;

// The counterpart a conversion mark on the list names, null when unmarked.
SpTrCOUNT* convertedCounterpart(const SpTattriLIST& list);

class SpTdbENTITY;
class SpTdbREADstream;

// A reference that must be null or name an entity of the type code.
bool readRefOfType(SpTdbREADstream& in, SpTdbENTITY*& entity, int32_t type);
// A count of references, checked against the bytes left before anything is made from it.
bool readRefCount(SpTdbREADstream& in, int32_t& count);
