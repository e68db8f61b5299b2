// A binary STL torus for the benchmarks that read one: radii 50 and 20 about z, n x n quads of
// two triangles each (2 n^2 facets), written once into the folder.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvxbench {

// A torus of radii 50 and 20 about z as n x n quads, two triangles each, in binary STL.
inline std::filesystem::path writeTorusStl(const std::filesystem::path& folder, int n)
{
    const std::filesystem::path file = folder / ("torus" + std::to_string(n) + ".stl");
    if (std::filesystem::exists(file)) return file;
    std::filesystem::create_directories(folder);
    std::ofstream out(file, std::ios::binary);
    char header[80] = {};
    out.write(header, 80);
    const uint32_t count = uint32_t(2 * n * n);
    out.write(reinterpret_cast<const char*>(&count), 4);
    const auto at = [n](int i, int j, float* p) {
        const double a = 2 * M_PI * (i % n) / n, b = 2 * M_PI * (j % n) / n;
        p[0] = float((50 + 20 * std::cos(b)) * std::cos(a));
        p[1] = float((50 + 20 * std::cos(b)) * std::sin(a));
        p[2] = float(20 * std::sin(b));
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float q[4][3];
            at(i, j, q[0]);
            at(i + 1, j, q[1]);
            at(i + 1, j + 1, q[2]);
            at(i, j + 1, q[3]);
            static const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : tris) {
                float record[12] = {0, 0, 0};
                for (int k = 0; k < 3; ++k) std::copy(q[t[k]], q[t[k]] + 3, record + 3 + 3 * k);
                out.write(reinterpret_cast<const char*>(record), 48);
                out.write("\0\0", 2);
            }
        }
    return file;
}

} // namespace qvxbench
