// An XT file of 5,000 blocks and cylinders, each a body of its own placed by an instance (the
// hand-written assembly scaled up by the fixtures' script), read into a model, against reading the
// same model as STEP, written by our STEP writer from that read: both through the reader dispatch
// with the import post-processing, in the reading thread's processor time. "ratio" is ours over
// the STEP read (goal at most 1.0). The same for 334 blocks whose 2,004 faces lie on B-surfaces.
#include "RatioTiming.h"
#include "algorithms/AlgorithmSetup.h"
#include "app/driver/FileDispatch.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "modeldb/SpTdbMODEL.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kBodies = 5000;
// Six faces each: 2,004 B-surface faces.
constexpr int kNurbsBlocks = 334;

fs::path scratch(const std::string& name)
{
    return fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) / name;
}

// Written once by the fixtures' script and kept for later runs; kind is "many" or "many-nurbs".
fs::path manyBodiesFile(const std::string& kind, int bodies)
{
    const fs::path target = scratch("qvx-xt-" + kind + "-" + std::to_string(bodies) + ".x_t");
    if (fs::exists(target)) return target;
    const fs::path script = fs::path(QVX_DATA_DIR) / ".." / "tests" / "xt" / "data" / "make_fixtures.py";
    const fs::path partial = target.string() + ".part";
    const std::string command =
        "python3 '" + script.string() + "' --" + kind + " " + std::to_string(bodies) + " '" + partial.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    fs::rename(partial, target);
    return target;
}

// Processor seconds of a read into a fresh model; negative when it fails.
double timedRead(const fs::path& file, SpTdbMODEL& model)
{
    const double t0 = qvxbench::threadSeconds();
    const bool ok = readFileByType(&model, SpTwstr::fromUtf8(file.string()).text(), nullptr);
    const double t = qvxbench::threadSeconds() - t0;
    return ok ? t : -1.0;
}

void compareWithStepRead(benchmark::State& state, const std::string& kind, int bodies)
{
    installAlgorithmHooks();
    connectStepFile();
    const fs::path xt = manyBodiesFile(kind, bodies);
    if (xt.empty()) {
        state.SkipWithError("XT file not written");
        return;
    }
    const fs::path step = scratch("qvx-xt-" + kind + "-" + std::to_string(bodies) + ".stp");
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    double xtSeconds = 0, stepSeconds = 0;
    for (auto _ : state) {
        SpTdbMODEL fromXt;
        const double x = timedRead(xt, fromXt);
        if (x < 0 || !writeModelByType(&fromXt, SpTwstr::fromUtf8(step.string()).text(), false)) {
            state.SkipWithError("XT read or STEP write failed");
            break;
        }
        SpTdbMODEL fromStep;
        const double s = timedRead(step, fromStep);
        if (s < 0) {
            state.SkipWithError("STEP read failed");
            break;
        }
        xtSeconds += x;
        stepSeconds += s;
    }
    msgLog = saved;
    const double n = double(state.iterations());
    state.counters["bodies"] = bodies;
    state.counters["xt_MB"] = double(fs::file_size(xt)) / 1e6;
    state.counters["step_MB"] = fs::exists(step) ? double(fs::file_size(step)) / 1e6 : 0;
    state.counters["xt_cpu_s"] = xtSeconds / n;
    state.counters["step_cpu_s"] = stepSeconds / n;
    // Goal: at most 1.0.
    state.counters["ratio"] = stepSeconds > 0 ? xtSeconds / stepSeconds : 0;
}

void BM_XtModelAgainstStepRead(benchmark::State& state) { compareWithStepRead(state, "many", kBodies); }

void BM_XtBsurfaceFacesAgainstStepRead(benchmark::State& state) { compareWithStepRead(state, "many-nurbs", kNurbsBlocks); }

} // namespace

BENCHMARK(BM_XtModelAgainstStepRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_XtBsurfaceFacesAgainstStepRead)->Unit(benchmark::kMillisecond)->Iterations(3);
