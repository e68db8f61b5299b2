// Arcs over the angular range of face boundaries.
#include "algorithms/ArcsOverLoops.h"

#include "algorithms/AnalyticPatches.h"
#include "algorithms/SpTangleINVSobj.h"
#include "foundation/VectorMath.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds circular and elliptic profile arcs that cover the angles where the boundary loops lie and
// leave their largest angular gap open. The circle routine measures the gap, turns the caller's
// frame in place to its middle, then builds the arc from the turned axes. The elliptic one runs it
// at radius a and squeezes the resulting control points along the original y, so its caller's
// frame comes back turned too.
constexpr double kDegree = kTwoPi / 360.0;

} // namespace

SpTgeomBSPLcrv* arcOverLoopsRange(double* frame, double radius, const SpTbasicARRAY<SpTdbLOOP*>& loops,
                                  const SpTviewMATRIX* placement, const double* direction, double yScale)
{
    SpTextrudeANGLEinv inv(frame, &loops, radius, placement, yScale, direction);
    inv.scanLoops();
    const SpTrange gap = inv.allRanges.count() > 0 ? inv.allRanges.largestGap() : kNoRange;
    const double length = gap.isEmpty() ? 0.0 : gap.hi - gap.lo;
    // Must come before the axes are read below: angle 0 then lies mid-gap, so a full circle also
    // starts clear of the boundary.
    if (length > 5 * kDegree) rotateFrameSeam(frame, 0.5 * (gap.lo + gap.hi));
    const double* O = frame;
    const double* x = frame + 3;
    const double* y = frame + 6;
    const double* z = frame + 9;
    if (length <= 30 * kDegree) {
        const double start[3] = {O[0] + radius * x[0], O[1] + radius * x[1], O[2] + radius * x[2]};
        return makeCircularArc(O, start, z, kTwoPi);
    }
    // A gap of 90 degrees gives a start at 36 and a sweep of 288, ending at 324, which is -36.
    const double a = 0.5 * length - 9 * kDegree;
    double start[3];
    for (int k = 0; k < 3; ++k) start[k] = O[k] + radius * (std::cos(a) * x[k] + std::sin(a) * y[k]);
    return makeCircularArc(O, start, z, kTwoPi - length + 18 * kDegree);
}

SpTgeomBSPLcrv* ellipticArcOverLoopsRange(double* frame, double a, double b, const SpTbasicARRAY<SpTdbLOOP*>& loops,
                                          const SpTviewMATRIX* placement, const double* direction)
{
    // Needs a nonzero a.
    const double c = b / a;
    // The ellipse's axes are those of the frame as given: the arc turns the frame's x towards
    // the boundary's gap, and squeezing along the turned y would tilt the ellipse.
    double axes[12];
    std::copy(frame, frame + 12, axes);
    SpTgeomBSPLcrv* arc = arcOverLoopsRange(frame, a, loops, placement, direction, c);
    if (!arc) return nullptr;
    const double* O = axes;
    const double* x = axes + 3;
    const double* y = axes + 6;
    const double* z = axes + 9;
    if (arc->is2D) arc->promoteTo3D();
    for (int i = 0; i <= arc->n(); ++i) {
        double* P = arc->controlPoint(i);
        const double w = arc->nonRational ? 1.0 : P[3];
        double V[3];
        // Control points are weighted, so the centre is scaled by w before subtracting. With a =
        // 4, b = 2, w = 0.5 and O at zero, the weighted y of 2 becomes 1, which is 2 after
        // division.
        for (int k = 0; k < 3; ++k) V[k] = P[k] - w * O[k];
        const double vx = dotProduct(V, x, 3), vy = c * dotProduct(V, y, 3), vz = dotProduct(V, z, 3);
        for (int k = 0; k < 3; ++k) P[k] = w * O[k] + vx * x[k] + vy * y[k] + vz * z[k];
    }
    arc->clearCaches(true);
    arc->form = kFormEllipticArc;
    return arc;
}
