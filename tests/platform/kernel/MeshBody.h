// Bodies built through the kernel's constructors from polygon meshes, as a writer builds them: for
// the kernel tests and the SAT benchmarks.
#pragma once
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kerneltest {

// A body of one planar face per polygon of a mesh, sharing edges and vertices, built bottom up as
// a writer would: points, vertices, straight edges, coedge rings, faces, shell, lump, body.
// Polygons run counter-clockwise seen from outside; the plane's normal is Newell's.
inline BODY* bodyFromMesh(const std::vector<SPAposition>& points, const std::vector<std::vector<int>>& polygons)
{
    std::vector<VERTEX*> vertices;
    vertices.reserve(points.size());
    for (const auto& p : points) vertices.push_back(new VERTEX(new APOINT(p)));
    std::unordered_map<std::uint64_t, EDGE*> edges;
    FACE* first = nullptr;
    FACE* last = nullptr;
    for (const auto& f : polygons) {
        COEDGE* start = nullptr;
        COEDGE* prev = nullptr;
        SPAvector n;
        for (std::size_t k = 0; k < f.size(); ++k) {
            const std::size_t a = std::size_t(f[k]), b = std::size_t(f[(k + 1) % f.size()]);
            const SPAposition &pa = points[a], &pb = points[b];
            n = n + SPAvector((pa.y() - pb.y()) * (pa.z() + pb.z()), (pa.z() - pb.z()) * (pa.x() + pb.x()),
                              (pa.x() - pb.x()) * (pa.y() + pb.y()));
            EDGE*& e = edges[std::uint64_t(std::min(a, b)) << 32 | std::max(a, b)];
            REVBIT sense = REVERSED;
            if (!e) {
                e = new EDGE(vertices[a], vertices[b], new STRAIGHT(pa, normalise(pb - pa)), FORWARD, EDGE_unknown,
                             SPAinterval(0, (pb - pa).len()));
                sense = FORWARD;
            }
            COEDGE* c = new COEDGE(e, sense, prev, nullptr);
            if (!start) start = c;
            prev = c;
        }
        prev->set_next(start);
        start->set_previous(prev);
        FACE* face = new FACE(new LOOP(start, nullptr), nullptr, new PLANE(points[std::size_t(f[0])], normalise(n)), FORWARD);
        if (last) last->set_next(face);
        else first = face;
        last = face;
    }
    return new BODY(new LUMP(new SHELL(first, nullptr, nullptr), nullptr));
}

// An axis-aligned box of the given size with a corner at the origin.
inline BODY* makeBox(double dx, double dy, double dz)
{
    std::vector<SPAposition> points;
    for (int i = 0; i < 8; ++i) points.emplace_back(i & 1 ? dx : 0, i & 2 ? dy : 0, i & 4 ? dz : 0);
    return bodyFromMesh(points, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
}

} // namespace kerneltest
