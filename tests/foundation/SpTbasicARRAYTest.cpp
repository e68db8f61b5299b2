// Growable arrays: the growth rule, copies and borrowed storage, removal, the references a
// counted-pointer array holds, and the iterators that skip null elements.
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "support/CountedItem.h"
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {
using Item = CountedItem;

// Allocated slots and step after each append that grows, for a given starting step.
std::vector<std::pair<int32_t, int32_t>> growthTrace(int32_t step, int appends)
{
    // The array starts without slots, so the first append already grows it and gives the first
    // trace entry.
    SpTbasicARRAY<int> array(step);
    std::vector<std::pair<int32_t, int32_t>> trace;
    for (int i = 0; i < appends; ++i) {
        int32_t before = array.allocated;
        array.append(i);
        if (array.allocated != before) trace.emplace_back(array.allocated, array.growStep);
    }
    return trace;
}
} // namespace

TEST(SpTbasicARRAY, GrowthRule)
{
    using Trace = std::vector<std::pair<int32_t, int32_t>>;
    // Growth adds the current step and then doubles it: 0 + 6 = 6, 6 + 12 = 18, 18 + 24 = 42. The
    // 19th append needs slot 18 and so triggers the third growth.
    EXPECT_EQ(growthTrace(6, 19), (Trace{{6, 12}, {18, 24}, {42, 48}}));
    EXPECT_EQ(growthTrace(0, 8), (Trace{{1, 2}, {3, 4}, {7, 8}, {15, 16}})) << "step 0 behaves as 1";

    SpTbasicARRAY<int> array(6);
    array.grow(0);
    EXPECT_EQ(array.allocated, 6) << "index 0 adds exactly the step";
    // Slot 25 needs 20 more slots, which exceeds the step of 12, so 6 + 20 = 26. The step still
    // just doubles to 24, whatever the number added.
    array.grow(25);
    EXPECT_EQ(array.allocated, 26) << "max(25 - 6 + 1, 12) slots added";
    EXPECT_EQ(array.growStep, 24);
    // Slot 27 needs 2 more slots, fewer than the step, so 26 + 24 = 50. Growing adds slots but
    // leaves count alone.
    array.grow(27);
    EXPECT_EQ(array.allocated, 50) << "a small index still adds the whole step";
    EXPECT_EQ(array.count, 0);
}

TEST(SpTbasicARRAY, StoreAtAndAppendKeepValues)
{
    SpTbasicARRAY<int> array(2);
    array.append(7);
    // After one append there are 2 slots and a step of 4, so reaching slot 30 adds 29. The count
    // becomes index + 1, and the skipped slots between read as 0.
    array.storeAt(30, 9);
    EXPECT_GE(array.allocated, 31) << "growing with the index makes it a valid slot";
    EXPECT_EQ(array.count, 31);
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array[30], 9);
    EXPECT_EQ(array[15], 0);
    // Storing below count overwrites the slot and leaves count as it is.
    array.storeAt(3, 4);
    EXPECT_EQ(array.count, 31);
    EXPECT_EQ(array.indexOf(4), 3);
    EXPECT_EQ(array.indexOf(5), -1);
    EXPECT_EQ(SpTbasicARRAY<int>(4).indexOf(0), -1) << "no used slots";
}

TEST(SpTbasicARRAY, OverflowingGrowthThrowsAndLeavesArray)
{
    SpTbasicARRAY<int> array(4);
    array.append(1);
    // With 4 slots allocated, this index needs 2147483644 more, and the total is one above the
    // int32_t maximum. The throw must come before any field changes, as the next checks require.
    EXPECT_THROW(array.grow(std::numeric_limits<int32_t>::max()), std::bad_alloc);
    EXPECT_EQ(array.allocated, 4);
    EXPECT_EQ(array.count, 1);
    EXPECT_EQ(array[0], 1);
}

TEST(SpTbasicARRAY, AssignCopiesEveryAllocatedSlot)
{
    SpTbasicARRAY<int> source(4);
    for (int v : {1, 2, 3}) source.append(v);
    source[3] = 99; // beyond count, still copied
    SpTbasicARRAY<int> copy(10);
    copy.append(5);
    // The copy takes over the source's slots, count and step: 4, 3 and 8, the step having doubled
    // from 4 at the first append. Its own 5 and its step are lost. The items differ, so each array
    // frees its own storage.
    copy.assign(source);
    EXPECT_EQ(copy.allocated, 4);
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy.growStep, 8);
    EXPECT_EQ(copy[3], 99);
    EXPECT_NE(copy.items, source.items);
    EXPECT_FALSE(copy.borrowed);
}

TEST(SpTbasicARRAY, TakenStorageIsFreedOnceByTheTaker)
{
    // Both arrays are on the heap so that the test can destroy the giver first and then read
    // through the taker.
    auto* giver = new SpTbasicARRAY<int>(3);
    giver->append(4);
    int* storage = giver->items;
    auto* taker = new SpTbasicARRAY<int>(5);
    taker->append(1);
    taker->takeStorage(*giver);
    EXPECT_EQ(taker->items, storage);
    EXPECT_FALSE(taker->borrowed);
    EXPECT_TRUE(giver->borrowed);
    EXPECT_EQ(giver->items, storage) << "the giver keeps its fields";
    delete giver; // must not free the storage (the sanitizer sees a double free otherwise)
    EXPECT_EQ((*taker)[0], 4);
    delete taker;
}

TEST(SpTbasicARRAY, GrowingBorrowedArrayLeavesOwnersStorage)
{
    SpTbasicARRAY<int> giver(2);
    giver.append(8);
    SpTbasicARRAY<int> taker;
    taker.takeStorage(giver);
    // A borrowing array that grows copies its values to new storage and must not free the old
    // block, which the taker still reads below.
    giver.grow(0);
    EXPECT_FALSE(giver.borrowed) << "the giver owns its new storage";
    EXPECT_EQ(giver[0], 8);
    EXPECT_EQ(taker[0], 8);
}

TEST(SpTbasicARRAY, RemoveAtKeepsOldLastSlot)
{
    SpTbasicARRAY<int> array(5);
    for (int v : {1, 2, 3, 4}) array.append(v);
    array.removeAt(1);
    EXPECT_EQ(array.count, 3);
    // Reads one slot beyond count, which is valid because 5 are allocated. Removal shifts the
    // later values down and leaves the duplicate 4 behind.
    EXPECT_EQ(std::vector<int>(array.items, array.items + 4), (std::vector<int>{1, 3, 4, 4}));
}

TEST(SpTbasicARRAY, ReleaseAtAndReleaseAll)
{
    std::string deleted;
    SpTbasicARRAY<Item*> array(4);
    for (char n : {'p', 'q', 'r'}) array.append(new Item(n, &deleted));
    // Deletes the item, closes the gap and sets the vacated slot to null, unlike removeAt(), which
    // leaves the old value there.
    array.releaseAt(0);
    EXPECT_EQ(deleted, "p");
    EXPECT_EQ(array.count, 2);
    EXPECT_EQ(array[0]->name, 'q');
    EXPECT_EQ(array[2], nullptr);
    array.releaseAll();
    // The items went from the first slot to the last, q before r; SpTrefARRAY releases in the
    // opposite order.
    EXPECT_EQ(deleted, "pqr");
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.allocated, 4) << "the storage stays";
}

TEST(SpTrefARRAY, ReferencesAndReleaseOrder)
{
    std::string deleted;
    auto* x = new Item('x', &deleted);
    // This reference keeps x alive after the arrays are gone, so its count can still be read at
    // the end.
    SpTrefHOLDER<Item> keepX(x);
    {
        SpTrefARRAY<Item> array(2);
        EXPECT_TRUE(array.isAllNull());
        EXPECT_EQ(array.append(x), 0);
        // A null takes a slot like any other element, so the next append returns 2.
        EXPECT_EQ(array.append(nullptr), 1);
        EXPECT_EQ(array.append(new Item('a', &deleted)), 2);
        EXPECT_EQ(array.append(new Item('b', &deleted)), 3);
        EXPECT_EQ(x->count, 2);
        EXPECT_EQ(array[4], nullptr) << "growth clears the new slots";
        EXPECT_FALSE(array.isAllNull());

        SpTrefARRAY<Item> copy(array);
        EXPECT_EQ(x->count, 3);
        // Drops the copy's reference to b, but the first array still holds one, so nothing is
        // deleted yet.
        copy.storeAt(3, nullptr);
        EXPECT_EQ(deleted, "");

        SpTrefARRAY<Item> assigned(1);
        assigned.append(new Item('c', &deleted));
        assigned = copy;
        EXPECT_EQ(deleted, "c") << "assignment released what the array held";
        // The four references belong to keepX, array, copy and assigned.
        EXPECT_EQ(x->count, 4);
    }
    // The arrays are destroyed in reverse order of declaration, so array goes last and holds the
    // final references to a and b. Releasing slot 3 before slot 2 deletes b and then a.
    EXPECT_EQ(deleted, "cba") << "released from the last slot to the first";
    EXPECT_EQ(x->count, 1);
}

TEST(SpTrefARRAY, TakenStorageReleasedOnce)
{
    std::string deleted;
    auto* giver = new SpTrefARRAY<Item>(2);
    giver->append(new Item('g', &deleted));
    SpTrefARRAY<Item> taker(2);
    taker.append(new Item('t', &deleted));
    // The reference to g moves over with the storage, so a single release by the taker deletes it
    // later.
    taker.takeStorage(*giver);
    EXPECT_EQ(deleted, "t") << "the taker released what it held";
    delete giver;
    EXPECT_EQ(deleted, "t") << "the borrowing giver releases nothing";
    taker.releaseAll();
    EXPECT_EQ(deleted, "tg");
}

TEST(SpTeffARRAY, ConstructedElementsSurviveGrowthAndCopy)
{
    SpTeffARRAY<SpTwstr> array(1);
    const char16_t* words[] = {u"one", u"two", u"three", u"four"};
    for (const char16_t* w : words) array.append(SpTwstr(w));
    // From a step of 1 the slots go 1, 3, 7, so the strings were moved to new storage twice while
    // being appended.
    EXPECT_EQ(array.allocated, 7);
    SpTeffARRAY<SpTwstr> copy(array);
    // Shifts the strings in the source alone; the copy must still hold all four in their first
    // order.
    array.removeAt(0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(copy[i].equalsText(words[i])) << i;
    EXPECT_TRUE(array[2].equalsText(u"four"));
    EXPECT_TRUE(array[3].equalsText(u"four")) << "the old last slot keeps its value";
}

TEST(SpTaryITER, SkipsNullElements)
{
    int x = 1, y = 2;
    SpTbasicARRAY<int*> array(4);
    for (int* p : {(int*)nullptr, &x, (int*)nullptr, &y}) array.append(p);

    // An iterator starts before the first element, so advance() comes before each current(). It
    // stops at the next non-null slot or returns false at the end.
    SpTaryITER<int*> forward(array);
    std::vector<int*> seen;
    while (forward.advance()) seen.push_back(forward.current());
    EXPECT_EQ(seen, (std::vector<int*>{&x, &y}));
    EXPECT_EQ(forward.current(), nullptr) << "past the end";

    SpTrevARYiter<int*> reverse(array);
    seen.clear();
    while (reverse.advance()) seen.push_back(reverse.current());
    EXPECT_EQ(seen, (std::vector<int*>{&y, &x}));
    reverse.restart();
    // The reverse iterator restarts at count, one past the last slot, so the next advance() lands
    // on slot 3.
    EXPECT_EQ(reverse.index, 4);
    EXPECT_TRUE(reverse.advance());

    SpTbasicARRAY<int*> nulls(3);
    for (int i = 0; i < 3; ++i) nulls.append(nullptr);
    EXPECT_FALSE(SpTaryITER<int*>(nulls).advance());
    EXPECT_FALSE(SpTrevARYiter<int*>(nulls).advance());

    SpTbasicARRAY<int> numbers(4);
    for (int v : {0, 5, 0, 6}) numbers.append(v);
    SpTaryITER<int> ints(numbers);
    std::vector<int> values;
    while (ints.advance()) values.push_back(ints.current());
    EXPECT_EQ(values, (std::vector<int>{5, 6})) << "zero integers are skipped";
}

TEST(reversePointerArray, ReversesExactlyN)
{
    // The integers stay unset because only their addresses are compared.
    int v[7];
    std::vector<int*> p;
    for (int& e : v) p.push_back(&e);
    std::vector<int*> before = p;
    reversePointerArray(p.data(), 0);
    reversePointerArray(p.data(), 1);
    EXPECT_EQ(p, before);
    // Swaps slots 0 with 4 and 1 with 3; the middle one stays, and the two beyond n must not move.
    reversePointerArray(p.data(), 5);
    EXPECT_EQ(p, (std::vector<int*>{&v[4], &v[3], &v[2], &v[1], &v[0], &v[5], &v[6]}));
}

TEST(SpTrefARRAY, FailedGrowthTakesNoReference)
{
    std::string deleted;
    SpTrefHOLDER<Item> x(new Item('x', &deleted));
    SpTrefARRAY<Item> array(2);
    // Growth has to succeed before the reference is taken. Otherwise the throw would leave the
    // count at 2 with no slot to release it, and the item would never be deleted.
    EXPECT_THROW(array.storeAt(std::numeric_limits<int32_t>::max(), x.get()), std::bad_alloc);
    EXPECT_EQ(x->count, 1);
    EXPECT_EQ(array.count, 0);
}
