// Analytic curve forms and their recognition in B-spline curves.
#include "geometry/SpTanalyCRV.h"

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/Conics.h"
#include "geometry/CurveLength.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <cmath>
#include <cstring>

namespace {

// One degree and 359 degrees in radians (359 * pi / 180 = 6.2657); sweepIsExtreme uses them as the
// bounds of a doubtful sweep.
constexpr double kOneDegree = 0.017453292519943295;
constexpr double kDegrees359 = 6.265732014659643;
constexpr double kPi = 3.141592653589793;

void copy3(double* out, const double* in) { std::memcpy(out, in, 3 * sizeof(double)); }

double dot3(const double* a, const double* b) { return dotProduct(a, b, 3); }

void sub3(double* out, const double* a, const double* b)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// Angles of end points cannot tell an arc of almost nothing from an almost full turn, as both ends
// fall together. Sweeps this close to 0 or 2 pi are settled by the control polygon's length
// instead.
bool sweepIsExtreme(double angle) { return angle < kOneDegree || angle > kDegrees359; }

// The turning axis of the control polygon about a centre: sum of (P(i-1) - c) x (P(i) - c).
void polygonTurningNormal(const SpTgeomBSPLcrv& curve, const double* centre, double* normal)
{
    // Each cross product is twice the signed area of a triangle at the centre, so the sum points
    // to the side from which the curve runs counterclockwise. A quarter arc with P = (1,0), (1,1),
    // (0,1) about the origin gives 1 + 1 along +z.
    double sum[3] = {0.0, 0.0, 0.0}, prev[3], P[3], a[3], b[3], c[3];
    curve.getControlPoint(0, prev);
    for (int i = 1; i <= curve.n(); ++i) {
        curve.getControlPoint(i, P);
        sub3(a, prev, centre);
        sub3(b, P, centre);
        crossProduct(c, a, b);
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
        copy3(prev, P);
    }
    copy3(normal, sum);
    normalizeVector(normal, sum, 3);
}

// Four circle samples a span over the whole curve.
int samplesPerSpanOf(SpTgeomBSPLcrv& curve)
{
    // The count is valid once the list is built. N breakpoints bound N - 1 spans: 3 breakpoints
    // give 4 * 3 - 4 = 8 samples.
    ensureBreakpoints(curve.knotVector);
    return 4 * curve.knotVector.breakpointCount - 4;
}

struct SpanEllipse {
    double centre[3];
    double axis[3];
    double major;
    double minor;
};

// The ellipse of the span at t, major semi-axis first (its direction turned about n when the
// second semi-axis is the larger).
bool spanEllipse(SpTgeomBSPLcrv& curve, double t, const double* n, SpanEllipse& e)
{
    if (!ellipseOfSpan(curve, t, e.centre, e.axis, &e.major, &e.minor)) return false;
    // Spans can be compared only if their axes mean the same thing. With n = z, axis = x,
    // semi-axes 2 and 5, the result is axis y with 5 and 2. The product goes through a temporary
    // because e.axis is also its input.
    if (e.minor > e.major) {
        std::swap(e.major, e.minor);
        double turned[3];
        crossProduct(turned, n, e.axis);
        copy3(e.axis, turned);
    }
    return true;
}

// Fits an ellipse at the middle of each span and accepts the curve when they agree with the one of
// a middle span; the form gets their mean. nb is the number of breakpoints and must be at least 2.
SpTanalyCRV* recogniseEllipse(SpTgeomBSPLcrv& curve, SpTtolerances& tol, const double* n, int nb)
{
    // A curve already marked as an elliptic arc is allowed a hundred times the deviation.
    const double tol1 = tol.currentAccuracy() * (curve.form == kFormEllipticArc ? 100.0 : 1.0);
    // Spans are numbered by their upper breakpoint: with nb = 5 the reference is span 2, between
    // breakpoints 1 and 2; with nb = 2 it is the single span 1.
    const int e = nb / 2;
    SpanEllipse ref;
    if (!spanEllipse(curve, 0.5 * (breakpointAt(curve, e - 1) + breakpointAt(curve, e)), n, ref)) return nullptr;
    SpanEllipse mean = ref;
    for (int i = 1; i < nb; ++i) {
        // The mean starts out as the reference, so adding that span again would count it twice.
        if (i == e) continue;
        SpanEllipse s;
        if (!spanEllipse(curve, 0.5 * (breakpointAt(curve, i - 1) + breakpointAt(curve, i)), n, s)) return nullptr;
        // A major axis has no sense of its own, so opposite directions also agree. The limit 1e-4
        // on the cosine allows about 0.8 degrees.
        const double along = dot3(s.axis, ref.axis);
        if (distanceSquared(s.centre, ref.centre, 3) > tol1 * tol1 || std::fabs(s.major - ref.major) > tol1 ||
            std::fabs(s.minor - ref.minor) > tol1 || std::fabs(std::fabs(along) - 1.0) > 1e-4)
            return nullptr;
        // Opposite directions are turned round before adding; otherwise they would cancel in the
        // sum.
        const double sense = along > 0.0 ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k) {
            mean.centre[k] += s.centre[k];
            mean.axis[k] += sense * s.axis[k];
        }
        mean.major += s.major;
        mean.minor += s.minor;
    }
    // A single span needs no averaging. With nb = 4 the sums hold 3 spans and are divided by 3;
    // the axis is just normalised, which makes a division needless.
    if (nb > 2) {
        const double spans = nb - 1;
        for (int k = 0; k < 3; ++k) mean.centre[k] /= spans;
        mean.major /= spans;
        mean.minor /= spans;
        normalizeVector(mean.axis, mean.axis, 3);
    }
    if (mean.major > kAnalyticRadiusLimit) return nullptr;
    return new SpTellipse(mean.centre, mean.axis, n, mean.major, mean.minor);
}

} // namespace

// ---- forms ----------------------------------------------------------------------------------

SpTpointCRV::SpTpointCRV(SpTgeomBSPLcrv& curve) : SpTanalyCRV(kAnalyPointCurve)
{
    const SpTboxREC* box = curve.getBoundingBox(false);
    for (int k = 0; k < 3; ++k) point[k] = 0.5 * (box->minCorner[k] + box->maxCorner[k]);
    // A two-dimensional curve lies in z = 0, whatever the box holds in its third coordinate.
    if (box->dimension == 2) point[2] = 0.0;
}

void SpTpointCRV::transform(const SpTviewMATRIX& matrix) { matrix.transformPoint(point); }

SpTline::SpTline(const double* m, const double* d) : SpTanalyCRV(kAnalyLine)
{
    copy3(midpoint, m);
    copy3(direction, d);
}

SpTline::SpTline(const SpTgeomBSPLcrv& curve) : SpTanalyCRV(kAnalyLine)
{
    double a[3], b[3], d[3];
    curve.getStartPoint(a);
    curve.getEndPoint(b);
    sub3(d, b, a);
    for (int k = 0; k < 3; ++k) midpoint[k] = 0.5 * (a[k] + b[k]);
    copy3(direction, d);
    normalizeVector(direction, d, 3);
}

void SpTline::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(midpoint);
    matrix.transformDirection(direction, 3);
}

// A signed distance along the line when direction is a unit vector; the offset across the line
// drops out. Midpoint (2,0,0), direction x and P = (5,1,0) give 3.
double SpTline::parameterOf(const double* P) const
{
    double d[3];
    sub3(d, P, midpoint);
    return dot3(d, direction);
}

SpTcircle::SpTcircle(const double* c, const double* n, double r) : SpTanalyCRV(kAnalyCircle), radius(r)
{
    copy3(centre, c);
    copy3(normal, n);
}

SpTcircle::SpTcircle(SpTgeomBSPLcrv& curve, SpTtolerances& tol) : SpTanalyCRV(kAnalyCircle)
{
    // Radius 0 marks a failed match. The normal follows the curve's own turning, so the arc runs
    // counterclockwise about it and its sweep counts as positive.
    if (!matchCircle(curve, kWholeCurve, centre, &radius, tol, samplesPerSpanOf(curve))) radius = 0.0;
    polygonTurningNormal(curve, centre, normal);
}

void SpTcircle::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(centre);
    matrix.transformNormal(normal);
    radius *= similarityRadiusScale(matrix);
}

// x must be perpendicular to normal. The distance of P cancels in atan2, so P need not lie on the
// circle: with normal z and x = (1,0,0), a point at centre + (0,2,0) gives pi / 2.
double SpTcircle::angleOfPoint(const double* x, const double* P) const
{
    double y[3], d[3];
    crossProduct(y, normal, x);
    sub3(d, P, centre);
    return std::atan2(dot3(y, d), dot3(x, d));
}

bool SpTcircle::measureArcSweep(const SpTgeomBSPLcrv& curve, double* sweep) const
{
    double first[3], last[3], s[3];
    curve.getStartPoint(first);
    curve.getEndPoint(last);
    sub3(s, first, centre);
    // A start point at the centre gives no reference direction; sweep is then left unwritten.
    if (vectorLength(s, 3) < 1e-4) return true;
    normalizeVector(s, s, 3);
    *sweep = angleOfPoint(s, last);
    // atan2 gives -pi / 2 for a three-quarter turn; adding 2 pi makes it 3 pi / 2.
    if (*sweep < 0.0) *sweep += kTwoPi;
    if (!sweepIsExtreme(*sweep)) return false;
    // Half the circumference separates the two cases. For radius 10 the limit is 31.4: the square
    // polygon of a full circle measures 80, that of a tiny arc almost nothing. False with a sweep
    // near 0 or 2 pi therefore means a full turn.
    return controlPolygonLength(curve) < kPi * radius;
}

SpTellipse::SpTellipse(const double* c, const double* major, const double* n, double a, double b)
    : SpTanalyCRV(kAnalyEllipse), majorRadius(a), minorRadius(b)
{
    copy3(centre, c);
    copy3(majorDirection, major);
    copy3(normal, n);
}

void SpTellipse::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(centre);
    matrix.transformDirection(majorDirection, 3);
    matrix.transformNormal(normal);
    const double s = similarityRadiusScale(matrix);
    majorRadius *= s;
    minorRadius *= s;
}

void SpTellipse::minorDirection(double* out) const { crossProduct(out, normal, majorDirection); }

// Dividing by the semi-axes undoes the stretch of (a cos t, b sin t), so both radii must be
// non-zero. With a = 4, b = 2 the point (2.83, 1.41) gives 45 degrees, though it is seen at 26.6.
double SpTellipse::angleOfPoint(const double* P) const
{
    double d[3], minor[3];
    sub3(d, P, centre);
    minorDirection(minor);
    return std::atan2(dot3(d, minor) / minorRadius, dot3(d, majorDirection) / majorRadius);
}

bool SpTellipse::measureArcSweep(const SpTgeomBSPLcrv& curve, double* start, double* end) const
{
    double first[3], last[3];
    curve.getStartPoint(first);
    curve.getEndPoint(last);
    *start = angleOfPoint(first);
    *end = angleOfPoint(last);
    // Start 3.0 and end -3.0 become 3.0 and 3.283, a sweep of 0.283.
    if (*end < *start) *end += kTwoPi;
    // The test is made on the sweep, so that an arc starting anywhere is judged alike.
    if (!sweepIsExtreme(*end - *start)) return false;
    const double a = majorRadius, b = minorRadius;
    // Ramanujan's approximation of the perimeter; for a = b = 1 it gives (6 - 4) * pi = 2 pi.
    const double perimeter = ((a + b) * 3.0 - std::sqrt((3.0 * a + b) * (a + 3.0 * b))) * kPi;
    return controlPolygonLength(curve) < perimeter / 2.0;
}

int SpTellipse::compareWith(const SpTellipse& other, double tol, double angTol, bool checkCentres) const
{
    if (checkCentres && distanceSquared(centre, other.centre, 3) > tol * tol) return -1;
    if (std::fabs(majorRadius - other.majorRadius) > tol || std::fabs(minorRadius - other.minorRadius) > tol) return -1;
    const double normals = dot3(normal, other.normal), majors = dot3(majorDirection, other.majorDirection);
    // angTol bounds 1 - |cosine|, not an angle.
    if (1.0 - std::fabs(normals) > angTol || 1.0 - std::fabs(majors) > angTol) return -1;
    return (normals < 0.0 ? 1 : 0) | (majors < 0.0 ? 2 : 0);
}

// ---- recognition ----------------------------------------------------------------------------

double breakpointAt(SpTgeomBSPLcrv& curve, int i)
{
    ensureBreakpoints(curve.knotVector);
    return curve.knotVector.breakpoints[i];
}

SpTanalyCRV* recogniseAnalyticCurve(SpTgeomBSPLcrv& curve, SpTtolerances& tol, bool restrictDegree)
{
    double n[3];
    int kind = 0;
    // No plane and no line means that the polygon has shrunk to a point.
    if (!planeOfControlPolygon(curve, n, &kind, toleranceSettings.planarityTolerance)) return new SpTpointCRV(curve);
    if (kind == kPolygonStraight) {
        double a[3], b[3], d[3], m[3];
        curve.getStartPoint(a);
        curve.getEndPoint(b);
        sub3(d, b, a);
        // A straight curve that returns to its start has no chord direction and gets no form.
        if (normalizeVector(d, d, 3) != kVecOk) return nullptr;
        for (int k = 0; k < 3; ++k) m[k] = 0.5 * (a[k] + b[k]);
        return new SpTline(m, d);
    }
    // A polynomial curve cannot follow a circle or ellipse exactly, so only rational ones go on.
    if (kind != kPolygonPlanar || curve.nonRational) return nullptr;
    const int p = curve.degree();
    if (restrictDegree && p != 2 && p != 3) return nullptr;
    double centre[3], radius = 0.0;
    // Circles are tried first because they would also pass as ellipses; one beyond the radius
    // limit is refused outright and not retried below. Ellipses need degree 2, where each rational
    // span is a conic.
    if (matchCircle(curve, kWholeCurve, centre, &radius, tol, samplesPerSpanOf(curve))) {
        if (radius > kAnalyticRadiusLimit) return nullptr;
        return new SpTcircle(centre, n, radius);
    }
    // A curve without a span (all knots equal) has no ellipse to look at.
    if (p != 2 || curve.knotVector.breakpointCount < 2) return nullptr;
    return recogniseEllipse(curve, tol, n, curve.knotVector.breakpointCount);
}
