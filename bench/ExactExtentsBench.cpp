// The exact box of a model and 100 closest points against Open CASCADE in one run: screw.step
// (Arg 0), bearing.iges (Arg 1) and a binary STL torus of 2 n^2 facets (Arg n > 1; the peer reads
// it as faces with -brep). The peer's figures are its wall time inside DRAW around
// `bounding -optimal` and around 100 `distmini` of a vertex and the shape, reading excluded.
// Bodies are tessellated first, as the view has them. Counters: box_ms, peer_box_ms, closest_ms, peer_closest_ms (per 100 points), their ratios (ours
// over the peer's, the goal at most 1), and sampled and beyond_reach: the curves, surfaces and
// faces the box search sampled and those its coarse pass put beyond reach before any sampling.
#include "BatchRoadModels.h"
#include "TorusStl.h"

#include "algorithms/AlgorithmSetup.h"
#include "algorithms/CandidateRefinement.h"
#include "algorithms/ExactExtents.h"
#include "algorithms/ModelClosestPoint.h"
#include "app/driver/FileDispatch.h"
#include "app/driver/ImportPostProcess.h"
#include "app/startup/TranslatorOptions.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "formats/stl/SpTstlLN.h"
#include "measure/FaceMassProperties.h"
#include "foundation/SpTworkPOOL.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/TopologyHooks.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPoints = 100;

fs::path scratchFolder()
{
    const fs::path shm("/dev/shm");
    return (fs::exists(shm) ? shm : fs::temp_directory_path()) / ("qvx-extents-bench-" + std::to_string(::getpid()));
}

struct ScratchRemoval {
    ~ScratchRemoval()
    {
        std::error_code ec;
        fs::remove_all(scratchFolder(), ec);
    }
} scratchRemoval;

fs::path inputOf(int arg)
{
    if (arg == 0) return fs::path(QVX_CORPUS_DIR) / "step" / "screw.step";
    if (arg == 1) return fs::path(QVX_CORPUS_DIR) / "iges" / "bearing.iges";
    return qvxbench::writeTorusStl(scratchFolder(), arg);
}

bool readModel(SpTdbMODEL& model, const fs::path& file)
{
    std::ostringstream sink;
    const SpTmsgLOG saved(msgLog);
    msgLog = SpTmsgLOG(&sink);
    bool read = false;
    if (file.extension() == ".stl") {
        bool empty = false;
        read = readStlFile(&model, file.u16string().c_str(), empty) != nullptr;
    } else {
        read = readFileByType(&model, file.u16string().c_str(), nullptr);
        SpTtolerances tol(toleranceSettings);
        if (read) prepareBodiesForMeshing(&model, tol);
        // The bodies tessellated as the view has them once shown, so the searches reuse the faces' grids.
        SpTworkPOOL pool(true);
        for (int32_t i = 0; read && i < model.entities.count; ++i)
            if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeBody)
                brepHooks.tessellateBodyFaces(*static_cast<SpTdbBODY*>(e), SpTdbBODY::largestExtent(static_cast<SpTdbBODY*>(e)), pool);
    }
    msgLog = saved;
    return read;
}

// Points on two shells about the box centre along a golden-angle spiral of directions.
std::vector<std::array<double, 3>> pointsAround(const SpTboxREC& b)
{
    const double c[3] = {(b.minCorner[0] + b.maxCorner[0]) / 2, (b.minCorner[1] + b.maxCorner[1]) / 2,
                         (b.minCorner[2] + b.maxCorner[2]) / 2};
    const double d = std::hypot(b.maxCorner[0] - b.minCorner[0], b.maxCorner[1] - b.minCorner[1],
                                b.maxCorner[2] - b.minCorner[2]);
    std::vector<std::array<double, 3>> out;
    for (int i = 0; i < kPoints; ++i) {
        const double z = 1.0 - (2.0 * i + 1.0) / kPoints, r = std::sqrt(1.0 - z * z), phi = i * 2.399963229728653;
        const double radius = d * (i % 2 ? 0.55 : 0.8);
        out.push_back({c[0] + radius * r * std::cos(phi), c[1] + radius * r * std::sin(phi), c[2] + radius * z});
    }
    return out;
}

// The peer's milliseconds for its box and for its distances to the points (scaled to all of them when
// it measured only the first `measured`); -1 when it failed.
std::array<double, 2> peerMilliseconds(const fs::path& file, const std::vector<std::array<double, 3>>& points,
                                       size_t measured)
{
    fs::create_directories(scratchFolder());
    std::ostringstream script;
    script.precision(17);
    if (file.extension() == ".stl")
        script << "readstl s {" << file.string() << "} -brep\n";
    else
        script << qvxtest::drawRead(file);
    script << "set t0 [clock microseconds]\nbounding s -optimal\n"
           << "puts \"BOXTIME [expr {([clock microseconds] - $t0) * 1e-3}]\"\n";
    measured = std::min(measured, points.size());
    for (size_t i = 0; i < measured; ++i)
        script << "vertex v" << i << ' ' << points[i][0] << ' ' << points[i][1] << ' ' << points[i][2] << '\n';
    script << "set t0 [clock microseconds]\n";
    for (size_t i = 0; i < measured; ++i) script << "distmini d v" << i << " s\n";
    script << "puts \"DISTTIME [expr {([clock microseconds] - $t0) * 1e-3}]\"\n";
    const std::string out = qvxtest::drawOutput(scratchFolder(), script.str());
    const std::vector<double> box = qvxtest::keyedNumbers(out, "BOXTIME"), dist = qvxtest::keyedNumbers(out, "DISTTIME");
    const double scale = double(points.size()) / double(std::max<size_t>(measured, 1));
    return {box.empty() ? -1.0 : box[0], dist.empty() ? -1.0 : dist[0] * scale};
}

double milliseconds(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void BM_ExactExtentsAgainstPeer(benchmark::State& state)
{
    qvxbench::connectMeasureRoad();
    if (!qvxtest::occtDrawInstalled()) {
        state.SkipWithError("occt-draw is not installed");
        return;
    }
    const fs::path file = inputOf(int(state.range(0)));
    SpTdbMODEL model;
    if (!readModel(model, file)) {
        state.SkipWithError("the input was not read");
        return;
    }
    SpTtolerances tol(toleranceSettings);
    SpTboxREC box(3);
    exactBoxOfModel(model, box, nullptr, tol);
    const auto points = pointsAround(box);
    double boxMs = 0.0, closestMs = 0.0;
    int32_t sampled = 0, beyond = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        SpTextremeSEARCH search;
        initExtremeSearch(search, nullptr);
        collectModelExtremes(model, search, nullptr, tol);
        evaluateExtremeCandidates(search, tol);
        boxMs += milliseconds(start);
        sampled = search.sampledEntities;
        beyond = search.entitiesBeyondReach;
        start = Clock::now();
        for (const auto& p : points) {
            SpTclosestRESULT r;
            benchmark::DoNotOptimize(closestPointInModel(model, p.data(), skipUnlessSurfaceLike, r, nullptr, tol));
        }
        closestMs += milliseconds(start);
    }
    const double n = double(state.iterations());
    // The peer's distance to a faceted shape grows with its face count (20,000 facets: 0.2 s a point),
    // so on the large STL it measures a few points and its time is scaled to the hundred.
    const size_t peerPoints = file.extension() == ".stl" && state.range(0) > 100 ? 3 : points.size();
    const std::array<double, 2> peer = peerMilliseconds(file, points, peerPoints);
    state.counters["box_ms"] = boxMs / n;
    state.counters["peer_box_ms"] = peer[0];
    state.counters["box_ratio"] = peer[0] > 0 ? boxMs / n / peer[0] : 0.0;
    state.counters["closest_ms"] = closestMs / n;
    state.counters["peer_closest_ms"] = peer[1];
    state.counters["closest_ratio"] = peer[1] > 0 ? closestMs / n / peer[1] : 0.0;
    state.counters["peer_points"] = double(peerPoints);
    state.counters["sampled"] = sampled;
    state.counters["beyond_reach"] = beyond;
}

} // namespace

BENCHMARK(BM_ExactExtentsAgainstPeer)->Arg(0)->Arg(1)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);
