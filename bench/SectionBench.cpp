// Plane sections against Open CASCADE's bsection on the same planes, in one run: screw.step and a
// binary STL torus of 2 * n * n facets (Arg: n; the peer reads the STL as faces with -brep), each cut
// by 20 planes across the model along z. Counters: ours_ms and peer_ms per plane (the peer's wall
// time inside DRAW around its sections only, reading excluded; ours the wall time of the cut with
// the faces on the pool) and ratio, ours over the peer's (the goal is at most 1).
#include "CorpusStepRead.h"
#include "TorusStl.h"

#include "algorithms/AlgorithmSetup.h"
#include "foundation/SpTtolerances.h"
#include "formats/stl/SpTstlLN.h"
#include "geometry/SpTboxREC.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbMODEL.h"
#include "operations/section/SectionSegments.h"
#include "support/PeerDraw.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPlanes = 20;

fs::path scratchFolder()
{
    const fs::path shm("/dev/shm");
    return (fs::exists(shm) ? shm : fs::temp_directory_path()) / ("qvx-section-bench-" + std::to_string(::getpid()));
}

struct ScratchRemoval {
    ~ScratchRemoval()
    {
        std::error_code ec;
        fs::remove_all(scratchFolder(), ec);
    }
} scratchRemoval;

fs::path torusStl(int n) { return qvxbench::writeTorusStl(scratchFolder(), n); }

// The z levels of the planes: evenly inside the box, ends left out.
std::vector<double> levels(const SpTboxREC& box)
{
    std::vector<double> z;
    for (int k = 1; k <= kPlanes; ++k)
        z.push_back(box.minCorner[2] + (box.maxCorner[2] - box.minCorner[2]) * k / (kPlanes + 1));
    return z;
}

// The peer's milliseconds per plane for its sections of the file at the levels; -1 when it failed.
double peerMilliseconds(const fs::path& file, const std::vector<double>& z)
{
    fs::create_directories(scratchFolder());
    std::ostringstream script;
    if (file.extension() == ".stl") script << "readstl s {" << file.string() << "} -brep\n";
    else script << qvxtest::drawRead(file);
    script << "set t0 [clock microseconds]\n";
    for (double level : z) script << "plane p 0 0 " << level << " 0 0 1\nmkface f p -1e4 1e4 -1e4 1e4\nbsection r s f\n";
    script << "puts \"ELAPSED [expr {([clock microseconds] - $t0) * 1e-6}]\"\n";
    const std::vector<double> e = qvxtest::keyedNumbers(qvxtest::drawOutput(scratchFolder(), script.str()), "ELAPSED");
    return e.empty() ? -1.0 : 1000.0 * e[0] / double(z.size());
}

void BM_SectionAgainstPeer(benchmark::State& state)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    connectBodyTessellationHooks();
    if (!qvxtest::occtDrawInstalled()) {
        state.SkipWithError("occt-draw is not installed");
        return;
    }
    const int n = int(state.range(0));
    SpTdbMODEL model;
    fs::path file;
    SpTtolerances tol(toleranceSettings);
    if (n == 0) {
        file = fs::path(QVX_CORPUS_DIR) / "step" / "screw.step";
        if (!qvxbench::readCorpusStep(model, "screw.step")) {
            state.SkipWithError("screw.step not read");
            return;
        }
        for (int32_t i = 0; i < model.entities.count; ++i)
            if (SpTdbTOPent* e = model.entities.items[i]; e && e->type == kTypeBody)
                static_cast<SpTdbBODY*>(e)->prepareOnce(false, 0, tol);
    } else {
        file = torusStl(n);
        bool empty = false;
        if (!readStlFile(&model, file.u16string().c_str(), empty)) {
            state.SkipWithError("the STL was not read");
            return;
        }
    }
    SpTboxREC box, surfaces;
    model.computeBoundingBoxes(box, surfaces);
    const std::vector<double> z = levels(box);
    double ours = 0.0;
    size_t segments = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (double level : z) {
            const double plane[4] = {0, 0, 1, -level};
            std::vector<SpTclipSEGset> sets = computeSectionSegments(model, plane, tol);
            for (const SpTclipSEGset& s : sets) segments += s.segments.size();
        }
        ours += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double oursMs = 1000.0 * ours / double(state.iterations()) / double(z.size());
    const double peerMs = peerMilliseconds(file, z);
    state.counters["ours_ms"] = oursMs;
    state.counters["peer_ms"] = peerMs;
    state.counters["ratio"] = peerMs > 0 ? oursMs / peerMs : 0.0;
    state.counters["segments"] = double(segments) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_SectionAgainstPeer)->Arg(0)->Arg(100)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);
