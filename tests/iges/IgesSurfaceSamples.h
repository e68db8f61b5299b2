// A hand-made IGES file with one free surface of each kind, and the closed forms the converted
// model surfaces must satisfy: used by the conversion tests and the console run.
#pragma once
#include "IgesFixtures.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qvxtest {

// Where a point of the converted surface must lie: the implicit residual (0 on the surface).
struct SurfaceSample {
    std::string what;
    int de = 0;
    std::function<double(const double*)> residual;
};

struct SurfaceSampleFile {
    IgesFile file;
    std::vector<SurfaceSample> samples;
};

inline SurfaceSampleFile surfaceSampleFile()
{
    SurfaceSampleFile s;
    IgesFile& f = s.file;
    IgesDe dependent;
    dependent.status = "00010000";
    auto add = [&](const char* what, int de, std::function<double(const double*)> r) {
        s.samples.push_back({what, de, std::move(r)});
    };

    // 128 polynomial: x = 2u, y = v, z = 2u (1 - u).
    add("128 polynomial",
        f.entity(128, "128,2,1,2,1,0,0,1,0,0,0.,0.,0.,1.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,"
                      "0.,0.,0.,1.,0.,1.,2.,0.,0.,0.,1.,0.,1.,1.,1.,2.,1.,0.,0.,1.,0.,1.;"),
        [](const double* p) { const double u = p[0] / 2; return p[2] - 2 * u * (1 - u); });
    // 128 rational: a quarter of the unit cylinder about z, 2 high.
    add("128 rational",
        f.entity(128, "128,2,1,2,1,0,0,0,0,0,0.,0.,0.,1.,1.,1.,0.,0.,1.,1.,1.,0.7071067811865476,1.,"
                      "1.,0.7071067811865476,1.,1.,0.,0.,1.,1.,0.,0.,1.,0.,1.,0.,2.,1.,1.,2.,0.,1.,2.,0.,1.,0.,1.;"),
        [](const double* p) { return std::hypot(p[0], p[1]) - 1.0; });
    // 114 of two u patches over [0, 1] and [1, 3], one v patch over [0, 1]: the first stays at
    // (1, t, 0), a span that collapses; the second is (1 + s, t, s^2 t).
    {
        std::string rec = "114,3,0,2,1,0.,1.,3.,0.,1.";
        std::vector<double> c(48 * 3 * 2, 0.0);
        auto patch = [&](int i, int j) { return &c[48 * (size_t(i) * 2 + size_t(j))]; };
        double* p0 = patch(0, 0);
        p0[0] = 1;       // AX
        p0[16 + 4] = 1;  // EY t
        double* p1 = patch(1, 0);
        p1[0] = 1;
        p1[1] = 1;           // BX s
        p1[16 + 4] = 1;
        p1[32 + 4 + 2] = 1;  // GZ t s^2
        for (double x : c) rec += "," + std::to_string(x);
        rec += ";";
        add("114", f.entity(114, rec), [](const double* p) {
            const double s = p[0] - 1;
            return p[2] - s * s * p[1];
        });
    }
    // 118 between two lines, form 1: the bilinear surface.
    {
        const int a = f.entity(110, "110,0.,0.,5.,4.,0.,5.;", dependent);
        const int b = f.entity(110, "110,0.,3.,6.,4.,3.,7.;", dependent);
        IgesDe ruled;
        ruled.form = 1;
        add("118", f.entity(118, "118," + std::to_string(a) + "," + std::to_string(b) + ",0,0;", ruled),
            [](const double* p) {
                const double u = p[0] / 4, v = p[1] / 3;
                return p[2] - ((1 - v) * 5 + v * (6 + u));
            });
    }
    const int zAxis = f.entity(110, "110,0.,0.,0.,0.,0.,1.;", dependent);
    const int xAxis = f.entity(110, "110,0.,0.,0.,1.,0.,0.;", dependent);
    // 120 of a line: a cone whose radius grows from 2 to 3 over 4.
    {
        const int g = f.entity(110, "110,2.,0.,0.,3.,0.,4.;", dependent);
        add("120 line", f.entity(120, "120," + std::to_string(zAxis) + "," + std::to_string(g) + ",0.,6.283185307179586;"),
            [](const double* p) { return std::hypot(p[0], p[1]) - (2 + p[2] / 4); });
    }
    // 120 of a whole circle about the x axis: a torus of radii 5 and 1.
    {
        const int g = f.entity(100, "100,0.,0.,5.,1.,5.,1.,5.;", dependent);
        add("120 arc torus", f.entity(120, "120," + std::to_string(xAxis) + "," + std::to_string(g) + ",0.,6.283185307179586;"),
            [](const double* p) { return std::hypot(std::hypot(p[1], p[2]) - 5, p[0]) - 1; });
    }
    // 120 of a half circle with its ends on the axis: a sphere of radius 2 about (10, 0, 0).
    {
        const int g = f.entity(100, "100,0.,10.,0.,12.,0.,8.,0.;", dependent);
        add("120 arc sphere", f.entity(120, "120," + std::to_string(xAxis) + "," + std::to_string(g) + ",0.,6.283185307179586;"),
            [](const double* p) { return std::hypot(p[0] - 10, p[1], p[2]) - 2; });
    }
    // 120 of a quadratic B-spline x = 1 + 2t(1 - t), z = 2t: radius 1 + z - z^2 / 2.
    {
        const int g = f.entity(126, "126,2,2,1,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,0.,0.,2.,0.,1.,1.,0.,2.,0.,1.,0.,1.,0.;",
                               dependent);
        add("120 spline", f.entity(120, "120," + std::to_string(zAxis) + "," + std::to_string(g) + ",0.,3.14159265358979;"),
            [](const double* p) { return std::hypot(p[0], p[1]) - (1 + p[2] - p[2] * p[2] / 2); });
    }
    // 122 of a quadratic directrix over [2, 5], x = 2s, y = 4s(1 - s), moved by (0, 0, 3).
    {
        const int d = f.entity(126, "126,2,2,1,0,1,0,2.,2.,2.,5.,5.,5.,1.,1.,1.,0.,0.,0.,1.,2.,0.,2.,0.,0.,2.,5.,0.,0.,1.;",
                               dependent);
        add("122", f.entity(122, "122," + std::to_string(d) + ",0.,0.,3.;"), [](const double* p) {
            const double s = p[0] / 2;
            return p[1] - 4 * s * (1 - s) + 0.0 * p[2];
        });
    }
    // 140 of the unit square at z = 0 by 0.5 towards +z.
    {
        const int base = f.entity(128, "128,1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,"
                                       "0.,0.,0.,1.,0.,0.,0.,1.,0.,1.,1.,0.,0.,1.,0.,1.;",
                                  dependent);
        add("140", f.entity(140, "140,0.,0.,1.,0.5," + std::to_string(base) + ";"),
            [](const double* p) { return p[2] - 0.5; });
    }
    return s;
}

} // namespace qvxtest
