// The vertex records of a surface patch's triangle list and the list that holds them in blocks
// that never move; three consecutive records from a multiple of 3 form one triangle.
#pragma once
#include "tessellation/SpTblockPOOL.h"

#include <cstdint>

struct SpTpatchVERTEX {
    double point[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 0.0};
    double uv[2] = {0.0, 0.0};
    // The collapsed side of the parameter rectangle the vertex lies on (0 v min, 1 u max,
    // 2 v max, 3 u min), -1 for none.
    int32_t side = -1;
};

class SpTsrfTRIlist {
public:
    explicit SpTsrfTRIlist(int32_t blockSize) : records(blockSize) {}

    SpTpatchVERTEX* append() { return records.take(); }
    SpTpatchVERTEX* at(int32_t i) { return i < 0 ? nullptr : records.at(i); }
    int32_t usedCount() const { return records.count; }
    void truncate(int32_t n)
    {
        if (n >= 0 && n < records.count) records.count = n;
    }

private:
    SpTblockPOOL<SpTpatchVERTEX> records;
};
