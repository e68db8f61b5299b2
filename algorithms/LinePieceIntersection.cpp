// Segment against quadratic piece: the signed line distance along the piece is a quadratic in
// the piece parameter, so its roots are the crossings; a piece on the line is an overlap.
#include "algorithms/LinePieceIntersection.h"

#include "foundation/SpTtolerances.h"
#include "geometry/LinearSolvers.h"

#include <algorithm>
#include <cmath>

namespace {

// The rational piece's parallel distance divides by this mean weight (the constant as used, not 1/3).
constexpr double kMeanWeightFactor = 0.33333;
// Chords turned less than this (unit chord against the unnormalised line normal) lie along the line.
constexpr double kAlongLine = 1e-4;

// The value is the signed distance of P times |(a, b)|, so callers scale their tolerance by that
// norm instead of dividing here.
double lineValue(const double* abc, const double* P) { return abc[0] * P[0] + abc[1] * P[1] + abc[2]; }

// Fraction of P along the segment, clamped to [0, 1], and its position: -1 before, 1 beyond, 0 on
// (margin t on the fraction).
int segmentPosition(const SpTlinePIECE& line, const double* P, double t, double* fraction)
{
    const double d[2] = {line.P2[0] - line.P0[0], line.P2[1] - line.P0[1]};
    const double len2 = d[0] * d[0] + d[1] * d[1];
    // A segment of zero length gives fraction 0, so its caller sees every point as on it, at the
    // start.
    const double f = len2 > 0.0 ? ((P[0] - line.P0[0]) * d[0] + (P[1] - line.P0[1]) * d[1]) / len2 : 0.0;
    *fraction = std::clamp(f, 0.0, 1.0);
    if (f < -t) return -1;
    if (f > 1.0 + t) return 1;
    return 0;
}

void appendPoint(SpTintsecLIST& results, double lineParam, double curveParam, const double* X, int kind)
{
    results.append({lineParam, curveParam, X[0], X[1], 0, 0, kind});
}

// Roots of c0 (1-r)^2 + 2 c1 r (1-r) + c2 r^2 = 0.
int bernsteinRoots(const double* c, double tol, double* roots, int* status)
{
    // Expanded in powers of r. Values (-1, 0, 1) give 0 r^2 + 2 r - 1, a linear equation with its
    // root at 0.5.
    return solveQuadratic(c[0] - 2.0 * c[1] + c[2], 2.0 * (c[1] - c[0]), c[0], tol, &roots[0], &roots[1], status);
}

} // namespace

void SpTquadPIECE::pointAt(double r, double* out) const
{
    // The Bernstein factors blend x w, y w and w alike, and the division by the blended weight
    // comes last. The weight must not vanish at r.
    const double b[3] = {(1.0 - r) * (1.0 - r), 2.0 * r * (1.0 - r), r * r};
    double h[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) h[i] += b[k] * Q[k][i];
    out[0] = h[0] / h[2];
    out[1] = h[1] / h[2];
}

void SpTquadPIECE::cartesian(int k, double* out) const
{
    out[0] = Q[k][0] / Q[k][2];
    out[1] = Q[k][1] / Q[k][2];
}

// Overlaps are sorted out first, since they have no isolated crossings. What remains is solved for
// at most two roots, filtered by recordLineRoots, and then topped up with piece ends that lie on
// the line.
int intersectLineWithPiece(const SpTlinePIECE& line, const SpTquadPIECE& piece, int lineFlag, SpTintsecLIST& results,
                           const SpTtolerances& tol)
{
    if (!lineFlag) return 1;
    const double t = parameterPlaneTolerance(tol);
    // The normal is the segment direction turned by a right angle, not normalised. From (0, 0) to
    // (2, 0) it is (0, -2, 0), and the point (1, 3) gives -6: distance 3 times length 2, negative
    // on the left.
    const double abc[3] = {line.P2[1] - line.P0[1], line.P0[0] - line.P2[0],
                           line.P0[1] * line.P2[0] - line.P0[0] * line.P2[1]};
    if (isPieceOnLine(abc, piece, t)) {
        recordLineOverlap(line, piece, results, t);
        return 1;
    }
    double d[3];
    // c multiplies the weight here, so these are the Bernstein coefficients of the line value
    // times the piece's weight. It has the same zeros while the weight is not zero.
    for (int k = 0; k < 3; ++k) d[k] = abc[0] * piece.Q[k][0] + abc[1] * piece.Q[k][1] + abc[2] * piece.Q[k][2];
    double roots[2];
    int status = 0;
    int count = bernsteinRoots(d, 1.0, roots, &status);
    if (status == quadAllZero) {
        recordLineOverlap(line, piece, results, t);
        return 1;
    }
    // The line value is constant along the piece, which therefore runs parallel to the line: one
    // distance decides between an overlap and nothing.
    if (status == quadNoVariable) {
        const double m = piece.rational ? kMeanWeightFactor * (piece.Q[0][2] + piece.Q[1][2] + piece.Q[2][2]) : 1.0;
        const double distance = std::fabs(d[0]) / (std::hypot(abc[0], abc[1]) * m);
        if (t > distance) recordLineOverlap(line, piece, results, t);
        return 1;
    }
    if (count == 0) return 1;
    // The solver reports a zero discriminant as two equal roots: that is a touch, one record.
    if (count == 2 && std::fabs(roots[0] - roots[1]) <= t) {
        // Roots closer than t are merged at their middle, and the status is changed so that
        // recordLineRoots marks the single record as a touch.
        roots[0] = 0.5 * (roots[0] + roots[1]);
        count = 1;
        status = quadDoubleRoot;
    }
    // The list may already hold records of other pieces. The end check compares only with those
    // added from here on.
    const int before = results.count;
    recordLineRoots(status, count, roots, line, piece, results, t);
    if (results.count - before < 2) recordPieceEndsOnLine(before, abc, line, piece, results, t);
    return 1;
}

// All three control points must lie within t of the line, which bounds the whole curve when the
// weights are positive. The chord must also run along the line, because a very short piece can
// pass the distance test while crossing it.
bool isPieceOnLine(const double* abc, const SpTquadPIECE& piece, double t)
{
    const double norm = std::hypot(abc[0], abc[1]);
    double C[3][2];
    for (int k = 0; k < 3; ++k) {
        piece.cartesian(k, C[k]);
        if (std::fabs(lineValue(abc, C[k])) > norm * t) return false;
    }
    double chord[2] = {C[0][0] - C[2][0], C[0][1] - C[2][1]};
    const double length = std::hypot(chord[0], chord[1]);
    // Coinciding end points give no direction to test, so the distances alone decide.
    if (!(length > 0.0)) return true;
    chord[0] /= length;
    chord[1] /= length;
    // The product is the sine of the angle times the segment length. A sine of 4e-5 passes on a
    // segment of length 2 (8e-5) but not on one of length 10 (4e-4).
    return std::fabs(chord[0] * abc[0] + chord[1] * abc[1]) < kAlongLine;
}

void recordLineRoots(int status, int count, double* roots, const SpTlinePIECE& line, const SpTquadPIECE& piece,
                     SpTintsecLIST& results, double t)
{
    // The loop below reads the first kept entries, so it relies on the roots in range being moved
    // to the front of the array.
    const int kept = countParamsInRange(count, -t, 1.0 + t, roots);
    const double d[2] = {line.P2[0] - line.P0[0], line.P2[1] - line.P0[1]};
    const double len2 = d[0] * d[0] + d[1] * d[1];
    for (int i = 0; i < kept; ++i) {
        const double r = std::clamp(roots[i], 0.0, 1.0);
        const double s = (1.0 - r) * piece.s0 + r * piece.s1;
        double X[2];
        piece.pointAt(r, X);
        const double dx = X[0] - line.P0[0], dy = X[1] - line.P0[1];
        // This fraction has no sign: for the segment (0, 0) to (2, 0), the point (-1, 0) gets 0.5
        // as well. The distance test against the segment point further down rejects it, so the two
        // tests belong together. The negated comparison also drops the NaN a segment of zero
        // length can give.
        const double f = std::sqrt((dx * dx + dy * dy) / len2);
        if (!(f >= -t && f <= 1.0 + t)) continue;
        const double u = std::clamp(f, 0.0, 1.0);
        const double S[2] = {line.P0[0] + u * d[0], line.P0[1] + u * d[1]};
        if ((X[0] - S[0]) * (X[0] - S[0]) + (X[1] - S[1]) * (X[1] - S[1]) > t * t) continue;
        appendPoint(results, u, s, X, status == quadDoubleRoot ? 4 : 0);
    }
}

// Catches ends that lie within t of the line although their root fell outside the accepted range.
// An end already represented by a crossing of this call is not recorded twice.
void recordPieceEndsOnLine(int first, const double* abc, const SpTlinePIECE& line, const SpTquadPIECE& piece,
                           SpTintsecLIST& results, double t)
{
    const double norm = std::hypot(abc[0], abc[1]);
    for (int end = 0; end < 2; ++end) {
        double E[2];
        piece.cartesian(end == 0 ? 0 : 2, E);
        if (std::fabs(lineValue(abc, E)) > norm * t) continue;
        bool known = false;
        for (int i = first; i < results.count && !known; ++i) {
            const curveIntersectionRecord& r = results[i];
            // In an overlap record x and y hold parameters, not a point, so comparing them with E
            // would be meaningless.
            if (isOverlapRecord(r)) continue;
            known = (r.x - E[0]) * (r.x - E[0]) + (r.y - E[1]) * (r.y - E[1]) < t * t;
        }
        if (known) continue;
        double u = 0.0;
        if (segmentPosition(line, E, t, &u) != 0) continue;
        appendPoint(results, u, end == 0 ? piece.s0 : piece.s1, E, 0);
    }
}

// Places both piece ends against the segment and trims whichever of the two sticks out. The run is
// written as three records: the overlap itself, then its upper and its lower end on the line.
void recordLineOverlap(const SpTlinePIECE& line, const SpTquadPIECE& piece, SpTintsecLIST& results, double t)
{
    double E0[2], E2[2], f0 = 0.0, f2 = 0.0;
    piece.cartesian(0, E0);
    piece.cartesian(2, E2);
    const int p0 = segmentPosition(line, E0, t, &f0);
    const int p2 = segmentPosition(line, E2, t, &f2);
    if (p0 == p2 && p2 != 0) return;
    // Starts as the full segment against the full piece. lineParam and x bound the run on the
    // line, curveParam and y on the piece, and each case below replaces just the bounds that are
    // cut.
    curveIntersectionRecord O{0.0, piece.s0, 1.0, piece.s1, 0, 0, 0};
    auto param = [&](const double* Q, double* field) {
        double value = 0.0;
        if (quadraticParamOfPoint(piece, Q, t, &value)) *field = value;
    };
    if (p0 == 0 && p2 == 0) {
        // Kind 2 means the piece runs with the line, 1 against it. Fractions 0.8 and 0.3 give kind
        // 1 with the line run 0.3 to 0.8 and the whole piece.
        O.kind = f2 > f0 ? 2 : 1;
        O.lineParam = std::min(f0, f2);
        O.x = std::max(f0, f2);
    } else if (p0 == -1 && p2 == 1) {
        O.kind = 2;
        param(line.P0, &O.curveParam);
        param(line.P2, &O.y);
    } else if (p0 == 1 && p2 == -1) {
        O.kind = 1;
        param(line.P2, &O.curveParam);
        param(line.P0, &O.y);
    } else if (p0 == -1) {
        O.kind = 2;
        param(line.P0, &O.curveParam);
        O.x = f2;
    } else if (p0 == 1) {
        O.kind = 1;
        param(line.P2, &O.curveParam);
        O.lineParam = f2;
    } else if (p2 == 1) {
        O.kind = 2;
        param(line.P2, &O.y);
        O.lineParam = f0;
    } else {
        O.kind = 1;
        param(line.P0, &O.y);
        O.x = f0;
    }
    const double d[2] = {line.P2[0] - line.P0[0], line.P2[1] - line.P0[1]};
    auto endRecord = [&](double lineParam, double curveParam) {
        const double X[2] = {line.P0[0] + lineParam * d[0], line.P0[1] + lineParam * d[1]};
        return curveIntersectionRecord{lineParam, curveParam, X[0], X[1], 0, 0, 0};
    };
    const double startCurve = O.kind == 2 ? O.curveParam : O.y;
    const double endCurve = O.kind == 2 ? O.y : O.curveParam;
    results.append(O);
    results.append(endRecord(O.x, endCurve));
    results.append(endRecord(O.lineParam, startCurve));
}

// Solves for where the piece has the same x + y as the point, or the same x - y if that is
// ambiguous, and takes the root whose point lies nearest.
bool quadraticParamOfPoint(const SpTquadPIECE& piece, const double* p, double t, double* param)
{
    double c[3];
    for (int k = 0; k < 3; ++k) c[k] = piece.Q[k][0] + piece.Q[k][1] - (p[0] + p[1]) * piece.Q[k][2];
    double roots[2];
    int status = 0;
    int count = bernsteinRoots(c, t, roots, &status);
    if (status != quadLinear && (status != quadTwoRoots || std::fabs(roots[0] - roots[1]) < 100.0 * t)) {
        // The sum projection cannot separate the roots: project on the other diagonal.
        for (int k = 0; k < 3; ++k) c[k] = piece.Q[k][0] - piece.Q[k][1] - (p[0] - p[1]) * piece.Q[k][2];
        count = bernsteinRoots(c, t, roots, &status);
    }
    count = countParamsInRange(count, -t, 1.0 + t, roots);
    if (count == 0) return false;
    double best = -1.0, bestD2 = 0.0;
    for (int i = 0; i < count; ++i) {
        const double r = std::clamp(roots[i], 0.0, 1.0);
        double X[2];
        piece.pointAt(r, X);
        const double d2 = (X[0] - p[0]) * (X[0] - p[0]) + (X[1] - p[1]) * (X[1] - p[1]);
        if (best < 0.0 || d2 < bestD2) {
            best = r;
            bestD2 = d2;
        }
    }
    if (bestD2 > t) return false;
    *param = (1.0 - best) * piece.s0 + best * piece.s1;
    return true;
}

int compareIntersections(const curveIntersectionRecord& a, const curveIntersectionRecord& b)
{
    if (a.curveIndex != b.curveIndex) return a.curveIndex < b.curveIndex ? -1 : 1;
    // Parameters are compared exactly: a tolerance here would make the order intransitive and
    // unfit for sorting.
    if (a.curveParam != b.curveParam) return a.curveParam < b.curveParam ? -1 : 1;
    return 0;
}
