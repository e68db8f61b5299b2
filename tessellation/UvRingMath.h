// Plane vector helpers shared by the triangulation kernel's sources.
#pragma once
#include "foundation/VectorMath.h"

#include <cmath>

namespace uvring {

// The slack of the kernel's corner, cone and class tests.
inline constexpr double kSlack = 1e-5;

inline double cross(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }
inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

// atan2 moved into [0, 2 pi).
inline double angleOf(double y, double x)
{
    double a = std::atan2(y, x);
    return a < 0.0 ? a + kTwoPi : a;
}

// Unit vector from a to b; a difference too short to normalise is kept as it is.
inline void unitDirection(double* out, const double* a, const double* b)
{
    double d[2] = {b[0] - a[0], b[1] - a[1]};
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (length > kSmallestNormal) {
        out[0] = d[0] / length;
        out[1] = d[1] / length;
        return;
    }
    out[0] = d[0];
    out[1] = d[1];
}

} // namespace uvring
