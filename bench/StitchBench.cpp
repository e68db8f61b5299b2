// Stitching a sheet of loose unit squares (every square a body of its own) into one open body:
// 50,000, 100,000 and 200,000 one-sided edges through the whole iteration ("ratio": the time of
// the 200,000-edge sheet over the 100,000-edge one, linear growth giving 2).
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "repair/SpTstitchREQUEST.h"
#include "repair/StitchFixtures.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds to stitch a sheet of about edges / 4 squares; the log goes nowhere.
double secondsToStitch(int edges, int32_t* remaining)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    const int side = static_cast<int>(std::lround(std::sqrt(edges / 4.0)));
    SpTdbMODEL model;
    std::vector<std::vector<qvxtest::Corner>> quads;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            quads.push_back({{double(i), double(j), 0}, {i + 1.0, double(j), 0}, {i + 1.0, j + 1.0, 0}, {double(i), j + 1.0, 0}});
    const std::vector<SpTdbBODY*> bodies = qvxtest::looseFaces(model, quads);
    std::ostringstream sink;
    SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(&sink);
    SpTtolerances tol;
    const auto start = Clock::now();
    SpTstitchREQUESTptr request;
    initStitchRequest(request, qvxtest::asEntities(bodies), nullptr, 1, tol, nullptr);
    int32_t iterations = 0, before = 0;
    runStitching(request, iterations, before, *remaining, tol);
    releaseStitchRequest(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    msgLog = saved;
    return seconds;
}

void BM_StitchSheet(benchmark::State& state)
{
    int32_t remaining = 0;
    for (auto _ : state) state.SetIterationTime(secondsToStitch(static_cast<int>(state.range(0)), &remaining));
    state.counters["remaining"] = remaining;
}
BENCHMARK(BM_StitchSheet)->Arg(50000)->Arg(100000)->Arg(200000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_StitchSheetDoubling(benchmark::State& state)
{
    int32_t remaining = 0;
    double small = 0, large = 0;
    for (auto _ : state) {
        small = secondsToStitch(100000, &remaining);
        large = secondsToStitch(200000, &remaining);
        state.SetIterationTime(small + large);
    }
    state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_StitchSheetDoubling)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
