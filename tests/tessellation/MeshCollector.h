// Collects a face mesher's triangles through its callbacks as 3-D points (boundary points at
// their exact place, corners and grid vertices on the surface), with their area and their signed
// volume against the origin, the face's sense applied.
#pragma once
#include "geometry/SpTgeomBSPLsrf.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/SpTfaceGRID.h"

#include <array>
#include <cmath>
#include <vector>

namespace qvxtest {

// Turns a face mesher's output into plain triangles through two static callbacks, boundary for the
// uv polygons and inside for the runs of grid cells. Both pass their corners to add, which fills
// the 3-D and uv lists in step, so one index means the same triangle in both. meshFace hands the
// collector's address to the mesher, and it comes back as self. The sums then read only the stored
// lists.
struct MeshCollector {
    std::vector<std::array<double, 9>> triangles;
    std::vector<std::array<double, 6>> uvTriangles;

    void add(const double* a, const double* b, const double* c, const double* ua, const double* ub, const double* uc,
             bool reversed)
    {
        // Swapping the pointers leaves the caller's coordinates alone; b with c and ub with uc go
        // together so that uv corners stay matched to their points.
        if (reversed) std::swap(b, c), std::swap(ub, uc);
        triangles.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
        uvTriangles.push_back({ua[0], ua[1], ub[0], ub[1], uc[0], uc[1]});
    }

    static void boundary(SpTfaceMESHER& m, SpTtolerances&, void* self)
    {
        auto* me = static_cast<MeshCollector*>(self);
        while (m.kernel.nextUvPolygon()) {
            SpTuvVERTEX* first = m.kernel.nextUvPolygonVertex();
            SpTuvVERTEX* previous = m.kernel.nextUvPolygonVertex();
            double p0[3], p1[3], p2[3];
            m.vertexPoint(*first, p0);
            m.vertexPoint(*previous, p1);
            // Fans from the first vertex: each further one closes a triangle, so five vertices
            // give three.
            while (SpTuvVERTEX* v = m.kernel.nextUvPolygonVertex()) {
                m.vertexPoint(*v, p2);
                me->add(p0, p1, p2, first->uv, previous->uv, v->uv, m.sense == 1);
                previous = v;
                std::copy(p2, p2 + 3, p1);
            }
        }
    }

    static void inside(SpTfaceMESHER& m, SpTtolerances&, void* self)
    {
        auto* me = static_cast<MeshCollector*>(self);
        const double *u = m.grid->params(0), *v = m.grid->params(1);
        for (int32_t r = 0; r + 1 < m.grid->vCount(); ++r) {
            SpTstripWALKER walker(m.grid, r);
            while (walker.nextStripRun())
                for (int32_t c = walker.runStart; c < walker.cursor; ++c) {
                    // Walker positions count through the whole grid; with rowBase 20, position 23
                    // is column 3, between u[3] and u[4].
                    int32_t i = c - walker.rowBase;
                    double uv[4][2] = {{u[i], v[r]}, {u[i + 1], v[r]}, {u[i + 1], v[r + 1]}, {u[i], v[r + 1]}};
                    double p[4][3];
                    for (int k = 0; k < 4; ++k) m.surface->evalDerivs(uv[k][0], uv[k][1], 0, p[k], nullptr, false);
                    // Both triangles share the diagonal from corner 0 to corner 2, so together
                    // they cover the cell once.
                    me->add(p[0], p[1], p[2], uv[0], uv[1], uv[2], m.sense == 1);
                    me->add(p[0], p[2], p[3], uv[0], uv[2], uv[3], m.sense == 1);
                }
        }
    }

    double area() const
    {
        double sum = 0;
        for (const auto& t : triangles) {
            double e[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, f[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
            sum += 0.5 * std::sqrt(std::pow(e[1] * f[2] - e[2] * f[1], 2) + std::pow(e[2] * f[0] - e[0] * f[2], 2) +
                                   std::pow(e[0] * f[1] - e[1] * f[0], 2));
        }
        return sum;
    }
    // Signed, unlike area: (0,0), (1,0), (0,1) gives 0.5 and the reversed order -0.5.
    double uvArea() const
    {
        double sum = 0;
        for (const auto& t : uvTriangles) sum += 0.5 * ((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1]));
        return sum;
    }
    // Sums tetrahedra from the origin. One open face's figure depends on where it lies (a plane
    // through the origin gives 0); only over a closed shell does the origin cancel out.
    double volume() const
    {
        double sum = 0;
        for (const auto& t : triangles)
            sum += (t[0] * (t[4] * t[8] - t[5] * t[7]) - t[1] * (t[3] * t[8] - t[5] * t[6]) +
                    t[2] * (t[3] * t[7] - t[4] * t[6])) / 6.0;
        return sum;
    }
};

// The face's mesh as its mesher makes it (the edges' display points made first by the body's run).
inline MeshCollector meshFace(SpTdbFACE* face, SpTtolerances& tol)
{
    MeshCollector collected;
    SpTfaceMESHER mesher;
    mesher.initFaceMesher(face, MeshCollector::boundary, MeshCollector::inside, &collected, tol);
    mesher.meshBoundaryCells(false, tol);
    return collected;
}

} // namespace qvxtest
