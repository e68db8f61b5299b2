// The name registry of a model: splitting names, bucket hashing, registration, automatic
// names, lookups, unique-name suggestions and moving names between registries.
#include "modeldb/EntityNames.h"

#include "modeldb/SpTdbENTITY.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

SpTwstr asciiToWide(const char* text) { return SpTwstr(text); }

// Decimal digits of a number as wide characters.
std::u16string decimal(uint32_t n)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::u16string(digits, end);
}

int32_t decimalWidth(uint32_t n)
{
    int32_t width = 1;
    for (; n >= 10; n /= 10) ++width;
    return width;
}

// The whole text of a numbered name, under which it is filed when its slot would be too sparse.
SpTwstr wholeText(const SpTwstr& base, int32_t number)
{
    SpTwstr text(base);
    text.appendText(decimal(static_cast<uint32_t>(number)).c_str());
    return text;
}

bool isNumbered(int32_t number) { return number != kBareNameNumber && number >= 0; }

// A slot at the number keeps the entry's holder array (null: none yet) within bounds of its holders.
bool fitsHolderArray(const SpTdbTXTelmt* entry, int32_t number)
{
    if (number < kDenseNumberFloor) return true;
    if (!entry) return false;
    return number < entry->numbered.count || int64_t(number) < 2 * (int64_t(entry->numberedHolders) + 1);
}

// Sets a holder slot and keeps the count one past the highest holder.
void trimTrailingEmpty(SpTbasicARRAY<SpTdbENTITY*>& holders)
{
    while (holders.count > 0 && !holders.items[holders.count - 1]) --holders.count;
}

// The cut of splitTrailingNumber as the length of the base text (its first characters).
void splitTrailingNumberInPlace(const char16_t* text, int32_t length, int32_t& baseLength, int32_t& number)
{
    number = kBareNameNumber;
    int32_t start = length;
    while (start > 0 && isDigit(text[start - 1])) --start;
    const bool hasNumber = start < length && start > 0;
    int64_t value = 0;
    if (hasNumber) {
        for (int32_t i = start; i < length && value <= kMaxNameNumber; ++i) value = value * 10 + (text[i] - u'0');
    }
    if (!hasNumber || value > kMaxNameNumber || value == kBareNameNumber) {
        baseLength = std::min(length, kMaxNameLength);
        return;
    }
    number = static_cast<int32_t>(value);
    const int32_t room = kMaxNameLength - decimalWidth(static_cast<uint32_t>(number));
    baseLength = std::min(start, room);
}


// The entry of a base text given as characters, without making a string of them.
SpTdbTXTelmt* entryOfText(const SpTdbNAMEregistry& registry, std::u16string_view base)
{
    const int32_t bucket = registryBucket(base.data(), static_cast<int32_t>(base.size()));
    const int32_t n = registry.bucketSize(bucket);
    for (int32_t i = 0; i < n; ++i)
        if (SpTdbTXTelmt* entry = registry.entryAt(bucket, i); entry->base.view() == base) return entry;
    return nullptr;
}

} // namespace

SpTdbTXTelmt::SpTdbTXTelmt(const SpTwstr& text, bool seededEntry)
    : base(text), numbered(seededEntry ? 64 : 2)
{
}

int32_t registryBucket(const char16_t* text, int32_t length)
{
    static const int kShift[9] = {0, 1, 2, 5, 7, 10, 10, 11, 11};
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) h = (h * 37u) ^ static_cast<uint32_t>(text[i] - 32);
    const int k = length < 9 ? kShift[length] : 12;
    return static_cast<int32_t>((h >> k) & 127u);
}

void splitTrailingNumber(const char16_t* text, int32_t length, SpTwstr& base, int32_t& number)
{
    int32_t baseLength = 0;
    splitTrailingNumberInPlace(text, length, baseLength, number);
    base = SpTwstr(text, baseLength);
}

SpTdbNAMEregistry::SpTdbNAMEregistry(const SpTtypeNAMEtable& typeNames)
{
    for (int32_t code = 0; code < typeNames.size; ++code) {
        const char* name = typeNames.names[code];
        if (std::string_view(name) == "NoType") break;
        if (!*name) continue;
        SpTwstr text = asciiToWide(name);
        auto* entry = new SpTdbTXTelmt(text, true);
        entry->bucket = registryBucket(text.text(), text.textLength());
        auto& ring = m_buckets[entry->bucket];
        entry->seeded = static_cast<int32_t>(ring.size());
        ring.push_back(entry);
    }
}

SpTdbNAMEregistry::~SpTdbNAMEregistry()
{
    // Entities that outlive the registry lose their name rather than keep a dangling one.
    for (auto& ring : m_buckets) {
        for (SpTdbTXTelmt* entry : ring) {
            if (entry->bare && entry->bare->name) entry->bare->forgetName();
            for (int32_t i = 0; i < entry->numbered.count; ++i)
                if (SpTdbENTITY* e = entry->numbered.items[i]; e && e->name) e->forgetName();
            delete entry;
        }
        ring.clear();
    }
}

SpTdbTXTelmt* SpTdbNAMEregistry::findEntry(const SpTwstr& base) const
{
    const int32_t b = registryBucket(base.text(), base.textLength());
    for (SpTdbTXTelmt* entry : m_buckets[b])
        if (entry->base.view() == base.view()) return entry;
    return nullptr;
}

SpTdbTXTelmt* SpTdbNAMEregistry::findOrAddEntry(const SpTwstr& base)
{
    return findOrAddEntryIn(registryBucket(base.text(), base.textLength()), base);
}

SpTdbTXTelmt* SpTdbNAMEregistry::findOrAddEntryIn(int32_t bucket, const SpTwstr& base)
{
    if (bucket < 0 || bucket >= kRegistryBuckets) return nullptr;
    for (SpTdbTXTelmt* entry : m_buckets[bucket])
        if (entry->base.view() == base.view()) return entry;
    auto* entry = new SpTdbTXTelmt(base, false);
    entry->bucket = bucket;
    m_buckets[bucket].push_back(entry);
    return entry;
}

int32_t SpTdbNAMEregistry::bucketSize(int32_t bucket) const
{
    if (bucket < 0 || bucket >= kRegistryBuckets) return 0;
    return static_cast<int32_t>(m_buckets[bucket].size());
}

SpTdbTXTelmt* SpTdbNAMEregistry::entryAt(int32_t bucket, int32_t position) const
{
    if (position < 0 || position >= bucketSize(bucket)) return nullptr;
    return m_buckets[bucket][static_cast<size_t>(position)];
}

int32_t SpTdbNAMEregistry::positionOf(const SpTdbTXTelmt* entry) const
{
    if (!entry) return -1;
    const auto& ring = m_buckets[entry->bucket];
    auto it = std::find(ring.begin(), ring.end(), entry);
    return it == ring.end() ? -1 : static_cast<int32_t>(it - ring.begin());
}

SpTdbNAMEref* SpTdbNAMEregistry::makeReference(SpTdbTXTelmt* entry, int32_t number)
{
    auto* ref = new SpTdbNAMEref;
    ref->registry = this;
    ref->number = number;
    ref->entry = entry;
    return ref;
}

SpTdbNAMEref* SpTdbNAMEregistry::storeHolder(SpTdbTXTelmt* entry, int32_t number, SpTdbENTITY* entity)
{
    if (number == kBareNameNumber) {
        if (entry->bare) return nullptr;
        entry->bare = entity;
        return makeReference(entry, number);
    }
    if (number < 0) return nullptr;
    if (number < entry->numbered.count && entry->numbered.items[number]) return nullptr;
    entry->numbered.storeAt(number, entity);
    ++entry->numberedHolders;
    return makeReference(entry, number);
}

SpTdbENTITY* SpTdbNAMEregistry::holderOfOtherFiling(const SpTwstr& base, int32_t number) const
{
    if (isNumbered(number)) {
        if (number < kDenseNumberFloor) return nullptr;
        const SpTdbTXTelmt* whole = findEntry(wholeText(base, number));
        return whole ? whole->bare : nullptr;
    }
    SpTwstr splitBase;
    int32_t splitNumber = kBareNameNumber;
    splitTrailingNumber(base.text(), base.textLength(), splitBase, splitNumber);
    if (!isNumbered(splitNumber) || splitNumber < kDenseNumberFloor) return nullptr;
    const SpTdbTXTelmt* entry = findEntry(splitBase);
    return entry && splitNumber < entry->numbered.count ? entry->numbered.items[splitNumber] : nullptr;
}

SpTdbNAMEref* SpTdbNAMEregistry::registerName(const char16_t* text, SpTdbENTITY* entity)
{
    // A small number under a base text already filed (part1, part2, ...): straight into its slot,
    // without copying the base text.
    const int32_t length = wideTextLength(text);
    int32_t baseLength = 0, slot = kBareNameNumber;
    splitTrailingNumberInPlace(text, length, baseLength, slot);
    if (isNumbered(slot) && slot < kDenseNumberFloor) {
        if (SpTdbTXTelmt* entry = entryOfText(*this, std::u16string_view(text, size_t(baseLength)))) {
            SpTdbNAMEref* ref = storeHolder(entry, slot, entity);
            if (!ref) dropEntryIfUnused(entry);
            return ref;
        }
    }
    SpTwstr base;
    int32_t number = kBareNameNumber;
    splitTrailingNumber(text, wideTextLength(text), base, number);
    return registerBaseAndNumber(base, number, entity);
}

SpTdbNAMEref* SpTdbNAMEregistry::registerBaseAndNumber(const SpTwstr& base, int32_t number, SpTdbENTITY* entity)
{
    if (number != kBareNameNumber && (number < 0 || number > kMaxNameNumber)) return nullptr;
    if (holderOfOtherFiling(base, number)) return nullptr;
    // One lookup serves the room check and the filing: moving a model's names does this per entity.
    SpTdbTXTelmt* entry = findEntry(base);
    if (isNumbered(number) && !fitsHolderArray(entry, number))
        return registerBaseAndNumber(wholeText(base, number), kBareNameNumber, entity);
    if (!entry) entry = findOrAddEntry(base);
    SpTdbNAMEref* ref = storeHolder(entry, number, entity);
    if (!ref) dropEntryIfUnused(entry);
    return ref;
}

int32_t SpTdbNAMEregistry::nextAutoNumber(const SpTdbTXTelmt& entry)
{
    int32_t number = entry.numbered.count;
    if (number == kBareNameNumber) number = kBareNameNumber + 1;
    if (number <= kMaxNameNumber) return number;
    // Past the findable range: reuse the lowest free slot so the name can still be looked up.
    for (int32_t i = 0; i <= kMaxNameNumber; ++i)
        if (i != kBareNameNumber && !entry.numbered.items[i]) return i;
    return number;
}

SpTdbNAMEref* SpTdbNAMEregistry::autoName(const SpTwstr& base, SpTdbENTITY* entity)
{
    SpTdbTXTelmt* entry = findEntry(base);
    if (!entry) {
        entry = findOrAddEntry(base);
        entry->bare = entity;
        return makeReference(entry, kBareNameNumber);
    }
    int32_t number = nextAutoNumber(*entry);
    // A name filed whole earlier keeps its text: the automatic number passes it by.
    while (number < kMaxNameNumber && holderOfOtherFiling(base, number))
        number = number + 1 == kBareNameNumber ? number + 2 : number + 1;
    return storeHolder(entry, number, entity);
}

void SpTdbNAMEregistry::releaseEntityName(SpTdbNAMEref* reference)
{
    if (!reference) return;
    SpTdbTXTelmt* entry = reference->entry;
    if (entry) {
        if (reference->number == kBareNameNumber) {
            entry->bare = nullptr;
        } else if (reference->number >= 0 && reference->number < entry->numbered.count) {
            if (std::exchange(entry->numbered.items[reference->number], nullptr)) --entry->numberedHolders;
            trimTrailingEmpty(entry->numbered);
        }
        reference->registry->dropEntryIfUnused(entry);
    }
    delete reference;
}

void SpTdbNAMEregistry::dropEntryIfUnused(SpTdbTXTelmt* entry)
{
    if (entry->bare || entry->numbered.count > 0 || entry->isSeeded()) return;
    auto& ring = m_buckets[entry->bucket];
    ring.erase(std::find(ring.begin(), ring.end(), entry));
    delete entry;
}

SpTwstr SpTdbNAMEregistry::getNameText(const SpTdbNAMEref& reference)
{
    SpTwstr text(reference.entry ? reference.entry->base : SpTwstr());
    if (reference.number != kBareNameNumber) {
        std::u16string digits = decimal(static_cast<uint32_t>(reference.number));
        text.appendText(digits.c_str());
    }
    return text;
}

SpTdbENTITY* SpTdbNAMEregistry::findEntityByBaseAndNumber(const SpTwstr& base, int32_t number) const
{
    const SpTdbTXTelmt* entry = findEntry(base);
    SpTdbENTITY* found = nullptr;
    if (!entry)
        found = nullptr;
    else if (number == kBareNameNumber)
        found = entry->bare;
    else if (number >= 0 && number < entry->numbered.count)
        found = entry->numbered.items[number];
    return found ? found : holderOfOtherFiling(base, number);
}

SpTdbENTITY* SpTdbNAMEregistry::findEntityByName(const char16_t* text) const
{
    // A small number has no other filing: its slot alone answers.
    const int32_t length = wideTextLength(text);
    int32_t baseLength = 0, slot = kBareNameNumber;
    splitTrailingNumberInPlace(text, length, baseLength, slot);
    if (isNumbered(slot) && slot < kDenseNumberFloor) {
        const SpTdbTXTelmt* entry = entryOfText(*this, std::u16string_view(text, size_t(baseLength)));
        return entry && slot < entry->numbered.count ? entry->numbered.items[slot] : nullptr;
    }
    SpTwstr base;
    int32_t number = kBareNameNumber;
    splitTrailingNumber(text, wideTextLength(text), base, number);
    return findEntityByBaseAndNumber(base, number);
}

bool SpTdbNAMEregistry::isNameTaken(const char16_t* text) const
{
    if (!text || !*text) return true;
    return findEntityByName(text) != nullptr;
}

void SpTdbNAMEregistry::suggestUniqueName(SpTwstr& text) const
{
    if (text.isEmpty() || text.view().back() != u'_') text.appendText(u"_");
    const SpTdbTXTelmt* entry = findEntry(text);
    const int32_t n = entry ? entry->numbered.count : 1;
    text.appendText(decimal(static_cast<uint32_t>(n)).c_str());
}

void SpTdbNAMEregistry::moveNames(SpTdbNAMEregistry& target)
{
    auto moveHolder = [&](SpTdbENTITY* holder, int32_t number) {
        SpTdbNAMEref* old = holder->name;
        const SpTwstr& base = old->entry->base;
        SpTdbNAMEref* fresh = target.registerBaseAndNumber(base, number, holder);
        if (!fresh) fresh = target.autoName(base, holder);
        holder->name = fresh;
        releaseEntityName(old);
    };
    for (auto& ring : m_buckets) {
        // Collect first: moving the last holder of an unseeded entry deletes that entry.
        std::vector<std::pair<SpTdbENTITY*, int32_t>> holders;
        for (SpTdbTXTelmt* entry : ring) {
            if (entry->bare) holders.emplace_back(entry->bare, kBareNameNumber);
            for (int32_t i = 0; i < entry->numbered.count; ++i)
                if (SpTdbENTITY* holder = entry->numbered.items[i]) holders.emplace_back(holder, i);
        }
        for (auto [holder, number] : holders) moveHolder(holder, number);
    }
}
