// Loops of one closed curve and the reuse of free edges.
#include "modeldb/LoopBuilders.h"

#include "foundation/SpTbasicARRAY.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

SpTdbLOOP* makeLoopFromClosedCurve(const char16_t* loopName, const char16_t* edgeName, SpTgeomBSPLcrv* curve,
                                   SpTdbNAMEregistry* registry, SpTgeomBSPLcrv* pcurve)
{
    if (!curve) return nullptr;
    double a[3], b[3], mid[3];
    curve->getStartPoint(a);
    curve->getEndPoint(b);
    for (int c = 0; c < 3; ++c) mid[c] = 0.5 * (a[c] + b[c]);
    curve->setStartPoint(mid);
    curve->setEndPoint(mid);
    SpTrefHOLDER<SpTdbLOOP> loop(new SpTdbLOOP(registry, loopName));
    auto* vertex = new SpTdbVERTEX(mid, registry, nullptr);
    auto* edge = new SpTdbEDGE(vertex, vertex, curve, registry, edgeName);
    auto* use = new SpTdbEDGEuse(edge, loop.get(), nullptr, true, registry, nullptr, false);
    if (pcurve) use->addPcurve(pcurve);
    SpTdbLOOP* result = loop.detach();
    --result->count;
    return result;
}

bool reuseFreeEdge(SpTdbVERTEX* far, SpTdbVERTEX* start, SpTgeomBSPLcrv* curve, SpTdbLOOP* loop,
                   SpTgeomBSPLcrv* pcurve, SpTdbNAMEregistry* registry, double tolerance, SpTtolerances& tol,
                   double sampling)
{
    if (!far || !start || !curve) return false;
    SpTbasicARRAY<SpTdbEDGE*> edges;
    start->findEdgesTo(far, edges);
    for (int32_t k = edges.count - 1; k >= 0; --k) {
        SpTdbEDGE* edge = edges[k];
        if (!edge->isFree() || !edge->curve) continue;
        int relation = -1;
        if (!edge->curve->matchesCurve(*curve, &relation, tolerance, tol, sampling)) continue;
        SpTdbEDGEuse* first = edge->firstUse;
        const int sense = first ? 1 - first->sense : relation;
        auto* use = new SpTdbEDGEuse(edge, loop, first, sense == 0, registry, nullptr, false);
        if (pcurve) {
            // The p-curve follows the given curve; the use may run the other way.
            if (sense != relation) pcurve->reverse();
            pcurve->reparametrize(edge->curve->rangeStart(), edge->curve->rangeEnd(), tol);
            use->addPcurve(pcurve);
        }
        return true;
    }
    return false;
}
