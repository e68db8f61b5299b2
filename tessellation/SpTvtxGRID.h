// The vertex grid that stores each point of a mesh once: a uniform grid of cells per axis over the
// box of the expected points, whose lookup answers the vertex within the merge tolerance (a box
// test per axis) or stores the point as a new vertex. Cells are kept as the occupied cells of the
// 3-D grid in an open-addressed table, so that a lookup reads a few points however many it holds.
#pragma once
#include "foundation/SpTbasicARRAY.h"
#include "modeldb/SpTpolyMESH.h"
#include "platform/os/BulkMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// A growable array of plain values in bulk storage (huge pages where the system offers them): the
// grid's arrays run to tens of megabytes for a large mesh, and filling them a 4 KB page fault at
// a time cost more than the lookups themselves. Reserved space is not touched until used.
template <class T>
class SpTbulkVECTOR {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SpTbulkVECTOR() = default;
    SpTbulkVECTOR(const SpTbulkVECTOR&) = delete;
    SpTbulkVECTOR& operator=(const SpTbulkVECTOR&) = delete;
    SpTbulkVECTOR(SpTbulkVECTOR&& other) noexcept { swap(other); }
    SpTbulkVECTOR& operator=(SpTbulkVECTOR&& other) noexcept
    {
        SpTbulkVECTOR gone(std::move(*this));
        swap(other);
        return *this;
    }
    ~SpTbulkVECTOR() { qvxos::releaseBulk(items); }

    void reserve(size_t n)
    {
        if (n <= capacity) return;
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        T* fresh = static_cast<T*>(qvxos::allocateBulk(n * sizeof(T)));
        if (!fresh) throw std::bad_alloc();
        if (count > 0) std::memcpy(fresh, items, count * sizeof(T));
        qvxos::releaseBulk(items);
        items = fresh;
        capacity = n;
    }
    void push_back(const T& x)
    {
        if (count == capacity) reserve(std::max<size_t>(64, 2 * capacity));
        items[count++] = x;
    }
    // n copies of x in place of what was held.
    void assign(size_t n, const T& x)
    {
        count = 0;
        reserve(n);
        std::fill(items, items + n, x);
        count = n;
    }
    // n values, those past the ones held left for the caller to write.
    void resizeUnfilled(size_t n)
    {
        reserve(n);
        count = n;
    }
    void clear() { count = 0; }
    void swap(SpTbulkVECTOR& other) noexcept
    {
        std::swap(items, other.items);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
    }

    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T* data() { return items; }
    const T* data() const { return items; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }

private:
    T* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

// Makes the array's storage (what it held is dropped) n slots left as new[] leaves them, for a
// caller that writes every slot before anything reads it: millions of mesh values are then
// written once instead of cleared first. keepWrittenSlots() afterwards makes the written slots
// the whole storage, so no unwritten slot is ever taken for a null one.
template <class T>
void reserveUnwritten(SpTbasicARRAY<T>& array, int32_t n)
{
    static_assert(std::is_trivially_default_constructible_v<T>);
    n = std::max(n, 1);
    array = SpTbasicARRAY<T>(n);
    array.items = new T[size_t(n)];
    array.allocated = n;
}
template <class T>
void keepWrittenSlots(SpTbasicARRAY<T>& array)
{
    array.allocated = array.count;
}

struct SpTboxREC;
struct SpTtolREC;

class SpTvtxGRID {
public:
    static constexpr int32_t kMaxCells = 200;

    SpTvtxGRID() = default;
    SpTvtxGRID(const SpTvtxGRID&) = delete;
    SpTvtxGRID& operator=(const SpTvtxGRID&) = delete;

    int32_t cells[3] = {1, 1, 1};
    double range[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    double cellSize[3] = {0, 0, 0};
    bool thin[3] = {true, true, true};
    // First axis that is not thin (3 when all are), and the two others.
    int32_t primary = 3;
    int32_t second = 2;
    int32_t third = 0;
    double mergeDistance = 0.0;
    // Occupied cell (x, y and z cell in 8 bits each; 0 on a thin axis) -> the first and last
    // link of its chain of vertices, oldest first, by linear probing over a power-of-two table
    // kept at most half full; a free slot's key is 0, a used one's the cell plus one. A link
    // v >= 0 is vertex v in its own cell, followed by next[v]; a link -2 - e is the border entry
    // e; -1 ends a chain. A lookup walks the vertex array itself and stops at its first match.
    // Under an absolute tolerance a vertex is entered in its own cell only: a point within the
    // merge distance of a border also looks across it. Under a relative one a match can lie
    // further off than that distance, and a vertex near a border is entered in the neighbouring
    // cells too (border entries), which doubles the reach.
    struct Slot {
        uint32_t key;
        int32_t head;
        int32_t tail;
    };
    struct BorderEntry {
        int32_t vertex;
        int32_t next;
    };
    SpTbulkVECTOR<Slot> slots;
    int32_t usedSlots = 0;
    SpTbulkVECTOR<int32_t> next;
    SpTbulkVECTOR<BorderEntry> borderEntries;
    // Points lately looked up, by the hash of their bits, with their answers: a mesh file lists
    // each vertex in several neighbouring facets, and the same point always gets the same answer
    // (every vertex stored since is newer than the one it had). A free place's vertex is -1.
    struct Recent {
        double point[3];
        int32_t vertex;
    };
    SpTbulkVECTOR<Recent> recent;
    // x, y, z of each vertex in index order, written before read (reserveUnwritten): the mesh
    // takes the storage over as it is.
    SpTbasicARRAY<double> vertices{6};
    const SpTtolREC* tolerance = nullptr; // not owned
};

// Sets the grid up for about n points over the box; the tolerance must outlive the grid.
void initVertexGrid(SpTvtxGRID& grid, const SpTboxREC& box, int32_t n, const SpTtolREC* tolerance);
// The index of the stored vertex matching the point (found true), or of the point stored new.
int32_t lookupGridVertex(SpTvtxGRID& grid, const double* point, bool* found);
// Merges the 3 or 4 corners in the grid and appends their run and -1, unless the facet collapses
// (collapseFacetIndices refuses it); true when appended.
bool appendFacetThroughGrid(SpTvtxGRID& grid, const double* const* corners, int n, SpTbasicARRAY<int32_t>& indices);
// The target takes the vertex coordinates; the grid keeps an empty array.
void takeGridVertices(SpTvtxGRID& grid, SpTbasicARRAY<double>& target);
