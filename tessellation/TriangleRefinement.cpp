// Recursive refinement of face and surface patch triangles: shape tests, edge subdivision, the
// split of a triangle into fans, strips or the kernel's pieces, the centroid split, recursion.
#include "tessellation/TriangleRefinement.h"

#include "algorithms/SurfaceClosestPoint.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/SpTdocDATA.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/EdgeSplits.h"
#include "tessellation/SpTuvPOLYGONset.h"
#include "tessellation/SurfacePointCache.h"
#include "tessellation/TessellationSettings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Calls deeper than this write the warning and leave their triangle as it is.
constexpr int kMaxDepth = 10;
// Parameter areas and lengths this close count as equal: the triangle is its parent again.
constexpr double kNoProgress = 1e-13;
constexpr int kMaxPolygon = 3 + kMaxNewPoints;
// Output faces of one split: fans, strips or the kernel's convex pieces of at most 27 corners.
constexpr int kMaxFaceItems = 4 * kMaxPolygon;
constexpr int kMaxFaces = 2 * kMaxPolygon;

SpTworkPOOL* poolOf(const SpTrefineCONTEXT& rc) { return rc.context ? rc.context->pool() : nullptr; }

void evalNormal(SpTgeomBSPLsrf& surface, double* uv, double* normal, bool flip)
{
    double point[3];
    int degenerate = 0;
    surface.evalPointNormalRobust(uv[0], uv[1], point, normal, &degenerate);
    if (flip)
        for (int k = 0; k < 3; ++k) normal[k] = -normal[k];
}

// The measures of a triangle in the parameter plane.
struct Shape {
    double d[3][2];
    double L[3];
    double Lmin, Lmax;
    double area; // twice the signed parameter area
    double sine1, sine2;

    template <class V>
    Shape(const V& T0, const V& T1, const V& T2, double orientation)
    {
        const V* T[3] = {&T0, &T1, &T2};
        double length[3];
        for (int i = 0; i < 3; ++i) {
            d[i][0] = T[(i + 1) % 3]->uv[0] - T[i]->uv[0];
            d[i][1] = T[(i + 1) % 3]->uv[1] - T[i]->uv[1];
            L[i] = std::max(std::fabs(d[i][0]), std::fabs(d[i][1]));
            length[i] = std::hypot(d[i][0], d[i][1]);
        }
        Lmin = std::min({L[0], L[1], L[2]});
        Lmax = std::max({L[0], L[1], L[2]});
        area = d[0][0] * d[1][1] - d[0][1] * d[1][0];
        const double area2 = d[1][0] * d[2][1] - d[1][1] * d[2][0];
        sine1 = length[0] * length[1] > 0.0 ? orientation * area / (length[0] * length[1]) : 0.0;
        sine2 = length[1] * length[2] > 0.0 ? orientation * area2 / (length[1] * length[2]) : 0.0;
    }
    // An edge shorter than a hundred-thousandth of the surface's range in both directions.
    bool tinyEdge(const double* range) const
    {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(d[i][0]) < 1e-5 * range[0] && std::fabs(d[i][1]) < 1e-5 * range[1]) return true;
        return false;
    }
};

void parameterRanges(const SpTgeomBSPLsrf& surface, double* range)
{
    for (int k = 0; k < 2; ++k) range[k] = surface.rangeEnd(k) - surface.rangeStart(k);
}

// Face triangles: a tight shape test for triangles of moderate aspect, a loose one for long thin
// triangles that still make progress along their long side.
bool faceShapeFails(const Shape& s, const double* range)
{
    if (s.Lmax < 20.0 * s.Lmin) return s.Lmin < 1e-5 || s.tinyEdge(range) || s.sine1 < 8e-4 || s.sine2 < 8e-4;
    return s.Lmin < 1e-8 || s.sine1 < 1e-8 || s.sine2 < 1e-8;
}

// The polygon of a triangle's corners and kept edge points, in edge order.
template <class V>
struct Polygon {
    V* vertex[kMaxPolygon];
    double uv[kMaxPolygon][2];
    int size = 0;
    int corner[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};

    void add(V* v)
    {
        vertex[size] = v;
        uv[size][0] = v->uv[0];
        uv[size][1] = v->uv[1];
        ++size;
    }
};

// Corners, then each edge's new points, leaving out points that fall onto an end of their edge.
template <class V>
void loadRefinedPolygon(Polygon<V>& polygon, V* const* T, V* fresh, const int* counts, double accuracy)
{
    const double limit = 100.0 * accuracy;
    auto near = [limit](const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]) < limit; };
    int next = 0;
    for (int i = 0; i < 3; ++i) {
        polygon.corner[i] = polygon.size;
        polygon.add(T[i]);
        int kept = 0;
        for (int j = 0; j < counts[i]; ++j) {
            V* r = &fresh[next + j];
            if (near(r->uv, T[i]->uv) || near(r->uv, T[(i + 1) % 3]->uv)) continue;
            polygon.add(r);
            ++kept;
        }
        next += counts[i];
        polygon.counts[i] = kept;
    }
}

// The normals of the edge points; the corners carry theirs, evaluated at the same parameters.
template <class V>
void evalNewNormals(Polygon<V>& polygon, SpTgeomBSPLsrf& surface, bool flip)
{
    for (int k = 0; k < polygon.size; ++k)
        if (k != polygon.corner[0] && k != polygon.corner[1] && k != polygon.corner[2])
            evalNormal(surface, polygon.vertex[k]->uv, polygon.vertex[k]->normal, flip);
}

// Output faces of a split, each a run of records.
template <class V>
struct Faces {
    V* items[kMaxFaceItems];
    int begin[kMaxFaces + 1] = {0};
    int count = 0;
    bool overflow = false;

    void add(V* const* vs, int n)
    {
        if (count >= kMaxFaces || begin[count] + n > kMaxFaceItems) {
            overflow = true;
            return;
        }
        std::copy(vs, vs + n, items + begin[count]);
        begin[count + 1] = begin[count] + n;
        ++count;
    }
};

// The pieces as triangles of polygon positions, each piece fanned from its first corner as the
// pieces are written; false when a piece holds a vertex that is not the polygon's.
template <class V>
bool fanPieces(const Faces<V>& faces, const Polygon<V>& polygon, int* out, int& n)
{
    auto position = [&](const V* v) {
        const int k = int(std::find(polygon.vertex, polygon.vertex + polygon.size, v) - polygon.vertex);
        return k < polygon.size ? k : -1;
    };
    n = 0;
    for (int f = 0; f < faces.count; ++f) {
        V* const* item = faces.items + faces.begin[f];
        const int size = faces.begin[f + 1] - faces.begin[f];
        for (int k = 2; k < size; ++k) {
            if (n >= kMaxFaceItems) return false;
            const int p[3] = {position(item[0]), position(item[k - 1]), position(item[k])};
            if (p[0] < 0 || p[1] < 0 || p[2] < 0) return false;
            std::copy(p, p + 3, out + 3 * n);
            ++n;
        }
    }
    return true;
}

SpTsamePOINT allDistinct(const SpTuvVERTEX&, const SpTuvVERTEX&, void*) { return SpTsamePOINT::distinct; }

// The kernel's convex pieces of the polygon; false when a piece has a vertex without record. A
// clockwise polygon (a reversed face) goes in reversed and its pieces come back turned again.
template <class V>
bool kernelPieces(const Polygon<V>& polygon, bool clockwise, Faces<V>& faces)
{
    SpTuvPOLYGONset kernel;
    kernel.setSamePointTest(allDistinct, nullptr);
    kernel.setScoring(nullptr, nullptr);
    kernel.reset();
    for (int k = 0; k < polygon.size; ++k) {
        const int i = clockwise ? polygon.size - 1 - k : k;
        kernel.addVertex(polygon.uv[i][0], polygon.uv[i][1], polygon.vertex[i]);
    }
    kernel.finishPolygon();
    kernel.rewindOutput();
    while (kernel.nextUvPolygon()) {
        V* piece[kMaxFaceItems];
        int n = 0;
        while (SpTuvVERTEX* v = kernel.nextUvPolygonVertex()) {
            if (!v->source || n >= kMaxFaceItems) return false;
            piece[n++] = static_cast<V*>(v->source);
        }
        if (clockwise) std::reverse(piece, piece + n);
        faces.add(piece, n);
    }
    return !faces.overflow;
}

// Records a triangle to the first slots and appends the rest: every face of the split as a fan.
// Returns the array's count before the walk, or -1 when nothing was appended.
template <class V, class A>
int32_t writePieces(const Faces<V>& faces, int32_t a, A& array)
{
    const int32_t before = array.usedCount();
    V first[3];
    bool haveFirst = false;
    for (int f = 0; f < faces.count; ++f) {
        V* const* item = faces.items + faces.begin[f];
        const int n = faces.begin[f + 1] - faces.begin[f];
        for (int k = 2; k < n; ++k) {
            const V* corners[3] = {item[0], item[k - 1], item[k]};
            if (!haveFirst) {
                for (int j = 0; j < 3; ++j) first[j] = *corners[j];
                haveFirst = true;
                continue;
            }
            for (int j = 0; j < 3; ++j) *array.append() = *corners[j];
        }
    }
    if (haveFirst)
        for (int j = 0; j < 3; ++j) *array.at(a + j) = first[j];
    return array.usedCount() > before ? before : -1;
}

// Refines the first piece and then each appended one. A piece that makes no progress undoes the
// split: the parent's corners go back to the first slots and the other pieces are dropped. Keeping
// the piece instead would leave the rest of the parent uncovered when all pieces are tiny.
template <class V, class A, class Refine>
void refinePieces(int32_t a, A& array, int32_t before, const V* parent, Refine refine)
{
    const int32_t end = array.usedCount();
    auto undo = [&] {
        for (int j = 0; j < 3; ++j) *array.at(a + j) = parent[j];
        array.truncate(before);
    };
    if (refine(a)) {
        undo();
        return;
    }
    for (int32_t t = before; t < end; t += 3) {
        if (!refine(t)) continue;
        undo();
        return;
    }
}

// Three triangles around the new vertex C: (T0, T1, C) in the first slots, then (C, T1, T2) and
// (C, T2, T0), each refined.
template <class V, class A, class Refine>
void splitAtCentroid(int32_t a, A& array, const V& C, Refine refine)
{
    const V T0 = *array.at(a), T1 = *array.at(a + 1), T2 = *array.at(a + 2);
    *array.at(a + 2) = C;
    const int32_t second = array.usedCount();
    for (const V* v : {&C, &T1, &T2, &C, &T2, &T0}) *array.append() = *v;
    refine(a);
    refine(second);
    refine(second + 3);
}

template <class V>
bool centroidPoint(const V& A, const V& B, const V& C, SpTgeomBSPLsrf& surface, double accuracy, V& out,
                   SpTtolerances& tol, double size, bool flip)
{
    double X[3], uv[2], foot[3], distance = DBL_MAX;
    for (int k = 0; k < 3; ++k) X[k] = (A.point[k] + B.point[k] + C.point[k]) * (1.0 / 3.0);
    for (int k = 0; k < 2; ++k) uv[k] = (A.uv[k] + B.uv[k] + C.uv[k]) * (1.0 / 3.0);
    // The surface point at the centroid's parameters already lies within the accuracy: the
    // nearest one does too, so no search is needed to answer no split.
    double S[3];
    surface.evalDerivsAt(uv, 0, S, nullptr, false);
    if (distanceSquared(S, X, 3) < accuracy * accuracy) return true;
    if (refineClosestPointOnSurface(surface, X, uv, foot, &distance, tol, size, nullptr, false, nullptr, nullptr,
                                    nullptr) != 1)
        return true;
    if (distance < accuracy) return true;
    V made{};
    std::copy(foot, foot + 3, made.point);
    made.uv[0] = uv[0];
    made.uv[1] = uv[1];
    evalNormal(surface, made.uv, made.normal, flip);
    out = made;
    return false;
}

// ---- face triangles ---------------------------------------------------------------------------

// Ring links the boundary subdivision makes, given back when the refining call ends.
struct RingUndo {
    SpTdispBDRYpt* point[3] = {nullptr, nullptr, nullptr};
    SpTdispBDRYpt* next[3] = {nullptr, nullptr, nullptr};
    RingUndo() = default;
    RingUndo(const RingUndo&) = delete;
    RingUndo& operator=(const RingUndo&) = delete;
    ~RingUndo()
    {
        for (int i = 2; i >= 0; --i)
            if (point[i]) point[i]->next = next[i];
    }
    void record(int i, SpTdispBDRYpt* p)
    {
        point[i] = p;
        next[i] = p->next;
    }
};

const SpTdbENTITY* gapEntity(const SpTdispBDRYpt* point)
{
    if (SpTdbEDGE* edge = boundaryPointEdge(point)) return edge;
    if (SpTdbVERTEX* vertex = boundaryPointVertex(point)) return vertex;
    SpTdbEDGEuse* use = boundaryPointVertexUse(point);
    return use ? use->vertex() : nullptr;
}

// A boundary point's uv on the face comes from a search (its grid crossing's edge parameter, a
// p-curve) that stopped at a tolerance near the accuracy, so its exact point can lie off the
// surface point at that uv by the search's own tolerance, which grows with the accuracy. The uv
// is settled on the surface with a tolerance far below the accuracy first; only what is left
// is a gap. Every copy of the corner starts from the same uv and so settles alike.
double settledBoundaryDistance(SpTrefineCONTEXT& rc, SpTtessVERTEX& v, double distance, double accuracy)
{
    SpTtolBRACKET bracket(*rc.tol);
    bracket.pushAccuracy(std::max(0.01 * rc.tol->currentAccuracy(), kFootRelativeFloor));
    double uv[2] = {v.uv[0], v.uv[1]}, foot[3], found = DBL_MAX;
    if (refineClosestPointOnSurface(*rc.surface, v.point, uv, foot, &found, *rc.tol, rc.bodySize, nullptr, false,
                                    nullptr, nullptr, nullptr) != 1 ||
        !(found < distance))
        return distance;
    if (found <= accuracy) {
        v.uv[0] = uv[0];
        v.uv[1] = uv[1];
    }
    return found;
}

// Tests each corner's boundary point against the surface once; true when one lies off it.
bool boundaryCornerOff(SpTrefineCONTEXT& rc, SpTtessVERTEX* const* T, double accuracy)
{
    for (int i = 0; i < 3; ++i) {
        SpTtessVERTEX& v = *T[i];
        if (!v.boundaryPoint) continue;
        if (v.status == -1) {
            double own[3];
            const double* S = own;
            if (rc.points) S = rc.points->pointAt(*rc.surface, v.uv);
            else rc.surface->evalDerivs(v.uv[0], v.uv[1], 0, own, nullptr, false);
            double distance = std::sqrt(distanceSquared(S, v.point, 3));
            if (distance > accuracy) distance = settledBoundaryDistance(rc, v, distance, accuracy);
            v.status = distance > accuracy ? 1 : 0;
            if (v.status == 1 && tessellationSettings.accuracyMessageBudget.load() > 0)
                reportAccuracyGap(gapEntity(v.boundaryPoint), rc.face, distance, poolOf(rc));
        }
        if (v.status == 1) return true;
    }
    return false;
}

// One edge of a face triangle.
class EdgePass {
public:
    EdgePass(SpTrefineCONTEXT& rc, double accuracy, double cosine, SpTtessVERTEX* fresh, int& count, bool& hold,
             double& childArea)
        : rc(rc), a(accuracy), c(cosine), fresh(fresh), count(count), hold(hold), childArea(childArea)
    {
    }

    // False when the whole call is to end unchanged.
    bool run(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, RingUndo& undo, int i)
    {
        d[0] = Q.uv[0] - P.uv[0];
        d[1] = Q.uv[1] - P.uv[1];
        if (std::fabs(d[0]) < 1e-5 && std::fabs(d[1]) < 1e-5) return true;
        SpTdispBDRYpt *bp = P.boundaryPoint, *bq = Q.boundaryPoint;
        if (!bp || !bq) {
            if (!rc.planar) chord(P, Q, true);
            return true;
        }
        if (bp->next && bq->next) {
            linked(P, Q, undo, i);
            return true;
        }
        return unlinked(P, Q);
    }

private:
    void chord(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, bool atPoles)
    {
        double start[2], end[2];
        int adjusted = atPoles && rc.collapsed ? adjustPoleEndpoint(P, Q, start, end) : 0;
        // A chord moved onto a pole's constant line leaves a piece of half the area behind.
        if (adjusted) childArea *= 2.0;
        // A chord moved to a pole is not the edge between the two records: not shared.
        SpTedgeSPLITS* splits = adjusted ? nullptr : rc.chordSplits;
        if (splits && takeRecorded(*splits, P, Q)) return;
        const int before = count;
        subdivideChord(P, Q, d, *rc.surface, a, c, fresh, count, adjusted == 1 ? start : nullptr,
                       adjusted == 2 ? end : nullptr, *rc.tol, rc.bodySize, rc.faceReversed, rc.points);
        // A chord across the face between two points of its meeting with one neighbour takes the
        // surface's point over its middle, off the chord the neighbour may join them by.
        if (count == before && !adjusted && count < kMaxNewPoints &&
            acrossOneMeeting(P.boundaryPoint, Q.boundaryPoint, rc.face) &&
            ringStraysFromSide(P.boundaryPoint, Q.boundaryPoint, P.point, Q.point) &&
            ringStraysFromSide(Q.boundaryPoint, P.boundaryPoint, P.point, Q.point) &&
            chordMiddle(P, Q, *rc.surface, fresh[count], *rc.tol, rc.bodySize, rc.faceReversed))
            ++count;
        if (splits) splits->record(P.point, Q.point, fresh + before, count - before);
    }
    // The points the edge's other triangle put on it, in this triangle's order.
    bool takeRecorded(const SpTedgeSPLITS& splits, const SpTtessVERTEX& P, const SpTtessVERTEX& Q)
    {
        SpTedgeSPLITS::Run run;
        if (!splits.find(P.point, Q.point, run)) return false;
        for (int k = 0; k < run.n && count < kMaxNewPoints; ++k) fresh[count++] = run[k];
        return true;
    }
    void boundary(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTdbEDGE* E, bool link, bool vertexBetween)
    {
        const int before = count;
        subdivideBoundaryEdge(rc, P, Q, E, a, c, fresh, count, link, hold, vertexBetween);
        SpTedgeSPLITS* splits = rc.meshSplits && count > before ? rc.meshSplits->ofEdge(E) : nullptr;
        if (splits) splits->record(P.point, Q.point, fresh + before, count - before);
    }
    // The edge joining the two points' vertices whose use on this face runs from P's to Q's;
    // none found: false (and *E null). *joined tells whether any edge joins them.
    SpTdbEDGE* edgeBetween(const SpTdispBDRYpt* bp, const SpTdispBDRYpt* bq, bool* joined)
    {
        SpTdbVERTEX* A = boundaryPointVertex(bp);
        SpTdbVERTEX* B = boundaryPointVertex(bq);
        SpTbasicARRAY<SpTdbEDGE*> edges(4);
        if (A && B) A->findEdgesTo(B, edges);
        *joined = edges.count > 0;
        return edges.count > 0 ? findEdgeOnFaceBetween(edges.items, edges.count, rc.face, A, B) : nullptr;
    }
    // A reversed face's triangles run against its rings: its edges are looked at from Q to P and
    // their points turned to run from P to Q.
    // The edge of one point when the other is a pole (a grid point of a vertex use) at one end
    // of it; null otherwise.
    static SpTdbEDGE* edgeFromPole(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b)
    {
        for (int k = 0; k < 2; ++k, std::swap(a, b)) {
            SpTdbEDGEuse* pole = boundaryPointVertexUse(a);
            SpTdbEDGE* E = boundaryPointEdge(b);
            if (!pole || !E || E->start == E->end) continue;
            if (pole->vertex() == E->start || pole->vertex() == E->end) return E;
        }
        return nullptr;
    }
    // The ring from a to b passes only points at a's or b's place (grid points of a use that
    // coincide with a neighbour, whose uv may differ from the record's in the last bits).
    bool ringPassesOnlyEnds(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b, const double* A, const double* B,
                            bool* vertexBetween) const
    {
        const double near = rc.tol->computationalAccuracy * std::max(1.0, rc.bodySize);
        bool touches = false;
        int passed = 0;
        for (const SpTdispBDRYpt* p = a->next; p != b; p = p->next) {
            double xyz[3];
            if (!p || ++passed > 10 || !getBoundaryNodePoint(*p, xyz)) return false;
            if (distanceSquared(xyz, A, 3) > near * near && distanceSquared(xyz, B, 3) > near * near) return false;
            if (p->kind() == kVertexPoint) touches = true;
        }
        *vertexBetween = *vertexBetween || touches;
        return true;
    }
    // The vertex point the ring passes from a to b (they are adjacent: it passes few points).
    static SpTdispBDRYpt* vertexPointBetween(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b)
    {
        int passed = 0;
        for (SpTdispBDRYpt* p = a->next; p && p != b && passed < 16; p = p->next, ++passed)
            if (p->kind() == kVertexPoint) return p;
        return nullptr;
    }
    // Points of two different edges that the ring joins over their vertex, one of them at the
    // vertex: the side runs along the other's edge from the vertex. Sampled on the first point's
    // edge with the second's parameter (a parameter of another curve), it took points along the
    // whole first edge and folded the triangle back over its neighbours. False when the points
    // share an edge or no vertex lies between them.
    bool overCorner(const SpTtessVERTEX& A, const SpTtessVERTEX& B, bool forward, RingUndo& undo, int i)
    {
        SpTdbEDGE* EA = boundaryPointEdge(A.boundaryPoint);
        SpTdbEDGE* EB = boundaryPointEdge(B.boundaryPoint);
        if (!EA || !EB || EA == EB) return false;
        SpTdispBDRYpt* V = vertexPointBetween(A.boundaryPoint, B.boundaryPoint);
        double at[3];
        if (!V || !getBoundaryNodePoint(*V, at)) return false;
        const bool aAtVertex = distanceSquared(A.point, at, 3) <= distanceSquared(B.point, at, 3);
        SpTtessVERTEX corner = aAtVertex ? A : B;
        corner.boundaryPoint = V;
        const int before = count;
        if (aAtVertex) {
            undo.record(i, V);
            boundary(corner, B, EB, true, false);
        } else {
            undo.record(i, A.boundaryPoint);
            boundary(A, corner, EA, true, false);
        }
        if (!forward) reverseVertexRun(fresh + before, count - before);
        return true;
    }
    void linked(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, RingUndo& undo, int i)
    {
        const bool forward = !rc.faceReversed;
        const SpTtessVERTEX& A = forward ? P : Q;
        const SpTtessVERTEX& B = forward ? Q : P;
        SpTdispBDRYpt *ba = A.boundaryPoint, *bb = B.boundaryPoint;
        bool vertexBetween = false;
        const bool adjacent = ba->next == bb ||
                              (rc.sampling && ringStaysNear(*ba, bb, A.uv, B.uv, *rc.sampling, rc.face, *rc.tol,
                                                            &vertexBetween)) ||
                              ringPassesOnlyEnds(ba, bb, A.point, B.point, &vertexBetween);
        if (!adjacent) {
            // From a pole along an edge that ends there (a seam): sampled on the edge's curve, as
            // the seam's other side samples it, not on the surface along the constant line.
            if (SpTdbEDGE* E = edgeFromPole(ba, bb)) {
                boundary(P, Q, E, false, false);
                return;
            }
            if (!rc.planar) chord(P, Q, true);
            return;
        }
        if (overCorner(A, B, forward, undo, i)) return;
        undo.record(i, ba);
        SpTdbEDGE* E = boundaryPointEdge(ba);
        if (!E) E = boundaryPointEdge(bb);
        bool joined = true;
        if (!E) E = edgeBetween(ba, bb, &joined);
        const int before = count;
        if (!joined) {
            if (!rc.planar) chord(P, Q, false);
        } else if (E) {
            boundary(A, B, E, true, vertexBetween);
            if (!forward) reverseVertexRun(fresh + before, count - before);
        }
    }
    bool unlinked(const SpTtessVERTEX& P, const SpTtessVERTEX& Q)
    {
        SpTdispBDRYpt *bp = P.boundaryPoint, *bq = Q.boundaryPoint;
        if ((!bp->next && bp->kind() != kCurvePoint) || (!bq->next && bq->kind() != kCurvePoint)) return false;
        SpTdbEDGE* EP = boundaryPointEdge(bp);
        SpTdbEDGE* EQ = boundaryPointEdge(bq);
        if (!EP && !EQ) {
            if (!boundaryPointVertex(bp) || !boundaryPointVertex(bq)) return false;
            bool joined = false;
            SpTdbEDGE* E = edgeBetween(bp, bq, &joined);
            if (!joined) {
                if (!rc.planar) chord(P, Q, false);
            } else if (E) {
                boundary(P, Q, E, false, false);
            }
            return true;
        }
        if (EP == EQ) {
            boundary(P, Q, EP, false, false);
            return true;
        }
        SpTdbEDGE* E = EP ? EP : EQ;
        if (!EP || !EQ) {
            SpTdbVERTEX* V = boundaryPointVertex(EP ? bq : bp);
            if (!V) return true;
            if (V == E->start || V == E->end) {
                boundary(P, Q, E, false, false);
                return true;
            }
        }
        if (!rc.planar) chord(P, Q, false);
        return true;
    }

    SpTrefineCONTEXT& rc;
    double a, c;
    SpTtessVERTEX* fresh;
    int& count;
    bool& hold;
    double& childArea;
    double d[2] = {0.0, 0.0};
};

} // namespace

bool centroidSplitPoint(const SpTtessVERTEX& A, const SpTtessVERTEX& B, const SpTtessVERTEX& C,
                        SpTgeomBSPLsrf& surface, double accuracy, SpTtessVERTEX& out, SpTtolerances& tol, double size,
                        bool flip)
{
    return centroidPoint(A, B, C, surface, accuracy, out, tol, size, flip);
}

bool centroidSplitPoint(const SpTpatchVERTEX& A, const SpTpatchVERTEX& B, const SpTpatchVERTEX& C,
                        SpTgeomBSPLsrf& surface, double accuracy, SpTpatchVERTEX& out, SpTtolerances& tol,
                        double size, bool flip)
{
    return centroidPoint(A, B, C, surface, accuracy, out, tol, size, flip);
}

int triangulateRefinedTriangle(const double (*uv)[2], const int* corners, const int* counts, int* out)
{
    int withPoints = 0;
    for (int i = 0; i < 3; ++i) withPoints += counts[i] > 0 ? 1 : 0;
    const int size = 3 + counts[0] + counts[1] + counts[2];
    auto at = [&](int i) { return i % size; };
    int n = 0;
    auto triangle = [&](int x, int y, int z) {
        out[3 * n] = x;
        out[3 * n + 1] = y;
        out[3 * n + 2] = z;
        ++n;
    };
    if (withPoints == 1) {
        int e = counts[0] > 0 ? 0 : counts[1] > 0 ? 1 : 2;
        const int opposite = corners[(e + 2) % 3];
        for (int j = 0; j <= counts[e]; ++j) triangle(opposite, corners[e] + j, at(corners[e] + j + 1));
        return n;
    }
    if (withPoints != 2) return 0;
    const int without = counts[0] == 0 ? 0 : counts[1] == 0 ? 1 : 2;
    const int earlier = (without + 1) % 3, later = (without + 2) % 3;
    // Rows from the corner M between the two edges: backwards along the earlier edge to its start,
    // forwards along the later edge to its end.
    int back[kMaxPolygon], forth[kMaxPolygon], nb = 0, nf = 0;
    for (int j = counts[earlier]; j >= 1; --j) back[nb++] = corners[earlier] + j;
    back[nb++] = corners[earlier];
    for (int j = 1; j <= counts[later]; ++j) forth[nf++] = corners[later] + j;
    forth[nf++] = corners[without];
    triangle(back[0], corners[later], forth[0]);
    int ib = 0, jf = 0;
    auto direction = [&](int from, int to, double* w) {
        w[0] = uv[to][0] - uv[from][0];
        w[1] = uv[to][1] - uv[from][1];
        const double length = std::hypot(w[0], w[1]);
        if (length > 0.0) w[0] /= length, w[1] /= length;
    };
    // The remaining ring runs back[nb - 1] .. back[ib], forth[jf] .. forth[nf - 1].
    auto ringVertex = [&](int k) {
        const int m = (nb - ib) + (nf - jf);
        k = ((k % m) + m) % m;
        return k < nb - ib ? back[nb - 1 - k] : forth[jf + k - (nb - ib)];
    };
    auto quality = [&](int h, int k) {
        double inH[2], outH[2], inK[2], outK[2];
        direction(ringVertex(h - 1), ringVertex(h), inH);
        direction(ringVertex(h), ringVertex(h + 1), outH);
        direction(ringVertex(k - 1), ringVertex(k), inK);
        direction(ringVertex(k), ringVertex(k + 1), outK);
        return SpTuvPOLYGONset::diagonalQuality(uv[ringVertex(h)], inH, outH, uv[ringVertex(k)], inK, outK);
    };
    while ((nb - ib) + (nf - jf) > 3) {
        const int b = nb - 1 - ib, f = b + 1; // ring positions of the current points
        const bool moreBack = ib + 1 < nb, moreForth = jf + 1 < nf;
        bool advanceBack = !moreForth;
        if (moreBack && moreForth) advanceBack = quality(f, b - 1) > quality(b, f + 1);
        if (advanceBack) {
            triangle(back[ib + 1], back[ib], forth[jf]);
            ++ib;
        } else {
            triangle(back[ib], forth[jf], forth[jf + 1]);
            ++jf;
        }
    }
    triangle(ringVertex(0), ringVertex(1), ringVertex(2));
    return n;
}

bool keepSplitEdgeEndsApart(const int* corners, const int* counts, int* triangles, int n)
{
    for (int i = 0; i < 3; ++i) {
        if (counts[i] == 0) continue;
        // The edge's run: its first corner, its points, its second corner.
        int run[kMaxPolygon];
        const int m = counts[i] + 2;
        for (int k = 0; k + 1 < m; ++k) run[k] = corners[i] + k;
        run[m - 1] = corners[(i + 1) % 3];
        int across = -1, X = -1;
        for (int t = 0; t < n && across < 0; ++t)
            for (int k = 0; k < 3; ++k)
                if (triangles[3 * t + k] == run[0] && triangles[3 * t + (k + 1) % 3] == run[m - 1]) {
                    across = t;
                    X = triangles[3 * t + (k + 2) % 3];
                }
        if (across < 0) continue;
        auto onRun = [&](int v) { return std::find(run, run + m, v) != run + m; };
        if (onRun(X)) return false;
        int kept = 0;
        for (int t = 0; t < n; ++t) {
            const int* c = triangles + 3 * t;
            if (t == across || (onRun(c[0]) && onRun(c[1]) && onRun(c[2]))) continue;
            std::copy(c, c + 3, triangles + 3 * kept++);
        }
        // The piece across the diagonal and the m - 2 pieces of the cut-off run go.
        if (kept != n - (m - 1)) return false;
        for (int k = 0; k + 1 < m; ++k) {
            const int fan[3] = {X, run[k], run[k + 1]};
            std::copy(fan, fan + 3, triangles + 3 * kept++);
        }
    }
    return true;
}

namespace {

// The middle of a side lies farther than the accuracy from the surface (checked first against the
// surface point at the middle's parameters, which bounds the nearest one).
bool sideMiddleOff(SpTrefineCONTEXT& rc, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, double accuracy)
{
    double X[3], uv[2], S[3], foot[3], distance = DBL_MAX;
    for (int k = 0; k < 3; ++k) X[k] = 0.5 * (P.point[k] + Q.point[k]);
    for (int k = 0; k < 2; ++k) uv[k] = 0.5 * (P.uv[k] + Q.uv[k]);
    rc.surface->evalDerivsAt(uv, 0, S, nullptr, false);
    if (distanceSquared(S, X, 3) < accuracy * accuracy) return false;
    return refineClosestPointOnSurface(*rc.surface, X, uv, foot, &distance, *rc.tol, rc.bodySize, nullptr, false,
                                       nullptr, nullptr, nullptr) == 1 &&
           distance >= accuracy;
}

// A triangle the shape tests leave as it is (a sliver, or one turned against the face) may still
// lie off a curved surface by more than the accuracy at its centroid or the middle of a side: the
// write must not pass that in silence.
void warnWhenLeftOffTheSurface(SpTrefineCONTEXT& rc, SpTtessVERTEX* const* T, double accuracy)
{
    if (rc.planar || tessellationSettings.refinementWarned.load()) return;
    SpTtessVERTEX C;
    bool off = !centroidSplitPoint(*T[0], *T[1], *T[2], *rc.surface, accuracy, C, *rc.tol, rc.bodySize,
                                   rc.faceReversed);
    for (int i = 0; i < 3 && !off; ++i) off = sideMiddleOff(rc, *T[i], *T[(i + 1) % 3], accuracy);
    if (off) warnTooMuchRefinement(poolOf(rc));
}

} // namespace

bool refineFaceTriangle(SpTrefineCONTEXT& rc, int32_t a, SpTtessVERTEXarray& array, double parentArea, int depth)
{
    if (depth > kMaxDepth) {
        warnTooMuchRefinement(poolOf(rc));
        return false;
    }
    if (rc.budget && !rc.budget->allows()) return false;
    SpTtessVERTEX* T[3] = {array.at(a), array.at(a + 1), array.at(a + 2)};
    // Sines taken with the face's orientation: a reversed face's triangles run clockwise.
    const Shape shape(*T[0], *T[1], *T[2], rc.faceReversed ? -1.0 : 1.0);
    if (std::fabs(shape.area - parentArea) < kNoProgress || shape.Lmin < kNoProgress) return true;
    double range[2];
    parameterRanges(*rc.surface, range);
    const double accuracy =
        rc.context ? rc.context->refinementAccuracy() : tessellationSettings.tessellationAccuracy;
    if (faceShapeFails(shape, range)) {
        warnWhenLeftOffTheSurface(rc, T, accuracy);
        return false;
    }
    bool hold = shape.Lmin < 1e-5;
    const double cosine = tessellationAngleCosine();
    if (boundaryCornerOff(rc, T, accuracy)) hold = true;

    SpTtessVERTEX fresh[kMaxNewPoints];
    int count = 0, counts[3] = {0, 0, 0};
    double childArea = shape.area;
    RingUndo undo;
    EdgePass pass(rc, accuracy, cosine, fresh, count, hold, childArea);
    for (int i = 0; i < 3; ++i) {
        const int before = count;
        if (!pass.run(*T[i], *T[(i + 1) % 3], undo, i)) return false;
        counts[i] = count - before;
    }
    auto refine = [&](int32_t t) { return refineFaceTriangle(rc, t, array, childArea, depth + 1); };
    if (count == 0) {
        if (hold || rc.planar) return false;
        SpTtessVERTEX C;
        if (centroidSplitPoint(*T[0], *T[1], *T[2], *rc.surface, accuracy, C, *rc.tol, rc.bodySize, rc.faceReversed))
            return false;
        if (rc.budget) rc.budget->spend(2, poolOf(rc));
        splitAtCentroid(a, array, C, refine);
        return false;
    }

    Polygon<SpTtessVERTEX> polygon;
    loadRefinedPolygon(polygon, T, fresh, counts, rc.tol->computationalAccuracy);
    Faces<SpTtessVERTEX> faces;
    int triangles[3 * kMaxFaceItems];
    const int made = triangulateRefinedTriangle(polygon.uv, polygon.corner, polygon.counts, triangles);
    if (polygon.size == 3) {
        faces.add(polygon.vertex, 3);
    } else if (made > 0) {
        for (int t = 0; t < made; ++t) {
            SpTtessVERTEX* corners[3] = {polygon.vertex[triangles[3 * t]], polygon.vertex[triangles[3 * t + 1]],
                                         polygon.vertex[triangles[3 * t + 2]]};
            faces.add(corners, 3);
        }
    } else {
        Faces<SpTtessVERTEX> pieces;
        int n = 0;
        if (!kernelPieces(polygon, rc.faceReversed, pieces) || !fanPieces(pieces, polygon, triangles, n)) return false;
        if (!keepSplitEdgeEndsApart(polygon.corner, polygon.counts, triangles, n)) return false;
        for (int t = 0; t < n; ++t) {
            SpTtessVERTEX* corners[3] = {polygon.vertex[triangles[3 * t]], polygon.vertex[triangles[3 * t + 1]],
                                         polygon.vertex[triangles[3 * t + 2]]};
            faces.add(corners, 3);
        }
        if (faces.overflow) return false;
    }
    evalNewNormals(polygon, *rc.surface, rc.faceReversed);
    const SpTtessVERTEX parent[3] = {*T[0], *T[1], *T[2]};
    const int32_t before = writePieces(faces, a, array);
    if (before < 0) return false;
    if (rc.budget) rc.budget->spend((array.usedCount() - before) / 3, poolOf(rc));
    refinePieces(a, array, before, parent, refine);
    return false;
}

bool refineSurfaceTriangle(int32_t a, SpTsrfTRIlist& list, double parentArea, SpTgeomBSPLsrf& surface,
                           bool collapsed, int depth, SpTtolerances& tol, SpTrefineBUDGET* budget)
{
    if (depth > kMaxDepth) {
        warnTooMuchRefinement(nullptr);
        return false;
    }
    if (budget && !budget->allows()) return false;
    SpTpatchVERTEX* T[3] = {list.at(a), list.at(a + 1), list.at(a + 2)};
    const Shape shape(*T[0], *T[1], *T[2], 1.0);
    double range[2];
    parameterRanges(surface, range);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(shape.d[i][0]) < 1e-5 && std::fabs(shape.d[i][1]) < 1e-5) return false;
    if (shape.tinyEdge(range)) return false;
    if (std::fabs(shape.area - parentArea) < kNoProgress) return true;
    if (shape.sine1 < 8e-4 || shape.sine2 < 8e-4) return false;

    const double accuracy = tessellationSettings.tessellationAccuracy;
    const double cosine = tessellationAngleCosine();
    // Searches scale with the model; a surface on its own (no model size yet) with itself.
    const double size = docData.modelSize > 0.0 ? docData.modelSize : surface.largestExtent();
    SpTpatchVERTEX fresh[kMaxNewPoints];
    int count = 0, counts[3] = {0, 0, 0};
    double childArea = shape.area;
    for (int i = 0; i < 3; ++i) {
        const SpTpatchVERTEX& P = *T[i];
        const SpTpatchVERTEX& Q = *T[(i + 1) % 3];
        const double d[2] = {Q.uv[0] - P.uv[0], Q.uv[1] - P.uv[1]};
        double start[2], end[2];
        int adjusted = 0;
        if (collapsed && (P.side >= 0) != (Q.side >= 0)) {
            adjusted = adjustPatchPoleEndpoint(P, Q, start, end, tol.sameKnotTolerance);
            childArea *= 2.0;
        }
        const int before = count;
        subdivideChord(P, Q, d, surface, accuracy, cosine, fresh, count, adjusted == 1 ? start : nullptr,
                       adjusted == 2 ? end : nullptr, tol, size, false);
        counts[i] = count - before;
    }
    auto refine = [&](int32_t t) {
        return refineSurfaceTriangle(t, list, childArea, surface, collapsed, depth + 1, tol, budget);
    };
    if (count == 0) {
        SpTpatchVERTEX C;
        if (centroidSplitPoint(*T[0], *T[1], *T[2], surface, accuracy, C, tol, size, false)) return false;
        if (budget) budget->spend(2, nullptr);
        splitAtCentroid(a, list, C, refine);
        return false;
    }
    Polygon<SpTpatchVERTEX> polygon;
    loadRefinedPolygon(polygon, T, fresh, counts, tol.computationalAccuracy);
    Faces<SpTpatchVERTEX> faces;
    if (!kernelPieces(polygon, false, faces)) return false;
    evalNewNormals(polygon, surface, false);
    const SpTpatchVERTEX parent[3] = {*T[0], *T[1], *T[2]};
    const int32_t before = writePieces(faces, a, list);
    if (before < 0) return false;
    if (budget) budget->spend((list.usedCount() - before) / 3, nullptr);
    refinePieces(a, list, before, parent, refine);
    return false;
}
