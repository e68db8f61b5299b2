#include "modeldb/SpTattri.h"

#include <gtest/gtest.h>

namespace {

struct Counted : SpTrCOUNT {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(SpTattri, AddingNeverReplacesAndFindTakesTheFirst)
{
    SpTattriLIST list;
    addAttribute(list, "color", kAttriInt32, SpTattriVALUE::ofInt32(1));
    addAttribute(list, "color", kAttriInt32, SpTattriVALUE::ofInt32(2));
    EXPECT_EQ(findAttribute(list, "color").i, 1);
    EXPECT_TRUE(removeAttribute(list, "color"));
    EXPECT_EQ(findAttribute(list, "color").i, 2);
    EXPECT_EQ(list.size(), 1);
}

TEST(SpTattri, AbsentValueForEmptyListAndOtherCase)
{
    SpTattriLIST list;
    EXPECT_EQ(findAttribute(list, "color").count, INT32_MIN);
    EXPECT_EQ(findAttribute(list, "color").p, nullptr);
    addAttribute(list, "color", kAttriDouble, SpTattriVALUE::ofDouble(2.5));
    const SpTattriVALUE v = findAttribute(list, "Color");
    EXPECT_EQ(v.count, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(v.p, nullptr);
    int32_t type = 0;
    EXPECT_DOUBLE_EQ(findAttributeWithType(list, "color", &type).d, 2.5);
    EXPECT_EQ(type, kAttriDouble);
}

TEST(SpTattri, RemovingTheHeadMovesItAndTheLastEmptiesTheList)
{
    SpTattriLIST list;
    addAttribute(list, "a", kAttriInt32, SpTattriVALUE::ofInt32(1));
    SpTattri* b = addAttribute(list, "b", kAttriInt32, SpTattriVALUE::ofInt32(2));
    EXPECT_TRUE(removeAttribute(list, "a"));
    EXPECT_EQ(list.head, b);
    EXPECT_EQ(b->next, b);
    EXPECT_FALSE(removeAttribute(list, "a"));
    EXPECT_TRUE(removeAttribute(list, "b"));
    EXPECT_TRUE(list.empty());
}

TEST(SpTattri, CountedArrayTakesAndReleasesOneReferenceEach)
{
    int deaths = 0;
    SpTrCOUNT* objects[3] = {new Counted(&deaths), new Counted(&deaths), new Counted(&deaths)};
    for (SpTrCOUNT* o : objects) SpTrCOUNT::addRef(o);
    SpTattriLIST list;
    addAttribute(list, "items", kAttriCountedArray, SpTattriVALUE::ofArray(objects, 3));
    for (SpTrCOUNT* o : objects) EXPECT_EQ(o->count, 2);
    EXPECT_EQ(findAttribute(list, "items").count, 3);
    EXPECT_TRUE(removeAttribute(list, "items"));
    for (SpTrCOUNT* o : objects) EXPECT_EQ(o->count, 1);
    for (SpTrCOUNT* o : objects) SpTrCOUNT::release(o);
    EXPECT_EQ(deaths, 3);
}

TEST(SpTattri, CountedValueLivesAsLongAsTheAttribute)
{
    int deaths = 0;
    {
        SpTattriLIST list;
        addAttribute(list, "obj", kAttriCounted, SpTattriVALUE::ofCounted(new Counted(&deaths)));
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(SpTattri, TextCopiesTheTerminatorAndCountsWithoutIt)
{
    SpTattriLIST list;
    char source[] = "hello";
    addAttribute(list, "t", kAttriText, SpTattriVALUE::ofText(source));
    source[0] = 'j';
    const SpTattriVALUE v = findAttribute(list, "t");
    EXPECT_EQ(v.count, 5);
    EXPECT_STREQ(v.text(), "hello");
}

TEST(SpTattri, ArraysAreCopied)
{
    SpTattriLIST list;
    double d[3] = {1, 2, 3};
    int32_t n[2] = {7, 8};
    addAttribute(list, "ptdim", kAttriDoubleArray, SpTattriVALUE::ofArray(d, 3));
    addAttribute(list, "ints", kAttriInt32Array, SpTattriVALUE::ofArray(n, 2));
    d[0] = 9;
    n[1] = 0;
    EXPECT_DOUBLE_EQ(findAttribute(list, "ptdim").doubles()[0], 1.0);
    EXPECT_EQ(findAttribute(list, "ints").ints()[1], 8);
    addAttribute(list, "only", kAttriIntOnly, SpTattriVALUE::ofIntOnly(42));
    EXPECT_EQ(findAttribute(list, "only").count, 42);
    EXPECT_EQ(findAttribute(list, "only").p, nullptr);
}

} // namespace
