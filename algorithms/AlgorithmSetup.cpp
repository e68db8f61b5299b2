// The algorithms behind the geometry's hooks.
#include "algorithms/AlgorithmSetup.h"

#include <cfloat>

#include "algorithms/BodyPreparation.h"
#include "algorithms/BsplineJoining.h"
#include "algorithms/ConicFit.h"
#include "algorithms/CurveClosestPoint.h"
#include "algorithms/CurveIntersection.h"
#include "algorithms/LoopFromCurves.h"
#include "algorithms/NaturalBoundary.h"
#include "algorithms/PcurveProjection.h"
#include "algorithms/PointInterpolation.h"
#include "algorithms/SpTcrvCRVintsec.h"
#include "algorithms/SpTprjPCRVchain.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTattri.h"
#include "modeldb/TopologyHooks.h"

namespace {

// The geometry's callers want the global nearest point; the flag has no use here.
int closestPointHook(SpTgeomBSPLcrv& curve, const double* point, double* t, double* foot, double* distance,
                     SpTtolerances& tol, double meshTolerance, int)
{
    // The result code is passed back as it comes; the parameter, the foot and the distance reach
    // the caller only through the pointers.
    return closestPoint(curve, point, t, foot, distance, tol, meshTolerance);
}

int surfaceClosestPointHook(SpTgeomBSPLsrf& surface, const double* point, double* uv, double* foot,
                            double* distance, SpTtolerances& tol, double meshTolerance)
{
    // No start position goes in as an argument, and the four optional pointers stay null, so a
    // caller gets the position, the foot and the distance but none of the extra results.
    return closestPoint(surface, point, uv, foot, distance, tol, meshTolerance, nullptr, nullptr, nullptr, nullptr,
                        false);
}

int surfaceClosestPointFromHook(SpTgeomBSPLsrf& surface, const double* point, double* uv, double* foot,
                                double* distance, SpTtolerances& tol, double meshTolerance)
{
    const int code = refineClosestPointOnSurface(surface, point, uv, foot, distance, tol, meshTolerance, nullptr, false,
                                                 nullptr, nullptr, nullptr);
    // The refining search answers with a set of bits, while this hook promises one of two values:
    // 8 for failure, 1 for success. The test against DBL_MAX also turns a search that set no
    // failure bit but left no distance into a failure.
    return (code & kSearchFailureBits) || *distance == DBL_MAX ? 8 : 1;
}

SpTgeomBSPLcrv* fitPcurveHook(const double* points, const double* tangents, const double* params, int count,
                              const double* tolerances, SpTtolerances& tol)
{
    return fitPcurveThroughPointsChecked(points, tangents, params, count, tolerances, tol, nullptr);
}

// Loop p-curves are general curves, not straight segments.
SpTcrvCRVintsec* buildCurveBoxesHook(SpTgeomBSPLcrv* const* curves, int32_t count)
{
    // The object comes from new and is handed out as a plain pointer, so each one has to go back
    // through freeCurveBoxesHook, which deletes it.
    return new SpTcrvCRVintsec(curves, count, 0);
}

// A null pointer may be passed: deleting it does nothing.
void freeCurveBoxesHook(SpTcrvCRVintsec* boxes) { delete boxes; }

// Attributes hung on curves and surfaces ("fterr" on fitted p-curves) go with their ring.
void freeGeometryAttributesHook(SpTattri* head)
{
    // The list is a local object so that its destructor frees the ring at the closing brace. The
    // caller must not use head, or an attribute reached from it, afterwards.
    SpTattriLIST ring;
    ring.head = head;
}

int chainClosestPointHook(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* const* pieces, int32_t count, const double* point,
                          const double* direction, double* t, int* piece, double* distance, SpTtolerances& tol)
{
    // The chain is set up anew for each call and keeps nothing between calls. The parameter alone
    // doesn't fix a place on the chain: it belongs to the piece whose index comes back beside it.
    // Mind that project takes the direction last, unlike the hook.
    SpTprjPCRVchain chain(surface, pieces, count, tol);
    return chain.project(point, t, piece, distance, direction);
}

// Edge points are found near where the use's p-curve puts them, on that side of a seam.
int refineSurfacePointHook(SpTgeomBSPLsrf& surface, const double* point, double* uv, double* foot, double* distance,
                           SpTtolerances& tol, double size, const double* hint)
{
    // The search's bits are returned unchanged here, unlike in surfaceClosestPointFromHook, so
    // callers of this hook must test the failure bits themselves.
    return refineClosestPointOnSurface(surface, point, uv, foot, distance, tol, size, hint, false, nullptr, nullptr,
                                       nullptr);
}

int cutterCrossingsHook(SpTgeomBSPLcrv& cutter, SpTgeomBSPLcrv& edgeCurve, double distanceTolerance, bool shallow,
                        std::vector<double>& params, SpTtolerances& tol)
{
    SpTcrvCRVresults results(4);
    intersectCurve(cutter, edgeCurve, results, tol, distanceTolerance);
    // A nonzero answer from the filter ends the call with 2 before a parameter is added, so params
    // is then just as the caller gave it.
    if (filterCrossings(cutter, edgeCurve, results, shallow, -1.0, tol)) return 2;
    // Values are appended after what params already holds. With no crossing left the call still
    // returns 1, so a caller tells "none" by the unchanged size and not by the code.
    for (int32_t i = 0; i < results.count; ++i) params.push_back(results[i].t2);
    return 1;
}

// Edge uses want the marched p-curves; interpolation through the marched points is not used.
int pcurveOnSurfaceHook(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double tolerance, double size,
                        SpTrefARRAY<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double* error)
{
    return computePcurveOnSurface(curve, surface, tolerance, size, out, tol, error, false);
}

} // namespace

void installAlgorithmHooks()
{
    // Only global pointers are assigned and nothing is allocated, which is why a second call
    // changes nothing. The building and freeing hooks belong together: replacing one alone would
    // break the match of new and delete.
    topologyHooks.buildCurveBoxes = buildCurveBoxesHook;
    topologyHooks.freeCurveBoxes = freeCurveBoxesHook;
    topologyHooks.pcurveChainClosestPoint = chainClosestPointHook;
    topologyHooks.refineSurfacePoint = refineSurfacePointHook;
    topologyHooks.cutterCrossings = cutterCrossingsHook;
    topologyHooks.computePcurveOnSurface = pcurveOnSurfaceHook;
    // This function already has the signature of its pointer, so it needs no adapter from the
    // namespace above. A parameter added to it, or to another function assigned directly below,
    // would call for one.
    topologyHooks.computePcurveFromStart = computePcurveFromStart;
    curveClosestPoint = closestPointHook;
    surfaceClosestPoint = surfaceClosestPointHook;
    surfaceClosestPointFrom = surfaceClosestPointFromHook;
    freeGeometryAttributes = freeGeometryAttributesHook;
    curveClosestPointFrom = closestPointFrom;
    fitPcurveThroughPoints = fitPcurveHook;
    joinCurves = joinBsplineCurves;
    interpolateCurveThroughPoints = interpolatePointSequence;
    brepHooks.makeLoopFromCurves = makeLoopFromCurves;
    brepHooks.makeSurfaceBoundaryLoop = makeSurfaceBoundaryLoop;
    brepHooks.preparePcurvesAndLoops = preparePcurvesAndLoops;
}
