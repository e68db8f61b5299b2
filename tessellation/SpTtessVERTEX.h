// The face vertex records of the export tessellation and the per-face array that holds them in
// blocks that never move; three consecutive records from a multiple of 3 form one triangle.
#pragma once
#include "tessellation/SpTblockPOOL.h"

#include <algorithm>
#include <cstdint>

struct SpTdispBDRYpt;

struct SpTtessVERTEX {
    double point[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 0.0};
    double uv[2] = {0.0, 0.0};
    SpTdispBDRYpt* boundaryPoint = nullptr; // null for an interior vertex
    int32_t status = -1;
};

class SpTtessVERTEXarray {
public:
    explicit SpTtessVERTEXarray(int32_t blockSize) : records(blockSize) {}
    // The block size for a face with gridPoints points on its uses and an nu x nv sampling: room
    // for a few triangles per grid point, neither tiny nor huge blocks.
    static int32_t blockSizeFor(int32_t gridPoints, int32_t nu, int32_t nv)
    {
        int64_t wanted = int64_t(gridPoints) + int64_t(nu) * nv;
        return int32_t(3 * std::clamp<int64_t>(wanted, 5, 500));
    }

    SpTtessVERTEX* append() { return records.take(); }
    // Record i, making blocks and raising the used count to i + 1 when needed; null for i < 0.
    SpTtessVERTEX* at(int32_t i) { return i < 0 ? nullptr : records.at(i); }
    int32_t usedCount() const { return records.count; }
    // Cuts the array back to its first n records (the blocks stay for later appends).
    void truncate(int32_t n)
    {
        if (n >= 0 && n < records.count) records.count = n;
    }
    int32_t capacity() const { return records.capacity; }
    int32_t blockSize() const { return records.blockSize; }

private:
    SpTblockPOOL<SpTtessVERTEX> records;
};
