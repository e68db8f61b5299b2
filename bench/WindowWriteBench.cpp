// The window's Write As STEP and Write All As STL of the largest corpus model (linkrods.step)
// beside the batch translator's write of the same model to the same kind of file (what `-o`
// does once the inputs are read), both in one run: counters window_us and batch_us per write and
// "ratio", window time over batch time (the goal: at most 1.1). The window adds the file dialog and the operation around
// the same writer and must not copy the model. The batch STL write alone on a thread of its own beside the
// same write on the calling thread tells the cost of the window's worker thread apart from the rest.
#include "app/driver/FileDispatch.h"
#include "app/driver/WriterOperations.h"
#include "display/DisplaySettings.h"
#include "display/pick/WindowPorts.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/TranslatorOptions.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "support/BatchRoad.h"

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The model read once, as the batch road reads it; false when the corpus file is absent.
bool readLargestModel()
{
    static const bool read = [] {
        qvxtest::connectBatchRoad();
        setProgramFolder(SpTwstr::fromUtf8(QVX_DATA_DIR).buffer);
        useBatchPorts();
        const fs::path file = fs::path(QVX_CORPUS_DIR) / "step" / "linkrods.step";
        if (!fs::exists(file)) return false;
        newModel();
        return readFileByType(docData.currentModel, file.u16string().c_str(), nullptr);
    }();
    return read;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs a and b once an iteration, taking turns at going first so that neither gains from what the
// other leaves warm; gives their mean seconds.
template <class A, class B>
std::pair<double, double> timeInTurns(benchmark::State& state, A a, B b)
{
    double aSeconds = 0, bSeconds = 0;
    bool aFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool aTurn = (turn == 0) == aFirst;
            const auto start = std::chrono::steady_clock::now();
            aTurn ? a() : b();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (aTurn ? aSeconds : bSeconds) += seconds;
        }
        aFirst = !aFirst;
    }
    const double n = double(state.iterations());
    return {aSeconds / n, bSeconds / n};
}

template <class Window>
void compareWithBatch(benchmark::State& state, const char* extension, Window window)
{
    if (!readLargestModel()) {
        state.SkipWithError("corpus file step/linkrods.step is missing or unread");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("qvx-window-write-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string batchPath = (dir / (std::string("batch.") + extension)).string();
    const std::string windowPath = (dir / (std::string("window.") + extension)).string();
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    const auto writeWindow = [&] {
        windowPorts.answers.push(SpTwstr::fromUtf8(windowPath));
        window();
    };
    const auto writeBatch = [&] { writeModelByType(docData.currentModel, utf8ToUtf16(batchPath).c_str(), false); };
    const auto [windowSeconds, batchSeconds] = timeInTurns(state, writeWindow, writeBatch);
    state.counters["window_us"] = 1e6 * windowSeconds;
    state.counters["batch_us"] = 1e6 * batchSeconds;
    state.counters["ratio"] = batchSeconds > 0 ? windowSeconds / batchSeconds : 0;
    msgLog = saved;
    state.counters["bytes"] = double(fs::file_size(windowPath));
    fs::remove_all(dir);
}

void BM_WindowWriteStepVsBatch(benchmark::State& state)
{
    translatorOptions.stepAp214 = 1;
    compareWithBatch(state, "stp", [] {
        SpTwSTEP operation(kWriteAll, 214);
        operation.execute();
    });
}
BENCHMARK(BM_WindowWriteStepVsBatch)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_WindowWriteStlVsBatch(benchmark::State& state)
{
    translatorOptions.binaryStl = 1;
    compareWithBatch(state, "stl", [] {
        SpTwSTL operation(true);
        operation.execute();
    });
}
BENCHMARK(BM_WindowWriteStlVsBatch)->Unit(benchmark::kMillisecond)->Iterations(6);

// The batch STL write on a thread started for it, as the window's worker is, and on the calling
// thread, taking turns: counters thread_us, inline_us and ratio, and the writing thread's own
// processor time thread_cpu_us, inline_cpu_us and cpu_ratio.
void BM_BatchStlOnThreadVsInline(benchmark::State& state)
{
    if (!readLargestModel()) {
        state.SkipWithError("corpus file step/linkrods.step is missing or unread");
        return;
    }
    translatorOptions.binaryStl = 1;
    const fs::path dir = fs::temp_directory_path() / ("qvx-thread-write-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::u16string path = (dir / "batch.stl").u16string();
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    // The writing thread's own processor time beside the wall time: the pool's share and the
    // waits of a loaded machine left out.
    double threadCpu = 0, inlineCpu = 0;
    const auto write = [&](double& cpu) {
        const double start = threadCpuSeconds();
        writeModelByType(docData.currentModel, path.c_str(), false);
        cpu += threadCpuSeconds() - start;
    };
    const auto onThread = [&] { std::thread(write, std::ref(threadCpu)).join(); };
    const auto inlined = [&] { write(inlineCpu); };
    const auto [threadSeconds, inlineSeconds] = timeInTurns(state, onThread, inlined);
    state.counters["thread_us"] = 1e6 * threadSeconds;
    state.counters["inline_us"] = 1e6 * inlineSeconds;
    state.counters["ratio"] = inlineSeconds > 0 ? threadSeconds / inlineSeconds : 0;
    const double n = double(state.iterations());
    state.counters["thread_cpu_us"] = 1e6 * threadCpu / n;
    state.counters["inline_cpu_us"] = 1e6 * inlineCpu / n;
    state.counters["cpu_ratio"] = inlineCpu > 0 ? threadCpu / inlineCpu : 0;
    msgLog = saved;
    fs::remove_all(dir);
}
BENCHMARK(BM_BatchStlOnThreadVsInline)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
