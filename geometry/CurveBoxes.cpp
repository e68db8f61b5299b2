// Cached bounding boxes of curves and the size derived from them.
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTgeomBSPLcrv.h"

SpTboxREC* SpTgeomBSPLcrv::getBoundingBox(bool tight)
{
    if (!box || (tight && !boxTight)) {
        if (!box) box = new SpTboxREC(3 - is2D);
        computeCurveBox(box, *this, tight);
        boxTight = tight ? 1 : 0;
    }
    return box;
}

double SpTgeomBSPLcrv::largestExtent() { return boxLargestExtent(getBoundingBox(false)); }
