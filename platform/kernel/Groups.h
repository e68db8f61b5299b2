// Collections of entities: SPACOLLECTION and its SPAGROUP. A group lists its members without
// owning them; a member deleted elsewhere drops out of the list.
#pragma once
#include "platform/kernel/ENTITY.h"

#include <memory>
#include <vector>

class SPACOLLECTION : public ENTITY {
public:
    int identity(int level = 0) const override;
    const char* type_name() const override { return "collection"; }
    void save_common() const override;
    void restore_common() override;
    void fix_pointers(ENTITY* array[], SCAN_TYPE reason) override;
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_SAVE, logical dpcpy_skip = 0) const override;

    // The members still alive, in the order they were added.
    void get_members(ENTITY_LIST& out) const;
    int member_count() const;
    // Adds the entity unless it is a member already.
    void add_member(ENTITY* entity);
    void remove_member(ENTITY* entity);

private:
    std::vector<std::weak_ptr<EntityAnchor>> members_;
    std::vector<ENTITY*> restored_; // save indices until fix_pointers
};

class SPAGROUP : public SPACOLLECTION {
public:
    int identity(int level = 0) const override;
    const char* type_name() const override { return "group-collection"; }
};

outcome api_ct_add_to_group(ENTITY* member, SPAGROUP* group, AcisOptions* ao = nullptr);

// The weak handle other records use to point at an entity.
std::shared_ptr<EntityAnchor> anchor_of(ENTITY* entity);
