// A torus of millions of triangles held as one indexed mesh, written as SAB and as XT against our
// STEP faceted write of the same model, all three in one run. The allocations per facet at two
// sizes show whether memory grows with the mesh alone.
#include "AllocationCount.h"
#include "BatchRoadModels.h"
#include "RatioTiming.h"
#include "app/driver/FileDispatch.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// rings x segments quads, each split into two triangles: 2 x rings x segments facets.
void torusMesh(SpTdbMODEL& model, int rings, int segments)
{
    auto* polygon = new SpTdbPOLYGON(&model, u"Torus");
    SpTpolyMESH& mesh = polygon->indexedMesh();
    const double R = 100, r = 30;
    for (int i = 0; i < rings; ++i) {
        const double u = 2 * std::numbers::pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double v = 2 * std::numbers::pi * j / segments;
            mesh.coords.append((R + r * std::cos(v)) * std::cos(u));
            mesh.coords.append((R + r * std::cos(v)) * std::sin(u));
            mesh.coords.append(r * std::sin(v));
        }
    }
    auto at = [&](int i, int j) { return (i % rings) * segments + (j % segments); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            for (int k : {at(i, j), at(i + 1, j), at(i + 1, j + 1), -1, at(i, j), at(i + 1, j + 1), at(i, j + 1), -1})
                mesh.indices.append(k);
        }
}

fs::path scratch(const char* extension)
{
    return fs::temp_directory_path() / ("qvx-meshbench-" + std::to_string(::getpid()) + extension);
}

// range(0): rings (segments the same): 500 gives 0.5 million facets, 1000 two million.
void BM_MeshWriteSabXtAgainstStep(benchmark::State& state)
{
    const int n = int(state.range(0));
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    torusMesh(model, n, n);
    const double facets = 2.0 * n * n;
    double seconds[3] = {0, 0, 0};
    long allocations[3] = {0, 0, 0};
    const char* extensions[3] = {".stp", ".sab", ".x_t"};
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const fs::path file = scratch(extensions[k]);
            const long before = countedAllocations();
            const double t0 = qvxbench::threadSeconds();
            if (!writeModelByType(&model, file.u16string().c_str(), false)) state.SkipWithError("the write failed");
            seconds[k] += qvxbench::threadSeconds() - t0;
            allocations[k] += countedAllocations() - before;
            fs::remove(file);
        }
    }
    const double runs = double(state.iterations());
    state.counters["step_s"] = seconds[0] / runs;
    state.counters["sab_s"] = seconds[1] / runs;
    state.counters["xt_s"] = seconds[2] / runs;
    state.counters["sab_ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
    state.counters["xt_ratio"] = seconds[0] > 0 ? seconds[2] / seconds[0] : 0;
    state.counters["sab_allocs_per_facet"] = double(allocations[1]) / runs / facets;
    state.counters["xt_allocs_per_facet"] = double(allocations[2]) / runs / facets;
    state.SetLabel(std::to_string(int(facets)) + " facets");
}
BENCHMARK(BM_MeshWriteSabXtAgainstStep)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

// The STEP faceted write of the same torus alone, for comparing builds of the STEP mesh writer
// run after run.
void BM_StepMeshWrite(benchmark::State& state)
{
    const int n = int(state.range(0));
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    torusMesh(model, n, n);
    double seconds = 0;
    long allocations = 0;
    for (auto _ : state) {
        const fs::path file = scratch(".stp");
        const long before = countedAllocations();
        const double t0 = qvxbench::threadSeconds();
        if (!writeModelByType(&model, file.u16string().c_str(), false)) state.SkipWithError("the write failed");
        seconds += qvxbench::threadSeconds() - t0;
        allocations += countedAllocations() - before;
        fs::remove(file);
    }
    const double runs = double(state.iterations());
    state.counters["step_s"] = seconds / runs;
    state.counters["allocs_per_facet"] = double(allocations) / runs / (2.0 * n * n);
    state.SetLabel(std::to_string(2 * n * n) + " facets");
}
BENCHMARK(BM_StepMeshWrite)->Arg(250)->Arg(500)->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
