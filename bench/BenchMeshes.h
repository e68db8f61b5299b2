// Polygon meshes of the kernel benchmarks: the UV sphere ezdxf's forms.sphere builds, as points and
// counter-clockwise polygons for the kernel's body-from-mesh construction.
#pragma once
#include "platform/kernel/Kernel.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace qvxbench {

struct Mesh {
    std::vector<SPAposition> points;
    std::vector<std::vector<int>> faces;
};

// A UV sphere of count segments and stacks rings: quads, triangles at the poles, count x stacks
// facets, as ezdxf's forms.sphere builds it.
inline Mesh sphere(int count, int stacks, double radius)
{
    Mesh m;
    m.points.emplace_back(0, 0, -radius);
    for (int s = 1; s < stacks; ++s) {
        const double phi = std::numbers::pi * s / stacks - std::numbers::pi / 2;
        for (int c = 0; c < count; ++c) {
            const double theta = 2 * std::numbers::pi * c / count;
            m.points.emplace_back(radius * std::cos(phi) * std::cos(theta), radius * std::cos(phi) * std::sin(theta),
                                  radius * std::sin(phi));
        }
    }
    m.points.emplace_back(0, 0, radius);
    const int top = int(m.points.size()) - 1;
    auto ring = [count](int s, int c) { return 1 + (s - 1) * count + (c % count); };
    for (int c = 0; c < count; ++c) m.faces.push_back({0, ring(1, c + 1), ring(1, c)});
    for (int s = 1; s < stacks - 1; ++s)
        for (int c = 0; c < count; ++c) m.faces.push_back({ring(s, c), ring(s, c + 1), ring(s + 1, c + 1), ring(s + 1, c)});
    for (int c = 0; c < count; ++c) m.faces.push_back({ring(stacks - 1, c), ring(stacks - 1, c + 1), top});
    return m;
}

} // namespace qvxbench
