// The API block: a kernel error inside api_bb_begin/api_bb_end becomes the block's outcome, and
// everything the block made, added, linked or deleted is as before; a good block keeps it all.
#include "CountedEntity.h"
#include "KernelFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kerneltest;

namespace {

// The bracket callers put around kernel calls: the kernel error becomes the outcome.
template <class F>
outcome block(F&& body)
{
    api_bb_begin(1);
    outcome result;
    try {
        body();
    } catch (const acis_exception& e) {
        result = outcome(e.error_number(), e.get_error_info());
    }
    api_bb_end(result, 1, 0);
    return result;
}

// What the block does to a box made before it: new entities, attributes on its first face,
// a new lump linked after its lump, a standalone counted entity deleted, a point moved.
struct Work {
    BODY* box = makeBox(1, 2, 3);
    CountedEntity* older = new CountedEntity;
    std::vector<ENTITY*> made;
    bool kept = false;
    FACE* face() const { return box->lump()->shell()->face(); }
    APOINT* point() const { return face()->loop()->start()->start()->geometry(); }
    void run()
    {
        for (int i = 0; i < 3; ++i) made.push_back(new CountedEntity);
        new CountedAttrib(face());
        EXPECT_TRUE(api_add_generic_named_attribute(face(), "SpT_Name", "changed").ok());
        new ATTRIB_RGB(face(), rgb_color(1, 0, 0));
        box->lump()->set_next(new LUMP);
        face()->set_sense(REVERSED);
        point()->set_coords(SPAposition(9, 9, 9));
        EXPECT_TRUE(api_del_entity(older).ok());
    }
    ~Work()
    {
        api_del_entity(box); // the lump linked after its own goes with it
        if (!kept) api_del_entity(older);
        for (ENTITY* e : made)
            if (kept) api_del_entity(e);
    }
};

} // namespace

TEST(ApiBlock, AKernelErrorUndoesTheBlock)
{
    ASSERT_EQ(CountedEntity::live, 0);
    {
        Work w;
        const SPAposition before = w.point()->coords();
        const outcome result = block([&] {
            w.run();
            sys_error(KERNEL_WRONG_TYPE, "made to fail");
        });
        EXPECT_EQ(result.error_number(), KERNEL_WRONG_TYPE);
        EXPECT_STREQ(result.error_message(), "made to fail");
        EXPECT_EQ(CountedEntity::live, 1); // only the one made before the block
        EXPECT_EQ(CountedAttrib::live, 0);
        EXPECT_EQ(w.face()->attrib(), nullptr);
        EXPECT_EQ(w.box->lump()->next(), nullptr);
        EXPECT_EQ(w.face()->sense(), FORWARD);
        EXPECT_EQ(w.point()->coords().x(), before.x());
        EXPECT_EQ(w.point()->coords().z(), before.z());
        EXPECT_EQ(api_bb_depth(), 0);
    }
    EXPECT_EQ(CountedEntity::live, 0);
}

TEST(ApiBlock, AGoodBlockKeepsWhatItDid)
{
    {
        Work w;
        EXPECT_TRUE(block([&] { w.run(); }).ok());
        w.kept = true;
        EXPECT_EQ(CountedEntity::live, 3); // the older one deleted, three new
        EXPECT_EQ(CountedAttrib::live, 1);
        ATTRIB_GEN_NAME* name = nullptr;
        ASSERT_TRUE(api_find_named_attribute(w.face(), "SpT_Name", name).ok());
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(static_cast<ATTRIB_GEN_STRING*>(name)->value(), "changed");
        EXPECT_NE(find_attrib(w.face(), ATTRIB_ST_TYPE, ATTRIB_RGB_TYPE), nullptr);
        EXPECT_NE(w.box->lump()->next(), nullptr);
        EXPECT_EQ(w.face()->sense(), REVERSED);
        EXPECT_EQ(w.point()->coords().x(), 9.0);
    }
    EXPECT_EQ(CountedEntity::live, 0);
    EXPECT_EQ(CountedAttrib::live, 0);
}

TEST(ApiBlock, AnInnerBlockFailsAloneAndAnOuterFailureTakesTheInnerWithIt)
{
    BODY* box = makeBox(1, 1, 1);
    ENTITY* outerMade = nullptr;
    const outcome outer = block([&] {
        outerMade = new CountedEntity;
        const outcome inner = block([&] {
            new CountedEntity;
            new CountedAttrib(box);
            sys_error(KERNEL_NOT_SUPPORTED, "inner");
        });
        EXPECT_EQ(inner.error_number(), KERNEL_NOT_SUPPORTED);
        EXPECT_EQ(CountedEntity::live, 1);
        EXPECT_EQ(box->attrib(), nullptr);
        // A good inner block joins the outer one.
        EXPECT_TRUE(block([&] { new CountedAttrib(box); }).ok());
    });
    EXPECT_TRUE(outer.ok());
    EXPECT_EQ(CountedEntity::live, 1);
    EXPECT_EQ(CountedAttrib::live, 1);
    api_del_entity(outerMade);

    const outcome failing = block([&] {
        EXPECT_TRUE(block([&] { new CountedAttrib(box); }).ok());
        EXPECT_EQ(CountedAttrib::live, 2);
        sys_error(KERNEL_NOT_SUPPORTED, "outer");
    });
    EXPECT_FALSE(failing.ok());
    EXPECT_EQ(CountedAttrib::live, 1);
    api_del_entity(box);
    EXPECT_EQ(CountedEntity::live, 0);
    EXPECT_EQ(CountedAttrib::live, 0);
}

TEST(ApiBlock, KernelCallsFailInsideTheirOwnBlock)
{
    BODY* box = makeBox(1, 1, 1);
    const struct {
        const char* what;
        outcome result;
        err_mess_type number;
    } cases[] = {
        {"attribute on nothing", api_add_generic_named_attribute(nullptr, "n", 1), KERNEL_NULL_ENTITY},
        {"attribute without name", api_add_generic_named_attribute(box, nullptr, "v"), KERNEL_NULL_ENTITY},
        {"geometry still used", api_del_entity(box->lump()->shell()->face()->geometry()), KERNEL_STILL_USED},
        {"group member of nothing", api_ct_add_to_group(box, nullptr), KERNEL_NULL_ENTITY},
        {"faces of nothing", [] {
             ENTITY_LIST l;
             return api_get_faces(nullptr, l);
         }(), KERNEL_NULL_ENTITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.error_number(), c.number);
    }
    EXPECT_EQ(box->attrib(), nullptr);
    EXPECT_EQ(api_bb_depth(), 0);
    api_del_entity(box);
}
