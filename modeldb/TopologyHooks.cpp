// The topology hooks and the record helpers the topology classes share.
#include "modeldb/TopologyHooks.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbENTITY.h"

SpTtopologyHOOKS topologyHooks;
SpTbrepHOOKS brepHooks;

SpTrCOUNT* convertedCounterpart(const SpTattriLIST& list)
{
    const SpTattriVALUE mark = findAttribute(list, "cnvtEnt");
    return mark.present() ? mark.counted() : nullptr;
}

bool readRefOfType(SpTdbREADstream& in, SpTdbENTITY*& entity, int32_t type)
{
    if (!readEntityRef(in, entity)) return false;
    // A reference to another class than the field takes is damage, never a cast.
    if (entity && entity->type != type) {
        entity = nullptr;
        return false;
    }
    return true;
}

bool readRefCount(SpTdbREADstream& in, int32_t& count)
{
    // A null reference, the shortest, takes four bytes; a pipe cannot refuse, so bound it too.
    constexpr int32_t kMaxRefCount = 1 << 24;
    return in.readValue(count) && count >= 0 && count <= kMaxRefCount && in.hasRoomFor(count, 4);
}
