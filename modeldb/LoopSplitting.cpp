// Cutting a loop's edges where a point or one or two cutting curves meet them: the edges are found
// through the closest point on their curves or the curves' crossings, each split once even when
// both its uses lie in the loop's body; and closing the parameter-space gaps after listed uses.
#include "modeldb/SpTdbLOOP.h"

#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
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

namespace {

using Cuts = std::vector<std::pair<SpTdbEDGEuse*, double>>;

// Splits each listed use's edge at its parameters (consecutive entries of one use), dropping its
// chain, and its partner's unless the partner's face is broken or being walked.
void splitListedUses(const Cuts& cuts, SpTdbMODEL* model, SpTtolerances& tol)
{
    for (size_t i = 0; i < cuts.size();) {
        SpTdbEDGEuse* use = cuts[i].first;
        std::vector<double> params;
        for (; i < cuts.size() && cuts[i].first == use; ++i) params.push_back(cuts[i].second);
        use->clearPcurves();
        SpTdbEDGEuse* partner = use->partner;
        const SpTdbFACE* across = partner ? partner->getFace() : nullptr;
        if (partner && across && !across->brokenMark && !across->visited) partner->clearPcurves();
        use->edge()->splitAtParameters(params.data(), static_cast<int>(params.size()), model, tol, nullptr, nullptr);
    }
}

} // namespace

bool SpTdbLOOP::splitAtPoint(const double* point, SpTdbMODEL* model, double distance, SpTtolerances& tol,
                             double meshTolerance)
{
    Cuts cuts;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (!use || use->isVertexUse()) continue;
        const bool partnerListed = std::any_of(cuts.begin(), cuts.end(), [&](const auto& c) {
            return use->partner && c.first == use->partner;
        });
        double t = 0.0;
        if (!partnerListed && meetsEdge(use, point, distance, tol, meshTolerance, &t)) cuts.emplace_back(use, t);
    }
    splitListedUses(cuts, model, tol);
    return !cuts.empty();
}

namespace {

// Share of a surface direction's range within which a seam's p-curve counts as an iso-line.
constexpr double kSeamIsoShare = 1e-5;

struct IsoLine {
    int direction = -1; // 1 constant u, 0 constant v, -1 neither
    double value = 0.0;
    bool atEnd = false; // at the first or last knot of its direction
};

// How the first p-curve piece of a seam use lies on the surface: an iso-line in u (testU) or v,
// within kSeamIsoShare of that direction's range.
IsoLine seamIsoLine(const SpTdbEDGEuse* use, bool testU)
{
    IsoLine line;
    const SpTgeomBSPLsrf* surface = use->getSurface();
    const SpTgeomBSPLcrv* piece = use->pcurves.head ? use->pcurves.head->value : nullptr;
    if (!surface || !piece) return line;
    const SpTknotVEC& kv = testU ? surface->uKnots : surface->vKnots;
    const double tolerance = kSeamIsoShare * (kv.rangeEnd() - kv.rangeStart());
    double value = 0.0;
    const int found = piece->isIsoParamLine(tolerance, &value);
    if (found != (testU ? 1 : 0)) return line;
    line.direction = found;
    line.value = value;
    line.atEnd = std::fabs(value - kv.knots[0]) <= tolerance || std::fabs(value - kv.knots[kv.lastIndex()]) <= tolerance;
    return line;
}

// A seam use that the cut would only meet along itself: on the seam the cutter runs along.
bool seamSkipsCutter(const SpTdbEDGEuse* use, int count, bool cutterB)
{
    const SpTdbEDGE* edge = use->edge();
    if (!edge->isSeam() || use->pcurves.isEmpty()) return false;
    if (cutterB) return seamIsoLine(use, true).direction == 1;
    const IsoLine line = seamIsoLine(use, count == 1);
    return line.direction >= 0 && line.atEnd;
}

enum class Meeting { none, stop };

// The use's local tolerance for curve crossings; an unknown (negative) accuracy stays negative,
// which lets the crossing search derive its own from the length scale.
double crossingTolerance(const SpTdbEDGEuse* use)
{
    const double t = 5.0 * use->pcurveAccuracy;
    return t > 0.0 && t < 1e-6 ? 1e-6 : t;
}

// Records where the cutter crosses the use's edge, under a length scale no larger than the loop.
Meeting recordCrossings(SpTdbEDGEuse* use, SpTgeomBSPLcrv& cutter, double scale, bool shallow, Cuts& cuts,
                        SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, scale));
    std::vector<double> params;
    SpTgeomBSPLcrv& curve = *use->edge()->curve;
    if (topologyHooks.cutterCrossings(cutter, curve, crossingTolerance(use), shallow, params, tol) == 2)
        return Meeting::stop;
    for (double t : params) cuts.emplace_back(use, t);
    return Meeting::none;
}

} // namespace

bool SpTdbLOOP::splitAtCurves(int count, SpTgeomBSPLcrv* curveA, SpTgeomBSPLcrv* curveB, SpTdbMODEL* model,
                              bool tangency, SpTtolerances& tol)
{
    if (!curveA || (count == 2 && !curveB) || !topologyHooks.cutterCrossings) return false;
    const double size = largestExtent();
    const double extentA = curveA->largestExtent();
    const double extentB = count == 2 ? curveB->largestExtent() : 0.0;
    Cuts cuts;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        SpTdbEDGE* edge = use ? use->edge() : nullptr;
        if (!edge || !edge->curve) continue;
        // A seam is cut through its other use.
        if (edge->isSeam() && edge->firstUse == use) continue;
        if (!seamSkipsCutter(use, count, false) &&
            recordCrossings(use, *curveA, std::min(size, extentA), tangency, cuts, tol) == Meeting::stop)
            return true;
        if (count == 2 && !seamSkipsCutter(use, count, true) &&
            recordCrossings(use, *curveB, std::min(size, extentB), tangency, cuts, tol) == Meeting::stop)
            return true;
    }
    splitListedUses(cuts, model, tol);
    return false;
}

void closeGapsAfterUses(const SpTbasicARRAY<SpTdbEDGEuse*>& uses, const SpTbasicARRAY<int32_t>& sides)
{
    // The sides the gaps run along are walked in step; the bridge is straight whatever the side.
    for (int32_t i = 0; i < uses.count && i < sides.count; ++i) {
        SpTdbEDGEuse* use = uses[i];
        if (!use) continue;
        use->closeGapAfter();
        if (use->loop) use->loop->freeCurveBoxCache();
    }
}
