// The analytic plane form; built with the analytic surfaces.
#include "geometry/PlaneForm.h"

#include "geometry/NotBuilt.h"

SpTanalySRF* makePlaneForm(const double*, const double*, const double*, uint8_t, int32_t)
{
    throwNotBuilt("makePlaneForm");
}
