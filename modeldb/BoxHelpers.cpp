// Box operations of the model walks.
#include "modeldb/BoxHelpers.h"

#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbENTITY.h"

#include <algorithm>
#include <cmath>

void makeEmptyBox(SpTboxREC& box, int32_t dimension)
{
    SpTboxREC::initBox(&box, dimension);
    // A 2-D box keeps its z range at 0.
    if (dimension == 2) box.minCorner[2] = box.maxCorner[2] = 0.0;
}

bool isBoxEmpty(const SpTboxREC& box)
{
    return box.isEmpty();
}

void widenBoxByBox(SpTboxREC& box, const SpTboxREC& other)
{
    if (other.isEmpty()) return;
    const int32_t n = box.dimension == 2 ? 2 : 3;
    for (int32_t i = 0; i < n; ++i) {
        box.minCorner[i] = std::min(box.minCorner[i], other.minCorner[i]);
        box.maxCorner[i] = std::max(box.maxCorner[i], other.maxCorner[i]);
    }
}

void widenBoxByEntity(SpTboxREC& box, SpTdbTOPent* entity, bool visibleOnly, SpTdrawPATH* path)
{
    bool callerFrees = false;
    SpTboxREC* own = entity->getBoundingBox(callerFrees, visibleOnly, path);
    if (own) widenBoxByBox(box, *own);
    if (callerFrees) delete own;
}

double largestAbsCorner(const SpTboxREC& box)
{
    if (box.isEmpty()) return 0.0;
    double m = 0.0;
    for (int32_t i = 0; i < 3; ++i) m = std::max({m, std::fabs(box.minCorner[i]), std::fabs(box.maxCorner[i])});
    return m;
}
