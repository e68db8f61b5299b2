// The work record of the face-loop closer: start values, the fixed record array and the reset
// that hands the same storage out again.
#include "algorithms/SpTloopCLOSER.h"

#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTdbEDGEuse.h"

#include <algorithm>

SpTclseEU& SpTclseEU::operator=(const SpTclseEU& other)
{
    kind = other.kind;
    edgeUse = other.edgeUse;
    for (int e = 0; e < 2; ++e) {
        ends[e] = other.ends[e];
        ends[e].owner = this;
    }
    side = other.side;
    sideRunDirection = other.sideRunDirection;
    closed = other.closed;
    made = other.made;
    return *this;
}

void SpTclseEU::resetToStart()
{
    kind = 0;
    edgeUse = nullptr;
    for (SpTclseEND& end : ends) end = SpTclseEND{this, nullptr, -1, -1};
    side = -1;
    sideRunDirection = -1;
    closed = 0;
    made = 0;
}

void SpTclseLOOP::resetToStart()
{
    records.clear();
    boundaryLoop = 0;
}

// The step budget stops a walk that would go round the sides for ever. A walk round the whole
// rectangle takes each record once, a seam edge at each of the records' ends on the sides, the
// four corners and a seam edge at each: twice the uses fell short where every use crossed a
// seam (two cuts across both seams of a torus), 4n + 16 leaves room.
SpTloopCLOSER::SpTloopCLOSER(int32_t n, const int32_t* kinds, SpTgeomBSPLsrf* srf, SpTdbMODEL* mdl, double tolerance,
                             const double* directions, SpTtolerances* tolerances)
    : records(std::max(1, n)), sideRuns(std::max(1, n)), freeEnds(std::max(1, n)), loopResults(n), madeSideRuns(n),
      madeBridges(n), walkStepLimit(std::max(16, 4 * n + 16)), model(mdl), sideKinds(kinds), surface(srf),
      tolerance3d(tolerance), directionTolerances{directions[0], directions[1]}, tol(tolerances),
      m_capacity(std::max(1, n))
{
    const int32_t step = n + 8 > 0 ? n + 8 : 1;
    for (SpTbasicARRAY<SpTclseEND*>& ends : sideEnds) ends.growStep = step;
}

SpTclseEU* SpTloopCLOSER::takeRecord()
{
    if (records.allocated == 0) records.grow(0);
    // Ends and lists point into the array: growing it would leave them dangling.
    if (records.count >= std::min(records.allocated, m_capacity)) return nullptr;
    SpTclseEU* record = &records.items[records.count++];
    record->resetToStart();
    return record;
}

bool SpTloopCLOSER::foundNoGap() const
{
    if (freeEnds.count > 0) return false;
    return std::all_of(sideEnds, sideEnds + 4, [](const SpTbasicARRAY<SpTclseEND*>& a) { return a.count == 0; });
}

bool SpTloopCLOSER::allSideRunsClosed() const
{
    return std::all_of(sideRuns.items, sideRuns.items + sideRuns.count, [](const SpTclseEU* r) { return r->closed; });
}

void SpTloopCLOSER::releaseNewTopology()
{
    for (SpTclsePOOL<SpTclseEU>* pool : {&madeBridges, &madeSideRuns})
        for (int32_t i = pool->used - 1; i >= 0; --i) {
            // Cleared once released, so that a second discard releases nothing twice.
            SpTrCOUNT::release(pool->at(i).edgeUse);
            pool->at(i).edgeUse = nullptr;
        }
    for (int32_t i = 0; i < loopResults.used; ++i) loopResults.at(i).resetToStart();
}

void SpTloopCLOSER::reset()
{
    releaseNewTopology();
    for (int32_t i = 0; i < records.count; ++i) records.items[i].resetToStart();
    records.count = 0;
    for (SpTbasicARRAY<SpTclseEND*>& ends : sideEnds) ends.count = 0;
    sideRuns.count = 0;
    freeEnds.count = 0;
    loopResults.used = 0;
    madeSideRuns.reset();
    madeBridges.reset();
}
