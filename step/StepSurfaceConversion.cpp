// Surfaces of an exchange file's instance table as model B-spline surfaces.
#include "step/StepSurfaceConversion.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "algorithms/AnalyticPatches.h"
#include "algorithms/AxisCrossingProfile.h"
#include "algorithms/SphereTorusPatches.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/CurveArea.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"
#include "geometry/SweptSurfaces.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "step/SpTstepAent.h"
#include "step/SpTstepGEOMent.h"
#include "step/SpTstepPRODent.h"
#include "step/SpTstepREADctx.h"
#include "step/StepCurveConversion.h"

namespace {

using SurfaceRef = SpTrefHOLDER<SpTgeomBSPLsrf>;
using CurveRef = SpTrefHOLDER<SpTgeomBSPLcrv>;
using LoopArray = SpTbasicARRAY<SpTdbLOOP*>;

// Values compared with typeCode before each downcast in this file, so a wrong number here would
// make an entity be read as another class. The constants with Part in their name are instead
// looked up with findPart inside a complex entity.
enum : int32_t {
    kBsplineWithKnotsCode = 56,
    kBezierCode = 47,
    kQuasiUniformCode = 236,
    kBsplinePartCode = 55,
    kKnotsPartCode = 341,
    kBezierPartCode = 343,
    kQuasiUniformPartCode = 345,
    kRationalPartCode = 238,
    kPlaneCode = 204,
    kCylinderCode = 100,
    kConeCode = 87,
    kRectangularTrimmedCode = 240,
    kSphereCode = 266,
    kTorusCode = 290,
    kDegenerateTorusCode = 311,
    kExtrusionCode = 272,
    kRevolutionCode = 273,
    kLineCode = 163,
    kCircleCode = 74,
    kEllipseCode = 136,
    kHyperbolaCode = 155,
    kParabolaCode = 192,
    kCompositeCode = 76,
    kPcurveCode = 195,
    kDefinitionalCode = 107,
    kSurfaceCurvePartCode = 271,
    kOuterBoundaryCode = 191,
    kSegmentCode = 78,
    kCurveBoundedCode = 98,
    kOffsetCode = 179,
};

// The sending system whose curve-bounded surfaces need their orientation checked.
constexpr int32_t kBoundaryOrientationSender = 6;

// Radii beyond this give a patch but no analytic form.
constexpr double kLargestFormRadius = 50000.0;
// The sending system whose tori with a minor radius above the major one are degenerate tori
// taking the inner part.
constexpr int32_t kDegenerateTorusSender = 8;

// Trimmed surfaces nested deeper than this are refused: a damaged file can chain bases without
// end, and each level is a native stack frame.
constexpr int kMaxBasisDepth = 64;

// Answers the one-based place of the form's name in the table, or 0 for a name that is not listed:
// SPHERICAL_SURF stands fourth and gives 4. The order of the table is therefore part of the
// result, which buildSurface hands to the new surface.
int surfaceKindCode(const SpTstr& form)
{
    const std::string_view text = stepEnumerationText(form);
    static constexpr std::string_view names[] = {"PLANE_SURF",         "CYLINDRICAL_SURF",         "CONICAL_SURF",
                                                 "SPHERICAL_SURF",     "TOROIDAL_SURF",            "SURF_OF_REVOLUTION",
                                                 "SURF_OF_LINEAR_EXTRUSION", "RULED_SURF",          "QUADRIC_SURF",
                                                 "GENERALISED_CONE"};
    // The bound repeats the table's length, so a name added or removed above has to change it too.
    for (int i = 0; i < 10; ++i)
        if (text == names[i]) return i + 1;
    return 0;
}

// What a B-spline surface needs, gathered from the differing entity classes so that buildSurface
// has one input. Index 0 is u and index 1 is v. The pointers borrow from the entity, which must
// outlive this struct.
struct SurfaceSource {
    int32_t degree[2] = {0, 0};
    const SpTstepGRID<int32_t>* net = nullptr;
    const SpTstr* form = nullptr;
    // Kept as the file's number: buildSurface takes 1 as closed and any other value as not closed.
    int32_t closed[2] = {0, 0};
    // The default goes with explicit knots. surfaceSource changes it for Bezier and quasi-uniform
    // surfaces, whose multiplicity and knot pointers stay null.
    StepKnotRule rule = StepKnotRule::multiplicities;
    const SpTbasicARRAY<int32_t>* multiplicities[2] = {nullptr, nullptr};
    const SpTbasicARRAY<double>* knots[2] = {nullptr, nullptr};
    // Null means a polynomial surface; buildSurface takes this pointer alone as the sign of a
    // rational one.
    const SpTstepGRID<double>* weights = nullptr;
};

// A template because the simple entities and the B-spline part of a complex one carry these
// members under the same names. Only addresses of the net and the form are taken, nothing is
// copied.
template <class Net>
void takeNet(const Net& s, SurfaceSource& out)
{
    out.degree[0] = s.uDegree, out.degree[1] = s.vDegree;
    out.net = &s.controlPoints;
    out.form = &s.surfaceForm;
    out.closed[0] = s.uClosed, out.closed[1] = s.vClosed;
}

// Leaves the rule alone: its default, multiplicities, is the one that reads these arrays.
template <class Knotted>
void takeKnots(const Knotted& k, SurfaceSource& out)
{
    out.multiplicities[0] = &k.uMultiplicities, out.multiplicities[1] = &k.vMultiplicities;
    out.knots[0] = &k.uKnots, out.knots[1] = &k.vKnots;
}

// Fills s from any of the B-spline spellings. A false answer means that the entity is no B-spline
// surface or lacks a needed part; s may then be partly filled and must not be used.
bool surfaceSource(const SpTstepAent* e, SurfaceSource& s)
{
    switch (e->typeCode) {
    case kBsplineWithKnotsCode: {
        const auto& b = *static_cast<const SpTstepBSPLsrfWITHknts*>(e);
        takeNet(b, s);
        takeKnots(b, s);
        return true;
    }
    case kBezierCode:
    case kQuasiUniformCode:
        takeNet(*static_cast<const SpTstepQUASIuniformSURFACE*>(e), s);
        s.rule = e->typeCode == kBezierCode ? StepKnotRule::bezier : StepKnotRule::quasiUniform;
        return true;
    // Here the data is spread over parts: the net comes from one, the weights from another and the
    // knots from a third. Without both the net and the weights the entity is refused.
    case stepComplexCode: {
        const auto* cx = static_cast<const SpTstepCMPLXent*>(e);
        const auto* b = static_cast<const SpTstepBSPLsrf*>(cx->findPart(kBsplinePartCode));
        const auto* w = static_cast<const SpTstepRbsplSRF*>(cx->findPart(kRationalPartCode));
        if (!b || !w) return false;
        takeNet(*b, s);
        s.weights = &w->weights;
        // Explicit knots win over a quasi-uniform part, and that over a Bezier part. With none of
        // the three there is no way to tell the knots, so the surface is refused.
        if (const auto* k = static_cast<const SpTstepBSPLsrfWITHknts2*>(cx->findPart(kKnotsPartCode)))
            takeKnots(*k, s);
        else if (cx->findPart(kQuasiUniformPartCode))
            s.rule = StepKnotRule::quasiUniform;
        else if (cx->findPart(kBezierPartCode))
            s.rule = StepKnotRule::bezier;
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}

// The bounds are highest indices, not counts: bounds 3 and 2 need 4 * 3 = 12 values. buildSurface
// relies on this before it computes flat indices into the net and the weights. The product is
// formed in 64 bits.
bool gridFits(int32_t uUpper, int32_t vUpper, int32_t count)
{
    return uUpper >= 0 && vUpper >= 0 &&
           static_cast<int64_t>(uUpper + 1) * static_cast<int64_t>(vUpper + 1) == static_cast<int64_t>(count);
}

// Checks the sizes first, then creates the surface, fills its knots and at last its control
// points. Any failure gives an empty holder, so a half-filled surface never leaves this function.
SurfaceRef buildSurface(const SurfaceSource& s, const SpTstepREADctx& ctx, const SpTtolerances& tol)
{
    const SpTstepGRID<int32_t>& net = *s.net;
    const int nU = net.uUpper, nV = net.vUpper;
    if (!gridFits(nU, nV, net.values.count)) return {};
    // A direction of degree p needs at least p + 1 control points, so its highest index may not be
    // below p: a cubic needs index 3, that is four points.
    for (int d = 0; d < 2; ++d)
        if (s.degree[d] < 1 || s.degree[d] > kMaxBasisDegree || (d ? nV : nU) < s.degree[d]) return {};
    const bool rational = s.weights != nullptr;
    // The weight grid must have the net's exact shape, since both are read below with the same
    // flat index.
    if (rational && (s.weights->uUpper != nU || s.weights->vUpper != nV ||
                     !gridFits(nU, nV, s.weights->values.count)))
        return {};
    SurfaceRef f(new SpTgeomBSPLsrf(nU, nV, s.degree[0], s.degree[1], rational ? 0 : 1, nullptr, s.closed[0] == 1,
                                    s.closed[1] == 1, surfaceKindCode(*s.form)));
    if (!fillStepKnots(s.rule, s.multiplicities[0], s.knots[0], f->uKnots, tol) ||
        !fillStepKnots(s.rule, s.multiplicities[1], s.knots[1], f->vKnots, tol))
        return {};
    for (int i = 0; i <= nU; ++i) {
        for (int j = 0; j <= nV; ++j) {
            // The grid is stored with v running fastest: with nV = 3 the value for i = 2, j = 1 is
            // at 2 * 4 + 1 = 9.
            const int32_t at = i * (nV + 1) + j;
            double p[3];
            if (!stepPointCoordinates(ctx, net.values[at], p)) return {};
            double* out = f->netPoint(i, j);
            const double w = rational ? s.weights->values[at] : 1.0;
            // Written as a negated comparison so that NaN fails as well. Zero, negative and tiny
            // weights are refused because the point would have to be divided by them later.
            if (rational && (!std::isfinite(w) || !(w > tol.sameWeightTolerance))) return {};
            // Rational points are stored multiplied by their weight, with the weight in fourth
            // place: (1, 2, 3) with weight 0.5 becomes (0.5, 1, 1.5, 0.5).
            for (int k = 0; k < 3; ++k)
                out[k] = rational ? w * p[k] : p[k];
            if (rational) out[3] = w;
        }
    }
    return f;
}

// Knots cut back to the clamped range where they run beyond it, then clamped ends; false when
// the knots decrease or clamping fails.
bool finishSurface(SurfaceRef& f, SpTtolerances& tol)
{
    // Of the results of normalizeKnots only 2 counts as failure here; the others go on to the
    // clamping below.
    if (f->normalizeKnots() == 2) return false;
    for (int d = 0; d < 2; ++d) {
        const SpTknotVEC& kv = d ? f->vKnots : f->uKnots;
        const double* k = kv.knots;
        // An end is clamped when its degree + 1 outermost knots coincide. For a cubic with n = 3
        // this compares knot 3 with knot 0 and knot 7 with knot 4.
        const bool clamped = k[kv.degree] - k[0] <= tol.sameKnotTolerance &&
                             k[kv.n + kv.degree + 1] - k[kv.n + 1] <= tol.sameKnotTolerance;
        if (clamped) continue;
        SpTgeomBSPLsrf* cut = subSurface(*f, kv.rangeStart(), kv.rangeEnd(), d, tol);
        if (!cut) return false;
        // The reference kv points into the surface replaced here, so nothing after this line may
        // use it in this pass. The next pass takes its knot vector from the new surface.
        f = SurfaceRef(cut);
    }
    return f->clampEnds(2, tol) >= 0;
}

// An empty result stands both for an entity that is no B-spline and for one that is broken.
// convertSurface goes on to its other cases in either event, and these give nothing for the
// B-spline codes.
SurfaceRef bsplineSurface(const SpTstepAent* e, const SpTstepREADctx& ctx, SpTtolerances& tol)
{
    SurfaceSource s;
    if (!surfaceSource(e, s)) return {};
    SurfaceRef f = buildSurface(s, ctx, tol);
    if (!f) return {};
    // Bezier and quasi-uniform knots are made clamped: nothing to finish.
    if (e->typeCode == kBezierCode || e->typeCode == kQuasiUniformCode) return f;
    return finishSurface(f, tol) ? f : SurfaceRef();
}

// The region an analytic patch must cover: the loops' edges and the caller's box.
SpTboxREC regionOf(const LoopArray& loops, const SpTboxREC* box)
{
    SpTboxREC region;
    if (loops.count > 0) boxOfLoopEdges(loops, region);
    // Here the caller's box widens the region of the loops. With no loops and no usable box the
    // region stays empty, which the callers must test for.
    if (box && !box->isEmpty()) extendBoxByBox(&region, box);
    return region;
}

// Only reports. Whether the surface is given up is the caller's choice: a bad minor radius ends
// the conversion, while a bad major radius of a degenerate torus does not.
void warnRadius()
{
    logStepWarning(u"Zero or negative radius in analytical surface.");
}

// Lays the frame out as twelve numbers: origin at 0, x at 3, y at 6 and z at 9. Code further down
// depends on this order when it passes frame + 9 as an axis direction.
void frameArray(const SpTstepFRAME& f, double* out)
{
    std::copy(f.origin, f.origin + 3, out);
    std::copy(f.x, f.x + 3, out + 3);
    std::copy(f.y, f.y + 3, out + 6);
    std::copy(f.z, f.z + 3, out + 9);
}

// The largest extent of the surface on the size stack while its form is recognised.
struct WorkingSize {
    SpTtolBRACKET bracket;
    // Has to be a named local declared ahead of the recognition calls, so that the scale is
    // already pushed when they read the tolerances and the bracket lives until they are done.
    WorkingSize(SpTgeomBSPLsrf& s, SpTtolerances& tol) : bracket(tol) { bracket.pushScale(s.largestExtent()); }
};

// Also serves tori whose major radius is practically zero; those come without a box and with
// faceReversed left false.
SurfaceRef sphereSurface(const SpTstepFRAME& f, double radius, const LoopArray& loops, const SpTboxREC* box,
                         SpTtolerances& tol, bool faceReversed = false)
{
    double frame[12];
    frameArray(f, frame);
    return SurfaceRef(makeSpherePatch(frame, radius, loops, box, tol, faceReversed));
}

// The sign of the major radius tells makeSpindleTorusPatch which part is wanted. With major 2 and
// minor 5, selectOuter passes 2 and the inner part passes -2.
SurfaceRef degenerateTorus(const SpTstepFRAME& f, double major, double minor, bool selectOuter, const LoopArray& loops,
                           SpTtolerances& tol)
{
    if (!std::isfinite(major) || !std::isfinite(minor)) return {};
    if (!(minor > 0)) {
        warnRadius();
        return {};
    }
    // A non-positive major radius is reported and converted all the same.
    if (!(major > 0)) warnRadius();
    const double signedMajor = selectOuter ? major : -std::fabs(major);
    double frame[12];
    frameArray(f, frame);
    SurfaceRef s(makeSpindleTorusPatch(signedMajor, minor, frame, loops, nullptr, tol));
    // The inner part comes out of the call above with v running the other way from what is needed
    // here, so it alone is turned.
    if (s && !selectOuter) s->reverseV();
    return s;
}

SurfaceRef torusSurface(const SpTstepTORUSsrf& t, const SpTstepFRAME& f, const LoopArray& loops, bool flag,
                        SpTtolerances& tol)
{
    const double major = t.majorRadius, minor = t.minorRadius;
    if (!std::isfinite(major) || !std::isfinite(minor)) return {};
    // Decided before the radius test because degenerateTorus makes and reports its own. From this
    // sender major 2 with minor 5 gives the inner part; from others the same numbers go on below
    // as an ordinary torus.
    if (translatorOptions.sendingSystemCode == kDegenerateTorusSender && minor > major)
        return degenerateTorus(f, major, minor, false, loops, tol);
    if (!(minor > 0)) {
        warnRadius();
        return {};
    }
    // With no major radius the tube's centre circle shrinks to the origin, and what is left is a
    // sphere of the minor radius.
    if (std::fabs(major) < 1e-6) return sphereSurface(f, minor, loops, nullptr, tol);
    double frame[12];
    frameArray(f, frame);
    return SurfaceRef(makeTorusPatch(frame, major, minor, loops, flag, nullptr, tol));
}

// Planes, cylinders, cones, spheres and tori as patches over the loops (and the caller's box).
SurfaceRef analyticSurface(const SpTstepAent* e, SpTstepREADctx& ctx, const LoopArray& loops, const SpTboxREC* box,
                           bool flag, SpTtolerances& tol)
{
    SpTstepFRAME f;
    double frame[12];
    // Used where a branch has no loops to build from. The builders that take loops and box
    // themselves get those two instead of this union.
    const SpTboxREC region = regionOf(loops, box);
    switch (e->typeCode) {
    case kPlaneCode: {
        if (!stepFrameFromPlacement(ctx, static_cast<const SpTstepPLANE*>(e)->position, f)) return {};
        ctx.analyticSurfaces = true;
        // With loops the patch covers just the box of their edges; the caller's box is not added.
        if (loops.count > 0) {
            frameArray(f, frame);
            SpTboxREC boundary;
            boxOfLoopEdges(loops, boundary);
            return SurfaceRef(SpTplane(frame).makePatch(boundary));
        }
        // A plane has no extent of its own, so without loops or a box there is nothing to size a
        // patch by.
        if (region.isEmpty()) return {};
        return SurfaceRef(makePlanePatchOverBox(f.origin, f.x, f.y, region));
    }
    case kCylinderCode: {
        const auto& c = *static_cast<const SpTstepCYLsrf*>(e);
        if (!stepFrameFromPlacement(ctx, c.position, f)) return {};
        // Set once the placement has been read, so it stays set even if the radius is refused just
        // below.
        ctx.analyticSurfaces = true;
        // The negated comparison refuses zero, negative and NaN radii; the first test adds the
        // infinite ones.
        if (!std::isfinite(c.radius) || !(c.radius > 0)) {
            warnRadius();
            return {};
        }
        frameArray(f, frame);
        if (loops.count > 0) return SurfaceRef(makeCylinderPatch(frame, c.radius, loops, 1.0, tol));
        // An empty region is passed as null, which leaves the extent to the builder.
        return SurfaceRef(makeCylinderPatchFromBox(c.radius, f.origin, f.z, f.x, region.isEmpty() ? nullptr : &region, false));
    }
    case kConeCode: {
        const auto& c = *static_cast<const SpTstepCONICsrf*>(e);
        // The file gives the half angle in its own unit; angleFactor turns it into radians, so 30
        // in a file using degrees becomes about 0.5236.
        const double angle = c.semiAngle * ctx.angleFactor;
        if (!stepFrameFromPlacement(ctx, c.position, f) || !std::isfinite(c.radius) || !std::isfinite(angle)) return {};
        ctx.analyticSurfaces = true;
        // Zero is a valid radius for a cone, whose placement then sits at the apex. So only values
        // clearly below zero are refused, and the next statement snaps those within the accuracy
        // to exactly 0.
        if (c.radius <= -tol.computationalAccuracy) {
            warnRadius();
            return {};
        }
        const double radius = std::fabs(c.radius) <= tol.computationalAccuracy ? 0.0 : c.radius;
        frameArray(f, frame);
        if (loops.count > 0 || !region.isEmpty())
            return SurfaceRef(makeConePatch(frame, angle, radius, loops, box, 1.0, tol));
        return SurfaceRef(makeConePatchFromBox(radius, angle, f.origin, f.z, f.x, nullptr, false));
    }
    case kSphereCode: {
        const auto& c = *static_cast<const SpTstepSPHEREsrf*>(e);
        if (!stepFrameFromPlacement(ctx, c.position, f) || !std::isfinite(c.radius)) return {};
        ctx.analyticSurfaces = true;
        if (!(c.radius > 0)) {
            warnRadius();
            return {};
        }
        // The flag reaches the sphere builder as faceReversed; for a torus it is handed on in the
        // same way further down.
        return sphereSurface(f, c.radius, loops, box, tol, flag);
    }
    case kTorusCode:
    case kDegenerateTorusCode: {
        const auto& t = *static_cast<const SpTstepTORUSsrf*>(e);
        if (!stepFrameFromPlacement(ctx, t.position, f)) return {};
        ctx.analyticSurfaces = true;
        // The cast to the degenerate class holds only under this type code; both kinds share the
        // members read above.
        if (e->typeCode == kDegenerateTorusCode)
            return degenerateTorus(f, t.majorRadius, t.minorRadius, static_cast<const SpTstepDEGtorusSRF&>(t).selectOuter,
                                   loops, tol);
        return torusSurface(t, f, loops, flag, tol);
    }
    default:
        return {};
    }
}

// ---- swept surfaces --------------------------------------------------------------------------

// Parameters on the line (P, D) of the box corners carried onto it along d, widened by an eighth
// at each end; false when no corner gives one.
bool lineRangeAlong(const double* P, const double* D, const double* d, const SpTboxREC& box, double* range)
{
    // Starts inverted, so that a range no corner has touched still has its low end above its high
    // end and is caught after the loop.
    range[0] = DBL_MAX;
    range[1] = -DBL_MAX;
    if (box.isEmpty()) return false;
    SpTboxCornerITER it;
    initBoxCornerIter(&it, &box);
    while (const double* corner = nextBoxCorner(&it)) {
        double mid[3], t1 = 0.0, t2 = 0.0, dist = 0.0;
        // A corner for which the two lines give no usable closest approach is passed over; the
        // others still make the range.
        if (closestApproachOfLines(P, D, corner, d, false, mid, &t1, &t2, &dist) != kVecOk) continue;
        range[0] = std::min(range[0], t1);
        range[1] = std::max(range[1], t1);
    }
    if (range[0] > range[1]) return false;
    // Corners that fall between 2 and 10 give 8 / 8 = 1 of margin at each end, hence a range from
    // 1 to 11.
    const double grow = 0.125 * (range[1] - range[0]);
    range[0] -= grow;
    range[1] += grow;
    return true;
}

// D is the step from parameter 0 to parameter 1, not a unit vector. A value t in P + t * D is
// therefore the file's own parameter, and extrusionProfile can pass it straight to
// curveBetweenParameters.
bool lineOf(const SpTstepAent* line, const SpTstepREADctx& ctx, double* P, double* D)
{
    double Q[3];
    if (!linePointAtParameter(line, ctx, 0.0, P) || !linePointAtParameter(line, ctx, 1.0, Q)) return false;
    for (int k = 0; k < 3; ++k) D[k] = Q[k] - P[k];
    // Refuses a line whose two points coincide, which has no direction to project along.
    return dotProduct(D, D, 3) > 0.0;
}

// The parameters of a hyperbola or parabola at the box's corners flattened into its plane,
// widened by an eighth at each end; false when the conic cannot be read.
bool conicRangeOverBox(const SpTstepAent* curve, const SpTstepREADctx& ctx, const SpTboxREC& box, double* range)
{
    const bool hyperbola = curve->typeCode == kHyperbolaCode;
    const int32_t position = hyperbola ? static_cast<const SpTstepHYPERBOLA*>(curve)->position
                                       : static_cast<const SpTstepPARABOLA*>(curve)->position;
    const double size = hyperbola ? static_cast<const SpTstepHYPERBOLA*>(curve)->semiImagAxis
                                  : static_cast<const SpTstepPARABOLA*>(curve)->focalDist;
    SpTstepFRAME f;
    // The size is a divisor below, so zero is refused together with non-finite values.
    if (box.isEmpty() || !stepFrameFromPlacement(ctx, position, f) || !std::isfinite(size) || size == 0.0) return false;
    range[0] = DBL_MAX;
    range[1] = -DBL_MAX;
    SpTboxCornerITER it;
    initBoxCornerIter(&it, &box);
    while (const double* corner = nextBoxCorner(&it)) {
        const double v[3] = {corner[0] - f.origin[0], corner[1] - f.origin[1], corner[2] - f.origin[2]};
        // The coordinate along the conic's y axis is enough, because both parameters grow or fall
        // steadily with it. A parabola of focal distance 2 has t = 8 / 4 = 2 at y = 8.
        const double y = dotProduct(v, f.y, 3);
        // y = b sinh t on the hyperbola, y = 2 f t on the parabola.
        const double t = hyperbola ? std::asinh(y / size) : y / (2.0 * size);
        range[0] = std::min(range[0], t);
        range[1] = std::max(range[1], t);
    }
    const double grow = 0.125 * (range[1] - range[0]);
    range[0] -= grow;
    range[1] += grow;
    // Also false when all corners fall on one parameter, where widening adds nothing and no piece
    // would remain.
    return range[0] < range[1];
}

// A swept surface's profile: whole curves as they are, hyperbolas and parabolas cut to the box,
// a line cut by the caller to what the surface needs; composites give none.
template <class LineCut>
CurveRef sweptProfile(SpTstepAent* curve, SpTstepREADctx& ctx, const SpTboxREC& box, LineCut cutLine)
{
    // One dispatcher for both kinds of sweep. The line is the case in which they differ: an
    // extrusion measures it along its direction, a revolution from its axis, and each brings that
    // as cutLine.
    if (!curve) return {};
    switch (curve->typeCode) {
    case kLineCode: {
        double P[3], D[3];
        // cutLine is called only with a line that has a direction, so it need not test D for zero
        // length.
        return lineOf(curve, ctx, P, D) ? cutLine(P, D) : CurveRef();
    }
    case kHyperbolaCode:
    case kParabolaCode: {
        double range[2];
        // These curves run on without end, so an empty box leaves no way to choose a piece and
        // gives no profile.
        if (!conicRangeOverBox(curve, ctx, box, range)) return {};
        return CurveRef::adopt(curveBetweenParameters(curve, ctx, range[0], range[1], false, false));
    }
    case kCompositeCode:
        return {};
    default:
        return CurveRef::adopt(convertWholeStepCurve(curve, ctx, true));
    }
}

// An extrusion's line covers the box's corners carried onto it along the extrusion.
CurveRef extrusionProfile(SpTstepAent* curve, SpTstepREADctx& ctx, const double* d, const SpTboxREC& box)
{
    return sweptProfile(curve, ctx, box, [&](const double* P, const double* D) {
        double range[2];
        if (!lineRangeAlong(P, D, d, box, range)) return CurveRef();
        return CurveRef::adopt(curveBetweenParameters(curve, ctx, range[0], range[1], false, false));
    });
}

// Derives the analytic form of the profile from its entity and its B-spline together, then lets
// the recogniser label the surface. Both callers pass d with unit length.
void recogniseSweptExtrusion(const SpTstepAent* curve, SpTgeomBSPLcrv& profile, const double* d, SpTgeomBSPLsrf& s,
                             const SpTstepREADctx& ctx, SpTtolerances& tol)
{
    WorkingSize size(s, tol);
    SpTrefHOLDER<SpTanalyCRV> form(stepAnalyticCurve(curve, profile, ctx, tol, false));
    recogniseExtrusion(profile, form.get(), d, 1, s);
}

// The counterpart for revolutions. The frame is the twelve-number axis frame with the origin on
// the axis and z along it, not the frame of the profile.
void recogniseSweptRevolution(const SpTstepAent* curve, SpTgeomBSPLcrv& profile, const double* frame,
                              SpTgeomBSPLsrf& s, const SpTstepREADctx& ctx, SpTtolerances& tol)
{
    WorkingSize size(s, tol);
    SpTrefHOLDER<SpTanalyCRV> form(stepAnalyticCurve(curve, profile, ctx, tol, false));
    recogniseRevolution(profile, form.get(), frame, 0, s, tol);
}

// Drops the length of the vector. Where that length counts, as in trimmedExtrusion, the vector has
// to be read directly.
bool unitDirection(const SpTstepREADctx& ctx, int32_t vector, double* d)
{
    return stepVectorValue(ctx, vector, d) && normalizeVector(d, d, 3) == kVecOk;
}

// A circle's or ellipse's frame and semi-axes; false for other curves and for broken ones.
bool closedConic(const SpTstepAent* curve, const SpTstepREADctx& ctx, SpTstepFRAME& f, double* a, double* b)
{
    // On a false answer the outputs may already be partly written, so callers must not read them.
    if (!curve || (curve->typeCode != kCircleCode && curve->typeCode != kEllipseCode)) return false;
    int32_t position = 0;
    if (curve->typeCode == kCircleCode) {
        const auto* circle = static_cast<const SpTstepCIRCLE*>(curve);
        *a = *b = circle->radius;
        position = circle->position;
    } else {
        const auto* ellipse = static_cast<const SpTstepELLIPSE*>(curve);
        *a = ellipse->semiAxis1, *b = ellipse->semiAxis2;
        position = ellipse->position;
    }
    return std::isfinite(*a) && std::isfinite(*b) && *a > 0 && *b > 0 && stepFrameFromPlacement(ctx, position, f);
}

// The angle of a circle or ellipse, at the middle of the widest run of angles that the loops' edges
// carried along d onto it leave free, where the extrusion's seam keeps out of the face; false when
// that run holds angle 0 already or the loops go all round.
bool conicSeamInGap(const SpTstepAent* curve, const SpTstepREADctx& ctx, const double* d, const LoopArray& loops,
                    double* angle)
{
    // Projects samples of all loop edges along d into the conic's plane, turns them into conic
    // angles, sorts these and looks for the widest gap. False sends extrusionSurface back to the
    // ordinary profile.
    double a = 0.0, b = 0.0;
    SpTstepFRAME f;
    if (!closedConic(curve, ctx, f, &a, &b)) return false;
    const double across = dotProduct(d, f.z, 3);
    // When d lies nearly in the conic's plane, points cannot be carried along it into that plane,
    // and the division by across below would blow up.
    if (std::fabs(across) < 1e-6) return false;
    constexpr int kSamples = 64;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    std::vector<double> angles;
    double step = 0.0; // the widest turn between samples of one edge
    for (int32_t i = 0; i < loops.count; ++i)
        for (SpTpLiter<SpTdbEDGEuse> u(loops[i]->uses); u.advance();) {
            SpTdbEDGE* edge = u.item()->edge();
            if (!edge || !edge->curve) continue;
            SpTgeomBSPLcrv& c = *edge->curve;
            for (int k = 0; k <= kSamples; ++k) {
                double p[4], q[3];
                c.evalDerivs(c.rangeStart() + (c.rangeEnd() - c.rangeStart()) * k / kSamples, 0, p, false, false);
                for (int j = 0; j < 3; ++j) q[j] = p[j] - f.origin[j];
                // Slides the point along d until its height over the conic's plane is zero: at
                // height 6 with across 0.5 it moves back by 12 times d.
                const double lift = dotProduct(q, f.z, 3) / across;
                for (int j = 0; j < 3; ++j) q[j] -= lift * d[j];
                // Dividing by the semi-axes first gives the conic's own parameter rather than the
                // direction angle. With a = 4 and b = 2 the point (2.83, 1.41) gives 45 degrees,
                // although it is seen at about 27.
                const double t = std::atan2(dotProduct(q, f.y, 3) / b, dotProduct(q, f.x, 3) / a);
                // The first sample of an edge has no predecessor on that edge; comparing it with
                // the end of the edge before could report a jump between loops as a sampling step.
                if (k > 0) {
                    // The stored angles were moved into 0 to 2 pi and t was not. The remainder
                    // removes whole turns, so a step across angle 0 still counts as a small one.
                    const double turn = std::fabs(std::remainder(t - angles.back(), kTwoPi));
                    step = std::max(step, turn);
                }
                angles.push_back(t < 0 ? t + kTwoPi : t);
            }
        }
    if (angles.size() < 2) return false;
    std::sort(angles.begin(), angles.end());
    // Begins with the gap that runs through angle 0, from the last angle round to the first. For
    // 10, 80 and 300 degrees it is 70; the loop below then finds 220 from 80 on, and the seam goes
    // to 80 + 110 = 190.
    double widest = angles.front() + kTwoPi - angles.back(), from = angles.back();
    for (size_t k = 1; k < angles.size(); ++k)
        if (angles[k] - angles[k - 1] > widest) widest = angles[k] - angles[k - 1], from = angles[k - 1];
    // Runs not clearly wider than the sampling may be no gap at all.
    if (from == angles.back() || !(widest > 2 * step)) return false;
    *angle = from + widest / 2;
    return true;
}

SurfaceRef extrusionSurface(const SpTstepSRFlinEXTRUDE& e, SpTstepREADctx& ctx, const LoopArray& loops,
                            const SpTboxREC* box, SpTtolerances& tol)
{
    double d[3];
    if (!unitDirection(ctx, e.extrusionAxis, d)) return {};
    ctx.analyticSurfaces = true;
    SpTboxREC region;
    if (loops.count > 0) boxOfLoopEdges(loops, region);
    // The box is only a fallback here, unlike in regionOf: loops that have edges decide the region
    // alone.
    if (region.isEmpty() && box) region = *box;
    SpTstepAent* curve = ctx.entityById(e.sweptCurve);
    // A closed profile starts where the loops leave it free: a seam through the face would cut
    // it in two.
    double seam = 0.0;
    // The seam angle is in radians and is divided by angleFactor because curveBetweenParameters
    // takes the file's unit. In a file using degrees a seam at 190 gives a profile from 190 to
    // 550, one full turn.
    CurveRef profile = conicSeamInGap(curve, ctx, d, loops, &seam)
                           ? CurveRef::adopt(curveBetweenParameters(curve, ctx, seam / ctx.angleFactor,
                                                                    (seam + 2 * std::numbers::pi) / ctx.angleFactor,
                                                                    false, false))
                           : extrusionProfile(curve, ctx, d, region);
    // The box gives the patch its extent along d, so even a good profile is of no use without one.
    if (!profile || region.isEmpty()) return {};
    SurfaceRef s(makeExtrusionPatch(*profile, d, region));
    if (s) recogniseSweptExtrusion(curve, *profile, d, *s, ctx, tol);
    return s;
}

// The axis of a SURFACE_OF_REVOLUTION as a frame (origin on the axis, z along it).
bool revolutionAxis(const SpTstepSRFofREV& r, const SpTstepREADctx& ctx, double* frame)
{
    SpTstepFRAME f;
    if (!stepFrameFromPlacement(ctx, r.axisPosition, f)) return false;
    frameArray(f, frame);
    return true;
}

// A revolution's line covers what the box needs seen from the axis; its circle the angles the
// loops need (whole says the full profile turns all round).
CurveRef revolutionProfile(SpTstepAent* curve, SpTstepREADctx& ctx, const double* axisFrame, const SpTboxREC& box,
                           const LoopArray& loops, bool* whole, SpTtolerances& tol)
{
    *whole = false;
    // A circle is not cut by the box: makeProfileCircleForLoops picks its angles from the loops
    // and the axis, and is the one that can set whole.
    if (curve && curve->typeCode == kCircleCode) {
        const auto& circle = *static_cast<const SpTstepCIRCLE*>(curve);
        SpTstepFRAME f;
        if (!stepFrameFromPlacement(ctx, circle.position, f) || !std::isfinite(circle.radius) || !(circle.radius > 0))
            return {};
        double frame[12];
        frameArray(f, frame);
        return CurveRef::adopt(makeProfileCircleForLoops(frame, axisFrame, circle.radius, false, 0.0, loops, whole, tol));
    }
    // Range values here are distances along a unit direction, not the file's line parameters. That
    // is why the end points are computed and joined directly instead of going through
    // curveBetweenParameters.
    return sweptProfile(curve, ctx, box, [&](const double* P, const double* D) {
        double range[2], unit[3];
        if (box.isEmpty() || normalizeVector(unit, D, 3) != kVecOk) return CurveRef();
        profileLineRangeForBox(range, P, unit, box, axisFrame);
        // Refuses an empty or single-point range, from which no line segment could be made.
        if (!(range[0] < range[1])) return CurveRef();
        double A[3], B[3];
        for (int k = 0; k < 3; ++k) A[k] = P[k] + range[0] * unit[k], B[k] = P[k] + range[1] * unit[k];
        return CurveRef::adopt(makeLineBspline(A, B, 1, 3, false));
    });
}

// A circle or ellipse through the axis turned whole would cover two surfaces, one inside the
// other: only the piece between its crossings that the face lies on is turned (turned: the face
// runs against the surface).
CurveRef conicPieceForFace(SpTstepAent* curve, SpTstepREADctx& ctx, const double* axisFrame, const LoopArray& loops,
                           bool turned)
{
    SpTstepFRAME f;
    double a = 0.0, b = 0.0, t0 = 0.0, t1 = 0.0;
    // An empty result is an ordinary answer, not an error: revolutionSurface then takes the
    // general profile instead.
    if (!closedConic(curve, ctx, f, &a, &b)) return {};
    const ProfileConic conic{f.origin, f.x, f.y, a, b};
    if (!conicPieceOffAxis(conic, axisFrame, loops, turned, &t0, &t1)) return {};
    return CurveRef::adopt(makeConicPiece(conic, t0, t1));
}

// Uses that stand for a single vertex do not count. An empty loop array also answers false, so
// that a conic piece without loops is turned all round.
bool loopsHaveEdges(const LoopArray& loops)
{
    for (int32_t i = 0; i < loops.count; ++i)
        for (SpTpLiter<SpTdbEDGEuse> u(loops[i]->uses); u.advance();)
            if (!u.item()->isVertexUse()) return true;
    return false;
}

SurfaceRef revolutionSurface(const SpTstepSRFofREV& r, SpTstepREADctx& ctx, const LoopArray& loops,
                             const SpTboxREC* box, bool turned, SpTtolerances& tol)
{
    double frame[12];
    if (!revolutionAxis(r, ctx, frame)) return {};
    ctx.analyticSurfaces = true;
    const SpTboxREC region = regionOf(loops, box);
    SpTstepAent* curve = ctx.entityById(r.sweptCurve);
    bool whole = false;
    // Tried before the general profile because it is the special case: it yields a piece only for
    // circles and ellipses for which conicPieceOffAxis finds one.
    CurveRef profile = conicPieceForFace(curve, ctx, frame, loops, turned);
    // A piece bounded by vertices on the axis alone turns all round.
    if (profile) whole = !loopsHaveEdges(loops);
    if (!profile) profile = revolutionProfile(curve, ctx, frame, region, loops, &whole, tol);
    if (!profile) return {};
    // Scales the trimmed patch by the region it must cover, or by the profile itself when nothing
    // bounds it.
    const double meshTolerance = region.isEmpty() ? profile->largestExtent() : boxLargestExtent(&region);
    const LoopArray none;
    // For a whole turn the loops are withheld by passing the empty array, so they cannot narrow
    // the angle. Otherwise the loops decide the angles to cover.
    SurfaceRef s(whole ? makeRevolutionPatch(*profile, frame, frame + 9, none, nullptr, DBL_MAX, DBL_MAX, tol)
                       : makeTrimmedRevolutionPatch(*profile, frame, frame + 9, loops, nullptr, DBL_MAX, DBL_MAX, tol,
                                                    meshTolerance, frame));
    if (s) recogniseSweptRevolution(curve, *profile, frame, *s, ctx, tol);
    return s;
}

// ---- rectangular trims of revolved and swept bases ---------------------------------------------

// The profile turned about the frame's z axis from a0 to a1 (angles in radians).
SurfaceRef turned(SpTgeomBSPLcrv* profile, const SpTstepFRAME& f, double a0, double a1)
{
    // Takes over the caller's reference to the profile. Callers can therefore nest the builder in
    // the call, and a null from it simply comes back as an empty surface.
    if (!profile) return {};
    CurveRef held = CurveRef::adopt(profile);
    // The revolving function wants the axis as two points, hence the origin and the point one unit
    // along z.
    const double tip[3] = {f.origin[0] + f.z[0], f.origin[1] + f.z[1], f.origin[2] + f.z[2]};
    return SurfaceRef(makeRevolvedBsplSurface(*profile, f.origin, tip, a0, a1, false));
}

void markRevolved(SurfaceRef& s, int kind, SpTanalySRF* form)
{
    // Owns the form from here on: it is either deleted or given to the surface. If the builder
    // returned something not marked as a revolution, the surface is kept as it is, without the
    // form.
    if (!s || s->kind() != kSrfRevolution) {
        delete form;
        return;
    }
    s->kindCode = kind;
    if (form) form->formFlag = 0;
    s->setAnalyticForm(form, true);
}

// The bounds as the file writes them, still in its units. What they measure depends on the basis:
// u is an angle on turned surfaces but the profile's parameter on an extrusion, where v counts
// lengths of the extrusion vector.
struct TrimValues {
    double u1, u2, v1, v2;
    bool uReversed, vReversed;
    double f; // radians per file angle unit
};

// The point at angle 0 and height v of a cone (the apex where the radius would be negative).
void rulingPoint(const SpTstepFRAME& f, double R, double tanA, double v, double* out)
{
    const double r = R + v * tanA;
    // Moves the height to where the radius reaches zero, so the ruling stops at the apex. With R =
    // 2, tanA = 0.5 and v = -6 the radius would be -1; v becomes -4 and the point lies on the
    // axis.
    if (r < 0.0 && tanA != 0.0) v = -R / tanA;
    const double rr = std::max(0.0, r);
    for (int k = 0; k < 3; ++k) out[k] = f.origin[k] + rr * f.x[k] + v * f.z[k];
}

SurfaceRef trimmedRuled(const SpTstepFRAME& f, double R, double halfAngle, const TrimValues& t, bool cone)
{
    const double tanA = cone ? std::tan(halfAngle) : 0.0;
    double P0[3], P1[3];
    // The line runs from v1 to v2 as given, so a decreasing pair already has its direction right
    // and vReversed is not needed here.
    rulingPoint(f, R, tanA, t.v1, P0);
    rulingPoint(f, R, tanA, t.v2, P1);
    // Both ends coincide when v1 equals v2 or when both were moved to the apex; there is then no
    // line to turn.
    if (distanceSquared(P0, P1, 3) == 0.0) return {};
    // The turn is made from the smaller angle to the larger and the surface reversed afterwards. A
    // reversed pair of 270 and 90 degrees is built from 90 to 270, then turned round in u.
    const double a0 = t.f * (t.uReversed ? t.u2 : t.u1), a1 = t.f * (t.uReversed ? t.u1 : t.u2);
    SurfaceRef s = turned(makeLineBspline(P0, P1, 1, 3, false), f, a0, a1);
    if (!s) return {};
    if (t.uReversed) s->reverseU();
    markRevolved(s, cone ? kSrfCone : kSrfCylinder,
                 cone ? revolvedConeForm(R, halfAngle, f.origin, f.z) : revolvedCylinderForm(R, f.origin, f.z));
    return s;
}

// A circle arc in the frame's xz plane about centre, from angle b0 to b1 (towards +z).
SpTgeomBSPLcrv* meridianArc(const SpTstepFRAME& f, const double* centre, double r, double b0, double b1)
{
    // An empty or backward interval gives null, which turned accepts and passes on as no surface.
    if (!(b1 > b0)) return nullptr;
    double start[3], normal[3];
    for (int k = 0; k < 3; ++k) {
        start[k] = centre[k] + r * (std::cos(b0) * f.x[k] + std::sin(b0) * f.z[k]);
        // Turning about -y carries x towards z, which makes the angle grow towards +z as a
        // latitude does.
        normal[k] = -f.y[k];
    }
    return makeCircularArc(centre, start, normal, b1 - b0);
}

// Turns a meridian arc about z: u is the angle round the axis and v the angle along the arc. Both
// intervals are put in increasing order first, and each direction is reversed at the end if its
// sense asks for it.
SurfaceRef trimmedRound(const SpTstepFRAME& f, double major, double minor, const TrimValues& t)
{
    const double u0 = t.f * (t.uReversed ? t.u2 : t.u1), u1 = t.f * (t.uReversed ? t.u1 : t.u2);
    const double v0 = t.f * (t.vReversed ? t.v2 : t.v1), v1 = t.f * (t.vReversed ? t.v1 : t.v2);
    // trimmedSweptBasis passes 0 as the major radius for spheres, and a torus with almost none is
    // treated alike. The arc is then centred on the origin instead of out on the x axis.
    const bool sphere = std::fabs(major) < 1e-6;
    const double r = minor;
    double centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = f.origin[k] + (sphere ? 0.0 : major * f.x[k]);
    SurfaceRef s = turned(meridianArc(f, centre, r, v0, v1), f, u0, u1);
    if (!s) return {};
    if (t.uReversed) s->reverseU();
    if (t.vReversed) s->reverseV();
    if (sphere) {
        markRevolved(s, kSrfSphere, revolvedSphereForm(r, f.origin, f.z));
    } else {
        markRevolved(s, kSrfTorus, revolvedTorusForm(major, r, f.origin, f.z));
    }
    return s;
}

SurfaceRef trimmedExtrusion(const SpTstepSRFlinEXTRUDE& e, const TrimValues& t, SpTstepREADctx& ctx,
                            SpTtolerances& tol)
{
    // V keeps its length because the v bounds count in multiples of it; the unit vector d serves
    // the recognition only.
    double V[3], d[3];
    if (!stepVectorValue(ctx, e.extrusionAxis, V) || normalizeVector(d, V, 3) != kVecOk) return {};
    ctx.analyticSurfaces = true;
    SpTstepAent* curve = ctx.entityById(e.sweptCurve);
    CurveRef profile = CurveRef::adopt(curveBetweenParameters(curve, ctx, t.u1, t.u2, t.uReversed, false));
    if (!profile) return {};
    SurfaceRef s;
    {
        // Works on a copy, so that the profile stays where its entity puts it for the recognition
        // further down.
        CurveRef moved(new SpTgeomBSPLcrv(*profile));
        // The shift below is a spatial one, so a flat curve has to gain its third coordinate
        // first.
        if (moved->is2D) moved->promoteTo3D();
        // Moves the curve to v1 and then sweeps it by the difference. With V = (0, 0, 10), v1 =
        // 0.5 and v2 = 2 it is shifted by 5 and swept by 15. A decreasing pair sweeps backwards,
        // so vReversed needs no extra step.
        moved->transform(SpTviewMATRIX::makeTranslation(t.v1 * V[0], t.v1 * V[1], t.v1 * V[2]), false);
        const double sweep[3] = {(t.v2 - t.v1) * V[0], (t.v2 - t.v1) * V[1], (t.v2 - t.v1) * V[2]};
        s = SurfaceRef(moved->extrudeByVector(sweep));
    }
    if (s) recogniseSweptExtrusion(curve, *profile, d, *s, ctx, tol);
    return s;
}

SurfaceRef trimmedRevolution(const SpTstepSRFofREV& r, const TrimValues& t, SpTstepREADctx& ctx, SpTtolerances& tol)
{
    double frame[12];
    if (!revolutionAxis(r, ctx, frame)) return {};
    ctx.analyticSurfaces = true;
    SpTstepAent* curve = ctx.entityById(r.sweptCurve);
    // Here v runs along the profile, in the profile's own parameter, so its sense is settled while
    // the curve is cut. Only u is an angle and needs the swap and the later reversal.
    CurveRef profile = CurveRef::adopt(curveBetweenParameters(curve, ctx, t.v1, t.v2, t.vReversed, false));
    if (!profile) return {};
    const double a0 = t.f * (t.uReversed ? t.u2 : t.u1), a1 = t.f * (t.uReversed ? t.u1 : t.u2);
    const double tip[3] = {frame[0] + frame[9], frame[1] + frame[10], frame[2] + frame[11]};
    SurfaceRef s(makeRevolvedBsplSurface(*profile, frame, tip, a0, a1, false));
    if (!s) return {};
    if (t.uReversed) s->reverseU();
    recogniseSweptRevolution(curve, *profile, frame, *s, ctx, tol);
    return s;
}

// Trims of cones, cylinders, spheres, tori and swept bases; null result and false when the basis
// is none of these.
bool trimmedSweptBasis(SpTstepAent* basis, const TrimValues& t, SpTstepREADctx& ctx, SpTtolerances& tol,
                       SurfaceRef& out)
{
    SpTstepFRAME f;
    switch (basis->typeCode) {
    case kCylinderCode:
    case kSphereCode: {
        const auto& c = *static_cast<const SpTstepCYLsrf*>(basis);
        // True with an empty result means that the basis is of a kind handled here but cannot be
        // read. The caller then stops instead of trying the general way.
        if (!stepFrameFromPlacement(ctx, c.position, f) || !std::isfinite(c.radius) || !(c.radius > 0)) return true;
        ctx.analyticSurfaces = true;
        out = basis->typeCode == kCylinderCode ? trimmedRuled(f, c.radius, 0.0, t, false) : trimmedRound(f, 0.0, c.radius, t);
        return true;
    }
    case kConeCode: {
        const auto& c = *static_cast<const SpTstepCONICsrf*>(basis);
        const double angle = c.semiAngle * ctx.angleFactor;
        if (!stepFrameFromPlacement(ctx, c.position, f) || !std::isfinite(c.radius) || !std::isfinite(angle)) return true;
        ctx.analyticSurfaces = true;
        out = trimmedRuled(f, c.radius, angle, t, true);
        return true;
    }
    case kTorusCode:
    case kDegenerateTorusCode: {
        const auto& c = *static_cast<const SpTstepTORUSsrf*>(basis);
        if (!stepFrameFromPlacement(ctx, c.position, f) || !std::isfinite(c.majorRadius) ||
            !std::isfinite(c.minorRadius) || !(c.minorRadius > 0))
            return true;
        ctx.analyticSurfaces = true;
        out = trimmedRound(f, c.majorRadius, c.minorRadius, t);
        return true;
    }
    case kExtrusionCode:
        out = trimmedExtrusion(*static_cast<const SpTstepSRFlinEXTRUDE*>(basis), t, ctx, tol);
        return true;
    case kRevolutionCode:
        out = trimmedRevolution(*static_cast<const SpTstepSRFofREV*>(basis), t, ctx, tol);
        return true;
    default:
        return false;
    }
}

// Declared ahead because the two functions call each other: rectangularTrimmed converts its basis
// through this one, which in turn sends trimmed surfaces there. The depth argument keeps that
// recursion finite.
SurfaceRef convertSurface(SpTstepAent* e, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                          const SpTboxREC* box, bool flag, int depth);

// One direction of a trimmed basis: its range kept when it already is [lo, hi] (end knots set
// exactly), else cut to it.
bool trimDirection(SurfaceRef& f, double lo, double hi, int direction, const SpTtolerances& tol)
{
    SpTknotVEC& kv = direction ? f->vKnots : f->uKnots;
    if (std::fabs(kv.rangeStart() - lo) <= tol.sameKnotTolerance && std::fabs(kv.rangeEnd() - hi) <= tol.sameKnotTolerance) {
        // Overwrites the degree + 1 knots at each end, so both ends must be clamped already. For
        // degree 3 and n = 5 these are knots 0 to 3 and 6 to 9.
        for (int i = 0; i <= kv.degree; ++i) {
            kv.knots[i] = lo;
            kv.knots[kv.n + 1 + i] = hi;
        }
        // The knots were written directly, so whatever was remembered about them has to be dropped
        // here and in the next line.
        forgetKnotOrder(kv);
        f->clearBreakpoints();
        return true;
    }
    SpTgeomBSPLsrf* cut = subSurface(*f, lo, hi, direction, tol);
    // On failure this leaves f empty, and the false answer makes the caller give up.
    f = SurfaceRef(cut);
    return cut != nullptr;
}

SurfaceRef rectangularTrimmed(const SpTstepRECtrimmedSRF& t, SpTstepREADctx& ctx, int depth, SpTtolerances& tol)
{
    const double u1 = t.u1, u2 = t.u2, v1 = t.v1, v2 = t.v2;
    if (!std::isfinite(u1) || !std::isfinite(u2) || !std::isfinite(v1) || !std::isfinite(v2)) return {};
    SpTstepAent* basis = ctx.entityById(t.basisSurface);
    if (!basis) return {};
    if (basis->typeCode == kPlaneCode) {
        SpTstepFRAME f;
        if (!stepFrameFromPlacement(ctx, static_cast<const SpTstepPLANE*>(basis)->position, f)) return {};
        ctx.analyticSurfaces = true;
        // The patch starts at the point (u1, v1) and takes signed lengths, so u2 below u1 already
        // runs it backwards and the sense flags are not read.
        double corner[3];
        for (int i = 0; i < 3; ++i)
            corner[i] = f.origin[i] + u1 * f.x[i] + v1 * f.y[i];
        return SurfaceRef(makePlanePatch(corner, u2 - u1, f.x, v2 - v1, f.y));
    }
    const TrimValues values{u1, u2, v1, v2, t.usense == 0, t.vsense == 0, ctx.angleFactor};
    SurfaceRef swept;
    // True is final even if swept is empty; only other kinds of basis go on to be converted whole
    // and cut.
    if (trimmedSweptBasis(basis, values, ctx, tol, swept)) return swept;
    // The loops are not available here and the box is not passed, so the basis takes its natural
    // extent before the cut.
    SurfaceRef f = convertSurface(basis, ctx, nullptr, nullptr, false, depth + 1);
    if (!f) return {};
    // Cut over the increasing interval and turned afterwards: a reversed pair would otherwise
    // ask for an empty piece.
    if (!trimDirection(f, std::min(u1, u2), std::max(u1, u2), 0, tol)) return {};
    if (!trimDirection(f, std::min(v1, v2), std::max(v1, v2), 1, tol)) return {};
    if (t.usense == 0) f->reverseU();
    if (t.vsense == 0) f->reverseV();
    return f;
}

SurfaceRef convertSurface(SpTstepAent* e, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                          const SpTboxREC* box, bool flag, int depth)
{
    if (!e || depth > kMaxBasisDepth) return {};
    SpTtolerances& tol = toleranceSettings;
    // B-splines come first and need neither loops nor box, since their control points already
    // bound them.
    if (SurfaceRef f = bsplineSurface(e, ctx, tol)) return f;
    const LoopArray none;
    const LoopArray& faceLoops = loops ? *loops : none;
    switch (e->typeCode) {
    case kRectangularTrimmedCode:
        return rectangularTrimmed(*static_cast<const SpTstepRECtrimmedSRF*>(e), ctx, depth, tol);
    case kExtrusionCode:
        return extrusionSurface(*static_cast<const SpTstepSRFlinEXTRUDE*>(e), ctx, faceLoops, box, tol);
    case kRevolutionCode:
        // The flag tells here that the face runs against the surface; conicPieceForFace uses it to
        // choose between the pieces of a conic.
        return revolutionSurface(*static_cast<const SpTstepSRFofREV*>(e), ctx, faceLoops, box, flag, tol);
    case kOffsetCode: {
        // Offsets of offsets are one offset by the summed distance: approximated once, not once
        // per level of the chain.
        double distance = 0.0;
        SpTstepAent* base = e;
        // Each link counts towards the depth limit, so offsets that refer to one another in a ring
        // also come to an end. Distances add with their signs: 2 over -0.5 gives one offset of
        // 1.5.
        while (base && base->typeCode == kOffsetCode) {
            if (++depth > kMaxBasisDepth) return {};
            const auto& offset = *static_cast<const SpTstepOFFSETsrf*>(base);
            distance += offset.distance;
            base = ctx.entityById(offset.basisSurface);
        }
        // Testing the sum is enough: once an infinite or NaN distance has been added, it cannot
        // become finite again.
        if (!std::isfinite(distance)) return {};
        SurfaceRef basis = convertSurface(base, ctx, loops, box, flag, depth);
        return basis ? SurfaceRef(basis->approximateOffset(distance, tol, 0.0)) : SurfaceRef();
    }
    default:
        return analyticSurface(e, ctx, faceLoops, box, flag, tol);
    }
}

} // namespace

// Starts the nesting count at 0 and detaches the result from its holder, so the caller takes over
// the reference. Null means that the surface could not be converted.
SpTgeomBSPLsrf* convertStepSurface(SpTstepAent* surface, SpTstepREADctx& ctx, const SpTbasicARRAY<SpTdbLOOP*>* loops,
                                   const SpTboxREC* box, bool flag)
{
    return convertSurface(surface, ctx, loops, box, flag, 0).detach();
}

namespace {

// The PCURVE's representation items converted whole and appended; false when one fails.
bool pcurveItems(const SpTstepPCURVE& pc, SpTstepREADctx& ctx, SpTrefARRAY<SpTgeomBSPLcrv>& out)
{
    // When an item fails, the curves appended before it stay in out, so callers must treat false
    // as a reason to drop the whole array.
    const auto* rep = static_cast<const SpTstepDEFINITIONALrep*>(ctx.entityOfType(pc.referenceToCurve, kDefinitionalCode));
    if (!rep || rep->items.count == 0) return false;
    for (int32_t i = 0; i < rep->items.count; ++i) {
        SpTgeomBSPLcrv* c = convertWholeStepCurve(ctx.entityById(rep->items[i]), ctx, false);
        if (!c) return false;
        out.append(c);
        // The array keeps its own reference; this gives back the one that came with the
        // conversion.
        SpTrCOUNT::release(c);
    }
    return true;
}

// The basis has to be the very same instance. A PCURVE on another instance with equal geometry is
// refused, because its coordinates belong to that other surface.
const SpTstepPCURVE* pcurveOn(int32_t ref, const SpTstepAent* surface, const SpTstepREADctx& ctx)
{
    const auto* pc = static_cast<const SpTstepPCURVE*>(ctx.entityOfType(ref, kPcurveCode));
    return pc && ctx.entityById(pc->basisSurface) == surface ? pc : nullptr;
}

// The boundary whose turning decides: the first outer boundary, else the last one.
const SpTstepCOMPOSITEcurve* decidingBoundary(const SpTstepCRVbndedSRF& b, const SpTstepREADctx& ctx)
{
    const SpTstepAent* chosen = nullptr;
    for (int32_t i = 0; i < b.boundaries.count; ++i) {
        const SpTstepAent* e = ctx.entityById(b.boundaries[i]);
        if (!e) continue;
        // The search ends at the first outer boundary, so a later one cannot replace it.
        if (e->typeCode == kOuterBoundaryCode) return static_cast<const SpTstepCOMPOSITEcurve*>(e);
        chosen = e;
    }
    if (!chosen || (chosen->typeCode != kOuterBoundaryCode && chosen->typeCode != 48)) return nullptr;
    return static_cast<const SpTstepCOMPOSITEcurve*>(chosen);
}

} // namespace

bool surfaceCurvePcurves(SpTstepAent* surfaceCurve, const SpTstepAent* surface, SpTstepREADctx& ctx,
                         SpTrefARRAY<SpTgeomBSPLcrv>& out)
{
    if (!surfaceCurve) return false;
    const SpTstepSURFACEcurve* sc = nullptr;
    // In a complex entity the surface curve is one of the parts. Otherwise the dynamic_cast also
    // accepts entity classes derived from SpTstepSURFACEcurve, which a comparison of type codes
    // would miss.
    if (surfaceCurve->typeCode == stepComplexCode) {
        sc = static_cast<const SpTstepSURFACEcurve*>(
            static_cast<SpTstepCMPLXent*>(surfaceCurve)->findPart(kSurfaceCurvePartCode));
    } else if (dynamic_cast<const SpTstepSURFACEcurve*>(surfaceCurve)) {
        sc = static_cast<const SpTstepSURFACEcurve*>(surfaceCurve);
    }
    if (!sc) return false;
    // The second associated geometry is asked first and the first one only if the second is no
    // PCURVE on this surface; when both are, the second is used.
    const SpTstepPCURVE* pc = pcurveOn(sc->associated2, surface, ctx);
    if (!pc) pc = pcurveOn(sc->associated1, surface, ctx);
    return pc && pcurveItems(*pc, ctx, out);
}

// Collects the deciding boundary as curves in the basis surface's parameter plane and reads its
// turning from their signed area. Nothing is changed until all segments have been read, so each
// early return leaves the basis and the loops as they were.
void orientCurveBoundedSurface(SpTstepREADctx& ctx, SpTbasicARRAY<SpTdbLOOP*>& loops, const SpTstepAent* bounded,
                               SpTgeomBSPLsrf& basis)
{
    if (translatorOptions.sendingSystemCode != kBoundaryOrientationSender || !bounded ||
        bounded->typeCode != kCurveBoundedCode)
        return;
    const auto& b = *static_cast<const SpTstepCRVbndedSRF*>(bounded);
    const SpTstepCOMPOSITEcurve* boundary = decidingBoundary(b, ctx);
    const SpTstepAent* basisEntity = ctx.entityById(b.basisSurface);
    if (!boundary || !basisEntity || boundary->segments.count == 0) return;
    SpTrefARRAY<SpTgeomBSPLcrv> curves(8);
    for (int32_t i = 0; i < boundary->segments.count; ++i) {
        const auto* seg = static_cast<const SpTstepCOMPcrvSEG*>(ctx.entityOfType(boundary->segments[i], kSegmentCode));
        if (!seg) return;
        // Remembers where this segment's curves begin, since one segment may add several and only
        // these may be turned below.
        const int32_t first = curves.count;
        SpTstepAent* parent = ctx.entityById(seg->parentCurve);
        // A PCURVE on the basis serves as it is.
        const SpTstepPCURVE* own = pcurveOn(seg->parentCurve, basisEntity, ctx);
        if (own ? !pcurveItems(*own, ctx, curves) : !surfaceCurvePcurves(parent, basisEntity, ctx, curves)) return;
        if (seg->sameSense == 1) continue;
        // Turning a chain takes two steps: each curve is reversed and then their order, so A, B
        // becomes reversed B, reversed A and the ends still meet.
        for (int32_t k = first; k < curves.count; ++k) curves[k]->reverse();
        std::reverse(curves.items + first, curves.items + curves.count);
    }
    // Five hundredths of the smaller parameter span, so the precision follows the size of the
    // parameter range.
    const double accuracy = 0.05 * basis.minParamSpan();
    const double area = signedAreaOfCurves(curves.items, curves.count, accuracy);
    if (area > 0.0) basis.swapUV(false);
    for (int32_t i = 0; i < loops.count; ++i)
        if (loops.items[i]) SpTdbLOOP::reverse(loops.items[i], toleranceSettings);
}
