// Model surfaces into kernel surfaces.
#include "acis/AcisSurfaceExport.h"

#include "acis/AcisCurveExport.h"
#include "acis/AcisSurfaceImport.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTtolerances.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/AnalyticPlacement.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTbsplOFFSET.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SurfaceCurvature.h"
#include "geometry/SurfaceRecognition.h"
#include "platform/kernel/Kernel.h"

#include <cmath>
#include <vector>

namespace {

// A surface counts as periodic across a closed side within this of its parameter range.
constexpr double kPeriodicTolerance = 1e-4;
// Recognition runs at this accuracy over the surface's largest extent.
constexpr double kRecognitionAccuracy = 5e-7;

SPAposition position(const double* p) { return SPAposition(p[0], p[1], p[2]); }
SPAvector vector(const double* p) { return SPAvector(p[0], p[1], p[2]); }
SPAunit_vector unit(const double* p) { return normalise(vector(p)); }

// Gives the kernel's form code for one direction: 0 open, 1 closed, 2 periodic.
int formAcross(SpTgeomBSPLsrf& surface, const SpTsrfBDRYstat& status, int direction)
{
    const int closingSide = direction == 0 ? 1 : 2;
    // With three control points or fewer the direction is written as open, even when its side is
    // marked closed.
    if (surface.n(direction) <= 2 || status.sideStatus[closingSide] != kSideClosed) return 0;
    return surface.isPeriodicAlong(direction, kPeriodicTolerance) ? 2 : 1;
}

// A cone over the ellipse with the half-angle's sine and cosine as the kernel signs them: the cosine
// negative for a reversed surface, the sine against the cosine.
CONE* makeCone(const EllipseData& base, double halfAngle, bool reversed)
{
    const double cosine = reversed ? -std::cos(halfAngle) : std::cos(halfAngle);
    // For a half-angle of 30 degrees this gives cosine 0.866 with sine -0.5, and for a reversed
    // surface cosine -0.866 with sine 0.5.
    const double sine = std::sin(halfAngle) * (cosine > 0 ? -1.0 : 1.0);
    return new CONE(base, sine, cosine, 0);
}

EllipseData ellipseOf(const double* centre, const double* normal, const double* reference, double radius,
                      double ratio)
{
    EllipseData e;
    e.centre = position(centre);
    e.normal = unit(normal);
    // The length of the major axis carries the radius, so the reference direction is brought to
    // unit length first.
    e.major_axis = radius * SPAvector(unit(reference));
    e.radius_ratio = ratio;
    return e;
}

// Whether the recognised form may be written analytically: within the kernel's angle and ratio
// limits, and of the kind the surface's form number names.
bool withinLimits(const SpTanalySRF& form, const SpTgeomBSPLsrf& surface, bool degenerateFace)
{
    // On a degenerate face only a plane stays analytic; other forms fall back to a spline.
    if (degenerateFace && form.type != kAnalyPlane) return false;
    auto ratioOk = [](double first, double second) {
        // Tested before the division; a form whose first radius is zero is refused.
        if (first == 0) return false;
        const double r = second / first;
        return r >= kAcisRatioFloor && r <= kAcisRatioCeiling;
    };
    switch (form.type) {
    case kAnalyCirCone:
        if (static_cast<const SpTcirCONE&>(form).halfAngle > kAcisConeAngleLimit) return false;
        break;
    case kAnalyEllCone: {
        const auto& c = static_cast<const SpTellCONE&>(form);
        // Both half-angles must lie within the limits, since toAcis divides their tangents to get
        // the ratio of the ellipse.
        for (double a : {c.majorHalfAngle, c.minorHalfAngle})
            if (a < kAcisEllConeAngleFloor || a > kAcisConeAngleLimit) return false;
        if (!ratioOk(c.majorRadius, c.minorRadius)) return false;
        break;
    }
    case kAnalyEllCylinder: {
        const auto& c = static_cast<const SpTellCYLINDER&>(form);
        if (!ratioOk(c.majorRadius, c.minorRadius)) return false;
        break;
    }
    // The remaining forms have no angle or ratio to limit and depend on the kind test alone.
    default: break;
    }
    return matchesSurfaceKind(form, surface);
}

SURFACE* analyticSurfaceToAcis(const SpTanalySRF& form, const SpTgeomBSPLsrf& surface)
{
    switch (form.type) {
    case kAnalyPlane: return toAcis(static_cast<const SpTplane&>(form));
    case kAnalySphere: return toAcis(static_cast<const SpTsphere&>(form), surface);
    case kAnalyTorus: return toAcis(static_cast<const SpTtorus&>(form), surface);
    case kAnalyCirCylinder: return toAcis(static_cast<const SpTcirCYLINDER&>(form), surface);
    case kAnalyEllCylinder: return toAcis(static_cast<const SpTellCYLINDER&>(form), surface);
    case kAnalyCirCone: return toAcis(static_cast<const SpTcirCONE&>(form), surface);
    case kAnalyEllCone: return toAcis(static_cast<const SpTellCONE&>(form), surface);
    // A revolution also ends here, as it is written by revolvedSurfaceToAcis; the caller answers
    // null with a plain spline.
    default: return nullptr;
    }
}

// The B-spline approximation of an offset surface, written as a spline; null when none forms.
SPLINE* approximatedOffsetToAcis(SpTgeomBSPLsrf& surface)
{
    // The cast below is valid only for an offset surface, so the kind is tested first.
    if (surface.kind() != kSrfOffset) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLsrf> approximation(
        static_cast<SpTbsplOFFSET&>(surface).approximateAsBspline(toleranceSettings, 0.0));
    return approximation ? bsplineToAcisSpline(*approximation) : nullptr;
}

} // namespace

bs3_surface toBs3Surface(SpTgeomBSPLsrf& surface)
{
    // A direction is flagged rational only when the weights change along it. A cylinder with a
    // rational circle is rational around the axis but not along its rulings.
    const bool rationalU = !surface.nonRational && surface.weightsVaryAlong(0);
    const bool rationalV = !surface.nonRational && surface.weightsVaryAlong(1);
    const SpTsrfBDRYstat status(surface, get_resabs(), toleranceSettings);
    const int formU = formAcross(surface, status, 0), formV = formAcross(surface, status, 1);
    // Each pole code adds 2 for one collapsed side and 1 for the opposite one, so 3 means that
    // both ends shrink to a point.
    const int poleU = (status.isCollapsed(1) ? 2 : 0) + (status.isCollapsed(3) ? 1 : 0);
    const int poleV = (status.isCollapsed(2) ? 2 : 0) + (status.isCollapsed(0) ? 1 : 0);
    const int nu = surface.n(0) + 1, nv = surface.n(1) + 1;
    std::vector<SPAposition> points(std::size_t(nu) * std::size_t(nv));
    std::vector<double> weights(points.size(), 1.0);
    // The kernel's net runs v fastest, the model's u fastest.
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            // With nv = 4 the point (2, 1) goes to place 2 * 4 + 1 = 9. Weights use the same index
            // and must stay in step with the points.
            const std::size_t k = std::size_t(i) * std::size_t(nv) + std::size_t(j);
            double p[3];
            surface.getControlPoint(i, j, p);
            points[k] = position(p);
            if (!surface.nonRational) weights[k] = surface.netPoint(i, j)[3];
        }
    const int pu = surface.degree(0), pv = surface.degree(1);
    // Each knot count is points plus degree plus one: 4 points of degree 3 take 8 knots. The
    // weights are passed for a non-rational surface too, all of them 1.
    return bs3_surface_from_ctrlpts(pu, rationalU, formU, poleU, nu, pv, rationalV, formV, poleV, nv, points.data(),
                                    weights.data(), get_resabs(), nu + pu + 1, surface.uKnots.knots, nv + pv + 1,
                                    surface.vKnots.knots, toleranceSettings.sameKnotTolerance);
}

SPLINE* bsplineToAcisSpline(SpTgeomBSPLsrf& surface)
{
    bs3_surface definition = toBs3Surface(surface);
    return definition ? new SPLINE(spline(definition)) : nullptr;
}

SPLINE* revolvedSurfaceToAcis(const SpTrevolveSRF& form, SpTgeomBSPLsrf& surface)
{
    // A null from here on makes toAcisSurface write the surface as a plain spline instead.
    if (!form.profile) return nullptr;
    bs3_curve profile = toBs3Curve(*form.profile, nullptr);
    if (!profile) return nullptr;
    // The kernel's profile runs the way the revolution's rows do.
    if (form.rowIndex == 0) bs3_curve_reverse(profile);
    bs3_surface approximation = toBs3Surface(surface);
    if (!approximation) {
        // The profile has not yet been handed to an intcurve, so it must be freed here.
        bs3_curve_delete(profile);
        return nullptr;
    }
    const SPAposition root(form.axisPoint[0], form.axisPoint[1], form.axisPoint[2]);
    const SPAunit_vector axis(form.axis[0], form.axis[1], form.axis[2]);
    // The spline holds the exact revolution, profile and axis, together with the B-spline form as
    // its approximation.
    return new SPLINE(spline::revolution(intcurve(profile, 0), root, axis, approximation));
}

bool isFormReversed(const SpTanalySRF& form)
{
    // The two settings cancel: row 1 with the byte clear, or another row with it set, gives true;
    // row 1 with the byte set gives false.
    auto flip = [](int32_t row, uint8_t byte) { return (row == 1) != (byte != 0); };
    switch (form.type) {
    case kAnalyEllCylinder: {
        const auto& c = static_cast<const SpTellCYLINDER&>(form);
        return flip(c.rowIndex, c.rulingsReversed);
    }
    case kAnalyEllCone: {
        const auto& c = static_cast<const SpTellCONE&>(form);
        // A cone that does not turn with its axis flips the answer once more.
        return flip(c.rowIndex, c.rulingsReversed) != !c.turnsWithAxis;
    }
    default: return formNormalAgainstSurface(form);
    }
}

SURFACE* toAcis(const SpTplane& plane)
{
    // The normal is brought to unit length, but the x direction is passed on with the length it
    // has.
    return new PLANE(position(plane.origin), unit(plane.normal), vector(plane.xDirection));
}

SURFACE* toAcis(const SpTsphere& sphere, const SpTgeomBSPLsrf& surface)
{
    double seam[3];
    chooseSeamDirection(static_cast<SpTsrfDIRECTION>(sphere.rowIndex), sphere.centre, sphere.axis, surface, seam);
    // The kernel has no separate sense for a sphere; a negative radius turns its normal inwards.
    const double radius = isFormReversed(sphere) ? -sphere.radius : sphere.radius;
    return new SPHERE(position(sphere.centre), radius, unit(seam), unit(sphere.axis));
}

SURFACE* toAcis(const SpTtorus& torus, const SpTgeomBSPLsrf& surface)
{
    double seam[3];
    chooseSeamDirection(static_cast<SpTsrfDIRECTION>(torus.rowIndex), torus.centre, torus.axis, surface, seam);
    // Only the minor radius carries the reversal; the major one is passed as it is.
    const double minor = isFormReversed(torus) ? -torus.minorRadius : torus.minorRadius;
    return new TORUS(position(torus.centre), unit(torus.axis), torus.majorRadius, minor, unit(seam));
}

SURFACE* toAcis(const SpTcirCYLINDER& cylinder, const SpTgeomBSPLsrf& surface)
{
    double seam[3];
    chooseSeamDirection(static_cast<SpTsrfDIRECTION>(cylinder.rowIndex), cylinder.axisPoint, cylinder.axis, surface,
                        seam);
    const EllipseData base = ellipseOf(cylinder.axisPoint, cylinder.axis, seam, cylinder.radius, 1);
    // The kernel has no cylinder type: a cylinder is a cone of sine 0, and the sign of the cosine
    // tells which side its normal points to.
    return new CONE(base, 0, isFormReversed(cylinder) ? -1 : 1, 0);
}

SURFACE* toAcis(const SpTellCYLINDER& cylinder, const SpTgeomBSPLsrf& surface)
{
    double major[3];
    cylinder.seamMajorDirection(surface, major);
    // The division relies on a major radius other than zero, which withinLimits has checked on the
    // way through toAcisSurface.
    const EllipseData base = ellipseOf(cylinder.axisPoint, cylinder.axis, major, cylinder.majorRadius,
                                       cylinder.minorRadius / cylinder.majorRadius);
    return new CONE(base, 0, isFormReversed(cylinder) ? -1 : 1, 0);
}

SURFACE* toAcis(const SpTcirCONE& cone, const SpTgeomBSPLsrf& surface)
{
    double seam[3];
    cone.seamDirection(surface, seam);
    return makeCone(ellipseOf(cone.baseCentre, cone.axis, seam, cone.baseRadius, 1), cone.halfAngle,
                    isFormReversed(cone));
}

SURFACE* toAcis(const SpTellCONE& cone, const SpTgeomBSPLsrf& surface)
{
    double major[3];
    cone.seamMajorDirection(surface, major);
    // The ratio comes from the half-angles, not from the radii that withinLimits tests: tangents
    // of 1 and 0.5 give 0.5.
    const double ratio = std::tan(cone.minorHalfAngle) / std::tan(cone.majorHalfAngle);
    return makeCone(ellipseOf(cone.baseCentre, cone.axis, major, cone.majorRadius, ratio), cone.majorHalfAngle,
                    isFormReversed(cone));
}

SPLINE* offsetSurfaceToAcis(SpTgeomBSPLsrf& surface)
{
    if (surface.kind() != kSrfOffset) return nullptr;
    // Copying as the base class leaves the offset behind, so this is the surface that the offset
    // is measured from.
    SpTrefHOLDER<SpTgeomBSPLsrf> base(new SpTgeomBSPLsrf(surface));
    bs3_surface progenitor = toBs3Surface(*base);
    if (!progenitor) return nullptr;
    const spline offset = spline::offset(spline(progenitor), offsetDistanceOf(surface));
    // Any status at all refuses the exact offset, and toAcisSurface then writes the approximation
    // alone.
    if (!check(offset).empty()) return nullptr;
    SPLINE* approximation = approximatedOffsetToAcis(surface);
    // The approximation's surface belongs to the SPLINE deleted next, so it is copied first.
    // Without an approximation the offset is built with a null one.
    const bs3_surface stored = approximation ? bs3_surface_copy(approximation->equation().sur()) : nullptr;
    delete approximation;
    return new SPLINE(spline::offset(*offset.get_progenitor(), offset.get_offset_distance(), stored));
}

SURFACE* toAcisSurface(SpTgeomBSPLsrf& surface, bool degenerateFace, SpTrevolveSRF** recognised, double bodySize)
{
    if (recognised) *recognised = nullptr;
    const bool offset = surface.kind() == kSrfOffset;
    if (offset) {
        // The exact offset is tried first unless splines are asked for. If the approximation fails
        // as well, the result is null; an offset does not go on to the plain spline at the end.
        if (!translatorOptions.writeAsSplines)
            if (SPLINE* s = offsetSurfaceToAcis(surface)) return s;
        return approximatedOffsetToAcis(surface);
    }
    if (translatorOptions.writeAsSplines) return bsplineToAcisSpline(surface);
    SpTrefHOLDER<SpTanalySRF> form;
    {
        // The block ends the bracket, so the tighter accuracy holds for the recognition only and
        // not for the writing below.
        SpTtolBRACKET bracket(toleranceSettings);
        const double extent = surface.largestExtent();
        // An extent of 50 gives 5e-7 / 50 = 1e-8. A surface without extent is divided by 1 instead
        // of zero.
        bracket.pushAccuracy(kRecognitionAccuracy / (extent > 0 ? extent : 1.0));
        form.reset(recogniseAnalytic(surface, toleranceSettings, 0));
    }
    if (form && withinLimits(*form, surface, degenerateFace)) {
        // If the revolution cannot be written, analyticSurfaceToAcis has no case for it and gives
        // null, so the plain spline follows.
        if (form->type == kAnalyRevolution)
            if (SPLINE* s = revolvedSurfaceToAcis(static_cast<const SpTrevolveSRF&>(*form), surface)) return s;
        if (SURFACE* s = analyticSurfaceToAcis(*form, surface)) return s;
    }
    return bsplineToAcisSpline(surface);
}

// ---- the kernel's offset check ------------------------------------------------------------------

check_status_list checkOffsetOfSpline(const spline& progenitor, double distance)
{
    SpTrefHOLDER<SpTgeomBSPLsrf> base(bs3SurfaceToModelSurface(progenitor.sur(), nullptr));
    // A progenitor that does not convert yields an empty list, the same answer as an offset
    // without findings.
    if (!base) return {};
    constexpr int kSamples = 10;
    check_status_list statuses;
    // Keeps each status once, however many samples report it.
    auto note = [&](int status) {
        for (int s : statuses)
            if (s == status) return;
        statuses.push_back(status);
    };
    for (int i = 0; i < kSamples; ++i)
        for (int j = 0; j < kSamples; ++j) {
            // Dividing by kSamples - 1 puts the first and last samples on the borders: a range [0,
            // 9] is sampled at 0, 1, and so on up to 9.
            const double u = base->rangeStart(0) + (base->rangeEnd(0) - base->rangeStart(0)) * i / (kSamples - 1);
            const double v = base->rangeStart(1) + (base->rangeEnd(1) - base->rangeStart(1)) * j / (kSamples - 1);
            // Room for six vectors of three: the point, its two first derivatives and its three
            // second ones.
            double derivs[18], normal[3], k1 = 0, k2 = 0, d1[3], d2[3];
            base->evalDerivs(u, v, 2, derivs, nullptr, false);
            int code = -1;
            if (unitNormalAt(derivs, normal, &code, false) != 1) {
                note(OFFSET_DEGENERATE);
                continue;
            }
            // A sample whose curvatures cannot be found is passed over without a status.
            if (curvaturesFromFundamentalForms(derivs, &k1, d1, &k2, d2, normal) != 1) continue;
            // The offset passes the centre of curvature where distance x curvature reaches 1.
            if (distance * k1 >= 1 || distance * k2 >= 1) note(OFFSET_FOLDS);
        }
    return statuses;
}

void installAcisOffsetCheck() { kernel_offset_checker = &checkOffsetOfSpline; }
