// Parameter-space loops for the intersection and location tests: quadratic straight edges and
// rational quadratic circles, held by a small owner.
#pragma once
#include "geometry/SpTgeomBSPLcrv.h"

#include <cmath>
#include <memory>
#include <vector>

namespace qvxtest {

struct CurveDeleter {
    void operator()(SpTgeomBSPLcrv* c) const { delete c; }
};
using CurvePtr = std::unique_ptr<SpTgeomBSPLcrv, CurveDeleter>;

// 2-D quadratic from A to B over [s0, s1], middle point at the midpoint.
inline CurvePtr quadraticEdge(double ax, double ay, double bx, double by, double s0 = 0.0, double s1 = 1.0)
{
    auto* c = new SpTgeomBSPLcrv(2, 2, 1, 1);
    const double knots[6] = {s0, s0, s0, s1, s1, s1};
    const double cps[6] = {ax, ay, 0.5 * (ax + bx), 0.5 * (ay + by), bx, by};
    std::copy(knots, knots + 6, c->knots());
    std::copy(cps, cps + 6, c->points);
    return CurvePtr(c);
}

// 2-D quadratic of any three control points (plain) or homogeneous ones (x w, y w, w).
inline CurvePtr quadraticPiece(const std::vector<double>& stored, bool rational, double s0 = 0.0, double s1 = 1.0)
{
    auto* c = new SpTgeomBSPLcrv(2, 2, rational ? 0 : 1, 1);
    const double knots[6] = {s0, s0, s0, s1, s1, s1};
    std::copy(knots, knots + 6, c->knots());
    std::copy(stored.begin(), stored.end(), c->points);
    return CurvePtr(c);
}

// Full circle about (cx, cy), counter-clockwise from (cx + r, cy) when ccw, else clockwise;
// parameters 0 to 4, one quarter per unit.
inline CurvePtr circle2d(double cx, double cy, double r, bool ccw)
{
    const double w = std::sqrt(0.5);
    const double s = ccw ? 1.0 : -1.0;
    const double xy[18] = {r, 0, r, s * r, 0, s * r, -r, s * r, -r, 0, -r, -s * r, 0, -s * r, r, -s * r, r, 0};
    const double weights[9] = {1, w, 1, w, 1, w, 1, w, 1};
    auto* c = new SpTgeomBSPLcrv(8, 2, 0, 1);
    const double knots[12] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    std::copy(knots, knots + 12, c->knots());
    for (int i = 0; i < 9; ++i) {
        c->points[3 * i] = (cx + xy[2 * i]) * weights[i];
        c->points[3 * i + 1] = (cy + xy[2 * i + 1]) * weights[i];
        c->points[3 * i + 2] = weights[i];
    }
    return CurvePtr(c);
}

// Counter-clockwise square [x0, x1] x [y0, y1]: bottom, right, top, left.
inline std::vector<CurvePtr> squareLoop(double x0, double y0, double x1, double y1)
{
    std::vector<CurvePtr> edges;
    edges.push_back(quadraticEdge(x0, y0, x1, y0));
    edges.push_back(quadraticEdge(x1, y0, x1, y1));
    edges.push_back(quadraticEdge(x1, y1, x0, y1));
    edges.push_back(quadraticEdge(x0, y1, x0, y0));
    return edges;
}

inline std::vector<SpTgeomBSPLcrv*> raw(const std::vector<CurvePtr>& curves)
{
    std::vector<SpTgeomBSPLcrv*> out;
    for (const CurvePtr& c : curves) out.push_back(c.get());
    return out;
}

} // namespace qvxtest
