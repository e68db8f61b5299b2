// A solid whose top is one bicubic spline patch with a known closed form, and a sheet of many such
// patches, built through the kernel's constructors as a writer builds them: for the SAT reading
// tests and benchmarks.
#pragma once
#include "platform/kernel/Kernel.h"

#include <vector>

namespace kerneltest {

// Knots of one cubic Bezier span over [0, 1].
inline const double* bezierKnots()
{
    static const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    return knots;
}

// A cubic intersection curve over [0, 1] through four control points.
inline INTCURVE* cubicCurve(const SPAposition (&p)[4])
{
    return new INTCURVE(intcurve(bs3_curve_from_ctrlpts(3, 0, 0, 0, 4, p, nullptr, 0, 8, bezierKnots(), 0), 0));
}

// A bicubic Bezier surface; net[i][j] with i along u.
inline SPLINE* bicubicSurface(const SPAposition (&net)[4][4])
{
    std::vector<SPAposition> points;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) points.push_back(net[i][j]); // v runs fastest
    return new SPLINE(spline(bs3_surface_from_ctrlpts(3, 0, 0, 0, 4, 3, 0, 0, 0, 4, points.data(), nullptr, 0, 8,
                                                      bezierKnots(), 8, bezierKnots(), 0)));
}

struct EdgeUse {
    EDGE* edge;
    REVBIT sense;
};

// A face of one loop over the edges in order (counter-clockwise seen from outside).
inline FACE* loopFace(const std::vector<EdgeUse>& uses, SURFACE* surface)
{
    COEDGE* first = nullptr;
    COEDGE* prev = nullptr;
    for (const EdgeUse& use : uses) {
        prev = new COEDGE(use.edge, use.sense, prev, nullptr);
        if (!first) first = prev;
    }
    prev->set_next(first);
    first->set_previous(prev);
    return new FACE(new LOOP(first, nullptr), nullptr, surface, FORWARD);
}

inline EDGE* curveEdge(VERTEX* a, VERTEX* b, CURVE* c) { return new EDGE(a, b, c, FORWARD, EDGE_unknown, SPAinterval(0, 1)); }

// The square [0, side]^2 under the patch z = base + rise (u^3 + v^2), u = x / side, v = y / side:
// a planar floor and four planar walls, the top a bicubic Bezier patch whose Bernstein
// coefficients give that polynomial exactly, its four rims cubic intersection curves. The volume is
// side^2 (base + rise 7 / 12).
struct PatchBox {
    double side = 10, base = 5, rise = 3;

    double height(double u, double v) const { return base + rise * (u * u * u + v * v); }
    double volume() const { return side * side * (base + rise * 7.0 / 12.0); }

    // Bezier coefficients of u^3 and of v^2 over [0, 1] in the cubic basis.
    static double cubeCoefficient(int i) { return i == 3 ? 1.0 : 0.0; }
    static double squareCoefficient(int j) { return j == 3 ? 1.0 : j == 2 ? 1.0 / 3.0 : 0.0; }

    SPAposition control(int i, int j) const
    {
        return SPAposition(side * i / 3.0, side * j / 3.0, base + rise * (cubeCoefficient(i) + squareCoefficient(j)));
    }

    BODY* build() const
    {
        SPAposition net[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) net[i][j] = control(i, j);
        // The rims run along u at v = 0 and 1, along v at u = 0 and 1.
        auto rim = [&](bool alongU, int fixed) {
            SPAposition p[4];
            for (int k = 0; k < 4; ++k) p[k] = alongU ? net[k][fixed] : net[fixed][k];
            return cubicCurve(p);
        };
        VERTEX* floor[4];
        VERTEX* roof[4];
        const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const double u = corner[k][0], v = corner[k][1];
            floor[k] = new VERTEX(new APOINT(side * u, side * v, 0));
            roof[k] = new VERTEX(new APOINT(side * u, side * v, height(u, v)));
        }
        auto straight = [](VERTEX* a, VERTEX* b) {
            const SPAposition pa = a->geometry()->coords(), pb = b->geometry()->coords();
            return new EDGE(a, b, new STRAIGHT(pa, normalise(pb - pa)), FORWARD, EDGE_unknown, SPAinterval(0, (pb - pa).len()));
        };
        EDGE* bottom[4];
        EDGE* wall[4];
        for (int k = 0; k < 4; ++k) {
            bottom[k] = straight(floor[k], floor[(k + 1) % 4]);
            wall[k] = straight(floor[k], roof[k]);
        }
        EDGE* front = curveEdge(roof[0], roof[1], rim(true, 0));
        EDGE* right = curveEdge(roof[1], roof[2], rim(false, 3));
        EDGE* back = curveEdge(roof[3], roof[2], rim(true, 3));
        EDGE* left = curveEdge(roof[0], roof[3], rim(false, 0));
        auto plane = [&](double x, double y, double z, double nx, double ny, double nz) {
            return new PLANE(SPAposition(x, y, z), SPAunit_vector(nx, ny, nz));
        };
        FACE* faces[] = {
            loopFace({{bottom[3], REVERSED}, {bottom[2], REVERSED}, {bottom[1], REVERSED}, {bottom[0], REVERSED}},
                     plane(0, 0, 0, 0, 0, -1)),
            loopFace({{bottom[0], FORWARD}, {wall[1], FORWARD}, {front, REVERSED}, {wall[0], REVERSED}}, plane(0, 0, 0, 0, -1, 0)),
            loopFace({{bottom[1], FORWARD}, {wall[2], FORWARD}, {right, REVERSED}, {wall[1], REVERSED}}, plane(side, 0, 0, 1, 0, 0)),
            loopFace({{bottom[2], FORWARD}, {wall[3], FORWARD}, {back, FORWARD}, {wall[2], REVERSED}}, plane(0, side, 0, 0, 1, 0)),
            loopFace({{bottom[3], FORWARD}, {wall[0], FORWARD}, {left, FORWARD}, {wall[3], REVERSED}}, plane(0, 0, 0, -1, 0, 0)),
            loopFace({{front, FORWARD}, {right, FORWARD}, {back, REVERSED}, {left, REVERSED}}, bicubicSurface(net)),
        };
        for (int k = 0; k + 1 < 6; ++k) faces[k]->set_next(faces[k + 1]);
        return new BODY(new LUMP(new SHELL(faces[0], nullptr, nullptr), nullptr));
    }
};

// The same closed form over the square as an open sheet of n x n bicubic patches, each the exact
// piece of the polynomial over its cell (Bezier points by blossoming), neighbours sharing their
// cubic rims and corners.
inline BODY* patchSheet(const PatchBox& form, int n)
{
    // Blossoms of t, t^2 and t^3 at k copies of b and 3 - k of a: the cubic Bezier coefficients
    // of each over [a, b].
    auto coefficients = [](double a, double b, int power) {
        std::vector<double> c(4);
        for (int k = 0; k < 4; ++k) {
            double t[3];
            for (int m = 0; m < 3; ++m) t[m] = m < k ? b : a;
            c[std::size_t(k)] = power == 1   ? (t[0] + t[1] + t[2]) / 3
                                : power == 2 ? (t[0] * t[1] + t[0] * t[2] + t[1] * t[2]) / 3
                                             : t[0] * t[1] * t[2];
        }
        return c;
    };
    auto point = [&](int cu, int cv, int i, int j) {
        const double a = double(cu) / n, b = double(cu + 1) / n, c = double(cv) / n, d = double(cv + 1) / n;
        return SPAposition(form.side * coefficients(a, b, 1)[std::size_t(i)], form.side * coefficients(c, d, 1)[std::size_t(j)],
                           form.base + form.rise * (coefficients(a, b, 3)[std::size_t(i)] + coefficients(c, d, 2)[std::size_t(j)]));
    };
    const int m = n + 1;
    std::vector<VERTEX*> vertices;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double u = double(i) / n, v = double(j) / n;
            vertices.push_back(new VERTEX(new APOINT(form.side * u, form.side * v, form.height(u, v))));
        }
    auto vertex = [&](int i, int j) { return vertices[std::size_t(j * m + i)]; };
    // Edges along u at row j (cells i), along v at column i (cells j).
    std::vector<EDGE*> alongU, alongV;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i < n; ++i) {
            SPAposition p[4];
            for (int k = 0; k < 4; ++k) p[k] = j < n ? point(i, j, k, 0) : point(i, n - 1, k, 3);
            alongU.push_back(curveEdge(vertex(i, j), vertex(i + 1, j), cubicCurve(p)));
        }
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j < n; ++j) {
            SPAposition p[4];
            for (int k = 0; k < 4; ++k) p[k] = i < n ? point(i, j, 0, k) : point(n - 1, j, 3, k);
            alongV.push_back(curveEdge(vertex(i, j), vertex(i, j + 1), cubicCurve(p)));
        }
    FACE* first = nullptr;
    FACE* last = nullptr;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            SPAposition net[4][4];
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) net[a][b] = point(i, j, a, b);
            FACE* f = loopFace({{alongU[std::size_t(j * n + i)], FORWARD},
                                {alongV[std::size_t((i + 1) * n + j)], FORWARD},
                                {alongU[std::size_t((j + 1) * n + i)], REVERSED},
                                {alongV[std::size_t(i * n + j)], REVERSED}},
                               bicubicSurface(net));
            if (last) last->set_next(f);
            else first = f;
            last = f;
        }
    return new BODY(new LUMP(new SHELL(first, nullptr, nullptr), nullptr));
}

} // namespace kerneltest
