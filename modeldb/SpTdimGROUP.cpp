// Dimension groups: members, colour and blanking of the whole group, deletion with the members,
// and the native record and group reference.
#include "modeldb/SpTdimGROUP.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"

#include <utility>
#include <vector>

// Keeps reference-counted entities together so that they can be coloured, blanked, deleted and
// stored as one, and converts between a group and its position in a model's list. addMember takes
// one reference per array entry, which the destructor, deleteWithMembers or readNative later gives
// back. Records name a group by position, so the order of the model's list has to match between
// writing a reference and resolving it.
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
    // Keeps the group alive to the end of the method, since leaving the model's list may drop the
    // last other reference.
    SpTrefHOLDER<SpTdimGROUP> self(this);
    // Take the members over (one holder each, duplicates once) before anything is removed.
    std::vector<SpTrefHOLDER<SpTdbTOPent>> taken;
    for (int32_t i = 0; i < members.count; ++i) {
        SpTdbTOPent* member = members.items[i];
        if (!member) continue;
        bool seen = false;
        for (const auto& held : taken) seen = seen || held.get() == member;
        if (!seen) taken.emplace_back(member);
        // Gives back the array's reference while the holder in taken keeps the member alive. A
        // member entered twice gets one holder but two releases, matching its two addMember calls.
        SpTrCOUNT::release(member);
        members.items[i] = nullptr;
    }
    members.count = 0;
    for (auto& member : taken) {
        // A member that has meanwhile been linked to another group keeps that link.
        if (member->dimensionGroup() == this) member->setDimensionGroup(nullptr);
        model.removeEntity(member.get());
    }
    model.removeDimGroup(this);
}

void SpTdimGROUP::setColor(SpTcolor* color)
{
    for (int32_t i = 0; i < members.count; ++i)
        if (SpTdbTOPent* member = members.items[i]) member->setColor(color);
}

void SpTdimGROUP::setBlanked(uint8_t value)
{
    for (int32_t i = 0; i < members.count; ++i)
        if (SpTdbTOPent* member = members.items[i]) member->blanked = value;
}

bool SpTdimGROUP::writeNative(SpTdbWRITEstream& out) const
{
    if (!writeAttributeList(attributes, out)) return false;
    writeRefArray(members, out);
    return !out.failed();
}

bool SpTdimGROUP::readNative(SpTdbREADstream& in)
{
    // Members already held are let go before the array is replaced.
    for (int32_t i = members.count - 1; i >= 0; --i) SpTrCOUNT::release(std::exchange(members.items[i], nullptr));
    members.count = 0;
    return readAttributeList(attributes, in) && readRefArray(members, in, true);
}

int32_t dimGroupPosition(const SpTrefLIST<SpTdimGROUP>* list, const SpTdimGROUP* group)
{
    if (!list || !group) return -1;
    return list->indexOf(const_cast<SpTdimGROUP*>(group));
}

SpTdimGROUP* dimGroupAt(SpTrefLIST<SpTdimGROUP>* list, int32_t position)
{
    auto* node = list ? list->nodeAt(position) : nullptr;
    return node ? node->value : nullptr;
}

bool writeDimGroupRef(const SpTdimGROUP* group, SpTdbWRITEstream& out, SpTdbMODEL* fallback)
{
    SpTdbMODEL* model = out.model() ? out.model() : fallback;
    // With no model, a null group or a group outside the list, -1 is written, which
    // readDimGroupRef turns into null.
    return out.writeValue<int32_t>(model ? dimGroupPosition(model->getDimGroups(), group) : -1);
}

SpTdimGROUP* readDimGroupRef(SpTdbREADstream& in)
{
    int32_t position = -1;
    if (!in.readValue(position) || position < 0 || !in.model()) return nullptr;
    return dimGroupAt(in.model()->getDimGroups(), position);
}
