// The tolerance record: construction, copying, stack pops and the checked accuracy setter.
#include "foundation/SpTtolerances.h"

#include <cmath>

SpTtolerances toleranceSettings;

SpTtolerances::SpTtolerances() { accuracyStack.append(8e-5); }

SpTtolerances::SpTtolerances(const SpTtolerances& other)
    : angleTolerance(other.angleTolerance),
      samePointTolerance(other.samePointTolerance),
      sameKnotTolerance(other.sameKnotTolerance),
      computationalAccuracy(other.computationalAccuracy),
      sameWeightTolerance(other.sameWeightTolerance),
      zTolerance(other.zTolerance),
      planarityTolerance(other.planarityTolerance),
      edgeMatchAccuracy(other.edgeMatchAccuracy),
      scaleStack(other.scaleStack),
      parameterScaleStack(other.parameterScaleStack),
      accuracyStack(other.accuracyStack),
      surfaceStack(other.surfaceStack)
{
}

void SpTtolerances::replaceAccuracy(double relative)
{
    popAccuracy();
    pushAccuracy(relative);
}

bool SpTtolerances::isAcceptedAccuracy(double relative)
{
    return std::isfinite(relative) && relative > 1e-7 && relative <= 0.01;
}

void popTolerance(SpTtolerances* tolerances)
{
    if (tolerances) tolerances->popScale();
}

void popSecondToleranceScale(SpTtolerances* tolerances)
{
    if (tolerances) tolerances->popParameterScale();
}

void SpTtolBRACKET::popAll()
{
    for (; scales > 0; --scales) tol->popScale();
    for (; parameterScales > 0; --parameterScales) tol->popParameterScale();
    for (; accuracies > 0; --accuracies) tol->popAccuracy();
    for (; surfaces > 0; --surfaces) tol->popSurface();
}
