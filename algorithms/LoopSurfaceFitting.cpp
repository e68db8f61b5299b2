// Loops fitted into their surface's parameter rectangle.
#include "algorithms/LoopSurfaceFitting.h"

#include "algorithms/SpTcrvCRVintsec.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "geometry/CurveExtension.h"
#include "geometry/PcurveClipping.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"

#include <algorithm>
#include <cmath>

namespace {

bool isMaximumSide(int side) { return side == 1 || side == 2; }
// The parameter fixed along the side: v for sides 0 and 2, u for 1 and 3.
int acrossDirection(int side) { return side % 2 == 0 ? 1 : 0; }

// The length of the first (or last) non-empty knot span of the direction.
double endSpan(const SpTgeomBSPLsrf& s, int d, bool atEnd)
{
    const SpTknotVEC& kv = s.knotVec(d);
    const double a = kv.rangeStart(), b = kv.rangeEnd();
    if (atEnd) {
        for (int i = kv.n; i >= kv.degree; --i)
            if (kv.knots[i] < b) return b - kv.knots[i];
    } else {
        for (int i = kv.degree + 1; i <= kv.n + 1; ++i)
            if (kv.knots[i] > a) return kv.knots[i] - a;
    }
    return b - a;
}

// What the sides to extend add up to, in the argument form of the surface extension.
struct Extension {
    int ends[2] = {-1, -1}; // 0 start, 1 end, 2 both
    double starts[2] = {0.0, 0.0}, finishes[2] = {0.0, 0.0};

    void add(int d, bool atEnd, double amount)
    {
        const int end = atEnd ? 1 : 0;
        ends[d] = ends[d] == -1 || ends[d] == end ? end : 2;
        (atEnd ? finishes : starts)[d] = amount;
    }
    int directions() const
    {
        if (ends[0] != -1 && ends[1] != -1) return 2;
        return ends[0] != -1 ? 0 : (ends[1] != -1 ? 1 : -1);
    }
};

void replacePcurve(SpTlistNODE<SpTgeomBSPLcrv*>* node, SpTgeomBSPLcrv* curve)
{
    SpTrCOUNT::addRef(curve);
    SpTrCOUNT::release(node->value);
    node->value = curve;
}

} // namespace

int extendSurfaceForLoop(SpTdbLOOP& loop, SpTgeomBSPLsrf& s, int* clampSides, int* sideClear, SpTtolerances& tol,
                         SpTgeomBSPLsrf** grown)
{
    *grown = nullptr;
    std::fill_n(sideClear, 4, 0);
    const SpTcrvCRVintsec* boxes = loop.getPcurveBoxes();
    if (!boxes || boxes->box.isEmpty()) return 0;
    const SpTboxREC& box = boxes->box;
    SpTtolBRACKET bracket(tol);
    bracket.pushParameterScale(s.maxParamSpan());
    bracket.pushScale(std::max(tol.computationalAccuracy, s.largestExtent()));
    const SpTsrfBDRYstat* status = boundaryStatus(s, tol);
    int listed = 0;
    Extension grow;
    for (int side = 0; side < 4; ++side) {
        const int d = acrossDirection(side);
        const bool atEnd = isMaximumSide(side);
        const double value = s.sideParameter(side);
        const double h = atEnd ? box.maxCorner[d] - value : value - box.minCorner[d];
        const double range = s.rangeEnd(d) - s.rangeStart(d);
        if (h <= tol.computationalAccuracy) {
            const double extent = box.maxCorner[d] - box.minCorner[d];
            sideClear[side] = std::fabs(h) > std::max(0.005 * range, 0.05 * extent) ? 1 : 0;
            continue;
        }
        const double span = endSpan(s, d, atEnd);
        const bool collapsed = status->isCollapsed(side);
        const bool closed = status->sideStatus[d == 1 ? 0 : 3] == kSideClosed;
        if (collapsed || closed || h > 0.1 * span) {
            clampSides[listed++] = side;
            continue;
        }
        // A short end span gives a tenth of itself; otherwise the overrun, at least 0.5 % of the range.
        grow.add(d, atEnd, 0.1 * span < 0.01 * range ? 0.1 * span : std::max(h, 0.005 * range));
    }
    const int directions = grow.directions();
    if (directions < 0) return listed;
    int orders[2] = {s.degree(0), s.degree(1)};
    SpTgeomBSPLsrf* e = extended(s, directions, orders, grow.starts, grow.finishes, grow.ends);
    if (e) e->clampEnds(directions, tol);
    *grown = e;
    return listed;
}

void clampLoopPcurvesToSides(SpTdbLOOP& loop, SpTgeomBSPLsrf& s, const int* sides, int count, SpTtolerances& tol)
{
    const double ranges[2] = {s.rangeEnd(0) - s.rangeStart(0), s.rangeEnd(1) - s.rangeStart(1)};
    const double tolerances[2] = {tol.currentAccuracy() * ranges[0], tol.currentAccuracy() * ranges[1]};
    for (int k = 0; k < count; ++k) {
        const int side = sides[k];
        const double value = s.sideParameter(side);
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(&loop); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            for (SpTbLiter<SpTgeomBSPLcrv*> pc(use->pcurves); pc.advance();) {
                SpTbasicARRAY<uint8_t> flags(120);
                SpTbasicARRAY<double> knots(20);
                SpTgeomBSPLcrv* clipped = clipPcurveToBound(*pc.current->value, value, isMaximumSide(side),
                                                            acrossDirection(side), tolerances, ranges, flags, knots);
                if (clipped) replacePcurve(pc.current, clipped);
            }
        }
    }
    loop.freeCurveBoxCache();
}

int extendFaceSurfaceForLoop(SpTdbLOOP& loop, int* clampSides, int* sideClear, SpTtolerances& tol)
{
    std::fill_n(sideClear, 4, 0);
    SpTdbFACE* face = loop.face;
    if (!face || !face->surface) return 0;
    SpTgeomBSPLsrf* grown = nullptr;
    const int n = extendSurfaceForLoop(loop, *face->surface, clampSides, sideClear, tol, &grown);
    if (grown) {
        face->setSurface(grown);
        loop.allSeams = 0;
    }
    return n;
}

int fitLoopToFaceSurface(SpTdbLOOP& loop, int* sideClear, SpTtolerances& tol)
{
    int sides[4];
    const int n = extendFaceSurfaceForLoop(loop, sides, sideClear, tol);
    if (n > 0) clampLoopPcurvesToSides(loop, *loop.face->surface, sides, n, tol);
    return 1;
}
