// What a deletion takes with it, on an assembly of depth 6 whose every level holds 4 definitions,
// each placing all 4 of the level below: a bottom part has 4^5 occurrence paths under the root.
// The analysis answers per definition and must stay far under 50 ms; the walk over every
// occurrence path (the repeated-occurrence test done by enumeration) runs beside it for scale.
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "modeldb/SpTdrawPATH.h"
#include "operations/edit/SpTdeleteENT.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kLevels = 6;
constexpr int kShared = 4;

struct SharedAssembly {
    SpTdbINSTANCE* root = nullptr;
    SpTdbTOPpt* part = nullptr;
    SpTdrawPATH firstPath;
};

// The model's current assembly; the part is the first bottom definition's point.
SharedAssembly buildShared(SpTdbMODEL& model)
{
    SharedAssembly built;
    std::vector<SpTdbINSTgroup*> below;
    for (int d = 0; d < kShared; ++d) {
        auto* def = new SpTdbINSTgroup(&model.names, nullptr);
        auto* point = new SpTdbTOPpt(d, 0, 0, &model, nullptr);
        def->addMember(point);
        model.releaseEntitySlot(point);
        if (d == 0) built.part = point;
        below.push_back(def);
    }
    for (int level = 1; level < kLevels; ++level) {
        std::vector<SpTdbINSTgroup*> above;
        for (int d = 0; d < kShared; ++d) {
            auto* def = new SpTdbINSTgroup(&model.names, nullptr);
            for (SpTdbINSTgroup* b : below) {
                auto* inst = new SpTdbINSTANCE(b, &model, nullptr);
                def->addMember(inst);
                model.releaseEntitySlot(inst);
            }
            above.push_back(def);
        }
        below = above;
    }
    auto* top = new SpTdbINSTgroup(&model.names, nullptr);
    for (SpTdbINSTgroup* b : below) {
        auto* inst = new SpTdbINSTANCE(b, &model, nullptr);
        top->addMember(inst);
        model.releaseEntitySlot(inst);
    }
    built.root = new SpTdbINSTANCE(top, &model, nullptr);
    // The first path down: the first member at every level.
    SpTdbINSTANCE* at = built.root;
    while (at) {
        built.firstPath.push(at);
        SpTdbTOPent* first = at->definition->members.head->value;
        at = first->type == kTypeAssembly ? static_cast<SpTdbINSTANCE*>(first) : nullptr;
    }
    return built;
}

void BM_DeletionAnalysisOnSharedAssembly(benchmark::State& state)
{
    SpTdbMODEL* model = newModel();
    const SharedAssembly built = buildShared(*model);
    const std::vector<SpTdbENTITY*> picked{built.part};
    // Picked under its first path: the repeated-occurrence test; picked alone: the emptied walk.
    const std::vector<const SpTdrawPATH*> under{&built.firstPath};
    const std::vector<const SpTdrawPATH*> alone{nullptr};
    for (auto _ : state) {
        benchmark::DoNotOptimize(deletionAffectsOthers(picked, under));
        benchmark::DoNotOptimize(deletionAffectsOthers(picked, alone));
    }
    if (!deletionAffectsOthers(picked, under) || !deletionAffectsOthers(picked, alone))
        state.SkipWithError("the shared part must take others with it");
    state.counters["definitions"] = kLevels * kShared + 1;
}
BENCHMARK(BM_DeletionAnalysisOnSharedAssembly)->Unit(benchmark::kMillisecond);

// The same question answered by listing every occurrence path of the part.
void BM_DeletionPathEnumerationOnSharedAssembly(benchmark::State& state)
{
    SpTdbMODEL* model = newModel();
    const SharedAssembly built = buildShared(*model);
    int32_t paths = 0;
    for (auto _ : state) {
        SpTrefHOLDER<SpTdrawPATHlst> list(new SpTdrawPATHlst);
        SpTdbINSTANCE::collectOccurrencePaths(*model, built.part, *list);
        paths = list->count();
        benchmark::DoNotOptimize(paths);
    }
    state.counters["paths"] = paths;
}
BENCHMARK(BM_DeletionPathEnumerationOnSharedAssembly)->Unit(benchmark::kMillisecond);

} // namespace
