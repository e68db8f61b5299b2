// The routes that turn parameter-space curves on B-spline surfaces into model-space curves:
// the planar map, the iso-curve route with its pole sides, and interpolation for the rest.
#include "iges/PcurvesOnBsplineSurfaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/QuadraticPcurves.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SubCurves.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/SpTigesAent.h"
#include "iges/SpTigesGLOBAL.h"
#include "modeldb/SpTattri.h"

namespace {

using CurveHOLD = SpTrefHOLDER<SpTgeomBSPLcrv>;

// Sample count along a side when testing it for a pole.
constexpr int kPoleSamples = 8;

// Turns parameter-space curves on a B-spline surface into model-space curves, and readies a file's
// own p-curves for use on it. A curve takes an affine map when the surface is planar, the
// surface's iso-curve when one coordinate stays constant, and interpolation otherwise. One entry
// treats a single curve; the batch entry tests planarity and works out parameter tolerances once
// for a whole array and drops the p-curves that vanish. The last two entries read an entity's
// p-curves and cut curves that run across a seam. Tolerance scales are pushed before the tests
// that depend on them, and holders keep intermediate curves alive until a list has taken them.
SpTgeomBSPLcrv* handOver(CurveHOLD& held)
{
    SpTgeomBSPLcrv* c = held.detach();
    // The count is lowered directly instead of by a release, so a curve reaching zero is not
    // deleted here and the caller takes the first reference.
    if (c) --c->count;
    return c;
}

bool isPlanar(SpTgeomBSPLsrf& s, SpTtolerances& tol)
{
    const SpTsrfBDRYstat* status = boundaryStatus(s, tol);
    return status && status->planar;
}

// Whether the analytic form recorded on the surface has poles.
bool formHasPoles(const SpTgeomBSPLsrf& s)
{
    const SpTanalySRF* form = s.analyticForm;
    if (!form) return false;
    // Spheres and cones count whatever their sizes. A torus counts when its tube reaches the axis:
    // minor 3 with major 2 has poles, minor 1 with major 2 has none, and equal radii count as
    // having them.
    if (form->type == kAnalySphere || (form->type & kAnalyConeMask)) return true;
    if (form->type != kAnalyTorus) return false;
    const auto* torus = static_cast<const SpTtorus*>(form);
    return !(torus->minorRadius < std::abs(torus->majorRadius));
}

// (s, e) of the p-curve in direction d; swapped (and *reversed set) when they run downwards.
void isoRange(SpTgeomBSPLcrv& p, int d, double* s, double* e, bool* reversed)
{
    double a[3], b[3];
    p.getStartPoint(a);
    p.getEndPoint(b);
    *s = a[d];
    *e = b[d];
    *reversed = *s > *e;
    // Ascending order is what the iso-curve request and the pole test get; the flag keeps the
    // direction. A p-curve running from 0.8 down to 0.2 gives s = 0.2, e = 0.8 and reversed true,
    // and its iso-curve is turned round afterwards.
    if (*reversed) std::swap(*s, *e);
}

// The iso-curve for the p-curve's range, reparameterised onto it; null when none.
SpTgeomBSPLcrv* isoCurveFor(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& p, int d, double c, double s, double e,
                            bool reverse, SpTtolerances& tol)
{
    CurveHOLD iso(surface.isoCurveSegment(c, d, s, e));
    if (!iso) return nullptr;
    if (reverse) iso->reverse();
    // The segment arrives with the surface's parameters; after this it starts and ends at the
    // p-curve's own, so both curves cover the same range.
    iso->reparametrize(p.rangeStart(), p.rangeEnd(), tol);
    return handOver(iso);
}

// Appends at most one curve. A single piece goes over as it is; several need the join hook, and an
// empty list, an unfilled hook or a failed join adds nothing.
void appendJoined(SpTrefLIST<SpTgeomBSPLcrv>& pieces, SpTrefLIST<SpTgeomBSPLcrv>& out)
{
    const int32_t n = pieces.count();
    if (n == 1) {
        out.append(pieces.head->value);
        return;
    }
    if (n > 1 && joinCurves)
        if (SpTgeomBSPLcrv* joined = joinCurves(n, pieces, 0)) out.append(joined);
}

// Drops the third coordinate of a p-curve, in place.
void makeTwoD(SpTgeomBSPLcrv& pcurve)
{
    if (pcurve.is2D) return;
    // Points are rewritten in place with their weights kept: a rational point shrinks from four
    // doubles to three, which puts the weight at index 2, where the planar map reads it.
    convertControlPoints(pcurve.points, false, pcurve.nonRational, pcurve.points, true, pcurve.nonRational,
                         pcurve.n() + 1);
    // The flag, the point size and the caches have to follow the new layout at once, since every
    // later access to a control point depends on them.
    pcurve.is2D = 1;
    pcurve.dim = SpTgeomBSPLcrv::doublesPerPoint(pcurve.nonRational, true);
    pcurve.clearCaches(true);
}

} // namespace

// Works by mapping control points, which is exact because an affine map of a B-spline is the same
// B-spline on mapped points. Three corners define the map: the first is the origin, and the edges
// Du and Dv belong to the full u and v ranges.
SpTgeomBSPLcrv* mapOntoPlanarSurface(SpTgeomBSPLcrv& pcurve, SpTgeomBSPLsrf& surface)
{
    makeTwoD(pcurve);
    double P00[3], P10[3], P01[3], Du[3], Dv[3];
    surface.cornerPoint(0, 0, P00);
    surface.cornerPoint(1, 0, P10);
    surface.cornerPoint(0, 1, P01);
    for (int k = 0; k < 3; ++k) {
        Du[k] = P10[k] - P00[k];
        Dv[k] = P01[k] - P00[k];
    }
    const double au = surface.uKnots.knots[0], av = surface.vKnots.knots[0];
    const double wu = surface.rangeEnd(0) - surface.rangeStart(0), wv = surface.rangeEnd(1) - surface.rangeStart(1);
    double shift[3] = {0.0, 0.0, 0.0};
    // For an offset surface the plane is moved along the unit normal of Du x Dv by the offset
    // distance. If that normal cannot be normalised the shift stays zero.
    if (surface.kind() == kSrfOffset) {
        double n[3], raw[3];
        crossProduct(raw, Du, Dv);
        if (normalizeVector(n, raw, 3) == 1)
            for (int k = 0; k < 3; ++k) shift[k] = offsetDistanceOf(surface) * n[k];
    }
    auto* out = new SpTgeomBSPLcrv(pcurve.n(), pcurve.degree(), pcurve.nonRational, 0);
    std::copy_n(pcurve.knots(), pcurve.knotVector.knotCount(), out->knots());
    for (int i = 0; i <= pcurve.n(); ++i) {
        const double* q = pcurve.controlPoint(i);
        // Rational points are homogeneous, so the constants of the map are multiplied by w. With u
        // from 2 to 6, w = 2 and u = 3, q[0] is 6 and (6 - 2 * 2) / 4 = 0.5, which is w times the
        // quarter of Du wanted.
        const double w = pcurve.nonRational ? 1.0 : q[2];
        double* r = out->controlPoint(i);
        for (int k = 0; k < 3; ++k)
            r[k] = Du[k] * (q[0] - w * au) / wu + Dv[k] * (q[1] - w * av) / wv + w * (P00[k] + shift[k]);
        if (!pcurve.nonRational) r[3] = w;
    }
    return out;
}

// Takes nine samples along the side and compares each with the first. The inner samples matter: a
// closed side also ends where it starts, but strays in between.
bool isPoleSide(SpTgeomBSPLsrf& surface, const double* range, int d, int end, double tolerance)
{
    if (!formHasPoles(surface)) return false;
    const int kind = surface.kind();
    if (kind == kSrfPlane || kind == kSrfCylinder || kind == kSrfTabulatedCylinder) return false;
    const int across = 1 - d;
    const double fixed = end == 0 ? surface.rangeStart(across) : surface.rangeEnd(across);
    // The p-curve may run slightly past the surface, so its range is clamped before the surface is
    // evaluated there.
    const double s = surface.clampToRange(d, range[0]), e = surface.clampToRange(d, range[1]);
    double first[3];
    for (int k = 0; k <= kPoleSamples; ++k) {
        double uv[2], P[3];
        uv[d] = s + k * (e - s) / kPoleSamples;
        uv[across] = fixed;
        surface.evalDerivsAt(uv, 0, P, nullptr, false);
        if (k == 0) std::copy_n(P, 3, first);
        else if (distanceSquared(first, P, 3) > tolerance * tolerance) return false;
    }
    return true;
}

bool mapPcurveToModel(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& pcurve, SpTtolerances& tol,
                      SpTrefLIST<SpTgeomBSPLcrv>& out)
{
    SpTtolBRACKET bracket(tol);
    // Tolerances are scaled to the size of the surface. The floor keeps the scale from falling to
    // zero on a surface without extent.
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    // Planarity is tested first because the affine map is exact for any curve, iso-lines included,
    // and needs no pole handling.
    if (isPlanar(surface, tol)) {
        CurveHOLD mapped(mapOntoPlanarSurface(pcurve, surface));
        out.append(mapped.get());
        return true;
    }
    double tols[2], c = 0.0;
    surface.parameterTolerances(tols, tol);
    // d is the coordinate that runs along the curve and c the value of the other one; a negative d
    // means neither stays constant within its tolerance.
    const int d = pcurve.isIsoParamLineWithin(tols, &c);
    if (d < 0) return interpolateOnBsplineSurface(pcurve, surface, out, tol);
    double s, e;
    bool reversed = false;
    isoRange(pcurve, d, &s, &e, &reversed);
    if (surface.kind() != kSrfOffset) {
        const int across = 1 - d;
        const double range[2] = {s, e};
        const double modelTolerance = tol.linearAccuracy();
        for (int end = 0; end < 2; ++end) {
            const double knot = end == 0 ? surface.rangeStart(across) : surface.rangeEnd(across);
            // Near means within ten parameter tolerances of the range end: with a tolerance of
            // 1e-6 and the end at 0, c = 5e-6 is on the side and c = 2e-5 is not. A side that is
            // one point has no curve to give, so success with nothing appended is the answer.
            if (std::abs(c - knot) < 10.0 * tols[across] && isPoleSide(surface, range, d, end, modelTolerance))
                return true;
        }
    }
    CurveHOLD iso(isoCurveFor(surface, pcurve, d, c, s, e, reversed, tol));
    if (!iso) return false;
    out.append(iso.get());
    return true;
}

SpTgeomBSPLcrv* mapPcurveToSingleCurve(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& pcurve, SpTtolerances& tol, bool* ok)
{
    SpTrefLIST<SpTgeomBSPLcrv> pieces;
    *ok = mapPcurveToModel(surface, pcurve, tol, pieces);
    const int32_t n = pieces.count();
    // A null result alone does not tell failure from a pole side; the caller has to look at ok as
    // well.
    if (!*ok || n == 0) return nullptr;
    CurveHOLD result(n == 1 ? pieces.head->value : (joinCurves ? joinCurves(n, pieces, 0) : nullptr));
    // The list's reference goes first: handed over with it still held, a single piece was freed
    // with the list on the way out.
    pieces.clear();
    return handOver(result);
}

namespace {

// The caller relies on the difference: with the iso route an empty piece list is normal, because a
// point curve goes straight to out, while with the other two it marks a p-curve that may be
// dropped.
enum BatchOutcome { kIsoRoute, kInterpolated, kInterpolationFailed };

// The results of one p-curve of the batch route on a non-planar surface (an interpolation that
// failed may leave what it made before in pieces).
BatchOutcome batchPiece(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& p, const double* tols, double share,
                        SpTrefLIST<SpTgeomBSPLcrv>& pieces, SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol)
{
    double c = 0.0;
    const int d = p.isIsoParamLineWithin(tols, &c);
    if (d < 0) {
        SpTinterpARGS args;
        // The share scales the accuracy of the fit: 0.01 asks for a hundredth of it.
        args.scale = share;
        return interpolateOnBsplineSurface(p, surface, pieces, tol, args) ? kInterpolated : kInterpolationFailed;
    }
    SpTtolBRACKET bracket(tol);
    // The collapse tests below work at a tenth of the surface's size. The interpolation above has
    // already returned, so it keeps the caller's scale.
    bracket.pushScale(std::max(tol.computationalAccuracy, 0.1 * surface.largestExtent()));
    double a[3], b[3];
    p.getStartPoint(a);
    p.getEndPoint(b);
    if (surface.kind() != kSrfOffset) {
        const int across = 1 - d;
        // Sides: d = 1 (u constant) has 3 at the u start, 1 at the end; d = 0 has 0 and 2.
        const int sides[2] = {d == 1 ? 3 : 0, d == 1 ? 1 : 2};
        for (int end = 0; end < 2; ++end) {
            const double knot = end == 0 ? surface.rangeStart(across) : surface.rangeEnd(across);
            bool partly = false;
            if (std::abs(c - knot) >= 10.0 * tols[across] || !isSideCollapsed(surface, sides[end], tol, &partly)) continue;
            // When the side is collapsed over part of its length only, the p-curve itself must
            // vanish on the surface to count as a point. Otherwise the loop ends and the ordinary
            // iso-curve is taken.
            if (partly && !isPcurveDegenerateOnSurface(p, surface, tol.linearAccuracy())) break;
            double P[3];
            surface.evalAlongPcurve(p, p.rangeStart(), 0, P, nullptr, false);
            // A point curve, not nothing, keeps one output for this p-curve. It goes to out
            // directly, so the empty pieces list adds no second one.
            CurveHOLD point(makePointBspline(P, 3, 1, true));
            out.append(point.get());
            return kIsoRoute;
        }
    }
    CurveHOLD iso(surface.isoCurveSegment(c, d, a[d], b[d]));
    // An iso-line that gives no curve (one off the range) fails unless it collapses.
    if (!iso) return kInterpolationFailed;
    iso->reparametrize(p.rangeStart(), p.rangeEnd(), tol);
    if (hasIritTessRequest()) {
        SpTrefHOLDER<SpTmscINTERPinfo> info(new SpTmscINTERPinfo);
        // Under a tessellation request the iso-curve carries a record of its running direction as
        // an attribute.
        info->index = d;
        SpTattriLIST list;
        list.head = iso->attributes;
        addAttribute(list, kInterpInfoAttr, kAttriCounted, SpTattriVALUE::ofCounted(info.get()));
        iso->attributes = list.head;
        // The local list only borrowed the curve's attribute chain. The new head has been written
        // back, and clearing the pointer keeps the list from holding the chain when it goes out of
        // scope.
        list.head = nullptr;
    }
    pieces.append(iso.get());
    return kIsoRoute;
}

} // namespace

// Goes on after a failure: the p-curve concerned stays in the array without a curve of its own in
// out, and false is returned at the end, so out may be partly filled on false.
bool mapPcurvesToModelCurves(SpTgeomBSPLsrf& surface, SpTbasicARRAY<SpTgeomBSPLcrv*>& pcurves,
                             SpTrefLIST<SpTgeomBSPLcrv>& out, SpTtolerances& tol, double share)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    bracket.pushParameterScale(surface.maxParamSpan());
    const bool planar = isPlanar(surface, tol);
    double tols[2];
    // Worked out once, after both scales are pushed, because the result depends on the tolerance
    // state.
    surface.parameterTolerances(tols, tol);
    bool result = true;
    bool dropped = false;
    for (int32_t i = 0; i < pcurves.count; ++i) {
        SpTgeomBSPLcrv* p = pcurves.items[i];
        if (!p) continue;
        SpTrefLIST<SpTgeomBSPLcrv> pieces;
        BatchOutcome outcome = kIsoRoute;
        if (planar) {
            CurveHOLD mapped(mapOntoPlanarSurface(*p, surface));
            pieces.append(mapped.get());
        } else {
            outcome = batchPiece(surface, *p, tols, share, pieces, out, tol);
        }
        if (outcome == kInterpolationFailed) {
            const double same = tol.currentScale() * tol.samePointTolerance;
            // A failed p-curve is forgiven when it shrinks to a point on the surface. It then goes
            // on to be dropped, or keeps the pieces made before the failure.
            if (!isPcurveDegenerateOnSurface(*p, surface, same)) {
                result = false;
                continue;
            }
        }
        if (outcome != kIsoRoute && pieces.count() == 0) {
            // Gives up the array's reference. The slot becomes null and is closed only after the
            // loop, so that i keeps pointing at the right entry.
            SpTrCOUNT::release(p);
            pcurves.items[i] = nullptr;
            dropped = true;
            continue;
        }
        appendJoined(pieces, out);
    }
    if (dropped) {
        // Moves pointers without touching their counts: A, null, C becomes A, C with count 2, and
        // the old slot past the end is no longer counted.
        int32_t k = 0;
        for (int32_t i = 0; i < pcurves.count; ++i)
            if (pcurves.items[i]) pcurves.items[k++] = pcurves.items[i];
        pcurves.count = k;
    }
    return result;
}

double filePcurveShare() { return hasIritTessRequest() ? 1.0 : kFilePcurveShare; }

bool SpTigesAcrv::toSurfacePcurves(SpTgeomBSPLsrf& surface, SpTrefARRAY<SpTgeomBSPLcrv>& out)
{
    SpTrefLIST<SpTgeomBSPLcrv> pieces;
    {
        // The conversion either returns one curve or fills pieces; adding the single one to the
        // list lets the loop treat both cases alike.
        CurveHOLD single(toModelBspline(false, false, &pieces, false));
        if (single) pieces.append(single.get());
    }
    const bool irit = translatorOptions.sendingSystemCode == senderIrit;
    const double share = filePcurveShare();
    for (SpTpLiter<SpTgeomBSPLcrv> it(pieces); it.advance();) {
        SpTgeomBSPLcrv* piece = it.item();
        if (!piece) continue;
        makeTwoD(*piece);
        if (irit) piece->widenShortSpans();
        // The ends are clamped after the curve is two-dimensional and, for Irit files, its short
        // spans are widened, so the quadratic fit starts from the final shape.
        surface.clampPcurveEnds(*piece);
        if (toQuadraticPcurves(*piece, surface, share, toleranceSettings, out, false)) continue;
        // All or nothing: one piece that cannot be fitted empties out, including what it held
        // before the call.
        out = SpTrefARRAY<SpTgeomBSPLcrv>();
        return false;
    }
    return true;
}

namespace {

// Samples per p-curve when looking for where it leaves the range or crosses a seam.
constexpr int kWrapSamples = 64;

double coordinateAt(SpTgeomBSPLcrv& c, int d, double t)
{
    double p[4];
    c.evalDerivs(t, 0, p, false, false);
    return p[d];
}

// The extent comes from 65 evenly spaced samples, both ends included, so it is a sampled extent
// and not a strict bound.
void coordinateExtent(SpTgeomBSPLcrv& c, int d, double* lo, double* hi)
{
    *lo = 1e300, *hi = -1e300;
    for (int k = 0; k <= kWrapSamples; ++k) {
        const double x = coordinateAt(c, d, c.rangeStart() + (c.rangeEnd() - c.rangeStart()) * k / kWrapSamples);
        *lo = std::min(*lo, x), *hi = std::max(*hi, x);
    }
}

// Inner parameters where coordinate d passes value: samples on it, sign changes bisected.
void crossingsOf(SpTgeomBSPLcrv& c, int d, double value, std::vector<double>& out)
{
    const double t0 = c.rangeStart(), span = c.rangeEnd() - t0;
    double a = t0, fa = coordinateAt(c, d, a) - value;
    for (int k = 1; k <= kWrapSamples; ++k) {
        const double b = t0 + span * k / kWrapSamples, fb = coordinateAt(c, d, b) - value;
        // A sample exactly on the value is recorded here, and the sign test below leaves zeros
        // out, so the same crossing is not reported twice. The curve's own ends are not reported.
        if (fb == 0.0 && k < kWrapSamples) out.push_back(b);
        if ((fa < 0.0) != (fb < 0.0) && fa != 0.0 && fb != 0.0) {
            double lo = a, hi = b, flo = fa;
            // Bisection keeps the half where the sign changes. It starts from 1/64 of the span and
            // stops at 1e-15 of it or after 60 halvings.
            for (int i = 0; i < 60 && hi - lo > 1e-15 * span; ++i) {
                const double m = 0.5 * (lo + hi), fm = coordinateAt(c, d, m) - value;
                if ((fm < 0.0) == (flo < 0.0)) lo = m, flo = fm;
                else hi = m;
            }
            out.push_back(0.5 * (lo + hi));
        }
        a = b, fa = fb;
    }
}

// The curve cut at its seam crossings in direction d, each part moved by whole periods into
// [start, start + period]; false when a part cannot be cut out.
bool wrapInDirection(SpTgeomBSPLcrv& c, int d, double start, double period, std::vector<CurveHOLD>& out)
{
    double lo, hi;
    coordinateExtent(c, d, &lo, &hi);
    std::vector<double> cuts;
    // The first seam is the lowest one not below lo. For a range of 0 to 1 and a curve from 0.7 to
    // 1.4, ceil(0.7) gives the seam at 1, and the next at 2 lies beyond hi.
    for (double seam = start + std::ceil((lo - start) / period) * period; seam < hi; seam += period) crossingsOf(c, d, seam, cuts);
    std::sort(cuts.begin(), cuts.end());
    const double t0 = c.rangeStart(), t1 = c.rangeEnd(), near = 1e-9 * (t1 - t0);
    std::vector<double> bounds{t0};
    // Cuts closer than 1e-9 of the span to the previous cut or to an end are left out, since they
    // would make parts of almost no length.
    for (double t : cuts)
        if (t > bounds.back() + near && t < t1 - near) bounds.push_back(t);
    bounds.push_back(t1);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        // An uncut curve is copied because the shift below works in place and would otherwise
        // change the caller's p-curve.
        CurveHOLD part(bounds.size() == 2 ? new SpTgeomBSPLcrv(c) : subCurve(c, bounds[i], bounds[i + 1]));
        if (!part) return false;
        // The middle decides the number of periods, as the ends lie on seams where rounding could
        // tip floor either way. In the range 0 to 1, a part from 1 to 1.4 has its middle near 1.2
        // and moves by -1 to 0 to 0.4.
        const double middle = coordinateAt(*part, d, 0.5 * (part->rangeStart() + part->rangeEnd()));
        double offset[2] = {0.0, 0.0};
        offset[d] = -std::floor((middle - start) / period) * period;
        const double unit[2] = {1.0, 1.0};
        if (offset[d] != 0.0) part->mapXY(unit, offset);
        out.push_back(part);
    }
    return true;
}

} // namespace

bool wrapPcurveIntoRange(SpTgeomBSPLsrf& surface, SpTgeomBSPLcrv& pcurve, SpTrefARRAY<SpTgeomBSPLcrv>& parts,
                         SpTtolerances& tol)
{
    const int closed = closedDirections(surface, tol);
    std::vector<CurveHOLD> current{CurveHOLD(&pcurve)};
    bool moved = false;
    for (int d = 0; d < 2; ++d) {
        // As read here, code 1 means closed in u, 0 closed in v and 2 closed in both.
        const bool closedHere = d == 0 ? closed == 1 || closed == 2 : closed == 0 || closed == 2;
        const double start = surface.rangeStart(d), period = surface.rangeEnd(d) - start;
        if (!closedHere || !(period > 0.0)) continue;
        // Parameters this close to the range count as inside it.
        const double margin = 1e-9 * period;
        std::vector<CurveHOLD> next;
        for (CurveHOLD& c : current) {
            double lo, hi;
            coordinateExtent(*c, d, &lo, &hi);
            if (lo >= start - margin && hi <= start + period + margin) {
                next.push_back(c);
                continue;
            }
            moved = true;
            // Parts cut in u are the input for v, so a curve crossing both seams is cut for both.
            // The caller's array is filled only after the loop, which leaves it untouched on this
            // return.
            if (!wrapInDirection(*c, d, start, period, next)) return false;
        }
        current = std::move(next);
    }
    if (!moved) return false;
    for (CurveHOLD& c : current) parts.append(c.get());
    return true;
}
