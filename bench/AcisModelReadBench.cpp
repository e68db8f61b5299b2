// A polyhedral sphere of 200,000 plane faces (the body ezdxf's body_from_mesh makes, built through
// the kernel's constructors) saved as SAT and SAB, and a sheet of 10,000 bicubic spline faces saved
// as SAT, read into a model through the reader dispatch, against our read of the same body written
// as STEP by Open CASCADE (our STEP of the SAT read, read and written again by occt-draw: the same
// nets). Processor time of the reading thread; "ratio" is ours over the STEP read (goals: SAB at
// most 0.7 and SAT at most 1.0 for the sphere, SAT at most 1.2 for the splines); the heap growth
// of the read is given beside the file sizes.
#include "BenchMeshes.h"
#include "RatioTiming.h"
#include "algorithms/AlgorithmSetup.h"
#include "app/driver/FileDispatch.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTstr.h"
#include "modeldb/SpTdbMODEL.h"
#include "platform/kernel/MeshBody.h"
#include "platform/kernel/PatchBody.h"
#include "support/ShellRun.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// 500 segments x 400 stacks: 200,000 facets.
constexpr int kSegments = 500;
constexpr int kStacks = 400;
// 100 x 100 bicubic patches.
constexpr int kSheetCells = 100;

fs::path scratch(const std::string& name)
{
    return fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) / name;
}

// The SAT and SAB files, written once and kept for later runs.
bool writeSphereFiles(const fs::path& sat, const fs::path& sab)
{
    if (fs::exists(sat) && fs::exists(sab)) return true;
    const qvxbench::Mesh mesh = qvxbench::sphere(kSegments, kStacks, 100);
    ENTITY_LIST list;
    list.add(kerneltest::bodyFromMesh(mesh.points, mesh.faces));
    bool ok = true;
    for (const bool text : {true, false}) {
        api_save_version(text ? 7 : 21, text ? 0 : 8);
        const fs::path target = text ? sat : sab;
        const fs::path partial = target.string() + ".part";
        std::FILE* f = std::fopen(partial.c_str(), text ? "w" : "wb");
        ok = ok && f && api_save_entity_list(f, text, list).ok();
        if (f) std::fclose(f);
        if (ok) fs::rename(partial, target);
    }
    api_del_entity_list(list);
    return ok;
}

// The spline sheet's SAT, written once and kept for later runs.
bool writeSheetFile(const fs::path& sat)
{
    if (fs::exists(sat)) return true;
    ENTITY_LIST list;
    list.add(kerneltest::patchSheet(kerneltest::PatchBox{100, 5, 30}, kSheetCells));
    api_save_version(7, 0);
    const fs::path partial = sat.string() + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "w");
    const bool ok = f && api_save_entity_list(f, 1, list).ok();
    if (f) std::fclose(f);
    if (ok) fs::rename(partial, sat);
    api_del_entity_list(list);
    return ok;
}

// Our STEP of the body, read and written again by Open CASCADE; kept for later runs.
bool writeOcctStep(const fs::path& sat, const fs::path& step)
{
    if (fs::exists(step)) return true;
    const fs::path ours = scratch(sat.stem().string() + "-ours.stp");
    SpTdbMODEL model;
    if (!readFileByType(&model, SpTwstr::fromUtf8(sat.string()).text(), nullptr)) return false;
    if (!writeModelByType(&model, SpTwstr::fromUtf8(ours.string()).text(), false)) return false;
    const fs::path script = scratch(sat.stem().string() + ".tcl");
    const fs::path partial = step.string() + ".part.stp";
    std::FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "pload ALL\ntestreadstep {%s} s\ntestwritestep {%s} s\nexit\n", ours.c_str(), partial.c_str());
    std::fclose(f);
    qvxtest::runShell("occt-draw -b -f '" + script.string() + "' >/dev/null 2>&1");
    if (!fs::exists(partial)) return false;
    fs::rename(partial, step);
    return true;
}

struct Read {
    double seconds = -1;
    double heapMB = 0;
};

Read timedRead(const fs::path& file)
{
    Read r;
    SpTdbMODEL model;
    const std::size_t before = mallinfo2().uordblks;
    const double t0 = qvxbench::threadSeconds();
    const bool ok = readFileByType(&model, SpTwstr::fromUtf8(file.string()).text(), nullptr);
    const double t = qvxbench::threadSeconds() - t0;
    r.heapMB = double(mallinfo2().uordblks - before) / 1e6;
    if (ok) r.seconds = t;
    return r;
}

void BM_AcisModelAgainstStepRead(benchmark::State& state)
{
    installAlgorithmHooks();
    connectStepFile();
    const fs::path sat = scratch("qvx-acis-sphere-200k.sat"), sab = scratch("qvx-acis-sphere-200k.sab");
    const fs::path step = scratch("qvx-acis-sphere-200k-occt.stp");
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    if (!writeSphereFiles(sat, sab) || !writeOcctStep(sat, step)) {
        msgLog = saved;
        state.SkipWithError("fixture files not written (occt-draw missing?)");
        return;
    }
    double satSeconds = 0, sabSeconds = 0, stepSeconds = 0, satHeap = 0, sabHeap = 0;
    for (auto _ : state) {
        const Read a = timedRead(sat), b = timedRead(sab), s = timedRead(step);
        if (a.seconds < 0 || b.seconds < 0 || s.seconds < 0) {
            state.SkipWithError("a read failed");
            break;
        }
        satSeconds += a.seconds;
        sabSeconds += b.seconds;
        stepSeconds += s.seconds;
        satHeap = a.heapMB;
        sabHeap = b.heapMB;
    }
    msgLog = saved;
    const double n = double(state.iterations());
    state.counters["faces"] = double(kSegments) * kStacks;
    state.counters["sat_MB"] = double(fs::file_size(sat)) / 1e6;
    state.counters["sab_MB"] = double(fs::file_size(sab)) / 1e6;
    state.counters["step_MB"] = double(fs::file_size(step)) / 1e6;
    state.counters["sat_heap_MB"] = satHeap;
    state.counters["sab_heap_MB"] = sabHeap;
    state.counters["sat_cpu_s"] = satSeconds / n;
    state.counters["sab_cpu_s"] = sabSeconds / n;
    state.counters["step_cpu_s"] = stepSeconds / n;
    state.counters["ratio_sat"] = stepSeconds > 0 ? satSeconds / stepSeconds : 0;
    state.counters["ratio_sab"] = stepSeconds > 0 ? sabSeconds / stepSeconds : 0;
}

void BM_SplineSatAgainstStepRead(benchmark::State& state)
{
    installAlgorithmHooks();
    connectStepFile();
    const fs::path sat = scratch("qvx-acis-splines-10k.sat"), step = scratch("qvx-acis-splines-10k-occt.stp");
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(nullptr);
    if (!writeSheetFile(sat) || !writeOcctStep(sat, step)) {
        msgLog = saved;
        state.SkipWithError("fixture files not written (occt-draw missing?)");
        return;
    }
    double satSeconds = 0, stepSeconds = 0, satHeap = 0;
    for (auto _ : state) {
        const Read a = timedRead(sat), s = timedRead(step);
        if (a.seconds < 0 || s.seconds < 0) {
            state.SkipWithError("a read failed");
            break;
        }
        satSeconds += a.seconds;
        stepSeconds += s.seconds;
        satHeap = a.heapMB;
    }
    msgLog = saved;
    const double n = double(state.iterations());
    state.counters["faces"] = double(kSheetCells) * kSheetCells;
    state.counters["sat_MB"] = double(fs::file_size(sat)) / 1e6;
    state.counters["step_MB"] = double(fs::file_size(step)) / 1e6;
    state.counters["sat_heap_MB"] = satHeap;
    state.counters["sat_cpu_s"] = satSeconds / n;
    state.counters["step_cpu_s"] = stepSeconds / n;
    state.counters["ratio_sat"] = stepSeconds > 0 ? satSeconds / stepSeconds : 0;
}

} // namespace

BENCHMARK(BM_AcisModelAgainstStepRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SplineSatAgainstStepRead)->Unit(benchmark::kMillisecond)->Iterations(3);
