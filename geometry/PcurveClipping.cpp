// Clipping of quadratic p-curves to a bound and zeros of scalar splines.
#include "geometry/PcurveClipping.h"

#include "foundation/SpTtolerances.h"
#include "geometry/KnotRefinement.h"
#include "geometry/LinearSolvers.h"
#include "geometry/RootSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// With an empty scale stack the scale counts as 1, so newtonZero also works outside the bracket
// that scalarZeros sets up.
double scaleTop(const SpTtolerances& tol) { return tol.scaleStack.count > 0 ? tol.currentScale() : 1.0; }
double accuracyTop(const SpTtolerances& tol) { return tol.accuracyStack.count > 0 ? tol.currentAccuracy() : 8e-5; }

bool isBeyond(double x, double c, bool keepBelow) { return keepBelow ? x > c : x < c; }

double weightOf(const SpTgeomBSPLcrv& curve, int i) { return curve.nonRational ? 1.0 : curve.controlPoint(i)[curve.dim - 1]; }
double coordOf(const SpTgeomBSPLcrv& curve, int i, int k) { return curve.controlPoint(i)[k] / weightOf(curve, i); }
// Points are stored multiplied by their weight, so the new coordinate is too; the weight itself
// does not change.
void setCoord(SpTgeomBSPLcrv& curve, int i, int k, double x) { curve.controlPoint(i)[k] = x * weightOf(curve, i); }

// Point i sits between two equal knots (the curve passes through it): a joint.
bool isJoint(const SpTgeomBSPLcrv& curve, int i, double knotTol)
{
    const double* k = curve.knots();
    // With knots 0 0 0 .5 .5 1 1 1 (n = 4), point 2 sees k[3] = k[4] = .5 and is a joint, while
    // point 1 sees 0 and .5 and is not. The end points count as joints whatever the knots are.
    return i == 0 || i == curve.n() || std::fabs(k[i + 2] - k[i + 1]) <= knotTol;
}

// The middle weight of segment (i - 1, i, i + 1) against end weights 1.
double normalizedMiddleWeight(const SpTgeomBSPLcrv& curve, int i)
{
    if (curve.nonRational) return 1.0;
    const double w0 = weightOf(curve, i - 1), w2 = weightOf(curve, i + 1);
    // Dividing by the root of the end weights' product keeps the segment's shape while its ends
    // get weight 1: weights 4, 2, 1 give 2 / 2 = 1, a plain parabola. A product that is not
    // positive falls back to 1.
    return w0 * w2 > 0.0 ? weightOf(curve, i) / std::sqrt(w0 * w2) : 1.0;
}

bool middleCrosses(const SpTgeomBSPLcrv& curve, int i, int k, bool keepBelow, double c, double tol)
{
    return segmentCrossesBound(coordOf(curve, i - 1, k), coordOf(curve, i, k), coordOf(curve, i + 1, k),
                               normalizedMiddleWeight(curve, i), keepBelow, c, tol);
}

// Snaps a joint within tol of the bound, or beyond it, onto it.
uint8_t settleJoint(SpTgeomBSPLcrv& curve, int i, int k, bool keepBelow, double c, double tol)
{
    const double x = coordOf(curve, i, k);
    if (std::fabs(x - c) <= tol || isBeyond(x, c, keepBelow)) {
        setCoord(curve, i, k, c);
        return kClipOnBound;
    }
    return kClipInside;
}

// The middle coordinate (relative to c) with which a polynomial segment between a and b touches
// the bound at its extreme: a root of 2 d^3 - (a + b) d^2 - 2 a b d + a b (a + b).
double touchingMiddle(double a, double b, double range)
{
    // The cubic factors into (d^2 - a b)(2 d - a - b), so its roots are plus and minus sqrt(a b)
    // and the mean of the ends. For a = -1, b = -4 they are 2, -2 and -2.5.
    const double coefficients[4] = {2.0, -(a + b), -2.0 * a * b, a * b * (a + b)};
    double roots[3];
    const int count = cubicRootsInInterval(coefficients, -range, range, roots);
    for (int r = 0; r < count; ++r) {
        const double d = roots[r];
        const double den = a - 2.0 * d + b;
        // The mean of the ends makes the segment linear, with no interior extreme; it is dropped
        // here, before the division.
        if (!(std::fabs(den) >= DBL_MIN)) continue;
        // The parameter where the derivative vanishes. In the example d = 2 gives t = -3 / -9 =
        // 1/3 and an extreme of 0, so 2 is accepted; d = -2 gives t = -1 and is rejected.
        const double t = (a - d) / den;
        if (t < -1e-4 || t > 1.0001) continue;
        const double extreme = (1 - t) * (1 - t) * a + 2 * t * (1 - t) * d + t * t * b;
        if (std::fabs(extreme) <= 1e-4) return d;
    }
    // No such root (a damaged segment): the straight segment between the ends stays inside.
    return 0.5 * (a + b);
}

// Moves the homogeneous middle v of a rational segment until its extreme no longer lies beyond c.
double pullRationalMiddle(double a, double v, double b, double w, double c, bool keepBelow, double tol)
{
    for (int iteration = 0; iteration < 25; ++iteration) {
        double s = 0.0;
        const double extreme = rationalSegmentExtreme(a, v, b, w, c, keepBelow, &s);
        if (!isBeyond(extreme, 0.0, keepBelow)) break;
        // Lowering v by D lowers the curve at s by 2 s (1 - s) D over the denominator, so this
        // step puts the point at s on c. With a = b = 0, v = 1, w = 1 and c = 0.25, s is 0.5, the
        // excess 0.25 and D 0.5; the new v = 0.5 peaks at 0.25.
        const double D = ((1 - s) * (1 - s) + 2 * s * (1 - s) * w + s * s) * extreme / (2 * s * (1 - s));
        // A step smaller than tol is stretched to tol and ends the loop, instead of creeping
        // towards c in ever smaller moves.
        if (std::fabs(D) < tol) {
            v -= D > 0.0 ? tol : -tol;
            break;
        }
        v -= D;
    }
    return v;
}

void pullMiddle(SpTgeomBSPLcrv& curve, int i, int k, bool keepBelow, double c, double tol, double range,
                const uint8_t* flags)
{
    if (!middleCrosses(curve, i, k, keepBelow, c, tol)) return;
    // With both ends on the bound, a middle at c makes the coordinate constant along the whole
    // segment.
    if ((flags[i - 1] & kClipOnBound) && (flags[i + 1] & kClipOnBound)) {
        setCoord(curve, i, k, c);
        return;
    }
    const double a = coordOf(curve, i - 1, k), b = coordOf(curve, i + 1, k);
    if (curve.nonRational) {
        setCoord(curve, i, k, c + touchingMiddle(a - c, b - c, range));
        return;
    }
    const double w = normalizedMiddleWeight(curve, i);
    const double v = pullRationalMiddle(a, w * coordOf(curve, i, k), b, w, c, keepBelow, tol);
    setCoord(curve, i, k, v / w);
}

} // namespace

bool segmentCrossesBound(double a, double m, double b, double w, bool keepBelow, double c, double tol)
{
    // The ends are allowed the slack tol; the interior extreme tested below is not.
    if ((keepBelow ? std::max(a, b) - c : c - std::min(a, b)) > tol) return true;
    double t = 0.0;
    const double extreme = rationalSegmentExtreme(a, w * m, b, w, c, keepBelow, &t);
    return isBeyond(extreme, 0.0, keepBelow);
}

double rationalSegmentExtreme(double a, double v, double b, double w, double c, bool keepBelow, double* param)
{
    double roots[2];
    int status = 0;
    // The coefficients are half the numerator of the quotient's derivative in t, so the roots are
    // where the coordinate turns. For w = 1 the squared term drops out.
    const int count = solveQuadratic((w - 1) * (b - a), (b - a) - 2 * (v - a * w), v - a * w, 0.0, &roots[0],
                                     &roots[1], &status);
    bool found = false;
    double best = 0.0;
    for (int r = 0; r < count; ++r) {
        const double t = roots[r];
        // Turning points at the very ends are left out, which also keeps s (1 - s), the divisor in
        // pullRationalMiddle, away from zero.
        if (!(t >= 1e-4 && t <= 0.9999)) continue;
        const double den = (1 - t) * (1 - t) + 2 * t * (1 - t) * w + t * t;
        const double value = ((1 - t) * (1 - t) * a + 2 * t * (1 - t) * v + t * t * b) / den;
        if (!found || (keepBelow ? value > best : value < best)) {
            best = value;
            *param = t;
            found = true;
        }
    }
    // Zero reads as "not beyond" in segmentCrossesBound and pullRationalMiddle; *param is then
    // left untouched.
    return found ? best - c : 0.0;
}

// Settles the joints while collecting the knots that isolate crossing pieces, inserts those knots,
// then flags the points and pulls the crossing middles. Both output arrays are emptied first, so a
// refused curve leaves them empty.
SpTgeomBSPLcrv* clipPcurveToBound(SpTgeomBSPLcrv& curve, double c, bool keepBelow, int k, const double* tolerances,
                                  const double* ranges, SpTbasicARRAY<uint8_t>& flags, SpTbasicARRAY<double>& knots)
{
    flags.count = 0;
    knots.count = 0;
    if (curve.degree() != 2 || (k != 0 && k != 1) || curve.n() < 2) return nullptr;
    const double tol = tolerances[k];
    const double knotTol = toleranceSettings.sameKnotTolerance;
    // Joints of the input settle first; pieces that are not single quadratic segments and cross
    // the bound get their end knots doubled.
    for (int i = 0; i <= curve.n(); ++i) {
        if (isJoint(curve, i, knotTol)) {
            settleJoint(curve, i, k, keepBelow, c, tol);
            continue;
        }
        const bool jointBefore = isJoint(curve, i - 1, knotTol), jointAfter = isJoint(curve, i + 1, knotTol);
        if (jointBefore && jointAfter) continue;
        // Point i is the Bezier middle of the span between these two knots, so the curve points at
        // the knots complete the segment. With knots 0 0 0 1 2 2 2, points 1 and 2 share knot 1;
        // it is collected only once and, doubled, becomes a joint.
        const double t0 = curve.knots()[i + 1], t1 = curve.knots()[i + 2];
        double p0[3], p1[3];
        curve.evalDerivs(t0, 0, p0, false, false);
        curve.evalDerivs(t1, 0, p1, false, false);
        if (!segmentCrossesBound(p0[k], coordOf(curve, i, k), p1[k], 1.0, keepBelow, c, tol)) continue;
        if (!jointBefore && knots.indexOf(t0) < 0) knots.append(t0);
        if (!jointAfter && knots.indexOf(t1) < 0) knots.append(t1);
    }
    SpTgeomBSPLcrv* refined = knots.count > 0 ? insertKnots(curve, knots.count, knots.items) : nullptr;
    SpTgeomBSPLcrv& result = refined ? *refined : curve;
    const int n = result.n();
    for (int i = 0; i <= n; ++i) flags.append(0);
    for (int i = 0; i <= n; ++i) {
        if (!isJoint(result, i, knotTol)) continue;
        const double value = i == 0 ? result.rangeStart() : (i == n ? result.rangeEnd() : result.knots()[i + 1]);
        const bool inserted = i > 0 && i < n && knots.indexOf(value) >= 0;
        // Joints are settled again because knot insertion creates new ones, which may themselves
        // lie near or beyond the bound.
        flags.items[i] = (inserted ? kClipInsertedJoint : kClipJoint) | settleJoint(result, i, k, keepBelow, c, tol);
    }
    for (int i = 1; i < n; ++i) {
        if (flags.items[i] != 0) continue;
        flags.items[i] = kClipMiddle;
        const bool segment = isJoint(result, i - 1, knotTol) && isJoint(result, i + 1, knotTol);
        flags.items[i] |= segment && middleCrosses(result, i, k, keepBelow, c, tol) ? kClipCrosses : kClipInside;
    }
    for (int i = 1; i < n; ++i)
        if (flags.items[i] & kClipCrosses) pullMiddle(result, i, k, keepBelow, c, tol, ranges[k], flags.items);
    // The points were overwritten in place, so anything the curve cached from them is out of date.
    result.clearCaches(true);
    return refined;
}

// ---- zeros of scalar splines ------------------------------------------------------------------

SpTgeomBSPLcrv* makeScalarBspline(int n, int degree)
{
    // Stored in a 2-D curve's block, read as one value per point.
    auto* f = new SpTgeomBSPLcrv(n, degree, 1, 1);
    f->dim = 1;
    return f;
}

int newtonZero(SpTgeomBSPLcrv& f, double start, double lo, double hi, double* out, SpTtolerances& tol)
{
    const double zero = accuracyTop(tol) * scaleTop(tol);
    double t = start;
    const int iterations = 15 * std::max(1, f.degree());
    for (int k = 0; k < iterations; ++k) {
        double d[2];
        f.evalHomogeneousDerivs(t, 1, d, false, false);
        *out = t;
        if (std::fabs(d[0]) < zero) return 1;
        if (!(std::fabs(d[1]) >= tol.computationalAccuracy)) return 8;
        // An iterate that leaves [lo, hi] is replaced by the point halfway to the bound it passed:
        // from t = 0.4 with lo = 0.2, a step to 0.1 becomes 0.3.
        double next = t - d[0] / d[1];
        if (next < lo) next = 0.5 * (t + lo);
        t = next > hi ? 0.5 * (t + hi) : next;
    }
    *out = t;
    return 4;
}

void scalarZeros(SpTgeomBSPLcrv& f, int* count, double** params, SpTtolerances& tol)
{
    const int n = f.n();
    *count = 0;
    *params = new double[n + 5];
    const double* s = f.points;
    double largest = 0.0;
    for (int i = 0; i <= n; ++i) largest = std::max(largest, std::fabs(s[i]));
    // The array is allocated before this exit, so the caller owns it even when the count is 0. A
    // function that is zero throughout reports no parameters.
    if (n == 0 || largest == 0.0) return;
    SpTtolBRACKET bracket(tol);
    // Scaling by the largest value makes the zero test relative to the function's size.
    bracket.pushScale(std::max(tol.computationalAccuracy, largest));
    bracket.pushParameterScale(f.rangeEnd() - f.rangeStart());
    const double zero = accuracyTop(tol) * tol.currentScale();
    const std::unique_ptr<double[]> g = grevilleAbscissae(f.knotVector);
    auto add = [&](double t) {
        if (*count < n + 5) (*params)[(*count)++] = t;
    };
    // A near-zero end is added here only when its neighbour does not have the opposite sign; a
    // sign change is left to the loop below, which would otherwise add the same zero again.
    if (s[0] * s[1] >= 0.0 && std::fabs(s[0]) < zero) add(g[0]);
    if (s[n - 1] * s[n] >= 0.0 && std::fabs(s[n]) < zero) add(g[n]);
    // In degree 1 the function takes the value s[i] at g[i], so a zero between two values of one
    // sign is a touch that no sign change reveals.
    if (f.degree() == 1)
        for (int i = 1; i < n; ++i)
            if (s[i] == 0.0 && s[i - 1] * s[i + 1] > 0.0) add(g[i]);
    for (int i = 0; i < n; ++i) {
        const bool change = s[i] * s[i + 1] < 0.0;
        // Values 1, 0, -1 give no negative product of neighbours, so an exact zero between
        // opposite signs needs its own test.
        const bool crossingAtPoint = i > 0 && s[i] == 0.0 && s[i - 1] * s[i + 1] < 0.0;
        if (!change && !crossingAtPoint) continue;
        // The start is the zero of the control polygon: s = 3, -1 over g = 0, 1 gives 0.75.
        const double start = change ? g[i] + (g[i + 1] - g[i]) * s[i] / (s[i] - s[i + 1]) : g[i];
        double t = start;
        if (newtonZero(f, start, g[i], g[i + 1], &t, tol) == 1) add(t);
    }
}
