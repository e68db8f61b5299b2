// Closest points of file points on screw.step with the report beside the file, against the peer
// in one run: n points (Arg) read from a file, searched, created and reported; the peer's figure is
// its wall time inside DRAW around `distmini` of a vertex and the shape, point by point over the
// same n points (reading excluded on both sides). Counters: ms,
// per_point_ms (flat in n when the run is linear), peer_ms and ratio (ours over the peer's, the
// goal at most 1).
#include "BatchRoadModels.h"

#include "algorithms/AlgorithmSetup.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/TranslatorOptions.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "measure/FaceMassProperties.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"
#include "operations/create/ClosestPoints.h"
#include "operations/create/PointFiles.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path scratch()
{
    const fs::path shm("/dev/shm");
    return (fs::exists(shm) ? shm : fs::temp_directory_path()) / ("qvx-file-points-bench-" + std::to_string(::getpid()));
}

// n points on shells about the part (its box from -35 to 8 in z, -28 to -8 in x, -11 to 9 in y),
// along a golden-angle spiral, at three distances.
std::string pointFile(int n)
{
    std::ostringstream text;
    text.precision(17);
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - (2.0 * i + 1.0) / n, r = std::sqrt(1.0 - z * z), phi = i * 2.399963229728653;
        const double radius = 30.0 + 10.0 * (i % 3);
        text << "P" << i << ' ' << -18 + radius * r * std::cos(phi) << ' ' << -1 + radius * r * std::sin(phi) << ' '
             << -13 + radius * z << '\n';
    }
    return text.str();
}

double peerMilliseconds(const fs::path& step, const SpTpointLIST& points)
{
    std::ostringstream script;
    script.precision(17);
    script << "testreadstep {" << step.string() << "} s\n";
    const size_t measured = size_t(points.count());
    for (size_t i = 0; i < measured; ++i) {
        const double* p = points.point(int32_t(i));
        script << "vertex v" << i << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    script << "set t0 [clock microseconds]\n";
    for (size_t i = 0; i < measured; ++i) script << "distmini d v" << i << " s\n";
    script << "puts \"DISTTIME [expr {([clock microseconds] - $t0) * 1e-3}]\"\n";
    const std::vector<double> t = qvxtest::keyedNumbers(qvxtest::drawOutput(scratch(), script.str()), "DISTTIME");
    return t.empty() ? -1.0 : t[0];
}

void BM_ClosestFilePointsAgainstPeer(benchmark::State& state)
{
    qvxbench::connectMeasureRoad();
    if (!qvxtest::occtDrawInstalled()) {
        state.SkipWithError("occt-draw is not installed");
        return;
    }
    const fs::path step = fs::path(QVX_CORPUS_DIR) / "step" / "screw.step";
    fs::create_directories(scratch());
    const fs::path input = scratch() / "points.txt";
    std::ofstream(input) << pointFile(int(state.range(0)));
    std::ostringstream sink;
    const SpTmsgLOG saved(msgLog);
    msgLog = SpTmsgLOG(&sink);
    double ms = 0.0;
    SpTpointLIST points;
    for (auto _ : state) {
        state.PauseTiming();
        SpTdbMODEL* model = newModel();
        const bool read = readFileByType(model, step.u16string().c_str(), nullptr);
        SpTtolerances tol(toleranceSettings);
        if (read) prepareBodiesForMeshing(model, tol);
        points = SpTpointLIST();
        state.ResumeTiming();
        const auto start = Clock::now();
        std::ifstream in(input, std::ios::binary);
        readPointFile(in, points);
        benchmark::DoNotOptimize(closestPointsToFile(points, closestPointReportPath(SpTwstr::fromUtf8(input.string()))));
        ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    msgLog = saved;
    const double n = double(state.iterations());
    const double peer = peerMilliseconds(step, points);
    state.counters["ms"] = ms / n;
    state.counters["per_point_ms"] = ms / n / double(std::max<int32_t>(points.count(), 1));
    state.counters["peer_ms"] = peer;
    state.counters["ratio"] = peer > 0 ? ms / n / peer : 0.0;
    std::error_code ec;
    fs::remove_all(scratch(), ec);
}

} // namespace

BENCHMARK(BM_ClosestFilePointsAgainstPeer)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
