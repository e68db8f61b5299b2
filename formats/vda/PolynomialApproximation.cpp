// Polynomial replacements of rational and offset geometry: cubic interpolation of samples with the
// sample parameters as knots, checked halfway between samples and refined where it strays.
#include "formats/vda/PolynomialApproximation.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {

// Spans narrower than this in parameter are never split further.
constexpr double kMinSpan = 2e-5;
// This caps what one pass may add to a single span. Both the curve refinement and the surface plan
// apply it, so a badly fitting span is split into at most eleven pieces before the next fit is
// checked.
constexpr int kMaxInsertions = 10;

double distanceSquared(const double* a, const double* b, int dim)
{
    double s = 0.0;
    for (int i = 0; i < dim; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The sampling length scale: the tolerance's share of the size, in single precision as the
// samplers take it.
double sampleLengthScale(double tolerance, double size)
{
    // The factor doubles with each tenfold rise of tolerance / size and does not fall below 1.
    // With tolerance 0.001 and size 100 the ratio is 1e-5, the exponent is -5 + 7 = 2, and the
    // scale is 4 * 100 = 400. The size must be positive, which the callers ensure by raising it to
    // at least 1e-10.
    const double s = std::max(1.0, std::pow(2.0, std::log10(tolerance / size) + 7.0)) * size;
    return static_cast<float>(s);
}

// The held object handed on as a new one, without the holder's reference.
template <class T>
T* handOver(SpTrefHOLDER<T>& holder)
{
    T* object = holder.detach();
    // The count is lowered directly on the object, so it reaches the caller alive with no
    // reference of ours left in it. An empty holder gives null, which the approximation loops use
    // as their failure result.
    if (object) --object->count;
    return object;
}

int controlPointCap()
{
    // Zero or a negative option means no setting, and the default applies. The callers compare
    // only a fraction of this number with a refined fit.
    return translatorOptions.maxControlPoints > 0 ? translatorOptions.maxControlPoints : 125000;
}

// Nonzero cubic (or lower) basis values at t in the span s (knots[s] <= t < knots[s + 1]).
void basisValues(const double* knots, int s, int p, double t, double* N)
{
    // The values are built up degree by degree in place, and the arrays of 8 limit p to 7. Each
    // denominator below is the distance between two knots that enclose the span s, so it is
    // positive as long as knots[s] < knots[s + 1].
    double left[8], right[8];
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knots[s + 1 - j];
        right[j] = knots[s + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double temp = N[r] / (right[r + 1] + left[j - r]);
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

// Knots of a clamped cubic through k samples: t0 four times, the inner parameters, the last four times.
std::vector<double> cubicKnots(const double* t, int k)
{
    // For k = 4 samples at 0, 1, 2, 3 the result is 0 0 0 0 1 2 3 3 3 3: ten knots, which suit the
    // k + 2 = 6 control points of a cubic.
    std::vector<double> knots(static_cast<size_t>(k) + 6);
    for (int i = 0; i < 3; ++i) knots[i] = t[0];
    // Sample i lands at knot index 3 + i, and solveCubicInterpolation depends on this when it
    // names the span of a sample.
    for (int i = 0; i < k; ++i) knots[3 + i] = t[i];
    for (int i = 0; i < 3; ++i) knots[k + 3 + i] = t[k - 1];
    return knots;
}

// Control points P(0..k+1) of the cubic through Q(0..k-1) at t with P(1) - P(0) = leg0 and
// P(k+1) - P(k) = leg1: every row of the system couples at most three neighbouring unknowns.
bool solveCubicInterpolation(const double* t, int k, const double* Q, const double* leg0, const double* leg1, int w,
                             double* P)
{
    // There are k conditions from the samples and two from the end legs, hence k + 2 unknowns. P
    // first holds the right-hand sides and is then overwritten by the solution, so its contents
    // mean nothing after a false return.
    const int m = k + 2;
    const std::vector<double> knots = cubicKnots(t, k);
    // a, b and c are the lower, main and upper diagonals. The first and last rows keep these
    // starting values, which pins the first and last control points to the end samples.
    std::vector<double> a(m, 0.0), b(m, 1.0), c(m, 0.0);
    std::copy_n(Q, w, P);
    std::copy_n(leg0, w, P + w);
    a[1] = -1.0;
    for (int i = 1; i + 1 < k; ++i) {
        double N[4];
        // At the lower knot of its span the fourth cubic basis value is zero, so N[3] is dropped
        // and the row stays tridiagonal. With samples 0, 1, 2, 3 the row for t = 1 is 1/4, 7/12,
        // 1/6.
        basisValues(knots.data(), 3 + i, 3, t[i], N);
        a[i + 1] = N[0];
        b[i + 1] = N[1];
        c[i + 1] = N[2];
        std::copy_n(Q + static_cast<size_t>(i) * w, w, P + static_cast<size_t>(i + 1) * w);
    }
    // This row reads P(k+1) - P(k) = leg1. Its lower entry stays zero, so elimination leaves it
    // unchanged. With k = 2 there are no inner rows, and the four points are simply the ends and
    // the ends moved by their legs.
    b[k] = -1.0;
    c[k] = 1.0;
    std::copy_n(leg1, w, P + static_cast<size_t>(k) * w);
    std::copy_n(Q + static_cast<size_t>(k - 1) * w, w, P + static_cast<size_t>(k + 1) * w);
    // Forward elimination without pivoting (collocation rows are diagonally heavy).
    for (int r = 1; r < m; ++r) {
        // A vanishing pivot is reported as failure instead of being divided by; the same test
        // guards the back substitution.
        if (std::fabs(b[r - 1]) < 1e-300) return false;
        const double f = a[r] / b[r - 1];
        b[r] -= f * c[r - 1];
        for (int j = 0; j < w; ++j) P[r * w + j] -= f * P[(r - 1) * w + j];
    }
    for (int r = m - 1; r >= 0; --r) {
        if (std::fabs(b[r]) < 1e-300) return false;
        for (int j = 0; j < w; ++j) {
            double v = P[r * w + j];
            if (r + 1 < m) v -= c[r] * P[(r + 1) * w + j];
            P[r * w + j] = v / b[r];
        }
    }
    // Infinities and NaN pass the pivot tests, for instance when repeated parameters give a zero
    // basis denominator, so the finished points are checked before anyone builds geometry from
    // them.
    for (int i = 0; i < m * w; ++i)
        if (!std::isfinite(P[i])) return false;
    return true;
}

// The constructor takes the highest control point index, so k samples give k + 1 here and k + 2
// points. P must be packed with two or three coordinates per point to match is2D.
SpTgeomBSPLcrv* newCubicCurve(const double* t, int k, const double* P, bool is2D)
{
    auto* curve = new SpTgeomBSPLcrv(k + 1, 3, 1, is2D ? 1 : 0);
    const std::vector<double> knots = cubicKnots(t, k);
    std::copy(knots.begin(), knots.end(), curve->knots());
    std::copy_n(P, static_cast<size_t>(k + 2) * curve->dim, curve->points);
    return curve;
}

// The tessellation samples of a curve in its own dimension, with their parameters.
bool sampleCurve(SpTgeomBSPLcrv& curve, double lengthScale, std::vector<double>& points, std::vector<double>& params,
                 int dim)
{
    int count = 0;
    double *p = nullptr, *t = nullptr;
    curve.tessellate(0.35f, lengthScale, &count, &p, &t, 4);
    // The holders take over both arrays before the test below, so an early return releases them
    // too.
    const std::unique_ptr<double[]> ownP(p), ownT(t);
    if (count < 1 || !p || !t) return false;
    points.clear();
    params.assign(t, t + count);
    // The tessellation delivers three coordinates per point even for a planar curve. The copy
    // packs them to dim, the stride the fitting and refinement code expects.
    for (int i = 0; i < count; ++i) points.insert(points.end(), p + 3 * i, p + 3 * i + dim);
    return true;
}

void evalCurvePoint(SpTgeomBSPLcrv& curve, double t, double* out)
{
    double d[3];
    curve.evalDerivs(t, 0, d, false, false);
    std::copy_n(d, 3, out);
}

// Samples where the fit strays from the source halfway between neighbours; false when none.
bool refineCurveSamples(SpTgeomBSPLcrv& source, SpTgeomBSPLcrv& fit, double tol, SpTtolerances& tolerances,
                        double meshSize, int dim, std::vector<double>& points, std::vector<double>& params)
{
    // The refined lists are built separately and swapped in at the end, so points and params keep
    // their old indices while the spans are walked. Existing samples are all kept, and parameters
    // stay in order.
    std::vector<double> newPoints, newParams;
    bool inserted = false;
    for (size_t i = 0; i < params.size(); ++i) {
        newParams.push_back(params[i]);
        newPoints.insert(newPoints.end(), points.begin() + i * dim, points.begin() + (i + 1) * dim);
        if (i + 1 == params.size()) break;
        const double a = params[i], b = params[i + 1], m = 0.5 * (a + b);
        double F[3], foot[3], S[3], t = m, bound = DBL_MAX;
        evalCurvePoint(fit, m, F);
        if (dim == 2) F[2] = 0.0;
        double deviation;
        // The deviation is the distance to the nearest source point, searched from the middle
        // parameter, so a fit that only runs at a different speed along the same path is not
        // refined for it. When the search does not succeed, the points at equal parameter are
        // compared instead.
        if (closestPointFrom(source, F, &t, foot, &bound, tolerances, meshSize, false) == 1) {
            deviation = bound;
        } else {
            evalCurvePoint(source, m, S);
            deviation = std::sqrt(distanceSquared(F, S, 3));
        }
        if (!(deviation >= 2.0 * tol)) continue;
        // The number of new samples grows with the square root of the error. With tol = 0.01 and a
        // deviation of 0.2 the ratio is 10, its root 3.16, and three samples go in.
        int K = std::min(kMaxInsertions, static_cast<int>(std::floor(std::sqrt(deviation / (2.0 * tol)))));
        // The width limit can bring K down to 0: a span of 5e-5 allows two samples, one of 1e-5
        // none. If this happens in each straying span, nothing is inserted and the caller accepts
        // the fit as it is.
        K = std::min(K, static_cast<int>(std::floor((b - a) / kMinSpan)));
        for (int j = 1; j <= K; ++j) {
            // K samples cut the span into K + 1 equal parts, so three samples between 0 and 1 fall
            // at 0.25, 0.5 and 0.75. They are taken from the source, not from the fit.
            const double s = a + j * (b - a) / (K + 1);
            evalCurvePoint(source, s, S);
            newParams.push_back(s);
            newPoints.insert(newPoints.end(), S, S + dim);
            inserted = true;
        }
    }
    points.swap(newPoints);
    params.swap(newParams);
    return inserted;
}

} // namespace

// Yields end derivatives with respect to the parameter. A given tangent supplies only the
// direction; the speed is end chord over end span. For a tangent (0, 5, 0), a first leg of length
// 3 and h0 = 1.5 the result is (0, 2, 0). Both tangents must be present, otherwise both ends take
// the chord slope. h0 and h1 must not be zero, and dimension is at most 3.
void interpolationEndTangents(const double* startTangent, const double* endTangent, const double* firstLeg,
                              const double* lastLeg, double h0, double h1, int dimension, bool average, double* d0,
                              double* d1)
{
    const double computational = 1e-10;
    if (startTangent && endTangent) {
        const double zero[3] = {0.0, 0.0, 0.0};
        const double l0 = std::sqrt(distanceSquared(startTangent, zero, dimension));
        const double l1 = std::sqrt(distanceSquared(endTangent, zero, dimension));
        const double c0 = std::sqrt(distanceSquared(firstLeg, zero, dimension));
        const double c1 = std::sqrt(distanceSquared(lastLeg, zero, dimension));
        for (int i = 0; i < dimension; ++i) {
            // A tangent too short to have a usable direction gives a zero derivative, which avoids
            // dividing by its length.
            d0[i] = l0 < computational ? 0.0 : startTangent[i] * c0 / (l0 * h0);
            d1[i] = l1 < computational ? 0.0 : endTangent[i] * c1 / (l1 * h1);
        }
    } else {
        for (int i = 0; i < dimension; ++i) {
            d0[i] = firstLeg[i] / h0;
            d1[i] = lastLeg[i] / h1;
        }
    }
    if (!average) return;
    // Both ends receive the same mean derivative, so a closed curve passes through its seam
    // without a jump in slope.
    for (int i = 0; i < dimension; ++i) d0[i] = d1[i] = 0.5 * (d0[i] + d1[i]);
}

SpTgeomBSPLcrv* cubicInterpolateCurve(const double* points, int k, bool closed, bool is2D, const double* startTangent,
                                      const double* endTangent, const double* params)
{
    if (k < 2) return nullptr;
    const int w = is2D ? 2 : 3;
    std::vector<double> t(k);
    if (params) {
        std::copy_n(params, k, t.begin());
    } else {
        // Without given parameters the accumulated chord length serves, so coincident neighbouring
        // samples produce equal parameters.
        t[0] = 0.0;
        for (int i = 1; i < k; ++i)
            t[i] = t[i - 1] + std::sqrt(distanceSquared(points + (i - 1) * w, points + i * w, w));
    }
    const double h0 = t[1] - t[0], h1 = t[k - 1] - t[k - 2];
    // The end spans are divisors in the tangent scaling. Writing the test as a negation also turns
    // away NaN.
    if (!(h0 > 0.0) || !(h1 > 0.0)) return nullptr;
    double first[3], last[3], d0[3], d1[3], leg0[3], leg1[3];
    for (int i = 0; i < w; ++i) {
        first[i] = points[w + i] - points[i];
        last[i] = points[(k - 1) * w + i] - points[(k - 2) * w + i];
    }
    interpolationEndTangents(startTangent, endTangent, first, last, h0, h1, w, closed && k > 3, d0, d1);
    for (int i = 0; i < w; ++i) {
        // A clamped cubic starts with derivative 3 * (P1 - P0) / h0, so the leg is a third of span
        // times derivative. With h0 = 1.5 and a derivative of length 2 the leg has length 1, a
        // third of the chord of 3.
        leg0[i] = h0 / 3.0 * d0[i];
        leg1[i] = h1 / 3.0 * d1[i];
    }
    std::vector<double> P(static_cast<size_t>(k + 2) * w);
    if (!solveCubicInterpolation(t.data(), k, points, leg0, leg1, w, P.data())) return nullptr;
    return newCubicCurve(t.data(), k, P.data(), is2D);
}

// Thins the samples and picks the curve type by how many remain. The thinned lists replace the
// caller's, so a later refinement works on exactly the samples this fit went through. With
// endTangents set, both tangents must be non-null and of unit length, because the closure test
// relies on their dot product.
SpTgeomBSPLcrv* fitCurveThroughSamples(std::vector<double>& points, std::vector<double>& params, int dimension,
                                       bool endTangents, const double* startTangent, const double* endTangent)
{
    const size_t count = params.size();
    if (count == 0 || !(params.back() - params.front() >= 1e-30)) return nullptr;
    const double range = params.back() - params.front();
    const int w = dimension;
    std::vector<double> keptPoints(points.begin(), points.begin() + w), keptParams{params[0]};
    for (size_t i = 1; i < count; ++i) {
        const double* q = points.data() + i * w;
        // Samples closer than 1e-5 to the last kept one are dropped, as are parameter steps below
        // a millionth of the range. Comparing with the last kept sample rather than the previous
        // input lets many tiny steps add up until one is kept.
        if (distanceSquared(q, keptPoints.data() + keptPoints.size() - w, w) < 1e-10) continue;
        if (std::fabs(params[i] - keptParams.back()) < 1e-6 * range) continue;
        keptPoints.insert(keptPoints.end(), q, q + w);
        keptParams.push_back(params[i]);
    }
    // The list always ends exactly at the input's end.
    std::copy_n(points.data() + (count - 1) * w, w, keptPoints.data() + keptPoints.size() - w);
    // The last kept sample is moved to the end rather than a further one added, which avoids a
    // tiny closing span. If everything merged into the first sample, that single entry now holds
    // the end point and becomes a point curve.
    keptParams.back() = params.back();
    points.swap(keptPoints);
    params.swap(keptParams);
    const int k = static_cast<int>(params.size());
    if (k == 1) return makePointBspline(points.data(), w, 1, true);
    if (k == 2) {
        SpTgeomBSPLcrv* line = makeLineBspline(points.data(), points.data() + w, 1, w, false);
        if (line) {
            // The line takes the sample parameters as its knots, so it covers the same parameter
            // interval as the source samples.
            line->knots()[0] = line->knots()[1] = params[0];
            line->knots()[2] = line->knots()[3] = params[1];
        }
        return line;
    }
    if (!endTangents) return cubicInterpolateCurve(points.data(), k, false, w == 2, nullptr, nullptr, params.data());
    // The ends must meet within 1e-10 and the unit tangents must agree, their dot product being
    // within 1e-5 of 1. A loop with a corner at its seam fails the second test and keeps its two
    // separate end directions.
    const bool closed = distanceSquared(points.data(), points.data() + (k - 1) * w, w) < 1e-20 &&
                        std::fabs(startTangent[0] * endTangent[0] + startTangent[1] * endTangent[1] +
                                  (w == 3 ? startTangent[2] * endTangent[2] : 0.0) - 1.0) <= 1e-5;
    return cubicInterpolateCurve(points.data(), k, closed, w == 2, startTangent, endTangent, params.data());
}

// Fits, checks and refines in up to three passes. A pass that needs no new samples returns its
// fit; the third returns its fit without a check, so the tolerance is a target and not a
// guarantee. The result is a new object for the caller, or null when no fit was possible.
SpTgeomBSPLcrv* approximateCurvePolynomial(SpTgeomBSPLcrv& curve, double tolerance, SpTtolerances& tolerances,
                                           double meshSize)
{
    const double tol = std::max(1e-9, tolerance);
    const int dim = curve.is2D ? 2 : 3;
    // A single linear span is already a straight segment. Weights would only change the speed
    // along it, so a rational one is replaced by the plain line between its ends.
    if (curve.degree() == 1 && curve.n() == 1) {
        if (curve.nonRational) return new SpTgeomBSPLcrv(curve);
        double a[3], b[3];
        curve.getStartPoint(a);
        curve.getEndPoint(b);
        return makeLineBspline(a, b, 1, dim, false);
    }
    if (!(curve.rangeEnd() - curve.rangeStart() >= 1e-30)) return nullptr;
    const double size = std::max(1e-10, curve.largestExtent());
    std::vector<double> points, params;
    if (!sampleCurve(curve, sampleLengthScale(tol, size), points, params, dim)) return nullptr;
    double start[6], end[6];
    // Both end tangents are needed, since the interpolation uses them as a pair. They sit in the
    // last three values of each array, which is why start + 3 and end + 3 are passed on.
    const bool tangents = curve.evalUnitTangent(curve.rangeStart(), start, false) == 1 &&
                          curve.evalUnitTangent(curve.rangeEnd(), end, true) == 1;
    const int cap = controlPointCap();
    SpTrefHOLDER<SpTgeomBSPLcrv> earlier;
    for (int pass = 1; pass <= 3; ++pass) {
        SpTrefHOLDER<SpTgeomBSPLcrv> fit(fitCurveThroughSamples(points, params, dim, tangents, start + 3, end + 3));
        // A failed or too large refinement falls back to the previous, coarser fit. With the
        // default cap of 125000 the limit is 12500 control points. The first pass has nothing to
        // fall back to, so its size is not limited and its failure gives null.
        if (!fit || (earlier && fit->n() + 1 > 0.1 * cap)) return handOver(earlier);
        earlier.reset();
        if (pass == 3) return handOver(fit);
        if (!refineCurveSamples(curve, *fit, tol, tolerances, meshSize, dim, points, params)) return handOver(fit);
        earlier = fit;
    }
    return handOver(earlier);
}

// ---- surfaces ----

namespace {

// Control points of one row interpolation (k samples), or the two samples for a linear direction.
bool interpolateRow(const std::vector<double>& t, const double* Q, const double* leg0, const double* leg1, double* P)
{
    const int k = static_cast<int>(t.size());
    if (k == 2) {
        // A two-sample direction stays linear: its control points are the samples and the legs are
        // ignored. Callers therefore size P for 2 points here and for k + 2 otherwise.
        std::copy_n(Q, 6, P);
        return true;
    }
    return solveCubicInterpolation(t.data(), k, Q, leg0, leg1, 3, P);
}

// The end leg of a row: the unit partial derivative, or the chord where it is too short,
// scaled to a third of the end chord (the leg a chord-length cubic takes).
void endLeg(const double* derivative, const double* a, const double* b, double* leg)
{
    // Points a and b must come in order of rising parameter at both ends of a row, so that the
    // chord fallback points the same way as the derivative. A derivative (0, 0, 4) with a chord of
    // length 3 gives the leg (0, 0, 1); a chord of zero length gives a zero leg.
    double chord[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double c = norm3(chord);
    const double d = norm3(derivative);
    const double* dir = d < 1e-5 ? chord : derivative;
    const double l = d < 1e-5 ? c : d;
    for (int i = 0; i < 3; ++i) leg[i] = l > 0.0 ? dir[i] / l * c / 3.0 : 0.0;
}

void setKnots(SpTknotVEC& kv, const std::vector<double>& t)
{
    const int k = static_cast<int>(t.size());
    // This test must match the choice of degree in cubicInterpolateSurface: two parameters mean
    // degree 1 and four knots, more mean a cubic with k + 6.
    if (k == 2) {
        kv.knots[0] = kv.knots[1] = t[0];
        kv.knots[2] = kv.knots[3] = t[1];
        return;
    }
    const std::vector<double> knots = cubicKnots(t.data(), k);
    std::copy(knots.begin(), knots.end(), kv.knots);
}

} // namespace

// Interpolates the grid in two stages, first the rows along f, then the columns of the resulting
// control points along g. f is 0 for u and 1 for v; uParams and vParams keep their own directions
// whatever f is. Returns null when a direction has fewer than two parameters or a solve fails.
SpTgeomBSPLsrf* cubicInterpolateSurface(SpTgeomBSPLsrf& source, int f, const std::vector<double>& uParams,
                                        const std::vector<double>& vParams)
{
    const int g = 1 - f;
    const std::vector<double>& tf = f == 0 ? uParams : vParams;
    const std::vector<double>& tg = f == 0 ? vParams : uParams;
    const int kf = static_cast<int>(tf.size()), kg = static_cast<int>(tg.size());
    if (kf < 2 || kg < 2) return nullptr;
    const int nf = kf == 2 ? 2 : kf + 2, ng = kg == 2 ? 2 : kg + 2;
    // Source points and partial derivatives on the grid, f index fastest.
    std::vector<double> S(static_cast<size_t>(kf) * kg * 9);
    for (int j = 0; j < kg; ++j)
        for (int i = 0; i < kf; ++i) {
            const double u = f == 0 ? tf[i] : tg[j], v = f == 0 ? tg[j] : tf[i];
            // Each grid entry takes nine values: the point, then the u and the v partial. The
            // partial helper below is therefore indexed by surface direction, not by the role of f
            // or g.
            source.evalDerivs(u, v, 1, &S[(static_cast<size_t>(j) * kf + i) * 9], nullptr, false);
        }
    const auto point = [&](int i, int j) { return &S[(static_cast<size_t>(j) * kf + i) * 9]; };
    const auto partial = [&](int i, int j, int d) { return point(i, j) + 3 + 3 * d; };
    // Step 1: every row along f.
    std::vector<double> rows(static_cast<size_t>(kg) * nf * 3), Q(static_cast<size_t>(kf) * 3);
    for (int j = 0; j < kg; ++j) {
        for (int i = 0; i < kf; ++i) std::copy_n(point(i, j), 3, &Q[3 * i]);
        double leg0[3], leg1[3];
        endLeg(partial(0, j, f), point(0, j), point(1, j), leg0);
        endLeg(partial(kf - 1, j, f), point(kf - 2, j), point(kf - 1, j), leg1);
        if (!interpolateRow(tf, Q.data(), leg0, leg1, &rows[static_cast<size_t>(j) * nf * 3])) return nullptr;
    }
    // Step 2: end legs along g at the first and last sample rows, carried to the f control points
    // by the same interpolation along f.
    std::vector<double> endLegs[2];
    // A linear g direction uses no end legs, so they are worked out only for three or more rows.
    if (kg > 2) {
        for (int e = 0; e < 2; ++e) {
            const int j0 = e == 0 ? 0 : kg - 2, j1 = j0 + 1, jd = e == 0 ? 0 : kg - 1;
            std::vector<double> V(static_cast<size_t>(kf) * 3);
            for (int i = 0; i < kf; ++i) endLeg(partial(i, jd, g), point(i, j0), point(i, j1), &V[3 * i]);
            double l0[3], l1[3];
            for (int c = 0; c < 3; ++c) {
                // The legs themselves are interpolated along f as if they were points. They have
                // no known derivative, so a third of their first and last differences serves as
                // end condition.
                l0[c] = (V[3 + c] - V[c]) / 3.0;
                l1[c] = (V[3 * (kf - 1) + c] - V[3 * (kf - 2) + c]) / 3.0;
            }
            endLegs[e].resize(static_cast<size_t>(nf) * 3);
            // Using the same parameters and the same solver as the rows gives one leg for each f
            // control point, so column c below can take entry c as its end condition.
            if (!interpolateRow(tf, V.data(), l0, l1, endLegs[e].data())) return nullptr;
        }
    }
    // Step 3: every column along g.
    std::vector<double> net(static_cast<size_t>(nf) * ng * 3), column(static_cast<size_t>(kg) * 3),
        solved(static_cast<size_t>(ng) * 3);
    for (int c = 0; c < nf; ++c) {
        for (int j = 0; j < kg; ++j) std::copy_n(&rows[(static_cast<size_t>(j) * nf + c) * 3], 3, &column[3 * j]);
        if (kg == 2) {
            std::copy_n(column.data(), 6, solved.data());
        } else if (!solveCubicInterpolation(tg.data(), kg, column.data(), &endLegs[0][3 * c], &endLegs[1][3 * c], 3,
                                            solved.data())) {
            return nullptr;
        }
        for (int j = 0; j < ng; ++j) {
            const int iu = f == 0 ? c : j, iv = f == 0 ? j : c;
            const int nu = f == 0 ? nf : ng;
            // The net is stored with u running fastest, whichever direction was solved first. With
            // nu = 5, control point (2, 3) is entry 3 * 5 + 2 = 17 and starts at value 51.
            std::copy_n(&solved[3 * j], 3, &net[(static_cast<size_t>(iv) * nu + iu) * 3]);
        }
    }
    const int nu = f == 0 ? nf : ng, nv = f == 0 ? ng : nf;
    const int pu = nu == 2 ? 1 : 3, pv = nv == 2 ? 1 : 3;
    auto* fit = new SpTgeomBSPLsrf(nu - 1, nv - 1, pu, pv, 1, nullptr, 0, 0, 0);
    setKnots(fit->uKnots, uParams);
    setKnots(fit->vKnots, vParams);
    std::copy(net.begin(), net.end(), fit->net);
    return fit;
}

// Turns the needs of the cells into insertions per span. A new parameter in one span refines the
// whole strip of cells across it, so the spans are settled from the worst cell downwards and later
// cells build on what is already decided. needs holds fSpans * gSpans entries with f fastest.
void planSurfaceRefinement(int fSpans, int gSpans, const std::vector<uint8_t>& needs, const std::vector<double>& fParams,
                           const std::vector<double>& gParams, int fDegree, int gDegree, std::vector<uint8_t>& fCounts,
                           std::vector<uint8_t>& gCounts, int& fTotal, int& gTotal)
{
    fCounts.assign(fSpans, 0);
    gCounts.assign(gSpans, 0);
    std::vector<bool> fDone(fSpans, false), gDone(gSpans, false);
    std::vector<int> cells;
    for (int c = 0; c < fSpans * gSpans; ++c)
        if (needs[c]) cells.push_back(c);
    // The stable sort keeps cells of equal need in grid order, so the plan does not depend on how
    // the sort treats ties.
    std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) { return needs[a] > needs[b]; });
    const auto widthLimit = [](const std::vector<double>& t, int span) {
        return static_cast<int>(std::floor((t[span + 1] - t[span]) / kMinSpan));
    };
    const auto within = [&](int value, const std::vector<double>& t, int span) {
        // The wish is raised to at least 1 and held to 10, but the width limit has the last word
        // and may give 0 for a narrow span.
        return std::min({std::max(value, 1), kMaxInsertions, widthLimit(t, span)});
    };
    for (int cell : cells) {
        const int J = cell % fSpans, L = cell / fSpans;
        if (fDone[J] && gDone[L]) continue;
        // A need is roughly the product of the insertions in both directions, and 100 is what ten
        // in each can deliver.
        const int O = std::min<int>(needs[cell], 100);
        if (gDone[L]) {
            // The g span is settled already, so f takes only the share that is left: a need of 12
            // with 4 insertions along g asks for 3 here. A linear f direction receives none but
            // still counts as settled.
            if (fDegree >= 2) fCounts[J] = within(gCounts[L] ? O / gCounts[L] : O, fParams, J);
            fDone[J] = true;
        } else if (fDone[J]) {
            if (gDegree >= 2) gCounts[L] = within(fCounts[J] ? O / fCounts[J] : O, gParams, L);
            gDone[L] = true;
        } else {
            if (fDegree == 1) {
                gCounts[L] = within(O, gParams, L);
            } else if (gDegree == 1) {
                fCounts[J] = within(O, fParams, J);
            } else if (O < 3) {
                fCounts[J] = within(1, fParams, J);
                gCounts[L] = within(1, gParams, L);
            } else {
                int U = 255, I = 255;
                for (int l = 0; l < gSpans; ++l) U = std::min<int>(U, needs[l * fSpans + J]);
                for (int j = 0; j < fSpans; ++j) I = std::min<int>(I, needs[L * fSpans + j]);
                U = U ? U : 1;
                I = I ? I : 1;
                const double r = static_cast<double>(gDegree) / fDegree;
                // Splits the need so that the two counts multiply to about O. With O = 12, I = 4,
                // U = 1 and equal degrees the root of 48 gives cj = 6 and cl = 2. With I = 1 and U
                // = 12 cj is 1, and cl = 12 is then held to 10.
                int cj = static_cast<int>(std::floor(std::sqrt(O * I / (r * U))));
                const int cl = cj >= 2 ? O / cj : O;
                fCounts[J] = within(cj, fParams, J);
                gCounts[L] = within(cl, gParams, L);
            }
            fDone[J] = gDone[L] = true;
        }
    }
    fTotal = gTotal = 0;
    for (uint8_t c : fCounts) fTotal += c;
    for (uint8_t c : gCounts) gTotal += c;
}

namespace {

// Keeps the old parameters and spreads the new ones evenly within their spans; counts needs one
// entry per span. Parameters 0, 1, 3 with counts 1, 0 become 0, 0.5, 1, 3.
std::vector<double> withInsertions(const std::vector<double>& t, const std::vector<uint8_t>& counts)
{
    std::vector<double> out;
    for (size_t s = 0; s + 1 < t.size(); ++s) {
        out.push_back(t[s]);
        for (int i = 1; i <= counts[s]; ++i) out.push_back(t[s] + i * (t[s + 1] - t[s]) / (counts[s] + 1));
    }
    out.push_back(t.back());
    return out;
}

// The cell needs of the fit against the source (f spans fastest); false when every cell is within.
bool surfaceCellNeeds(SpTgeomBSPLsrf& source, SpTgeomBSPLsrf& fit, const std::vector<double>& tf,
                      const std::vector<double>& tg, int f, double tolerance, SpTtolerances& tol, double meshSize,
                      std::vector<uint8_t>& needs)
{
    const int fs = static_cast<int>(tf.size()) - 1, gs = static_cast<int>(tg.size()) - 1;
    needs.assign(static_cast<size_t>(fs) * gs, 0);
    bool any = false;
    for (int L = 0; L < gs; ++L)
        for (int J = 0; J < fs; ++J) {
            const double mf = 0.5 * (tf[J] + tf[J + 1]), mg = 0.5 * (tg[L] + tg[L + 1]);
            double uv[2] = {f == 0 ? mf : mg, f == 0 ? mg : mf};
            double F[3], foot[3], S[3], distance = DBL_MAX;
            fit.evalDerivs(uv[0], uv[1], 0, F, nullptr, false);
            double deviation;
            // The search starts from the cell middle in uv and receives it as a writable array, so
            // the fallback below builds the middle again from mf and mg.
            if (refineClosestPointOnSurface(source, F, uv, foot, &distance, tol, meshSize, nullptr, false, nullptr,
                                            nullptr, nullptr) == 1) {
                deviation = distance;
            } else {
                source.evalDerivs(f == 0 ? mf : mg, f == 0 ? mg : mf, 0, S, nullptr, false);
                deviation = std::sqrt(distanceSquared(F, S, 3));
            }
            if (deviation <= 4.2 * tolerance) continue;
            // Since only deviations above 4.2 tolerances get here, the smallest recorded need is
            // 2. A deviation of 30 tolerances gives 5, and the limit of 250 keeps the value within
            // a byte.
            needs[static_cast<size_t>(L) * fs + J] =
                static_cast<uint8_t>(std::min(250.0, std::floor(std::sqrt(deviation / tolerance))));
            any = true;
        }
    return any;
}

bool sampleSurfaceGrid(SpTgeomBSPLsrf& surface, double lengthScale, std::vector<double>& u, std::vector<double>& v)
{
    uint8_t mode = 0;
    int lineCounts[2], sampleCounts[2];
    double *lineParams[2], *sampleParams[2];
    surface.sampleGrid(0.0f, 0.4f, lengthScale, &mode, lineCounts, sampleCounts, nullptr, lineParams, sampleParams, 4);
    // The sample arrays are held before they are tested, so they are released on the failure path
    // as well as after copying.
    const std::unique_ptr<double[]> own0(sampleParams[0]), own1(sampleParams[1]);
    if (!sampleParams[0] || !sampleParams[1] || sampleCounts[0] < 2 || sampleCounts[1] < 2) return false;
    u.assign(sampleParams[0], sampleParams[0] + sampleCounts[0]);
    v.assign(sampleParams[1], sampleParams[1] + sampleCounts[1]);
    return true;
}

} // namespace

// Follows the same three-pass scheme as the curve version, with a parameter grid in place of a
// sample list. The surface is evaluated anew at the whole grid in each pass, and the last fit is
// again returned unchecked.
SpTgeomBSPLsrf* approximateSurfacePolynomial(SpTgeomBSPLsrf& surface, double tolerance, SpTtolerances& tol,
                                             double meshSize)
{
    // f starts as the direction of higher degree, u on a tie. For a rational surface that is not
    // an offset, the direction along which alone the weights vary takes precedence.
    int f = surface.degree(0) < surface.degree(1) ? 1 : 0;
    if (!surface.nonRational && surface.kind() != kSrfOffset) {
        const bool alongU = surface.weightsVaryAlong(0), alongV = surface.weightsVaryAlong(1);
        if (alongU != alongV) f = alongU ? 0 : 1;
    }
    const int g = 1 - f;
    const double size = std::max(1e-10, surface.largestExtent());
    std::vector<double> params[2];
    if (!sampleSurfaceGrid(surface, sampleLengthScale(tolerance, size), params[0], params[1])) return nullptr;
    // A single linear span across f is reduced to its two end parameters, which makes the fit
    // linear in that direction instead of cubic.
    if (surface.degree(g) == 1 && surface.n(g) == 1) params[g] = {surface.rangeStart(g), surface.rangeEnd(g)};
    const int cap = controlPointCap();
    SpTrefHOLDER<SpTgeomBSPLsrf> earlier;
    for (int pass = 1; pass <= 3; ++pass) {
        SpTrefHOLDER<SpTgeomBSPLsrf> fit(cubicInterpolateSurface(surface, f, params[0], params[1]));
        // Here the limit is half the cap, 62500 control points by default, and again applies only
        // once an earlier fit exists. The product is formed in double so that large counts cannot
        // overflow an int.
        if (!fit || (earlier && double(fit->n(0) + 1) * (fit->n(1) + 1) > 0.5 * cap)) return handOver(earlier);
        earlier.reset();
        if (pass == 3) return handOver(fit);
        std::vector<uint8_t> needs;
        if (!surfaceCellNeeds(surface, *fit, params[f], params[g], f, tolerance, tol, meshSize, needs))
            return handOver(fit);
        std::vector<uint8_t> fCounts, gCounts;
        int fTotal = 0, gTotal = 0;
        // The degrees passed are those of the fit, not of the source: 1 where only two parameters
        // are in use, 3 otherwise. The plan thereby leaves a linear direction at its two
        // parameters while the other one can be refined.
        planSurfaceRefinement(static_cast<int>(params[f].size()) - 1, static_cast<int>(params[g].size()) - 1, needs,
                              params[f], params[g], fit->degree(f), fit->degree(g), fCounts, gCounts, fTotal, gTotal);
        // Needs may remain while the spans are too narrow to split. Another pass would only repeat
        // the same grid, so the current fit is final.
        if (fTotal + gTotal == 0) return handOver(fit);
        params[f] = withInsertions(params[f], fCounts);
        params[g] = withInsertions(params[g], gCounts);
        earlier = fit;
    }
    return handOver(earlier);
}
