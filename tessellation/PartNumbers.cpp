// The open-addressed table of part numbers.
#include "tessellation/PartNumbers.h"

#include <algorithm>
#include <bit>

// Keeps numbers by address in a table with linear probing, where a null address marks a free slot
// and so cannot be a key. Growth keeps the table at most half full and nothing is ever removed, so
// each probe ends at its part or at a free slot.
int32_t SpTpartNUMBERS::find(const void* part) const
{
    if (slots.empty()) return -1;
    for (size_t at = slotOf(part);; at = (at + 1) & (slots.size() - 1)) {
        if (slots[at].first == part) return slots[at].second;
        if (!slots[at].first) return -1;
    }
}

int32_t SpTpartNUMBERS::add(const void* part, int32_t number, bool& added)
{
    // At most half full: the probes stay short.
    if (2 * (used + 1) > slots.size()) grow();
    // Taken only after any growth, which changes both shift and the slots.
    size_t at = slotOf(part);
    for (; slots[at].first; at = (at + 1) & (slots.size() - 1))
        if (slots[at].first == part) {
            added = false;
            return slots[at].second;
        }
    slots[at] = {part, number};
    ++used;
    added = true;
    return number;
}

// Fibonacci hashing of the address without its alignment bits; the table's size is a power of two.
size_t SpTpartNUMBERS::slotOf(const void* part) const
{
    return size_t(((uint64_t(reinterpret_cast<uintptr_t>(part)) >> 3) * 0x9E3779B97F4A7C15ull) >> shift);
}

void SpTpartNUMBERS::reserve(size_t parts)
{
    if (2 * parts > slots.size()) rebuild(std::max<size_t>(64, std::bit_ceil(2 * parts)));
}

void SpTpartNUMBERS::grow()
{
    rebuild(std::max<size_t>(64, 2 * slots.size()));
}

void SpTpartNUMBERS::rebuild(size_t slotCount)
{
    std::vector<std::pair<const void*, int32_t>> old(slotCount, {nullptr, -1});
    old.swap(slots);
    // Leaves the top bits of the hash as slot number: 256 slots give shift 56, thus 8 bits. A
    // shift of 64 would be undefined, so slotOf needs a table of at least two slots.
    shift = 64;
    for (size_t n = slots.size(); n > 1; n /= 2) --shift;
    for (const auto& [part, number] : old) {
        if (!part) continue;
        size_t at = slotOf(part);
        while (slots[at].first) at = (at + 1) & (slots.size() - 1);
        slots[at] = {part, number};
    }
}
