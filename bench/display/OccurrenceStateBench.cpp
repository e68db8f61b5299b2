// Hidden-occurrence lookups at the rate a frame asks them: a point used 10,000 times (100
// top-level instances of a definition that places it 100 times), 100 of its occurrences hidden,
// every occurrence asked once per frame through one working path. The answer compares instance
// pointers only: allocations per frame are counted and must be 0.
#include "AllocationCount.h"
#include "modeldb/AssemblyFixtures.h"
#include "modeldb/SpTattri.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSide = 100;

void BM_BlankedOnPathOverTenThousandOccurrences(benchmark::State& state)
{
    SpTdbMODEL model;
    auto* part = new SpTdbINSTgroup(&model.names, u"Part");
    auto* row = new SpTdbINSTgroup(&model.names, u"Row");
    auto* point = qvxtest::putInto(model, part, new SpTdbTOPpt(0.0, 0.0, 0.0, &model, u"P"));
    std::vector<SpTdbINSTANCE*> inner, outer;
    for (int i = 0; i < kSide; ++i) inner.push_back(qvxtest::putInto(model, row, new SpTdbINSTANCE(part, &model, nullptr)));
    for (int i = 0; i < kSide; ++i) outer.push_back(new SpTdbINSTANCE(row, &model, nullptr));
    auto* hidden = new SpTdrawPATHlst;
    for (int i = 0; i < kSide; ++i) {
        auto* path = new SpTdrawPATH(2);
        path->push(outer[size_t(i)]);
        path->push(inner[size_t(kSide - 1 - i)]);
        hidden->append(path);
    }
    addAttribute(point->attributes, "blnkPth", kAttriCounted, SpTattriVALUE::ofCounted(hidden));

    // The working path gets its two slots before the frames, as a walk's path has them after its
    // first descent.
    SpTdrawPATH working(2);
    working.push(outer[0]);
    working.push(inner[0]);
    working.pop();
    working.pop();
    long allocations = 0;
    int found = 0;
    for (auto _ : state) {
        const long before = countedAllocations();
        found = 0;
        for (SpTdbINSTANCE* o : outer) {
            working.push(o);
            for (SpTdbINSTANCE* i : inner) {
                working.push(i);
                found += point->isBlankedOnPath(&working);
                working.pop();
            }
            working.pop();
        }
        allocations += countedAllocations() - before;
        benchmark::DoNotOptimize(found);
    }
    if (found != kSide) state.SkipWithError("not every hidden occurrence was found");
    state.counters["lookups"] = kSide * kSide;
    state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_BlankedOnPathOverTenThousandOccurrences)->Unit(benchmark::kMillisecond);

} // namespace
