// Groups: membership slots, the box over members, and the record with a null slot.
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbGROUP.h"
#include "modeldb/BoxHelpers.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdrawPATH.h"
#include "TestEntities.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using qvxtest::PointsEntity;

// A null marks an emptied slot and the list never closes up, so the index of the other members
// stays valid. Adding a, a, b gives count 2 because a repeat is ignored; removing a nulls slot 0,
// and adding it again appends it at slot 2, for a count of 3.
TEST(SpTdbGROUP, MembersKeepTheirSlots)
{
    SpTdbMODEL model;
    auto* a = new PointsEntity(kTypePoint, &model, {0, 0, 0});
    auto* b = new PointsEntity(kTypePoint, &model, {1, 1, 1});
    // This group is not added to the model, so the holder is what keeps it alive and frees it.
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

// The second argument of getBoundingBox leaves out blanked members. The hidden point at -5 then
// drops out and the box runs from (1, 2, 3) to (4, 5, 6); without the filter its minimum is -5.
TEST(SpTdbGROUP, BoxCoversVisibleMembersOnly)
{
    SpTdbMODEL model;
    auto* hidden = new PointsEntity(kTypePoint, &model, {-5, -5, -5});
    auto* shown = new PointsEntity(kTypePoint, &model, {1, 2, 3, 4, 5, 6});
    hidden->blanked = 1;
    SpTrefHOLDER<SpTdbGROUP> group(new SpTdbGROUP(&model.names, u"G", 5));
    bool frees = false;
    // The call reports through frees that the caller owns the box, hence the unique_ptr. A group
    // without members gives an empty box, not a null pointer.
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

// The group has to be registered with addGroup, as the dying member is looked up in the groups of
// its model.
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

// A face with a fixed surface box, hidden on the paths it is told.
class TestFace : public SpTdbENTITY {
public:
    // Takes corners as x, y, z triples and grows an empty box over them; an incomplete last triple
    // is ignored. {-2, 0, 0, 0, 3, 4} gives (-2, 0, 0) to (0, 3, 4).
    explicit TestFace(std::vector<double> corners) : SpTdbENTITY(kTypeFace)
    {
        makeEmptyBox(box, 3);
        for (size_t i = 0; i + 2 < corners.size(); i += 3) extendBoxByPoint(&box, &corners[i]);
    }
    SpTboxREC box;
    bool hidden = false;

protected:
    bool blankedOnPathOwn(const SpTdrawPATH*) const override { return hidden; }
};

TEST(SpTdbGROUP, FacesCountWithTheirSurfaceBoxAndKeepNoOwner)
{
    // The hooks are global, so the old set is put back at the end, after the inner block has
    // destroyed the models. The cast in the lambda holds only because the one face in this test is
    // a TestFace.
    const SpTgroupFACEhooks saved = groupFaceHooks;
    groupFaceHooks.surfaceBox = [](SpTdbENTITY& face) { return &static_cast<TestFace&>(face).box; };
    {
        SpTdbMODEL model;
        SpTdbMODEL other;
        auto* point = new PointsEntity(kTypePoint, &model, {1, 1, 1});
        SpTrefHOLDER<TestFace> face(new TestFace({-2, 0, 0, 0, 3, 4}));
        auto* group = new SpTdbGROUP(&model.names, nullptr, 5);
        model.addGroup(group);
        group->ownerModel = &model;
        group->addMember(point);
        group->addMember(face.get());
        bool frees = false;
        // The point (1, 1, 1) supplies the maximum x of 1, the face box the minimum x of -2 and
        // the maximum z of 4.
        std::unique_ptr<SpTboxREC> all(group->getBoundingBox(frees, true, nullptr));
        EXPECT_EQ(all->minCorner[0], -2.0);
        EXPECT_EQ(all->maxCorner[0], 1.0);
        EXPECT_EQ(all->maxCorner[2], 4.0);
        face->hidden = true;
        SpTdrawPATH path;
        path.push(point);
        std::unique_ptr<SpTboxREC> visible(group->getBoundingBox(frees, true, &path));
        EXPECT_EQ(visible->minCorner[0], 1.0);
        std::unique_ptr<SpTboxREC> unfiltered(group->getBoundingBox(frees, false, &path));
        EXPECT_EQ(unfiltered->minCorner[0], -2.0);

        group->reassignOwnerModel(&other);
        EXPECT_EQ(group->ownerModel, &other);
        EXPECT_EQ(point->ownerModel, &other);
        // The point goes back to the model it was created in before the block destroys both
        // models.
        point->ownerModel = &model;

        dropFromGroups(model.getGroups(), face.get());
        EXPECT_EQ(group->members.items[1], nullptr);
        EXPECT_EQ(group->members.items[0], point);
    }
    groupFaceHooks = saved;
}

} // namespace
