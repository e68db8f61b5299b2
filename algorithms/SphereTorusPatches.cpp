// Sphere, torus and spindle torus patches over face boundaries.
#include "algorithms/SphereTorusPatches.h"

#include "algorithms/AxisCrossingProfile.h"
#include "algorithms/LoopEdgeCrossings.h"
#include "algorithms/SpTangleINVSobj.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/TranslatorOptions.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/Conics.h"
#include "geometry/RevolutionPatches.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/LoopSeams.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;
// Gap lengths at which a sphere boundary counts as a thin band about one axis.
constexpr double kBigGap = 6.265732014659643;       // 359 degrees
constexpr double kBigGapSender = 6.1086523819801535; // 350 degrees
// The gap returned when the sphere axis moved and the boundary must be scanned again.
constexpr double kRescanMarker = 8.988465674311579e307;

using CurveHolder = SpTrefHOLDER<SpTgeomBSPLcrv>;

bool senderFlag() { return translatorOptions.senderCompanionFlag; }
double lengthOf(const SpTrange& r) { return r.isEmpty() ? 0.0 : r.hi - r.lo; }
double middleOf(const SpTrange& r) { return 0.5 * (r.lo + r.hi); }

SpTrange mirrored(const SpTrange& r)
{
    const double lo = normalizeAngle(-r.hi);
    return SpTrange{lo, lo + (r.hi - r.lo)};
}

SpTrange sphereLatitudeRange(const SpTrange& gA, const SpTrange& gB, const SpTloopARRAY& loops, double radius,
                             const SpTtolerances& tol, SpTrange latitude)
{
    const double big = senderFlag() ? kBigGapSender : kBigGap;
    auto isBig = [&](const SpTrange& g) { return !g.isEmpty() && lengthOf(g) > big; };
    auto accept = [&](const SpTrange& r, SpTrange& out) {
        if (!rangeAvoidsPoles(r)) return false;
        out = r.lo < kPi ? r : mirrored(r);
        return true;
    };
    if (isBig(gA)) {
        const double m = marginForLoops(gA, 0.0, loops, radius, tol);
        if (m > 0.0) {
            const double f = normalizeAngle(gA.hi - m);
            if (accept(SpTrange{f, f + kTwoPi - lengthOf(gA) + 2.0 * m}, latitude)) return latitude;
        }
    }
    if (isBig(gB)) {
        const double m = marginForLoops(gB, 0.0, loops, radius, tol);
        if (m > 0.0) {
            double g[2] = {gB.lo, gB.hi}, c[2];
            complementAngleRange(g, c);
            const double l = -c[1] + kPi / 2, h = -c[0] + kPi / 2;
            const double lo = normalizeAngle(l - m);
            accept(SpTrange{lo, lo + (h - l) + 2.0 * m}, latitude);
        }
    }
    return latitude;
}

// The gap the patch should leave about the chosen pole axis, with the frame set to that axis;
// kNoRange for a full sphere, the rescan marker when the axis moved under the sender rules.
SpTrange chooseSphereAxis(double* frame, double radius, const SpTloopARRAY& loops, SpTrange& latitude,
                          const SpTtolerances& tol)
{
    if (loops.count != 1) return kNoRange;
    const bool flag = senderFlag();
    double F[3][12];
    std::memcpy(F[0], frame, sizeof F[0]);
    initFrameFromZX(F[1], frame, frame + 6, frame + 9);
    initFrameFromZX(F[2], frame, frame + 3, frame + 6);
    SpTrange g[3];
    bool nearAxis[3];
    for (int i = 0; i < 3; ++i) {
        SpTangleINVSobj inv(F[i], &loops, radius, nullptr, 1.0);
        inv.scanLoops();
        g[i] = inv.allRanges.soleLargestGap(inv.largestEdgeGap);
        nearAxis[i] = inv.nearAxis;
    }
    auto latitudeCase = [&](int k) {
        std::memcpy(frame, F[k], sizeof F[k]);
        latitude = sphereLatitudeRange(g[(k + 1) % 3], g[(k + 2) % 3], loops, radius, tol, latitude);
        return latitude.isEmpty() && !flag ? kNoRange : g[k];
    };
    for (int k = 0; k < 3; ++k) {
        if (nearAxis[k] || !(marginForLoops(g[k], 0.0, loops, radius, tol) > 0.0)) continue;
        if (flag) {
            if (g[k].isEmpty() || lengthOf(g[k]) <= kBigGapSender) {
                std::memcpy(frame, F[k], sizeof F[k]);
                return g[k];
            }
            return latitudeCase(k);
        }
        if (lengthOf(g[k]) > kBigGap) return latitudeCase(k);
    }
    double covered[3];
    for (int i = 0; i < 3; ++i) covered[i] = g[i].isEmpty() ? kTwoPi : kTwoPi - lengthOf(g[i]);
    bool decided = false;
    const int k = pickSphereAxis(nearAxis, covered, &decided);
    if (!decided) {
        std::memcpy(frame, F[k], sizeof F[k]);
        return kNoRange;
    }
    // The pole goes perpendicular to the middle of the covered range: the boundary then lies
    // about the new equator.
    const double t = normalizeAngle(g[k].hi) + 0.5 * covered[k];
    double axis[3];
    for (int c = 0; c < 3; ++c) axis[c] = -std::sin(t) * F[k][3 + c] + std::cos(t) * F[k][6 + c];
    const double centre[3] = {frame[0], frame[1], frame[2]};
    initFrameFromZ(frame, centre, axis);
    return flag ? SpTrange{0.0, kRescanMarker} : kNoRange;
}

// ---- tori --------------------------------------------------------------------------------------

// What gapInsideFace needs of the torus and its face.
struct TorusFace {
    // The frame the torus's angles were measured in (before any seam rotation).
    double frame[12];
    const SpTloopARRAY& loops;
    double a, b;
    bool faceReversed;
    const SpTviewMATRIX* placement;
};

struct CircleCrossing {
    double angle;
    const SpTloopCROSSING* at;
};

// The circle of the torus along which the candidate gap is tested: the tube circle at rotation
// angle t (tube twin) or the circle at tube angle t (rotation twin), as centre, axis and start.
SpTgeomBSPLcrv* torusCircle(const TorusFace& f, bool tubeTwin, double t, double* centre, double* axis,
                            double* radial)
{
    const double* O = f.frame;
    const double* x = f.frame + 3;
    const double* y = f.frame + 6;
    const double* z = f.frame + 9;
    double radius = 0.0, start[3];
    for (int k = 0; k < 3; ++k) {
        if (tubeTwin) {
            radial[k] = std::cos(t) * x[k] + std::sin(t) * y[k];
            centre[k] = O[k] + f.a * radial[k];
            axis[k] = std::sin(t) * x[k] - std::cos(t) * y[k];
        } else {
            radial[k] = x[k];
            centre[k] = O[k] + f.b * std::sin(t) * z[k];
            axis[k] = z[k];
        }
    }
    radius = tubeTwin ? f.b : f.a + f.b * std::cos(t);
    if (!(radius > 0.0)) return nullptr;
    for (int k = 0; k < 3; ++k) start[k] = centre[k] + radius * radial[k];
    return makeCircularArc(centre, start, axis, kTwoPi);
}

// The angle of a crossing along the tested circle: its tube angle about the tube circle's centre,
// or its rotation angle.
double crossingAngle(const TorusFace& f, bool tubeTwin, const double* centre, const double* radial, const double* P)
{
    const double* O = f.frame;
    const double* x = f.frame + 3;
    const double* y = f.frame + 6;
    const double* z = f.frame + 9;
    if (tubeTwin) {
        const double v[3] = {P[0] - centre[0], P[1] - centre[1], P[2] - centre[2]};
        return normalizeAngle(std::atan2(dotProduct(v, z, 3), dotProduct(v, radial, 3)));
    }
    const double v[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
    return normalizeAngle(std::atan2(dotProduct(v, y, 3), dotProduct(v, x, 3)));
}

// Which way the boundary runs across the tested circle at the crossing; false with *ok cleared
// when the edge has no tangent there.
bool crossingReading(const TorusFace& f, bool tubeTwin, const double* centre, const double* axis,
                     const CircleCrossing& c, bool* ok)
{
    SpTdbEDGEuse* use = c.at->use;
    SpTdbEDGE* edge = use ? use->edge() : nullptr;
    double pointAndTangent[6];
    if (!edge || !edge->curve || edge->curve->evalUnitTangent(c.at->hit.t2, pointAndTangent, false) != kVecOk) {
        *ok = false;
        return false;
    }
    double* T = pointAndTangent + 3;
    if (f.placement) f.placement->transformDirection(T, 3);
    if (use->sense == 1)
        for (int k = 0; k < 3; ++k) T[k] = -T[k];
    const double* P = c.at->hit.point;
    double m[3], q[3];
    if (tubeTwin) {
        const double r[3] = {P[0] - centre[0], P[1] - centre[1], P[2] - centre[2]};
        crossProduct(m, axis, r);
        crossProduct(q, T, m);
        return dotProduct(q, r, 3) > 0.0;
    }
    const double* O = f.frame;
    const double* x = f.frame + 3;
    const double* y = f.frame + 6;
    const double* z = f.frame + 9;
    const double phi = crossingAngle(f, false, centre, x, P);
    const double rel[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
    double u[3], w[3];
    crossProduct(u, z, rel);
    for (int k = 0; k < 3; ++k) w[k] = P[k] - (O[k] + f.a * (std::cos(phi) * x[k] + std::sin(phi) * y[k]));
    if (normalizeVector(u, u, 3) != kVecOk || normalizeVector(w, w, 3) != kVecOk) {
        *ok = false;
        return false;
    }
    crossProduct(q, T, u);
    return dotProduct(q, w, 3) > 0.0;
}

// Whether the candidate gap (of tube angles for the tube twin, of rotation angles otherwise) lies
// inside the face: read where the boundary crosses the circles through the other angle's
// longest ranges, on either side of the gap's middle. Undecided: inside.
bool gapInsideFace(const TorusFace& f, bool tubeTwin, const SpTrange& gap, const SpTrangeLIST& otherRanges,
                   SpTtolerances& tol)
{
    for (int32_t k = 0;; ++k) {
        const SpTrange range = otherRanges.nthLongestRange(k);
        if (range.isEmpty()) break;
        double centre[3], axis[3], radial[3];
        SpTrefHOLDER<SpTgeomBSPLcrv> circle(torusCircle(f, tubeTwin, normalizeAngle(middleOf(range)), centre, axis, radial));
        if (!circle) continue;
        SpTbasicARRAY<SpTloopCROSSING> crossings;
        collectLoopEdgeCrossings(f.loops, *circle, crossings, tol, f.placement);
        std::vector<CircleCrossing> along;
        bool overlap = false;
        for (int32_t i = 0; i < crossings.count; ++i) {
            const SpTloopCROSSING& c = crossings.items[i];
            if (c.hit.kind & 3) overlap = true;
            if (c.hit.kind & 7) continue;
            along.push_back({crossingAngle(f, tubeTwin, centre, radial, c.hit.point), &c});
        }
        if (overlap || along.size() < 2) continue;
        std::stable_sort(along.begin(), along.end(),
                         [](const CircleCrossing& p, const CircleCrossing& q) { return p.angle < q.angle; });
        const double middle = normalizeAngle(middleOf(gap));
        size_t after = 0;
        while (after < along.size() && !(along[after].angle > middle)) ++after;
        if (after == along.size()) after = 0;
        const size_t before = (after + along.size() - 1) % along.size();
        bool ok = true;
        const bool readAfter = crossingReading(f, tubeTwin, centre, axis, along[after], &ok);
        const bool readBefore = crossingReading(f, tubeTwin, centre, axis, along[before], &ok);
        if (!ok || readAfter == readBefore) continue;
        const bool inside = !readAfter && readBefore;
        return f.faceReversed ? !inside : inside;
    }
    return true;
}

void chooseTorusRotationGap(const SpTtorusANGLEinvs& torus, const TorusFace& face, SpTrange& uGap, bool& valid,
                            SpTtolerances& tol)
{
    uGap = kNoRange;
    valid = false;
    const SpTrange g = torus.allRanges.largestGap();
    if (g.isEmpty() || lengthOf(g) < 5 * kDegree) return;
    if (senderFlag() || !gapInsideFace(face, false, g, torus.allTubeRanges, tol)) {
        uGap = g;
        valid = true;
        return;
    }
    const SpTrange tubeGap = torus.allTubeRanges.largestGap();
    const SpTrange second = torus.allRanges.nthLargestGap(1);
    if (torus.loopRanges.size() == 1 || (!tubeGap.isEmpty() && lengthOf(tubeGap) < 355 * kDegree) ||
        second.isEmpty() || lengthOf(second) < 5 * kDegree) {
        uGap = g;
        return;
    }
    if (!gapInsideFace(face, false, second, torus.allTubeRanges, tol)) {
        uGap = second;
        valid = true;
    }
}

SpTrange chooseTorusTubeGap(const SpTtorusANGLEinvs& torus, const TorusFace& face, SpTtolerances& tol)
{
    const SpTrange g = torus.allTubeRanges.largestGap();
    if (g.isEmpty() || lengthOf(g) < 5 * kDegree) return kNoRange;
    if (torus.loopRanges.size() > 1 && gapInsideFace(face, true, g, torus.allRanges, tol)) {
        const SpTrange second = torus.allTubeRanges.nthLargestGap(1);
        if (!second.isEmpty() && lengthOf(second) >= 5 * kDegree)
            return gapInsideFace(face, true, second, torus.allRanges, tol) ? kNoRange : second;
    }
    return g;
}

// The rotation and tube angles of a point in the torus frame; false on the axis.
bool torusAngles(const double* frame, double a, const double* P, double* u, double* v)
{
    const double d[3] = {P[0] - frame[0], P[1] - frame[1], P[2] - frame[2]};
    const double x = dotProduct(d, frame + 3, 3), y = dotProduct(d, frame + 6, 3);
    const double rho = std::hypot(x, y);
    if (!(rho > 0.0)) return false;
    *u = normalizeAngle(std::atan2(y, x));
    *v = normalizeAngle(std::atan2(dotProduct(d, frame + 9, 3), rho - a));
    return true;
}

// Where the loops' seam edges lie: the rotation angle of one that runs along a tube circle and the
// tube angle of one that runs round the axis (each left as it is when there is none). placement
// (may be null) maps the loops into the frame's space.
void seamEdgeAngles(const SpTloopARRAY& loops, const double* frame, double a, double* rotation, double* tube,
                    const SpTviewMATRIX* placement = nullptr)
{
    for (int32_t i = 0; i < loops.count; ++i) {
        if (!loops.items[i]) continue;
        for (SpTpLiter<SpTdbEDGEuse> it(loops.items[i]->uses); it.advance();) {
            SpTdbEDGE* e = it.item()->isVertexUse() ? nullptr : it.item()->edge();
            if (!e || !e->isSeam() || !e->curve) continue;
            double u[3], v[3];
            bool ok = true;
            for (int k = 0; k < 3 && ok; ++k) {
                double p[6];
                const double t = e->curve->rangeStart() + (k + 1) * 0.25 * (e->curve->rangeEnd() - e->curve->rangeStart());
                e->curve->evalDerivs(t, 0, p, false, false);
                if (placement) placement->transformPoint(p);
                ok = torusAngles(frame, a, p, &u[k], &v[k]);
            }
            if (!ok) continue;
            auto steady = [](const double* w) {
                return std::fabs(normalizeAngle(w[1] - w[0] + kPi) - kPi) < kDegree &&
                       std::fabs(normalizeAngle(w[2] - w[0] + kPi) - kPi) < kDegree;
            };
            if (steady(u)) *rotation = u[1];
            else if (steady(v)) *tube = v[1];
        }
    }
}

// A face whose loops run along a seam edge covers every angle its seam edges span: a seam of the
// whole torus that would cut across it goes to the middle of the angles the loops leave free (a
// band across the outer equator keeps its tube seam on the inner one). Where they leave none, the
// seam goes where the file's seam edge lies.
SpTgeomBSPLsrf* seamedTorusSurface(const SpTtorusANGLEinvs& torus, const SpTloopARRAY& loops, double* frame, double a,
                                   double b)
{
    auto intoFreeAngles = [](const SpTrangeLIST& ranges, double* seam) {
        const SpTrange gap = ranges.count() > 0 ? ranges.largestGap() : kNoRange;
        const double range[2] = {gap.lo, gap.hi};
        if (!gap.isEmpty() && lengthOf(gap) >= 5 * kDegree && !angleInRange(range, *seam)) *seam = middleOf(gap);
    };
    double rotation = 0.0, tube = 0.0;
    seamEdgeAngles(loops, frame, a, &rotation, &tube);
    intoFreeAngles(torus.allRanges, &rotation);
    intoFreeAngles(torus.allTubeRanges, &tube);
    if (std::fabs(normalizeAngle(rotation + kPi) - kPi) > 1e-12) rotateFrameSeam(frame, rotation);
    double s[3];
    for (int k = 0; k < 3; ++k) s[k] = std::cos(tube) * frame[3 + k] + std::sin(tube) * frame[9 + k];
    return makeFullTorusSurface(frame, frame + 9, frame + 3, s, a, b);
}

SpTgeomBSPLsrf* spindleFromArc(SpTgeomBSPLcrv* arc, const double* frame, double a, double b,
                               const SpTloopARRAY& loops, const SpTviewMATRIX* placement, SpTtolerances& tol)
{
    arc = splitSingleSpan(arc);
    if (!arc) return nullptr;
    CurveHolder held(arc);
    SpTgeomBSPLsrf* s = makeRevolutionPatch(*arc, frame, frame + 9, loops, placement, DBL_MAX, DBL_MAX, tol);
    if (s && s->kind() == kSrfRevolution) {
        s->kindCode = kSrfTorus;
        auto* form = new SpTtorus(frame, frame + 9, a, b, 0);
        form->formFlag = 0;
        s->setAnalyticForm(form, true);
    }
    return s;
}

} // namespace

// A horn torus (b = a): its tube circles all pass through the centre, so the tube arc is the
// whole circle. Its seam lies in the middle of the largest gap the loops leave in the tube
// angles; where they cover them all, on the loops' seam edge round the axis, else on the outer
// equator: a seam through the centre would cut every tube circle of the face at the surface's
// collapsed row, and one off the seam edge would cut the face in two along that edge.
SpTgeomBSPLsrf* hornTorusPatch(const double* frame, double a, double b, const SpTloopARRAY& loops,
                               const SpTviewMATRIX* placement, SpTtolerances& tol)
{
    double seam = 0.0;
    if (loops.count > 0) {
        SpTtorusANGLEinvs torus(frame, &loops, a, b, placement);
        torus.scanLoops();
        const SpTrange gap = torus.allTubeRanges.largestGap();
        double rotation = 0.0;
        if (!gap.isEmpty() && lengthOf(gap) > 5 * kDegree) seam = middleOf(gap);
        else seamEdgeAngles(loops, frame, a, &rotation, &seam, placement);
    }
    const double* O = frame;
    const double* x = frame + 3;
    const double* y = frame + 6;
    const double* z = frame + 9;
    double C[3], P0[3];
    for (int k = 0; k < 3; ++k) {
        C[k] = O[k] + a * x[k];
        P0[k] = C[k] + b * (std::cos(seam) * x[k] + std::sin(seam) * z[k]);
    }
    const double normal[3] = {-y[0], -y[1], -y[2]};
    return spindleFromArc(makeCircularArc(C, P0, normal, kTwoPi), frame, a, b, loops, placement, tol);
}

bool rangeAvoidsPoles(const SpTrange& range)
{
    const double r[2] = {range.lo, range.hi};
    double first[2] = {DBL_MAX, -DBL_MAX}, second[2] = {DBL_MAX, -DBL_MAX};
    splitAngleRange(r, first, second);
    const double zones[3][2] = {{0.0, 5 * kDegree}, {3.0543261909900767, 3.2288591161895095}, {6.19591884457987, kTwoPi}};
    for (const double* piece : {first, second}) {
        if (piece[0] > piece[1]) continue;
        for (const auto& z : zones)
            if (piece[0] <= z[1] && piece[1] >= z[0]) return false;
    }
    return true;
}

int pickSphereAxis(const bool* nearAxis, const double* covered, bool* decided)
{
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (covered[i] < covered[k]) k = i;
    if (covered[k] > 170 * kDegree) {
        *decided = false;
        for (int i = 0; i < 3; ++i)
            if (!nearAxis[i]) return i;
        return 0;
    }
    *decided = true;
    return k;
}

std::vector<int> fullTurnLoops(const SpTtorusANGLEinvs& torus)
{
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(torus.loopRanges.size()); ++i) {
        const SpTrangeLIST& ranges = torus.loopRanges[i];
        if (ranges.count() == 0) continue;
        const SpTrange g = ranges.largestGap();
        if (g.isEmpty() || lengthOf(g) < toleranceSettings.computationalAccuracy) out.push_back(i);
    }
    return out;
}

bool loopEnclosesSpherePoint(const double* centre, const SpTloopARRAY& loops, const double* direction,
                             bool faceReversed)
{
    if (loops.count != 1 || !loops.items[0]) return false;
    double P[3], e1[3], e2[3];
    if (normalizeVector(P, direction, 3) != kVecOk) return false;
    perpendicularUnitVector(P, e1);
    crossProduct(e2, P, e1);
    // The loop seen from outside at P: stereographic from the far side of the sphere onto the
    // plane at P, so that P is the origin and the view keeps the outside's sense of turning.
    constexpr int kSamplesPerEdge = 32;
    std::vector<std::array<double, 2>> points;
    for (SpTpLiter<SpTdbEDGEuse> it(loops.items[0]->uses); it.advance();) {
        const SpTdbEDGE* e = it.item()->edge();
        if (!e || !e->curve) continue;
        SpTgeomBSPLcrv& c = *e->curve;
        const bool against = it.item()->sense == 1;
        for (int i = 0; i < kSamplesPerEdge; ++i) {
            const double f = static_cast<double>(against ? kSamplesPerEdge - i : i) / kSamplesPerEdge;
            double p[6], d[3];
            c.evalDerivs(c.rangeStart() + f * (c.rangeEnd() - c.rangeStart()), 0, p, false, false);
            for (int k = 0; k < 3; ++k) d[k] = p[k] - centre[k];
            if (normalizeVector(d, d, 3) != kVecOk) continue;
            const double w = 1.0 + dotProduct(d, P, 3);
            // A loop through the far point tells nothing.
            if (!(w > 1e-9)) return false;
            points.push_back({dotProduct(d, e1, 3) / w, dotProduct(d, e2, 3) / w});
        }
    }
    if (points.size() < 3) return false;
    double turning = 0.0, twiceArea = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        turning += std::atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1]);
        twiceArea += a[0] * b[1] - a[1] * b[0];
    }
    const long winding = std::lround(turning / kTwoPi);
    // The face lies left of the loop: about P when the loop turns once about it anticlockwise,
    // or, when it does not turn about P, when the loop runs clockwise (the face is all outside).
    const bool inside = winding > 0 || (winding == 0 && twiceArea < 0.0);
    return inside != faceReversed;
}

namespace {

// The middle of the loops' box in the frame's coordinates; false when the loops have no edge.
bool loopsBoxCentre(const double* frame, const SpTloopARRAY& loops, double* C)
{
    SpTboxREC box;
    boxOfLoopEdgesInFrame(loops, box, SpTviewMATRIX(frame, true));
    if (box.isEmpty()) return false;
    boxCentre(&box, C);
    return true;
}

// Turns the frame so that its x axis, where the full sphere has its seam, points opposite the
// middle of the loops' box, the pole tilted as little as possible.
void turnFrameAwayFromLoops(double* frame, const SpTloopARRAY& loops)
{
    double C[3], c = 0.0;
    if (!loopsBoxCentre(frame, loops, C)) return;
    if (normalizeVectorLength(C, C, &c, 3) != kVecOk || !(c > 1e-6) || !(-C[0] < 0.9)) return;
    double v[3], h[3], hl = 0.0;
    for (int k = 0; k < 3; ++k) v[k] = -(C[0] * frame[3 + k] + C[1] * frame[6 + k] + C[2] * frame[9 + k]);
    normalizeVector(v, v, 3);
    crossProduct(h, frame + 9, v);
    if (normalizeVectorLength(h, h, &hl, 3) != kVecOk || !(hl > 1e-6)) return;
    std::copy(v, v + 3, frame + 3);
    std::copy(h, h + 3, frame + 6);
    crossProduct(frame + 9, v, h);
}

// Turns the frame about its axis so that its x axis, where the full sphere has its seam, points
// away from the middle of the loops' box; nothing when the box centres on the axis.
void turnSeamAwayFromLoops(double* frame, const SpTloopARRAY& loops)
{
    double C[3];
    if (!loopsBoxCentre(frame, loops, C)) return;
    double h[3], hl = 0.0;
    for (int k = 0; k < 3; ++k) h[k] = -(C[0] * frame[3 + k] + C[1] * frame[6 + k]);
    if (normalizeVectorLength(h, h, &hl, 3) != kVecOk || !(hl > 1e-6 * std::max(1.0, vectorLength(C, 3)))) return;
    std::copy(h, h + 3, frame + 3);
    crossProduct(frame + 6, frame + 9, frame + 3);
}

// The most times one loop crosses the frame's seam meridian (pole to pole through x); crossings at
// one place (where two edges meet) count once, overlaps not at all.
int mostSeamCrossings(const double* frame, double radius, const SpTloopARRAY& loops, SpTtolerances& tol)
{
    double north[3];
    for (int k = 0; k < 3; ++k) north[k] = frame[k] + radius * frame[9 + k];
    CurveHolder meridian(makeCircularArc(frame, north, frame + 6, kPi));
    if (!meridian) return 0;
    int most = 0;
    for (int32_t i = 0; i < loops.count; ++i) {
        SpTloopARRAY one(1);
        one.append(loops.items[i]);
        SpTbasicARRAY<SpTloopCROSSING> crossings;
        collectLoopEdgeCrossings(one, *meridian, crossings, tol, nullptr);
        std::vector<const double*> places;
        for (int32_t j = 0; j < crossings.count; ++j) {
            const curveCurveIntersection& hit = crossings.items[j].hit;
            if (hit.kind & 3) continue;
            const bool known = std::any_of(places.begin(), places.end(), [&](const double* q) {
                return isWithinDistance(q, hit.point, 1e-6 * radius, 3);
            });
            if (!known) places.push_back(hit.point);
        }
        most = std::max(most, static_cast<int>(places.size()));
    }
    return most;
}

// How far (as an angle seen from the centre) the loops keep from the frame's pole inside the face of
// one loop, the nearer pole when both are inside; pi when neither is.
double insidePoleClearance(const double* frame, const SpTloopARRAY& loops, bool faceReversed)
{
    const double* centre = frame;
    const double south[3] = {-frame[9], -frame[10], -frame[11]};
    double nearest = kPi;
    for (const double* pole : {frame + 9, static_cast<const double*>(south)}) {
        if (!loopEnclosesSpherePoint(frame, loops, pole, faceReversed)) continue;
        for (int32_t i = 0; i < loops.count; ++i) {
            if (!loops.items[i]) continue;
            for (SpTpLiter<SpTdbEDGEuse> it(loops.items[i]->uses); it.advance();) {
                const SpTdbEDGE* e = it.item()->edge();
                if (!e || !e->curve) continue;
                SpTgeomBSPLcrv& c = *e->curve;
                constexpr int kSamples = 32;
                for (int k = 0; k <= kSamples; ++k) {
                    double p[6], d[3];
                    c.evalDerivs(c.rangeStart() + k * (c.rangeEnd() - c.rangeStart()) / kSamples, 0, p, false, false);
                    for (int j = 0; j < 3; ++j) d[j] = p[j] - centre[j];
                    if (normalizeVector(d, d, 3) != kVecOk) continue;
                    nearest = std::min(nearest, std::acos(std::clamp(dotProduct(d, pole, 3), -1.0, 1.0)));
                }
            }
        }
    }
    return nearest;
}

// One pole inside the face of one loop and the other outside: the loop runs round the pole.
bool polesApart(const double* frame, const SpTloopARRAY& loops, bool faceReversed)
{
    const double south[3] = {-frame[9], -frame[10], -frame[11]};
    return loopEnclosesSpherePoint(frame, loops, frame + 9, faceReversed) !=
           loopEnclosesSpherePoint(frame, loops, south, faceReversed);
}

// A turn of the seam is taken back when it parts the poles on either side of a loop that had both
// on one side: the face's parameters then run round a pole the loop does not reach, and the face
// was cut short of that pole (a sphere cut by one plane beside its middle, read back from our XT
// and SAT, meshed open about it). So too when it brings a pole inside the face within five degrees
// of the boundary as sampled, nearer than the frame before had one, whatever that frame's seam (one
// cut beside its middle had its pole brought to a thousandth of the radius from the cut and meshed
// open about it); a turn that keeps the pole farther off stands, whose frame before may cross the
// loop at its seam (one such taken back meshed open).
// When the frame before kept each loop across its seam at most once, the turn is taken back too
// where it does not (its meridian then crosses a loop twice or more, so that the face's parameters
// part at the seam) or brings a pole inside the face any nearer the boundary (such faces read back
// from our XT and SAT meshed open at the pole).
void keepSeamOffFace(double* frame, const double* before, double radius, const SpTloopARRAY& loops,
                     bool faceReversed, SpTtolerances& tol)
{
    if (std::equal(frame, frame + 12, before)) return;
    const bool parted = polesApart(frame, loops, faceReversed) && !polesApart(before, loops, faceReversed);
    const double cleared = insidePoleClearance(before, loops, faceReversed);
    const double left = insidePoleClearance(frame, loops, faceReversed);
    const bool seamKept = mostSeamCrossings(before, radius, loops, tol) <= 1;
    if (parted || (left < 5 * kDegree && cleared > left) ||
        (seamKept && (mostSeamCrossings(frame, radius, loops, tol) > 1 || cleared > left)))
        std::copy(before, before + 12, frame);
}

} // namespace

SpTgeomBSPLsrf* makeSpherePatch(double* frame, double radius, const SpTloopARRAY& loops, const SpTboxREC* givenBox,
                                SpTtolerances& tol, bool faceReversed)
{
    if (!isRightHandedFrame(frame)) return nullptr;
    double given[12];
    std::copy(frame, frame + 12, given);
    // The pieces borrow the face's uses; the set gives them back on every way out.
    const SpTsplitLOOPset pieces(loops, nullptr);
    const SpTloopARRAY& L = pieces.loops;
    if (L.count > 0 && !pieces.unsplit) {
        SpTrange latitude = kNoRange;
        SpTrange gap = chooseSphereAxis(frame, radius, L, latitude, tol);
        // A face round one of the poles reaches every rotation angle: the gaps its loop leaves
        // in them lie inside it, and no sector covers it.
        const double south[3] = {-frame[9], -frame[10], -frame[11]};
        const bool poleInside = loopEnclosesSpherePoint(frame, loops, frame + 9, faceReversed) ||
                                loopEnclosesSpherePoint(frame, loops, south, faceReversed);
        if (!poleInside && (senderFlag() || !gap.isEmpty())) {
            if (!gap.isEmpty() && lengthOf(gap) >= 1.7976931348623158e307) {
                SpTangleINVSobj inv(frame, &L, radius, nullptr, 1.0);
                inv.scanLoops();
                gap = inv.allRanges.soleLargestGap(inv.largestEdgeGap);
            }
            const double m = marginForLoops(gap, 0.0, L, radius, tol);
            if (m > 0.0) {
                if (SpTgeomBSPLsrf* s = makeSphereSectorPatch(frame, frame + 9, frame + 3, radius,
                                                              normalizeAngle(gap.hi - m), normalizeAngle(gap.lo + m),
                                                              latitude.lo, latitude.hi, tol))
                    return s;
            }
        }
    }
    double unturned[12];
    std::copy(frame, frame + 12, unturned);
    if (!givenBox || givenBox->isEmpty()) {
        turnFrameAwayFromLoops(frame, L);
    } else if (!loopsHaveSeamEdge(loops)) {
        // A point the file gives (a vertex loop at a pole) keeps the poles; the seam meridian still
        // goes opposite the boundary, or a loop across it is projected in pieces past the seam.
        turnSeamAwayFromLoops(frame, L);
    }
    keepSeamOffFace(frame, unturned, radius, loops, faceReversed, tol);
    // A loop along a seam edge of the frame given, of a face round a pole of the frame chosen: that
    // pole would lie on the edge or inside the face, where the frame given has its seam and poles
    // where the loop runs.
    const double south[3] = {-frame[9], -frame[10], -frame[11]};
    if (loopsHaveSeamEdge(loops) && (loopEnclosesSpherePoint(frame, loops, frame + 9, faceReversed) ||
                                     loopEnclosesSpherePoint(frame, loops, south, faceReversed)))
        std::copy(given, given + 12, frame);
    return makeFullSphereSurface(frame, frame + 9, frame + 3, radius, tol);
}

SpTgeomBSPLsrf* makeTorusPatch(double* frame, double a, double b, const SpTloopARRAY& loops, bool faceReversed,
                               const SpTviewMATRIX* placement, SpTtolerances& tol)
{
    if (b > a - 1e-6) return makeSpindleTorusPatch(std::min(a, b), b, frame, loops, placement, tol);
    if (loops.count == 0) return makeFullTorusSurface(frame, frame + 9, frame + 3, frame + 3, a, b);
    SpTtorusANGLEinvs torus(frame, &loops, a, b, placement);
    torus.scanLoops();
    if (loopsHaveSeamEdge(loops)) return seamedTorusSurface(torus, loops, frame, a, b);
    SpTrange uGap;
    bool valid = false;
    TorusFace face{{}, loops, a, b, faceReversed, placement};
    std::copy(frame, frame + 12, face.frame);
    chooseTorusRotationGap(torus, face, uGap, valid, tol);
    if (!uGap.isEmpty()) rotateFrameSeam(frame, middleOf(uGap));
    double s[3] = {frame[3], frame[4], frame[5]};
    auto tubeSeamAt = [&](double t) {
        for (int k = 0; k < 3; ++k) s[k] = std::cos(t) * frame[3 + k] + std::sin(t) * frame[9 + k];
    };
    const SpTrangeLIST& tubes = torus.allTubeRanges;
    if (tubes.count() > 0) {
        if (uGap.isEmpty()) {
            const SpTrange tGap = chooseTorusTubeGap(torus, face, tol);
            const double range[2] = {tGap.lo, tGap.hi};
            if (!tGap.isEmpty() && lengthOf(tGap) > 5 * kDegree && !angleInRange(range, 0.0)) tubeSeamAt(middleOf(tGap));
        } else {
            const SpTrange tGap = tubes.largestGap();
            if (!tGap.isEmpty() && lengthOf(tGap) > 5 * kDegree &&
                (tubes[0].lo <= 5 * kDegree || tubes[tubes.count() - 1].hi >= 355 * kDegree))
                tubeSeamAt(middleOf(tGap));
        }
    }
    if (valid) {
        const double m = marginForLoops(uGap, 0.0, loops, a, tol);
        if (m > 0.0) {
            const double t = 0.5 * lengthOf(uGap) - m;
            if (SpTgeomBSPLsrf* p = makeTorusSectorPatch(frame, frame + 9, frame + 3, s, a, b, t, kTwoPi - t)) return p;
        }
    }
    return makeFullTorusSurface(frame, frame + 9, frame + 3, s, a, b);
}

SpTgeomBSPLsrf* makeSpindleTorusPatch(double a, double b, double* frame, const SpTloopARRAY& loops,
                                      const SpTviewMATRIX* placement, SpTtolerances& tol)
{
    if (std::fabs(a) <= 1e-6) return makeSpherePatch(frame, b, loops, nullptr, tol);
    const double e = std::sqrt(std::fabs(b * b - a * a));
    const double* O = frame;
    const double* x = frame + 3;
    const double* y = frame + 6;
    const double* z = frame + 9;
    const double C[3] = {O[0] + a * x[0], O[1] + a * x[1], O[2] + a * x[2]};
    const double normal[3] = {-y[0], -y[1], -y[2]};
    if (loops.count <= 1) {
        const double P0[3] = {O[0] - e * z[0], O[1] - e * z[1], O[2] - e * z[2]};
        const double P1[3] = {O[0] + e * z[0], O[1] + e * z[1], O[2] + e * z[2]};
        if (std::fabs(b - a) <= 1e-6) return hornTorusPatch(frame, a, b, loops, placement, tol);
        return spindleFromArc(makeArcFromCentreStartEnd(C, P0, P1, false, tol, normal), frame, a, b, loops, placement,
                              tol);
    }
    SpTtorusANGLEinvs torus(frame, &loops, a, b, placement);
    torus.scanLoops();
    const std::vector<int> full = fullTurnLoops(torus);
    int d = -1;
    if (full.size() == 1) d = torus.loopWinding[full[0]] > 0.0 ? 1 : 0;
    // Where the tube circle meets the axis.
    const double theta = a < 0.0 ? std::atan(e / std::fabs(a)) : kPi - std::atan(e / a);
    double start = -theta, end = theta;
    const SpTrange hull = torus.allTubeRanges.hull();
    if (!hull.isEmpty()) {
        double g = hull.lo, h = hull.hi;
        if (g < h) {
            const double grow = 0.1 * (h - g) + 0.01 * kDegree;
            g -= grow;
            h += grow;
        }
        const double length = h - g;
        if (length < 2.0 * theta) {
            double o = g;
            const double ca = tol.computationalAccuracy;
            if (-kPi <= g && g < kPi) {
                o = g;
            } else if (-(kPi + ca) < g && g < -kPi) {
                o = -kPi;
            } else {
                o = normalizeAngle(g);
                if (o >= kPi) o -= kTwoPi;
            }
            start = std::max(o, -theta);
            end = std::min(o + length, theta);
        }
    }
    if (d == 1) end = theta;
    if (d == 0) start = -theta;
    if (start > end) start = -theta, end = theta;
    double sweep = end - start;
    if (sweep > kTwoPi - tol.computationalAccuracy) sweep = kTwoPi;
    const double P0[3] = {O[0] + (a + b * std::cos(start)) * x[0] + b * std::sin(start) * z[0],
                          O[1] + (a + b * std::cos(start)) * x[1] + b * std::sin(start) * z[1],
                          O[2] + (a + b * std::cos(start)) * x[2] + b * std::sin(start) * z[2]};
    return spindleFromArc(makeCircularArc(C, P0, normal, sweep), frame, a, b, loops, placement, tol);
}
