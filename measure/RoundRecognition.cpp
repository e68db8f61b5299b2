// Round and chamfer recognition: the span and opposite-edge searches over the face's outer loop,
// the neighbouring faces at the two crossings, and the virtual sharp corner.
#include "measure/RoundRecognition.h"

#include "algorithms/CurveClosestPoint.h"
#include "algorithms/CurveIntersection.h"
#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/CurveLength.h"
#include "geometry/CurveShape.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "measure/LoopLineCrossings.h"
#include "modeldb/EntityTypes.h"
#include "modeldb/ModelWalk.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Finds where a blend face touches its neighbours and where those neighbours would meet without
// it. For a round the two boundary crossings come from an iso-parametric span through the pick;
// for a chamfer they come from a line through the pick, adjusted step by step between two edges.
// Both ways end in the same corner step, which looks up the surface beside each crossing, takes a
// point and normal there and brings two lines together. The tolerance settings are shared, and the
// entry points push the surface's scale onto them before the helpers read them.
constexpr int32_t kSearchSteps = 50;

SpTtolerances& tolerances() { return toleranceSettings; }

// The lower bound keeps the scale above zero for a surface of no extent.
double surfaceScale(SpTgeomBSPLsrf& surface)
{
    return std::max(tolerances().computationalAccuracy, surface.largestExtent());
}

// The first loop in the face's list is taken as the outer one; a face without loops gives null.
SpTdbLOOP* outerLoop(const SpTdbFACE& face)
{
    SpTpLiter<SpTdbLOOP> it(face.loops);
    return it.advance() ? it.item() : nullptr;
}

SpTboundaryCROSSING crossingOf(const curveIntersectionRecord& r)
{
    SpTboundaryCROSSING c;
    c.along = r.lineParam;
    c.pcurveParam = r.curveParam;
    c.uv[0] = r.x;
    c.uv[1] = r.y;
    c.piece = r.curveIndex;
    c.flags = static_cast<uint8_t>(r.kind);
    return c;
}

// The first two neighbouring crossings of the line through the pick along direction dir that
// bracket the pick; overlaps do not bound a span.
bool spanAlong(SpTcrvCRVintsec& loop, int32_t dir, const double* uv, SpTboundaryCROSSING span[2])
{
    const SpTboxREC& box = loop.box;
    double start[2] = {uv[0], uv[1]}, end[2] = {uv[0], uv[1]};
    // The line overshoots the loop's box by one parameter unit at both ends, so its end points lie
    // outside the loop. With u from 0 to 4 and the pick at (1,2), direction 0 runs from (-1,2) to
    // (5,2).
    start[dir] = box.minCorner[dir] - 1.0;
    end[dir] = box.maxCorner[dir] + 1.0;
    SpTintsecLIST hits;
    {
        // The block limits the accuracy, twenty times finer, to the intersection and the sort.
        SpTtolBRACKET finer(tolerances());
        finer.pushAccuracy(tolerances().currentAccuracy() * 0.05);
        intersectLineWithLoopPcurves(start, end, loop, hits, tolerances());
        sortLineLoopIntersections(hits, tolerances());
    }
    for (int32_t k = 1; k < hits.count; ++k) {
        const curveIntersectionRecord& a = hits[k - 1];
        const curveIntersectionRecord& b = hits[k];
        if (isOverlapRecord(a) || isOverlapRecord(b)) continue;
        const double lower = dir == 0 ? a.x : a.y, upper = dir == 0 ? b.x : b.y;
        // Equality counts as bracketing. Hits at u = 0, 1, 3, 4 with the pick at 2 give the pair 1
        // and 3; a pick exactly at 1 gives 0 and 1, the earlier pair.
        if (lower > uv[dir] || uv[dir] > upper) continue;
        span[0] = crossingOf(a);
        span[1] = crossingOf(b);
        return true;
    }
    return false;
}

// Length on the surface of the span along dir; false when its iso-curve cannot be made.
bool spanLength(SpTgeomBSPLsrf& surface, int32_t dir, const double* uv, const SpTboundaryCROSSING span[2],
                double* length)
{
    SpTrefHOLDER<SpTgeomBSPLcrv> iso(surface.isoCurve(uv[1 - dir], dir));
    if (!iso) return false;
    *length = arcLengthBetween(*iso, span[0].uv[dir], span[1].uv[dir], tolerances());
    return true;
}

// ---- the opposite-edge search ----

struct EdgeCandidate {
    SpTdbEDGEuse* use = nullptr;
    // Position among the loop's edge uses, vertex uses left out; it serves to tell whether two
    // candidates are adjacent.
    int32_t number = -1;
    // Starts at the largest value so that the first measured edge takes the place.
    double distance = DBL_MAX;
    double t = 0.0;
};

// The start and direction describe a line only when `straight` is set; otherwise the curve itself
// is intersected.
struct EdgeLine {
    SpTgeomBSPLcrv* curve = nullptr;
    bool straight = false;
    double start[3] = {0, 0, 0};
    double direction[3] = {0, 0, 0};
};

double bodyExtent(const SpTdbFACE& face)
{
    const double size = SpTdbBODY::largestExtent(face.getBody());
    return size > 0.0 ? size : face.getSurfaceExtent();
}

// The nearest and second nearest edge uses of the loop to P; the number of edge uses walked.
int32_t nearestTwoEdges(SpTdbLOOP& loop, const double* P, double size, EdgeCandidate& first, EdgeCandidate& second)
{
    int32_t number = 0;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        if (use->isVertexUse()) continue;
        // The number is taken before the edge can be skipped for lacking a curve or a foot point,
        // so numbers stay true to loop positions and the adjacency test holds.
        const int32_t n = number++;
        SpTdbEDGE* edge = use->edge();
        double t = 0.0, foot[3], d = 0.0;
        if (!edge || !edge->curve || closestPoint(*edge->curve, P, &t, foot, &d, tolerances(), size) != 1) continue;
        const EdgeCandidate c{use, n, d, t};
        // The old nearest moves down to second place. Distances 5, 3, 4 end with 3 first and 4
        // second; on a tie the earlier edge keeps its place.
        if (d < first.distance) {
            second = first;
            first = c;
        } else if (d < second.distance) {
            second = c;
        }
    }
    return number;
}

bool lineOfEdge(SpTgeomBSPLcrv* curve, EdgeLine& line)
{
    int kind = 0;
    if (!planeOfControlPolygon(*curve, line.direction, &kind, tolerances().planarityTolerance)) return false;
    line.curve = curve;
    line.straight = kind == kPolygonStraight;
    if (line.straight) curve->evalDerivs(curve->rangeStart(), 0, line.start, false, false);
    return true;
}

// Where the line from Q along u meets the other edge: N; false when it does not.
bool meetOtherEdge(const EdgeLine& other, const double* Q, const double* u, double reach, double I, double* N)
{
    // Both lines are unbounded here, so the meeting may lie beyond the edge's ends; contactOnEdge
    // later checks the final point against the real edge.
    if (other.straight) {
        double t0 = 0.0, t1 = 0.0, apart = 0.0;
        if (closestApproachOfLines(Q, u, other.start, other.direction, false, N, &t0, &t1, &apart) != kVecOk)
            return false;
        return apart <= I;
    }
    double end[3];
    // The curved case looks only forward from Q, as far as `reach`.
    for (int i = 0; i < 3; ++i) end[i] = Q[i] + reach * u[i];
    SpTrefHOLDER<SpTgeomBSPLcrv> segment(makeLineBspline(Q, end, 1, 3, false));
    SpTcrvCRVresults hits;
    if (!segment || intersectCurve(*segment, *other.curve, hits, tolerances(), -1.0) != 1 || hits.count == 0)
        return false;
    const curveCurveIntersection* far = &hits[0];
    // The hit farthest from Q wins: of t1 = 0.1 and 0.6 the second is taken.
    for (int32_t i = 1; i < hits.count; ++i)
        if (hits[i].t1 > far->t1) far = &hits[i];
    if (far->kind & 3) return false;
    other.curve->evalDerivs(far->t2, 0, N, false, false);
    return true;
}

// The number of p-curve pieces of the loop's uses before `use`.
int32_t piecesBefore(SpTdbLOOP& loop, const SpTdbEDGEuse* use)
{
    // Vertex uses are not left out here, unlike in the edge numbering, because the piece index
    // runs over the p-curves of the whole loop.
    int32_t pieces = 0;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        if (it.item() == use) break;
        pieces += it.item()->countPcurves();
    }
    return pieces;
}

// The contact on the use's edge nearest X, within I, as a crossing of the face's loop.
bool contactOnEdge(SpTdbLOOP& loop, SpTdbEDGEuse* use, const double* X, double I, double size,
                   SpTboundaryCROSSING& out)
{
    double t = 0.0, foot[3], d = 0.0;
    if (closestPoint(*use->edge()->curve, X, &t, foot, &d, tolerances(), size) != 1 || d > I) return false;
    int piece = -1;
    if (findPcurveUvOfEdgePoint(t, use, out.uv, tolerances(), &out.pcurveParam, &piece) != 1 || piece < 0) return false;
    // Turns the piece within the use into a loop-wide index, which findNeighbourFace needs to get
    // back to the use. With uses of 1 and 2 pieces before this one, its piece 0 becomes 3.
    out.piece = piecesBefore(loop, use) + piece;
    out.along = d;
    return true;
}

// Read from the shared settings at the time of the call, so the surface's scale has to be pushed
// first.
double recognitionTolerance() { return tolerances().linearAccuracy(); }

// ---- the neighbour search ----

// The partner's face at the edge point nearest X.
bool partnerContact(SpTdbEDGEuse& use, SpTdbEDGEuse& partner, const double* X, double size, SpTgeomBSPLsrf*& neighbour,
                    double* uv)
{
    SpTdbEDGE* edge = use.edge();
    SpTdbFACE* face = partner.getFace();
    if (!edge || !edge->curve || !face || !face->surface) return false;
    double t = 0.0, foot[3], d = 0.0;
    // X is first projected to an edge parameter, and that parameter is then carried over to the
    // partner's face, so the contact lies on the shared edge rather than at X.
    if (closestPoint(*edge->curve, X, &t, foot, &d, tolerances(), size) != 1) return false;
    if (findFaceUvOfEdgePoint(t, &partner, uv, foot, &d, tolerances()) != 1) return false;
    neighbour = face->surface;
    return true;
}

// Null for a missing or empty path, so a pick without instances matches the bodies the walk
// reaches without instances.
SpTdbTOPent* lastInstance(const SpTdrawPATH* path)
{
    return path && !path->empty() ? path->at(path->length() - 1) : nullptr;
}

// Handed to the model walk; the type and the instance are tested in the loop of facesOfThePart
// instead.
bool everyEntity(SpTdbTOPent*) { return false; }

// The faces of the bodies of the picked part: those the model walk reaches under the same last
// instance as the pick.
std::vector<SpTdbFACE*> facesOfThePart(const SpTdrawPATH* path)
{
    std::vector<SpTdbFACE*> faces;
    SpTdbMODEL* model = docData.currentModel;
    if (!model) return faces;
    SpTdbTOPent* last = lastInstance(path);
    SpTdbMODELiter walk(*model, everyEntity);
    while (SpTdbTOPent* top = walk.next()) {
        if (top->type != kTypeBody || lastInstance(&walk.currentPath()) != last) continue;
        SpTdbBREPiter it;
        it.startOnBody(static_cast<SpTdbBODY*>(top));
        while (SpTdbFACE* f = it.nextFace()) faces.push_back(f);
    }
    return faces;
}

// The nearest other face of the part within 2 x tol of X, a later one winning a tie.
bool nearestFaceAt(const SpTdbFACE& picked, const SpTdrawPATH* path, const double* X, double tol,
                   SpTgeomBSPLsrf*& neighbour, double* uv)
{
    double best = DBL_MAX;
    for (SpTdbFACE* f : facesOfThePart(path)) {
        // The box test spares distant faces the costly closest-point search.
        if (f == &picked || !f->surface || isPointOutsideBox(f->getSurfaceBox(), X, tol)) continue;
        double at[2] = {0, 0}, foot[3], d = 0.0;
        if (closestPoint(*f->surface, X, at, foot, &d, tolerances(), f->getSurfaceExtent(), nullptr, nullptr, nullptr,
                         nullptr, false) != 1)
            continue;
        // With tol 0.01 the limit is 0.02: of distances 0.015, 0.008 and 0.03 the second face is
        // kept.
        if (d > 2.0 * tol || d > best) continue;
        best = d;
        neighbour = f->surface;
        uv[0] = at[0];
        uv[1] = at[1];
    }
    return best < DBL_MAX;
}

// The corner from the two crossings' neighbouring faces.
bool cornerOfCrossings(SpTdbFACE& face, const SpTdrawPATH* path, const SpTboundaryCROSSING crossings[2], double tol,
                       SpTroundCORNER& out)
{
    double N[2][3];
    // The contacts are evaluated on the neighbouring surfaces, not on the picked face, so each one
    // matches its normal. They are written straight into `out`, which is therefore partly filled
    // when a later step fails.
    double* Q[2] = {out.Q0, out.Q1};
    for (int i = 0; i < 2; ++i) {
        SpTgeomBSPLsrf* neighbour = nullptr;
        double uv[2];
        if (!findNeighbourFace(face, path, crossings[i], tol, neighbour, uv)) return false;
        int degenerate = 0;
        if (neighbour->evalPointNormal(uv[0], uv[1], Q[i], N[i], &degenerate, nullptr) != 1) return false;
    }
    return findVirtualCorner(out.Q0, N[0], out.Q1, N[1], tol, docData.surfaceSize, out.C);
}

} // namespace

bool findVirtualCorner(const double* Q0, const double* N0, const double* Q1, const double* N1, double tol,
                       double extent, double* C)
{
    double m[3];
    crossProduct(m, N0, N1);
    // For unit normals the length of m is the sine of the angle between them, so nearly opposite
    // normals are turned down as well as nearly equal ones. It must be read before m is
    // normalised.
    if (vectorLength(m, 3) < kSineOfFifteenDegrees || normalizeVector(m, m, 3) != kVecOk) return false;
    double D0[3], D1[3];
    // Each direction lies in its own face and square to the edge. Normals (0,0,1) and (1,0,0) give
    // m (0,1,0), D0 (-1,0,0) and D1 (0,0,1); from Q0 (-1,0,0) and Q1 (0,0,-1) the lines meet at
    // the origin with t0 = -1 and t1 = 1, hence the absolute values below.
    crossProduct(D0, N0, m);
    crossProduct(D1, N1, m);
    double t0 = 0.0, t1 = 0.0, apart = 0.0;
    if (closestApproachOfLines(Q0, D0, Q1, D1, false, C, &t0, &t1, &apart) != kVecOk) return false;
    // Across the faces the parameters are lengths only for unit normals; measure them as such.
    const double l0 = std::fabs(t0) * vectorLength(D0, 3), l1 = std::fabs(t1) * vectorLength(D1, 3);
    return l0 <= extent && l1 <= extent && apart <= 5.0 * tol;
}

int32_t findShortestSpan(SpTdbFACE& face, const double* uv, SpTboundaryCROSSING crossings[2])
{
    SpTdbLOOP* loop = outerLoop(face);
    if (!face.surface || !loop) return -1;
    SpTgeomBSPLsrf& surface = *face.surface;
    // The loop is intersected in (u, v) while the lengths are measured in space, so both scales
    // are set.
    SpTtolBRACKET bracket(tolerances());
    bracket.pushScale(surfaceScale(surface));
    bracket.pushParameterScale(surface.maxParamSpan());
    SpTcrvCRVintsec* boxes = loop->getPcurveBoxes();
    if (!boxes) return -1;
    SpTboundaryCROSSING spans[2][2];
    const bool has[2] = {spanAlong(*boxes, 0, uv, spans[0]), spanAlong(*boxes, 1, uv, spans[1])};
    // When just one direction has a span it is used without being measured.
    int32_t dir = has[0] ? 0 : has[1] ? 1 : -1;
    if (has[0] && has[1]) {
        double length[2] = {0, 0};
        const bool made[2] = {spanLength(surface, 0, uv, spans[0], &length[0]),
                              spanLength(surface, 1, uv, spans[1], &length[1])};
        if (!made[0] && !made[1]) return -1;
        // A span whose length could not be made loses to the other, and equal lengths go to u.
        // Lengths 2 along u and 30 along v give 0, the short way across a long blend.
        dir = !made[0] || (made[1] && length[1] < length[0]) ? 1 : 0;
    }
    if (dir < 0) return -1;
    crossings[0] = spans[dir][0];
    crossings[1] = spans[dir][1];
    return dir;
}

bool findOppositeEdges(SpTdbFACE& face, const double* uv, SpTboundaryCROSSING crossings[2])
{
    SpTdbLOOP* loop = outerLoop(face);
    if (!face.surface || !loop) return false;
    double P[3], normal[3];
    int degenerate = 0;
    face.surface->evalPointNormal(uv[0], uv[1], P, normal, &degenerate, nullptr);
    const double size = bodyExtent(face);
    EdgeCandidate near[2];
    const int32_t count = nearestTwoEdges(*loop, P, size, near[0], near[1]);
    // Fewer than two edges with a foot point leave the second place empty. Past this check count
    // is at least 2, so the modulo below is defined.
    if (!near[1].use) return false;
    // The cyclic distance in the loop. Of four edges, 0 and 3 give 1 and are neighbours, while 0
    // and 2 give 2 and pass. In a loop of three edges each pair is adjacent, so a triangle is
    // turned down.
    const int32_t gap = (near[0].number - near[1].number + count) % count;
    if (gap == 1 || gap == count - 1) return false;
    EdgeLine C[2];
    if (!lineOfEdge(near[0].use->edge()->curve, C[0]) || !lineOfEdge(near[1].use->edge()->curve, C[1])) return false;
    // Serves as the largest gap between meeting lines, as the step size that ends the search, and
    // as the allowed distance of the final points from their edges.
    const double I = 5.0 * recognitionTolerance();
    double Q[3], R[3];
    // Q starts on the second nearest edge, matching k = 1, and R on the nearest; the swap at the
    // end of each step keeps Q on edge k.
    C[1].curve->evalDerivs(near[1].t, 0, Q, false, false);
    C[0].curve->evalDerivs(near[0].t, 0, R, false, false);
    int k = 1;
    double J = DBL_MAX;
    // J starts at its largest value, so at least one step runs. Using up the steps is not a
    // failure in itself: the last points still have to pass contactOnEdge.
    for (int32_t step = 0; step < kSearchSteps && J > I; ++step) {
        double u[3];
        for (int i = 0; i < 3; ++i) u[i] = P[i] - Q[i];
        // A point Q that coincides with the pick gives no direction for the line.
        if (vectorLength(u, 3) < 1e-7 || normalizeVector(u, u, 3) != kVecOk) return false;
        double QR[3] = {Q[0] - R[0], Q[1] - R[1], Q[2] - R[2]};
        double N[3];
        if (!meetOtherEdge(C[1 - k], Q, u, 5.0 * vectorLength(QR, 3), I, N)) return false;
        double NR[3] = {N[0] - R[0], N[1] - R[1], N[2] - R[2]};
        // Half the gap between the old point and the new meeting, which is how far the point moves
        // in this step.
        J = vectorLength(NR, 3) / 2.0;
        double next[3];
        // Moving only halfway damps the search. With edges y = 0 and y = 2, pick (0,1), Q (1,2)
        // and R (0,0), the line meets y = 0 at (-1,0); J is 0.5 and the point moves to (-0.5,0).
        // The next steps give J = 0.25 and 0.125.
        for (int i = 0; i < 3; ++i) next[i] = (R[i] + N[i]) / 2.0;
        // The roles swap: the old Q waits as R, and the moved point starts the next line towards
        // the other edge. R must be saved before Q is overwritten.
        std::copy(Q, Q + 3, R);
        std::copy(next, next + 3, Q);
        k = 1 - k;
    }
    // Q lies on edge k, R on the other.
    for (int i = 0; i < 2; ++i)
        if (!contactOnEdge(*loop, near[i].use, i == k ? Q : R, I, size, crossings[i])) return false;
    return true;
}

bool findNeighbourFace(SpTdbFACE& face, const SpTdrawPATH* path, const SpTboundaryCROSSING& crossing, double tol,
                       SpTgeomBSPLsrf*& neighbour, double* uv)
{
    SpTdbLOOP* loop = outerLoop(face);
    if (!loop || !face.surface) return false;
    double X[3], normal[3];
    int degenerate = 0;
    face.surface->evalPointNormal(crossing.uv[0], crossing.uv[1], X, normal, &degenerate, nullptr);
    // Relies on crossing.piece being counted over the whole loop, as both searches deliver it.
    SpTdbEDGEuse* use = loop->edgeUseOfPcurvePiece(crossing.piece);
    SpTdbEDGEuse* partner = use ? use->getPartner() : nullptr;
    // A partner settles the matter: when its contact fails, the search by distance is not tried.
    // That search serves edges that no other face shares.
    if (partner) return partnerContact(*use, *partner, X, bodyExtent(face), neighbour, uv);
    return nearestFaceAt(face, path, X, tol, neighbour, uv);
}

bool recogniseRound(SpTdbFACE& face, const SpTdrawPATH* path, const double* uv, SpTroundCORNER& out)
{
    SpTboundaryCROSSING crossings[2];
    const int32_t dir = findShortestSpan(face, uv, crossings);
    if (dir < 0) return false;
    // The bracket inside findShortestSpan ended with that call, so the scale is pushed again for
    // the corner's tolerance.
    SpTtolBRACKET bracket(tolerances());
    bracket.pushScale(surfaceScale(*face.surface));
    if (!cornerOfCrossings(face, path, crossings, recognitionTolerance(), out)) return false;
    // Set only on success, so a failed attempt leaves the direction as it was.
    out.direction = dir;
    return true;
}

bool recogniseChamfer(SpTdbFACE& face, const SpTdrawPATH* path, const double* uv, SpTroundCORNER& out)
{
    if (!face.surface) return false;
    // Pushed before the edge search, which reads the tolerance but sets no scale of its own.
    SpTtolBRACKET bracket(tolerances());
    bracket.pushScale(surfaceScale(*face.surface));
    SpTboundaryCROSSING crossings[2];
    if (!findOppositeEdges(face, uv, crossings)) return false;
    // Marks the corner as having no span direction, so no radius is asked for.
    out.direction = -1;
    return cornerOfCrossings(face, path, crossings, recognitionTolerance(), out);
}
