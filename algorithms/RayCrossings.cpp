// Ray crossings of a parameter-space loop: meetings sorted along the loop, near ones merged
// (a vertex hit twice counts once, overlap ends fold into their overlap), each classed by the side
// the loop takes after it, then counted along the ray where the side changes.
#include "algorithms/RayCrossings.h"

#include "algorithms/LinePieceIntersection.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct LoopPoint {
    int curve;
    double t;
};

double rangeStart(SpTcrvCRVintsec& loop, int i) { return loop.curve(i)->rangeStart(); }
double rangeEnd(SpTcrvCRVintsec& loop, int i) { return loop.curve(i)->rangeEnd(); }

void evalLoop(SpTcrvCRVintsec& loop, const LoopPoint& at, double* out)
{
    double P[3];
    SpTgeomBSPLcrv* c = loop.curve(at.curve);
    c->evalDerivs(std::clamp(at.t, c->rangeStart(), c->rangeEnd()), 0, P, false, false);
    out[0] = P[0];
    out[1] = P[1];
}

// The loop point half-way along the parameter arc from b on curve i to e on the next curve j.
LoopPoint halfwayAcross(SpTcrvCRVintsec& loop, int i, double b, int j, double e)
{
    const double first = rangeEnd(loop, i) - b;
    const double second = e - rangeStart(loop, j);
    const double half = 0.5 * (first + second);
    if (half <= first) return {i, std::min(b + half, rangeEnd(loop, i))};
    return {j, std::min(rangeStart(loop, j) + (half - first), rangeEnd(loop, j))};
}

int nextCurve(SpTcrvCRVintsec& loop, int i) { return (i + 1) % loop.curveCount(); }

double loopEndParam(const curveIntersectionRecord& r) { return isOverlapRecord(r) ? r.y : r.curveParam; }

// Where a meeting starts (atEnd false) or ends on the loop, as a point.
void meetingPoint(const curveIntersectionRecord& r, bool atEnd, SpTcrvCRVintsec& loop, double* out)
{
    if (!isOverlapRecord(r)) {
        out[0] = r.x;
        out[1] = r.y;
        return;
    }
    evalLoop(loop, {r.curveIndex, atEnd ? r.y : r.curveParam}, out);
}

struct Merger {
    SpTintsecLIST& list;
    SpTcrvCRVintsec& loop;
    const double* P;
    const double* D;
    double near2;
    // How far off the ray a vertex still lies on it.
    double onRay;

    bool close(const double* a, const double* b) const
    {
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) <= near2;
    }
    int successor(int a) const
    {
        for (int k = 1; k < list.count; ++k) {
            const int s = (a + k) % list.count;
            if (list[s].lineIndex >= 0) return s;
        }
        return a;
    }
    // a's start (or end) against b's start: both points and the loop between them near.
    bool isNear(int a, bool aEnd, int b) const
    {
        const curveIntersectionRecord& A = list[a];
        const curveIntersectionRecord& B = list[b];
        double X[2], Y[2], M[2];
        meetingPoint(A, aEnd, loop, X);
        meetingPoint(B, false, loop, Y);
        if (!close(X, Y)) return false;
        const double ta = aEnd ? loopEndParam(A) : A.curveParam;
        LoopPoint mid;
        if (A.curveIndex == B.curveIndex) {
            double half = 0.5 * (ta + B.curveParam);
            SpTgeomBSPLcrv* c = loop.curve(A.curveIndex);
            const double range = c->rangeEnd() - c->rangeStart();
            // On a one-curve loop the shorter way may run across the seam.
            if (loop.curveCount() == 1 && std::fabs(ta - B.curveParam) > 0.5 * range) {
                half += 0.5 * range;
                if (half > c->rangeEnd()) half -= range;
            }
            mid = {A.curveIndex, half};
        } else if (nextCurve(loop, A.curveIndex) == B.curveIndex) {
            mid = halfwayAcross(loop, A.curveIndex, ta, B.curveIndex, B.curveParam);
        } else if (nextCurve(loop, B.curveIndex) == A.curveIndex) {
            mid = halfwayAcross(loop, B.curveIndex, B.curveParam, A.curveIndex, ta);
        } else {
            return false;
        }
        evalLoop(loop, mid, M);
        return close(M, X) && close(M, Y);
    }
    double rayDistance(int a) const
    {
        const curveIntersectionRecord& A = list[a];
        return std::fabs((A.x - P[0]) * D[1] - (A.y - P[1]) * D[0]);
    }
    // Which side of the ray a point lies on: 0 within onRay of it.
    int sideOf(const double* X) const
    {
        const double s = (X[0] - P[0]) * D[1] - (X[1] - P[1]) * D[0];
        return s > onRay ? 1 : s < -onRay ? -1 : 0;
    }
    // Whether the hit's curve crosses the ray there from the vertex's side: its point as far
    // before the hit as the vertex lies after it is on the other side. A hit at the vertex
    // itself, or on a curve that only comes within the hit reach of the ray, does not.
    bool crossesBeforeVertex(const curveIntersectionRecord& R, double vertexParam, int vertexSide) const
    {
        double M[2];
        evalLoop(loop, {R.curveIndex, 2.0 * R.curveParam - vertexParam}, M);
        return sideOf(M) == -vertexSide;
    }
    // Point hits on two curves of the loop whose shared vertex lies off the ray, each curve
    // crossing the ray on its way to the vertex: the loop crosses there twice, out past the ray
    // to the vertex and back. A hole's corner a few thousandths past a grid line has its two
    // edges cross the line either side of it; taken for one meeting at the corner, the ring left
    // the corner beyond the line without crossing back, and the cells on either side of the line
    // each took or left the corner's tip. A line through a vertex (off it by rounding), or a
    // spline corner a hair off the line whose other curve stays on the vertex's side, is met once.
    bool meetEitherSideOfVertex(int a, int b) const
    {
        const curveIntersectionRecord& A = list[a];
        const curveIntersectionRecord& B = list[b];
        if (A.curveIndex == B.curveIndex || isOverlapRecord(A) || isOverlapRecord(B)) return false;
        // The vertex isNear went across (of a loop of two curves, the one after A's).
        int first = A.curveIndex, second = B.curveIndex;
        if (nextCurve(loop, first) != second) std::swap(first, second);
        if (nextCurve(loop, first) != second) return false;
        double end[2], start[2];
        evalLoop(loop, {first, rangeEnd(loop, first)}, end);
        evalLoop(loop, {second, rangeStart(loop, second)}, start);
        const int side = sideOf(end);
        if (side == 0 || sideOf(start) != side) return false;
        const curveIntersectionRecord& onFirst = A.curveIndex == first ? A : B;
        const curveIntersectionRecord& onSecond = A.curveIndex == first ? B : A;
        return crossesBeforeVertex(onFirst, rangeEnd(loop, first), side) &&
               crossesBeforeVertex(onSecond, rangeStart(loop, second), side);
    }

    void absorbIntoOverlap(int a)
    {
        for (int guard = 0; guard < list.count; ++guard) {
            const int s = successor(a);
            if (s == a) return;
            curveIntersectionRecord& A = list[a];
            curveIntersectionRecord& S = list[s];
            if (isNear(a, false, s)) {
                if (!isOverlapRecord(S)) {
                    S.lineIndex = -1;
                    continue;
                }
                if (S.curveIndex == A.curveIndex) {
                    S.curveParam = A.curveParam;
                    A.lineIndex = -1;
                }
                return;
            }
            if (isNear(a, true, s)) {
                if (!isOverlapRecord(S)) {
                    S.lineIndex = -1;
                    continue;
                }
                if (S.curveIndex == A.curveIndex) {
                    A.y = S.curveParam;
                } else {
                    A.y = rangeEnd(loop, A.curveIndex);
                    S.curveParam = rangeStart(loop, S.curveIndex);
                }
                return;
            }
            return;
        }
    }

    void mergePointHit(int a)
    {
        for (int guard = 0; guard < list.count; ++guard) {
            const int s = successor(a);
            if (s == a || !isNear(a, false, s) || meetEitherSideOfVertex(a, s)) return;
            if (isOverlapRecord(list[s])) {
                list[a].lineIndex = -1;
                return;
            }
            if (rayDistance(s) >= rayDistance(a)) {
                list[s].lineIndex = -1;
                continue;
            }
            list[a].lineIndex = -1;
            return;
        }
    }
};

// Two overlaps that follow each other along the loop without a gap.
bool overlapsContinue(const curveIntersectionRecord& a, const curveIntersectionRecord& b, SpTcrvCRVintsec& loop,
                      double eps)
{
    if (!isOverlapRecord(a) || !isOverlapRecord(b)) return false;
    if (a.curveIndex == b.curveIndex) return std::fabs(a.y - b.curveParam) < eps;
    return nextCurve(loop, a.curveIndex) == b.curveIndex && std::fabs(a.y - rangeEnd(loop, a.curveIndex)) < eps &&
           std::fabs(b.curveParam - rangeStart(loop, b.curveIndex)) < eps;
}

} // namespace

int rayLoopIntersections(const double* start, const double* end, SpTcrvCRVintsec& loop, SpTintsecLIST& results,
                         SpTtolerances& tol)
{
    SpTgeomBSPLcrv ray(2, 2, 1, 1);
    double* knots = ray.knots();
    knots[0] = knots[1] = knots[2] = 0.0;
    knots[3] = knots[4] = knots[5] = 1.0;
    const double cps[6] = {start[0], start[1], 0.5 * (start[0] + end[0]), 0.5 * (start[1] + end[1]), end[0], end[1]};
    std::copy(cps, cps + 6, ray.points);
    SpTgeomBSPLcrv* list[1] = {&ray};
    SpTcrvCRVintsec raySet(list, 1, 1);
    return raySet.intersect(loop, results, tol);
}

int sideAfterIntersection(const curveIntersectionRecord& a, const curveIntersectionRecord& b, SpTcrvCRVintsec& loop,
                          const double* P, const double* D)
{
    const int n = loop.curveCount();
    const double e = loopEndParam(a);
    LoopPoint E{a.curveIndex, e};
    const bool self = &a == &b;
    int k = ((b.curveIndex - a.curveIndex) % n + n) % n;
    if (!self && n > 1 && k == 0 && b.curveParam <= e) k = n;
    if (!self && k > 0) {
        if (k > 1) {
            const int c = (a.curveIndex + k / 2) % n;
            E = {c, 0.5 * (rangeStart(loop, c) + rangeEnd(loop, c))};
        } else {
            E = halfwayAcross(loop, a.curveIndex, e, b.curveIndex, b.curveParam);
        }
    } else if (self) {
        const double lo = rangeStart(loop, a.curveIndex), hi = rangeEnd(loop, a.curveIndex);
        const double t = b.curveParam - 0.5 * (hi - lo);
        if (t >= lo) {
            E.t = t;
        } else if (n == 1) {
            E.t = t + (hi - lo);
        } else {
            const int c = nextCurve(loop, a.curveIndex);
            E = {c, 0.5 * (rangeStart(loop, c) + rangeEnd(loop, c))};
        }
    } else if (b.curveParam < e) {
        const double lo = rangeStart(loop, a.curveIndex), hi = rangeEnd(loop, a.curveIndex);
        const double half = 0.5 * ((hi - e) + (b.curveParam - lo));
        E.t = e + half <= hi ? e + half : lo + (half - (hi - e));
    } else {
        E.t = 0.5 * (e + b.curveParam);
    }
    double X[2];
    evalLoop(loop, E, X);
    return D[0] * (X[1] - P[1]) - D[1] * (X[0] - P[0]) > 0.0 ? kLoopLeftOfRay : kLoopRightOfRay;
}

void mergeLoopIntersections(SpTintsecLIST& results, const double* P, const double* D, SpTcrvCRVintsec& loop,
                            SpTtolerances& tol)
{
    const double span = parameterPlaneTolerance(tol);
    const double near = std::sqrt(2.5) * span;
    // A point lies off the ray beyond the computational accuracy (8e-7 of the merging reach on a
    // plate where the hits lie within 1e-11 of it): two hits beside a vertex stay apart by whether
    // their curves cross, not by how far off the vertex lies (hole corners 1e-4 to 0.7 of it).
    const double onRay = tol.computationalAccuracy * tol.currentParameterScale();
    Merger merger{results, loop, P, D, near * near, onRay};
    for (int a = 0; a < results.count; ++a)
        if (results[a].lineIndex >= 0 && isOverlapRecord(results[a])) merger.absorbIntoOverlap(a);
    for (int a = 0; a < results.count; ++a)
        if (results[a].lineIndex >= 0 && !isOverlapRecord(results[a])) merger.mergePointHit(a);
    int kept = 0;
    for (int a = 0; a < results.count; ++a)
        if (results[a].lineIndex >= 0) results[kept++] = results[a];
    results.count = kept;
}

int nextSideChange(int a, const SpTintsecLIST& results, const double* P, const double* D, SpTcrvCRVintsec& loop,
                   int* last, double eps)
{
    const int n = results.count;
    int i = a;
    for (int step = 1; step < n; ++step) {
        const int j = (i + 1) % n;
        if (!overlapsContinue(results[i], results[j], loop, eps)) break;
        i = j;
    }
    *last = i;
    return sideAfterIntersection(results[i], results[(i + 1) % n], loop, P, D);
}

int countRayCrossings(SpTintsecLIST& results, SpTcrvCRVintsec& loop, const double* start, const double* end, double x,
                      SpTtolerances& tol)
{
    if (results.count < 2) return 0;
    std::stable_sort(results.items, results.items + results.count,
                     [](const curveIntersectionRecord& a, const curveIntersectionRecord& b) {
                         return compareIntersections(a, b) < 0;
                     });
    double D[2] = {end[0] - start[0], end[1] - start[1]};
    const double length = std::hypot(D[0], D[1]);
    if (!(length > 0.0)) return 0;
    D[0] /= length;
    D[1] /= length;
    mergeLoopIntersections(results, start, D, loop, tol);
    const int n = results.count;
    if (n == 0) return 0;
    std::vector<int> side(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const curveIntersectionRecord& a = results[i];
        const curveIntersectionRecord& b = results[(i + 1) % n];
        if (n > 1 && overlapsContinue(a, b, loop, tol.computationalAccuracy))
            side[static_cast<size_t>(i)] = (a.kind & 3) == 1 ? kOverlapAgainst : kOverlapWith;
        else
            side[static_cast<size_t>(i)] = sideAfterIntersection(a, b, loop, start, D);
    }
    auto continuesOverlap = [&](int i) {
        return side[static_cast<size_t>(i)] == kOverlapAgainst || side[static_cast<size_t>(i)] == kOverlapWith;
    };
    // A meeting crosses when the loop arrives on one side and leaves on the other; the side it
    // arrives on is the one it left the meeting before (over a run of overlaps, the meeting
    // before the run). A walk along the ray that compares each meeting with the one met before
    // on the ray counts a touch at a vertex and skips the real crossing next to it.
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (continuesOverlap(i) || x > results[i].lineParam) continue;
        int before = (i + n - 1) % n;
        while (before != i && continuesOverlap(before)) before = (before + n - 1) % n;
        if (before != i && side[static_cast<size_t>(before)] != side[static_cast<size_t>(i)]) ++count;
    }
    return count;
}
