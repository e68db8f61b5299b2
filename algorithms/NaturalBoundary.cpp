// Natural boundary loops: the sides and corners of a surface, the corner-merge tolerance across
// collapsed sides, and the loop built side by side.
#include "algorithms/NaturalBoundary.h"

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <cmath>
#include <utility>

void boundarySides(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* sides[4], double corners[4][3], SpTtolerances& tol)
{
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    for (int i = 0; i < 4; ++i) {
        double fixed = 0.0;
        const bool collapsed = status && status->sideStatus[i] == kSideCollapsed;
        sides[i] = collapsed ? nullptr : surface.boundarySideCurveInLoopOrder(i, &fixed, tol);
        SpTrCOUNT::addRef(sides[i]);
        double uv[2];
        surface.cornerParams(i, uv);
        surface.evalDerivs(uv[0], uv[1], 0, corners[i], nullptr, false);
    }
}

namespace {

void releaseSides(SpTgeomBSPLcrv* sides[4])
{
    for (int i = 0; i < 4; ++i) SpTrCOUNT::release(std::exchange(sides[i], nullptr));
}

double squaredDistance(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Length of the control polygon of row k along the direction (the first three stored coordinates).
double rowLength(const SpTgeomBSPLsrf& s, int along, int k)
{
    double length = 0.0;
    for (int i = 1; i <= s.n(along); ++i) {
        const double* a = along == 0 ? s.netPoint(i - 1, k) : s.netPoint(k, i - 1);
        const double* b = along == 0 ? s.netPoint(i, k) : s.netPoint(k, i);
        length += std::sqrt(squaredDistance(a, b));
    }
    return length;
}

} // namespace

bool boundaryMergeTolerance(const SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* const sides[4], double* tolerance)
{
    // Sides 0 and 2 collapsed: rows at v start and end measured along u; else columns along v.
    const int along = !sides[0] && !sides[2] ? 0 : 1;
    const int across = 1 - along;
    const int last = surface.n(across);
    const double l1 = rowLength(surface, along, 0), l2 = rowLength(surface, along, last);
    const double lmax = std::max(l1, l2), lmin = std::min(l1, l2);
    if (last == 2) {
        if (lmax < 1e-10) return false;
        *tolerance = lmin / lmax >= 0.1 ? 0.1 * lmin : (l1 + l2) / 2.0;
        return true;
    }
    const double lm = rowLength(surface, along, last / 2);
    if (lm >= 1e-10 && lmax / lm >= 10.0) {
        *tolerance = 1e-6;
        return true;
    }
    return false;
}

namespace {

// The corner-merge tolerance, widened where every side is shorter than it or two opposite sides
// collapse.
double cornerMergeTolerance(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv* sides[4], double corners[4][3], double c)
{
    double d2[4];
    int shortSides = 0;
    for (int i = 0; i < 4; ++i) {
        d2[i] = squaredDistance(corners[i], corners[(i + 1) % 4]);
        shortSides += d2[i] < c * c ? 1 : 0;
    }
    if (shortSides == 4) {
        std::sort(d2, d2 + 4);
        if (d2[3] > 1e-8) c = 0.5 * (std::sqrt(d2[0]) + std::sqrt(d2[3]));
    } else if (shortSides == 2 && ((!sides[0] && !sides[2]) || (!sides[1] && !sides[3]))) {
        double merged = c;
        if (boundaryMergeTolerance(surface, sides, &merged)) c = merged;
    }
    return c;
}

// The free edge between the two vertices whose curve is the side curve run the other way.
SpTdbEDGE* earlierEdge(SpTdbVERTEX* from, SpTdbVERTEX* to, SpTgeomBSPLcrv& side, double c, SpTtolerances& tol,
                       double matchTolerance)
{
    SpTbasicARRAY<SpTdbEDGE*> edges;
    from->findEdgesTo(to, edges);
    for (int32_t i = edges.count - 1; i >= 0; --i) {
        SpTdbEDGE* e = edges.items[i];
        int opposite = 1;
        if (e->isFree() && e->curve && e->curve->matchesCurve(side, &opposite, c, tol, matchTolerance)) return e;
    }
    return nullptr;
}

SpTgeomBSPLcrv* uvSegment(const double* from, const double* to)
{
    const double a[3] = {from[0], from[1], 0.0}, b[3] = {to[0], to[1], 0.0};
    return makeLineBspline(a, b, 2, 2, false);
}

} // namespace

SpTdbLOOP* makeSurfaceBoundaryLoop(SpTgeomBSPLsrf& surface, SpTtolerances& tol, double matchTolerance,
                                   SpTdbNAMEregistry* registry)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(surface.largestExtent(), tol.computationalAccuracy));
    SpTgeomBSPLcrv* sides[4];
    double corners[4][3];
    boundarySides(surface, sides, corners, tol);
    const double c = cornerMergeTolerance(surface, sides, corners, tol.currentAccuracy() * tol.currentScale());

    SpTbasicARRAY<SpTdbVERTEX*> vertices(4);
    SpTdbVERTEX* current = new SpTdbVERTEX(corners[0], registry, nullptr);
    vertices.append(current);
    auto* loop = new SpTdbLOOP(registry, nullptr);
    double uv[2], next[2];
    surface.cornerParams(0, uv);
    for (int i = 0; i < 4; ++i) {
        const int k = (i + 1) % 4;
        surface.cornerParams(k, next);
        SpTgeomBSPLcrv* side = sides[i];
        if (!side) {
            new SpTdbEDGEuse(current, loop, uvSegment(uv, next), registry, nullptr);
        } else {
            SpTdbVERTEX* far = findVertexNear(vertices, corners[k], c);
            SpTdbEDGE* reused = far ? earlierEdge(current, far, *side, c, tol, matchTolerance) : nullptr;
            if (!far) {
                far = new SpTdbVERTEX(corners[k], registry, nullptr);
                vertices.append(far);
            }
            SpTdbEDGEuse* use = nullptr;
            SpTdbEDGE* edge = reused;
            if (reused) {
                use = new SpTdbEDGEuse(reused, loop, reused->firstUse, false, registry, nullptr, false);
            } else {
                edge = new SpTdbEDGE(current, far, side, registry, nullptr);
                use = new SpTdbEDGEuse(edge, loop, nullptr, true, registry, nullptr, false);
            }
            SpTgeomBSPLcrv* pcurve = uvSegment(uv, next);
            pcurve->reparametrize(edge->curve->rangeStart(), edge->curve->rangeEnd(), tol);
            use->addPcurve(pcurve);
            current = far;
        }
        uv[0] = next[0];
        uv[1] = next[1];
    }
    // Every use lies on the rectangle's boundary.
    loop->allSeams = 1;
    releaseSides(sides);
    return loop;
}
