// Curve evaluation: homogeneous and Cartesian derivatives of any order, unit tangents, frames,
// chord deviation and the polylines built from it, and the derivative evaluator. Nothing here
// allocates on the evaluation path; the scratch lives on the stack, sized by the degree bound.
#include "geometry/CurveEval.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/PointArray.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxPoints = kMaxBasisDegree + 1;
constexpr double kZeroDerivative = 1e-8;
// The tangent search steps a thousandth of the range at a time: the whole range at most.
constexpr int kTangentSteps = 1000;

// x brought into [lo, hi]; a reversed range (damaged knots) gives hi, never undefined behaviour.
double clampTo(double x, double lo, double hi) { return x > hi ? hi : (x < lo ? lo : x); }

double clampParam(const SpTgeomBSPLcrv& c, double t) { return clampTo(t, c.rangeStart(), c.rangeEnd()); }

// out(j) = sum of basis[r] x P(first + r), r = 0..count - 1, dim doubles.
template <int N, int C>
void combineFixed(const double* basis, const double* pts, double* out)
{
    for (int j = 0; j < N; ++j) {
        double sum = 0.0;
        for (int i = 0; i < C; ++i) sum += basis[i] * pts[i * N + j];
        out[j] = sum;
    }
}

template <int N>
bool combineFixedCount(const double* basis, const double* pts, int count, double* out)
{
    switch (count) {
    case 2: combineFixed<N, 2>(basis, pts, out); return true;
    case 3: combineFixed<N, 3>(basis, pts, out); return true;
    case 4: combineFixed<N, 4>(basis, pts, out); return true;
    default: return false;
    }
}

// The sums combineVectors forms, in its order; 2 to 4 points of 3 or 4 doubles unroll here.
void combinePoints(const double* basis, const double* pts, int count, int dim, double* out)
{
    if (out != pts && dim == 4 && combineFixedCount<4>(basis, pts, count, out)) return;
    if (out != pts && dim == 3 && combineFixedCount<3>(basis, pts, count, out)) return;
    combineVectors(out, basis, pts, count, dim, dim);
}

// Quotient rule: Cartesian C(0..k) from homogeneous A(0..m) (dim doubles each, weight last);
// A(j) for j > m is zero. out holds 3 (k + 1) doubles.
void quotientRule(const double* A, int m, int dim, bool is2D, int k, double* out)
{
    const int coords = dim - 1;
    const double w0 = A[coords];
    for (int i = 0; i <= k; ++i) {
        double* C = out + 3 * i;
        for (int c = 0; c < 3; ++c) C[c] = (c < coords && i <= m) ? A[i * dim + c] : 0.0;
        double binom = 1.0;
        for (int j = 1; j <= i; ++j) {
            binom = binom * (i - j + 1) / j;
            if (j > m) break;
            const double wj = A[j * dim + coords];
            for (int c = 0; c < 3; ++c) C[c] -= binom * wj * out[3 * (i - j) + c];
        }
        for (int c = 0; c < 3; ++c) C[c] /= w0;
        if (is2D) C[2] = 0.0;
    }
}

// Spreads k + 1 vectors of `coords` doubles to 3 doubles each with z = 0, last first.
void spreadTo3D(double* out, int coords, int k)
{
    if (coords == 3) return;
    for (int i = k; i >= 0; --i) {
        const double x = out[i * coords], y = out[i * coords + 1];
        out[3 * i] = x;
        out[3 * i + 1] = y;
        out[3 * i + 2] = 0.0;
    }
}

double length3(const double* v) { return vectorLength(v, 3); }

bool unitIfLong(const double* v, double* out)
{
    if (length3(v) <= kZeroDerivative) return false;
    normalizeVector(out, v, 3);
    return true;
}

} // namespace

// ---- the curve's evaluators -----------------------------------------------------------------

void SpTgeomBSPLcrv::evalHomogeneousDerivs(double t, int k, double* out, bool leftBias, bool skipPoint)
{
    SpTknotVEC& kv = knotVector;
    const int p = kv.degree;
    t = clampParam(*this, t);
    const int span = findKnotSpan(kv, t, leftBias);
    // Damaged knots (decreasing, NaN) or a NaN parameter give a span outside the control points:
    // answer zeros rather than read past them.
    if (span < p || span > kv.n) {
        const int first = skipPoint ? 1 : 0;
        std::fill_n(out + first * dim, static_cast<size_t>(k + 1 - first) * dim, 0.0);
        return;
    }
    const double* active = controlPoint(span - p);
    if (k <= 2) {
        double rows[3 * kMaxPoints];
        evalBasisDerivs(kv, t, span, k, skipPoint, rows);
        for (int j = skipPoint ? 1 : 0; j <= k; ++j)
            combinePoints(rows + j * (p + 1), active, p + 1, dim, out + j * dim);
        return;
    }
    std::fill_n(out, static_cast<size_t>(k + 1) * dim, 0.0);
    const int m = std::min(p, k);
    const int high = skipPoint ? p - 1 : p;
    if (high < p - m) return;
    double table[(kMaxPoints) * (kMaxPoints + 1) / 2];
    evalBasisTable(kv, t, span, p - m, high, table);
    if (!skipPoint) combinePoints(table, active, p + 1, dim, out);
    // Derivative control points of the span, order by order.
    double P[kMaxPoints * 4];
    std::copy_n(active, (p + 1) * dim, P);
    for (int j = 1; j <= m; ++j) {
        for (int r = 0; r <= p - j; ++r) {
            const int i = span - p + r;
            const double diff = kv.knots[i + p + 1] - kv.knots[i + j];
            const double f = diff == 0.0 ? 0.0 : (p - j + 1) / diff;
            for (int c = 0; c < dim; ++c) P[r * dim + c] = f * (P[(r + 1) * dim + c] - P[r * dim + c]);
        }
        combinePoints(table + basisTableOffset(p, p - j), P, p - j + 1, dim, out + j * dim);
    }
}

void SpTgeomBSPLcrv::evalDerivs(double t, int k, double* out, bool leftBias, bool derivativesOnly)
{
    if (nonRational) {
        evalHomogeneousDerivs(t, k, out, leftBias, derivativesOnly);
        spreadTo3D(out, dim, k);
        return;
    }
    // Homogeneous derivatives above the degree vanish: only min(k, p) + 1 of them are needed.
    const int m = std::min(k, knotVector.degree);
    double A[kMaxPoints * 4];
    evalHomogeneousDerivs(t, m, A, leftBias, false);
    quotientRule(A, m, dim, is2D, k, out);
}

void SpTgeomBSPLcrv::evalMidPoint(double* out)
{
    evalDerivs(0.5 * (rangeStart() + rangeEnd()), 0, out, false, false);
}

int SpTgeomBSPLcrv::evalUnitTangent(double t, double* out, bool leftBias)
{
    double d[12];
    evalDerivs(t, 1, d, leftBias, false);
    std::copy_n(d, 3, out);
    std::fill_n(out + 3, 3, 0.0);
    if (unitIfLong(d + 3, out + 3)) return 1;
    evalDerivs(t, 3, d, leftBias, false);
    if (unitIfLong(d + 6, out + 3) || unitIfLong(d + 9, out + 3)) return 1;

    const double a = rangeStart(), b = rangeEnd(), step = 0.001 * (b - a);
    if (!(step > 0.0)) return 8;
    const auto tryAt = [&](double s) {
        double e[6];
        evalDerivs(s, 1, e, leftBias, true);
        if (length3(e + 3) > 0.0) normalizeVector(out + 3, e + 3, 3);
        return length3(e + 3) > kZeroDerivative;
    };
    // Counted steps from a start inside the range: a parameter far outside it (or one that a step
    // does not move) would otherwise walk for ever.
    const double from = clampTo(t, a, b);
    const auto walk = [&](double direction) {
        for (int k = 1; k < kTangentSteps; ++k) {
            const double s = from + direction * k * step;
            if (!(s > a && s < b)) return false;
            if (tryAt(s)) return true;
        }
        return false;
    };
    const auto backwards = [&] { return walk(-1.0); };
    const auto forwards = [&] { return walk(1.0); };
    const bool found = leftBias ? (backwards() || forwards()) : (forwards() || backwards());
    return found ? 1 : 8;
}

int SpTgeomBSPLcrv::frameAt(double t, double* out)
{
    double d[12];
    evalDerivs(t, 2, d, false, false);
    double* T = out;
    double* N = out + 3;
    double* B = out + 6;
    std::copy_n(d, 3, out + 9);
    if (normalizeVector(T, d + 3, 3) != 1) return 8;
    double cross[3];
    crossProduct(cross, T, d + 6);
    if (normalizeVector(B, cross, 3) != 1) {
        if (knotVector.degree <= 2) return 8;
        evalDerivs(t, 3, d, false, false);
        crossProduct(cross, T, d + 9);
        if (normalizeVector(B, cross, 3) != 1) return 8;
    }
    crossProduct(cross, B, T);
    normalizeVector(N, cross, 3);
    return 1;
}

// ---- chord deviation ------------------------------------------------------------------------

namespace {

struct ChordLine {
    double P0[3];
    double u[3];
    double distance(SpTgeomBSPLcrv& c, double s) const
    {
        double C[3];
        c.evalDerivs(s, 0, C, false, false);
        return std::sqrt(distanceSquaredToLine(P0, u, C));
    }
};

// Candidate steps from s: Newton on f', then the real roots of the quadratic model of f'.
int refinementSteps(SpTgeomBSPLcrv& c, const ChordLine& line, double s, double steps[3])
{
    double d[12];
    c.evalDerivs(s, 3, d, false, false);
    const double *C1 = d + 3, *C2 = d + 6, *C3 = d + 9;
    double w[3];
    subtractVectors(w, d, line.P0, 3);
    const double wu = dotProduct(w, line.u, 3);
    const double c1u = dotProduct(C1, line.u, 3), c2u = dotProduct(C2, line.u, 3);
    const double f1 = dotProduct(C1, w, 3) - c1u * wu;
    const double f2 = dotProduct(C1, C1, 3) + dotProduct(C2, w, 3) - c2u * wu - c1u * c1u;
    const double f3 = (dotProduct(C3, w, 3) + 3.0 * dotProduct(C1, C2, 3) -
                       dotProduct(C3, line.u, 3) * wu - 3.0 * c2u * c1u) / 2.0;
    int count = 0;
    if (std::fabs(f2) > 1e-20) steps[count++] = -f1 / f2;
    int status = 0;
    const int roots = solveQuadratic(f3, f2, f1, toleranceSettings.computationalAccuracy,
                                     &steps[count], &steps[count + 1], &status);
    if (status == quadAllZero) return 0;
    return count + roots;
}

} // namespace

int SpTgeomBSPLcrv::maxDeviationFromChord(double a, double b, int samples, double gainTol,
                                          double* param, double* distance)
{
    ChordLine line;
    double P1[3], chord[3], len = 0.0;
    evalDerivs(a, 0, line.P0, false, false);
    evalDerivs(b, 0, P1, false, false);
    subtractVectors(chord, P1, line.P0, 3);
    if (normalizeVectorLength(line.u, chord, &len, 3) != 1 || len < 1e-7) return 8;

    double best = -1.0, bestParam = a;
    const double h = (b - a) / (samples + 1);
    const double stepFloor = 100.0 * toleranceSettings.sameKnotTolerance;
    for (int i = 1; i <= samples; ++i) {
        double s = a + i * h;
        double prev = line.distance(*this, s);
        if (prev > best) best = prev, bestParam = s;
        for (int iter = 0; iter < 21; ++iter) {
            double steps[3];
            const int n = refinementSteps(*this, line, s, steps);
            if (n == 0) break;
            double win = -1.0, winParam = s;
            for (int c = 0; c < n; ++c) {
                const double cand = clampTo(s + steps[c], a, b);
                const double dist = line.distance(*this, cand);
                if (dist > win) win = dist, winParam = cand;
            }
            if (win > best) best = win, bestParam = winParam;
            if (win < prev || win - prev < gainTol || std::fabs(winParam - s) < stepFloor) break;
            s = winParam;
            prev = win;
        }
    }
    *param = bestParam;
    *distance = best;
    return 1;
}

namespace {

// A chord whose ends coincide: accepted when the quarter points stay within tol of its start.
bool degenerateChordIsFlat(SpTgeomBSPLcrv& c, double a, double b, double tol)
{
    double P0[3], Q[3];
    c.evalDerivs(a, 0, P0, false, false);
    for (double f : {0.25, 0.5, 0.75}) {
        c.evalDerivs(a + f * (b - a), 0, Q, false, false);
        if (std::sqrt(distanceSquared(P0, Q, 3)) >= tol) return false;
    }
    return true;
}

} // namespace

namespace {

// The finest deviation a chord is refined to, relative to the curve: a hundredth of the finest
// computation accuracy the program accepts (1e-7) of the control polygon's extent, and never
// below the rounding noise of the coordinates (several hundred ulps of the largest).
constexpr double kFinestToExtent = 1e-9;
constexpr double kFinestToCoordinates = 1e-13;

// False when a knot or a stored control-point value is not finite; otherwise the finest
// deviation worth refining to.
bool finestChordDeviation(const SpTgeomBSPLcrv& c, double* finest)
{
    const int n = c.n(), p = c.degree();
    for (int i = 0; i <= n + p + 1; ++i) {
        if (!std::isfinite(c.knots()[i])) return false;
    }
    const double* stored = c.points;
    for (size_t i = 0; i < static_cast<size_t>(n + 1) * c.dim; ++i) {
        if (!std::isfinite(stored[i])) return false;
    }
    double lo[3], hi[3], largest = 0.0;
    std::fill_n(lo, 3, std::numeric_limits<double>::infinity());
    std::fill_n(hi, 3, -std::numeric_limits<double>::infinity());
    for (int i = 0; i <= n; ++i) {
        double P[3];
        c.getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) {
            // A zero weight puts its point at infinity: it bounds nothing.
            if (!std::isfinite(P[k])) continue;
            lo[k] = std::min(lo[k], P[k]);
            hi[k] = std::max(hi[k], P[k]);
            largest = std::max(largest, std::fabs(P[k]));
        }
    }
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (hi[k] >= lo[k]) extent = std::max(extent, hi[k] - lo[k]);
    }
    *finest = std::max(kFinestToExtent * extent, kFinestToCoordinates * largest);
    return true;
}

} // namespace

bool SpTgeomBSPLcrv::subdivideByChordDeviation(double a, double b, PointArray& pts,
                                               SpTbasicARRAY<double>& params, double tol)
{
    double finest = 0.0;
    // Points no chord can follow would be halved down to the knot tolerance everywhere.
    if (!std::isfinite(a) || !std::isfinite(b) || !finestChordDeviation(*this, &finest)) return false;
    // A finer tolerance is refined to the finest deviation only, and reported as not met.
    const double refineTol = std::max(tol, finest);
    bool met = true;
    const double knotTol = toleranceSettings.sameKnotTolerance;
    // Right ends still to do, so that the pieces come out in parameter order without recursion.
    std::vector<double> pending;
    for (;;) {
        double split = 0.5 * (a + b), dist = 0.0, s = 0.0;
        const bool atFloor = b - a < knotTol;
        bool accept;
        if (maxDeviationFromChord(a, b, 3, 0.01 * refineTol, &s, &dist) == 1) {
            accept = !(dist >= refineTol);
            if (accept && dist >= tol) met = false;
            if (s - a > 10.0 * knotTol && b - s > 10.0 * knotTol) split = s;
        } else {
            accept = degenerateChordIsFlat(*this, a, b, refineTol);
            if (accept && !degenerateChordIsFlat(*this, a, b, tol)) met = false;
        }
        // Below the knot tolerance the piece is taken as it is (a jump of the curve, say).
        if (!accept && atFloor) {
            met = false;
            accept = true;
        }
        if (!accept) {
            pending.push_back(b);
            b = split;
            continue;
        }
        double C[3];
        evalDerivs(b, 0, C, false, false);
        appendPointToArray(pts, C);
        params.append(b);
        if (pending.empty()) return met;
        a = b;
        b = pending.back();
        pending.pop_back();
    }
}

bool SpTgeomBSPLcrv::sampleByChordTolerance(double tol, int* count, double** outPoints, double** outParams)
{
    *count = 0;
    *outPoints = nullptr;
    if (outParams) *outParams = nullptr;
    double finest = 0.0;
    if (!finestChordDeviation(*this, &finest)) return false;
    int m = 0;
    double *firstPts = nullptr, *firstParams = nullptr;
    tessellate(1.0f, 0.0, &m, &firstPts, &firstParams, 2);
    const std::unique_ptr<double[]> ownPts(firstPts), ownParams(firstParams);
    if (m == 0) return false;
    PointArray pts(3);
    SpTbasicARRAY<double> params(30);
    appendPointToArray(pts, firstPts);
    params.append(firstParams[0]);
    bool met = true;
    for (int k = 1; k < m; ++k) met = subdivideByChordDeviation(firstParams[k - 1], firstParams[k], pts, params, tol) && met;
    *count = params.count;
    *outPoints = new double[static_cast<size_t>(params.count) * 3];
    std::copy_n(pts.items, static_cast<size_t>(params.count) * 3, *outPoints);
    if (outParams) {
        *outParams = new double[params.count];
        std::copy_n(params.items, params.count, *outParams);
    }
    return met;
}

// ---- the derivative evaluator ---------------------------------------------------------------

CurveDerivEvaluator::~CurveDerivEvaluator()
{
    delete[] workBlock;
    if (ownsTable) delete[] inverseTable;
}

void initCurveDerivEvaluatorShared(CurveDerivEvaluator& ev, SpTgeomBSPLcrv* curve,
                                   double* inverseTable, int order, bool derivativesOnly)
{
    if (ev.ownsTable) delete[] ev.inverseTable;
    ev.curve = curve;
    ev.inverseTable = inverseTable;
    ev.ownsTable = 0;
    ev.order = std::clamp(order, 0, 2);
    ev.effectiveOrder = std::min(curve->degree(), ev.order);
    ev.derivativesOnly = derivativesOnly;
    ev.buildDerivativePoints();
}

void initCurveDerivEvaluator(CurveDerivEvaluator& ev, SpTgeomBSPLcrv* curve, int order,
                             bool derivativesOnly)
{
    double* table = inverseKnotDifferences(curve->knotVector).release();
    initCurveDerivEvaluatorShared(ev, curve, table, order, derivativesOnly);
    ev.ownsTable = 1;
}

void CurveDerivEvaluator::buildDerivativePoints()
{
    const SpTgeomBSPLcrv& c = *curve;
    const int p = c.degree(), n = c.n(), dim = c.dim;
    const size_t basisSize = static_cast<size_t>(p + 1) * (order + 1);
    const size_t homSize = c.nonRational ? 0 : 4 * static_cast<size_t>(order + 1);
    const size_t firstSize = static_cast<size_t>(std::max(n, 0)) * dim;
    const size_t secondSize = static_cast<size_t>(std::max(n - 1, 0)) * dim;
    delete[] workBlock;
    workBlock = new double[basisSize + homSize + firstSize + secondSize];
    basisTable = workBlock;
    homScratch = c.nonRational ? nullptr : workBlock + basisSize;
    firstDerivPoints = workBlock + basisSize + homSize;
    secondDerivPoints = effectiveOrder == 2 ? firstDerivPoints + firstSize : nullptr;
    if (effectiveOrder < 1) return;
    const double* inv = inverseTable;
    for (int i = 0; i < n; ++i) {
        const double f = p * inv[(i + 1) * p + p - 1];
        for (int k = 0; k < dim; ++k)
            firstDerivPoints[i * dim + k] = f * (c.controlPoint(i + 1)[k] - c.controlPoint(i)[k]);
    }
    if (effectiveOrder < 2) return;
    for (int j = 0; j + 1 < n; ++j) {
        const double f = (p - 1) * inv[(j + 2) * p + p - 2];
        for (int k = 0; k < dim; ++k)
            secondDerivPoints[j * dim + k] =
                f * (firstDerivPoints[(j + 1) * dim + k] - firstDerivPoints[j * dim + k]);
    }
}

void CurveDerivEvaluator::evalHomogeneous(double t, int span, double* out)
{
    SpTgeomBSPLcrv& c = *curve;
    const int p = c.degree(), dim = c.dim;
    t = clampParam(c, t);
    if (order == 0 && (t == c.rangeStart() || t == c.rangeEnd())) {
        std::copy_n(c.controlPoint(t == c.rangeStart() ? 0 : c.n()), dim, out);
        return;
    }
    std::fill_n(out, static_cast<size_t>(dim) * (order + 1), 0.0);
    if (span < p || span > c.n()) return; // damaged knots: see evalHomogeneousDerivs
    const bool skip = derivativesOnly && c.nonRational;
    const int low = p - effectiveOrder, high = skip ? p - 1 : p;
    if (high < low) return;
    evalBasisTableWithInverses(c.knotVector, t, span, inverseTable, low, high, basisTable);
    const int first = span - p;
    if (!skip) combinePoints(basisTable, c.controlPoint(first), p + 1, dim, out);
    if (effectiveOrder >= 1)
        combinePoints(basisTable + basisTableOffset(p, p - 1), firstDerivPoints + first * dim, p, dim,
                      out + dim);
    if (effectiveOrder == 2)
        combinePoints(basisTable + basisTableOffset(p, p - 2), secondDerivPoints + first * dim, p - 1,
                      dim, out + 2 * dim);
}

void evalCurveDerivs(CurveDerivEvaluator& ev, double t, int span, double* out)
{
    const SpTgeomBSPLcrv& c = *ev.curve;
    if (c.nonRational) {
        ev.evalHomogeneous(t, span, out);
        spreadTo3D(out, c.dim, ev.order);
        return;
    }
    ev.evalHomogeneous(t, span, ev.homScratch);
    quotientRule(ev.homScratch, ev.order, c.dim, c.is2D, ev.order, out);
}

int CurveDerivEvaluator::unitTangent(double t, double* out, bool leftBias)
{
    if (order >= 1) {
        double d[9];
        const int span = findKnotSpan(curve->knotVector, t, leftBias);
        evalCurveDerivs(*this, t, span, d);
        std::copy_n(d, 3, out);
        if (normalizeVector(out + 3, d + 3, 3) == 1) return 1;
    }
    return curve->evalUnitTangent(t, out, leftBias);
}
