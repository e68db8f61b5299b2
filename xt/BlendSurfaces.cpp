// XT rolling-ball blends: spine samples, sections between the two supports, the patch of arcs
// along the face's part of the spine (marked "xtbe"), evaluation, inversion through the spine,
// and the contact curves on the supports that curves on the blend's boundary follow.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "foundation/VectorMath.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/BoundingBoxes.h"
#include "geometry/BsplineBuilders.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbLOOP.h"
#include "xt/SpTxtSURFACE.h"
#include "xt/XtCubicInterpolation.h"

namespace {

constexpr int32_t lineCode = 30;
constexpr int32_t circleCode = 31;
constexpr int32_t ellipseCode = 32;
constexpr int32_t intersectionCode = 38;
constexpr int32_t bcurveCode = 134;
// With torusCode this bounds an inclusive range, 52 to 54, in acceptsFailedFoot, so code 53
// belongs to it although it has no name here.
constexpr int32_t coneCode = 52;
constexpr int32_t torusCode = 54;
// Stands for "no value" in distances and parameters and starts the searches for a minimum. Some
// tests compare with it exactly, so pass it on unchanged.
constexpr double unset = std::numeric_limits<double>::max();
constexpr double pi = 3.14159265358979323846;
// An opening beyond 300 degrees is the short way round taken the long way.
constexpr double longestOpening = 5.235987755982989;
// 324 degrees in radians. blendArcAngle falls back to it when the widened arc would pass a full
// turn, which leaves 36 degrees open between the arc's ends.
constexpr double arcAngleCap = 5.654866776461628;
constexpr double degree = pi / 180;
// Sections that open less than this do not vote on the axis direction.
constexpr double votingOpening = 0.005;

// Each blend stores the value it last prepared its supports under in preparedIn; evaluateAtUV
// prepares them again when the two differ.
int32_t preparationGeneration = 0;

double ca() { return toleranceSettings.computationalAccuracy; }

// For these type codes callers go on with what invertPoint left in its outputs even though it
// returned false; for other supports a failure ends the section or skips the sample.
bool acceptsFailedFoot(const SpTxtSURFACE& s) { return s.typeCode >= coneCode && s.typeCode <= torusCode; }

// Swaps whole triples, so x, y and z keep their order within each point. With an odd count the
// middle triple stays where it is.
void reverseTriples(std::vector<double>& v)
{
    const size_t n = v.size() / 3;
    for (size_t i = 0; i < n / 2; ++i) std::swap_ranges(v.begin() + 3 * i, v.begin() + 3 * i + 3, v.begin() + 3 * (n - 1 - i));
}

// The samples run the other way, their parameters reflected within their range.
void reverseSamples(XtSpineSAMPLES& s)
{
    if (s.params.empty()) return;
    // Tangents change places but keep their sign, so a tangent that pointed along the run points
    // against it afterwards.
    reverseTriples(s.points);
    reverseTriples(s.tangents);
    std::reverse(s.params.begin(), s.params.end());
    // Parameters 0, 1, 4 become 4, 1, 0 and then, with sum 4, 0, 3, 4: ascending again, with the
    // same spacing between the same neighbours.
    const double sum = s.params.front() + s.params.back();
    for (double& t : s.params) t = sum - t;
}

// Z normalised, Y = unit(Z x X), X = Y x Z.
bool orthonormalise(XtBlendSECTION& s) { return completeOrthonormalFrame(s.Z, s.X, s.Y) == kVecOk; }

// Where an edge sample lies along the spine: the segment between consecutive section origins
// whose distance is nearest the radius (one beyond its ends only when clearly nearer); -1 for none.
double positionAlongSpine(const std::vector<XtBlendSECTION>& sections, const double* q, double radius)
{
    // The result is segment index plus fraction: 3.25 is a quarter of the way from origin 3 to
    // origin 4. Beyond a segment's ends it is the bare index of that segment.
    double inside = -1, insideGap = unset, outside = -1, outsideGap = unset;
    for (size_t j = 0; j + 1 < sections.size(); ++j) {
        const double* a = sections[j].O;
        const double* b = sections[j + 1].O;
        const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double dd = dotProduct(d, d, 3);
        // Coinciding origins have no direction, and dividing by their zero length would spoil the
        // comparison of gaps.
        if (!(dd > 0)) continue;
        const double w[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
        const double t = dotProduct(w, d, 3) / dd;
        double foot[3];
        for (int i = 0; i < 3; ++i) foot[i] = a[i] + t * d[i];
        const double gap = std::fabs(std::sqrt(distanceSquared(q, foot, 3)) - radius);
        // The lower bound is just above 0 and the upper just above 1, so a foot exactly on an
        // inner origin counts as the end of the segment before it, not as the start of the next.
        if (t >= 1e-6 && t <= 1.000001) {
            if (gap < insideGap) insideGap = gap, inside = double(j) + t;
        } else if (gap < outsideGap) {
            outsideGap = gap, outside = double(j);
        }
    }
    if (inside < 0 || (outside >= 0 && outsideGap <= insideGap - 1e-4)) return outside;
    return inside;
}

// A position round a closed spine of `period` sections moved by whole turns to within half a
// turn of the previous one; as it is on an open spine (period 0) or for the first one.
double unwrapped(double position, double previous, double period)
{
    // With period 12 and a previous position of 11.5, a new position of 0.5 becomes 12.5, so a run
    // across the seam stays short instead of seeming to cover the whole spine.
    if (!(period > 0) || previous == unset) return position;
    while (position - previous > 0.5 * period) position -= period;
    while (previous - position > 0.5 * period) position += period;
    return position;
}

// The rational quadratic arc of a section over `angle` from `from`, in `spans` equal spans, with
// a straight piece of e |R| along each end tangent when e > 1e-4: homogeneous control points and
// knots.
void sectionArc(const XtBlendSECTION& s, double radius, double from, double angle, int spans, double e,
                std::vector<double>& control, std::vector<double>& knots)
{
    control.clear();
    knots.clear();
    // The weight of each span's middle control point is the cosine of half the span. For 90
    // degrees in 3 spans, step is 30 degrees and w = cos 15, about 0.966.
    const double step = angle / spans, w = std::cos(0.5 * step);
    const auto at = [&](double a, double scale, double* p) {
        for (int i = 0; i < 3; ++i) p[i] = s.O[i] + scale * radius * (std::cos(a) * s.X[i] + std::sin(a) * s.Y[i]);
    };
    // Control points are stored already multiplied by their weight. Whoever needs the position
    // must divide by the fourth value, as dropRepeatedEndArcs does.
    const auto put = [&](const double* p, double weight) {
        for (int i = 0; i < 3; ++i) control.push_back(weight * p[i]);
        control.push_back(weight);
    };
    const auto tangent = [&](double a, double* t) {
        for (int i = 0; i < 3; ++i) t[i] = -std::sin(a) * s.X[i] + std::cos(a) * s.Y[i];
    };
    // The knots give the arc itself the range 0 to 1. The straight pieces lie outside it, with a
    // width of e / angle, so a length of e times the radius runs at the arc's own average speed.
    const bool extend = e > 1e-4;
    double p[3], t[3], q[3];
    if (extend) {
        at(from, 1.0, p);
        tangent(from, t);
        // Three evenly spaced control points of weight 1, at e, e / 2 and 0 from the arc's end,
        // make a quadratic span that is a straight line. The third is the arc's own first point,
        // put below for both cases.
        for (int i = 0; i < 3; ++i) q[i] = p[i] - e * radius * t[i];
        put(q, 1.0);
        for (int i = 0; i < 3; ++i) q[i] = p[i] - 0.5 * e * radius * t[i];
        put(q, 1.0);
        knots.insert(knots.end(), 3, -e / angle);
        knots.insert(knots.end(), 2, 0.0);
    } else {
        knots.insert(knots.end(), 3, 0.0);
    }
    at(from, 1.0, p);
    put(p, 1.0);
    for (int k = 0; k < spans; ++k) {
        // The middle control point lies outside the circle at radius / w, where the tangents at
        // the two ends of the span meet.
        at(from + (k + 0.5) * step, 1.0 / w, q);
        put(q, w);
        at(from + (k + 1) * step, 1.0, p);
        put(p, 1.0);
        // Inner knots are double because each span is a separate quadratic piece: 3 spans give
        // 1/3, 1/3, 2/3, 2/3.
        if (k + 1 < spans) knots.insert(knots.end(), 2, double(k + 1) / spans);
    }
    if (extend) {
        tangent(from + angle, t);
        knots.insert(knots.end(), 2, 1.0);
        for (int i = 0; i < 3; ++i) q[i] = p[i] + 0.5 * e * radius * t[i];
        put(q, 1.0);
        for (int i = 0; i < 3; ++i) q[i] = p[i] + e * radius * t[i];
        put(q, 1.0);
        knots.insert(knots.end(), 3, 1.0 + e / angle);
    } else {
        knots.insert(knots.end(), 3, 1.0);
    }
}

// Drops arcs after the first (before the last) that repeat its control point at some position,
// the longest such runs, unless fewer than three arcs would remain.
void dropRepeatedEndArcs(std::vector<std::vector<double>>& arcs, std::vector<double>& params)
{
    const size_t n = arcs.size();
    if (n <= 2) return;
    const size_t points = arcs[0].size() / 4;
    // Compares positions after dividing out the weights and takes points within 1e-6 of each other
    // as equal, since the limit applies to the squared distance.
    const auto same = [&](size_t a, size_t b, size_t p) {
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) x[i] = arcs[a][4 * p + i] / arcs[a][4 * p + 3], y[i] = arcs[b][4 * p + i] / arcs[b][4 * p + 3];
        return distanceSquared(x, y, 3) <= 1e-12;
    };
    size_t lead = 0, trail = 0;
    for (size_t p = 0; p < points; ++p) {
        // The bound stops short of the last arc, so that arc is never counted as a repeat of the
        // first. The trailing search stops short of the first arc in the same way.
        size_t run = 0;
        while (1 + run < n - 1 && same(0, 1 + run, p)) ++run;
        lead = std::max(lead, run);
        run = 0;
        while (run + 2 <= n - 1 && same(n - 1, n - 2 - run, p)) ++run;
        trail = std::max(trail, run);
    }
    if (lead + trail == 0 || n - lead - trail < 3) return;
    arcs.erase(arcs.end() - 1 - trail, arcs.end() - 1);
    params.erase(params.end() - 1 - trail, params.end() - 1);
    arcs.erase(arcs.begin() + 1, arcs.begin() + 1 + lead);
    params.erase(params.begin() + 1, params.begin() + 1 + lead);
}

// The arcs skinned at their spine parameters: degree 1 in u between two, else a cubic through all.
SpTgeomBSPLsrf* skinArcs(const std::vector<std::vector<double>>& arcs, const std::vector<double>& params,
                         const std::vector<double>& vKnots)
{
    // All arcs must have the same number of control points and share vKnots. faceSurface ensures
    // this by using one angle and one span count for each of them.
    const int n = int(arcs.size());
    // Sections at one spine parameter (coinciding samples) span nothing in u.
    if (n < 2 || !(params[n - 1] > params[0])) return nullptr;
    const int m = int(arcs[0].size() / 4);
    std::vector<double> uKnots, net;
    int uCount = n;
    if (n == 2) {
        uKnots = {params[0], params[0], params[1], params[1]};
        for (const auto& arc : arcs) net.insert(net.end(), arc.begin(), arc.end());
    } else {
        // Rows of all arcs' control points side by side, one row per arc.
        const int width = 4 * m;
        // Homogeneous values are interpolated, weights included, so each stored arc lies on the
        // surface exactly at its own parameter.
        std::vector<double> rows;
        for (const auto& arc : arcs) rows.insert(rows.end(), arc.begin(), arc.end());
        std::vector<double> d0(width), d1(width);
        const auto row = [&](int i, int j) { return rows[size_t(i) * width + j]; };
        // End tangents of the parabola through the three arcs at each end: a chord's slope puts the
        // end spans visibly off a curved spine.
        const double h0 = params[1] - params[0], h1 = params[2] - params[1];
        // With equal unit spacing the start tangent is -1.5 r0 + 2 r1 - 0.5 r2. Three arcs are
        // needed, which is why two arcs take the linear branch above.
        const double g1 = params[n - 1] - params[n - 2], g0 = params[n - 2] - params[n - 3];
        for (int j = 0; j < width; ++j) {
            d0[j] = -(2 * h0 + h1) / (h0 * (h0 + h1)) * row(0, j) + (h0 + h1) / (h0 * h1) * row(1, j) -
                    h0 / (h1 * (h0 + h1)) * row(2, j);
            d1[j] = (2 * g1 + g0) / (g1 * (g0 + g1)) * row(n - 1, j) - (g0 + g1) / (g0 * g1) * row(n - 2, j) +
                    g1 / (g0 * (g0 + g1)) * row(n - 3, j);
        }
        if (!interpolateCubicTuples(params.data(), n, rows.data(), width, d0.data(), d1.data(), uKnots, net)) return nullptr;
        // A cubic through n rows with both end tangents given has n + 2 rows of control points.
        uCount = n + 2;
    }
    const int uDegree = n == 2 ? 1 : 3;
    auto* surface = new SpTgeomBSPLsrf(uCount - 1, m - 1, uDegree, 2, 0, nullptr, 0, 0, 0);
    std::copy(uKnots.begin(), uKnots.end(), surface->knotVec(0).knots);
    std::copy(vKnots.begin(), vKnots.end(), surface->knotVec(1).knots);
    for (int i = 0; i < uCount; ++i)
        for (int j = 0; j < m; ++j) std::copy_n(&net[(size_t(i) * m + j) * 4], 4, surface->netPoint(i, j));
    return surface;
}

} // namespace

// Visits no blend. Raising the number makes each blend's next evaluateAtUV sample its spine and
// prepare its supports again.
void forgetBlendPreparations() { ++preparationGeneration; }

void keptSectionRange(size_t n, double lowest, double highest, size_t period, size_t* first, size_t* last)
{
    *first = 0;
    *last = n - 1;
    // Short spines, and faces that cover 30 percent or more of the sections, keep everything. The
    // negated comparison also takes this way out when the range is not a number.
    if (n <= 20 || !(highest - lowest < 0.3 * double(n))) return;
    double a = lowest, b = highest;
    // A face that covers hardly any of the spine is widened to four sections about its middle, so
    // there is enough left to skin.
    if (b - a < 4) {
        const double middle = 0.5 * (a + b);
        a = middle - 2;
        b = middle + 2;
    }
    const double span = b - a;
    // With n = 100 and a face from 40 to 50 the margin is 3 on each side, so sections 37 to 53 are
    // kept.
    double from = a - 0.3 * span, to = b + 0.3 * span;
    if (period > 0) {
        // The margin before the face may lie across the seam: it wraps rather than stopping there.
        const double turns = std::floor(from / double(period)) * double(period);
        // With period 99, a start at -2 becomes 97 and an end at 15 becomes 114. The last index
        // may therefore exceed n - 1, and the caller has to map it back. It is capped at one turn
        // from the first.
        from -= turns;
        to -= turns;
        *first = size_t(from);
        *last = std::min(*first + period - 1, size_t(to));
        return;
    }
    *first = size_t(std::max(0.0, std::trunc(from)));
    *last = std::min(n - 1, size_t(std::max(0.0, std::trunc(to))));
}

double blendArcAngle(double c, double lo, double hi, double* e)
{
    // Takes the larger overhang of the edges beyond either contact. With c = 1.5, lo = -0.1 and hi
    // = 1.55, g is 0.26; the caller centres the arc, so each side gains 0.13. When there is
    // practically no overhang, e asks for straight end pieces instead, between 0.01 and 5 degrees'
    // worth of radius.
    const double g = 2.6 * std::max(-lo, hi - c);
    *e = g < 0.001 ? std::max(0.01, std::min(c, 5 * degree)) : 0.0;
    const double angle = c + g;
    return angle > 2 * pi ? arcAngleCap : angle;
}

// Rounds to the nearest multiple of 30 degrees: 90 degrees gives 3 spans, 40 gives 1, 50 gives 2.
// The lower limit of 1 serves arcs under 15 degrees.
int blendArcSpans(double arcAngle) { return std::max(1, int((arcAngle + 15 * degree) / (30 * degree))); }

// Removes the sample from all three arrays so they stay in step. Afterwards i addresses the sample
// that followed, so a loop must not advance.
void XtSpineSAMPLES::erase(size_t i)
{
    points.erase(points.begin() + 3 * i, points.begin() + 3 * i + 3);
    tangents.erase(tangents.begin() + 3 * i, tangents.begin() + 3 * i + 3);
    params.erase(params.begin() + i);
}

// The signed distance handed to a support's invertPoint as the expected one; sense 1 flips it. The
// contact points use the magnitude of range instead.
double SpTxtBLENDedge::supportDistance(int i) const
{
    const SpTxtSURFACE* s = support(i);
    return s && s->sense == 1 ? -range[i] : range[i];
}

// With no radius there is no arc to speak of: invertPoint then measures to the spine itself, and
// prepareSupports does nothing.
bool SpTxtBLENDedge::degenerate() const
{
    return blendType == 'R' && std::fabs(range[0]) < 1e-10 && std::fabs(range[1]) < 1e-10;
}

// A support may itself be a blend that leads back here. The busy mark makes the inner call answer
// false instead of recursing without end.
bool SpTxtBLENDedge::isEvaluable() const
{
    const BusyMark mark(busy);
    const auto* curve = spine.as<SpTxtCURVE>();
    const SpTxtSURFACE *a = support(0), *b = support(1);
    return mark.free() && curve && a && b && a != this && b != this && a->isEvaluable() && b->isEvaluable() &&
           curve->canEvaluate();
}

// Fills samples from the trace of an intersection curve, from a line cut to the shell's box, or
// from a curve between the limits. curveOut is set only in the last two cases; buildSpineRecord
// takes an empty one as the sign to interpolate the samples.
bool SpTxtBLENDedge::sampleSpine(XtSpineSAMPLES& out, SpTrefHOLDER<SpTgeomBSPLcrv>* curveOut) const
{
    out = XtSpineSAMPLES();
    auto* curve = spine.as<SpTxtCURVE>();
    if (!curve) return false;
    const auto* first = start.as<SpTxtLIMIT>();
    const auto* last = end.as<SpTxtLIMIT>();
    if (curve->typeCode == intersectionCode) {
        auto* traced = static_cast<SpTxtINTSECT*>(curve);
        const XtTraceDEPTH depth;
        const bool help = first && first->type == 'H';
        if (!traced->trace(help, nullptr, nullptr)) return false;
        // Dense points are preferred, with the chart's own points as the fallback. Parameters and
        // tangents must come from the same source as the points.
        const bool dense = !traced->densePoints.empty();
        const SpTxtCHART* c = traced->chartNode();
        if (!dense && !c) return false;
        out.params = dense ? traced->denseParams : traced->chartParams;
        out.tangents = dense ? traced->denseTangents : traced->chartTangents;
        out.points = dense ? traced->densePoints : std::vector<double>(c->point(0), c->point(0) + 3 * c->pointCount());
        out.closed = help;
        // Everything later indexes the three arrays in step, so a trace with unequal lengths is
        // refused.
        if (out.points.size() != 3 * out.params.size() || out.tangents.size() != out.points.size()) return false;
        reverseSamples(out);
        return out.count() >= 2;
    }
    SpTrefHOLDER<SpTgeomBSPLcrv> model;
    // A line lacking either limit has no end of its own and must be cut to the box below; other
    // curves can stand without limits.
    if ((first && last) || curve->typeCode != lineCode) {
        model.reset(curve->curveBetweenPoints(first ? first->hvec[0] : nullptr, last ? last->hvec[0] : nullptr, -1, true));
    } else {
        const auto* line = static_cast<const SpTxtLINE*>(curve);
        SpTboxREC box(xtShellBox);
        inflateBox(&box, 0.1);
        if (box.isEmpty()) return false;
        // Projecting all corners of the box onto the line gives the interval lo to hi that covers
        // the box, wherever the line passes it.
        double lo = unset, hi = -unset;
        SpTboxCornerITER corners;
        initBoxCornerIter(&corners, &box);
        while (const double* corner = nextBoxCorner(&corners)) {
            double t = 0, foot[3];
            projectPointOnLineParam(corner, line->direction, line->pvec, &t, foot);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        if (!(hi > lo)) return false;
        double a[3], b[3];
        for (int i = 0; i < 3; ++i) a[i] = line->pvec[i] + lo * line->direction[i], b[i] = line->pvec[i] + hi * line->direction[i];
        model.reset(makeLineBspline(a, b, 1, 3, false));
        // Gives the curve the line's own parameter range, so that it agrees with the u that
        // spineFoot obtains by projecting straight onto the line.
        if (model) model->reparametrize(lo, hi, toleranceSettings);
    }
    if (!model) return false;
    const bool periodic = curve->typeCode == bcurveCode && model->isClosed();
    // A start limit makes the spine open even on a circle, an ellipse or a closed B-curve.
    out.closed = !first && (curve->typeCode == circleCode || curve->typeCode == ellipseCode || periodic);
    int count = 0;
    double *points = nullptr, *params = nullptr;
    model->tessellate(1.1f, 0.0, &count, &points, &params, 2);
    const std::unique_ptr<double[]> ownPoints(points), ownParams(params);
    const double flip = curve->reversed() ? -1.0 : 1.0;
    for (int i = 0; i < count && points && params; ++i) {
        double d[6], t[3];
        model->evalDerivs(params[i], 1, d, false, false);
        // A sample where the derivative vanishes has no tangent and is left out, so there may be
        // fewer samples than tessellated points.
        if (normalizeVector(t, d + 3, 3) != kVecOk) continue;
        for (double& x : t) x *= flip;
        out.points.insert(out.points.end(), points + 3 * i, points + 3 * i + 3);
        out.tangents.insert(out.tangents.end(), t, t + 3);
        out.params.push_back(params[i]);
    }
    // A forward curve has its samples reversed, a reversed one has its tangents flipped above.
    // Either way the run goes against the spine's own sense while the tangents point along it, as
    // later steps expect.
    if (!curve->reversed()) reverseSamples(out);
    if (curveOut) *curveOut = model;
    return out.count() >= 2;
}

// Inverts P on both supports to find where the ball touches, then builds a frame at P: X towards
// the contact where the arc starts, Z the axis, and opening the angle from X to the other contact.
// uvs may be null; otherwise it receives two values for each support.
bool SpTxtBLENDedge::sectionAt(const double* P, XtBlendSECTION& s, double* opening, double* uvs) const
{
    const auto* spineNode = spine.as<SpTxtCURVE>();
    double C[2][3], v[2][3];
    for (int i = 0; i < 2; ++i) {
        SpTxtSURFACE* on = support(i);
        if (!on || on == this) return false;
        double uv[2] = {0, 0}, normal[3], distance = supportDistance(i);
        const bool ok = on->invertPoint(P, uv, C[i], normal, &distance, toleranceSettings, 0.0, nullptr);
        if (!ok && !acceptsFailedFoot(*on)) return false;
        if (uvs) std::copy_n(uv, 2, uvs + 2 * i);
        const double d[3] = {C[i][0] - P[0], C[i][1] - P[1], C[i][2] - P[2]};
        // A foot that falls on P has no direction. The zero vector makes the cross product vanish,
        // which leads to the zero-opening branch.
        if (normalizeVector(v[i], d, 3) != kVecOk) v[i][0] = v[i][1] = v[i][2] = 0;
    }
    // A reversed spine swaps the contact from which the arc is measured, and with it the sense of
    // Z.
    const int a = spineNode && spineNode->reversed() ? 1 : 0, o = 1 - a;
    std::copy_n(P, 3, s.O);
    double z[3];
    crossProduct(z, v[a], v[o]);
    // Both contacts lie in line with P, so no axis follows from them. X aims at the middle of the
    // feet and Z is any perpendicular. Feet at equal distances on opposite sides have their middle
    // at P, and the section fails.
    if (vectorLength(z, 3) < 1e-7) {
        *opening = 0;
        double mid[3];
        for (int i = 0; i < 3; ++i) mid[i] = 0.5 * (C[0][i] + C[1][i]) - P[i];
        if (normalizeVector(s.X, mid, 3) != kVecOk || perpendicularUnitVector(s.X, s.Z) != kVecOk) return false;
        crossProduct(s.Y, s.Z, s.X);
        return true;
    }
    std::copy_n(z, 3, s.Z);
    for (int i = 0; i < 3; ++i) s.X[i] = C[a][i] - P[i];
    if (!orthonormalise(s)) return false;
    const double w[3] = {C[o][0] - P[0], C[o][1] - P[1], C[o][2] - P[2]};
    double angle = std::atan2(dotProduct(w, s.Y, 3), dotProduct(w, s.X, 3));
    // Z comes from the two contact directions, so a negative angle is only rounding near zero:
    // -0.001 turns into about 6.282, which the next step folds back to 0.001.
    if (angle < 0) angle += 2 * pi;
    if (angle > longestOpening) angle = 2 * pi - angle;
    *opening = std::fabs(angle);
    return true;
}

void SpTxtBLENDedge::prepareSupports(const std::vector<double>& points) const
{
    if (degenerate() || points.empty()) return;
    SpTboxREC box;
    for (size_t i = 0; i + 2 < points.size(); i += 3) extendBoxByPoint(&box, &points[i]);
    const double g = boxLargestExtent(&box);
    // A straight or flat spine gives a box without thickness. With a length of 100 along x, a y
    // extent of 0 is widened by 2 on each side.
    for (int i = 0; i < 3; ++i)
        if (box.maxRef[i] - box.minCorner[i] < 0.04 * g) box.minCorner[i] -= 0.02 * g, box.maxRef[i] += 0.02 * g;
    inflateBox(&box, 2.0);
    for (int i = 0; i < 2; ++i)
        if (SpTxtSURFACE* s = support(i); s && s != this) s->prepareForBox(box);
}

// Samples the spine, builds a section for each sample, gives all of them one turning sense, finds
// the part the face's edges use, and skins the arcs over it. Returns null when a support is
// missing or is this blend, or when too few sections or no usable angle remain.
SpTgeomBSPLsrf* SpTxtBLENDedge::faceSurface(const SpTloopARRAY& loops, const SpTboxREC&, bool)
{
    const BusyMark mark(busy);
    if (!mark.free() || !spine.node() || !support(0) || !support(1) || support(0) == this || support(1) == this)
        return nullptr;
    XtSpineSAMPLES samples;
    if (!sampleSpine(samples, nullptr)) return nullptr;
    std::vector<XtBlendSECTION> sections;
    std::vector<double> openings;
    {
        SpTtolBRACKET bracket(toleranceSettings);
        bracket.pushScale(std::max(ca(), 1.0));
        prepareSupports(samples.points);
        // A sample without a section is erased, and i stays put because the next one moves into
        // its place. Samples, sections and openings thus share one index.
        for (size_t i = 0; i < samples.count();) {
            XtBlendSECTION s;
            double opening = 0;
            if (!sectionAt(&samples.points[3 * i], s, &opening)) {
                samples.erase(i);
                continue;
            }
            sections.push_back(s);
            openings.push_back(opening);
            ++i;
        }
    }
    // Near-parallel contacts give an axis of unreliable sign, so the wider sections decide by
    // majority whether Z goes along the tangents or against them. Every section then takes its Z
    // from the tangent, so neighbouring arcs cannot run opposite ways.
    int votes = 0;
    for (size_t i = 0; i < sections.size(); ++i)
        if (openings[i] >= votingOpening) votes += dotProduct(sections[i].Z, &samples.tangents[3 * i], 3) > 0 ? 1 : -1;
    for (size_t i = 0; i < sections.size(); ++i) {
        for (int k = 0; k < 3; ++k) sections[i].Z[k] = votes > 0 ? samples.tangents[3 * i + k] : -samples.tangents[3 * i + k];
        orthonormalise(sections[i]);
    }
    const size_t n = sections.size();
    if (n < 2) return nullptr;
    // The two ends of a closed spine get the same frame, the mean of both, so that the patch meets
    // itself without a step.
    if (samples.closed && distanceSquared(sections[0].O, sections[n - 1].O, 3) < 1e-12) {
        for (int k = 0; k < 3; ++k) {
            sections[0].X[k] += sections[n - 1].X[k];
            sections[0].Z[k] += sections[n - 1].Z[k];
        }
        orthonormalise(sections[0]);
        sections[n - 1] = sections[0];
        std::copy_n(sections[0].O, 3, sections[n - 1].O);
    }
    // skinArcs divides by parameter differences, so they must increase strictly. Otherwise chord
    // lengths between the sample points replace them.
    if (!std::is_sorted(samples.params.begin(), samples.params.end()) ||
        std::adjacent_find(samples.params.begin(), samples.params.end()) != samples.params.end()) {
        std::vector<double> chords(n);
        chordLengthParameters(samples.points.data(), int32_t(n), 3, 3 * sizeof(double), chords.data());
        samples.params = chords;
    }
    // The widest opening sets the angle for all sections, which keeps the control points of the
    // arcs comparable along the spine.
    const double c = *std::max_element(openings.begin(), openings.end());
    double arcAngle = c, e = 0;
    size_t firstKept = 0, lastKept = n - 1;
    // Round a closed spine whose ends meet, positions repeat every n - 1 sections.
    const bool wraps = samples.closed && distanceSquared(sections[0].O, sections[n - 1].O, 3) < 1e-12;
    const size_t period = wraps ? n - 1 : 0;
    // Only outside a trace are the face's edges used to trim the spine and widen the arc.
    // Otherwise all sections stay, with the bare widest opening.
    if (xtTraceDepth == 0) {
        double lo = 0, hi = c, lowest = unset, highest = -unset, previous = unset;
        for (int32_t l = 0; l < loops.count; ++l) {
            const SpTdbLOOP* loop = loops.items[l];
            // The uses form a ring, so the walk ends on coming back to the head rather than at a
            // null.
            for (auto* u = loop ? loop->uses.head : nullptr; u; u = u->next == loop->uses.head ? nullptr : u->next) {
                SpTdbEDGE* edge = u->value->edge();
                SpTgeomBSPLcrv* curve = edge ? edge->curve : nullptr;
                if (!curve) continue;
                const double t0 = curve->rangeStart(), t1 = curve->rangeEnd();
                // Ten samples at k / 9 of the range include both ends of the edge.
                for (int k = 0; k < 10; ++k) {
                    double q[3];
                    curve->evalDerivs(t0 + (t1 - t0) * k / 9.0, 0, q, false, false);
                    const double position = positionAlongSpine(sections, q, radius());
                    if (position < 0) continue;
                    const double along = unwrapped(position, previous, double(period));
                    previous = along;
                    lowest = std::min(lowest, along);
                    highest = std::max(highest, along);
                    // The section is looked up by the position before unwrapping, since the
                    // unwrapped one may lie whole turns outside the array.
                    const XtBlendSECTION& s = sections[std::min(size_t(position), n - 1)];
                    const double w[3] = {q[0] - s.O[0], q[1] - s.O[1], q[2] - s.O[2]};
                    const double angle = std::atan2(dotProduct(w, s.Y, 3), dotProduct(w, s.X, 3));
                    // lo starts at 0 and hi at c, so the overhangs passed to blendArcAngle are
                    // never negative.
                    lo = std::min(lo, angle);
                    hi = std::max(hi, angle);
                }
            }
        }
        // With no usable edge sample lowest stays above highest and all sections are kept. So they
        // are for a closed spine whose ends do not meet, which has no period to wrap by.
        if (lowest <= highest && (wraps || !samples.closed))
            keptSectionRange(n, lowest, highest, period, &firstKept, &lastKept);
        arcAngle = blendArcAngle(c, lo, hi, &e);
    }
    if (!(arcAngle > ca())) return nullptr;
    const int spans = blendArcSpans(arcAngle);
    std::vector<std::vector<double>> arcs;
    std::vector<double> params, vKnots;
    const double turn = samples.params[n - 1] - samples.params[0];
    // The last section of a wrapping spine repeats the first, so with period n - 1 the index n
    // goes to section 1, not 0.
    for (size_t i = firstKept; i <= lastKept; ++i) {
        // Past the last section a kept range goes on from the first, one turn further along.
        const size_t k = i < n ? i : i - period;
        std::vector<double> control;
        // Centres the common angle on each section's opening: with 1.76 and an opening of 1.5 the
        // arc runs from -0.13 to 1.63.
        sectionArc(sections[k], radius(), -(arcAngle - openings[k]) / 2, arcAngle, spans, e, control, vKnots);
        arcs.push_back(std::move(control));
        params.push_back(samples.params[k] + (i < n ? 0.0 : turn));
    }
    dropRepeatedEndArcs(arcs, params);
    SpTrefHOLDER<SpTgeomBSPLsrf> patch(skinArcs(arcs, params, vKnots));
    if (!patch) return nullptr;
    // The attribute chain is lent to marks, handed back with its new head and then cleared from
    // marks, so that two owners never hold it.
    SpTattriLIST marks;
    marks.head = patch->attributes;
    addAttribute(marks, "xtbe", kAttriInt32, SpTattriVALUE::ofInt32(1));
    patch->attributes = marks.head;
    marks.head = nullptr;
    // The holder lets go without freeing, and the count drops by its reference. The caller
    // receives the surface unowned and must take its own hold on it.
    SpTgeomBSPLsrf* out = patch.detach();
    --out->count;
    return out;
}

// uv[0] is the spine parameter and uv[1] the fraction of the opening, 0 at the contact where the
// arc starts and 1 at the other. out needs 3 values, or 9 with derivatives.
bool SpTxtBLENDedge::evaluateAtUV(const double* uv, bool derivatives, double* out) const
{
    const BusyMark mark(busy);
    const auto* curve = spine.as<SpTxtCURVE>();
    if (!mark.free() || !curve) return false;
    if (preparedIn != preparationGeneration) {
        // Recorded before the work, so a spine that cannot be sampled is not tried again at each
        // evaluation until the generation changes.
        preparedIn = preparationGeneration;
        XtSpineSAMPLES samples;
        if (sampleSpine(samples, nullptr)) prepareSupports(samples.points);
    }
    double p[6];
    if (!curve->evaluateAt(uv[0], 1, p)) return false;
    XtBlendSECTION s;
    double opening = 0;
    if (!sectionAt(p, s, &opening)) return false;
    const double a = opening * uv[1], r = radius();
    for (int i = 0; i < 3; ++i) {
        out[i] = p[i] + r * (std::cos(a) * s.X[i] + std::sin(a) * s.Y[i]);
        if (!derivatives) continue;
        // The u derivative is the spine's own; the v derivative goes round the arc with length r
        // times the opening.
        out[3 + i] = p[3 + i];
        out[6 + i] = r * opening * (-std::sin(a) * s.X[i] + std::cos(a) * s.Y[i]);
    }
    return true;
}

double SpTxtBLENDedge::curvatureAlong(const double*, const double*) const
{
    return radius() > 0 ? 1.0 / radius() : 0.0;
}

// Takes m[0][0] as the scale of the whole matrix. The cached spine curve is in the old
// coordinates, so it is dropped and buildSpineRecord makes it again on demand.
void SpTxtBLENDedge::transformInPlace(const SpTviewMATRIX& matrix)
{
    range[0] *= matrix.m[0][0];
    range[1] *= matrix.m[0][0];
    spineBuilt = false;
    spineCurve.reset();
}

bool SpTxtBLENDedge::buildSpineRecord() const
{
    if (spineBuilt) return bool(spineCurve);
    // Set before the work starts, so a failure is remembered and a nested call returns at once.
    // Only transformInPlace here clears it.
    spineBuilt = true;
    const XtTraceDEPTH depth;
    XtSpineSAMPLES samples;
    SpTrefHOLDER<SpTgeomBSPLcrv> curve;
    if (!sampleSpine(samples, &curve)) return false;
    if (!curve) {
        // Samples of a traced spine run against it: interpolate them in the spine's own order.
        std::vector<double> points = samples.points, params = samples.params;
        reverseTriples(points);
        std::reverse(params.begin(), params.end());
        const double sum = params.front() + params.back();
        for (double& t : params) t = sum - t;
        curve.reset(interpolateCubicThroughPoints(points.data(), int(samples.count()), params.data(), samples.closed));
    }
    if (!curve) return false;
    spineCurve = curve;
    int positive = 0, negative = 0;
    SpTtolBRACKET bracket(toleranceSettings);
    bracket.pushScale(std::max(ca(), 1.0));
    prepareSupports(samples.points);
    const size_t n = samples.count();
    // Up to five samples spread evenly from first to last: with n = 21 they are 0, 5, 10, 15 and
    // 20.
    const size_t picks = std::min<size_t>(5, n);
    for (size_t k = 0; k < picks; ++k) {
        const size_t i = picks == 1 ? 0 : k * (n - 1) / (picks - 1);
        XtBlendSECTION s;
        double opening = 0, d[6], t[3];
        if (!sectionAt(&samples.points[3 * i], s, &opening) || opening < votingOpening) continue;
        spineCurve->evalDerivs(samples.params[i], 1, d, false, false);
        if (normalizeVector(t, d + 3, 3) != kVecOk) continue;
        (dotProduct(s.Z, t, 3) > 0 ? positive : negative)++;
    }
    // A tie, or no usable section at all, counts as not turned. invertPoint chooses the sign of
    // its normal by this.
    turnedAgainst = negative > positive;
    return true;
}

// Finds the nearest spine point K, its unit tangent T and its parameter u. A line is solved
// directly and needs no spine record; other curves need the closest-point hooks, and without them
// the call fails.
bool SpTxtBLENDedge::spineFoot(const double* q, const double* startU, double expected, double* K, double* T,
                               double* u) const
{
    const auto* curve = spine.as<SpTxtCURVE>();
    if (curve && curve->typeCode == lineCode) {
        const auto* line = static_cast<const SpTxtLINE*>(curve);
        projectPointOnLineParam(q, line->direction, line->pvec, u, K);
        normalizeVector(T, line->direction, 3);
        return true;
    }
    if (!buildSpineRecord() || !curveClosestPoint) return false;
    double distance = unset;
    bool found = false;
    // A search from the given start is quick but may settle on the wrong branch. When a distance
    // is expected, the result counts only if its spine distance is within 1e-5 of |expected +
    // radius|; otherwise the full search below runs.
    if (startU && curveClosestPointFrom) {
        double bound = expected != unset ? std::max(1e-8, std::fabs(expected + radius())) : unset;
        *u = *startU;
        found = curveClosestPointFrom(*spineCurve, q, u, K, &bound, toleranceSettings, 0.0, false) == 1 &&
                (expected == unset || std::fabs(bound - std::fabs(expected + radius())) <= 1e-5);
    }
    if (!found) found = curveClosestPoint(*spineCurve, q, u, K, &distance, toleranceSettings, 0.0, 0) == 1;
    if (!found) return false;
    double d[6];
    spineCurve->evalDerivs(*u, 1, d, false, false);
    return normalizeVector(T, d + 3, 3) == kVecOk;
}

bool SpTxtBLENDedge::invertPoint(const double* q, double* uv, double* foot, double* normal, double* distance,
                                 SpTtolerances&, double, const double* startUv)
{
    const BusyMark mark(busy);
    if (!mark.free() || !spine.node()) return false;
    // distance is both input and output: a value above half of unset means that the caller expects
    // none.
    const double expected = *distance <= 0.5 * unset ? *distance : unset;
    if (degenerate()) {
        double K[3], T[3], u = 0;
        if (!spineFoot(q, startUv, expected, K, T, &u)) return false;
        const double gap = std::sqrt(distanceSquared(q, K, 3));
        // On a curved spine the nearest point may belong to another stretch, so the gap must match
        // the expected distance within 0.005. A line has just one foot and needs no such check.
        if (spine.node()->typeCode != lineCode && (expected == unset || std::fabs(gap - std::fabs(expected)) > 0.005))
            return false;
        const double d[3] = {q[0] - K[0], q[1] - K[1], q[2] - K[2]};
        std::copy_n(K, 3, foot);
        if (normalizeVector(normal, d, 3) != kVecOk) return false;
        uv[0] = u;
        *distance = gap;
        return true;
    }
    if (!buildSpineRecord()) return false;
    double K[3], T[3], u = 0;
    if (!spineFoot(q, startUv, expected, K, T, &u)) return false;
    double w[3] = {q[0] - K[0], q[1] - K[1], q[2] - K[2]}, n[3];
    // Removes what is left along the tangent, for instance past the end of an open spine, so that
    // the foot lies in the plane square to the spine at K.
    const double along = dotProduct(w, T, 3);
    for (int i = 0; i < 3; ++i) w[i] -= along * T[i];
    // A point on the axis is equally far from the whole arc and has no foot of its own.
    if (normalizeVector(n, w, 3) != kVecOk) return false;
    // The natural normal (of u along the spine, v round the arc) points to the spine unless the
    // sections turn against it.
    const double side = turnedAgainst ? 1.0 : -1.0;
    // The foot may lie beyond the contacts, since the whole circle counts. With radius 5, a point
    // 6 from the spine and side -1, the distance comes out as -1.
    for (int i = 0; i < 3; ++i) {
        foot[i] = K[i] + radius() * n[i];
        normal[i] = side * n[i];
    }
    *distance = (q[0] - foot[0]) * normal[0] + (q[1] - foot[1]) * normal[1] + (q[2] - foot[2]) * normal[2];
    // Only u is worked out; v is 0 whatever the foot's angle. projectToContactCurve reads just
    // uv[0].
    uv[0] = u;
    uv[1] = 0;
    return true;
}

// Moves each spine sample by the support's range towards its foot on that support. Samples without
// a usable foot are skipped, so params and points stay in step with each other but may be fewer
// than the samples.
bool SpTxtBLENDedge::contactPoints(int side, std::vector<double>& params, std::vector<double>& points, bool& closed) const
{
    const auto* curve = spine.as<SpTxtCURVE>();
    if (!curve) return false;
    // A reversed spine exchanges the supports, so side counts with respect to the spine's sense.
    const int b = curve->reversed() ? 1 - side : side;
    SpTxtSURFACE* on = support(b);
    if (!on || on == this) return false;
    XtSpineSAMPLES samples;
    if (!sampleSpine(samples, nullptr)) return false;
    prepareSupports(samples.points);
    params.clear();
    points.clear();
    const double reach = std::fabs(range[b]);
    for (size_t i = 0; i < samples.count(); ++i) {
        const double* P = &samples.points[3 * i];
        double uv[2], f[3], nrm[3], distance = supportDistance(b), d[3];
        if (!on->invertPoint(P, uv, f, nrm, &distance, toleranceSettings, 0.0, nullptr) && !acceptsFailedFoot(*on)) continue;
        for (int k = 0; k < 3; ++k) d[k] = f[k] - P[k];
        if (normalizeVector(d, d, 3) != kVecOk) continue;
        for (int k = 0; k < 3; ++k) points.push_back(P[k] + reach * d[k]);
        params.push_back(samples.params[i]);
    }
    closed = samples.closed;
    const size_t n = params.size();
    // Both ends take their mean, so the curve interpolated through them closes exactly.
    if (closed && n >= 2)
        for (int k = 0; k < 3; ++k) points[k] = points[3 * (n - 1) + k] = 0.5 * (points[k] + points[3 * (n - 1) + k]);
    const auto* first = start.as<SpTxtLIMIT>();
    const auto* last = end.as<SpTxtLIMIT>();
    // Applies to a traced spine with two 'T' limits whose end samples coincide. Both contact ends
    // then move to where the tangent lines through them come closest.
    if (curve->typeCode == intersectionCode && first && last && first->type == 'T' && last->type == 'T' && n >= 2 &&
        distanceSquared(samples.points.data(), &samples.points[3 * (samples.count() - 1)], 3) < 1e-20) {
        double mid[3], t1, t2, gap;
        if (closestApproachOfLines(points.data(), samples.tangents.data(), &points[3 * (n - 1)],
                                   &samples.tangents[3 * (samples.count() - 1)], false, mid, &t1, &t2, &gap) == kVecOk)
            for (int k = 0; k < 3; ++k) points[k] = points[3 * (n - 1) + k] = mid[k];
    }
    return n >= 1;
}

SpTgeomBSPLcrv* SpTxtBLENDedge::contactCurve(int side) const
{
    const auto* curve = spine.as<SpTxtCURVE>();
    if (!curve) return nullptr;
    const XtTraceDEPTH depth;
    std::vector<double> params, points;
    bool closed = false;
    // contactPoints swaps the side again for a reversed spine, so the two swaps cancel and side
    // here is simply the index of the support.
    if (!contactPoints(curve->reversed() ? 1 - side : side, params, points, closed)) return nullptr;
    // Parameters of reversed samples were reflected, so they increase as the points run.
    return interpolateCubicThroughPoints(points.data(), int(params.size()), params.data(), closed);
}

bool SpTxtBLENDedge::projectToContactCurve(int side, const double* point, double* spineParam, double* contact) const
{
    const auto* curve = spine.as<SpTxtCURVE>();
    if (!curve) return false;
    // distance goes in as unset, so no distance is expected. A degenerate blend therefore fails
    // here unless its spine is a line.
    double uv[2], f[3], n[3], distance = unset;
    if (!const_cast<SpTxtBLENDedge*>(this)->invertPoint(point, uv, f, n, &distance, toleranceSettings, 0.0, nullptr))
        return false;
    *spineParam = uv[0];
    double P[6];
    if (!curve->evaluateAt(uv[0], 1, P)) return false;
    const int b = curve->reversed() ? 1 - side : side;
    SpTxtSURFACE* on = support(b);
    if (!on || on == this) return false;
    // The feet are found under the same pushed tolerance scale as the sections in faceSurface.
    SpTtolBRACKET bracket(toleranceSettings);
    bracket.pushScale(std::max(ca(), 1.0));
    double w[2], foot[3], nrm[3], d[3], expected = supportDistance(b);
    if (!on->invertPoint(P, w, foot, nrm, &expected, toleranceSettings, 0.0, nullptr) && !acceptsFailedFoot(*on))
        return false;
    for (int k = 0; k < 3; ++k) d[k] = foot[k] - P[k];
    // A spine point lying on the support gives no direction to go in. spineParam has already been
    // written by then, contact has not.
    if (normalizeVector(d, d, 3) != kVecOk) return false;
    // Goes the full range from the spine point rather than using the foot itself, as contactPoints
    // does, so both give the same contact for the same spine point.
    for (int k = 0; k < 3; ++k) contact[k] = P[k] + std::fabs(range[b]) * d[k];
    return true;
}
