// Closest points on a curve, global search against local refinement from a good start (with
// their ratio measured in one run), and the intersection of two curves of about 500 samples.
#include "BenchShapes.h"
#include "RatioTiming.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/CurveIntersection.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <vector>

using qvxbench::makeWavyCurve;
using qvxbench::scatteredParams;

namespace {

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;

constexpr int kClosestSpans = 100;
constexpr int kQueries = 64;
// Queries sit this far off the curve; good starts this far (in parameter) from the foot.
constexpr double kOffset = 0.05;
constexpr double kStartError = 0.02;

struct ClosestCase {
    Crv curve{makeWavyCurve(kClosestSpans, 3, false)};
    std::vector<double> queries;
    std::vector<double> starts;

    ClosestCase()
    {
        // Curves carry their box from the reader's bounding pass; without it each search measures
        // the control points first.
        curve->getBoundingBox(false);
        for (double t : scatteredParams(curve->rangeStart(), curve->rangeEnd(), kQueries)) {
            double P[3];
            curve->evalDerivs(t, 0, P, false, false);
            queries.insert(queries.end(), {P[0], P[1] + kOffset, P[2] + kOffset});
            starts.push_back(t + kStartError);
        }
    }
    void global(SpTtolerances& tol)
    {
        for (int i = 0; i < kQueries; ++i) {
            double t, foot[3], distance;
            benchmark::DoNotOptimize(closestPoint(*curve, &queries[3 * i], &t, foot, &distance, tol, 0.0));
        }
    }
    void local(SpTtolerances& tol)
    {
        for (int i = 0; i < kQueries; ++i) {
            double t = starts[static_cast<size_t>(i)], foot[3], bound = DBL_MAX;
            benchmark::DoNotOptimize(closestPointFrom(*curve, &queries[3 * i], &t, foot, &bound, tol, 0.0, false));
        }
    }
};

void BM_CurveClosestPointGlobal(benchmark::State& state)
{
    ClosestCase c;
    SpTtolerances tol;
    for (auto _ : state) c.global(tol);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_CurveClosestPointFromGoodStart(benchmark::State& state)
{
    ClosestCase c;
    SpTtolerances tol;
    for (auto _ : state) c.local(tol);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// Both searches over the same queries in one run; "ratio" is global time over local time.
void BM_CurveClosestPointRatio(benchmark::State& state)
{
    ClosestCase c;
    SpTtolerances tol;
    qvxbench::timeRatio(state, kQueries, "global_us", [&] { c.global(tol); }, "local_us", [&] { c.local(tol); });
}

// Two wavy curves mirrored across y = 0: they cross wherever sin(0.3 i) changes sign.
void BM_CurveCurveIntersection(benchmark::State& state)
{
    const int spans = static_cast<int>(state.range(0));
    Crv a(makeWavyCurve(spans, 3, false));
    Crv b(makeWavyCurve(spans, 3, false));
    for (int i = 0; i <= b->n(); ++i) b->controlPoint(i)[1] = -b->controlPoint(i)[1];
    int samples = 0;
    double *points = nullptr, *params = nullptr;
    a->tessellate(0.7f, 0.0, &samples, &points, &params, 2);
    delete[] points;
    delete[] params;
    SpTtolerances tol;
    tol.pushScale(a->largestExtent());
    int found = 0;
    for (auto _ : state) {
        SpTcrvCRVresults results;
        intersectCurve(*a, *b, results, tol, -1.0);
        found = results.count;
        benchmark::DoNotOptimize(results.items);
    }
    state.counters["samples"] = samples;
    state.counters["meetings"] = found;
}

} // namespace

BENCHMARK(BM_CurveClosestPointGlobal);
BENCHMARK(BM_CurveClosestPointFromGoodStart);
BENCHMARK(BM_CurveClosestPointRatio);
BENCHMARK(BM_CurveCurveIntersection)->Arg(490)->Unit(benchmark::kMillisecond);
