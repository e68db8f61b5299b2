// The operation manager under a script of 10,000 inputs through the test drive (no view, no
// redraw): Move operations over 1,000 points, each a command, a pick, Complete and the typed
// vector. Reports the time per input and how often the model's display list was compiled (only
// an execute that answers true asks for it; moving points answers false).
#include "display/DisplaySettings.h"
#include "display/pick/SpToperMANAGER.h"
#include "display/pick/WindowPorts.h"
#include "modeldb/EntityServices.h"
#include "modeldb/SpTdbPOINT.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/OperationsSetup.h"
#include "operations/framework/TestDrive.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 1000;
constexpr int kInputs = 10000;

int compiledLists = 0;

uint32_t countCompile(SpTdbMODEL&)
{
    ++compiledLists;
    return 0;
}

// Four lines per move: the command, a pick by name, Complete and the vector.
std::vector<std::string> moveScript()
{
    std::vector<std::string> lines;
    for (int i = 0; lines.size() < size_t(kInputs); ++i) {
        lines.push_back("command 33083");
        lines.push_back("pick P" + std::to_string(i % kPoints));
        lines.push_back("complete");
        lines.push_back("type 1 0 0");
    }
    return lines;
}

void BM_OperationManagerScript(benchmark::State& state)
{
    connectDisplayHooks();
    connectOperations();
    useBatchPorts();
    SpTdbMODEL* model = newModel();
    for (int i = 0; i < kPoints; ++i) new SpTdbTOPpt(i, 0, 0, model, utf8ToUtf16("P" + std::to_string(i)).c_str());
    const auto savedCompile = displayHooks.compileModelList;
    displayHooks.compileModelList = countCompile;
    compiledLists = 0;
    const std::vector<std::string> lines = moveScript();
    const int64_t redrawsBefore = batchView.redraws;
    double seconds = 0;
    bool failed = false;
    for (auto _ : state) {
        SpTtestDRIVE drive;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& line : lines) {
            std::string reason;
            if (!drive.runLine(line, reason)) failed = true;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (failed) state.SkipWithError("a script line did not run");
    const double inputs = double(state.iterations()) * kInputs;
    state.counters["us_per_input"] = seconds / inputs * 1e6;
    state.counters["list_builds"] = compiledLists;
    state.counters["view_redraws"] = double(batchView.redraws - redrawsBefore);
    state.SetItemsProcessed(int64_t(inputs));
    displayHooks.compileModelList = savedCompile;
    operationManager.cancelAll();
    operationManager.dropUndoable();
    newModel();
}
BENCHMARK(BM_OperationManagerScript)->Unit(benchmark::kMillisecond);

} // namespace
