// Analytic surface forms: constructors, transformation, comparison, points by angle, apex
// handling and the native record (written and read through one field walk per class).
#include "geometry/SpTanalySRF.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SweptSurfaces.h"

#include <cmath>
#include <cstring>
#include <memory>

// One walk over the stored fields of a form, in record order.
class SpTanalyFIELDS {
public:
    // Three coordinates; the walks use it for points and directions alike.
    virtual void point(double* p) = 0;
    virtual void real(double& value) = 0;
    // Kept apart from a plain integer so that the reader can insist on 0 or 1.
    virtual void rowIndex(int32_t& value) = 0;
    virtual void flag(uint8_t& value) = 0;

protected:
    // Protected and not virtual: visitors live on the stack of writeNative and readNative and
    // cannot be deleted through this base.
    ~SpTanalyFIELDS() = default;
};

namespace {

// Closest distance a cone's base circle keeps from its apex.
constexpr double kApexClearance = 1e-4;
// Largest distance from the axis that exceedsRadiusLimit accepts for a surface of revolution.
constexpr double kRevolutionRadiusLimit = 50000.0;

// Stores the fields as they come and checks nothing; the checks are made by FieldReader.
class FieldWriter final : public SpTanalyFIELDS {
public:
    explicit FieldWriter(SpTdbWRITEstream& s) : stream(s) {}
    void point(double* p) override { stream.writeBytes(p, 3 * sizeof(double)); }
    void real(double& value) override { stream.writeValue(value); }
    void rowIndex(int32_t& value) override { stream.writeValue(value); }
    void flag(uint8_t& value) override { stream.writeValue(value); }

private:
    SpTdbWRITEstream& stream;
};

// Reads the fields and notes anything that makes the record unusable.
class FieldReader final : public SpTanalyFIELDS {
public:
    explicit FieldReader(SpTdbREADstream& s) : stream(s) {}
    void point(double* p) override
    {
        // Going through real() gives each coordinate the test for finite values.
        for (int i = 0; i < 3; ++i) real(p[i]);
    }
    void real(double& value) override
    {
        stream.readValue(value);
        // The walk runs on after a bad value and the mark stays set, so the forms' visitFields
        // need no error handling; readNative asks once at the end.
        if (!std::isfinite(value)) bad = true;
    }
    void rowIndex(int32_t& value) override
    {
        stream.readValue(value);
        // Later code picks one of the two surface directions with it.
        if (value != 0 && value != 1) bad = true;
    }
    void flag(uint8_t& value) override
    {
        stream.readValue(value);
        // A stored byte other than 0 counts as 1.
        value = value ? 1 : 0;
    }
    // Reading past the end of the stream is caught here too, so this is to be asked after the
    // walk.
    bool failed() const { return bad || stream.overrun(); }

private:
    SpTdbREADstream& stream;
    bool bad = false;
};

void copy3(double* out, const double* in) { std::memcpy(out, in, 3 * sizeof(double)); }

// Used in two ways: as the allowed 1 - cosine between unit directions, and as a plain difference
// of cone half-angles in radians.
double angularTolerance() { return toleranceSettings.planarityTolerance; }

// Both directions must be unit vectors. With a tolerance of 0.0001 a product of 0.99995 passes,
// while opposite axes give -1 and fail.
bool axesSameSense(const double* a, const double* b) { return dotProduct(a, b, 3) >= 1.0 - angularTolerance(); }

bool axesAligned(const double* a, const double* b, bool eitherSense)
{
    if (!eitherSense) return axesSameSense(a, b);
    return std::fabs(dotProduct(a, b, 3)) >= 1.0 - angularTolerance();
}

double distanceToLine(const double* O, const double* d, const double* Q)
{
    double distance = 0.0, t = 0.0, foot[3];
    projectPointOnLine(O, d, Q, &distance, &t, foot);
    return distance;
}

// Each axis point lies within tol of the other form's axis line.
bool axisLinesMeet(const double* P1, const double* d1, const double* P2, const double* d2, double tol)
{
    // Testing both ways keeps the comparison symmetric: with slightly tilted axes one point may
    // lie near the other line while the reverse distance is larger.
    return distanceToLine(P1, d1, P2) <= tol && distanceToLine(P2, d2, P1) <= tol;
}

bool withinTol(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

bool pointsWithin(const double* a, const double* b, double tol) { return distanceSquared(a, b, 3) <= tol * tol; }

// Distance without sign, so the side of the plane does not matter; normal must be a unit vector.
double planeDistance(const double* origin, const double* normal, const double* Q)
{
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = Q[i] - origin[i];
    return std::fabs(dotProduct(d, normal, 3));
}

void transformProfile(SpTgeomBSPLcrv* profile, const SpTviewMATRIX& matrix)
{
    // The curve is changed in place, so other holders of the same profile see it moved as well.
    if (profile) profile->transform(matrix, true);
}

void replaceProfile(SpTgeomBSPLcrv*& slot, SpTgeomBSPLcrv* curve)
{
    // The new reference is taken before the old one is dropped. If both are the same curve,
    // releasing first could destroy it while it is still being stored.
    SpTrCOUNT::addRef(curve);
    SpTrCOUNT::release(slot);
    slot = curve;
}

// Distance from a cone's base circle to its apex, or a non-finite value without an apex.
double apexDistance(double radius, double halfAngle) { return radius / std::tan(halfAngle); }

// out may be the same array as base, which keepBaseOffApex relies on: each coordinate reads and
// writes its own index alone. A negative distance steps backwards.
void pointAlongAxis(double* out, const double* base, double distance, const double* axis)
{
    for (int i = 0; i < 3; ++i) out[i] = base[i] + distance * axis[i];
}

// A blank form for readNative to fill. The zeros and unit axes are placeholders that the field
// walk overwrites with the stored values; a new surface type needs a case here to be readable.
SpTanalySRF* newFormOfType(int32_t type)
{
    static const double zero[3] = {0, 0, 0};
    static const double z[3] = {0, 0, 1};
    static const double x[3] = {1, 0, 0};
    switch (type) {
    case kAnalyPlane: return new SpTplane(zero, z, x, 1, 1);
    case kAnalySphere: return new SpTsphere(zero, 0.0, z, 0);
    case kAnalyTorus: return new SpTtorus(zero, z, 0.0, 0.0, 0);
    case kAnalyCirCylinder: return new SpTcirCYLINDER(zero, z, 0.0, 0);
    case kAnalyEllCylinder: return new SpTellCYLINDER(zero, x, 0.0, 0.0, z, 0);
    case kAnalyCirCone: return new SpTcirCONE(zero, 0.0, 0.0, z, 0);
    case kAnalyEllCone: return new SpTellCONE(zero, x, 0.0, 0.0, 0.0, 0.0, z, 0);
    case kAnalyRevolution: return new SpTrevolveSRF(zero, z, 0);
    case kAnalyExtrusion: return new SpTextrudeSRF(z, 0);
    default: return nullptr;
    }
}

void warnDamagedRecord()
{
    msgLog.appendWarningTag()
        .appendNarrowText("Analytic surface record of the model file is not valid; the surface keeps no analytic form.")
        .endLine();
}

} // namespace

// ---- base -----------------------------------------------------------------------------------

double similarityRadiusScale(const SpTviewMATRIX& matrix)
{
    // The vector (1,1,1) has length sqrt(3) and a rotation keeps it, so what remains is the scale:
    // a uniform scale of 2 gives 2 sqrt(3) / sqrt(3) = 2. One factor describes the matrix only
    // when it scales alike in all directions.
    double v[3] = {1.0, 1.0, 1.0};
    matrix.transformVectors(v, 1, 3);
    const double s = vectorLength(v, 3) / std::sqrt(3.0);
    // Rounding noise below 1e-9 counts as exactly 1, so that repeated rotations do not make the
    // radii drift.
    return std::fabs(s - 1.0) >= 1e-9 ? s : 1.0;
}

// Handles nothing but the radii. The derived classes move their own points and directions first
// and then call this.
void SpTanalySRF::transform(const SpTviewMATRIX& matrix)
{
    const double s = similarityRadiusScale(matrix);
    if (s != 1.0) scaleRadii(s);
}

// Type code, form flag, then the fields in the order of visitFields. readNative takes them back in
// the same order, so a change to one side must be made to the other.
void SpTanalySRF::writeNative(SpTdbWRITEstream& stream) const
{
    stream.writeValue(type);
    stream.writeValue(formFlag);
    FieldWriter writer(stream);
    // The walk only reads the fields when writing.
    const_cast<SpTanalySRF*>(this)->visitFields(writer);
}

// Builds a blank form from the type code and lets the form read itself. Null means that the
// surface has no usable form; otherwise the caller receives an object with count 0 and has to take
// the first reference.
SpTanalySRF* SpTanalySRF::readNative(SpTdbREADstream& stream)
{
    int32_t code = 0;
    if (!stream.readValue(code)) {
        warnDamagedRecord();
        return nullptr;
    }
    std::unique_ptr<SpTanalySRF> form(newFormOfType(code)); // count 0 until handed over
    // A code that newFormOfType does not know yields null without a warning, unlike a damaged
    // record.
    if (!form) return nullptr;
    int32_t flag = 0;
    // The result is not looked at here because failed() also asks the stream for an overrun.
    stream.readValue(flag);
    FieldReader reader(stream);
    form->visitFields(reader);
    // The rejected form is freed by the unique_ptr.
    if (reader.failed()) {
        warnDamagedRecord();
        return nullptr;
    }
    // Set after the checks, since visitFields does not cover the flag and the constructors gave it
    // a placeholder.
    form->formFlag = flag;
    return form.release();
}

// Hands out pointers into the form, not copies: they hold while the form lives and show its later
// changes. Planes and extrusions have no axis; for them the result is false and both outputs stay
// untouched.
bool SpTanalySRF::axisOf(const double** point, const double** direction) const
{
    switch (type) {
    // The casts rest on the type code alone, so a form's type must match its class.
    case kAnalySphere: {
        auto* f = static_cast<const SpTsphere*>(this);
        *point = f->centre, *direction = f->axis;
        return true;
    }
    case kAnalyTorus: {
        auto* f = static_cast<const SpTtorus*>(this);
        *point = f->centre, *direction = f->axis;
        return true;
    }
    case kAnalyCirCylinder: {
        auto* f = static_cast<const SpTcirCYLINDER*>(this);
        *point = f->axisPoint, *direction = f->axis;
        return true;
    }
    case kAnalyEllCylinder: {
        auto* f = static_cast<const SpTellCYLINDER*>(this);
        *point = f->axisPoint, *direction = f->axis;
        return true;
    }
    // For cones the point is the centre of the base circle, not the apex.
    case kAnalyCirCone: {
        auto* f = static_cast<const SpTcirCONE*>(this);
        *point = f->baseCentre, *direction = f->axis;
        return true;
    }
    case kAnalyEllCone: {
        auto* f = static_cast<const SpTellCONE*>(this);
        *point = f->baseCentre, *direction = f->axis;
        return true;
    }
    case kAnalyRevolution: {
        auto* f = static_cast<const SpTrevolveSRF*>(this);
        *point = f->axisPoint, *direction = f->axis;
        return true;
    }
    default: return false;
    }
}

int SpTanalySRF::getRowIndex() const
{
    // rowIndexField is not const because flipRowIndex writes through it; here the value is just
    // read. Forms without a row index answer -1.
    const int32_t* index = const_cast<SpTanalySRF*>(this)->rowIndexField();
    return index ? *index : -1;
}

void SpTanalySRF::flipRowIndex()
{
    // Swaps 0 and 1, and so works only while the index is one of these two.
    if (int32_t* index = rowIndexField()) *index = 1 - *index;
}

// ---- plane ----------------------------------------------------------------------------------

SpTplane::SpTplane(const double* frame) : SpTanalySRF(kAnalyPlane)
{
    // The frame holds twelve numbers: origin at 0, x at 3, y at 6 and normal at 9. y is not kept,
    // as makePatch gets it back as normal x xDirection.
    copy3(origin, frame);
    copy3(xDirection, frame + 3);
    copy3(normal, frame + 9);
}

SpTplane::SpTplane(const double* o, const double* n, const double* x, uint8_t ortho, int32_t flag)
    : SpTanalySRF(kAnalyPlane), orthoFlag(ortho ? 1 : 0)
{
    // formFlag belongs to the base class, so it cannot stand in the initialiser list.
    formFlag = flag;
    copy3(origin, o);
    copy3(normal, n);
    copy3(xDirection, x);
}

namespace {

void cartesianNetPoint(const SpTgeomBSPLsrf& s, int i, int j, double* out)
{
    // Points of a rational net are stored multiplied by their weight: (2,4,6) with weight 2 is the
    // point (1,2,3). A non-rational net is taken with weight 1.
    const double* p = s.netPoint(i, j);
    const double w = s.nonRational ? 1.0 : p[3];
    for (int k = 0; k < 3; ++k) out[k] = p[k] / w;
}

} // namespace

SpTplane::SpTplane(const SpTgeomBSPLsrf& surface) : SpTanalySRF(kAnalyPlane)
{
    // A plane already attached to the surface is taken over as it is, which spares the estimate
    // from the corners and keeps its frame.
    if (surface.analyticForm && surface.analyticForm->type == kAnalyPlane) {
        const auto& attached = static_cast<const SpTplane&>(*surface.analyticForm);
        copy3(origin, attached.origin);
        copy3(normal, attached.normal);
        copy3(xDirection, attached.xDirection);
        orthoFlag = attached.orthoFlag;
        return;
    }
    // The corners; for the bilinear 2 x 2 net these are its four stored points.
    double A[4][3];
    // n is the index of the last control point in a direction, not the number of points.
    const int nu = surface.uKnots.n, nv = surface.vKnots.n;
    cartesianNetPoint(surface, 0, 0, A[0]);
    cartesianNetPoint(surface, nu, 0, A[1]);
    cartesianNetPoint(surface, 0, nv, A[2]);
    cartesianNetPoint(surface, nu, nv, A[3]);
    double a[3], b[3];
    // The origin is the mean of the four corners; a runs along the u edge and b along the v edge.
    // The normal a x b therefore turns round if u and v are exchanged.
    for (int k = 0; k < 3; ++k) {
        origin[k] = (A[0][k] + A[1][k] + A[2][k] + A[3][k]) / 4.0;
        a[k] = A[1][k] - A[0][k];
        b[k] = A[2][k] - A[0][k];
    }
    double n[3] = {0, 0, 0};
    crossProduct(n, a, b);
    // A degenerate patch keeps a zero normal.
    copy3(normal, n);
    normalizeVector(normal, n, 3);
    copy3(xDirection, a);
    normalizeVector(xDirection, a, 3);
    double bUnit[3];
    copy3(bUnit, b);
    normalizeVector(bUnit, b, 3);
    orthoFlag = dotProduct(xDirection, bUnit, 3) < toleranceSettings.planarityTolerance ? 1 : 0;
}

SpTgeomBSPLsrf* SpTplane::makePatch(const SpTboxREC& boundaryBox) const
{
    // Without an extent there is nothing to cover, and the caller gets null.
    if (boundaryBox.isEmpty()) return nullptr;
    // The padding alters the box, so it works on a copy. It is needed because a boundary that is
    // flat in some direction would otherwise give that direction no width.
    SpTboxREC box = boundaryBox;
    padDegenerateBoxDimensions(&box);
    double y[3];
    // This order makes xDirection, y and normal a right-handed frame.
    crossProduct(y, normal, xDirection);
    return makePlanePatchOverBox(origin, xDirection, y, box);
}

// A plane has no radii, so the base class's scaling is not called.
void SpTplane::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(origin);
    matrix.transformNormal(normal);
    matrix.transformDirection(xDirection, 3);
}

bool SpTplane::isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const
{
    if (other.type != type) return false;
    const auto& o = static_cast<const SpTplane&>(other);
    // Bit 0 of flags lets planes with opposite normals count as the same.
    if (!axesAligned(normal, o.normal, flags & 1)) return false;
    const double d = tol.linearAccuracy();
    // The origins may lie anywhere in the plane: (0,0,0) and (100,50,0) match for two planes z =
    // 0. Each origin is measured against the other plane, so the order of the two forms does not
    // matter.
    return planeDistance(o.origin, o.normal, origin) <= d && planeDistance(origin, normal, o.origin) <= d;
}

// The order of these calls is the layout of the stored record. Moving, adding or dropping one
// changes what existing model files mean; the same holds for the walks of the other forms.
void SpTplane::visitFields(SpTanalyFIELDS& io)
{
    io.point(origin);
    io.point(normal);
    io.flag(orthoFlag);
}

// ---- sphere ---------------------------------------------------------------------------------

SpTsphere::SpTsphere(const double* c, double r, const double* a, int32_t row)
    : SpTanalySRF(kAnalySphere), radius(r), rowIndex(row)
{
    copy3(centre, c);
    copy3(axis, a);
}

// The axis is moved too although the sphere's shape does not depend on it, because pointAtAngles
// measures its angles from it.
void SpTsphere::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(centre);
    matrix.transformDirection(axis, 3);
    SpTanalySRF::transform(matrix);
}

bool SpTsphere::isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int) const
{
    if (other.type != type) return false;
    const auto& o = static_cast<const SpTsphere&>(other);
    const double d = tol.linearAccuracy();
    // Axis and row index are left out on purpose of shape: a sphere is the same set of points
    // wherever its poles lie.
    return withinTol(radius, o.radius, d) && pointsWithin(centre, o.centre, d);
}

// angles[0] turns about the axis starting at x, angles[1] is the latitude, from -pi / 2 to pi / 2
// between the poles. Radius 2 and angles (0, pi / 2) give centre + 2 * axis. x must be a unit
// vector perpendicular to axis. The normal points outwards and is skipped when null.
void SpTsphere::pointAtAngles(const double* angles, const double* x, double* point, double* normal) const
{
    double y[3];
    crossProduct(y, axis, x);
    const double cu = std::cos(angles[0]), su = std::sin(angles[0]);
    const double cv = std::cos(angles[1]), sv = std::sin(angles[1]);
    for (int k = 0; k < 3; ++k) {
        point[k] = centre[k] + radius * cv * cu * x[k] + radius * cv * su * y[k] + radius * sv * axis[k];
        if (normal) normal[k] = cu * cv * x[k] + su * cv * y[k] + sv * axis[k];
    }
}

void SpTsphere::visitFields(SpTanalyFIELDS& io)
{
    io.point(centre);
    io.real(radius);
    io.point(axis);
    io.rowIndex(rowIndex);
}

// ---- torus ----------------------------------------------------------------------------------

SpTtorus::SpTtorus(const double* c, const double* a, double major, double minor, int32_t row)
    : SpTanalySRF(kAnalyTorus), majorRadius(major), minorRadius(minor), rowIndex(row)
{
    copy3(centre, c);
    copy3(axis, a);
}

// The base class call at the end scales both radii by the same factor, so the proportions of the
// torus are kept.
void SpTtorus::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(centre);
    matrix.transformDirection(axis, 3);
    SpTanalySRF::transform(matrix);
}

bool SpTtorus::isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int) const
{
    if (other.type != type) return false;
    const auto& o = static_cast<const SpTtorus&>(other);
    const double d = tol.linearAccuracy();
    return withinTol(majorRadius, o.majorRadius, d) && withinTol(minorRadius, o.minorRadius, d) &&
           pointsWithin(centre, o.centre, d);
}

void SpTtorus::pointAtAngles(const double* angles, const double* x, double* point, double* normal) const
{
    double y[3];
    crossProduct(y, axis, x);
    const double cu = std::cos(angles[0]), su = std::sin(angles[0]);
    const double cv = std::cos(angles[1]), sv = std::sin(angles[1]);
    // Distance of the point from the torus axis. With radii 5 and 1 it is 6 on the outside (angle
    // 0), 4 on the inside (pi) and 5 at the top of the tube (pi / 2). The normal below is that of
    // the tube and does not depend on either radius.
    const double ring = majorRadius + minorRadius * cv;
    for (int k = 0; k < 3; ++k) {
        point[k] = centre[k] + ring * (cu * x[k] + su * y[k]) + minorRadius * sv * axis[k];
        if (normal) normal[k] = cu * cv * x[k] + su * cv * y[k] + sv * axis[k];
    }
}

// The axis comes before the radii here, while a sphere stores its radius before the axis; the
// order cannot be carried over from one form to the other.
void SpTtorus::visitFields(SpTanalyFIELDS& io)
{
    io.point(centre);
    io.point(axis);
    io.real(majorRadius);
    io.real(minorRadius);
    io.rowIndex(rowIndex);
}

// ---- circular cylinder ----------------------------------------------------------------------

SpTcirCYLINDER::SpTcirCYLINDER(const double* p, const double* a, double r, int32_t row)
    : SpTanalySRF(kAnalyCirCylinder), radius(r), rowIndex(row)
{
    copy3(axisPoint, p);
    copy3(axis, a);
}

// The axis point follows the whole matrix, the axis its direction part, and the radius the scale
// found by the base class.
void SpTcirCYLINDER::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(axisPoint);
    matrix.transformDirection(axis, 3);
    SpTanalySRF::transform(matrix);
}

bool SpTcirCYLINDER::isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int flags) const
{
    if (other.type != type) return false;
    const auto& o = static_cast<const SpTcirCYLINDER&>(other);
    const double d = tol.linearAccuracy();
    // The axis points may sit at different heights: with radius 3 about z, the points (0,0,0) and
    // (0,0,40) describe the same cylinder. Bit 0 of flags also admits axes of opposite sense.
    return withinTol(radius, o.radius, d) && axesAligned(axis, o.axis, flags & 1) &&
           axisLinesMeet(axisPoint, axis, o.axisPoint, o.axis, d);
}

void SpTcirCYLINDER::visitFields(SpTanalyFIELDS& io)
{
    io.point(axisPoint);
    io.point(axis);
    io.real(radius);
    io.rowIndex(rowIndex);
}

// ---- elliptic cylinder ----------------------------------------------------------------------

SpTellCYLINDER::SpTellCYLINDER(const double* p, const double* major, double a, double b,
                               const double* ax, int32_t row)
    : SpTanalySRF(kAnalyEllCylinder), majorRadius(a), minorRadius(b), rowIndex(row)
{
    copy3(axisPoint, p);
    copy3(majorDirection, major);
    copy3(axis, ax);
}

void SpTellCYLINDER::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(axisPoint);
    // The major direction has to turn together with the axis, or the ellipse would no longer lie
    // across it.
    matrix.transformDirection(majorDirection, 3);
    matrix.transformDirection(axis, 3);
    SpTanalySRF::transform(matrix);
}

bool SpTellCYLINDER::isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int) const
{
    if (other.type != type) return false;
    const auto& o = static_cast<const SpTellCYLINDER&>(other);
    const double d = tol.linearAccuracy();
    return withinTol(majorRadius, o.majorRadius, d) && withinTol(minorRadius, o.minorRadius, d) &&
           axesSameSense(axis, o.axis) && axisLinesMeet(axisPoint, axis, o.axisPoint, o.axis, d);
}

// The axis is stored last, after the radii, in contrast to the circular cylinder.
void SpTellCYLINDER::visitFields(SpTanalyFIELDS& io)
{
    io.point(axisPoint);
    io.point(majorDirection);
    io.real(majorRadius);
    io.real(minorRadius);
    io.point(axis);
    io.rowIndex(rowIndex);
}

// ---- circular cone --------------------------------------------------------------------------

SpTcirCONE::SpTcirCONE(const double* c, double r, double half, const double* a, int32_t row)
    : SpTanalySRF(kAnalyCirCone), baseRadius(r), halfAngle(half), rowIndex(row)
{
    copy3(baseCentre, c);
    copy3(axis, a);
}

// A positive half-angle puts the apex ahead of the base along the axis: radius 2 at 45 degrees
// gives a distance of 2. Half-angle 0 makes the division infinite or undefined; the result is then
// false and out is not written.
bool SpTcirCONE::apex(double* out) const
{
    const double d = apexDistance(baseRadius, halfAngle);
    if (!std::isfinite(d)) return false;
    pointAlongAxis(out, baseCentre, d, axis);
    return true;
}

void SpTcirCONE::keepBaseOffApex()
{
    const double d = apexDistance(baseRadius, halfAngle);
    // Written as a negation so that an undefined distance leaves the cone alone, just as an
    // infinite one does.
    if (!(d < kApexClearance)) return;
    // Shifts the base along the axis until the apex lies kApexClearance ahead, then gives it the
    // radius the cone has there. Radius 0 at 45 degrees: d = 0, the base steps back by 0.0001 and
    // the radius becomes 0.0001. Apex and half-angle stay as they were, and d must be taken before
    // the radius changes.
    pointAlongAxis(baseCentre, baseCentre, d - kApexClearance, axis);
    baseRadius = std::tan(halfAngle) * kApexClearance;
}

// The half-angle needs no update because rotation and uniform scaling keep angles.
void SpTcirCONE::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(baseCentre);
    matrix.transformDirection(axis, 3);
    SpTanalySRF::transform(matrix);
}

namespace {

// Cones without an apex (zero half-angles) are cylinders: they match by their base radii.
template <class Cone>
bool conesMeetAtApex(const Cone& a, const Cone& b, double tol, bool radiiMatch)
{
    // The apex identifies a cone better than its base, which may be cut anywhere: at 45 degrees,
    // radius 2 at height 0 and radius 1 at height 1 belong to one cone with its apex at height 2.
    // pa and pb are set only when both cones have an apex, hence the test before their use.
    double pa[3], pb[3];
    const bool hasA = a.apex(pa), hasB = b.apex(pb);
    if (hasA != hasB) return false;
    return hasA ? pointsWithin(pa, pb, tol) : radiiMatch;
}

} // namespace

bool SpTcirCONE::isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int) const
{
    if (other.type != type) return false;
    const auto& o = static_cast<const SpTcirCONE&>(other);
    const double d = tol.linearAccuracy();
    // Base radii are compared just for the case without an apex; two different base circles of one
    // cone still match.
    return withinTol(halfAngle, o.halfAngle, angularTolerance()) && axesSameSense(axis, o.axis) &&
           axisLinesMeet(baseCentre, axis, o.baseCentre, o.axis, d) &&
           conesMeetAtApex(*this, o, d, withinTol(baseRadius, o.baseRadius, d));
}

void SpTcirCONE::visitFields(SpTanalyFIELDS& io)
{
    io.point(baseCentre);
    io.real(baseRadius);
    io.real(halfAngle);
    io.point(axis);
    io.rowIndex(rowIndex);
}

// ---- elliptic cone --------------------------------------------------------------------------

SpTellCONE::SpTellCONE(const double* c, const double* major, double a, double b, double ha,
                       double hb, const double* ax, int32_t row)
    : SpTanalySRF(kAnalyEllCone), majorRadius(a), minorRadius(b), majorHalfAngle(ha),
      minorHalfAngle(hb), rowIndex(row)
{
    copy3(baseCentre, c);
    copy3(majorDirection, major);
    copy3(axis, ax);
}

bool SpTellCONE::apex(double* out) const
{
    // Each semi-axis gives its own distance, and both agree for a consistent cone: radii 4 and 2
    // with tangents 2 and 1 both give 2. The mean evens out small differences. One infinite
    // distance is enough for the cone to have no apex.
    const double d1 = apexDistance(majorRadius, majorHalfAngle);
    const double d2 = apexDistance(minorRadius, minorHalfAngle);
    if (!std::isfinite(d1) || !std::isfinite(d2)) return false;
    pointAlongAxis(out, baseCentre, 0.5 * (d1 + d2), axis);
    return true;
}

void SpTellCONE::keepBaseOffApex()
{
    // The major semi-axis alone decides whether the base is too near and how far it moves. Both
    // radii are then worked out from their own half-angles at the same clearance.
    const double d = apexDistance(majorRadius, majorHalfAngle);
    if (!(d < kApexClearance)) return;
    pointAlongAxis(baseCentre, baseCentre, d - kApexClearance, axis);
    majorRadius = std::tan(majorHalfAngle) * kApexClearance;
    minorRadius = std::tan(minorHalfAngle) * kApexClearance;
}

void SpTellCONE::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(baseCentre);
    // As for the elliptic cylinder, the major direction moves with the axis; the two half-angles
    // stay.
    matrix.transformDirection(majorDirection, 3);
    matrix.transformDirection(axis, 3);
    SpTanalySRF::transform(matrix);
}

bool SpTellCONE::isSameSurface(const SpTanalySRF& other, SpTtolerances& tol, int) const
{
    if (other.type != type) return false;
    const auto& o = static_cast<const SpTellCONE&>(other);
    // Two tolerances: d for lengths and positions, a for the half-angles.
    const double d = tol.linearAccuracy(), a = angularTolerance();
    return withinTol(majorHalfAngle, o.majorHalfAngle, a) && withinTol(minorHalfAngle, o.minorHalfAngle, a) &&
           axesSameSense(axis, o.axis) && axisLinesMeet(baseCentre, axis, o.baseCentre, o.axis, d) &&
           conesMeetAtApex(*this, o, d,
                           withinTol(majorRadius, o.majorRadius, d) && withinTol(minorRadius, o.minorRadius, d));
}

void SpTellCONE::visitFields(SpTanalyFIELDS& io)
{
    io.point(baseCentre);
    io.point(majorDirection);
    io.real(majorRadius);
    io.real(minorRadius);
    // Both half-angles are stored instead of being derived from the radii, since apex() divides
    // each radius by the tangent of its own angle.
    io.real(majorHalfAngle);
    io.real(minorHalfAngle);
    io.point(axis);
    io.rowIndex(rowIndex);
}

// ---- revolution and extrusion ---------------------------------------------------------------

SpTrevolveSRF::SpTrevolveSRF(const double* p, const double* a, int32_t row)
    : SpTanalySRF(kAnalyRevolution), rowIndex(row)
{
    copy3(axisPoint, p);
    copy3(axis, a);
}

// The copy starts without a profile. Copying the bare pointer would leave two destructors
// releasing a single reference; whoever needs the profile in the copy calls setProfile.
SpTrevolveSRF::SpTrevolveSRF(const SpTrevolveSRF& other)
    : SpTanalySRF(other), rowIndex(other.rowIndex), profile(nullptr)
{
    copy3(axisPoint, other.axisPoint);
    copy3(axis, other.axis);
}

SpTrevolveSRF::~SpTrevolveSRF() { SpTrCOUNT::release(profile); }

// The form takes a reference of its own, which the destructor or the next setProfile gives back.
void SpTrevolveSRF::setProfile(SpTgeomBSPLcrv* curve) { replaceProfile(profile, curve); }

// The size of the surface lies in the profile, not in a radius, so the profile is transformed and
// the base class's scaling is not used.
void SpTrevolveSRF::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformPoint(axisPoint);
    matrix.transformDirection(axis, 3);
    transformProfile(profile, matrix);
}

bool SpTrevolveSRF::exceedsRadiusLimit(const SpTgeomBSPLsrf& surface) const
{
    double distance = 0.0;
    // Only the distance is wanted here; it is measured over the rows that rowIndex selects, so the
    // index must fit the surface passed in.
    farthestRowFromAxis(surface, rowIndex, axisPoint, axis, &distance);
    return distance > kRevolutionRadiusLimit;
}

// The profile is not part of the walk: a form read from a model file has its axis and row index,
// and needs setProfile before the profile can be used.
void SpTrevolveSRF::visitFields(SpTanalyFIELDS& io)
{
    io.point(axisPoint);
    io.point(axis);
    io.rowIndex(rowIndex);
}

SpTextrudeSRF::SpTextrudeSRF(const double* d, int32_t row) : SpTanalySRF(kAnalyExtrusion), rowIndex(row)
{
    copy3(direction, d);
}

// As with the surface of revolution, the profile is not shared with the copy.
SpTextrudeSRF::SpTextrudeSRF(const SpTextrudeSRF& other)
    : SpTanalySRF(other), rowIndex(other.rowIndex), profile(nullptr)
{
    copy3(direction, other.direction);
}

SpTextrudeSRF::~SpTextrudeSRF() { SpTrCOUNT::release(profile); }

void SpTextrudeSRF::setProfile(SpTgeomBSPLcrv* curve) { replaceProfile(profile, curve); }

// An extrusion has a direction but no position of its own; its place and size come from the
// profile, which therefore must be moved along.
void SpTextrudeSRF::transform(const SpTviewMATRIX& matrix)
{
    matrix.transformDirection(direction, 3);
    transformProfile(profile, matrix);
}

// Only direction and row index are stored, again without the profile.
void SpTextrudeSRF::visitFields(SpTanalyFIELDS& io)
{
    io.point(direction);
    io.rowIndex(rowIndex);
}

// ---- frames ---------------------------------------------------------------------------------

void orthonormalizeFrame(double* frame) { completeOrthonormalFrame(frame + 9, frame + 3, frame + 6); }
