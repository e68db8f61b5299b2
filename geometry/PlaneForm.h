// The analytic plane form that a planar patch carries.
#pragma once
#include <cstdint>

class SpTanalySRF;

// A new plane form (no reference taken): origin, unit normal, x direction as given, the
// orientation byte and the sense value of the analytic-surface base.
SpTanalySRF* makePlaneForm(const double origin[3], const double normal[3],
                           const double xDirection[3], uint8_t orientation, int32_t sense);
