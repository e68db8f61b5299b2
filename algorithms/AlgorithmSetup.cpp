// The algorithms behind the geometry's hooks.
#include "algorithms/AlgorithmSetup.h"

#include "algorithms/BsplineJoining.h"
#include "algorithms/ConicFit.h"
#include "algorithms/CurveClosestPoint.h"
#include "algorithms/LoopFromCurves.h"
#include "algorithms/NaturalBoundary.h"
#include "algorithms/SpTcrvCRVintsec.h"
#include "geometry/AlgorithmHooks.h"
#include "modeldb/TopologyHooks.h"

namespace {

// The geometry's callers want the global nearest point; the flag has no use here.
int closestPointHook(SpTgeomBSPLcrv& curve, const double* point, double* t, double* foot, double* distance,
                     SpTtolerances& tol, double meshTolerance, int)
{
    return closestPoint(curve, point, t, foot, distance, tol, meshTolerance);
}

SpTgeomBSPLcrv* fitPcurveHook(const double* points, const double* tangents, const double* params, int count,
                              const double* tolerances, SpTtolerances& tol)
{
    return fitPcurveThroughPointsChecked(points, tangents, params, count, tolerances, tol, nullptr);
}

// Loop p-curves are general curves, not straight segments.
SpTcrvCRVintsec* buildCurveBoxesHook(SpTgeomBSPLcrv* const* curves, int32_t count)
{
    return new SpTcrvCRVintsec(curves, count, 0);
}

void freeCurveBoxesHook(SpTcrvCRVintsec* boxes) { delete boxes; }

} // namespace

void installAlgorithmHooks()
{
    topologyHooks.buildCurveBoxes = buildCurveBoxesHook;
    topologyHooks.freeCurveBoxes = freeCurveBoxesHook;
    curveClosestPoint = closestPointHook;
    curveClosestPointFrom = closestPointFrom;
    fitPcurveThroughPoints = fitPcurveHook;
    joinCurves = joinBsplineCurves;
    brepHooks.makeLoopFromCurves = makeLoopFromCurves;
    brepHooks.makeSurfaceBoundaryLoop = makeSurfaceBoundaryLoop;
}
