// Kernel p-curves to model p-curves, and the chain check of a loop's p-curves.
#include "acis/AcisPcurveImport.h"

#include "acis/AcisCurveImport.h"
#include "acis/AcisSurfaceImport.h"
#include "algorithms/PcurveProjection.h"
#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveExtension.h"
#include "geometry/CurveLength.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "platform/kernel/SplineGeometry.h"
#include "platform/kernel/Topology.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using CurveRef = SpTrefHOLDER<SpTgeomBSPLcrv>;

// Samples farther than this outside the surface's parameter box are outside.
constexpr double kBoxMargin = 1e-5;

SpTgeomBSPLcrv* handOver(CurveRef& held) { return handOverCurve(held); }

// Callers rule out an empty array first. A single piece is copied, so the result outlives the
// array that holds the pieces. Several pieces are joined through the joinCurves hook, and without
// that hook the answer is null.
SpTgeomBSPLcrv* joinedPieces(SpTrefARRAY<SpTgeomBSPLcrv>& pieces)
{
    if (pieces.count == 1) return new SpTgeomBSPLcrv(*pieces.items[0]);
    SpTrefLIST<SpTgeomBSPLcrv> list;
    for (int32_t i = 0; i < pieces.count; ++i) list.append(pieces.items[i]);
    return joinCurves ? joinCurves(pieces.count, list, 0) : nullptr;
}

// The planar surface's exact map of the edge curve, joined when it comes in pieces.
SpTgeomBSPLcrv* planarPcurve(const SpTgeomBSPLcrv& edgeCurve, SpTgeomBSPLsrf& surface, bool reversed,
                             double* deviation)
{
    // The caller's curve is const here, so the map is given a copy to work on.
    CurveRef copy(new SpTgeomBSPLcrv(edgeCurve));
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    double error = -1;
    try {
        // Every failure leaves *deviation untouched, so the -1 that convertPcurve put there still
        // stands when it goes on to the kernel's p-curve.
        if (!pcurveOfPlanarSurface(*copy, surface, 1.0, pieces, toleranceSettings, &error, false) || pieces.count == 0)
            return nullptr;
    } catch (const std::logic_error&) {
        // A map the geometry does not build yet: the kernel's p-curve serves.
        return nullptr;
    }
    SpTgeomBSPLcrv* c = joinedPieces(pieces);
    if (!c) return nullptr;
    // The map follows the edge curve, so a reversed coedge needs it turned round.
    if (reversed) c->reverse();
    *deviation = error;
    return c;
}

// Refined on the surface through the p-curve refit, joined when it gives pieces; null when it
// gives nothing.
SpTgeomBSPLcrv* refinedOnSurface(SpTgeomBSPLcrv& c, SpTgeomBSPLsrf& surface)
{
    // The refit and the join are both hooks that may not be set. Null from here is no error:
    // convertPcurve then keeps the curve it already has.
    if (!interpolatePcurveOnSurface) return nullptr;
    SpTrefLIST<SpTgeomBSPLcrv> out;
    if (!interpolatePcurveOnSurface(c, surface, 1.0, out, toleranceSettings)) return nullptr;
    const int n = out.count();
    if (n == 0) return nullptr;
    return joinCurves ? joinCurves(n, out, 0) : nullptr;
}

} // namespace

SpTgeomBSPLcrv* bs2CurveToModelCurve(bs2_curve definition, const SPApar_vec& offset)
{
    if (!definition) return nullptr;
    int dim = 0, degree = 0, n = 0, nk = 0;
    logical rational = 0;
    SPApar_pos* pts = nullptr;
    double *weights = nullptr, *knots = nullptr;
    bs2_curve_to_array(definition, dim, degree, rational, n, pts, weights, nk, knots);
    // The kernel hands over freshly allocated arrays. They are held from here on so that they are
    // freed even if building the curve throws.
    std::unique_ptr<SPApar_pos[]> heldPts(pts);
    std::unique_ptr<double[]> heldWeights(weights), heldKnots(knots);
    std::vector<double> coords;
    // Adding one offset to every control point moves the whole curve by it, weighted or not: with
    // offset (1, 0) the point (0.25, 0.5) becomes (1.25, 0.5).
    for (int i = 0; i < n; ++i) coords.insert(coords.end(), {pts[i].u + offset.du, pts[i].v + offset.dv});
    return modelCurveFromArrays(n, degree, 2, coords.data(), rational ? weights : nullptr, nk, knots);
}

SpTgeomBSPLcrv* pcurveToModelCurve(bs2_curve definition, bool pcurveReversed, const SPApar_vec& offset,
                                   bool coedgeReversed, const SpTgeomBSPLcrv& edgeCurve)
{
    SpTgeomBSPLcrv* c = bs2CurveToModelCurve(definition, offset);
    if (!c) return nullptr;
    // The edge's parameters are wanted first. A reversed p-curve negates them once and a reversed
    // coedge once more, so two reversals cancel and only a single one has to be undone.
    if (pcurveReversed != coedgeReversed) {
        // Parameters keep their meaning: onto the negated range, then reversed.
        const double a = c->knots()[0], b = c->knots()[c->knotVector.lastIndex()];
        // A range [2, 5] becomes [-5, -2]; after the reversal the point that was at 2 lies at -2.
        // Reversing alone would put it at 5.
        c->reparametrize(-b, -a, toleranceSettings);
        c->reverse();
    }
    const double s = edgeCurve.knots()[0], e = edgeCurve.knots()[edgeCurve.knotVector.lastIndex()];
    // The cut takes the range in the edge's own parameters, so it has to come before the turn
    // along the coedge.
    SpTgeomBSPLcrv* cut = cutCurveToRange(c, bs2_curve_periodic(definition) == 1, true, s, e);
    if (cut && coedgeReversed) cut->reverse();
    return cut;
}

int classifyPcurveInBox(SpTgeomBSPLcrv& curve, const uint8_t* periodic, SpTgeomBSPLsrf& surface)
{
    // A direction can have both flags set, which means that the curve crosses the border of the
    // box there.
    bool inside[2] = {false, false}, outside[2] = {false, false};
    const double a = curve.rangeStart(), b = curve.rangeEnd();
    // The samples lie at 1/6 to 5/6 of the range. The ends are left out, so a curve that merely
    // starts or stops on the seam is not judged by that point.
    for (int i = 1; i <= 5; ++i) {
        double p[3] = {0, 0, 0};
        curve.evalDerivs(a + i * (b - a) / 6, 0, p, false, false);
        for (int d = 0; d < 2; ++d) {
            const bool out = p[d] < surface.rangeStart(d) - kBoxMargin || p[d] > surface.rangeEnd(d) + kBoxMargin;
            (out ? outside : inside)[d] = true;
        }
    }
    if (!outside[0] && !outside[1]) return -2;
    // Shifting by a period only helps a curve lying wholly on the far side of a closed direction.
    // In a periodic u of [0, 1], a straight run from 1.2 to 1.8 passes and gives 0, while one from
    // 0.8 to 1.2 has samples on both sides and gives -1.
    for (int d = 0; d < 2; ++d)
        if ((outside[d] && !periodic[d]) || (outside[d] && inside[d])) return -1;
    if (outside[0] && outside[1]) return 2;
    return outside[0] ? 0 : 1;
}

SpTgeomBSPLcrv* convertPcurve(const pcurve& equation, bool coedgeReversed, SpTgeomBSPLcrv& edgeCurve,
                              SpTgeomBSPLsrf& surface, const uint8_t* periodic, double* deviation, double bodyScale)
{
    SpTtolerances& tol = toleranceSettings;
    *deviation = -1;
    SpTtolBRACKET bracket(tol);
    // The computational accuracy is the floor of the scale, for a surface of next to no extent.
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    const SpTsrfBDRYstat* status = boundaryStatus(surface, tol);
    // On a planar surface the p-curve comes from the edge curve itself and the kernel's is not
    // read. It is returned at once, without the wrapping and cleaning below; if the map fails, the
    // kernel's p-curve is used.
    if (status && status->planar)
        if (SpTgeomBSPLcrv* c = planarPcurve(edgeCurve, surface, coedgeReversed, deviation)) return c;
    bs2_curve definition = equation.cur();
    if (!definition) return nullptr;
    CurveRef c(pcurveToModelCurve(definition, equation.reversed() != 0, equation.offset(), coedgeReversed, edgeCurve));
    if (!c) return nullptr;
    // The box is tested only when some direction closes. On a surface open both ways a p-curve
    // outside the box goes through unchanged.
    if (periodic[0] || periodic[1]) {
        const int where = classifyPcurveInBox(*c, periodic, surface);
        if (where == -1) return nullptr;
        // Code 2 stands for both directions, so it takes this shift and the next; -2 takes
        // neither.
        if (where == 0 || where == 2) wrapPeriodicCoordinate(*c, 0, surface.rangeStart(0), surface.rangeEnd(0));
        if (where == 1 || where == 2) wrapPeriodicCoordinate(*c, 1, surface.rangeStart(1), surface.rangeEnd(1));
    }
    c->normalizeParamRange(tol);
    c->clampEnds(tol);
    removeCollapsedEndSegments(*c, 1e-5 * bodyScale, tol);
    const int degree = c->knotVector.degree;
    // n is the last control point's index, so this is a straight piece with two points. It returns
    // before the length test, so a very short one is kept.
    if (degree == 1 && c->knotVector.n == 1) return elevateDegree(*c, 2);
    // This limit is fixed, unlike the one for collapsed end segments, which grows with bodyScale.
    if (controlPolygonLength(*c) <= 1e-5) return nullptr;
    if (degree == 2) {
        if (SpTgeomBSPLcrv* refined = refinedOnSurface(*c, surface)) return refined;
        return handOver(c);
    }
    // Other degrees keep the cleaned curve: the refinement on the surface takes degree 2, and a
    // curve of degree 1 is raised to it.
    if (degree == 1) return elevateDegree(*c, 2);
    return handOver(c);
}

void convertCoedgePcurve(COEDGE* coedge, SpTdbEDGEuse* use, SpTdbEDGE* edge, SpTgeomBSPLsrf* surface,
                         const uint8_t* periodic)
{
    if (!coedge || !use || !edge || !edge->curve || !surface || edge->curve->form == -1) return;
    const PCURVE* p = coedge->geometry();
    if (!p) return;
    double deviation = -1;
    // A reference takes the p-curve its intersection curve stores.
    const pcurve equation = p->reference_index() != 0 ? p->referenced_equation() : p->equation(0);
    SpTgeomBSPLcrv* c =
        convertPcurve(equation, coedge->sense() == REVERSED, *edge->curve, *surface, periodic, &deviation);
    // When nothing converts, the use keeps both its chain and its accuracy as they were.
    if (!c) return;
    use->addPcurve(c);
    use->pcurveAccuracy = deviation;
}

namespace {

// Works from the edge's geometry alone: surface and edge curve are turned into model form, the
// curve is projected, the pieces are joined, and the result goes back as a kernel curve along the
// coedge. Null at any step means no p-curve.
bs2_curve projectCoedgeOntoSpline(const COEDGE* coedge, const spline& equation)
{
    EDGE* edge = coedge ? coedge->edge() : nullptr;
    // Both end points are needed below to convert the edge curve.
    if (!edge || !edge->start() || !edge->end() || !edge->start()->geometry() || !edge->end()->geometry())
        return nullptr;
    uint8_t periodic[2] = {0, 0};
    SpTrefHOLDER<SpTgeomBSPLsrf> surface(bs3SurfaceToModelSurface(equation.sur(-1.0), periodic));
    if (!surface) return nullptr;
    const SPAposition a = edge->start()->geometry()->coords(), b = edge->end()->geometry()->coords();
    const double P0[3] = {a.x(), a.y(), a.z()}, P1[3] = {b.x(), b.y(), b.z()};
    const double size = std::max(surface->largestExtent(), toleranceSettings.computationalAccuracy);
    CurveRef curve(convertEdgeCurve(edge, P0, P1, size, 0));
    if (!curve) return nullptr;
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    double error = -1;
    SpTtolBRACKET bracket(toleranceSettings);
    bracket.pushScale(size);
    // A logic_error thrown by the projection must not reach the kernel that called this hook, so
    // it becomes null.
    try {
        if (computePcurveOnSurface(*curve, *surface, toleranceSettings.currentAccuracy() * size, size, pieces,
                                   toleranceSettings, &error, false) != 1)
            return nullptr;
    } catch (const std::logic_error&) {
        return nullptr; // a projection the geometry does not build yet
    }
    if (pieces.count == 0) return nullptr;
    CurveRef joined(joinedPieces(pieces));
    if (!joined) return nullptr;
    SpTgeomBSPLcrv& c = *joined;
    if (coedge->sense() == REVERSED) {
        // Along the coedge over the negated edge range.
        const double s = c.knots()[0], e = c.knots()[c.knotVector.lastIndex()];
        // An edge range [0, 3] becomes [-3, 0], and the point at 1 on the edge lies at -1 on the
        // coedge. pcurveToModelCurve undoes this same turn when it reads a reversed coedge.
        c.reparametrize(-e, -s, toleranceSettings);
        c.reverse();
    }
    const int n = c.knotVector.n + 1;
    std::vector<SPApar_pos> pts(static_cast<std::size_t>(n));
    std::vector<double> weights(std::size_t(n), 1.0);
    for (int i = 0; i < n; ++i) {
        const double* h = c.controlPoint(i);
        // The model stores a rational point multiplied by its weight, while the kernel takes point
        // and weight apart: (1, 2, 2) gives the point (0.5, 1) with weight 2.
        const double w = c.nonRational ? 1.0 : h[2];
        pts[std::size_t(i)] = SPApar_pos(h[0] / w, h[1] / w);
        weights[std::size_t(i)] = w;
    }
    return bs2_curve_from_ctrlpts(c.knotVector.degree, !c.nonRational, 0, 0, n, pts.data(),
                                  c.nonRational ? nullptr : weights.data(), get_resabs(), c.knotVector.knotCount(),
                                  c.knots(), toleranceSettings.sameKnotTolerance);
}

} // namespace

void installAcisPcurveProjection() { kernel_pcurve_projector = &projectCoedgeOntoSpline; }
