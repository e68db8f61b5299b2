// The edge task of a tessellation run: an edge's ordered display points and the shared vertex points.
#include "tessellation/EdgeDisplayPoints.h"

#include "algorithms/CurveClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "foundation/VectorMath.h"
#include "geometry/CurveKinks.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/AccuracyPieces.h"
#include "tessellation/EdgeSubdivision.h"
#include "tessellation/LoopEdgeBoxes.h"
#include "tessellation/LoopSlits.h"
#include "tessellation/TouchingLoops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace {

// The pool's data lock as a lockable, so that std::lock_guard releases it on every path.
struct PoolDataLock {
    SpTworkPOOL* pool;
    void lock()
    {
        if (pool) pool->lockData();
    }
    void unlock()
    {
        if (pool) pool->unlockData();
    }
};

bool before(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b) { return a->edgeParam < b->edgeParam; }

// Merges two runs sorted by edge parameter; on equal parameters the first run's point comes first.
void mergeInto(SpTdispPOINTarray& out, const std::vector<SpTdispBDRYpt*>& a, const std::vector<SpTdispBDRYpt*>& b)
{
    std::vector<SpTdispBDRYpt*> merged(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin(), before);
    for (SpTdispBDRYpt* p : merged) out.append(p);
}

// A use's grid points in its walk's order, their edge parameters rising along it. Where the curve
// runs nearly along a grid line (a plane's circle near its top) the walk finds the crossings a
// little off the curve, and their feet on the edge go back and forth: the points at one place
// trade their parameters so that both faces' triangles, placed on the edge, do not fold there.
std::vector<SpTdispBDRYpt*> inEdgeOrder(const SpTdbEDGEuse* use, SpTgeomBSPLcrv& curve, const SpTtolerances& tol)
{
    SpTdispPOINTarray list(8);
    appendGridPointsInEdgeOrder(use, list);
    std::vector<SpTdispBDRYpt*> points(list.items, list.items + list.count);
    for (size_t i = 1; i < points.size(); ++i)
        for (size_t k = i; k > 0 && before(points[k], points[k - 1]) &&
                           tol.sameCurvePoint(curve, points[k - 1]->edgeParam, points[k]->edgeParam);
             --k)
            std::swap(points[k]->edgeParam, points[k - 1]->edgeParam);
    return points;
}

bool hasGridPoints(const SpTdbEDGEuse* use)
{
    SpTdispPOINTarray* list = use ? gridPointsOf(use) : nullptr;
    return list && list->count > 0;
}

// Is t the same curve point as one of the sorted points (checking the neighbours of its place)?
bool findPointAtEdgeParam(const std::vector<SpTdispBDRYpt*>& sorted, double t, SpTgeomBSPLcrv& curve,
                          const SpTtolerances& tol)
{
    SpTdispBDRYpt probe;
    probe.edgeParam = t;
    auto at = std::lower_bound(sorted.begin(), sorted.end(), &probe, before);
    if (at != sorted.end() && tol.sameCurvePoint(curve, (*at)->edgeParam, t)) return true;
    return at != sorted.begin() && tol.sameCurvePoint(curve, (*(at - 1))->edgeParam, t);
}

// Pieces of one edge at most: beyond them the triangles' refinement takes over.
constexpr int kMaxCurvePieces = 5000;
// A turn of the control polygon beyond a degree at a knot keeps a point there: a chord across a
// kink deviates in proportion to its length, not its square.
constexpr double kKinkAngle = 0.017453292519943295;

// The curve's parameters for an export at the accuracy: its ends and, between the points the
// faces' grid lines put on it and the kinks, the fewest whose chords follow the curve within it
// (the display sampling t, dense where the curve bends, tells where to put them).
std::vector<double> accuracyCurveParams(SpTgeomBSPLcrv& curve, const double* t, int32_t m,
                                        const std::vector<SpTdispBDRYpt*>& usePoints, double accuracy,
                                        SpTtolerances& tol)
{
    std::vector<double> probe(t, t + m);
    std::vector<double> stops;
    for (const SpTdispBDRYpt* p : usePoints) stops.push_back(p->edgeParam);
    int kinkCount = 0;
    std::unique_ptr<double[]> kinks(kinkParameters(curve, kKinkAngle, &kinkCount, nullptr, nullptr));
    stops.insert(stops.end(), kinks.get(), kinks.get() + kinkCount);
    // Circles and single segments are measured without a search: most edges are one or the other.
    SpTexactCIRCLE circle;
    const bool isCircle = exactCircleOf(curve, probe, tol, &circle);
    const bool isSegment = curve.degree() == 1 && curve.n() == 1;
    auto deviation = [&](double a, double b) {
        if (isSegment) return 0.0;
        const double h = isCircle ? circleChordDeviation(curve, circle, a, b, accuracy)
                                  : curveChordDeviation(curve, a, b, accuracy);
        double P[3], Q[3];
        curve.evalDerivs(a, 0, P, false, false);
        curve.evalDerivs(b, 0, Q, false, false);
        return turnWeightedDeviation(h, std::sqrt(distanceSquared(P, Q, 3)), accuracy);
    };
    // The grid points come back among the parameters; they are known as such and left out below.
    return accuracyParamsThrough(std::move(probe), std::move(stops), accuracy, deviation, kMaxCurvePieces);
}

// Chords of a loop may come this close, as a share of the gap, to another loop of the face.
constexpr double kGapShare = 0.4;
// The gap lowers an edge's accuracy at most this many times: loops that touch are left to the
// triangles' refinement.
constexpr double kGapFloor = 0.02;
// Loops farther apart than this share of the edge's extent keep the gap's accuracy however coarse
// the one asked: the floor above let the chords of a plane's ring between a cylinder of r 1.9 and
// a sphere's circle of r 1.8735 reach across it at an accuracy of 2.3.
constexpr double kApartShare = 0.002;

std::vector<std::array<double, 3>> controlPointsOf(const SpTgeomBSPLcrv& curve)
{
    std::vector<std::array<double, 3>> out(size_t(curve.n() + 1));
    for (int i = 0; i <= curve.n(); ++i) curve.getControlPoint(i, out[size_t(i)].data());
    return out;
}

// The box of the control points: lowest corner first.
void boxOf(std::span<const std::array<double, 3>> points, double (&reach)[2][3])
{
    for (int k = 0; k < 3; ++k) reach[0][k] = reach[1][k] = points[0][size_t(k)];
    for (const auto& p : points)
        for (int k = 0; k < 3; ++k) {
            reach[0][k] = std::min(reach[0][k], p[size_t(k)]);
            reach[1][k] = std::max(reach[1][k], p[size_t(k)]);
        }
}

bool sharesVertex(const SpTdbEDGE* a, const SpTdbEDGE* b)
{
    return a->start == b->start || a->start == b->end || a->end == b->start || a->end == b->end;
}

// The accuracy of the edge's chords in a face where another loop, or an edge of its own loop past
// its neighbours, runs closer than the accuracy (a thin ring between two circles): chords that deviate by the accuracy would cross that loop's,
// and no mesh of the face could then close against both. The gap is measured between control
// polygons, which hold their curves; between two circles of one plane, exactly (control points
// of circles turned against each other lie far apart where the circles do not). A face the run
// has boxes for is searched in them, not walked: its edges are met in the same order.
double accuracyBesideOtherLoops(const SpTdbEDGE* edge, double accuracy, const SpTfaceEDGEboxes* boxes)
{
    const std::vector<std::array<double, 3>> own = controlPointsOf(*edge->curve);
    // Found at the first other loop near: most edges have none.
    SpTexactCIRCLE ownCircle;
    int circle = -1;
    double reach[2][3];
    boxOf(own, reach);
    const double limit = accuracy / kGapShare;
    double gap = limit;
    auto measure = [&](const SpTdbEDGE* other, std::span<const std::array<double, 3>> theirs) {
        bool near = false;
        for (const auto& q : theirs) {
            double outside = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = std::max({reach[0][k] - q[size_t(k)], q[size_t(k)] - reach[1][k], 0.0});
                outside += d * d;
            }
            if (outside >= gap * gap) continue;
            near = true;
            for (const auto& p : own) gap = std::min(gap, std::sqrt(distanceSquared(p.data(), q.data(), 3)));
        }
        if (!near) return;
        if (circle < 0) circle = circleByEvaluation(*edge->curve, &ownCircle) ? 1 : 0;
        SpTexactCIRCLE theirCircle;
        if (!circle || !circleByEvaluation(*other->curve, &theirCircle)) return;
        if (const double between = coplanarCircleGap(ownCircle, theirCircle); between >= 0.0) gap = std::min(gap, between);
    };
    auto counts = [&](const SpTdbEDGE* other) {
        return other && other != edge && other->curve && !sharesVertex(edge, other);
    };
    // An edge whose control points all lie the limit or more outside the reach on one axis
    // changes nothing; a little more is searched, past the rounding of the box's sides.
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) largest = std::max({largest, std::fabs(reach[0][k]), std::fabs(reach[1][k])});
    const double searched = 2.0 * limit + 1e-9 * largest;
    std::vector<int32_t> found;
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    for (SpTdbEDGEuse* use : {a, b}) {
        SpTdbFACE* face = use ? use->getFace() : nullptr;
        if (!face || (b && use == b && a && a->getFace() == face)) continue;
        if (const SpTloopEDGEboxes* tree = boxes ? boxes->find(face) : nullptr) {
            tree->near(reach[0], reach[1], searched, found);
            for (const int32_t i : found)
                if (counts(tree->edge(i))) measure(tree->edge(i), tree->controlPoints(i));
            continue;
        }
        // The edge's own loop counts too, past its neighbours: a box through a cylinder's top runs
        // its side beside the circle's arc in one loop, and the arc's chords crossed it.
        for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                const SpTdbEDGE* other = u.item()->edge();
                if (counts(other)) measure(other, controlPointsOf(*other->curve));
            }
    }
    const double extent = std::sqrt(distanceSquared(reach[0], reach[1], 3));
    const double floor = std::min(kGapFloor * accuracy, kGapShare * kApartShare * extent);
    return std::max(floor, std::min(accuracy, kGapShare * gap));
}

// A vertex of the edge on an edge of another loop of one of its faces, and the vertex's foot there.
struct OwnVertexTouch {
    double param;      // the edge's own at the vertex
    const SpTdbEDGE* other;
    double otherParam; // the vertex's foot on the other edge
    double reach;      // how far from the edge the other loop still matters to its chords
};

// Does the point lie within the margin of the box?
bool inBox(const double (&box)[2][3], const double* position, double margin)
{
    for (int k = 0; k < 3; ++k)
        if (position[k] < box[0][k] - margin || position[k] > box[1][k] + margin) return false;
    return true;
}

// How far the chord over the curve's point at param (between t[k - 1] and t[k]) runs from it.
double chordGapAt(SpTgeomBSPLcrv& curve, const double* t, int32_t k, double param, const double* foot)
{
    double P[3], Q[3], C[3];
    curve.evalDerivs(t[k - 1], 0, P, false, false);
    curve.evalDerivs(t[k], 0, Q, false, false);
    const double f = (param - t[k - 1]) / (t[k] - t[k - 1]);
    for (int i = 0; i < 3; ++i) C[i] = P[i] + f * (Q[i] - P[i]);
    return std::sqrt(distanceSquared(C, foot, 3));
}

// Another loop that touches the edge at a shared vertex may come near it again away from the
// touch, past that loop's next vertex (a boss's circle split at its seam a few degrees from the
// touch, running beside the rim on past the rim's own seam): the gap that lowers the accuracy is
// not measured between edges sharing a vertex, and the touch's feet stop at the other edge's end.
// The feet of the other curve's samples that lie nearer the curve than a share of the chord's
// depth over them; those the walk from the shared vertex takes (a run from that end within the
// reach) are left to it.
void addFeetUnderChords(const SpTdbEDGE* edge, const SpTdbEDGE* other, SpTgeomBSPLcrv& curve, const double* t,
                        int32_t m, const double (&reach)[2][3], double limit, SpTtolerances& tol, double size,
                        std::vector<SpTcurveFOOT>& out)
{
    SpTmeshINFO* sampling = other->curve->getMeshInfo(curveFinenessSetting());
    const double* u = sampling ? sampling->sampleParams[0] : nullptr;
    const int32_t n = u ? sampling->sampleCount[0] : 0;
    if (n < 3 || m < 2) return;
    std::vector<SpTcurveFOOT> feet(size_t(n), {0.0, std::numeric_limits<double>::infinity()});
    double seed = t[0];
    for (int32_t j = 1; j + 1 < n; ++j) {
        double Q[3], foot[3], distance = 0.0, param = seed;
        other->curve->evalDerivs(u[j], 0, Q, false, false);
        if (!inBox(reach, Q, limit)) continue;
        if (closestPoint(curve, Q, &param, foot, &distance, tol, size) != kGeomFound) continue;
        feet[size_t(j)] = {param, distance};
        seed = param;
    }
    int32_t first = 1, last = n - 2;
    const bool atStart = other->start == edge->start || other->start == edge->end;
    const bool atEnd = other->end == edge->start || other->end == edge->end;
    while (atStart && first <= last && feet[size_t(first)].distance <= limit) ++first;
    while (atEnd && last >= first && feet[size_t(last)].distance <= limit) --last;
    for (int32_t j = first; j <= last; ++j) {
        const SpTcurveFOOT& f = feet[size_t(j)];
        if (!(f.distance <= limit) || !(f.param > t[0] && f.param < t[m - 1])) continue;
        const int32_t k = int32_t(std::upper_bound(t, t + m, f.param) - t);
        if (k <= 0 || k >= m) continue;
        double foot[3];
        curve.evalDerivs(f.param, 0, foot, false, false);
        if (f.distance < chordGapAt(curve, t, k, f.param, foot) / kGapShare) out.push_back(f);
    }
}

// A vertex of the edge's faces may come closer to a curved edge than the chord passing it
// deviates (a box's corner just inside a cylinder's rim, at the display's fineness): that chord
// would cross the vertex's loop, and no mesh of the face could close against both. The curve then
// takes its point nearest the vertex, in the edge's points both faces share. A vertex of another
// loop of a face on the edge (within the linear accuracy) is a touch of the two loops, reported;
// so is one of the edge's own vertices on an edge of another loop (ownTouches).
std::vector<SpTcurveFOOT> paramsNearOtherVertices(const SpTdbEDGE* edge, SpTgeomBSPLcrv& curve, const double* t,
                                                  int32_t m, const SpTfaceEDGEboxes* boxes, SpTtolerances& tol,
                                                  double size, std::vector<SpTloopTOUCH>& touches,
                                                  std::vector<OwnVertexTouch>& ownTouches)
{
    std::vector<SpTcurveFOOT> out;
    const std::vector<std::array<double, 3>> own = controlPointsOf(curve);
    double reach[2][3];
    boxOf(own, reach);
    // Each chord's end is the next one's start: evaluated once, and kept for the touch search.
    double sag = 0.0;
    double from[3], to[3];
    std::vector<std::array<double, 3>> samples(size_t(std::max(m, 0)));
    if (m > 0) curve.evalDerivs(t[0], 0, from, false, false);
    if (m > 0) std::copy(from, from + 3, samples[0].data());
    for (int32_t k = 0; k + 1 < m; ++k) {
        double M[3], C[3];
        curve.evalDerivs(t[k + 1], 0, to, false, false);
        std::copy(to, to + 3, samples[size_t(k + 1)].data());
        curve.evalDerivs(0.5 * (t[k] + t[k + 1]), 0, M, false, false);
        for (int i = 0; i < 3; ++i) C[i] = 0.5 * (from[i] + to[i]);
        sag = std::max(sag, std::sqrt(distanceSquared(C, M, 3)));
        std::copy(to, to + 3, from);
    }
    if (!(sag > tol.computationalAccuracy * size)) return out;
    const double limit = sag / kGapShare;
    auto consider = [&](const SpTdbVERTEX* v) {
        if (!v || v == edge->start || v == edge->end) return;
        for (int k = 0; k < 3; ++k)
            if (v->position[k] < reach[0][k] - limit || v->position[k] > reach[1][k] + limit) return;
        double param = t[0], foot[3], distance = 0.0;
        if (closestPoint(curve, v->position, &param, foot, &distance, tol, size) != kGeomFound) return;
        if (!(param > t[0] && param < t[m - 1])) return;
        const int32_t k = int32_t(std::upper_bound(t, t + m, param) - t);
        if (k <= 0 || k >= m) return;
        const double chordGap = chordGapAt(curve, t, k, param, foot);
        const SpTdbFACE* touched = distance <= tol.linearAccuracy() ? faceWhereLoopsTouch(edge, v) : nullptr;
        if (touched || distance < chordGap / kGapShare) out.push_back({param, distance});
        auto known = [&](const SpTloopTOUCH& touch) { return touch.vertex == v; };
        if (touched && std::none_of(touches.begin(), touches.end(), known))
            touches.push_back({v, touched, param, limit});
    };
    auto considerOwn = [&](const SpTdbEDGE* other, std::span<const std::array<double, 3>> theirs, const SpTdbFACE* face) {
        auto add = [&](double own, double param) {
            auto known = [&](const OwnVertexTouch& touch) {
                return touch.other == other && touch.param == own && touch.otherParam == param;
            };
            if (std::none_of(ownTouches.begin(), ownTouches.end(), known)) ownTouches.push_back({own, other, param, limit});
        };
        if (!onOtherLoopOfFace(edge, other, face)) return;
        double box[2][3];
        if (!theirs.empty()) boxOf(theirs, box);
        // Touching the other loop between its vertices and this edge's: the point at the touch,
        // and the feet of the other curve's points beside it as beside a vertex.
        if (SpTcurveTOUCH touch; !theirs.empty() && curvesTouch(curve, t, samples, other, box, limit, tol, size, touch)) {
            out.push_back({touch.own, touch.distance});
            add(touch.own, touch.other);
        }
        for (const bool atStart : {true, false}) {
            const SpTdbVERTEX* v = atStart ? edge->start : edge->end;
            const double own = atStart ? t[0] : t[m - 1];
            if (!v) continue;
            // A vertex both loops pass through touches the other loop at its ends.
            if (v == other->start) add(own, other->curve->rangeStart());
            if (v == other->end) add(own, other->curve->rangeEnd());
            if (v == other->start || v == other->end || theirs.empty() || !inBox(box, v->position, tol.linearAccuracy()))
                continue;
            double param = other->curve->rangeStart(), foot[3], distance = 0.0;
            if (closestPoint(*other->curve, v->position, &param, foot, &distance, tol, size) != kGeomFound) continue;
            if (distance <= tol.linearAccuracy()) add(own, param);
        }
        if (sharesVertex(edge, other)) addFeetUnderChords(edge, other, curve, t, m, reach, limit, tol, size, out);
    };
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    std::vector<int32_t> found;
    for (SpTdbEDGEuse* use : {a, b}) {
        SpTdbFACE* face = use ? use->getFace() : nullptr;
        if (!face) continue;
        if (const SpTloopEDGEboxes* tree = boxes ? boxes->find(face) : nullptr) {
            tree->near(reach[0], reach[1], limit, found);
            for (const int32_t i : found)
                if (const SpTdbEDGE* other = tree->edge(i); other && other != edge) {
                    consider(other->start);
                    consider(other->end);
                    if (other->curve) considerOwn(other, tree->controlPoints(i), face);
                }
            continue;
        }
        for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();)
            for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();)
                if (const SpTdbEDGE* other = u.item()->edge(); other && other != edge) {
                    consider(other->start);
                    consider(other->end);
                    if (other->curve) considerOwn(other, controlPointsOf(*other->curve), face);
                }
    }
    // A vertex is met once for each of its edges.
    auto byParam = [](const SpTcurveFOOT& x, const SpTcurveFOOT& y) { return x.param < y.param; };
    std::sort(out.begin(), out.end(), byParam);
    auto sameParam = [](const SpTcurveFOOT& x, const SpTcurveFOOT& y) { return x.param == y.param; };
    out.erase(std::unique(out.begin(), out.end(), sameParam), out.end());
    return out;
}

// Does a point of the sorted run lie within the distance of the curve's point at t?
bool pointWithin(const std::vector<SpTdispBDRYpt*>& sorted, double t, double distance, SpTgeomBSPLcrv& curve)
{
    SpTdispBDRYpt probe;
    probe.edgeParam = t;
    auto at = std::lower_bound(sorted.begin(), sorted.end(), &probe, before);
    double P[3], Q[3];
    curve.evalDerivs(t, 0, P, false, false);
    auto near = [&](const SpTdispBDRYpt* p) {
        curve.evalDerivs(p->edgeParam, 0, Q, false, false);
        return distanceSquared(P, Q, 3) <= distance * distance;
    };
    return (at != sorted.end() && near(*at)) || (at != sorted.begin() && near(*(at - 1)));
}

// The far end of the chord from the edge's end at `end` toward `other`: the nearest point of the
// runs past the end's own (points within the matching distance join the end's vertex), else `other`.
double chordFarEnd(const std::vector<SpTdispBDRYpt*>& a, const std::vector<SpTdispBDRYpt*>& b, double end,
                   double other, SpTgeomBSPLcrv& curve, const SpTtolerances& tol)
{
    double far = other;
    for (const std::vector<SpTdispBDRYpt*>* run : {&a, &b})
        for (const SpTdispBDRYpt* p : *run)
            if ((p->edgeParam - end) * (far - p->edgeParam) > 0.0 && !tol.sameCurvePoint(curve, p->edgeParam, end))
                far = p->edgeParam;
    return far;
}

// A vertex whose foot lies within the matching distance of an end of the edge cannot have its
// point there (it would join the end's vertex), and the end's chord may pass the vertex on the
// wrong side: the faces' rings then cross. The parameter of the farthest point past the foot whose
// chord from the end runs by the foot within the share of the vertex's distance other loops keep
// (the gap grows with the chord: found by halving); NaN when the end's chord keeps it already, or
// when only a point at the end's own place (or the far end's) would.
double paramClearingEndChord(SpTgeomBSPLcrv& curve, const std::vector<SpTdispBDRYpt*>& usePoints,
                             const std::vector<SpTdispBDRYpt*>& curvePoints, double end, double other,
                             const SpTcurveFOOT& foot, const SpTtolerances& tol)
{
    const double far = chordFarEnd(usePoints, curvePoints, end, other, curve, tol);
    const double allowed = kGapShare * foot.distance;
    // The chord's end at the vertex and the foot stay put; only its far end moves.
    double P[3], F[3], Q[3];
    curve.evalDerivs(end, 0, P, false, false);
    curve.evalDerivs(foot.param, 0, F, false, false);
    auto gapWithFarEndAt = [&](double t) {
        curve.evalDerivs(t, 0, Q, false, false);
        return std::sqrt(distanceSquaredToSegment(P, Q, F));
    };
    if (gapWithFarEndAt(far) <= allowed) return std::numeric_limits<double>::quiet_NaN();
    double clear = foot.param, passing = far;
    // Halvings to the parameter's last bits on any range.
    for (int i = 0; i < 52; ++i) {
        const double mid = 0.5 * (clear + passing);
        (gapWithFarEndAt(mid) <= allowed ? clear : passing) = mid;
    }
    if (tol.sameCurvePoint(curve, clear, end) || tol.sameCurvePoint(curve, clear, far))
        return std::numeric_limits<double>::quiet_NaN();
    return clear;
}

// Does another edge run between the edge's two (distinct) vertices?
bool sharesBothEnds(const SpTdbEDGE* edge)
{
    if (edge->start == edge->end) return false;
    for (SpTpLiter<SpTdbEDGE> it(edge->start->edges); it.advance();) {
        const SpTdbEDGE* other = it.item();
        if (other && other != edge &&
            ((other->start == edge->start && other->end == edge->end) ||
             (other->start == edge->end && other->end == edge->start)))
            return true;
    }
    return false;
}

// The faces at the vertex (of its edges' uses and its vertex uses) that are neither of the two given.
void addFacesAt(const SpTdbVERTEX* vertex, const SpTdbFACE* const* own, std::vector<const SpTdbFACE*>& out)
{
    auto add = [&](const SpTdbEDGEuse* use) {
        const SpTdbFACE* face = use ? use->getFace() : nullptr;
        if (face && face != own[0] && face != own[1] && std::find(out.begin(), out.end(), face) == out.end())
            out.push_back(face);
    };
    for (SpTpLiter<SpTdbEDGE> it(vertex->edges); it.advance();) {
        SpTdbEDGEuse *first = nullptr, *partner = nullptr;
        it.item()->getUses(first, partner);
        add(first);
        add(partner);
    }
    for (SpTpLiter<SpTdbEDGEuse> it(vertex->vertexUses); it.advance();) add(it.item());
}

// Does a face the edge does not bound reach both its (distinct) vertices? A plane cutting a
// torus near its tube's bottom may leave the torus's seam as a bridge from the cut to a hole
// of the cut: the plane's mesh may join the bridge's ends by a chord.
bool otherFaceAtBothEnds(const SpTdbEDGE* edge)
{
    if (edge->start == edge->end) return false;
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    const SpTdbFACE* own[2] = {a ? a->getFace() : nullptr, b ? b->getFace() : nullptr};
    std::vector<const SpTdbFACE*> atStart, atEnd;
    addFacesAt(edge->start, own, atStart);
    addFacesAt(edge->end, own, atEnd);
    return std::any_of(atStart.begin(), atStart.end(),
                       [&](const SpTdbFACE* f) { return std::find(atEnd.begin(), atEnd.end(), f) != atEnd.end(); });
}

// An edge of a cut of no width in the loop of one of its faces (LoopSlits.h).
bool slitEdge(const SpTdbEDGE* edge, SpTtolerances& tol)
{
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);
    return isSlitUse(a, tol) || isSlitUse(b, tol);
}

// The parameter of a point between the ends that an edge left as its bare chord must keep: where
// another edge runs between the same vertices both chords would be one segment, and the faces on
// them would fold onto each other; so would a face that reaches both vertices without the edge,
// where its mesh joins them. NaN when none is needed (a straight edge, or none beside it), and on
// a cut of no width: the faces beyond its two edges meet each other there, and a middle on the
// one edge (a spline bowed by a millionth) but not on its twin (a line) left them open.
double middleKeptBesideTwin(const SpTdbEDGE* edge, SpTgeomBSPLcrv& curve, double a, double b, double size,
                            SpTtolerances& tol)
{
    if (!sharesBothEnds(edge) && !otherFaceAtBothEnds(edge)) return std::numeric_limits<double>::quiet_NaN();
    const double t = 0.5 * (a + b);
    double P[3], Q[3], M[3];
    curve.evalDerivs(a, 0, P, false, false);
    curve.evalDerivs(b, 0, Q, false, false);
    curve.evalDerivs(t, 0, M, false, false);
    for (int k = 0; k < 3; ++k) P[k] = 0.5 * (P[k] + Q[k]);
    const double rounding = tol.computationalAccuracy * size;
    const bool straight = distanceSquared(P, M, 3) <= rounding * rounding;
    if (straight || slitEdge(edge, tol)) return std::numeric_limits<double>::quiet_NaN();
    return t;
}

SpTdispBDRYpt* newCurvePoint(SpTdbEDGE* edge, double t, SpTtessCONTEXT& context)
{
    SpTdispBDRYpt* p = context.newPoint(true);
    p->edgeParam = t;
    p->owner = edge;
    p->next = nullptr;
    p->flags = kCurvePoint;
    p->leader = nullptr;
    return p;
}

} // namespace

SpTdispPOINTarray* createDisplayArray(SpTdbEDGE* edge)
{
    auto* points = new SpTdispPOINTarray(8);
    edge->displayPoints = points;
    return points;
}

SpTdispPOINTarray* displayPointsOf(const SpTdbEDGE* edge) { return static_cast<SpTdispPOINTarray*>(edge->displayPoints); }

SpTdispPOINTarray* gridPointsOf(const SpTdbEDGEuse* use) { return static_cast<SpTdispPOINTarray*>(use->polyline); }

void appendGridPointsInEdgeOrder(const SpTdbEDGEuse* use, SpTdispPOINTarray& out)
{
    SpTdispPOINTarray* list = gridPointsOf(use);
    if (!list) return;
    bool reversed = use->sense == 1;
    for (int32_t i = 0; i < list->count; ++i) out.append((*list)[reversed ? list->count - 1 - i : i]);
}

SpTdispBDRYpt* vertexPoint(SpTdbVERTEX* vertex, SpTtessCONTEXT& context)
{
    PoolDataLock lock{context.pool()};
    std::lock_guard<PoolDataLock> guard(lock);
    SpTattriVALUE held = findAttribute(vertex->attributes, "dispBdry");
    if (held.present()) return static_cast<SpTdispBDRYpt*>(held.p);
    SpTdispBDRYpt* point = context.newPointUnlocked();
    point->next = nullptr;
    point->flags = kVertexPoint;
    // A vertex with vertex uses leads its group from the start: the rings of faces meshed on
    // other threads copy this point unlocked (a face mesher's context has no pool), so it must
    // not change once the face tasks run.
    point->leader = vertex->vertexUses.isEmpty() ? nullptr : point;
    point->owner = vertex;
    addAttribute(vertex->attributes, "dispBdry", kAttriPointer, SpTattriVALUE::ofPointer(point));
    return point;
}

void computeEdgeDisplayPoints(SpTdbEDGE* edge, SpTtessCONTEXT& context, double size, SpTtolerances& tol,
                              const SpTfaceEDGEboxes* boxes)
{
    if (!edge || edge->displayPoints || !edge->curve || !edge->start || !edge->end) return;
    SpTdispPOINTarray* points = createDisplayArray(edge);
    SpTdbEDGEuse *a = nullptr, *b = nullptr;
    edge->getUses(a, b);

    SpTtolBRACKET bracket(tol);
    bracket.pushScale(size);
    bracket.pushAccuracy(tol.edgeMatchAccuracy);
    SpTgeomBSPLcrv& curve = *edge->curve;
    std::vector<SpTdispBDRYpt*> usePoints;
    if (hasGridPoints(a) && hasGridPoints(b)) {
        std::vector<SpTdispBDRYpt*> fromA = inEdgeOrder(a, curve, tol), fromB = inEdgeOrder(b, curve, tol);
        usePoints.resize(fromA.size() + fromB.size());
        std::merge(fromA.begin(), fromA.end(), fromB.begin(), fromB.end(), usePoints.begin(), before);
    } else if (hasGridPoints(a) || hasGridPoints(b)) {
        usePoints = inEdgeOrder(hasGridPoints(a) ? a : b, curve, tol);
    }

    for (SpTdispBDRYpt* p : usePoints) p->leader = nullptr;
    // A point joins a group at its leader's place, not at its last member's: points a little under
    // the tolerance apart would chain along the whole edge into one group (a hole's 32 crossings
    // on a body ten metres long, whose plane face then walked the hole as one chord).
    for (size_t i = 1; i < usePoints.size(); ++i) {
        SpTdispBDRYpt* leader = usePoints[i - 1]->leader ? usePoints[i - 1]->leader : usePoints[i - 1];
        if (!tol.sameCurvePoint(curve, leader->edgeParam, usePoints[i]->edgeParam)) continue;
        leader->leader = leader;
        usePoints[i]->leader = leader;
    }

    SpTmeshINFO* sampling = curve.getMeshInfo(curveFinenessSetting());
    const double* t = sampling ? sampling->sampleParams[0] : nullptr;
    int32_t m = t ? sampling->sampleCount[0] : 0;
    std::vector<double> fitted;
    if (context.gridAccuracy > 0.0 && m >= 2) {
        const double accuracy = accuracyBesideOtherLoops(edge, context.gridAccuracy, boxes);
        fitted = accuracyCurveParams(curve, t, m, usePoints, accuracy, tol);
        t = fitted.data();
        m = int32_t(fitted.size());
    }
    SpTdispBDRYpt* endPoint = vertexPoint(edge->end, context);
    SpTdispBDRYpt* startPoint = vertexPoint(edge->start, context);

    std::vector<SpTdispBDRYpt*> curvePoints;
    for (int32_t k = 1; k + 1 < m; ++k) {
        if (tol.sameCurvePoint(curve, t[k], t[0]) || tol.sameCurvePoint(curve, t[k], t[m - 1])) continue;
        if (findPointAtEdgeParam(usePoints, t[k], curve, tol) || findPointAtEdgeParam(curvePoints, t[k], curve, tol))
            continue;
        curvePoints.push_back(newCurvePoint(edge, t[k], context));
    }
    // A point nearest a vertex beside the curve stands unless a point already lies nearer it than
    // the vertex: a grid point within the edges' matching distance of it, but farther than the
    // vertex, left the chord passing a box's corner 1e-4 from it, and the face's ring crossed there.
    // A foot at an end would join the end's vertex: a point shortening the end's chord stands instead.
    if (m >= 2) {
        std::vector<SpTloopTOUCH> touches;
        std::vector<OwnVertexTouch> ownTouches;
        std::vector<SpTcurveFOOT> feet =
            paramsNearOtherVertices(edge, curve, t, m, boxes, tol, size, touches, ownTouches);
        // Where another loop touches the edge, the feet of that loop's points beside the touch too;
        // where the edge's vertex touches another loop, the feet of that loop's points beside it.
        for (const SpTloopTOUCH& touch : touches) {
            const std::vector<SpTcurveFOOT> beside = feetBesideTouch(edge, curve, touch, tol, size);
            feet.insert(feet.end(), beside.begin(), beside.end());
        }
        for (const OwnVertexTouch& touch : ownTouches) {
            const std::vector<SpTcurveFOOT> beside =
                feetBesideOwnVertex(curve, touch.param, touch.other, touch.otherParam, touch.reach, tol, size);
            feet.insert(feet.end(), beside.begin(), beside.end());
        }
        for (const SpTcurveFOOT& f : feet) {
            // Beside a touch at a vertex, the other loop's points within the matching distance
            // of it need this edge's points as near: no chord from the vertex keeps them.
            const bool besideEnd = !f.besideTouch || f.param == t[0] || f.param == t[m - 1];
            const bool atStart = besideEnd && tol.sameCurvePoint(curve, f.param, t[0]);
            double param = f.param;
            if (atStart || (besideEnd && tol.sameCurvePoint(curve, f.param, t[m - 1]))) {
                param = paramClearingEndChord(curve, usePoints, curvePoints, atStart ? t[0] : t[m - 1],
                                              atStart ? t[m - 1] : t[0], f, tol);
            } else if (pointWithin(usePoints, f.param, f.distance, curve) ||
                       pointWithin(curvePoints, f.param, f.distance, curve)) {
                continue;
            }
            if (std::isnan(param)) continue;
            SpTdispBDRYpt* p = newCurvePoint(edge, param, context);
            curvePoints.insert(std::upper_bound(curvePoints.begin(), curvePoints.end(), p, before), p);
        }
    }
    auto between = [&](const SpTdispBDRYpt* p) {
        return !tol.sameCurvePoint(curve, p->edgeParam, t[0]) && !tol.sameCurvePoint(curve, p->edgeParam, t[m - 1]);
    };
    if (m >= 2 && curvePoints.empty() && std::none_of(usePoints.begin(), usePoints.end(), between))
        if (const double kept = middleKeptBesideTwin(edge, curve, t[0], t[m - 1], size, tol); !std::isnan(kept))
            curvePoints.push_back(newCurvePoint(edge, kept, context));
    points->append(startPoint);
    mergeInto(*points, usePoints, curvePoints);
    points->append(endPoint);

    // Points at the curve's ends join their vertex's group; leaders of vertex points are shared.
    if (m < 2) return;
    PoolDataLock lock{context.pool()};
    for (int32_t i = 1; i + 1 < points->count && tol.sameCurvePoint(curve, (*points)[i]->edgeParam, t[0]); ++i) {
        std::lock_guard<PoolDataLock> guard(lock);
        startPoint->leader = startPoint;
        (*points)[i]->leader = startPoint;
    }
    for (int32_t i = points->count - 2; i > 0 && tol.sameCurvePoint(curve, (*points)[i]->edgeParam, t[m - 1]); --i) {
        std::lock_guard<PoolDataLock> guard(lock);
        endPoint->leader = endPoint;
        (*points)[i]->leader = endPoint;
    }
}

namespace {

bool pcurveStart(const SpTdbEDGEuse* use, double* uv)
{
    if (!use->pcurves.head || !use->pcurves.head->value) return false;
    double p[3] = {0.0, 0.0, 0.0};
    use->pcurves.head->value->getStartPoint(p);
    uv[0] = p[0];
    uv[1] = p[1];
    return true;
}

// A private copy; a use's first point also carries the use and its uv at the p-curve start.
SpTdispBDRYpt* copyOf(const SpTdispBDRYpt* source, SpTtessCONTEXT& context)
{
    // Locked: faces that share no edge build their rings on several threads from one context.
    SpTdispBDRYpt* copy = context.newPoint(true);
    *copy = *source;
    copy->next = nullptr;
    return copy;
}

void startUse(SpTdispBDRYpt* point, SpTdbEDGEuse* use)
{
    point->ringUse = use;
    double uv[2];
    if (!pcurveStart(use, uv)) return;
    point->u = uv[0];
    point->position = uv[1];
}

bool sharedKind(const SpTdispBDRYpt* p) { return p->kind() == kVertexPoint || p->kind() == kCurvePoint; }

// A seam's side in the edge's sense: copies of the shared vertex and curve points, so that this
// side gets its own uv, and the use's own grid points; the partner's are left out.
std::vector<SpTdispBDRYpt*> collectSeamPointsForward(SpTdbEDGEuse* use, const SpTdispPOINTarray& points,
                                                     SpTtessCONTEXT& context)
{
    std::vector<SpTdispBDRYpt*> path;
    for (int32_t i = 0; i < points.count; ++i) {
        SpTdispBDRYpt* p = points[i];
        if (sharedKind(p))
            path.push_back(copyOf(p, context));
        else if (p->owner == use)
            path.push_back(p);
    }
    return path;
}

// The reversed side: a copy of the last point, then the shared points and the use's own grid points
// from the second-last backwards.
std::vector<SpTdispBDRYpt*> collectSeamPointsReversed(SpTdbEDGEuse* use, const SpTdispPOINTarray& points,
                                                      SpTtessCONTEXT& context)
{
    std::vector<SpTdispBDRYpt*> path;
    for (int32_t i = 0; i < points.count; ++i) {
        SpTdispBDRYpt* p = points[points.count - 1 - i];
        if (sharedKind(p))
            path.push_back(i == 0 ? copyOf(p, context) : p);
        else if (p->owner == use)
            path.push_back(p);
    }
    return path;
}

// The points a use walks along its edge, in the use's sense, starting with a copy of the first.
std::vector<SpTdispBDRYpt*> usePath(SpTdbEDGEuse* use, const SpTdispPOINTarray& points, SpTtessCONTEXT& context)
{
    bool reversed = use->sense == 1;
    if (use->edge()->isSeam())
        return reversed ? collectSeamPointsReversed(use, points, context) : collectSeamPointsForward(use, points, context);
    std::vector<SpTdispBDRYpt*> path;
    for (int32_t i = 0; i < points.count; ++i) path.push_back(points[reversed ? points.count - 1 - i : i]);
    if (!path.empty()) path[0] = copyOf(path[0], context);
    return path;
}

// A use's points lie on its chain in the order the loop runs. A search for the edge point that
// went back past the use's previous point met the chain's other branch where the edge turns
// sharply (a cut's narrow tip: the plane normal to the edge there crosses both branches), and the
// face's ring crossed itself there. It is searched again from the previous point's parameter,
// and the answer nearer the edge point stands.
void searchChainOnFrom(const SpTdispBDRYpt& point, SpTdbEDGEuse* use, double after, double* uv, double* param,
                       SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = use->getSurface();
    SpTgeomBSPLcrv* curve = use->edge() ? use->edge()->curve : nullptr;
    if (!surface || !curve) return;
    double out[6];
    curve->evalDerivs(point.edgeParam, 1, out, false, false);
    const double length = std::sqrt(dotProduct(out + 3, out + 3, 3));
    if (!(length > 0.0)) return;
    const double sign = use->sense == 1 ? -1.0 / length : 1.0 / length;
    const double direction[3] = {sign * out[3], sign * out[4], sign * out[5]};
    double again = after, there[2] = {uv[0], uv[1]};
    int piece = -1;
    {
        // As fine as the first search (edgePointOnUse).
        SpTtolBRACKET bracket(tol);
        bracket.pushAccuracy(std::max(1e-3 * tol.currentAccuracy(), kFootRelativeFloor));
        use->closestPointOnPcurves(out, direction, &again, there, &piece, tol);
    }
    double first[3], second[3];
    surface->evalDerivs(uv[0], uv[1], 0, first, nullptr, false);
    surface->evalDerivs(there[0], there[1], 0, second, nullptr, false);
    if (!(distanceSquared(out, second, 3) < distanceSquared(out, first, 3))) return;
    uv[0] = there[0];
    uv[1] = there[1];
    *param = again;
}

// Near a sharp turn of an edge (the narrow tip of a cut by a plane nearly tangent to a torus's
// tube) the use's p-curve may stray from the edge along it, and the plane normal to the edge at a
// point then crosses the chain first on the turn's other branch, a lens's width off. The nearest
// chain point stands instead where it lies far nearer the edge point.
// searched: the first search's distance from the edge point (NaN when unknown), which saves
// evaluating it again where it was made on this surface.
void searchChainNearest(const SpTdispBDRYpt& point, SpTdbEDGEuse* use, double* uv, double* param, double searched,
                        SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = use->getSurface();
    SpTgeomBSPLcrv* curve = use->edge() ? use->edge()->curve : nullptr;
    if (!surface || !curve) return;
    // Well beyond the p-curve's own accuracy, and a share of the edge's extent (the searches'
    // tolerances do not follow the model's size).
    const double limit = std::max(10.0 * use->pcurveAccuracy, 1e-3 * curve->largestExtent());
    if (!std::isnan(searched) && !(searched > limit) && use->evaluationSurface() == surface) return;
    double edgePoint[3], found[3];
    curve->evalDerivs(point.edgeParam, 0, edgePoint, false, false);
    surface->evalDerivs(uv[0], uv[1], 0, found, nullptr, false);
    const double off = distanceSquared(edgePoint, found, 3);
    if (!(off > limit * limit)) return;
    double again = *param, there[2] = {uv[0], uv[1]};
    int piece = -1;
    {
        // As fine as the first search (edgePointOnUse).
        SpTtolBRACKET bracket(tol);
        bracket.pushAccuracy(std::max(1e-3 * tol.currentAccuracy(), kFootRelativeFloor));
        use->closestPointOnPcurves(edgePoint, nullptr, &again, there, &piece, tol);
    }
    double nearest[3];
    surface->evalDerivs(there[0], there[1], 0, nearest, nullptr, false);
    if (!(16.0 * distanceSquared(edgePoint, nearest, 3) < off)) return;
    uv[0] = there[0];
    uv[1] = there[1];
    *param = again;
}

} // namespace

int edgePointOnUse(double t, SpTdbEDGEuse* use, double* uv, SpTtolerances& tol, double* pcurveParam, int* piece,
                   double* distance)
{
    SpTtolBRACKET bracket(tol);
    bracket.pushAccuracy(std::max(1e-3 * tol.currentAccuracy(), kFootRelativeFloor));
    return findPcurveUvOfEdgePoint(t, use, uv, tol, pcurveParam, piece, distance);
}

int setUvFromUse(SpTdispBDRYpt& point, SpTdbEDGEuse* use, SpTtolerances& tol, double after)
{
    double uv[2] = {0.0, 0.0}, pcurveParam = 0.0, searched = 0.0;
    int piece = 0;
    int code = edgePointOnUse(point.edgeParam, use, uv, tol, &pcurveParam, &piece, &searched);
    if (code == 1 && pcurveParam < after) {
        searchChainOnFrom(point, use, after, uv, &pcurveParam, tol);
        searched = std::numeric_limits<double>::quiet_NaN();
    }
    if (code == 1) searchChainNearest(point, use, uv, &pcurveParam, searched, tol);
    // Kept so the ring's readers need not search the chain again; NaN where there is none.
    point.useParam = code == 1 ? pcurveParam : std::numeric_limits<double>::quiet_NaN();
    if (code != 1) return code;
    point.u = uv[0];
    point.position = uv[1];
    return code;
}

int uvOnPartner(const SpTdispBDRYpt& point, double* uv, SpTtolerances& tol, double* pcurveParam)
{
    auto* use = point.isGridPoint() ? static_cast<SpTdbEDGEuse*>(point.owner) : nullptr;
    SpTdbEDGEuse* partner = use ? use->getPartner() : nullptr;
    if (!partner) return 8;
    double t = 0.0;
    int piece = 0;
    const int code = edgePointOnUse(point.edgeParam, partner, uv, tol, &t, &piece);
    if (pcurveParam) *pcurveParam = t;
    return code;
}

int SpTpartnerUVs::find(const SpTdispBDRYpt& point, double* uv, double* pcurveParam, SpTtolerances& tol)
{
    auto [at, added] = known.try_emplace(&point);
    Place& place = at->second;
    if (added) place.code = uvOnPartner(point, place.uv, tol, &place.t);
    uv[0] = place.uv[0];
    uv[1] = place.uv[1];
    if (pcurveParam) *pcurveParam = place.t;
    return place.code;
}

namespace {

// The tip of a cut opening between two vertices: the start of the use that runs back, at its own
// p-curve's uv.
void addSlitTip(SpTdbEDGEuse* use, SpTdispBDRYpt* start, SpTtessCONTEXT& context,
                std::vector<std::array<SpTdispBDRYpt*, 3>>& slitTips)
{
    SpTdbEDGEuse* back = use->nextEdgeUse();
    SpTdispPOINTarray* points = back && !back->isVertexUse() ? displayPointsOf(back->edge()) : nullptr;
    if (!points || points->count == 0) return;
    const std::vector<SpTdispBDRYpt*> path = usePath(back, *points, context);
    if (path.empty()) return;
    SpTdispBDRYpt* tip = path[0];
    startUse(tip, back);
    slitTips.push_back({start, tip, nullptr});
}

} // namespace

SpTdispBDRYpt* buildFaceBoundaryRing(SpTdbLOOP* loop, SpTtessCONTEXT& context, SpTtolerances& tol,
                                     std::vector<std::array<SpTdispBDRYpt*, 3>>* slitTips)
{
    const size_t tipsBefore = slitTips ? slitTips->size() : 0;
    SpTdispBDRYpt* first = nullptr;
    SpTdispBDRYpt* last = nullptr;
    auto link = [&](SpTdispBDRYpt* p) {
        (last ? last->next : first) = p;
        last = p;
    };
    PoolDataLock lock{context.pool()};
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use->isVertexUse()) {
            SpTdispBDRYpt* shared = vertexPoint(use->vertex(), context);
            SpTdispBDRYpt* copy = copyOf(shared, context);
            startUse(copy, use);
            link(copy);
            std::lock_guard<PoolDataLock> guard(lock);
            copy->leader = shared;
            if (SpTdispPOINTarray* grid = gridPointsOf(use))
                for (int32_t i = 0; i < grid->count; ++i) {
                    (*grid)[i]->leader = shared;
                    link((*grid)[i]);
                }
            continue;
        }
        SpTdispPOINTarray* points = displayPointsOf(use->edge());
        if (!points || points->count == 0) continue;
        const bool slit = isSlitUse(use, tol);
        if (slit && !opensSlitBetweenTwoVertices(use, tol)) continue;
        std::vector<SpTdispBDRYpt*> path = usePath(use, *points, context);
        startUse(path[0], use);
        link(path[0]);
        if (slit) {
            if (slitTips) addSlitTip(use, path[0], context, *slitTips);
            continue;
        }
        // The chain parameter of the use's last point placed on it.
        double after = std::numeric_limits<double>::lowest();
        for (size_t j = 1; j + 1 < path.size(); ++j) {
            SpTdispBDRYpt* p = path[j];
            link(p);
            if (p->kind() == kCurvePoint) setUvFromUse(*p, use, tol, after);
            if ((p->kind() == kCurvePoint || (p->isGridPoint() && p->owner == use)) && std::isfinite(p->useParam))
                after = p->useParam;
        }
    }
    if (last) last->next = first;
    if (slitTips)
        for (size_t k = tipsBefore; k < slitTips->size(); ++k) (*slitTips)[k][2] = (*slitTips)[k][0]->next;
    return first;
}

bool uvOnFace(const SpTdispBDRYpt& point, const SpTmeshINFO& sampling, const SpTdbFACE* face, double* uv,
              SpTtolerances& tol, SpTpartnerUVs* known)
{
    if (point.kind() == kCurvePoint || point.kind() == kVertexPoint) {
        uv[0] = point.u;
        uv[1] = point.position;
        return true;
    }
    auto* use = point.isGridPoint() ? static_cast<SpTdbEDGEuse*>(point.owner) : nullptr;
    if ((point.flags & kCellCorner) || (use && use->getFace() == face)) return gridUv(point, sampling, uv);
    if (!use) return false;
    const SpTdispBDRYpt* leader = point.leader;
    if (leader && leader->kind() == kVertexPoint && leader->owner &&
        !static_cast<SpTdbVERTEX*>(leader->owner)->vertexUses.isEmpty())
        return false;
    return (known ? known->find(point, uv, nullptr, tol) : uvOnPartner(point, uv, tol)) == 1;
}

bool ringStaysNear(const SpTdispBDRYpt& point, const SpTdispBDRYpt* end, const double* uvA, const double* uvB,
                   const SpTmeshINFO& sampling, const SpTdbFACE* face, SpTtolerances& tol, bool* touchesVertex,
                   SpTpartnerUVs* known)
{
    // Points this close in uv are one point at the computational accuracy.
    double near = 10.0 * tol.computationalAccuracy * tol.computationalAccuracy;
    auto within = [near](const double* p, const double* q) {
        double du = p[0] - q[0], dv = p[1] - q[1];
        return du * du + dv * dv <= near;
    };
    int passed = 0;
    for (const SpTdispBDRYpt* p = point.next; p != end; p = p->next) {
        if (!p || passed == 10) return false;
        ++passed;
        if (p->flags & kVertexPoint) *touchesVertex = true;
        double uv[2];
        if (uvOnFace(*p, sampling, face, uv, tol, known) && !within(uv, uvA) && !within(uv, uvB)) return false;
    }
    return true;
}

int computeEdgeParam(SpTdispBDRYpt& point, SpTdbEDGEuse* use, const SpTmeshINFO& sampling, double* xyz,
                     SpTtolerances& tol, double meshScale)
{
    SpTdbEDGE* edge = use && !use->isVertexUse() ? use->edge() : nullptr;
    if (!edge || !edge->curve) return 8;
    SpTgeomBSPLcrv& curve = *edge->curve;
    double t = point.useParam;
    if (use->sense == 1) t = curve.rangeStart() + curve.rangeEnd() - t;
    point.edgeParam = t;
    SpTgeomBSPLsrf* surface = use->getSurface();
    double uv[2];
    if (!surface || !gridUv(point, sampling, uv)) return 8;
    surface->evalDerivs(uv[0], uv[1], 0, xyz, nullptr, false);
    double limit = std::max(10.0 * use->pcurveAccuracy, 10.0 * tol.linearAccuracy());
    double bound = limit, found = t, foot[3];
    int code = closestPointFrom(curve, xyz, &found, foot, &bound, tol, meshScale, curve.isClosed());
    if (code != 1 || bound > limit) return 8;
    point.edgeParam = found;
    return 1;
}
