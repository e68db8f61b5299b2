// The name table: wide-character names in collision chains over chunked entry storage, as the
// model keeps for layer and view names. Entries are reached by index; free entries stay chained.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include <cstdint>
#include <memory>

class SpTnameHASH {
public:
    struct Entry {
        void* item = nullptr;                  // the layer or view carrying the name; not owned
        std::unique_ptr<char16_t[]> name;      // null while the entry is free
        // 32 bits wide: a 16-bit link wraps past 65,535 entries and joins the wrong chain.
        uint32_t next = 0;                     // 0 ends the chain
    };

    // Answers of find and insert.
    enum { kPresent = 1, kFreeOnChain = 2, kEndOfChain = 3 };

    // Entries 0 .. slotCount-1 are the chain heads, so the used count starts there.
    explicit SpTnameHASH(int32_t slots = 512, int32_t entriesPerChunk = 768);
    SpTnameHASH(const SpTnameHASH&) = delete;
    SpTnameHASH& operator=(const SpTnameHASH&) = delete;
    ~SpTnameHASH();

    // Slot of the name: h = ((h * 31) ^ (c - 32)) mod slots over at most 20 characters; 0 when empty.
    int32_t hash(const char16_t* name) const;
    static bool entryNameEquals(const Entry& entry, const char16_t* name);
    // The entry at the used count (allocating a chunk when all are in use); the count grows by one.
    Entry* newEntry();
    // Entry i, allocating the chunks up to it; null for a negative index.
    Entry* entryAt(int32_t index);
    // Walks the name's chain: kPresent with the entry holding the name; kFreeOnChain with the last
    // free entry met; kEndOfChain with the chain's last entry.
    int find(const char16_t* name, int32_t& index);
    // find, then names the free entry (2) or a new entry linked after the chain's end (3); returns
    // find's answer with the index of the entry holding the name.
    int insert(const char16_t* name, int32_t& index);
    int findOrInsert(const char16_t* name, int32_t& index) { return insert(name, index); }
    // A copy of the name (null frees the entry's name).
    static void setEntryName(Entry& entry, const char16_t* name);
    // This table takes the source's chunks, capacity, chunk size, used count, slots and counter;
    // the source is left with no chunks, capacity 0 and used count 0.
    void moveFrom(SpTnameHASH& source);

    int32_t used = 0;
    SpTbasicARRAY<Entry*> chunks{4};
    int32_t capacity = 0;
    int32_t chunkSize = 768;
    uint32_t slotCount = 512;
    uint32_t nameCounter = 1;

private:
    int32_t entriesPerChunk() const { return chunkSize > 0 ? chunkSize : 1; }
    void addChunk();
    void freeChunks();
};
