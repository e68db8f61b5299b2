// Model curves into kernel curves.
#include "acis/AcisCurveExport.h"

#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveExtension.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTattri.h"
#include "platform/kernel/Kernel.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Recognition runs at this accuracy over the curve's largest extent.
constexpr double kRecognitionAccuracy = 5e-7;

// Reads three doubles from p, so the caller must pass at least x, y and z.
SPAposition position(const double* p) { return SPAposition(p[0], p[1], p[2]); }
SPAvector vector(const double* p) { return SPAvector(p[0], p[1], p[2]); }

// Equal start and end on the edge decide closedness when there is an edge; the curve's own test
// counts only without one.
bool closedCurve(const SpTgeomBSPLcrv& curve, const SpTdbEDGE* edge)
{
    return edge ? edge->start == edge->end : curve.isClosed();
}

} // namespace

// Builds the kernel spline from the control points, weights and knots of a trimmed copy. The
// result can be null, which both callers here check before using it.
bs3_curve toBs3Curve(const SpTgeomBSPLcrv& curve, const SpTdbEDGE* edge)
{
    // Trimming changes the curve, so it works on a copy and the model's curve keeps its end
    // segments. Count, degree and knots must be read from the copy after the trim, or they would
    // not match each other.
    SpTrefHOLDER<SpTgeomBSPLcrv> copy(new SpTgeomBSPLcrv(curve));
    SpTgeomBSPLcrv& c = *copy;
    removeCollapsedEndSegments(c, get_resabs(), toleranceSettings);
    const int count = c.knotVector.n + 1;
    std::vector<SPAposition> points(static_cast<std::size_t>(count));
    std::vector<double> weights(static_cast<std::size_t>(count), 1.0);
    for (int i = 0; i < count; ++i) {
        double p[3];
        c.getControlPoint(i, p);
        points[std::size_t(i)] = SPAposition(p[0], p[1], p[2]);
        // The weight follows the coordinates: index 2 for a 2D curve, index 3 for a 3D one.
        // Non-rational curves keep the 1.0 set above.
        if (!c.nonRational) weights[std::size_t(i)] = c.controlPoint(i)[c.is2D ? 2 : 3];
    }
    const bool closed = edge ? edge->start == edge->end : c.isClosed();
    const int degree = c.knotVector.degree;
    // The knot count is degree + count + 1, so a cubic with 4 control points passes 8 knots. A
    // non-rational curve passes null instead of its weights.
    return bs3_curve_from_ctrlpts(degree, !c.nonRational, closed, 0, count, points.data(),
                                  c.nonRational ? nullptr : weights.data(), get_resabs(), degree + count + 1, c.knots(),
                                  toleranceSettings.sameKnotTolerance);
}

// Looks up the kernel surface recorded on the face under "cnvtEnt". Faces must carry that mark
// before their edges are converted, otherwise the edge is handled as if this side had no surface.
// The cast is unchecked, so the mark must hold a SURFACE.
SURFACE* kernelSurfaceOf(const SpTdbFACE* face)
{
    if (!face) return nullptr;
    const SpTattriVALUE mark = findAttribute(face->attributes, "cnvtEnt");
    return mark.present() ? static_cast<SURFACE*>(mark.p) : nullptr;
}

namespace {

// The fit tolerance when the edge's p-curves give none.
constexpr double kDefaultFit = 0.001;

// One face's side of an edge: its kernel surface, the spline equation the intersection curve can
// store (null for an analytic surface), and the use's p-curve on a spline.
struct EdgeSide {
    SURFACE* surface = nullptr;
    // Points into the SURFACE itself, so it is usable only as long as that surface exists.
    const spline* equation = nullptr;
    // Passed on to the int_cur constructors, or deleted when its side is dropped.
    bs2_curve pcurve = nullptr;
};

// Collects what one use contributes to an intersection curve. A missing use, face or mark leaves
// the side empty, and an analytic surface fills only the surface field. The p-curve may be
// periodic only if the 3D definition is.
EdgeSide sideOf(SpTdbEDGEuse* use, bs3_curve definition, bool withPcurve = true)
{
    EdgeSide side;
    side.surface = use ? kernelSurfaceOf(use->getFace()) : nullptr;
    if (side.surface && side.surface->identity(2) == SPLINE_TYPE) {
        side.equation = &static_cast<SPLINE*>(side.surface)->equation();
        if (withPcurve) side.pcurve = pcurveToAcis(*use, bs3_curve_periodic(definition) == 1);
    }
    return side;
}

// A negative deviation means no p-curve gave a value and yields 0.001; a deviation of 0 is kept.
double fitOf(SpTdbEDGE& edge, int which)
{
    const double fit = edge.maxPcurveDeviation(which, toleranceSettings);
    return fit < 0 ? kDefaultFit : fit;
}

// The made curve with the analytic surfaces of its sides stored too (splines are stored already).
int_cur* withSurfaces(int_cur* made, const SURFACE* first, const SURFACE* second)
{
    made->set_analytic_surface(1, first);
    made->set_analytic_surface(2, second);
    return made;
}

// A curve on the one surface there is (a free edge, or an edge whose other face has none).
int_cur* onOneSurface(bs3_curve definition, double fit, const EdgeSide& side, bool exact)
{
    // The exact form takes no fit, so the caller's tolerance matters only for the surf_int_cur
    // below.
    if (exact) return withSurfaces(new exact_int_cur(definition, side.equation, nullptr, side.pcurve, nullptr),
                                   side.surface, nullptr);
    return withSurfaces(new surf_int_cur(definition, fit, side.equation, side.pcurve, 1), side.surface, nullptr);
}

// Chooses the curve kind by the edge's surroundings. Free edges and edges lacking one surface go
// to onOneSurface, and a seam stores its surface twice. With two surfaces the exact option wins,
// then a non-smooth edge becomes an int_int_cur and a smooth one a surf_int_cur.
int_cur* edgeIntcurve(SpTdbEDGE& edge, bs3_curve definition, const SPAinterval& range, bool exact)
{
    SpTdbEDGEuse *first = nullptr, *partner = nullptr;
    edge.getUses(first, partner);
    if (edge.isFree()) return onOneSurface(definition, fitOf(edge, 1), sideOf(first, definition), exact);
    if (edge.isSeam()) {
        // The seam's iso-parameter form needs a curve kind the kernel does not write: it lies on
        // its face's surface twice.
        const EdgeSide s = sideOf(first, definition, false);
        if (exact) return withSurfaces(new exact_int_cur(definition, s.equation, s.equation), s.surface, s.surface);
        return withSurfaces(new surf_int_cur(definition, fitOf(edge, 1), s.equation, s.equation, nullptr, nullptr, 0),
                            s.surface, s.surface);
    }
    EdgeSide s1 = sideOf(first, definition), s2 = sideOf(partner, definition);
    double deviation = 0;
    // Also fills deviation, which the int_int_cur below stores as its tolerance. The fit on the
    // next line therefore matters only for the smooth and one-surface cases.
    const bool smooth = edge.isSmoothAcrossFaces(&deviation, toleranceSettings);
    const double fit = smooth ? fitOf(edge, 3) : kDefaultFit;
    // An edge with no surface on either side also ends here and is stored with null surfaces.
    if (!s1.surface) {
        bs2_curve_delete(s1.pcurve);
        return onOneSurface(definition, fit, s2, exact);
    }
    if (!s2.surface) {
        bs2_curve_delete(s2.pcurve);
        return onOneSurface(definition, fit, s1, exact);
    }
    int_cur* made = nullptr;
    if (exact) made = new exact_int_cur(definition, s1.equation, s2.equation, s1.pcurve, s2.pcurve);
    else if (!smooth) made = new int_int_cur(definition, deviation, s1.equation, s2.equation, s1.pcurve, s2.pcurve, range);
    else {
        // True when the first surface is analytic, or when both are splines and the first has a
        // p-curve. False when only the first is a spline, or when its p-curve is missing.
        const bool flag = s1.equation ? (s2.equation && s1.pcurve) : true;
        made = new surf_int_cur(definition, fit, s1.equation, s2.equation, s1.pcurve, s2.pcurve, flag);
    }
    return withSurfaces(made, s1.surface, s2.surface);
}

} // namespace

// Sets range to the first and last knot before the definition is built, so range is written even
// when the result is null. Without an edge the curve becomes an exact_int_cur with no surfaces.
INTCURVE* toAcisIntcurve(const SpTgeomBSPLcrv& curve, SPAinterval& range, SpTdbEDGE* edge)
{
    range = SPAinterval(curve.knots()[0], curve.knots()[curve.knotVector.lastIndex()]);
    bs3_curve definition = toBs3Curve(curve, edge);
    if (!definition) return nullptr;
    if (!edge) return new INTCURVE(intcurve(new exact_int_cur(definition)));
    return new INTCURVE(intcurve(edgeIntcurve(*edge, definition, range, translatorOptions.acisExactIntersectionCurves)));
}

// Unlike toAcisIntcurve, range is an input here, the caller supplies the fit, and smoothness is
// not tested: two surfaces give an int_int_cur unless the exact option is on. With a surface
// missing, kDefaultFit replaces the caller's fit.
INTCURVE* toIntIntcurve(SpTdbEDGE& edge, const SPAinterval& range, double fit)
{
    if (!edge.curve) return nullptr;
    bs3_curve definition = toBs3Curve(*edge.curve, &edge);
    if (!definition) return nullptr;
    SpTdbEDGEuse *first = nullptr, *partner = nullptr;
    edge.getUses(first, partner);
    EdgeSide s1 = sideOf(first, definition), s2 = sideOf(partner, definition);
    const bool exact = translatorOptions.acisExactIntersectionCurves;
    int_cur* made = nullptr;
    if (!s1.surface || !s2.surface) {
        const EdgeSide& there = s1.surface ? s1 : s2;
        bs2_curve_delete(s1.surface ? s2.pcurve : s1.pcurve);
        made = onOneSurface(definition, kDefaultFit, there, exact);
    } else if (exact) {
        made = withSurfaces(new exact_int_cur(definition, s1.equation, s2.equation, s1.pcurve, s2.pcurve), s1.surface,
                            s2.surface);
    } else {
        made = withSurfaces(new int_int_cur(definition, fit, s1.equation, s2.equation, s1.pcurve, s2.pcurve, range),
                            s1.surface, s2.surface);
    }
    return new INTCURVE(intcurve(made));
}

// Tries a line, circle or ellipse first and falls back to a spline INTCURVE when none is
// recognised or the analytic maker gives null. A curve with too short a parameter range returns
// null with range untouched, so callers must check the result before reading range.
CURVE* toAcisCurve(SpTgeomBSPLcrv& curve, SPAinterval& range, SpTdbEDGE* edge, bool exactCurve)
{
    if (curve.rangeEnd() - curve.rangeStart() < kAcisShortestCurveRange) return nullptr;
    if (exactCurve) return toAcisIntcurve(curve, range, edge);
    SpTrefHOLDER<SpTanalyCRV> form;
    {
        // The bracket lives only in this block, so it ends before the spline fallback reads
        // toleranceSettings.
        SpTtolBRACKET bracket(toleranceSettings);
        const double extent = curve.largestExtent();
        // Dividing by the extent makes the accuracy relative to size: an extent of 50 gives 1e-8.
        // An extent of 0 divides by 1 instead.
        bracket.pushAccuracy(kRecognitionAccuracy / (extent > 0 ? extent : 1.0));
        form.reset(recogniseAnalyticCurve(curve, toleranceSettings, false));
    }
    CURVE* made = nullptr;
    if (form && form->type == kAnalyLine) made = lineToAcisStraight(curve, static_cast<const SpTline&>(*form), range);
    if (form && form->type == kAnalyCircle)
        made = circleToAcisEllipse(curve, static_cast<const SpTcircle&>(*form), edge, range);
    if (form && form->type == kAnalyEllipse)
        made = ellipseToAcisEllipse(curve, static_cast<const SpTellipse&>(*form), edge, range);
    return made ? made : toAcisIntcurve(curve, range, edge);
}

CURVE* lineToAcisStraight(const SpTgeomBSPLcrv& curve, const SpTline& line, SPAinterval& range)
{
    double a[3], b[3];
    curve.getStartPoint(a);
    curve.getEndPoint(b);
    // The range comes from the end points' parameters on the line, not from the spline's knots. It
    // must fit the STRAIGHT below, which has its root at the line's midpoint and a unit direction.
    range = SPAinterval(line.parameterOf(a), line.parameterOf(b));
    return new STRAIGHT(position(line.midpoint), normalise(vector(line.direction)));
}

// Aims the major axis at the curve's start point, so the start has parameter 0 and only the end
// angle must be found.
CURVE* circleToAcisEllipse(const SpTgeomBSPLcrv& curve, const SpTcircle& circle, const SpTdbEDGE* edge,
                           SPAinterval& range)
{
    double start[3], end[3];
    curve.getStartPoint(start);
    curve.getEndPoint(end);
    const SPAvector u = normalise(position(start) - position(circle.centre));
    const SPAvector n = normalise(vector(circle.normal));
    if (closedCurve(curve, edge)) range = SPAinterval(0, kTwoPi);
    else {
        const SPAvector e = position(end) - position(circle.centre);
        // Here * is the cross product and % the dot product, so this is the angle from u to the
        // end point about n. atan2 gives negative values past half a turn: with u along x, n along
        // z and the end at (0, -1, 0) it yields -pi/2, which becomes 3 pi/2.
        double a = std::atan2((n * u) % e, u % e);
        if (a < 0) a += kTwoPi;
        range = SPAinterval(0, a);
    }
    EllipseData data;
    data.centre = position(circle.centre);
    data.normal = normalise(n);
    data.major_axis = circle.radius * u;
    data.radius_ratio = 1.0;
    return new ELLIPSE(data);
}

// Keeps the ellipse's own major axis, since its direction cannot be moved to the start point as on
// a circle. The range therefore begins at the start point's angle, which need not be 0.
CURVE* ellipseToAcisEllipse(const SpTgeomBSPLcrv& curve, const SpTellipse& ellipse, const SpTdbEDGE* edge,
                            SPAinterval& range)
{
    double start[3], end[3];
    curve.getStartPoint(start);
    curve.getEndPoint(end);
    const double s = ellipse.angleOfPoint(start);
    if (closedCurve(curve, edge)) range = SPAinterval(s, s + kTwoPi);
    else {
        const double e = ellipse.angleOfPoint(end);
        // The end must not lie below the start, so an arc crossing angle 0 gains a full turn:
        // start 5 and end 1 give the range 5 to about 7.28.
        range = SPAinterval(s, s > e ? e + kTwoPi : e);
    }
    EllipseData data;
    data.centre = position(ellipse.centre);
    data.normal = normalise(vector(ellipse.normal));
    data.major_axis = ellipse.majorRadius * SPAvector(normalise(vector(ellipse.majorDirection)));
    data.radius_ratio = ellipse.minorRadius / ellipse.majorRadius;
    return new ELLIPSE(data);
}

// The parameter-space counterpart of toBs3Curve. It reads the curve directly without trimming it,
// and uses only the first two coordinates of each control point.
bs2_curve toAcisBs2Curve(const SpTgeomBSPLcrv& curve, bool periodicIfClosed)
{
    const int count = curve.knotVector.n + 1, degree = curve.knotVector.degree;
    std::vector<SPApar_pos> points(static_cast<std::size_t>(count));
    std::vector<double> weights(static_cast<std::size_t>(count), 1.0);
    for (int i = 0; i < count; ++i) {
        double p[3];
        curve.getControlPoint(i, p);
        points[std::size_t(i)] = SPApar_pos(p[0], p[1]);
        if (!curve.nonRational) weights[std::size_t(i)] = curve.controlPoint(i)[curve.is2D ? 2 : 3];
    }
    const bool closed = curve.isClosed();
    const double knotTolerance = toleranceSettings.sameKnotTolerance;
    // The periodic flag is set only if the caller allows it and the curve is closed, so an open
    // p-curve is never marked periodic.
    return bs2_curve_from_ctrlpts(degree, !curve.nonRational, closed, periodicIfClosed && closed, count, points.data(),
                                  curve.nonRational ? nullptr : weights.data(), 100 * knotTolerance,
                                  count + degree + 1, curve.knots(), knotTolerance);
}

// Converts the use's single p-curve, or its pieces joined into one, in the direction the use's
// sense asks for. Returns null when the use has no p-curves or joining gives none.
bs2_curve pcurveToAcis(const SpTdbEDGEuse& use, bool periodicIfClosed)
{
    if (use.countPcurves() == 0) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> held(use.countPcurves() == 1 ? use.pcurves.head->value : use.joinedPcurve());
    if (!held) return nullptr;
    // A piece the model shares is turned back after its definition is taken.
    const bool reversed = use.sense == 1;
    // With one piece this reverses the model's own curve in place, although the use is const. It
    // must not be read elsewhere until it is turned back.
    if (reversed) held->reverse();
    bs2_curve out = toAcisBs2Curve(*held, periodicIfClosed);
    // A count above 1 means something besides held still refers to the curve, so its direction
    // must be restored. A joined curve held only here can stay reversed, as it goes away with
    // held.
    if (reversed && held->count > 1) held->reverse();
    return out;
}
