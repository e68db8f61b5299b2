// The virtual sharp corner of a round or chamfer.
#include "measure/RoundRecognition.h"

#include "foundation/VectorMath.h"

#include <cmath>

bool findVirtualCorner(const double* Q0, const double* N0, const double* Q1, const double* N1, double tol,
                       double extent, double* C)
{
    double m[3];
    crossProduct(m, N0, N1);
    if (vectorLength(m, 3) < kSineOfFifteenDegrees || normalizeVector(m, m, 3) != kVecOk) return false;
    double D0[3], D1[3];
    crossProduct(D0, N0, m);
    crossProduct(D1, N1, m);
    double t0 = 0.0, t1 = 0.0, apart = 0.0;
    if (closestApproachOfLines(Q0, D0, Q1, D1, false, C, &t0, &t1, &apart) != kVecOk) return false;
    // Across the faces the parameters are lengths only for unit normals; measure them as such.
    const double l0 = std::fabs(t0) * vectorLength(D0, 3), l1 = std::fabs(t1) * vectorLength(D1, 3);
    return l0 <= extent && l1 <= extent && apart <= 5.0 * tol;
}
