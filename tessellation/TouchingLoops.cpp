// Where the loops of a face touch at a point, and the points an edge keeps beside such a touch.
#include "tessellation/TouchingLoops.h"

#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Points of the other loop's curve looked at from the touch on: far more than any curve's samples
// between the touch and where the loops part.
constexpr int kMostBeside = 64;
// Halvings toward a touch at most: from the reach down to one place of parting takes far fewer.
constexpr int kMostHalvings = 40;
// Curves that part, at half the distance from a touch, by less than this share of the parting
// there meet tangentially (a quarter; half for curves meeting at an angle).
constexpr double kTangentParting = 0.375;

// The edge's use in the face (the first, for an edge both of whose uses are in it).
const SpTdbEDGEuse* useIn(const SpTdbEDGE* edge, const SpTdbFACE* face)
{
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    for (const SpTdbEDGEuse* use : {a, b})
        if (use && use->getFace() == face) return use;
    return nullptr;
}

// Does an edge at the vertex run in a loop of the face other than the given one?
bool onOtherLoop(const SpTdbVERTEX* vertex, const SpTdbFACE* face, const SpTdbLOOP* own)
{
    for (SpTpLiter<SpTdbEDGE> it(vertex->edges); it.advance();) {
        const SpTdbEDGEuse* use = it.item() ? useIn(it.item(), face) : nullptr;
        if (use && use->loop && use->loop != own) return true;
    }
    return false;
}

// How far the other curve's point at t lies from the curve; its foot's parameter in `param`
// (searched from there). Infinite when not found.
double gapAt(const SpTdbEDGE* other, double t, SpTgeomBSPLcrv& curve, double* param, SpTtolerances& tol, double size)
{
    double P[3], foot[3], distance = 0.0;
    other->curve->evalDerivs(t, 0, P, false, false);
    if (closestPoint(curve, P, param, foot, &distance, tol, size) != kGeomFound)
        return std::numeric_limits<double>::infinity();
    return distance;
}

// The feet of the other curve's points from `zoneEnd` at halved parameter steps toward the touch
// at `from` (the curves atTouch apart there). The curves are tangent at the touch and part with
// the square of the distance from it: a chord of this edge between the feet of two points, one at
// most twice as far from the touch as the other, passes outside every point of the other loop
// between them wherever the other curve bends at least 1.25 times as much as this one (a pocket of
// up to 0.8 of the rim's radius), whatever points the other edge has: those fitted to an export's
// accuracy, or grid points of a face whose grid is not made yet when this edge is. Such points lie
// within the edges' matching distance of the touch too (a grid line's crossing of a pocket 0.01
// from the touch, the rim's chord from the touch 0.04 long passing 1e-5 inside it), and a chord
// from the touch passes inside every point of the other curve near enough the touch: past that
// distance the halvings go on down to one place of parting, where a chord from the touch dips no
// deeper than that, while the curves part as tangent ones do (a quarter as much at half the
// distance, not half as much as a curve leaving at an angle, which a chord from the touch stays
// clear of near it).
void addHalvingFeet(const SpTdbEDGE* other, double from, double zoneEnd, SpTgeomBSPLcrv& curve, double seed,
                    double atTouch, SpTtolerances& tol, double size, std::vector<SpTcurveFOOT>& out)
{
    const double onePlace = tol.computationalAccuracy * size;
    double lastParting = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < kMostHalvings; ++k) {
        const double t = from + std::ldexp(zoneEnd - from, -k);
        const bool beyondMatching = !tol.sameCurvePoint(*other->curve, t, from);
        double param = seed;
        const double distance = gapAt(other, t, curve, &param, tol, size);
        if (!(distance < std::numeric_limits<double>::infinity())) return;
        const double parting = distance - atTouch;
        if (!beyondMatching && !(parting > onePlace && parting < kTangentParting * lastParting)) return;
        // A foot at this curve's end: the other curve leaves the touch the other way.
        if (param == curve.rangeStart() || param == curve.rangeEnd()) return;
        out.push_back({param, distance, true});
        lastParting = parting;
    }
}

// Does the other curve's point at t lie on the side this curve bends to? Only then do this
// curve's chords, which run on that side, come nearer the other curve than the curve itself:
// a rim's toward a pocket inside it, not the pocket's toward the rim nor a line's anywhere.
bool otherOnInnerSide(const SpTdbEDGE* other, double t, SpTgeomBSPLcrv& curve, double seed, SpTtolerances& tol,
                      double size)
{
    double param = seed;
    if (!(gapAt(other, t, curve, &param, tol, size) < std::numeric_limits<double>::infinity())) return false;
    double Q[3], K[3], F[3];
    other->curve->evalDerivs(t, 0, Q, false, false);
    if (evalCurvatureVector(curve, param, K, F) != kVecOk) return false;
    double toward = 0.0;
    for (int i = 0; i < 3; ++i) toward += (Q[i] - F[i]) * K[i];
    return toward > 0.0;
}

// The samples of the other curve walked from its parameter `from` on (down the curve for a
// negative step), its ends left out, each foot on the curve kept until the other curve lies
// beyond the reach; then the halvings from where it leaves the reach (from its end when it does
// not, or from the last sample walked past the most looked at). None where the other curve lies
// outside this one's bend: points beside it would only crowd the other curve's side of the touch.
void addFeetFrom(const SpTdbEDGE* other, double from, int step, SpTgeomBSPLcrv& curve, double seed, double reach,
                 SpTtolerances& tol, double size, std::vector<SpTcurveFOOT>& out)
{
    SpTmeshINFO* sampling = other->curve->getMeshInfo(curveFinenessSetting());
    const double* t = sampling ? sampling->sampleParams[0] : nullptr;
    const int32_t m = t ? sampling->sampleCount[0] : 0;
    if (m < 2) return;
    double footParam = seed;
    const double atTouch = gapAt(other, from, curve, &footParam, tol, size);
    if (!(atTouch < std::numeric_limits<double>::infinity())) return;
    // The first interior sample beyond `from` that way.
    int32_t n = step > 0 ? int32_t(std::upper_bound(t + 1, t + m - 1, from) - t)
                         : int32_t(std::lower_bound(t + 1, t + m - 1, from) - t) - 1;
    double within = from, beyond = std::numeric_limits<double>::quiet_NaN();
    std::vector<SpTcurveFOOT> walked;
    int32_t k = 0;
    for (; n >= 1 && n <= m - 2 && k < kMostBeside; ++k, n += step) {
        double param = seed;
        const double distance = gapAt(other, t[n], curve, &param, tol, size);
        if (!(distance < std::numeric_limits<double>::infinity())) return;
        if (!(distance <= reach)) {
            beyond = t[n];
            break;
        }
        walked.push_back({param, distance, true});
        within = t[n];
        seed = param;
    }
    // Run out of the other curve's samples within the reach (a touch a few degrees from that
    // curve's seam past its last sample, or an arc with no sample between its ends): the halvings
    // run to its end, or to where it leaves the reach before it; with none this curve's chord
    // over that stretch could pass under the other curve.
    if (std::isnan(beyond) && k < kMostBeside) {
        const double end = step > 0 ? t[m - 1] : t[0];
        double param = seed;
        const double distance = gapAt(other, end, curve, &param, tol, size);
        if (!(distance < std::numeric_limits<double>::infinity())) return;
        (distance <= reach ? within : beyond) = end;
    }
    if (!std::isnan(beyond)) {
        // Where the other curve leaves the reach, by halving: to the parameter's last bits.
        for (int i = 0; i < 52; ++i) {
            const double mid = 0.5 * (within + beyond);
            double param = seed;
            (gapAt(other, mid, curve, &param, tol, size) <= reach ? within : beyond) = mid;
        }
    }
    if (within == from || !otherOnInnerSide(other, within, curve, seed, tol, size)) return;
    out.insert(out.end(), walked.begin(), walked.end());
    addHalvingFeet(other, from, within, curve, seed, atTouch, tol, size, out);
}

// The samples of the other curve walked from its end at the vertex.
void addFeetAlong(const SpTdbEDGE* other, bool fromStart, SpTgeomBSPLcrv& curve, const SpTloopTOUCH& touch,
                  SpTtolerances& tol, double size, std::vector<SpTcurveFOOT>& out)
{
    const double from = fromStart ? other->curve->rangeStart() : other->curve->rangeEnd();
    addFeetFrom(other, from, fromStart ? 1 : -1, curve, touch.param, touch.reach, tol, size, out);
}

} // namespace

const SpTdbFACE* faceWhereLoopsTouch(const SpTdbEDGE* edge, const SpTdbVERTEX* vertex)
{
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    for (const SpTdbEDGEuse* use : {a, b}) {
        const SpTdbFACE* face = use ? use->getFace() : nullptr;
        if (face && use->loop && onOtherLoop(vertex, face, use->loop)) return face;
    }
    return nullptr;
}

std::vector<SpTcurveFOOT> feetBesideTouch(const SpTdbEDGE* edge, SpTgeomBSPLcrv& curve, const SpTloopTOUCH& touch,
                                          SpTtolerances& tol, double size)
{
    std::vector<SpTcurveFOOT> out;
    for (SpTpLiter<SpTdbEDGE> it(touch.vertex->edges); it.advance();) {
        const SpTdbEDGE* other = it.item();
        if (!other || other == edge || !other->curve || !useIn(other, touch.face)) continue;
        if (other->start == touch.vertex) addFeetAlong(other, true, curve, touch, tol, size, out);
        if (other->end == touch.vertex) addFeetAlong(other, false, curve, touch, tol, size, out);
    }
    return out;
}

bool curvesTouch(SpTgeomBSPLcrv& curve, const double* t, const std::vector<std::array<double, 3>>& points,
                 const SpTdbEDGE* other, const double (&box)[2][3], double reach, SpTtolerances& tol, double size,
                 SpTcurveTOUCH& touch)
{
    const int32_t m = int32_t(points.size());
    if (m < 2 || !other->curve) return false;
    SpTgeomBSPLcrv& curveTheirs = *other->curve;
    // Beside a touch the other curve parts from this one with the square of the distance, by
    // less than half a sample step within a step of it for any curve bending less than four times
    // per step: the nearest sample lies within that or within the reach.
    auto stepAt = [&](int32_t k) {
        double step = 0.0;
        for (const int32_t j : {k - 1, k + 1})
            if (j >= 0 && j < m) step = std::max(step, std::sqrt(distanceSquared(points[size_t(k)].data(), points[size_t(j)].data(), 3)));
        return step;
    };
    // The other curve lies in its control points' box: a sample farther from the box is farther
    // from the curve. Most pairs of edges end here, before the other curve is evaluated.
    std::vector<int32_t> nearBox;
    for (int32_t k = 0; k < m; ++k) {
        const double* P = points[size_t(k)].data();
        double outside = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double d = std::max({box[0][i] - P[i], P[i] - box[1][i], 0.0});
            outside += d * d;
        }
        const double within = std::max(reach, 0.5 * stepAt(k));
        if (outside <= within * within) nearBox.push_back(k);
    }
    if (nearBox.empty()) return false;
    // How far the curve's point at x lies from the other curve; the foot's parameter in `param`.
    auto gap = [&](double x, double* param) {
        double P[3], foot[3], distance = 0.0;
        curve.evalDerivs(x, 0, P, false, false);
        if (closestPoint(curveTheirs, P, param, foot, &distance, tol, size) != kGeomFound)
            return std::numeric_limits<double>::infinity();
        return distance;
    };
    // The other curve as the polyline of its own samples, each chord with how far the curve
    // strays from it: a sample's distance to the polyline, less that, bounds its distance to the
    // curve from below, and only the sample nearest the polyline is measured on the curve.
    SpTmeshINFO* sampling = curveTheirs.getMeshInfo(curveFinenessSetting());
    const double* u = sampling ? sampling->sampleParams[0] : nullptr;
    const int32_t n = u ? sampling->sampleCount[0] : 0;
    std::vector<std::array<double, 3>> line(size_t(std::max(n, 0)));
    for (int32_t j = 0; j < n; ++j) curveTheirs.evalDerivs(u[j], 0, line[size_t(j)].data(), false, false);
    double strays = 0.0;
    for (int32_t j = 0; j + 1 < n; ++j) {
        double M[3], C[3];
        curveTheirs.evalDerivs(0.5 * (u[j] + u[j + 1]), 0, M, false, false);
        for (int i = 0; i < 3; ++i) C[i] = 0.5 * (line[size_t(j)][size_t(i)] + line[size_t(j + 1)][size_t(i)]);
        strays = std::max(strays, std::sqrt(distanceSquared(M, C, 3)));
    }
    auto toLine = [&](const double* P) {
        double least = std::numeric_limits<double>::infinity();
        for (int32_t j = 0; j + 1 < n; ++j)
            least = std::min(least, distanceSquaredToSegment(line[size_t(j)].data(), line[size_t(j + 1)].data(), P));
        return std::sqrt(least);
    };
    // Each sample's bound, then the curve measured from those that may be nearest.
    std::vector<double> bounds(size_t(m), std::numeric_limits<double>::infinity());
    double closest = std::numeric_limits<double>::infinity();
    for (const int32_t k : nearBox) {
        const double within = std::max(reach, 0.5 * stepAt(k));
        const double bound = n >= 2 ? std::max(0.0, toLine(points[size_t(k)].data()) - strays) : 0.0;
        if (bound > within) continue;
        bounds[size_t(k)] = bound;
        closest = std::min(closest, bound);
    }
    int32_t at = -1;
    double nearest = std::numeric_limits<double>::infinity(), foot = curveTheirs.rangeStart(), seed = foot;
    for (int32_t k = 0; k < m; ++k) {
        if (!(bounds[size_t(k)] <= closest + 2.0 * strays) || bounds[size_t(k)] >= nearest) continue;
        const double d = gap(t[k], &seed);
        if (d < nearest && d <= std::max(reach, 0.5 * stepAt(k))) {
            nearest = d;
            at = k;
            foot = seed;
        }
    }
    if (at < 0) return false;

    // The distance beside the nearest sample, by a parabola through it and its neighbours: one
    // that stays clear of the linear accuracy by a share of the nearest distance needs no search.
    if (at > 0 && at + 1 < m) {
        double fb = foot, fa = foot;
        const double before = gap(t[at - 1], &fb), after = gap(t[at + 1], &fa);
        const double h1 = t[at] - t[at - 1], h2 = t[at + 1] - t[at];
        const double slope1 = (nearest - before) / h1, slope2 = (after - nearest) / h2;
        const double curvature = (slope2 - slope1) / (h1 + h2);
        if (curvature > 0.0) {
            const double slope = (slope1 * h2 + slope2 * h1) / (h1 + h2);
            const double least = nearest - slope * slope / (4.0 * curvature);
            if (least > 4.0 * tol.linearAccuracy() && least > 0.5 * nearest) return false;
        }
    }
    // The distance has one least value between the samples beside the nearest: golden sections.
    constexpr double kGolden = 0.6180339887498949;
    double lo = t[std::max(at - 1, 0)], hi = t[std::min(at + 1, m - 1)];
    double x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
    double f1 = foot, f2 = foot;
    double d1 = gap(x1, &f1), d2 = gap(x2, &f2);
    for (int i = 0; i < 48 && hi - lo > 0.0; ++i) {
        if (d1 <= d2) {
            hi = x2;
            x2 = x1, d2 = d1, f2 = f1;
            x1 = hi - kGolden * (hi - lo);
            f1 = f2;
            d1 = gap(x1, &f1);
        } else {
            lo = x1;
            x1 = x2, d1 = d2, f1 = f2;
            x2 = lo + kGolden * (hi - lo);
            f2 = f1;
            d2 = gap(x2, &f2);
        }
    }
    touch = d1 <= d2 ? SpTcurveTOUCH{x1, f1, d1} : SpTcurveTOUCH{x2, f2, d2};
    if (nearest < touch.distance) touch = {t[at], foot, nearest};
    if (!(touch.distance <= tol.linearAccuracy())) return false;
    // At a vertex of either the vertex marks the touch.
    if (tol.sameCurvePoint(curve, touch.own, t[0]) || tol.sameCurvePoint(curve, touch.own, t[m - 1])) return false;
    return !tol.sameCurvePoint(curveTheirs, touch.other, curveTheirs.rangeStart()) &&
           !tol.sameCurvePoint(curveTheirs, touch.other, curveTheirs.rangeEnd());
}

bool onOtherLoopOfFace(const SpTdbEDGE* edge, const SpTdbEDGE* other, const SpTdbFACE* face)
{
    const SpTdbEDGEuse* own = useIn(edge, face);
    const SpTdbEDGEuse* theirs = useIn(other, face);
    return own && theirs && own->loop && theirs->loop && own->loop != theirs->loop;
}

std::vector<SpTcurveFOOT> feetBesideOwnVertex(SpTgeomBSPLcrv& curve, double vertexParam, const SpTdbEDGE* other,
                                             double otherParam, double reach, SpTtolerances& tol, double size)
{
    std::vector<SpTcurveFOOT> out;
    if (!other->curve) return out;
    for (const int step : {1, -1}) addFeetFrom(other, otherParam, step, curve, vertexParam, reach, tol, size, out);
    return out;
}
