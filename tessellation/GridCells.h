// The walk over the inside cells of a face's parameter grid, row by row along the mesher's strip
// runs: each cell as its parameter rectangle.
#pragma once
#include "tessellation/SpTfaceGRID.h"

#include <cstdint>

// visit(u0, u1, v0, v1) for every cell inside the face; nothing without a grid.
template <class Visit>
void forEachGridCell(const SpTfaceGRID* grid, Visit visit)
{
    if (!grid) return;
    const double *u = grid->params(0), *v = grid->params(1);
    for (int32_t r = 0; r + 1 < grid->vCount(); ++r) {
        SpTstripWALKER walker(grid, r);
        while (walker.nextStripRun())
            for (int32_t c = walker.runStart; c < walker.cursor; ++c) {
                const int32_t i = c - walker.rowBase;
                visit(u[i], u[i + 1], v[r], v[r + 1]);
            }
    }
}
