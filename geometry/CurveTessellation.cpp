// Curve polylines by the fineness rule, the sample-count rule shared with surface grids, and
// even resampling of a curve for fitting.
#include "geometry/CurveTessellation.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveKinks.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTknotVEC.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// Each thread has its own value, so a change in one thread does not reach the others. It counts
// only for callers of placeSampleParams that ask for merging.
thread_local bool mergeTinyEndSpans = true;

namespace {

constexpr float kFloatLowest = -3.4028235e38f;

template <class T>
T* releaseVector(const std::vector<T>& v)
{
    // Allocates one element even for an empty vector; the caller owns the array and frees it with
    // delete[].
    T* out = new T[v.empty() ? 1 : v.size()];
    std::copy(v.begin(), v.end(), out);
    return out;
}

} // namespace

// ---- control-polygon walks ----------------------------------------------------------------

void SpTcomputeLEGLEN::compute(const double* chord, int32_t)
{
    double s = 0.0;
    for (int i = 0; i < coordinates; ++i) s += chord[i] * chord[i];
    *cursor++ = static_cast<float>(std::sqrt(s));
}

void SpTcomputePTANG::compute(const double* incoming, const double* outgoing, int32_t)
{
    float angle = static_cast<float>(angleBetweenVectors(incoming, outgoing));
    if (angle != 0.0f) {
        carry = 0;
    } else {
        // An empty leg gives no direction to turn from, so the last leg with length is kept until
        // the next one arrives. A value is written for every pair, so the output still has one
        // entry per inner point, with the bridged turn at the last of the coinciding points.
        const double la = vectorLength(incoming, 3), lb = vectorLength(outgoing, 3);
        if (lb < 1e-10 && !carry && la > 1e-10) {
            std::copy_n(incoming, 3, savedLeg);
            carry = 1;
        } else if (lb >= 1e-10 && carry) {
            angle = static_cast<float>(angleBetweenVectors(savedLeg, outgoing));
            carry = 0;
        }
    }
    *cursor++ = angle;
}

// Writes n floats: out[k] is the turn at control point k for k from 1 to n - 1, and out[0] ends as
// 0 because the first point has no incoming leg. For n below 1 nothing is written.
void polygonTurningAngles(const double* points, int dim, bool nonRational, int n, int64_t strideBytes, float* out)
{
    if (n < 1) return;
    out[0] = kFloatLowest;
    SpTcomputePTANG walk(points, dim, nonRational, n + 1, strideBytes, out + 1);
    walk.forEachChordPair();
    out[0] = 0.0f;
}

void polygonLegLengths(const double* points, int dim, bool nonRational, int n, int64_t strideBytes, int coordinates,
                       float* out)
{
    // The n legs need n + 1 points; out[k] is the leg from point k to point k + 1.
    SpTcomputeLEGLEN walk(points, dim, nonRational, n + 1, strideBytes, coordinates, out);
    walk.forEachChord();
}

// ---- per-span sums ------------------------------------------------------------------------

int spanAngleSums(const SpTknotVEC& kv, float* angles)
{
    // Turns the angles per point into sums per span in the same array. This works because the
    // write index never passes j - p, the lowest entry still to be read. A negative result marks a
    // span that starts at a kink.
    const int p = kv.degree;
    const float factor = p > 3 ? 2.5f : static_cast<float>(2.8 / static_cast<double>(static_cast<float>(p)));
    int spans = 0, m = 1;
    for (int j = p; j <= kv.n; ++j) {
        if (!(kv.knots[j] < kv.knots[j + 1])) {
            // m counts how often the knot at the start of the coming span is repeated.
            if (spans > 0) ++m; // the first span counts as a single knot
            continue;
        }
        float e = 0.0f;
        // The span's polygon has p + 1 points and turns at the p - 1 inner ones: for p = 3 and j =
        // 5 these are points 3 and 4.
        for (int k = j - p + 1; k <= j - 1; ++k) e += angles[k];
        e = static_cast<float>(static_cast<double>(e) * factor);
        // At a knot of multiplicity p the curve passes through control point j - p, so a turn
        // there is a real corner.
        const bool kink = m == p && static_cast<double>(angles[j - p]) > 1e-4;
        // The sign is the flag, so a sum of zero is replaced by a tiny negative value; otherwise a
        // straight span after a corner would lose its mark.
        if (kink) e = e < 1e-10f ? -1e-10f : -e;
        angles[spans++] = e;
        m = 1;
    }
    return spans;
}

int spanLengthSums(const SpTknotVEC& kv, float* lengths)
{
    const int p = kv.degree;
    int spans = 0;
    // Skips empty spans by the same test as spanAngleSums, so index s means the same span in both
    // arrays. It also overwrites its input from the front.
    for (int j = p; j <= kv.n; ++j) {
        if (!(kv.knots[j] < kv.knots[j + 1])) continue;
        float l = 0.0f;
        // All p legs of the span's polygon. Neighbouring spans share legs unless the knot between
        // them has multiplicity p, so the sums can add up to more than the polygon's length.
        for (int k = j - p; k <= j - 1; ++k) l += lengths[k];
        lengths[spans++] = l;
    }
    return spans;
}

// ---- the count rule -----------------------------------------------------------------------

int sampleCountRule(float angle, float length, float t, bool setUp, float* c)
{
    // The first call only fills the coefficients from the fineness t: t = 0.5 gives about 0.06,
    // -0.4 and 4.4. Later calls read them.
    if (setUp) {
        c[0] = static_cast<float>(0.15 - 0.18 * t);
        c[1] = static_cast<float>(0.6 * t - 0.7);
        c[2] = static_cast<float>((1.8 - 0.2 * t) + 10.8 * t * t);
        return 0;
    }
    // -1 means too flat to need a sample of its own, which differs from 0, no extra samples.
    if (angle < c[0]) return -1;
    // With the coefficients for t = 0.5 an angle of 1 gives (1 - 0.4) * 4.4 = 2.64, cut to 2.
    float count = (std::sqrt(angle) + c[1]) * c[2];
    if (count < 0.0f) count = 0.0f;
    // Just above 0.285 the factor is close to 1, so the count does not jump there. The negative
    // length passed when there are no lengths never gets here.
    if (static_cast<double>(length) > 0.285) count = count * (length * 3.5f);
    return static_cast<int>(std::min(100.0f, count));
}

void spanSampleCounts(int spans, const float* angles, const float* lengths, float fineness, const float* c,
                      int16_t* counts, int* total)
{
    *total = 1;
    // Angle and length gather over flat spans until together they deserve a sample. For the
    // threshold 0.06 the angles 0.02, 0.02, 0.02, 0.03 give the counts 1, 0, 0, 1 and the total 3,
    // the closing end point included.
    float A = 0.0f, L = 0.0f;
    bool open = false;
    for (int s = 0; s < spans; ++s) {
        A += std::fabs(angles[s]);
        L += lengths ? lengths[s] : -1.0f;
        // The cast is harmless because the rule writes its coefficients only when setUp is true.
        const int16_t r = static_cast<int16_t>(sampleCountRule(A, L, fineness, false, const_cast<float*>(c)));
        if (r >= 0) {
            // One more than the rule's extra samples, since counts are intervals: 1 means just the
            // sample at the span's start.
            counts[s] = static_cast<int16_t>(r + 1);
            *total += r + 1;
            A = L = 0.0f;
            // A flat span inside an open run takes no sample, unless its negative angle marks a
            // kink, which must stay a vertex of the polyline.
            open = false;
        } else if (open && !(angles[s] < 0.0f)) {
            counts[s] = 0;
        } else {
            counts[s] = 1;
            *total += 1;
            A = L = 0.0f;
            open = true;
        }
    }
}

void scaleSampleCounts(double factor, int* total, int16_t* counts, int spans)
{
    *total = 1;
    double carry = 0.0;
    for (int s = 0; s < spans; ++s) {
        // The scaled parts gather until they make a whole sample: the counts 1, 1, 3 at factor 0.5
        // become 0, 1, 1. What is left over is dropped, so the result never exceeds the scaled
        // sum.
        carry += counts[s] * factor;
        counts[s] = static_cast<int16_t>(static_cast<int>(carry));
        if (counts[s] != 0) carry = 0.0;
        *total += counts[s];
    }
}

void raiseSampleCounts(int spans, int minimum, int16_t* counts, int* total)
{
    // First gives a sample to spans that have none, then spreads the rest evenly, and last puts
    // what rounding left over on the first span.
    for (int s = 0; s < spans && *total < minimum; ++s)
        if (counts[s] == 0) {
            counts[s] = 1;
            *total += 1;
        }
    if (*total < minimum && spans > 0) {
        const float step = static_cast<float>(minimum - *total) / static_cast<float>(spans);
        float acc = 0.0f;
        for (int s = 0; s < spans; ++s) {
            // Carries the fraction along: 5 missing samples over 2 spans make a step of 2.5, and
            // the spans receive 2 and 3.
            acc += step;
            if (acc >= 1.0f) {
                const int k = static_cast<int>(acc);
                counts[s] = static_cast<int16_t>(counts[s] + k);
                *total += k;
                acc -= static_cast<float>(k);
            }
        }
    }
    if (*total < minimum && spans > 0) {
        counts[0] = static_cast<int16_t>(counts[0] + (minimum - *total));
        *total = minimum;
    }
}

// ---- placing parameters -------------------------------------------------------------------

namespace {

// Adds missing values into the widest gaps, each pass taking a narrower gap than the last.
void addToMinimum(std::vector<double>& values, int missing, double h)
{
    double previous = std::numeric_limits<double>::infinity();
    std::vector<double> added;
    while (missing > 0) {
        std::vector<double> all(values);
        all.insert(all.end(), added.begin(), added.end());
        std::sort(all.begin(), all.end());
        double gap = -1.0;
        size_t at = 0;
        for (size_t i = 1; i < all.size(); ++i) {
            const double g = all[i] - all[i - 1];
            // The strict test against the last pass's width makes each pass take a narrower gap,
            // so the loop ends.
            if (g < previous && g > gap) {
                gap = g;
                at = i - 1;
            }
        }
        if (gap < 0.0 || gap < h) break;
        // u values make u + 1 pieces, none shorter than h: a gap of 1 with h = 0.3 takes 2 values
        // and pieces of 0.333. A gap below 2h takes none and ends the filling, so the list can
        // stay short of the minimum.
        const int u = std::min(missing, static_cast<int>(gap / h) - 1);
        if (u <= 0) break;
        for (int k = 1; k <= u; ++k) added.push_back(all[at] + gap * k / (u + 1));
        missing -= u;
        previous = gap;
    }
    values.insert(values.end(), added.begin(), added.end());
    std::sort(values.begin(), values.end());
}

bool skipFirstSpan(SpTknotVEC& kv, const double* e)
{
    int k = kv.degree + 1;
    // The first inner breakpoint can be dropped when its span is shorter than a tenth of the next
    // and its knot is simple. It reads e[2], so there must be at least two spans.
    return (e[2] - e[1]) * 0.1 > e[1] - e[0] && knotRunLength(kv, &k, 1) == 1;
}

bool skipLastSpan(SpTknotVEC& kv, const double* e, int s)
{
    int k = kv.n;
    return (e[s - 1] - e[s - 2]) * 0.1 > e[s] - e[s - 1] && knotRunLength(kv, &k, 0) == 1;
}

} // namespace

double* placeSampleParams(SpTknotVEC& kv, const int16_t* counts, int* total, int minimum, bool mergeEnds)
{
    ensureBreakpoints(kv);
    const double* e = kv.breakpoints;
    const int s = kv.breakpointCount - 1;
    // The smallest spacing between samples placed inside a span: for the range [0, 1] at least
    // 0.002. Breakpoints themselves may lie closer.
    const double h = std::max(50.0 * toleranceSettings.sameKnotTolerance, 0.002 * (kv.rangeEnd() - kv.rangeStart()));
    bool skipFirst = false, skipLast = false;
    if (mergeEnds && mergeTinyEndSpans && s > 1) {
        skipFirst = skipFirstSpan(kv, e);
        skipLast = skipLastSpan(kv, e, s);
        // With two spans both flags speak of the same breakpoint, e[1].
        if (s == 2 && (skipFirst || skipLast)) skipFirst = skipLast = true;
    }
    std::vector<double> out;
    out.reserve(static_cast<size_t>(std::max(*total, 0)) + s + 1);
    for (int j = 0; j < s; ++j) {
        const int c = counts[j];
        // A span without samples drops its start breakpoint, except the first one: the list must
        // begin at the range start.
        if (c == 0) {
            if (j == 0) out.push_back(e[0]);
            continue;
        }
        // Merging drops only the breakpoint; samples inside the span are still placed.
        if (!((j == 1 && skipFirst) || (j == s - 1 && skipLast))) out.push_back(e[j]);
        if (c < 2) continue;
        const double d = e[j + 1] - e[j];
        if (d / c >= h) {
            for (int k = 1; k < c; ++k) out.push_back(e[j] + k * (d / c));
        } else {
            // Too many samples for the span: steps of h from its start replace the even division.
            // For a length of 0.011 and h = 0.002 four are placed, and the last piece is 0.003.
            int k = static_cast<int>(d / h);
            if (k == 0) k = 1;
            for (int i = 1; i < k; ++i) out.push_back(e[j] + i * h);
        }
    }
    out.push_back(e[s]);
    if (static_cast<int>(out.size()) < minimum) addToMinimum(out, minimum - static_cast<int>(out.size()), h);
    *total = static_cast<int>(out.size());
    return releaseVector(out);
}

// ---- curves -------------------------------------------------------------------------------

namespace {

std::unique_ptr<float[]> curveAngles(const SpTgeomBSPLcrv& c, int* spans)
{
    const int n = c.n();
    std::unique_ptr<float[]> a(new float[n + 1]()); // degree 0 has n + 1 spans
    polygonTurningAngles(c.points, c.dim, c.nonRational, n, int64_t(c.dim) * 8, a.get());
    *spans = spanAngleSums(c.knotVector, a.get());
    return a;
}

std::unique_ptr<float[]> curveLegs(const SpTgeomBSPLcrv& c, int* spans)
{
    const int n = c.n();
    std::unique_ptr<float[]> l(new float[n + 1]());
    // A plane curve measures its legs in x and y only.
    polygonLegLengths(c.points, c.dim, c.nonRational, n, int64_t(c.dim) * 8, 3 - c.is2D, l.get());
    *spans = spanLengthSums(c.knotVector, l.get());
    return l;
}

} // namespace

float* spanTurningAngles(const SpTgeomBSPLcrv& curve, int* spans) { return curveAngles(curve, spans).release(); }

float* spanPolygonLengths(const SpTgeomBSPLcrv& curve, int* spans) { return curveLegs(curve, spans).release(); }

void SpTgeomBSPLcrv::tessellate(float fineness, double lengthScale, int* count, double** pointsOut, double** paramsOut,
                                int minCount)
{
    *count = 0;
    // Cleared first, so that an early return leaves nothing for the caller to free.
    if (pointsOut) *pointsOut = nullptr;
    if (paramsOut) *paramsOut = nullptr;
    const int p = degree();
    // A reversed range has nothing to draw; knots that decrease inside it (or NaN) would make
    // the span and breakpoint counts disagree, so they are answered the same way.
    if (!rangeKnotsAscending(knotVector)) return;
    ensureBreakpoints(knotVector);
    // An empty range has no span to sample; both ends are still returned, so the caller gets a
    // polyline of two points.
    if (knotVector.breakpointCount < 2) {
        *count = 2;
        if (pointsOut) {
            *pointsOut = new double[6]();
            getStartPoint(*pointsOut);
            getEndPoint(*pointsOut + 3);
        }
        if (paramsOut) *paramsOut = new double[2]{rangeStart(), rangeEnd()};
        return;
    }
    int spans = 0;
    std::unique_ptr<float[]> angles = curveAngles(*this, &spans);
    std::unique_ptr<float[]> lengths;
    if (lengthScale > 1e-10) {
        int s2 = 0;
        lengths = curveLegs(*this, &s2);
        // Makes lengths relative to the caller's scale, as the count rule compares them with a
        // fixed number. Without a scale the array stays null and only the angles count.
        for (int i = 0; i < s2; ++i) lengths[i] = static_cast<float>(lengths[i] / lengthScale);
    }
    float rule[3];
    sampleCountRule(0.0f, 0.0f, fineness, true, rule);
    std::unique_ptr<int16_t[]> counts(new int16_t[spans]);
    int total = 0;
    spanSampleCounts(spans, angles.get(), lengths.get(), fineness, rule, counts.get(), &total);
    // The cap comes before the minimum, so minCount has the last word on the counts.
    if (total > 5000) scaleSampleCounts(5000.0 / total, &total, counts.get(), spans);
    if (total < minCount) raiseSampleCounts(spans, minCount, counts.get(), &total);
    // total is replaced by the number actually placed, which spacing can make smaller than the
    // counts asked for; the points below must use this value.
    std::unique_ptr<double[]> params(placeSampleParams(knotVector, counts.get(), &total, minCount, false));
    *count = total;
    if (pointsOut) {
        std::unique_ptr<double[]> pts(new double[3 * static_cast<size_t>(total)]);
        // Puts the hint back on the first span, where the ascending parameters begin.
        storeSpanHint(knotVector, p);
        for (int i = 0; i < total; ++i) evalDerivs(params[i], 0, pts.get() + 3 * i, false, false);
        *pointsOut = pts.release();
    }
    if (paramsOut) *paramsOut = params.release();
}

bool resampleEvenly(SpTgeomBSPLcrv& curve, double fineness, int* kinkCount, double** kinks, int* count,
                    double** points, double** params, double largestSpacing, int* largestPiece)
{
    *count = 0;
    *points = *params = nullptr;
    *largestPiece = 0;
    // Radians: 5 degrees for a polyline, 1 degree for higher degrees. The kinks are handed out
    // before the failure returns below, so the caller must free them even when the result is
    // false.
    const double limit = curve.degree() == 1 ? 0.08726646259971647 : 0.017453292519943295;
    *kinks = kinkParameters(curve, limit, kinkCount, nullptr, nullptr);
    int N = 0;
    double *rawPoints = nullptr, *rawParams = nullptr;
    curve.tessellate(static_cast<float>(fineness), 0.0, &N, &rawPoints, &rawParams, 3);
    std::unique_ptr<double[]> P(rawPoints), T(rawParams);
    if (N < 2) return false;
    std::vector<double> legs(N - 1);
    double L = 0.0;
    for (int i = 0; i + 1 < N; ++i) {
        legs[i] = std::sqrt(distanceSquared(&P[3 * i], &P[3 * (i + 1)], 3));
        L += legs[i];
    }
    // Twice the mean leg, cut to largestSpacing, but the floor of L / 500 wins over both. For L =
    // 10, 11 points and largestSpacing 0.5 the spacing is 0.5, and it never falls below 0.02.
    double s = std::min(2.0 * L / (N - 1), largestSpacing);
    s = std::max(s, L / 500.0);
    // Coinciding points give no length to space out; the negated test also catches NaN.
    if (!(s > 0.0)) return false;
    std::vector<double> outPoints, outParams;
    for (int i = 0; i + 1 < N; ++i) {
        outPoints.insert(outPoints.end(), &P[3 * i], &P[3 * i] + 3);
        outParams.push_back(T[i]);
        const double dt = T[i + 1] - T[i];
        // The number of samples to add inside the leg: a leg of 2 at spacing 0.5 gets 3. The
        // parameter step and the cap of 200 limit it, and a short leg gives a negative value,
        // taken as none.
        const double k = std::min(200.0, std::min(legs[i] / s - 1.0, dt / 2e-5));
        const int ki = k > 0.0 ? static_cast<int>(k) : 0;
        for (int j = 1; j <= ki; ++j) {
            // Even in parameter, not in length; the point comes from the curve, not from the
            // chord.
            const double t = T[i] + j * dt / (ki + 1);
            double q[3];
            curve.evalDerivs(t, 0, q, false, false);
            outPoints.insert(outPoints.end(), q, q + 3);
            outParams.push_back(t);
        }
    }
    outPoints.insert(outPoints.end(), &P[3 * (N - 1)], &P[3 * (N - 1)] + 3);
    outParams.push_back(T[N - 1]);
    // A closing sentinel that stops the scan below at the array's end; it is not part of the
    // returned count.
    outParams.push_back(DBL_MAX);
    *count = static_cast<int>(outParams.size()) - 1;
    *points = releaseVector(outPoints);
    *params = releaseVector(outParams);
    // Largest piece between kinks, in samples.
    int scan = 0;
    // One pass more than there are kinks: the last piece ends at the last knot.
    for (int i = 0; i <= *kinkCount; ++i) {
        const double x = i < *kinkCount ? (*kinks)[i] : curve.knots()[curve.knotVector.lastIndex()];
        int c = 0;
        // scan goes on from the previous kink, and the added 1 counts the sample that closes the
        // piece. Parameters 0 to 4 with a kink at 2 make two pieces of 3 samples, the kink
        // belonging to both.
        while ((*params)[scan] < x) {
            ++scan;
            ++c;
        }
        *largestPiece = std::max(*largestPiece, c + 1);
    }
    return true;
}
