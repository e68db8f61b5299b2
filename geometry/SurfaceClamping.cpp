// Clamping of surface ends with removal of redundant knots, direction by direction.
#include "foundation/SpTtolerances.h"
#include "geometry/CurveClamping.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"

#include <algorithm>

namespace {

void adoptSurfaceData(SpTgeomBSPLsrf& surface, SpTgeomBSPLsrf& from)
{
    surface.clearCaches();
    surface.clearBreakpoints();
    from.clearBreakpoints();
    for (int d = 0; d < 2; ++d) {
        std::swap(surface.knotVec(d).n, from.knotVec(d).n);
        std::swap(surface.knotVec(d).knots, from.knotVec(d).knots);
        surface.knotVec(d).spanHint = 0;
    }
    std::swap(surface.net, from.net);
}

// Knots and net back in one block of the final size, the net packed again (each line of the
// removal direction still lies at its old place, the old strides apart).
void repackSurface(SpTgeomBSPLsrf& s, int d, int along, int between)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> fresh(new SpTgeomBSPLsrf(s.n(0), s.n(1), s.degree(0), s.degree(1), s.nonRational,
                                                          nullptr, 0, 0, 0));
    for (int k = 0; k < 2; ++k) std::copy_n(s.knotVec(k).knots, s.knotVec(k).knotCount(), fresh->knotVec(k).knots);
    for (int j = 0; j <= s.n(1); ++j)
        for (int i = 0; i <= s.n(0); ++i) {
            const int along_i = d == 0 ? i : j, line = d == 0 ? j : i;
            std::copy_n(s.net + static_cast<size_t>(line) * between + static_cast<size_t>(along_i) * along, s.dim,
                        fresh->netPoint(i, j));
        }
    adoptSurfaceData(s, *fresh);
}

// Clamps one direction of the surface and removes its redundant knots: the count, or -1 when the
// direction's knots are all one run.
int clampSurfaceDirection(SpTgeomBSPLsrf& s, int d, SpTtolerances& tol, double removal, bool* changed)
{
    int startRun, endRun;
    if (!knotEndRuns(s.knotVec(d), &startRun, &endRun)) return -1;
    const int p = s.degree(d);
    if (startRun != p + 1 || endRun != p + 1) {
        SpTrefHOLDER<SpTgeomBSPLsrf> piece(subSurface(s, s.rangeStart(d), s.rangeEnd(d), d, tol));
        if (piece) {
            adoptSurfaceData(s, *piece);
            *changed = true;
        }
    }
    const int rowLength = s.n(0) + 1;
    const int lines = s.n(1 - d) + 1;
    const int along = d == 0 ? s.dim : s.dim * rowLength;
    const int between = d == 0 ? s.dim * rowLength : s.dim;
    const int removed =
        removeRedundantKnots(s.knotVec(d), s.net, !s.nonRational, s.dim, lines, along, between, removal);
    if (removed > 0) {
        repackSurface(s, d, along, between);
        *changed = true;
    }
    return removed;
}

} // namespace

int SpTgeomBSPLsrf::clampEnds(int directions, SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, maxAbsCoordinate()));
    const double removal = knotRemovalTolerance(tol);
    bool changed = false;
    int total = 0;
    if (directions == 1 || directions == 2) total = clampSurfaceDirection(*this, 1, tol, removal, &changed);
    if (directions == 0 || (directions == 2 && total >= 0)) {
        const int u = clampSurfaceDirection(*this, 0, tol, removal, &changed);
        total = u < 0 ? u : total + u;
    }
    if (changed) clearCaches();
    return total;
}
