// Bodies of plane quadrilateral faces for the face, shell and body tests: each face is a plane
// patch O + u U + v V over the unit square (U and V from its first corner to the second and the
// fourth), its loop runs through the corners in the given order with straight p-curves, and
// edges met a second time are shared with the first face's use as partner.
#pragma once
#include "TopologyFixtures.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace qvxtest {

using Corner = std::array<double, 3>;
using Quad = std::array<int, 4>;

struct Polyhedron {
    SpTdbBODY* body = nullptr;
    SpTdbSHELL* shell = nullptr;
    std::vector<SpTdbFACE*> faces;
    std::vector<SpTdbVERTEX*> vertices;
    std::map<std::pair<int, int>, SpTdbEDGE*> edges;
};

inline SpTgeomBSPLsrf* quadPlane(const Corner& o, const Corner& a, const Corner& d)
{
    const double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    const double v[3] = {d[0] - o[0], d[1] - o[1], d[2] - o[2]};
    return makePlanePatch(o.data(), 1.0, u, 1.0, v);
}

// A loop on the unit square of the face's plane through the four corners; shared edges partner up.
inline SpTdbLOOP* quadLoop(Polyhedron& p, SpTdbNAMEregistry* names, const Quad& q)
{
    static const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    auto* loop = new SpTdbLOOP(names, nullptr);
    for (int k = 0; k < 4; ++k) {
        const int a = q[k], b = q[(k + 1) % 4];
        const auto key = std::minmax(a, b);
        SpTdbEDGE*& e = p.edges[key];
        SpTdbEDGEuse* use = nullptr;
        if (!e) {
            e = lineEdge(names, p.vertices[a], p.vertices[b]);
            use = new SpTdbEDGEuse(e, loop, nullptr, true, names, nullptr, false);
        } else {
            use = new SpTdbEDGEuse(e, loop, e->firstUse, e->start == p.vertices[a], names, nullptr, false);
        }
        use->addPcurve(uvLine(uv[k][0], uv[k][1], uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
    }
    return loop;
}

// The faces join one shell of a new body of the model, with the closure test; afterFace sees the
// body after each face.
inline Polyhedron polyhedron(SpTdbMODEL& model, const std::vector<Corner>& corners, const std::vector<Quad>& quads,
                             const std::function<void(const Polyhedron&)>& afterFace = nullptr)
{
    Polyhedron p;
    for (const Corner& c : corners) p.vertices.push_back(vertexAt(&model.names, c[0], c[1], c[2]));
    p.body = new SpTdbBODY(&model, nullptr);
    p.body->kind = 2;
    p.shell = new SpTdbSHELL(&model.names, nullptr, 2);
    p.body->addShell(p.shell);
    for (const Quad& q : quads) {
        SpTdbLOOP* loop = quadLoop(p, &model.names, q);
        auto* face = new SpTdbFACE(loop, quadPlane(corners[q[0]], corners[q[1]], corners[q[3]]), &model.names, nullptr);
        p.shell->addFace(face, true);
        p.faces.push_back(face);
        if (afterFace) afterFace(p);
    }
    return p;
}

// The box [0, a] x [0, b] x [0, c]; every face runs counter-clockwise seen from outside.
inline std::vector<Corner> boxCorners(double a = 1, double b = 1, double c = 1)
{
    return {{0, 0, 0}, {a, 0, 0}, {a, b, 0}, {0, b, 0}, {0, 0, c}, {a, 0, c}, {a, b, c}, {0, b, c}};
}
inline const std::vector<Quad> kBoxQuads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                            {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

inline Polyhedron boxBody(SpTdbMODEL& model, double a = 1, double b = 1, double c = 1)
{
    return polyhedron(model, boxCorners(a, b, c), kBoxQuads);
}

// The unit normal at the middle of the surface's unit square.
inline void midNormal(SpTgeomBSPLsrf* surface, double* normal)
{
    double point[3];
    int degenerate = 0;
    surface->evalPointNormal(0.5, 0.5, point, normal, &degenerate, nullptr);
}

// A band of n quads around the z axis whose last quad joins the first with a half twist.
inline Polyhedron twistedBand(SpTdbMODEL& model, int n)
{
    std::vector<Corner> corners;
    for (int i = 0; i < n; ++i) {
        const double t = 6.283185307179586 * i / n;
        corners.push_back({std::cos(t), std::sin(t), 0.0});
        corners.push_back({std::cos(t), std::sin(t), 1.0});
    }
    std::vector<Quad> quads;
    for (int i = 0; i + 1 < n; ++i) quads.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    quads.push_back({2 * (n - 1), 1, 0, 2 * (n - 1) + 1});
    return polyhedron(model, corners, quads);
}

} // namespace qvxtest
