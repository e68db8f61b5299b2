// The triangulation kernel: polygons per second for the small polygons that grid cells cut from
// a face, and the time for whole rings of 1,000 to 30,000 vertices (a random star, the shape of a
// face's outer loop, and a zigzag whose every other vertex is a notch).
#include "tessellation/SpTuvPOLYGONset.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Ring = std::vector<std::pair<double, double>>;

Ring star(std::mt19937& rng, int n, double scale)
{
    std::uniform_real_distribution<double> jitter(0.0, 0.45), radius(0.2, 1.0);
    Ring ring;
    for (int i = 0; i < n; ++i) {
        double a = 2.0 * M_PI * (i + jitter(rng)) / n, r = scale * radius(rng);
        ring.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return ring;
}

Ring zigzag(int n)
{
    Ring ring;
    for (int i = 0; i < n; ++i) {
        double a = 2.0 * M_PI * i / n, r = i % 2 ? 1.0 : 0.999;
        ring.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return ring;
}

int triangulate(SpTuvPOLYGONset& kernel, const Ring& ring)
{
    kernel.reset();
    for (const auto& p : ring) kernel.addVertex(p.first, p.second, nullptr);
    kernel.finishPolygon();
    int vertices = 0;
    while (kernel.nextUvPolygon())
        while (kernel.nextUvPolygonVertex()) ++vertices;
    return vertices;
}

// Cells cut by a boundary: 3 to 12 vertices, convex and not, as the face mesher hands them over.
void BM_TriangulateCellPolygons(benchmark::State& state)
{
    std::mt19937 rng(5);
    std::vector<Ring> cells;
    for (int i = 0; i < 1000; ++i) cells.push_back(star(rng, 3 + i % 10, 0.01));
    SpTuvPOLYGONset kernel;
    int64_t polygons = 0;
    for (auto _ : state) {
        for (const Ring& cell : cells) benchmark::DoNotOptimize(triangulate(kernel, cell));
        polygons += int64_t(cells.size());
    }
    state.SetItemsProcessed(polygons);
}

void BM_TriangulateStarRing(benchmark::State& state)
{
    std::mt19937 rng(11);
    Ring ring = star(rng, int(state.range(0)), 1.0);
    SpTuvPOLYGONset kernel;
    for (auto _ : state) benchmark::DoNotOptimize(triangulate(kernel, ring));
    state.SetComplexityN(state.range(0));
}

void BM_TriangulateZigzagRing(benchmark::State& state)
{
    Ring ring = zigzag(int(state.range(0)));
    SpTuvPOLYGONset kernel;
    for (auto _ : state) benchmark::DoNotOptimize(triangulate(kernel, ring));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_TriangulateCellPolygons);
BENCHMARK(BM_TriangulateStarRing)
    ->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(30000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_TriangulateZigzagRing)
    ->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(30000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();
