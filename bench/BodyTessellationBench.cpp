// Bodies of many faces tessellated and meshed inline and on the task pool in one run: a torus cut
// into 16 x 16 patch faces and 10 x 10 wavy tiles with a round hole each. "ratio" is the inline
// time over the pool time, the speed-up, reported next to the core count.
#include "BenchBodies.h"
#include "RatioTiming.h"
#include "algorithms/AlgorithmSetup.h"
#include "algorithms/FaceTaskView.h"
#include "foundation/SpTtolerances.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbSHELL.h"
#include "platform/os/CpuInfo.h"
#include "tessellation/BodyTessellation.h"
#include "tessellation/FaceMesher.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/PlateFaces.h" // tests/ holds the test bodies

#include <atomic>
#include <memory>

namespace {

struct Counted {
    std::atomic<int64_t> vertices{0};
};

void countVertices(SpTfaceMESHER& m, SpTtolerances&, void* context)
{
    int64_t n = 0;
    while (m.kernel.nextUvPolygon())
        while (m.kernel.nextUvPolygonVertex()) ++n;
    static_cast<Counted*>(context)->vertices += n;
}

void meshOne(SpTdbFACE* face, SpTtolerances& tol, Counted& counted)
{
    SpTfaceMESHER mesher;
    mesher.initFaceMesher(face, countVertices, nullptr, &counted, tol);
    mesher.meshBoundaryCells(false, tol);
}

struct Run {
    SpTtolerances* tol;
    Counted* counted;
};

void meshTask(SpTworkPOOL* pool, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    auto* run = static_cast<Run*>(takeFaceTaskArguments(face).at(0));
    SpTtolerances own(*run->tol);
    meshOne(face, own, *run->counted);
    finishFaceTask(pool, face);
}

void tessellateAndMesh(SpTdbBODY* body, SpTworkPOOL* pool, SpTtolerances& tol)
{
    Counted counted;
    SpTtessCONTEXT context(40, pool);
    tessellateBodyFaces(body, context, tol, SpTdbBODY::largestExtent(body));
    if (pool) {
        SpTbodyFACEtasks view(body);
        view.markAllPending();
        Run run{&tol, &counted};
        void* args[1] = {&run};
        pool->setEnabled(true);
        pool->runFaceTasks(view, meshTask, args, 1);
    } else {
        for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
            for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) meshOne(f.item(), tol, counted);
    }
    clearBodyTessellation(body, pool);
    benchmark::DoNotOptimize(counted.vertices.load());
}

SpTdbBODY* newBody(SpTdbMODEL& model, SpTdbSHELL** shell)
{
    auto* body = new SpTdbBODY(&model, nullptr);
    *shell = new SpTdbSHELL(&model.names, nullptr, 2);
    body->addShell(*shell);
    return body;
}

SpTdbBODY* holedTiles(SpTdbMODEL& model)
{
    SpTdbSHELL* shell = nullptr;
    SpTdbBODY* body = newBody(model, &shell);
    for (int k = 0; k < 100; ++k) {
        SpTdbFACE* tile = qvxtest::plateFace(model, 6, 6, true);
        qvxtest::addCircleHole(model, tile, 3.1, 2.9, 1.7);
        shell->addFace(tile, true);
    }
    return body;
}

// Argument 0: the torus patches; 1: the holed tiles.
void BM_BodyTessellationPoolAgainstInline(benchmark::State& state)
{
    installAlgorithmHooks();
    connectTessellationHooks();
    SpTdbMODEL model;
    SpTtolerances tol;
    SpTrefHOLDER<SpTdbBODY> body(state.range(0) == 0 ? qvxbench::torusPatches(model, tol, 3.0, 1.0, 16) : holedTiles(model));
    SpTworkPOOL pool(true);
    qvxbench::timePoolAgainstInline(
        state, countProcessorCores(), [&] { tessellateAndMesh(body.get(), nullptr, tol); },
        [&] { tessellateAndMesh(body.get(), &pool, tol); });
    state.counters["cores"] = countProcessorCores();
    state.counters["threads"] = pool.maxThreads();
    // How many queue items the face scheduler made of the faces (several quick faces to one).
    state.counters["faces"] = pool.lastFaceRun().faces;
    state.counters["face_items"] = pool.lastFaceRun().items;
    state.counters["face_us"] = pool.lastFaceRun().faceMicroseconds;
}

} // namespace

BENCHMARK(BM_BodyTessellationPoolAgainstInline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
