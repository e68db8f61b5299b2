// The assembly tree's forest on a large assembly: 100 top-level placements of a definition that
// places a one-point part 100 times (10,000 part occurrences, 20,100 nodes). The first build of
// the forest, and the removal of 100 entities' nodes in one batched walk beside one plain walk
// of the forest.
#include "app/assembly/SpTassmTREE.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kPlacements = 100;

struct LargeAssembly {
    LargeAssembly()
    {
        auto* part = new SpTdbINSTgroup(&model.names, nullptr);
        auto* point = new SpTdbTOPpt(1, 2, 3, &model, nullptr);
        part->addMember(point);
        model.releaseEntitySlot(point);
        auto* holder = new SpTdbINSTgroup(&model.names, nullptr);
        for (int i = 0; i < kPlacements; ++i) {
            auto* inst = new SpTdbINSTANCE(part, &model, nullptr);
            holder->addMember(inst);
            model.releaseEntitySlot(inst);
            members.push_back(inst);
        }
        for (int i = 0; i < kPlacements; ++i) new SpTdbINSTANCE(holder, &model, nullptr);
    }
    SpTdbMODEL model;
    std::vector<const SpTdbENTITY*> members;
};

int64_t walkCount(const SpTassmTREE& tree)
{
    int64_t n = 0;
    SpTassmTREEiter walk(tree);
    for (SpTassmNODE* node = walk.next(nullptr); node; node = walk.next(node)) ++n;
    return n;
}

void BM_AssemblyTreeFirstBuild(benchmark::State& state)
{
    LargeAssembly assembly;
    int64_t nodes = 0;
    for (auto _ : state) {
        SpTassmTREE tree;
        tree.build(&assembly.model);
        nodes = walkCount(tree);
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_AssemblyTreeFirstBuild)->Unit(benchmark::kMillisecond);

// Per iteration, on a fresh forest: one plain walk, then the removal of the 100 placed parts'
// nodes in one batched walk, each timed on its own clock (the build is not counted); "ratio"
// is the removal's time over the walk's, to be within 10.
void BM_AssemblyTreeRemoveHundredBesideOneWalk(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    LargeAssembly assembly;
    double walkSeconds = 0, removeSeconds = 0;
    int64_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SpTassmTREE tree;
        tree.build(&assembly.model);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(walkCount(tree));
        const auto t1 = Clock::now();
        tree.removeNodesOf(assembly.members, true, nullptr);
        const auto t2 = Clock::now();
        walkSeconds += std::chrono::duration<double>(t1 - t0).count();
        removeSeconds += std::chrono::duration<double>(t2 - t1).count();
        left = walkCount(tree);
    }
    const double n = double(state.iterations());
    state.counters["walk_us"] = 1e6 * walkSeconds / n;
    state.counters["remove_us"] = 1e6 * removeSeconds / n;
    state.counters["ratio"] = walkSeconds > 0 ? removeSeconds / walkSeconds : 0;
    // Every placement loses its parts and, pruned, goes: nothing is left.
    if (left != 0) state.SkipWithError("nodes were left after the removal");
}
BENCHMARK(BM_AssemblyTreeRemoveHundredBesideOneWalk)->Unit(benchmark::kMillisecond);

} // namespace
