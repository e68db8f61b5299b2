// XT intersection curves traced from their charts: the chart's parameterisation, the relaxation
// of a point onto both surfaces, the points inserted between chart points, the fitted curve, and
// the evaluation at a chart parameter.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/PointWalkers.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SubCurves.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbVERTEX.h"
#include "xt/IntersectionMarching.h"
#include "xt/SpTxtCURVE.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/SpTxtLN.h"

// Turns the chart of an intersection curve, a row of points with error data, into something that
// can be evaluated or fitted. A trace does the shared work: it fills the node's vectors of
// tangents, parameters and scales, and the refinement may add denser lists beside them. The fit
// runs through the dense lists, or through the chart points when none were kept, and its curve is
// then reversed and trimmed, or replaced by a marked line or point. Evaluation reads the chart
// vectors alone and places its point between two neighbouring chart points. Fit and evaluation
// both depend on a trace having succeeded first.
int32_t xtTraceDepth = 0;

namespace {

// A surface with this type code is cast to SpTxtBLENDbound with no further check, so the code must
// belong to that class alone.
constexpr int32_t blendBoundCode = 59;
// Marks a (u, v) pair that holds no starting hint yet. The relaxation compares against its own
// constant of the same value, so the two must stay equal.
constexpr double unset = std::numeric_limits<double>::max();
// Squared gaps of the refinement: converged, and still acceptable for a point kept.
constexpr double relaxTolerance = 1e-10;
// A squared distance: 1e-7 lets the two feet lie about 3.2e-4 apart.
constexpr double nearlyRelaxed = 1e-7;
// A chart's chordal error beyond this is not a curve the file can mean.
constexpr double largestChordalError = 100000.0;

double length3(const double* a, const double* b) { return std::sqrt(distanceSquared(a, b, 3)); }

// Coincident points give a zero vector rather than a failure; its dot product with a tangent is
// then zero, which parameterise reports as a bad segment.
void chordUnit(const double* a, const double* b, double* u)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    if (normalizeVector(u, d, 3) != kVecOk) u[0] = u[1] = u[2] = 0;
}

// For two unit vectors this is the sine of the angle between them, so the callers' 1e-7 limits
// mean "parallel or opposed".
double crossLength(const double* a, const double* b)
{
    double c[3];
    crossProduct(c, a, b);
    return vectorLength(c, 3);
}

// The count is lowered by hand and not tested for zero, so the curve leaves undeleted even when
// nothing else counts it. The caller has to take hold of the result.
SpTgeomBSPLcrv* forCaller(SpTrefHOLDER<SpTgeomBSPLcrv> curve)
{
    SpTgeomBSPLcrv* c = curve.detach();
    if (c) --c->count;
    return c;
}

// Tags a replacement curve with the node it stands for. The attribute stores the node's bare
// address, so it is of use only while the node lives.
SpTgeomBSPLcrv* markedStandIn(SpTgeomBSPLcrv* curve, SpTxtINTSECT* node)
{
    if (!curve) return nullptr;
    SpTattriLIST marks;
    marks.head = curve->attributes;
    addAttribute(marks, "xtInsct", kAttriPointer, SpTattriVALUE::ofPointer(node));
    curve->attributes = marks.head;
    // The curve has taken the list back by now; marks must let go of it so that the list has one
    // holder when marks goes out of scope.
    marks.head = nullptr;
    return curve;
}

// The box a chart prepares its surfaces over: thin axes widened by 2 % of the largest extent on
// each side (about their own values), then the box doubled.
SpTboxREC chartBox(const double* points, int n)
{
    SpTboxREC box;
    for (int i = 0; i < n; ++i) extendBoxByPoint(&box, points + 3 * i);
    const double g = boxLargestExtent(&box);
    for (int i = 0; i < 3; ++i)
        if (box.maxRef[i] - box.minCorner[i] < 0.04 * g || g <= 0) {
            // With a largest extent of 10, an axis thinner than 0.4 gains 0.2 on each side. If all
            // points coincide there is no extent to scale by, and 1e-6 keeps the box from being
            // empty.
            const double w = g > 0 ? 0.02 * g : 1e-6;
            box.minCorner[i] -= w;
            box.maxRef[i] += w;
        }
    inflateBox(&box, 2.0);
    return box;
}

// The point between two chart points at chord distances a and b from them, relaxed onto both
// surfaces along the chord; false when the relaxation fails.
bool pointBetweenChartPoints(SpTxtSURFACE& s1, SpTxtSURFACE& s2, const double* P0, const double* T0, double a,
                             const double* P1, const double* T1, double b, double* out)
{
    // The share of the way from P0 to P1, used to blend positions and tangents: a = 6 and b = 4
    // give 0.6.
    const double h = a / (a + b);
    // Parallel end tangents are taken as a straight piece, so the surfaces are not consulted and
    // T0 serves as the tangent.
    if (crossLength(T0, T1) < 1e-7) {
        for (int i = 0; i < 3; ++i) out[i] = (1 - h) * P0[i] + h * P1[i], out[3 + i] = T0[i];
        return true;
    }
    double u[3];
    chordUnit(P0, P1, u);
    const double D = length3(P0, P1);
    // When a and b can form a triangle over the chord, x is the foot of its apex: a = 6, b = 4, D
    // = 8 give (20 / 8 + 8) / 2 = 5.25. When the chord is longer than a + b no triangle exists,
    // and x divides the chord in the ratio a to b.
    const double x = D > a + b ? a * D / (a + b) : ((a * a - b * b) / D + D) * 0.5;
    double guess[3], t[3], mixed[3];
    for (int i = 0; i < 3; ++i) guess[i] = P0[i] + x * u[i], mixed[i] = (1 - h) * T0[i] + h * T1[i];
    if (normalizeVector(t, mixed, 3) != kVecOk) std::copy_n(T0, 3, t);
    // Declared outside the loop so that the feet found in one pass start the search of the next.
    double uv1[2] = {unset, unset}, uv2[2] = {unset, unset};
    for (int pass = 0; pass < 10; ++pass) {
        double P[3] = {guess[0], guess[1], guess[2]}, gap = 0;
        // Running out of relaxation passes is tolerated while the squared gap is at most 1e-5; a
        // wider gap gives the point up.
        if (!relaxOntoIntersection(P, t, s1, uv1, s2, uv2, relaxTolerance, &gap, true, toleranceSettings) && gap > 1e-5)
            return false;
        std::copy_n(P, 3, out);
        std::copy_n(t, 3, out + 3);
        if (distanceSquared(P, guess, 3) < 1e-10) break;
        double s = 0, foot[3];
        // Relaxing may slide the point along the curve. The next guess keeps the old guess's
        // position along the chord but takes the sideways offset of P, so the passes settle where
        // relaxing moves the guess by less than 1e-5. After ten passes the last point stands.
        projectPointOnLineParam(P, u, guess, &s, foot);
        std::copy_n(foot, 3, guess);
    }
    return true;
}

// The same without surfaces: the point a from P0 and b from P1, turned out of the chord towards
// the side the mean tangent bends to.
void interpolateBetweenChartPoints(const double* P0, const double* T0, double a, const double* P1, const double* T1,
                                   double b, double* out)
{
    const double h = a / (a + b);
    double mixed[3], tangent[3], u[3], N[3], c[3];
    for (int i = 0; i < 3; ++i) mixed[i] = (1 - h) * T0[i] + h * T1[i];
    if (normalizeVector(tangent, mixed, 3) != kVecOk) std::copy_n(T0, 3, tangent);
    std::copy_n(tangent, 3, out + 3);
    chordUnit(P0, P1, u);
    // N is the normal of the plane in which the curve leaves the chord. T1 x u replaces u x T0
    // when T0 runs along the chord; the order is swapped because on a plane arc the tangent leans
    // the other way at the far end, and both products then point to the same side.
    crossProduct(c, u, T0);
    if (vectorLength(c, 3) < 1e-7) crossProduct(c, T1, u);
    // Neither tangent leaves the chord, so no bending plane exists and the point is interpolated
    // straight.
    if (vectorLength(c, 3) < 1e-7 || normalizeVector(N, c, 3) != kVecOk) {
        for (int i = 0; i < 3; ++i) out[i] = (1 - h) * P0[i] + h * P1[i];
        return;
    }
    double m[3];
    crossProduct(c, u, tangent);
    if (vectorLength(c, 3) < 1e-7 || normalizeVector(m, c, 3) != kVecOk) {
        std::copy_n(N, 3, m);
    } else if (dotProduct(m, N, 3) < 0) {
        // Past the middle of an arc the mean tangent leans back towards the chord and its product
        // with u changes sign. Turning m to N's side keeps the bulge on one side along the whole
        // segment.
        for (double& x : m) x = -x;
    }
    const double D = length3(P0, P1);
    double x = a * D / (a + b), y = 0;
    // A triangle with sides a = b = 5 over a chord of 8 gives x = 4 and y = 3. With a chord longer
    // than a + b, y stays 0 and the point lies on the chord. The absolute value guards the root
    // against a slightly negative rounding result.
    if (D <= a + b) {
        x = ((a * a - b * b) / D + D) * 0.5;
        y = std::sqrt(std::fabs(a * a - x * x));
    }
    double e[3];
    crossProduct(e, N, u);
    // The angle turns the offset about the chord from e, the side within N's plane, to the side
    // that belongs to m. For a plane curve m equals N, phi is 0 and the whole offset y goes along
    // e.
    const double phi = std::atan2(dotProduct(m, e, 3), dotProduct(m, N, 3));
    for (int i = 0; i < 3; ++i)
        out[i] = P0[i] + x * u[i] + y * std::cos(-phi) * e[i] + y * std::sin(-phi) * N[i];
}

// The squared gap at which relaxed chart points count as on both surfaces: 1e-10, a length of a
// model in millimetres, or less for a small part in metres (the linear accuracy at the chart's size).
double convergedGap(const double* points, int n)
{
    SpTboxREC box;
    for (int i = 0; i < n; ++i) extendBoxByPoint(&box, points + 3 * i);
    SpTtolBRACKET bracket(toleranceSettings);
    bracket.pushScale(boxLargestExtent(&box));
    const double accuracy = toleranceSettings.linearAccuracy();
    // The accuracy is a length and has to be squared: 1e-6 gives 1e-12, while 1e-4 would give 1e-8
    // and is capped at 1e-10. The floor of 1e-24 keeps the limit above zero.
    return std::min(relaxTolerance, std::max(accuracy * accuracy, 1e-24));
}

// Strictly increasing: equal neighbours fail, and so does a NaN because the comparison is negated.
// Fewer than two values pass.
bool increasing(const std::vector<double>& t)
{
    for (size_t i = 1; i < t.size(); ++i)
        if (!(t[i] > t[i - 1])) return false;
    return true;
}

} // namespace

// Gives point i the parameter t[i] and segment i the scale s[i], parameter per unit of chord
// length. T holds 3n numbers, t has room for n and s for n - 1. Each scale follows from the one
// before, so changing one tangent alters every later parameter.
bool SpTxtCHART::parameterise(int32_t n, const double* T, double* t, double* s) const
{
    if (n < 1) return false;
    t[0] = baseParameter;
    if (n > 1) s[0] = baseScale;
    double a = baseScale;
    bool ok = true;
    for (int32_t i = 1; i < n; ++i) {
        t[i] = t[i - 1] + length3(point(i - 1), point(i)) * a;
        if (i == n - 1) break;
        double u[3], w[3];
        chordUnit(point(i), point(i + 1), u);
        chordUnit(point(i - 1), point(i), w);
        const double c = dotProduct(T + 3 * i, u, 3), d = dotProduct(T + 3 * i, w, 3);
        // A tangent square to the next chord, or one that runs forwards along one chord and
        // backwards along the other, gives no usable ratio. The old scale is carried on, the
        // arrays are still filled, and the result is false.
        if (std::fabs(c) < kSmallestNormal || c * d < 0) {
            ok = false;
        } else {
            // Keeps the parameter speed along the tangent equal on both sides of the point. From
            // parameter 0 and scale 1, with chords 2 and 3 and cosines d = 0.8 and c = 1, the
            // second scale is 0.8 and the parameters are 0, 2 and 4.4.
            a = a * d / c;
        }
        s[i] = a;
    }
    return ok;
}

// A chart made by the program takes precedence over the one the node refers to, so callers should
// come through here and not read the chart field directly.
SpTxtCHART* SpTxtINTSECT::chartNode() const
{
    if (madeChart) return static_cast<SpTxtCHART*>(madeChart.get());
    return chart.as<SpTxtCHART>();
}

const SpTxtSURFACE* SpTxtINTSECT::surfaceNode(int k) const { return surface[k].as<SpTxtSURFACE>(); }
SpTxtSURFACE* SpTxtINTSECT::surfaceNode(int k) { return surface[k].as<SpTxtSURFACE>(); }

// Judged by the start limit alone. The flag makes the trace treat the first and last chart points
// as one closed seam with a common tangent.
bool SpTxtINTSECT::helpFlag() const
{
    const auto* limit = start.as<SpTxtLIMIT>();
    return limit && limit->type == 'H';
}

bool SpTxtINTSECT::bothSurfacesEvaluate() const
{
    const SpTxtSURFACE *a = surfaceNode(0), *b = surfaceNode(1);
    return a && b && a->isEvaluable() && b->isEvaluable();
}

bool SpTxtINTSECT::surfacesNeedPreparation() const
{
    const SpTxtSURFACE *a = surfaceNode(0), *b = surfaceNode(1);
    return (a && a->needsPreparation()) || (b && b->needsPreparation());
}

// A cheap test that traces nothing: a chart of two points, a blend boundary, or two evaluable
// surfaces with both limits. A true answer does not promise that the trace succeeds.
bool SpTxtINTSECT::canEvaluate() const
{
    const SpTxtCHART* c = chartNode();
    if (c && c->pointCount() >= 2) return true;
    const SpTxtSURFACE *a = surfaceNode(0), *b = surfaceNode(1);
    if ((a && a->typeCode == blendBoundCode) || (b && b->typeCode == blendBoundCode)) return true;
    return bothSurfacesEvaluate() && start.node() && end.node();
}

// Fills the chart vectors once per mode. A later call in the same mode returns the earlier
// outcome, failure included, and ignores its own arguments; a call in the other mode clears the
// vectors and starts again. Success is remembered by chartParams not being empty, so failing paths
// must leave it empty.
bool SpTxtINTSECT::trace(bool help, const double* startPoint, const double* endPoint)
{
    const BusyMark mark(busy);
    // Tracing evaluates surfaces, which can lead back to this same curve; the nested call is
    // refused instead of recursing over half-filled vectors.
    if (!mark.free()) return false;
    const int32_t mode = xtTraceDepth > 0 ? 1 : 2;
    if (traceMode == mode) return !chartParams.empty();
    traceMode = mode;
    for (auto* v : {&chartParams, &chartScales, &chartTangents, &denseParams, &densePoints, &denseTangents}) v->clear();
    SpTxtCHART* c = chartNode();
    SpTxtSURFACE *s1 = surfaceNode(0), *s2 = surfaceNode(1);
    if (!c || c->pointCount() < 2) {
        const bool onBlend = (s1 && s1->typeCode == blendBoundCode) || (s2 && s2->typeCode == blendBoundCode);
        if (!onBlend) {
            const bool ends = (start.node() || startPoint) && (end.node() || endPoint);
            return s1 && s2 && s1->isEvaluable() && s2->isEvaluable() && ends &&
                   traceWithoutChart(help, startPoint, endPoint);
        }
        auto* bound = static_cast<SpTxtBLENDbound*>(s1 && s1->typeCode == blendBoundCode ? s1 : s2);
        return chartFromBlendBoundary(*bound) && !chartParams.empty();
    }
    const int n = c->pointCount();
    if (s1 && s2) {
        // Both surfaces are prepared over the chart's region before refineChart evaluates them.
        const SpTboxREC box = chartBox(c->point(0), n);
        s1->prepareForBox(box);
        s2->prepareForBox(box);
    }
    chartTangents.assign(3 * size_t(n), 0.0);
    polylineUnitTangents(c->point(0), n, 3, chartTangents.data());
    double* T = chartTangents.data();
    if (help && n > 2) {
        const double a = length3(c->point(0), c->point(1)), b = length3(c->point(n - 1), c->point(n - 2));
        double mean[3], unit[3];
        // Each end tangent is weighted with the length of the other end's chord, so the shorter
        // chord counts more. With a first chord of 1 and a last chord of 3, the first tangent has
        // weight 3 and the last weight 1.
        for (int i = 0; i < 3; ++i) mean[i] = b * T[i] + a * T[3 * (n - 1) + i];
        if (normalizeVector(unit, mean, 3) == kVecOk) {
            std::copy_n(unit, 3, T);
            std::copy_n(unit, 3, T + 3 * (n - 1));
        }
    }
    if (!help) {
        // A limit of type 'T' replaces the polyline's tangent with the direction between its two
        // points and overwrites the chart's end point in place. The differences are taken in
        // opposite order at the two ends so that both tangents run forwards. This must precede
        // parameterise, which reads points and tangents.
        const auto* first = start.as<SpTxtLIMIT>();
        const auto* last = end.as<SpTxtLIMIT>();
        double d[3], unit[3];
        if (first && first->type == 'T') {
            for (int i = 0; i < 3; ++i) d[i] = first->hvec[1][i] - first->hvec[0][i];
            if (normalizeVector(unit, d, 3) == kVecOk) std::copy_n(unit, 3, T);
            std::copy_n(first->hvec[0], 3, c->point(0));
        }
        if (last && last->type == 'T') {
            for (int i = 0; i < 3; ++i) d[i] = last->hvec[0][i] - last->hvec[1][i];
            if (normalizeVector(unit, d, 3) == kVecOk) std::copy_n(unit, 3, T + 3 * (n - 1));
            std::copy_n(last->hvec[0], 3, c->point(n - 1));
        }
    }
    chartParams.assign(size_t(n), 0.0);
    chartScales.assign(size_t(n - 1), 0.0);
    if (!c->parameterise(n, T, chartParams.data(), chartScales.data())) {
        chartParams.clear();
        return false;
    }
    if (bothSurfacesEvaluate()) {
        refineChart();
    } else if ((s1 && s1->typeCode == blendBoundCode) || (s2 && s2->typeCode == blendBoundCode)) {
        refineOnBlend(*static_cast<SpTxtBLENDbound*>(s1 && s1->typeCode == blendBoundCode ? s1 : s2));
    }
    return true;
}

// Chooses how many points to try between chart points i and i + 1. It returns the count k, the
// estimated bulge sigma against which moves are judged, and q, the least cosine an inserted
// tangent may make with tangent i. For tangents with cosine 0.99, q is 0.95; i must be below the
// last point.
void SpTxtINTSECT::extraPointCount(int i, double m, int* k, double* sigma, double* q) const
{
    const SpTxtCHART& c = *chartNode();
    const double* Ti = chartTangents.data() + 3 * i;
    const double* Tj = Ti + 3;
    const double L = length3(c.point(i), c.point(i + 1));
    const bool inside = xtTraceDepth > 0;
    const double d = inside ? 1e-4 : 4e-4, cs = inside ? 5e-5 : 1e-4;
    const int n = c.pointCount();
    *q = n == 2 ? 0.85 : 1 - std::max(0.02, 5 * std::fabs(1 - std::fabs(dotProduct(Ti, Tj, 3))));
    *k = 0;
    *sigma = 0;
    // A segment too short for two spacings of d gets no points.
    if (L < 2 * d) return;
    double u[3];
    chordUnit(c.point(i), c.point(i + 1), u);
    const double e = dotProduct(u, Ti, 3), l = crossLength(u, Ti), g = dotProduct(u, Tj, 3), v = crossLength(u, Tj);
    // For unit tangents w is the sine of the sum of their angles to the chord. Near zero the
    // tangents are almost parallel and dividing by it would blow sigma up.
    const double w = g * l + v * e;
    double A = 0;
    if (n > 2 && std::fabs(w) > toleranceSettings.computationalAccuracy) {
        *sigma = l < 0.05 ? L * 0.5 * v : (v < 0.05 ? L * 0.5 * l : l * L * v / w);
        A = std::min(10.0, std::sqrt(std::fabs(*sigma) / cs));
    } else {
        // Two points alone, or near-parallel tangents, do not reveal the bulge, so it is taken
        // from the chart's stated errors and at least 100 points are asked for before the bounds
        // apply.
        if (c.chordalError > largestChordalError) throw SpTxtCONVERSIONthrow();
        if (c.chordalError > 1e-6) *sigma = c.chordalError;
        else *sigma = std::max(c.angularErrorSet ? c.angularError : 0.0, 0.27) * L * 0.5;
        A = std::max(100.0, 1.2 * std::sqrt(*sigma / cs));
    }
    // The bounds come from the least spacing and from the segment's share of the mean chord m. At
    // depth 0 with L = 2, m = 1 and sigma = 0.001 on a longer chart, A is 3.16, the bounds are 2
    // and 1000, and k becomes 3.
    const double b1 = std::min(1000.0, std::trunc(L / d)), b2 = std::min(1000.0, m > 0 ? std::trunc(L / m) : 1000.0);
    const double lo = std::min(b1, b2), hi = std::max(b1, b2);
    *k = int(std::clamp(std::trunc(A), lo, hi));
}

// Improves the chart's tangents from the surfaces, parameterises again, then inserts relaxed
// points segment by segment. The chart points themselves are not moved. Both surfaces must exist
// and evaluate, and trace must have filled the tangents and sized the parameter vectors.
void SpTxtINTSECT::refineChart()
{
    SpTxtCHART& c = *chartNode();
    SpTxtSURFACE& s1 = *surfaceNode(0);
    SpTxtSURFACE& s2 = *surfaceNode(1);
    const int n = c.pointCount();
    double* T = chartTangents.data();
    const auto* first = start.as<SpTxtLIMIT>();
    const auto* last = end.as<SpTxtLIMIT>();
    // Four numbers per chart point, (u, v) on each surface, from which the insertions of the
    // following segment start.
    std::vector<double> hints(4 * size_t(n), unset);
    double uv1[2] = {unset, unset}, uv2[2] = {unset, unset};
    const double converged = convergedGap(c.point(0), n);
    for (int i = 0; i < n; ++i) {
        // These ends keep the tangent their limit gave them, and their hints stay unset.
        if ((i == 0 && first && first->type == 'T') || (i == n - 1 && last && last->type == 'T')) continue;
        double P[3], D[3], gap = 0;
        std::copy_n(c.point(i), 3, P);
        std::copy_n(T + 3 * i, 3, D);
        const bool ok = relaxOntoIntersection(P, D, s1, uv1, s2, uv2, converged, &gap, true, toleranceSettings);
        std::copy_n(uv1, 2, &hints[4 * size_t(i)]);
        std::copy_n(uv2, 2, &hints[4 * size_t(i) + 2]);
        // The relaxed direction is trusted only if the chart point already lay within 1e-4 of the
        // place it relaxed to.
        if (!(ok || gap <= nearlyRelaxed) || distanceSquared(P, c.point(i), 3) > 1e-8) continue;
        const double* Tn = T + 3 * (i == 0 ? 1 : i - 1);
        const double h = n == 2 ? 0.9 : 1 - std::max(0.02, 2 * std::fabs(1 - std::fabs(dotProduct(T + 3 * i, Tn, 3))));
        const double along = dotProduct(D, T + 3 * i, 3);
        // Refuses a direction that strays too far from the polyline's. If neighbouring tangents
        // have cosine 0.95, the needed cosine is 0.9; on a nearly straight chart it is 0.98.
        if (std::fabs(along) < h) continue;
        for (int j = 0; j < 3; ++j) T[3 * i + j] = along < 0 ? -D[j] : D[j];
    }
    // The scales depend on the tangents, which may just have changed, so the parameters must be
    // derived again before points are placed between them.
    c.parameterise(n, T, chartParams.data(), chartScales.data());
    double m = 0;
    for (int i = 0; i + 1 < n; ++i) m += length3(c.point(i), c.point(i + 1));
    m /= n - 1;
    std::vector<double> points, tangents, params;
    for (int i = 0; i + 1 < n; ++i) {
        const double* Pi = c.point(i);
        const double* Pj = c.point(i + 1);
        points.insert(points.end(), Pi, Pi + 3);
        tangents.insert(tangents.end(), T + 3 * i, T + 3 * i + 3);
        params.push_back(chartParams[size_t(i)]);
        int k = 0;
        double sigma = 0, q = 0;
        extraPointCount(i, m, &k, &sigma, &q);
        double C[3], Tc[3], h1[2], h2[2];
        std::copy_n(Pi, 3, C);
        std::copy_n(T + 3 * i, 3, Tc);
        std::copy_n(&hints[4 * size_t(i)], 2, h1);
        std::copy_n(&hints[4 * size_t(i)] + 2, 2, h2);
        for (int j = 1; j <= k; ++j) {
            double guess[3], P[3], D[3], gap = 0;
            if (!insertionGuess(C, Pj, Tc, k, j, guess)) break;
            std::copy_n(guess, 3, P);
            std::copy_n(Tc, 3, D);
            const bool ok = relaxOntoIntersection(P, D, s1, h1, s2, h2, converged, &gap, true, toleranceSettings);
            // A rejected point leaves C and Tc at the last one kept, and the next j takes a larger
            // share of what remains. Accepted points therefore stay in order along the segment.
            if (!ok && gap > nearlyRelaxed) continue;
            const double along = dotProduct(D, T + 3 * i, 3);
            if (std::fabs(along) < q) continue;
            const double moved = length3(P, guess);
            // A move well beyond the expected bulge suggests another branch of the intersection;
            // moves up to 1e-6 pass even where sigma is zero.
            if (moved > 1e-6 && moved > 2.5 * sigma) continue;
            if (along < 0)
                for (double& x : D) x = -x;
            // The parameter follows the point's number, not its place: with k = 3 between
            // parameters 2 and 4, the first point gets 2.5 even if others are rejected.
            const double f = double(j) / (k + 1);
            points.insert(points.end(), P, P + 3);
            tangents.insert(tangents.end(), D, D + 3);
            params.push_back((1 - f) * chartParams[size_t(i)] + f * chartParams[size_t(i) + 1]);
            std::copy_n(P, 3, C);
            std::copy_n(D, 3, Tc);
        }
    }
    points.insert(points.end(), c.point(n - 1), c.point(n - 1) + 3);
    tangents.insert(tangents.end(), T + 3 * (n - 1), T + 3 * n);
    params.push_back(chartParams[size_t(n) - 1]);
    // With nothing inserted the dense lists stay empty, which tells buildCurve to use the chart.
    // Otherwise all three are swapped in together, so their lengths agree.
    if (params.size() <= size_t(n)) return;
    denseParams.swap(params);
    densePoints.swap(points);
    denseTangents.swap(tangents);
}

// Fits a curve to the traced points and tangents, falling back to a straight line from first to
// last point. Null means that there is nothing to fit, so a trace has to come first.
SpTgeomBSPLcrv* SpTxtINTSECT::buildCurve()
{
    const SpTxtCHART* c = chartNode();
    const bool dense = !densePoints.empty();
    if (!dense && (!c || c->pointCount() < 2 || chartParams.size() < size_t(c->pointCount()))) return nullptr;
    const double* P = dense ? densePoints.data() : c->point(0);
    const double* T = dense ? denseTangents.data() : chartTangents.data();
    const std::vector<double>& t = dense ? denseParams : chartParams;
    const int n = dense ? int(densePoints.size() / 3) : c->pointCount();
    if (n < 2 || (dense && denseTangents.size() < 3 * size_t(n))) return nullptr;
    double fit = 1e-6;
    // A tenth of the chordal error within fixed bounds: 1e-4 gives 1e-5, while 1e-3 is held to
    // 2e-5.
    if (c && c->chordalError != nullReal) fit = std::clamp(0.1 * c->chordalError, 1e-6, 2e-5);
    // Those are lengths of a model in millimetres; a small part in metres would take its fitted
    // curves tens of micrometres off its surfaces, so the fit also keeps to the linear accuracy at
    // the points' own size.
    {
        SpTboxREC box;
        for (int i = 0; i < n; ++i) extendBoxByPoint(&box, P + 3 * i);
        SpTtolBRACKET bracket(toleranceSettings);
        bracket.pushScale(boxLargestExtent(&box));
        fit = std::min(fit, std::max(toleranceSettings.linearAccuracy(), 1e-12));
    }
    const SpTxtSURFACE *s1 = surfaceNode(0), *s2 = surfaceNode(1);
    const bool onBlend = (s1 && s1->typeCode == blendBoundCode) || (s2 && s2->typeCode == blendBoundCode);
    // The fit takes the chart's parameters only when there is one per point and they strictly
    // increase; otherwise it receives null.
    const bool withParams = !onBlend && t.size() == size_t(n) && increasing(t);
    if (interpolateCurveThroughPoints) {
        SpTrefHOLDER<SpTgeomBSPLcrv> curve(interpolateCurveThroughPoints(P, T, n, fit, withParams ? t.data() : nullptr));
        if (curve && (withParams || onBlend || curve->clampEnds(toleranceSettings) != -1)) return forCaller(std::move(curve));
    }
    SpTgeomBSPLcrv* line = makeLineBspline(P, P + 3 * (n - 1), 1, 3, false);
    // Gives the line the chart's parameter range, so that parameters keep their meaning at both
    // ends.
    if (line && withParams && t.back() > t.front()) line->reparametrize(t.front(), t.back(), toleranceSettings);
    return line;
}

// Returns a fitted curve in the node's own direction, trimmed when both points are given. If
// tracing or fitting yields nothing, it returns a line or a single-point curve tagged with this
// node.
SpTgeomBSPLcrv* SpTxtINTSECT::curveBetweenPoints(const double* startPoint, const double* endPoint, double, bool whole)
{
    const bool help = helpFlag();
    bool traced = false;
    const SpTxtSURFACE *s1 = surfaceNode(0), *s2 = surfaceNode(1);
    if ((s1 && s1->typeCode == blendBoundCode) || (s2 && s2->typeCode == blendBoundCode)) {
        traced = traceBlendBound();
    } else {
        const XtTraceDEPTH depth;
        traced = trace(help, startPoint, endPoint);
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> curve;
    if (traced) curve.reset(buildCurve());
    if (curve) {
        // Reversal has to come before trimming, because the start and end points refer to the
        // curve as the node runs it.
        if (reversed()) curve->reverse();
        if (!startPoint || !endPoint) return forCaller(std::move(curve));
        SpTgeomBSPLcrv* trimmed = nullptr;
        if (!help) {
            trimmed = trimToEndPoints(*curve, startPoint, endPoint, toleranceSettings, 0, whole);
        } else {
            SpTtolBRACKET bracket(toleranceSettings);
            bracket.pushScale(std::max(toleranceSettings.computationalAccuracy, curve->largestExtent()));
            trimmed = trimToEndPoints(*curve, startPoint, endPoint, toleranceSettings, 0, whole);
        }
        // A failed trim is not fatal: the untrimmed curve is returned.
        return trimmed ? trimmed : forCaller(std::move(curve));
    }
    const auto* first = start.as<SpTxtLIMIT>();
    const auto* last = end.as<SpTxtLIMIT>();
    static const double origin[3] = {0, 0, 0};
    if (startPoint && endPoint) return markedStandIn(makeLineBspline(startPoint, endPoint, 1, 3, false), this);
    if (startPoint || endPoint) return markedStandIn(makePointBspline(startPoint ? startPoint : endPoint, 3, 1, true), this);
    if (first && last) return markedStandIn(makeLineBspline(first->hvec[0], last->hvec[0], 1, 3, false), this);
    const double* at = first ? first->hvec[0] : (last ? last->hvec[0] : origin);
    return markedStandIn(makePointBspline(at, 3, 1, true), this);
}

// Writes the position to out[0..2] and the tangent to out[3..5]. Although const, it may run the
// trace and fill the node's vectors, and it fails while a trace of this node is under way.
bool SpTxtINTSECT::evaluateAt(double t, int, double* out) const
{
    auto* self = const_cast<SpTxtINTSECT*>(this);
    if (!self->trace(helpFlag(), nullptr, nullptr)) return false;
    const SpTxtCHART* c = chartNode();
    const size_t n = chartParams.size();
    if (!c || n < 2 || size_t(c->pointCount()) < n) return false;
    // Parameters beyond the chart are clamped to its ends. Inside, e is the segment whose start is
    // at or below t: with parameters 0, 2 and 5, t = 2 gives e = 1. Stopping at n - 2 keeps e + 1
    // valid.
    size_t e = 0;
    if (t <= chartParams[0]) {
        t = chartParams[0];
    } else if (t >= chartParams[n - 1]) {
        e = n - 2;
        t = chartParams[n - 1];
    } else {
        while (e + 2 < n && !(t < chartParams[e + 1])) ++e;
    }
    const double* Te = chartTangents.data() + 3 * e;
    const bool flip = reversed();
    const auto finish = [&](const double* p, const double* tangent) {
        std::copy_n(p, 3, out);
        // A reversed node turns the tangent only; t still counts along the chart.
        for (int i = 0; i < 3; ++i) out[3 + i] = flip ? -tangent[i] : tangent[i];
        return true;
    };
    // Close to a chart point the stored values are returned, which avoids relaxing across a
    // segment of almost no length.
    if (std::fabs(t - chartParams[e]) < 1e-5) return finish(c->point(int(e)), Te);
    if (std::fabs(t - chartParams[e + 1]) < 1e-5) return finish(c->point(int(e) + 1), Te + 3);
    const double s = chartScales[e];
    if (s == 0) return false;
    // Undoes parameterise: dividing by the segment's scale turns parameter differences back into
    // chord distances from the two ends.
    const double a = (t - chartParams[e]) / s, b = (chartParams[e + 1] - t) / s;
    double result[6];
    SpTxtSURFACE *s1 = self->surfaceNode(0), *s2 = self->surfaceNode(1);
    if (bothSurfacesEvaluate()) {
        if (!pointBetweenChartPoints(*s1, *s2, c->point(int(e)), Te, a, c->point(int(e) + 1), Te + 3, b, result))
            return false;
    } else {
        interpolateBetweenChartPoints(c->point(int(e)), Te, a, c->point(int(e) + 1), Te + 3, b, result);
    }
    return finish(result, result + 3);
}
