// Crossings of a curve with loop edges.
#include "algorithms/LoopEdgeCrossings.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbLOOP.h"

namespace {

void addEdgeCrossings(SpTdbEDGEuse& use, SpTgeomBSPLcrv& curve, SpTbasicARRAY<SpTloopCROSSING>& crossings,
                      SpTtolerances& tol, const SpTviewMATRIX* matrix)
{
    SpTdbEDGE* edge = use.edge();
    if (!edge || !edge->curve || edge->isSeam())
        return;
    SpTrefHOLDER<SpTgeomBSPLcrv> moved;
    SpTgeomBSPLcrv* edgeCurve = edge->curve;
    if (matrix) {
        moved.reset(new SpTgeomBSPLcrv(*edge->curve));
        moved->transform(*matrix, true);
        edgeCurve = moved.get();
    }
    SpTcrvCRVresults hits(20);
    if (intersectCurve(curve, *edgeCurve, hits, tol, -1.0) != 1)
        return;
    for (int32_t i = 0; i < hits.count; ++i)
        crossings.append({hits[i], &use});
}

} // namespace

void collectLoopEdgeCrossings(const SpTbasicARRAY<SpTdbLOOP*>& loops, SpTgeomBSPLcrv& curve,
                              SpTbasicARRAY<SpTloopCROSSING>& crossings, SpTtolerances& tol,
                              const SpTviewMATRIX* matrix)
{
    for (int32_t k = 0; k < loops.count; ++k) {
        SpTdbLOOP* loop = loops.items[k];
        if (!loop)
            continue;
        SpTbasicARRAY<SpTdbLOOP*> one(1);
        one.append(loop);
        SpTboxREC box;
        boxOfLoopEdges(one, box);
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(std::max(tol.computationalAccuracy, boxLargestExtent(&box)));
        for (SpTpLiter<SpTdbEDGEuse> it = SpTdbLOOP::beginEdgeUses(loop); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            if (use && !use->isVertexUse())
                addEdgeCrossings(*use, curve, crossings, tol, matrix);
        }
    }
    // A parameter that is not a number sorts after every number, so the order stays strict.
    std::stable_sort(crossings.items, crossings.items + crossings.count,
                     [](const SpTloopCROSSING& a, const SpTloopCROSSING& b) {
                         const bool aNan = std::isnan(a.hit.t1), bNan = std::isnan(b.hit.t1);
                         return aNan != bNan ? bNan : (!aNan && a.hit.t1 < b.hit.t1);
                     });
}
