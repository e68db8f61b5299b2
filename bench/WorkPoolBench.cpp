// The task pool running many small items, on its threads (threaded:1) and inline (threaded:0):
// the cost of handing out and collecting an item against the work it does (loops per item).
#include "foundation/SpTworkPOOL.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kItems = 10000;

struct SmallItem {
    double seed = 0.0;
    int loops = 0;
    double result = 0.0;
};

// 64 loops are about a tenth of a microsecond, 4096 a few microseconds.
void smallTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* it = static_cast<SmallItem*>(item);
    double sum = 0.0;
    for (int k = 1; k <= it->loops; ++k) sum += std::sqrt(it->seed + k);
    it->result = sum;
}

void BM_WorkPoolSmallItems(benchmark::State& state)
{
    SpTworkPOOL pool(state.range(0) != 0);
    std::vector<SmallItem> items(kItems);
    for (int i = 0; i < kItems; ++i) items[i] = {double(i), static_cast<int>(state.range(1)), 0.0};
    for (auto _ : state) {
        for (SmallItem& item : items) pool.submit(smallTask, &item);
        pool.waitAll();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["threads"] = pool.maxThreads();
    pool.close();
    state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace

BENCHMARK(BM_WorkPoolSmallItems)
    ->ArgNames({"threaded", "loops"})
    ->ArgsProduct({{0, 1}, {64, 4096}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
