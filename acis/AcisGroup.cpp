// Model groups as kernel groups.
#include "acis/AcisGroup.h"

#include <unordered_set>
#include <vector>

#include "acis/AcisModelExport.h"
#include "acis/SpTacisLIST.h"
#include "foundation/SpTmsgLOG.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "platform/kernel/Kernel.h"

namespace {

// Builds a kernel group from each model group by looking up, on each member's attributes, the
// kernel entity recorded under this mark. Plain members must carry their mark beforehand, since
// one without it is passed over; only a member group can be converted on demand.
// `addModelGroupsToAcis` walks the model's groups and hands each unmarked one to `toAcisGroup`,
// where `convert` and `addMember` call each other down through nested groups. Each finished group
// is marked and put into the holder, by `addMember` when nested and by the walk when not.
constexpr const char* kGroupMark = "agroup";

ENTITY* markedCounterpart(const SpTdbENTITY& member)
{
    const SpTattriVALUE v = findAttribute(member.attributes, kGroupMark);
    return v.present() && v.count >= 0 ? static_cast<ENTITY*>(v.p) : nullptr;
}

// A body counts as a wire only when it has no lump; one with both lumps and a wire goes into the
// group whole.
bool isWire(ENTITY* e)
{
    if (e->identity(1) == WIRE_TYPE) return true;
    if (e->identity(1) != BODY_TYPE) return false;
    const auto* body = static_cast<BODY*>(e);
    return !body->lump() && body->wire();
}

class GroupConversion {
public:
    GroupConversion(SpTacisLIST& h, SpTdbENTITY* const* filter, int32_t n) : holder(h)
    {
        // A null filter lets every member through, while a filter of length 0 lets none through.
        filtered = filter != nullptr;
        for (int32_t i = 0; filter && i < n; ++i) allowed.insert(filter[i]);
    }

    SPAGROUP* convert(SpTdbGROUP& group)
    {
        // Holds the groups on the current path of nesting. If A holds B and B holds A, converting
        // A enters B, whose member A is refused here, so A ends up holding B alone.
        if (!inProgress.insert(&group).second) {
            msgLog.appendWarningTag().appendNarrowText("A group that holds itself: the repeat is skipped");
            msgLog.endLine();
            return nullptr;
        }
        ENTITY_LIST members;
        for (int32_t i = 0; i < group.members.count; ++i)
            if (SpTdbENTITY* member = group.members.items[i]) addMember(*member, members);
        // Taken off the path again, so that the same group met later by another route is not
        // mistaken for a loop.
        inProgress.erase(&group);
        if (members.count() == 0) return nullptr;
        SPAGROUP* made = nullptr;
        runApiBlock(1, [&] { made = new SPAGROUP(); });
        if (!made) return nullptr;
        for (int i = 0; i < members.count(); ++i) runApiBlock(1, [&] { api_ct_add_to_group(members[i], made); });
        setAcisName(made, group);
        setAcisColor(made, group.getColor());
        setAcisLayers(made, group, nullptr);
        if (group.blanked) setAcisBlanked(made);
        return made;
    }

private:
    void addMember(SpTdbENTITY& member, ENTITY_LIST& members)
    {
        // Applies at every depth: a member group outside the filter is dropped along with what it
        // holds. The group passed to `toAcisGroup` is not itself checked.
        if (filtered && !allowed.count(&member)) return;
        ENTITY* counterpart = markedCounterpart(member);
        if (!counterpart && member.type == kTypeGroup) {
            counterpart = convert(static_cast<SpTdbGROUP&>(member));
            if (!counterpart) return;
            // Marked straight away, so another group holding this one finds the same kernel group,
            // and the walk over the model skips it.
            SpTacisLIST::recordGroupMemberEntity(member.attributes, counterpart);
            holder.entities.add(counterpart, 1);
        }
        if (!counterpart) return;
        if (!isWire(counterpart)) {
            members.add(counterpart, 1);
            return;
        }
        ENTITY_LIST edges;
        if (!api_get_edges(counterpart, edges).ok()) return;
        for (int i = 0; i < edges.count(); ++i) members.add(edges[i], 1);
    }

    SpTacisLIST& holder;
    bool filtered = false;
    std::unordered_set<const SpTdbENTITY*> allowed;
    std::unordered_set<const SpTdbGROUP*> inProgress;
};

} // namespace

SPAGROUP* toAcisGroup(SpTacisLIST& holder, SpTdbGROUP& group, SpTdbENTITY* const* filter, int32_t filterLength)
{
    GroupConversion conversion(holder, filter, filterLength);
    return conversion.convert(group);
}

void addModelGroupsToAcis(SpTacisLIST& holder, SpTdbMODEL& model, SpTdbENTITY* const* filter, int32_t filterLength)
{
    if (!model.hasGroups()) return;
    SpTrefLIST<SpTdbTOPent>& list = model.getGroups();
    // The list is a ring, so the walk ends when the next node is the head again; an empty list has
    // a null head.
    for (auto* n = list.head; n; n = n->next == list.head ? nullptr : n->next) {
        if (!n->value || n->value->type != kTypeGroup) continue;
        auto& group = static_cast<SpTdbGROUP&>(*n->value);
        // A group already converted inside another one is saved once.
        if (markedCounterpart(group)) continue;
        if (SPAGROUP* made = toAcisGroup(holder, group, filter, filterLength)) {
            SpTacisLIST::recordGroupMemberEntity(group.attributes, made);
            holder.entities.add(made, 1);
        }
    }
}
