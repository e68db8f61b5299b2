// Closest point to one entity or to the model through the extreme search's distance mode.
#include "algorithms/ModelClosestPoint.h"

#include "algorithms/CandidateRefinement.h"
#include "algorithms/ExactExtents.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

void startDistanceSearch(SpTextremeSEARCH& search, const double* point)
{
    initExtremeSearch(search, nullptr);
    search.reference = point;
    search.distanceMode = 1;
}

bool readWinner(SpTextremeSEARCH& search, SpTclosestRESULT& result, SpTdrawPATH* occurrence)
{
    const SpTextremeCAND& w = search.best[0];
    // A found distance may lie anywhere up to DBL_MAX (a point at 1e308 is 1.4e308 from the part).
    if (!w.entity || !(w.value <= DBL_MAX)) return false;
    double p[3];
    if (!evalExtremeCandidatePoint(w, search, p)) return false;
    std::copy(p, p + 3, result.point);
    // From the point itself, scaled: a distance through squares overflows beyond 1e154.
    const double* q = search.reference;
    result.distance = q ? std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) : w.value;
    result.entity = w.entity;
    result.kind = w.kind;
    result.params[0] = w.p1;
    result.params[1] = w.kind == kCandCurve || w.kind == kCandEdge ? 0.0 : w.p2;
    result.edgeUse = nullptr;
    if (w.kind == kCandEdge) {
        SpTdbEDGEuse *first = nullptr, *partner = nullptr;
        static_cast<SpTdbEDGE*>(w.entity)->getUses(first, partner);
        result.edgeUse = first;
    }
    if (occurrence)
        if (const SpTdrawPATH* path = search.pathOfSlot(w.path)) copyDrawPath(path, *occurrence);
    return true;
}

} // namespace

bool skipUnlessSurfaceLike(const SpTdbENTITY* entity)
{
    const int32_t t = entity ? entity->type : kTypeNone;
    return !(t == kTypeSurface || t == kTypeBody || t == kTypeAssembly || t == kTypePolygon);
}

bool closestPointToEntity(SpTdbENTITY* entity, const double* point, SpTdrawPATH* path, SpTclosestRESULT& result,
                          SpTdrawPATH* occurrence, SpTtolerances& tol)
{
    if (!entity || !collectsExtremeCandidates(entity->type)) return false;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, docData.modelSize));
    SpTextremeSEARCH search;
    startDistanceSearch(search, point);
    collectEntityExtremes(entity, search, path, tol);
    evaluateClosestCandidates(search, tol);
    return readWinner(search, result, occurrence);
}

bool closestPointInModel(SpTdbMODEL& model, const double* point, SpTextremeFILTER skip, SpTclosestRESULT& result,
                         SpTdrawPATH* occurrence, SpTtolerances& tol)
{
    if (!extremeCollectors.vertexExtremes || !extremeCollectors.candidates) return false;
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, docData.modelSize));
    SpTextremeSEARCH search;
    startDistanceSearch(search, point);
    collectModelExtremes(model, search, skip, tol);
    evaluateClosestCandidates(search, tol);
    return readWinner(search, result, occurrence);
}
