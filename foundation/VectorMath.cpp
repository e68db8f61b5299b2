// Vector, line and plane primitives over plain arrays of doubles.
#include "foundation/VectorMath.h"

#include "foundation/SpTtolerances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Works up from element-wise helpers through products and normalisation to frames, angles and
// projections, and from there to intersections, closest approaches and a circle fit, the later
// functions calling the earlier ones. No function keeps state between calls; the shared input is
// the accuracy read through zeroTolerance, which several tests use to decide that directions are
// parallel. Results go into arrays owned by the caller, and a degenerate outcome often leaves them
// unwritten, so the return code has to be looked at first. Where a function takes a normalized
// flag, true is the caller's promise of unit vectors and is not verified.
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

inline void sub3(double* out, const double* a, const double* b)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

inline void copy3(double* out, const double* a)
{
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}

// out = P + t d
inline void pointAlong(double* out, const double* P, double t, const double* d, int n = 3)
{
    // Each component is read before the same one is written, so out may be P or d; angleAroundAxis
    // flattens its vector in place this way.
    for (int i = 0; i < n; ++i) out[i] = P[i] + t * d[i];
}

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double dist3(const double* a, const double* b) { return std::sqrt(distanceSquared(a, b, 3)); }

} // namespace

// Read from the global record at every call, so a changed accuracy applies from the next test on.
double zeroTolerance() { return toleranceSettings.computationalAccuracy; }

double distanceSquared(const double* P, const double* Q, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        double d = P[i] - Q[i];
        s += d * d;
    }
    return s;
}

double dotProduct(const double* P, const double* Q, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += P[i] * Q[i];
    return s;
}

double vectorLength(const double* v, int n) { return std::sqrt(dotProduct(v, v, n)); }

int normalizeVector(double* out, const double* v, int n)
{
    double length;
    return normalizeVectorLength(out, v, &length, n);
}

int normalizeVectorLength(double* out, const double* v, double* length, int n)
{
    // The squares are summed in plain doubles, so a very short vector underflows: (0, 0, 1e-200)
    // gets length 0 and is refused below, although projectPointOnLine still accepts it as a
    // direction.
    double len = vectorLength(v, n);
    *length = len;
    if (len <= kSmallestNormal) return kVecDegenerate;
    for (int i = 0; i < n; ++i) out[i] = v[i] / len;
    return kVecOk;
}

void linearCombine3(double* out, double a, const double* P, double b, const double* Q, double c,
                    const double* R, int n)
{
    for (int i = 0; i < n; ++i) out[i] = a * P[i] + b * Q[i] + c * R[i];
}

bool isWithinDistance(const double* P, const double* Q, double d, int n)
{
    // Comparing squares saves the root, but it also drops the sign of d: -2 behaves like 2.
    return d * d > distanceSquared(P, Q, n);
}

double* zeroScalar(double* out)
{
    *out = 0.0;
    return out;
}

void crossProduct(double* out, const double* a, const double* b)
{
    // All three components are finished before any is stored, which is what lets
    // completeOrthonormalFrame and others pass an input as the output.
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Builds a vector w that cannot be parallel to v by exchanging v's largest and smallest components
// with one sign flipped, then takes the unit vector of w x v. Only a v too short to normalise
// gives kVecDegenerate, with out unchanged. Unlike normalizeVector, the input comes first here.
int perpendicularUnitVector(const double* v, double* out)
{
    // The choice is fixed: frames built from an axis alone depend on it.
    int larger = std::fabs(v[1]) <= std::fabs(v[0]) ? 0 : 1;
    int smaller = 1 - larger;
    // The strict comparisons settle ties in favour of the first two axes and keep L and S
    // different, since v[2] cannot be both strictly largest and strictly smallest.
    int L = std::fabs(v[2]) > std::fabs(v[larger]) ? 2 : larger;
    int S = std::fabs(v[2]) < std::fabs(v[smaller]) ? 2 : smaller;
    double w[3];
    copy3(w, v);
    // For v = (0, 0, 1), L is 2 and S is 1, so w becomes (0, -1, 0) and the result is (-1, 0, 0).
    w[L] = v[S];
    w[S] = -v[L];
    double c[3];
    crossProduct(c, w, v);
    return normalizeVector(out, c, 3);
}

// On entry s is only a hint for the direction: it needs a part perpendicular to a, and the last
// cross product replaces it with exactly that part at unit length. If s is parallel to a the call
// fails, but a has already been normalised in place.
int completeOrthonormalFrame(double* a, double* s, double* t)
{
    if (normalizeVector(a, a, 3) != kVecOk) return kVecDegenerate;
    double c[3];
    crossProduct(c, a, s);
    if (normalizeVector(t, c, 3) != kVecOk) return kVecDegenerate;
    crossProduct(s, t, a);
    return kVecOk;
}

// The counterpart of completeOrthonormalFrame for a hint of the third axis: c is made
// perpendicular to a, and b is derived from the two. A c parallel to a fails after a has been
// normalised.
int completeFrameFromThird(double* a, double* b, double* c)
{
    if (normalizeVector(a, a, 3) != kVecOk) return kVecDegenerate;
    double w[3];
    crossProduct(w, c, a);
    if (normalizeVector(b, w, 3) != kVecOk) return kVecDegenerate;
    crossProduct(c, a, b);
    return kVecOk;
}

int makeOrthonormalFrame(double* a, double* s, double* t)
{
    // The result needs no test: it fails only for an a that cannot be normalised, and
    // completeOrthonormalFrame refuses that a before it reads s. For a = (0, 0, 1) the frame is s
    // = (-1, 0, 0), t = (0, -1, 0).
    perpendicularUnitVector(a, s);
    return completeOrthonormalFrame(a, s, t);
}

double angleBetweenVectors(const double* a, const double* b)
{
    double c[3];
    crossProduct(c, a, b);
    // Both arguments carry the same factor |a||b|, so the vectors need no normalising, and the
    // angle in [0, pi] stays accurate near 0 and pi, where an arc cosine loses digits. A zero
    // vector gives 0, not the right angle that angleBetweenDirections returns.
    return std::atan2(vectorLength(c, 3), dot3(a, b));
}

double angleBetweenDirections(const double* a, const double* b)
{
    double ua[3], ub[3];
    // A vector without a direction counts as perpendicular to everything: the result is pi/2.
    if (normalizeVector(ua, a, 3) != kVecOk || normalizeVector(ub, b, 3) != kVecOk) return std::acos(0.0);
    double c = dot3(ua, ub);
    // Rounding can push the cosine of (anti)parallel unit vectors just past 1.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    return std::acos(c);
}

double sineOfAngle(const double* a, const double* b, bool raw)
{
    double c[3];
    crossProduct(c, a, b);
    double s = vectorLength(c, 3);
    // The raw form is |a x b|, which is the sine only when both vectors have unit length.
    if (raw) return s;
    double la = vectorLength(a, 3), lb = vectorLength(b, 3);
    if (la < 1e-20 || lb < 1e-20) return 0.0;
    return s / (la * lb);
}

int decomposeInPlane(const double* U, const double* V, const double* p, bool raw, double* a, double* b)
{
    double N[3];
    crossProduct(N, U, V);
    const double nn = dotProduct(N, N, 3);
    // A zero U or V makes this 0/0, a NaN. The negated comparison below is false for NaN as well
    // as for small values, so that case is refused too; writing it as measure <= tolerance would
    // let it through.
    const double measure = raw ? nn : std::sqrt(nn / (dotProduct(U, U, 3) * dotProduct(V, V, 3)));
    if (!(measure > zeroTolerance())) return kVecDegenerate;
    double dualU[3], dualV[3];
    // V x N is perpendicular to V, so its product with p sees only the U share of p, scaled by nn;
    // N x U does the same for V. Any part of p along N drops out of both.
    crossProduct(dualU, V, N);
    crossProduct(dualV, N, U);
    *a = -dotProduct(p, dualU, 3) / nn;
    *b = -dotProduct(p, dualV, 3) / nn;
    return kVecOk;
}

void perpendicularComponent(const double* a, const double* v, double* out)
{
    double c[3];
    crossProduct(c, a, v);
    crossProduct(out, c, a);
}

double angleInPlane(const double* xAxis, const double* yAxis, const double* v)
{
    double angle = std::atan2(dot3(v, yAxis), dot3(v, xAxis));
    return angle < 0.0 ? angle + kTwoPi : angle;
}

// The angle of Q about the axis through O, counted from xRef in [0, 2 pi). The axis must have unit
// length, or the step that removes the part of w along it leaves a remainder. xRef may have any
// length and may lean towards the axis, because y scales with it and w is already flat, but it
// must not be parallel to the axis.
double angleAroundAxis(const double* O, const double* axis, const double* xRef, const double* Q)
{
    double w[3];
    sub3(w, Q, O);
    double along = dot3(w, axis);
    pointAlong(w, w, -along, axis);
    double y[3];
    crossProduct(y, axis, xRef);
    double angle = std::atan2(dot3(w, y), dot3(w, xRef));
    while (angle < 0.0) angle += kTwoPi;
    while (angle >= kTwoPi) angle -= kTwoPi;
    return angle;
}

// The signed sweep from S to E around C: 0 up to a full turn when counter-clockwise, 0 down to
// minus a full turn otherwise. Equal start and end angles give 0 and not a full circle.
double sweepAngleInPlane(const double* xAxis, const double* yAxis, const double* C, const double* S,
                         const double* E, bool counterClockwise, double* startAngle)
{
    double v[3];
    sub3(v, S, C);
    double s = angleInPlane(xAxis, yAxis, v);
    *startAngle = s;
    sub3(v, E, C);
    double e = angleInPlane(xAxis, yAxis, v);
    // With s = 3 pi/2 and e = pi/2, the counter-clockwise case raises e to 5 pi/2 and returns pi;
    // the clockwise case leaves e alone and returns -pi.
    if (counterClockwise && s > e) e += kTwoPi;
    if (!counterClockwise && s < e) e -= kTwoPi;
    return e - s;
}

namespace {

// Huge differences would take forever one turn at a time: jump most of the way first.
constexpr double kFarAway = 1e4 * kTwoPi;

} // namespace

double unwrapAngleNear(double reference, double angle)
{
    // An infinite value would never leave the loops below, since adding a turn does not change it.
    if (!std::isfinite(reference) || !std::isfinite(angle)) return angle;
    // fmod leaves a gap of less than one turn in either direction, so the loops have at most one
    // step left to do.
    if (std::fabs(reference - angle) > kFarAway) angle = reference - std::fmod(reference - angle, kTwoPi);
    if (reference - angle > kPi) {
        while (reference - angle > kPi) angle += kTwoPi;
    } else {
        while (reference - angle < -kPi) angle -= kTwoPi;
    }
    return angle;
}

// Tells whether angle lies on the arc from start to end that passes through middle. The middle
// point selects which of the two arcs is meant, so no sense of rotation is needed. The comparisons
// are strict: an angle equal to start or end is not on the arc.
bool isAngleOnArc(double start, double middle, double end, double angle)
{
    // The four parameters are copies, so raising them to non-negative values here does not reach
    // the caller.
    double* all[] = {&start, &middle, &end, &angle};
    for (double* a : all) {
        if (!std::isfinite(*a)) return false;
        if (*a < -kFarAway) *a = std::fmod(*a, kTwoPi);
        while (*a < 0.0) *a += kTwoPi;
    }
    // Larger values are deliberately not reduced: the comparisons are made on the raised values.
    if (start < end) {
        bool middleBetween = start < middle && middle < end;
        bool angleBetween = start < angle && angle < end;
        bool angleOutside = angle < start || angle > end;
        return middleBetween ? angleBetween : angleOutside;
    }
    // Here the increasing direction runs through zero. With start 5, middle 6 and end 1 the arc
    // wraps, so angle 0.5 is on it and angle 3 is not.
    if (start > end) {
        bool middleOnWrap = middle > start || middle < end;
        bool angleOnWrap = angle > start || angle < end;
        bool angleBetween = end < angle && angle < start;
        return middleOnWrap ? angleOnWrap : angleBetween;
    }
    // Equal start and end stand for the full circle, on which only the shared end point itself is
    // excluded.
    return angle != start;
}

int projectPointOnLine(const double* O, const double* d, const double* Q, double* distance, double* t,
                       double* foot)
{
    // Squared in extended range: only an exactly zero direction is refused, not one whose
    // square merely underflows a double (d = (0, 0, 1e-200) still projects).
    long double A = 0.0L, wd = 0.0L;
    double w[3];
    sub3(w, Q, O);
    for (int i = 0; i < 3; ++i) {
        A += static_cast<long double>(d[i]) * d[i];
        wd += static_cast<long double>(w[i]) * d[i];
    }
    if (A == 0.0L) return kVecDegenerate;
    double tt = static_cast<double>(wd / A);
    double f[3];
    pointAlong(f, O, tt, d);
    *t = tt;
    *distance = dist3(f, Q);
    // The foot is stored last, after the distance has been measured, so foot may be the array of O
    // or Q.
    copy3(foot, f);
    return kVecOk;
}

// Neither d nor the quotient is tested: a zero direction divides by zero, so callers must pass a
// real one.
void projectPointOnLineParam(const double* P, const double* d, const double* O, double* t, double* foot)
{
    double w[3];
    sub3(w, P, O);
    double tt = dot3(w, d) / dot3(d, d);
    *t = tt;
    pointAlong(foot, O, tt, d);
}

double projectPointOnLine2d(const double* O, const double* d, const double* Q, double* distance, double* t,
                            double* foot)
{
    double w[2] = {Q[0] - O[0], Q[1] - O[1]};
    double tt = dotProduct(w, d, 2) / dotProduct(d, d, 2);
    double f[2];
    pointAlong(f, O, tt, d, 2);
    *t = tt;
    double dist = std::sqrt(distanceSquared(f, Q, 2));
    *distance = dist;
    foot[0] = f[0];
    foot[1] = f[1];
    return dist;
}

double distanceSquaredToLine(const double* O, const double* d, const double* Q)
{
    double w[3], c[3];
    sub3(w, Q, O);
    crossProduct(c, d, w);
    return dot3(c, c);
}

double distanceSquaredToSegment(const double* P, const double* R, const double* Q)
{
    double along = 0.0, length = 0.0;
    for (int k = 0; k < 3; ++k) {
        along += (Q[k] - P[k]) * (R[k] - P[k]);
        length += (R[k] - P[k]) * (R[k] - P[k]);
    }
    // Clamping moves a foot beyond either end back to that end; a segment of zero length has no
    // quotient and is measured from P.
    const double f = length > 0.0 ? std::clamp(along / length, 0.0, 1.0) : 0.0;
    double C[3];
    for (int k = 0; k < 3; ++k) C[k] = P[k] + f * (R[k] - P[k]);
    return distanceSquared(C, Q, 3);
}

void projectPointOnPlaneEquation(const double* plane, const double* P, double* t, double* foot)
{
    // t counts in lengths of the normal, which need not be a unit vector. For plane (0, 0, 2, -4)
    // and P = (1, 1, 5), t is -1.5 and the foot is (1, 1, 2).
    double tt = -(dot3(P, plane) + plane[3]) / dot3(plane, plane);
    *t = tt;
    pointAlong(foot, P, tt, plane);
}

void mirrorPointInPlane(const double* P, const double* n, const double* Q, double* X)
{
    double t;
    // The roles are exchanged on purpose: projecting P onto the line through Q along n gives the
    // point where that line meets the plane, which is the foot of Q. Doubling the step from Q to
    // it gives the mirror image, for an n of any length.
    projectPointOnLineParam(P, n, Q, &t, X);
    for (int i = 0; i < 3; ++i) X[i] = 2.0 * X[i] - Q[i];
}

// The plane is the one through the origin spanned by d1 and d2, so P is treated as a vector. Zero
// or nearly parallel directions give kVecDegenerate and leave foot alone.
int projectPointOnPlaneOfVectors(const double* P, const double* d1, const double* d2, double* foot)
{
    double N[3];
    crossProduct(N, d1, d2);
    double l1 = dot3(d1, d1), l2 = dot3(d2, d2), nn = dot3(N, N);
    if (l1 * l2 == 0.0) return kVecDegenerate;
    if (std::sqrt(nn / (l1 * l2)) <= zeroTolerance()) return kVecDegenerate;
    double f = dot3(P, N) / nn;
    pointAlong(foot, P, -f, N);
    return kVecOk;
}

int classifySegmentParam(const double* chord, const double* w, double chordLengthSq, double tolerance,
                         double* t, int n)
{
    // The tolerance applies to this fraction of the chord and is not a length: 0.01 on a chord of
    // length 50 allows 0.5 beyond each end. Outside that band t keeps its unclamped value, which
    // tells the caller how far past the end the point lies. The chord must not have zero length.
    double tt = dotProduct(w, chord, n) / chordLengthSq;
    *t = tt;
    if (tt < -tolerance) return -1;
    if (tt > 1.0 + tolerance) return 1;
    *t = tt < 0.0 ? 0.0 : (tt > 1.0 ? 1.0 : tt);
    return 0;
}

int projectOntoSegment(const double* P0, const double* P1, const double* Q, double tolerance, double* t,
                       double* chordLengthSq, double* chord, int n)
{
    // The buffer limits n to 4 components, as in classifyPointAlongSegment.
    double w[4];
    for (int i = 0; i < n; ++i) {
        chord[i] = P1[i] - P0[i];
        w[i] = Q[i] - P0[i];
    }
    *chordLengthSq = dotProduct(chord, chord, n);
    return classifySegmentParam(chord, w, *chordLengthSq, tolerance, t, n);
}

int classifyPointAlongSegment(const double* P0, const double* P1, const double* Q, double* s,
                              double tolerance, int n)
{
    double u[4], w[4], L;
    for (int i = 0; i < n; ++i) {
        u[i] = P1[i] - P0[i];
        w[i] = Q[i] - P0[i];
    }
    if (normalizeVectorLength(u, u, &L, n) != kVecOk) return -1;
    // With a unit direction this is a length from P0, so here, unlike in classifySegmentParam, the
    // tolerance is a length too.
    double ss = dotProduct(w, u, n);
    *s = ss;
    if (ss < -tolerance) return -5;
    // The start is tested before the end, so on a segment shorter than the tolerance a point near
    // both ends is reported as near the start.
    if (ss < tolerance) return 0;
    if (ss < L - tolerance) return -4;
    if (ss < L + tolerance) return 1;
    return -3;
}

int closestPointOnSegment(const double* P0, const double* P1, const double* Q, double tolerance,
                          double* distance, double* t, double* foot)
{
    double u[3], L;
    sub3(u, P1, P0);
    // The code remembers why the end points are used below: -2 stays when the segment has no
    // direction, -1 replaces it when the foot falls outside.
    int code = -2;
    if (normalizeVectorLength(u, u, &L, 3) == kVecOk) {
        double dist, tt, f[3];
        projectPointOnLine(P0, u, Q, &dist, &tt, f);
        // A foot inside the tolerance band is accepted as it is, so t may be slightly negative or
        // slightly above the length. endToSegment clamps it for that reason.
        if (-tolerance < tt && tt < L + tolerance) {
            *distance = dist;
            *t = tt;
            copy3(foot, f);
            return 1;
        }
        code = -1;
    }
    double d0 = dist3(P0, Q), d1 = dist3(P1, Q);
    // In this fallback t is 0 or 1 as a mark for the chosen end and no longer a length. Equal
    // distances choose P1.
    bool first = d0 < d1;
    *distance = first ? d0 : d1;
    *t = first ? 0.0 : 1.0;
    copy3(foot, first ? P0 : P1);
    return code;
}

int lineClosestParameters(const double* d1, const double* d2, const double* w, bool normalized, double* t1,
                          double* s)
{
    double N[3], u1[3], u2[3];
    crossProduct(N, d1, d2);
    crossProduct(u1, N, d1);
    crossProduct(u2, N, d2);
    // This equals |N|^2, the common denominator of both parameters. For unit directions it is the
    // squared sine of their angle; the branch below divides by the lengths and arrives at the sine
    // itself.
    double o = dot3(d2, u1);
    double r = o;
    if (!normalized) {
        double div = vectorLength(d2, 3) * vectorLength(u1, 3);
        if (div == 0.0) return kVecDegenerate;
        r = o / div;
    }
    if (std::fabs(r) <= zeroTolerance()) return kVecDegenerate;
    *t1 = dot3(w, u2) / o;
    *s = -dot3(w, u1) / o;
    return kVecOk;
}

int closestApproachOfLines(const double* P1, const double* d1, const double* P2, const double* d2,
                           bool normalized, double* midpoint, double* t1, double* t2, double* distance)
{
    double w[3], tt1, s;
    sub3(w, P1, P2);
    if (lineClosestParameters(d1, d2, w, normalized, &tt1, &s) != kVecOk) {
        // Parallel lines have no single closest pair, so the foot of P2 on the first line stands
        // in: distance, t1 and midpoint describe it, and t2 is not written.
        projectPointOnLine(P1, d1, P2, distance, t1, midpoint);
        return kVecDegenerate;
    }
    // lineClosestParameters gives s = -(w . u1) / o; the second line's parameter is (w . u1) / o.
    double tt2 = -s;
    double Q1[3], Q2[3];
    pointAlong(Q1, P1, tt1, d1);
    pointAlong(Q2, P2, tt2, d2);
    for (int i = 0; i < 3; ++i) midpoint[i] = 0.5 * (Q1[i] + Q2[i]);
    *t1 = tt1;
    *t2 = tt2;
    *distance = dist3(Q1, Q2);
    return kVecOk;
}

// Solves the two perpendicularity conditions through the cosine c of the directions, which holds
// only for unit vectors. The sign of the result tells on which side of the first line P2's line
// passes, measured along d1 x d2; for parallel lines the result is 0 whatever their distance.
double closestApproachOfUnitLines(const double* P1, const double* d1, const double* d2, const double* P2,
                                  double* t1, double* t2)
{
    double w[3];
    sub3(w, P2, P1);
    double c = dot3(d1, d2);
    double wd1 = dot3(w, d1), wd2 = dot3(w, d2);
    double den = 1.0 - c * c;
    // Parallel lines have no single closest pair: keep the foot of P2 on the first line.
    if (den == 0.0) {
        *t1 = wd1;
        *t2 = 0.0;
    } else {
        *t1 = (wd1 - wd2 * c) / den;
        *t2 = (wd2 - wd1 * c) / den;
    }
    double n[3];
    crossProduct(n, d1, d2);
    if (normalizeVector(n, n, 3) != kVecOk) return 0.0;
    return dot3(n, w);
}

int intersectLines2d(const double* P1, const double* d1, const double* P2, const double* d2, bool normalized,
                     double* midpoint, double* t1, double* t2, double tolerance)
{
    double c = d1[0] * d2[1] - d1[1] * d2[0];
    double s = c;
    if (!normalized) {
        double div = std::sqrt(dotProduct(d1, d1, 2)) * std::sqrt(dotProduct(d2, d2, 2));
        if (div == 0.0) return kVecDegenerate;
        s = c / div;
    }
    // The separate test of c keeps the divisions valid when the tolerance is negative or the
    // quotient above is not.
    if (std::fabs(s) <= tolerance || c == 0.0) return kVecDegenerate;
    double e[2] = {P1[0] - P2[0], P1[1] - P2[1]};
    double a = (e[1] * d2[0] - e[0] * d2[1]) / c;
    double b = (e[1] * d1[0] - e[0] * d1[1]) / c;
    *t1 = a;
    *t2 = b;
    // Both parameters describe the same crossing; averaging the two computed points spreads the
    // rounding error between the lines.
    for (int i = 0; i < 2; ++i) midpoint[i] = 0.5 * ((P1[i] + a * d1[i]) + (P2[i] + b * d2[i]));
    return kVecOk;
}

namespace {

// The parallel test shared by both line-plane intersections; dn = d . n.
bool lineCrossesPlane(const double* n, const double* d, bool normalized, double* dn)
{
    double b = 1.0;
    if (!normalized) {
        b = vectorLength(d, 3) * vectorLength(n, 3);
        if (b == 0.0) return false;
    }
    *dn = dot3(d, n);
    return std::fabs(*dn) / b > zeroTolerance();
}

} // namespace

int intersectLineWithPlane(const double* Pp, const double* n, const double* L, const double* d,
                           bool normalized, double* t, double* point)
{
    double dn;
    if (!lineCrossesPlane(n, d, normalized, &dn)) return kVecDegenerate;
    double w[3];
    sub3(w, Pp, L);
    double tt = dot3(w, n) / dn;
    *t = tt;
    pointAlong(point, L, tt, d);
    return kVecOk;
}

int intersectLineWithPlaneEquation(const double* plane, const double* L, const double* d, bool normalized,
                                   double* t, double* point)
{
    double dn;
    if (!lineCrossesPlane(plane, d, normalized, &dn)) return kVecDegenerate;
    double tt = -(dot3(L, plane) + plane[3]) / dn;
    *t = tt;
    pointAlong(point, L, tt, d);
    return kVecOk;
}

bool intersectThreePlanes(const double* Pa, const double* Na, const double* Pb, const double* Nb,
                          const double* Pc, const double* Nc, double* X)
{
    double bc[3], ca[3], ab[3];
    crossProduct(bc, Nb, Nc);
    crossProduct(ca, Nc, Na);
    crossProduct(ab, Na, Nb);
    // The triple product of the normals is the determinant of the three plane equations. It is
    // compared without scaling, so the normals should have unit length; then it nears 0 as the
    // planes come close to sharing a direction.
    double k = dot3(ab, Nc);
    if (std::fabs(k) < zeroTolerance()) return false;
    double a = dot3(Pa, Na), b = dot3(Pb, Nb), c = dot3(Pc, Nc);
    // Every cross product is perpendicular to two of the normals, so each term moves X along one
    // plane's normal only. The planes x = 1, y = 2, z = 3 give k = 1 and X = (1, 2, 3).
    for (int i = 0; i < 3; ++i) X[i] = (a * bc[i] + b * ca[i] + c * ab[i]) / k;
    return true;
}

bool intersectTwoPlanes(const double* Pa, const double* Na, const double* Pb, const double* Nb, double* point,
                        double* direction)
{
    double dir[3], len;
    crossProduct(dir, Na, Nb);
    len = vectorLength(dir, 3);
    if (len < zeroTolerance()) return false;
    for (int i = 0; i < 3; ++i) direction[i] = dir[i] / len;
    double mid[3];
    for (int i = 0; i < 3; ++i) mid[i] = 0.5 * (Pa[i] + Pb[i]);
    // A third plane through the midpoint of Pa and Pb, square to the line, picks one point of it:
    // the one nearest to that midpoint. direction must be filled first because it serves as this
    // plane's normal.
    return intersectThreePlanes(Pa, Na, Pb, Nb, mid, direction, point);
}

// Works from the foot F of the centre on the line. d must have unit length, because the half chord
// is laid off along it as a distance. X2 is written only when two points are returned.
int intersectLineWithSphere(const double* L, const double* d, const double* C, double R, double tolerance,
                            double* X1, double* X2)
{
    double h, t, F[3];
    if (projectPointOnLine(L, d, C, &h, &t, F) != kVecOk) return 0;
    if (h > R + tolerance) return 0;
    // Within the tolerance of the radius the line counts as tangent even if it just misses or just
    // cuts the sphere, which avoids two nearly equal points.
    if (h > R - tolerance) {
        // A tangent line: the point on the sphere nearest the foot (the foot itself when h is 0).
        if (h == 0.0) {
            copy3(X1, F);
        } else {
            for (int i = 0; i < 3; ++i) X1[i] = C[i] + (F[i] - C[i]) * R / h;
        }
        return 1;
    }
    // With R = 5 and h = 3 the half chord is 4, so the points lie 4 on either side of the foot.
    double s = std::sqrt(R * R - h * h);
    pointAlong(X1, F, s, d);
    pointAlong(X2, F, -s, d);
    return 2;
}

int tangentPointsToCircle2d(const double* C, double r, const double* P, double* T1, double* T2)
{
    double v[2] = {C[0] - P[0], C[1] - P[1]};
    double a = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // From a point on or inside the circle there are no two tangents, and the arc cosine below
    // needs r / a under 1.
    if (r >= a) return kVecDegenerate;
    double theta = std::atan2(v[1], v[0]);
    // phi is the angle at the centre between the direction to P and that to a tangent point; theta
    // + pi points from C to P. For C = (0, 0), r = 1 and P = (2, 0), phi is pi/3 and the points
    // are (0.5, -0.866) and (0.5, 0.866).
    double phi = std::acos(r / a);
    T1[0] = C[0] + r * std::cos(kPi - phi + theta);
    T1[1] = C[1] + r * std::sin(kPi - phi + theta);
    T2[0] = C[0] + r * std::cos(phi - kPi + theta);
    T2[1] = C[1] + r * std::sin(phi - kPi + theta);
    return kVecOk;
}

// The line direction d must have unit length, since it is passed on as normalized. t is a fraction
// of the segment from 0 to 1, while lineParam is a length along d.
int closestApproachLineSegment(const double* P0, const double* P1, const double* L, const double* d,
                               double* t, double* lineParam, double* distance)
{
    double u[3], len;
    sub3(u, P1, P0);
    int code = -1;
    if (normalizeVectorLength(u, u, &len, 3) == kVecOk) {
        double mid[3], ts, tl, dist;
        if (closestApproachOfLines(P0, u, L, d, true, mid, &ts, &tl, &dist) == kVecOk) {
            // No tolerance is applied here: a closest point just outside the segment goes to the
            // comparison of the end points below, which still returns 0.
            if (ts >= 0.0 && ts <= len) {
                *t = ts / len;
                *lineParam = tl;
                *distance = dist;
                return 0;
            }
            code = 0;
        }
    }
    double dist0, t0, dist1, t1, f[3];
    int ok0 = projectPointOnLine(L, d, P0, &dist0, &t0, f);
    int ok1 = projectPointOnLine(L, d, P1, &dist1, &t1, f);
    if (ok0 != kVecOk || ok1 != kVecOk) return -1;
    bool first = dist1 > dist0;
    *t = first ? 0.0 : 1.0;
    *lineParam = first ? t0 : t1;
    *distance = first ? dist0 : dist1;
    return code;
}

namespace {

struct SegEnd {
    double distance;
    double t;
};

// Distance of an end point to the other segment, with that segment's parameter normalised to [0, 1].
SegEnd endToSegment(const double* Q, const double* S0, const double* S1, double tolerance, double length)
{
    double dist, t, foot[3];
    int code = closestPointOnSegment(S0, S1, Q, tolerance, &dist, &t, foot);
    // closestPointOnSegment reports a length only with code 1; with the other codes t is already 0
    // or 1 and must not be divided.
    if (code == 1) t = length > 0.0 ? t / length : 0.0;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    return {dist, t};
}

} // namespace

// Tries the closest points of the two carrying lines first and falls back to comparing end points.
// t1 and t2 are fractions of the segments, while the tolerance is a length. lineDistance is the
// distance of the infinite lines and is written only when both segments have a direction.
int closestApproachOfSegments(const double* A0, const double* A1, const double* B0, const double* B1,
                              double tolerance, double* t1, double* t2, double* distance,
                              double* lineDistance)
{
    double uA[3], uB[3], lA, lB;
    sub3(uA, A1, A0);
    sub3(uB, B1, B0);
    bool properA = normalizeVectorLength(uA, uA, &lA, 3) == kVecOk;
    bool properB = normalizeVectorLength(uB, uB, &lB, 3) == kVecOk;
    if (properA && properB) {
        double mid[3], ta, tb, dist;
        int code = 0;
        bool crossing = closestApproachOfLines(A0, uA, B0, uB, true, mid, &ta, &tb, &dist) == kVecOk;
        *lineDistance = dist;
        if (crossing) {
            if (-tolerance < ta && ta < lA + tolerance && -tolerance < tb && tb < lB + tolerance) {
                *distance = dist;
                *t1 = ta < 0.0 ? 0.0 : (ta > lA ? 1.0 : ta / lA);
                *t2 = tb < 0.0 ? 0.0 : (tb > lB ? 1.0 : tb / lB);
                return 1;
            }
            code = -1;
        }
        // When the closest points of the lines are unusable, the shortest connection involves at
        // least one end point, so the four end-to-segment distances cover every case. Entries 0
        // and 1 are the ends of B against A, entries 2 and 3 the ends of A against B; the decoding
        // of best below depends on this order.
        SegEnd e[4] = {endToSegment(B0, A0, A1, tolerance, lA), endToSegment(B1, A0, A1, tolerance, lA),
                       endToSegment(A0, B0, B1, tolerance, lB), endToSegment(A1, B0, B1, tolerance, lB)};
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (e[i].distance < e[best].distance) best = i;
        *distance = e[best].distance;
        if (best < 2) {
            *t1 = e[best].t;
            *t2 = best == 0 ? 0.0 : 1.0;
        } else {
            *t1 = best == 2 ? 0.0 : 1.0;
            *t2 = e[best].t;
        }
        return code;
    }
    if (!properA && properB) {
        // A is too short for a direction, yet both of its ends are still measured against B; on
        // equal distances t1 becomes 1.
        SegEnd e0 = endToSegment(A0, B0, B1, tolerance, lB), e1 = endToSegment(A1, B0, B1, tolerance, lB);
        bool first = e1.distance > e0.distance;
        *t2 = first ? e0.t : e1.t;
        *t1 = first ? 0.0 : 1.0;
        *distance = first ? e0.distance : e1.distance;
        return -2;
    }
    if (properA && !properB) {
        SegEnd e0 = endToSegment(B0, A0, A1, tolerance, lA), e1 = endToSegment(B1, A0, A1, tolerance, lA);
        bool first = e1.distance > e0.distance;
        *t1 = first ? e0.t : e1.t;
        *t2 = first ? 0.0 : 1.0;
        *distance = first ? e0.distance : e1.distance;
        return -2;
    }
    const double* As[2] = {A0, A1};
    const double* Bs[2] = {B0, B1};
    int bi = 0, bj = 0;
    double best = distanceSquared(A0, B0, 3);
    for (int k = 1; k < 4; ++k) {
        double q = distanceSquared(As[k / 2], Bs[k % 2], 3);
        if (q < best) {
            best = q;
            bi = k / 2;
            bj = k % 2;
        }
    }
    *t1 = bi;
    *t2 = bj;
    return -2;
}

// Finds the centre as the meeting point of two perpendicular bisectors, then orders the points
// along the shortest arc that holds all three. Angles are measured from xAxis, which points to P0,
// with yAxis completing a right-handed frame about the normal. Nothing is written when it returns
// false.
bool circleThroughThreePoints(const double* P0, const double* P1, const double* P2, double* centre,
                              double* normal, double* radius, int* middleIndex, double* startAngle,
                              double* endAngle, double* xAxis, double* yAxis)
{
    double a[3], b[3], N[3];
    sub3(a, P2, P1);
    sub3(b, P0, P1);
    // This order of the factors makes P0, P1, P2 run counter-clockwise around N, on which the gaps
    // computed below rely.
    crossProduct(N, a, b);
    if (normalizeVector(N, N, 3) != kVecOk) return false;
    double m1[3], m2[3], dir1[3], dir2[3];
    for (int i = 0; i < 3; ++i) {
        m1[i] = 0.5 * (P0[i] + P1[i]);
        m2[i] = 0.5 * (P1[i] + P2[i]);
    }
    double e1[3], e2[3];
    sub3(e1, P0, P1);
    sub3(e2, P2, P1);
    crossProduct(dir1, N, e1);
    crossProduct(dir2, N, e2);
    double C[3], t1, t2, dist;
    // In exact arithmetic the bisectors meet; the midpoint of their closest approach absorbs
    // rounding. The call also refuses nearly collinear points, whose bisectors are parallel within
    // the zero tolerance. The directions carry the lengths of the sides, hence false for
    // normalized.
    if (closestApproachOfLines(m1, dir1, m2, dir2, false, C, &t1, &t2, &dist) != kVecOk) return false;
    double x[3], y[3];
    sub3(x, P0, C);
    if (normalizeVector(x, x, 3) != kVecOk) return false;
    crossProduct(y, N, x);
    const double* P[3] = {P0, P1, P2};
    double ang[3] = {0.0, 0.0, 0.0};
    for (int i = 1; i < 3; ++i) {
        double w[3];
        sub3(w, P[i], C);
        ang[i] = std::atan2(dot3(w, y), dot3(w, x));
    }
    auto positive = [](double v) { return v > 0.0 ? v : v + kTwoPi; };
    // The gaps from each point to the next, which add up to a full turn. A zero difference would
    // become a full turn as well.
    double D = positive(ang[1] - ang[0]), F = positive(ang[2] - ang[1]), G = positive(ang[0] - ang[2]);
    double H = kTwoPi - D, I = kTwoPi - F, J = kTwoPi - G;
    // Entry k encodes the order: k / 2 is the start, an even k takes the next point as the middle
    // and an odd k the one after it. The smallest sweep wins, the earliest on a tie. Points at 0,
    // 200 and 300 degrees have gaps 200, 100 and 60, so entry 2 wins with 160: start P1, middle
    // P2, end P0.
    double sweeps[6] = {D + F, I + J, G + F, H + J, G + D, H + I};
    int k = 0;
    for (int i = 1; i < 6; ++i)
        if (sweeps[i] < sweeps[k]) k = i;
    int start = k / 2;
    int middle = (k % 2 == 0) ? (start + 1) % 3 : (start + 2) % 3;
    // The end is the point that is neither start nor middle.
    int end = 3 - start - middle;
    double s = ang[start], e = ang[end];
    // The angles come from atan2 in (-pi, pi], so an arc crossing that seam needs its end raised
    // by a turn to keep endAngle above startAngle.
    if (e < s) e += kTwoPi;
    copy3(centre, C);
    copy3(normal, N);
    *radius = dist3(C, P1);
    *middleIndex = middle;
    *startAngle = s;
    *endAngle = e;
    copy3(xAxis, x);
    copy3(yAxis, y);
    return true;
}

void matchNearestEndPoints(const double* A0, const double* A1, const double* B0, const double* B1,
                           double tolerance, int* i, int* j, double* midpoint, int* k, int* l,
                           double* secondMidpoint)
{
    const double* A[2] = {A0, A1};
    const double* B[2] = {B0, B1};
    int bi = -1, bj = -1, sk = -1, sl = -1;
    double best = DBL_MAX, second = DBL_MAX;
    // Visits A1 before A0 and B0 before B1, and a later pair must be strictly nearer to become the
    // best. Exact ties therefore favour the end of A with the start of B, the natural joint of two
    // consecutive segments.
    for (int ii = 1; ii >= 0; --ii) {
        for (int jj = 0; jj <= 1; ++jj) {
            double q = distanceSquared(A[ii], B[jj], 3);
            if (q < best) {
                // The old best moves down to second place. On the first pair both values are still
                // DBL_MAX, so the unset indices are not moved.
                if (best < second) {
                    sk = bi;
                    sl = bj;
                    second = best;
                }
                bi = ii;
                bj = jj;
                best = q;
            } else if (q <= second) {
                sk = ii;
                sl = jj;
                second = q;
            }
        }
    }
    // The tolerance is compared with a difference of squared distances, not of lengths. If the
    // runner-up is not this close to the best, k and l are returned as -1 and secondMidpoint stays
    // unwritten.
    if (std::fabs(best - second) < tolerance && sk >= 0 && sl >= 0) {
        for (int c = 0; c < 3; ++c) secondMidpoint[c] = 0.5 * (A[sk][c] + B[sl][c]);
        if (sl == bj) {
            bi = 1;
            sk = 0;
        } else if (sk == bi) {
            bj = 0;
            sk = 1;
        }
    } else {
        sk = -1;
        sl = -1;
    }
    for (int c = 0; c < 3; ++c) midpoint[c] = 0.5 * (A[bi][c] + B[bj][c]);
    *i = bi;
    *j = bj;
    *k = sk;
    *l = sl;
}
