// Groups of top-level entities.
#include "modeldb/SpTdbGROUP.h"

#include "foundation/SpTdbSTREAM.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/NativeFile.h"

#include <memory>

SpTgroupFACEhooks groupFaceHooks;

namespace {

// A member's box and whether the caller frees it: a face gives its surface's cached box, a top
// entity its own box, anything else none.
SpTboxREC* memberBox(SpTdbENTITY& member, bool& callerFrees, bool visibleOnly, SpTdrawPATH* path)
{
    callerFrees = false;
    if (member.type == kTypeFace) return groupFaceHooks.surfaceBox ? groupFaceHooks.surfaceBox(member) : nullptr;
    if (!isTopTypeCode(member.type)) return nullptr;
    return static_cast<SpTdbTOPent&>(member).getBoundingBox(callerFrees, visibleOnly, path);
}

} // namespace

SpTdbGROUP::SpTdbGROUP() : SpTdbTOPent(kTypeGroup, nullptr), members(5) {}

SpTdbGROUP::SpTdbGROUP(SpTdbNAMEregistry* registry, const char16_t* name, int32_t growStep)
    : SpTdbTOPent(kTypeGroup, nullptr), members(growStep < 1 ? 1 : growStep)
{
    setName(registry, name);
}

void SpTdbGROUP::addMember(SpTdbENTITY* entity)
{
    if (entity && members.indexOf(entity) < 0) members.append(entity);
}

bool SpTdbGROUP::removeMember(SpTdbENTITY* entity)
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
        SpTdbENTITY* member = members.items[i];
        if (!member || (visibleOnly && member->isBlankedOnPath(path))) continue;
        bool memberFrees = false;
        SpTboxREC* box = memberBox(*member, memberFrees, visibleOnly, path);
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
    for (int32_t i = 0; i < members.count; ++i) {
        SpTdbENTITY* member = members.items[i];
        if (member && isTopTypeCode(member->type)) static_cast<SpTdbTOPent*>(member)->reassignOwnerModel(model);
    }
}

bool SpTdbGROUP::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbTOPent::writeNative(out)) return false;
    writeRefArray(members, out);
    return !out.failed();
}

bool SpTdbGROUP::readNative(SpTdbREADstream& in)
{
    if (!SpTdbTOPent::readNative(in) || !readRefArray(members, in)) return false;
    // Only top entities and faces leave their groups when they die: any other member is damage.
    for (int32_t i = 0; i < members.count; ++i) {
        const SpTdbENTITY* member = members.items[i];
        if (member && member->type != kTypeFace && !isTopTypeCode(member->type)) return false;
    }
    return true;
}

void dropFromGroups(SpTrefLIST<SpTdbTOPent>& groups, SpTdbENTITY* entity)
{
    for (SpTpLiter<SpTdbTOPent> it(groups); it.advance();)
        if (it.item()->type == kTypeGroup) static_cast<SpTdbGROUP*>(it.item())->removeMember(entity);
}
