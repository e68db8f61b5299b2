// Groups: membership slots, the box over members, and the record with a null slot.
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/SpTdbMODEL.h"
#include "TestEntities.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qvxtest::PointsEntity;

TEST(SpTdbGROUP, MembersKeepTheirSlots)
{
    SpTdbMODEL model;
    auto* a = new PointsEntity(kTypePoint, &model, {0, 0, 0});
    auto* b = new PointsEntity(kTypePoint, &model, {1, 1, 1});
    SpTrefHOLDER<SpTdbGROUP> group(new SpTdbGROUP(&model.names, nullptr, 0));
    EXPECT_EQ(std::u16string(group->getName()), u"Group0");
    group->addMember(a);
    group->addMember(a);
    group->addMember(b);
    EXPECT_EQ(group->members.count, 2);
    EXPECT_TRUE(group->removeMember(a));
    EXPECT_FALSE(group->removeMember(a));
    group->addMember(a);
    ASSERT_EQ(group->members.count, 3);
    EXPECT_EQ(group->members.items[0], nullptr);
    EXPECT_EQ(group->members.items[2], a);
}

TEST(SpTdbGROUP, BoxCoversVisibleMembersOnly)
{
    SpTdbMODEL model;
    auto* hidden = new PointsEntity(kTypePoint, &model, {-5, -5, -5});
    auto* shown = new PointsEntity(kTypePoint, &model, {1, 2, 3, 4, 5, 6});
    hidden->blanked = 1;
    SpTrefHOLDER<SpTdbGROUP> group(new SpTdbGROUP(&model.names, u"G", 5));
    bool frees = false;
    std::unique_ptr<SpTboxREC> empty(group->getBoundingBox(frees, false, nullptr));
    EXPECT_TRUE(frees);
    EXPECT_TRUE(empty->isEmpty());
    group->addMember(hidden);
    group->addMember(shown);
    std::unique_ptr<SpTboxREC> visible(group->getBoundingBox(frees, true, nullptr));
    EXPECT_EQ(visible->minCorner[0], 1.0);
    EXPECT_EQ(visible->maxCorner[2], 6.0);
    std::unique_ptr<SpTboxREC> all(group->getBoundingBox(frees, false, nullptr));
    EXPECT_EQ(all->minCorner[0], -5.0);
}

TEST(SpTdbGROUP, AMemberThatDiesLeavesTheGroupsOfItsModel)
{
    SpTdbMODEL model;
    auto* a = new PointsEntity(kTypePoint, &model, {0, 0, 0});
    auto* group = new SpTdbGROUP(&model.names, nullptr, 5);
    model.addGroup(group);
    group->addMember(a);
    model.removeEntity(a);
    EXPECT_EQ(group->members.items[0], nullptr);
    EXPECT_EQ(group->cloneInto(&model), nullptr);
}

} // namespace
