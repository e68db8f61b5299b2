// Conic arcs as rational quadratic B-splines and the recognition of circles and ellipses in
// curves and surfaces.
#include "geometry/Conics.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveShape.h"
#include "geometry/KnotRefinement.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// 2 pi / 3 with its sign turned: the segment count is 1 minus the truncated quotient.
constexpr double kNegativeSegmentAngle = -2.0943951023931953;
// Circles and ellipses larger than this are not taken as such.
constexpr double kLargestRadius = 50000.0;

double ca() { return toleranceSettings.computationalAccuracy; }

void copy3(double* out, const double* in) { std::memcpy(out, in, 3 * sizeof(double)); }

void sub3(double* out, const double* a, const double* b)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

double dot3(const double* a, const double* b) { return dotProduct(a, b, 3); }

void midpoint3(double* out, const double* a, const double* b)
{
    for (int i = 0; i < 3; ++i) out[i] = 0.5 * (a[i] + b[i]);
}

// Stores a Cartesian point with weight w in homogeneous form (coords 2 or 3).
void storeHomogeneous(double* slot, const double* P, double w, int coords, bool rational)
{
    for (int i = 0; i < coords; ++i) slot[i] = rational ? P[i] * w : P[i];
    if (rational) slot[coords] = w;
}

// The closest approach of the lines (P, T) and (Q, T'); false for parallel lines.
bool tangentsMeet(const double* P, const double* T, const double* Q, const double* T2, double* out)
{
    double t1, t2, distance;
    // Only the meeting point is kept. The two line parameters and the gap between the lines are
    // dropped, so skew lines are not refused here.
    return closestApproachOfLines(P, T, Q, T2, false, out, &t1, &t2, &distance) == kVecOk;
}

SpTgeomBSPLcrv* pointCurve(const double* P) { return makePointBspline(P, 3, 1, true); }

// A degree-2 straight segment whose range is [0, length / size], or a tiny range when that is
// shorter than the same-knot tolerance.
SpTgeomBSPLcrv* shortLine(const double* P0, const double* P1, int coords, double size, SpTtolerances& tol)
{
    SpTgeomBSPLcrv* line = makeLineBspline(P0, P1, 2, coords, false);
    if (!line) return nullptr;
    const double length = std::sqrt(distanceSquared(P0, P1, 3));
    // Length over size approximates the angle a short chord subtends, which keeps the range
    // comparable to that of a real arc: length 0.5 at radius 10 gives [0, 0.05].
    double end = size > 0.0 ? length / size : length;
    // The floor of ten tolerances keeps the two end knots distinct even when the points coincide.
    if (tol.sameKnotTolerance > end) end = 10.0 * tol.sameKnotTolerance;
    line->reparametrize(0.0, end, tol);
    return line;
}

// The arc can be stored in 2-D when its centre and start lie in the plane z = 0 and the normal
// runs along z, all within the z tolerance.
bool isPlanarArc(const double* C, const double* P0, const double* n)
{
    const double z = toleranceSettings.zTolerance;
    return std::fabs(C[2]) < z && std::fabs(P0[2]) < z && std::fabs(n[0]) < z && std::fabs(n[1]) < z;
}

} // namespace

// ---- circular and elliptic arcs -------------------------------------------------------------

void fillArcControlPoints(int dpp, double* storage, const double* C, const double* P0, const double* n,
                          const double* v, const double* b, double delta, double w, int k, double S)
{
    // The last double of each point is the weight. The storage must hold 2k + 1 points: even ones
    // lie on the circle with weight 1, odd ones are the tangent intersections with weight w.
    const int coords = dpp - 1;
    double P[3], T[3];
    copy3(P, P0);
    // The tangent at a circle point is the normal crossed with its radius vector. Each segment
    // hands its end point and tangent on to the next.
    crossProduct(T, n, v);
    storeHomogeneous(storage, P, 1.0, coords, true);
    for (int j = 1; j <= k; ++j) {
        // The last angle is the sweep itself and not k times delta, so rounding in the division
        // does not move the end of the arc.
        const double theta = j == k ? S : j * delta;
        const double c = std::cos(theta), s = std::sin(theta);
        double Q[3], R[3], T2[3], M[3];
        for (int i = 0; i < 3; ++i) {
            // v and b must be perpendicular and both as long as the radius; their combination is
            // then the radius vector at theta.
            Q[i] = C[i] + c * v[i] + s * b[i];
            R[i] = Q[i] - C[i];
        }
        crossProduct(T2, n, R);
        // Over a very small step the two tangents are nearly parallel and may have no usable
        // intersection. The chord midpoint then stands in for it, which makes the piece straight.
        if (!tangentsMeet(P, T, Q, T2, M)) midpoint3(M, P, Q);
        storeHomogeneous(storage + (2 * j - 1) * dpp, M, w, coords, true);
        storeHomogeneous(storage + 2 * j * dpp, Q, 1.0, coords, true);
        copy3(P, Q);
        copy3(T, T2);
    }
}

SpTgeomBSPLcrv* makeArcBspline(const double* C, const double* P0, const double* n, const double* v,
                               const double* b, double S, double a)
{
    // A sweep from a damaged file (not finite, or many turns) would overflow the segment count.
    if (!std::isfinite(S) || !std::isfinite(a) || std::fabs(S) < ca()) return nullptr;
    S = std::clamp(S, -kTwoPi, kTwoPi);
    const bool closes = std::fabs(S) > kTwoPi - ca();
    // Dividing by the negative angle and subtracting the truncated result gives one more than the
    // whole number of 120-degree steps. A half turn gives 1.5, truncated to 1, so k = 2. Each
    // piece therefore spans less than 120 degrees and its middle weight stays above 0.5.
    const int k = 1 - static_cast<int>(std::fabs(S) / kNegativeSegmentAngle);
    const double delta = S / k;
    // A quadratic piece with end weights 1 is exactly circular when its middle weight is the
    // cosine of half its angle: 0.7071 for a quarter turn.
    const double w = std::cos(std::fabs(delta) * 0.5);
    const bool planar = isPlanarArc(C, P0, n);
    auto curve = std::make_unique<SpTgeomBSPLcrv>(2 * k, 2, 0, planar ? 1 : 0, nullptr, kFormCircularArc);
    std::vector<double> breaks(k + 1);
    // The breaks are angles offset by a, so parameter and angle agree at every break. Between
    // breaks they differ slightly, because the pieces are rational.
    for (int j = 0; j < k; ++j) breaks[j] = a + j * delta;
    breaks[k] = a + S;
    setBezierKnots(curve->knotVector, breaks.data(), 0);
    fillArcControlPoints(curve->dim, curve->points, C, P0, n, v, b, delta, w, k, S);
    // Sine and cosine of a full turn carry rounding, so the start point is written over the last
    // one to close the curve exactly.
    if (closes) curve->setEndPoint(P0);
    return curve.release();
}

SpTgeomBSPLcrv* makeCircularArc(const double* C, const double* P0, const double* normal, double S)
{
    double v[3], n[3], b[3];
    sub3(v, P0, C);
    copy3(n, normal);
    normalizeVector(n, normal, 3);
    S = std::min(S, kTwoPi);
    // A zero, tiny or negative sweep gives a point curve at the start, not null. The sweep is
    // capped at one turn first.
    if (S <= ca()) return pointCurve(P0);
    // b gets the length of v only if the normal is perpendicular to the radius vector; otherwise
    // the arc would be distorted.
    crossProduct(b, n, v);
    return makeArcBspline(C, P0, n, v, b, S, 0.0);
}

// The radius is the distance from centre to start, and the arc runs counterclockwise about the
// normal to the direction of the end point. Without a normal, everything is flattened to z = 0 and
// the z axis is used.
SpTgeomBSPLcrv* makeArcFromCentreStartEnd(const double* Cin, const double* P0in, const double* P1in, bool full,
                                          SpTtolerances& tol, const double* normal)
{
    double n[3] = {0.0, 0.0, 1.0}, C[3], P0[3], P1[3];
    copy3(C, Cin);
    copy3(P0, P0in);
    copy3(P1, P1in);
    if (normal) {
        copy3(n, normal);
        normalizeVector(n, normal, 3);
    } else {
        C[2] = P0[2] = P1[2] = 0.0;
    }
    double v[3], b[3], w[3];
    sub3(v, P0, C);
    crossProduct(b, n, v);
    const double r = vectorLength(v, 3);
    SpTtolBRACKET bracket(tol);
    // The scale is set from the radius before the same-point distance is read, so the coincidence
    // test below depends on the size of the arc.
    bracket.pushScale(std::max(tol.computationalAccuracy, r));
    double S = 0.0;
    const double same = tol.samePointDistance();
    // Coincident ends could mean a full circle or almost nothing, and the angle cannot tell them
    // apart. The flag decides: a full turn, or a short straight segment.
    if (distanceSquared(P0, P1, 3) < same * same) {
        if (!full) return shortLine(P0, P1, normal ? 3 : 2, r, tol);
        S = kTwoPi;
    } else {
        sub3(w, P1, C);
        // Both dot products carry the same factor, so no division by the radius is needed. The
        // angle is then moved into (0, 2 pi]: from (1, 0) to (0, -1) it is -pi/2, which becomes 3
        // pi/2.
        S = std::atan2(dot3(w, b), dot3(w, v));
        if (S <= 0.0) S += kTwoPi;
    }
    SpTgeomBSPLcrv* arc = makeArcBspline(C, P0, n, v, b, S, 0.0);
    // The given end point replaces the computed one so that neighbouring geometry meets exactly,
    // even if its distance from the centre differs slightly from the radius. A closed arc already
    // ends on its start.
    if (arc && !arc->isClosed()) arc->setEndPoint(P1);
    return arc;
}

SpTgeomBSPLcrv* makeEllipticArcByAngles(const double* C, const double* U, const double* V, double start,
                                        double S)
{
    double n[3], nU[3], R[3], P0[3], b[3];
    if (!(vectorLength(U, 3) > 0.0) || !(vectorLength(V, 3) > 0.0)) return pointCurve(C);
    crossProduct(n, U, V);
    normalizeVector(n, n, 3);
    // nU lies in the plane of U and V, perpendicular to U and equally long, so R runs on a circle
    // of radius |U|. P0 is thus a point of that circle, not yet of the ellipse.
    crossProduct(nU, n, U);
    const double c = std::cos(start), s = std::sin(start);
    for (int i = 0; i < 3; ++i) {
        R[i] = c * U[i] + s * nU[i];
        P0[i] = C[i] + R[i];
    }
    S = std::min(S, kTwoPi);
    if (S <= ca()) return pointCurve(P0);
    crossProduct(b, n, R);
    SpTgeomBSPLcrv* arc = makeArcBspline(C, P0, n, R, b, S, start);
    if (!arc) return nullptr;
    // Stretch the circle of radius |U| into the ellipse: an affine map keeps the conic exact and
    // the parameter the eccentric angle.
    double e1[3], e2[3], lu = 0.0, lv = 0.0;
    normalizeVectorLength(e1, U, &lu, 3);
    normalizeVectorLength(e2, V, &lv, 3);
    const double F = lv / lu;
    const int coords = arc->is2D ? 2 : 3;
    for (int i = 0; i <= arc->n(); ++i) {
        double* X = arc->controlPoint(i);
        const double omega = X[coords];
        double d[3] = {0.0, 0.0, 0.0};
        // Stored coordinates carry the weight, so the centre is multiplied by it before
        // subtraction. The weights stay unchanged, which keeps the map affine.
        for (int k = 0; k < coords; ++k) d[k] = X[k] - omega * C[k];
        // Only the part along V is scaled, which assumes that U and V are perpendicular. With |U|
        // = 2 and |V| = 1, F is 0.5 and the circle point at height 2 lands at height 1.
        const double a1 = dot3(d, e1), a2 = F * dot3(d, e2);
        for (int k = 0; k < coords; ++k) X[k] = omega * C[k] + a1 * e1[k] + a2 * e2[k];
    }
    arc->form = std::fabs(F - 1.0) < 1e-10 ? kFormCircularArc : kFormEllipticArc;
    // The control points were changed in place, so anything cached from the circle no longer fits
    // the curve.
    arc->clearCaches(true);
    return arc;
}

SpTgeomBSPLcrv* makeEllipticArcBetweenPoints(const double* C, const double* u, const double* v, double A,
                                             double B, const double* P0, const double* P1, bool full,
                                             SpTtolerances& tol, double sMin)
{
    const double tiny = tol.computationalAccuracy * 1e-20;
    if (A < tiny || B < tiny) return nullptr;
    double d0[3], d1[3];
    sub3(d0, P0, C);
    sub3(d1, P1, C);
    // Dividing by the semi-axes gives the eccentric angle and not the geometric one. With A = 2
    // and B = 1, the offset (1.414, 0.707) gives pi/4. u and v are expected to be unit vectors.
    double phi0 = std::atan2(dot3(d0, v) / B, dot3(d0, u) / A);
    if (phi0 <= 0.0) phi0 += kTwoPi;
    double phi1 = std::atan2(dot3(d1, v) / B, dot3(d1, u) / A);
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, std::max(A, B)));
    const double same = tol.samePointDistance();
    double S = kTwoPi;
    if (distanceSquared(P0, P1, 3) < same * same) {
        if (!full) return shortLine(P0, P1, 3, A, tol);
    } else {
        if (phi1 <= 0.0) phi1 += kTwoPi;
        S = phi1 - phi0;
        // An arc that passes angle 0 gives a negative difference: from 5 to 1 it is -4, which
        // becomes 2.283.
        if (S < 0.0) S += kTwoPi;
        // Sweeps within sMin of nothing or of a full turn come from nearly coincident ends. Unless
        // a full ellipse was asked for, they become a straight segment.
        if (!full && (S < sMin || S > kTwoPi - sMin)) return shortLine(P0, P1, 3, A, tol);
    }
    double U[3], V[3];
    for (int i = 0; i < 3; ++i) {
        U[i] = A * u[i];
        V[i] = B * v[i];
    }
    // The ends come from the angles, so they lie on the ellipse and can differ from P0 and P1 when
    // those points are slightly off it.
    return makeEllipticArcByAngles(C, U, V, phi0, S);
}

SpTgeomBSPLcrv* makeConicArcBezier(const double* P0, const double* P1, const double* P2, double m, bool is2D)
{
    // m is how far the curve rises from the chord midpoint towards P1, as a fraction, and must be
    // below 1. A ratio of 0.25 gives weight 1/3, an ellipse; 0.5 gives 1, a parabola; 0.75 gives
    // 3, a hyperbola.
    const double w = m / (1.0 - m);
    // A weight that is 1 within tolerance makes the curve polynomial, so the weights are left out
    // altogether.
    const bool rational = !(std::fabs(w - 1.0) < toleranceSettings.sameWeightTolerance);
    const int form = !rational ? kFormParabolicArc : (w > 1.0 ? kFormHyperbolicArc : kFormEllipticArc);
    auto curve = std::make_unique<SpTgeomBSPLcrv>(2, 2, rational ? 0 : 1, is2D ? 1 : 0, nullptr, form);
    setSingleSpanKnots(curve->knotVector, 0.0, 1.0);
    const int coords = is2D ? 2 : 3;
    storeHomogeneous(curve->controlPoint(0), P0, 1.0, coords, rational);
    storeHomogeneous(curve->controlPoint(1), P1, w, coords, rational);
    storeHomogeneous(curve->controlPoint(2), P2, 1.0, coords, rational);
    return curve.release();
}

// ---- parabolas ------------------------------------------------------------------------------

namespace {

void parabolaPoint(const double* O, const double* U, const double* V, double f, double t, double* P)
{
    for (int i = 0; i < 3; ++i) P[i] = O[i] + f * t * t * U[i] + 2.0 * f * t * V[i];
}

// Apex of the tangents t U + V at both ends, then the one-span parabola.
SpTgeomBSPLcrv* parabolaThrough(const double* U, const double* V, const double* P0, const double* P1, double t0,
                                double t1)
{
    double T0[3], T1[3], apex[3];
    for (int i = 0; i < 3; ++i) {
        // This is the derivative of the parabola divided by 2 f, enough for a direction. Equal
        // parameters give parallel tangents and so no curve.
        T0[i] = t0 * U[i] + V[i];
        T1[i] = t1 * U[i] + V[i];
    }
    if (!tangentsMeet(P0, T0, P1, T1, apex)) return nullptr;
    return makeConicArcBezier(P0, apex, P1, 0.5, false);
}

} // namespace

// Intersects the parabola with the line through its focus and P, so P need not lie exactly on the
// curve. For f = 1 and P = (4, 4), the roots are 2 and -0.5, and the side of the axis selects 2.
int parabolaParamOfPoint(const double* O, const double* U, const double* V, const double* P, double f, double* t)
{
    double D[3], n[3], g[3];
    for (int i = 0; i < 3; ++i) D[i] = P[i] - (O[i] + f * U[i]);
    crossProduct(n, U, V);
    // g is perpendicular to the focus line within the plane. Requiring the curve point minus the
    // focus to have no part along g yields the quadratic below. If P is the focus itself, g
    // vanishes and the call fails.
    crossProduct(g, n, D);
    if (normalizeVector(g, g, 3) != kVecOk) return kVecDegenerate;
    const double ug = dot3(U, g), vg = dot3(V, g);
    double r1 = 0.0, r2 = 0.0;
    int status = 0;
    const int roots = solveQuadratic(ug, 2.0 * vg, -ug, 1.0, &r1, &r2, &status);
    if (roots == 0) return kVecDegenerate;
    if (roots == 1) {
        *t = r1;
        return kVecOk;
    }
    // For a point on the curve this is t itself. Here just its sign matters, because the two roots
    // have opposite signs.
    const double sideOfPoint = dot3(D, V) / (dot3(V, V) * 2.0 * f);
    *t = sideOfPoint * r1 > 0.0 ? r1 : r2;
    return kVecOk;
}

SpTgeomBSPLcrv* makeParabolicArcBetweenPoints(const double* O, const double* U, const double* V,
                                              const double* P0, const double* P1, double f)
{
    double t0, t1;
    if (parabolaParamOfPoint(O, U, V, P0, f, &t0) != kVecOk) return nullptr;
    if (parabolaParamOfPoint(O, U, V, P1, f, &t1) != kVecOk) return nullptr;
    return parabolaThrough(U, V, P0, P1, t0, t1);
}

SpTgeomBSPLcrv* makeParabolicArcByParams(const double* O, const double* U, const double* V, double f, double t0,
                                         double t1)
{
    double P0[3], P1[3];
    parabolaPoint(O, U, V, f, t0, P0);
    parabolaPoint(O, U, V, f, t1, P1);
    return parabolaThrough(U, V, P0, P1, t0, t1);
}

// ---- hyperbolas -----------------------------------------------------------------------------

namespace {

void hyperbolaPoint(const double* C, const double* U, const double* V, double A, double B, double t, double* P)
{
    for (int i = 0; i < 3; ++i) P[i] = C[i] + A * std::cosh(t) * U[i] + B * std::sinh(t) * V[i];
}

// Roots x = e^t of x^2 - 2 q x + c = 0 within [ca, 1 / ca]; the first whose t has the sign of sv.
bool hyperbolaRootParam(double q, double c, double sv, double* t)
{
    double r[2] = {0.0, 0.0};
    int status = 0;
    // With c = 1 the equation states cosh t = q, with c = -1 sinh t = q. For q = 1.25 and c = 1
    // the roots are 2 and 0.5, so t is 0.693 or -0.693, and the sign of sv chooses.
    int count = solveQuadratic(1.0, -2.0 * q, c, 1.0, &r[0], &r[1], &status);
    count = countParamsInRange(count, ca(), 1.0 / ca(), r);
    for (int i = 0; i < count; ++i) {
        if (!(r[i] > 0.0)) continue;
        const double candidate = std::log(r[i]);
        if (sv * candidate >= 0.0) {
            *t = candidate;
            return true;
        }
    }
    return false;
}

bool unitTangentOfHyperbola(const double* U, const double* V, double A, double B, double t, double* T)
{
    for (int i = 0; i < 3; ++i) T[i] = A * std::sinh(t) * U[i] + B * std::cosh(t) * V[i];
    return normalizeVector(T, T, 3) == kVecOk;
}

// Shoulder ratio of the arc, or -1 when a step fails.
double hyperbolaShoulderRatio(const double* C, const double* U, const double* V, const double* P0,
                              const double* P1, double t0, double t1, double A, double B, double* apex)
{
    double T0[3], T1[3], S[3], M[3], tm;
    if (!unitTangentOfHyperbola(U, V, A, B, t0, T0) || !unitTangentOfHyperbola(U, V, A, B, t1, T1)) return -1.0;
    if (!tangentsMeet(P0, T0, P1, T1, apex)) return -1.0;
    // The shoulder is the curve point whose tangent is parallel to the chord. Its distance from
    // the chord midpoint, over that of the apex, is the ratio makeConicArcBezier takes.
    if (hyperbolaShoulderParam(U, V, P0, P1, A, B, &tm) != kVecOk) return -1.0;
    hyperbolaPoint(C, U, V, A, B, tm, S);
    midpoint3(M, P0, P1);
    const double toApex = std::sqrt(distanceSquared(apex, M, 3));
    if (!(toApex > 0.0)) return -1.0;
    return std::sqrt(distanceSquared(S, M, 3)) / toApex;
}

} // namespace

int hyperbolaParamOfPoint(const double* C, const double* U, const double* V, const double* P, double A, double B,
                          double* t)
{
    double s[3];
    sub3(s, P, C);
    const double su = dot3(s, U), sv = dot3(s, V);
    // The cosh form gives two parameters of opposite sign and needs sv to choose. If it does not
    // apply or finds nothing, the sinh form is tried; it has a single positive root: sv / B = 0.75
    // gives x = 2 and t = 0.693.
    if (A > B && su > A * A + 0.01 && hyperbolaRootParam(su / A, 1.0, sv, t)) return kVecOk;
    return hyperbolaRootParam(sv / B, -1.0, sv, t) ? kVecOk : kVecDegenerate;
}

int hyperbolaShoulderParam(const double* U, const double* V, const double* P0, const double* P1, double A,
                           double B, double* t)
{
    double c[3];
    sub3(c, P0, P1);
    // Setting the tangent parallel to the chord gives tanh t = h, hence t = ln(sqrt((1 + h) / (1 -
    // h))). For h = 0.6 the quotient is 4 and t is 0.693. A magnitude of h of 1 or more has no
    // solution.
    const double h = (dot3(c, U) * B) / (dot3(c, V) * A);
    const double r = (1.0 + h) / (1.0 - h);
    // Also refuses a chord along the axis (h infinite or undefined).
    if (!(r > ca()) || !std::isfinite(r)) return kVecDegenerate;
    *t = std::log(std::sqrt(r));
    return kVecOk;
}

SpTgeomBSPLcrv* makeHyperbolicArc(const double* C, const double* U, const double* V, const double* P0,
                                  const double* P1, double t0, double t1, double A, double B)
{
    double apex[3];
    const double m = hyperbolaShoulderRatio(C, U, V, P0, P1, t0, t1, A, B, apex);
    // The upper bound keeps the middle weight below 24. Ratios outside the range, and the -1 of a
    // failed step, yield a straight quadratic segment instead of null.
    if (m >= 0.1 && m < 0.96) return makeConicArcBezier(P0, apex, P1, m, false);
    return makeLineBspline(P0, P1, 2, 3, false);
}

SpTgeomBSPLcrv* makeHyperbolicArcBetweenPoints(const double* C, const double* U, const double* V,
                                               const double* P0, const double* P1, double A, double B)
{
    double t0, t1;
    if (hyperbolaParamOfPoint(C, U, V, P0, A, B, &t0) != kVecOk) return nullptr;
    if (hyperbolaParamOfPoint(C, U, V, P1, A, B, &t1) != kVecOk) return nullptr;
    return makeHyperbolicArc(C, U, V, P0, P1, t0, t1, A, B);
}

SpTgeomBSPLcrv* makeHyperbolicArcByParams(const double* C, const double* U, const double* V, double A, double B,
                                          double t0, double t1)
{
    double P0[3], P1[3];
    hyperbolaPoint(C, U, V, A, B, t0, P0);
    hyperbolaPoint(C, U, V, A, B, t1, P1);
    return makeHyperbolicArc(C, U, V, P0, P1, t0, t1, A, B);
}

// ---- recognition ----------------------------------------------------------------------------

namespace {

void samplesInSpan(double c, double d, int count, std::vector<double>& out)
{
    // Samples stay strictly inside the span, away from the knots where curvature can jump: three
    // samples on [0, 1] fall at 0.25, 0.5 and 0.75.
    for (int i = 1; i <= count; ++i) out.push_back(c + i * (d - c) / (count + 1));
}

std::vector<double> circleSampleParams(SpTgeomBSPLcrv& curve, double t, int n)
{
    std::vector<double> params;
    SpTknotVEC& kv = curve.knotVector;
    // With a given parameter, just the span that contains it is sampled, so a circular piece can
    // be found in a curve that is not circular elsewhere.
    if (t != kWholeCurve) {
        t = std::clamp(t, curve.rangeStart(), curve.rangeEnd());
        const int span = findKnotSpan(kv, t, false);
        samplesInSpan(kv.knots[span], kv.knots[span + 1], n, params);
        return params;
    }
    ensureBreakpoints(kv);
    const int spans = kv.breakpointCount - 1;
    const double* bp = kv.breakpoints;
    if (spans <= 1) {
        samplesInSpan(curve.rangeStart(), curve.rangeEnd(), n, params);
    } else if (2 * spans < n) {
        // The fraction left over in one span is carried to the next, so the total comes to about
        // n: 5 samples over 2 spans are split 2 and 3.
        double carry = 0.0;
        for (int s = 0; s < spans; ++s) {
            carry += static_cast<double>(n) / spans;
            const int e = static_cast<int>(carry);
            carry -= e;
            samplesInSpan(bp[s], bp[s + 1], e, params);
        }
    } else {
        // With many spans each still gets two samples, so the total can exceed n: four spans give
        // 8 even when 4 were asked for.
        for (int s = 0; s < spans; ++s) samplesInSpan(bp[s], bp[s + 1], 2, params);
    }
    return params;
}

} // namespace

bool matchCircle(SpTgeomBSPLcrv& curve, double t, double* centre, double* radius, SpTtolerances& tol, int n)
{
    if (curve.nonRational || curve.degree() < 2) return false;
    const std::vector<double> params = circleSampleParams(curve, t, n);
    if (params.empty()) return false;
    const double acc = tol.currentAccuracy();
    // The limit is compared with squared distances, so the factor 100 lets the centres of a curve
    // already marked as a circular arc stray ten times as far.
    const double limit = (curve.form == kFormCircularArc ? 100.0 : 1.0) * acc * acc;
    const double zero2 = tol.computationalAccuracy * tol.computationalAccuracy;
    double reference[3], sum[3] = {0.0, 0.0, 0.0}, curvatureSum = 0.0;
    for (size_t i = 0; i < params.size(); ++i) {
        double K[3], P[3], c[3];
        if (evalCurvatureVector(curve, params[i], K, P) != kVecOk) return false;
        const double k2 = dot3(K, K);
        if (k2 <= zero2) return false;
        // The curvature vector points to the centre with length 1 / R, so dividing by its square
        // gives a step of length R: for R = 5, 0.2 / 0.04 = 5. Nearly straight samples were
        // refused just above.
        for (int j = 0; j < 3; ++j) c[j] = P[j] + K[j] / k2;
        if (i == 0) copy3(reference, c);
        else if (distanceSquared(c, reference, 3) > limit) return false;
        for (int j = 0; j < 3; ++j) sum[j] += c[j];
        curvatureSum += std::sqrt(k2);
    }
    const double count = static_cast<double>(params.size());
    // The centre is the mean of the sampled centres and the radius the reciprocal of the mean
    // curvature. Neither output is written when the match fails.
    for (int j = 0; j < 3; ++j) centre[j] = sum[j] / count;
    *radius = count / curvatureSum;
    return true;
}

void isoCurveCirclesAt(SpTgeomBSPLsrf& surface, const double* uv, double* centres, double* radii, double* tangents,
                       double* normals, SpTtolerances& tol)
{
    // A radius of -1 means that no circle was found in that direction. Callers must test it before
    // using the centre, since the other arrays are not initialised here.
    radii[0] = radii[1] = -1.0;
    for (int i = 0; i < 2; ++i) {
        // Index 0 runs along u at the value v; index 1 along v at the value u.
        SpTrefHOLDER<SpTgeomBSPLcrv> iso(surface.isoCurve(uv[1 - i], i));
        if (!iso) continue;
        const double t = uv[i];
        int kind = 0;
        if (!curveLocalPlane(*iso, t, normals + 3 * i, &kind, tol.planarityTolerance)) continue;
        if (kind != kPolygonSpanPlanar && kind != kPolygonPlanar) continue;
        if (!matchCircle(*iso, t, centres + 3 * i, radii + i, tol, 4)) continue;
        double pointTangent[6];
        if (iso->evalUnitTangent(t, pointTangent, false) == kVecOk) copy3(tangents + 3 * i, pointTangent + 3);
    }
}

namespace {

// The three Cartesian points and weights of control points i .. i + 2.
void conicSpanPoints(const SpTgeomBSPLcrv& curve, int i, double P[3][3], double w[3])
{
    for (int j = 0; j < 3; ++j) {
        curve.getControlPoint(i + j, P[j]);
        w[j] = curve.controlPoint(i + j)[curve.dim - 1];
    }
}

bool isSeparateConicSpan(const SpTknotVEC& kv, int span)
{
    // In a quadratic curve, double knots at both ends make the span a Bezier piece of its own, so
    // its three control points describe one conic.
    int start = span, end = span + 1;
    return knotRunLength(kv, &start, 0) >= 2 && knotRunLength(kv, &end, 1) >= 2;
}

} // namespace

bool ellipseOfSpan(SpTgeomBSPLcrv& curve, double t, double* centre, double* axis, double* semi1, double* semi2)
{
    if (curve.nonRational || curve.degree() != 2) return false;
    t = std::clamp(t, curve.rangeStart(), curve.rangeEnd());
    const int span = findKnotSpan(curve.knotVector, t, false);
    if (span < 2 || span > curve.n() || !isSeparateConicSpan(curve.knotVector, span)) return false;
    double P[3][3], w[3];
    conicSpanPoints(curve, span - 2, P, w);
    // This ratio does not change when the curve is reparametrized or its weights are scaled. It is
    // above 1 for an ellipse, 1 for a parabola and below 1 for a hyperbola; the margin keeps the
    // division by k - 1 usable.
    const double k = w[0] * w[2] / (w[1] * w[1]);
    if (!(k >= 1.000001)) return false;
    double a[3], c[3], chord[3], cross[3];
    sub3(a, P[0], P[1]);
    sub3(c, P[2], P[1]);
    sub3(chord, P[0], P[2]);
    // The centre lies on the line from P[1] through the chord midpoint. A quarter circle has k = 2
    // and mu = 1, so the centre is P[1] + a + c.
    const double mu = (k / 2.0) / (k - 1.0);
    for (int i = 0; i < 3; ++i) centre[i] = P[1][i] + mu * (a[i] + c[i]);
    const double o = dot3(a, a), ac = dot3(a, c);
    crossProduct(cross, a, c);
    const double q = dot3(cross, cross);
    if (q < 1e-30) return false;
    double x1 = 0.0, x2 = 0.0;
    int status = 0;
    // Each root x gives a semi-axis sqrt(mu / x). For points (2, 0), (2, 1), (0, 1) with k = 2,
    // the roots are 0.25 and 1 and the semi-axes 2 and 1. A double root means a circle.
    const int roots =
        solveQuadraticAbsolute(q, -2.0 * ((k / 4.0) * dot3(chord, chord) + ac), k - 1.0, 1.0, &x1, &x2, &status);
    if (roots == 0) return false;
    if (roots == 1) x2 = x1;
    // The smaller root belongs to the longer semi-axis, so semi1 is never the shorter one, and the
    // axis computed from x1 goes with it.
    if (x2 < x1) std::swap(x1, x2);
    *semi1 = std::sqrt(std::fabs(mu / x1));
    *semi2 = std::sqrt(std::fabs(mu / x2));
    // The negated comparison also refuses an undefined value. Besides extreme sizes, ellipses
    // flatter than 1 to 10000 are refused.
    if (!(*semi1 <= 1e20) || *semi1 < 1e-7 || *semi2 / *semi1 < 1e-4) return false;
    double G = x1 * ac - k / 2.0 + 1.0, H = k / 2.0 - x1 * o;
    if (std::fabs(G) < ca() && std::fabs(H) < ca()) {
        H = G;
        G = k / 2.0 - x1 * dot3(c, c);
    }
    for (int i = 0; i < 3; ++i) axis[i] = -G * a[i] - H * c[i];
    normalizeVector(axis, axis, 3);
    return true;
}

bool meanConicRadius(SpTgeomBSPLcrv& curve, double* radius, SpTtolerances& tol)
{
    if (curve.nonRational || curve.degree() != 2) return false;
    SpTgeomBEZcrv pieces(curve);
    const int weightSlot = pieces.dim - 1;
    for (int s = 0; s < pieces.segmentCount; ++s) {
        pieces.selectSegment(s);
        const double w0 = pieces.controlPoint(0)[weightSlot], w1 = pieces.controlPoint(1)[weightSlot];
        const double w2 = pieces.controlPoint(2)[weightSlot];
        const double g = std::sqrt(std::fabs(w0 * w2));
        // Dividing by the geometric mean of the end weights makes the middle weight comparable
        // between pieces. Above 1 the piece is hyperbolic, and 5 % is tolerated. All pieces pass
        // this test before any curvature is sampled.
        if (g < tol.computationalAccuracy || w1 / g > 1.05) return false;
    }
    const double zero2 = tol.computationalAccuracy * tol.computationalAccuracy;
    double sum = 0.0;
    int count = 0;
    for (int s = 0; s < pieces.segmentCount; ++s) {
        pieces.selectSegment(s);
        const double a = pieces.rangeStart(), length = pieces.rangeEnd() - a;
        // Curvature is taken at a quarter, half and three quarters of each piece. The values are
        // not compared with each other, so an ellipse yields an averaged radius; matchCircle is
        // the stricter test.
        for (int q = 1; q <= 3; ++q) {
            double K[3], P[3];
            if (evalCurvatureVector(pieces, a + 0.25 * q * length, K, P) != kVecOk) return false;
            const double k2 = dot3(K, K);
            if (k2 <= zero2) return false;
            sum += std::sqrt(k2);
            ++count;
        }
    }
    if (count == 0) return false;
    *radius = count / sum;
    return true;
}

int classifyConic(double A, double B, double C, double D, double E, double F)
{
    const double m = ca();
    // The determinants over powers of the largest coefficient depend on the conic's size: a
    // circle of radius R has AC / F^2 = 1 / R^4, below the accuracy once R passes 316. The
    // coordinates are scaled first (x = s x') so that the quadratic part weighs as much as the
    // constant or the linear part, whichever is larger; a conic of any size then meets the tests
    // as at its own scale, and one already balanced (s = 1) as written.
    const double q = std::max({std::fabs(A), std::fabs(B), std::fabs(C)});
    const double l = std::max(std::fabs(D), std::fabs(E)), f = std::fabs(F);
    // For x^2 + y^2 = 1000000 this gives s = 1000, which raises A and C to 1000000, level with F.
    // Q2 then becomes 1 instead of 1e-12.
    double s = q > 0.0 ? std::max(std::sqrt(f / q), l / q) : 1.0;
    // Without a quadratic part, with nothing but a quadratic part, or on overflow, no useful scale
    // exists and the coefficients stay as given.
    if (!(s > 0.0) || !std::isfinite(s)) s = 1.0;
    const double s2 = s * s;
    A *= s2;
    B *= s2;
    C *= s2;
    D *= s;
    E *= s;
    const double d = std::max({std::fabs(A), std::fabs(B), std::fabs(C), std::fabs(D), std::fabs(E), std::fabs(F)});
    if (d < 2.2250738585072014e-308 || !std::isfinite(d)) return kConicDegenerate;
    // The sign of Q2 tells the type of the quadratic part: positive for an ellipse, zero for a
    // parabola, negative for a hyperbola.
    const double Q2 = (A * C - B * B / 4.0) / (d * d);
    // Determinant of the symmetric 3 x 3 matrix of the conic. It vanishes when the conic falls
    // apart into lines or a point.
    const double det = A * (C * F - E * E / 4.0) - (B / 2.0) * (B * F / 2.0 - D * E / 4.0) +
                       (D / 2.0) * (B * E / 4.0 - C * D / 2.0);
    const double Q1 = det / (d * d * d);
    const double Q3 = (A + C) / d;
    // A real ellipse needs trace and determinant of opposite sign. For x^2 + y^2 - 1 they are 2
    // and -1; for x^2 + y^2 + 1 both are positive, no real point exists and the result is
    // degenerate.
    if (Q2 > m && Q3 * Q1 < 0.0) return kConicEllipse;
    if (std::fabs(Q1) > m && Q2 < -m) return kConicHyperbola;
    if (std::fabs(Q1) > m && std::fabs(Q2) <= m) return kConicParabola;
    // Crossing lines such as xy = 0 have a zero determinant and Q2 = -0.25. Parallel or coincident
    // lines have Q2 near zero and fall through to degenerate.
    if (std::fabs(Q1) < m && std::fabs(Q2) >= m && Q2 < 0.0) return kConicLinePair;
    return kConicDegenerate;
}
