// Color Faces Z Depth on 100,000 horizontal faces at 1,000 heights: 1,000 bodies of 100 unit
// squares each, stepped one unit apart, every tenth body raised by 100. Reports the time of one
// colouring (the colours cleared and the levels found and coloured again); the goal is under
// half a second.
#include "modeldb/SpTcolor.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/edit/SpTsetENTcolOP.h"
#include "tests/modeldb/BrepFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kBodies = 1000;
constexpr int kStepsPerBody = 100;

// Squares side by side along x, square k at height base + k.
void addStairs(SpTdbMODEL& model, double x0, double base)
{
    std::vector<qvxtest::Corner> corners;
    std::vector<qvxtest::Quad> quads;
    for (int k = 0; k < kStepsPerBody; ++k) {
        const double x = x0 + 2 * k, z = base + k;
        const int first = int(corners.size());
        corners.insert(corners.end(), {{x, 0, z}, {x + 1, 0, z}, {x + 1, 1, z}, {x, 1, z}});
        quads.push_back({first, first + 1, first + 2, first + 3});
    }
    qvxtest::polyhedron(model, corners, quads);
}

void BM_ColorFacesByZLevel(benchmark::State& state)
{
    SpTdbMODEL* model = newModel();
    for (int b = 0; b < kBodies; ++b) addStairs(*model, 0, double(b % 10) * kStepsPerBody);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        colorFacesByZLevel();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["s_per_run"] = seconds / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kBodies * kStepsPerBody);
    newModel();
}
BENCHMARK(BM_ColorFacesByZLevel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
