// The export tessellation of a torus cut into 16 x 16 patch faces and of a block with a round
// hole, inline and on the pool, at two accuracies; each run also writes its triangles as binary
// STL into the temporary folder, where bench/tessellation_vs_occt.sh measures their deviation;
// and the corpus screw read from STEP and prepared (not timed), meshed the same ways; and the
// pool's speed-up on torus bodies of a few hundred patch faces, inline and pooled in one run;
// and STEP files a script names, each at its own accuracy.
#include "BenchBodies.h"
#include "CorpusStepRead.h"
#include "RatioTiming.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/FilePaths.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "platform/os/CpuInfo.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/EdgeSplits.h"
#include "tessellation/EdgeSubdivision.h"
#include "tessellation/ExportMeshes.h" // tests/ holds the mesh readers
#include "tessellation/ExportTessellation.h"
#include "tessellation/SolidBodies.h"
#include "tessellation/SpTdispBDRYpt.h"
#include "step/StepConversionDriver.h"
#include "step/StepReadFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The torus and block sizes the script builds alike in DRAW.
constexpr double kTorusR = 3.0, kTorusr = 1.0, kBlockA = 10.0, kBlockC = 4.0, kHoleR = 3.0;
constexpr double kAccuracies[2] = {0.01, 0.001};

std::string stlPath(const char* shape, double accuracy, bool pool)
{
    const char* tmp = std::getenv("TMPDIR");
    char value[32];
    std::snprintf(value, sizeof value, "%g", accuracy);
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx-tess-" + shape + "-" + value + (pool ? "-pool" : "-inline") + ".stl";
}

// Arguments: shape (0 torus patches, 1 block with a hole), accuracy index, pool (0 or 1).
void BM_ExportTessellation(benchmark::State& state)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL model;
    SpTtolerances tol;
    const bool torus = state.range(0) == 0, pool = state.range(2) == 1;
    const double accuracy = kAccuracies[state.range(1)];
    SpTrefHOLDER<SpTdbBODY> body(torus ? qvxbench::torusPatches(model, tol, kTorusR, kTorusr, 16)
                                       : qvxtest::blockWithHole(model, kBlockA, kBlockC, kHoleR, tol));
    const double size = SpTdbBODY::largestExtent(body.get());
    qvxtest::Settings settings(accuracy);
    tessellationSettings.useThreads = pool;
    for (auto _ : state) buildExportTessellation(body.get(), size, tol);
    const std::vector<qvxtest::ExportFace> faces = qvxtest::exportFaces(body.get());
    size_t triangles = 0;
    for (const auto& f : faces) triangles += f.triangles.size();
    state.counters["triangles"] = double(triangles);
    qvxtest::writeBinaryStl(stlPath(torus ? "torus" : "block", accuracy, pool), faces);
    freeExportTessellation(body.get());
    tessellationSettings.useThreads = true;
}

// The first body of the model, prepared as the batch road does before a write.
SpTdbBODY* firstPreparedBody(SpTdbMODEL& model)
{
    for (int32_t i = 1; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeBody) {
            SpTdbBODY* body = static_cast<SpTdbBODY*>(e);
            body->prepareOnce(false, 0, toleranceSettings);
            return body;
        }
    return nullptr;
}

// Arguments: accuracy index, pool (0 or 1).
void BM_ExportTessellationScrew(benchmark::State& state)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL model;
    SpTdbBODY* body = qvxbench::readCorpusStep(model, "screw.step") ? firstPreparedBody(model) : nullptr;
    if (!body) {
        state.SkipWithError("screw.step absent or unread");
        return;
    }
    const bool pool = state.range(1) == 1;
    const double accuracy = kAccuracies[state.range(0)];
    const double size = SpTdbBODY::largestExtent(body);
    qvxtest::Settings settings(accuracy);
    tessellationSettings.useThreads = pool;
    for (auto _ : state) buildExportTessellation(body, size, toleranceSettings);
    const std::vector<qvxtest::ExportFace> faces = qvxtest::exportFaces(body);
    size_t triangles = 0;
    for (const auto& f : faces) triangles += f.triangles.size();
    state.counters["triangles"] = double(triangles);
    qvxtest::writeBinaryStl(stlPath("screw", accuracy, pool), faces);
    freeExportTessellation(body);
    tessellationSettings.useThreads = true;
}

// The torus of n x n patch faces, its size and the accuracy set, with the hooks its builds need.
struct TorusRun {
    TorusRun(int n, double accuracy) : settings(accuracy)
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        body.reset(qvxbench::torusPatches(model, tol, kTorusR, kTorusr, n));
        size = SpTdbBODY::largestExtent(body.get());
    }
    SpTdbMODEL model;
    SpTtolerances tol;
    SpTrefHOLDER<SpTdbBODY> body;
    double size = 0.0;
    qvxtest::Settings settings;
};

// Arguments: patches per turn (16: 256 faces, 24: 576 faces), accuracy index. The export
// tessellation of the same torus body inline and on the pool in each iteration: "ratio" is the
// speed-up, reported with the cores, the pool's threads and the load average when it ends (other
// work on the machine takes cores from the pool).
void BM_ExportTessellationPoolAgainstInline(benchmark::State& state)
{
    TorusRun run(int(state.range(0)), kAccuracies[state.range(1)]);
    auto build = [&](bool threads) {
        tessellationSettings.useThreads = threads;
        buildExportTessellation(run.body.get(), run.size, run.tol);
        freeExportTessellation(run.body.get());
    };
    qvxbench::timePoolAgainstInline(state, countProcessorCores(), [&] { build(false); }, [&] { build(true); });
    tessellationSettings.useThreads = true;
    SpTworkPOOL pool(true);
    double load[1] = {-1.0};
    getloadavg(load, 1);
    state.counters["faces"] = double(state.range(0) * state.range(0));
    state.counters["cores"] = countProcessorCores();
    state.counters["threads"] = pool.maxThreads();
    state.counters["load"] = load[0];
}

// Arguments: patches per turn (4 to 24: 16 to 576 faces), accuracy index. The free of the torus's
// export tessellation on the calling thread and on a pool in each iteration (each after a build
// of its own, not timed): "inline_us", "pool_us" (wall) and "owner_cpu_us" (the calling thread's
// processor time in the pooled free), from which the body size at which freeing on threads pays;
// "points" (the context's boundary points) and "corners" (the faces' export corners) size it.
void BM_FreeExportTessellationPoolAgainstInline(benchmark::State& state)
{
    TorusRun run(int(state.range(0)), kAccuracies[state.range(1)]);
    SpTresultEXTRAS extras;
    extras.face = [](SpTdbFACE* f) {
        delete getExportMesh(f);
        removeAttribute(f->attributes, "oempts");
    };
    extras.edge = freeEdgeSamples;
    double seconds[2] = {0.0, 0.0}, owner = 0.0;
    int32_t points = 0;
    int64_t corners = 0;
    for (auto _ : state) {
        for (const bool threads : {false, true}) {
            buildExportTessellation(run.body.get(), run.size, run.tol);
            const auto* context = static_cast<SpTtessCONTEXT*>(findAttribute(run.body->attributes, "oemtss").p);
            points = context ? context->pointCount() : 0;
            corners = 0;
            for (SpTpLiter<SpTdbSHELL> sh(run.body->shells); sh.advance();)
                for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();)
                    if (const SpTtessVERTEXarray* mesh = getExportMesh(f.item())) corners += mesh->usedCount();
            SpTworkPOOL pool(threads);
            const double o0 = qvxbench::threadSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            clearBodyTessellation(run.body.get(), &pool, extras);
            seconds[threads] += qvxbench::secondsSince(t0);
            if (threads) owner += qvxbench::threadSeconds() - o0;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["faces"] = double(state.range(0) * state.range(0));
    state.counters["inline_us"] = 1e6 * seconds[0] / n;
    state.counters["pool_us"] = 1e6 * seconds[1] / n;
    state.counters["owner_cpu_us"] = 1e6 * owner / n;
    state.counters["points"] = points;
    state.counters["corners"] = double(corners);
}

// One slice of the ceiling run: a body of its own (a copy of the torus) and the faces of it this
// slice meshes; the processor seconds of its thread in each phase (grids and edge points, face
// meshes, frees), added up over the runs.
struct CeilingSlice {
    SpTdbBODY* body = nullptr;
    std::vector<SpTdbFACE*> faces;
    double size = 0.0;
    double cpu[3] = {0.0, 0.0, 0.0};
};

void meshSlice(CeilingSlice& slice, const SpTtolerances& tol)
{
    SpTtolerances own(tol);
    const double t0 = qvxbench::threadSeconds();
    auto* context = new SpTtessCONTEXT(40, nullptr);
    context->gridAccuracy = std::max(0.0, tessellationSettings.tessellationAccuracy);
    addAttribute(slice.body->attributes, "oemtss", kAttriPointer, SpTattriVALUE::ofPointer(context));
    tessellateBodyFaces(slice.body, *context, own, slice.size, &slice.faces);
    const double t1 = qvxbench::threadSeconds();
    for (SpTdbFACE* f : slice.faces) buildExportMesh(f, own, slice.size, nullptr);
    const double t2 = qvxbench::threadSeconds();
    freeExportTessellation(slice.body);
    const double t3 = qvxbench::threadSeconds();
    slice.cpu[0] += t1 - t0;
    slice.cpu[1] += t2 - t1;
    slice.cpu[2] += t3 - t2;
}

// Arguments as BM_ExportTessellationPoolAgainstInline's. The machine's own ceiling for that work:
// the torus's faces in one slice per core, each slice meshed in a copy of the body of its own
// (its own context and arrays, freed by the thread that made them, nothing welded or gathered),
// one slice after another inline and one slice a pool thread. "ratio" is the speed-up such
// independent work gets here; "cpu_<phase>" the slices' processor time in that phase on the pool
// over theirs inline (above 1: the cores slow each other through memory, allocator or clock).
void BM_ExportTessellationCeiling(benchmark::State& state)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL model;
    SpTtolerances tol;
    const int n = int(state.range(0)), slices = std::max(1, countProcessorCores());
    std::vector<SpTrefHOLDER<SpTdbBODY>> bodies;
    std::vector<CeilingSlice> inlineSlices(static_cast<size_t>(slices)), poolSlices(static_cast<size_t>(slices));
    for (int s = 0; s < slices; ++s) {
        bodies.emplace_back(qvxbench::torusPatches(model, tol, kTorusR, kTorusr, n));
        std::vector<SpTdbFACE*> all;
        for (SpTpLiter<SpTdbSHELL> sh(bodies.back()->shells); sh.advance();)
            for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();) all.push_back(f.item());
        const size_t from = all.size() * size_t(s) / size_t(slices), to = all.size() * size_t(s + 1) / size_t(slices);
        for (auto* side : {&inlineSlices, &poolSlices}) {
            (*side)[size_t(s)].body = bodies.back().get();
            (*side)[size_t(s)].faces.assign(all.begin() + std::ptrdiff_t(from), all.begin() + std::ptrdiff_t(to));
            (*side)[size_t(s)].size = SpTdbBODY::largestExtent(bodies.back().get());
        }
    }
    qvxtest::Settings settings(kAccuracies[state.range(1)]);
    SpTworkPOOL pool(true);
    const SpTtaskCALLBACK task = [](SpTworkPOOL*, void* item, SpTworkITEM*) {
        meshSlice(*static_cast<CeilingSlice*>(item), toleranceSettings);
    };
    qvxbench::timePoolAgainstInline(
        state, countProcessorCores(), [&] { for (CeilingSlice& s : inlineSlices) meshSlice(s, toleranceSettings); },
        [&] {
            pool.setEnabled(true);
            for (CeilingSlice& s : poolSlices) pool.submit(task, &s);
            pool.waitAll();
        });
    const char* names[3] = {"cpu_grid", "cpu_mesh", "cpu_free"};
    for (int p = 0; p < 3; ++p) {
        double in = 0.0, on = 0.0;
        for (int s = 0; s < slices; ++s) {
            in += inlineSlices[size_t(s)].cpu[p];
            on += poolSlices[size_t(s)].cpu[p];
        }
        state.counters[names[p]] = in > 0.0 ? on / in : 0.0;
        state.counters[std::string(names[p]) + "_us"] = 1e6 * in / double(state.iterations());
    }
    double load[1] = {-1.0};
    getloadavg(load, 1);
    state.counters["cores"] = countProcessorCores();
    state.counters["slices"] = slices;
    state.counters["load"] = load[0];
}

// Argument: accuracy index. The corner weld of the 256-patch torus's export meshes on the calling
// thread, timed alone: the meshes are welded already, which leaves the weld the same corners
// to sort and look up (each keeps its place).
void BM_WeldTorusCorners(benchmark::State& state)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL model;
    SpTtolerances tol;
    SpTrefHOLDER<SpTdbBODY> body(qvxbench::torusPatches(model, tol, kTorusR, kTorusr, 16));
    const double size = SpTdbBODY::largestExtent(body.get());
    qvxtest::Settings settings(kAccuracies[state.range(0)]);
    buildExportTessellation(body.get(), size, tol);
    std::vector<SpTtessVERTEXarray*> arrays;
    size_t corners = 0;
    for (SpTpLiter<SpTdbSHELL> sh(body->shells); sh.advance();)
        for (SpTpLiter<SpTdbFACE> f(sh.item()->faces); f.advance();)
            if (SpTtessVERTEXarray* a = getExportMesh(f.item())) {
                arrays.push_back(a);
                corners += size_t(a->usedCount());
            }
    for (auto _ : state) weldCoincidentCorners(arrays, 1e-7 * size);
    state.counters["corners"] = double(corners);
    freeExportTessellation(body.get());
}

// The export tessellation of the one body of a STEP file at an accuracy, inline or on the pool;
// the file is read and prepared once, outside the timing.
void meshStepFile(benchmark::State& state, const std::string& path, double accuracy, bool pool)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL model;
    SpTdbBODY* body = qvxbench::readStepPath(model, path.c_str()) ? firstPreparedBody(model) : nullptr;
    if (!body) {
        state.SkipWithError("STEP file absent, unread or without a body");
        return;
    }
    const double size = SpTdbBODY::largestExtent(body);
    qvxtest::Settings settings(accuracy);
    tessellationSettings.useThreads = pool;
    for (auto _ : state) {
        buildExportTessellation(body, size, toleranceSettings);
        state.PauseTiming();
        freeExportTessellation(body);
        state.ResumeTiming();
    }
    buildExportTessellation(body, size, toleranceSettings);
    size_t triangles = 0;
    for (const auto& f : qvxtest::exportFaces(body)) triangles += f.triangles.size();
    state.counters["triangles"] = double(triangles);
    freeExportTessellation(body);
    tessellationSettings.useThreads = true;
}

// bench/mesh_size_vs_occt.sh names its solids and the accuracies it meshes them at in
// QVX_MESH_TIMES ("label=file.stp@accuracy ..."): each gets a benchmark inline and one on the pool,
// BM_MeshStepFile/label/pool:0 and /pool:1.
const int kStepFileBenchmarks = [] {
    const char* list = std::getenv("QVX_MESH_TIMES");
    if (!list) return 0;
    int n = 0;
    std::string all(list);
    for (size_t at = 0; at < all.size();) {
        const size_t end = std::min(all.find(' ', at), all.size());
        const std::string item = all.substr(at, end - at);
        at = end + 1;
        const size_t eq = item.find('='), amp = item.rfind('@');
        if (eq == std::string::npos || amp == std::string::npos || amp < eq) continue;
        const std::string label = item.substr(0, eq), path = item.substr(eq + 1, amp - eq - 1);
        const double accuracy = std::atof(item.c_str() + amp + 1);
        for (const bool pool : {false, true})
            benchmark::RegisterBenchmark(("BM_MeshStepFile/" + label + (pool ? "/pool:1" : "/pool:0")).c_str(),
                                         [=](benchmark::State& state) { meshStepFile(state, path, accuracy, pool); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        ++n;
    }
    return n;
}();

} // namespace

BENCHMARK(BM_ExportTessellationPoolAgainstInline)
    ->ArgsProduct({{16, 24}, {0, 1}})
    ->ArgNames({"patches", "acc"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_FreeExportTessellationPoolAgainstInline)
    ->ArgsProduct({{4, 6, 8, 12, 16, 24}, {0, 1}})
    ->ArgNames({"patches", "acc"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ExportTessellationCeiling)
    ->ArgsProduct({{16, 24}, {0, 1}})
    ->ArgNames({"patches", "acc"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_WeldTorusCorners)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ExportTessellationScrew)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"acc", "pool"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ExportTessellation)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"shape", "acc", "pool"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
