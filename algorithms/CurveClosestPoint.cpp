// Closest points on B-spline curves: span-bounded Newton runs that continue into neighbouring
// spans, started from a given parameter or from the nearest samples of the curve.
#include "algorithms/CurveClosestPoint.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTmeshINFO.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Budgets: iterations of one run, starts of the global search, and the start count up to which
// runs may continue into neighbouring spans (beyond it the starts already cover the curve).
constexpr int kMaxIterations = 15;
constexpr int kMaxStarts = 50;
constexpr int kMaxContinuedStarts = 9;
// Evaluate from the left this close to a span's upper end, so the span's own polynomial is used.
constexpr double kLeftBiasReach = 1e-8;

// span has no initial value, so locate must fill it before iterate reads it. d2 stays negative
// until offer measures the candidate.
struct Candidate {
    double t;
    int span[2]; // knot indices bounding the span
    double d2 = -1.0;
    double P[3] = {0.0, 0.0, 0.0};
};

// Keeps the curve by reference and Q by pointer, so both must outlive the search. best is an index
// because candidates grows during the walks and may move its elements.
struct Search {
    SpTgeomBSPLcrv& curve;
    bool closed;
    const double* Q;
    double tolT;
    double pointTol2;
    double maxStep;
    double eps;
    std::vector<Candidate> candidates;
    int best = -1;

    // Reads accuracy and scale once, so the curve's scales must already be pushed on tol. With a
    // range of 2 and an accuracy of 1e-6, tolT is 2e-6 and maxStep 4.
    Search(SpTgeomBSPLcrv& c, const double* q, bool closedWalk, SpTtolerances& tol)
        : curve(c), closed(closedWalk), Q(q), eps(tol.computationalAccuracy)
    {
        const double range = c.rangeEnd() - c.rangeStart();
        const double relAcc = tol.currentAccuracy();
        tolT = range * relAcc;
        const double size = relAcc * tol.currentScale();
        pointTol2 = size * size;
        maxStep = 2.0 * range;
        candidates.reserve(6);
    }

    void clear()
    {
        candidates.clear();
        best = -1;
    }

    double lo(const Candidate& c) const { return curve.knots()[c.span[0]]; }
    double hi(const Candidate& c) const { return curve.knots()[c.span[1]]; }

    void locate(Candidate& c) { findSmoothPiece(curve.knotVector, &c.t, curve.degree(), c.span, -1, false, false); }

    void pointAt(double t, double hiEnd, double* P)
    {
        curve.evalDerivs(t, 0, P, std::fabs(t - hiEnd) < kLeftBiasReach, false);
    }

    // Needs P already evaluated at the candidate's t; on equal distances the earlier candidate
    // stays best.
    void offer(int index)
    {
        Candidate& c = candidates[static_cast<size_t>(index)];
        c.d2 = distanceSquared(c.P, Q, 3);
        if (best < 0 || c.d2 < candidates[static_cast<size_t>(best)].d2) best = index;
    }

    // One run inside the candidate's span; 1 (with the boundary flag), 4 or 8.
    int iterate(int index, bool secondOrder, int* flag);
    // The run, continued into the neighbouring span while it ends on a span boundary.
    int continueRuns(int index, bool secondOrder, bool continuation);
    void globalSearch(SpTtolerances& tol, double meshTolerance);
};

// The flag tells where the step wanted to go: 1 past the upper end, 0 past the lower end, -1
// neither. NaN fails both comparisons and comes back unchanged with -1, so iterate has to test for
// it.
double clampToSpan(double t, double lo, double hi, int* flag)
{
    if (t > hi) {
        *flag = 1;
        return hi;
    }
    if (t < lo) {
        *flag = 0;
        return lo;
    }
    *flag = -1;
    return t;
}

// Seeks the parameter where Q - C(t) is perpendicular to C'(t). First-order runs follow the
// tangent line; second-order runs try up to three steps and take the one landing closest to Q. The
// candidate is offered on convergence alone, so a failed or exhausted run cannot become best.
int Search::iterate(int index, bool secondOrder, int* flag)
{
    const double a = lo(candidates[static_cast<size_t>(index)]);
    const double b = hi(candidates[static_cast<size_t>(index)]);
    // A tenth of the span caps the threshold, or a run in a very short span would stop at its
    // first step: for a span of 1e-7 and tolT 1e-6 the limit is 1e-8.
    const double stall = std::min(0.1 * (b - a), tolT);
    double t = candidates[static_cast<size_t>(index)].t;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        double e[9];
        curve.evalDerivs(t, secondOrder ? 2 : 1, e, std::fabs(t - b) < kLeftBiasReach, false);
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = Q[k] - e[k];
        const double* d1 = e + 3;
        const double s2 = dotProduct(d1, d1, 3);
        const double along = dotProduct(d, d1, 3);
        double next = t;
        int nextFlag = -1;
        if (!secondOrder) {
            if (!(s2 > std::min(pointTol2, eps))) return kGeomFailed;
            // Foot of Q on the tangent line: with d = (3, 4, 0) and d1 = (2, 0, 0), along is 6, s2
            // is 4 and the step is 1.5, which moves 3 along x.
            next = clampToSpan(t + along / s2, a, b, &nextFlag);
        } else {
            const double* d2 = e + 6;
            double steps[3];
            int count = 0;
            if (s2 > eps) steps[count++] = along / s2;
            double r[2];
            int status = 0;
            // Setting (d - s d1 - s^2 d2 / 2) . (d1 + s d2) to zero and dropping the s^3 term
            // gives these three coefficients.
            const int roots = solveQuadratic(-1.5 * dotProduct(d1, d2, 3), dotProduct(d, d2, 3) - s2, along,
                                             eps, &r[0], &r[1], &status);
            for (int k = 0; k < roots; ++k)
                if (std::fabs(r[k]) <= maxStep) steps[count++] = r[k];
            if (count == 0) return kGeomFailed;
            // A root may also mark a farthest point, so the trial steps are compared by their real
            // distance after clamping.
            double nearest = DBL_MAX;
            for (int k = 0; k < count; ++k) {
                int f = -1;
                const double s = clampToSpan(t + steps[k], a, b, &f);
                double P[3];
                pointAt(s, b, P);
                const double dist = distanceSquared(P, Q, 3);
                if (dist < nearest) {
                    nearest = dist;
                    next = s;
                    nextFlag = f;
                }
            }
        }
        // NaN steps come from curves that evaluate to NaN: nothing to converge to.
        if (std::isnan(next)) return kGeomFailed;
        // A run pushed against a span end settles here one pass later: on [0, 1] from t = 0.9 a
        // step of 0.3 gives 1 with flag 1; if the next step still points outward, next equals t
        // and the flag is again 1, which makes continueRuns go on.
        if (std::fabs(next - t) < stall) {
            Candidate& c = candidates[static_cast<size_t>(index)];
            c.t = next;
            pointAt(next, b, c.P);
            offer(index);
            *flag = nextFlag;
            return kGeomFound;
        }
        t = next;
    }
    return kGeomBudgetSpent;
}

// Walks from span to span until a run ends inside its span, fails or would enter a span already
// tried. The code returned is that of the last run; the nearest point of the whole walk is in
// best.
int Search::continueRuns(int index, bool secondOrder, bool continuation)
{
    bool wrapped = false;
    for (;;) {
        int flag = -1;
        const int code = iterate(index, secondOrder, &flag);
        if (code != kGeomFound || flag == -1 || !continuation) return code;
        // A copy, since push_back below may move the elements; it carries over the t where the
        // last run stopped.
        Candidate next = candidates[static_cast<size_t>(index)];
        const bool wrap = findSmoothPiece(curve.knotVector, &next.t, curve.degree(), next.span, flag == 1 ? 1 : 0,
                                          true, closed && curve.isClosed());
        // The first crossing of the seam skips the visited-span test; later ones do not, which
        // keeps a walk round a closed curve finite. In a global search the list also holds the
        // spans of earlier starts.
        if (!(wrap && !wrapped)) {
            for (const Candidate& c : candidates)
                if (c.span[0] == next.span[0] && c.span[1] == next.span[1]) return kGeomFound;
        }
        wrapped = wrapped || wrap;
        next.d2 = -1.0;
        candidates.push_back(next);
        index = static_cast<int>(candidates.size()) - 1;
    }
}

struct Sample {
    double t;
    double P[3];
    double d2;
};

double controlPolygonLength(const SpTgeomBSPLcrv& curve)
{
    double length = 0.0, prev[3], P[3];
    curve.getControlPoint(0, prev);
    for (int i = 1; i <= curve.n(); ++i) {
        curve.getControlPoint(i, P);
        length += std::sqrt(distanceSquared(P, prev, 3));
        std::memcpy(prev, P, sizeof P);
    }
    return length;
}

// Samples the curve, adds interior knots and extra points on long chords, then starts second-order
// runs from the samples near enough to matter. If sampling yields nothing, best stays -1 and the
// callers report failure.
void Search::globalSearch(SpTtolerances& tol, double meshTolerance)
{
    int count = 0;
    double* rawPoints = nullptr;
    double* rawParams = nullptr;
    curve.tessellate(curveFinenessSetting(), meshTolerance, &count, &rawPoints, &rawParams, 2);
    std::unique_ptr<double[]> meshPoints(rawPoints), meshParams(rawParams);
    if (count < 1 || !meshPoints || !meshParams) return;

    // For a polygon length of 10, h is 0.5; a chord of 1.6 then has ratio 3.2 and gets three extra
    // samples, at the quarters of its parameter interval.
    const double h = 0.05 * controlPolygonLength(curve);
    const double* knots = curve.knots();
    const int firstKnot = curve.degree() + 1, lastKnot = curve.n();
    std::vector<Sample> samples;
    samples.reserve(static_cast<size_t>(3 * count));
    Sample s0{meshParams[0], {meshPoints[0], meshPoints[1], meshPoints[2]}, 0.0};
    samples.push_back(s0);
    bool previousIsKnot = false;
    int k = firstKnot;
    // Adds the next sample, with evenly spaced parameters before it where the chord is long.
    auto addSample = [&](const Sample& next, bool isKnot) {
        const Sample& prev = samples.back();
        // A chord is rarely longer than the polygon, so about 20 at most; the cap holds for wild
        // weights, and a NaN point inserts none.
        const double ratio = h > 0.0 ? std::sqrt(distanceSquared(prev.P, next.P, 3)) / h : 0.0;
        int m = ratio >= 2.0 ? static_cast<int>(std::min(ratio, 1000.0)) : 0;
        if (previousIsKnot) m = std::max(m, 1);
        // Copied before the loop, because push_back may move the samples and leave prev dangling.
        const double t0 = prev.t, t1 = next.t;
        for (int j = 1; j <= m; ++j) {
            Sample in;
            in.t = t0 + (t1 - t0) * j / (m + 1);
            curve.evalDerivs(in.t, 0, in.P, false, false);
            samples.push_back(in);
        }
        samples.push_back(next);
        previousIsKnot = isKnot;
    };
    for (int i = 1; i < count; ++i) {
        const double a = meshParams[i - 1], b = meshParams[i];
        while (k <= lastKnot && knots[k] <= a) ++k;
        // Merges in the knots strictly between two mesh parameters; a knot equal to a mesh
        // parameter is passed over, as that sample exists already.
        for (; k <= lastKnot && knots[k] < b; ++k) {
            if (k > firstKnot && knots[k] == knots[k - 1]) continue;
            Sample ks;
            ks.t = knots[k];
            curve.evalDerivs(ks.t, 0, ks.P, false, false);
            addSample(ks, true);
        }
        Sample ms{b, {meshPoints[3 * i], meshPoints[3 * i + 1], meshPoints[3 * i + 2]}, 0.0};
        addSample(ms, false);
    }

    // g2 is the largest squared gap between neighbouring samples. NaN distances lose these
    // comparisons and the one below, so such samples do not become starts.
    double dmin2 = DBL_MAX, g2 = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i].d2 = distanceSquared(samples[i].P, Q, 3);
        dmin2 = std::min(dmin2, samples[i].d2);
        if (i > 0) g2 = std::max(g2, distanceSquared(samples[i].P, samples[i - 1].P, 3));
    }
    // With the nearest sample at distance 3 and a largest gap of 4, the limit is 9 + 16 = 25, so
    // samples up to distance 5 qualify. The pointers stay valid because samples no longer grows.
    std::vector<const Sample*> starts;
    for (const Sample& s : samples)
        if (s.d2 <= dmin2 + g2) starts.push_back(&s);
    std::stable_sort(starts.begin(), starts.end(), [](const Sample* x, const Sample* y) { return x->d2 < y->d2; });
    if (starts.size() > kMaxStarts) starts.resize(kMaxStarts);
    const bool continuation = starts.size() <= kMaxContinuedStarts;
    for (const Sample* s : starts) {
        Candidate c;
        c.t = s->t;
        locate(c);
        candidates.push_back(c);
        continueRuns(static_cast<int>(candidates.size()) - 1, true, continuation);
    }
}

// The largest extent of the curve: its cached box when it has one, else measured over the
// control points here, not filled in: pool tasks refine on shared curves, and filling the cache
// would be a write they race on.
double curveExtent(const SpTgeomBSPLcrv& curve)
{
    if (curve.box) return boxLargestExtent(curve.box);
    const int coords = curve.is2D ? 2 : 3;
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int i = 0; i <= curve.n(); ++i) {
        const double* cp = curve.controlPoint(i);
        // The last coordinate is the weight and the others are stored multiplied by it: (4, 6, 2)
        // in 2-D stands for the point (2, 3).
        const double w = curve.nonRational ? 1.0 : cp[curve.dim - 1];
        for (int k = 0; k < coords; ++k) {
            const double x = cp[k] / w;
            lo[k] = std::min(lo[k], x);
            hi[k] = std::max(hi[k], x);
        }
    }
    double extent = 0.0;
    for (int k = 0; k < coords; ++k) extent = std::max(extent, hi[k] - lo[k]);
    return extent;
}

// Pushes the curve's size and parameter range for one search; the bracket pops them.
void pushCurveScales(SpTtolBRACKET& bracket, SpTgeomBSPLcrv& curve, const SpTtolerances& tol)
{
    bracket.pushScale(std::max(tol.computationalAccuracy, curveExtent(curve)));
    bracket.pushParameterScale(curve.rangeEnd() - curve.rangeStart());
}

// Needs best >= 0. The parameter is snapped to the range, while foot and distance stay those of
// the converged run.
void writeResult(const Search& search, double* t, double* foot, double* distance)
{
    const Candidate& best = search.candidates[static_cast<size_t>(search.best)];
    double value = best.t;
    search.curve.snapParamToRange(&value);
    *t = value;
    std::memcpy(foot, best.P, sizeof best.P);
    *distance = std::sqrt(best.d2);
}

// n() is the last control point index, so a cubic needs n of at least 3, that is four points.
bool usableCurve(const SpTgeomBSPLcrv& curve)
{
    return curve.n() >= curve.degree() && curve.rangeEnd() > curve.rangeStart() &&
           rangeKnotsAscending(curve.knotVector);
}

} // namespace

int closestPoint(SpTgeomBSPLcrv& curve, const double* Q, double* t, double* foot, double* distance,
                 SpTtolerances& tol, double meshTolerance)
{
    foot[2] = 0.0;
    if (!usableCurve(curve)) return kGeomFailed;
    SpTtolBRACKET bracket(tol);
    pushCurveScales(bracket, curve, tol);
    Search search(curve, Q, true, tol);
    search.globalSearch(tol, meshTolerance);
    if (search.best < 0) return kGeomFailed;
    writeResult(search, t, foot, distance);
    return kGeomFound;
}

int closestPointFrom(SpTgeomBSPLcrv& curve, const double* Q, double* t, double* foot, double* bound,
                     SpTtolerances& tol, double meshTolerance, bool closed)
{
    foot[2] = 0.0;
    if (!usableCurve(curve)) return kGeomFailed;
    SpTtolBRACKET bracket(tol);
    pushCurveScales(bracket, curve, tol);
    Search search(curve, Q, closed, tol);
    const bool bounded = *bound < DBL_MAX;
    // Both attempts start from the caller's *t, which is not written before writeResult. Success
    // needs a converged run strictly closer than *bound.
    auto localRun = [&](bool secondOrder) {
        search.clear();
        // std::clamp would pass NaN through; failing here leads to the global search.
        if (std::isnan(*t)) return false;
        Candidate c;
        c.t = std::clamp(*t, curve.rangeStart(), curve.rangeEnd());
        search.locate(c);
        search.candidates.push_back(c);
        search.continueRuns(0, secondOrder, true);
        return search.best >= 0 && std::sqrt(search.candidates[static_cast<size_t>(search.best)].d2) < *bound;
    };
    // !bounded doubles as the order: without a bound the single local try is second-order; with
    // one, a first-order try comes first.
    bool found = localRun(!bounded) || (bounded && localRun(true));
    if (!found) {
        // Spans left from the failed local run would otherwise stop the walks of the global
        // search.
        search.clear();
        search.globalSearch(tol, meshTolerance);
        found = search.best >= 0;
    }
    if (!found) return kGeomFailed;
    writeResult(search, t, foot, bound);
    return kGeomFound;
}
