// View extents from the display items.
#include "display/ViewExtents.h"

#include "display/DisplaySettings.h"
#include "display/SpTdrawITEM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTboxREC.h"

#include <algorithm>

namespace {

void setCube(SpTboxREC& box, double r)
{
    for (int i = 0; i < 3; ++i) {
        box.minCorner[i] = -r;
        box.maxCorner[i] = r;
    }
}

double extent(const SpTboxREC& box, int axis)
{
    return box.maxCorner[axis] - box.minCorner[axis];
}

} // namespace

void computeViewExtents(SpTboxREC& box)
{
    addItemExtents(box);
    if (box.isEmpty()) {
        setCube(box, 1.0);
        return;
    }
    if (displaySettings.flags & kAxesAtOrigin) {
        // The axes triad at the origin is 0.14 of the view half-height long, which is 0.6 of
        // the larger of the x and y extents.
        const double r = 0.6 * 0.14 * std::max(extent(box, 0), extent(box, 1));
        for (int i = 0; i < 3; ++i) {
            box.minCorner[i] = std::min(box.minCorner[i], -r);
            box.maxCorner[i] = std::max(box.maxCorner[i], r);
        }
        return;
    }
    const double accuracy = toleranceSettings.computationalAccuracy;
    const double largest = std::max({extent(box, 0), extent(box, 1), extent(box, 2)});
    if (largest < accuracy) {
        for (int i = 0; i < 3; ++i) {
            box.minCorner[i] -= 1.0;
            box.maxCorner[i] += 1.0;
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (extent(box, i) >= accuracy) continue;
        box.minCorner[i] = box.maxCorner[i] - largest;
        box.maxCorner[i] += largest;
    }
}
