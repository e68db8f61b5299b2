// The tolerance record's queries that evaluate curves and surfaces: same point on a surface
// or a curve, and a curve's parameter accuracy. They live with the geometry they evaluate.
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cmath>

namespace {

// Parameters this close to each other, relative to the range, are worth evaluating at all.
constexpr double kNearParameterShare = 0.05;

double square(double x) { return x * x; }

} // namespace

bool SpTtolerances::sameSurfacePoint(const double* a, const double* b) const
{
    if (surfaceStack.count < 1 || !currentSurface() || scaleStack.count < 1 || parameterScaleStack.count < 1 ||
        accuracyStack.count < 1)
        return false;
    if (distanceSquared(a, b, 2) > square(kNearParameterShare * currentParameterScale())) return false;
    double pa[3], pb[3];
    currentSurface()->evalDerivsAt(a, 0, pa, nullptr, false);
    currentSurface()->evalDerivsAt(b, 0, pb, nullptr, false);
    // The scale of the caller of the loop builder, which pushed the surface's own scale on top;
    // with only one entry that one serves.
    const double callerScale = scaleStack.items[std::max(scaleStack.count - 2, 0)];
    return distanceSquared(pa, pb, 3) <= square(currentAccuracy() * callerScale);
}

bool SpTtolerances::sameCurvePoint(SpTgeomBSPLcrv& curve, double a, double b) const
{
    if (scaleStack.count < 1 || accuracyStack.count < 1) return false;
    if (std::fabs(a - b) > kNearParameterShare * (curve.rangeEnd() - curve.rangeStart())) return false;
    double pa[3], pb[3];
    curve.evalDerivs(a, 0, pa, false, false);
    curve.evalDerivs(b, 0, pb, false, false);
    return square(linearAccuracy()) > distanceSquared(pa, pb, 3);
}

double SpTtolerances::curveParameterAccuracy(SpTgeomBSPLcrv& curve) const
{
    // A point-like curve has no extent: divide by the smallest scale a push allows, as a scale
    // push would, rather than by zero.
    const double extent = std::max(curve.largestExtent(), computationalAccuracy);
    return (curve.rangeEnd() - curve.rangeStart()) * currentParameterScale() * currentAccuracy() / extent;
}
