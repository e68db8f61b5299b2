// Dimension groups.
#include "modeldb/SpTdimGROUP.h"

#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"

#include <vector>

SpTdimGROUP::~SpTdimGROUP()
{
    for (int32_t i = members.count - 1; i >= 0; --i) SpTrCOUNT::release(members.items[i]);
}

void SpTdimGROUP::addMember(SpTdbTOPent* entity)
{
    if (!entity) return;
    SpTrCOUNT::addRef(entity);
    members.append(entity);
    entity->setDimensionGroup(this);
}

void SpTdimGROUP::deleteWithMembers(SpTdbMODEL& model)
{
    SpTrefHOLDER<SpTdimGROUP> self(this);
    // Take the members over (one holder each, duplicates once) before anything is removed.
    std::vector<SpTrefHOLDER<SpTdbTOPent>> taken;
    for (int32_t i = 0; i < members.count; ++i) {
        SpTdbTOPent* member = members.items[i];
        if (!member) continue;
        bool seen = false;
        for (const auto& held : taken) seen = seen || held.get() == member;
        if (!seen) taken.emplace_back(member);
        SpTrCOUNT::release(member);
        members.items[i] = nullptr;
    }
    members.count = 0;
    for (auto& member : taken) {
        if (member->dimensionGroup() == this) member->setDimensionGroup(nullptr);
        model.removeEntity(member.get());
    }
    model.removeDimGroup(this);
}
