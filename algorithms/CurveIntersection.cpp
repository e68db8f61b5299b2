// Curve-curve intersection: candidate pairs from the two polylines, refined by second-order
// steps on the distance between the curves, duplicates merged (across the seam of a closed
// curve); polylines segment by segment, with their overlaps.
#include "algorithms/CurveIntersection.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/LinearSolvers.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A candidate that spends this budget still goes to accept, which judges it by its gap.
constexpr int kMaxRefineSteps = 15;
// Polyline sampling density of the candidate search.
constexpr float kCandidateFineness = 0.7f;

// Owns the sampled points and parameters. A count of 0 means the sampling gave nothing, and the
// candidate searches test for it before indexing.
struct Polyline {
    int count = 0;
    std::unique_ptr<double[]> points;
    std::unique_ptr<double[]> params;

    explicit Polyline(SpTgeomBSPLcrv& curve)
    {
        double* p = nullptr;
        double* t = nullptr;
        curve.tessellate(kCandidateFineness, 0.0, &count, &p, &t, 2);
        points.reset(p);
        params.reset(t);
        if (!points || !params) count = 0;
    }
    const double* at(int i) const { return points.get() + 3 * i; }
    double largestLeg2() const
    {
        double a = 0.0;
        for (int i = 1; i < count; ++i) a = std::max(a, distanceSquared(at(i), at(i - 1), 3));
        return a;
    }
};

struct Candidate {
    double t1, t2, d2;
};

// A scale pushed by the caller wins; otherwise the larger curve sets it, with a floor against
// zero.
double lengthScale(const SpTtolerances& tol, SpTgeomBSPLcrv& a, SpTgeomBSPLcrv& b)
{
    if (tol.scaleStack.count > 0) return tol.currentScale();
    return std::max({a.largestExtent(), b.largestExtent(), tol.computationalAccuracy});
}

// Drives one candidate pair towards a minimum of the gap and files the result. intersectCurve
// initialises it by position, so the member order must match that list. tol1 and tol2 are
// parameter steps, sqTol is a squared length and m the longer parameter range.
struct Refiner {
    SpTgeomBSPLcrv& c1;
    SpTgeomBSPLcrv& c2;
    SpTcrvCRVresults& results;
    double tol1, tol2;
    double sqTol;
    double lo1, hi1, lo2, hi2;
    bool closed1, closed2;
    double m;
    double zero;
    bool swapped; // c1 is the caller's second curve

    void evalPair(double t1, double t2, double* P, double* Q)
    {
        c1.evalDerivs(t1, 0, P, false, false);
        c2.evalDerivs(t2, 0, Q, false, false);
    }
    double gap2(double t1, double t2)
    {
        double P[3], Q[3];
        evalPair(t1, t2, P, Q);
        return distanceSquared(P, Q, 3);
    }
    void refine(Candidate c);
    void accept(double t1, double t2, double d2, const double* mid);
    // On a closed curve the shorter way round counts: on [0, 10], 0.2 and 9.9 are 9.7 apart
    // directly and 0.3 across the seam.
    double paramGap(double a, double b, double lo, double hi, bool closed) const
    {
        const double d = std::fabs(a - b);
        return closed ? std::min(d, (hi - lo) - d) : d;
    }
};

// Looks for parameters where the vector joining the curves is perpendicular to both tangents.
// Trial steps come from the linear and the second-order equations, and the one with the smallest
// measured gap is taken. Leaving the loop early is no rejection: the pair reached so far still
// goes to accept.
void Refiner::refine(Candidate c)
{
    double t1 = c.t1, t2 = c.t2;
    double previous = gap2(t1, t2);
    double prevT1 = t1, prevT2 = t2, prevD2 = previous;
    for (int iteration = 0; iteration < kMaxRefineSteps; ++iteration) {
        double P[9], Q[9];
        c1.evalDerivs(t1, 2, P, false, false);
        c2.evalDerivs(t2, 2, Q, false, false);
        double T[2][3];
        if (normalizeVector(T[0], P + 3, 3) != kVecOk || normalizeVector(T[1], Q + 3, 3) != kVecOk) break;
        double diff[3];
        for (int k = 0; k < 3; ++k) diff[k] = P[k] - Q[k];
        // f_k(s, t) = T_k . (C1(t1 + s) - C2(t2 + t)) to second order, no s t term.
        double conic[2][6];
        double linear[2][3];
        // The halves come from the Taylor terms. A conic row is ordered s^2, s t, t^2, s, t, 1,
        // and linear repeats its last three entries.
        for (int k = 0; k < 2; ++k) {
            const double a = dotProduct(T[k], diff, 3);
            const double b = dotProduct(T[k], P + 3, 3);
            const double cc = -dotProduct(T[k], Q + 3, 3);
            const double d = 0.5 * dotProduct(T[k], P + 6, 3);
            const double e = -0.5 * dotProduct(T[k], Q + 6, 3);
            const double row[6] = {d, 0.0, e, b, cc, a};
            std::copy(row, row + 6, conic[k]);
            linear[k][0] = b;
            linear[k][1] = cc;
            linear[k][2] = a;
        }
        std::vector<double> steps;
        double st[2];
        // Parallel tangents make this system singular; the conics may still supply steps then.
        if (solveLinear2x2(linear[0], linear[1], st) == kVecOk) steps.insert(steps.end(), {st[0], st[1]});
        double pairs[2 * kMaxConicPairs];
        const int n = intersectConics(conic[0], conic[1], -2.0 * m, 2.0 * m, pairs);
        for (int i = 0; i < n; ++i) steps.insert(steps.end(), {pairs[2 * i], pairs[2 * i + 1]});
        if (steps.empty()) break;
        double bestD2 = DBL_MAX, n1 = t1, n2 = t2;
        for (size_t i = 0; i < steps.size(); i += 2) {
            // Clamped even on closed curves, so a meeting at the seam can be reached from either
            // end of the range; accept merges the two.
            const double a = std::clamp(t1 + steps[i], lo1, hi1);
            const double b = std::clamp(t2 + steps[i + 1], lo2, hi2);
            if (std::isnan(a) || std::isnan(b)) continue;
            const double d2 = gap2(a, b);
            if (d2 < bestD2) {
                bestD2 = d2;
                n1 = a;
                n2 = b;
            }
        }
        if (bestD2 == DBL_MAX) break;
        prevT1 = t1;
        prevT2 = t2;
        prevD2 = previous;
        if (std::fabs(n1 - t1) < tol1 && std::fabs(n2 - t2) < tol2) {
            t1 = n1;
            t2 = n2;
            previous = bestD2;
            break;
        }
        // A gap that grows by more than zero ends the run without taking the step.
        if (bestD2 > previous + zero) break;
        t1 = n1;
        t2 = n2;
        previous = bestD2;
    }
    // The convergence branch takes its step on size alone, and slight growth is let through above,
    // so the pair before the last step may be the closer one.
    if (prevD2 < previous) {
        t1 = prevT1;
        t2 = prevT2;
        previous = prevD2;
    }
    double P[3], Q[3], mid[3];
    evalPair(t1, t2, P, Q);
    for (int k = 0; k < 3; ++k) mid[k] = 0.5 * (P[k] + Q[k]);
    accept(t1, t2, distanceSquared(P, Q, 3), mid);
}

// Files a meeting or merges it with one already in the results, where the closer of the two keeps
// the slot. The negated test below also rejects a NaN gap.
void Refiner::accept(double t1, double t2, double d2, const double* mid)
{
    if (!(d2 <= sqTol)) return;
    for (int i = 0; i < results.count; ++i) {
        curveCurveIntersection& r = results[i];
        // Overlaps store parameters in point, so it cannot be compared with a midpoint.
        if (r.kind != 0) continue;
        const double d1 = paramGap(t1, r.t1, lo1, hi1, closed1);
        const double dd2 = paramGap(t2, r.t2, lo2, hi2, closed2);
        const double c = distanceSquared(mid, r.point, 3);
        bool same;
        // With midpoints apart, it is one meeting if both parameters agree within 50 tolerances.
        // With midpoints together, it is still two when either parameter differs by more than a
        // tenth of its range, as where a curve passes through the same point twice: on a range of
        // 0 to 10, a difference above 1.
        if (c >= sqTol) {
            same = d1 < 50.0 * tol1 && dd2 < 50.0 * tol2;
        } else {
            // This tighter test follows the caller's second curve through the swap, so it does not
            // depend on which curve became c1.
            const double callerSecond = swapped ? d1 : dd2;
            const double callerSecondTol = swapped ? tol1 : tol2;
            same = !(d1 > 0.1 * (hi1 - lo1) || dd2 > 0.1 * (hi2 - lo2) || callerSecond > 50.0 * callerSecondTol);
        }
        if (!same) continue;
        const double distance = std::sqrt(d2);
        if (distance < r.distance) r = {t1, t2, {mid[0], mid[1], mid[2]}, distance, 0};
        return;
    }
    results.append({t1, t2, {mid[0], mid[1], mid[2]}, std::sqrt(d2), 0});
}

// Curves that cross have samples within about a leg of each other there, so the limits scale with
// the longest squared leg a. With a = 1 and a nearest pair at b = 4, pairs below 6 are kept; with
// b = 6, above 5, the search ends.
void generalCandidates(SpTgeomBSPLcrv& c1, SpTgeomBSPLcrv& c2, std::vector<Candidate>& out)
{
    const Polyline p1(c1), p2(c2);
    if (p1.count == 0 || p2.count == 0) return;
    const double a = std::max(p1.largestLeg2(), p2.largestLeg2());
    double b = DBL_MAX;
    for (int i = 0; i < p1.count; ++i)
        for (int j = 0; j < p2.count; ++j) b = std::min(b, distanceSquared(p1.at(i), p2.at(j), 3));
    if (b > 5.0 * a) return;
    for (int i = 0; i < p1.count; ++i)
        for (int j = 0; j < p2.count; ++j) {
            const double d2 = distanceSquared(p1.at(i), p2.at(j), 3);
            if (d2 < 2.0 * a + b) out.push_back({p1.params[i], p2.params[j], d2});
        }
}

// The polyline's segment i: its end points and parameter interval.
struct Segment {
    // A length of 0 marks a segment without direction. Callers skip it, since segmentParam and
    // classifyOnSegment divide by the length.
    double A[3], B[3];
    double k0, k1;
    double length;
    double dir[3];
};

// A degree 1 curve reaches control point i at knot i + 1: with knots 0, 0, 1, 2, 2, segment 1
// covers the parameters 1 to 2.
Segment segmentOf(SpTgeomBSPLcrv& polyline, int i)
{
    Segment s;
    polyline.getControlPoint(i, s.A);
    polyline.getControlPoint(i + 1, s.B);
    s.k0 = polyline.knots()[i + 1];
    s.k1 = polyline.knots()[i + 2];
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = s.B[k] - s.A[k];
    s.length = 0.0;
    if (normalizeVectorLength(s.dir, d, &s.length, 3) != kVecOk) s.length = 0.0;
    return s;
}

// along is a length, not a fraction: 3 on a segment of length 4 over knots 1 to 2 gives 1.75. The
// clamp absorbs the small overshoot that polylinePair admits.
double segmentParam(const Segment& s, double along)
{
    return std::clamp(s.k0 + along / s.length * (s.k1 - s.k0), std::min(s.k0, s.k1), std::max(s.k0, s.k1));
}

// The straight side needs no sampling: the curve's samples are projected onto the segments, and
// beyond a segment's end that end is the nearest point. t1 belongs to the polyline, so it must be
// the refiner's c1.
void polylineCurveCandidates(SpTgeomBSPLcrv& polyline, SpTgeomBSPLcrv& curve, double zero, std::vector<Candidate>& out)
{
    const Polyline p(curve);
    if (p.count == 0) return;
    const double a = p.largestLeg2();
    std::vector<Candidate> all;
    double e = DBL_MAX;
    for (int i = 0; i < polyline.n(); ++i) {
        const Segment s = segmentOf(polyline, i);
        if (!(s.length > zero)) continue;
        for (int j = 0; j < p.count; ++j) {
            const double* X = p.at(j);
            double rel[3];
            for (int k = 0; k < 3; ++k) rel[k] = X[k] - s.A[k];
            const double along = dotProduct(rel, s.dir, 3);
            Candidate c;
            c.t2 = p.params[j];
            if (along <= 0.0) {
                c.t1 = s.k0;
                c.d2 = distanceSquared(X, s.A, 3);
            } else if (along >= s.length) {
                c.t1 = s.k1;
                c.d2 = distanceSquared(X, s.B, 3);
            } else {
                double foot[3];
                for (int k = 0; k < 3; ++k) foot[k] = s.A[k] + along * s.dir[k];
                c.t1 = segmentParam(s, along);
                c.d2 = distanceSquared(X, foot, 3);
            }
            e = std::min(e, c.d2);
            all.push_back(c);
        }
    }
    // Candidates are gathered first because e is not final until the last one; the limits match
    // those of generalCandidates.
    if (e > 5.0 * a) return;
    for (const Candidate& c : all)
        if (c.d2 < 2.0 * a + e) out.push_back(c);
}

// Unit projection parameter of X on segment s with margin m (of the unit range): -1 before, 1
// after, 0 inside (then clamped to [0, 1]).
int classifyOnSegment(const Segment& s, const double* X, double margin, double* u)
{
    double rel[3];
    for (int k = 0; k < 3; ++k) rel[k] = X[k] - s.A[k];
    // For tol 0.01 on a length of 2 the caller's margin is 0.005. u is written for code 0 alone,
    // so it must not be used with the others.
    const double f = dotProduct(rel, s.dir, 3) / s.length;
    if (f < -margin) return -1;
    if (f > 1.0 + margin) return 1;
    *u = std::clamp(f, 0.0, 1.0);
    return 0;
}

double interpolate(const Segment& s, double u) { return s.k0 + u * (s.k1 - s.k0); }

// Expects parallel segments within tol. Say p covers x = 0 to 4 with parameters 0 to 4, and q
// covers 3 to 7 with parameters 0 to 1. Then uq0 = 0.75, cq1 = 1 and up1 = 0.25, so the overlap is
// 3 to 4 on p and 0 to 0.25 on q, in the same direction: kind 2.
void polylineOverlap(const Segment& p, const Segment& q, double tol, SpTcrvCRVresults& results)
{
    double uq0 = 0, uq1 = 0, up0 = 0, up1 = 0;
    const int cq0 = classifyOnSegment(p, q.A, tol / p.length, &uq0);
    const int cq1 = classifyOnSegment(p, q.B, tol / p.length, &uq1);
    const int cp0 = classifyOnSegment(q, p.A, tol / q.length, &up0);
    const int cp1 = classifyOnSegment(q, p.B, tol / q.length, &up1);
    // Both ends of q beyond the same end of p means no overlap; codes -1 and 1 together mean q
    // spans p.
    if (!(cq0 != cq1 || cq1 == 0)) return;
    // Interval ends on each polyline, paired: (t on the first, t on the second).
    double a1, a2, b1, b2;
    if (cq0 == 0 && cq1 == 0) {
        a1 = interpolate(p, uq0), a2 = q.k0;
        b1 = interpolate(p, uq1), b2 = q.k1;
    } else if (cq0 != 0 && cq1 != 0) {
        // When an end of p misses q's own margin, the end of q lying on that side is used instead.
        a1 = p.k0, a2 = cp0 == 0 ? interpolate(q, up0) : (cq0 == -1 ? q.k0 : q.k1);
        b1 = p.k1, b2 = cp1 == 0 ? interpolate(q, up1) : (cq1 == 1 ? q.k1 : q.k0);
    } else {
        // One end of the second inside the first; the other end lies beyond one end of the
        // first, and that end of the first lies inside the second.
        const bool q0Inside = cq0 == 0;
        a1 = interpolate(p, q0Inside ? uq0 : uq1);
        a2 = q0Inside ? q.k0 : q.k1;
        const int outside = q0Inside ? cq1 : cq0;
        if (outside == -1) {
            b1 = p.k0;
            b2 = cp0 == 0 ? interpolate(q, up0) : a2;
        } else {
            b1 = p.k1;
            b2 = cp1 == 0 ? interpolate(q, up1) : a2;
        }
    }
    // An overlap is stored as two ascending intervals: t1 to point[0] on the first polyline and t2
    // to point[1] on the second. kind keeps the direction that sorting loses: 2 for the same way,
    // 1 for opposite ways.
    curveCurveIntersection r{};
    const bool sameWay = (a1 < b1) == (a2 < b2);
    r.t1 = std::min(a1, b1);
    r.point[0] = std::max(a1, b1);
    r.t2 = std::min(a2, b2);
    r.point[1] = std::max(a2, b2);
    r.point[2] = 0.0;
    r.distance = 0.0;
    r.kind = sameWay ? 2 : 1;
    results.append(r);
}

void polylinePair(SpTgeomBSPLcrv& first, SpTgeomBSPLcrv& second, double tol, double zero, SpTcrvCRVresults& results)
{
    for (int i = 0; i < first.n(); ++i) {
        const Segment p = segmentOf(first, i);
        if (!(p.length > zero)) continue;
        for (int j = 0; j < second.n(); ++j) {
            const Segment q = segmentOf(second, j);
            if (!(q.length > zero)) continue;
            double mid[3], s1 = 0, s2 = 0, distance = 0;
            // s1 and s2 are lengths along the unit directions. A code other than kVecOk is handled
            // as parallel lines, which go to the overlap test if they lie within tol.
            const int code = closestApproachOfLines(p.A, p.dir, q.A, q.dir, true, mid, &s1, &s2, &distance);
            if (!(distance <= tol)) continue;
            if (code == kVecOk) {
                if (s1 < -tol || s1 > p.length + tol || s2 < -tol || s2 > q.length + tol) continue;
                results.append({segmentParam(p, s1), segmentParam(q, s2), {mid[0], mid[1], mid[2]}, distance, 0});
            } else {
                polylineOverlap(p, q, tol, results);
            }
        }
    }
}

} // namespace

// Appends to results and returns 1 on every path, so the caller must look at results to learn
// whether the curves meet. Box, degree and size tests come first, because the candidate searches
// compare all sample pairs.
int intersectCurve(SpTgeomBSPLcrv& first, SpTgeomBSPLcrv& second, SpTcrvCRVresults& results, SpTtolerances& tol,
                   double distanceTolerance)
{
    const double acc = tol.currentAccuracy();
    const double scale = lengthScale(tol, first, second);
    const double lengthTol = scale * acc;
    const SpTboxREC* a = first.getBoundingBox(false);
    const SpTboxREC* b = second.getBoundingBox(false);
    if (!a || !b || a->isEmpty() || b->isEmpty()) return 1;
    for (int k = 0; k < 3; ++k)
        if (a->minCorner[k] > b->maxCorner[k] + lengthTol || b->minCorner[k] > a->maxCorner[k] + lengthTol) return 1;
    const double zero = tol.computationalAccuracy;
    // Step curves (degree 0) and curves shrunk to a point meet everything everywhere: every
    // sample pair would become a meeting of its own.
    if (first.degree() < 1 || second.degree() < 1) return 1;
    if (!(boxLargestExtent(a) > lengthTol) || !(boxLargestExtent(b) > lengthTol)) return 1;
    if (first.degree() == 1 && second.degree() == 1) {
        polylinePair(first, second, lengthTol, zero, results);
        return 1;
    }
    // polylineCurveCandidates needs the polyline as c1.
    const bool swap = second.degree() == 1 && first.degree() != 1;
    SpTgeomBSPLcrv& c1 = swap ? second : first;
    SpTgeomBSPLcrv& c2 = swap ? first : second;
    double sqTol;
    if (distanceTolerance < 0.0) {
        const double d = scale * tol.samePointTolerance;
        // This is (10 d) squared, but at least a gap of 1e-4: for d = 1e-6 the first term is
        // 1e-10, so 1e-8 applies.
        sqTol = std::max(100.0 * d * d, 1e-8);
    } else {
        sqTol = distanceTolerance * distanceTolerance;
    }
    const double range1 = c1.rangeEnd() - c1.rangeStart(), range2 = c2.rangeEnd() - c2.rangeStart();
    // Swapped meetings carry t1 and t2 in reverse, so they are collected apart; accept would
    // otherwise compare them with entries in the caller's order.
    SpTcrvCRVresults own(results.growStep);
    SpTcrvCRVresults& target = swap ? own : results;
    Refiner refiner{c1,
                    c2,
                    target,
                    acc * range1,
                    acc * range2,
                    sqTol,
                    c1.rangeStart(),
                    c1.rangeEnd(),
                    c2.rangeStart(),
                    c2.rangeEnd(),
                    c1.isClosed(),
                    c2.isClosed(),
                    std::max(range1, range2),
                    zero,
                    swap};
    std::vector<Candidate> candidates;
    if (c1.degree() == 1) polylineCurveCandidates(c1, c2, zero, candidates);
    else generalCandidates(c1, c2, candidates);
    for (const Candidate& c : candidates) refiner.refine(c);
    if (swap) {
        for (int i = 0; i < own.count; ++i) {
            curveCurveIntersection r = own[i];
            std::swap(r.t1, r.t2);
            if (r.kind != 0) std::swap(r.point[0], r.point[1]);
            results.append(r);
        }
    }
    return 1;
}

// Drops meetings at the ends of C and those where the curves run nearly parallel. True means an
// overlap, which empties the results, or, with shallow set, a remaining meeting at a flat angle,
// which leaves them unfiltered. False means the results are filtered.
bool filterCrossings(SpTgeomBSPLcrv& first, SpTgeomBSPLcrv& C, SpTcrvCRVresults& results, bool shallow,
                     double tolerance, SpTtolerances& tol)
{
    double q;
    if (tolerance < 0.0) {
        // Read before the bracket pushes C's own scale; DBL_MAX lets that one win when the caller
        // has pushed none.
        const double s0 = tol.scaleStack.count > 0 ? tol.currentScale() : DBL_MAX;
        SpTtolBRACKET bracket(tol);
        bracket.pushScale(std::max(C.largestExtent(), tol.computationalAccuracy));
        const double s1 = tol.currentScale();
        bracket.popAll();
        const double d = std::min(s1, s0) * tol.samePointTolerance;
        q = 100.0 * d * d;
    } else {
        q = tolerance * tolerance;
    }
    double e = 1e-4 * (C.rangeEnd() - C.rangeStart());
    if (tol.sameKnotTolerance > e) e = 50.0 * tol.sameKnotTolerance;
    double S[3], E[3];
    C.evalDerivs(C.rangeStart(), 0, S, false, false);
    C.evalDerivs(C.rangeEnd(), 0, E, true, false);
    std::vector<bool> dropped(static_cast<size_t>(results.count), false);
    for (int i = 0; i < results.count; ++i) {
        const curveCurveIntersection& r = results[i];
        if (r.kind != 0) {
            // Whatever the shallow flag: a curve that runs along the other cannot cut it.
            results.count = 0;
            return true;
        }
        // q can only grow, so a loose meeting widens the end zone for those after it too: a
        // distance of 0.01 gives a radius of at least 0.05.
        q = std::max(q, 25.0 * r.distance * r.distance);
        double a[6], b[6];
        const bool tangentsKnown = first.evalUnitTangent(r.t1, a, false) == kVecOk &&
                                   C.evalUnitTangent(r.t2, b, false) == kVecOk;
        // One minus |cos| of the angle between the tangents: 1e-4 is about 0.8 degrees and 0.2
        // about 37. Unknown tangents count as parallel, so such a meeting is dropped.
        const double offAngle = tangentsKnown ? 1.0 - std::fabs(dotProduct(a + 3, b + 3, 3)) : 0.0;
        if (distanceSquared(r.point, S, 3) <= q || std::fabs(r.t2 - C.rangeStart()) < e ||
            distanceSquared(r.point, E, 3) <= q || std::fabs(r.t2 - C.rangeEnd()) < e || offAngle < 1e-4) {
            dropped[static_cast<size_t>(i)] = true;
            continue;
        }
        if (shallow && offAngle < 0.2) return true;
    }
    // Compacts in place and keeps the order; kept never passes i, so no entry is overwritten
    // before it is read.
    int kept = 0;
    for (int i = 0; i < results.count; ++i)
        if (!dropped[static_cast<size_t>(i)]) results[kept++] = results[i];
    results.count = kept;
    return false;
}
