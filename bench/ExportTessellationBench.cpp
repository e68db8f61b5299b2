// The export tessellation of a torus cut into 16 x 16 patch faces and of a block with a round
// hole, inline and on the pool, at two accuracies; each run also writes its triangles as binary
// STL into the temporary folder, where bench/tessellation_vs_occt.sh measures their deviation.
#include "BenchBodies.h"
#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "tessellation/ExportMeshes.h" // tests/ holds the mesh readers
#include "tessellation/SolidBodies.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

} // namespace

BENCHMARK(BM_ExportTessellation)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"shape", "acc", "pool"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
