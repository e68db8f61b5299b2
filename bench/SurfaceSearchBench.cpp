// Closest points on a surface: the global search against the refinement from a good start over
// the same queries, timed in one run with their ratio; and a 200-point curve carried into the
// parameter space of a bicubic surface.
#include "BenchShapes.h"
#include "RatioTiming.h"

#include "algorithms/AlgorithmSetup.h"
#include "algorithms/PcurveProjection.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <vector>

using qvxbench::makeWavySurface;
using qvxbench::scatteredParams;

namespace {

using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

constexpr int kSurfaceSpans = 12;
constexpr int kQueries = 64;
// Queries sit this far above the surface; good starts this far (in parameter) from the foot.
constexpr double kOffset = 0.05;
constexpr double kStartError = 0.02;

struct SurfaceCase {
    Srf surface{makeWavySurface(kSurfaceSpans, 3, false)};
    std::vector<double> queries;
    std::vector<double> starts;

    SurfaceCase()
    {
        const std::vector<double> us = scatteredParams(surface->rangeStart(0), surface->rangeEnd(0), kQueries);
        const std::vector<double> vs = scatteredParams(surface->rangeStart(1), surface->rangeEnd(1), kQueries + 7);
        for (int i = 0; i < kQueries; ++i) {
            const double u = us[static_cast<size_t>(i)], v = vs[static_cast<size_t>(i)];
            double E[9], N[3];
            surface->evalDerivs(u, v, 1, E, nullptr, false);
            N[0] = E[4] * E[8] - E[5] * E[7];
            N[1] = E[5] * E[6] - E[3] * E[8];
            N[2] = E[3] * E[7] - E[4] * E[6];
            const double length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
            for (int k = 0; k < 3; ++k) queries.push_back(E[k] + kOffset * N[k] / length);
            starts.insert(starts.end(), {u + kStartError, v - kStartError});
        }
        // The sample grid is built once, as a reader's first search on a surface does.
        SpTtolerances tol;
        global(tol);
    }
    void global(SpTtolerances& tol)
    {
        for (int i = 0; i < kQueries; ++i) {
            double uv[2], foot[3], distance;
            benchmark::DoNotOptimize(closestPoint(*surface, &queries[3 * static_cast<size_t>(i)], uv, foot, &distance,
                                                  tol, 0.0, nullptr, nullptr, nullptr, nullptr, false));
        }
    }
    void local(SpTtolerances& tol)
    {
        for (int i = 0; i < kQueries; ++i) {
            double uv[2] = {starts[2 * static_cast<size_t>(i)], starts[2 * static_cast<size_t>(i) + 1]};
            double foot[3], bound = DBL_MAX;
            benchmark::DoNotOptimize(refineClosestPointOnSurface(*surface, &queries[3 * static_cast<size_t>(i)], uv,
                                                                 foot, &bound, tol, 0.0, nullptr, false, nullptr,
                                                                 nullptr, nullptr));
        }
    }
};

// Both searches over the same queries in one run; "ratio" is global time over local time.
void BM_SurfaceClosestPointRatio(benchmark::State& state)
{
    SurfaceCase c;
    SpTtolerances tol;
    qvxbench::timeRatio(state, kQueries, "global_us", [&] { c.global(tol); }, "local_us", [&] { c.local(tol); });
}

constexpr int kCurvePoints = 200;

// A cubic of 200 control points winding over the surface a little above it.
SpTgeomBSPLcrv* curveOverSurface(SpTgeomBSPLsrf& surface)
{
    const int n = kCurvePoints - 1;
    const std::vector<double> knots = qvxbench::uniformKnots(n - 2, 3);
    auto* curve = new SpTgeomBSPLcrv(n, 3, 1, 0);
    std::copy(knots.begin(), knots.end(), curve->knots());
    for (int i = 0; i <= n; ++i) {
        const double f = static_cast<double>(i) / n;
        const double u = surface.rangeStart(0) + (0.05 + 0.9 * f) * (surface.rangeEnd(0) - surface.rangeStart(0));
        const double v = surface.rangeStart(1) +
                         (0.5 + 0.4 * std::sin(6.0 * f)) * (surface.rangeEnd(1) - surface.rangeStart(1));
        double P[3];
        surface.evalDerivs(u, v, 0, P, nullptr, false);
        P[2] += 0.01;
        curve->setControlPoint(i, P);
    }
    return curve;
}

void BM_ProjectCurveOntoBicubic(benchmark::State& state)
{
    installAlgorithmHooks();
    Srf surface(makeWavySurface(kSurfaceSpans, 3, false));
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(curveOverSurface(*surface));
    SpTtolerances tol;
    const double size = surface->largestExtent();
    int pieces = 0;
    for (auto _ : state) {
        SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(*curve));
        SpTrefARRAY<SpTgeomBSPLcrv> out;
        double error = 0.0;
        benchmark::DoNotOptimize(computePcurveOnSurface(*copy, *surface, 1e-3 * size, size, out, tol, &error, false));
        pieces = out.count;
    }
    state.counters["control_points"] = kCurvePoints;
    state.counters["pcurves"] = pieces;
}

} // namespace

BENCHMARK(BM_SurfaceClosestPointRatio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectCurveOntoBicubic)->Unit(benchmark::kMillisecond);
