// Cached bounding boxes of curves and the sizes derived from them; built with the box code.
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"

SpTboxREC* SpTgeomBSPLcrv::getBoundingBox(bool) { throwNotBuilt("SpTgeomBSPLcrv::getBoundingBox"); }

double SpTgeomBSPLcrv::largestExtent() { throwNotBuilt("SpTgeomBSPLcrv::largestExtent"); }
