// Numbers given to model parts (faces, edges, vertices) by their address, in one open-addressed
// table: a body's thousands of parts would be as many blocks to make and free in a node-based map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class SpTpartNUMBERS {
public:
    // The part's number, -1 when it has none.
    int32_t find(const void* part) const;
    // The part's number, the given one if it had none (then added is true).
    int32_t add(const void* part, int32_t number, bool& added);
    size_t size() const { return used; }
    // Room for this many parts without growing: a table filled in one walk over a body's
    // thousands of parts would otherwise be rebuilt at every doubling.
    void reserve(size_t parts);

private:
    size_t slotOf(const void* part) const;
    void grow();
    void rebuild(size_t slotCount);

    std::vector<std::pair<const void*, int32_t>> slots;
    size_t used = 0;
    int shift = 64;
};
