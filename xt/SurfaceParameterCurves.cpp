// The surface-parameter curves of XT: mapping their 2-D curves through the surface, trimmed ones
// cut between their parameters (across the seam of a closed curve in two pieces).
#include "xt/SurfaceParameterCurves.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SubCurves.h"
#include "iges/CurveOnSurfaceInterpolation.h"
#include "iges/PcurvesOnBsplineSurfaces.h"
#include "modeldb/SpTdbLOOP.h"
#include "xt/SpTxtBSPLINE.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtTOPOLOGY.h"

namespace {

// Turns curves drawn in a surface's (u, v) plane into model-space B-splines. An edge without a
// curve walks its ring of half-edges, ranks their surfaces by blend depth, and asks each trimmed
// curve for its 2-D pieces; each piece then goes through spaceCurveFromPcurve, which composes it
// with the surface or samples it there. Pieces are put together by the joinCurves hook, which may
// be unset. New curves leave with a count of zero, so the caller takes the first reference.
constexpr int32_t blendCode = 56;
constexpr int32_t offsetCode = 60;
constexpr int32_t bsurfaceCode = 124;
// Sampling of an edge that is small against its surface is coarsened by (size / surface)^0.65.
constexpr double sizeExponent = 0.65;

// Lowers the count by hand after detaching, so the curve survives with a count of zero instead of
// being deleted with the holder. Null passes through.
SpTgeomBSPLcrv* forCaller(SpTrefHOLDER<SpTgeomBSPLcrv> curve)
{
    SpTgeomBSPLcrv* c = curve.detach();
    if (c) --c->count;
    return c;
}

// A B-surface periodic in neither direction: its curves are composed, not sampled.
bool composable(SpTxtSURFACE& surface)
{
    if (surface.typeCode != bsurfaceCode) return false;
    // A B-surface without NURBS data counts as not composable, so its curves go on to the sampling
    // route.
    const auto* data = static_cast<SpTxtBsurf&>(surface).nurbs.as<SpTxtNURBSsrf>();
    return data && !data->uPeriodic && !data->vPeriodic;
}

SpTgeomBSPLcrv* composed(SpTgeomBSPLcrv& curve, SpTxtSURFACE& surface)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> whole(surface.faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    if (!whole) return nullptr;
    bool ok = false;
    return mapPcurveToSingleCurve(*whole, curve, toleranceSettings, &ok);
}

// The straight segment between the surface points at the curve's end control points, over the
// curve's range when that is not a point.
SpTgeomBSPLcrv* chordOnSurface(SpTgeomBSPLcrv& curve, SpTxtSURFACE& surface)
{
    SpTtolBRACKET bracket(toleranceSettings);
    // The tolerance scale is raised to at least 1 for this function only; the bracket's scope ends
    // on every return.
    bracket.pushScale(std::max(toleranceSettings.computationalAccuracy, 1.0));
    double a[3], b[3], pa[9], pb[9];
    curve.getStartPoint(a);
    curve.getEndPoint(b);
    // Only the point is asked for, yet the arrays have room for nine values, the size a point with
    // both first derivatives takes.
    if (!surface.evaluateAtUV(a, false, pa) || !surface.evaluateAtUV(b, false, pb)) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(pa, pb, 1, 3, false));
    const double s = curve.rangeStart(), e = curve.rangeEnd();
    // Over a range of ten knot tolerances or less the new knots would nearly coincide, so the line
    // then keeps the range it was made with.
    if (line && e - s > 10 * toleranceSettings.sameKnotTolerance) line->reparametrize(s, e, toleranceSettings);
    return forCaller(std::move(line));
}

} // namespace

// Each control point is mirrored in v, which mirrors the whole curve since the map is affine. A
// rational point (1, 0.5, 2) stands for v = 0.25; it becomes (1, 1.5, 2), that is v = 0.75.
// Flipping twice restores the curve.
void flipPcurveV(SpTgeomBSPLcrv& curve)
{
    for (int i = 0; i <= curve.n(); ++i) {
        double* p = curve.controlPoint(i);
        // A rational point holds (w u, w v, w).
        p[1] = curve.nonRational ? 1.0 - p[1] : p[2] - p[1];
    }
    // The control points were changed in place, so whatever was cached from the old ones no longer
    // holds.
    curve.clearCaches(true);
}

// Wraps the surface in a callback for the general interpolator. The callback holds the surface by
// reference, so the surface has to live as long as the interpolation runs.
bool sampleCurveOnSurface(SpTgeomBSPLcrv& curve, SpTxtSURFACE& surface, double factor, SpTrefLIST<SpTgeomBSPLcrv>& out,
                          SpTtolerances& tol, bool tangentsFromPoints)
{
    SpTinterpSURFACE on;
    on.eval = [&surface](const double* uv, int order, double* result) {
        // Any order above zero gets the point and first derivatives; higher ones are not supplied.
        return surface.evaluateAtUV(uv, order > 0, result);
    };
    on.size = surface.sizeScale();
    on.lengthU = surface.paramSpan(0);
    on.lengthV = surface.paramSpan(1);
    on.parameterScale = surface.meanParamSpan();
    SpTinterpARGS args;
    args.scale = factor;
    args.tangentsFromPoints = tangentsFromPoints;
    return interpolateOnEvaluatedSurface(curve, on, out, tol, args);
}

// Tries the routes in order: composition for a plain B-surface, then sampling, whose result is a
// chord, a single piece or a join, by the number of pieces. A failed sampling gives null, whereas
// a successful one without pieces gives the chord.
SpTgeomBSPLcrv* spaceCurveFromPcurve(SpTgeomBSPLcrv& curve, SpTxtSURFACE& surface, double size)
{
    forgetBlendPreparations();
    if (composable(surface)) return composed(curve, surface);
    SpTrefHOLDER<SpTgeomBSPLcrv> flipped;
    SpTgeomBSPLcrv* used = &curve;
    if (surface.typeCode == blendCode) {
        // The flip works in place, so it is done on a copy and the caller's curve stays as it was.
        flipped.reset(new SpTgeomBSPLcrv(curve));
        flipPcurveV(*flipped);
        used = flipped.get();
    }
    const double scale = surface.sizeScale();
    // A negative size or a surface without a positive scale leaves the factor at 1. Size 1 on a
    // surface of scale 100 gives 0.01^0.65, about 0.05; an edge larger than the surface is held at
    // 1.
    const double factor = size < 0 || !(scale > 0) ? 1.0 : std::min(1.0, std::pow(size / scale, sizeExponent));
    SpTrefLIST<SpTgeomBSPLcrv> pieces;
    const bool fromPoints = surface.typeCode == blendCode || surface.typeCode == offsetCode;
    if (!sampleCurveOnSurface(*used, surface, factor, pieces, toleranceSettings, fromPoints)) return nullptr;
    const int32_t n = pieces.count();
    if (n == 0) return chordOnSurface(*used, surface);
    if (n == 1) {
        // The holder takes its reference before the list is emptied; the other way round the piece
        // would go with the list.
        SpTrefHOLDER<SpTgeomBSPLcrv> only(pieces.head->value);
        pieces.clear();
        return forCaller(std::move(only));
    }
    // Several pieces cannot be returned as one curve without the hook, so the result is then null.
    return joinCurves ? joinCurves(n, pieces, 0) : nullptr;
}

// ---- The curve nodes ------------------------------------------------------------------------

void SpTxtSPcrv::pcurvePieces(double t0, double t1, SpTrefHOLDER<SpTgeomBSPLcrv>& first,
                              SpTrefHOLDER<SpTgeomBSPLcrv>& second) const
{
    // Both outputs are emptied first, so every early return leaves them null rather than holding
    // an earlier result.
    first.reset();
    second.reset();
    const auto* node = bCurve.as<SpTxtBcrv>();
    const auto* data = node ? node->nurbs.as<SpTxtNURBScrv>() : nullptr;
    if (!data) return;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(data->toBsplineCurve(true));
    if (!curve) return;
    // The B-curve node's own sense is applied before this curve's, because t0 and t1 are measured
    // on the curve as that node runs it.
    if (node->reversed()) curve->reverse();
    // With either parameter missing there is nothing to cut by: the whole curve goes into first
    // and second stays null. trimmedSpCurve then trims in space.
    if (t0 == nullReal || t1 == nullReal) {
        if (reversed()) curve->reverse();
        first = std::move(curve);
        return;
    }
    const double s = curve->rangeStart(), e = curve->rangeEnd();
    if (reversed()) {
        curve->reverse();
        // Reversal mirrors parameters within the same range. On [0, 10] the values 2 and 5 become
        // 8 and 5, still naming the same points.
        t0 = s + e - t0;
        t1 = s + e - t1;
    }
    bsplinePiecesBetween(t0, t1, *curve, data->closed != 0, e - s, data->periodic != 0, first, second);
}

SpTgeomBSPLcrv* SpTxtSPcrv::curveBetweenPoints(const double* start, const double* end, double size, bool whole)
{
    // Marks the node as in use, so a curve that leads back to itself through its references gets
    // null instead of recursing without end.
    const BusyMark mark(busy);
    auto* on = surface.as<SpTxtSURFACE>();
    auto* node = bCurve.as<SpTxtBcrv>();
    if (!mark.free() || !on || !node || (on->typeCode != bsurfaceCode && !on->isEvaluable())) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> flat(node->curveBetweenPoints(nullptr, nullptr, -1.0, false));
    if (!flat) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(spaceCurveFromPcurve(*flat, *on, size));
    if (!curve) return nullptr;
    if (reversed()) curve->reverse();
    // The two pointers are compared, not the coordinates: one point passed twice means a closed
    // run, which is kept whole. If the trimming fails, the untrimmed curve is returned.
    if (start && end && start != end && !whole) {
        SpTgeomBSPLcrv* trimmed = trimToEndPoints(*curve, start, end, toleranceSettings, 0, false);
        if (trimmed) return trimmed;
    }
    return forCaller(std::move(curve));
}

SpTgeomBSPLcrv* SpTxtTRIMcrv::trimmedSpCurve(double size, bool whole)
{
    auto* basis = basisCurve.as<SpTxtSPcrv>();
    auto* on = basis ? basis->surface.as<SpTxtSURFACE>() : nullptr;
    if (!on || !on->isEvaluable()) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> first, second;
    basis->pcurvePieces(parm1, parm2, first, second);
    if (!first) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> c1(spaceCurveFromPcurve(*first, *on, size));
    SpTrefHOLDER<SpTgeomBSPLcrv> c2(second ? spaceCurveFromPcurve(*second, *on, size) : nullptr);
    // A piece that has shrunk to a point adds no length, so it is kept out of the join.
    const auto usable = [](const SpTrefHOLDER<SpTgeomBSPLcrv>& c) { return c && c->form != kFormPoint; };
    SpTrefHOLDER<SpTgeomBSPLcrv> result;
    if (!c1) {
        result = std::move(c2);
    } else if (!usable(c1)) {
        // When neither piece has length, the first is still returned, so a point-like curve is not
        // mistaken for a failure.
        result = usable(c2) ? std::move(c2) : std::move(c1);
    } else if (usable(c2) && joinCurves) {
        SpTrefLIST<SpTgeomBSPLcrv> both;
        both.append(c1.get());
        both.append(c2.get());
        result.reset(joinCurves(2, both, 0));
    } else {
        result = std::move(c1);
    }
    // Missing parameters meant that pcurvePieces gave the whole curve, so the ends are cut here at
    // the stored points. A failed trim keeps the uncut curve.
    if (result && (parm1 == nullReal || parm2 == nullReal)) {
        SpTgeomBSPLcrv* trimmed = trimToEndPoints(*result, point1, point2, toleranceSettings, 0, whole);
        if (trimmed) result.reset(trimmed);
    }
    return forCaller(std::move(result));
}

// ---- Edges without curves ---------------------------------------------------------------------

namespace {

constexpr int32_t blendBoundCode = 59;
// A node met again while its own depth is being worked out (a ring in the file) adds nothing.
constexpr int inProgress = -1;

// Works by recursion with a memo per node. A blend resting on a plane and on an offset of another
// blend between planes gets 2: the inner blend is 1, the offset passes 1 on, and the outer blend
// adds one.
int depthOf(const SpTxtENTITY* node, std::unordered_map<const SpTxtENTITY*, int>& known)
{
    if (!node) return 0;
    // The mark goes in before the recursion; without it a ring of supports would never end.
    const auto [at, fresh] = known.try_emplace(node, inProgress);
    if (!fresh) return std::max(at->second, 0);
    int depth = 0;
    if (node->typeCode == blendCode) {
        const auto* blend = static_cast<const SpTxtBLENDedge*>(node);
        depth = 1 + std::max(depthOf(blend->surface[0].node(), known), depthOf(blend->surface[1].node(), known));
    } else if (node->typeCode == offsetCode) {
        depth = depthOf(static_cast<const SpTxtOFFSET*>(node)->surface.node(), known);
    } else if (node->typeCode == blendBoundCode) {
        depth = depthOf(static_cast<const SpTxtBLENDbound*>(node)->blend.node(), known);
    }
    // Looked up afresh because the recursion may have inserted nodes and rehashed the map, which
    // invalidates the iterator taken above.
    known[node] = depth;
    return depth;
}

} // namespace

int blendDepth(const SpTxtSURFACE& surface)
{
    // Shared supports are worked out once: a chain of blends on blends stays linear.
    std::unordered_map<const SpTxtENTITY*, int> known;
    return depthOf(&surface, known);
}

namespace {

constexpr int32_t trimmedCode = 133;
constexpr int32_t spCurveCode = 137;
// A ring of half-edges about one edge longer than this is damaged.
constexpr int ringLimit = 1024;

// The trimmed surface-parameter curve of a half-edge with a surface, or null.
SpTxtTRIMcrv* trimmedSpCurveOf(const SpTxtHEDGE& h)
{
    // The type codes are checked before each cast, so callers may cast the basis curve of a
    // non-null result without checking again.
    SpTxtENTITY* c = h.curve.node();
    if (!c || c->typeCode != trimmedCode) return nullptr;
    auto* trimmed = static_cast<SpTxtTRIMcrv*>(c);
    const SpTxtENTITY* basis = trimmed->basisCurve.node();
    if (!basis || basis->typeCode != spCurveCode || !static_cast<const SpTxtSPcrv*>(basis)->surface.node()) return nullptr;
    return trimmed;
}

// Expects a curve that passed trimmedSpCurveOf, since the basis is cast unchecked. A half-edge
// with sense 1 gets its curve reversed.
SpTgeomBSPLcrv* halfedgeCurve(const SpTxtHEDGE& h, SpTxtTRIMcrv& trimmed, double size, bool closed)
{
    auto* on = static_cast<SpTxtSPcrv*>(trimmed.basisCurve.node())->surface.as<SpTxtSURFACE>();
    if (!on || !on->isEvaluable()) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve(trimmed.trimmedSpCurve(size, closed));
    if (curve && h.sense == 1) curve->reverse();
    return forCaller(std::move(curve));
}

} // namespace

SpTgeomBSPLcrv* edgeCurveFromHalfedges(const SpTxtEDGE& edge, const SpTdbVERTEX* start, const SpTdbVERTEX* end,
                                       double size, bool closed)
{
    // Two null vertices are not taken for a shared one, so an edge without vertices is closed only
    // when the caller says so.
    closed = closed || (start && start == end);
    std::vector<std::pair<int, const SpTxtHEDGE*>> nested;
    const auto* first = edge.halfedge.as<SpTxtHEDGE>();
    int steps = 0;
    for (const SpTxtHEDGE* h = first; h && steps < ringLimit; ++steps) {
        if (SpTxtTRIMcrv* trimmed = trimmedSpCurveOf(*h)) {
            auto* on = static_cast<SpTxtSPcrv*>(trimmed->basisCurve.node())->surface.as<SpTxtSURFACE>();
            const int depth = on ? blendDepth(*on) : 0;
            if (depth > 0) {
                // Blends are put off until the ring has been walked, while a curve on a surface of
                // depth 0 ends the search at once.
                nested.emplace_back(depth, h);
            } else if (SpTgeomBSPLcrv* curve = halfedgeCurve(*h, *trimmed, size, closed)) {
                return curve;
            }
        }
        h = h->other.as<SpTxtHEDGE>();
        if (h == first) break;
    }
    // Equal depths keep their ring order, so the choice is repeatable. Depths 2, 1, 1 are tried as
    // second, third, first.
    std::stable_sort(nested.begin(), nested.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, h] : nested)
        if (SpTgeomBSPLcrv* curve = halfedgeCurve(*h, *trimmedSpCurveOf(*h), size, closed)) return curve;
    return nullptr;
}
