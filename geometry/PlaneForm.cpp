// The analytic plane form of a planar patch.
#include "geometry/PlaneForm.h"

#include "geometry/SpTanalySRF.h"

SpTanalySRF* makePlaneForm(const double origin[3], const double normal[3],
                           const double xDirection[3], uint8_t orientation, int32_t sense)
{
    return new SpTplane(origin, normal, xDirection, orientation, sense);
}
