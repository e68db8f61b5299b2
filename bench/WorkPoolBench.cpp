// The task pool against running the same items inline, in one run: 10,000 small items (64 loops,
// about a tenth of a microsecond) report threaded time / inline time; coarse items (about 100
// microseconds each) report the speed-up inline time / threaded time next to the core count.
#include "foundation/SpTworkPOOL.h"
#include "platform/os/CpuInfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

struct SmallItem {
    double seed = 0.0;
    int loops = 0;
    double result = 0.0;
};

void smallTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* it = static_cast<SmallItem*>(item);
    double sum = 0.0;
    for (int k = 1; k <= it->loops; ++k) sum += std::sqrt(it->seed + k);
    it->result = sum;
}

double runAll(SpTworkPOOL& pool, std::vector<SmallItem>& items)
{
    const auto start = std::chrono::steady_clock::now();
    for (SmallItem& item : items) pool.submit(smallTask, &item);
    pool.waitAll();
    benchmark::DoNotOptimize(items.data());
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: item count and loops per item. Both pools run the same items every iteration.
void BM_WorkPoolAgainstInline(benchmark::State& state)
{
    SpTworkPOOL threaded(true), inlined(false);
    std::vector<SmallItem> items(state.range(0));
    for (size_t i = 0; i < items.size(); ++i) items[i] = {double(i), static_cast<int>(state.range(1)), 0.0};
    double threadedUs = 0.0, inlineUs = 0.0;
    for (auto _ : state) {
        inlineUs += runAll(inlined, items);
        threadedUs += runAll(threaded, items);
    }
    const double n = double(state.iterations());
    state.counters["inline_ms"] = inlineUs / n / 1000.0;
    state.counters["threaded_ms"] = threadedUs / n / 1000.0;
    state.counters["threaded_over_inline"] = threadedUs / inlineUs;
    state.counters["speedup"] = inlineUs / threadedUs;
    state.counters["cores"] = countProcessorCores();
    state.counters["threads"] = threaded.maxThreads();
}

// A pool made for a few items and closed again, as a one-face body's preparation or a small
// body's tessellation does: what a short operation pays for having threads at all.
void BM_WorkPoolShortLived(benchmark::State& state)
{
    std::vector<SmallItem> items(state.range(0));
    for (size_t i = 0; i < items.size(); ++i) items[i] = {double(i), 64, 0.0};
    for (auto _ : state) {
        SpTworkPOOL pool(state.range(1) != 0);
        for (int pass = 0; pass < 4; ++pass) runAll(pool, items);
    }
}

} // namespace

BENCHMARK(BM_WorkPoolShortLived)
    ->ArgNames({"items", "threads"})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({64, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK(BM_WorkPoolAgainstInline)
    ->ArgNames({"items", "loops"})
    ->Args({10000, 64})
    ->Args({10000, 4096})
    ->Args({480, 64000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
