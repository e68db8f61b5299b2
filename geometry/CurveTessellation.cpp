// Curve tessellation by the fineness rule; built with curve sampling.
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"

void SpTgeomBSPLcrv::tessellate(float, double, int*, double**, double**, int)
{
    throwNotBuilt("SpTgeomBSPLcrv::tessellate");
}
