// Coincident vertex pairing of one body's vertices: the vertex table's cell search against the
// plain comparison of every vertex with every later one, on the same random vertices with planted
// duplicates in one run (the goal is at least 100 times faster at 200,000 vertices, under 0.5 s).
#include "acis/SpTacisVTXtable.h"
#include "foundation/SpTrCOUNT.h"
#include "modeldb/SpTdbVERTEX.h"
#include "support/PairwiseVertexPairs.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kTolerance = 1e-6;

// n vertices in a 100 mm cube, one in five a copy of an earlier one moved by less than the tolerance.
std::vector<std::array<double, 3>> plantedVertices(int n)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> inCube(0, 100), offset(-0.5e-6, 0.5e-6);
    std::vector<std::array<double, 3>> points;
    points.reserve(std::size_t(n));
    for (int k = 0; k < n; ++k) {
        if (k == 0 || random() % 5 != 0) {
            points.push_back({inCube(random), inCube(random), inCube(random)});
            continue;
        }
        const auto p = points[random() % points.size()];
        points.push_back({p[0] + offset(random), p[1] + offset(random), p[2] + offset(random)});
    }
    return points;
}

double secondsOf(const auto& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration pairs the vertices both ways; the counters give both times and their ratio.
void BM_VertexTableAgainstPairwise(benchmark::State& state)
{
    const auto points = plantedVertices(int(state.range(0)));
    std::vector<SpTrefHOLDER<SpTdbVERTEX>> held;
    std::vector<SpTdbVERTEX*> vertices;
    for (const auto& p : points) {
        held.emplace_back(new SpTdbVERTEX(p.data(), nullptr, nullptr));
        vertices.push_back(held.back().get());
    }
    double cells = 0, pairwise = 0;
    std::size_t pairs = 0;
    for (auto _ : state) {
        cells += secondsOf([&] {
            SpTacisVTXtable table;
            table.findPairs(vertices, kTolerance);
            pairs = std::size_t(table.pairCount());
        });
        pairwise += secondsOf([&] { benchmark::DoNotOptimize(qvxtest::pairwiseVertexPairs(points, kTolerance)); });
    }
    const double n = double(state.iterations());
    state.counters["cells_s"] = cells / n;
    state.counters["pairwise_s"] = pairwise / n;
    state.counters["pairwise_over_cells"] = pairwise / cells;
    state.counters["pairs"] = double(pairs);
}

} // namespace

BENCHMARK(BM_VertexTableAgainstPairwise)->Arg(20000)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond);
