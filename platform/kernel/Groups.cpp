// Collections and groups of entities.
#include "platform/kernel/Groups.h"

#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/SaveRestore.h"
#include "platform/kernel/SaveRestoreContext.h"

#include <algorithm>

using kernel_detail::derived_identity;

std::shared_ptr<EntityAnchor> anchor_of(ENTITY* entity)
{
    if (!entity) return nullptr;
    EntityExtra& e = entity->extra();
    if (!e.anchor) {
        e.anchor = std::make_shared<EntityAnchor>();
        e.anchor->entity = entity;
    }
    return e.anchor;
}

int SPACOLLECTION::identity(int level) const { return derived_identity<ENTITY>(this, level, SPACOLLECTION_TYPE, 1); }
int SPAGROUP::identity(int level) const { return derived_identity<SPACOLLECTION>(this, level, SPAGROUP_TYPE, 2); }

void SPACOLLECTION::get_members(ENTITY_LIST& out) const
{
    for (const auto& m : members_)
        if (auto a = m.lock(); a && a->entity) out.add(a->entity);
}

int SPACOLLECTION::member_count() const
{
    int n = 0;
    for (const auto& m : members_)
        if (auto a = m.lock(); a && a->entity) ++n;
    return n;
}

void SPACOLLECTION::add_member(ENTITY* entity)
{
    if (!entity || entity == this) return;
    for (const auto& m : members_)
        if (auto a = m.lock(); a && a->entity == entity) return;
    if (kernel_detail::must_record(this)) kernel_detail::record_undo_fn([this] { members_.pop_back(); });
    members_.push_back(anchor_of(entity));
}

void SPACOLLECTION::remove_member(ENTITY* entity)
{
    for (std::size_t i = 0; i < members_.size(); ++i) {
        auto a = members_[i].lock();
        if (!a || a->entity != entity) continue;
        if (kernel_detail::must_record(this))
            kernel_detail::record_undo_fn([this, i, w = members_[i]] { members_.insert(members_.begin() + long(i), w); });
        members_.erase(members_.begin() + long(i));
        return;
    }
}

void SPACOLLECTION::save_common() const
{
    ENTITY::save_common();
    ENTITY_LIST alive;
    get_members(alive);
    write_int(alive.count());
    for (int i = 0; i < alive.count(); ++i) write_ptr(alive[i]);
}

void SPACOLLECTION::restore_common()
{
    ENTITY::restore_common();
    const int n = read_int();
    // Each member takes at least two bytes of the file.
    auto& c = kernel_detail::RestoreContext::current();
    if (n < 0 || std::size_t(n) > (c.reader->size() - c.offset()) / 2)
        sys_error(KERNEL_FILE_DAMAGED, "a member count of " + std::to_string(n) + " beyond what the file holds");
    restored_.clear();
    restored_.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) restored_.push_back(read_ptr());
}

void SPACOLLECTION::fix_pointers(ENTITY* array[], SCAN_TYPE reason)
{
    ENTITY::fix_pointers(array, reason);
    for (ENTITY* encoded : restored_)
        if (ENTITY* m = read_array(array, encoded)) add_member(m);
    restored_.clear();
    restored_.shrink_to_fit();
}

void SPACOLLECTION::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, logical dpcpy_skip) const
{
    ENTITY::copy_scan(list, reason, dpcpy_skip);
    get_members(list);
}

outcome api_ct_add_to_group(ENTITY* member, SPAGROUP* group, AcisOptions*)
{
    return kernel_detail::api_call([&] {
        if (!member || !group) sys_error(KERNEL_NULL_ENTITY, "no member or no group");
        group->add_member(member);
    });
}
