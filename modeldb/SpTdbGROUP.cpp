// Groups of top-level entities.
#include "modeldb/SpTdbGROUP.h"

#include "foundation/SpTdbSTREAM.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/NativeFile.h"

#include <memory>

SpTdbGROUP::SpTdbGROUP() : SpTdbTOPent(kTypeGroup, nullptr), members(5) {}

SpTdbGROUP::SpTdbGROUP(SpTdbNAMEregistry* registry, const char16_t* name, int32_t growStep)
    : SpTdbTOPent(kTypeGroup, nullptr), members(growStep < 1 ? 1 : growStep)
{
    setName(registry, name);
}

void SpTdbGROUP::addMember(SpTdbTOPent* entity)
{
    if (entity && members.indexOf(entity) < 0) members.append(entity);
}

bool SpTdbGROUP::removeMember(SpTdbTOPent* entity)
{
    const int32_t i = entity ? members.indexOf(entity) : -1;
    if (i < 0) return false;
    members.items[i] = nullptr;
    return true;
}

SpTboxREC* SpTdbGROUP::getBoundingBox(bool& callerFrees, bool visibleOnly, SpTdrawPATH* path)
{
    callerFrees = true;
    auto* result = new SpTboxREC(3);
    for (int32_t i = members.count - 1; i >= 0; --i) {
        SpTdbTOPent* member = members.items[i];
        if (!member || (visibleOnly && member->isBlankedOnPath(path))) continue;
        bool memberFrees = false;
        SpTboxREC* box = member->getBoundingBox(memberFrees, visibleOnly, path);
        std::unique_ptr<SpTboxREC> owned(memberFrees ? box : nullptr);
        if (!box || box->isEmpty()) continue;
        extendBoxByPoint(result, box->minCorner);
        extendBoxByPoint(result, box->maxCorner);
    }
    return result;
}

void SpTdbGROUP::reassignOwnerModel(SpTdbMODEL* model)
{
    if (ownerModel) ownerModel = model;
    for (int32_t i = 0; i < members.count; ++i)
        if (SpTdbTOPent* member = members.items[i]) member->reassignOwnerModel(model);
}

bool SpTdbGROUP::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbTOPent::writeNative(out)) return false;
    writeRefArray(members, out);
    return !out.failed();
}

bool SpTdbGROUP::readNative(SpTdbREADstream& in)
{
    return SpTdbTOPent::readNative(in) && readRefArray(members, in, false);
}
