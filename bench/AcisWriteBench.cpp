// SAT and SAB writes of corpus models against our STEP write of the same model, in one run: the
// screw, trj3_s1-ct-203 (its assembly occurrences flattened by the SAT write itself) and linkrods,
// each read through the batch road's dispatch. The inside-out test is timed on its own as its
// share of the SAT write.
#include "BatchRoadModels.h"
#include "acis/AcisModelExport.h"
#include "acis/AcisTopologyExport.h"
#include "app/driver/FileDispatch.h"
#include "foundation/SpTtolerances.h"
#include "measure/MassIntegration.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbINSTANCE.h"
#include "modeldb/SpTdbMODEL.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kModels[] = {"screw.step", "trj3_s1-ct-203.stp", "linkrods.step"};

bool loadModel(SpTdbMODEL& model, int which) { return qvxbench::readCorpusAsBatch(model, kModels[which]); }

// Every occurrence's body, as the SAT write meets them: instances are walked into.
void addOccurrenceBodies(SpTdbTOPent* e, std::vector<SpTdbBODY*>& out)
{
    if (!e) return;
    if (e->type == kTypeBody) out.push_back(static_cast<SpTdbBODY*>(e));
    if (e->type != kTypeAssembly) return;
    auto* instance = static_cast<SpTdbINSTANCE*>(e);
    if (!instance->definition) return;
    for (SpTpLiter<SpTdbTOPent> it(instance->definition->members); it.advance();) addOccurrenceBodies(it.item(), out);
}

std::vector<SpTdbBODY*> bodiesOf(SpTdbMODEL& model)
{
    std::vector<SpTdbBODY*> bodies;
    for (int32_t i = 0; i < model.entities.count; ++i) addOccurrenceBodies(model.entities.items[i], bodies);
    return bodies;
}

fs::path scratch(const char* extension)
{
    return fs::temp_directory_path() / ("qvx-satbench-" + std::to_string(::getpid()) + extension);
}

// range(1): 0 SAT text, 1 SAB binary; range(2): 1 with the inside-out test, 0 without it (the
// write timed apart from that test, as the goal against the STEP write is set).
void BM_SatWrite(benchmark::State& state)
{
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    acisWriteHooks.isBodyInsideOut = state.range(2) ? isBodyInsideOut : nullptr;
    if (!loadModel(model, int(state.range(0)))) return state.SkipWithError("corpus file missing");
    const fs::path file = scratch(state.range(1) ? ".sab" : ".sat");
    for (auto _ : state)
        if (!writeAcisModelFile(&model, file.u16string().c_str())) state.SkipWithError("the write failed");
    state.counters["bytes"] = double(fs::file_size(file));
    fs::remove(file);
    state.SetLabel(std::string(kModels[state.range(0)]) + (state.range(1) ? " sab" : " sat") +
                   (state.range(2) ? "" : " without the inside-out test"));
    acisWriteHooks.isBodyInsideOut = nullptr;
}

void BM_StepWriteBesideSat(benchmark::State& state)
{
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    if (!loadModel(model, int(state.range(0)))) return state.SkipWithError("corpus file missing");
    const fs::path file = scratch(".stp");
    for (auto _ : state)
        if (!writeModelByType(&model, file.u16string().c_str(), false)) state.SkipWithError("the write failed");
    fs::remove(file);
    state.SetLabel(kModels[state.range(0)]);
}

// The share of the SAT write spent deciding which solids are inside out: each model body once,
// as the write asks it however many occurrences place the body.
void BM_SatInsideOutShare(benchmark::State& state)
{
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    if (!loadModel(model, int(state.range(0)))) return state.SkipWithError("corpus file missing");
    std::vector<SpTdbBODY*> bodies = bodiesOf(model);
    std::sort(bodies.begin(), bodies.end());
    bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
    for (auto _ : state)
        for (SpTdbBODY* body : bodies)
            if (body->kind == 1) benchmark::DoNotOptimize(isBodyInsideOut(*body, toleranceSettings));
    state.counters["bodies"] = double(bodies.size());
    state.SetLabel(kModels[state.range(0)]);
}

} // namespace

BENCHMARK(BM_SatWrite)->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepWriteBesideSat)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SatInsideOutShare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
