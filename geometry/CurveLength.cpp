// Arc length, its inversion, control-polygon lengths and turning of plane curves.
#include "geometry/CurveLength.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveEval.h"
#include "geometry/CurveTessellation.h"
#include "geometry/GaussIntegration.h"
#include "geometry/PointArray.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// When these steps run out, paramsAtLengths keeps the last iterate and still returns kLengthOk.
constexpr int kMaxNewtonSteps = 15;
constexpr double kZeroLeg = 1e-10;

// The pushes every arc-length operation makes: the curve's size, its parameter range and a
// finer relative accuracy; popped on every way out.
class ArcLengthScope {
public:
    // The factor makes the tolerance finer than the caller's: 0.1 for lengths, 0.05 for the
    // inversion, 0.01 for the breakpoint table. Scopes do not nest here: breakpointLengths closes
    // its own before paramsAtLengths opens one, so the factors never multiply.
    ArcLengthScope(SpTgeomBSPLcrv& curve, SpTtolerances& tol, double factor) : bracket(tol)
    {
        // The floor keeps a curve shrunk to a point from pushing a scale of zero.
        bracket.pushScale(std::max(tol.computationalAccuracy, curve.largestExtent()));
        bracket.pushParameterScale(curve.rangeEnd() - curve.rangeStart());
        bracket.pushAccuracy(tol.currentAccuracy() * factor);
    }
    double tolerance() const { return bracket.record().linearAccuracy(); }

private:
    SpTtolBRACKET bracket;
};

// The caller's linear accuracy; a context without a scale push counts as unit scale.
double callerLinearAccuracy(const SpTtolerances& tol)
{
    // Read this before an ArcLengthScope opens; inside one the pushed scale and the finer accuracy
    // would answer instead of the caller's.
    const double scale = tol.scaleStack.count > 0 ? tol.currentScale() : 1.0;
    return scale * tol.currentAccuracy();
}

// Polynomial curves up to degree 8 and rational ones up to degree 4 are smooth enough within a
// span for the 4/8-point pair; the rest take the 8/12-point pair.
int ruleFor(const SpTgeomBSPLcrv& curve)
{
    const int p = curve.degree();
    // The result names the lower rule of the pair: a polynomial quintic gets 4, a rational quintic
    // gets 8.
    return (curve.nonRational ? p <= 8 : p <= 4) ? 4 : 8;
}

// The request holds the addresses of ev and span in this same object, so an instance must stay
// where it was built: a copy's request would still point into the original.
struct SpeedIntegral {
    CurveDerivEvaluator ev;
    int span = 0;
    SpTgaussREQUEST request;

    SpeedIntegral(SpTgeomBSPLcrv& curve, double tolerance, const SpTtolerances& tol)
    {
        initCurveDerivEvaluator(ev, &curve, 1, false);
        request = makeGaussRequest(ruleFor(curve), tolerance, speedIntegrand, &ev, &span,
                                   tol.sameKnotTolerance);
        request.knots = &curve.knotVector;
    }
    // Integral over [a, b] with the span of a.
    double over(double a, double b)
    {
        // The span is looked up once, from a, and the integrand uses it for the whole interval. So
        // [a, b] must lie within one knot span, and b may be its end breakpoint.
        span = findKnotSpan(ev.curve->knotVector, a, false);
        return integrateAdaptive(request, a, b);
    }
};

const SpTknotVEC& withBreakpoints(SpTgeomBSPLcrv& curve)
{
    // The breakpoint list belongs to the curve's knot vector and is made ready here, which is why
    // the curve cannot be const.
    ensureBreakpoints(curve.knotVector);
    return curve.knotVector;
}

// Cumulative arc length at every breakpoint (first entry 0).
std::vector<double> breakpointLengths(SpTgeomBSPLcrv& curve, SpTtolerances& tol)
{
    ArcLengthScope scope(curve, tol, 0.01);
    SpeedIntegral integral(curve, scope.tolerance(), tol);
    const SpTknotVEC& kv = withBreakpoints(curve);
    std::vector<double> c(kv.breakpointCount, 0.0);
    // Spans of length 2, 3 and 1 give the table 0, 2, 5, 6. Each entry carries the errors of the
    // spans before it, hence the finest factor above.
    for (int k = 1; k < kv.breakpointCount; ++k)
        c[k] = c[k - 1] + integral.over(kv.breakpoints[k - 1], kv.breakpoints[k]);
    return c;
}

// Walkers over control points i..j of the curve: homogeneous points are read Cartesian.
int64_t pointStride(const SpTgeomBSPLcrv& curve) { return static_cast<int64_t>(curve.dim) * sizeof(double); }
// Points lie dim doubles apart, a weight included; pointStride gives the same distance in bytes,
// 32 for dim 4.
const double* pointAt(const SpTgeomBSPLcrv& curve, int i) { return curve.points + static_cast<size_t>(i) * curve.dim; }
int legCoordinates(const SpTgeomBSPLcrv& curve) { return curve.is2D ? 2 : 3; }

} // namespace

double speedIntegrand(double t, void* evaluator, int* span)
{
    // The first three doubles are the point and the last three the derivative, whose length is the
    // speed. The span comes from the caller and is not checked against t.
    double d[6];
    evalCurveDerivs(*static_cast<CurveDerivEvaluator*>(evaluator), t, *span, d);
    return vectorLength(d + 3, 3);
}

double arcLengthBetween(SpTgeomBSPLcrv& curve, double a, double b, SpTtolerances& tol)
{
    a = std::max(a, curve.rangeStart());
    b = std::min(b, curve.rangeEnd());
    if (a >= b) return 0.0;
    if (tol.computationalAccuracy > curve.largestExtent()) return 0.0;
    ArcLengthScope scope(curve, tol, 0.1);
    SpeedIntegral integral(curve, scope.tolerance(), tol);
    // Here a and b may lie in different spans, so the integral goes by the knots given to the
    // request instead of one fixed span as in SpeedIntegral::over.
    return integrateBySpans(integral.request, a, b);
}

int paramsAtLengthFractions(SpTgeomBSPLcrv& curve, const double* fractions, int m, double* params,
                            SpTtolerances& tol, double* lengths)
{
    if (m <= 0) return kLengthOk;
    const double r0 = curve.rangeStart(), r1 = curve.rangeEnd();
    if (callerLinearAccuracy(tol) > curve.largestExtent()) {
        for (int i = 0; i < m; ++i) params[i] = r0 + fractions[i] * (r1 - r0);
        // The ends are set exactly, whatever the first and last fractions say. On the range [2, 6]
        // the fractions 0, 0.25, 1 give 2, 3, 6.
        if (m > 1) {
            params[0] = r0;
            params[m - 1] = r1;
        }
        if (lengths) std::fill_n(lengths, m, 0.0);
        return kLengthTinyCurve;
    }
    const std::vector<double> c = breakpointLengths(curve, tol);
    // Declared outside the branch because lengths may point into it until paramsAtLengths has
    // returned.
    std::vector<double> own;
    if (!lengths) {
        own.resize(m);
        lengths = own.data();
    }
    // The last table entry is the whole length: with a total of 6 the fraction 0.5 asks for length
    // 3.
    for (int i = 0; i < m; ++i) lengths[i] = fractions[i] * c.back();
    CurveDerivEvaluator ev;
    initCurveDerivEvaluator(ev, &curve, 1, false);
    return paramsAtLengths(lengths, m, c.data(), ev, params, tol);
}

// Finds the span whose cumulative lengths enclose the target, guesses the parameter linearly and
// refines it by Newton steps on the length measured from the span's start. Both the target and the
// span index move only forward, so the targets must increase. Of ev only the curve is used; the
// integral has its own evaluator.
int paramsAtLengths(const double* targets, int m, const double* c, CurveDerivEvaluator& ev, double* params,
                    SpTtolerances& tol)
{
    SpTgeomBSPLcrv& curve = *ev.curve;
    ArcLengthScope scope(curve, tol, 0.05);
    const double accuracy = scope.tolerance();
    SpeedIntegral integral(curve, accuracy, tol);
    const SpTknotVEC& kv = withBreakpoints(curve);
    const double* e = kv.breakpoints;
    const int count = kv.breakpointCount;
    int j = 0;
    for (; j < m && targets[j] <= 0.0; ++j) params[j] = e[0];
    // No span has index -1, so the first target always starts from the linear guess over its span.
    int i = 1, previousSpan = -1;
    double previousTarget = 0.0, previousParam = e[0];
    for (; j < m; ++j) {
        const double T = targets[j];
        while (i < count && T >= c[i]) ++i;
        // Reached by a target equal to or beyond the whole length; the later ones are no smaller,
        // so all of them take the end parameter.
        if (i >= count) {
            std::fill(params + j, params + m, e[count - 1]);
            break;
        }
        // The walk stopped at c[i - 1] <= T < c[i], so the divisor is positive: spans without
        // length have been stepped over.
        const double slope = (e[i] - e[i - 1]) / (c[i] - c[i - 1]);
        double v;
        // A second target in the same span starts from the solution just found, which is closer
        // than the span's start; the guess is pulled back if it reaches the span's end.
        if (previousSpan == i) {
            v = previousParam + (T - previousTarget) * slope;
            if (v >= e[i]) v = e[i] - tol.computationalAccuracy;
        } else {
            // With the span [1, 2] holding the lengths 4 to 6, the target 5 starts at 1.5.
            v = e[i - 1] + (T - c[i - 1]) * slope;
        }
        // The part of the target that lies inside this span; F below is measured from the same
        // breakpoint, so the table's earlier spans need no new integration.
        const double o = T - c[i - 1];
        double F = integral.over(e[i - 1], v);
        for (int step = 0; step < kMaxNewtonSteps && std::fabs(F - o) > accuracy; ++step) {
            const double speed = speedIntegrand(v, &integral.ev, &integral.span);
            // A stationary point gives no Newton step: keep the last iterate.
            if (!(speed > 0.0)) break;
            // The speed is the derivative of length by parameter: with o = 1, F = 0.8 and speed 2
            // the parameter grows by 0.1. The clamp keeps v in the span whose index the integral
            // is using.
            v = std::clamp(v + (o - F) / speed, e[i - 1], e[i]);
            F = integral.over(e[i - 1], v);
        }
        params[j] = v;
        previousSpan = i;
        previousTarget = T;
        previousParam = v;
    }
    return kLengthOk;
}

// One forward pass: sum holds the whole spans before breakpoint i - 1, and each parameter adds
// only its partial span. Since i never goes back, the parameters must increase.
void arcLengthsAtParams(SpTgeomBSPLcrv& curve, const double* params, int m, double* lengths, SpTtolerances& tol)
{
    ArcLengthScope scope(curve, tol, 0.1);
    SpeedIntegral integral(curve, scope.tolerance(), tol);
    const SpTknotVEC& kv = withBreakpoints(curve);
    const double* e = kv.breakpoints;
    double sum = 0.0;
    int i = 1;
    for (int j = 0; j < m; ++j) {
        const double t = std::clamp(params[j], e[0], e[kv.breakpointCount - 1]);
        // Bounded by the last breakpoint: the walk never leaves the list.
        while (i < kv.breakpointCount - 1 && t > e[i]) {
            // With breakpoints 0, 1, 3 and t = 2 this adds [0, 1] once, and the line after the
            // loop integrates [1, 2]. A t equal to a breakpoint stays in the span that ends there.
            sum += integral.over(e[i - 1], e[i]);
            ++i;
        }
        lengths[j] = sum + integral.over(e[i - 1], t);
    }
}

int paramsAtArcLengths(SpTgeomBSPLcrv& curve, int m, const double* lengths, double* params, SpTtolerances& tol)
{
    if (m <= 0) return kLengthOk;
    const double r0 = curve.rangeStart(), r1 = curve.rangeEnd();
    if (callerLinearAccuracy(tol) > curve.largestExtent()) {
        params[0] = r0;
        // Leaves before the division by m - 1, which would be zero.
        if (m == 1) return kLengthTinyCurve;
        for (int i = 1; i < m; ++i) params[i] = params[i - 1] + (r1 - r0) / (m - 1);
        // Overwrites the running sum's last value, so that rounding cannot leave it short of the
        // range end or beyond it.
        params[m - 1] = r1;
        return kLengthTinyCurve;
    }
    const std::vector<double> c = breakpointLengths(curve, tol);
    CurveDerivEvaluator ev;
    initCurveDerivEvaluator(ev, &curve, 1, false);
    return paramsAtLengths(lengths, m, c.data(), ev, params, tol);
}

double controlPolygonLength(const SpTgeomBSPLcrv& curve) { return controlPolygonLengthBetween(curve, 0, curve.n()); }

double controlPolygonLengthBetween(const SpTgeomBSPLcrv& curve, int i, int j)
{
    i = std::max(i, 0);
    j = std::min(j, curve.n());
    if (j <= i) return 0.0;
    // Points i to j are j - i + 1 points and j - i legs.
    SpTcomputeLENGTH walk(pointAt(curve, i), curve.dim, curve.nonRational != 0, j - i + 1, pointStride(curve),
                          legCoordinates(curve));
    walk.forEachChord();
    return walk.total;
}

void SpTcomputeLENGTHwithTHROW::compute(const double* chord, int32_t)
{
    // A length equal to the limit does not throw, so such a curve still counts as degenerate.
    if (add(chord) > limit) throw SpTcomputeLENGTHthrow{};
}

bool CurveDegenertedP(const SpTgeomBSPLcrv& curve, double limit)
{
    SpTcomputeLENGTHwithTHROW walk(curve.points, curve.dim, curve.nonRational != 0, curve.n() + 1,
                                   pointStride(curve), legCoordinates(curve), limit);
    // The exception is the normal early exit for a long polygon: with legs of 0.4 and the limit 1
    // it comes at the third leg, and the remaining points are not read.
    try {
        walk.forEachChord();
    } catch (const SpTcomputeLENGTHthrow&) {
        return false;
    }
    return true;
}

namespace {

// Clockwise positive: from (1, 0) to (0, -1) the result is +pi/2.
double signedTurnXY(const double* a, const double* b)
{
    return std::atan2(a[1] * b[0] - a[0] * b[1], a[0] * b[0] + a[1] * b[1]);
}

} // namespace

void SpTcomputePTANGacc::compute(const double* a, const double* b, int32_t)
{
    double angle = signedTurnXY(a, b);
    const double lb = std::hypot(b[0], b[1]);
    if (angle != 0.0) {
        // A real turn ends any bridge: a leg saved earlier must not be turned from twice.
        carry = 0;
    } else if (lb < kZeroLeg && !carry) {
        // Only the first empty leg saves its predecessor; while carry is set further empty legs
        // leave it alone. So the legs (1, 0), (0, 0), (0, -1) add 0 and then +pi/2.
        std::copy_n(a, 2, savedLeg);
        carry = 1;
    } else if (lb >= kZeroLeg && carry) {
        angle = signedTurnXY(savedLeg, b);
        carry = 0;
    }
    total += angle;
}

double TurningAngle2D(const SpTgeomBSPLcrv& curve)
{
    // Only turns between consecutive legs count, not the one where a closed polygon meets itself:
    // a counter-clockwise square of five points gives -3 pi/2.
    SpTcomputePTANGacc walk(curve.points, curve.dim, curve.nonRational != 0, curve.n() + 1, pointStride(curve));
    walk.forEachChordPair();
    return walk.total;
}

double turnToNextCurve(SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b)
{
    double da[6], db[6];
    a.evalDerivs(a.knots()[a.knotVector.lastIndex()], 1, da, true, false);
    b.evalDerivs(b.knots()[0], 1, db, true, false);
    const double* D = da + 3;
    const double* E = db + 3;
    // The sign is opposite to signedTurnXY: from (1, 0) to (0, 1) gives +pi/2. The lengths of the
    // tangents do not matter.
    return std::atan2(D[0] * E[1] - D[1] * E[0], D[0] * E[0] + D[1] * E[1]);
}

void segmentTurningSums(const SpTgeomBSPLcrv& curve, double* sums, double* joints)
{
    // At least 1, because p is the divisor of the remainder below.
    const int p = std::max(curve.degree(), 1), n = curve.n();
    sums[0] = 0.0;
    if (n < 2) return;
    // The turning angles of the tessellation's walk (floats, zero legs bridged).
    std::vector<float> angles(n);
    polygonTurningAngles(curve.points, curve.dim, curve.nonRational != 0, n, pointStride(curve), angles.data());
    int s = 0;
    // angles[k] is the turn at control point k. For p = 3 and n = 6, points 1 and 2 go to sums[0],
    // point 3 to joints[0], points 4 and 5 to sums[1].
    for (int k = 1; k <= n - 1; ++k) {
        if (k % p != 0) {
            sums[s] += angles[k];
            continue;
        }
        joints[s] = angles[k];
        sums[++s] = 0.0;
    }
}
