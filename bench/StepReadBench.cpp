// Parsing STEP sample files into the linked instance table, and reading them whole into a model,
// and a file ten times the largest (its DATA repeated with fresh numbers), with the rates and the
// heap held per byte of file. bench/step_vs_occt.sh sets these beside Open CASCADE's
// whole read of the same files.
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "platform/os/SafeFileWrite.h"
#include "step/SpTstepREADctx.h"
#include "step/StepReadFile.h"
#include "step/StepConversionDriver.h"
#include "algorithms/AlgorithmSetup.h"
#include "modeldb/SpTdbENTITY.h"
#include "modeldb/SpTdbMODEL.h"
#include "RepeatedStep.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The largest sample's DATA ten times over, each copy's numbers moved past the previous one's.
fs::path tenfoldFile()
{
    return repeatedStepFile(fs::path(QVX_CORPUS_DIR) / "step" / "linkrods.step",
                            fs::temp_directory_path() / "qvx-linkrods-x10.step", 10);
}

void BM_StepParse(benchmark::State& state, const char* name)
{
    const fs::path path = name ? fs::path(QVX_CORPUS_DIR) / "step" / name : tenfoldFile();
    const fs::path schema = fs::path(QVX_DATA_DIR) / "stepschema";
    if (path.empty() || !fs::exists(path)) {
        state.SkipWithError("sample file absent");
        return;
    }
    const std::u16string wide = utf8ToUtf16(path.string());
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    double heldPerByte = 0;
    const double size = double(fs::file_size(path));
    for (auto _ : state) {
        const size_t before = heapInUse();
        // The whole parse as a read does it: estimate, open, HEADER, DATA and links.
        SpTstepREADctx context(estimateInstanceCount(wide.c_str()));
        std::ifstream in(path, std::ios::binary);
        if (!context.readStream(in, wide.c_str(), schema.string().c_str())) {
            state.SkipWithError("parse failed");
            break;
        }
        heldPerByte = double(heapInUse() - before) / size;
        benchmark::DoNotOptimize(context.instances.count);
    }
    msgLog = saved;
    state.counters["heap/byte"] = heldPerByte;
    state.counters["MB/s"] = benchmark::Counter(size / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole read into a model: parse, links and the conversion of every shape, as the batch
// translator reads a file (the import's post-processing aside).
void BM_StepReadToModel(benchmark::State& state, const char* name)
{
    const fs::path path = name ? fs::path(QVX_CORPUS_DIR) / "step" / name : tenfoldFile();
    if (path.empty() || !fs::exists(path)) {
        state.SkipWithError("sample file absent");
        return;
    }
    installAlgorithmHooks();
    connectStepConversion();
    const std::u16string wide = utf8ToUtf16(path.string());
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    double heldPerByte = 0;
    const double size = double(fs::file_size(path));
    for (auto _ : state) {
        const size_t before = heapInUse();
        SpTdbMODEL model;
        SpTrefLIST<SpTdbTOPent>* made = nullptr;
        bool ownFile = false, third = false;
        if (!readStepFile(&model, wide.c_str(), nullptr, made, ownFile, third, nullptr)) {
            state.SkipWithError("read failed");
            break;
        }
        const std::unique_ptr<SpTrefLIST<SpTdbTOPent>> owned(made);
        heldPerByte = double(heapInUse() - before) / size;
        benchmark::DoNotOptimize(model.entities.count);
    }
    msgLog = saved;
    state.counters["heap/byte"] = heldPerByte;
    state.counters["MB/s"] = benchmark::Counter(size / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_StepReadToModel, linkrods, "linkrods.step")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepReadToModel, ec_turbine, "ec_turbine-A.stp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepReadToModel, as1, "as1-oc-214-mat.stp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepReadToModel, trj3, "trj3_s1-ct-203.stp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepReadToModel, linkrods_x10, nullptr)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_StepParse, linkrods, "linkrods.step")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepParse, ec_turbine, "ec_turbine-A.stp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepParse, as1, "as1-oc-214-mat.stp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepParse, trj3, "trj3_s1-ct-203.stp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StepParse, linkrods_x10, nullptr)->Unit(benchmark::kMillisecond);

} // namespace
