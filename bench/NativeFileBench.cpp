// Writing and reading the native model file through a memory buffer: a model of 10,000 points
// and 1,000 cubic curves (one in four rational).
#include "BenchShapes.h"

#include "foundation/SpTdbSTREAM.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kPoints = 10000;
constexpr int kCurves = 1000;
constexpr int kCurveSpans = 20;

// Replaces the current model with the benchmark model.
void buildModel()
{
    SpTdbMODEL* m = newModel();
    for (int i = 0; i < kPoints; ++i) new SpTdbTOPpt(i % 100, i / 100, std::sin(0.01 * i), m, nullptr);
    for (int i = 0; i < kCurves; ++i)
        new SpTdbTOPbsplCRV(qvxbench::makeWavyCurve(kCurveSpans, 3, i % 4 == 0), m, nullptr);
}

std::vector<uint8_t> writeCurrentModel(benchmark::State& state)
{
    SpTdbWRITEstream out(nullptr, docData.currentModel);
    if (!docData.writeNativeFile(out, nullptr) || out.failed()) {
        state.SkipWithError("the native file could not be written");
        return {};
    }
    return std::vector<uint8_t>(out.buffer().begin(), out.buffer().end());
}

void BM_NativeWrite(benchmark::State& state)
{
    buildModel();
    size_t bytes = 0;
    for (auto _ : state) {
        SpTdbWRITEstream out(nullptr, docData.currentModel);
        docData.writeNativeFile(out, nullptr);
        bytes = out.buffer().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    newModel();
}

void BM_NativeRead(benchmark::State& state)
{
    buildModel();
    const std::vector<uint8_t> bytes = writeCurrentModel(state);
    for (auto _ : state) {
        // The read joins the file to the current model: each round starts from an empty one.
        state.PauseTiming();
        newModel();
        state.ResumeTiming();
        SpTdbREADstream in(bytes.data(), bytes.size());
        if (!docData.readNativeFile(in, nullptr) || in.offset() != bytes.size()) {
            state.SkipWithError("the native file could not be read back");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    newModel();
}

} // namespace

BENCHMARK(BM_NativeWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeRead)->Unit(benchmark::kMillisecond);
