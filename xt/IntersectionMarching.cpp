// Points on the intersection of two XT surfaces: relaxation onto both, the start of a march, the
// march that gives a chart to an intersection curve without one, and the chord allowances and
// orientation the curves on a blend's boundary use.
#include "xt/IntersectionMarching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtSURFACE.h"

namespace {

// Finds points on two surfaces at once and strings them into a chart. Relaxation is the core: it
// moves a point until its feet on both surfaces meet and returns the crossing direction. A march
// starts from one point already in the lists, steps along that direction by a length drawn from
// the local curvature, relaxes each new point and appends it. The outer march chooses the base
// step and tries again with shorter steps when a run fails. The (u, v) pairs are carried from
// point to point as starting hints for the next inversion.
constexpr double unset = std::numeric_limits<double>::max();
constexpr int maxRelaxPasses = 51;
constexpr int maxMarchSteps = 1001;
// Steps in a row that stay on the points just made before the march counts as stalled.
constexpr int maxStalls = 49;
// The cone and torus codes are used as the two ends of a range, so the codes between them count as
// well.
constexpr int32_t coneCode = 52;
constexpr int32_t torusCode = 54;

double ca() { return toleranceSettings.computationalAccuracy; }

// The foot of P on the surface with its normal turned by the surface's sense.
bool footOn(SpTxtSURFACE& s, const double* P, double* uv, double* foot, double* normal, SpTtolerances& tol)
{
    double distance = unset, out[2] = {0, 0};
    // A hint is used only if both parameters are set. After a successful inversion uv holds the
    // new foot and becomes the hint for the next call; on failure it keeps its old values.
    const bool hinted = uv[0] != unset && uv[1] != unset;
    const bool ok = s.invertPoint(P, out, foot, normal, &distance, tol, 0.0, hinted ? uv : nullptr);
    if (!ok) return false;
    uv[0] = out[0];
    uv[1] = out[1];
    if (s.sense == 1)
        for (int i = 0; i < 3; ++i) normal[i] = -normal[i];
    return true;
}

// Takes the unit form of d as the direction when it is long enough, turned like the old one
// unless free.
void takeDirection(const double* d, double* D, bool keepFree)
{
    const double length = vectorLength(d, 3);
    // A short vector means nearly parallel normals, whose direction is mostly rounding; the old
    // direction is then kept. The negated test also turns away a NaN.
    if (!(length > ca())) return;
    double unit[3];
    if (normalizeVector(unit, d, 3) != kVecOk) return;
    // With keepFree the sign stays as the normals give it, which is why refineChart compares and
    // turns the direction itself.
    const bool flip = !keepFree && dotProduct(unit, D, 3) < 0;
    for (int i = 0; i < 3; ++i) D[i] = flip ? -unit[i] : unit[i];
}

// Unit natural normal of a surface at (u, v), turned by its sense.
bool normalAt(const SpTxtSURFACE& s, const double* uv, double* N)
{
    double e[9], n[3];
    if (!s.evaluateAtUV(uv, true, e)) return false;
    // The evaluation gives the position in e[0..2] and the two first derivatives after it. Where
    // these are parallel or zero there is no normal and the result is false.
    crossProduct(n, e + 3, e + 6);
    if (normalizeVector(N, n, 3) != kVecOk) return false;
    if (s.sense == 1)
        for (int i = 0; i < 3; ++i) N[i] = -N[i];
    return true;
}

} // namespace

// Each pass drops P onto both surfaces and replaces the surfaces by their tangent planes at the
// feet; the line where those planes meet gives the next P. Two flat surfaces that cross are
// therefore done on the second pass. P and D are changed in place, and uv1 and uv2 serve as hints
// and results. False after 51 passes without convergence, or when a foot cannot be found.
bool relaxOntoIntersection(double* P, double* D, SpTxtSURFACE& s1, double* uv1, SpTxtSURFACE& s2, double* uv2,
                           double squaredTolerance, double* squaredGap, bool keepFree, SpTtolerances& tol)
{
    for (int pass = 0; pass < maxRelaxPasses; ++pass) {
        double F1[3], N1[3], F2[3], N2[3], c[3];
        if (!footOn(s1, P, uv1, F1, N1, tol) || !footOn(s2, P, uv2, F2, N2, tol)) return false;
        *squaredGap = distanceSquared(F1, F2, 3);
        crossProduct(c, N1, N2);
        if (*squaredGap < squaredTolerance) {
            // The result is midway between the feet: with a squared tolerance of 1e-10 they are
            // less than 1e-5 apart, so P is within 5e-6 of either.
            for (int i = 0; i < 3; ++i) P[i] = 0.5 * (F1[i] + F2[i]);
            takeDirection(c, D, keepFree);
            return true;
        }
        double X[3], L[3];
        if (intersectTwoPlanes(F1, N1, F2, N2, X, L)) {
            std::copy_n(X, 3, P);
            takeDirection(L, D, keepFree);
        } else {
            // Parallel tangent planes have no common line, so the midpoint of the feet is the next
            // guess.
            for (int i = 0; i < 3; ++i) P[i] = 0.5 * (F1[i] + F2[i]);
            takeDirection(c, D, keepFree);
        }
    }
    return false;
}

// Gives the parameters of Q on both surfaces and the unit direction of their crossing, without
// moving Q onto the intersection. Old hints are discarded first. False where the normals are
// parallel.
bool startOnIntersection(const double* Q, SpTxtSURFACE& s1, double* uv1, SpTxtSURFACE& s2, double* uv2,
                         double* direction)
{
    double F[3], N1[3], N2[3];
    uv1[0] = uv1[1] = uv2[0] = uv2[1] = unset;
    // A cone, sphere or torus fills its foot and normal also when it answers false (at its apex
    // or centre).
    const auto accepted = [](const SpTxtSURFACE& s, bool ok) { return ok || (s.typeCode >= coneCode && s.typeCode <= torusCode); };
    if (!accepted(s1, footOn(s1, Q, uv1, F, N1, toleranceSettings))) return false;
    if (!accepted(s2, footOn(s2, Q, uv2, F, N2, toleranceSettings))) return false;
    double c[3];
    crossProduct(c, N1, N2);
    return normalizeVector(direction, c, 3) == kVecOk;
}

// The four lists run in parallel, with three numbers per point for positions and tangents and two
// for each parameter pair, and must be cut together. Here n should not exceed the count, as
// resizing would otherwise add zeros.
void XtMarchLISTS::keepFirst(size_t n)
{
    points.resize(3 * n);
    tangents.resize(3 * n);
    uv1.resize(2 * n);
    uv2.resize(2 * n);
}

void XtMarchLISTS::append(const double* p, const double* t, const double* a, const double* b)
{
    points.insert(points.end(), p, p + 3);
    tangents.insert(tangents.end(), t, t + 3);
    uv1.insert(uv1.end(), a, a + 2);
    uv2.insert(uv2.end(), b, b + 2);
}

// Marches from the lists' first point until it comes within one step of the end, which is not
// appended itself. Here b is the base length and c * b the longest step on a curved stretch. On
// false the lists keep the points made so far, and the caller has to cut them back.
bool marchIntersectionOnce(SpTxtSURFACE& s1, SpTxtSURFACE& s2, XtMarchLISTS& lists, const double* end, double b,
                           double c, bool closed, bool keepFree)
{
    if (lists.count() < 1) return false;
    double P[3], T[3], a1[2], a2[2];
    std::copy_n(lists.points.data(), 3, P);
    std::copy_n(lists.tangents.data(), 3, T);
    std::copy_n(lists.uv1.data(), 2, a1);
    std::copy_n(lists.uv2.data(), 2, a2);
    const double first[3] = {P[0], P[1], P[2]};
    const double D = std::sqrt(distanceSquared(first, end, 3)) / 50;
    // A closed march begins at its own end, so the arrival test waits until the march is more than
    // 4 * c * b away: 0.8 for b = 0.001 and c = 200.
    bool closing = closed;
    int stalls = 0;
    for (int step = 0; step < maxMarchSteps; ++step) {
        double N1[3], N2[3], S[3];
        if (!normalAt(s1, a1, N1) || !normalAt(s2, a2, N2)) return false;
        const double k1 = std::fabs(s1.curvatureAlong(a1, T)), k2 = std::fabs(s2.curvatureAlong(a2, T));
        crossProduct(S, N1, N2);
        // The squared sine of the angle between the normals. When it is almost zero the surfaces
        // nearly touch, their cross product gives no direction, and the march keeps its last one.
        const double U = dotProduct(S, S, 3);
        double R = 0;
        if (U < ca()) {
            std::copy_n(T, 3, S);
        } else {
            const double w = dotProduct(N1, N2, 3);
            // The squared curvature of the intersection curve from the two surfaces' curvatures
            // along it. A plane crossing at right angles a surface of curvature 0.1 gives K = 0.01
            // and a radius of 10.
            const double K = (k1 * k1 + k2 * k2 - 2 * k1 * k2 * w) / U;
            R = K < ca() ? b * 1e10 : 1 / std::sqrt(std::fabs(K));
            normalizeVector(S, S, 3);
            if (!keepFree && dotProduct(S, T, 3) < 0)
                for (double& x : S) x = -x;
        }
        // A tenth of the radius, at most c * b and at least 5 * b. With R = 10, b = 0.001 and c =
        // 200 the step is 0.2. At a near-touching place R is 0 and the step is raised to a
        // fiftieth of the distance between the ends, to get across.
        double h = 5 * b > R / 10 ? 5 * b : std::min(c * b, R / 10);
        if (R == 0) h = std::max(D, h);
        if (!closing && distanceSquared(P, end, 3) < h * h) return true;
        for (int i = 0; i < 3; ++i) P[i] += h * S[i];
        std::copy_n(S, 3, T);
        double gap = 0;
        relaxOntoIntersection(P, T, s1, a1, s2, a2, 1e-10, &gap, keepFree, toleranceSettings);
        lists.append(P, T, a1, a2);
        if (closing && distanceSquared(P, first, 3) > 16 * c * c * b * b) closing = false;
        const size_t n = lists.count();
        // Looks back one point further with each stall, so a row of stalls is measured against the
        // same earlier point. Slow but real progress thus leaves the radius of 1000 times the
        // computational accuracy and resets the count.
        const size_t back = size_t(stalls) + 1;
        if (n > back && distanceSquared(P, lists.points.data() + 3 * (n - 1 - back), 3) <
                            1e6 * ca() * ca()) {
            if (++stalls > maxStalls) return false;
        } else {
            stalls = 0;
        }
    }
    return false;
}

bool marchIntersection(SpTxtSURFACE& s1, SpTxtSURFACE& s2, XtMarchLISTS& lists, const double* end, bool closed,
                       double baseStep, bool keepFree)
{
    if (lists.count() < 1) return false;
    double b = 0;
    // Divided by 200 because c starts at 200, which makes the given base step the longest curved
    // step of the first run.
    if (baseStep > 0) {
        b = baseStep / 200;
    } else {
        SpTtolBRACKET bracket(toleranceSettings);
        bracket.pushScale(std::max(ca(), std::min(s1.sizeScale(), s2.sizeScale())));
        b = toleranceSettings.linearAccuracy();
        // On a short open curve the base length shrinks to a thousandth of the distance between
        // the ends, so that several points fit in.
        const double span = std::sqrt(distanceSquared(lists.points.data(), end, 3)) / 1000;
        if (!closed && span < b) b = span;
    }
    double c = 200;
    bool ok = marchIntersectionOnce(s1, s2, lists, end, b, c, closed, keepFree);
    // Runs with c = 200, then up to three more with 100, 50 and 25. Fewer than five points also
    // counts as too coarse, but after the last retry a successful short march is accepted.
    for (int retry = 0; retry < 3 && (!ok || lists.count() < 5); ++retry) {
        // Each retry starts from the original first point, so the points of the failed run must
        // go.
        lists.keepFirst(1);
        c *= 0.5;
        ok = marchIntersectionOnce(s1, s2, lists, end, b, c, closed, keepFree);
    }
    return ok;
}

// Estimates how far the curve may leave the chord from p to q, by the same bulge estimate as
// extraPointCount, and allows 1.6 times that. A chord below 1e-7 gives false and leaves the
// allowance unwritten.
bool segmentSagitta(const double* p, const double* Tp, const double* q, const double* Tq, int n, double chordalError,
                    double angularError, double* allowance)
{
    const double r[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const double L = vectorLength(r, 3);
    if (L < 1e-7) return false;
    const double s[3] = {r[0] / L, r[1] / L, r[2] / L};
    double cp[3], cq[3];
    crossProduct(cp, s, Tp);
    crossProduct(cq, s, Tq);
    const double e = dotProduct(s, Tp, 3), l = vectorLength(cp, 3), g = dotProduct(s, Tq, 3), v = vectorLength(cq, 3);
    const double w = g * l + v * e;
    double sigma = 0;
    if (n > 2 && std::fabs(w) > ca()) {
        // The height above the chord at which the end tangents would meet. For L = 2 and both
        // tangents at 30 degrees it is 0.577. The small-angle forms take over when one sine is
        // below 0.05.
        sigma = l < 0.05 ? L * 0.5 * v : (v < 0.05 ? L * 0.5 * l : l * L * v / w);
    } else if (chordalError > 1e-6) {
        sigma = chordalError;
    } else {
        // With no usable chordal error an angle of at least 0.27 is assumed: L = 1 gives 0.135 and
        // an allowance of 0.216.
        sigma = std::max(angularError, 0.27) * L * 0.5;
    }
    *allowance = 1.6 * sigma;
    return true;
}

// Reverses the boundary in place when it runs against the traced curve. An agreement of zero
// leaves it alone, as does a boundary of fewer than two points.
void orientBoundaryLike(const std::vector<double>& traced, const std::vector<double>& tracedParams,
                        std::vector<double>& boundary, std::vector<double>& boundaryParams, bool help)
{
    const size_t n = traced.size() / 3, m = boundary.size() / 3;
    if (n == 0 || m < 2) return;
    double agreement = 0;
    if (help) {
        // The ends of a closed curve do not tell its direction. The step after the traced middle
        // point is compared with the step after the nearest boundary point, and both wrap round to
        // the first point at the end of their list.
        const double* M = traced.data() + 3 * (n / 2);
        size_t k = 0;
        double best = unset;
        for (size_t i = 0; i < m; ++i) {
            const double d = distanceSquared(M, boundary.data() + 3 * i, 3);
            if (d <= best) best = d, k = i;
        }
        const double* Mn = traced.data() + 3 * (n / 2 + 1 == n ? 0 : n / 2 + 1);
        const double* Bk = boundary.data() + 3 * k;
        const double* Bn = boundary.data() + 3 * (k + 1 == m ? 0 : k + 1);
        for (int i = 0; i < 3; ++i) agreement += (Mn[i] - M[i]) * (Bn[i] - Bk[i]);
    } else if (!tracedParams.empty() && tracedParams.front() != unset && tracedParams.back() != unset) {
        agreement = tracedParams.back() - tracedParams.front();
    } else {
        // Negative when the boundary's last point is nearer to the traced start than its first:
        // distances of 1 and 10 give 1 - 100 = -99, and the boundary is turned.
        agreement = distanceSquared(traced.data(), boundary.data() + 3 * (m - 1), 3) -
                    distanceSquared(traced.data(), boundary.data(), 3);
    }
    if (agreement >= 0) return;
    // The parameter values move with their points and are not recomputed, so an increasing list
    // becomes a decreasing one.
    std::reverse(boundaryParams.begin(), boundaryParams.end());
    for (size_t i = 0; i < m / 2; ++i)
        std::swap_ranges(boundary.begin() + 3 * i, boundary.begin() + 3 * i + 3, boundary.begin() + 3 * (m - 1 - i));
}

// Steps from the last kept point C towards E, halfway between the chord's direction and the
// tangent's. The step is an equal share of the remaining distance: for k = 3 it is a quarter at j
// = 1, a third at j = 2 and a half at j = 3. False once C is within 1e-4 of E, which ends the
// insertions in that segment.
bool insertionGuess(const double* C, const double* E, const double* T, int k, int j, double* guess)
{
    double J[3] = {E[0] - C[0], E[1] - C[1], E[2] - C[2]};
    const double M = vectorLength(J, 3);
    if (M < 1e-4 || normalizeVector(J, J, 3) != kVecOk) return false;
    const int r = k - j + 1;
    // The tangent may point backwards, since its sign is free; it is turned towards E so that the
    // step goes forwards.
    const double side = dotProduct(J, T, 3) > 0 ? 1.0 : -1.0;
    for (int x = 0; x < 3; ++x) guess[x] = C[x] + (M / (r + 1)) * 0.5 * (J[x] + side * T[x]);
    return true;
}
