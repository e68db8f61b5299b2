// Point inversion with extension on a 30 x 30 bicubic: 10,000 points beyond its sides, whose feet
// lie on the surface's continuation, against the global closest-point search for as many points
// above it inside, in one run. "ratio" is the extension's time per point over the search's (goal
// at most 3); "slowest_ms" the longest single inversion in the thread's processor time (goal at
// most 1). On a loaded machine that longest time falls on a different point each run, so the 20
// slowest points are inverted 11 times more each: "slowest_again_ms" is the largest of their
// shortest times, what the slowest point costs itself.
#include "BenchShapes.h"
#include "RatioTiming.h"

#include "algorithms/AlgorithmSetup.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "xt/SpTxtSURFACE.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kSpans = 27; // 30 control points a direction at degree 3
constexpr int kPoints = 10000;

struct Queries {
    SpTrefHOLDER<SpTgeomBSPLsrf> surface{qvxbench::makeWavySurface(kSpans, 3, false)};
    std::vector<double> outside, inside;

    Queries()
    {
        SpTgeomBSPLsrf& s = *surface;
        const double u0 = s.rangeStart(0), u1 = s.rangeEnd(0), v0 = s.rangeStart(1), v1 = s.rangeEnd(1);
        const std::vector<double> along = qvxbench::scatteredParams(0.05, 0.95, kPoints);
        const std::vector<double> beyond = qvxbench::scatteredParams(0.3, 3.0, kPoints + 3);
        const std::vector<double> above = qvxbench::scatteredParams(-0.5, 0.5, kPoints + 7);
        for (int i = 0; i < kPoints; ++i) {
            const size_t k = size_t(i);
            // Side i % 4: v start, u end, v end, u start; the point leaves it along the outward
            // cross derivative and rises along the normal there.
            const int side = i % 4;
            double uv[2] = {u0 + along[k] * (u1 - u0), v0 + along[k] * (v1 - v0)};
            if (side == 0) uv[1] = v0;
            if (side == 1) uv[0] = u1;
            if (side == 2) uv[1] = v1;
            if (side == 3) uv[0] = u0;
            double e[9], n[3], out[3];
            s.evalDerivsAt(uv, 1, e, nullptr, false);
            crossProduct(n, e + 3, e + 6);
            normalizeVector(n, n, 3);
            const double* across = side == 1 || side == 3 ? e + 3 : e + 6;
            const double sign = side == 1 || side == 2 ? 1.0 : -1.0;
            normalizeVector(out, across, 3);
            for (int c = 0; c < 3; ++c) outside.push_back(e[c] + sign * beyond[k] * out[c] + above[k] * n[c]);
            const double in[2] = {u0 + along[k] * (u1 - u0), v0 + beyond[k] / 3.0 * (v1 - v0)};
            s.evalDerivsAt(in, 1, e, nullptr, false);
            crossProduct(n, e + 3, e + 6);
            normalizeVector(n, n, 3);
            for (int c = 0; c < 3; ++c) inside.push_back(e[c] + above[k] * n[c]);
        }
        // The search's sample grid is built once, as a reader's first search on a surface does.
        SpTtolerances tol;
        double uv[2], foot[3], distance;
        closestPoint(s, inside.data(), uv, foot, &distance, tol, 0.0, nullptr, nullptr, nullptr, nullptr, false);
    }
};

void BM_XtInversionByExtension(benchmark::State& state)
{
    installAlgorithmHooks();
    Queries q;
    SpTtolerances tol;
    double slowest = 0.0;
    int failed = 0, overOneMs = 0;
    std::vector<std::pair<double, int>> spentByPoint;
    // One inversion of point i: its processor time, or a negative time when it fails.
    const auto invert = [&](int i) {
        const double t0 = qvxbench::threadSeconds();
        double uv[2] = {0, 0}, foot[3], normal[3], distance = DBL_MAX;
        const bool ok = invertPointByExtension(*q.surface, &q.outside[3 * size_t(i)], uv, foot, normal, &distance, tol,
                                               0.0, nullptr, false);
        const double spent = qvxbench::threadSeconds() - t0;
        return ok ? spent : -spent;
    };
    const auto extension = [&] {
        spentByPoint.clear();
        for (int i = 0; i < kPoints; ++i) {
            double spent = invert(i);
            if (spent < 0) ++failed, spent = -spent;
            slowest = std::max(slowest, spent);
            if (spent > 1e-3) ++overOneMs;
            spentByPoint.emplace_back(spent, i);
        }
    };
    const auto search = [&] {
        for (int i = 0; i < kPoints; ++i) {
            double uv[2], foot[3], distance;
            benchmark::DoNotOptimize(closestPoint(*q.surface, &q.inside[3 * size_t(i)], uv, foot, &distance, tol, 0.0,
                                                  nullptr, nullptr, nullptr, nullptr, false));
        }
    };
    qvxbench::timeRatio(state, kPoints, "extension_us", extension, "search_inside_us", search);
    state.counters["slowest_ms"] = 1e3 * slowest;
    std::sort(spentByPoint.rbegin(), spentByPoint.rend());
    double slowestAgain = 0.0;
    for (size_t k = 0; k < std::min<size_t>(20, spentByPoint.size()); ++k) {
        double shortest = DBL_MAX;
        for (int r = 0; r < 11; ++r) shortest = std::min(shortest, std::fabs(invert(spentByPoint[k].second)));
        slowestAgain = std::max(slowestAgain, shortest);
    }
    state.counters["slowest_again_ms"] = 1e3 * slowestAgain;
    state.counters["failed"] = double(failed) / double(state.iterations());
    state.counters["over_1ms"] = double(overOneMs) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_XtInversionByExtension)->Unit(benchmark::kMillisecond)->Iterations(1);
