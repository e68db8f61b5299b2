// Swept-surface recognition: the control row farthest from an axis.
#include "geometry/SweptSurfaces.h"

#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <cmath>

int farthestRowFromAxis(const SpTgeomBSPLsrf& surface, int d, const double* axisPoint, const double* axis,
                        double* distance)
{
    *distance = 0.0;
    if (d != 0 && d != 1) return -1;
    double largest = 0.0;
    int row = -1;
    // From the last row down, replacing only on a strictly larger distance: ties keep the highest.
    for (int n = surface.n(1 - d); n >= 0; --n) {
        double P[3], foot[3], t = 0.0, away = 0.0;
        surface.getControlPoint(d == 0 ? 0 : n, d == 0 ? n : 0, P);
        projectPointOnLine(axisPoint, axis, P, &away, &t, foot);
        const double squared = distanceSquared(P, foot, 3);
        if (squared > largest) {
            largest = squared;
            row = n;
        }
    }
    *distance = std::sqrt(largest);
    return row;
}
