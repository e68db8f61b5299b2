// Refinement of the point lists of two edges that leave a vertex of a face nearly tangent and whose
// chords cross in the face's parameters.
#include "tessellation/StripCrossings.h"

#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/LoopSlits.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Edges leaving a vertex within this angle may bound a strip thinner than their chords' sag.
const double kTangentCos = std::cos(0.17453292519943295);
// Rounds of refinement, and points a round may add to one edge pair.
constexpr int kRounds = 8;
constexpr int kPointsPerRound = 16;

// A point of an edge's list as one use walks it away from the vertex: its place in the list, its
// edge parameter and its uv on the face.
struct StripPoint {
    int32_t index;
    double t;
    double uv[2];
};

bool usable(const SpTdbEDGEuse* use)
{
    const SpTdbEDGE* edge = use && !use->isVertexUse() ? use->edge() : nullptr;
    return edge && edge->curve && edge->start && edge->end && edge->start != edge->end && !edge->isSeam() &&
           displayPointsOf(edge) && use->pcurves.head && use->pcurves.head->value;
}

// The unit direction in which the use's edge leaves the vertex it starts at (atStart) or ends at.
bool leavingDirection(const SpTdbEDGEuse* use, bool atStart, double* d)
{
    SpTgeomBSPLcrv& curve = *use->edge()->curve;
    // The edge's own start: the use's start unless reversed.
    const bool edgeStart = atStart == (use->sense != 1);
    double out[6];
    curve.evalDerivs(edgeStart ? curve.rangeStart() : curve.rangeEnd(), 1, out, !edgeStart, false);
    const double length = std::sqrt(out[3] * out[3] + out[4] * out[4] + out[5] * out[5]);
    if (!(length > 0.0)) return false;
    for (int k = 0; k < 3; ++k) d[k] = (edgeStart ? out[3 + k] : -out[3 + k]) / length;
    return true;
}

// The use's edge's points from the vertex (the use's start when fromStart, else its end) on, each
// with its uv on the face; the vertex takes uvV. False when a point has no uv.
bool stripPoints(SpTdbEDGEuse* use, bool fromStart, const double* uvV, const SpTmeshINFO& sampling,
                 const SpTdbFACE* face, SpTtolerances& tol, std::vector<StripPoint>& out)
{
    out.clear();
    const SpTdispPOINTarray& points = *displayPointsOf(use->edge());
    SpTgeomBSPLcrv& curve = *use->edge()->curve;
    // Forward along the edge from its start.
    const bool forward = fromStart == (use->sense != 1);
    for (int32_t k = 0; k < points.count; ++k) {
        const int32_t i = forward ? k : points.count - 1 - k;
        const SpTdispBDRYpt* p = points[i];
        StripPoint s{i, p->edgeParam, {0.0, 0.0}};
        if (p->kind() == kVertexPoint) s.t = i == 0 ? curve.rangeStart() : curve.rangeEnd();
        if (k == 0) {
            s.uv[0] = uvV[0];
            s.uv[1] = uvV[1];
        } else if (p->isGridPoint()) {
            if (!uvOnFace(*p, sampling, face, s.uv, tol)) return false;
        } else {
            double param = 0.0;
            int piece = 0;
            if (edgePointOnUse(s.t, use, s.uv, tol, &param, &piece) != 1) return false;
        }
        out.push_back(s);
    }
    return out.size() >= 2;
}

double orient(const double* a, const double* b, const double* c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool segmentsCross(const double* a, const double* b, const double* c, const double* d)
{
    const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 * o2 < 0.0 && o3 * o4 < 0.0;
}

// The segments of each strip side that cross the other side (by their first point's place in the
// side); the two first segments share the vertex and are left out.
void crossedSegments(const std::vector<StripPoint>& one, const std::vector<StripPoint>& two,
                     std::vector<size_t>& ofOne, std::vector<size_t>& ofTwo)
{
    ofOne.clear();
    ofTwo.clear();
    for (size_t i = 0; i + 1 < one.size(); ++i)
        for (size_t j = i == 0 ? 1 : 0; j + 1 < two.size(); ++j) {
            if (!segmentsCross(one[i].uv, one[i + 1].uv, two[j].uv, two[j + 1].uv)) continue;
            if (ofOne.empty() || ofOne.back() != i) ofOne.push_back(i);
            ofTwo.push_back(j);
        }
}

// A curve point of the edge halfway (in its parameter) along a side's segment, put into the edge's
// list between the segment's ends. False when the ends lie too close for another point.
bool splitSegment(SpTdbEDGE* edge, const StripPoint& a, const StripPoint& b, SpTtessCONTEXT& context)
{
    SpTdispPOINTarray& points = *displayPointsOf(edge);
    const int32_t at = std::max(a.index, b.index);
    if (std::abs(a.index - b.index) != 1 || at >= points.count) return false;
    const double t = 0.5 * (a.t + b.t);
    const double span = std::fabs(edge->curve->rangeEnd() - edge->curve->rangeStart());
    if (!(std::fabs(b.t - a.t) > 1e-9 * span)) return false;
    SpTdispBDRYpt* p = context.newPoint(true);
    *p = SpTdispBDRYpt{};
    p->edgeParam = t;
    p->owner = edge;
    p->flags = kCurvePoint;
    points.append(nullptr);
    for (int32_t k = points.count - 1; k > at; --k) points[k] = points[k - 1];
    points[at] = p;
    return true;
}

// Splits the listed segments of one side, from the last in the edge's list so that the earlier
// places hold.
int splitSegments(SpTdbEDGE* edge, const std::vector<StripPoint>& side, const std::vector<size_t>& segments,
                  SpTtessCONTEXT& context)
{
    std::vector<size_t> order(segments);
    const auto later = [&](size_t a, size_t b) {
        return std::max(side[a].index, side[a + 1].index) > std::max(side[b].index, side[b + 1].index);
    };
    std::sort(order.begin(), order.end(), later);
    order.erase(std::unique(order.begin(), order.end()), order.end());
    int added = 0;
    for (size_t k = 0; k < order.size() && added < kPointsPerRound; ++k)
        added += splitSegment(edge, side[order[k]], side[order[k] + 1], context);
    return added;
}

// The uses arriving at and leaving one vertex of the face, nearly tangent there.
int refinePair(SpTdbEDGEuse* arriving, SpTdbEDGEuse* leaving, const SpTmeshINFO& sampling, SpTtessCONTEXT& context,
               SpTtolerances& tol)
{
    if (arriving->edge() == leaving->edge()) return 0;
    double d1[3], d2[3];
    if (!leavingDirection(arriving, false, d1) || !leavingDirection(leaving, true, d2)) return 0;
    if (d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2] < kTangentCos) return 0;
    double start[3];
    leaving->pcurves.head->value->getStartPoint(start);
    const SpTdbFACE* face = leaving->getFace();
    std::vector<StripPoint> one, two;
    std::vector<size_t> ofOne, ofTwo;
    int added = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!stripPoints(arriving, false, start, sampling, face, tol, one) ||
            !stripPoints(leaving, true, start, sampling, face, tol, two))
            return added;
        crossedSegments(one, two, ofOne, ofTwo);
        if (ofOne.empty()) return added;
        const int now = splitSegments(arriving->edge(), one, ofOne, context) +
                        splitSegments(leaving->edge(), two, ofTwo, context);
        if (now == 0) return added;
        added += now;
    }
    return added;
}

} // namespace

int refineStripCrossings(SpTdbFACE* face, const SpTmeshINFO& sampling, SpTtessCONTEXT& context, SpTtolerances& tol)
{
    if (!face) return 0;
    int added = 0;
    for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();) {
        std::vector<SpTdbEDGEuse*> uses;
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) uses.push_back(u.item());
        if (uses.size() < 2) continue;
        for (size_t k = 0; k < uses.size(); ++k) {
            SpTdbEDGEuse* arriving = uses[k];
            SpTdbEDGEuse* leaving = uses[(k + 1) % uses.size()];
            if (usable(arriving) && usable(leaving) && !isSlitUse(arriving, tol) && !isSlitUse(leaving, tol))
                added += refinePair(arriving, leaving, sampling, context, tol);
        }
    }
    return added;
}
