// P-curves as quadratic pieces.
#include "geometry/QuadraticPcurves.h"

#include "foundation/PointWalkers.h"
#include "foundation/SpTgenLIST.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveClamping.h"
#include "geometry/CurveLength.h"
#include "geometry/KnotRefinement.h"
#include "geometry/NotBuilt.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Without a pushed accuracy, 8e-5 applies.
double accuracyTop(const SpTtolerances& tol) { return tol.accuracyStack.count > 0 ? tol.currentAccuracy() : 8e-5; }

double rangeLength(const SpTgeomBSPLsrf& s, int d) { return s.rangeEnd(d) - s.rangeStart(d); }

// The polyline's points thinned to those at least c apart; the last point always ends it.
// Empty when every point but the last lies within c of the first.
std::vector<double> thinnedPoints(const SpTgeomBSPLcrv& curve, double c)
{
    const int n = curve.n();
    std::vector<double> pts(static_cast<size_t>(n + 1) * 2);
    for (int i = 0; i <= n; ++i) {
        double p[3];
        curve.getControlPoint(i, p);
        pts[2 * i] = p[0];
        pts[2 * i + 1] = p[1];
    }
    const double c2 = c * c;
    auto P = [&](int i) { return &pts[2 * static_cast<size_t>(i)]; };
    int first = 1;
    while (first < n && distanceSquared(P(first), P(0), 2) <= c2) ++first;
    if (first >= n) return {};
    std::vector<double> kept(P(0), P(0) + 2);
    kept.insert(kept.end(), P(first), P(first) + 2);
    for (int j = first + 1; j <= n; ++j) {
        const double* last = &kept[kept.size() - 2];
        // The distance is taken to the last kept point, not to the previous input point, so many
        // short steps add up until they exceed c.
        const bool far = distanceSquared(P(j), last, 2) > c2;
        // An end point within c of the last kept point replaces it: x = 0, 1, 2, 2.05 with c = 0.1
        // gives 0, 1, 2.05. The start point cannot be removed, since a second point was kept
        // before the loop.
        if (j == n && !far) kept.resize(kept.size() - 2);
        if (j == n || far) kept.insert(kept.end(), P(j), P(j) + 2);
    }
    return kept;
}

// Takes the curve, with no reference left, out of a list that holds the only one.
SpTgeomBSPLcrv* takeOnly(SpTrefLIST<SpTgeomBSPLcrv>& list)
{
    SpTgeomBSPLcrv* curve = list.head->value;
    // The extra reference keeps the curve alive while the list lets go of its own.
    SpTrCOUNT::addRef(curve);
    list.clear();
    // The count is lowered by hand, so it reaches zero without the curve being deleted; the caller
    // must take a reference.
    --curve->count;
    return curve;
}

bool appendFitted(SpTgeomBSPLcrv& curve, const double* tolerances, SpTtolerances& tol, SpTrefARRAY<SpTgeomBSPLcrv>& out)
{
    const double c = tol.currentParameterScale() * accuracyTop(tol);
    const std::vector<double> kept = thinnedPoints(curve, c);
    // There are too few separate points to fit, so a line between the ends stands in, over the
    // curve's own parameter range.
    if (kept.empty()) {
        double first[3], last[3];
        curve.getStartPoint(first);
        curve.getEndPoint(last);
        SpTrefHOLDER<SpTgeomBSPLcrv> line(makeLineBspline(first, last, 2, 2, false));
        setSingleSpanKnots(line->knotVector, curve.rangeStart(), curve.rangeEnd());
        line->clearBreakpoints();
        out.append(line.get());
        return true;
    }
    const int count = static_cast<int>(kept.size() / 2);
    std::vector<double> tangents(kept.size());
    polylineUnitTangents(kept.data(), count, 2, tangents.data());
    // The fitter is a hook that may be unset; that raises an error, whereas a failed fit returns
    // false.
    if (!fitPcurveThroughPoints) throwNotBuilt("p-curve fit through points");
    SpTrefHOLDER<SpTgeomBSPLcrv> fitted(fitPcurveThroughPoints(kept.data(), tangents.data(), nullptr, count, tolerances, tol));
    if (!fitted) return false;
    // Gives the fit the parameter range of the polyline it replaces.
    fitted->reparametrize(curve.rangeStart(), curve.rangeEnd(), tol);
    out.append(fitted.get());
    return true;
}

bool appendPolylinePieces(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double* tolerances, SpTtolerances& tol,
                          SpTrefARRAY<SpTgeomBSPLcrv>& out)
{
    const double length = controlPolygonLength(curve);
    const double ru = rangeLength(surface, 0), rv = rangeLength(surface, 1);
    const double rmin = std::min(ru, rv), rmax = std::max(ru, rv);
    // Chords of about a hundredth of the curve, and tolerances no looser than the curve is long.
    double sampling = std::max(0.01 * rmin, 1e-4);
    if (length > 1e-5) {
        // With rmin = 1 and a length of 0.5, the sampling goes from 0.01 down to 0.005.
        sampling = std::min(sampling, 0.01 * length);
        if (length / rmax < 1.0) {
            // The tolerances arrive from toQuadraticPcurves as factor x range x accuracy, in its
            // local array; this turns both into factor x length x accuracy, the same in u and v.
            tolerances[0] *= length / ru;
            tolerances[1] *= length / rv;
        }
    }
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    fitPolylinePieces(curve, false, tolerances, sampling, tol, pieces);
    for (int i = 0; i < pieces.count; ++i) {
        SpTgeomBSPLcrv* piece = pieces.items[i];
        if (piece->degree() != 1) {
            out.append(piece);
            continue;
        }
        // Pieces of degree 1 are raised, since out is to hold degree-2 curves only.
        SpTrefHOLDER<SpTgeomBSPLcrv> raised(elevateDegree(*piece, 2));
        if (!raised) return false;
        out.append(raised.get());
    }
    return true;
}

} // namespace

bool toQuadraticPcurves(SpTgeomBSPLcrv& curve, SpTgeomBSPLsrf& surface, double factor, SpTtolerances& tol,
                        SpTrefARRAY<SpTgeomBSPLcrv>& out, bool fitOne)
{
    SpTtolBRACKET bracket(tol);
    // Must be pushed before the fitting: appendFitted derives its thinning distance from the
    // current parameter scale.
    bracket.pushParameterScale(factor * surface.maxParamSpan());
    double tolerances[2] = {factor * rangeLength(surface, 0) * accuracyTop(tol),
                            factor * rangeLength(surface, 1) * accuracyTop(tol)};
    if (curve.degree() == 1) {
        if (fitOne) return appendFitted(curve, tolerances, tol, out);
        return appendPolylinePieces(curve, surface, tolerances, tol, out);
    }
    if (curve.degree() < 1) return false;
    SpTrefARRAY<SpTgeomBSPLcrv> pieces;
    const double scales[2] = {rangeLength(surface, 0), rangeLength(surface, 1)};
    splitAtKinks(curve, pieces, nullptr, scales);
    for (int i = 0; i < pieces.count; ++i) {
        // For a degree-2 piece this is the piece itself, for other degrees a separate curve that
        // carries no reference; the holder's own reference serves both cases.
        SpTrefHOLDER<SpTgeomBSPLcrv> quadratic(pcurvePieceToQuadratic(*pieces.items[i], surface, factor, tol));
        if (!quadratic) return false;
        out.append(quadratic.get());
    }
    return true;
}

SpTgeomBSPLcrv* pcurvePieceToQuadratic(SpTgeomBSPLcrv& piece, SpTgeomBSPLsrf& surface, double factor, SpTtolerances& tol)
{
    const int p = piece.degree();
    if (p == 1 || p == 2) {
        // The caller's piece is changed here even for degree 1, where the result is a separate
        // curve raised from these cleaned knots.
        normalizeKnotVector(piece.knotVector);
        // The breakpoints belonged to the knots as they were before snapping.
        piece.clearBreakpoints();
        piece.clampEnds(tol);
        return p == 1 ? elevateDegree(piece, 2) : &piece;
    }
    if (p < 1) return nullptr;
    if (!interpolatePcurveOnSurface) throwNotBuilt("p-curve re-approximation on a surface");
    SpTrefLIST<SpTgeomBSPLcrv> list;
    // A failed refit may leave finished pieces behind: a truncated p-curve is no answer, so
    // they are released with the list.
    if (!interpolatePcurveOnSurface(piece, surface, factor, list, tol)) return nullptr;
    const int count = list.count();
    if (count == 0) return nullptr;
    // A single piece needs no joining and is handed over without a reference, like the other
    // results.
    if (count == 1) return takeOnly(list);
    if (!joinCurves) throwNotBuilt("joining of curves");
    return joinCurves(count, list, 0);
}
