// XT writes of corpus models against our STEP write of the same model, in one run: the screw,
// trj3_s1-ct-203 (its assembly flattened, as -write_layeredfiles does) and linkrods, each read
// through the batch road's dispatch. The
// inside-out test and the edge tolerances are timed on their own as the shares of the XT write.
#include "BatchRoadModels.h"
#include "app/driver/FileDispatch.h"
#include "foundation/SpTtolerances.h"
#include "measure/MassIntegration.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "xt/XtBodyWriter.h"
#include "xt/XtWriteFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kModels[] = {"screw.step", "trj3_s1-ct-203.stp", "linkrods.step"};

bool loadModel(SpTdbMODEL& model, int which)
{
    connectXtWriter();
    if (!qvxbench::readCorpusAsBatch(model, kModels[which])) return false;
    flattenAllInstances(&model);
    return true;
}

std::vector<SpTdbBODY*> bodiesOf(SpTdbMODEL& model)
{
    std::vector<SpTdbBODY*> bodies;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeBody) bodies.push_back(static_cast<SpTdbBODY*>(e));
    return bodies;
}

fs::path scratch(const char* extension)
{
    return fs::temp_directory_path() / ("qvx-xtbench-" + std::to_string(::getpid()) + extension);
}

void BM_XtWrite(benchmark::State& state)
{
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    xtWriteHooks.isBodyInsideOut = isBodyInsideOut;
    if (!loadModel(model, int(state.range(0)))) return state.SkipWithError("corpus file missing");
    const fs::path base = scratch("");
    for (auto _ : state)
        if (!writeXtModel(&model, base.u16string().c_str(), false)) state.SkipWithError("the write failed");
    fs::remove(base.string() + ".x_t");
    state.SetLabel(kModels[state.range(0)]);
}

void BM_StepWrite(benchmark::State& state)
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

// The share of the XT write spent deciding which solids are inside out.
void BM_XtInsideOutShare(benchmark::State& state)
{
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    if (!loadModel(model, int(state.range(0)))) return state.SkipWithError("corpus file missing");
    const std::vector<SpTdbBODY*> bodies = bodiesOf(model);
    for (auto _ : state)
        for (SpTdbBODY* body : bodies)
            if (body->kind == 1) benchmark::DoNotOptimize(isBodyInsideOut(*body, toleranceSettings));
    state.SetLabel(kModels[state.range(0)]);
}

// The share spent on the tolerances the edges are written with.
void BM_XtToleranceShare(benchmark::State& state)
{
    SpTdbMODEL model;
    qvxbench::QuietLog quiet;
    if (!loadModel(model, int(state.range(0)))) return state.SkipWithError("corpus file missing");
    std::set<SpTdbEDGE*> edges;
    for (SpTdbBODY* body : bodiesOf(model))
        for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
            for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
                for (SpTpLiter<SpTdbLOOP> l(f.item()->loops); l.advance();)
                    for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                        if (SpTdbEDGE* e = u.item()->edge()) edges.insert(e);
    int tolerant = 0, withPcurves = 0;
    for (SpTdbEDGE* e : edges) {
        withPcurves += e->firstUse && !e->firstUse->pcurves.isEmpty();
        tolerant += xtEdgeTolerance(*e, 0.001, toleranceSettings) >= xtExactTolerance;
    }
    for (auto _ : state)
        for (SpTdbEDGE* e : edges) benchmark::DoNotOptimize(xtEdgeTolerance(*e, 0.001, toleranceSettings));
    state.counters["edges"] = double(edges.size());
    state.counters["with_pcurves"] = withPcurves;
    state.counters["tolerant"] = tolerant;
    state.SetLabel(kModels[state.range(0)]);
}

} // namespace

BENCHMARK(BM_XtWrite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepWrite)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XtInsideOutShare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XtToleranceShare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
