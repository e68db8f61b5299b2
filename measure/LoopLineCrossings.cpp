// Segment and loop p-curve meetings, sorted along the segment with loop vertices met once.
#include "measure/LoopLineCrossings.h"

#include "algorithms/RayCrossings.h"

#include <algorithm>

namespace {

bool alongBefore(const curveIntersectionRecord& a, const curveIntersectionRecord& b)
{
    if (a.lineParam != b.lineParam) return a.lineParam < b.lineParam;
    if (a.curveIndex != b.curveIndex) return a.curveIndex < b.curveIndex;
    return a.curveParam < b.curveParam;
}

// Both are point meetings at one place: the same crossing reported by the two pieces at a vertex.
bool samePoint(const curveIntersectionRecord& a, const curveIntersectionRecord& b, double near2)
{
    if (isOverlapRecord(a) || isOverlapRecord(b)) return false;
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= near2;
}

} // namespace

int intersectLineWithLoopPcurves(const double* start, const double* end, SpTcrvCRVintsec& loop, SpTintsecLIST& results,
                                 SpTtolerances& tol)
{
    return rayLoopIntersections(start, end, loop, results, tol);
}

void sortLineLoopIntersections(SpTintsecLIST& results, const SpTtolerances& tol)
{
    if (results.count < 2) return;
    std::stable_sort(results.items, results.items + results.count, alongBefore);
    const double near = parameterPlaneTolerance(tol);
    const double near2 = 4.0 * near * near;
    int32_t kept = 1;
    for (int32_t i = 1; i < results.count; ++i) {
        if (samePoint(results.items[kept - 1], results.items[i], near2)) continue;
        results.items[kept++] = results.items[i];
    }
    results.count = kept;
}
