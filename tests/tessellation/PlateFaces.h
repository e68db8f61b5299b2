// Plane faces for the grid and mesher tests: the plane z = 0 parameterised by x and y over a
// rectangle, bounded by a square loop, with circular or square holes (clockwise loops).
#pragma once
#include "modeldb/TopologyFixtures.h"

#include "algorithms/AlgorithmSetup.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "modeldb/SpTdbFACE.h"

#include <cmath>
#include <vector>

namespace qvxtest {

// A 2-D rational quadratic circle about (cx, cy) from (cx + r, cy), clockwise unless ccw, in
// four quarters over [a, b].
inline SpTgeomBSPLcrv* uvCircle(double cx, double cy, double r, bool ccw, double a = 0.0, double b = 4.0)
{
    const double w = std::sqrt(0.5);
    const double s = ccw ? 1.0 : -1.0;
    const double xy[18] = {r, 0, r, s * r, 0, s * r, -r, s * r, -r, 0, -r, -s * r, 0, -s * r, r, -s * r, r, 0};
    const double weights[9] = {1, w, 1, w, 1, w, 1, w, 1};
    auto* c = new SpTgeomBSPLcrv(8, 2, 0, 1);
    const double q = 0.25 * (b - a);
    const double knots[12] = {a, a, a, a + q, a + q, a + 2 * q, a + 2 * q, a + 3 * q, a + 3 * q, b, b, b};
    std::copy(knots, knots + 12, c->knots());
    for (int i = 0; i < 9; ++i) {
        c->points[3 * i] = (cx + xy[2 * i]) * weights[i];
        c->points[3 * i + 1] = (cy + xy[2 * i + 1]) * weights[i];
        c->points[3 * i + 2] = weights[i];
    }
    return c;
}

// A bilinear net over the integer points of [0, w] x [0, h] (uv = xy), flat or, with wavy, with
// its points raised by 0.3 in a checkerboard so that its sampling has interior grid lines (a flat
// net is sampled at its corners only).
inline SpTgeomBSPLsrf* integerNetPlane(int w, int h, bool wavy)
{
    std::vector<double> points;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i) points.insert(points.end(), {double(i), double(j), wavy ? 0.3 * ((i + j) % 2) : 0.0});
    return makeBilinearSurface(points.data(), w + 1, h + 1, false);
}

// The face on that net with the square loop of its corners.
inline SpTdbFACE* plateFace(SpTdbMODEL& model, int w, int h, bool wavy = false)
{
    PolygonLoop outer = polygonLoop(&model.names, {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}});
    return new SpTdbFACE(outer.loop, integerNetPlane(w, h, wavy), &model.names, nullptr);
}

// A circular hole: one closed edge (a counter-clockwise circle) used clockwise, its p-curve
// running over the edge's parameters as the edge does.
inline SpTdbLOOP* addCircleHole(SpTdbMODEL& model, SpTdbFACE* face, double cx, double cy, double r)
{
    const double C[3] = {cx, cy, 0}, P0[3] = {cx + r, cy, 0}, n[3] = {0, 0, 1};
    SpTdbVERTEX* v = vertexAt(&model.names, cx + r, cy);
    auto* edge = new SpTdbEDGE(v, v, makeCircularArc(C, P0, n, 2 * M_PI), &model.names, nullptr);
    auto* loop = new SpTdbLOOP(&model.names, nullptr);
    auto* use = new SpTdbEDGEuse(edge, loop, nullptr, false, &model.names, nullptr, false);
    const double t0 = edge->curve->rangeStart(), t1 = edge->curve->rangeEnd();
    use->addPcurve(uvCircle(cx, cy, r, false, t0, t1));
    face->addLoop(loop);
    return loop;
}

// A square hole [x0, x1] x [y0, y1] run clockwise.
inline SpTdbLOOP* addSquareHole(SpTdbMODEL& model, SpTdbFACE* face, double x0, double y0, double x1, double y1)
{
    PolygonLoop hole = polygonLoop(&model.names, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
    face->addLoop(hole.loop);
    return hole.loop;
}

} // namespace qvxtest
