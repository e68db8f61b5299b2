// The name table: hash values, chain walk answers and free-entry reuse, chunk allocation,
// tables past 65,535 entries, and moving a table.
#include "foundation/SpTnameHASH.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {
// Exercises a name table whose hash picks a chain head and whose further entries are linked by
// index. find() walks the chain and reports the name as present, a reusable free entry, or the end
// of the chain; insert() acts on that answer, taking a new entry only at the end. Entries live in
// chunks, and the used count includes the chain heads from the start. The tests read the table's
// own counters and links, so a change in how entries are handed out shows here even when lookups
// still succeed.
std::u16string numbered(const char* base, int n)
{
    std::u16string s;
    for (const char* p = base; *p; ++p) s += char16_t(*p);
    for (char ch : std::to_string(n)) s += char16_t(ch);
    return s;
}

// Gives a free entry as an empty string. The index must be one the table holds, because the entry
// pointer is not checked.
std::u16string nameOf(SpTnameHASH& table, int32_t index)
{
    const auto& name = table.entryAt(index)->name;
    return name ? std::u16string(name.get()) : std::u16string();
}
} // namespace

TEST(SpTnameHASH, HashValues)
{
    // Expected slots computed independently (python) from ((h * 31) ^ (c - 32)) mod slots.
    struct Case {
        const char16_t* name;
        int32_t slots512;
        int32_t slots7;
    };
    const Case cases[] = {
        {u"Layer1", 360, 0}, {u"Default", 303, 1}, {u"A", 33, 5},
        {u"abcdefghijklmnopqrstuvwxyz", 52, 0}, {u"\u65e5\u672c", 471, 6},
        {u"\u0001x", 103, 1}, {u"", 0, 0},
    };
    SpTnameHASH table, small(7);
    for (const Case& k : cases) {
        EXPECT_EQ(table.hash(k.name), k.slots512);
        EXPECT_EQ(small.hash(k.name), k.slots7);
    }
    EXPECT_EQ(table.hash(nullptr), 0);
}

TEST(SpTnameHASH, NamesAlikeInTwentyCharactersShareChainButDiffer)
{
    const char16_t* first = u"ABCDEFGHIJKLMNOPQRST-one";
    const char16_t* second = u"ABCDEFGHIJKLMNOPQRST-two";
    SpTnameHASH table;
    // The rest of the test needs a collision, so it stops here if the two names land on different
    // heads.
    ASSERT_EQ(table.hash(first), table.hash(second));
    int32_t i1 = -1, i2 = -1;
    EXPECT_EQ(table.insert(first, i1), SpTnameHASH::kFreeOnChain) << "the chain head was free";
    EXPECT_EQ(i1, table.hash(first));
    EXPECT_EQ(table.insert(second, i2), SpTnameHASH::kEndOfChain);
    EXPECT_EQ(i2, 512) << "the first entry after the chain heads";
    EXPECT_EQ(table.entryAt(i1)->next, 512u);

    int32_t found = -1;
    EXPECT_EQ(table.find(second, found), SpTnameHASH::kPresent);
    EXPECT_EQ(found, i2);
    EXPECT_EQ(table.insert(first, found), SpTnameHASH::kPresent);
    EXPECT_EQ(found, i1);
    // The 512 chain heads count as used from the start, and only the second name needed an entry
    // of its own.
    EXPECT_EQ(table.used, 513);
}

TEST(SpTnameHASH, FindReusesLastFreeEntryOnChain)
{
    // One slot: every name lands on the same chain 0 -> 1 -> 2 -> 3.
    SpTnameHASH table(1, 4);
    int32_t index = -1;
    for (const char16_t* n : {u"w", u"x", u"y", u"z"}) table.insert(n, index);
    EXPECT_EQ(index, 3);
    // Clearing the name frees the entry but keeps its link, so "z" at index 3 can still be
    // reached.
    SpTnameHASH::setEntryName(*table.entryAt(1), nullptr);
    SpTnameHASH::setEntryName(*table.entryAt(2), nullptr);

    EXPECT_EQ(table.find(u"v", index), SpTnameHASH::kFreeOnChain);
    // Entries 1 and 2 are both free; the walk remembers the later one.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(table.find(u"z", index), SpTnameHASH::kPresent) << "free entries do not break the chain";
    EXPECT_EQ(index, 3);
    EXPECT_EQ(table.insert(u"v", index), SpTnameHASH::kFreeOnChain);
    EXPECT_EQ(nameOf(table, 2), u"v");
    EXPECT_EQ(table.used, 4) << "no new entry was handed out";
}

TEST(SpTnameHASH, FullTableAllocatesExactlyOneChunk)
{
    SpTnameHASH table(1, 4);
    int32_t index = -1;
    for (const char16_t* n : {u"a", u"b", u"c", u"d"}) table.insert(n, index);
    EXPECT_EQ(table.used, 4);
    EXPECT_EQ(table.capacity, 4);
    EXPECT_EQ(table.chunks.count, 1);
    EXPECT_EQ(table.insert(u"e", index), SpTnameHASH::kEndOfChain);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(table.chunks.count, 2);
    EXPECT_EQ(table.capacity, 8);
    // The old tail of the chain, index 3, must link to the first entry of the new chunk.
    EXPECT_EQ(table.entryAt(3)->next, 4u);
}

TEST(SpTnameHASH, NewEntryHandsOutTheUsedCount)
{
    SpTnameHASH table(2, 3);
    // The two chain heads hold indices 0 and 1, so the first new entry is index 2. It fills the
    // chunk of three, and the next call has to allocate another.
    EXPECT_EQ(table.newEntry(), table.entryAt(2));
    EXPECT_EQ(table.used, 3);
    EXPECT_EQ(table.capacity, 3);
    EXPECT_EQ(table.newEntry(), table.entryAt(3));
    EXPECT_EQ(table.capacity, 6);
    EXPECT_EQ(table.chunks.count, 2);
    EXPECT_EQ(table.entryAt(-1), nullptr);
}

TEST(SpTnameHASH, EntryNameEquals)
{
    SpTnameHASH::Entry entry;
    // A free entry and an entry with an empty name are different things: the first must not match
    // even the empty text.
    EXPECT_FALSE(SpTnameHASH::entryNameEquals(entry, u"")) << "a free entry has no name";
    SpTnameHASH::setEntryName(entry, u"Layer");
    EXPECT_TRUE(SpTnameHASH::entryNameEquals(entry, u"Layer"));
    EXPECT_FALSE(SpTnameHASH::entryNameEquals(entry, u"Laye"));
    EXPECT_FALSE(SpTnameHASH::entryNameEquals(entry, u"Layers"));
    EXPECT_FALSE(SpTnameHASH::entryNameEquals(entry, u"layer"));
}

TEST(SpTnameHASH, ChainsPastSixtyFiveThousandEntries)
{
    // A 16-bit link would wrap here and join names to the wrong entries.
    const int kNames = 70000;
    SpTnameHASH table;
    int32_t index = -1;
    int32_t highest = 0;
    for (int n = 0; n < kNames; ++n) {
        std::u16string name = numbered("N", n);
        // The names are all different, so a "present" answer would mean that a chain led to a
        // wrong match.
        ASSERT_NE(table.insert(name.c_str(), index), SpTnameHASH::kPresent);
        highest = std::max(highest, index);
    }
    EXPECT_GT(highest, 65535);
    // The count is the 512 heads plus the entries added behind them. It equals the number of names
    // only when no head stays empty.
    EXPECT_EQ(table.used, kNames) << "all 512 chain heads hold names (counted independently)";
    // A step of 7 keeps the lookups to 10,000. It ends at 69993, so the last name is looked up
    // separately below.
    for (int n = 0; n < kNames; n += 7) {
        std::u16string name = numbered("N", n);
        ASSERT_EQ(table.find(name.c_str(), index), SpTnameHASH::kPresent) << n;
        ASSERT_EQ(nameOf(table, index), name);
    }
    std::u16string last = numbered("N", kNames - 1);
    EXPECT_EQ(table.find(last.c_str(), index), SpTnameHASH::kPresent);
    EXPECT_EQ(table.find(u"absent", index), SpTnameHASH::kEndOfChain);
}

TEST(SpTnameHASH, MovedChunksOutliveTheSource)
{
    auto source = std::make_unique<SpTnameHASH>(8, 4);
    int32_t index = -1;
    for (const char16_t* n : {u"red", u"green", u"blue", u"cyan", u"gold"}) source->insert(n, index);
    // An arbitrary value that inserting does not explain, so finding 17 later proves that the move
    // carried the counter over.
    source->nameCounter = 17;
    const int32_t used = source->used;
    const int32_t capacity = source->capacity;

    SpTnameHASH destination;
    // Gives the destination content of its own, which the move has to replace and not merge.
    destination.insert(u"old", index);
    destination.moveFrom(*source);
    EXPECT_EQ(source->capacity, 0);
    EXPECT_EQ(source->used, 0);
    EXPECT_EQ(source->chunks.count, 0);
    // Destroyed before the checks, so that entries still owned by the source would be gone when
    // the destination looks them up.
    source.reset();

    EXPECT_EQ(destination.used, used);
    EXPECT_EQ(destination.capacity, capacity);
    EXPECT_EQ(destination.chunkSize, 4);
    EXPECT_EQ(destination.slotCount, 8u);
    EXPECT_EQ(destination.nameCounter, 17u);
    for (const char16_t* n : {u"red", u"green", u"blue", u"cyan", u"gold"})
        EXPECT_EQ(destination.find(n, index), SpTnameHASH::kPresent);
    EXPECT_NE(destination.find(u"old", index), SpTnameHASH::kPresent);
}
