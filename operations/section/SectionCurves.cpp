// Section points: chain ends refined onto the edge curve or the face surface where the plane
// meets them, intersection tangents (from the principal directions where the plane touches the
// surface), and the planar curves fitted through them.
#include "operations/section/SectionCurves.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "operations/section/SectionSegments.h"

#include <cfloat>
#include <cmath>

namespace {

// Upper limit on the passes of both refinements, on an edge curve and over a surface. A point that
// has not settled by then gets one last acceptance test instead of more passes.
constexpr int kRefineSteps = 21;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
double distance(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
// Written as a negated comparison so that a NaN length fails too. On false the vector is left as
// it was, so a caller can still fall back on another direction.
bool normalize(double* v)
{
    const double n = std::sqrt(dot(v, v));
    if (!(n > kSmallestNormal)) return false;
    for (int i = 0; i < 3; ++i) v[i] /= n;
    return true;
}

// Dividing by the squared length of the normal means the plane equation need not be normalised.
// With plane (0, 0, 2, -4) and p = (1, 1, 5), s is 6 and nn is 4, so z becomes 5 - 1.5 * 2 = 2,
// which satisfies 2z = 4. A zero normal returns p unchanged.
void projectOntoPlane(const double* plane, const double* p, double* out)
{
    const double s = dot(plane, p) + plane[3];
    const double nn = dot(plane, plane);
    for (int i = 0; i < 3; ++i) out[i] = p[i] - (nn > 0.0 ? s / nn : 0.0) * plane[i];
}

// The point where the line through p along d meets the plane; p projected when they are parallel.
void meetPlane(const double* plane, const double* p, const double* d, double* out, SpTtolerances& tol)
{
    double t = 0.0;
    double dir[3] = {d[0], d[1], d[2]};
    // The direction is made unit length first, so the parallel test does not depend on how long
    // the caller's vector is. A zero direction takes the projection as well, and callers use that
    // to say that they have no tangent.
    if (!normalize(dir) || std::fabs(dot(dir, plane)) < tol.computationalAccuracy ||
        intersectLineWithPlaneEquation(plane, p, dir, true, &t, out) != kVecOk)
        projectOntoPlane(plane, p, out);
}

// The end's point moved along its edge curve onto the plane; false when it cannot be.
bool refineOnEdge(SpTgeomBSPLcrv& curve, float param, const double* plane, double t, double size, double* point,
                  SpTtolerances& tol)
{
    double u = param;
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    // A parameter just outside the range is taken as rounding and clamped. One further out does
    // not belong to this curve, and the end is refused.
    if (u < a - 1e-6 || u > b + 1e-6) return false;
    u = std::clamp(u, a, b);
    double at[3];
    curve.evalDerivs(u, 0, at, false, false);
    const double initial = distance(point, at);
    double d = DBL_MAX;
    for (int k = 0; k < kRefineSteps; ++k) {
        // The search radius is ten times the starting gap between point and curve. A gap of
        // exactly zero would leave no radius at all, so the search is then unbounded.
        double foot[3], bound = 10.0 * initial > 0.0 ? 10.0 * initial : DBL_MAX;
        if (closestPointFrom(curve, point, &u, foot, &bound, tol, size, false) != 1) return false;
        d = bound;
        double pointTangent[6]; // the point, then the unit tangent
        // When the curve has no tangent here, the zero direction makes meetPlane drop the foot
        // straight onto the plane.
        if (curve.evalUnitTangent(u, pointTangent, false) != kVecOk) std::fill_n(pointTangent + 3, 3, 0.0);
        meetPlane(plane, foot, pointTangent + 3, point, tol);
        // d is the gap between the curve and the point as it was before this pass moved it. The
        // test therefore comes after the move, so that the accepted point has been put on the
        // plane once more.
        if (d < t) return true;
    }
    // Out of passes, the result still counts if the last gap is smaller than the one at the start.
    return d < initial;
}

struct SurfaceRefine {
    SpTgeomBSPLsrf& surface;
    const double* plane;
    double t;
    double size;
};

// The end's point moved over the surface onto its intersection with the plane; uv follows.
bool refineOnSurface(SurfaceRefine& r, double* point, double* uv, SpTtolerances& tol)
{
    // A planar surface needs no iteration: point and uv stay as given.
    if (r.surface.kind() == kSrfPlane) return true;
    double foot[3], last = DBL_MAX;
    double work[2] = {uv[0], uv[1]};
    for (int k = 1; k <= kRefineSteps; ++k) {
        double d = DBL_MAX;
        if (refineClosestPointOnSurface(r.surface, point, work, foot, &d, tol, r.size, nullptr, true, nullptr, nullptr,
                                        nullptr) != 1)
            return false;
        last = d;
        double at[3], N[3], next[3];
        int degenerate = 0;
        if (r.surface.evalPointNormal(work[0], work[1], at, N, &degenerate, nullptr) == 1) {
            // In the tangent plane, across the intersection.
            double across[3], step[3];
            // The first product is the direction of the intersection. Crossing it with N gives the
            // direction in the tangent plane at right angles to it, the shortest way to the plane.
            // Where the plane is parallel to the tangent plane both products vanish, and meetPlane
            // projects the foot instead.
            cross(r.plane, N, across);
            cross(across, N, step);
            meetPlane(r.plane, foot, step, next, tol);
        } else {
            projectOntoPlane(r.plane, foot, next);
        }
        const double moved = distance(next, point);
        std::copy(next, next + 3, point);
        // A small move ends the search on any pass, but a small gap to the surface counts only
        // from the fourth pass on. A starting point that already lies on the surface has a gap
        // near zero while it may still be far from the plane.
        if ((k >= 4 && d < r.t) || moved < r.t) {
            uv[0] = work[0];
            uv[1] = work[1];
            // The result is evaluated at the final uv, so point and parameters agree exactly and
            // the point lies on the surface.
            r.surface.evalDerivs(uv[0], uv[1], 0, point, nullptr, false);
            return true;
        }
    }
    double at[3];
    r.surface.evalDerivs(work[0], work[1], 0, at, nullptr, false);
    if (distance(at, point) <= last) return false;
    uv[0] = work[0];
    uv[1] = work[1];
    std::copy(at, at + 3, point);
    return true;
}

// The tangent of the intersection at uv (n x N), or the principal directions where the plane
// touches the surface.
void sectionTangent(SpTgeomBSPLsrf& surface, const double* plane, const double* uv, double c, SpTsectionPOINT& p)
{
    double at[3], N[3];
    int degenerate = 0;
    p[6] = 3;
    if (surface.evalPointNormal(uv[0], uv[1], at, N, &degenerate, nullptr) == 1) {
        cross(plane, N, &p[3]);
        p[6] = 0;
        // The limit applies to the squared length, so for unit normals it is an angle of about
        // 1e-7 radians. Below that the direction is mostly rounding noise, and the curvatures
        // decide instead.
        if (dot(&p[3], &p[3]) >= 1e-14) return;
    }
    p[3] = p[4] = p[5] = 0.0;
    p[6] = 3;
    double k1 = 0, k2 = 0, d1[3], d2[3];
    if (surface.principalCurvatures(uv[0], uv[1], &k1, d1, &k2, d2) != 1) return;
    const bool flat1 = std::fabs(k1) < c, flat2 = std::fabs(k2) < c;
    // With just one curvature near zero, as on a cylinder touched along a ruling, the contact runs
    // along the flat direction.
    if (flat1 != flat2) {
        const double* d = flat1 ? d1 : d2;
        std::copy(d, d + 3, &p[3]);
        p[6] = 1;
    } else if (!flat1 && k1 * k2 < 0.0) {
        // On a saddle the plane cuts two branches, along the directions whose normal curvature is
        // zero: k1 cos²a + k2 sin²a = 0. For k1 = 1 and k2 = -3, sin²a is 1/4 and a is 30 degrees,
        // and indeed 0.75 - 3 * 0.25 = 0. The second branch is the mirror image at 180 degrees
        // minus a. Curvatures of equal sign, or two flat ones, leave kind 3.
        const double a = std::asin(std::sqrt(std::fabs(k1 / (k2 - k1))));
        for (int i = 0; i < 3; ++i) {
            p[3 + i] = std::cos(a) * d1[i] + std::sin(a) * d2[i];
            p[7 + i] = std::cos(M_PI - a) * d1[i] + std::sin(M_PI - a) * d2[i];
        }
        p[6] = 2;
    }
}

// Where the chain's first (or last) point E doubles back onto the chain: the position, counted
// from that end, whose record E replaces; 0 for none.
size_t hookPosition(const SpTsectionCHAIN& chain, bool fromEnd, double t)
{
    const size_t n = chain.size();
    const auto at = [&](size_t i) { return chain[fromEnd ? n - 1 - i : i].data(); };
    const auto difference = [](const double* a, const double* b, double* out) {
        for (int i = 0; i < 3; ++i) out[i] = b[i] - a[i];
    };
    const double* E = at(0);
    double d0[3], d1[3];
    difference(at(0), at(1), d0);
    difference(at(1), at(2), d1);
    // Two long legs heading the same way: the end runs on, no hook.
    if (std::sqrt(dot(d0, d0)) > 50 * t && std::sqrt(dot(d1, d1)) > 50 * t && dot(d0, d1) > 0.0) return 0;
    // Only the third of the chain nearest this end is searched, and at least one leg, so that an
    // end meeting a distant part of the chain is not taken for a hook.
    const size_t look = std::max<size_t>(1, (n - 1) / 3);
    for (size_t s = 1; s <= look && s + 1 < n; ++s) {
        const double *P = at(s), *Q = at(s + 1);
        double dir[3], toE[3];
        difference(P, Q, dir);
        difference(P, E, toE);
        const double length = std::sqrt(dot(dir, dir));
        // The test below keeps a margin of t at both ends of a leg, so a leg of 2t or less has no
        // interior left to hit.
        if (length <= 2 * t) continue;
        for (double& c : dir) c /= length;
        const double foot = dot(toE, dir);
        double off[3];
        for (int i = 0; i < 3; ++i) off[i] = toE[i] - foot * dir[i];
        if (foot < -t || foot > length + t || std::sqrt(dot(off, off)) > 1.25 * t) continue;
        // An end near P but not near Q replaces P. An end near Q is left to the next leg, where Q
        // takes the place of P.
        if ((foot > t && foot < length - t) || (distance(E, P) < t && distance(E, Q) >= t)) return s;
    }
    return 0;
}

bool trimFromStart(SpTsectionCHAIN& chain, double t)
{
    const size_t k = hookPosition(chain, false, t);
    if (k == 0) return false;
    // The whole record moves, tangent and kind included, so the end point stays the first of the
    // chain and only the points of the hook go.
    chain[k] = chain[0];
    chain.erase(chain.begin(), chain.begin() + std::ptrdiff_t(k));
    return true;
}

void trimFromEnd(SpTsectionCHAIN& chain, double t)
{
    const size_t k = hookPosition(chain, true, t);
    if (k == 0) return;
    // Turns the position counted from the end into an index. With 10 points and k = 2, r is 7: the
    // last record goes to index 7 and 8 points remain.
    const size_t r = chain.size() - 1 - k;
    chain[r] = chain.back();
    chain.resize(r + 1);
}

// The parameters form a list parallel to the segment ends, so the index comes from the end's
// address. The end must therefore point into this set's own segments, not into a copy. An end
// beyond the list gets 0.
float edgeParamOf(const SpTclipSEGset& set, const SpTsectionEND* end)
{
    const auto* base = &set.segments[0].ends[0];
    const size_t index = size_t(end - base);
    return index < set.edgeParams.size() ? set.edgeParams[index] : 0.0f;
}

// Drops points closer than 1e-8 to the last kept one and turns each tangent along the chain.
void orientTangent(SpTsectionPOINT& p, const double* D)
{
    const int kind = int(p[6]);
    if (kind == 3) {
        std::copy(D, D + 3, &p[3]);
        return;
    }
    if (kind == 2) {
        const double a = dot(&p[3], D), b = dot(&p[7], D);
        if (std::fabs(std::fabs(b) - 1.0) <= std::fabs(std::fabs(a) - 1.0)) std::copy(&p[7], &p[10], &p[3]);
    }
    if (dot(&p[3], D) < 0.0)
        for (int i = 3; i < 6; ++i) p[i] = -p[i];
}

// A point is turned only when the next kept one is known, so each follows the chord leaving it,
// and the last follows the chord arriving. Dropping near duplicates first avoids chords without a
// direction. The result can hold fewer than two points, which the caller has to check.
SpTsectionCHAIN cleanChain(const SpTsectionCHAIN& chain)
{
    SpTsectionCHAIN kept;
    for (size_t k = 0; k < chain.size(); ++k) {
        if (!kept.empty()) {
            double D[3] = {chain[k][0] - kept.back()[0], chain[k][1] - kept.back()[1], chain[k][2] - kept.back()[2]};
            if (std::sqrt(dot(D, D)) < 1e-8 || !normalize(D)) continue;
            orientTangent(kept.back(), D);
        }
        kept.push_back(chain[k]);
    }
    if (kept.size() >= 2) {
        // The true last point stays the chain's end even when its neighbours were dropped.
        kept.back() = chain.back();
        const SpTsectionPOINT& previous = kept[kept.size() - 2];
        double D[3] = {kept.back()[0] - previous[0], kept.back()[1] - previous[1], kept.back()[2] - previous[2]};
        if (normalize(D)) orientTangent(kept.back(), D);
    }
    return kept;
}

} // namespace

void trimChainEnds(SpTsectionCHAIN& chain, double t)
{
    const size_t n = chain.size();
    const bool closed = n >= 2 && distance(chain.front().data(), chain.back().data()) < t;
    if (closed) {
        // In a closed chain both ends are the same place, so one trim is enough: the far end is
        // tried only when the start has no hook.
        if (n < 5 || trimFromStart(chain, t)) return;
    } else {
        if (n < 3) return;
        trimFromStart(chain, t);
    }
    if (chain.size() < 4) return;
    trimFromEnd(chain, t);
}

void chainSectionPoints(const SpTclipSEGset& set, const double* worldPlane, std::vector<SpTsectionCHAIN>& chains,
                        double t, SpTtolerances& tol)
{
    std::vector<SpTsectionPOLYLINE> lines;
    chainSectionSegments(set.segments, lines);
    const bool face = set.kind == 0 && set.source;
    SpTdbFACE* f = face ? static_cast<SpTdbFACE*>(set.source) : nullptr;
    // The cut is given in world coordinates while the segment ends are in the set's own, so the
    // plane is carried over once, before any refinement.
    double plane[4];
    transformPlane(worldPlane, set.transform.get(), plane);
    const double size = f ? std::max(SpTdbBODY::largestExtent(f->getBody()), tol.computationalAccuracy) : 1.0;
    for (const SpTsectionPOLYLINE& line : lines) {
        if (line.empty()) continue;
        SpTsectionCHAIN chain;
        chain.reserve(line.size());
        for (const SpTsectionEND* end : line) {
            SpTsectionPOINT p{};
            p[0] = end->x;
            p[1] = end->y;
            p[2] = end->z;
            // Marks a point without a tangent. Only sectionTangent overwrites it, and it does so
            // for all points of a set or for none, so makeSectionCurves can judge a whole chain by
            // its first point.
            p[3] = DBL_MAX;
            if (f && f->surface) {
                double uv[2] = {end->u, end->v};
                SurfaceRefine refine{*f->surface, plane, t, size};
                double point[3] = {p[0], p[1], p[2]};
                if (end->kind == 4 && end->edge && end->edge->curve) {
                    if (refineOnEdge(*end->edge->curve, edgeParamOf(set, end), plane, t, size, point, tol)) {
                        double foot[3], d = DBL_MAX;
                        // Run only to bring uv to the moved point for the tangent. The foot is
                        // discarded, so the point stays on the edge curve and is not pulled onto
                        // the surface.
                        refineClosestPointOnSurface(*f->surface, point, uv, foot, &d, tol, size, nullptr, true,
                                                    nullptr, nullptr, nullptr);
                        std::copy(point, point + 3, p.begin());
                    }
                } else if (!(end->kind & 2) && refineOnSurface(refine, point, uv, tol)) {
                    std::copy(point, point + 3, p.begin());
                }
                sectionTangent(*f->surface, plane, uv, t * 0.1, p);
            }
            chain.push_back(p);
        }
        if (f) trimChainEnds(chain, t);
        chains.push_back(std::move(chain));
    }
}

void makeSectionCurves(const SpTclipSEGset& set, const SpTsectionFRAME& frame,
                       std::vector<SpTrefHOLDER<SpTgeomBSPLcrv>>& out, double size, SpTtolerances& tol)
{
    // The length tolerance follows the size of the model: an extent of 200 gives 0.002.
    const double t = size * 1e-5;
    std::vector<SpTsectionCHAIN> chains;
    chainSectionPoints(set, frame.plane, chains, t, tol);
    // The frame carried into the set's coordinates, where the points are.
    double origin[3] = {frame.origin[0], frame.origin[1], frame.origin[2]};
    double U[3] = {frame.U[0], frame.U[1], frame.U[2]}, V[3] = {frame.V[0], frame.V[1], frame.V[2]};
    if (set.transform) {
        double inverse[16];
        SpTviewMATRIX identity;
        std::copy(&identity.m[0][0], &identity.m[0][0] + 16, inverse);
        if (invertMatrix(4, &set.transform->m[0][0], 4, inverse)) {
            SpTviewMATRIX back;
            std::copy(inverse, inverse + 16, &back.m[0][0]);
            back.transformPoint(origin);
            back.transformVectors(U, 1, 3);
            back.transformVectors(V, 1, 3);
            // The inverse may carry a scale. The axes must be unit vectors again, because the dot
            // products below serve as plane coordinates.
            normalize(U);
            normalize(V);
        }
    }
    double W[3];
    cross(U, V, W);
    const double rows[12] = {origin[0], origin[1], origin[2], U[0], U[1], U[2], V[0], V[1], V[2], W[0], W[1], W[2]};
    // Leads from plane coordinates back to the set's space: (u, v) becomes origin + u * U + v * V.
    SpTviewMATRIX F(rows, false);
    for (const SpTsectionCHAIN& raw : chains) {
        if (raw.size() < 2) continue;
        SpTrefHOLDER<SpTgeomBSPLcrv> curve;
        if (raw[0][3] == DBL_MAX) {
            std::vector<double> xyz;
            for (const SpTsectionPOINT& p : raw) xyz.insert(xyz.end(), {p[0], p[1], p[2]});
            curve.reset(makePolylineBspline(xyz.data(), int(raw.size()), 3, false, 3));
        } else {
            const SpTsectionCHAIN chain = cleanChain(raw);
            // The fitting routine is a hook that may be unset. Fitted chains then give no curve,
            // while polygon chains still do.
            if (chain.size() < 2 || !fitPcurveThroughPoints) continue;
            std::vector<double> points, tangents;
            for (const SpTsectionPOINT& p : chain) {
                const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
                points.insert(points.end(), {dot(d, U), dot(d, V)});
                double tu = dot(&p[3], U), tv = dot(&p[3], V);
                const double n = std::hypot(tu, tv);
                // The regular tangents come in with varying length, so they are made unit length
                // in the plane. A zero one stays zero.
                if (n > 0.0) tu /= n, tv /= n;
                tangents.insert(tangents.end(), {tu, tv});
            }
            const double tolerances[2] = {t, t};
            curve.reset(fitPcurveThroughPoints(points.data(), tangents.data(), nullptr, int(chain.size()), tolerances,
                                               tol));
            if (!curve || curve->form == kFormPoint) continue;
            // The fit is two-dimensional, so the curve has to become spatial before F can place
            // it. The set's own transform follows last and takes it to world coordinates.
            curve->promoteTo3D();
            curve->transform(F, true);
        }
        if (!curve) continue;
        if (set.transform) curve->transform(*set.transform, true);
        out.push_back(curve);
    }
}
