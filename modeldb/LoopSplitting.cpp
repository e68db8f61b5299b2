// Cutting a loop's edges where a point meets them: the edges are found through the closest point
// on their curves, each is split once even when both its uses lie in the loop's body.
#include "modeldb/SpTdbLOOP.h"

#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

double localUseTolerance(const SpTdbEDGEuse* use, const SpTtolerances& tol)
{
    const double a = use->pcurveAccuracy;
    if (a < 0.0) return tol.samePointDistance();
    return a > 0.0 ? std::max(5.0 * a, 1e-6) : 0.0;
}

namespace {

double squaredGap(const double* a, const double* b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

bool insideWidenedBox(SpTgeomBSPLcrv& curve, const double* point, double r)
{
    const SpTboxREC* box = curve.getBoundingBox();
    if (!box) return true;
    for (int i = 0; i < 3; ++i)
        if (point[i] < box->minCorner[i] - r || point[i] > box->maxCorner[i] + r) return false;
    return true;
}

// The edge parameter where the point meets the use's edge away from its ends; false otherwise.
bool meetsEdge(const SpTdbEDGEuse* use, const double* point, double distance, SpTtolerances& tol,
               double meshTolerance, double* t)
{
    SpTgeomBSPLcrv* curve = use->edge() ? use->edge()->curve : nullptr;
    if (!curve || !curveClosestPoint) return false;
    const double r = std::max(2.0 * distance, localUseTolerance(use, tol));
    if (!insideWidenedBox(*curve, point, r)) return false;
    double foot[3], found = DBL_MAX;
    if (curveClosestPoint(*curve, point, t, foot, &found, tol, meshTolerance, 0) != 1 || found > r) return false;
    double ends[2][3];
    curve->getStartPoint(ends[0]);
    curve->getEndPoint(ends[1]);
    return squaredGap(foot, ends[0]) > r * r && squaredGap(foot, ends[1]) > r * r;
}

} // namespace

bool SpTdbLOOP::splitAtPoint(const double* point, SpTdbMODEL* model, double distance, SpTtolerances& tol,
                             double meshTolerance)
{
    std::vector<std::pair<SpTdbEDGEuse*, double>> cuts;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (!use || use->isVertexUse()) continue;
        const bool partnerListed = std::any_of(cuts.begin(), cuts.end(), [&](const auto& c) {
            return use->partner && c.first == use->partner;
        });
        double t = 0.0;
        if (!partnerListed && meetsEdge(use, point, distance, tol, meshTolerance, &t)) cuts.emplace_back(use, t);
    }
    for (auto& [use, t] : cuts) {
        use->clearPcurves();
        SpTdbEDGEuse* partner = use->partner;
        const SpTdbFACE* across = partner ? partner->getFace() : nullptr;
        if (partner && across && !across->brokenMark && !across->visited) partner->clearPcurves();
        use->edge()->splitAtParameters(&t, 1, model, tol, nullptr, nullptr);
    }
    return !cuts.empty();
}
