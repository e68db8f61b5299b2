// Body preparation and section chaining at scale. Preparing a torus of 14 x 14 patch faces stripped
// of their p-curves inline and on the pool in one run ("ratio": inline time over pool time, beside
// the core count); chaining a closed section of 1,000 and of 100,000 shuffled segments ("ratio":
// the large run's time over the small one's, linear growth giving 100).
#include "BenchBodies.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/BodyPreparation.h"
#include "algorithms/SectionChaining.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "platform/os/CpuInfo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

SpTdbBODY* strippedTorus(SpTdbMODEL& model, SpTtolerances& tol)
{
    SpTdbBODY* body = qvxbench::torusPatches(model, tol, 3.0, 1.0, 14);
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                    if (!u.item()->isVertexUse()) u.item()->clearPcurves();
    return body;
}

double secondsToPrepare(bool threads, SpTtolerances& tol)
{
    SpTdbMODEL model;
    SpTrefHOLDER<SpTdbBODY> body(strippedTorus(model, tol));
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(preparePcurvesAndLoopsWith(*body.get(), false, 1, tol, threads));
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_BodyPreparationPoolAgainstInline(benchmark::State& state)
{
    installAlgorithmHooks();
    SpTtolerances tol;
    double inlineSeconds = 0.0, poolSeconds = 0.0;
    for (auto _ : state) {
        inlineSeconds += secondsToPrepare(false, tol);
        poolSeconds += secondsToPrepare(true, tol);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["inline_ms"] = 1e3 * inlineSeconds / n;
    state.counters["pool_ms"] = 1e3 * poolSeconds / n;
    state.counters["ratio"] = poolSeconds > 0.0 ? inlineSeconds / poolSeconds : 0.0;
    state.counters["cores"] = countProcessorCores();
}

// A circle of n chords, shuffled, every other one turned round.
std::vector<SpTsectionSEGMENT> circleSection(int n)
{
    std::vector<SpTsectionSEGMENT> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int e = 0; e < 2; ++e) {
            const double a = 2.0 * M_PI * ((i + e) % n) / n;
            SpTsectionEND& end = out[static_cast<size_t>(i)].ends[(i % 2 == 0) ? e : 1 - e];
            end.x = static_cast<float>(100.0 * std::cos(a));
            end.y = static_cast<float>(100.0 * std::sin(a));
            end.z = 7.0f;
        }
    }
    std::shuffle(out.begin(), out.end(), std::mt19937(12345));
    return out;
}

double secondsToChain(const std::vector<SpTsectionSEGMENT>& segments)
{
    std::vector<SpTsectionPOLYLINE> lines;
    const auto t0 = Clock::now();
    chainSectionSegments(segments, lines);
    benchmark::DoNotOptimize(lines.data());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_SectionChainingGrowth(benchmark::State& state)
{
    const auto small = circleSection(1000), large = circleSection(100000);
    double smallSeconds = 0.0, largeSeconds = 0.0;
    for (auto _ : state) {
        smallSeconds += secondsToChain(small);
        largeSeconds += secondsToChain(large);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ms"] = 1e3 * smallSeconds / n;
    state.counters["large_ms"] = 1e3 * largeSeconds / n;
    state.counters["ratio"] = smallSeconds > 0.0 ? largeSeconds / smallSeconds : 0.0;
}

} // namespace

BENCHMARK(BM_BodyPreparationPoolAgainstInline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SectionChainingGrowth)->Unit(benchmark::kMillisecond)->UseRealTime();
