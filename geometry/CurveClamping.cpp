// Clamping of curve ends; built with knot removal and splitting.
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"

int SpTgeomBSPLcrv::clampEnds(SpTtolerances&) { throwNotBuilt("SpTgeomBSPLcrv::clampEnds"); }
