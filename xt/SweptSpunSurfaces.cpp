// Swept and spun XT surfaces: the patches their faces get, their evaluation, and the patches
// cached over a box so that points can be inverted on them.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "algorithms/AnalyticPatches.h"
#include "algorithms/SphereTorusPatches.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTanalyCRV.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SweptSurfaces.h"
#include "modeldb/SpTdbLOOP.h"
#include "xt/SpTxtLN.h"
#include "xt/SpTxtSURFACE.h"

namespace {

// Builds B-spline patches for surfaces made by moving a curve along a direction or turning it
// about an axis, and evaluates points straight from that curve. In both, u runs along the curve
// and v along the sweep or the turn. Points are inverted after prepareForBox: a swept surface
// whose section allows it is solved directly, while other swept surfaces and the spun ones use the
// patch cached there. Busy marks stop curves and surfaces that refer back to themselves.
constexpr int32_t lineCode = 30;
constexpr int32_t circleCode = 31;
constexpr int32_t ellipseCode = 32;
constexpr int32_t trimmedCode = 133;
constexpr int32_t bcurveCode = 134;
// A line section is made 10 % longer at each end than the box needs.
constexpr double sectionMargin = 0.1;
// Tangents shorter than this have no direction.
constexpr double shortTangent = 1e-8;
// A circle profile whose centre is this near the axis spins a sphere.
constexpr double onAxisDistance = 1e-5;
// B-spline profile limits this near its ends are its ends.
constexpr double profileEndSnap = 1e-5;
// Four degrees: the sampling step of an angle.
constexpr double angleStep = 0.06981317007977318;
constexpr double unlimited = DBL_MAX;

// Gives up the holder's reference without deleting the patch, which leaves with a count of zero
// for the caller to take over.
SpTgeomBSPLsrf* forCaller(SpTrefHOLDER<SpTgeomBSPLsrf> s)
{
    SpTgeomBSPLsrf* out = s.detach();
    if (out) --out->count;
    return out;
}

// The twelve numbers are origin, x, y and z in that order, with y = z cross x. Nothing is
// normalized here, so z and x have to be unit and perpendicular already. With z = (0, 0, 1) and x
// = (1, 0, 0), y is (0, 1, 0).
void frameOf(const double* origin, const double* z, const double* x, double* frame)
{
    std::copy_n(origin, 3, frame);
    std::copy_n(x, 3, frame + 3);
    crossProduct(frame + 6, z, x);
    std::copy_n(z, 3, frame + 9);
}

// The frame (origin, z) with some x across z.
void frameAbout(const double* origin, const double* z, double* frame)
{
    double x[3];
    perpendicularUnitVector(z, x);
    frameOf(origin, z, x, frame);
}

// x made perpendicular to z and unit; false when it lies along z.
bool orthonormalX(const double* z, const double* given, double* x)
{
    // The projection is right only for a unit z. With z = (0, 0, 1) the vector (3, 0, 4) loses its
    // part 4 along z and becomes (1, 0, 0).
    const double along = dotProduct(given, z, 3);
    for (int i = 0; i < 3; ++i) x[i] = given[i] - along * z[i];
    return normalizeVector(x, x, 3) == kVecOk;
}

// The direction has to be of unit length, or the foot lands at the wrong distance. From the origin
// along (0, 0, 1), the point (3, 4, 5) has its foot at (0, 0, 5).
void footOnLine(const double* o, const double* unit, const double* p, double* foot)
{
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = p[i] - o[i];
    const double t = dotProduct(d, unit, 3);
    for (int i = 0; i < 3; ++i) foot[i] = o[i] + t * unit[i];
}

double distanceBetween(const double* a, const double* b)
{
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = a[i] - b[i];
    return vectorLength(d, 3);
}

// Attaches what the profile's form makes of the patch, with the patch's size as the tolerance.
template <class Recognise>
void recogniseWithSize(SpTgeomBSPLsrf& patch, const SpTxtCURVE& node, SpTgeomBSPLcrv& curve, Recognise recognise)
{
    // The raised scale lasts until this function returns, so it covers both the conversion of the
    // profile and the recognition called with it.
    SpTtolBRACKET bracket(toleranceSettings);
    bracket.pushScale(std::max(toleranceSettings.computationalAccuracy, patch.largestExtent()));
    SpTrefHOLDER<SpTanalyCRV> form(SpTxtCURVE::toAnalyticCurve(node, &curve, toleranceSettings, false));
    recognise(form.get());
}

} // namespace

// ---- Swept surfaces ---------------------------------------------------------------------------

SpTgeomBSPLsrf* SpTxtSWEPT::patchOverBox(const SpTboxREC& box)
{
    // The section comes as a bounded curve, chosen by its type, and is then extruded along the
    // sweep over the box. Lines have to be cut to the box first, since they have no ends of their
    // own; circles and ellipses are taken whole, trimmed and B-curves with their own ends.
    const BusyMark mark(busy);
    auto* curve = section.as<SpTxtCURVE>();
    if (!mark.free() || !curve) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLcrv> c;
    if (curve->typeCode == lineCode) {
        const auto* line = static_cast<SpTxtLINE*>(curve);
        double range[2];
        boxExtentAlongLineObliquely(&box, range, line->pvec, line->direction, sweep);
        // Written as a negated comparison so that a NaN bound is turned away along with an empty
        // range.
        if (!(range[0] <= range[1])) return nullptr;
        // A range of [2, 12] has a margin of 1 and gives a line from 1 to 13.
        const double margin = sectionMargin * (range[1] - range[0]);
        double a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = line->pvec[i] + (range[0] - margin) * line->direction[i];
            b[i] = line->pvec[i] + (range[1] + margin) * line->direction[i];
        }
        c.reset(makeLineBspline(a, b, 1, 3, false));
    } else if (curve->typeCode == circleCode || curve->typeCode == ellipseCode) {
        c.reset(curve->curveBetweenPoints(nullptr, nullptr, -1.0, true));
    } else if (curve->typeCode == trimmedCode || curve->typeCode == bcurveCode) {
        c.reset(curve->curveBetweenPoints(nullptr, nullptr, -1.0, false));
    }
    // Reached with null both when the curve could not be made and when the section is of a type
    // not handled above.
    if (!c) return nullptr;
    // The curve node gave its run by its sense; the surface runs along the curve's own direction.
    if (curve->typeCode != lineCode && curve->reversed()) c->reverse();
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(makeExtrusionPatch(*c, sweep, box));
    if (!patch) return nullptr;
    // The patch is already usable here; this step only adds the analytic form, judged with
    // tolerances fitted to the patch's size.
    recogniseWithSize(*patch, *curve, *c, [&](const SpTanalyCRV* form) { recogniseExtrusion(*c, form, sweep, 1, *patch); });
    return forCaller(std::move(patch));
}

SpTgeomBSPLsrf* SpTxtSWEPT::faceSurface(const SpTloopARRAY& loops, const SpTboxREC&, bool)
{
    SpTboxREC box;
    // Without loops the box stays as constructed. The point box and the sense handed in by the
    // caller play no part for a swept surface.
    if (loops.count > 0) boxOfLoopEdgesInFrame(loops, box, SpTviewMATRIX());
    // No busy mark is taken in this method because patchOverBox takes it; with the mark already
    // held, that call would find the node busy and return null.
    return patchOverBox(box);
}

bool SpTxtSWEPT::isEvaluable() const
{
    const BusyMark mark(busy);
    const auto* curve = section.as<SpTxtCURVE>();
    return mark.free() && curve && curve->canEvaluate();
}

// The point is the section's point at u moved by v times the sweep: (1, 2, 0) with sweep (0, 0, 1)
// and v = 3 gives (1, 2, 3). The output needs room for nine values when derivatives are asked for,
// otherwise for three.
bool SpTxtSWEPT::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    const BusyMark mark(busy);
    const auto* curve = section.as<SpTxtCURVE>();
    double c[6];
    if (!mark.free() || !curve || !curve->evaluateAt(uv[0], 1, c)) return false;
    for (int i = 0; i < 3; ++i) out[i] = c[i] + uv[1] * sweep[i];
    if (!derivatives) return true;
    // The curve node gives its tangent by its sense, but u follows the curve's own direction, so a
    // reversed curve has its tangent turned back.
    const double s = curve->reversed() ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) {
        out[3 + i] = s * c[3 + i];
        out[6 + i] = sweep[i];
    }
    return true;
}

// Scales the section's curvature by how far the direction follows the section's tangent; the
// straight sweep adds nothing. A surface that cannot be evaluated answers 1, and a tangent too
// short to have a direction gives 0.
double SpTxtSWEPT::curvatureAlong(const double* uv, const double* direction) const
{
    const BusyMark mark(busy);
    const auto* curve = section.as<SpTxtCURVE>();
    double c[6], t[3] = {0, 0, 0};
    if (!mark.free() || !curve || !curve->evaluateAt(uv[0], 1, c)) return 1.0;
    if (vectorLength(c + 3, 3) >= shortTangent) normalizeVector(t, c + 3, 3);
    return std::fabs(curve->curvatureAt(uv[0]) * dotProduct(t, direction, 3));
}

// Settles how invertPoint will work: a negative state is undecided, 0 means by the cached patch, 1
// directly from the section. If the node is busy or has no section the state stays undecided, and
// the next prepareForBox tries again.
void SpTxtSWEPT::decideSectionState()
{
    const BusyMark mark(busy);
    auto* curve = section.as<SpTxtCURVE>();
    if (!mark.free() || !curve) return;
    // Set before the tests, so each early return below leaves the surface on the patch route.
    sectionState = 0;
    if (curve->typeCode == lineCode) {
        sectionState = 1;
        return;
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> whole(curve->curveBetweenPoints(nullptr, nullptr, -1.0, true));
    double n[3];
    int kind = 0;
    // The whole curve is needed, since the plane is judged from its control polygon.
    if (!whole || !planeOfControlPolygon(*whole, n, &kind, toleranceSettings.planarityTolerance)) return;
    // Kind 4 is a straight polygon (n its direction), 16 a planar one (n its normal).
    if ((kind != 4 && kind != 16) || std::fabs(std::fabs(dotProduct(n, sweep, 3)) - 1.0) >= toleranceSettings.planarityTolerance)
        return;
    sectionState = 1;
    normalizeVector(sectionNormal, n, 3);
    // The start point serves as the origin of the section's plane. It has to be read before the
    // curve is moved into sectionCurve.
    whole->getStartPoint(sectionStart);
    sectionCurve = std::move(whole);
}

void SpTxtSWEPT::prepareForBox(const SpTboxREC& box)
{
    // The section does not depend on the box, so it is decided once, while the patch below is
    // rebuilt for each new box.
    if (sectionState < 0) decideSectionState();
    // Direct inversion needs no patch, so none is built.
    if (sectionState == 1) return;
    cached.reset(patchOverBox(box));
}

// Goes back along the sweep from the point to the section, finds u there, and then lifts the foot
// by v. It relies on prepareForBox having run: with the state undecided and no cached patch it
// returns false.
bool SpTxtSWEPT::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                             SpTtolerances& tol, double meshTolerance, const double* startUv)
{
    auto* curve = section.as<SpTxtCURVE>();
    if (sectionState != 1 || !curve) {
        return cached && invertPointByExtension(*cached, q, uv, foot, normal, distance, tol, meshTolerance, startUv, false);
    }
    if (curve->typeCode == lineCode) {
        const auto* line = static_cast<SpTxtLINE*>(curve);
        double mid[3], t = 0, u = 0, gap = 0;
        // Pairs the section line with the line through q along the sweep; u is measured on the
        // first, t on the second.
        if (closestApproachOfLines(line->pvec, line->direction, q, sweep, false, mid, &u, &t, &gap) != 1) return false;
        uv[0] = u;
        // t leads from q back to the section, so v is its opposite. For a section along x through
        // the origin, sweep (0, 0, 1) and q = (4, 1, 3), u is 4, t is -3 and v is 3; the foot is
        // (4, 0, 3).
        uv[1] = -t;
        double across[3];
        crossProduct(across, line->direction, sweep);
        // The normal is section direction cross sweep, and the distance takes its sign from it. In
        // the case above the normal is (0, -1, 0) and the distance is -1.
        normalizeVector(normal, across, 3);
        for (int i = 0; i < 3; ++i) foot[i] = line->pvec[i] + u * line->direction[i] + uv[1] * sweep[i];
        double away[3];
        for (int i = 0; i < 3; ++i) away[i] = q[i] - foot[i];
        *distance = dotProduct(away, normal, 3);
        return true;
    }
    double s = 0, onPlane[3];
    // Sliding q along the sweep into the section's plane leaves a point-to-curve problem. A point
    // 3 above the plane along the sweep gives s = -3, hence v = 3.
    if (intersectLineWithPlane(sectionStart, sectionNormal, q, sweep, false, &s, onPlane) != 1) return false;
    uv[1] = -s;
    // DBL_MAX stands for no starting value, whether the caller passed no start at all or one
    // without a u.
    double t = startUv && startUv[0] != DBL_MAX ? startUv[0] : DBL_MAX, c[3], tangent[3], gap = DBL_MAX;
    // No foot on the section is a failure: the foot and normal would be made of nothing.
    if (!invertPointOnCurveByExtension(*sectionCurve, onPlane, &t, c, tangent, &gap, tol)) return false;
    uv[0] = t;
    double across[3];
    crossProduct(across, tangent, sweep);
    normalizeVector(normal, across, 3);
    double away[3];
    for (int i = 0; i < 3; ++i) {
        // The curve point lies in the section's plane, so it is carried back up by v to stand
        // beside q.
        foot[i] = c[i] + uv[1] * sweep[i];
        away[i] = q[i] - foot[i];
    }
    *distance = dotProduct(away, normal, 3);
    return true;
}

// ---- Spun surfaces ----------------------------------------------------------------------------

bool SpTxtSPUN::isEvaluable() const
{
    const BusyMark mark(busy);
    const auto* curve = profile.as<SpTxtCURVE>();
    return mark.free() && curve && curve->canEvaluate();
}

// Recognizes the shape from the profile and its limits. A line gives a cylinder without limits and
// a cone with one, a circle gives a sphere or a torus, and what remains is revolved as a B-spline.
// Each branch ends by swapping u and v, so that u runs along the profile as in evaluateAtUV.
SpTgeomBSPLsrf* SpTxtSPUN::analyticPatch(SpTxtCURVE& curve, const SpTloopARRAY& loops, const SpTboxREC& pointBox,
                                         bool reversed)
{
    double x[3];
    // The given x need not be exactly square to the axis. One lying along the axis fixes no start
    // for the angle, so there is no patch.
    if (!orthonormalX(axis, xAxis, x)) return nullptr;
    const bool hasStart = startParam != nullReal, hasEnd = endParam != nullReal;
    SpTrefHOLDER<SpTgeomBSPLsrf> patch;
    if (curve.typeCode == lineCode) {
        const auto& line = static_cast<SpTxtLINE&>(curve);
        const double along = dotProduct(axis, line.direction, 3);
        double frame[12];
        if (!hasStart && !hasEnd) {
            // A line about the axis: a cylinder whose radius both ends of the shortest link agree on.
            double f1[3], f2[3];
            footOnLine(base, axis, line.pvec, f1);
            footOnLine(line.pvec, line.direction, base, f2);
            // Averaging the two distances evens out a line that is not quite parallel to the axis;
            // for a truly parallel one at distance 3 both are 3.
            const double radius = 0.5 * (distanceBetween(line.pvec, f1) + distanceBetween(base, f2));
            frameOf(base, axis, x, frame);
            patch.reset(makeCylinderPatch(frame, radius, loops, 1.0, toleranceSettings));
            if (!patch) return nullptr;
            patch->swapUV(false);
            // u has to follow the line's own direction, which here runs against the axis.
            if (along < 0) patch->reverseU();
            return forCaller(std::move(patch));
        }
        // The limit point is taken as the apex of the cone, the start winning when both are given.
        const double* apex = hasStart ? start : end;
        double z[3] = {axis[0], axis[1], axis[2]};
        // From a start at the apex the line leads into the cone, towards an end at the apex it
        // leads out of it, hence the opposite signs. With axis (0, 0, 1), only an end, and
        // direction (0.6, 0, 0.8), the cone opens downwards and z is negated.
        const bool opens = hasStart ? along > 0 : along < 0;
        const bool negated = !opens && along != 0;
        if (negated)
            for (double& c : z) c = -c;
        double cx[3];
        if (!orthonormalX(z, x, cx)) return nullptr;
        frameOf(apex, z, cx, frame);
        double sine[3];
        crossProduct(sine, z, line.direction);
        // Taken from sine and cosine together, so it stays defined for a line square to the axis.
        // The direction (0.6, 0, 0.8) against z gives atan2(0.6, 0.8), about 36.9 degrees.
        const double half = std::atan2(vectorLength(sine, 3), std::fabs(dotProduct(z, line.direction, 3)));
        SpTboxREC none(3);
        patch.reset(makeConePatch(frame, half, 0.0, loops, pointBox.isEmpty() ? &none : &pointBox, 1.0, toleranceSettings));
        if (!patch) return nullptr;
        patch->swapUV(false);
        // With only an end the profile runs towards the apex, so u is turned to match.
        if (hasEnd && !hasStart) patch->reverseU();
        // Negating z also turned the sense of rotation over; reversing v brings back the turn
        // about the original axis.
        if (negated) patch->reverseV();
        return forCaller(std::move(patch));
    }
    if (curve.typeCode == circleCode) {
        const auto& circle = static_cast<SpTxtCIRCLE&>(curve);
        double F[3], frame[12];
        footOnLine(base, axis, circle.centre, F);
        double rho = distanceBetween(circle.centre, F);
        frameOf(F, axis, x, frame);
        // Limits on a circle profile mean that only an arc is spun: centred on the axis it sweeps
        // a sphere, off the axis a spindle torus. Without limits the whole circle makes a full
        // torus.
        if (hasStart || hasEnd) {
            if (rho <= onAxisDistance) {
                SpTboxREC none(3);
                patch.reset(makeSpherePatch(frame, rho + circle.radius, loops, pointBox.isEmpty() ? &none : &pointBox,
                                            toleranceSettings));
            } else {
                double out[3];
                for (int i = 0; i < 3; ++i) out[i] = circle.centre[i] - F[i];
                // The sign tells on which side of the axis the centre lies: with x = (1, 0, 0), a
                // centre at (-2, 0, 0) from its foot gives -2.
                if (dotProduct(out, x, 3) < 0) rho = -rho;
                patch.reset(makeSpindleTorusPatch(rho, circle.radius, frame, loops, nullptr, toleranceSettings));
            }
        } else {
            patch.reset(makeTorusPatch(frame, rho, circle.radius, loops, reversed, nullptr, toleranceSettings));
        }
        if (!patch) return nullptr;
        patch->swapUV(false);
        // A circle turning from x towards the axis has its normal along -y, as x cross z = -y. A
        // normal along +y means the profile runs the other way, so u is reversed.
        if (dotProduct(circle.normal, frame + 6, 3) > 0) patch->reverseU();
        return forCaller(std::move(patch));
    }
    // With just one limit given, both are passed on, the absent one still as nullReal.
    SpTrefHOLDER<SpTgeomBSPLcrv> piece(hasStart || hasEnd ? curve.curveBetweenParameters(startParam, endParam)
                                                          : curve.curveBetweenPoints(nullptr, nullptr, -1.0, true));
    if (!piece) return nullptr;
    double used[3];
    patch.reset(makeTrimmedRevolutionPatch(*piece, base, axis, loops, nullptr, unlimited, unlimited, toleranceSettings,
                                           0.0, used));
    if (!patch) return nullptr;
    // Only a patch that came out as a general surface of revolution gets this form, so one of
    // another kind keeps its own.
    if (patch->kind() == kSrfRevolution) patch->setAnalyticForm(new SpTrevolveSRF(used, axis, 0), true);
    patch->swapUV(false);
    return forCaller(std::move(patch));
}

// Makes the profile as a bounded B-spline first, then revolves it and tries to recognize the
// result. It serves profiles the analytic route does not take; full records that the profile was
// taken whole, and then the patch is made without regard to the face's loops.
SpTgeomBSPLsrf* SpTxtSPUN::revolvedPatch(SpTxtCURVE& curve, const SpTloopARRAY& loops)
{
    double spinFrame[12];
    frameAbout(base, axis, spinFrame);
    SpTrefHOLDER<SpTgeomBSPLcrv> c;
    bool full = false;
    if (curve.typeCode == lineCode) {
        const auto& line = static_cast<SpTxtLINE&>(curve);
        SpTboxREC box;
        if (loops.count > 0) boxOfLoopEdgesInFrame(loops, box, SpTviewMATRIX());
        double range[2];
        profileLineRangeForBox(range, line.pvec, line.direction, box, spinFrame);
        // The stored limits only narrow the range found for the box. A range of [-5, 5] with a
        // start of 6 becomes [6, 5], which is empty and gives null.
        if (startParam != nullReal) range[0] = std::max(range[0], startParam);
        if (endParam != nullReal) range[1] = std::min(range[1], endParam);
        if (!(range[0] <= range[1])) return nullptr;
        double a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = line.pvec[i] + range[0] * line.direction[i];
            b[i] = line.pvec[i] + range[1] * line.direction[i];
        }
        c.reset(makeLineBspline(a, b, 1, 3, false));
    } else if (curve.typeCode == circleCode) {
        const auto& circle = static_cast<SpTxtCIRCLE&>(curve);
        // Without loops there is nothing to choose an arc by, so the whole circle is spun.
        if (loops.count == 0) {
            c.reset(curve.curveBetweenPoints(nullptr, nullptr, -1.0, true));
            full = true;
        } else {
            double circleFrame[12];
            frameOf(circle.centre, circle.normal, circle.xAxis, circleFrame);
            c.reset(makeProfileCircleForLoops(circleFrame, spinFrame, circle.radius, circle.reversed(), xtCurrentOffset,
                                              loops, &full, toleranceSettings));
        }
    } else if (curve.typeCode == ellipseCode) {
        c.reset(curve.curveBetweenPoints(nullptr, nullptr, -1.0, true));
        full = true;
    } else if (curve.typeCode == bcurveCode) {
        c.reset(curve.curveBetweenPoints(nullptr, nullptr, -1.0, false));
        if (c) {
            const double s = startParam != nullReal ? startParam : c->rangeStart();
            const double e = endParam != nullReal ? endParam : c->rangeEnd();
            // Cutting is skipped when both limits fall on the curve's ends within the snap
            // distance, which avoids slivers and a needless second curve. An absent limit was
            // replaced by the curve's own end and so never causes a cut.
            if (std::fabs(s - c->rangeStart()) > profileEndSnap || std::fabs(e - c->rangeEnd()) > profileEndSnap)
                c.reset(curve.curveBetweenParameters(s, e));
        }
    }
    // Profile types outside the four branches above also end here, without a patch.
    if (!c) return nullptr;
    SpTrefHOLDER<SpTgeomBSPLsrf> patch;
    // Starts as the base and stays so for a full profile; the trimmed maker is handed it as an
    // output, and the frame for the recognition is built from what it then holds.
    double used[3] = {base[0], base[1], base[2]};
    if (full) {
        patch.reset(makeRevolutionPatch(*c, base, axis, SpTloopARRAY(1), nullptr, unlimited, unlimited, toleranceSettings));
    } else {
        patch.reset(makeTrimmedRevolutionPatch(*c, base, axis, loops, nullptr, unlimited, unlimited, toleranceSettings,
                                               0.0, used));
    }
    if (!patch) return nullptr;
    double frame[12];
    frameAbout(used, axis, frame);
    // Done before u and v are swapped, so the recognition sees the patch in the layout it was made
    // with.
    recogniseWithSize(*patch, curve, *c, [&](const SpTanalyCRV* form) {
        recogniseRevolution(*c, form, frame, 0, *patch, toleranceSettings);
    });
    patch->swapUV(false);
    return forCaller(std::move(patch));
}

SpTgeomBSPLsrf* SpTxtSPUN::faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed)
{
    const BusyMark mark(busy);
    auto* curve = profile.as<SpTxtCURVE>();
    if (!mark.free() || !curve) return nullptr;
    const bool analytic = curve->typeCode == lineCode || curve->typeCode == circleCode || curve->typeCode == ellipseCode;
    // A null first component means the node has no x axis, and without one the analytic patches
    // have no start for their angle. B-curve profiles are revolved in either case.
    if (xAxis[0] != nullReal && analytic) return analyticPatch(*curve, loops, pointBox, reversed);
    return revolvedPatch(*curve, loops);
}

// Takes the profile's point at u and turns it about the axis by v. The tangent is turned by the
// same matrix but as a direction, so the position of the axis does not shift it.
bool SpTxtSPUN::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    const BusyMark mark(busy);
    const auto* curve = profile.as<SpTxtCURVE>();
    double c[6];
    if (!mark.free() || !curve || !curve->evaluateAt(uv[0], 1, c)) return false;
    const SpTviewMATRIX turn(base, axis, uv[1]);
    std::copy_n(c, 3, out);
    turn.transformPoint(out);
    if (!derivatives) return true;
    std::copy_n(c + 3, 3, out + 3);
    turn.transformDirection(out + 3, 3);
    double F[3], r[3];
    footOnLine(base, axis, out, F);
    for (int i = 0; i < 3; ++i) r[i] = out[i] - F[i];
    // The derivative by angle is axis cross radius. About z, the point (2, 0, 5) has radius (2, 0,
    // 0) and derivative (0, 2, 0); on the axis it vanishes.
    crossProduct(out + 6, axis, r);
    return true;
}

// Adds two parts: the bend of the turning circle, 1 / rho, weighted by how far the direction goes
// round the axis, and the profile's curvature, weighted by how far it follows the profile. A
// surface that cannot be evaluated answers 1.
double SpTxtSPUN::curvatureAlong(const double* uv, const double* direction) const
{
    const BusyMark mark(busy);
    const auto* curve = profile.as<SpTxtCURVE>();
    double c[6];
    if (!mark.free() || !curve || !curve->evaluateAt(uv[0], 1, c)) return 1.0;
    double t[3] = {0, 0, 0};
    if (vectorLength(c + 3, 3) >= shortTangent) {
        normalizeVector(t, c + 3, 3);
        // The tangent was taken on the unturned profile, so it is turned to the angle v before it
        // is compared with the direction.
        SpTviewMATRIX(base, axis, uv[1]).transformDirection(t, 3);
    }
    const double k = curve->curvatureAt(uv[0]);
    double F[3];
    footOnLine(base, axis, c, F);
    const double rho = distanceBetween(c, F);
    double ax[3], T[3];
    crossProduct(ax, axis, xAxis);
    // The unit tangent of the turning circle at angle v, for an x axis square to the axis. At v =
    // 0 it is axis cross x.
    for (int i = 0; i < 3; ++i) T[i] = std::cos(uv[1]) * ax[i] - std::sin(uv[1]) * xAxis[i];
    const double eps = toleranceSettings.computationalAccuracy;
    const double across = std::fabs(dotProduct(T, direction, 3));
    // On the axis 1 / rho has no bound, so a direction going round it gets the extent of the
    // shell's box instead; other directions keep the profile's part alone.
    if (rho < eps) return across > eps ? boxLargestExtent(&xtShellBox) : k * std::fabs(dotProduct(t, direction, 3));
    return across / rho + k * std::fabs(dotProduct(t, direction, 3));
}

// Counts whole steps of the angle between two parameter points, dropping the rest. A quarter turn
// is 22.5 steps and gives 22; less than four degrees gives 0.
int32_t SpTxtSPUN::angleStepCount(const double* a, const double* b) const
{
    return static_cast<int32_t>(std::fabs(b[1] - a[1]) / angleStep);
}

void SpTxtSPUN::prepareForBox(const SpTboxREC& box)
{
    // The old patch goes first, so if nothing can be built for the new box, invertPoint fails
    // rather than answering from a patch of another box.
    cached.reset();
    auto* curve = profile.as<SpTxtCURVE>();
    if (!curve) return;
    if (curve->typeCode != lineCode) {
        // Profiles other than lines have an extent of their own, so the box is not needed.
        // faceSurface takes the busy mark, which is why none is held here.
        cached.reset(faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
        return;
    }
    const auto* line = static_cast<SpTxtLINE*>(curve);
    double range[2];
    boxExtentAlongLine(&box, range, line->pvec, line->direction);
    // A line that misses the box leaves no patch; the negated test also catches NaN.
    if (!(range[0] <= range[1])) return;
    double a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = line->pvec[i] + range[0] * line->direction[i];
        b[i] = line->pvec[i] + range[1] * line->direction[i];
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> segment(makeLineBspline(a, b, 1, 3, false));
    if (!segment) return;
    cached.reset(makeRevolutionPatch(*segment, base, axis, SpTloopARRAY(1), nullptr, unlimited, unlimited, toleranceSettings));
    // Brings the patch to the same order as evaluateAtUV, with u along the line and v the angle,
    // so inverted parameters can be evaluated again.
    if (cached) cached->swapUV(false);
}

// Works on the patch left by prepareForBox, which has to be called first; without a patch it
// returns false and writes nothing.
bool SpTxtSPUN::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                            SpTtolerances& tol, double meshTolerance, const double* startUv)
{
    return cached && invertPointByExtension(*cached, q, uv, foot, normal, distance, tol, meshTolerance, startUv, false);
}
