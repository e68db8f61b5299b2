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
    // Occupied cell (x, y and z cell in 8 bits each; 0 on a thin axis) -> its first and last
    // entries, by linear probing over a power-of-two table kept at most half full; a free slot's
    // key is 0, a used one's the cell plus one. The entries chain a cell's vertices, oldest
    // first, each with its point, so a lookup walks one chain without visiting the vertex array
    // and stops at the first match. A vertex near a cell border is entered in the neighbouring
    // cells too.
    struct Slot {
        uint32_t key;
        int32_t head;
        int32_t tail;
    };
    struct Entry {
        double point[3];
        int32_t vertex;
        int32_t next;
    };
    SpTbulkVECTOR<Slot> slots;
    int32_t usedSlots = 0;
    SpTbulkVECTOR<Entry> entries;
    // x, y, z of each vertex in index order.
    SpTbulkVECTOR<double> vertices;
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
