#include "modeldb/SpTdrawPATH.h"

#include "TestEntities.h"
#include "foundation/SpTviewMATRIX.h"
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdbLCS.h"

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
    // Copying fills the caller's path: what it held goes first.
    SpTdrawPATH copy;
    copy.push(b);
    copyDrawPath(&ab, copy);
    EXPECT_TRUE(copy.equals(ab));
    EXPECT_EQ(copy.instances.growStep, 2);
    copy.pop();
    copy.pop();
    copy.pop();
    EXPECT_EQ(copy.length(), 0);
    copy.push(b);
    copyDrawPath(nullptr, copy);
    EXPECT_TRUE(copy.empty());
    SpTrefHOLDER<SpTdrawPATH> fromNull(new SpTdrawPATH(static_cast<const SpTdrawPATH*>(nullptr)));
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

// Null and empty paths are one empty occurrence; the attached colour is no part of a path's
// identity; a prefix begins a path only when every one of its instances leads it.
TEST(SpTdrawPATH, EqualityAndPrefixesOfNullEmptyAndColouredPaths)
{
    SpTdbMODEL model;
    auto* a = new TestInstance(&model);
    auto* b = new TestInstance(&model);
    auto* c = new TestInstance(&model);
    SpTdrawPATH empty, pa, pab, pabc, pba, redAb;
    pa.push(a);
    for (SpTdrawPATH* p : {&pab, &pabc, &redAb}) {
        p->push(a);
        p->push(b);
    }
    pabc.push(c);
    pba.push(b);
    pba.push(a);
    redAb.setValue(new SpTcolor(1, 0, 0), true);
    struct Case {
        const char* what;
        const SpTdrawPATH* x;
        const SpTdrawPATH* y;
        bool equal;
    } cases[] = {
        {"null and null", nullptr, nullptr, true},
        {"null and empty", nullptr, &empty, true},
        {"empty and null", &empty, nullptr, true},
        {"empty and [A]", &empty, &pa, false},
        {"[A] and null", &pa, nullptr, false},
        {"[A, B] and [A]", &pab, &pa, false},
        {"[A, B] and [B, A]", &pab, &pba, false},
        {"[A, B] and [A, B] in red", &pab, &redAb, true},
        {"[A, B] and [A, B, C]", &pab, &pabc, false},
    };
    for (const Case& k : cases) EXPECT_EQ(pathsEqual(k.x, k.y), k.equal) << k.what;

    EXPECT_TRUE(empty.isPrefixOf(empty));
    EXPECT_TRUE(empty.isPrefixOf(pab));
    EXPECT_FALSE(pab.isPrefixOf(pa));
    EXPECT_TRUE(pab.isPrefixOf(pabc));
    EXPECT_TRUE(pab.isPrefixOf(redAb));
    EXPECT_FALSE(pba.isPrefixOf(pabc));
}

// A copy of a colour path holds its own reference: dropping the copy leaves the colour to the
// source (AddressSanitizer reports a colour freed under the source).
TEST(SpTdrawPATH, ACopyOfAColourPathKeepsTheColourAlive)
{
    SpTdbMODEL model;
    auto* a = new TestInstance(&model);
    auto* source = new SpTdrawPATH;
    source->push(a);
    auto* red = new SpTcolor(1, 0, 0);
    source->setValue(red, true);
    for (int round = 0; round < 2; ++round) {
        SpTrefHOLDER<SpTdrawPATH> copy(round == 0 ? new SpTdrawPATH : new SpTdrawPATH(*source));
        if (round == 0) copyDrawPath(source, *copy.get());
        EXPECT_EQ(copy->value(), red);
        EXPECT_TRUE(copy->holdsValue());
        EXPECT_EQ(red->count, 2);
    }
    EXPECT_EQ(red->count, 1);
    EXPECT_EQ(red->red, 1.0f);
    SpTrCOUNT::addRef(red);
    SpTrCOUNT::release(source);
    EXPECT_EQ(red->count, 1) << "the source released its reference";
    SpTrCOUNT::release(red);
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
    SpTbasicARRAY<SpTdrawPATH*> collected;
    list->collectWithPrefix(&prefix, collected);
    ASSERT_EQ(collected.count, 2);
    EXPECT_EQ(collected.items[0]->at(1), a) << "list order: [A, A] was appended first";
    EXPECT_EQ(collected.items[1]->at(1), b);
    list->removeWithPrefix(&prefix);
    ASSERT_EQ(list->count(), 1);
    EXPECT_NE(list->findNode(*other), nullptr);
    EXPECT_EQ(list->removeWithPrefix(nullptr), 1);
    EXPECT_TRUE(list->empty());
    EXPECT_FALSE(list->removeLast());
}

// World into the LCS whose origin is (1, 2, 3) and whose x axis is world y, y axis world -x:
// local = ((w - o).x, (w - o).y, (w - o).z) worked by hand. The occurrence first moves by the
// path's (10, 0, 0).
TEST(SpTdrawPATH, TransformIntoAnLcsGoesThroughTheOccurrence)
{
    SpTdbMODEL model;
    const double frame[12] = {1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    SpTdbLCS lcs(frame, &model.names, u"Turned");
    const SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(10, 0, 0);
    auto* placed = new PlacedInstance(&model, &shift);
    auto* unplaced = new PlacedInstance(&model, nullptr);
    struct Case {
        std::vector<SpTdbTOPent*> path;
        double point[3];
        double local[3];
    } cases[] = {
        {{}, {1, 2, 3}, {0, 0, 0}},
        {{}, {2, 2, 3}, {0, -1, 0}},
        {{unplaced}, {1, 3, 4}, {1, 0, 1}},
        {{placed}, {0, 0, 0}, {-2, -9, -3}},
        {{unplaced, placed}, {0, 1, 0}, {-1, -9, -3}},
    };
    for (const Case& c : cases) {
        SpTdrawPATH path;
        for (SpTdbTOPent* e : c.path) path.push(e);
        std::unique_ptr<SpTviewMATRIX> m(path.transformIntoLCS(&lcs));
        ASSERT_TRUE(m);
        double p[3] = {c.point[0], c.point[1], c.point[2]};
        m->transformPoint(p);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.local[k], 1e-12) << c.path.size() << " instances, " << k;
    }
    SpTdrawPATH through;
    through.push(unplaced);
    EXPECT_EQ(through.transformIntoLCS(nullptr), nullptr);
    through.push(placed);
    std::unique_ptr<SpTviewMATRIX> moveOnly(through.transformIntoLCS(nullptr));
    ASSERT_TRUE(moveOnly);
    double p[3] = {0, 0, 0};
    moveOnly->transformPoint(p);
    EXPECT_EQ(p[0], 10.0);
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
