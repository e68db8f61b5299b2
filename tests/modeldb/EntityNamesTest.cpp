/*
 * Checks how entity names are split into a base text and a trailing number, filed in a registry,
 * handed out automatically, looked up, released and moved between registries. The tests make bare
 * entities in counted holders, name them through setName against a local registry, and then
 * compare both sides: the text the entity reports and the entity the registry finds. A null name
 * asks for an automatic one made from the type's text and the next number. Registries are declared
 * before the holders, so the entities are let go while their registry still exists.
 */
#include "modeldb/EntityNames.h"

#include "TestEntities.h"
#include "modeldb/SpTlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using qvxtest::PointsEntity;

namespace {

// Returning a string makes the expectations compare characters; two raw char16_t pointers would be
// compared by address.
std::u16string nameOf(const SpTdbENTITY& e) { return e.getName(); }

// The entity reads as eight asterisks until setName gives it a name. The default type matters
// where a name is refused, because the replacement is then built from the type's text, such as
// Body0.
SpTrefHOLDER<PointsEntity> entity(int32_t type = kTypeBody)
{
    return SpTrefHOLDER<PointsEntity>(new PointsEntity(type, nullptr));
}

TEST(EntityNames, BucketHashMatchesTheFormula)
{
    // Values from an independent evaluation of h = h*37 ^ (c-32), shifted by the length table.
    const struct { const char16_t* text; int32_t bucket; } cases[] = {
        {u"Face", 45}, {u"Body", 27}, {u"Curve", 34}, {u"Edgeuse", 56}, {u"LongerNameText", 3}, {u"", 0}};
    for (const auto& c : cases) EXPECT_EQ(registryBucket(c.text, wideTextLength(c.text)), c.bucket);
}

TEST(EntityNames, SplitRules)
{
    // kBareNameNumber is 49999 and marks a name without a number. A real suffix of 49999 would
    // look the same, so Curve49999 stays whole, while 50000 splits off again. Digits alone leave
    // no base and stay whole too, as does the eight-digit suffix. Leading zeros are lost: Part007
    // gives 7.
    const struct { const char16_t* text; const char16_t* base; int32_t number; } cases[] = {
        {u"Face12", u"Face", 12},       {u"123", u"123", kBareNameNumber},
        {u"Part007", u"Part", 7},       {u"Part", u"Part", kBareNameNumber},
        {u"Part50000", u"Part", 50000}, {u"Curve49999", u"Curve49999", kBareNameNumber},
        {u"P99999999", u"P99999999", kBareNameNumber},
    };
    for (const auto& c : cases) {
        SpTwstr base;
        int32_t number = 0;
        splitTrailingNumber(c.text, wideTextLength(c.text), base, number);
        EXPECT_EQ(std::u16string(base.view()), c.base);
        EXPECT_EQ(number, c.number);
    }
}

TEST(EntityNames, LongNamesAreCutTo510Characters)
{
    std::u16string longBare(600, u'a');
    SpTwstr base;
    int32_t number = 0;
    splitTrailingNumber(longBare.c_str(), 600, base, number);
    EXPECT_EQ(base.textLength(), 510);
    std::u16string numbered = longBare + u"123";
    // The digits outlive the cut and the base makes room for them: 510 - 3 = 507, so base and
    // number together still fit in 510 characters.
    splitTrailingNumber(numbered.c_str(), 603, base, number);
    EXPECT_EQ(number, 123);
    EXPECT_EQ(base.textLength(), 507);
}

TEST(EntityNames, AutomaticNamesFromTypeNames)
{
    SpTdbNAMEregistry registry;
    auto curve = entity(kTypeCurve), body1 = entity(), body2 = entity();
    curve->setName(&registry, nullptr);
    EXPECT_EQ(nameOf(*curve), u"Curve0");
    EXPECT_TRUE(curve->hasDefaultName());
    body1->setName(&registry, u"Wheel");
    // The text is already held by body1, so the second request is not given a numbered Wheel but
    // falls back to the automatic name of its type, Body0.
    body2->setName(&registry, u"Wheel");
    EXPECT_EQ(nameOf(*body1), u"Wheel");
    EXPECT_FALSE(body1->hasDefaultName());
    EXPECT_EQ(nameOf(*body2), u"Body0");
    EXPECT_EQ(registry.findEntityByName(u"Wheel"), body1.get());
    EXPECT_EQ(registry.findEntityByName(u"Body0"), body2.get());
    auto unnamed = entity();
    EXPECT_EQ(nameOf(*unnamed), u"********");
}

TEST(EntityNames, ReleasingTheHighestNumberLowersTheNextAutomaticOne)
{
    SpTdbNAMEregistry registry;
    auto f12 = entity(kTypeFace), f13 = entity(kTypeFace), next = entity(kTypeFace);
    f12->setName(&registry, u"Face12");
    f13->setName(&registry, u"Face13");
    // The count is the highest number in use plus one, 13 + 1 = 14, although only two of those
    // numbers are held.
    EXPECT_EQ(registry.findEntry(SpTwstr(u"Face", 4))->numbered.count, 14);
    f13.reset();
    // With Face13 gone the highest number left is 12, so the count drops to 13 and the next
    // automatic name takes 13 again. The free numbers 0 to 11 are not filled in.
    EXPECT_EQ(registry.findEntry(SpTwstr(u"Face", 4))->numbered.count, 13);
    next->setName(&registry, nullptr);
    EXPECT_EQ(nameOf(*next), u"Face13");
    EXPECT_EQ(registry.findEntityByBaseAndNumber(SpTwstr(u"Face", 4), 12), f12.get());
}

TEST(EntityNames, AutomaticNamesPast49999CanBeFound)
{
    SpTdbNAMEregistry registry;
    std::vector<SpTrefHOLDER<PointsEntity>> before;
    // Uses up Curve0 to Curve49998, which brings the automatic counter right up to the value
    // reserved for bare names. The holders are kept in the vector because releasing them would
    // lower the counter again.
    for (int32_t i = 0; i < kBareNameNumber; ++i) {
        before.push_back(entity(kTypeCurve));
        before.back()->setName(&registry, nullptr);
    }
    EXPECT_EQ(nameOf(*before.back()), u"Curve49998");
    auto first = entity(kTypeCurve), second = entity(kTypeCurve);
    first->setName(&registry, nullptr);
    second->setName(&registry, nullptr);
    // 49999 is stepped over, since an entry with that number could not be told from a bare name.
    EXPECT_EQ(nameOf(*first), u"Curve50000");
    EXPECT_EQ(nameOf(*second), u"Curve50001");
    EXPECT_EQ(registry.findEntityByName(u"Curve50000"), first.get());
    EXPECT_EQ(registry.findEntityByName(u"Curve50001"), second.get());
    EXPECT_EQ(registry.findEntityByName(u"Curve49999"), nullptr);
    // A file name in the same range is the same name, not a look-alike bare entry.
    auto clash = entity(kTypeCurve);
    clash->setName(&registry, u"Curve50000");
    EXPECT_NE(nameOf(*clash), u"Curve50000");
}

// Names with suffixes far beyond their text's other names cost a slot each, not an array up to
// the suffix; they stay unique, findable, and out of the way of automatic numbers.
TEST(EntityNames, HugeSuffixesCostInProportionToTheNames)
{
    SpTdbNAMEregistry registry;
    auto a = entity(kTypeCurve), b = entity(kTypeCurve), c = entity(kTypeCurve), twin = entity(kTypeCurve);
    a->setName(&registry, u"Curve4000000");
    // The zeros are dropped when the suffix is read, so this is filed as 4000001, and a lookup
    // with either spelling finds it.
    b->setName(&registry, u"Curve004000001");
    c->setName(&registry, u"Curve3999999");
    twin->setName(&registry, u"Curve4000000");
    EXPECT_EQ(nameOf(*a), u"Curve4000000");
    EXPECT_EQ(nameOf(*b), u"Curve4000001");
    // The fallback is 0 and not 4000002: huge suffixes do not push up the automatic counter.
    EXPECT_EQ(nameOf(*twin), u"Curve0") << "the name is taken";
    EXPECT_EQ(registry.findEntityByName(u"Curve4000000"), a.get());
    EXPECT_EQ(registry.findEntityByName(u"Curve004000001"), b.get());
    EXPECT_EQ(registry.findEntityByName(u"Curve3999999"), c.get());
    EXPECT_TRUE(registry.isNameTaken(u"Curve4000001"));
    EXPECT_FALSE(registry.isNameTaken(u"Curve4000002"));
    // The dense array must stay within its floor size even though the suffixes run to four
    // million.
    EXPECT_LE(registry.findEntry(SpTwstr(u"Curve"))->numbered.allocated, kDenseNumberFloor);

    // Automatic numbers that reach a name filed whole pass it by.
    auto d = entity(kTypePoint);
    d->setName(&registry, u"Point1500");
    std::vector<SpTrefHOLDER<PointsEntity>> points;
    // 1502 requests run past the taken number. The first 1500 get Point0 to Point1499; the next
    // one finds 1500 held by d and moves on to 1501, so from there index and number differ by one.
    for (int32_t i = 0; i < 1502; ++i) {
        points.push_back(entity(kTypePoint));
        points.back()->setName(&registry, nullptr);
    }
    EXPECT_EQ(nameOf(*points[1499]), u"Point1499");
    EXPECT_EQ(nameOf(*points[1500]), u"Point1501");
    EXPECT_EQ(registry.findEntityByName(u"Point1500"), d.get());
    EXPECT_EQ(registry.findEntityByName(u"Point1501"), points[1500].get());
}

TEST(EntityNames, DigitsOnlyAndLeadingZeros)
{
    SpTdbNAMEregistry registry;
    auto a = entity(), b = entity();
    a->setName(&registry, u"123");
    b->setName(&registry, u"Part007");
    EXPECT_EQ(nameOf(*a), u"123");
    EXPECT_EQ(nameOf(*b), u"Part7");
    EXPECT_EQ(registry.findEntityByName(u"Part7"), b.get());
    // Empty and null texts count as taken, so neither can pass as a free name.
    EXPECT_TRUE(registry.isNameTaken(u""));
    EXPECT_TRUE(registry.isNameTaken(nullptr));
    EXPECT_TRUE(registry.isNameTaken(u"123"));
    EXPECT_FALSE(registry.isNameTaken(u"124"));
}

TEST(EntityNames, UnseededEntriesDieWithTheirLastHolder)
{
    SpTdbNAMEregistry registry;
    const int32_t bucket = registryBucket(u"Wheel", 5);
    // The bucket may already hold other entries, so the test compares against this starting size
    // and not against zero.
    const int32_t before = registry.bucketSize(bucket);
    {
        // The holder is the only owner, so the end of this block releases the entity, and the
        // Wheel entry must go with it.
        auto a = entity();
        a->setName(&registry, u"Wheel");
        EXPECT_EQ(registry.bucketSize(bucket), before + 1);
    }
    EXPECT_EQ(registry.bucketSize(bucket), before);
    // Seeded entries stay even when empty.
    EXPECT_NE(registry.findEntry(SpTwstr(u"Body", 4)), nullptr);
}

TEST(EntityNames, SuggestUniqueName)
{
    SpTdbNAMEregistry registry;
    // A suggestion is made even though the registry holds none of these names. An underscore and
    // the first free number are appended, but a text that already ends in an underscore gets no
    // second one.
    const struct { const char16_t* in; const char16_t* out; } cases[] = {
        {u"Body3", u"Body3_1"}, {u"abc_", u"abc_1"}, {u"", u"_1"}};
    for (const auto& c : cases) {
        SpTwstr text(c.in, wideTextLength(c.in));
        registry.suggestUniqueName(text);
        EXPECT_EQ(std::u16string(text.view()), c.out);
    }
    auto copy = entity();
    copy->setName(&registry, u"Body3_1");
    SpTwstr text(u"Body3", 5);
    registry.suggestUniqueName(text);
    EXPECT_EQ(std::u16string(text.view()), u"Body3_2");

    // Past 10,000 names the number takes five digits and more (a fixed five-character buffer overflowed).
    std::vector<SpTrefHOLDER<PointsEntity>> many;
    // Together with Body3_1 from above this takes every number from 1 to 12345, so the first free
    // one is 12346.
    for (int n = 2; n <= 12345; ++n) {
        many.push_back(entity());
        const std::string name = "Body3_" + std::to_string(n);
        const std::u16string wide(name.begin(), name.end());
        many.back()->setName(&registry, wide.c_str());
    }
    SpTwstr past(u"Body3", 5);
    registry.suggestUniqueName(past);
    EXPECT_EQ(std::u16string(past.view()), u"Body3_12346");
}

TEST(EntityNames, MoveNamesKeepsFreeNamesAndRenumbersTakenOnes)
{
    SpTdbNAMEregistry source, target;
    auto a = entity(), b = entity(), c = entity(), taken = entity();
    a->setName(&source, u"Part1");
    b->setName(&source, u"Solo");
    c->setName(&source, nullptr);
    // Takes Part1 in the target beforehand, so that exactly one of the three moved names clashes.
    taken->setName(&target, u"Part1");
    source.moveNames(target);
    EXPECT_EQ(a->getNameRegistry(), &target);
    // A clash during a move keeps the base and takes its next number, 2. This differs from
    // setName, where a refused name is replaced by one from the type's text.
    EXPECT_EQ(nameOf(*a), u"Part2");
    EXPECT_EQ(nameOf(*b), u"Solo");
    EXPECT_EQ(nameOf(*c), u"Body0");
    EXPECT_EQ(target.findEntityByName(u"Solo"), b.get());
    // The move must also clear the source, or its lookups would still return entities that now
    // belong to the target.
    EXPECT_EQ(source.findEntityByName(u"Solo"), nullptr);
    EXPECT_EQ(source.findEntityByName(u"Body0"), nullptr);
}

TEST(EntityNames, NameTableReplacesTakenNamesByTheCounter)
{
    SpTnameHASH table(512, 768);
    // The same text is reserved three times. The replacement is the bare counter value, so the
    // second request yields 1 and not A1.
    const char16_t* expected[] = {u"A", u"1", u"2"};
    for (const char16_t* want : expected) {
        SpTnameHASH::Entry* entry = reserveUniqueName(table, u"A");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::u16string(entry->name.get()), want);
    }
    // A null name goes straight to the counter, which carries on from 2.
    EXPECT_EQ(std::u16string(reserveUniqueName(table, nullptr)->name.get()), u"3");
}

TEST(EntityNames, NamesNarrowAndWithMarker)
{
    SpTdbNAMEregistry registry;
    auto a = entity();
    a->setName(&registry, u"Gear5");
    EXPECT_STREQ(a->getNameNarrow(), "Gear5");
    EXPECT_EQ(std::u16string(a->getNameWithMarker()), u">Gear5");
    SpTnameRECORD record = a->getNameRecord();
    EXPECT_EQ(std::u16string(record.base.view()), u"Gear");
    EXPECT_EQ(record.number, 5);
    char16_t small[4];
    // The size includes the terminator: four places hold three characters and the closing zero, so
    // Gear5 is cut to Gea.
    a->copyName(small, 4);
    EXPECT_EQ(std::u16string(small), u"Gea");
}

TEST(EntityNames, ANameReadOnAnotherThreadLeavesThisThreadsTextAlone)
{
    // Writers read names from pool threads while the caller still holds its own.
    SpTdbNAMEregistry registry;
    auto a = entity();
    auto b = entity();
    a->setName(&registry, u"Gear5");
    b->setName(&registry, u"Shaft12");
    // These pointers are kept on purpose without copying the text. If the threads shared one text
    // buffer, both would read Shaft12 after the other thread had run.
    const char16_t* wide = a->getName();
    const char* narrow = a->getNameNarrow();
    // Joined at once, so the reads do not overlap; what is tested is whose buffer gets written,
    // not simultaneous access.
    std::thread([&] {
        EXPECT_EQ(std::u16string(b->getName()), u"Shaft12");
        EXPECT_STREQ(b->getNameNarrow(), "Shaft12");
    }).join();
    EXPECT_EQ(std::u16string(wide), u"Gear5");
    EXPECT_STREQ(narrow, "Gear5");
}

} // namespace
