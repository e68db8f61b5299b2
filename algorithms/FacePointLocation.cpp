// Point location in face parameter space: a diagonal ray through the point across each loop's
// box, hits within the tolerance along the ray meaning "on the boundary", parity otherwise.
#include "algorithms/FacePointLocation.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/RayCrossings.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Finds where a parameter point lies against a face's loops by shooting a ray and reading its
// hits. locateInLoop builds a diagonal ray and leaves the verdict to locateOnRay, which looks for
// overlaps and close hits before it counts crossings; locateInFace combines the verdicts, outer
// loop first. pullPointIntoFace sends its ray through a centre and the point instead, and at the
// first loop that has the point on its wrong side it moves the point to the hit chosen by
// nearestCrossing.
double distance2d(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

void curvePoint(SpTcrvCRVintsec& loop, int curve, double t, double* out)
{
    double X[3];
    loop.curve(curve)->evalDerivs(t, 0, X, false, false);
    out[0] = X[0];
    out[1] = X[1];
}

// Refines the parameter of the foot of P on the curve from t; false when the search fails.
bool refineOnCurve(SpTcrvCRVintsec& loop, int curve, const double* P, double* t, double* foot, SpTtolerances& tol)
{
    // P is copied because pullPointIntoFace passes the same array as P and as foot. The search
    // also works on local values, so a failure leaves t and foot unchanged.
    const double Q[3] = {P[0], P[1], 0.0};
    double value = *t, F[3], bound = DBL_MAX;
    if (closestPointFrom(*loop.curve(curve), Q, &value, F, &bound, tol, 0.0, false) != kGeomFound) return false;
    *t = value;
    if (foot) {
        foot[0] = F[0];
        foot[1] = F[1];
    }
    return true;
}

} // namespace

int locateOnRay(SpTintsecLIST& hits, SpTcrvCRVintsec& loop, const double* start, const double* end, double x, double w,
                int* curve, double* param, bool* overlap, SpTtolerances& tol)
{
    *overlap = false;
    double best = DBL_MAX;
    for (int i = 0; i < hits.count; ++i) {
        const curveIntersectionRecord& h = hits[i];
        // An overlap covers the ray from lineParam to x and the curve from curveParam to y. It
        // decides at once, even over a close single hit found earlier in the list.
        if (isOverlapRecord(h) && h.lineParam < x && x < h.x + w) {
            *overlap = true;
            *curve = h.curveIndex;
            // The fraction along the ray span is carried over to the curve span, backwards unless
            // the kind bits are 2. For a ray span of 0.2 to 0.6 and x = 0.3, f is 0.25; a curve
            // span of 1 to 3 then gives 1.5 forwards or 2.5 backwards.
            const double f = h.x > h.lineParam ? (x - h.lineParam) / (h.x - h.lineParam) : 0.0;
            double t = (h.kind & 3) == 2 ? h.curveParam + (h.y - h.curveParam) * f
                                         : h.curveParam + (h.y - h.curveParam) * (1.0 - f);
            // x may pass the end of the overlap by up to w, which makes f exceed 1, so the
            // parameter is held within the curve span.
            if (t < h.curveParam) t = h.curveParam;
            else if (t > h.y) t = h.y;
            *param = t;
            return 0;
        }
        const double gap = std::fabs(h.lineParam - x);
        if (gap < w && gap < best) {
            *curve = h.curveIndex;
            *param = h.curveParam;
            best = gap;
        }
    }
    if (best != DBL_MAX) return 0;
    // Reached only when no hit is close to the point, so an odd number of crossings means inside
    // and an even number outside.
    return countRayCrossings(hits, loop, start, end, x, tol) % 2 == 1 ? 1 : -1;
}

int locateInLoop(SpTcrvCRVintsec& loop, const double* P, int* status, int* curve, double* param, SpTtolerances& tol)
{
    *status = 1;
    const double P3[3] = {P[0], P[1], 0.0};
    // A point outside the box needs no ray, and status stays 1 because this answer is certain.
    if (loop.box.isEmpty() || isPointOutsideBox(&loop.box, P3, 0.0)) return -1;
    // Along (1, 1) from beyond one corner of the box to beyond the other.
    const SpTboxREC& b = loop.box;
    // The added 1 puts both ray ends clear of the box. For P = (2, 3) and a box from (0, 0) to (4,
    // 4), a is 4 and c is 3, so the ray runs from (-2, -1) to (5, 6).
    const double a = std::max(P[1] - b.minCorner[1], P[0] - b.minCorner[0]) + 1.0;
    const double c = std::max(b.maxCorner[1] - P[1], b.maxCorner[0] - P[0]) + 1.0;
    const double start[2] = {P[0] - a, P[1] - a};
    const double end[2] = {P[0] + c, P[1] + c};
    SpTintsecLIST hits(8);
    *status = rayLoopIntersections(start, end, loop, hits, tol);
    if (*status != 1 || hits.count == 0) return -1;
    const double L = distance2d(start, end);
    const double x = distance2d(P, start) / L;
    // Hits are measured as fractions of the ray, so the tolerance is divided by its length too.
    const double w = parameterPlaneTolerance(tol) / L;
    bool overlap = false;
    const int result = locateOnRay(hits, loop, start, end, x, w, curve, param, &overlap, tol);
    // The parameter from an overlap is only a linear estimate, so it is refined; if that fails,
    // the estimate stands.
    if (result == 0 && overlap) refineOnCurve(loop, *curve, P, param, nullptr, tol);
    return result;
}

int locateInFace(SpTcrvCRVintsec* const* loops, int loopCount, const double* P, int* status, int* loop, int* curve,
                 double* param, SpTtolerances& tol)
{
    *loop = -1;
    if (loopCount < 1) return -1;
    const int outer = locateInLoop(*loops[0], P, status, curve, param, tol);
    if (outer == 0) *loop = 0;
    if (outer != 1) return outer;
    for (int i = 1; i < loopCount; ++i) {
        const int r = locateInLoop(*loops[i], P, status, curve, param, tol);
        if (*status != 1) continue;
        if (r == 0) {
            *loop = i;
            return 0;
        }
        // Inside a hole means outside the face. The point is inside only when the outer loop holds
        // it and no later loop claims it.
        if (r == 1) return -1;
    }
    return 1;
}

bool nearestCrossing(const SpTintsecLIST& hits, double g, double x, int* curve, double* param, double eps)
{
    double before = -DBL_MAX, after = DBL_MAX;
    int beforeCurve = -1, afterCurve = -1;
    double beforeParam = 0.0, afterParam = 0.0;
    // Keeps the closest hit on each side of x; one exactly at x counts as before, and of equal
    // hits the first is kept.
    auto offer = [&](double r, int c, double l) {
        if (r <= x) {
            if (r > before) {
                before = r;
                beforeCurve = c;
                beforeParam = l;
            }
        } else if (r < after) {
            after = r;
            afterCurve = c;
            afterParam = l;
        }
    };
    for (int i = 0; i < hits.count; ++i) {
        const curveIntersectionRecord& h = hits[i];
        if (!isOverlapRecord(h)) {
            offer(h.lineParam, h.curveIndex, h.curveParam);
        } else if ((h.kind & 3) == 2) {
            offer(h.lineParam, h.curveIndex, h.curveParam);
            offer(h.x, h.curveIndex, h.y);
        } else {
            // The curve runs against the ray here, so the start of the ray span belongs to the
            // curve's end parameter y.
            offer(h.lineParam, h.curveIndex, h.y);
            offer(h.x, h.curveIndex, h.curveParam);
        }
    }
    // A hit before the centre lies on the far side of it and is passed over. With g = 0.5 and x =
    // 0.8, hits at 0.3 and 0.9 give 0.9, while a hit at 0.6 would be taken.
    if (beforeCurve >= 0 && before >= g - eps) {
        *curve = beforeCurve;
        *param = beforeParam;
        return true;
    }
    if (afterCurve >= 0) {
        *curve = afterCurve;
        *param = afterParam;
        return true;
    }
    return false;
}

bool pullPointIntoFace(SpTcrvCRVintsec* const* loops, int loopCount, const double* C, double* P, const double* spans,
                       const double* tolerances, int* loop, int* curve, double* param, SpTtolerances& tol)
{
    double d[2] = {P[0] - C[0], P[1] - C[1]};
    const double length = std::hypot(d[0], d[1]);
    if (!(length > 0.0)) return false;
    d[0] /= length;
    d[1] /= length;
    // The ray reaches M to both sides of C, so g comes out as 0.5. With M = 10 and P 4 away from
    // C, x is 14 / 20 = 0.7.
    const double M = std::max(spans[0], spans[1]);
    const double start[2] = {C[0] - M * d[0], C[1] - M * d[1]};
    const double end[2] = {C[0] + M * d[0], C[1] + M * d[1]};
    const double L = distance2d(start, end);
    if (!(L > 0.0)) return false;
    const double g = distance2d(C, start) / L;
    const double x = distance2d(P, start) / L;
    // The tolerance along the ray from the per-axis ones; the absolute components keep it
    // positive whichever way the ray runs.
    const double w = (std::fabs(d[0]) * tolerances[0] + std::fabs(d[1]) * tolerances[1]) / L;
    for (int i = 0; i < loopCount; ++i) {
        SpTcrvCRVintsec& set = *loops[i];
        SpTintsecLIST hits(8);
        rayLoopIntersections(start, end, set, hits, tol);
        bool overlap = false;
        const int r = locateOnRay(hits, set, start, end, x, w, curve, param, &overlap, tol);
        if (r == 0) {
            // On an overlap the refined foot is written straight into P; otherwise, or if refining
            // fails, P is evaluated from the curve parameter.
            if (!(overlap && refineOnCurve(set, *curve, P, param, P, tol))) curvePoint(set, *curve, *param, P);
            *loop = i;
            return true;
        }
        // The outer loop must contain the point and the other loops must not. The first loop that
        // breaks this decides where P goes.
        const bool rightSide = i == 0 ? r == 1 : r == -1;
        if (rightSide) continue;
        if (!nearestCrossing(hits, g, x, curve, param, tol.computationalAccuracy)) return false;
        curvePoint(set, *curve, *param, P);
        *loop = i;
        return true;
    }
    return false;
}
