// Fields and references of the XT surface nodes.
#include "xt/SpTxtSURFACE.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "algorithms/AnalyticPatches.h"
#include "algorithms/SphereTorusPatches.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SurfaceCurvature.h"
#include "modeldb/SpTdbLOOP.h"
#include "xt/SpTxtBSPLINE.h"
#include "xt/SpTxtFILEcontext.h"
#include "xt/SpTxtLN.h"

namespace {

// The type codes a reference field of these nodes may point at. storeField passes a code when it
// stores the reference and resolvePointers passes the same one through XtFamily::of when it links
// it, so the two calls must name the same constant.
constexpr int32_t limitCode = 41;
constexpr int32_t blendCode = 56;
constexpr int32_t bsplineSurfaceCode = 66;
constexpr int32_t surfaceDataCode = 125;
constexpr int32_t nurbsSurfaceCode = 126;

// The place of a name in its table is the position number storeField switches on, so a table and
// the cases of its class must stay in the same order: in coneNames sin_half_angle is entry 3, and
// case 3 stores the sine.
const char* const planeNames[] = {"pvec", "normal", "x_axis", "sense"};
SpTxtFIELDnames planeFields(planeNames);
const char* const cylinderNames[] = {"pvec", "axis", "radius", "x_axis", "sense"};
SpTxtFIELDnames cylinderFields(cylinderNames);
const char* const coneNames[] = {"pvec", "axis", "radius", "sin_half_angle", "cos_half_angle", "x_axis", "sense"};
SpTxtFIELDnames coneFields(coneNames);
const char* const sphereNames[] = {"centre", "axis", "x_axis", "radius", "sense"};
SpTxtFIELDnames sphereFields(sphereNames);
const char* const torusNames[] = {"centre", "axis", "x_axis", "major_radius", "minor_radius", "sense"};
SpTxtFIELDnames torusFields(torusNames);
const char* const blendNames[] = {"blend_type", "surface", "spine", "range", "start", "end", "sense"};
SpTxtFIELDnames blendFields(blendNames);
const char* const blendBoundNames[] = {"boundary", "blend", "sense"};
SpTxtFIELDnames blendBoundFields(blendBoundNames);
const char* const offsetNames[] = {"surface", "offset", "sense"};
SpTxtFIELDnames offsetFields(offsetNames);
const char* const sweptNames[] = {"section", "sweep", "sense"};
SpTxtFIELDnames sweptFields(sweptNames);
const char* const spunNames[] = {"profile", "base", "axis", "start_param", "end_param", "start", "end", "x_axis", "sense"};
SpTxtFIELDnames spunFields(spunNames);
const char* const cpsNames[] = {"bspline", "sense"};
SpTxtFIELDnames cpsFields(cpsNames);
const char* const bsurfNames[] = {"nurbs", "data", "sense"};
SpTxtFIELDnames bsurfFields(bsurfNames);

const double noDirection[3] = {0, 0, 0};
// The sine and cosine of a cone must make a unit pair.
constexpr double coneAngleTolerance = 1e-9;

// Called from endFields and not while the fields are being stored, because the substitute x axis
// is built perpendicular to the main axis and so needs that axis already read.
void defaultAxis(bool hasAxis, const double* axis, double* xAxis)
{
    // An x axis the record gave is left untouched. Without one, a perpendicular unit vector sets
    // where the angle u starts, since the surface equations below need some zero direction.
    if (!hasAxis) perpendicularUnitVector(axis, xAxis);
}

} // namespace

SpTxtPLANE::SpTxtPLANE() : SpTxtSURFACE(50), plane(noDirection, noDirection, noDirection, 1, 0) {}

SpTxtFIELDnames* SpTxtPLANE::fieldNames() const { return &planeFields; }

int32_t SpTxtPLANE::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(plane.origin, v); break;
    case 1: takeUnitVector(plane.normal, v); break;
    // The call stands left of the || so that it runs even when hasAxis is already true; turned
    // round, short-circuiting would skip storing the value. Once set, the flag is not cleared
    // here.
    case 2: hasAxis = takeOptionalAxis(plane.xDirection, v, true) || hasAxis; break;
    case 3: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtPLANE::endFields() { defaultAxis(hasAxis, plane.normal, plane.xDirection); }

SpTxtFIELDnames* SpTxtCYLINDER::fieldNames() const { return &cylinderFields; }

int32_t SpTxtCYLINDER::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(pvec, v); break;
    case 1: takeUnitVector(axis, v); break;
    case 2:
        // The comparison is written so that a NaN fails it, and isfinite then rejects infinity.
        // Zero is refused as well, since curvatureAlong divides by the radius.
        requireRange(v.reals[0] > 0 && std::isfinite(v.reals[0]));
        radius = v.reals[0];
        break;
    case 3: hasAxis = takeOptionalAxis(xAxis, v, true) || hasAxis; break;
    case 4: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtCYLINDER::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtCONE::fieldNames() const { return &coneFields; }

int32_t SpTxtCONE::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    const double x = v.reals[0];
    switch (position) {
    case 0: takeVector(pvec, v); break;
    case 1: takeUnitVector(axis, v); break;
    case 2:
        // Zero is allowed here, unlike for a cylinder: the cone may have its apex at pvec.
        // sizeScale and curvatureAlong have their own branches for that case.
        requireRange(x >= 0 && std::isfinite(x));
        radius = x;
        break;
    case 3:
        requireRange(x >= 0 && x <= 1);
        sinHalfAngle = x;
        break;
    case 4:
        // The sine must already be stored when the cosine arrives, which the field order ensures.
        // The pair must lie on the unit circle within the tolerance: 0.6 and 0.8 give 0.36 + 0.64
        // - 1 = 0 and pass, while 0.6 and 0.7 give -0.15 and fail.
        requireRange(x >= 0 && x <= 1 && std::fabs(sinHalfAngle * sinHalfAngle + x * x - 1.0) <= coneAngleTolerance);
        cosHalfAngle = x;
        break;
    case 5: hasAxis = takeOptionalAxis(xAxis, v, true) || hasAxis; break;
    case 6: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtCONE::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtSPHERE::fieldNames() const { return &sphereFields; }

int32_t SpTxtSPHERE::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(centre, v); break;
    case 1: takeVector(axis, v); break;
    case 2: hasAxis = takeOptionalAxis(xAxis, v, false) || hasAxis; break;
    case 3:
        requireRange(v.reals[0] > 0 && std::isfinite(v.reals[0]));
        radius = v.reals[0];
        break;
    case 4: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtSPHERE::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtTORUS::fieldNames() const { return &torusFields; }

int32_t SpTxtTORUS::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeVector(centre, v); break;
    case 1: takeUnitVector(axis, v); break;
    case 2: hasAxis = takeOptionalAxis(xAxis, v, true) || hasAxis; break;
    // The major radius is stored without a range test. faceSurface and invertPoint choose their
    // branch by its size and sign against the minor radius, a value of zero or below included.
    case 3: majorRadius = v.reals[0]; break;
    case 4:
        requireRange(v.reals[0] >= 0 && std::isfinite(v.reals[0]));
        minorRadius = v.reals[0];
        break;
    case 5: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtTORUS::endFields() { defaultAxis(hasAxis, axis, xAxis); }

SpTxtFIELDnames* SpTxtBLENDedge::fieldNames() const { return &blendFields; }

int32_t SpTxtBLENDedge::storeField(int32_t position, int32_t valueIndex, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0:
        // Rolling ball or envelope.
        requireRange(v.character == 'R' || v.character == 'E');
        blendType = v.character;
        break;
    case 1:
        // The field carries two values, one for each adjoining surface, and valueIndex picks the
        // slot. A higher index is ignored, which keeps the write inside the two-element array;
        // range is guarded the same way.
        if (valueIndex < 2) takeUntested(surface[valueIndex], v);
        break;
    case 2: takeUntested(spine, v); break;
    case 3:
        if (valueIndex < 2) range[valueIndex] = v.reals[0];
        break;
    case 4: takePointer(start, v, context, limitCode); break;
    case 5: takePointer(end, v, context, limitCode); break;
    case 6: takeSense(sense, v); break;
    }
    return 1;
}

// Surfaces and spine were stored by takeUntested, without a type code, because several node
// classes can stand there; the family given here is what limits them. The two ends were stored
// with the limit code and are resolved against that same code.
void SpTxtBLENDedge::resolvePointers(SpTxtFILEcontext& context)
{
    surface[0].resolve(context, XtFamily::surfaces(), *this, "surface");
    surface[1].resolve(context, XtFamily::surfaces(), *this, "surface");
    spine.resolve(context, XtFamily::curves(), *this, "spine");
    start.resolve(context, XtFamily::of(limitCode), *this, "start");
    end.resolve(context, XtFamily::of(limitCode), *this, "end");
}

SpTxtFIELDnames* SpTxtBLENDbound::fieldNames() const { return &blendBoundFields; }

int32_t SpTxtBLENDbound::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0: boundary = v.integer; break;
    case 1: takePointer(blend, v, context, blendCode); break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtBLENDbound::resolvePointers(SpTxtFILEcontext& context)
{
    blend.resolve(context, XtFamily::of(blendCode), *this, "blend");
}

SpTxtFIELDnames* SpTxtOFFSET::fieldNames() const { return &offsetFields; }

int32_t SpTxtOFFSET::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeUntested(surface, v); break;
    case 1: offset = v.reals[0]; break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtOFFSET::resolvePointers(SpTxtFILEcontext& context)
{
    surface.resolve(context, XtFamily::surfaces(), *this, "surface");
}

SpTxtFIELDnames* SpTxtSWEPT::fieldNames() const { return &sweptFields; }

int32_t SpTxtSWEPT::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeUntested(section, v); break;
    case 1: takeUnitVector(sweep, v); break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtSWEPT::resolvePointers(SpTxtFILEcontext& context)
{
    section.resolve(context, XtFamily::curves(), *this, "section");
}

SpTxtFIELDnames* SpTxtSPUN::fieldNames() const { return &spunFields; }

int32_t SpTxtSPUN::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext&)
{
    switch (position) {
    case 0: takeUntested(profile, v); break;
    case 1: takeVector(base, v); break;
    case 2: takeUnitVector(axis, v); break;
    case 3: startParam = v.reals[0]; break;
    case 4: endParam = v.reals[0]; break;
    case 5: takeVector(start, v); break;
    case 6: takeVector(end, v); break;
    // Kept as read, the null real included: the spun conversion decides.
    case 7: takeVector(xAxis, v); break;
    case 8: takeSense(sense, v); break;
    }
    return 1;
}

void SpTxtSPUN::resolvePointers(SpTxtFILEcontext& context)
{
    profile.resolve(context, XtFamily::curves(), *this, "profile");
}

SpTxtFIELDnames* SpTxtCPS::fieldNames() const { return &cpsFields; }

int32_t SpTxtCPS::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    if (position == 0)
        takePointer(bspline, v, context, bsplineSurfaceCode);
    else
        takeSense(sense, v);
    return 1;
}

void SpTxtCPS::resolvePointers(SpTxtFILEcontext& context)
{
    bspline.resolve(context, XtFamily::of(bsplineSurfaceCode), *this, "bspline");
}

SpTxtFIELDnames* SpTxtBsurf::fieldNames() const { return &bsurfFields; }

int32_t SpTxtBsurf::storeField(int32_t position, int32_t, const SpTxtVALUE& v, SpTxtFILEcontext& context)
{
    switch (position) {
    case 0: takePointer(nurbs, v, context, nurbsSurfaceCode); break;
    case 1: takePointer(data, v, context, surfaceDataCode); break;
    case 2: takeSense(sense, v); break;
    }
    return 1;
}

// Both references carry a fixed code, so each is resolved against the family of that one code.
// faceSurface later reads nurbs for the surface itself and data as the extra argument of the
// conversion.
void SpTxtBsurf::resolvePointers(SpTxtFILEcontext& context)
{
    nurbs.resolve(context, XtFamily::of(nurbsSurfaceCode), *this, "nurbs");
    data.resolve(context, XtFamily::of(surfaceDataCode), *this, "data");
}

// ---- Geometry of the analytic surfaces ------------------------------------------------------

SpTboxREC xtShellBox;

namespace {

// Four degrees: the sampling step of a parameter segment.
constexpr double angleStep = 0.06981317007977318;
constexpr double pi = 3.14159265358979323846;
// A torus of smaller major radius is a sphere.
constexpr double torusAsSphereRadius = 1e-6;

// The cast drops the fraction, so only full steps count and the direction of the span does not
// matter. A quarter turn is 90 / 4 = 22.5 steps and gives 22; a span under four degrees gives 0.
int32_t stepsOver(double span)
{
    return static_cast<int32_t>(std::fabs(span) / angleStep);
}

// (origin, x, y = axis x x, axis).
void frameOf(const double* origin, const double* axis, const double* xAxis, double* frame)
{
    // The twelve numbers are four vectors laid end to end: origin at 0, x at 3, y at 6, axis at 9.
    // The functions below index into the frame with these offsets.
    std::copy_n(origin, 3, frame);
    std::copy_n(xAxis, 3, frame + 3);
    // The order axis, then x, makes x, y and the axis right-handed, so u grows counter-clockwise
    // seen from the tip of the axis. Axis (0,0,1) and x (1,0,0) give y (0,1,0). The axes must be
    // unit and perpendicular for y to be a unit vector.
    crossProduct(frame + 6, axis, xAxis);
    std::copy_n(axis, 3, frame + 9);
}

// cos u X + sin u Y and its derivative -sin u X + cos u Y.
void radial(const double* frame, double u, double* r, double* t)
{
    // At u = 0 the radial vector r is the x direction and the tangent t is the y direction; at a
    // quarter turn they become y and -x. Both are unit vectors when the frame is orthonormal, so
    // callers scale them by the radius themselves.
    const double c = std::cos(u), s = std::sin(u);
    for (int i = 0; i < 3; ++i) {
        r[i] = c * frame[3 + i] + s * frame[6 + i];
        t[i] = -s * frame[3 + i] + c * frame[6 + i];
    }
}

// Reads the shared xtShellBox, so the answer depends on the box held at the moment of the call and
// not on the surface being asked.
double largestShellExtent()
{
    return boxLargestExtent(&xtShellBox);
}

// Shared by the surfaces with an axis. Pass null for a radius the surface does not have.
void movePointAndAxes(const SpTviewMATRIX& m, double* point, double* axis, double* xAxis, double* radius1,
                      double* radius2)
{
    m.transformPoint(point);
    m.transformDirection(axis, 3);
    m.transformDirection(xAxis, 3);
    // The first diagonal entry is taken as the scale of all lengths, which holds for a uniform
    // scaling without rotation. With 1000 on the diagonal a radius of 0.025 becomes 25.
    if (radius1) *radius1 *= m.m[0][0];
    if (radius2) *radius2 *= m.m[0][0];
}

} // namespace

SpTgeomBSPLsrf* SpTxtPLANE::faceSurface(const SpTloopARRAY& loops, const SpTboxREC&, bool)
{
    // A plane has no bounds of its own, so the patch is sized from the box of the face's loop
    // edges. With no loops the box stays as constructed and makePatch decides what to build from
    // it.
    SpTboxREC box;
    if (loops.count > 0) boxOfLoopEdges(loops, box);
    return plane.makePatch(box);
}

double SpTxtPLANE::meanParamSpan() const { return 1.0; }
double SpTxtPLANE::paramSpan(int) const { return 1.0; }
double SpTxtPLANE::sizeScale() const { return 1.0; }

// The layout shared by the evaluateAtUV methods: the point in out[0..2], the u derivative in
// out[3..5], the v derivative in out[6..8]. Without derivatives just the first three numbers are
// written, so a caller may then pass a buffer of three.
bool SpTxtPLANE::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    double y[3];
    // The v direction is not stored but formed as normal x xDirection. invertPoint builds it the
    // same way, which is what makes the two methods inverse to each other.
    crossProduct(y, plane.normal, plane.xDirection);
    for (int i = 0; i < 3; ++i) {
        out[i] = plane.origin[i] + uv[0] * plane.xDirection[i] + uv[1] * y[i];
        if (!derivatives) continue;
        out[3 + i] = plane.xDirection[i];
        out[6 + i] = y[i];
    }
    return true;
}

double SpTxtPLANE::curvatureAlong(const double*, const double*) const { return largestShellExtent(); }
int32_t SpTxtPLANE::angleStepCount(const double*, const double*) const { return 0; }

void SpTxtPLANE::transformInPlace(const SpTviewMATRIX& m)
{
    m.transformPoint(plane.origin);
    m.transformNormal(plane.normal);
    m.transformDirection(plane.xDirection, 3);
}

SpTgeomBSPLsrf* SpTxtCYLINDER::faceSurface(const SpTloopARRAY& loops, const SpTboxREC&, bool)
{
    double frame[12];
    frameOf(pvec, axis, xAxis, frame);
    return makeCylinderPatch(frame, radius, loops, 1.0, toleranceSettings);
}

double SpTxtCYLINDER::meanParamSpan() const { return 2 * pi; }
double SpTxtCYLINDER::paramSpan(int) const { return 2 * pi; }
double SpTxtCYLINDER::sizeScale() const { return radius; }

// u is the angle round the axis from xAxis, and v is a length along the axis from pvec. The v
// derivative is therefore the axis itself, whatever the radius.
bool SpTxtCYLINDER::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    double frame[12], r[3], t[3];
    frameOf(pvec, axis, xAxis, frame);
    radial(frame, uv[0], r, t);
    for (int i = 0; i < 3; ++i) {
        out[i] = pvec[i] + uv[1] * axis[i] + radius * r[i];
        if (!derivatives) continue;
        out[3 + i] = radius * t[i];
        out[6 + i] = axis[i];
    }
    return true;
}

double SpTxtCYLINDER::curvatureAlong(const double* uv, const double* d) const
{
    double frame[12], r[3], t[3];
    frameOf(pvec, axis, xAxis, frame);
    radial(frame, uv[0], r, t);
    // The rate at which the normal turns when moving along d: the part of d that runs round the
    // axis, over the radius. Along the axis it is 0; straight round a cylinder of radius 4 it is 1
    // / 4 = 0.25 for a unit d.
    return std::fabs(dotProduct(t, d, 3)) / radius;
}

// Only the span in u is sampled by angle, since the surface is straight along v.
int32_t SpTxtCYLINDER::angleStepCount(const double* a, const double* b) const { return stepsOver(b[0] - a[0]); }

void SpTxtCYLINDER::transformInPlace(const SpTviewMATRIX& m) { movePointAndAxes(m, pvec, axis, xAxis, &radius, nullptr); }

SpTgeomBSPLsrf* SpTxtCONE::faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool)
{
    double frame[12];
    frameOf(pvec, axis, xAxis, frame);
    // The half angle is rebuilt from both stored values, and the loops and point box go along so
    // that the patch can be limited to the face. radius is the radius at pvec, not at the end of
    // the face.
    return makeConePatch(frame, std::atan2(sinHalfAngle, cosHalfAngle), radius, loops, &pointBox, 1.0, toleranceSettings);
}

double SpTxtCONE::meanParamSpan() const { return 2 * pi; }
double SpTxtCONE::paramSpan(int) const { return 2 * pi; }
// With the apex at pvec the radius is about 0, which is no usable size, so 1 is returned instead.
double SpTxtCONE::sizeScale() const { return radius < toleranceSettings.computationalAccuracy ? 1.0 : radius; }

bool SpTxtCONE::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    double frame[12], r[3], t[3];
    frameOf(pvec, axis, xAxis, frame);
    radial(frame, uv[0], r, t);
    // v is the height along the axis, not the length of the slanted generator. With sine 0.6 and
    // cosine 0.8 the slope is 0.75, so a cone of radius 4 at pvec has radius 4 + 2 * 0.75 = 5.5 at
    // v = 2.
    const double slope = sinHalfAngle / cosHalfAngle;
    const double rho = radius + uv[1] * slope;
    for (int i = 0; i < 3; ++i) {
        out[i] = pvec[i] + uv[1] * axis[i] + rho * r[i];
        if (!derivatives) continue;
        out[3 + i] = rho * t[i];
        out[6 + i] = axis[i] + slope * r[i];
    }
    return true;
}

double SpTxtCONE::curvatureAlong(const double* uv, const double* d) const
{
    const double rho = radius + uv[1] * sinHalfAngle / cosHalfAngle;
    // rho is the radius at this height. At the apex it reaches 0 and below the apex it is
    // negative, so this branch must come before the division by rho at the end.
    if (rho < toleranceSettings.computationalAccuracy) return largestShellExtent();
    double frame[12], r[3], t[3];
    frameOf(pvec, axis, xAxis, frame);
    radial(frame, uv[0], r, t);
    return std::fabs(dotProduct(t, d, 3)) / rho;
}

int32_t SpTxtCONE::angleStepCount(const double* a, const double* b) const { return stepsOver(b[0] - a[0]); }

// The half-angle's sine and cosine are kept: a uniform scaling leaves the angle alone.
void SpTxtCONE::transformInPlace(const SpTviewMATRIX& m) { movePointAndAxes(m, pvec, axis, xAxis, &radius, nullptr); }

SpTgeomBSPLsrf* SpTxtSPHERE::faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed)
{
    double frame[12];
    frameOf(centre, axis, xAxis, frame);
    return makeSpherePatch(frame, radius, loops, &pointBox, toleranceSettings, reversed);
}

// The mean of the two spans reported by paramSpan: a full turn of 2 pi in u and pi from pole to
// pole in v.
double SpTxtSPHERE::meanParamSpan() const { return 1.5 * pi; }
double SpTxtSPHERE::paramSpan(int direction) const { return direction == 0 ? 2 * pi : pi; }
double SpTxtSPHERE::sizeScale() const { return radius; }

bool SpTxtSPHERE::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    double frame[12], r[3], t[3];
    frameOf(centre, axis, xAxis, frame);
    radial(frame, uv[0], r, t);
    // v is the latitude measured from the plane through the centre across the axis: 0 on the
    // equator, pi / 2 at the pole the axis points to. The u derivative carries the factor cos v
    // and so vanishes at both poles.
    const double cv = std::cos(uv[1]), sv = std::sin(uv[1]);
    for (int i = 0; i < 3; ++i) {
        out[i] = centre[i] + radius * (cv * r[i] + sv * axis[i]);
        if (!derivatives) continue;
        out[3 + i] = radius * cv * t[i];
        out[6 + i] = radius * (-sv * r[i] + cv * axis[i]);
    }
    return true;
}

double SpTxtSPHERE::curvatureAlong(const double*, const double*) const { return 1.0 / radius; }

int32_t SpTxtSPHERE::angleStepCount(const double* a, const double* b) const
{
    // Both parameters are angles here, so the longer of the two spans sets the count. Spans of 20
    // degrees in u and 60 in v give 15 steps.
    return stepsOver(std::max(std::fabs(b[0] - a[0]), std::fabs(b[1] - a[1])));
}

void SpTxtSPHERE::transformInPlace(const SpTviewMATRIX& m) { movePointAndAxes(m, centre, axis, xAxis, &radius, nullptr); }

SpTgeomBSPLsrf* SpTxtTORUS::faceSurface(const SpTloopARRAY& loops, const SpTboxREC&, bool reversed)
{
    double frame[12];
    frameOf(centre, axis, xAxis, frame);
    // With almost no major radius the tube's centre circle shrinks to the centre point, and what
    // remains is a sphere with the tube's radius. This test must come first, or such a torus would
    // fall through to the spindle case.
    if (std::fabs(majorRadius) <= torusAsSphereRadius) return makeSpherePatch(frame, minorRadius, loops, nullptr, toleranceSettings);
    // The tube keeps clear of the axis, or just touches it, when the major radius is at least the
    // minor one. Radii 3 and 1 build an ordinary torus; 1 and 3, or a negative major radius, make
    // the tube cross the axis and go to the spindle patch.
    if (majorRadius >= minorRadius)
        return makeTorusPatch(frame, majorRadius, minorRadius, loops, reversed, nullptr, toleranceSettings);
    return makeSpindleTorusPatch(majorRadius, minorRadius, frame, loops, nullptr, toleranceSettings);
}

double SpTxtTORUS::meanParamSpan() const { return 2 * pi; }
double SpTxtTORUS::paramSpan(int) const { return 2 * pi; }
double SpTxtTORUS::sizeScale() const { return std::max(majorRadius, minorRadius); }

bool SpTxtTORUS::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    double frame[12], r[3], t[3];
    frameOf(centre, axis, xAxis, frame);
    radial(frame, uv[0], r, t);
    const double cv = std::cos(uv[1]), sv = std::sin(uv[1]);
    // v turns round the tube: at 0 the point is farthest out, at pi it is nearest the axis. Radii
    // 10 and 2 give a distance from the axis of 12 and 8 at those two angles.
    const double rho = majorRadius + minorRadius * cv;
    for (int i = 0; i < 3; ++i) {
        out[i] = centre[i] + rho * r[i] + minorRadius * sv * axis[i];
        if (!derivatives) continue;
        out[3 + i] = rho * t[i];
        out[6 + i] = minorRadius * (-sv * r[i] + cv * axis[i]);
    }
    return true;
}

double SpTxtTORUS::curvatureAlong(const double* uv, const double* d) const
{
    double frame[12], r[3], t[3], tube[3];
    frameOf(centre, axis, xAxis, frame);
    radial(frame, uv[0], r, t);
    const double cv = std::cos(uv[1]), sv = std::sin(uv[1]);
    // The unit direction of travel round the tube at v, matching the v derivative in evaluateAtUV
    // without its factor minorRadius.
    for (int i = 0; i < 3; ++i) tube[i] = -sv * r[i] + cv * axis[i];
    const double rho = majorRadius + minorRadius * cv;
    const double cu = std::fabs(dotProduct(t, d, 3));
    const double cvRate = std::fabs(dotProduct(tube, d, 3));
    const double eps = toleranceSettings.computationalAccuracy;
    // Where the surface meets the axis the circle round it has no radius and cu / rho cannot be
    // formed. If d has no part round the axis that term drops out and the tube's own curvature
    // remains; otherwise the shell extent is returned.
    if (std::fabs(rho) < eps) return cu > eps ? largestShellExtent() : cvRate / minorRadius;
    return cvRate / minorRadius + cu / rho;
}

int32_t SpTxtTORUS::angleStepCount(const double* a, const double* b) const
{
    return stepsOver(std::max(std::fabs(b[0] - a[0]), std::fabs(b[1] - a[1])));
}

void SpTxtTORUS::transformInPlace(const SpTviewMATRIX& m)
{
    movePointAndAxes(m, centre, axis, xAxis, &majorRadius, &minorRadius);
}

// ---- Point inversion ------------------------------------------------------------------------

namespace {

// An expected distance is given when it is not above half the largest real.
bool expected(const double* distance)
{
    // invertPoint reads *distance before overwriting it. The caller puts the signed distance it
    // expects there to choose between several feet, or a huge value such as the largest real when
    // it has no expectation.
    return *distance <= 0.5 * std::numeric_limits<double>::max();
}

// |e| strictly closer to a than to b.
bool closerTo(double e, double a, double b)
{
    // The sign of e is ignored and a tie answers false. With e = -6, a = 3 and b = 7 the gaps are
    // 3 and 1, so the answer is false and the caller takes the far side.
    return std::fabs(std::fabs(e) - a) < std::fabs(std::fabs(e) - b);
}

// The foot of q on the line through o along the unit axis.
void footOnAxis(const double* o, const double* axis, const double* q, double* foot, double* along)
{
    // along receives the signed distance from o to the foot, negative behind o. The axis must have
    // unit length, or both the foot and this distance come out wrong.
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = q[i] - o[i];
    *along = dotProduct(d, axis, 3);
    for (int i = 0; i < 3; ++i) foot[i] = o[i] + *along * axis[i];
}

// Signed distance of q from the foot along the normal.
double signedDistance(const double* q, const double* foot, const double* normal)
{
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = q[i] - foot[i];
    // The sign depends on the normal: positive when q lies on the side the normal points to. The
    // inversions above and below use outward normals, so points inside give a negative distance.
    return dotProduct(d, normal, 3);
}

bool onAxis(const double* d, const double* frame)
{
    // d is the offset of q from the axis or from a point on it, so its x and y parts vanish on the
    // axis. There u has no defined value, and cone, sphere and torus return false while still
    // having filled their outputs.
    const double limit = 100 * toleranceSettings.computationalAccuracy;
    return std::fabs(dotProduct(d, frame + 3, 3)) < limit && std::fabs(dotProduct(d, frame + 6, 3)) < limit;
}

void unit3(double* v)
{
    normalizeVector(v, v, 3);
}

} // namespace

bool SpTxtPLANE::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                             SpTtolerances&, double, const double*)
{
    double y[3], d[3];
    crossProduct(y, plane.normal, plane.xDirection);
    for (int i = 0; i < 3; ++i) d[i] = q[i] - plane.origin[i];
    // The dot products give u and v directly because the two directions are perpendicular unit
    // vectors. A plane has one foot for any point, so the expected distance is not consulted.
    uv[0] = dotProduct(d, plane.xDirection, 3);
    uv[1] = dotProduct(d, y, 3);
    for (int i = 0; i < 3; ++i) foot[i] = plane.origin[i] + uv[0] * plane.xDirection[i] + uv[1] * y[i];
    std::copy_n(plane.normal, 3, normal);
    *distance = dotProduct(d, plane.normal, 3);
    return true;
}

bool SpTxtCYLINDER::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                                SpTtolerances&, double, const double*)
{
    double frame[12], f[3], d[3];
    frameOf(pvec, axis, xAxis, frame);
    // The height along the axis is v itself, so footOnAxis writes straight into uv[1].
    footOnAxis(pvec, axis, q, f, &uv[1]);
    for (int i = 0; i < 3; ++i) d[i] = q[i] - f[i];
    const double rho = vectorLength(d, 3);
    uv[0] = std::atan2(dotProduct(d, frame + 6, 3), dotProduct(d, frame + 3, 3));
    bool near = true;
    // Two feet lie on the line through q and the axis. Outside the surface the near one has a
    // positive distance, so an expected value of 0 or less means the far side. Inside both are
    // negative and the closer match wins: radius 5 and rho 2 offer -3 and -7, and an expected -6
    // picks the far one.
    if (expected(distance)) near = radius <= rho ? *distance > 0 : closerTo(*distance, radius - rho, radius + rho);
    // The far foot is diametrically opposite. u is not brought back into one turn, so it can reach
    // 2 pi.
    if (!near) uv[0] += pi;
    double r[3], t[3];
    radial(frame, uv[0], r, t);
    std::copy_n(r, 3, normal);
    // Built from the normal at the final u, so foot, normal and uv describe the same point
    // whichever side was chosen.
    for (int i = 0; i < 3; ++i) foot[i] = f[i] + radius * normal[i];
    *distance = signedDistance(q, foot, normal);
    return true;
}

bool SpTxtCONE::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                            SpTtolerances&, double, const double*)
{
    double frame[12], f[3], d[3], k[3];
    frameOf(pvec, axis, xAxis, frame);
    double height = 0;
    footOnAxis(pvec, axis, q, f, &height);
    for (int i = 0; i < 3; ++i) d[i] = q[i] - f[i];
    const double rho = vectorLength(d, 3);
    const double s = sinHalfAngle, c = cosHalfAngle;
    uv[0] = std::atan2(dotProduct(d, frame + 6, 3), dotProduct(d, frame + 3, 3));
    // The normal line through q meets the axis at k.
    for (int i = 0; i < 3; ++i) k[i] = f[i] + rho * (s / c) * axis[i];
    double n[3];
    // The direction from k to q is the outward normal: away from the axis and tilted back by the
    // half angle. It is found from q itself, so it has no direction when q lies on the axis; the
    // return value reports that case.
    for (int i = 0; i < 3; ++i) n[i] = q[i] - k[i];
    unit3(n);
    double kHeight[3];
    for (int i = 0; i < 3; ++i) kHeight[i] = k[i] - pvec[i];
    // The distance from k along the normal to the surface. For sine 0.6, cosine 0.8, radius 4 at
    // pvec and q at height 0 with rho 1, k lies at height 0.75 and reach is 0.45 + 3.2 = 3.65.
    const double reach = s * dotProduct(kHeight, axis, 3) + radius * c;
    bool near = true;
    if (expected(distance)) {
        const double z = radius + height * s / c;
        // The cone has radius z at the height of q. Outside it the sign of the expected distance
        // decides. Inside, the near foot is (z - rho) * c away, written as reach - rho / c, and
        // the far one (z + rho) * c. With the numbers above these are 3.65 - 1.25 = 2.4 and 5 *
        // 0.8 = 4.
        near = rho >= z ? *distance > 0 : closerTo(*distance, reach - rho / c, (z + rho) * c);
    }
    if (near) {
        std::copy_n(n, 3, normal);
        for (int i = 0; i < 3; ++i) foot[i] = k[i] + reach * n[i];
        *distance = signedDistance(q, foot, normal);
    } else {
        // The foot on the opposite generator, the line at u + pi.
        uv[0] += pi;
        // across is the radial direction at the turned u, so u must be advanced first. The tangent
        // that radial puts into w is not needed; the loop overwrites w with the generator's
        // direction.
        double across[3], g0[3], w[3];
        radial(frame, uv[0], across, w);
        for (int i = 0; i < 3; ++i) {
            g0[i] = pvec[i] + radius * across[i];
            w[i] = axis[i] + (s / c) * across[i];
        }
        double fromG[3];
        for (int i = 0; i < 3; ++i) fromG[i] = q[i] - g0[i];
        // w is longer than a unit vector as soon as the cone has a slope, hence the division by
        // its own square. t is then the height of the foot along the axis.
        const double t = dotProduct(fromG, w, 3) / dotProduct(w, w, 3);
        for (int i = 0; i < 3; ++i) {
            foot[i] = g0[i] + t * w[i];
            // From a point inside, the way to the opposite foot leads out through the surface, so
            // foot minus q points outward there and the signed distance is the negative gap.
            normal[i] = foot[i] - q[i];
        }
        const double gap = vectorLength(normal, 3);
        unit3(normal);
        *distance = -gap;
    }
    double fromP[3];
    for (int i = 0; i < 3; ++i) fromP[i] = foot[i] - pvec[i];
    // v is measured from the foot and not from q, because moving to the surface along a cone's
    // normal also changes the height.
    uv[1] = dotProduct(fromP, axis, 3);
    return !onAxis(d, frame);
}

bool SpTxtSPHERE::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                              SpTtolerances&, double, const double*)
{
    double frame[12], d[3];
    frameOf(centre, axis, xAxis, frame);
    for (int i = 0; i < 3; ++i) d[i] = q[i] - centre[i];
    const double t = vectorLength(d, 3);
    const double up = dotProduct(d, axis, 3);
    double across[3];
    for (int i = 0; i < 3; ++i) across[i] = d[i] - up * axis[i];
    uv[0] = std::atan2(dotProduct(d, frame + 6, 3), dotProduct(d, frame + 3, 3));
    // atan2 with a length as its second argument keeps v between -pi / 2 and pi / 2 and stays
    // accurate close to the poles, where an arcsine would lose digits.
    uv[1] = std::atan2(up, vectorLength(across, 3));
    bool near = true;
    // The same choice as for the cylinder, with distances from the centre: radius 5 and t = 2
    // offer -3 and -7, while outside any expected value of 0 or less selects the antipode.
    if (expected(distance)) near = (t > radius && *distance > 0) || (t <= radius && closerTo(*distance, radius - t, radius + t));
    const double sign = near ? 1.0 : -1.0;
    if (!near) {
        // The antipode has the opposite longitude and the opposite latitude, so both parameters
        // change, unlike on the cylinder.
        uv[0] += pi;
        uv[1] = -uv[1];
    }
    for (int i = 0; i < 3; ++i) {
        normal[i] = sign * d[i] / t;
        foot[i] = centre[i] + radius * normal[i];
    }
    *distance = signedDistance(q, foot, normal);
    return !onAxis(d, frame);
}

namespace {

// One possible foot of the inversion: the outward unit normal there, the signed distance from q to
// it, and whether it lies on the tube across the axis from q.
struct TorusCandidate {
    double normal[3];
    double distance;
    bool farTube;
};

} // namespace

bool SpTxtTORUS::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                             SpTtolerances&, double, const double*)
{
    // d keeps the true offset from the axis for the test at the end, while w is its unit form and
    // gives the half-plane through q. In that plane the torus is two circles of radius r, centred
    // at +R w and -R w.
    double frame[12], f[3], d[3], w[3];
    frameOf(centre, axis, xAxis, frame);
    double height = 0;
    footOnAxis(centre, axis, q, f, &height);
    for (int i = 0; i < 3; ++i) w[i] = d[i] = q[i] - f[i];
    unit3(w);
    uv[0] = std::atan2(dotProduct(w, frame + 6, 3), dotProduct(w, frame + 3, 3));
    const double R = majorRadius, r = minorRadius;
    double nn[3], nf[3];
    for (int i = 0; i < 3; ++i) {
        // The vectors from the near and the far tube centre to q. Their lengths dn and df decide
        // inside or outside, and their directions give the normals of the feet.
        nn[i] = q[i] - (centre[i] + R * w[i]);
        nf[i] = q[i] - (centre[i] - R * w[i]);
    }
    const double dn = vectorLength(nn, 3), df = vectorLength(nf, 3);
    unit3(nn);
    unit3(nf);
    const auto make = [](const double* n, double sign, double dist, bool far) {
        TorusCandidate c{{sign * n[0], sign * n[1], sign * n[2]}, dist, far};
        return c;
    };
    // Each tube circle has two feet on the line from its centre through q: one towards q, one
    // opposite with the normal reversed. With R = 10, r = 2 and q in the centre plane 13 from the
    // axis, dn is 3 and df is 23, which gives distances 1 and -5 on the near tube, 21 and -25 on
    // the far one.
    const TorusCandidate nearOuter = make(nn, 1, dn - r, false);
    const TorusCandidate nearInner = make(nn, 1, -(r - dn), false);
    const TorusCandidate nearOpposite = make(nn, -1, -(r + dn), false);
    const TorusCandidate farOuter = make(nf, 1, df - r, true);
    const TorusCandidate farOpposite = make(nf, -1, -(r + df), true);
    const TorusCandidate farInner = make(nf, 1, -(r - df), true);
    // The answer when no distance is expected: the foot on the near tube towards q. Its distance
    // dn - r is already negative for a point inside that tube.
    TorusCandidate chosen = nearOuter;
    if (expected(distance)) {
        const double e = *distance;
        const auto gap = [e](const TorusCandidate& c) { return std::fabs(std::fabs(e) - std::fabs(c.distance)); };
        const auto outsideRule = [&]() {
            // The sign picks the pair, feet towards q for a positive value and opposite feet
            // otherwise, and the size picks the tube. With the distances 1, -5, 21 and -25 an
            // expected -6 takes the near tube's opposite foot. A tie goes to the far tube.
            if (e > 0) return gap(farOuter) <= gap(nearOuter) ? farOuter : nearOuter;
            return gap(farOpposite) <= gap(nearOpposite) ? farOpposite : nearOpposite;
        };
        const auto insideRule = [&]() {
            // Inside the near tube both of its feet have negative distances, so a positive
            // expectation can only be met on the far tube.
            if (e > 0) return farOuter;
            // Strict comparisons: a candidate must beat both others to be taken, and ties end at
            // farOpposite.
            if (gap(nearInner) < gap(nearOpposite) && gap(nearInner) < gap(farOpposite)) return nearInner;
            if (gap(nearOpposite) < gap(nearInner) && gap(nearOpposite) < gap(farOpposite)) return nearOpposite;
            return farOpposite;
        };
        const auto outsideCritical = [&](const double* n) {
            // g is the tube angle at which a circle of radius r centred R from the axis meets the
            // axis. With R = 3 and r = 5 it is acos(0.6), about 0.927 radians, so a direction less
            // than that away from w answers false.
            const double g = std::acos(std::min(1.0, std::fabs(R) / r));
            const double a = std::atan2(dotProduct(n, axis, 3), dotProduct(n, w, 3));
            return a <= -g || a >= g;
        };
        if (R >= r) {
            // When the tubes do not overlap, being inside or outside the near tube settles the
            // rule. The branches below handle a tube that crosses the axis, where a foot on one
            // circle can lie beyond it.
            chosen = dn > r ? outsideRule() : insideRule();
        } else if (R <= 0) {
            if (dn < r) chosen = gap(nearInner) < gap(farInner) ? nearInner : farInner;
            else if (e <= 0) chosen = dotProduct(nf, w, 3) < 0 ? make(nf, 1, df - r, true) : make(nf, -1, -(df + r), true);
            else chosen = nearOuter;
        } else if (dn < r) {
            chosen = insideRule();
        } else if (outsideCritical(nf)) {
            chosen = outsideRule();
        } else if (outsideCritical(nn)) {
            chosen = e <= 0 ? outsideRule() : nearOuter;
        } else {
            chosen = e <= 0 ? farOpposite : nearOuter;
        }
    }
    std::copy_n(chosen.normal, 3, normal);
    // The same pieces rebuild the foot for either tube: go R towards or away from q, then r along
    // the normal.
    const double tubeSign = chosen.farTube ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) foot[i] = centre[i] + tubeSign * R * w[i] + r * normal[i];
    *distance = chosen.distance;
    if (chosen.farTube) {
        uv[0] += pi;
        // On the far tube outward from the axis is -w, so the cosine part changes sign and u moves
        // half a turn. v then again starts at the outermost point of the tube, as evaluateAtUV
        // expects.
        uv[1] = std::atan2(dotProduct(normal, axis, 3), -dotProduct(normal, w, 3));
    } else {
        uv[1] = std::atan2(dotProduct(normal, axis, 3), dotProduct(normal, w, 3));
    }
    return !onAxis(d, frame);
}

// ---- B-spline surfaces -----------------------------------------------------------------------

void wrapPeriodicUV(bool uPeriodic, bool vPeriodic, const SpTgeomBSPLsrf& surface, const double* uv, double* out)
{
    // The knot tolerance is the margin in the range test: a parameter that misses an end by
    // rounding alone stays there and does not jump to the other end of the period.
    const double tk = toleranceSettings.sameKnotTolerance;
    const bool periodic[2] = {uPeriodic, vPeriodic};
    for (int d = 0; d < 2; ++d) {
        out[d] = uv[d];
        const double start = surface.rangeStart(d), end = surface.rangeEnd(d), period = end - start;
        // A direction that is not periodic, an empty range and a NaN or infinite parameter pass
        // through unchanged; the period is a divisor just below.
        if (!periodic[d] || !(period > 0) || !std::isfinite(uv[d])) continue;
        // floor handles both sides and any number of turns. On the range 0 to 1, 2.25 loses 2
        // periods and becomes 0.25, and -0.25 has floor -1 and becomes 0.75.
        if (out[d] < start - tk || out[d] > end + tk) out[d] -= std::floor((out[d] - start) / period) * period;
    }
}

void evaluateWrapped(bool uPeriodic, bool vPeriodic, SpTgeomBSPLsrf& surface, const double* uv, int order, double* out)
{
    double wrapped[2];
    wrapPeriodicUV(uPeriodic, vPeriodic, surface, uv, wrapped);
    surface.evalDerivsAt(wrapped, order, out, nullptr, false);
}

namespace {

double bsplineMeanSpan(SpTgeomBSPLsrf* s)
{
    // A surface that could not be converted counts as having span 1, so the callers get a usable
    // number and no null dereference. bsplineSpan and bsplineSize do the same.
    if (!s) return 1.0;
    return 0.5 * ((s->rangeEnd(0) - s->rangeStart(0)) + (s->rangeEnd(1) - s->rangeStart(1)));
}

double bsplineSpan(SpTgeomBSPLsrf* s, int direction)
{
    if (!s || direction < 0 || direction > 1) return 1.0;
    return s->rangeEnd(direction) - s->rangeStart(direction);
}

double bsplineSize(SpTgeomBSPLsrf* s) { return s ? s->largestExtent() : 1.0; }

} // namespace

// The conversion is of the whole surface: neither the loops nor the box limit it, which is why
// wholeSurface can pass empty ones.
SpTgeomBSPLsrf* SpTxtBsurf::faceSurface(const SpTloopARRAY&, const SpTboxREC&, bool)
{
    const auto* data = nurbs.as<SpTxtNURBSsrf>();
    // this-> is needed because the local data, the NURBS node, hides the member data, the optional
    // surface data node.
    return data ? data->toBsplineSurface(this->data.as<SpTxtSURFACEdata>()) : nullptr;
}

SpTgeomBSPLsrf* SpTxtBsurf::wholeSurface() const
{
    // The conversion runs at first use and its result is kept in cached, from where the raw
    // pointer is lent out; it must not be held across transformInPlace, which resets the cache. A
    // conversion that gave null is tried again on the next call.
    if (!cached) cached.reset(const_cast<SpTxtBsurf*>(this)->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    return cached.get();
}

double SpTxtBsurf::meanParamSpan() const { return bsplineMeanSpan(wholeSurface()); }
double SpTxtBsurf::paramSpan(int direction) const { return bsplineSpan(wholeSurface(), direction); }
double SpTxtBsurf::sizeScale() const { return bsplineSize(wholeSurface()); }

bool SpTxtBsurf::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    SpTgeomBSPLsrf* s = wholeSurface();
    const auto* data = nurbs.as<SpTxtNURBSsrf>();
    if (!s || !data) return false;
    evaluateWrapped(data->uPeriodic != 0, data->vPeriodic != 0, *s, uv, derivatives ? 1 : 0, out);
    return true;
}

double SpTxtBsurf::curvatureAlong(const double* uv, const double* direction) const
{
    // This reads the cache and does not fill it. Until a method that goes through wholeSurface has
    // run, the shell extent is the answer.
    SpTgeomBSPLsrf* s = cached.get();
    const auto* data = nurbs.as<SpTxtNURBSsrf>();
    if (!s || !data) return largestShellExtent();
    // Six vectors of three numbers: the point, the two first derivatives and the three second ones
    // that order 2 adds.
    double derivs[18], k = 0;
    evaluateWrapped(data->uPeriodic != 0, data->vPeriodic != 0, *s, uv, 2, derivs);
    if (normalCurvatureAlong(derivs, direction, &k) == 1) return k;
    return 1.0 / s->largestExtent();
}

bool SpTxtBsurf::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                             SpTtolerances& tol, double meshTolerance, const double* startUv)
{
    SpTgeomBSPLsrf* s = wholeSurface();
    return s && invertPointByExtension(*s, q, uv, foot, normal, distance, tol, meshTolerance, startUv, false);
}

void SpTxtBsurf::transformInPlace(const SpTviewMATRIX& matrix)
{
    auto* data = nurbs.as<SpTxtNURBSsrf>();
    auto* values = data ? data->bsplineVertices.as<SpTxtBvertices>() : nullptr;
    // Without vertices nothing has been changed, so the cached surface may stay.
    if (!values) return;
    // Weights stay: a rational vertex holds three coordinates and its weight.
    values->scaleByDiagonal(matrix, data->rational ? 4 : 3, data->rational != 0);
    // The cached surface was built from the unscaled vertices, so it must go after they change;
    // the next wholeSurface call builds it anew.
    cached.reset();
}

SpTgeomBSPLsrf* SpTxtCPS::faceSurface(const SpTloopARRAY&, const SpTboxREC&, bool)
{
    const auto* data = bspline.as<SpTxtBSPLINEsurf>();
    return data ? data->toBsplineSurface() : nullptr;
}

SpTgeomBSPLsrf* SpTxtCPS::wholeSurface() const
{
    if (!cached) cached.reset(const_cast<SpTxtCPS*>(this)->faceSurface(SpTloopARRAY(1), SpTboxREC(), false));
    return cached.get();
}

double SpTxtCPS::meanParamSpan() const { return bsplineMeanSpan(wholeSurface()); }
double SpTxtCPS::paramSpan(int direction) const { return bsplineSpan(wholeSurface(), direction); }
double SpTxtCPS::sizeScale() const { return bsplineSize(wholeSurface()); }

bool SpTxtCPS::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    SpTgeomBSPLsrf* s = wholeSurface();
    const auto* data = bspline.as<SpTxtBSPLINEsurf>();
    // The periodic flags sit on the knot vectors in this form, rows for u and columns for v, so
    // both must be present before evaluating.
    const auto* uKnots = data ? data->rowKnots.as<SpTxtKNOTvector>() : nullptr;
    const auto* vKnots = data ? data->colKnots.as<SpTxtKNOTvector>() : nullptr;
    if (!s || !uKnots || !vKnots) return false;
    evaluateWrapped(uKnots->periodic != 0, vKnots->periodic != 0, *s, uv, derivatives ? 1 : 0, out);
    return true;
}

bool SpTxtCPS::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                           SpTtolerances& tol, double meshTolerance, const double* startUv)
{
    SpTgeomBSPLsrf* s = wholeSurface();
    return s && invertPointByExtension(*s, q, uv, foot, normal, distance, tol, meshTolerance, startUv, false);
}

// The older form's vertices are three coordinates each; a body read in millimetres must not keep
// these in metres.
void SpTxtCPS::transformInPlace(const SpTviewMATRIX& matrix)
{
    auto* data = bspline.as<SpTxtBSPLINEsurf>();
    auto* values = data ? data->bsplineVertices.as<SpTxtBvertices>() : nullptr;
    if (!values) return;
    values->scaleByDiagonal(matrix, 3, false);
    cached.reset();
}

// ---- Offset surfaces -------------------------------------------------------------------------

double xtCurrentOffset = 0;

namespace {

// Sets the current offset distance for the base surface's conversion and puts back the one it
// found on every exit: an offset of an offset must not leave the outer distance at 0.
class CurrentOffset {
public:
    // The initialiser saves the old distance before the body overwrites it. With an offset of 2
    // over an offset of 3 the global goes to 2, then 3, back to 2 and finally to its first value.
    explicit CurrentOffset(double d) : saved(xtCurrentOffset) { xtCurrentOffset = d; }
    ~CurrentOffset() { xtCurrentOffset = saved; }
    // A copy would put the saved value back a second time, at a moment when another distance may
    // be current.
    CurrentOffset(const CurrentOffset&) = delete;
    CurrentOffset& operator=(const CurrentOffset&) = delete;

private:
    double saved;
};

constexpr int32_t coneCode = 52;
constexpr int32_t torusCode = 54;
// Curvatures below this are flat: the offset keeps them.
constexpr double flatCurvature = 1e-12;

} // namespace

SpTgeomBSPLsrf* SpTxtOFFSET::faceSurface(const SpTloopARRAY& loops, const SpTboxREC& pointBox, bool reversed)
{
    // Marks this node as being visited. If the chain of base surfaces leads back here, mark.free()
    // is false and the call ends instead of recursing without end. The other methods that forward
    // to the base take the same mark.
    const BusyMark mark(busy);
    SpTxtSURFACE* under = base();
    if (!mark.free() || !under) return nullptr;
    const double d = signedOffset();
    SpTrefHOLDER<SpTgeomBSPLsrf> patch;
    {
        // The distance is current just while the base is converted; the inner block ends before
        // approximateOffset, so that step already runs with the previous value restored.
        const CurrentOffset current(d);
        patch.reset(under->faceSurface(loops, pointBox, reversed));
    }
    if (!patch) return nullptr;
    return patch->approximateOffset(d, toleranceSettings, 0.0);
}

bool SpTxtOFFSET::isEvaluable() const
{
    const BusyMark mark(busy);
    return mark.free() && base() && base()->isEvaluable();
}

bool SpTxtOFFSET::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    const BusyMark mark(busy);
    SpTxtSURFACE* under = base();
    double b[9];
    // The base is asked for its derivatives even when the caller wants none, since the normal is
    // formed from them.
    if (!mark.free() || !under || !under->evaluateAtUV(uv, true, b)) return false;
    double n[3];
    if (under->typeCode == 124) {
        // A B-surface's own normal copes with collapsed sides, where Su x Sv vanishes.
        auto* bs = static_cast<SpTxtBsurf*>(under);
        SpTgeomBSPLsrf* s = bs->wholeSurface();
        const auto* data = bs->nurbs.as<SpTxtNURBSsrf>();
        if (!s || !data) return false;
        double wrapped[2], point[3];
        int degenerate = 0;
        // The normal is evaluated on the spline directly and not through the base's evaluateAtUV,
        // so the wrapping of periodic parameters has to be done here as well.
        wrapPeriodicUV(data->uPeriodic != 0, data->vPeriodic != 0, *s, uv, wrapped);
        s->evalPointNormalRobust(wrapped[0], wrapped[1], point, n, &degenerate);
    } else {
        double cross[3];
        crossProduct(cross, b + 3, b + 6);
        if (normalizeVector(n, cross, 3) != kVecOk) return false;
    }
    const double d = signedOffset();
    for (int i = 0; i < 3; ++i) out[i] = b[i] + d * n[i];
    // The tangents handed back are those of the base surface at this uv, not derivatives of the
    // moved point.
    if (derivatives) std::copy_n(b + 3, 6, out + 3);
    return true;
}

double SpTxtOFFSET::curvatureAlong(const double* uv, const double* direction) const
{
    const BusyMark mark(busy);
    if (!mark.free() || !base()) return 1.0;
    const double kb = base()->curvatureAlong(uv, direction);
    // A flat base stays flat when offset, and leaving here keeps 1.0 / kb below from dividing by
    // zero.
    if (kb < flatCurvature) return kb;
    // The radius of curvature 1 / kb grows by the length of the offset: curvature 0.5 and offset 3
    // give 1 / (2 + 3) = 0.2. The sign of the offset plays no part.
    return 1.0 / (std::fabs(1.0 / kb) + std::fabs(offset));
}

int32_t SpTxtOFFSET::angleStepCount(const double* a, const double* b) const
{
    const BusyMark mark(busy);
    return mark.free() && base() ? base()->angleStepCount(a, b) : 0;
}

bool SpTxtOFFSET::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                              SpTtolerances& tol, double meshTolerance, const double* startUv)
{
    const BusyMark mark(busy);
    SpTxtSURFACE* under = base();
    if (!mark.free() || !under) return false;
    constexpr double none = std::numeric_limits<double>::max();
    double expected = *distance;
    // The expectation refers to the offset surface, but the base compares it with distances to
    // itself, so the offset is added, negated for sense 1. With offset 2 and sense 0, a point
    // expected 5 from this surface is 7 from the base. The largest real stays as it is, so that
    // the base still sees no expectation.
    if (expected != none) expected += sense == 1 ? -offset : offset;
    const bool found = under->invertPoint(q, uv, foot, normal, &expected, tol, meshTolerance, startUv);
    // The analytic bases with apexes and poles report failures whose foot is still good.
    if (!found && (under->typeCode < coneCode || under->typeCode > torusCode)) return false;
    const double d = signedOffset();
    double away[3];
    for (int i = 0; i < 3; ++i) {
        // The foot moves along the base normal by the signed offset while uv and normal stay valid
        // as they are. The distance must be measured again from the moved foot, because the value
        // the base left in expected refers to its own surface.
        foot[i] += d * normal[i];
        away[i] = q[i] - foot[i];
    }
    *distance = dotProduct(away, normal, 3);
    return true;
}

void SpTxtOFFSET::prepareForBox(const SpTboxREC& box)
{
    const BusyMark mark(busy);
    if (mark.free() && base()) base()->prepareForBox(box);
}

bool SpTxtOFFSET::needsPreparation() const
{
    const BusyMark mark(busy);
    return mark.free() && base() && base()->needsPreparation();
}

void SpTxtOFFSET::transformInPlace(const SpTviewMATRIX& matrix)
{
    const BusyMark mark(busy);
    if (!mark.free() || !base()) return;
    // The base is moved through this node and the distance is scaled to match. Without a usable
    // base neither is touched, so the two stay in the same units.
    base()->transformInPlace(matrix);
    scaleDistance(matrix);
}
