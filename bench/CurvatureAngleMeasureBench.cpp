// The curvature, angle, direction, length and facet measures on corpus files: each run takes the
// next face, edge or facet of the file in turn (two neighbours for the angles), feeds the
// operation as the manager does and executes it. The goal is every measure within 10 ms on any
// corpus file, so the slowest pick is kept beside the mean, in the thread's processor time (on a
// loaded machine the wall clock of a single pick holds whole time slices of other work).
#include "CorpusStepRead.h"
#include "MeasurePicks.h"
#include "algorithms/AlgorithmSetup.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpToper.h"
#include "formats/stl/SpTstlLN.h"
#include "foundation/SpTmsgLOG.h"
#include "measure/SpTangleMEAS.h"
#include "measure/SpTcenterMEASURE.h"
#include "measure/SpTdirMEASURE.h"
#include "measure/SpTedgeLENmeasure.h"
#include "measure/SpTfacetMEASURE.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbPOLYGON.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Registers benchmarks during static initialisation, pairing a measure class with a corpus file
// and a function that makes its picks. When one runs, timeMeasure fetches the file's parts from
// corpusParts, which reads a file on first request and keeps it for later benchmarks. Run i then
// asks the pick maker for its targets and times one measure on them. Reading and timing both
// replace the global msgLog and put it back before they return.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

using qvxbench::edgePick;
using qvxbench::facePick;
using qvxbench::facetPick;

// The faces and edges of every body a corpus file holds, or the facets of its polygon.
struct CorpusParts {
    // The pointers below lead into this model, so the parts stay usable only as long as it lives.
    // corpusParts keeps the whole struct on the heap in a static map, where it neither moves nor
    // dies between benchmarks.
    SpTdbMODEL model;
    std::vector<SpTdbFACE*> faces;
    std::vector<SpTdbEDGE*> edges;
    SpTdbPOLYGON* polygon = nullptr;
    bool read = false;
};

void collectBodyParts(CorpusParts& parts)
{
    SpTdbMODELiter models(parts.model, [](SpTdbTOPent*) { return true; });
    while (SpTdbTOPent* entity = models.next()) {
        if (entity->type != kTypeBody) continue;
        SpTdbBREPiter walk;
        walk.startOnBody(static_cast<SpTdbBODY*>(entity));
        for (SpTdbENTITY* f = walk.currentFace(); f; f = walk.nextFace())
            if (static_cast<SpTdbFACE*>(f)->surface) parts.faces.push_back(static_cast<SpTdbFACE*>(f));
        // The face loop has used up the walk, so it is started again on the same body for the
        // edges. Faces without a surface and edges without a curve are left out, which means both
        // lists can be shorter than the body's topology.
        walk.startOnBody(static_cast<SpTdbBODY*>(entity));
        while (SpTdbENTITY* e = walk.nextEdge())
            if (static_cast<SpTdbEDGE*>(e)->curve) parts.edges.push_back(static_cast<SpTdbEDGE*>(e));
    }
}

CorpusParts& corpusParts(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<CorpusParts>> files;
    std::unique_ptr<CorpusParts>& held = files[name];
    // A file that failed to read is held too, with read still false, so later benchmarks on it
    // skip at once instead of trying again.
    if (held) return *held;
    installAlgorithmHooks();
    connectTessellationHooks();
    held = std::make_unique<CorpusParts>();
    const std::filesystem::path path = std::filesystem::path(QVX_CORPUS_DIR) / name;
    std::ostringstream quiet;
    const SpTmsgLOG saved(msgLog);
    msgLog = SpTmsgLOG(&quiet);
    if (path.extension() == ".stl") {
        bool empty = false;
        held->polygon = readStlFile(&held->model, path.u16string().c_str(), empty);
        // More than one facet is required because twoFacets pairs facet i with facet i + 1 modulo
        // the count, and a single facet would be paired with itself.
        held->read = held->polygon && held->polygon->facetCount() > 1;
    } else {
        held->read = qvxbench::readStepPath(held->model, path.string().c_str());
        collectBodyParts(*held);
    }
    msgLog = saved;
    return *held;
}

// The picks of run i, empty when the file has none of the kind.
using PickMaker = std::vector<SpTargITEM*> (*)(CorpusParts&, size_t);

// Runs MEASURE once per iteration on the picks of run i and averages over the runs. The index
// starts at 0 on each call, so a repeated call of the benchmark begins again with the first face,
// edge or facet.
template <class MEASURE>
void timeMeasure(benchmark::State& state, const std::string& file, PickMaker picks, bool finish)
{
    CorpusParts& parts = corpusParts(file);
    if (!parts.read) {
        state.SkipWithError("corpus file not read");
        return;
    }
    std::ostringstream sink;
    const SpTmsgLOG saved(msgLog);
    msgLog = SpTmsgLOG(&sink);
    double seconds = 0, cpu = 0, slowest = 0;
    size_t i = 0;
    for (auto _ : state) {
        // The picks are made before either clock is read, so the counters leave their cost out.
        std::vector<SpTargITEM*> items = picks(parts, i++);
        if (items.empty()) {
            state.SkipWithError("no picks of this kind in the file");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        {
            // The inner scope destroys the operation before the clocks are read again, so its
            // destructor counts as part of the measure.
            MEASURE operation;
            qvxbench::runMeasure(operation, items, finish);
        }
        const double took = threadSeconds() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += took;
        slowest = std::max(slowest, took);
        state.PauseTiming();
        // Cosmetics and logged text are cleared with the timer paused, so they neither pile up
        // from run to run nor count as measuring time.
        clearCosmetics();
        sink.str("");
        state.ResumeTiming();
    }
    msgLog = saved;
    // Seconds over runs, in milliseconds: 200 runs taking 0.5 s in all give 2.5. The floor of 1
    // avoids dividing by zero when no run took place.
    state.counters["ms_per_measure"] = seconds / double(std::max<size_t>(i, 1)) * 1e3;
    state.counters["cpu_ms_per_measure"] = cpu / double(std::max<size_t>(i, 1)) * 1e3;
    state.counters["cpu_ms_slowest"] = slowest * 1e3;
    state.counters["picks"] = double(i);
}

// Item i of the list, round and round.
template <class T>
T* nth(const std::vector<T*>& list, size_t i)
{
    // The list must not be empty, since the index is taken modulo its size; the pick makers check
    // that first. With 5 items, i = 7 gives item 2.
    return list[i % list.size()];
}

using Items = std::vector<SpTargITEM*>;

Items oneFace(CorpusParts& p, size_t i) { return p.faces.empty() ? Items{} : Items{facePick(nth(p.faces, i))}; }
// The two faces are neighbours in the collected list, which need not mean that they touch. The
// last one pairs with the first: of 3 faces, i = 2 takes faces 2 and 0.
Items twoFaces(CorpusParts& p, size_t i)
{
    return p.faces.size() < 2 ? Items{} : Items{facePick(nth(p.faces, i)), facePick(nth(p.faces, i + 1))};
}
Items wholeFace(CorpusParts& p, size_t i)
{
    return p.faces.empty() ? Items{} : Items{new SpTentARGitem(nth(p.faces, i), -1, -1)};
}
Items oneEdge(CorpusParts& p, size_t i) { return p.edges.empty() ? Items{} : Items{edgePick(nth(p.edges, i))}; }
Items twoEdges(CorpusParts& p, size_t i)
{
    return p.edges.size() < 2 ? Items{} : Items{edgePick(nth(p.edges, i)), edgePick(nth(p.edges, i + 1))};
}
Items wholeEdge(CorpusParts& p, size_t i)
{
    return p.edges.empty() ? Items{} : Items{new SpTentARGitem(nth(p.edges, i), -1, -1)};
}
Items oneFacet(CorpusParts& p, size_t i)
{
    // The modulo is taken in size_t before narrowing, so the facet index stays in range however
    // many runs are made.
    return p.polygon ? Items{new SpTentARGitem(p.polygon, 2, int32_t(i % size_t(p.polygon->facetCount())))} : Items{};
}
Items twoFacets(CorpusParts& p, size_t i)
{
    if (!p.polygon) return {};
    const size_t n = size_t(p.polygon->facetCount());
    return {facetPick(p.polygon, int(i % n)), facetPick(p.polygon, int((i + 1) % n))};
}

const char* const kStepFiles[] = {"step/linkrods.step", "step/screw.step", "step/ec_turbine-A.stp"};

template <class MEASURE>
void registerOnStep(const char* name, PickMaker picks, bool finish = false)
{
    // The lambda copies its captures because it runs long after this loop has ended; the copied
    // file pointer stays valid as it refers to a string literal.
    for (const char* file : kStepFiles)
        benchmark::RegisterBenchmark((std::string(name) + "/" + std::filesystem::path(file).filename().string()).c_str(),
                                     [=](benchmark::State& state) { timeMeasure<MEASURE>(state, file, picks, finish); })
            ->Unit(benchmark::kMillisecond);
}

// The initialiser exists for its side effect: it runs before main, so the benchmarks are
// registered by the time the library looks for them. The edge length is the one measure here run
// with finish set to true.
const int registered = [] {
    registerOnStep<SpTsrffaceCTRpntMEAS>("BM_MeasurePrincipalCentres", oneFace);
    registerOnStep<SpTsrffaceISOCTRpntMEAS>("BM_MeasureIsoCurveCentres", oneFace);
    registerOnStep<SpTcrvedgeCTRpntMEAS>("BM_MeasureCurveCentre", oneEdge);
    registerOnStep<SpTsrfANGLEmeas>("BM_MeasureFacesAngle", twoFaces);
    registerOnStep<SpTcrvANGLEmeas>("BM_MeasureEdgesAngle", twoEdges);
    registerOnStep<SpTfaceNORMALmeasure>("BM_MeasureFaceNormal", oneFace);
    registerOnStep<SpTfaceAXISmeasure>("BM_MeasureFaceAxis", wholeFace);
    registerOnStep<SpTedgeDIRmeasure>("BM_MeasureEdgeTangent", oneEdge);
    registerOnStep<SpTedgeLENmeasure>("BM_MeasureEdgeLength", wholeEdge, true);
    for (const char* file : {"stl/propeller.stl"}) {
        benchmark::RegisterBenchmark("BM_MeasureFacetInformation/propeller.stl", [=](benchmark::State& state) {
            timeMeasure<SpTfacetMEASURE>(state, file, oneFacet, false);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_MeasureFacetsAngle/propeller.stl", [=](benchmark::State& state) {
            timeMeasure<SpTsrfANGLEmeas>(state, file, twoFacets, false);
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace
