// Extrusion of a curve into a tabulated cylinder; built with the B-spline surface.
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"

SpTgeomBSPLsrf* SpTgeomBSPLcrv::extrudeByVector(const double*) const
{
    throwNotBuilt("SpTgeomBSPLcrv::extrudeByVector");
}
