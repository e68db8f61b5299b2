// Evaluation, tessellation and refinement of B-spline curves and surfaces: a cubic with many
// spans, polynomial (argument 0) and rational (argument 1).
#include "BenchShapes.h"
#include "PlainEvaluation.h"

#include "geometry/CurveEval.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTknotVEC.h"
#include "geometry/SurfaceEval.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using qvxbench::makeWavyCurve;
using qvxbench::makeWavySurface;
using qvxbench::scatteredParams;

namespace {

// Measures B-spline curve and surface routines with Google Benchmark, each function building its
// shape and its parameters before the timed loop so that only the operation under test is
// measured. Argument 0 picks the polynomial or rational shape throughout; a second argument, where
// registered, picks the parameter order or the derivative order. The point evaluators with a plain
// counterpart go through timeAgainstPlain, which runs both over identical parameters and reports a
// ratio; knot insertion compares its two ways in the same manner. The remaining functions rely on
// the library's timer, or on one thread-clock counter of their own.
constexpr int kCurveSpans = 1000;
constexpr int kSurfaceSpans = 40;
// Both the number of evaluations per iteration and the divisor of the per-point counters, so a
// sampling loop that ran a different number of times would falsify them.
constexpr int kSamples = 1024;

using Crv = SpTrefHOLDER<SpTgeomBSPLcrv>;
using Srf = SpTrefHOLDER<SpTgeomBSPLsrf>;

// Reads argument 0, so every benchmark that calls this must be registered with at least one
// argument. The holder returned takes over the new curve.
Crv cubicCurve(const benchmark::State& state)
{
    return Crv(makeWavyCurve(kCurveSpans, 3, state.range(0) != 0));
}

// Scattered (argument ordered 0) or ascending (1) parameters over the range.
std::vector<double> sampleParams(double a, double b, int count, bool ordered)
{
    std::vector<double> ts = scatteredParams(a, b, count);
    // Sorting the same scattered values keeps the set of points equal in both modes; only the
    // order of the visits differs, which separates the cost of jumping between spans from the cost
    // of evaluating.
    if (ordered) std::sort(ts.begin(), ts.end());
    return ts;
}

std::vector<double> curveParams(const SpTgeomBSPLcrv& c)
{
    return scatteredParams(c.rangeStart(), c.rangeEnd(), kSamples);
}

// Times `ours` and `plain` over the same parameters in every iteration (thread CPU time, so that
// other load on the machine weighs on neither) and reports both per point and their ratio.
template <class Ours, class Plain>
void timeAgainstPlain(benchmark::State& state, Ours ours, Plain plain)
{
    // The middle clock reading closes the first measurement and opens the second. With readings of
    // 100, 400 and 1000 ns, `ours` gets 300, `plain` gets 600 and the ratio is 0.5, so below 1
    // means `ours` is faster. The library's own time column covers both together, which is why the
    // counters carry the result.
    double oursNs = 0.0, plainNs = 0.0;
    for (auto _ : state) {
        const double a = qvxbench::threadNanoseconds();
        ours();
        const double b = qvxbench::threadNanoseconds();
        plain();
        oursNs += b - a;
        plainNs += qvxbench::threadNanoseconds() - b;
    }
    // Holds only if each callable evaluates exactly kSamples points per call.
    const double points = double(state.iterations()) * kSamples;
    state.counters["ns_per_point"] = oursNs / points;
    state.counters["plain_ns_per_point"] = plainNs / points;
    state.counters["ratio_to_plain"] = oursNs / plainNs;
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Point and derivatives up to order, through the curve's own evaluator and the plain one.
void curveDerivs(benchmark::State& state, int order)
{
    Crv c = cubicCurve(state);
    const qvxbench::PlainCurve plain(*c);
    const std::vector<double> ts = sampleParams(c->rangeStart(), c->rangeEnd(), kSamples, state.range(1) != 0);
    // Room for three vectors of three: the point, the first and the second derivative. An order
    // above 2 would need a larger array.
    double out[9];
    timeAgainstPlain(
        state,
        [&] {
            for (double t : ts) {
                c->evalDerivs(t, order, out, false, false);
                benchmark::DoNotOptimize(out);
            }
        },
        [&] {
            for (double t : ts) {
                plain.eval(t, order, out);
                benchmark::DoNotOptimize(out);
            }
        });
}

void BM_CurvePoint(benchmark::State& state) { curveDerivs(state, 0); }
void BM_CurveSecondDerivs(benchmark::State& state) { curveDerivs(state, 2); }

// The same through the derivative evaluator, whose derivative control points are built once.
void BM_CurveDerivEvaluator(benchmark::State& state)
{
    Crv c = cubicCurve(state);
    const std::vector<double> ts = curveParams(*c);
    CurveDerivEvaluator ev;
    // Runs once ahead of the loop, so the set-up cost stays out of the measured time.
    initCurveDerivEvaluator(ev, c.get(), 2, false);
    double out[9];
    for (auto _ : state)
        for (double t : ts) {
            // The span search sits inside the timed loop and counts towards each point.
            evalCurveDerivs(ev, t, findKnotSpan(c->knotVector, t, false), out);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_SurfacePointNormal(benchmark::State& state)
{
    Srf s(makeWavySurface(kSurfaceSpans, 3, state.range(0) != 0));
    const qvxbench::PlainSurface plain(*s);
    const bool ordered = state.range(1) != 0;
    const std::vector<double> us = sampleParams(s->rangeStart(0), s->rangeEnd(0), kSamples, ordered);
    // One value more than the loops read: of 1025 entries, index 1024 is never used. In ordered
    // mode that is the largest v.
    const std::vector<double> vs = sampleParams(s->rangeStart(1), s->rangeEnd(1), kSamples + 1, ordered);
    double point[3], normal[3];
    int degenerate = 0;
    timeAgainstPlain(
        state,
        [&] {
            for (int k = 0; k < kSamples; ++k) {
                s->evalPointNormal(us[k], vs[k], point, normal, &degenerate, nullptr);
                benchmark::DoNotOptimize(normal);
            }
        },
        [&] {
            for (int k = 0; k < kSamples; ++k) {
                plain.pointNormal(us[k], vs[k], point, normal);
                benchmark::DoNotOptimize(normal);
            }
        });
}

// Point alone (argument order 0) or with first and second derivatives (2), as the closest-point
// iterations ask for them: thread CPU time per point.
void BM_SurfaceDerivs(benchmark::State& state)
{
    Srf s(makeWavySurface(kSurfaceSpans, 3, state.range(0) != 0));
    // Here argument 1 is the derivative order, not the parameter ordering; the parameters are
    // scattered in every run.
    const int order = static_cast<int>(state.range(1));
    const std::vector<double> us = sampleParams(s->rangeStart(0), s->rangeEnd(0), kSamples, false);
    const std::vector<double> vs = sampleParams(s->rangeStart(1), s->rangeEnd(1), kSamples + 1, false);
    double out[24];
    double ns = 0.0;
    for (auto _ : state) {
        // The clock is read around the whole batch rather than per point, which spreads its own
        // cost over 1024 evaluations.
        const double a = qvxbench::threadNanoseconds();
        for (int k = 0; k < kSamples; ++k) {
            s->evalDerivs(us[k], vs[k], order, out, nullptr, false);
            benchmark::DoNotOptimize(out);
        }
        ns += qvxbench::threadNanoseconds() - a;
    }
    state.counters["ns_per_point"] = ns / (double(state.iterations()) * kSamples);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// A 64 x 64 grid of points through iso-curves, the way sample grids are filled.
void BM_SurfaceIsoGrid(benchmark::State& state)
{
    constexpr int side = 64;
    Srf s(makeWavySurface(kSurfaceSpans, 3, state.range(0) != 0));
    std::vector<double> us(side), vs(side), grid(3 * side * side);
    for (int i = 0; i < side; ++i) {
        // Dividing by side - 1 puts both ends of the range on the grid: i = 0 gives the start and
        // i = 63 the end. The product is a double before the division, so nothing is truncated.
        us[i] = s->rangeStart(0) + (s->rangeEnd(0) - s->rangeStart(0)) * i / (side - 1);
        vs[i] = s->rangeStart(1) + (s->rangeEnd(1) - s->rangeStart(1)) * i / (side - 1);
    }
    // Built once and reused by every iteration, so its construction is not timed.
    IsoCurveGridEvaluator eval(*s);
    for (auto _ : state) {
        eval.evalGrid(side, us.data(), side, vs.data(), grid.data());
        benchmark::DoNotOptimize(grid.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_CurveTessellate(benchmark::State& state)
{
    Crv c = cubicCurve(state);
    int count = 0;
    for (auto _ : state) {
        double *points = nullptr, *params = nullptr;
        c->tessellate(0.8f, 0.0, &count, &points, &params, 0);
        // The two arrays come back owned by the caller; taking them here frees them at the end of
        // each iteration, and that release is part of the measured time.
        std::unique_ptr<double[]> ownPoints(points), ownParams(params);
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = count;
}

// One knot inserted in the middle of every span, all in one call and one call per knot (the
// insertion the single pass replaced); the counters report both and their ratio.
void BM_CurveInsertKnots(benchmark::State& state)
{
    Crv c = cubicCurve(state);
    std::vector<double> mids;
    // Gives 0.5, 1.5, up to 999.5, already ascending. These are span middles only while the
    // curve's knots lie at the integers from 0 to kCurveSpans.
    for (int i = 0; i < kCurveSpans; ++i) mids.push_back(i + 0.5);
    double onceNs = 0.0, singlyNs = 0.0;
    for (auto _ : state) {
        const double a = qvxbench::threadNanoseconds();
        Crv refined(insertKnots(*c, static_cast<int>(mids.size()), mids.data()));
        benchmark::DoNotOptimize(refined->points);
        const double b = qvxbench::threadNanoseconds();
        // Starts from a fresh copy so that each iteration inserts into the same unrefined curve;
        // the copy counts towards the one-by-one time.
        Crv step(new SpTgeomBSPLcrv(*c));
        // Each call returns a new curve that replaces the one held, so the thousand calls work on
        // a curve that keeps growing.
        for (double m : mids) step = Crv(insertKnots(*step, 1, &m));
        benchmark::DoNotOptimize(step->points);
        onceNs += b - a;
        // Read before `refined` and `step` go out of scope, so letting go of the two final curves
        // falls into neither sum.
        singlyNs += qvxbench::threadNanoseconds() - b;
    }
    state.counters["one_pass_ms"] = onceNs / state.iterations() / 1e6;
    state.counters["one_by_one_ms"] = singlyNs / state.iterations() / 1e6;
    state.counters["speedup"] = singlyNs / onceNs;
}

void BM_CurveElevateDegree(benchmark::State& state)
{
    Crv c = cubicCurve(state);
    for (auto _ : state) {
        // The holder lives inside the loop, so giving up the raised curve is timed along with
        // making it.
        Crv raised(elevateDegree(*c, 5));
        benchmark::DoNotOptimize(raised->points);
    }
}

void BM_SurfaceElevateDegree(benchmark::State& state)
{
    Srf s(makeWavySurface(kSurfaceSpans, 3, state.range(0) != 0));
    for (auto _ : state) {
        Srf raised(s->elevateDegree(0, 5));
        benchmark::DoNotOptimize(raised->net);
    }
}

} // namespace

// The product yields four runs, and the order of the lists must match the indices the code reads:
// range(0) is rational, range(1) is ordered.
BENCHMARK(BM_CurvePoint)->ArgNames({"rational", "ordered"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_CurveSecondDerivs)->ArgNames({"rational", "ordered"})->ArgsProduct({{0, 1}, {0, 1}});
// Chained Arg calls register two separate runs with one argument each, not one run with two.
BENCHMARK(BM_CurveDerivEvaluator)->ArgName("rational")->Arg(0)->Arg(1);
BENCHMARK(BM_SurfacePointNormal)->ArgNames({"rational", "ordered"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_SurfaceDerivs)->ArgNames({"rational", "order"})->ArgsProduct({{0, 1}, {0, 2}});
BENCHMARK(BM_SurfaceIsoGrid)->ArgName("rational")->Arg(0)->Arg(1);
BENCHMARK(BM_CurveTessellate)->ArgName("rational")->Arg(0)->Arg(1);
BENCHMARK(BM_CurveInsertKnots)->ArgName("rational")->Arg(0)->Arg(1);
BENCHMARK(BM_CurveElevateDegree)->ArgName("rational")->Arg(0)->Arg(1);
BENCHMARK(BM_SurfaceElevateDegree)->ArgName("rational")->Arg(0)->Arg(1);
