// Volume and moments of inertia of bodies: screw.step, a torus of 16 x 16 patch faces and a plate
// with two holes that DRAW writes, each integrated on the task pool and on the calling thread in
// one run (`pool_us`, `inline_us`, their `ratio`, inline over pool; each side's processor time,
// the owner thread's and the `bound` they give on free cores). bench/mass_vs_occt.sh sets the
// pool times beside Open CASCADE's vprops of the same shapes at the same accuracy. linkrods.step's
// area and volume as the measure commands ask them, its faces' kept edge projections dropped
// before each run or kept from the run before.
#include "BenchBodies.h"
#include "RatioTiming.h"
#include "algorithms/AlgorithmSetup.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "foundation/SpTmsgLOG.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "foundation/SpTstr.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "measure/FaceMassProperties.h"
#include "measure/MassIntegration.h"
#include "modeldb/EntityTypes.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/TopologyHooks.h"
#include "platform/os/CpuInfo.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void connectAll()
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    connectMeasureHooks();
    connectStepFile();
    connectImportPreparation();
    installIgesGeometryHooks();
}

// The bodies of a STEP file read into the model.
std::vector<SpTdbBODY*> readBodies(SpTdbMODEL& model, const fs::path& file)
{
    std::vector<SpTdbBODY*> bodies;
    std::ostringstream sink;
    const SpTmsgLOG saved(msgLog);
    msgLog = SpTmsgLOG(&sink);
    const bool read = readFileByType(&model, SpTwstr::fromUtf8(file.string()).text(), nullptr);
    if (read) {
        // As a read prepares them for the display: p-curves and loops for the mesher.
        SpTtolerances tol(toleranceSettings);
        prepareBodiesForMeshing(&model, tol);
    }
    msgLog = saved;
    if (!read) return bodies;
    for (int32_t i = 0; i < model.entities.count; ++i)
        if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeBody) bodies.push_back(static_cast<SpTdbBODY*>(e));
    return bodies;
}

// The faces' kept edge projections dropped: the next integration is a first measure.
void dropKeptProjections(SpTdbBODY& body)
{
    for (SpTpLiter<SpTdbSHELL> s(body.shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) f.item()->kept.reset();
}

// The quantity over the bodies with a pool that uses threads or not, at the relative accuracy 1e-7,
// each run a first measure.
double integrate(const std::vector<SpTdbBODY*>& bodies, int quantity, bool threads)
{
    for (SpTdbBODY* body : bodies) dropKeptProjections(*body);
    SpTtolerances tol(toleranceSettings);
    tol.pushAccuracy(1e-7);
    double total = 0.0;
    for (SpTdbBODY* body : bodies) {
        const double size = SpTdbBODY::largestExtent(body);
        const double x = tol.currentAccuracy() * std::pow(size, quantity == 7 ? 4 : 3);
        SpTworkPOOL pool(threads);
        double sums[7] = {0, 0, 0, 0, 0, 0, 0};
        integrateBodyOnPool(*body, nullptr, quantity, x, sums, pool, tol);
        total += sums[quantity == 7 ? 6 : 0];
    }
    return total;
}

void timeBodies(benchmark::State& state, const std::vector<SpTdbBODY*>& bodies)
{
    const int quantity = int(state.range(0));
    if (bodies.empty()) {
        state.SkipWithError("no bodies");
        return;
    }
    double pooled = 0.0, alone = 0.0;
    qvxbench::timePoolAgainstInline(
        state, countProcessorCores(), [&] { alone = integrate(bodies, quantity, false); },
        [&] { pooled = integrate(bodies, quantity, true); });
    state.counters["bodies"] = double(bodies.size());
    state.counters["volume"] = pooled / 3.0;
    state.counters["pool_vs_inline"] = std::fabs(pooled - alone) / std::fabs(alone);
}

void BM_MassTorus(benchmark::State& state)
{
    connectAll();
    SpTdbMODEL model;
    SpTtolerances tol(toleranceSettings);
    SpTdbBODY* torus = qvxbench::torusPatches(model, tol, 3.0, 1.0, 16);
    timeBodies(state, {torus});
}
BENCHMARK(BM_MassTorus)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_MassScrew(benchmark::State& state)
{
    connectAll();
    SpTdbMODEL model;
    timeBodies(state, readBodies(model, fs::path(QVX_CORPUS_DIR) / "step/screw.step"));
}
BENCHMARK(BM_MassScrew)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_MassPlate(benchmark::State& state)
{
    connectAll();
    // The plate DRAW writes: 40 x 30 x 10 with holes of radius 3 and 4.
    const fs::path dir = fs::temp_directory_path() / "quarvex-mass-bench";
    fs::create_directories(dir);
    const fs::path plate = dir / "plate.stp";
    if (!fs::exists(plate)) {
        const std::string script = "pload ALL\nbox p 40 30 10\npcylinder h1 3 10\nttranslate h1 10 15 0\npcylinder h2 4 10\n"
                                   "ttranslate h2 28 15 0\nbcut p p h1\nbcut p p h2\nXNewDoc P\nXAddShape P p 0\n"
                                   "WriteStep P " + plate.string() + "\nexit\n";
        const fs::path tcl = dir / "plate.tcl";
        FILE* out = std::fopen(tcl.c_str(), "w");
        if (out) {
            std::fputs(script.c_str(), out);
            std::fclose(out);
        }
        std::system(("occt-draw -b -f '" + tcl.string() + "' >/dev/null 2>&1").c_str());
    }
    SpTdbMODEL model;
    timeBodies(state, readBodies(model, plate));
}
BENCHMARK(BM_MassPlate)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

// The area (argument 0) or volume (1) of linkrods.step at the program's accuracy, about its box
// centre, as the commands integrate it; second argument 0: the faces' kept projections dropped
// before each run (a first measure), 1: kept from the run before (a second one).
void BM_MassLinkrods(benchmark::State& state)
{
    connectAll();
    static SpTdbMODEL model;
    static const std::vector<SpTdbBODY*> bodies = readBodies(model, fs::path(QVX_CORPUS_DIR) / "step/linkrods.step");
    if (bodies.size() != 1) {
        state.SkipWithError("linkrods.step: not one body");
        return;
    }
    SpTdbBODY& body = *bodies[0];
    const int quantity = int(state.range(0));
    const bool kept = state.range(1) != 0;
    bool callerFrees = false;
    const SpTboxREC* box = body.getBoundingBox(callerFrees, false, nullptr);
    double centre[3] = {0, 0, 0}, size = 0.0;
    for (int k = 0; box && k < 3; ++k) {
        centre[k] = 0.5 * (box->minCorner[k] + box->maxCorner[k]);
        size = std::max(size, box->maxCorner[k] - box->minCorner[k]);
    }
    if (callerFrees) delete box;
    double sum = 0.0;
    for (auto _ : state) {
        if (!kept) {
            state.PauseTiming();
            dropKeptProjections(body);
            state.ResumeTiming();
        }
        SpTtolerances tol(toleranceSettings);
        integrateBody(body, nullptr, quantity, &sum, centre, size, tol);
    }
    state.counters[quantity == 0 ? "area" : "volume"] = quantity == 0 ? sum : sum / 3.0;
}
BENCHMARK(BM_MassLinkrods)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
