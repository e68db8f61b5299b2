// Dimension groups: blanking the whole group, removal with all members, and the group
// reference of curve records.
#include "foundation/SpTdbSTREAM.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdimGROUP.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SpTdimGROUP, GroupReferencesResolveByPosition)
{
    SpTdbMODEL model;
    SpTdimGROUP* first = model.addDimGroup(5);
    SpTdimGROUP* second = model.addDimGroup(5);
    // With two groups in the model, 0 and 1 are plain positions, -1 stands for no group, and 5
    // lies past the end and resolves to the last group.
    const int32_t positions[] = {0, 5, -1, 1};
    SpTdbREADstream in(positions, sizeof positions);
    in.setContext(&model, 230, nullptr);
    EXPECT_EQ(readDimGroupRef(in), first);
    EXPECT_EQ(readDimGroupRef(in), second);
    EXPECT_EQ(readDimGroupRef(in), nullptr);
    EXPECT_EQ(readDimGroupRef(in), second);
    EXPECT_EQ(dimGroupPosition(model.getDimGroups(), second), 1);
    SpTdbMODEL other;
    // This group belongs to another model, so it has no position in the one being written and goes
    // out as -1, the value read back above as null.
    SpTdimGROUP* foreign = other.addDimGroup(1);
    SpTdbWRITEstream out(nullptr, &model);
    writeDimGroupRef(foreign, out);
    int32_t written = 0;
    std::memcpy(&written, out.buffer().data(), sizeof written);
    EXPECT_EQ(written, -1);
}

TEST(SpTdimGROUP, HidingOneMemberHidesTheGroupAndRemovingOneRemovesAll)
{
    SpTdbMODEL model;
    SpTdimGROUP* before = model.addDimGroup(5);
    SpTdimGROUP* group = model.addDimGroup(5);
    SpTdimGROUP* after = model.addDimGroup(5);
    auto* a = new SpTdbTOPbsplCRV(nullptr, &model, nullptr);
    auto* b = new SpTdbTOPbsplCRV(nullptr, &model, nullptr);
    group->addMember(a);
    group->addMember(b);
    // A repeated member is kept, so b fills two of the three entries.
    group->addMember(b);
    EXPECT_EQ(group->members.count, 3);
    EXPECT_EQ(a->dimGroup, group);
    group->setBlanked(1);
    EXPECT_EQ(a->blanked, 1);
    EXPECT_EQ(b->blanked, 1);
    // Removing a also takes b and the group itself, so after moves from position 2 to 1. The
    // checks go through the model because a and b may no longer exist.
    model.removeEntity(a);
    EXPECT_EQ(model.entityAt(1), nullptr);
    EXPECT_EQ(model.entityAt(2), nullptr);
    EXPECT_EQ(dimGroupPosition(model.getDimGroups(), after), 1);
    EXPECT_EQ(dimGroupAt(model.getDimGroups(), 0), before);
}

} // namespace
