// Cached bounding boxes of curves and the size derived from them.
#include "geometry/BoundingBoxes.h"
#include "geometry/SharedCaches.h"
#include "geometry/SpTgeomBSPLcrv.h"

SpTboxREC* SpTgeomBSPLcrv::getBoundingBox(bool tight)
{
    std::atomic_ref<uint8_t> isTight(boxTight);
    SpTboxREC* ready = loadSharedCache(box);
    if (ready && (!tight || isTight.load(std::memory_order_acquire))) return ready;
    std::lock_guard<std::recursive_mutex> guard(sharedCacheLock(this));
    if (!box) {
        auto* made = new SpTboxREC(3 - is2D);
        computeCurveBox(made, *this, tight);
        isTight.store(tight ? 1 : 0, std::memory_order_relaxed);
        publishSharedCache(box, made);
    } else if (tight && !isTight.load(std::memory_order_relaxed)) {
        // Tightening rewrites the published box: callers ask for tight boxes before sharing.
        computeCurveBox(box, *this, true);
        isTight.store(1, std::memory_order_release);
    }
    return box;
}

double SpTgeomBSPLcrv::largestExtent() { return boxLargestExtent(getBoundingBox(false)); }
