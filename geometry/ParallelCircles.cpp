// The widest parallel circle of a surface of revolution.
#include "geometry/ParallelCircles.h"

#include <cmath>

#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"

SpTgeomBSPLcrv* widestParallelCircle(SpTgeomBSPLsrf& surface, int row, const double* axisPoint, const double* axis)
{
    if (row < 0 || row > surface.n(1)) return nullptr;
    int best = -1;
    double farthest = -1.0;
    for (int i = surface.n(0); i >= 0; --i) {
        double p[3];
        surface.getControlPoint(i, row, p);
        const double d2 = distanceSquaredToLine(axisPoint, axis, p);
        if (d2 > farthest) {
            farthest = d2;
            best = i;
        }
    }
    // A row on the axis has no circle to measure angles on.
    if (best < 0 || std::sqrt(farthest) < 1e-6) return nullptr;
    const SpTknotVEC& kv = surface.uKnots;
    double greville = 0.0;
    for (int k = 1; k <= kv.degree; ++k) greville += kv.knots[best + k];
    greville = kv.degree > 0 ? greville / kv.degree : kv.knots[best];
    return surface.isoCurve(greville, 1);
}
