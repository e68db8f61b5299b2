// Small B-rep pieces for the topology tests: vertices at points, straight edges between them, and
// a loop built around a polygon with one straight p-curve per use.
#pragma once
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"

#include <array>
#include <vector>

namespace qvxtest {

inline SpTdbVERTEX* vertexAt(SpTdbNAMEregistry* names, double x, double y, double z = 0.0)
{
    const double p[3] = {x, y, z};
    return new SpTdbVERTEX(p, names, nullptr);
}

inline SpTdbEDGE* lineEdge(SpTdbNAMEregistry* names, SpTdbVERTEX* a, SpTdbVERTEX* b)
{
    return new SpTdbEDGE(a, b, makeLineBspline(a->position, b->position, 1, 3, false), names, nullptr);
}

inline SpTgeomBSPLcrv* uvLine(double u0, double v0, double u1, double v1)
{
    const double a[3] = {u0, v0, 0.0}, b[3] = {u1, v1, 0.0};
    return makeLineBspline(a, b, 1, 2, false);
}

// The loop runs through the (x, y) corners in order; each use runs along its edge and carries the
// edge as a straight p-curve (the plane z = 0 parameterised by x and y).
struct PolygonLoop {
    SpTdbLOOP* loop;
    std::vector<SpTdbEDGEuse*> uses;
    std::vector<SpTdbEDGE*> edges;
};

inline PolygonLoop polygonLoop(SpTdbNAMEregistry* names, const std::vector<std::array<double, 2>>& corners)
{
    PolygonLoop out{new SpTdbLOOP(names, nullptr), {}, {}};
    std::vector<SpTdbVERTEX*> vertices;
    for (const auto& c : corners) vertices.push_back(vertexAt(names, c[0], c[1]));
    for (size_t i = 0; i < corners.size(); ++i) {
        const size_t j = (i + 1) % corners.size();
        SpTdbEDGE* e = lineEdge(names, vertices[i], vertices[j]);
        auto* use = new SpTdbEDGEuse(e, out.loop, nullptr, true, names, nullptr, false);
        use->addPcurve(uvLine(corners[i][0], corners[i][1], corners[j][0], corners[j][1]));
        out.uses.push_back(use);
        out.edges.push_back(e);
    }
    return out;
}

} // namespace qvxtest
