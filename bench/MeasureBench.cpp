// Measures on a model of 10,000 faces (a torus cut into 100 x 100 patches): the parallel distance
// between two faces (parallel at the picks, and one that searches the second face), between two
// edges and from a plane of three points to a point. Each run builds the operation, feeds its
// picks and executes it as the manager does; the time per measure is the goal (at most 10 ms),
// which holds only when the measure touches the picked entities alone.
#include "BenchBodies.h"
#include "MeasurePicks.h"
#include "algorithms/AlgorithmSetup.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "measure/SpTparalDistMEAS.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOINT.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using qvxbench::edgePick;
using qvxbench::facePick;
using qvxbench::runMeasure;

constexpr int kSide = 100;

struct TorusModel {
    TorusModel()
    {
        installAlgorithmHooks();
        connectTessellationHooks();
        SpTtolerances tol(toleranceSettings);
        body = qvxbench::torusPatches(model, tol, 10, 3, kSide);
        SpTdbBREPiter walk;
        walk.startOnBody(body);
        for (SpTdbENTITY* f = walk.currentFace(); f; f = walk.nextFace()) faces.push_back(static_cast<SpTdbFACE*>(f));
        walk.startOnBody(body);
        while (SpTdbENTITY* e = walk.nextEdge()) edges.push_back(static_cast<SpTdbEDGE*>(e));
    }
    SpTdbMODEL model;
    SpTdbBODY* body = nullptr;
    std::vector<SpTdbFACE*> faces;
    std::vector<SpTdbEDGE*> edges;
};

TorusModel& torusModel()
{
    static TorusModel m;
    return m;
}

template <class MEASURE>
void timeMeasure(benchmark::State& state, std::vector<SpTargITEM*> (*picks)(TorusModel&))
{
    TorusModel& m = torusModel();
    std::ostringstream sink;
    const SpTmsgLOG saved(msgLog);
    msgLog = SpTmsgLOG(&sink);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            MEASURE operation;
            runMeasure(operation, picks(m));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        clearCosmetics();
    }
    msgLog = saved;
    state.counters["ms_per_measure"] = seconds / double(state.iterations()) * 1e3;
    state.counters["faces"] = double(m.faces.size());
    state.counters["log_bytes"] = double(sink.str().size()) / double(state.iterations());
}

void BM_MeasureFacesParallel(benchmark::State& state)
{
    // Patch (0, 0) and the one half way round the major circle: their normals are parallel.
    timeMeasure<SpTsrfPARALdistMEAS>(state, [](TorusModel& m) {
        return std::vector<SpTargITEM*>{facePick(m.faces[0]), facePick(m.faces[kSide * kSide / 2])};
    });
}
BENCHMARK(BM_MeasureFacesParallel)->Unit(benchmark::kMillisecond);

void BM_MeasureFacesSearched(benchmark::State& state)
{
    // Two patches a few steps apart: the second pick is searched for a parallel normal.
    timeMeasure<SpTsrfPARALdistMEAS>(state, [](TorusModel& m) {
        return std::vector<SpTargITEM*>{facePick(m.faces[0]), facePick(m.faces[kSide * 3 + 2])};
    });
}
BENCHMARK(BM_MeasureFacesSearched)->Unit(benchmark::kMillisecond);

void BM_MeasureEdgesParallel(benchmark::State& state)
{
    timeMeasure<SpTcrvPARALdistMEAS>(state, [](TorusModel& m) {
        return std::vector<SpTargITEM*>{edgePick(m.edges[0]), edgePick(m.edges[m.edges.size() / 2])};
    });
}
BENCHMARK(BM_MeasureEdgesParallel)->Unit(benchmark::kMillisecond);

void BM_MeasurePlaneToPoint(benchmark::State& state)
{
    timeMeasure<SpTpntplPARALdistMEAS>(state, [](TorusModel& m) {
        std::vector<SpTargITEM*> items;
        for (int i : {0, 1, kSide})
            items.push_back(facePick(m.faces[size_t(i)]));
        // The plane's three picks are points on faces; the fourth a point entity.
        std::vector<SpTargITEM*> points;
        for (SpTargITEM* item : items) {
            SpTrefHOLDER<SpTargITEM> face(item);
            const auto* pick = static_cast<const SpTpickENTpt*>(item);
            auto* at = new SpTdbTOPpt(pick->point[0], pick->point[1], pick->point[2], nullptr, nullptr);
            auto* point = new SpTpickENTpt(at, -1, -1, kPickPointEntity, nullptr);
            std::copy(pick->point, pick->point + 3, point->point);
            points.push_back(point);
        }
        static SpTdbTOPpt* far = new SpTdbTOPpt(0, 0, 20, &m.model, nullptr);
        points.push_back(new SpTentARGitem(far, -1, -1));
        return points;
    });
}
BENCHMARK(BM_MeasurePlaneToPoint)->Unit(benchmark::kMillisecond);

} // namespace
