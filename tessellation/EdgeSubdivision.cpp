// Edge subdivision of refined triangles: parameter chords, model-edge curves, pole adjustment and
// the edge sample lists.
#include "tessellation/EdgeSubdivision.h"

#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SurfaceEval.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/SurfacePointCache.h"
#include "tessellation/TessellationSettings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

namespace {

constexpr const char* kEdgeSamples = "oemTPts";

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void copy3(double* out, const double* p) { std::copy(p, p + 3, out); }

void surfaceNormal(SpTgeomBSPLsrf& surface, const double* uv, double* normal, bool flip)
{
    double point[3];
    int degenerate = 0;
    surface.evalPointNormalRobust(uv[0], uv[1], point, normal, &degenerate);
    if (flip)
        for (int k = 0; k < 3; ++k) normal[k] = -normal[k];
}

// The local closest-point search from the parameter guess towards X.
bool footOnSurface(SpTgeomBSPLsrf& surface, const double* X, const double* guess, double* uv, double* foot,
                   double* distance, SpTtolerances& tol, double size)
{
    uv[0] = guess[0];
    uv[1] = guess[1];
    *distance = DBL_MAX;
    return refineClosestPointOnSurface(surface, X, uv, foot, distance, tol, size, nullptr, false, nullptr, nullptr,
                                       nullptr) == 1;
}

// Clears what a record of another type would not carry.
void markNew(SpTtessVERTEX& r)
{
    r.boundaryPoint = nullptr;
    r.status = -1;
}
void markNew(SpTpatchVERTEX& r) { r.side = -1; }

// A chord's foot on a side of the parameter range that the chord does not run along: the chord
// passes beyond the surface there and the search stopped at its edge, where the point would lie on
// the face's outline between two of its boundary points (a crack against the face across).
bool footOnOtherSide(const SpTgeomBSPLsrf& surface, const double* uv, const double* S, const double* U)
{
    for (int k = 0; k < 2; ++k) {
        const double lo = surface.rangeStart(k), hi = surface.rangeEnd(k);
        const double near = 1e-12 * std::max(1.0, hi - lo);
        for (const double side : {lo, hi}) {
            auto on = [&](double x) { return std::fabs(x - side) <= near; };
            if (on(uv[k]) && !(on(S[k]) && on(U[k]))) return true;
        }
    }
    return false;
}

// Where a chord's foot may lie across its parameter chord, as a share of the chord's length.
// Beyond it the surface point at the chord's own parameters is taken: the nearest point of an
// unevenly parameterised surface (a cone patch whose weights differ along its rulings) can lie
// further aside than a thin triangle on the chord's other side is wide, and that triangle's
// points then cross it, so that it stays whole while its neighbour's pieces cover it (5 % of the
// patch twice over at an accuracy of 0.002).
constexpr double kFootAsideShare = 0.01;

// The chord's foot, or the surface point at the chord's parameters when the foot lies too far
// aside, for surface patch triangles: they are cut into the kernel's pieces of their parameter
// polygon, which a point far aside turns over. A face triangle keeps the foot: the point under
// the chord's parameters can lie far off the chord (a cone's diagonal between unlike radii), and
// the pieces through it folded over a neighbouring side left whole and covered the cone twice.
template <class V>
void keepFootNearChord(SpTgeomBSPLsrf& surface, const double* X, const double* guess, const double* S,
                       const double* U, double* uv, double* foot, double* r)
{
    if constexpr (std::is_same_v<V, SpTtessVERTEX>) return;
    const double dx = U[0] - S[0], dy = U[1] - S[1], lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared > 0.0)) return;
    const double aside = std::fabs((uv[0] - S[0]) * dy - (uv[1] - S[1]) * dx) / lengthSquared;
    if (aside <= kFootAsideShare) return;
    uv[0] = guess[0];
    uv[1] = guess[1];
    surface.evalDerivsAt(uv, 0, foot, nullptr, false);
    *r = std::sqrt(distanceSquared(foot, X, 3));
}

// A chord's end as the mesh holds it: the record's own point (a point on a model edge can lie off
// the surface by up to the accuracy, which the surface's point at its parameters would hide), or
// the surface point at a moved end.
template <class V>
const double* chordEnd(const V& record, const double* moved, const double* uv, SpTgeomBSPLsrf& surface,
                       SpTsurfacePOINTcache* points)
{
    if (!moved) return record.point;
    return points ? points->pointAt(surface, uv) : nullptr;
}

template <class V>
int chordSamples(const V& P, const V& Q, const double* d, SpTgeomBSPLsrf& surface, double a, double c, V* out,
                 int& count, const double* startOverride, const double* endOverride, SpTtolerances& tol, double size,
                 bool flip, SpTsurfacePOINTcache* points)
{
    const double* S = startOverride ? startOverride : P.uv;
    const double* U = endOverride ? endOverride : Q.uv;
    double delta[2] = {d[0], d[1]};
    if (startOverride || endOverride) {
        delta[0] = U[0] - S[0];
        delta[1] = U[1] - S[1];
    }
    const bool reversed =
        std::fabs(delta[0]) > std::fabs(delta[1]) ? delta[0] < 0.0 : delta[1] < 0.0;
    double h = 0.0, uvAtMax[2], pointAtMax[3];
    const double* from = reversed ? U : S;
    const double* to = reversed ? S : U;
    const double* fromPoint = reversed ? chordEnd(Q, endOverride, U, surface, points)
                                       : chordEnd(P, startOverride, S, surface, points);
    const double* toPoint = reversed ? chordEnd(P, startOverride, S, surface, points)
                                     : chordEnd(Q, endOverride, U, surface, points);
    if (maxDeviationFromKnownChord(surface, from, to, fromPoint, toPoint, &h, tol, uvAtMax, pointAtMax) != 1) return 0;
    // For the angle alone an edge is cut in thirds, as before.
    int F = 3;
    if (h < a) {
        if (c <= 0.0 || dot3(P.normal, Q.normal) > c) return 0;
    } else {
        F = edgeSampleSegments(h, a);
    }
    const V& startRecord = reversed ? Q : P;
    const V& endRecord = reversed ? P : Q;
    const double* startUv = reversed ? U : S;
    const double sign = reversed ? -1.0 : 1.0;
    double previous[3];
    copy3(previous, startRecord.normal);
    const int first = count;
    for (int i = 1; i < F && count < kMaxNewPoints; ++i) {
        const double f = double(i) / F;
        double X[3], guess[2], uv[2], foot[3], r = 0.0;
        for (int k = 0; k < 3; ++k) X[k] = startRecord.point[k] + f * (endRecord.point[k] - startRecord.point[k]);
        for (int k = 0; k < 2; ++k) guess[k] = startUv[k] + f * sign * delta[k];
        if (!footOnSurface(surface, X, guess, uv, foot, &r, tol, size)) continue;
        if (footOnOtherSide(surface, uv, S, U)) continue;
        // The nearest point decides whether the chord needs a point.
        if (r <= a && c <= 0.0) continue;
        keepFootNearChord<V>(surface, X, guess, S, U, uv, foot, &r);
        double normal[3] = {0.0, 0.0, 0.0};
        if (c > 0.0) surfaceNormal(surface, uv, normal, flip);
        if (r <= a && dot3(normal, previous) >= c) continue;
        V& record = out[count++];
        record = V{};
        markNew(record);
        copy3(record.point, foot);
        copy3(record.normal, normal);
        record.uv[0] = uv[0];
        record.uv[1] = uv[1];
        if (c > 0.0) copy3(previous, normal);
    }
    // The samples can all lie within the accuracy while the chord's middle does not
    // (h just above it): the edge then takes the surface point nearest the chord where the
    // surface's curve under it strays farthest, when that point lies off the chord by more than
    // the accuracy. h measures that curve, not the surface: across a cone's rulings the curve
    // bends away from the chord while the surface stays close to it, and taking its point there
    // cut every diagonal of the cone again and again.
    if (h >= a && count == first && count < kMaxNewPoints) {
        double chord[3], e = 0.0, along = 0.0, X[3], uv[2], foot[3], r = 0.0;
        for (int k = 0; k < 3; ++k) chord[k] = endRecord.point[k] - startRecord.point[k];
        projectPointOnLine(startRecord.point, chord, pointAtMax, &e, &along, X);
        if (footOnSurface(surface, X, uvAtMax, uv, foot, &r, tol, size) && !footOnOtherSide(surface, uv, S, U) &&
            r > a) {
            keepFootNearChord<V>(surface, X, uvAtMax, S, U, uv, foot, &r);
            V& record = out[count++];
            record = V{};
            markNew(record);
            copy3(record.point, foot);
            record.uv[0] = uv[0];
            record.uv[1] = uv[1];
            if (c > 0.0) surfaceNormal(surface, uv, record.normal, flip);
        }
    }
    if (reversed && count - first > 1) reverseVertexRun(out + first, count - first);
    return count - first;
}

SpTdbEDGEuse* gridUseOnFace(const SpTdispBDRYpt* point, const SpTdbFACE* face)
{
    if (!point || !point->isGridPoint() || !point->owner) return nullptr;
    auto* use = static_cast<SpTdbEDGEuse*>(point->owner);
    return use->getFace() == face ? use : use->getPartner();
}

// The vertex a point stands for: a vertex point's, or a pole's (a grid point of a vertex use),
// whose edge parameter would say nothing.
const SpTdbVERTEX* pointVertex(const SpTdispBDRYpt* point)
{
    if (const SpTdbVERTEX* vertex = boundaryPointVertex(point)) return vertex;
    const SpTdbEDGEuse* use = boundaryPointVertexUse(point);
    return use ? use->vertex() : nullptr;
}

// The parameter of a vertex end: the curve's first or last, or ambiguous.
double vertexEndParam(const SpTdbVERTEX* V, const SpTdbEDGE* E, bool vertexBetween, bool* ambiguous)
{
    if (vertexBetween || (V == E->start && V == E->end)) {
        *ambiguous = true;
        return 0.0;
    }
    return V == E->start ? E->curve->rangeStart() : E->curve->rangeEnd();
}

// The point's edge parameter, or its group leader's where the two differ only in the last bits
// (the two sides of a seam find their own points at one place), so both sides sample alike.
double sharedEdgeParam(const SpTdispBDRYpt* point)
{
    SpTdbEDGE* edge = nullptr;
    const double t = boundaryPointEdgeParam(point, &edge);
    const SpTdispBDRYpt* leader = point ? point->leader : nullptr;
    SpTdbEDGE* leaderEdge = nullptr;
    if (!edge || !leader || leader == point) return t;
    const double s = boundaryPointEdgeParam(leader, &leaderEdge);
    const double span = std::fabs(edge->curve ? edge->curve->rangeEnd() - edge->curve->rangeStart() : 1.0);
    return leaderEdge == edge && std::fabs(s - t) <= 1e-12 * std::max(1.0, span) ? s : t;
}

// The end of the curve's range an ambiguous end takes from the other end's grid use, or the end
// nearer to the other end's parameter; false for a vertex use. startEnd: the ambiguous end is
// where the face's walk along the edge begins.
bool resolveAmbiguousEnd(const SpTdispBDRYpt* otherPoint, const SpTdbFACE* face, const SpTgeomBSPLcrv& curve,
                         double other, bool startEnd, double* out)
{
    const double first = curve.rangeStart(), last = curve.rangeEnd();
    if (SpTdbEDGEuse* use = gridUseOnFace(otherPoint, face)) {
        if (use->sense == -1) return false;
        *out = (use->sense == 0) == startEnd ? first : last;
        return true;
    }
    *out = other - first < last - other ? first : last;
    return true;
}

} // namespace

int edgeSampleSegments(double h, double accuracy)
{
    // Fixed levels of 2, 4, 6 or 8 points cut an edge barely over the accuracy into thirds (a ninth
    // of the accuracy left) and one of ten times into fifths: on a cylinder the triangles came out
    // three times as many as the accuracy needs.
    if (!(h > accuracy)) return 2;
    const double pieces = std::ceil(std::sqrt(h / accuracy));
    return pieces > kMaxEdgePoints + 1 ? kMaxEdgePoints + 1 : std::max(2, int(pieces));
}

int subdivideChord(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, const double* d, SpTgeomBSPLsrf& surface,
                   double accuracy, double c, SpTtessVERTEX* out, int& count, const double* startOverride,
                   const double* endOverride, SpTtolerances& tol, double size, bool flip,
                   SpTsurfacePOINTcache* points)
{
    return chordSamples(P, Q, d, surface, accuracy, c, out, count, startOverride, endOverride, tol, size, flip,
                        points);
}

int subdivideChord(const SpTpatchVERTEX& P, const SpTpatchVERTEX& Q, const double* d, SpTgeomBSPLsrf& surface,
                   double accuracy, double c, SpTpatchVERTEX* out, int& count, const double* startOverride,
                   const double* endOverride, SpTtolerances& tol, double size, bool flip)
{
    return chordSamples(P, Q, d, surface, accuracy, c, out, count, startOverride, endOverride, tol, size, flip,
                        nullptr);
}

bool chordMiddle(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTgeomBSPLsrf& surface, SpTtessVERTEX& out,
                 SpTtolerances& tol, double size, bool flip)
{
    double X[3], guess[2], uv[2], foot[3], r = 0.0;
    for (int k = 0; k < 3; ++k) X[k] = 0.5 * (P.point[k] + Q.point[k]);
    for (int k = 0; k < 2; ++k) guess[k] = 0.5 * (P.uv[k] + Q.uv[k]);
    if (!footOnSurface(surface, X, guess, uv, foot, &r, tol, size) || footOnOtherSide(surface, uv, P.uv, Q.uv))
        return false;
    out = SpTtessVERTEX{};
    markNew(out);
    copy3(out.point, foot);
    out.uv[0] = uv[0];
    out.uv[1] = uv[1];
    surfaceNormal(surface, uv, out.normal, flip);
    return true;
}

bool boundaryEdgeParams(SpTrefineCONTEXT& rc, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTdbEDGE* E,
                        bool vertexBetween, double* tP, double* tQ)
{
    if (!E || !E->curve) return false;
    const SpTdispBDRYpt *bp = P.boundaryPoint, *bq = Q.boundaryPoint;
    const SpTdbVERTEX* VP = pointVertex(bp);
    const SpTdbVERTEX* VQ = pointVertex(bq);
    if (VP && VP == VQ) return false;
    bool ambiguousP = false, ambiguousQ = false;
    double p = VP ? vertexEndParam(VP, E, vertexBetween, &ambiguousP) : sharedEdgeParam(bp);
    double q = VQ ? vertexEndParam(VQ, E, vertexBetween, &ambiguousQ) : sharedEdgeParam(bq);
    if (ambiguousP && ambiguousQ) return false;
    if (ambiguousP && !resolveAmbiguousEnd(bq, rc.face, *E->curve, q, true, &p)) return false;
    if (ambiguousQ && !resolveAmbiguousEnd(bp, rc.face, *E->curve, p, false, &q)) return false;
    *tP = p;
    *tQ = q;
    return true;
}

void addEdgeSample(SpTtessCONTEXT& context, SpTdbEDGE* E, double t, const double* X, const double* uv, bool reversed,
                   SpTtessVERTEX& out, bool link, SpTdispBDRYpt** previous, SpTdispBDRYpt** next,
                   SpTdispPOINTarray** cached)
{
    SpTdispBDRYpt* point = context.newPoint(true);
    point->flags = kCurvePoint;
    point->owner = E;
    point->edgeParam = t;
    point->u = uv[0];
    point->position = uv[1];
    point->next = nullptr;
    point->leader = nullptr;
    copy3(out.point, X);
    out.uv[0] = uv[0];
    out.uv[1] = uv[1];
    out.status = 0;
    out.boundaryPoint = point;
    if (link && *previous) {
        (*previous)->next = point;
        point->next = *next;
        (reversed ? *next : *previous) = point;
    }
    if (!*cached) {
        *cached = edgeSamplesOf(E);
        if (!*cached) {
            *cached = new SpTdispPOINTarray(8);
            addAttribute(E->attributes, kEdgeSamples, kAttriPointer, SpTattriVALUE::ofPointer(*cached));
        }
    }
    (*cached)->append(point);
}

bool edgeSampleNormals(double t, const double* X, SpTdbEDGE* E, SpTdbFACE* face, SpTedgeNORMALS& out,
                       SpTtolerances& tol)
{
    SpTdbEDGEuse* use = E ? E->findUseOnFace(face) : nullptr;
    if (!use || !face->surface) return false;
    // The distances are set against the accuracy: a search stopped at a tolerance near it would
    // report its own stopping distance as a gap, and that grows with the accuracy. A hundredth
    // of the refinement's tolerance (a five-hundredth of the accuracy) settles the foot.
    SpTtolBRACKET bracket(tol);
    bracket.pushAccuracy(std::max(0.01 * tol.currentAccuracy(), kFootRelativeFloor));
    double uv[2], foot[3], distance = 0.0;
    if (findFaceUvOfEdgePoint(t, use, uv, foot, &distance, tol) != 1) return false;
    SpTedgeNORMALS found;
    found.distance[0] = std::sqrt(distanceSquared(X, foot, 3));
    surfaceNormal(*face->surface, uv, found.own, false);
    SpTdbEDGEuse* partner = use->getPartner();
    if (partner && partner != use) {
        SpTgeomBSPLsrf* surface = partner->getSurface();
        if (!surface || findFaceUvOfEdgePoint(t, partner, uv, foot, &distance, tol) != 1) return false;
        found.distance[1] = distance;
        found.partnerFace = partner->getFace();
        surfaceNormal(*surface, uv, found.partner, false);
    }
    out = found;
    return true;
}

int subdivideBoundaryEdge(SpTrefineCONTEXT& rc, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTdbEDGE* E,
                          double a, double c, SpTtessVERTEX* out, int& count, bool link, bool& hold,
                          bool vertexBetween)
{
    double tP = 0.0, tQ = 0.0;
    if (!boundaryEdgeParams(rc, P, Q, E, vertexBetween, &tP, &tQ)) return 0;
    SpTgeomBSPLcrv& curve = *E->curve;
    SpTtolerances& tol = *rc.tol;
    const bool reversed = tP > tQ;
    double atMax = 0.0, h = 0.0;
    // One interior start sample, refined while a step gains a twentieth of the accuracy.
    if (curve.maxDeviationFromChord(std::min(tP, tQ), std::max(tP, tQ), 1, 0.05 * a, &atMax, &h) != 1) {
        hold = true;
        return 0;
    }
    const SpTtessVERTEX& start = reversed ? Q : P;
    const SpTtessVERTEX& end = reversed ? P : Q;
    const double tStart = reversed ? tQ : tP, tEnd = reversed ? tP : tQ;
    SpTedgeNORMALS previous;
    int F = 3;
    if (h < a) {
        if (c <= 0.0) return 0;
        SpTedgeNORMALS atEnd;
        if (!edgeSampleNormals(tStart, start.point, E, rc.face, previous, tol) ||
            !edgeSampleNormals(tEnd, end.point, E, rc.face, atEnd, tol))
            return 0;
        if (dot3(previous.own, atEnd.own) > c && dot3(previous.partner, atEnd.partner) > c) return 0;
    } else {
        F = edgeSampleSegments(h, a);
        if (c > 0.0 && !edgeSampleNormals(tStart, start.point, E, rc.face, previous, tol)) return 0;
    }
    double chord[3];
    for (int k = 0; k < 3; ++k) chord[k] = end.point[k] - start.point[k];
    if (vectorLength(chord, 3) < tol.computationalAccuracy) {
        hold = true;
        return 0;
    }
    SpTdispBDRYpt* before = P.boundaryPoint;
    SpTdispBDRYpt* after = Q.boundaryPoint;
    SpTdispPOINTarray* cached = nullptr;
    SpTworkPOOL* pool = rc.context->pool();
    // One sample at t (fraction f of the way): taken for the accuracy when it lies off the chord
    // by more than it (or when forced), else for the angle when the normals turn too far.
    auto sample = [&](double t, double f, bool force) {
        double X[3], guess[2], uv[2], foot[3], r = 0.0, e = 0.0, along = 0.0, onLine[3];
        curve.evalDerivs(t, 0, X, false, false);
        for (int k = 0; k < 2; ++k) guess[k] = start.uv[k] + f * (end.uv[k] - start.uv[k]);
        projectPointOnLine(start.point, chord, X, &e, &along, onLine);
        const bool forAccuracy = force || e > a;
        if (!forAccuracy && c <= 0.0) return;
        SpTedgeNORMALS pair;
        if (!footOnSurface(*rc.surface, X, guess, uv, foot, &r, tol, rc.bodySize)) return;
        if (!edgeSampleNormals(t, X, E, rc.face, pair, tol)) return;
        if (forAccuracy) {
            if (pair.distance[0] > a) {
                reportAccuracyGap(E, rc.face, pair.distance[0], pool);
                hold = true;
                return;
            }
            if (pair.distance[1] > a) {
                reportAccuracyGap(E, pair.partnerFace, pair.distance[1], pool);
                hold = true;
                return;
            }
            addEdgeSample(*rc.context, E, t, X, uv, reversed, out[count++], link, &before, &after, &cached);
        } else {
            if (dot3(pair.own, previous.own) >= c && dot3(pair.partner, previous.partner) >= c) return;
            addEdgeSample(*rc.context, E, t, X, uv, reversed, out[count], link, &before, &after, &cached);
            out[count++].status = -1;
        }
        if (c > 0.0) previous = pair;
    };
    const int first = count;
    const bool heldBefore = hold;
    for (int i = 1; i < F && count < kMaxNewPoints; ++i) sample(tStart + double(i) / F * (tEnd - tStart), double(i) / F, false);
    // As for chords: a curve whose samples all lie near the chord takes its farthest point.
    if (h >= a && count == first && hold == heldBefore && count < kMaxNewPoints && tEnd != tStart)
        sample(atMax, (atMax - tStart) / (tEnd - tStart), true);
    if (reversed && count - first > 1) reverseVertexRun(out + first, count - first);
    return count - first;
}

SpTdbEDGE* findEdgeOnFaceBetween(SpTdbEDGE* const* edges, int32_t count, const SpTdbFACE* face, const SpTdbVERTEX* A,
                                 const SpTdbVERTEX* B)
{
    for (int32_t i = 0; i < count; ++i) {
        SpTdbEDGE* edge = edges[i];
        SpTdbEDGEuse *use = nullptr, *partner = nullptr;
        if (!edge) continue;
        edge->getUses(use, partner);
        for (SpTdbEDGEuse* u : {use, use ? use->getPartner() : nullptr}) {
            if (!u || u->getFace() != face) continue;
            const SpTdbVERTEX* from = u->sense == 1 ? edge->end : edge->start;
            const SpTdbVERTEX* to = u->sense == 1 ? edge->start : edge->end;
            if (from == A && to == B) return edge;
        }
    }
    return nullptr;
}

namespace {

// The coordinate that varies along the collapsed side a vertex record sits on (a grid point of a
// vertex use, or the vertex point before one), -1 when it sits on none.
int poleCoordinate(const SpTtessVERTEX& R)
{
    const SpTdispBDRYpt* point = R.boundaryPoint;
    if (point && point->kind() == kVertexPoint) point = point->next;
    SpTdbEDGEuse* use = boundaryPointVertexUse(point);
    const int side = use ? use->degenerateSide() : -1;
    return side < 0 ? -1 : side % 2;
}

} // namespace

int adjustPoleEndpoint(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, double* startOverride, double* endOverride)
{
    int k = poleCoordinate(P);
    if (k >= 0) {
        startOverride[0] = P.uv[0];
        startOverride[1] = P.uv[1];
        startOverride[k] = Q.uv[k];
        return 1;
    }
    k = poleCoordinate(Q);
    if (k < 0) return 0;
    endOverride[0] = Q.uv[0];
    endOverride[1] = Q.uv[1];
    endOverride[k] = P.uv[k];
    return 2;
}

int adjustPatchPoleEndpoint(const SpTpatchVERTEX& P, const SpTpatchVERTEX& Q, double* startOverride,
                            double* endOverride, double sameKnotTolerance)
{
    const bool atP = P.side >= 0;
    const int k = (atP ? P.side : Q.side) % 2;
    if (std::fabs(P.uv[k] - Q.uv[k]) < sameKnotTolerance) return 0;
    double* override = atP ? startOverride : endOverride;
    const SpTpatchVERTEX& own = atP ? P : Q;
    override[0] = own.uv[0];
    override[1] = own.uv[1];
    override[k] = (atP ? Q : P).uv[k];
    return atP ? 1 : 2;
}

SpTdispPOINTarray* edgeSamplesOf(const SpTdbEDGE* edge)
{
    return static_cast<SpTdispPOINTarray*>(findAttribute(edge->attributes, kEdgeSamples).p);
}

void freeEdgeSamples(SpTdbEDGE* edge)
{
    delete edgeSamplesOf(edge);
    removeAttribute(edge->attributes, kEdgeSamples);
}

bool holdsEdgeSamples(const SpTdbEDGE* edge) { return findAttributeNode(edge->attributes, kEdgeSamples) != nullptr; }
