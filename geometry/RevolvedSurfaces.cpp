// Revolved B-spline surfaces: one circular-arc row per profile control point, and the inverse
// lookup of an angle on such a row.
#include "geometry/RevolvedSurfaces.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/Conics.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each profile control point becomes one row of a rational quadratic net around the axis: the
// builder settles the sweep and arc count, gets the row's centre and in-plane directions, writes
// the homogeneous arc points and multiplies them by the profile weight. A sweep near zero is
// stretched in u and may end as a degree-1 strip. The inverse lookup finds the arc whose end
// angles enclose the target and solves a quadratic in it, relying on the same layout of on-circle
// points at even indices.
constexpr double kThirdTurn = 2.0943951023931953;
// Sweeps this close to 0 or a full turn are taken as a full turn unless the caller keeps them.
constexpr double kFullTurnSlack = 1e-5;

// With a unit axis, radial and side are perpendicular and both as long as the radius, so foot +
// cos * radial + sin * side traces the circle. Both stay zero when onAxis is set.
struct RowFrame {
    double foot[3];
    double radial[3];
    double side[3];
    bool onAxis;
};

// Profile point i turned to the start angle: the arc's centre and its two in-plane directions.
RowFrame rowFrame(const double* P, const double* origin, const double* axis, double c, double s)
{
    RowFrame f{};
    double distance = 0.0, t = 0.0;
    projectPointOnLine(origin, axis, P, &distance, &t, f.foot);
    double r[3], axr[3];
    for (int k = 0; k < 3; ++k) r[k] = P[k] - f.foot[k];
    crossProduct(axr, axis, r);
    const double limit = 10.0 * toleranceSettings.computationalAccuracy;
    f.onAxis = distance < limit || vectorLength(axr, 3) < limit;
    if (f.onAxis) return f;
    // r has no component along the axis, so this two-term sum is the whole rotation by the start
    // angle.
    for (int k = 0; k < 3; ++k) f.radial[k] = r[k] * c + axr[k] * s;
    crossProduct(f.side, axis, f.radial);
    return f;
}

void fillRow(double* row, const RowFrame& f, const double* axis, int m, double delta, double w, double sweep)
{
    // A point on the axis gives a degenerate row, but it must still carry the weights 1, w, 1, ...
    // of the other rows, or the u parametrisation would differ from row to row.
    if (f.onAxis) {
        for (int j = 0; j <= 2 * m; ++j) {
            const double weight = (j % 2) ? w : 1.0;
            for (int k = 0; k < 3; ++k) row[4 * j + k] = f.foot[k] * weight;
            row[4 * j + 3] = weight;
        }
        return;
    }
    double S[3];
    for (int k = 0; k < 3; ++k) S[k] = f.foot[k] + f.radial[k];
    fillArcControlPoints(4, row, f.foot, S, axis, f.radial, f.side, delta, w, m, sweep);
}

// Keeps the first and last point of every row: the degree-1 strip of a sweep too small to bend.
SpTgeomBSPLsrf* collapseToStrip(const SpTgeomBSPLsrf& s, bool profileRational)
{
    const int nV = s.n(1);
    auto strip = std::make_unique<SpTgeomBSPLsrf>(1, nV, 1, s.degree(1), profileRational ? 0 : 1, nullptr,
                                                  0, s.vClosed, kSrfTabulatedCylinder);
    const double* k = s.uKnots.knots;
    // Needs a single arc, whose six knots a a a b b b become a a b b; the sweeps that get here are
    // far below a third of a turn, so m is 1.
    const double uk[4] = {k[0], k[1], k[3], k[3]};
    std::memcpy(strip->uKnots.knots, uk, sizeof uk);
    std::memcpy(strip->vKnots.knots, s.vKnots.knots, sizeof(double) * (nV + s.degree(1) + 2));
    const int last = s.n(0);
    for (int j = 0; j <= nV; ++j) {
        for (int e = 0; e < 2; ++e) {
            const double* from = s.netPoint(e ? last : 0, j);
            double* to = strip->netPoint(e, j);
            if (profileRational) {
                std::memcpy(to, from, 4 * sizeof(double));
            } else {
                // The strip of a non-rational profile holds plain points, so the homogeneous
                // coordinates are divided out.
                for (int c = 0; c < 3; ++c) to[c] = from[c] / from[3];
            }
        }
    }
    return strip.release();
}

} // namespace

SpTgeomBSPLsrf* makeRevolvedBsplSurface(const SpTgeomBSPLcrv& profile, const double* axisPoint,
                                        const double* axisPoint2, double startAngle, double endAngle,
                                        bool keepSweep)
{
    // Brought into 0 to 2 pi: from 3 to 1 radians the sweep is -2, which becomes 4.283, so the
    // turn always runs counter-clockwise. Equal angles give 0, a full turn unless keepSweep is
    // set.
    double sweep = endAngle - startAngle;
    while (sweep > kTwoPi) sweep -= kTwoPi;
    while (sweep < 0.0) sweep += kTwoPi;
    bool fullTurn = false;
    if (!keepSweep && (sweep < kFullTurnSlack || sweep > kTwoPi - kFullTurnSlack)) {
        sweep = kTwoPi;
        fullTurn = true;
    }
    // Keeps each arc under 120 degrees, so w stays above 0.5. A half turn gives 1 + int(1.5) = 2
    // arcs, a full turn 1 + 3 = 4 quarter arcs with w = 0.7071 and nine control points per row.
    const int m = 1 + static_cast<int>(sweep / kThirdTurn);
    const double delta = sweep / m;
    const double w = std::cos(std::fabs(delta) * 0.5);
    const int n = profile.n(), q = profile.degree();
    auto s = std::make_unique<SpTgeomBSPLsrf>(2 * m, n, 2, q, 0, nullptr, fullTurn ? 1 : 0,
                                              profile.isClosed() ? 1 : 0, kSrfRevolution);
    std::vector<double> breaks(m + 1);
    for (int j = 0; j < m; ++j) breaks[j] = startAngle + j * delta;
    // Set from the sweep itself, so that rounding in m * delta cannot shift the end of the range.
    breaks[m] = startAngle + sweep;
    setBezierKnots(s->uKnots, breaks.data(), 0);
    std::memcpy(s->vKnots.knots, profile.knots(), sizeof(double) * (n + q + 2));

    double axis[3], dir[3];
    for (int k = 0; k < 3; ++k) dir[k] = axisPoint2[k] - axisPoint[k];
    normalizeVector(axis, dir, 3);
    const double c = std::cos(startAngle), sn = std::sin(startAngle);
    const bool rational = !profile.nonRational;
    for (int i = 0; i <= n; ++i) {
        double P[3];
        profile.getControlPoint(i, P);
        double* row = s->netPoint(0, i);
        fillRow(row, rowFrame(P, axisPoint, axis, c, sn), axis, m, delta, w, sweep);
        const double wi = rational ? profile.controlPoint(i)[profile.dim - 1] : 1.0;
        // Scales all four homogeneous coordinates, so the points stay put and each weight becomes
        // the product of arc weight and profile weight.
        if (wi != 1.0) {
            for (int k = 0; k < 4 * (2 * m + 1); ++k) row[k] *= wi;
        }
    }

    const double tiny = toleranceSettings.sameKnotTolerance;
    if (!(sweep < 1000.0 * tiny)) return s.release();
    // A zero sweep (equal angles kept from a damaged file) would scale by infinity: the strip
    // then gets the same short range as a tiny one, starting at the start angle.
    double* k = s->uKnots.knots;
    // At least ten times the sweep limit just tested, which keeps the end knots distinct under the
    // knot tolerance.
    const double length = 10000.0 * tiny;
    // Stretching the knots evenly leaves the shape alone, but u is no longer the angle in radians:
    // a sweep of 500 * tiny is scaled by 20. For a zero sweep the first three of the six knots
    // take the start and the rest the end.
    for (int i = 0; i < 2 * m + 4; ++i) k[i] = sweep > 0.0 ? startAngle + (k[i] - startAngle) * (length / sweep) : (i < 3 ? startAngle : startAngle + length);
    s->uKnots.ascendingKnots = nullptr;
    // 1 - w is about delta * delta / 8, so this holds for arcs below roughly 2.8e-5 radians, where
    // the middle control row adds nothing.
    if (!(1.0 - w < 1e-10)) return s.release();
    return collapseToStrip(*s, rational);
}

int arcParameterAtAngle(const SpTgeomBSPLcrv& arc, const double* xAxis, const double* yAxis,
                        const double* centre, double angle, double* t)
{
    const int n = arc.n();
    if (n < 2) return 8;
    double direction = angle;
    while (direction < 0.0) direction += kTwoPi;
    while (direction > kTwoPi) direction -= kTwoPi;
    const double eps = toleranceSettings.computationalAccuracy;
    auto angleOf = [&](int i) {
        double P[3], v[3];
        arc.getControlPoint(i, P);
        for (int k = 0; k < 3; ++k) v[k] = P[k] - centre[k];
        return angleInPlane(xAxis, yAxis, v);
    };
    const double* knots = arc.knots();
    double previous = angleOf(0);
    // Arc ends are matched within eps before any span is searched, because the bracket test below
    // uses strict comparisons.
    if (std::fabs(previous - angle) < eps) {
        *t = knots[0];
        return 1;
    }
    double normal[3], P1[3], P2[3], a[3], b[3], turn[3];
    crossProduct(normal, xAxis, yAxis);
    arc.getControlPoint(1, P1);
    arc.getControlPoint(2, P2);
    for (int k = 0; k < 3; ++k) {
        a[k] = P1[k] - centre[k];
        b[k] = P2[k] - centre[k];
    }
    crossProduct(turn, a, b);
    // The first arc alone decides the sense of the whole row, so all arcs must turn the same way.
    const bool ccw = dotProduct(turn, normal, 3) >= 0.0;
    int span = -1;
    for (int i = 2; i <= n; i += 2) {
        const double ai = angleOf(i);
        // Interior knots are double: for two arcs the knots are a a a b b c c c, and i = 2 picks
        // b, i = 4 picks c.
        if (std::fabs(ai - angle) < eps) {
            *t = knots[i + 2];
            return 1;
        }
        const double ap = previous;
        previous = ai;
        // When the end angle is not beyond the start in the turning sense, the span passes angle
        // 0: counter-clockwise from 5.8 to 0.6, the angle 0.2 is inside because it is below 0.6.
        const bool brackets = ccw ? (ai > ap ? (ap < angle && angle < ai) : (angle > ap || angle < ai))
                                  : (ap > ai ? (ai < angle && angle < ap) : (angle < ap || angle > ai));
        if (brackets) {
            span = i;
            break;
        }
    }
    if (span < 0) return 8;
    // The span's point lies along d where its homogeneous numerator has no component across d:
    // a quadratic in the local Bezier parameter.
    const double d[3] = {std::cos(direction) * xAxis[0] + std::sin(direction) * yAxis[0],
                         std::cos(direction) * xAxis[1] + std::sin(direction) * yAxis[1],
                         std::cos(direction) * xAxis[2] + std::sin(direction) * yAxis[2]};
    double across[3];
    crossProduct(across, normal, d);
    double h[3][4];
    for (int j = 0; j < 3; ++j) {
        const double* Q = arc.controlPoint(span - 2 + j);
        const double wq = arc.nonRational ? 1.0 : Q[arc.dim - 1];
        double C[3];
        arc.getControlPoint(span - 2 + j, C);
        for (int k = 0; k < 3; ++k) h[j][k] = (C[k] - centre[k]) * wq;
        h[j][3] = wq;
    }
    const double e0 = dotProduct(h[0], across, 3), e1 = dotProduct(h[1], across, 3),
                 e2 = dotProduct(h[2], across, 3);
    // Power form of the Bernstein coefficients e0, e1, e2. For a unit quarter arc from 0 to 90
    // degrees and angle 45 they are -0.7071, 0, 0.7071, so A = 0, B = 1.4142, C = -0.7071 and the
    // root is 0.5.
    const double A = e0 - 2.0 * e1 + e2, B = 2.0 * (e1 - e0), C = e0;
    double roots[2];
    int count = 0;
    if (std::fabs(A) < 1e-14 * (std::fabs(B) + std::fabs(C))) {
        if (B != 0.0) roots[count++] = -C / B;
    } else {
        const double disc = B * B - 4.0 * A * C;
        if (disc >= 0.0) {
            const double sq = std::sqrt(disc);
            // B and the square root are added with equal signs, so no digits cancel; the other
            // root follows from the product C / A.
            const double qv = -0.5 * (B + (B >= 0.0 ? sq : -sq));
            roots[count++] = qv / A;
            if (qv != 0.0) roots[count++] = C / qv;
        }
    }
    for (int r = 0; r < count; ++r) {
        const double u = roots[r];
        if (!(u >= -1e-12 && u <= 1.0 + 1e-12)) continue;
        const double b0 = (1 - u) * (1 - u), b1 = 2 * u * (1 - u), b2 = u * u;
        double along = 0.0;
        for (int k = 0; k < 3; ++k) along += (b0 * h[0][k] + b1 * h[1][k] + b2 * h[2][k]) * d[k];
        // The quadratic is also met where the circle crosses the opposite ray, at angle + pi; a
        // negative component along d rules that point out.
        if (along <= 0.0) continue;
        const double local = std::clamp(u, 0.0, 1.0);
        *t = knots[span] + local * (knots[span + 2] - knots[span]);
        return 1;
    }
    return 8;
}
