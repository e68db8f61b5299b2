// Patches of planes, cylinders, cones, elliptic cylinders and cones, extrusions and surfaces of
// revolution over face boundaries.
#include "algorithms/AnalyticPatches.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/SpTangleINVSobj.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/Conics.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/RevolvedSurfaces.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SubCurves.h"
#include "geometry/SweptSurfaces.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr double kDegree = kTwoPi / 360.0;
// A boundary this far up the axis from the frame's origin moves the origin first: the patch's
// control points would otherwise lose digits to the offset.
constexpr double kFarAlongAxis = 10000.0;
// 2 pi less one degree: a gap this long leaves a covered sliver.
constexpr double kNearlyFullGap = 6.265732014659643;

using CurveHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;

// The option is read at each call, not stored. When set, makeConePatch looks for a gap even if it
// was given a box, and makeRevolutionPatch doesn't reserve room for the profile's own angular
// spread.
bool senderFlag() { return translatorOptions.senderCompanionFlag; }

// A frame is twelve doubles: origin, x, y and z axis, three each.
void copyFrame(double* out, const double* frame) { std::memcpy(out, frame, 12 * sizeof(double)); }

// The pointers lead into the frame itself, so a later rotateFrameSeam on that frame shows through
// them.
const double* axisOf(const double* frame) { return frame + 9; }
const double* xOf(const double* frame) { return frame + 3; }

// The box is in the frame's coordinates, with heights along the axis in its third component; it
// stays empty when the loops bring no edge.
SpTboxREC loopsBoxInFrame(const SpTloopARRAY& loops, const double* frame)
{
    SpTboxREC box;
    boxOfLoopEdgesInFrame(loops, box, SpTviewMATRIX(frame, true));
    return box;
}

// Turns the uncovered gap into the covered range, widened into the gap by the margin at both ends.
// A gap from 1 to 3 with margin 0.1 gives lo 2.9 and hi 1.1: lo above hi means that the range runs
// on through angle zero.
SpTrange coveredFromGap(const SpTrange& gap, double margin)
{
    return SpTrange{normalizeAngle(gap.hi - margin), normalizeAngle(gap.lo + margin)};
}

// Homogeneous points squeezed along the frame's y axis by c about the plane through its origin.
void squeezeAlongY(SpTgeomBSPLsrf& s, const double* frame, double c)
{
    const double* O = frame;
    const double* x = frame + 3;
    const double* y = frame + 6;
    const double* z = frame + 9;
    // In plain coordinates the new y is oy + c * (y - oy); multiplied by the weight this is the
    // formula for sy. With c 0.5, oy 2 and y 6 the result is 4; at weight 0.5 the stored 3 becomes
    // 1.5 + 0.5 = 2, which is again 4. The weight itself stays. The point is rebuilt from its
    // three components, so the axes must be orthonormal.
    const double oy = dotProduct(O, y, 3);
    const int count = (s.n(0) + 1) * (s.n(1) + 1);
    for (int i = 0; i < count; ++i) {
        double* P = s.net + static_cast<size_t>(i) * s.dim;
        const double w = s.nonRational ? 1.0 : P[3];
        const double px = dotProduct(P, x, 3), py = dotProduct(P, y, 3), pz = dotProduct(P, z, 3);
        const double sy = c * py + (1.0 - c) * w * oy;
        for (int k = 0; k < 3; ++k) P[k] = px * x[k] + sy * y[k] + pz * z[k];
    }
    // The net was changed directly, so values cached from the old points have to go.
    s.clearCaches();
}

SpTgeomBSPLsrf* revolveProfile(const SpTgeomBSPLcrv& profile, const double* Q, const double* D, double a, double b,
                               bool keep)
{
    // The builder takes the axis as two points, so the direction is added to the axis point.
    const double tip[3] = {Q[0] + D[0], Q[1] + D[1], Q[2] + D[2]};
    return makeRevolvedBsplSurface(profile, Q, tip, a, b, keep);
}

} // namespace

// ---- shared rules ------------------------------------------------------------------------------

bool loopsHaveSeamEdge(const SpTloopARRAY& loops)
{
    // One seam edge in one loop is enough. The patch makers then skip the search for a gap and
    // keep the seam where the given frame or angles put it, because the boundary itself runs along
    // it. Missing loops and vertex uses are passed over.
    for (int32_t i = 0; i < loops.count; ++i) {
        if (!loops.items[i]) continue;
        for (SpTpLiter<SpTdbEDGEuse> it(loops.items[i]->uses); it.advance();) {
            SpTdbEDGE* e = it.item()->isVertexUse() ? nullptr : it.item()->edge();
            if (e && e->isSeam()) return true;
        }
    }
    return false;
}

// Uses the start vertex of the first real edge in the first loop only. The axis must have unit
// length, since d serves both as a height and as a factor. A vertex at height 25000 moves the
// origin up by 25000; one at 9000 leaves it alone. The move is along the axis, so the distance of
// points from the axis doesn't change.
void recentreFrameOnBoundary(double* origin, const double* axis, const SpTloopARRAY& loops)
{
    if (loops.count == 0 || !loops.items[0]) return;
    SpTdbVERTEX* v = nullptr;
    for (SpTpLiter<SpTdbEDGEuse> it(loops.items[0]->uses); it.advance();) {
        if (it.item()->isVertexUse()) continue;
        v = it.item()->startVertex();
        break;
    }
    if (!v) return;
    const double offset[3] = {v->position[0] - origin[0], v->position[1] - origin[1], v->position[2] - origin[2]};
    const double d = dotProduct(offset, axis, 3);
    if (std::fabs(d) < kFarAlongAxis) return;
    for (int k = 0; k < 3; ++k) origin[k] += d * axis[k];
}

// Brings an angle into the range from 0 up to but not including 2 pi: -0.5 becomes about 5.783.
// Infinity and NaN are returned unchanged, as an infinite angle would keep the loops below running
// for ever.
double normalizeAngle(double angle)
{
    if (!std::isfinite(angle)) return angle;
    while (angle < 0.0) angle += kTwoPi;
    while (angle >= kTwoPi) angle -= kTwoPi;
    return angle;
}

// Finds how far a patch may reach into the gap at each end, as an angle, or -1 when there is too
// little room. The unit is a length taken from the box size and the accuracy, with a floor near
// 5e-6, and becomes an angle through refRadius, which must therefore not be zero. The reserved
// angle is kept free at both ends.
double angularMargin(const SpTrange& gap, double reserved, const SpTboxREC& box, double refRadius,
                     const SpTtolerances& tol, double* ratio)
{
    double unit = 50.0 * boxLargestExtent(&box) * tol.currentAccuracy();
    if (unit < 1e-6) unit = 4.9999999999999996e-6;
    unit /= refRadius;
    const double L = gap.lo > gap.hi ? 0.0 : gap.hi - gap.lo;
    const double q = (L - 2.0 * reserved) / unit;
    // The ratio is handed out before the test for too little room, so a caller can read it even
    // when the margin is refused.
    if (ratio) *ratio = q;
    if (!(q > 1.0)) return -1.0;
    // With more than 11 units of room each end gets 5. With less, the ends share all but one unit:
    // q 5 gives 2 units each and leaves 1 open. Both rules give 5 at q 11, so the margin doesn't
    // jump there.
    const double k = q > 11.0 ? 5.0 : (q - 1.0) / 2.0;
    const double margin = k * unit + reserved;
    // Here the boundary covers less than a degree. The covered width is what the gap leaves plus
    // two margins, with 2 pi added when the range passes zero. The larger margin returned for a
    // thin sliver makes that width at least 4000 times sameKnotTolerance.
    if (gap.lo <= gap.hi && L > kNearlyFullGap) {
        const double a = normalizeAngle(gap.hi - margin), b = normalizeAngle(gap.lo + margin);
        double t = b - a;
        if (b < a) t += kTwoPi;
        // A covered sliver this thin would give a patch without a span: keep it measurable.
        if (t < 2000.0 * tol.sameKnotTolerance && t * refRadius < 10.0) return 2000.0 * tol.sameKnotTolerance;
    }
    return margin;
}

// Measures the loops with a box in model axes, not in the frame, as only its largest extent enters
// the margin. The -1 of angularMargin is passed on.
double marginForLoops(const SpTrange& gap, double reserved, const SpTloopARRAY& loops, double refRadius,
                      const SpTtolerances& tol)
{
    SpTboxREC box;
    boxOfLoopEdges(loops, box);
    padDegenerateBoxDimensions(&box);
    return angularMargin(gap, reserved, box, refRadius, tol, nullptr);
}

// Returns the angular width of a box that lies across the seam at angle zero or within 5 degrees
// of it, else -1. The box must be in the frame's coordinates; dividing y by yScale turns the
// ellipse back into a circle before angles are taken. Corners from -2 to 3 degrees give 5 degrees;
// corners from 20 to 30 give -1.
double seamStraddleWidth(const SpTboxREC& box, double yScale)
{
    double a = DBL_MAX, b = -DBL_MAX;
    SpTboxCornerITER it;
    initBoxCornerIter(&it, &box);
    while (const double* c = nextBoxCorner(&it)) {
        // A corner on the axis has no angle of its own, and atan2 would report one that means
        // nothing.
        if (std::fabs(c[0]) < 1e-6 && std::fabs(c[1]) < 1e-6) continue;
        const double angle = std::atan2(c[1] / yScale, c[0]);
        a = std::min(a, angle);
        b = std::max(b, angle);
    }
    if (b < a || b - a < 1e-10 || a > 5 * kDegree || b < -5 * kDegree) return -1.0;
    return b - a;
}

// Turns x by t radians about z, towards the old y, and then rebuilds y from z and the new x.
// Origin and z stay, so a surface of revolution about z keeps its shape and only its seam moves.
void rotateFrameSeam(double* frame, double t)
{
    double* x = frame + 3;
    double* y = frame + 6;
    double* z = frame + 9;
    const double c = std::cos(t), s = std::sin(t);
    for (int k = 0; k < 3; ++k) x[k] = c * x[k] + s * y[k];
    completeOrthonormalFrame(z, x, y);
}

// ---- planes, cylinders and cones ---------------------------------------------------------------

SpTgeomBSPLsrf* makeCylinderPatch(const double* givenFrame, double radius, const SpTloopARRAY& loops, double yScale,
                                  SpTtolerances& tol)
{
    // Origin shifts and seam turns happen on this copy; the caller's frame stays as it was.
    double frame[12];
    copyFrame(frame, givenFrame);
    recentreFrameOnBoundary(frame, axisOf(frame), loops);
    const SpTviewMATRIX toFrame(frame, true);
    SpTboxREC box;
    std::vector<SpTboxREC> loopBoxes;
    double largest = 0.0;
    // Each loop is measured alone because two things are needed: the joined box that the patch
    // must span, and the single sizes that tell a small hole from the rest.
    for (int32_t i = 0; i < loops.count; ++i) {
        SpTloopARRAY one(1);
        one.append(loops.items[i]);
        SpTboxREC b;
        boxOfLoopEdgesInFrame(one, b, toFrame);
        extendBoxByBox(&box, &b);
        if (!b.isEmpty()) largest = std::max(largest, boxLargestExtent(&b));
        loopBoxes.push_back(b);
    }
    // Small holes among several loops: the seam should keep clear of the first of them.
    const SpTboxREC* smallLoop = nullptr;
    if (loops.count >= 3)
        for (const SpTboxREC& b : loopBoxes)
            if (!b.isEmpty() && boxLargestExtent(&b) < 0.01 * largest) {
                smallLoop = &b;
                break;
            }
    if (loopsHaveSeamEdge(loops)) return makeCylinderPatchFromBox(radius, frame, axisOf(frame), xOf(frame), &box, true);
    SpTangleINVSobj inv(frame, &loops, radius, nullptr, yScale);
    inv.scanLoops();
    // Without a recorded range there is no gap to speak of, and the code runs on to the full patch
    // at the end.
    const SpTrange gap = inv.allRanges.count() > 0 ? inv.allRanges.largestGap() : kNoRange;
    double ratio = -1.0;
    bool turned = false;
    if (!gap.isEmpty()) {
        const double m = angularMargin(gap, 0.0, box, radius, tol, &ratio);
        if (m >= 0.0) {
            const SpTrange covered = coveredFromGap(gap, m);
            if (SpTgeomBSPLsrf* s = makeCylinderSectorPatch(radius, frame, axisOf(frame), xOf(frame), covered.lo,
                                                            covered.hi, &box, true))
                return s;
        }
        // With nothing reserved, a ratio above 1 also gives a margin, so this point is reached
        // only when the sector could not be built. The full patch is then made with its seam in
        // the middle of the gap, away from the boundary.
        if (ratio > 1.0) {
            rotateFrameSeam(frame, 0.5 * (gap.lo + gap.hi));
            turned = true;
        }
    }
    if (!turned && smallLoop) {
        const double w = seamStraddleWidth(*smallLoop, yScale);
        // Twice the width carries the seam past a hole that begins near it: a hole from -2 to 3
        // degrees is 5 wide and the seam moves to 10 degrees. Very narrow holes still get a turn
        // of 5 degrees.
        if (w > 0.0 && w < 10 * kDegree) rotateFrameSeam(frame, std::max(5 * kDegree, 2.0 * w));
    }
    return makeCylinderPatchFromBox(radius, frame, axisOf(frame), xOf(frame), &box, true);
}

SpTgeomBSPLsrf* makeEllipticCylinderPatch(const double* givenFrame, double a, double b, const SpTloopARRAY& loops,
                                          SpTtolerances& tol)
{
    double frame[12];
    copyFrame(frame, givenFrame);
    recentreFrameOnBoundary(frame, axisOf(frame), loops);
    const double c = b / a;
    // The elliptic patch is built as a circular one of radius a and squeezed afterwards. The ratio
    // goes along as yScale, so that boundary points on the ellipse are given the angles they have
    // on the circle.
    SpTgeomBSPLsrf* s = makeCylinderPatch(frame, a, loops, c, tol);
    if (!s) return nullptr;
    // makeCylinderPatch turned at most its own copy, so y here is still the direction of the
    // second half axis, whatever became of the seam.
    squeezeAlongY(*s, frame, c);
    // With equal half axes the surface is still a circular cylinder and keeps the kind and form it
    // was built with.
    if (std::fabs(a - b) >= 1e-10 && s->kind() == kSrfCylinder) {
        s->kindCode = kSrfTabulatedCylinder;
        auto* form = new SpTellCYLINDER(frame, xOf(frame), a, b, axisOf(frame), 0);
        form->formFlag = 0;
        s->setAnalyticForm(form, true);
    }
    return s;
}

SpTgeomBSPLsrf* makeConePatch(double* frame, double halfAngle, double radius, const SpTloopARRAY& loops,
                              const SpTboxREC* givenBox, double yScale, SpTtolerances& tol)
{
    const SpTviewMATRIX toFrame(frame, true);
    SpTboxREC box = loopsBoxInFrame(loops, frame);
    const bool given = givenBox && !givenBox->isEmpty();
    // At height z the cone's radius is radius + z * tanH, so the apex lies at -radius / tanH:
    // radius 2 at 45 degrees puts it at height -2. A zero tangent has no apex and must not reach
    // that division.
    const double tanH = std::tan(halfAngle);
    bool apexAdded = false;
    if (given) {
        // Without loops the region itself is all there is to cover.
        if (box.isEmpty()) {
            SpTboxREC region = *givenBox;
            transformBox(&region, toFrame);
            extendBoxByBox(&box, &region);
        }
        // With a given box one of its corners joins the cover whether or not there are loops.
        // Setting apexAdded rules out the sector patch further down.
        double A[3];
        boxCorner(givenBox, 7, A);
        toFrame.transformPoint(A);
        extendBoxByPoint(&box, A);
        apexAdded = true;
    } else if (tanH != 0.0 && !box.isEmpty()) {
        const double A[3] = {0.0, 0.0, -radius / tanH};
        if (isPointOutsideBox(&box, A, 0.0)) {
            double centre[3];
            boxCentre(&box, centre);
            // The apex is taken in only when its distance from the box centre is below five times
            // the largest extent: under 50 for a box of size 10. A more distant one would stretch
            // the patch far beyond the face.
            if (5.0 * boxLargestExtent(&box) > std::sqrt(distanceSquared(A, centre, 3))) {
                extendBoxByPoint(&box, A);
                apexAdded = true;
            }
        }
    }
    if (loopsHaveSeamEdge(loops))
        return makeConePatchFromBox(radius, halfAngle, frame, axisOf(frame), xOf(frame), &box, true);
    // The radii at the two ends of the box, without sign because the formula turns negative beyond
    // the apex. For radius 2, tangent 1 and heights -1 to 3 they are 1 and 5. The larger is the
    // reference for angles, which is why it must be above zero below.
    const double r0 = std::fabs(radius + box.minCorner[2] * tanH), r1 = std::fabs(radius + box.maxCorner[2] * tanH);
    const double rmax = std::max(r0, r1), rmin = std::min(r0, r1);
    SpTrange gap = kNoRange;
    if ((!given || senderFlag()) && loops.count > 0 && rmax > 0.0) {
        SpTangleINVSobj inv(frame, &loops, rmax, nullptr, yScale);
        inv.scanLoops();
        if (inv.allRanges.count() > 0) gap = inv.allRanges.largestGap();
    }
    if (!gap.isEmpty()) {
        padDegenerateBoxDimensions(&box);
        double ratio = -1.0;
        // A box that reaches the apex skips this block, the ratio stays -1, and neither a sector
        // is tried nor the seam turned. An added apex blocks only the sector; the seam may still
        // move into the gap.
        if (rmin > 1e-7) {
            const double m = angularMargin(gap, 0.0, box, rmax, tol, &ratio);
            if (m >= 0.0 && !apexAdded) {
                const SpTrange covered = coveredFromGap(gap, m);
                if (SpTgeomBSPLsrf* s = makeConeSectorPatch(radius, halfAngle, frame, axisOf(frame), xOf(frame),
                                                            covered.lo, covered.hi, &box, true))
                    return s;
            }
        }
        if (ratio > 1.0) rotateFrameSeam(frame, 0.5 * (gap.lo + gap.hi));
    }
    return makeConePatchFromBox(radius, halfAngle, frame, axisOf(frame), xOf(frame), &box, true);
}

SpTgeomBSPLsrf* makeEllipticConePatch(double* frame, double halfAngle, double a, double b, const SpTloopARRAY& loops,
                                      const SpTboxREC* givenBox, SpTtolerances& tol)
{
    const double c = b / a;
    SpTgeomBSPLsrf* s = makeConePatch(frame, halfAngle, a, loops, givenBox, c, tol);
    if (!s) return nullptr;
    squeezeAlongY(*s, frame, c);
    if (std::fabs(a - b) >= 1e-10 && s->kind() == kSrfCone) {
        s->kindCode = kSrfEllipticCone;
        const double down[3] = {-frame[9], -frame[10], -frame[11]};
        // The second half angle follows from scaling the slope by b / a: 45 degrees with a ratio
        // of 0.5 gives atan(0.5), about 26.6 degrees.
        auto* form = new SpTellCONE(frame, xOf(frame), a, b, halfAngle, std::atan(std::tan(halfAngle) * c), down, 0);
        form->formFlag = 0;
        s->setAnalyticForm(form, true);
    }
    return s;
}

// ---- swept surfaces ----------------------------------------------------------------------------

SpTgeomBSPLsrf* makeExtrusionPatch(const SpTgeomBSPLcrv& profile, const double* d, const SpTboxREC& box)
{
    // All changes are made to a copy, so the caller's profile keeps its place and dimension; the
    // holder releases the copy on each way out.
    CurveHolder copy(new SpTgeomBSPLcrv(profile));
    if (copy->is2D) copy->promoteTo3D();
    SpTboxREC own;
    computeCurveBox(&own, *copy, false);
    double C[3], p[2], g[2];
    boxCentre(&own, C);
    boxExtentAlongLine(&own, p, C, d);
    boxExtentAlongLine(&box, g, C, d);
    // Both extents are measured from the same centre C. The box's range grows by the profile's own
    // length along d at each end, so that the profile's hindmost points cross the whole box too. A
    // profile range of -1 to 1 and a box range of -5 to 5 give -7 to 7, then -7.7 to 7.7 with the
    // extra twentieth.
    const double e = p[0] > p[1] ? 0.0 : p[1] - p[0];
    g[0] -= e;
    g[1] += e;
    if (g[0] < g[1]) {
        const double grow = 0.05 * (g[1] - g[0]);
        g[0] -= grow;
        g[1] += grow;
    }
    // A range without length, or one left inverted by an empty box, gives no surface.
    if (!(g[0] < g[1])) return nullptr;
    const SpTviewMATRIX shift = SpTviewMATRIX::makeTranslation(g[0] * d[0], g[0] * d[1], g[0] * d[2]);
    copy->transform(shift, false);
    const double sweep[3] = {(g[1] - g[0]) * d[0], (g[1] - g[0]) * d[1], (g[1] - g[0]) * d[2]};
    return copy->extrudeByVector(sweep);
}

SpTgeomBSPLsrf* makeRevolutionPatch(const SpTgeomBSPLcrv& profile, const double* Q, const double* D,
                                    const SpTloopARRAY& loops, const SpTviewMATRIX* placement, double a, double b,
                                    SpTtolerances& tol)
{
    // A b of DBL_MAX means that the caller has no angles; the surface then makes a full turn from
    // zero, whatever a holds.
    if (loops.count == 0 || loopsHaveSeamEdge(loops)) {
        if (b == DBL_MAX) a = 0.0, b = kTwoPi;
        return revolveProfile(profile, Q, D, a, b, false);
    }
    // The x and y written here are only starting values. The next call turns x towards the profile
    // point farthest from the axis and gives that distance as R, the reference radius for the
    // angles below.
    double frame[12] = {Q[0], Q[1], Q[2], 1, 0, 0, 0, 1, 0, D[0], D[1], D[2]};
    double R = 0.0;
    if (!setXTowardsFarthestPoint(frame, profile, &R)) return nullptr;
    double spread = 0.0;
    // A profile that doesn't lie in one half plane through the axis takes up an angle of its own.
    // That spread, the full turn less its largest gap, is reserved at both ends of the loops' gap.
    // A profile without a gap counts as a full turn, and no margin is then found.
    if (!senderFlag()) {
        SpTangleINVSobj own(frame, nullptr, R, placement, 1.0);
        own.addCurve(const_cast<SpTgeomBSPLcrv&>(profile), 0, false);
        own.finish();
        if (own.allRanges.count() > 0) {
            const SpTrange g = own.allRanges.largestGap();
            spread = g.isEmpty() ? kTwoPi : kTwoPi - (g.hi - g.lo);
        }
    }
    SpTangleINVSobj inv(frame, &loops, R, placement, 1.0);
    inv.scanLoops();
    const SpTrange gap = inv.allRanges.soleLargestGap(inv.largestEdgeGap);
    if (!gap.isEmpty()) {
        const double m = marginForLoops(gap, spread, loops, R, tol);
        if (m >= 0.0) {
            const SpTrange covered = coveredFromGap(gap, m);
            if (SpTgeomBSPLsrf* s = revolveProfile(profile, Q, D, covered.lo, covered.hi, true)) return s;
        }
    }
    // Reached when no sector was made. Angles given by the caller are used unchanged; only an open
    // range is chosen here.
    if (b == DBL_MAX) {
        if (gap.isEmpty()) {
            a = 0.0;
            b = kTwoPi;
        } else {
            // A full turn whose seam lies in the middle of the gap.
            a = 0.5 * (gap.lo + gap.hi);
            b = a + kTwoPi - 1e-15;
        }
    }
    return revolveProfile(profile, Q, D, a, b, false);
}

SpTgeomBSPLsrf* makeTrimmedRevolutionPatch(const SpTgeomBSPLcrv& profile, const double* axisPoint, const double* D,
                                           const SpTloopARRAY& loops, const SpTviewMATRIX* placement, double a,
                                           double b, SpTtolerances& tol, double meshTolerance, double* usedAxisPoint)
{
    // The axis point is moved on this copy. The point in use goes out through usedAxisPoint, so
    // that the caller can describe the surface with the same origin.
    double Q[3] = {axisPoint[0], axisPoint[1], axisPoint[2]};
    CurveHolder piece;
    if (loops.count > 0) {
        recentreFrameOnBoundary(Q, D, loops);
        SpTboxREC box;
        if (placement) {
            boxOfLoopEdgesInFrame(loops, box, *placement);
        } else {
            boxOfLoopEdges(loops, box);
        }
        SpTgeomBSPLcrv& source = const_cast<SpTgeomBSPLcrv&>(profile);
        SpTboxREC own;
        computeCurveBox(&own, source, false);
        // The profile is cut only for a face of at most a twentieth of its size: with a profile
        // extent of 1000 the loops' box may measure up to 50. Otherwise the whole profile is used.
        if (!box.isEmpty() && !own.isEmpty() && boxLargestExtent(&box) <= 0.05 * boxLargestExtent(&own)) {
            double t0 = DBL_MAX, t1 = -DBL_MAX;
            SpTboxCornerITER it;
            initBoxCornerIter(&it, &box);
            // Each box corner is dropped onto the axis, and the profile point closest to that foot
            // gives a parameter; the lowest and highest bound the piece. Corners whose search
            // fails are left out, and if all fail t0 stays above t1 and nothing is cut.
            while (const double* corner = nextBoxCorner(&it)) {
                double dist = 0.0, s = 0.0, foot[3];
                projectPointOnLine(Q, D, corner, &dist, &s, foot);
                double t = 0.0, onCurve[3], d = DBL_MAX;
                if (closestPoint(source, foot, &t, onCurve, &d, tol, meshTolerance) != 1) continue;
                t0 = std::min(t0, t);
                t1 = std::max(t1, t);
            }
            if (t0 <= t1) {
                SpTgeomBSPLcrv* cut = localPiece(source, &t0, &t1, tol);
                if (!cut) return nullptr;
                // localPiece may return the source curve itself. The holder must not take that
                // one, since it belongs to the caller.
                if (cut != &source) piece = CurveHolder(cut);
            }
        }
    }
    if (usedAxisPoint) std::copy(Q, Q + 3, usedAxisPoint);
    return makeRevolutionPatch(piece ? *piece : profile, Q, D, loops, placement, a, b, tol);
}

void profileLineRangeForBox(double* range, const double* P, const double* d, const SpTboxREC& box,
                            const double* spinFrame)
{
    const double* O = spinFrame;
    const double* A = spinFrame + 9;
    double v[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]}, u[3], s[3];
    double n = 0.0;
    normalizeVectorLength(v, v, &n, 3);
    // u is the normal of the plane spanned by the axis and the line's direction, or by the axis
    // and v when the two are parallel. c then tells how far the line is from lying in a plane with
    // the axis: 0 when it does, up to 1 when it passes fully aside. A start point within 1e-4 of
    // the axis origin counts as 0.
    crossProduct(u, A, d);
    if (normalizeVector(u, u, 3) != kVecOk) {
        crossProduct(u, A, v);
        normalizeVector(u, u, 3);
    }
    const double c = n > 1e-4 ? std::fabs(dotProduct(v, u, 3)) : 0.0;
    if (n > 1e-4 && c >= 0.3) {
        std::copy(v, v + 3, s);
    } else {
        crossProduct(s, A, u);
    }
    normalizeVector(s, s, 3);
    boxExtentAlongLineObliquely(&box, range, P, d, s);
    // An empty range is returned as it is, so the caller has to check the order of the two ends.
    if (!(range[0] <= range[1])) return;
    const double length = range[1] - range[0];
    if (c > 1e-4) {
        // The farther the line stands off the axis plane, the more it's lengthened. At c 0.01 each
        // end gains half the length; at c 0.0004 the lower bound of 0.25 applies and each end
        // gains an eighth.
        const double grow = 0.5 * std::max(0.25, 10.0 * std::sqrt(c)) * length;
        range[0] -= grow;
        range[1] += grow;
        return;
    }
    range[0] -= 0.125 * length;
    range[1] += 0.125 * length;
    // A line through the spin axis stops there: past it the turned line would cover the
    // surface a second time.
    double mid[3], t1 = 0.0, t2 = 0.0, distance = DBL_MAX;
    // The side of the crossing that holds the middle of the range is kept: a range from -2 to 10
    // with the axis at 0 has its middle at 4 and becomes 0 to 10.
    if (closestApproachOfLines(P, d, O, A, false, mid, &t1, &t2, &distance) == kVecOk && distance < 1e-4) {
        if (0.5 * (range[0] + range[1]) < t1) {
            range[1] = std::min(range[1], t1);
        } else {
            range[0] = std::max(range[0], t1);
        }
    }
}

namespace {

// Gathers the circle and the spin axis for the helpers below. The pointers lead into the caller's
// two frames, which must outlive it; the directions are taken as unit vectors.
struct ProfileCircle {
    const double* C; // centre
    const double* x;
    const double* y;
    const double* N; // normal
    const double* Q; // spin axis point
    const double* A; // spin axis
    double r;
};

double distanceFromAxis(const ProfileCircle& c, const double* P) { return std::sqrt(distanceSquaredToLine(c.Q, c.A, P)); }

// The point of the circle at the sample's height and side of the axis: the sample's foot on the
// axis is carried into the circle's plane and across it; of two hits the one whose distance from
// the axis is nearer the sample's. False when the lines miss.
bool circlePointOfSample(const ProfileCircle& c, const double* S, double* hit)
{
    double dist = 0.0, t = 0.0, foot[3], m[3], across[3], X[3];
    projectPointOnLine(c.Q, c.A, S, &dist, &t, foot);
    const double a = dotProduct(c.N, c.A, 3);
    // m is the circle's normal without its part along the axis, so moving along it keeps the
    // height. It vanishes when the circle's plane is square to the axis, and no point can be given
    // then.
    for (int k = 0; k < 3; ++k) m[k] = c.N[k] - a * c.A[k];
    if (normalizeVector(m, m, 3) != kVecOk) return false;
    if (intersectLineWithPlane(c.C, c.N, foot, m, true, &t, X) != kVecOk) return false;
    crossProduct(across, c.A, m);
    if (normalizeVector(across, across, 3) != kVecOk) return false;
    double H[2][3];
    // The line lies in the circle's plane, being square to both m and the axis, so its hits on the
    // sphere with the circle's centre and radius are points of the circle.
    const int n = intersectLineWithSphere(X, across, c.C, c.r, 1e-5, H[0], H[1]);
    if (n == 0) return false;
    int pick = 0;
    if (n == 2) {
        const double want = distanceFromAxis(c, S);
        pick = std::fabs(distanceFromAxis(c, H[0]) - want) < std::fabs(distanceFromAxis(c, H[1]) - want) ? 0 : 1;
    }
    std::copy(H[pick], H[pick] + 3, hit);
    return true;
}

// The start angle decides where the closed curve has its seam. Reversing changes the direction but
// not that point.
SpTgeomBSPLcrv* wholeProfileCircle(const ProfileCircle& c, double startAngle, bool reversed)
{
    double start[3];
    for (int k = 0; k < 3; ++k) start[k] = c.C[k] + c.r * (std::cos(startAngle) * c.x[k] + std::sin(startAngle) * c.y[k]);
    SpTgeomBSPLcrv* arc = makeCircularArc(c.C, start, c.N, kTwoPi);
    if (arc && reversed) arc->reverse();
    return arc;
}

// The unit normal the spun surface has at the circle point P.
bool spunNormal(const ProfileCircle& c, const double* P, bool reversed, double* n)
{
    const double v[3] = {P[0] - c.Q[0], P[1] - c.Q[1], P[2] - c.Q[2]};
    double w[3], t[3];
    // w is the direction in which P moves when spun. It has no length for a point on the axis, and
    // the normal is refused.
    crossProduct(w, c.A, v);
    if (normalizeVector(w, w, 3) != kVecOk) return false;
    const double rel[3] = {P[0] - c.C[0], P[1] - c.C[1], P[2] - c.C[2]};
    const double p = angleInPlane(c.x, c.y, rel);
    // The circle's tangent at P, as the derivative at its angle. A reversed profile runs against
    // it, which the swapped cross product below accounts for.
    for (int k = 0; k < 3; ++k) t[k] = c.r * (-std::sin(p) * c.x[k] + std::cos(p) * c.y[k]);
    if (reversed) {
        crossProduct(n, t, w);
    } else {
        crossProduct(n, w, t);
    }
    return normalizeVector(n, n, 3) == kVecOk;
}

} // namespace

// Visits count points on each edge use and leaves out the end, where the next use begins: six
// points on 0 to 12 are 0, 2, 4, 6, 8 and 10. The point is a local array, valid only during the
// visit.
void sampleLoopUses(const SpTloopARRAY& loops, int count, const std::function<void(const double*)>& visit)
{
    for (int32_t i = 0; i < loops.count; ++i) {
        if (!loops.items[i]) continue;
        for (SpTpLiter<SpTdbEDGEuse> it(loops.items[i]->uses); it.advance();) {
            SpTdbEDGEuse* use = it.item();
            SpTdbEDGE* e = use->isVertexUse() ? nullptr : use->edge();
            if (!e || !e->curve) continue;
            SpTgeomBSPLcrv& curve = *e->curve;
            // A use of sense 1 is walked backwards, so the points follow the loop's direction.
            // makeProfileCircleForLoops needs neighbours in sequence to unwrap their angles.
            const double from = use->sense == 1 ? curve.rangeEnd() : curve.rangeStart();
            const double to = use->sense == 1 ? curve.rangeStart() : curve.rangeEnd();
            for (int k = 0; k < count; ++k) {
                double P[3];
                curve.evalDerivs(from + k * (to - from) / count, 0, P, false, false);
                visit(P);
            }
        }
    }
}

SpTgeomBSPLcrv* makeProfileCircleForLoops(const double* circleFrame, const double* spinFrame, double radius,
                                          bool reversed, double offset, const SpTloopARRAY& loops, bool* full,
                                          SpTtolerances& tol)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushScale(std::max({radius, 1.0, tol.computationalAccuracy}));
    const ProfileCircle c{circleFrame, circleFrame + 3, circleFrame + 6, circleFrame + 9, spinFrame, spinFrame + 9,
                          radius};
    double u[3];
    const double a = dotProduct(c.A, c.N, 3);
    for (int k = 0; k < 3; ++k) u[k] = c.A[k] - a * c.N[k];
    // The axis is square to the circle's plane, so no direction in that plane belongs to it and
    // the whole circle is returned.
    if (normalizeVector(u, u, 3) != kVecOk) {
        *full = true;
        return wholeProfileCircle(c, 0.0, reversed);
    }
    // The circle's points nearest and farthest along the axis: a surface that folds over between
    // them is never whole.
    double side[3], P[2][3], n[2][3];
    // side is square to the axis as well, so the two points are the ends of a diameter at the
    // centre's height, with opposite tangents. If the axis lies in the circle's plane, the normals
    // oppose each other when both points are on one side of it and agree when it passes between
    // them.
    crossProduct(side, c.N, u);
    for (int k = 0; k < 3; ++k) P[0][k] = c.C[k] - radius * side[k], P[1][k] = c.C[k] + radius * side[k];
    bool flipped = false;
    if (spunNormal(c, P[0], reversed, n[0]) && spunNormal(c, P[1], reversed, n[1])) {
        flipped = dotProduct(n[0], n[1], 3) < 0.0;
        if (flipped) *full = false;
        const double d0 = distanceFromAxis(c, P[0]), d1 = distanceFromAxis(c, P[1]);
        // For an offset surface whose normals agree, the whole circle is used when the two
        // distances are nearly equal: 5 and 4 pass, as 2.25 exceeds 1, while 5 and 3 don't, as 2
        // isn't above 2.
        if (offset != 0.0 && !flipped && (d0 + d1) / 4 > std::fabs(d0 - d1)) {
            *full = true;
            return wholeProfileCircle(c, 0.0, reversed);
        }
    }
    double lo = DBL_MAX, hi = -DBL_MAX, prev = 0.0;
    bool first = true;
    sampleLoopUses(loops, 6, [&](const double* S) {
        double hit[3];
        if (!circlePointOfSample(c, S, hit)) return;
        const double rel[3] = {hit[0] - c.C[0], hit[1] - c.C[1], hit[2] - c.C[2]};
        double angle = angleInPlane(c.x, c.y, rel);
        // Keeps the angle within half a turn of the one before, so a loop passing zero gives 350
        // then 370 degrees and not 350 then 10, which would look like almost the whole circle.
        if (!first) angle = unwrapAngleNear(prev, angle);
        first = false;
        prev = angle;
        lo = std::min(lo, angle);
        hi = std::max(hi, angle);
    });
    SpTrange gap = kNoRange;
    // If no sample met the circle, lo stays above hi, the gap remains empty and the whole circle
    // follows.
    if (lo <= hi) {
        const double range[2] = {lo, hi};
        double pieces[2][2] = {{DBL_MAX, -DBL_MAX}, {DBL_MAX, -DBL_MAX}};
        // The unwrapped range may run past a full turn, so it's cut into pieces before merging; a
        // piece that isn't needed keeps its inverted limits and is skipped.
        splitAngleRange(range, pieces[0], pieces[1]);
        SpTrangeLIST list;
        for (const auto& piece : pieces)
            if (piece[0] <= piece[1]) list.mergeRange(SpTrange{piece[0], piece[1]});
        list.finish();
        gap = list.largestGap();
    }
    const double length = gap.isEmpty() ? 0.0 : gap.hi - gap.lo;
    // Below 20 degrees there is no room for the 10 degrees added at each end of an arc. The circle
    // stays whole, with its seam in the middle of a gap above 5 degrees, else at angle zero.
    if (length < 20 * kDegree) {
        if (!flipped) *full = true;
        return wholeProfileCircle(c, length > 5 * kDegree ? 0.5 * (gap.lo + gap.hi) : 0.0, reversed);
    }
    *full = false;
    // The arc begins 10 degrees before the gap ends and stops 10 degrees after it starts. A gap
    // from 100 to 200 degrees gives a start at 190 and a sweep of 280, ending at 470, which is
    // 110.
    const double start = gap.hi - 10 * kDegree;
    double S[3];
    for (int k = 0; k < 3; ++k) S[k] = c.C[k] + radius * (std::cos(start) * c.x[k] + std::sin(start) * c.y[k]);
    SpTgeomBSPLcrv* arc = makeCircularArc(c.C, S, c.N, kTwoPi - length + 20 * kDegree);
    if (arc && reversed) arc->reverse();
    return arc;
}
