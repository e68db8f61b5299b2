// Clamping of surface ends; built with the clamping code.
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLsrf.h"

int SpTgeomBSPLsrf::clampEnds(int, SpTtolerances&) { throwNotBuilt("SpTgeomBSPLsrf::clampEnds"); }
