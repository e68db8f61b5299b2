// Points at and at the curvature centres of picked surfaces and faces.
#include "operations/create/SurfacePoints.h"

#include "display/DisplaySettings.h"
#include "display/paths/SpTcosmeticGRAPHIC.h"
#include "display/pick/SpTargITEM.h"
#include "display/pick/SpTargMETHOD.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/StringTable.h"
#include "foundation/VectorMath.h"
#include "geometry/Conics.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbPOINT.h"
#include "operations/create/PointCreation.h"
#include "operations/picks/PickFrames.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns one picked location on a surface or face into new points. Three operations each declare a
// single pick in their constructor and read it back as argument 0 when they execute. The first
// makes a point where the pick lies and logs the normal; the other two hand the pick to a centre
// computation and make points from its arrays. Those computations evaluate in the surface's own
// coordinates and bring results through the pick's path transform when there is one. A radius of
// -1 links computation and operation: it marks a direction without a centre, whose array entries
// must not be read.
constexpr int32_t kTitlePickPoint = 61251;
constexpr int32_t kTitlePrincipal = 61252;
constexpr int32_t kTitleIso = 61253;
constexpr int32_t kPromptCreatePoint = 62381;
constexpr int32_t kPromptPrincipal = 62390;
constexpr int32_t kPromptIso = 62391;
constexpr int32_t kMsgSurfaceDegenerate = 62616;
constexpr int32_t kMsgDirectionsShown = 62664;
constexpr int32_t kMsgSingleDirection = 62665;
constexpr int32_t kMsgUmbilic = 62666;
constexpr int32_t kMsgFlat = 62684;
constexpr int32_t kMsgOneStraight = 62685;
constexpr int32_t kMsgFirstCentre = 62686;
constexpr int32_t kMsgSecondCentre = 62687;
constexpr int32_t kMsgNoCentres = 62688;
constexpr int32_t kMsgAtPrincipalCentre = 62689;
constexpr int32_t kMsgIsoDegenerate = 62690;
constexpr int32_t kMsgIsoStraight = 62691;
constexpr int32_t kMsgIsoArc = 62692;
constexpr int32_t kMsgIsoRadius = 62693;
constexpr int32_t kMsgIsoNotArc = 62694;
constexpr int32_t kMsgSurfaceNormal = 62791;
constexpr int32_t kMsgAtIsoCircleCentre = 62852;
constexpr int32_t kMsgAtIsoCurvatureCentre = 62853;
constexpr int32_t kMsgAtPickedPoint = 62872;
// Principal curvatures closer than this make the point umbilic.
constexpr double kUmbilicGap = 2e-7;

// Indexed by the direction number used throughout: 0 is the iso-curve running in u, 1 the one
// running in v.
const char16_t* const kDirectionNames[2] = {u"u", u"v"};

// Called from the constructors, so the pick becomes argument 0, the index that the execute methods
// and both computations pass to lastPickPoint. Faces are accepted beside surfaces.
void declareSurfacePointPick(SpToper& operation, int32_t prompt)
{
    SpTrefHOLDER<SpTpickpntMETHOD> method(new SpTpickpntMETHOD(1, loadString(prompt)));
    method->allowedTypes.appendToList(kTypeSurface);
    method->allowedTypes.appendToList(kTypeFace);
    operation.addArg(method.get());
}

void logLine(const SpTwstr& text)
{
    msgLog.appendText(text);
    msgLog.endLine();
}

// A message with a direction name and, for %2, a length with its unit.
void logDirectionLine(int32_t messageId, int direction, double length = -1.0)
{
    // Starts as an empty string, because a call without a length leaves it unformatted and it is
    // still passed as the second message argument.
    char16_t value[64] = {0};
    if (length >= 0.0) msgLog.formatMeasureTo(length, value, 64, 1);
    logLine(formatMessage(messageId, kDirectionNames[direction], value));
}

// A message with a centre (a point in the active system) and its radius with unit.
void logCentreLine(int32_t messageId, const double* centre, double radius)
{
    char16_t value[64];
    msgLog.formatMeasureTo(radius, value, 64, 1);
    logLine(formatMessage(messageId, msgLog.formatPointInLcs(centre), value));
}

// One iso-curve direction; false (logged) when it gives no centre.
bool isoCurveCentre(SpTgeomBSPLsrf& surface, const double* uv, int d, const SpTviewMATRIX* transform, double* centre,
                    double* tangent, double* axis, double* radius, uint8_t* circle)
{
    // The curve along d holds the other parameter fixed. For d = 0 it is taken at v = uv[1] and
    // evaluated below at t = uv[0]; for d = 1 the roles swap.
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(surface.isoCurve(uv[1 - d], d));
    const double t = uv[d];
    double V[3];
    int kind = 0;
    // What V holds depends on the kind: for a planar curve it is used below as the plane's normal,
    // otherwise as the tangent.
    if (!iso || !curveLocalPlane(*iso, t, V, &kind, toleranceSettings.angleTolerance)) {
        logDirectionLine(kMsgIsoDegenerate, d);
        return false;
    }
    // Straight curves leave here, before the circle match and the division by the squared
    // curvature, since neither has a finite centre to find.
    if (isStraightKind(kind)) {
        logDirectionLine(kMsgIsoStraight, d);
        return false;
    }
    double frame[6];
    SpTtolerances tol(toleranceSettings);
    // Only planar curves are tried as circles. A match supplies centre and radius directly;
    // anything else falls through to the curvature at t, which holds for that one parameter only.
    if (isPlanarKind(kind) && matchCircle(*iso, t, centre, radius, tol, 4)) {
        // A circle whose tangent cannot be had at the pick is given up like a degenerate direction.
        if (iso->evalUnitTangent(t, frame, false) != 1) {
            logDirectionLine(kMsgIsoDegenerate, d);
            return false;
        }
        *circle = 1;
        std::copy(V, V + 3, axis);
        // The tangent is the second triple of the frame.
        std::copy(frame + 3, frame + 6, tangent);
        if (transform) {
            transform->transformPoint(centre);
            transform->transformNormal(axis);
            transform->transformDirection(tangent, 3);
        }
        logDirectionLine(kMsgIsoArc, d, *radius);
        return true;
    }
    *circle = 0;
    // K is the curvature vector at t: it points from the curve towards the centre and its length
    // is the curvature. P is the curve point the centre is measured from.
    double K[3], P[3];
    if (evalCurvatureVector(*iso, t, K, P) != 1) {
        logDirectionLine(kMsgIsoDegenerate, d);
        return false;
    }
    const double k2 = dotProduct(K, K, 3);
    const double accuracy = toleranceSettings.computationalAccuracy;
    // Both sides are squared, so no root is needed to compare the curvature with the accuracy. The
    // test also keeps a zero k2 out of the divisions below.
    if (k2 <= accuracy * accuracy) {
        logDirectionLine(kMsgIsoStraight, d);
        return false;
    }
    // Dividing K by its squared length gives a vector of length one over the curvature. With K =
    // (0, 0, 0.5), k2 is 0.25 and the centre lies at P + (0, 0, 2), matching a radius of 1 /
    // sqrt(0.25) = 2.
    for (int i = 0; i < 3; ++i) centre[i] = P[i] + K[i] / k2;
    if (isPlanarKind(kind)) {
        if (iso->evalUnitTangent(t, frame, false) != 1) {
            logDirectionLine(kMsgIsoDegenerate, d);
            return false;
        }
        std::copy(V, V + 3, axis);
        std::copy(frame + 3, frame + 6, tangent);
    } else {
        std::copy(V, V + 3, tangent);
        // For a curve that is not planar, the axis is perpendicular to both the curvature vector
        // and the tangent, so it is the normal of the plane the curve bends in at t. K is not of
        // unit length, hence the normalising.
        crossProduct(axis, K, V);
        normalizeVector(axis, axis, 3);
    }
    if (transform) {
        transform->transformPoint(centre);
        transform->transformDirection(tangent, 3);
        transform->transformDirection(axis, 3);
    }
    *radius = 1.0 / std::sqrt(k2);
    logDirectionLine(kMsgIsoNotArc, d);
    logDirectionLine(kMsgIsoRadius, d, *radius);
    return true;
}

} // namespace

// ---- the computations -----------------------------------------------------------------------

bool computePrincipalCurvatureCenters(const SpToper& operation, double* centres, double* directions, double* radii,
                                      uint8_t* umbilic)
{
    // Set before the first return, so the radii read as "no centre" on every early exit and for
    // each curvature skipped below.
    radii[0] = radii[1] = -1.0;
    const SpTpickENTpt* pick = lastPickPoint(operation, 0);
    SpTgeomBSPLsrf* surface = pick ? pickedSurface(*pick) : nullptr;
    if (!surface) return false;
    // Logged before the evaluation, so the location stands in the log even when the surface proves
    // degenerate there.
    logPickedLocation(*pick);
    const double u = pick->parameters[0], v = pick->parameters[1];
    double k[2] = {0, 0}, point[3], N[3];
    int degenerate = 0;
    // Without a normal there the centres have no side to lie on: degenerate as well.
    if (surface->principalCurvatures(u, v, &k[0], directions, &k[1], directions + 3) != 1 ||
        surface->evalPointNormal(u, v, point, N, &degenerate, nullptr) != 1) {
        msgLog.appendErrorTag().appendStringId(kMsgSurfaceDegenerate);
        msgLog.endLine();
        return false;
    }
    *umbilic = std::fabs(k[0] - k[1]) < kUmbilicGap ? 1 : 0;
    // At an umbilic the two come from a root of a difference lost in rounding (a sphere's split
    // by 1e-8 of its radius); their mean is the curvature there.
    if (*umbilic) k[0] = k[1] = 0.5 * (k[0] + k[1]);
    SpTrefHOLDER<SpTviewMATRIX> transform(pick->pathTransform());
    if (transform) {
        // The normal must be in model coordinates before the centres are formed, because they are
        // offset from the pick's point, not from the point evaluated on the surface.
        transform->transformNormal(N);
        if (!*umbilic) {
            transform->transformDirection(directions, 3);
            transform->transformDirection(directions + 3, 3);
        }
    }
    for (int i = 0; i < 2; ++i) {
        // A curvature this small has no usable reciprocal. The radius stays -1 and the matching
        // three centre values stay unwritten.
        if (std::fabs(k[i]) <= toleranceSettings.computationalAccuracy) continue;
        // The sign is kept here and dropped only for the radius, as it decides the side of the
        // surface. A curvature of -0.5 gives r = -2: the centre lies 2 against the normal and the
        // radius is 2.
        const double r = 1.0 / k[i];
        radii[i] = std::fabs(r);
        for (int j = 0; j < 3; ++j) centres[3 * i + j] = pick->point[j] + r * N[j];
    }
    if (radii[0] < 0 && radii[1] < 0) {
        msgLog.appendStringId(kMsgFlat);
        msgLog.endLine();
    } else if (radii[0] < 0 || radii[1] < 0) {
        // Picks the direction that does have a centre.
        const int i = radii[0] < 0 ? 1 : 0;
        logCentreLine(kMsgOneStraight, centres + 3 * i, radii[i]);
    } else {
        logCentreLine(kMsgFirstCentre, centres, radii[0]);
        logCentreLine(kMsgSecondCentre, centres + 3, radii[1]);
    }
    // True for a flat spot too; callers have to look at the radii.
    return true;
}

bool computeIsoCurveCurvatureCenters(const SpToper& operation, double* centres, double* tangents, double* axes,
                                     double* radii, uint8_t* circles)
{
    radii[0] = radii[1] = -1.0;
    circles[0] = circles[1] = 0;
    const SpTpickENTpt* pick = lastPickPoint(operation, 0);
    SpTgeomBSPLsrf* surface = pick ? pickedSurface(*pick) : nullptr;
    if (!surface) return false;
    logPickedLocation(*pick);
    SpTrefHOLDER<SpTviewMATRIX> transform(pick->pathTransform());
    // The directions are independent: one that fails keeps its radius of -1 and the other is still
    // computed. The result is true even when both fail.
    for (int d = 0; d < 2; ++d) {
        double radius = -1.0;
        if (isoCurveCentre(*surface, pick->parameters, d, transform.get(), centres + 3 * d, tangents + 3 * d, axes + 3 * d,
                           &radius, circles + d))
            radii[d] = radius;
    }
    return true;
}

// ---- the operations -------------------------------------------------------------------------

SpTcrSRFFACEpnt::SpTcrSRFFACEpnt() : SpToper(kTitlePickPoint, 1)
{
    declareSurfacePointPick(*this, kPromptCreatePoint);
}

bool SpTcrSRFFACEpnt::execute()
{
    const SpTpickENTpt* pick = lastPickPoint(*this, 0);
    SpTgeomBSPLsrf* surface = pick ? pickedSurface(*pick) : nullptr;
    if (!surface) return false;
    double point[3], N[3];
    int degenerate = 0;
    surface->evalPointNormalRobust(pick->parameters[0], pick->parameters[1], point, N, &degenerate);
    SpTrefHOLDER<SpTviewMATRIX> transform(pick->pathTransform());
    // The normal goes to model coordinates first; a face whose sense is reversed then turns it
    // round, so the logged normal is the face's rather than the underlying surface's.
    if (transform) transform->transformNormal(N);
    if (const SpTdbFACE* face = pickedFace(*pick); face && face->reversedSense)
        for (double& c : N) c = -c;
    SpTdbTOPpt* created = createPointEntity(pick->point);
    if (!created) return false;
    announceCreated(created, kMsgAtPickedPoint, pick->point);
    logLine(formatMessage(kMsgSurfaceNormal, msgLog.formatVectorInLcs(N, false)));
    registerCreated(created);
    return false;
}

SpTcrSRFFACEctrPNT::SpTcrSRFFACEctrPNT() : SpToper(kTitlePrincipal, 1)
{
    declareSurfacePointPick(*this, kPromptPrincipal);
}

bool SpTcrSRFFACEctrPNT::execute()
{
    double centres[6], directions[6], radii[2];
    uint8_t umbilic = 0;
    if (!computePrincipalCurvatureCenters(*this, centres, directions, radii, &umbilic)) return false;
    // Ends before anything is created, so a flat spot gets no point at the pick either.
    if (radii[0] < 0 && radii[1] < 0) {
        msgLog.appendStringId(kMsgNoCentres);
        msgLog.endLine();
        return false;
    }
    // Needs no null test: the computation above returned true, which requires this same pick.
    const SpTpickENTpt* pick = lastPickPoint(*this, 0);
    for (int i = 0; i < 2; ++i) {
        if (radii[i] < 0) continue;
        createAnnouncedPoint(centres + 3 * i, kMsgAtPrincipalCentre, true);
        // At an umbilic the directions were left untransformed and single out nothing, so only the
        // centres are shown.
        if (!umbilic) addVectorArrow(pick->point, directions + 3 * i, false);
    }
    SpTdbTOPpt* picked = createPointEntity(pick->point);
    if (!picked) return false;
    announceCreated(picked, kMsgCreatedAtPickedLocation, nullptr);
    // Umbilic is asked first. Its two curvatures were replaced by their mean, so both centres
    // exist or neither does, and neither has already returned above.
    const int32_t explanation = umbilic                          ? kMsgUmbilic
                                : (radii[0] < 0 || radii[1] < 0) ? kMsgSingleDirection
                                                                 : kMsgDirectionsShown;
    msgLog.appendStringId(explanation);
    msgLog.endLine();
    registerCreated(picked);
    return false;
}

SpTcrSRFFACEisoctrPNT::SpTcrSRFFACEisoctrPNT() : SpToper(kTitleIso, 1)
{
    declareSurfacePointPick(*this, kPromptIso);
}

bool SpTcrSRFFACEisoctrPNT::execute()
{
    double centres[6], tangents[6], axes[6], radii[2];
    uint8_t circles[2] = {0, 0};
    if (!computeIsoCurveCurvatureCenters(*this, centres, tangents, axes, radii, circles)) return false;
    // Two straight or degenerate directions end the run here, with no point made at the pick.
    if (radii[0] < 0 && radii[1] < 0) {
        msgLog.appendInfoTag().appendStringId(kMsgNoCentres);
        msgLog.endLine();
        return false;
    }
    const SpTpickENTpt* pick = lastPickPoint(*this, 0);
    for (int d = 0; d < 2; ++d) {
        if (radii[d] < 0) continue;
        SpTdbTOPpt* created = createPointEntity(centres + 3 * d);
        if (!created) return false;
        // The flag tells a true arc's centre from a centre that fits the curve only at the pick;
        // the direction name says which iso-curve it belongs to.
        announceCreated(created, circles[d] ? kMsgAtIsoCircleCentre : kMsgAtIsoCurvatureCentre, centres + 3 * d,
                        kDirectionNames[d]);
        registerCreated(created);
        addDirectionArrow(pick->point, centres + 3 * d);
    }
    // The picked location gets its point last, after the centres, and only once at least one
    // centre has been made.
    createAnnouncedPoint(pick->point, kMsgCreatedAtPickedLocation, false);
    return false;
}
