// The knot vector: span search, basis functions, runs, checks, fills, edits, collocation
// matrices and its native header.
#include "geometry/SpTknotVEC.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Neighbouring knots closer than this are one knot for span search and run counting.
constexpr double kKnotEps = 1e-8;

double sameKnotTol() { return toleranceSettings.sameKnotTolerance; }

double quotient(double num, double den) { return den == 0.0 ? 0.0 : num / den; }

bool basisArgsOk(const SpTknotVEC& kv, int span)
{
    return kv.degree >= 0 && kv.degree <= kMaxBasisDegree && span >= kv.degree && span <= kv.n + 1;
}

// Cox-de Boor triangle from degree 0 up to degree c; after each degree q in [b, c] the values
// N(span - q .. span, q) are written to out at the table offset of q. recip(i, j) gives
// 1 / (knots[i + j] - knots[i]) with the caller's zero rule. M bounds the degree; called with
// a degree known at compile time the loops unroll. top, when given, takes the degree-c row in
// place of out.
template <int M = kMaxBasisDegree, class Recip>
[[gnu::always_inline]] inline void basisTriangle(const SpTknotVEC& kv, double t, int span, int b, int c, double* out,
                                                 Recip recip, int p, double* top = nullptr)
{
    double left[M + 1], right[M + 1], N[M + 1];
    N[0] = 1.0;
    if (b <= 0 && c >= 0) (c == 0 && top ? top : out + basisTableOffset(p, 0))[0] = 1.0;
    for (int j = 1; j <= c; ++j) {
        left[j] = t - kv.knots[span + 1 - j];
        right[j] = kv.knots[span + j] - t;
        double saved = 0.0;
        // A kept row is written as it is computed: a copy loop afterwards became a string move,
        // whose start-up cost more than the few doubles it moved.
        double* row = j < b ? N : (j == c && top ? top : out + basisTableOffset(p, j));
        for (int r = 0; r < j; ++r) {
            const double temp = N[r] * recip(span + 1 - j + r, j);
            N[r] = saved + right[r + 1] * temp;
            row[r] = N[r];
            saved = left[j - r] * temp;
        }
        N[j] = saved;
        row[j] = saved;
    }
}

template <class Recip>
void basisTriangle(const SpTknotVEC& kv, double t, int span, int b, int c, double* out, Recip recip)
{
    basisTriangle(kv, t, span, b, c, out, recip, kv.degree);
}

// Derivative of the degree-q functions N(span - q .. span, q) from the degree q - 1 values
// `lower` (N(span - q + 1 .. span, q - 1)); a zero knot difference gives a zero quotient. The
// quotient lower[m - 1] / (knots[span + m] - knots[span - q + m]) enters functions m - 1 and m:
// it is taken once. M bounds q.
template <int M>
[[gnu::always_inline]] inline void derivativeFromLower(const SpTknotVEC& kv, int span, int q, const double* lower,
                                                       double* out)
{
    const double* k = kv.knots;
    double c[M + 2];
    c[0] = 0.0;
    for (int m = 1; m <= q; ++m) c[m] = quotient(lower[m - 1], k[span + m] - k[span - q + m]);
    c[q + 1] = 0.0;
    for (int j = 0; j <= q; ++j) out[j] = q * (c[j] - c[j + 1]);
}

bool knotsClose(const double* k, int i, int j) { return std::fabs(k[i] - k[j]) < kKnotEps; }

// First index of the first run at or after `from` (exact equality) with at least m knots; the
// end run at n + 1 closes the search.
int nextQualifyingRun(const SpTknotVEC& kv, int from, int m)
{
    for (int j = from; j <= kv.n + 1;) {
        const int e = knotRunEnd(kv, j, true);
        if (e - j + 1 >= m) return j;
        j = e + 1;
    }
    return kv.n + 1;
}

// Last index of the last run at or before `from` with at least m knots; the start run closes it.
int previousQualifyingRun(const SpTknotVEC& kv, int from, int m)
{
    for (int j = from; j >= kv.degree;) {
        const int s = knotRunEnd(kv, j, false);
        if (j - s + 1 >= m) return j;
        j = s - 1;
    }
    return kv.degree;
}

void locateSmoothPiece(const SpTknotVEC& kv, double t, int m, int bracket[2])
{
    int left = kv.degree;
    for (int k = kv.degree + 1; k <= kv.n && t >= kv.knots[k]; ++k)
        // Every run has one knot: the spans between single knots need no run counted.
        if (m <= 1 || k - knotRunEnd(kv, k, false) + 1 >= m) left = k;
    left = knotRunEnd(kv, left, true);
    bracket[0] = left;
    bracket[1] = nextQualifyingRun(kv, left + 1, m);
}

int runCount(const SpTknotVEC& kv) { return kv.n + kv.degree + 2; }

// Mapping of reparametrizeKnots; with `flag` it also tells whether a run grew too long for a
// clamped vector.
bool mapKnots(SpTknotVEC& kv, double a, double b)
{
    double* k = kv.knots;
    const int last = kv.lastIndex();
    const int p = kv.degree, n = kv.n;
    const double tol = sameKnotTol();
    const double old0 = k[0];
    const double s = (b - a) / (k[last] - old0);
    kv.ascendingKnots = nullptr;
    bool flag = false;
    int run = 1;
    double prevOld = k[0];
    k[0] = a;
    for (int i = 1; i <= last; ++i) {
        const double old = k[i];
        const bool wasEqual = std::fabs(prevOld - old) <= tol;
        if (wasEqual) {
            k[i] = k[i - 1];
        } else {
            k[i] = a + s * (old - old0);
            if (k[i] - k[i - 1] <= tol) k[i] = k[i - 1];
        }
        prevOld = old;
        if (k[i] != k[i - 1]) {
            run = 1;
            continue;
        }
        ++run;
        if (k[i] == a) flag |= run > p + 1;
        else flag |= run > p && (wasEqual ? i <= n : i < n);
    }
    // The end run is set to b exactly.
    int endRun = 1;
    for (int i = last - 1; i >= 0 && k[i + 1] - k[i] <= tol; --i) {
        k[i] = b;
        ++endRun;
    }
    k[last] = b;
    return flag || endRun > p + 1;
}

bool mappingIsNoOp(const SpTknotVEC& kv, double a, double b)
{
    return (kv.knots[0] == a && kv.knots[kv.lastIndex()] == b) ||
           b - a < toleranceSettings.computationalAccuracy;
}

} // namespace

// ---- span search ---------------------------------------------------------------------------

namespace {

// A parameter near the last one is found by stepping; one further away by bisection.
constexpr int kHintSteps = 4;

int loadHint(const SpTknotVEC& kv)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(kv.spanHint)).load(std::memory_order_relaxed);
}

// Knots p..n + 1 ascending and free of NaN: then "t at or above knot i" holds up to some index and
// fails beyond it, so a bisection stops where the walk would. Damaged knots keep the walk.
bool searchRangeAscending(SpTknotVEC& kv)
{
    std::atomic_ref<const double*> known(kv.ascendingKnots);
    if (known.load(std::memory_order_relaxed) == kv.knots) return true;
    if (!rangeKnotsAscending(kv)) return false;
    known.store(kv.knots, std::memory_order_relaxed);
    return true;
}

bool atOrAbove(const double* k, int i, double t) { return t >= k[i] - kKnotEps; }
bool below(const double* k, int i, double t) { return t < k[i] - kKnotEps; }

// The last index in [i, upper] at or below t, from an i at or below it.
int searchUpwards(SpTknotVEC& kv, double t, int i, int upper)
{
    const double* k = kv.knots;
    for (int step = 0; step < kHintSteps || i < kv.degree; ++step) {
        if (i >= upper || !atOrAbove(k, i + 1, t)) return i;
        ++i;
    }
    if (!searchRangeAscending(kv)) {
        while (i < upper && atOrAbove(k, i + 1, t)) ++i;
        return i;
    }
    int lo = i, hi = upper + 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (atOrAbove(k, mid, t) ? lo : hi) = mid;
    }
    return lo;
}

// The last index in [p, i] not above t (p when there is none), from an i above t.
int searchDownwards(SpTknotVEC& kv, double t, int i)
{
    const double* k = kv.knots;
    for (int step = 0; step < kHintSteps; ++step) {
        if (i <= kv.degree || !below(k, i, t)) return i;
        --i;
    }
    if (i <= kv.degree || !below(k, i, t)) return i;
    if (!searchRangeAscending(kv)) {
        while (i > kv.degree && below(k, i, t)) --i;
        return i;
    }
    int lo = kv.degree, hi = i;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (below(k, mid, t) ? hi : lo) = mid;
    }
    return lo;
}

int searchSpan(SpTknotVEC& kv, double t, int upper)
{
    int i = loadHint(kv);
    // A hint from elsewhere (a file) that lies outside the knots is only a bad start.
    if (i < 0 || i > kv.n + 1) i = 0;
    if (atOrAbove(kv.knots, i, t)) return i > upper ? upper : searchUpwards(kv, t, i, upper);
    return searchDownwards(kv, t, i);
}

} // namespace

int findKnotSpan(SpTknotVEC& kv, double t, bool leftBias)
{
    int i = searchSpan(kv, t, kv.n);
    // Sorted knots stop the walk above the degree by themselves; damaged ones must not take it
    // below the first knot.
    if (leftBias && t > kv.knots[kv.degree] + kKnotEps)
        while (i > kv.degree && std::fabs(t - kv.knots[i]) < kKnotEps) --i;
    storeSpanHint(kv, i);
    return i;
}

int findKnotSpanOrEnd(SpTknotVEC& kv, double t)
{
    const int i = searchSpan(kv, t, kv.n + 1);
    storeSpanHint(kv, i);
    return i;
}

void storeSpanHint(SpTknotVEC& kv, int hint)
{
    // Written only when it changes: threads evaluating one surface would otherwise take the
    // vector's cache line from each other on every evaluation.
    std::atomic_ref<int32_t> stored(kv.spanHint);
    if (stored.load(std::memory_order_relaxed) != hint) stored.store(hint, std::memory_order_relaxed);
}

void forgetKnotOrder(SpTknotVEC& kv, int hint)
{
    kv.spanHint = hint;
    kv.ascendingKnots = nullptr;
}

// ---- basis functions -----------------------------------------------------------------------

namespace {

// P is the degree when known at compile time (the common low degrees), else -1.
template <int P>
int basisDerivsOfDegree(const SpTknotVEC& kv, double t, int span, int d, bool derivativesOnly, double* out)
{
    constexpr int M = P >= 0 ? P : kMaxBasisDegree;
    const int p = P >= 0 ? P : kv.degree;
    span = std::min(span, kv.n);
    // Packed table of the degrees p - d .. p (at most three rows; sized for the whole triangle
    // when the degree is known, where the compiler cannot see that the lower rows stay unwritten).
    double table[P >= 0 ? (M + 1) * (M + 2) / 2 : 3 * (M + 1)];
    const int low = std::max(0, p - d);
    const auto divide = [&](int i, int j) { return quotient(1.0, kv.knots[i + j] - kv.knots[i]); };
    // The functions themselves go straight to out: copied there from the table, they were read
    // back whole before their single stores had landed.
    basisTriangle<M>(kv, t, span, low, p, table, divide, p, d == 0 || !derivativesOnly ? out : nullptr);
    // Rows of derivatives above the degree vanish; the others are written whole below.
    for (int k = p + 1; k <= d; ++k)
        for (int j = 0; j <= p; ++j) out[k * (p + 1) + j] = 0.0;
    if (d >= 1 && p >= 1)
        derivativeFromLower<M>(kv, span, p, table + basisTableOffset(p, p - 1), out + (p + 1));
    if (d == 2 && p >= 2) {
        double lowerDeriv[M + 1];
        derivativeFromLower<M>(kv, span, p - 1, table + basisTableOffset(p, p - 2), lowerDeriv);
        derivativeFromLower<M>(kv, span, p, lowerDeriv, out + 2 * (p + 1));
    }
    return 1;
}

} // namespace

int evalBasisDerivs(const SpTknotVEC& kv, double t, int span, int d, bool derivativesOnly,
                    double* out)
{
    if (!basisArgsOk(kv, span) || d < 0 || d > 2) return 8;
    switch (kv.degree) {
    case 1: return basisDerivsOfDegree<1>(kv, t, span, d, derivativesOnly, out);
    case 2: return basisDerivsOfDegree<2>(kv, t, span, d, derivativesOnly, out);
    case 3: return basisDerivsOfDegree<3>(kv, t, span, d, derivativesOnly, out);
    case 4: return basisDerivsOfDegree<4>(kv, t, span, d, derivativesOnly, out);
    case 5: return basisDerivsOfDegree<5>(kv, t, span, d, derivativesOnly, out);
    case 6: return basisDerivsOfDegree<6>(kv, t, span, d, derivativesOnly, out);
    case 7: return basisDerivsOfDegree<7>(kv, t, span, d, derivativesOnly, out);
    case 8: return basisDerivsOfDegree<8>(kv, t, span, d, derivativesOnly, out);
    case 9: return basisDerivsOfDegree<9>(kv, t, span, d, derivativesOnly, out);
    case 10: return basisDerivsOfDegree<10>(kv, t, span, d, derivativesOnly, out);
    default: return basisDerivsOfDegree<-1>(kv, t, span, d, derivativesOnly, out);
    }
}

int evalBasisTable(const SpTknotVEC& kv, double t, int span, int b, int c, double* out)
{
    if (!basisArgsOk(kv, span) || c > kv.degree || b < 0 || b > c) return 8;
    span = std::min(span, kv.n);
    basisTriangle(kv, t, span, b, c, out,
                  [&](int i, int j) { return quotient(1.0, kv.knots[i + j] - kv.knots[i]); });
    return 1;
}

int evalBasisTableWithInverses(const SpTknotVEC& kv, double t, int span, const double* inverses,
                               int b, int c, double* out)
{
    if (!basisArgsOk(kv, span) || c > kv.degree || b < 0 || b > c) return 8;
    span = std::min(span, kv.n);
    const int p = kv.degree;
    basisTriangle(kv, t, span, b, c, out, [&](int i, int j) { return inverses[i * p + j - 1]; });
    return 1;
}

std::unique_ptr<double[]> inverseKnotDifferences(const SpTknotVEC& kv)
{
    const int p = kv.degree;
    auto table = std::make_unique<double[]>(static_cast<size_t>(kv.n + 1) * std::max(p, 1));
    const double tol = sameKnotTol();
    for (int i = 1; i <= kv.n; ++i)
        for (int j = 1; j <= p; ++j) {
            const double diff = kv.knots[i + j] - kv.knots[i];
            table[i * p + j - 1] = diff > tol ? 1.0 / diff : 0.0;
        }
    return table;
}

// ---- breakpoints, runs and multiplicities --------------------------------------------------

void clearBreakpointList(SpTknotVEC& kv)
{
    delete[] kv.breakpoints;
    kv.breakpoints = nullptr;
    kv.breakpointCount = 0;
    forgetKnotOrder(kv);
}

namespace {

// The distinct knots of the range in a new array; count gets their number.
double* distinctRangeKnots(const SpTknotVEC& kv, int* count)
{
    double* list = new double[kv.n - kv.degree + 2];
    int c = 0;
    for (int i = kv.degree; i <= kv.n; ++i)
        if (kv.knots[i] != kv.knots[i + 1]) list[c++] = kv.knots[i];
    list[c++] = kv.knots[kv.n + 1];
    *count = c;
    return list;
}

} // namespace

void buildBreakpoints(SpTknotVEC& kv)
{
    int count = 0;
    double* list = distinctRangeKnots(kv, &count);
    delete[] kv.breakpoints;
    kv.breakpoints = list;
    kv.breakpointCount = count;
}

// Built once, by the first thread to ask, under a lock of its own: the lock is taken only while
// no list is published, and nothing else is locked while it is held, so it orders after any
// cache lock a caller holds and never before one. The count goes last, with release: a reader
// that sees it sees the finished list. (A race of compare-and-swaps in its place left the losers'
// failed swaps unordered before the readers' plain reads of the list, which the thread sanitizer
// reports.)
void ensureBreakpoints(SpTknotVEC& kv)
{
    std::atomic_ref<int32_t> published(kv.breakpointCount);
    if (published.load(std::memory_order_acquire) != 0) return;
    static std::mutex building;
    std::lock_guard<std::mutex> guard(building);
    if (published.load(std::memory_order_relaxed) != 0) return;
    int count = 0;
    double* list = distinctRangeKnots(kv, &count);
    // A list left from a build that published no count (no distinct knots) may be read meanwhile:
    // kept, as the one just made is the same.
    if (kv.breakpoints) delete[] list;
    else kv.breakpoints = list;
    published.store(count, std::memory_order_release);
}

int knotRunLength(const SpTknotVEC& kv, int* k, int mode)
{
    int count = 1;
    const int start = *k;
    if (mode == 0 || mode == 2) {
        int i = start;
        while (i > 0 && kv.knots[i] - kv.knots[i - 1] < kKnotEps) {
            --i;
            ++count;
        }
        if (mode == 0) *k = i;
    }
    if (mode == 1 || mode == 2) {
        int i = start;
        while (i < kv.lastIndex() && kv.knots[i + 1] - kv.knots[i] < kKnotEps) {
            ++i;
            ++count;
        }
        *k = i;
    }
    return count;
}

int knotMultiplicityNear(SpTknotVEC& kv, double t, double tol, int* index)
{
    const int span = findKnotSpan(kv, t, false);
    if (t - kv.knots[span] < tol) {
        *index = span;
        return knotRunLength(kv, index, 0);
    }
    if (kv.knots[span + 1] - t < tol) {
        *index = span + 1;
        return knotRunLength(kv, index, 1);
    }
    return 0;
}

int interiorKnotMultiplicity(SpTknotVEC& kv, double t, bool excludeEnds)
{
    if (excludeEnds && (std::fabs(t - kv.knots[0]) < kKnotEps ||
                        std::fabs(t - kv.knots[kv.n + 1]) < kKnotEps))
        return 0;
    int span = findKnotSpanOrEnd(kv, t);
    if (std::fabs(t - kv.knots[span]) >= kKnotEps) return 0;
    return knotRunLength(kv, &span, 2);
}

int nextKnotWithMultiplicity(const SpTknotVEC& kv, int k, double t, int m)
{
    int j = k + 1;
    // Runs that start after k: skip the rest of k's own run.
    while (j > 0 && j <= kv.lastIndex() && knotsClose(kv.knots, j, j - 1)) ++j;
    while (j <= kv.lastIndex() && kv.knots[j] < t - kKnotEps) {
        int idx = j;
        if (knotRunLength(kv, &idx, 1) >= m) return idx;
        j = idx + 1;
    }
    return -1;
}

int knotRunEnd(const SpTknotVEC& kv, int k, bool forward)
{
    const double v = kv.knots[k];
    if (forward)
        while (k < kv.lastIndex() && kv.knots[k + 1] == v) ++k;
    else
        while (k > 0 && kv.knots[k - 1] == v) --k;
    return k;
}

int indexBeyondKnotRun(const SpTknotVEC& kv, int k, bool forward)
{
    const int end = knotRunEnd(kv, k, forward);
    return forward ? end + 1 : end - 1;
}

bool knotRunsAllLongerThan(const SpTknotVEC& kv, int m)
{
    const double tol = 2.0 * sameKnotTol();
    int run = 1;
    for (int i = 1; i <= kv.lastIndex(); ++i) {
        if (kv.knots[i] - kv.knots[i - 1] < tol) {
            ++run;
            continue;
        }
        if (run <= m) return false;
        run = 1;
    }
    return run > m;
}

bool findSmoothPiece(const SpTknotVEC& kv, double* t, int smoothness, int bracket[2], int step,
                     bool wrap, bool closed)
{
    const int m = kv.degree + 1 - smoothness;
    const int p = kv.degree, n = kv.n;
    if (step < 0) {
        locateSmoothPiece(kv, *t, m, bracket);
        return false;
    }
    if (step == 1) {
        if (bracket[1] != n + 1) {
            bracket[0] = knotRunEnd(kv, bracket[1], true);
            bracket[1] = nextQualifyingRun(kv, bracket[0] + 1, m);
            return false;
        }
        if (!(wrap && closed)) return false;
        *t = kv.knots[p];
        bracket[0] = p;
        bracket[1] = nextQualifyingRun(kv, p + 1, m);
        return true;
    }
    if (bracket[0] != p) {
        bracket[1] = knotRunEnd(kv, bracket[0], false);
        bracket[0] = previousQualifyingRun(kv, bracket[1] - 1, m);
        return false;
    }
    if (!(wrap && closed)) return false;
    *t = kv.knots[n + 1];
    bracket[1] = n + 1;
    bracket[0] = previousQualifyingRun(kv, n, m);
    return true;
}

// ---- checks --------------------------------------------------------------------------------

int normalizeKnotVector(SpTknotVEC& kv)
{
    const int count = runCount(kv);
    if (count < 2) return 0;
    const double tol = sameKnotTol();
    double ref = kv.knots[0];
    bool changed = false;
    for (int i = 1; i < count; ++i) {
        if (std::fabs(ref - kv.knots[i]) < tol) {
            changed |= kv.knots[i] != ref;
            kv.knots[i] = ref;
        } else if (ref > kv.knots[i]) {
            return 2;
        } else {
            ref = kv.knots[i];
        }
    }
    if (!changed) return 0;
    clearBreakpointList(kv);
    return 1;
}

bool knotsAreNonDecreasing(const SpTknotVEC& kv)
{
    for (int i = 1; i < runCount(kv); ++i)
        if (kv.knots[i - 1] > kv.knots[i]) return false;
    return true;
}

bool rangeKnotsAscending(const SpTknotVEC& kv)
{
    for (int i = kv.degree; i <= kv.n; ++i)
        if (!(kv.knots[i] <= kv.knots[i + 1])) return false;
    return true;
}

bool isValidKnotVector(const SpTknotVEC& kv)
{
    return knotsAreNonDecreasing(kv) &&
           kv.knots[kv.lastIndex()] - kv.knots[0] >= 2.0 * sameKnotTol();
}

// ---- filling -------------------------------------------------------------------------------

bool setSingleSpanKnots(SpTknotVEC& kv, double a, double b)
{
    if (kv.n != kv.degree) return false;
    std::fill_n(kv.knots, kv.degree + 1, a);
    std::fill_n(kv.knots + kv.degree + 1, kv.degree + 1, b);
    clearBreakpointList(kv);
    return true;
}

void setEndKnots(SpTknotVEC& kv, double a, double b)
{
    std::fill_n(kv.knots, kv.degree + 1, a);
    std::fill_n(kv.knots + kv.n + 1, kv.degree + 1, b);
    clearBreakpointList(kv);
}

bool setBezierKnots(SpTknotVEC& kv, const double* values, int mode)
{
    const int p = kv.degree;
    double* k = kv.knots;
    if (mode == 1) {
        if (p < 0 || (kv.n + 1) % (p + 1) != 0) return false;
        const int count = (kv.n + 1) / (p + 1) + 1;
        for (int v = 0; v < count; ++v) std::fill_n(k + v * (p + 1), p + 1, values[v]);
    } else {
        if (p < 1 || kv.n % p != 0) return false;
        const int count = kv.n / p + 1;
        k[0] = values[0];
        for (int v = 0; v < count; ++v) std::fill_n(k + 1 + v * p, p, values[v]);
        k[kv.lastIndex()] = values[count - 1];
    }
    clearBreakpointList(kv);
    return true;
}

bool setUniformBezierKnots(SpTknotVEC& kv, int segments)
{
    const int p = kv.degree;
    if (segments < 1 || kv.n != segments * p) return false;
    double* k = kv.knots;
    k[0] = 0.0;
    for (int i = 0; i < segments; ++i)
        std::fill_n(k + 1 + i * p, p, static_cast<double>(i) / segments);
    std::fill_n(k + 1 + segments * p, p + 1, 1.0);
    clearBreakpointList(kv);
    return true;
}

void setUniformClampedKnots(SpTknotVEC& kv)
{
    const int p = kv.degree;
    std::fill_n(kv.knots, p + 1, 0.0);
    for (int i = 1; i <= kv.n - p; ++i) kv.knots[p + i] = i;
    std::fill_n(kv.knots + kv.n + 1, p + 1, static_cast<double>(kv.n - p + 1));
    clearBreakpointList(kv);
}

bool setClampedCubicKnots(SpTknotVEC& kv, const double* values)
{
    if (kv.degree != 3 || kv.n < 2) return false;
    double* k = kv.knots;
    kv.ascendingKnots = nullptr;
    std::copy_n(values, kv.n - 1, k + 3);
    std::fill_n(k, 3, k[3]);
    std::fill_n(k + kv.n + 2, 3, k[kv.n + 1]);
    return true;
}

void setKnotsByAveraging(SpTknotVEC& kv, const double* u)
{
    const int p = kv.degree, n = kv.n;
    std::fill_n(kv.knots, p + 1, u[0]);
    std::fill_n(kv.knots + n + 1, p + 1, u[n]);
    for (int i = 0; i <= n - p - 1; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= p; ++j) sum += u[i + j];
        kv.knots[p + 1 + i] = sum / p;
    }
    clearBreakpointList(kv);
}

void setKnotRunValue(SpTknotVEC& kv, int runs, double value)
{
    const double tol = sameKnotTol();
    const int last = kv.lastIndex();
    int i = 0;
    for (int r = 0; r < runs && i <= last; ++r) {
        ++i;
        while (i <= last && kv.knots[i] - kv.knots[i - 1] < tol) ++i;
    }
    if (i > last) return;
    const double start = kv.knots[i];
    for (int j = 0; j <= kv.degree && i + j <= last && kv.knots[i + j] - start < tol; ++j)
        kv.knots[i + j] = value;
    clearBreakpointList(kv);
}

// ---- changes -------------------------------------------------------------------------------

void reverseKnotVector(SpTknotVEC& kv)
{
    const int last = kv.lastIndex();
    const double sum = kv.knots[kv.n + 1] + kv.knots[kv.degree];
    std::reverse(kv.knots, kv.knots + last + 1);
    for (int i = 0; i <= last; ++i) kv.knots[i] = sum - kv.knots[i];
    clearBreakpointList(kv);
}

void scaleKnots(SpTknotVEC& kv, double factor)
{
    kv.ascendingKnots = nullptr;
    for (int i = 0; i < runCount(kv); ++i) kv.knots[i] *= factor;
}

void reparametrizeKnots(SpTknotVEC& kv, double a, double b)
{
    if (mappingIsNoOp(kv, a, b)) return;
    mapKnots(kv, a, b);
}

bool reparametrizeKnotsFlagged(SpTknotVEC& kv, double a, double b)
{
    if (mappingIsNoOp(kv, a, b)) return false;
    const bool flag = mapKnots(kv, a, b);
    clearBreakpointList(kv);
    return flag;
}

bool widenShortSpans(SpTknotVEC& kv)
{
    const int p = kv.degree;
    // Only C0 piecewise Bezier vectors (ends p + 1 times, interior knots p times) are handled.
    if (p < 1 || kv.n % p != 0) return false;
    ensureBreakpoints(kv);
    if (kv.breakpointCount != kv.n / p + 1) return false;
    const double w = 0.0125 * (kv.knots[kv.n + 1] - kv.knots[p]);
    std::vector<double> b(kv.breakpoints, kv.breakpoints + kv.breakpointCount);
    bool changed = false;
    for (size_t i = 1; i < b.size(); ++i) {
        const double gap = kv.breakpoints[i] - kv.breakpoints[i - 1];
        changed |= gap < w;
        b[i] = b[i - 1] + std::max(gap, w);
    }
    if (!changed) return false;
    return setBezierKnots(kv, b.data(), 0);
}

// ---- derived data --------------------------------------------------------------------------

double grevilleAbscissa(const SpTknotVEC& kv, int i)
{
    const int p = kv.degree;
    if (p <= 1) return kv.knots[i + 1];
    double sum = 0.0;
    for (int j = 1; j <= p; ++j) sum += kv.knots[i + j];
    return sum / p;
}

std::unique_ptr<double[]> grevilleAbscissae(const SpTknotVEC& kv)
{
    auto out = std::make_unique<double[]>(kv.n + 1);
    for (int i = 0; i <= kv.n; ++i) out[i] = grevilleAbscissa(kv, i);
    return out;
}

void mergeKnotsCapped(const SpTknotVEC& kv, int* count, const double* newKnots, double* out)
{
    const int last = kv.lastIndex();
    int w = 0, run = 0, old = 0, dropped = 0;
    const auto put = [&](double v) {
        run = (w > 0 && out[w - 1] == v) ? run + 1 : 1;
        out[w++] = v;
    };
    put(kv.knots[old++]);
    for (int c = 0; c < *count; ++c) {
        const double x = newKnots[c];
        while (old <= last && kv.knots[old] <= x) put(kv.knots[old++]);
        if (w > 0 && out[w - 1] == x && run + 1 > kv.degree) {
            ++dropped;
            continue;
        }
        put(x);
    }
    while (old <= last) put(kv.knots[old++]);
    *count -= dropped;
}

std::unique_ptr<double[]> mergeNormalizedKnotVectors(const SpTknotVEC* const* vectors, int count,
                                                     int* outCount)
{
    *outCount = 0;
    if (count <= 0) return nullptr;
    const double tol = sameKnotTol();
    int total = 0;
    for (int j = 0; j < count; ++j) total += vectors[j]->knotCount();
    auto out = std::make_unique<double[]>(total);
    std::vector<int> pos(count, 0);
    std::vector<double> cur(count, 0.0);
    const auto normalized = [&](int j) {
        const SpTknotVEC& v = *vectors[j];
        const double L = v.knots[v.lastIndex()] - v.knots[0];
        return L > 0.0 ? (v.knots[pos[j]] - v.knots[0]) / L : 0.0;
    };
    int w = 0;
    for (bool done = false; !done && w < total;) {
        double b = 2.0;
        for (double c : cur) b = std::min(b, c);
        out[w++] = b;
        for (int j = 0; j < count && !done; ++j) {
            if (!(cur[j] - b < tol)) continue;
            if (++pos[j] > vectors[j]->lastIndex()) done = true;
            else cur[j] = normalized(j);
        }
    }
    for (int i = 0; i < w && out[i] <= tol; ++i) out[i] = 0.0;
    for (int i = w - 1; i >= 0 && 1.0 - out[i] <= tol; --i) out[i] = 1.0;
    *outCount = w;
    return out;
}

std::unique_ptr<double[]> cubicInterpolationMatrix(SpTknotVEC& kv, double* firstCoupling,
                                                   double* lastCoupling, int* m)
{
    *m = 0;
    if (kv.degree != 3 || kv.n < 4) return nullptr;
    const int rows = kv.n - 3;
    auto out = std::make_unique<double[]>(3 * rows - 2);
    for (int i = 0; i < rows; ++i) {
        const int k = 4 + i;
        double N[4] = {0.0, 0.0, 0.0, 0.0};
        evalBasisDerivs(kv, kv.knots[k], k, 0, false, N);
        const double l = N[0], d = N[1], u = N[2];
        out[3 * i] = d;
        if (i > 0) out[3 * i - 2] = l;
        if (i < rows - 1) out[3 * i + 2] = u;
        if (i == 0) *firstCoupling = l;
        if (i == rows - 1) *lastCoupling = u;
    }
    *m = rows;
    return out;
}

std::unique_ptr<double[]> bandCollocationMatrix(SpTknotVEC& kv, const double* params)
{
    const int p = kv.degree, n = kv.n, width = 2 * p + 1;
    if (p < 0 || p > kMaxBasisDegree) return nullptr;
    auto out = std::make_unique<double[]>(static_cast<size_t>(n + 1) * width);
    std::fill_n(out.get(), static_cast<size_t>(n + 1) * width, 0.0);
    const auto put = [&](int row, int col, double v) {
        const int at = p + row - col;
        if (col >= 0 && col <= n && at >= 0 && at < width) out[static_cast<size_t>(col) * width + at] = v;
    };
    const auto inverses = inverseKnotDifferences(kv);
    double N[kMaxBasisDegree + 1];
    int row = 0;
    for (; row < n; ++row) {
        const int span = findKnotSpanOrEnd(kv, params[row]);
        if (span == n + 1) break;
        evalBasisTableWithInverses(kv, params[row], span, inverses.get(), p, p, N);
        for (int r = 0; r <= p; ++r) put(row, span - p + r, N[r]);
    }
    for (; row <= n; ++row) put(row, n, 1.0);
    return out;
}

// ---- native stream and lifetime ------------------------------------------------------------

int readKnotVectorHeader(SpTknotVEC& kv, SpTdbREADstream& stream)
{
    int32_t head[3] = {0, 0, 0};
    if (!stream.readBytes(head, sizeof head)) return 8;
    const int32_t n = head[0], p = head[1];
    if (p < 0 || p > kMaxBasisDegree || n < p ||
        n > std::numeric_limits<int32_t>::max() - kMaxBasisDegree - 2)
        return 8;
    kv.n = n;
    kv.degree = p;
    forgetKnotOrder(kv, (head[2] >= 0 && head[2] <= n + 1) ? head[2] : 0);
    delete[] kv.breakpoints; // a list of other knots; ensureBreakpoints waits on a non-null one
    kv.breakpoints = nullptr;
    kv.breakpointCount = 0;
    return 1;
}

bool writeKnotVectorHeader(const SpTknotVEC& kv, SpTdbWRITEstream& stream)
{
    const int32_t head[3] = {kv.n, kv.degree, kv.spanHint};
    return stream.writeBytes(head, sizeof head);
}

void destroyKnotVector(SpTknotVEC& kv)
{
    delete[] kv.knots;
    kv.knots = nullptr;
    delete[] kv.breakpoints;
    kv.breakpoints = nullptr;
    kv.breakpointCount = 0;
}
