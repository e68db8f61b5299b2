// An XT file of 5,000 blocks and cylinders, each a body of its own placed by an instance (the
// hand-written assembly scaled up by the fixtures' script), read into a model, against reading the
// same model as STEP, written by our STEP writer from that read: both through the reader dispatch
// with the import post-processing, in the reading thread's processor time. "ratio" is ours over
// the STEP read (goal at most 1.0). The same for 334 blocks whose 2,004 faces lie on B-surfaces,
// and for 200 blocks with one edge rounded (goal at most 3), whose tangent edges' intersection
// curves and fillet patches are also timed one by one ("edge_median_ms" goal at most 2,
// "face_max_ms" at most 100), as are those of the hand-written round block alone.
#include "RatioTiming.h"
#include "algorithms/AlgorithmSetup.h"
#include "app/driver/FileDispatch.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbMODEL.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/XtReadFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kBodies = 5000;
// Six faces each: 2,004 B-surface faces.
constexpr int kNurbsBlocks = 334;
// Two intersection edges and one blend face each.
constexpr int kRoundedBlocks = 200;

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

struct NodeTimes {
    std::vector<double> edges, faces;
};

// Every intersection curve traced between its limits and every blend's patch built, one at a
// time, in a freshly read context (the box of the file's points stands for the shell's).
bool timeNodes(const fs::path& file, NodeTimes& times)
{
    SpTxtFILEcontext context;
    if (!readXtFile(context, SpTwstr::fromUtf8(file.string()).text())) return false;
    SpTboxREC::initBox(&xtShellBox, 3);
    for (int32_t i = 1; i < context.nodeTable.count; ++i)
        if (const SpTxtENTITY* node = context.nodeAt(i); node && node->typeCode == 29)
            extendBoxByPoint(&xtShellBox, static_cast<const SpTxtPOINT*>(node)->pvec);
    for (int32_t i = 1; i < context.nodeTable.count; ++i) {
        SpTxtENTITY* node = context.nodeAt(i);
        const double t0 = qvxbench::threadSeconds();
        if (auto* curve = node && node->typeCode == 38 ? static_cast<SpTxtINTSECT*>(node) : nullptr) {
            const auto* a = curve->start.as<SpTxtLIMIT>();
            const auto* b = curve->end.as<SpTxtLIMIT>();
            SpTrefHOLDER<SpTgeomBSPLcrv> made(curve->curveBetweenPoints(a ? a->hvec[0] : nullptr, b ? b->hvec[0] : nullptr, -1, false));
            times.edges.push_back(qvxbench::threadSeconds() - t0);
        } else if (auto* blend = node && node->typeCode == 56 ? static_cast<SpTxtBLENDedge*>(node) : nullptr) {
            SpTrefHOLDER<SpTgeomBSPLsrf> made(blend->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
            times.faces.push_back(qvxbench::threadSeconds() - t0);
        }
    }
    SpTboxREC::initBox(&xtShellBox, 3);
    return true;
}

double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void reportNodes(benchmark::State& state, const NodeTimes& t)
{
    state.counters["edges"] = double(t.edges.size());
    state.counters["faces"] = double(t.faces.size());
    state.counters["edge_median_ms"] = 1e3 * median(t.edges);
    state.counters["edge_max_ms"] = 1e3 * largest(t.edges);
    state.counters["face_median_ms"] = 1e3 * median(t.faces);
    state.counters["face_max_ms"] = 1e3 * largest(t.faces);
}

void compareWithStepRead(benchmark::State& state, const std::string& kind, int bodies, bool nodes = false)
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
    NodeTimes times;
    if (nodes && !timeNodes(xt, times)) state.SkipWithError("XT file not read");
    if (nodes) reportNodes(state, times);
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

void BM_XtRoundedBlocksAgainstStepRead(benchmark::State& state)
{
    compareWithStepRead(state, "many-rounded", kRoundedBlocks, true);
}

void BM_XtRoundBlockEdgesAndFace(benchmark::State& state)
{
    installAlgorithmHooks();
    NodeTimes times;
    const fs::path file = fs::path(QVX_DATA_DIR) / ".." / "tests" / "xt" / "data" / "round-block.x_t";
    for (auto _ : state)
        if (!timeNodes(file, times)) state.SkipWithError("round-block.x_t not read");
    reportNodes(state, times);
}

} // namespace

BENCHMARK(BM_XtRoundBlockEdgesAndFace)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_XtRoundedBlocksAgainstStepRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XtModelAgainstStepRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_XtBsurfaceFacesAgainstStepRead)->Unit(benchmark::kMillisecond)->Iterations(3);
