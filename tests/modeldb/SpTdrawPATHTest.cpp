#include "modeldb/SpTdrawPATH.h"

#include "TestEntities.h"
#include "foundation/SpTviewMATRIX.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using qvxtest::TestInstance;

namespace {

class PlacedInstance : public TestInstance {
public:
    PlacedInstance(SpTdbMODEL* m, const SpTviewMATRIX* t) : TestInstance(m)
    {
        if (t) placement = std::make_unique<SpTviewMATRIX>(*t);
    }
    const SpTviewMATRIX* instanceTransform() const override { return placement.get(); }
    std::unique_ptr<SpTviewMATRIX> placement;
};

TEST(SpTdrawPATH, EqualityPrefixesAndPop)
{
    SpTdbMODEL model;
    auto* a = new TestInstance(&model);
    auto* b = new TestInstance(&model);
    SpTdrawPATH ab, a1, ba;
    ab.push(a);
    ab.push(b);
    a1.push(a);
    ba.push(b);
    ba.push(a);
    EXPECT_TRUE(a1.isPrefixOf(ab));
    EXPECT_FALSE(ab.isPrefixOf(a1));
    EXPECT_FALSE(ab.equals(ba));
    SpTrefHOLDER<SpTdrawPATH> copy(copyDrawPath(&ab));
    EXPECT_TRUE(copy->equals(ab));
    copy->pop();
    copy->pop();
    copy->pop();
    EXPECT_EQ(copy->length(), 0);
    SpTrefHOLDER<SpTdrawPATH> fromNull(copyDrawPath(nullptr));
    EXPECT_TRUE(fromNull->empty());
    EXPECT_EQ(fromNull->instances.growStep, 10);
}

// A copy grows by the length it copies, whatever the step of the path it copies: a copy taken at
// each level of a 200-level walk and pushed once holds three slots per instance at most (it
// inherited the doubled step, so level 30 asked for 10 x 2^30 slots).
TEST(SpTdrawPATH, CopiesOfCopiesGrowByTheirOwnLength)
{
    SpTdbMODEL model;
    std::vector<TestInstance*> chain;
    for (int i = 0; i < 200; ++i) chain.push_back(new TestInstance(&model));
    std::vector<std::unique_ptr<SpTdrawPATH>> levels;
    levels.push_back(std::make_unique<SpTdrawPATH>());
    levels.back()->push(chain[0]);
    for (int i = 1; i < 200; ++i) {
        levels.push_back(std::make_unique<SpTdrawPATH>(levels.back().get()));
        SpTdrawPATH& copy = *levels.back();
        copy.push(chain[size_t(i)]);
        ASSERT_EQ(copy.length(), i + 1);
        ASSERT_LE(copy.instances.allocated, 3 * copy.length()) << "level " << i;
        EXPECT_EQ(copy.at(i - 1), chain[size_t(i - 1)]);
    }
    EXPECT_TRUE(levels[100]->isPrefixOf(*levels[199]));
}

TEST(SpTdrawPATH, ListsDropPathsByPrefix)
{
    SpTdbMODEL model;
    auto* a = new TestInstance(&model);
    auto* b = new TestInstance(&model);
    SpTrefHOLDER<SpTdrawPATHlst> list(new SpTdrawPATHlst);
    for (SpTdbTOPent* second : {static_cast<SpTdbTOPent*>(a), static_cast<SpTdbTOPent*>(b)}) {
        auto* p = new SpTdrawPATH(2);
        p->push(a);
        p->push(second);
        list->append(p);
    }
    auto* other = new SpTdrawPATH(1);
    other->push(b);
    list->append(other);
    SpTdrawPATH prefix;
    prefix.push(a);
    list->removeWithPrefix(&prefix);
    ASSERT_EQ(list->count(), 1);
    EXPECT_NE(list->findNode(*other), nullptr);
}

TEST(SpTdrawPATH, PathTransformAppliesTheInnermostFirst)
{
    SpTdbMODEL model;
    const SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(10, 0, 0);
    const SpTviewMATRIX twice(2.0, 2.0, 2.0);
    auto* outer = new PlacedInstance(&model, &shift);
    auto* middle = new PlacedInstance(&model, nullptr);
    auto* inner = new PlacedInstance(&model, &twice);
    SpTdrawPATH path;
    EXPECT_EQ(makePathTransform(&path), nullptr);
    path.push(middle);
    EXPECT_EQ(makePathTransform(&path), nullptr);
    path.push(inner);
    path.pop();
    path.pop();
    path.push(outer);
    path.push(middle);
    path.push(inner);
    std::unique_ptr<SpTviewMATRIX> m(makePathTransform(&path));
    ASSERT_TRUE(m);
    double p[3] = {1, 0, 0};
    m->transformPoint(p);
    // Scaled by the inner instance first (2), then shifted by the outer one (+10).
    EXPECT_DOUBLE_EQ(p[0], 12.0);
}

} // namespace
