// Face, edge and facet picks for the measure benchmarks, and the manager's feeding of them.
#include "MeasurePicks.h"

#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "display/pick/SpToper.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOLYGON.h"

namespace qvxbench {

// Builds point picks without a view and feeds items to an operation. A face or edge pick gets its
// parameters from the middle of the range (2 to 6 gives 4) and its point by evaluating there, so
// the two agree; a facet pick averages the corners instead. runMeasure then offers the items one
// by one to whatever argument the operation is currently asking for, and executes at the end.
SpTpickENTpt* facePick(SpTdbFACE* face)
{
    auto* pick = new SpTpickENTpt(face, -1, -1, kPickFace, nullptr);
    SpTgeomBSPLsrf& s = *face->surface;
    pick->parameters[0] = 0.5 * (s.rangeStart(0) + s.rangeEnd(0));
    pick->parameters[1] = 0.5 * (s.rangeStart(1) + s.rangeEnd(1));
    double normal[3];
    int degenerate = 0;
    s.evalPointNormal(pick->parameters[0], pick->parameters[1], pick->point, normal, &degenerate, nullptr);
    return pick;
}

SpTpickENTpt* edgePick(SpTdbEDGE* edge)
{
    auto* pick = new SpTpickENTpt(edge, -1, -1, kPickEdge, nullptr);
    SpTgeomBSPLcrv& c = *edge->curve;
    pick->parameters[0] = 0.5 * (c.rangeStart() + c.rangeEnd());
    c.evalDerivs(pick->parameters[0], 0, pick->point, false, false);
    return pick;
}

SpTpickENTpt* facetPick(SpTdbPOLYGON* polygon, int n)
{
    auto* pick = new SpTpickENTpt(polygon, 2, n, kPickPolygonFacet, nullptr);
    const SpTfacetREC facet = polygon->getFacet(n);
    const int corners = facetCornerCount(facet);
    // Each corner is divided before it is added, so the sum is the mean and relies on point
    // starting at zero: corner x values 0, 4, 4, 0 add 0 + 1 + 1 + 0 = 2.
    for (int i = 0; i < corners; ++i)
        for (int k = 0; k < 3; ++k) pick->point[k] += facet.corner[i][k] / corners;
    return pick;
}

void runMeasure(SpToper& operation, const std::vector<SpTargITEM*>& items, bool finish)
{
    for (SpTargITEM* item : items) {
        SpTrefHOLDER<SpTargITEM> held(item);
        // Asked again for each item, because a result just added can move the operation on to its
        // next argument.
        SpTargMETHOD* method = operation.currentMethod();
        // The two kind tests must come first: they are what makes the casts below them valid. A
        // refused point ends the run without executing, even when finish is set.
        if (method && method->kind == kArgPickPoints && item->kind == kItemPickPoint &&
            !static_cast<SpTpickpntMETHOD*>(method)->acceptPoint(static_cast<SpTpickENTpt*>(item), &operation))
            return;
        operation.addResult(item, nullptr, false, false);
    }
    if (finish || operation.isComplete()) operation.execute();
}

} // namespace qvxbench
