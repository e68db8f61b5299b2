// The name table's hash, chain walk, chunked entry storage and table move.
#include "foundation/SpTnameHASH.h"
#include <algorithm>
#include <limits>
#include <new>
#include <string>

SpTnameHASH::SpTnameHASH(int32_t slots, int32_t entriesPerChunk)
    : used(std::max(slots, 1)), chunkSize(entriesPerChunk), slotCount(uint32_t(std::max(slots, 1)))
{
}

SpTnameHASH::~SpTnameHASH() { freeChunks(); }

int32_t SpTnameHASH::hash(const char16_t* name) const
{
    if (!name) return 0;
    // Unsigned arithmetic keeps characters below the space (negative c - 32) inside the slots.
    uint32_t h = 0;
    for (int i = 0; i < 20 && name[i]; ++i) h = ((h * 31u) ^ (uint32_t(name[i]) - 32u)) % slotCount;
    return int32_t(h);
}

bool SpTnameHASH::entryNameEquals(const Entry& entry, const char16_t* name)
{
    if (!entry.name) return false;
    std::u16string_view wanted = name ? std::u16string_view(name) : std::u16string_view();
    return std::u16string_view(entry.name.get()) == wanted;
}

void SpTnameHASH::addChunk()
{
    std::unique_ptr<Entry[]> chunk(new Entry[size_t(entriesPerChunk())]);
    chunks.append(chunk.get());
    chunk.release();
    capacity += entriesPerChunk();
}

SpTnameHASH::Entry* SpTnameHASH::entryAt(int32_t index)
{
    if (index < 0) return nullptr;
    while (index >= capacity) addChunk();
    return &chunks[index / entriesPerChunk()][index % entriesPerChunk()];
}

SpTnameHASH::Entry* SpTnameHASH::newEntry()
{
    if (used == std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    Entry* entry = entryAt(used);
    ++used;
    return entry;
}

int SpTnameHASH::find(const char16_t* name, int32_t& index)
{
    int32_t i = hash(name);
    int32_t lastFree = -1;
    // A chain never holds more entries than were handed out; the bound keeps a damaged link
    // from looping.
    for (int32_t steps = 0; steps <= used; ++steps) {
        Entry* entry = entryAt(i);
        if (entryNameEquals(*entry, name)) {
            index = i;
            return kPresent;
        }
        if (!entry->name) lastFree = i;
        if (entry->next == 0 || entry->next >= uint32_t(used)) break;
        i = int32_t(entry->next);
    }
    if (lastFree >= 0) {
        index = lastFree;
        return kFreeOnChain;
    }
    index = i;
    return kEndOfChain;
}

int SpTnameHASH::insert(const char16_t* name, int32_t& index)
{
    int answer = find(name, index);
    if (answer == kFreeOnChain) setEntryName(*entryAt(index), name);
    if (answer == kEndOfChain) {
        int32_t last = index;
        index = used;
        setEntryName(*newEntry(), name);
        entryAt(last)->next = uint32_t(index);
    }
    return answer;
}

void SpTnameHASH::setEntryName(Entry& entry, const char16_t* name)
{
    if (!name) {
        entry.name.reset();
        return;
    }
    size_t n = std::char_traits<char16_t>::length(name) + 1;
    std::unique_ptr<char16_t[]> copy(new char16_t[n]);
    std::char_traits<char16_t>::copy(copy.get(), name, n);
    entry.name = std::move(copy);
}

void SpTnameHASH::moveFrom(SpTnameHASH& source)
{
    if (this == &source) return;
    freeChunks();
    chunks.takeStorage(source.chunks);
    capacity = source.capacity;
    chunkSize = source.chunkSize;
    used = source.used;
    slotCount = source.slotCount;
    nameCounter = source.nameCounter;
    // The source's array now borrows the moved storage; give it a fresh one so it stays usable.
    source.chunks = SpTbasicARRAY<Entry*>(4);
    source.capacity = 0;
    source.used = 0;
}

void SpTnameHASH::freeChunks()
{
    if (!chunks.borrowed)
        for (int32_t i = 0; i < chunks.count; ++i) delete[] chunks[i];
    chunks = SpTbasicARRAY<Entry*>(4);
    capacity = 0;
}
