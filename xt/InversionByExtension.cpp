// Point inversion on B-spline surfaces and curves that extends the geometry beyond the sides the
// search keeps landing on, so that a foot lying past the boundary is still found.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "algorithms/BoundarySideClosestPoint.h"
#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveExtension.h"
#include "xt/SpTxtSURFACE.h"

namespace {

// The growth of the extension at each of the eight steps.
constexpr double stepFactors[] = {2, 4, 8, 15, 25, 40, 100, 250};
// A found distance this close to the expected one is the foot.
constexpr double distanceMatch = 1e-6;
// Derivatives across a side shorter than this cannot say how far to extend.
constexpr double shortDerivative = 1e-7;
// Stands for no expected distance, no distance found or no parameter; tests compare it exactly.
constexpr double none = DBL_MAX;

bool validUv(const double* uv)
{
    // none is a finite number, so the finite test alone would let it through.
    return std::isfinite(uv[0]) && std::isfinite(uv[1]) && uv[0] != none && uv[1] != none;
}

bool matches(double found, double e)
{
    // Without an expected distance, q must lie on the geometry within 1e-6. The sign of e is
    // ignored: found = 0.5 matches e = -0.5.
    return e == none ? found < distanceMatch : std::fabs(found - std::fabs(e)) <= distanceMatch;
}

// Turns a distance into a parameter length and doubles it. The part that e accounts for is taken
// off as in a right triangle: found = 5, e = 3 and g = 2 give 2 * 4 / 2 = 4, and 5 without e. The
// absolute value keeps the root real when found is the smaller one. Callers rule out a tiny g.
double extensionAmount(double found, double e, double g)
{
    return e == none ? 2.0 * found / g : 2.0 * std::sqrt(std::fabs(found * found - e * e)) / g;
}

// The search of one round: local from (u, v) when asked, else (or when that fails) global.
int search(SpTgeomBSPLsrf& s, const double* q, double* uv, double* foot, double* found, SpTtolerances& tol,
           double mesh, bool local)
{
    *found = none;
    if (local && refineClosestPointOnSurface(s, q, uv, foot, found, tol, mesh, nullptr, false, nullptr, nullptr, nullptr) == 1)
        return 1;
    *found = none;
    return closestPoint(s, q, uv, foot, found, tol, mesh, nullptr, nullptr, nullptr, nullptr, false);
}

// Positive on the side the normal points to. Only the part along the normal counts: point (0, 0,
// 0), normal (0, 0, 1) and q = (3, 0, -2) give -2.
void signedAt(SpTgeomBSPLsrf& s, const double* q, const double* uv, double* point, double* normal, double* distance)
{
    int degenerate = 0;
    s.evalPointNormalRobust(uv[0], uv[1], point, normal, &degenerate);
    double away[3];
    for (int i = 0; i < 3; ++i) away[i] = q[i] - point[i];
    *distance = dotProduct(away, normal, 3);
}

// Sides in the order of the boundary queries: 0 v start, 1 u end, 2 v end, 3 u start.
int directionOfSide(int side) { return side == 1 || side == 3 ? 0 : 1; }
int endOfSide(int side) { return side == 1 || side == 2 ? 1 : 0; }

// The length of the derivative across a side, and its outward direction, at (u, v) clamped.
double acrossSide(SpTgeomBSPLsrf& s, int side, const double* at, double* outward)
{
    const int d = directionOfSide(side);
    double uv[2];
    for (int k = 0; k < 2; ++k) uv[k] = std::clamp(at[k], s.rangeStart(k), s.rangeEnd(k));
    // The coordinate across the side is replaced here, so callers can pass a plain 0 for it.
    uv[d] = endOfSide(side) ? s.rangeEnd(d) : s.rangeStart(d);
    double e[9];
    s.evalDerivsAt(uv, 1, e, nullptr, false);
    // At a start side the derivative points into the surface and has to be turned. e holds the
    // point, then the u and v derivatives from 3 and 6.
    const double sign = endOfSide(side) ? 1.0 : -1.0;
    for (int i = 0; i < 3; ++i) outward[i] = sign * e[3 + 3 * d + i];
    return vectorLength(outward, 3);
}

// Marks gather over the rounds: an end once marked stays marked, and only its amount is replaced
// by the latest one.
struct Marks {
    // Per direction: ends marked (bit 0 start, bit 1 end) and the latest amounts.
    int ends[2] = {0, 0};
    double startAmount[2] = {0, 0};
    double endAmount[2] = {0, 0};

    void mark(int side, double amount)
    {
        const int d = directionOfSide(side);
        if (endOfSide(side)) {
            ends[d] |= 2;
            endAmount[d] = amount;
        } else {
            ends[d] |= 1;
            startAmount[d] = amount;
        }
    }
};

// Marks the sides a found foot lies on; false when a derivative across one is too short.
bool markFromFoot(SpTgeomBSPLsrf& s, const double* uv, double found, double e, double tk, Marks& marks, bool* marked)
{
    // Both directions are tested, so a foot in a corner can mark two sides at once.
    for (int d = 0; d < 2; ++d) {
        int side = -1;
        if (uv[d] <= s.rangeStart(d) + tk) side = d == 0 ? 3 : 0;
        else if (uv[d] > s.rangeEnd(d) - tk) side = d == 0 ? 1 : 2;
        if (side < 0) continue;
        double outward[3];
        const double g = acrossSide(s, side, uv, outward);
        if (g < shortDerivative) return false;
        const double amount = extensionAmount(found, e, g);
        // With so little to gain beyond the side, the foot does not ask for an extension.
        if (amount <= 50 * tk) continue;
        marks.mark(side, amount);
        *marked = true;
    }
    return true;
}

// side stays -1 and distance none when no side gave a point. param runs along the side, in the
// other direction's range.
struct SideHit {
    int side = -1;
    double foot[3] = {0, 0, 0};
    double param = 0;
    double distance = none;
    bool qualifies = false;
    bool inner = false;
};

// The nearer of two opposite sides, whether its nearest point lies strictly inside the other
// direction's range, and on which side of it q lies.
SideHit nearerSide(SpTgeomBSPLsrf& s, const double* q, int a, int b, SpTtolerances& tol)
{
    SideHit best;
    for (int side : {a, b}) {
        SideHit hit;
        hit.side = side;
        if (!closestPointOnBoundarySide(s, q, side, hit.foot, &hit.param, &hit.distance, tol)) continue;
        if (hit.distance < best.distance) best = hit;
    }
    if (best.side < 0 || best.distance == none) return best;
    const int other = 1 - directionOfSide(best.side);
    // A nearest point at a corner does not qualify, since the ends of the range are excluded.
    best.qualifies = best.param > s.rangeStart(other) && best.param < s.rangeEnd(other);
    double at[2];
    at[other] = best.param;
    at[1 - other] = 0;
    double outward[3], toQ[3];
    acrossSide(s, best.side, at, outward);
    for (int i = 0; i < 3; ++i) toQ[i] = q[i] - best.foot[i];
    // Negative means q lies on the surface's side of this edge, not beyond it.
    best.inner = dotProduct(toQ, outward, 3) < 0;
    return best;
}

// After a failed search: the side to extend, from the boundary's points nearest to q.
bool markFromSides(SpTgeomBSPLsrf& s, const double* q, double e, double tk, SpTtolerances& tol, Marks& marks)
{
    SideHit u = nearerSide(s, q, 1, 3, tol), v = nearerSide(s, q, 0, 2, tol);
    // The u side needs q on its outer side.
    u.qualifies = u.qualifies && !u.inner;
    const SideHit* chosen = nullptr;
    // A v side with q on its inner side goes first, whatever u gives. Otherwise, when both
    // qualify, the larger distance decides: u at 3 and v at 2 choose u; equal distances choose v.
    if (v.qualifies && v.inner) chosen = &v;
    else if (u.qualifies && (!v.qualifies || u.distance > v.distance)) chosen = &u;
    else if (v.qualifies) chosen = &v;
    if (!chosen) return false;
    double at[2];
    const int other = 1 - directionOfSide(chosen->side);
    at[other] = chosen->param;
    at[1 - other] = 0;
    double outward[3];
    const double g = acrossSide(s, chosen->side, at, outward);
    if (g < shortDerivative) return false;
    const double amount = extensionAmount(chosen->distance, e, g);
    if (amount <= 50 * tk) return false;
    marks.mark(chosen->side, amount);
    return true;
}

SpTgeomBSPLsrf* extendedBy(SpTgeomBSPLsrf& s0, const Marks& marks, double factor, bool vDegree)
{
    const bool u = marks.ends[0] != 0, v = marks.ends[1] != 0;
    // Code 0 extends u, 1 extends v and 2 both; the caller makes sure that something is marked.
    const int code = u && v ? 2 : u ? 0 : 1;
    int orders[2] = {1, vDegree ? s0.degree(1) : 1};
    double starts[2], ends[2];
    int sides[2];
    for (int d = 0; d < 2; ++d) {
        starts[d] = factor * marks.startAmount[d];
        ends[d] = factor * marks.endAmount[d];
        // The end bits become 0 for the start, 1 for the end and 2 for both.
        sides[d] = marks.ends[d] == 3 ? 2 : marks.ends[d] == 2 ? 1 : 0;
    }
    return extended(s0, code, orders, starts, ends, sides);
}

} // namespace

// *distance comes in as the expected distance, or none, and goes out signed. Each round looks
// where the last foot landed, marks the sides to grow, extends the original surface by the marked
// amounts times a growing factor and searches again. It stops when a foot asks for no extension.
// When the steps run out, or no side can be measured, the last result is still used if its (u, v)
// pair is valid.
bool invertPointByExtension(SpTgeomBSPLsrf& surface, const double* q, double* uv, double* foot, double* normal,
                            double* distance, SpTtolerances& tol, double meshTolerance, const double* startUv,
                            bool vDegree)
{
    const double e = *distance, tk = tol.sameKnotTolerance;
    const bool fromStart = startUv && startUv[0] != none;
    if (fromStart) std::copy_n(startUv, 2, uv);
    double found = none;
    int result = search(surface, q, uv, foot, &found, tol, meshTolerance, fromStart);
    // An early hit keeps the foot of the search; signedAt supplies only the normal and the signed
    // distance.
    if (result == 1 && matches(found, e)) {
        double point[3];
        signedAt(surface, q, uv, point, normal, distance);
        return true;
    }
    SpTrefHOLDER<SpTgeomBSPLsrf> extension;
    SpTgeomBSPLsrf* s = &surface;
    Marks marks;
    for (double factor : stepFactors) {
        const bool succeeded = result == 1 && validUv(uv);
        bool marked = false;
        if (succeeded) {
            if (!markFromFoot(*s, uv, found, e, tk, marks, &marked)) break;
        } else {
            marked = markFromSides(*s, q, e, tk, tol, marks);
            if (!marked) break;
        }
        // The foot lies inside, or its side needs no growth, so it is accepted even when its
        // distance differs from e.
        if (!marked) {
            double point[3];
            signedAt(*s, q, uv, point, normal, distance);
            std::copy_n(point, 3, foot);
            // Parameters found on an extension are not handed out here; the foot, normal and
            // distance are.
            if (s != &surface) uv[0] = uv[1] = none;
            return true;
        }
        // Built from the original surface each time, so extensions do not pile up. The reset can
        // free the surface s points to, so s must not be used until it is set again.
        extension.reset(extendedBy(surface, marks, factor, vDegree));
        if (!extension) {
            uv[0] = uv[1] = none;
            return false;
        }
        s = extension.get();
        // Only a good last round gives a start for the local search.
        result = search(*s, q, uv, foot, &found, tol, meshTolerance, succeeded);
    }
    if ((result == 0 || result == 1) && validUv(uv)) {
        double point[3];
        signedAt(*s, q, uv, point, normal, distance);
        // The foot is put on the tangent plane at the found point: point (0, 0, 0), normal (0, 0,
        // 1) and q = (3, 0, 2) give distance 2 and foot (3, 0, 0).
        for (int i = 0; i < 3; ++i) foot[i] = q[i] - *distance * normal[i];
        return true;
    }
    uv[0] = uv[1] = none;
    return false;
}

// Follows the steps of the surface inversion, but the distance goes out unsigned, and a failed
// search extends the end nearer to q. *t comes in as a start for the search, or none.
bool invertPointOnCurveByExtension(SpTgeomBSPLcrv& curve, const double* q, double* t, double* foot, double* tangent,
                                   double* distance, SpTtolerances& tol)
{
    const double e = *distance, tk = tol.sameKnotTolerance;
    const auto searchOn = [&](SpTgeomBSPLcrv& c, bool local, double* found) {
        // found goes in as the expected distance, no smaller than 1e-8, or as none.
        if (local) {
            *found = std::fabs(e) < 1e-8 ? 1e-8 : std::fabs(e);
            if (e == none) *found = none;
            return closestPointFrom(c, q, t, foot, found, tol, 0.0, false);
        }
        return closestPoint(c, q, t, foot, found, tol, 0.0);
    };
    double found = none;
    int result = searchOn(curve, std::isfinite(*t) && *t != none, &found);
    if (result == 1 && matches(found, e)) {
        double d[6];
        curve.evalDerivs(*t, 1, d, false, false);
        std::copy_n(d, 3, foot);
        normalizeVector(tangent, d + 3, 3);
        *distance = found;
        return true;
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> extension;
    SpTgeomBSPLcrv* c = &curve;
    // -1 for no end yet, 0 for the start, 1 for the end, 2 for both; once 2, it stays 2.
    int which = -1;
    double amounts[2] = {0, 0};
    for (double factor : stepFactors) {
        const bool succeeded = result == 1 && std::isfinite(*t) && *t != none;
        bool marked = false;
        if (succeeded) {
            const double ends[2] = {c->rangeStart(), c->rangeEnd()};
            const int end = *t <= ends[0] + tk ? 0 : *t > ends[1] - tk ? 1 : -1;
            if (end >= 0) {
                double d[6];
                c->evalDerivs(ends[end], 1, d, false, false);
                const double g = vectorLength(d + 3, 3);
                if (g < shortDerivative) break;
                const double amount = extensionAmount(found, e, g);
                if (amount > 50 * tk) {
                    amounts[end] = amount;
                    which = which < 0 || which == end ? end : 2;
                    marked = true;
                }
            }
        } else {
            double ds[6], de[6];
            c->evalDerivs(c->rangeStart(), 1, ds, false, false);
            c->evalDerivs(c->rangeEnd(), 1, de, false, false);
            double ts[3], te[3];
            for (int i = 0; i < 3; ++i) {
                ts[i] = q[i] - ds[i];
                te[i] = q[i] - de[i];
            }
            const int end = vectorLength(ts, 3) <= vectorLength(te, 3) ? 0 : 1;
            const double* d = end == 0 ? ds : de;
            const double* toQ = end == 0 ? ts : te;
            const double g2 = dotProduct(d + 3, d + 3, 3);
            // g2 is a squared length, so this is the same limit of 1e-7 as for a found foot.
            if (g2 < 1e-14) break;
            // The parameter step to q's projection on the end tangent: toQ = (6, 0, 0) and a
            // derivative of (2, 0, 0) give 12 / 4 = 3. With q at the end itself that step would be
            // near zero, so a hundredth of the range is taken.
            const double amount = vectorLength(toQ, 3) < distanceMatch ? 0.01 * (c->rangeEnd() - c->rangeStart())
                                                                        : std::fabs(dotProduct(toQ, d + 3, 3)) / g2;
            amounts[end] = amount;
            which = which < 0 || which == end ? end : 2;
            marked = true;
        }
        if (!marked) {
            if (!succeeded) return false;
            double d[6];
            c->evalDerivs(*t, 1, d, false, false);
            std::copy_n(d, 3, foot);
            normalizeVector(tangent, d + 3, 3);
            double away[3];
            for (int i = 0; i < 3; ++i) away[i] = q[i] - d[i];
            *distance = vectorLength(away, 3);
            // The parameter belongs to the extension, not to the caller's curve, so only the foot,
            // tangent and distance are given.
            if (c != &curve) *t = none;
            return true;
        }
        extension.reset(extended(curve, 1, factor * amounts[0], factor * amounts[1], which));
        if (!extension) break;
        c = extension.get();
        result = searchOn(*c, succeeded, &found);
    }
    if (result == 1 && std::isfinite(*t) && *t != none) {
        double pt[6];
        if (c->evalUnitTangent(*t, pt, false) == 1) {
            std::copy_n(pt + 3, 3, tangent);
            double away[3];
            for (int i = 0; i < 3; ++i) away[i] = q[i] - pt[i];
            const double along = dotProduct(away, tangent, 3);
            // Moves to q's projection on the tangent line: point (0, 0, 0), tangent (1, 0, 0) and
            // q = (3, 4, 0) give the foot (3, 0, 0) and distance 4.
            for (int i = 0; i < 3; ++i) foot[i] = pt[i] + along * tangent[i];
            for (int i = 0; i < 3; ++i) away[i] = q[i] - foot[i];
            *distance = vectorLength(away, 3);
            return true;
        }
    }
    *t = none;
    return false;
}
