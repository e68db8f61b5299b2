// A solid whose top is one bicubic spline patch with a known closed form, built through the
// kernel's constructors as a writer builds it: for the SAT reading tests.
#pragma once
#include "platform/kernel/Kernel.h"

#include <vector>

namespace kerneltest {

// The square [0, side]^2 under the patch z = base + rise (u^3 + v^2), u = x / side, v = y / side:
// a planar floor and four planar walls, the top a bicubic Bezier patch whose Bernstein
// coefficients give that polynomial exactly, its four rims cubic intersection curves. The volume is
// side^2 (base + rise 7 / 12).
struct PatchBox {
    double side = 10, base = 5, rise = 3;

    double height(double u, double v) const { return base + rise * (u * u * u + v * v); }
    double volume() const { return side * side * (base + rise * 7.0 / 12.0); }

    // Bernstein coefficients of u^3 and of v^2 in the cubic basis.
    static double cubeCoefficient(int i) { return i == 3 ? 1.0 : 0.0; }
    static double squareCoefficient(int j) { return j == 3 ? 1.0 : j == 2 ? 1.0 / 3.0 : 0.0; }

    SPAposition control(int i, int j) const
    {
        return SPAposition(side * i / 3.0, side * j / 3.0, base + rise * (cubeCoefficient(i) + squareCoefficient(j)));
    }

    BODY* build() const
    {
        static const double bezier[] = {0, 0, 0, 0, 1, 1, 1, 1};
        std::vector<SPAposition> net;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) net.push_back(control(i, j)); // v runs fastest
        bs3_surface top = bs3_surface_from_ctrlpts(3, 0, 0, 0, 4, 3, 0, 0, 0, 4, net.data(), nullptr, 0, 8, bezier, 8,
                                                   bezier, 0);
        // The rims run along u at v = 0 and 1, along v at u = 0 and 1.
        auto rim = [&](bool alongU, int fixed) {
            std::vector<SPAposition> p;
            for (int k = 0; k < 4; ++k) p.push_back(alongU ? control(k, fixed) : control(fixed, k));
            return new INTCURVE(intcurve(bs3_curve_from_ctrlpts(3, 0, 0, 0, 4, p.data(), nullptr, 0, 8, bezier, 0), 0));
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
        auto curved = [](VERTEX* a, VERTEX* b, CURVE* c) { return new EDGE(a, b, c, FORWARD, EDGE_unknown, SPAinterval(0, 1)); };
        EDGE* bottom[4];
        EDGE* wall[4];
        for (int k = 0; k < 4; ++k) {
            bottom[k] = straight(floor[k], floor[(k + 1) % 4]);
            wall[k] = straight(floor[k], roof[k]);
        }
        EDGE* front = curved(roof[0], roof[1], rim(true, 0));
        EDGE* right = curved(roof[1], roof[2], rim(false, 3));
        EDGE* back = curved(roof[3], roof[2], rim(true, 3));
        EDGE* left = curved(roof[0], roof[3], rim(false, 0));
        // Every loop runs counter-clockwise seen from outside.
        struct Use {
            EDGE* edge;
            REVBIT sense;
        };
        auto face = [](const std::vector<Use>& uses, SURFACE* surface) {
            COEDGE* first = nullptr;
            COEDGE* prev = nullptr;
            for (const Use& use : uses) prev = new COEDGE(use.edge, use.sense, prev, nullptr), first = first ? first : prev;
            prev->set_next(first);
            first->set_previous(prev);
            return new FACE(new LOOP(first, nullptr), nullptr, surface, FORWARD);
        };
        auto plane = [&](double x, double y, double z, double nx, double ny, double nz) {
            return new PLANE(SPAposition(x, y, z), SPAunit_vector(nx, ny, nz));
        };
        FACE* faces[] = {
            face({{bottom[3], REVERSED}, {bottom[2], REVERSED}, {bottom[1], REVERSED}, {bottom[0], REVERSED}}, plane(0, 0, 0, 0, 0, -1)),
            face({{bottom[0], FORWARD}, {wall[1], FORWARD}, {front, REVERSED}, {wall[0], REVERSED}}, plane(0, 0, 0, 0, -1, 0)),
            face({{bottom[1], FORWARD}, {wall[2], FORWARD}, {right, REVERSED}, {wall[1], REVERSED}}, plane(side, 0, 0, 1, 0, 0)),
            face({{bottom[2], FORWARD}, {wall[3], FORWARD}, {back, FORWARD}, {wall[2], REVERSED}}, plane(0, side, 0, 0, 1, 0)),
            face({{bottom[3], FORWARD}, {wall[0], FORWARD}, {left, FORWARD}, {wall[3], REVERSED}}, plane(0, 0, 0, -1, 0, 0)),
            face({{front, FORWARD}, {right, FORWARD}, {back, REVERSED}, {left, REVERSED}}, new SPLINE(spline(top))),
        };
        for (int k = 0; k + 1 < 6; ++k) faces[k]->set_next(faces[k + 1]);
        return new BODY(new LUMP(new SHELL(faces[0], nullptr, nullptr), nullptr));
    }
};

} // namespace kerneltest
