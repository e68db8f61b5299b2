// Recognition of a sphere, a torus and a cone: fresh from the iso-curves and re-derived from the
// attached form, in one run; the counters report both and how many times faster re-deriving is.
#include "PlainEvaluation.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceRecognition.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;
const double O[3] = {0, 0, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};

SpTgeomBSPLsrf* shape(int which, SpTtolerances& tol)
{
    if (which == 0) return makeFullSphereSurface(O, Z, X, 3, tol);
    if (which == 1) return makeFullTorusSurface(O, Z, X, X, 5, 1);
    SpTboxREC box;
    const double lo[3] = {-1, -1, 1}, hi[3] = {1, 1, 4};
    extendBoxByPoint(&box, lo);
    extendBoxByPoint(&box, hi);
    return makeConePatchFromBox(1, 0.5, O, Z, X, &box, false);
}

void BM_RecogniseRotational(benchmark::State& state)
{
    SpTtolerances tol;
    Srf attached(shape(static_cast<int>(state.range(0)), tol));
    Srf bare(new SpTgeomBSPLsrf(*attached));
    bare->setAnalyticForm(nullptr, false);
    double freshNs = 0.0, attachedNs = 0.0;
    for (auto _ : state) {
        const double a = qvxbench::threadNanoseconds();
        std::unique_ptr<SpTanalySRF> fresh(recogniseAnalytic(*bare, tol, 0));
        benchmark::DoNotOptimize(fresh.get());
        const double b = qvxbench::threadNanoseconds();
        std::unique_ptr<SpTanalySRF> again(recogniseAnalytic(*attached, tol, 0));
        benchmark::DoNotOptimize(again.get());
        freshNs += b - a;
        attachedNs += qvxbench::threadNanoseconds() - b;
    }
    state.counters["fresh_us"] = freshNs / state.iterations() / 1e3;
    state.counters["attached_us"] = attachedNs / state.iterations() / 1e3;
    state.counters["speedup"] = freshNs / attachedNs;
}

} // namespace

BENCHMARK(BM_RecogniseRotational)->ArgName("sphere_torus_cone")->Arg(0)->Arg(1)->Arg(2);
