// VRML writes timed apart from meshing: a polygon of about a million triangles whose indexed mesh
// is made before the clock starts, and a torus body of patch faces meshed on the pool within the
// write. Reported: seconds per write, file size and the bytes written per second.
#include "BenchBodies.h"
#include "BenchShapes.h"
#include "algorithms/AlgorithmSetup.h"
#include "display/DisplaySettings.h"
#include "formats/vrml/VrmlExport.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "modeldb/SpTfacetLIST.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/MeshExport.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// 708 x 708 quads: 1,002,528 triangles.
constexpr int kTorusQuads = 708;

void timeWrites(benchmark::State& state, SpTdbMODEL& model, const std::string& tag)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    connectDisplayHooks();
    installVrmlExport();
    std::ostringstream quiet;
    const SpTmsgLOG saved = msgLog;
    msgLog = SpTmsgLOG(&quiet);
    const fs::path file = fs::temp_directory_path() / ("qvx-bench-" + std::to_string(::getpid()) + tag + ".wrl");
    SpTvrmlSETTINGS settings;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!writeVrmlModel(&model, file.u16string().c_str(), settings)) state.SkipWithError("the write failed");
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double bytes = fs::exists(file) ? double(fs::file_size(file)) : 0.0, n = double(state.iterations());
    fs::remove(file);
    msgLog = saved;
    state.counters["write_s"] = seconds / n;
    state.counters["MB"] = bytes / 1e6;
    state.counters["write_MB/s"] = bytes * n / seconds / 1e6;
}

void BM_VrmlWriteMillionTriangleMesh(benchmark::State& state)
{
    SpTdbMODEL model;
    auto* polygon = new SpTdbPOLYGON(&model, u"torus");
    {
        SpTfacetLIST list;
        qvxbench::fillTorusFacets(list, kTorusQuads);
        SpTpolyMESH mesh;
        facetListToMesh(mesh, list);
        state.counters["triangles"] = double(facetCount(mesh));
        polygon->setIndexedMesh(mesh);
    }
    timeWrites(state, model, "-mesh");
}

// Faces are meshed inside the write: the time holds the pool's meshing and the text.
void BM_VrmlWriteTorusBody(benchmark::State& state)
{
    installAlgorithmHooks();
    SpTdbMODEL model;
    SpTtolerances tol;
    qvxbench::torusPatches(model, tol, 10.0, 3.0, int(state.range(0)));
    state.counters["faces"] = double(state.range(0) * state.range(0));
    timeWrites(state, model, "-body");
}

} // namespace

BENCHMARK(BM_VrmlWriteMillionTriangleMesh)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_VrmlWriteTorusBody)->Arg(14)->Iterations(2)->Unit(benchmark::kSecond);
