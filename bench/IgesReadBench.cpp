// Reading IGES sample files into a file context (no conversion), and whole reads into a model with
// every body prepared: bearing.iges, the spring, occ22470 and BIGES. bench/iges_vs_occt.sh sets
// these beside Open CASCADE's whole read of the same files. The processor time is the process's,
// so that the preparation's pool threads count.
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/SpTigesCONVERT.h"
#include "iges/SpTigesFILEctx.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

void BM_IgesRead(benchmark::State& state, const char* name)
{
    const std::filesystem::path path = std::filesystem::path(QVX_CORPUS_DIR) / "iges" / name;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("sample file absent");
        return;
    }
    const std::u16string wide = utf8ToUtf16(path.string());
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    size_t entities = 0;
    for (auto _ : state) {
        // The whole read as the open command does it: estimate, open, read.
        const int32_t estimate = estimateIgesEntityCount(wide.c_str());
        std::ifstream in(path, std::ios::binary);
        SpTigesFILEctx context(in, wide.c_str(), estimate);
        entities = size_t(context.entityCount());
        benchmark::DoNotOptimize(entities);
    }
    msgLog = saved;
    state.counters["entities"] = double(entities);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

// Read, converted into a fresh model and every new body prepared (p-curves and loops), as an open
// does before the model is shown.
void BM_IgesReadToModel(benchmark::State& state, const char* name)
{
    const std::filesystem::path path = std::filesystem::path(QVX_CORPUS_DIR) / "iges" / name;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("sample file absent");
        return;
    }
    installAlgorithmHooks();
    installIgesGeometryHooks();
    const std::u16string wide = utf8ToUtf16(path.string());
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    size_t made = 0;
    for (auto _ : state) {
        SpTdbMODEL model;
        const int32_t estimate = estimateIgesEntityCount(wide.c_str());
        std::ifstream in(path, std::ios::binary);
        SpTigesFILEctx context(in, wide.c_str(), estimate);
        std::unique_ptr<SpTrefLIST<SpTdbTOPent>> results(convertIgesFile(&model, context, nullptr));
        made = 0;
        for (int32_t i = 1; i < model.entities.count; ++i)
            if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeBody) {
                static_cast<SpTdbBODY*>(e)->prepareOnce(false, 0, toleranceSettings);
                ++made;
            }
        benchmark::DoNotOptimize(made);
    }
    msgLog = saved;
    state.counters["bodies"] = double(made);
}

BENCHMARK_CAPTURE(BM_IgesReadToModel, bearing, "bearing.iges")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_IgesReadToModel, spring, "bug22869_Spring.igs")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_IgesReadToModel, occ22470, "occ22470.igs")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_IgesReadToModel, biges, "BIGES.igs")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_CAPTURE(BM_IgesRead, bearing, "bearing.iges")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_IgesRead, spring, "bug22869_Spring.igs")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_IgesRead, occ22470, "occ22470.igs")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
