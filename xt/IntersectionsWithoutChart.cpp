// XT intersection curves the file gives without a usable chart: marched between their limits,
// or, on a blend's boundary, taken from the blend's contact points merged with the traced ones.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "xt/IntersectionMarching.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtSURFACE.h"

namespace {

// Fills the point lists of intersection curves that have no usable chart. One path marches between
// the curve's two ends, another samples a blend's contact curve, and both store chart points and
// tangents before the parameters are computed from them. A further step projects extra points
// between the chart points onto the contact curve and writes them to the dense lists, leaving the
// chart alone. The tracing of a blend boundary takes the dense points, else the chart points, and
// merges the blend's contact points into them.
constexpr int32_t blendBoundCode = 59;
// Marks a parameter that is not known; it is compared exactly and must not enter an interpolation.
constexpr double unset = std::numeric_limits<double>::max();
// Ends of an open curve nearer than this many linear tolerances (at the surfaces' size) are
// joined without a march; a fixed length would skip whole arcs of a model in metres.
constexpr double shortestMarch = 250.0;

double marchTolerance(const SpTxtSURFACE& s1, const SpTxtSURFACE& s2)
{
    SpTtolBRACKET bracket(toleranceSettings);
    // The scale has to be pushed before the accuracy is read: the smaller surface's size, but not
    // less than the computational accuracy.
    bracket.pushScale(std::max(toleranceSettings.computationalAccuracy, std::min(s1.sizeScale(), s2.sizeScale())));
    return toleranceSettings.linearAccuracy();
}

// The march's box: the points given, its largest extent added on every side, then widened four times.
SpTboxREC marchBox(const SpTboxREC& start)
{
    SpTboxREC box(start);
    // Measured before the corners move: extents 1, 2 and 4 give g = 4 and a box of 9, 10 and 12.
    const double g = boxLargestExtent(&box);
    for (int i = 0; i < 3; ++i) box.minCorner[i] -= g, box.maxRef[i] += g;
    inflateBox(&box, 4.0);
    return box;
}

// The side of the blend whose contact points a curve on boundary `bound` follows.
int contactSide(const SpTxtBLENDbound& bound, const SpTxtBLENDedge& blend)
{
    const auto* spine = blend.spine.as<SpTxtCURVE>();
    // Boundary 0 gives side 1, or side 0 on a reversed spine; a spine that is no curve node counts
    // as not reversed.
    return spine && spine->reversed() ? bound.boundary : 1 - bound.boundary;
}

} // namespace

// One cursor runs through the boundary points and never goes back, so both lists must run in the
// same direction. tangents needs three values for each traced point.
std::vector<double> mergeBoundaryPoints(const std::vector<double>& points, const std::vector<double>& tangents,
                                        const std::vector<double>& boundary, double chordal, double angular)
{
    const int n = int(points.size() / 3);
    std::vector<double> merged;
    const size_t m = boundary.size() / 3;
    if (n == 0) {
        merged = boundary;
    } else {
        merged.assign(points.begin(), points.begin() + 3);
        size_t next = 0;
        // Boundary points behind the start are passed over.
        for (; next < m; ++next) {
            const double* B = &boundary[3 * next];
            if (distanceSquared(B, points.data(), 3) < 1e-10) continue;
            if (n > 1) {
                double d[3], w[3];
                for (int i = 0; i < 3; ++i) d[i] = points[3 + i] - points[i], w[i] = B[i] - points[i];
                if (dotProduct(d, w, 3) >= 0) break;
            } else {
                break;
            }
        }
        // The last traced point accepted. After a chord that is too short it stays, and the next
        // chord starts from the same point.
        int a = 0;
        bool lastAppended = n == 1;
        bool anyEnd = false;
        for (int v = 1; v < n; ++v) {
            const double* A = &points[3 * a];
            const double* P = &points[3 * v];
            double allowance = 0;
            if (!segmentSagitta(A, &tangents[3 * a], P, &tangents[3 * v], n, chordal, angular, &allowance)) continue;
            double chord[3] = {P[0] - A[0], P[1] - A[1], P[2] - A[2]};
            const double L2 = dotProduct(chord, chord, 3);
            double lastO = -1;
            for (; next < m; ++next) {
                const double* B = &boundary[3 * next];
                if (distanceSquared(B, A, 3) < 1e-10 || distanceSquared(B, P, 3) < 1e-10) continue;
                const double w[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
                // Share of the chord at B's projection: A = (0, 0, 0), P = (4, 0, 0) and B = (1,
                // 0.1, 0) give 4 / 16 = 0.25 and an offset of 0.1.
                const double o = dotProduct(w, chord, 3) / L2;
                // B lies past P; the cursor is not advanced, so the next chord tests the same
                // point.
                if (o > 1) break;
                if (o < 0 || o < lastO) continue;
                double off[3];
                for (int i = 0; i < 3; ++i) off[i] = w[i] - o * chord[i];
                // The limit shrinks to zero at both ends of the chord; at o = 0.25 it is half the
                // allowance.
                if (vectorLength(off, 3) <= 2 * allowance * std::min(o, 1 - o)) merged.insert(merged.end(), B, B + 3);
                lastO = o;
            }
            merged.insert(merged.end(), P, P + 3);
            a = v;
            anyEnd = true;
            lastAppended = v == n - 1;
        }
        if (!lastAppended) {
            const double* L = &points[3 * (n - 1)];
            // The last traced point was skipped as too near the last accepted one, whose values
            // end the list. Overwriting them keeps the exact end without a tiny chord.
            if (anyEnd) std::copy_n(L, 3, merged.end() - 3);
            else merged.insert(merged.end(), L, L + 3);
        }
    }
    return merged;
}

// A limit's point takes precedence over the matching argument, which is needed only where that
// limit is absent. A failed march leaves the chart untouched; a failed parameterisation clears
// only chartParams.
bool SpTxtINTSECT::traceWithoutChart(bool help, const double* startPoint, const double* endPoint)
{
    SpTxtSURFACE* s1 = surfaceNode(0);
    SpTxtSURFACE* s2 = surfaceNode(1);
    if (!s1 || !s2) return false;
    const auto* first = start.as<SpTxtLIMIT>();
    const auto* last = end.as<SpTxtLIMIT>();
    const double* from = first ? first->hvec[0] : startPoint;
    const double* to = last ? last->hvec[0] : endPoint;
    if (!from || !to) return false;
    SpTboxREC box;
    if (help && surfacesNeedPreparation()) box = xtShellBox;
    for (const double* p : {startPoint, endPoint, first ? first->hvec[0] : nullptr, last ? last->hvec[0] : nullptr})
        if (p) extendBoxByPoint(&box, p);
    box = marchBox(box);
    s1->prepareForBox(box);
    s2->prepareForBox(box);
    XtMarchLISTS lists;
    double t[3], a[2], b[2], endT[3], endA[2], endB[2];
    if (!startOnIntersection(from, *s1, a, *s2, b, t)) return false;
    lists.append(from, t, a, b);
    // The end is solved before the march, so a bad end fails early; its values are kept because
    // the march does not append them.
    if (!startOnIntersection(to, *s1, endA, *s2, endB, endT)) return false;
    // With a start limit, closed means the same node at both ends; without one, the two points
    // must coincide exactly.
    const bool closed = first ? first == last : (startPoint && endPoint && distanceSquared(startPoint, endPoint, 3) == 0);
    const double shortest = shortestMarch * marchTolerance(*s1, *s2);
    // The ends of a closed curve coincide, so the distance test alone would skip its march. A
    // tolerance of 1e-6 gives a shortest length of 2.5e-4.
    if (closed || distanceSquared(from, to, 3) > shortest * shortest) {
        if (!marchIntersection(*s1, *s2, lists, to, closed, -1.0, true)) return false;
    }
    if (help) {
        double sum[3], unit[3];
        for (int i = 0; i < 3; ++i) sum[i] = lists.tangents[i] + endT[i];
        // Both ends get the mean direction: (1, 0, 0) and (0, 1, 0) give about (0.71, 0.71, 0).
        // Opposite tangents sum to zero and stay as they are.
        if (normalizeVector(unit, sum, 3) == kVecOk) {
            std::copy_n(unit, 3, lists.tangents.data());
            std::copy_n(unit, 3, endT);
        }
    }
    lists.append(to, endT, endA, endB);
    SpTxtCHART* c = chartNode();
    if (!c) {
        madeChart.reset(new SpTxtCHART());
        c = chartNode();
    }
    c->hvec.count = 0;
    for (double x : lists.points) c->hvec.append(x);
    const int n = c->pointCount();
    chartTangents = lists.tangents;
    chartParams.assign(size_t(n), 0.0);
    chartScales.assign(size_t(std::max(0, n - 1)), 0.0);
    if (c->parameterise(n, chartTangents.data(), chartParams.data(), chartScales.data())) return true;
    chartParams.clear();
    return false;
}

// The contact curve's own parameters serve only to evaluate the tangents; the chart's parameters
// are computed afresh from the points and tangents.
bool SpTxtINTSECT::chartFromBlendBoundary(SpTxtBLENDbound& bound)
{
    auto* blend = bound.blend.as<SpTxtBLENDedge>();
    if (!blend) return false;
    SpTrefHOLDER<SpTgeomBSPLcrv> contact(blend->contactCurve(1 - bound.boundary));
    if (!contact) return false;
    int count = 0;
    double *points = nullptr, *params = nullptr;
    contact->tessellate(0.55f, 0.0, &count, &points, &params, 2);
    // Ownership is taken before the check below, so an early return frees both arrays.
    const std::unique_ptr<double[]> ownPoints(points), ownParams(params);
    if (count < 2 || !points || !params) return false;
    SpTxtCHART* c = chartNode();
    if (!c) {
        madeChart.reset(new SpTxtCHART());
        c = chartNode();
    }
    c->hvec.count = 0;
    chartTangents.clear();
    for (int i = 0; i < count; ++i) {
        double d[6], u[3] = {0, 0, 0};
        contact->evalDerivs(params[i], 1, d, false, false);
        normalizeVector(u, d + 3, 3);
        for (int k = 0; k < 3; ++k) c->hvec.append(points[3 * i + k]);
        chartTangents.insert(chartTangents.end(), u, u + 3);
    }
    chartParams.assign(size_t(count), 0.0);
    chartScales.assign(size_t(count - 1), 0.0);
    return c->parameterise(count, chartTangents.data(), chartParams.data(), chartScales.data());
}

// Needs chartTangents filled for every chart point. The dense lists are replaced only when at
// least one point was inserted.
void SpTxtINTSECT::refineOnBlend(SpTxtBLENDbound& bound)
{
    auto* blend = bound.blend.as<SpTxtBLENDedge>();
    SpTxtCHART* c = chartNode();
    if (!blend || !c || c->pointCount() < 2) return;
    const int n = c->pointCount();
    blend->prepareSupports(std::vector<double>(c->point(0), c->point(0) + 3 * n));
    std::vector<double> known(size_t(n), unset);
    double hint[2] = {unset, unset};
    for (int i = 0; i < n; ++i) {
        double uv[2], foot[3], normal[3], distance = unset;
        const bool hinted = hint[0] != unset;
        // The last accepted (u, v) pair is the hint for the next inversion, and a miss leaves it
        // as it was. A point further than 5e-5 from the blend stays unset.
        if (blend->invertPoint(c->point(i), uv, foot, normal, &distance, toleranceSettings, 0.0, hinted ? hint : nullptr) &&
            std::fabs(distance) <= 5e-5) {
            known[size_t(i)] = uv[0];
            std::copy_n(uv, 2, hint);
        }
    }
    double m = 0;
    for (int i = 0; i + 1 < n; ++i) m += std::sqrt(distanceSquared(c->point(i), c->point(i + 1), 3));
    // Mean chord length; the check for two points above keeps the divisor positive. Chords of 1, 2
    // and 3 give 6 / 3 = 2.
    m /= n - 1;
    const int side = contactSide(bound, *blend);
    std::vector<double> points, params;
    bool inserted = false;
    for (int i = 0; i + 1 < n; ++i) {
        const double* Pi = c->point(i);
        const double* Pj = c->point(i + 1);
        const double* Ti = chartTangents.data() + 3 * i;
        points.insert(points.end(), Pi, Pi + 3);
        params.push_back(known[size_t(i)]);
        int k = 0;
        double sigma = 0, q = 0;
        extraPointCount(i, m, &k, &sigma, &q);
        double C[3] = {Pi[0], Pi[1], Pi[2]};
        for (int j = 1; j <= k; ++j) {
            double guess[3], spineParam = 0, P[3];
            // The chart tangent stays the direction of every guess in the chord.
            if (!insertionGuess(C, Pj, Ti, k, j, guess)) break;
            // A failed projection skips this guess only; C stays at the last accepted point and
            // the next guess starts there.
            if (!blend->projectToContactCurve(side, guess, &spineParam, P)) continue;
            const double moved = std::sqrt(distanceSquared(P, guess, 3));
            // A shift up to 1e-6 passes even when sigma is zero; above that, sigma = 0.01 allows
            // 0.025.
            if (moved > 1e-6 && moved > 2.5 * sigma) continue;
            const double f = double(j) / (k + 1);
            const bool both = known[size_t(i)] != unset && known[size_t(i) + 1] != unset;
            points.insert(points.end(), P, P + 3);
            // Interpolated by the guess's number, not its place: j = 1 of k = 3 between 2 and 6
            // gives 3. One unknown end leaves the new point unset.
            params.push_back(both ? (1 - f) * known[size_t(i)] + f * known[size_t(i) + 1] : unset);
            std::copy_n(P, 3, C);
            inserted = true;
        }
    }
    points.insert(points.end(), c->point(n - 1), c->point(n - 1) + 3);
    params.push_back(known[size_t(n) - 1]);
    if (!inserted) return;
    denseParams.swap(params);
    densePoints.swap(points);
    denseTangents.assign(densePoints.size(), 0.0);
    polylineUnitTangents(densePoints.data(), int32_t(densePoints.size() / 3), 3, denseTangents.data());
}

// Contact points are gathered first, then the curve is traced, the boundary oriented and both
// merged. Two merged points are enough for success, even when the trace itself failed.
bool SpTxtINTSECT::traceBlendBound()
{
    SpTxtSURFACE* s1 = surfaceNode(0);
    SpTxtSURFACE* s2 = surfaceNode(1);
    SpTxtSURFACE* on = s1 && s1->typeCode == blendBoundCode ? s1 : s2;
    if (!on || on->typeCode != blendBoundCode) return false;
    auto& bound = *static_cast<SpTxtBLENDbound*>(on);
    auto* blend = bound.blend.as<SpTxtBLENDedge>();
    std::vector<double> boundary, boundaryParams;
    if (blend && blend->spine.node()) {
        const XtTraceDEPTH depth;
        bool closed = false;
        blend->contactPoints(contactSide(bound, *blend), boundaryParams, boundary, closed);
    }
    const bool help = helpFlag();
    bool traced = false;
    {
        const XtTraceDEPTH depth;
        traced = trace(help, nullptr, nullptr);
    }
    const SpTxtCHART* c = chartNode();
    std::vector<double> points, params;
    // A failed trace may still have left a chart; it is used if it has more than two points.
    if (traced || (c && c->pointCount() > 2)) {
        if (!densePoints.empty()) {
            points = densePoints;
            params = denseParams;
        } else if (c) {
            points.assign(c->point(0), c->point(0) + 3 * c->pointCount());
            params = chartParams;
        }
    }
    orientBoundaryLike(points, params, boundary, boundaryParams, help);
    const int n = int(points.size() / 3);
    std::vector<double> tangents(points.size());
    if (n > 0) polylineUnitTangents(points.data(), n, 3, tangents.data());
    const double chordal = c ? c->chordalError : -1.0;
    const double angular = c && c->angularErrorSet ? c->angularError : -1.0;
    const std::vector<double> merged = mergeBoundaryPoints(points, tangents, boundary, chordal, angular);
    const size_t count = merged.size() / 3;
    densePoints = merged;
    denseTangents.assign(merged.size(), 0.0);
    if (count >= 2) polylineUnitTangents(densePoints.data(), int32_t(count), 3, denseTangents.data());
    // Parameters from before the merge no longer fit the list, so every point gets zero.
    denseParams.assign(count, 0.0);
    return count >= 2;
}
