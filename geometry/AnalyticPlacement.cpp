// Turning senses, swept angles and seams of analytic forms read from their B-spline control nets.
#include "geometry/AnalyticPlacement.h"

#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SweptSurfaces.h"

#include <cmath>
#include <vector>

namespace {

// Below this gap (about 2.9 degrees) a surface counts as closed about its axis.
constexpr double kClosedSlack = 0.05;
// Two pi less 0.0001. A followed angle above it is reported as exactly kTwoPi, so rounding at the
// last control point does not leave a closed row just short of a turn.
constexpr double kNearlyFullTurn = 6.2830853071795865;

// Adds up the projections of a curve's chords on a direction. The inner terms cancel, so the total
// is the projection of last point minus first point, whatever the curve does between them.
class SpTcomputeDIRSUM : public SpTcomputeUNARY {
public:
    SpTcomputeDIRSUM(const SpTgeomBSPLcrv& c, const double* direction)
        : SpTcomputeUNARY(c.points, c.dim, c.nonRational != 0, c.n() + 1,
                          static_cast<int64_t>(c.dim) * static_cast<int64_t>(sizeof(double))),
          direction(direction)
    {
    }
    void compute(const double* chord, int32_t) override
    {
        for (int k = 0; k < dimension && k < 3; ++k) total += chord[k] * direction[k];
    }

    const double* direction;
    double total = 0.0;
};

// Sums the cross products of neighbouring points' radial vectors about an axis, which gives twice
// the area vector of the fan they span. Its sign along the axis tells the turning sense: about z,
// (1,0,0) followed by (0,1,0) adds (0,0,1), a counter-clockwise step.
class SpTcomputeAREA : public SpTcomputeBINARY {
public:
    SpTcomputeAREA(const double* points, int32_t coords, bool cartesian, int32_t count, int64_t stride,
                   const double* axisPoint, const double* axis)
        : SpTcomputeBINARY(points, coords, cartesian, count, stride), axisPoint(axisPoint), axis(axis)
    {
    }
    void compute(const double* a, const double* b, int32_t index) override
    {
        if (index >= lastIndex) return; // the polygon's closing edge is no part of the row
        double ra[3], rb[3], c[3];
        radial(a, ra);
        radial(b, rb);
        crossProduct(c, ra, rb);
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
    }

    const double* axisPoint;
    const double* axis;
    double sum[3] = {0.0, 0.0, 0.0};

private:
    // Takes the axial part out of P - axisPoint. The axis must have unit length, or the wrong
    // amount is subtracted.
    void radial(const double* P, double* r) const
    {
        double v[3];
        for (int k = 0; k < 3; ++k) v[k] = P[k] - axisPoint[k];
        const double along = dotProduct(v, axis, 3);
        for (int k = 0; k < 3; ++k) r[k] = v[k] - along * axis[k];
    }
};

// Reads point i of a row that runs along d, so the row number is the index in the other direction.
void rowPoint(const SpTgeomBSPLsrf& s, SpTsrfDIRECTION d, int row, int i, double* P)
{
    if (d == kSrfDirectionU) {
        s.getControlPoint(i, row, P);
    } else {
        s.getControlPoint(row, i, P);
    }
}

// Direction at angle h from ref about the axis.
void turned(const double* axis, const double* ref, double h, double* out)
{
    // For a unit axis and a unit ref perpendicular to it, p is the direction a quarter turn on
    // from ref, and the result has unit length too.
    double p[3];
    crossProduct(p, axis, ref);
    for (int k = 0; k < 3; ++k) out[k] = std::cos(h) * ref[k] + std::sin(h) * p[k];
}

// Takes a sweep of either sign: 6.25 leaves a gap of about 0.033 and counts as closed, 6.2 leaves
// about 0.083 and stays open.
bool closedAbout(double sweep) { return std::fabs(kTwoPi - std::fabs(sweep)) < kClosedSlack; }

} // namespace

// A total of zero answers true, so a closed curve, or one whose ends differ only across the
// direction, counts as running along it.
bool SpTrevolveSRF::CrvInAxisDirP(const SpTgeomBSPLcrv& curve, const double* direction)
{
    SpTcomputeDIRSUM walk(curve, direction);
    walk.forEachChord();
    return walk.total >= 0.0;
}

// The result is not normalised: its length is twice the enclosed area, and it is zero for a row on
// the axis. Callers that need a direction must normalise it themselves.
void SpTrevolveSRF::GetRevCirCtlptCrvNormal(const SpTgeomBSPLsrf& surface, SpTsrfDIRECTION d, int row,
                                            const double* axisPoint, const double* axisDirection, double* out)
{
    const int count = surface.n(d) + 1;
    const double* first = d == kSrfDirectionU ? surface.netPoint(0, row) : surface.netPoint(row, 0);
    // netStride counts doubles while the walker steps in bytes, hence the factor.
    const int64_t stride = static_cast<int64_t>(surface.netStride(d)) * static_cast<int64_t>(sizeof(double));
    SpTcomputeAREA walk(first, surface.dim, surface.nonRational != 0, count, stride, axisPoint, axisDirection);
    walk.forEachEdge();
    for (int k = 0; k < 3; ++k) out[k] = walk.sum[k];
}

// rowIndex names the parameter direction the circles run along. The reference direction is not
// needed here and is dropped.
double SpTrevolveSRF::sweepAngleOf(const SpTgeomBSPLsrf& surface) const
{
    double ref[3];
    return sweepAngleAboutAxis(static_cast<SpTsrfDIRECTION>(rowIndex), axisPoint, axis, surface, ref);
}

double sweepAngleAboutAxis(SpTsrfDIRECTION d, const double* axisPoint, const double* A,
                           const SpTgeomBSPLsrf& surface, double* ref)
{
    double distance = 0.0;
    // The farthest row has the longest radial vectors, so its angles suffer least from rounding. A
    // negative answer means there is no row off the axis to measure.
    const int row = farthestRowFromAxis(surface, d, axisPoint, A, &distance);
    if (row < 0) return kTwoPi;
    double P[3], v[3], p[3];
    rowPoint(surface, d, row, 0, P);
    for (int k = 0; k < 3; ++k) v[k] = P[k] - axisPoint[k];
    const double along = dotProduct(v, A, 3);
    for (int k = 0; k < 3; ++k) v[k] -= along * A[k];
    normalizeVector(ref, v, 3);
    crossProduct(p, A, ref);
    double angle = 0.0;
    // v keeps its axial part here, as p and ref are both perpendicular to A and the two dot
    // products ignore it. Each atan2 result lies within half a turn of zero and is moved next to
    // the previous angle: points at 0, 90, 180 and 270 degrees end at 3 pi / 2, not at -pi / 2.
    // Neighbouring points must therefore be less than half a turn apart.
    for (int i = 1; i <= surface.n(d); ++i) {
        rowPoint(surface, d, row, i, P);
        for (int k = 0; k < 3; ++k) v[k] = P[k] - axisPoint[k];
        angle = unwrapAngleNear(angle, std::atan2(dotProduct(v, p, 3), dotProduct(v, ref, 3)));
    }
    return angle > kNearlyFullTurn ? kTwoPi : angle;
}

namespace {

// The reference direction, any perpendicular of the axis when the rows lie on it.
double sweepWithReference(SpTsrfDIRECTION d, const double* axisPoint, const double* A,
                          const SpTgeomBSPLsrf& surface, double* ref)
{
    double distance = 0.0;
    // The row search is repeated here because sweepAngleAboutAxis also answers 2 pi for rows on
    // the axis, but without setting ref.
    if (farthestRowFromAxis(surface, d, axisPoint, A, &distance) < 0) {
        perpendicularUnitVector(A, ref);
        return kTwoPi;
    }
    return sweepAngleAboutAxis(d, axisPoint, A, surface, ref);
}

} // namespace

// Puts the seam where it does not cut the surface: at the first control point's direction when the
// row closes, otherwise in the middle of the gap.
void chooseSeamDirection(SpTsrfDIRECTION d, const double* axisPoint, const double* A, const SpTgeomBSPLsrf& surface,
                         double* seam)
{
    double ref[3];
    const double sweep = sweepWithReference(d, axisPoint, A, surface, ref);
    if (closedAbout(sweep)) {
        for (int k = 0; k < 3; ++k) seam[k] = ref[k];
        return;
    }
    // The gap runs from the sweep's end on to a full turn in the same sense, and h is its middle.
    // A sweep of pi / 2 gives 5 pi / 4, halfway between 90 and 360 degrees; a sweep of -pi / 2
    // gives -5 pi / 4.
    const double h = sweep > 0.0 ? (sweep + kTwoPi) / 2.0 : (sweep - kTwoPi) / 2.0;
    turned(A, ref, h, seam);
}

bool directionInGap(SpTsrfDIRECTION d, const double* axisPoint, const double* A, const SpTgeomBSPLsrf& surface,
                    const double* v)
{
    double ref[3], p[3];
    const double sweep = sweepWithReference(d, axisPoint, A, surface, ref);
    // A closed row has no gap, so the half turn facing the seam at ref stands in for it.
    if (closedAbout(sweep)) return dotProduct(v, ref, 3) > 0.0;
    crossProduct(p, A, ref);
    // ref and p are perpendicular to A, so an axial part of v has no effect on the angle.
    const double a = std::atan2(dotProduct(p, v, 3), dotProduct(ref, v, 3));
    return !isAngleOnArc(0.0, sweep / 2.0, sweep, a);
}

namespace {

// A rotational form's orientation byte, read the other way when the circles run along the second
// direction.
bool flipOf(int32_t rowIndex, uint8_t orientation) { return rowIndex == 1 ? orientation == 0 : orientation != 0; }

} // namespace

bool formNormalAgainstSurface(const SpTanalySRF& form)
{
    switch (form.type) {
    case kAnalySphere: {
        const auto& sphere = static_cast<const SpTsphere&>(form);
        return flipOf(sphere.rowIndex, sphere.meridianReversed);
    }
    case kAnalyTorus: {
        const auto& torus = static_cast<const SpTtorus&>(form);
        return flipOf(torus.rowIndex, torus.tubeTurnsWithSpine);
    }
    case kAnalyCirCylinder: {
        const auto& cylinder = static_cast<const SpTcirCYLINDER&>(form);
        return flipOf(cylinder.rowIndex, cylinder.rulingsReversed);
    }
    case kAnalyCirCone: {
        const auto& cone = static_cast<const SpTcirCONE&>(form);
        // The two conditions cancel each other: a cone whose rulings call for a flip and whose
        // turnsWithAxis is unset ends up not flipped.
        return flipOf(cone.rowIndex, cone.rulingsReversed) != !cone.turnsWithAxis;
    }
    default: return false;
    }
}

void SpTcirCONE::seamDirection(const SpTgeomBSPLsrf& surface, double* out) const
{
    double a[3];
    // With turnsWithAxis unset the sweep is followed about the reversed axis.
    for (int k = 0; k < 3; ++k) a[k] = turnsWithAxis ? axis[k] : -axis[k];
    chooseSeamDirection(static_cast<SpTsrfDIRECTION>(rowIndex), baseCentre, a, surface, out);
}

namespace {

// An ellipse maps onto itself under a half turn, so -major serves as its major direction just as
// well. The opposite is handed out without a test of its own; the return value says whether major
// was kept.
bool majorIntoGap(const SpTgeomBSPLsrf& surface, int row, const double* centre, const double* a,
                  const double* major, double* out)
{
    const bool in = directionInGap(static_cast<SpTsrfDIRECTION>(row), centre, a, surface, major);
    for (int k = 0; k < 3; ++k) out[k] = in ? major[k] : -major[k];
    return in;
}

} // namespace

bool SpTellCONE::seamMajorDirection(const SpTgeomBSPLsrf& surface, double* out) const
{
    double a[3];
    for (int k = 0; k < 3; ++k) a[k] = turnsWithAxis ? axis[k] : -axis[k];
    return majorIntoGap(surface, rowIndex, baseCentre, a, majorDirection, out);
}

bool SpTellCYLINDER::seamMajorDirection(const SpTgeomBSPLsrf& surface, double* out) const
{
    // The cylinder's axis is used as stored, without the sign change the cone needs.
    return majorIntoGap(surface, rowIndex, axisPoint, axis, majorDirection, out);
}

// Moves one of the two control rows onto the cone's apex, in place. It answers false, with the net
// untouched, when the surface or the form does not allow it.
bool SpTcirCONE::collapseRowToBaseCentre(SpTgeomBSPLsrf& surface) const
{
    const int along = rowIndex, across = 1 - rowIndex;
    // Needs a plain rational surface with exactly two rows across the rulings, as the code below
    // reads and writes the weight in the fourth coordinate.
    if (surface.kind() == kSrfOffset || surface.n(across) != 1 || surface.nonRational) return false;
    const int a = rulingsReversed ? 0 : 1;
    const int b = 1 - a;
    auto at = [&](int row, int i) { return across == 1 ? surface.netPoint(i, row) : surface.netPoint(row, i); };
    // The row goes onto the apex itself: the base circle is the larger end of a recognised cone,
    // and its centre would flatten the face into a disc. A cylinder has no apex to go to.
    double top[3];
    if (!apex(top)) return false;
    const double same = toleranceSettings.sameWeightTolerance;
    auto fromApex = [&](const double* P) {
        const double E[3] = {P[0] / P[3], P[1] / P[3], P[2] / P[3]};
        return std::sqrt(distanceSquared(E, top, 3));
    };
    // Every weight pair is checked before any point moves, so a refusal leaves the net whole.
    double nearA = 0.0, nearB = 0.0;
    for (int i = 0; i <= surface.n(along); ++i) {
        // Written as a negation so that a weight that is not a number is refused as well.
        if (!(std::fabs(at(a, i)[3] - at(b, i)[3]) < same)) return false;
        nearA += fromApex(at(a, i));
        nearB += fromApex(at(b, i));
    }
    // Only the row on the apex side moves: the other would turn the cone inside out.
    if (!(nearA <= nearB)) return false;
    // Points are stored multiplied by their weight, and each takes the weight of its partner on
    // the other row. An apex at (0,0,5) with weight 0.5 is stored as (0,0,2.5,0.5).
    for (int i = 0; i <= surface.n(along); ++i) {
        double* A = at(a, i);
        const double w = at(b, i)[3];
        for (int k = 0; k < 3; ++k) A[k] = top[k] * w;
        A[3] = w;
    }
    // The net was written directly through its pointers, so results cached from the old points
    // have to go.
    surface.clearCaches();
    return true;
}
