// The face mesher: cell walks along the boundary rings and cell borders, whole-loop polygons,
// the default emitters through the drawing hooks, and pick names.
#include "tessellation/FaceMesher.h"

#include "foundation/SpTtolerances.h"
#include "foundation/VectorMath.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTmeshINFO.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "tessellation/EdgeDisplayPoints.h"
#include "tessellation/EdgeSplits.h"
#include "tessellation/PolygonTriangles.h"
#include "tessellation/SpTfaceGRID.h"
#include "tessellation/TessellationDrawing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Rings of more points than this are not walked on: a damaged loop would run too long.
constexpr int32_t kMaxRingPoints = 500000;
// A cell polygon beyond this many vertices is given up.
constexpr int32_t kMaxCellVertices = 5000;
// A neighbour's grid point lying outside the walked cell by less than this share of the cell is
// taken onto the cell's side.
constexpr double kCellHair = 0.01;
// The same of a neighbour's grid point at the place of one of the face's own points (one group
// with a grid point of the face's or a vertex): the own point stands on the line where the edge
// meets it only within the p-curves' error (linkrods: a grid line meeting 0.0002 off the edge,
// the neighbour's point across the line by 3 % of the cell; a vertex on a line its next edge's
// p-curve starts 0.0018 off, the next points across by 7 %), and the ring crossed the line and
// back there.
constexpr double kGroupHair = 0.1;

// Is the point's group led by a vertex or by a grid point of the face's own?
bool ledByOwnPoint(const SpTdispBDRYpt& point, const SpTdbFACE* face)
{
    const SpTdispBDRYpt* leader = point.leader;
    if (!leader || leader == &point) return false;
    return leader->kind() == kVertexPoint ||
           (leader->isGridPoint() && static_cast<const SpTdbEDGEuse*>(leader->owner)->getFace() == face);
}

bool isCurveOrVertex(const SpTdispBDRYpt* p) { return (p->flags & (kCurvePoint | kVertexPoint)) != 0; }

int32_t cellCode(int32_t i, int32_t j) { return ((i + 1) << 16) + (j + 1); }

// Does the grid point lie in cell (i, j) or on one of its sides?
bool inOrOnCell(const SpTdispBDRYpt& p, int32_t i, int32_t j)
{
    switch (p.kind()) {
    case kVLineCrossing: return p.gridU == i && (p.gridV == j || p.gridV == j + 1);
    case kULineCrossing: return p.gridV == j && (p.gridU == i || p.gridU == i + 1);
    case kGridVertex: return (p.gridU == i || p.gridU == i + 1) && (p.gridV == j || p.gridV == j + 1);
    default: return false;
    }
}

// Is q a grid point at a corner of cell (i, j) that the loop only touches, coming back into the
// cell? Its side bits say the loop leaves the cell there (a thin face's two edges meeting at a
// vertex on a grid line meeting: trj6_k1-ec-214 at surface fineness 5), and the walk followed the
// cell's sides round the outside of the face from it.
bool touchesCornerOfCell(const SpTdispBDRYpt& q, int32_t i, int32_t j, const SpTdbLOOP* loop)
{
    if (q.kind() != kGridVertex || !inOrOnCell(q, i, j)) return false;
    const SpTdispBDRYpt* next = q.next;
    for (int32_t n = 0; next && next != &q && n < kMaxRingPoints; ++n, next = next->next)
        if (!isCurveOrVertex(next) && loopOf(*next) == loop) break;
    if (!next || next == &q || next->kind() == kGridVertex) return false;
    return inOrOnCell(*next, i, j);
}

// The model vertex a ring point stands for: its own, or its group's leader's; null for others.
const SpTdbENTITY* vertexOf(const SpTdispBDRYpt* p)
{
    if (!p) return nullptr;
    if (p->kind() == kVertexPoint) return p->owner;
    return p->leader && p->leader->kind() == kVertexPoint ? p->leader->owner : nullptr;
}

// Do the points stand for two model vertices apart in space (farther than one place of the body)?
// A p-curve meets its edge only within the edge's accuracy, and beside a pole the whole pole line
// lies that near: a vertex a hair from the pole starts its uses at the pole's uv (a sphere of
// radius 31 cut 0.0031 beside its pole, at a hundredth of the size). Taken as one point, the seam
// edge's side that met the pole first kept the pole and the other side the vertex, where the
// neighbours keep both.
bool twoVerticesApart(const SpTdispBDRYpt* a, const SpTdispBDRYpt* b, double samePlace)
{
    const SpTdbENTITY* va = vertexOf(a);
    const SpTdbENTITY* vb = vertexOf(b);
    double pa[3], pb[3];
    if (!va || !vb || va == vb || !getBoundaryNodePoint(*a, pa) || !getBoundaryNodePoint(*b, pb)) return false;
    return distanceSquared(pa, pb, 3) > samePlace * samePlace;
}

SpTsamePOINT sameKernelVertex(const SpTuvVERTEX& r1, const SpTuvVERTEX& r2, void* context)
{
    const auto* rule = static_cast<const SpTfaceMESHER::SamePointRULE*>(context);
    const SpTtolerances* tol = rule->tol;
    auto* a = static_cast<const SpTdispBDRYpt*>(r1.source);
    auto* b = static_cast<const SpTdispBDRYpt*>(r2.source);
    double limit = tol->computationalAccuracy * tol->computationalAccuracy;
    if (a && b && a->leader && a->leader == b->leader) limit *= 10.0;
    double du = r1.uv[0] - r2.uv[0], dv = r1.uv[1] - r2.uv[1];
    if (du * du + dv * dv >= limit) return SpTsamePOINT::distinct;
    if (twoVerticesApart(a, b, rule->samePlace)) return SpTsamePOINT::distinct;
    // The model vertex's point is exact; keep it over a grid point at the same place.
    bool keepFirst = a && (a->flags & kVertexPoint) && !(b && (b->flags & kVertexPoint));
    return keepFirst ? SpTsamePOINT::same : SpTsamePOINT::sameReplace;
}

// Is g a crossing of one of the face's own grid lines in the group of the vertex point v?
bool ownCrossingOfVertexGroup(const SpTdispBDRYpt& g, const SpTdispBDRYpt& v, const SpTdbFACE* face)
{
    if (!g.isGridPoint() || !g.leader || g.leader->kind() != kVertexPoint || g.leader->owner != v.owner) return false;
    const auto* use = static_cast<const SpTdbEDGEuse*>(g.owner);
    return use && use->getFace() == face;
}

// Is a within a quarter of the grid's cell at b of b, both ways? A vertex on a collapsed side
// stands at the place of every point of that side.
bool withinQuarterCell(const double* a, const double* b, const SpTfaceGRID& grid)
{
    for (int d = 0; d < 2; ++d) {
        const double* p = grid.params(d);
        const int32_t count = d == 0 ? grid.uCount() : grid.vCount();
        if (count < 2) return false;
        const int32_t k = std::clamp(int32_t(std::upper_bound(p, p + count, b[d]) - p) - 1, 0, count - 2);
        if (!(std::fabs(a[d] - b[d]) <= 0.25 * (p[k + 1] - p[k]))) return false;
    }
    return true;
}

// Where an edge of the face runs along one of its grid lines, the line's crossing at the edge's
// end stands at the vertex's place, on the line, while the vertex's uv (the next use's p-curve
// start) lies off it as far as the two p-curves miss each other there (linkrods: 0.0018, a
// ninth of the cell). The ring stepped off the line and back, and the kernel cut that spike at a
// point no neighbour has, leaving the vertex out. A vertex point beside such a crossing at its
// very place, within a quarter of a cell, takes the crossing's uv: the kernel then keeps the
// vertex alone.
void settleVerticesOnOwnCrossings(SpTdispBDRYpt* ring, const SpTmeshINFO& sampling, const SpTfaceGRID& grid,
                                  const SpTdbFACE* face, double samePlace)
{
    if (!ring) return;
    SpTdispBDRYpt* previous = ring;
    for (int32_t n = 0; previous->next && previous->next != ring && n < kMaxRingPoints; ++n) previous = previous->next;
    SpTdispBDRYpt* p = ring;
    for (int32_t n = 0; p && n < kMaxRingPoints; ++n) {
        for (const SpTdispBDRYpt* g : {previous, p->next}) {
            if (p->kind() != kVertexPoint || !g || !ownCrossingOfVertexGroup(*g, *p, face)) continue;
            double uv[2], a[3], b[3];
            if (!gridUv(*g, sampling, uv) || !getBoundaryNodePoint(*g, a) || !getBoundaryNodePoint(*p, b) ||
                distanceSquared(a, b, 3) > samePlace * samePlace)
                continue;
            const double own[2] = {p->u, p->position};
            if (!withinQuarterCell(own, uv, grid)) continue;
            p->u = uv[0];
            p->position = uv[1];
            break;
        }
        previous = p;
        p = p->next;
        if (p == ring) break;
    }
}

} // namespace

double samePlaceOf(const SpTdbFACE* face, const SpTtolerances& tol)
{
    return tol.computationalAccuracy * std::max(1.0, SpTdbBODY::largestExtent(face->getBody()));
}

void SpTfaceMESHER::setKernelSamePointTest(const SpTtolerances& tol)
{
    samePointRule = {&tol, samePlaceOf(face, tol)};
    kernel.setSamePointTest(sameKernelVertex, &samePointRule);
}

SpTfaceMESHER::SpTfaceMESHER()
{
    for (SpTdispBDRYpt& c : corners) c.flags = kCellCorner;
}

SpTfaceMESHER::~SpTfaceMESHER() { delete points; }

bool SpTfaceMESHER::hidden() const { return !face || face->brokenMark || face->degenerate; }

void SpTfaceMESHER::initFaceMesher(SpTdbFACE* f, SpTmesherCALLBACK boundary, SpTmesherCALLBACK gridEmitter,
                                   void* context, SpTtolerances& tol, bool scoreOnSurface)
{
    face = f;
    setFaceMesherCallbacks(boundary, gridEmitter, context, scoreOnSurface);
    buildFaceMesher(tol);
}

void SpTfaceMESHER::setFaceMesherCallbacks(SpTmesherCALLBACK boundary, SpTmesherCALLBACK gridEmitter,
                                           void* context, bool scoreOnSurface)
{
    boundaryCallback = boundary;
    gridCallback = gridEmitter;
    callbackContext = context;
    surfaceScoring = scoreOnSurface;
}

void SpTfaceMESHER::initFaceMesherDefault(SpTdbFACE* f, SpTtolerances& tol)
{
    initFaceMesher(f, nullptr, nullptr, nullptr, tol);
}

void SpTfaceMESHER::setKernelScoring()
{
    kernel.reset();
    kernel.setScoring(surfaceScoring ? diagonalScore : nullptr, surface);
    kernel.setCurved(!planar);
}

void SpTfaceMESHER::buildFaceMesher(SpTtolerances& tol)
{
    rings.clear();
    slitTriangles.clear();
    ringTwins.clear();
    mirroredUvs.clear();
    evaluated.clear();
    partnerUVs.clear();
    if (hidden()) return;
    sense = face->reversedSense;
    surface = face->surface;
    const SpTsrfBDRYstat* status = surface ? boundaryStatus(*surface, tol) : nullptr;
    planar = status && status->planar;
    grid = faceGridOf(face);
    sampling = grid ? grid->sampling() : nullptr;
    setKernelScoring();
    delete points;
    points = new SpTtessCONTEXT(10, nullptr);
    for (SpTpLiter<SpTdbLOOP> it(face->loops); it.advance();) {
        SpTdbLOOP* loop = it.item();
        if (!loop || loop->uses.isEmpty()) continue;
        if (loop->broken) {
            rings.push_back(nullptr);
            continue;
        }
        SpTdispBDRYpt* ring = buildFaceBoundaryRing(loop, *points, tol, &slitTriangles);
        rings.push_back(ring);
        if (sampling && grid) settleVerticesOnOwnCrossings(ring, *sampling, *grid, face, samePlaceOf(face, tol));
        SpTdispBDRYpt* p = ring;
        for (int32_t n = 0; p && n < kMaxRingPoints; ++n) {
            p->visited = 0;
            p = p->next;
            if (p == ring) break;
        }
    }
    pairTouchingRings(tol);
    cornerCount = 0;
}

namespace {

struct PlacedPoint {
    double x[3];
    const SpTdispBDRYpt* point;
    size_t ring;
};

// A point that keeps its own uv when paired: a model vertex's, or a crossing of the face's own
// grid lines (the cell walk finds its cell's sides by it).
bool keepsOwnUv(const SpTdispBDRYpt* p, const SpTdbFACE* face)
{
    if (p->kind() == kVertexPoint) return true;
    return p->isGridPoint() && static_cast<const SpTdbEDGEuse*>(p->owner)->getFace() == face;
}

// The placed points in each ring's order, a ring after another.
std::vector<PlacedPoint> placeRingPoints(const std::vector<SpTdispBDRYpt*>& rings)
{
    std::vector<PlacedPoint> placed;
    for (size_t k = 0; k < rings.size(); ++k) {
        SpTdispBDRYpt* p = rings[k];
        for (int32_t n = 0; p && n < kMaxRingPoints; ++n) {
            PlacedPoint q{{0.0, 0.0, 0.0}, p, k};
            if (getBoundaryNodePoint(*p, q.x)) placed.push_back(q);
            p = p->next;
            if (p == rings[k]) break;
        }
    }
    return placed;
}

bool withinBox(const double* x, const double* a, const double* b, double reach)
{
    for (int i = 0; i < 3; ++i)
        if (x[i] < std::min(a[i], b[i]) - reach || x[i] > std::max(a[i], b[i]) + reach) return false;
    return true;
}

} // namespace

// The ring points of a face in ring order, and sorted along the axis they spread most on (a flat
// face's points may share a coordinate), with the weld's distance.
struct SpTfaceMESHER::RingPLACES {
    std::vector<PlacedPoint> inOrder;
    std::vector<PlacedPoint> alongAxis;
    int axis = 0;
    double reach = 0.0;

    RingPLACES(const std::vector<SpTdispBDRYpt*>& rings, double weld) : inOrder(placeRingPoints(rings)), reach(weld)
    {
        if (inOrder.empty()) return;
        double lowest[3], highest[3];
        for (int i = 0; i < 3; ++i) lowest[i] = highest[i] = inOrder[0].x[i];
        for (const PlacedPoint& q : inOrder)
            for (int i = 0; i < 3; ++i) {
                lowest[i] = std::min(lowest[i], q.x[i]);
                highest[i] = std::max(highest[i], q.x[i]);
            }
        for (int i = 1; i < 3; ++i)
            if (highest[i] - lowest[i] > highest[axis] - lowest[axis]) axis = i;
        alongAxis = inOrder;
        const int a = axis;
        std::sort(alongAxis.begin(), alongAxis.end(),
                  [a](const PlacedPoint& p, const PlacedPoint& q) { return p.x[a] < q.x[a]; });
    }
};

// A loop a hair past another where the reader made them touch at one vertex (a pocket cut a few
// tenths of a millionth past a rim) crosses it between points that the neighbours' meshes have
// and the weld joins. Fed at their own uvs the two rings crossed there, and the kernel cut them
// at a point no neighbour has. A point of the other loop at one place with one of the ring's takes
// its uv, so that the rings touch there; one beside a chord of the ring, on its outside, is fed
// mirrored into its inside: the face keeps the neighbours' points either way.
void SpTfaceMESHER::pairTouchingRings(SpTtolerances& tol)
{
    if (rings.size() < 2 || !sampling || !surface) return;
    const RingPLACES places(rings, cornerWeldDistance(face->getBody()));
    if (places.inOrder.empty()) return;
    twinPointsAtOnePlace(places, tol);
    mirrorPointsPastChords(places, tol);
}

bool SpTfaceMESHER::ringUv(const SpTdispBDRYpt* p, double* uv, SpTtolerances& tol)
{
    const auto twin = ringTwins.find(p);
    return uvOnFace(twin == ringTwins.end() ? *p : *twin->second, *sampling, face, uv, tol, &partnerUVs);
}

// A uv step that moves on the surface farther than the weld joins is not taken (two loops at a
// pole, or on either side of a seam).
bool SpTfaceMESHER::shortUvStep(const double* from, const double* to, double reach) const
{
    double d[9];
    surface->evalDerivs(from[0], from[1], 1, d, nullptr, false);
    const double du = to[0] - from[0], dv = to[1] - from[1];
    const double m[3] = {d[3] * du + d[6] * dv, d[4] * du + d[7] * dv, d[5] * du + d[8] * dv};
    return dotProduct(m, m, 3) <= 100.0 * reach * reach;
}

void SpTfaceMESHER::twinPointsAtOnePlace(const RingPLACES& places, SpTtolerances& tol)
{
    struct Pair {
        double distance;
        const SpTdispBDRYpt *taker, *giver;
    };
    std::vector<Pair> pairs;
    const std::vector<PlacedPoint>& along = places.alongAxis;
    const double reach2 = places.reach * places.reach;
    const int axis = places.axis;
    for (size_t i = 0; i < along.size(); ++i)
        for (size_t j = i + 1; j < along.size() && along[j].x[axis] - along[i].x[axis] <= places.reach; ++j) {
            const PlacedPoint &a = along[i], &b = along[j];
            if (a.ring == b.ring || (a.point->kind() == kVertexPoint && b.point->kind() == kVertexPoint)) continue;
            const double d = distanceSquared(a.x, b.x, 3);
            if (d > reach2) continue;
            // The later loop's point takes the earlier's uv, unless only it must keep its own.
            const PlacedPoint &earlier = a.ring < b.ring ? a : b, &later = a.ring < b.ring ? b : a;
            if (keepsOwnUv(later.point, face) && !keepsOwnUv(earlier.point, face))
                pairs.push_back({d, earlier.point, later.point});
            else
                pairs.push_back({d, later.point, earlier.point});
        }
    // Nearest first, each point in one pair only.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
    std::unordered_set<const SpTdispBDRYpt*> paired;
    for (const Pair& p : pairs) {
        if (paired.count(p.taker) || paired.count(p.giver)) continue;
        double from[2], to[2];
        if (!ringUv(p.giver, from, tol) || !ringUv(p.taker, to, tol) || !shortUvStep(from, to, places.reach)) continue;
        paired.insert(p.taker);
        paired.insert(p.giver);
        ringTwins[p.taker] = p.giver;
    }
}

void SpTfaceMESHER::mirrorPointsPastChords(const RingPLACES& places, SpTtolerances& tol)
{
    const std::vector<PlacedPoint>& inOrder = places.inOrder;
    const int axis = places.axis;
    const double reach = places.reach, reach2 = reach * reach;
    auto twinned = [&](const SpTdispBDRYpt* p) {
        if (ringTwins.count(p)) return true;
        for (const auto& [taker, giver] : ringTwins)
            if (giver == p) return true;
        return false;
    };
    for (size_t i = 0; i < inOrder.size(); ++i) {
        const PlacedPoint& a = inOrder[i];
        size_t k = i + 1;
        if (k == inOrder.size() || inOrder[k].ring != a.ring)
            for (k = i; k > 0 && inOrder[k - 1].ring == a.ring;) --k;
        const PlacedPoint& b = inOrder[k];
        if (b.point != a.point->next) continue;
        const double lo = std::min(a.x[axis], b.x[axis]) - reach, hi = std::max(a.x[axis], b.x[axis]) + reach;
        auto from = std::lower_bound(places.alongAxis.begin(), places.alongAxis.end(), lo,
                                     [axis](const PlacedPoint& q, double x) { return q.x[axis] < x; });
        for (auto q = from; q != places.alongAxis.end() && q->x[axis] <= hi; ++q) {
            if (q->ring == a.ring || !withinBox(q->x, a.x, b.x, reach) || keepsOwnUv(q->point, face) ||
                distanceSquaredToSegment(a.x, b.x, q->x) > reach2 || distanceSquared(a.x, q->x, 3) <= reach2 ||
                distanceSquared(b.x, q->x, 3) <= reach2 || mirroredUvs.count(q->point) || twinned(q->point))
                continue;
            // The rings keep the face on their left in uv.
            double A[2], B[2], Q[2];
            if (!ringUv(a.point, A, tol) || !ringUv(b.point, B, tol) || !ringUv(q->point, Q, tol)) continue;
            const double d[2] = {B[0] - A[0], B[1] - A[1]}, w[2] = {Q[0] - A[0], Q[1] - A[1]};
            const double length2 = d[0] * d[0] + d[1] * d[1], side = d[0] * w[1] - d[1] * w[0];
            if (!(length2 > 0.0) || side >= 0.0) continue;
            const double shift = -2.0 * side / length2;
            const double mirror[2] = {Q[0] - shift * d[1], Q[1] + shift * d[0]};
            if (shortUvStep(Q, mirror, reach)) mirroredUvs[q->point] = {mirror[0], mirror[1]};
        }
    }
}

SpTdbLOOP* SpTfaceMESHER::loopAt(int32_t k) const
{
    int32_t n = 0;
    for (SpTpLiter<SpTdbLOOP> it(face->loops); it.advance();) {
        SpTdbLOOP* loop = it.item();
        if (!loop || loop->uses.isEmpty()) continue;
        if (n++ == k) return loop;
    }
    return nullptr;
}

int32_t SpTfaceMESHER::ringLength(int32_t k) const
{
    if (k < 0 || k >= loopCount() || !rings[size_t(k)]) return 0;
    SpTdispBDRYpt* ring = rings[size_t(k)];
    int32_t n = 0;
    for (SpTdispBDRYpt* p = ring; p && n < kMaxRingPoints;) {
        ++n;
        p = p->next;
        if (p == ring) break;
    }
    return n;
}

bool SpTfaceMESHER::kernelVertexFromPoint(SpTdispBDRYpt* point, SpTtolerances& tol)
{
    double uv[2];
    const SpTdispBDRYpt* at = point;
    if (!ringTwins.empty()) {
        const auto twin = ringTwins.find(point);
        if (twin != ringTwins.end()) at = twin->second;
    }
    const auto mirrored = mirroredUvs.empty() ? mirroredUvs.end() : mirroredUvs.find(point);
    if (mirrored != mirroredUvs.end()) {
        uv[0] = mirrored->second[0];
        uv[1] = mirrored->second[1];
    } else if (!sampling || !uvOnFace(*at, *sampling, face, uv, tol, &partnerUVs)) {
        return false;
    }
    if (at->isGridPoint() && static_cast<SpTdbEDGEuse*>(at->owner)->getFace() != face)
        keepInWalkedCell(uv, ledByOwnPoint(*at, face) ? kGroupHair : kCellHair);
    kernel.addVertex(uv[0], uv[1], point);
    return true;
}

// The neighbour's grid point between two of this face's own crossings lies in their cell; found on
// this face's p-curve from the edge's parameter it may fall a hair across the cell's line (the
// p-curve and the edge agree only within the place's tolerance), and the cell's polygon would
// cross itself there, cut at a point no neighbour has. Its 3-D point stays the edge's.
void SpTfaceMESHER::keepInWalkedCell(double* uv, double share) const
{
    if (walkedCell[0] < 0 || !grid) return;
    for (int d = 0; d < 2; ++d) {
        const double lo = grid->params(d)[walkedCell[d]], hi = grid->params(d)[walkedCell[d] + 1];
        const double hair = share * (hi - lo);
        if (uv[d] < lo && uv[d] > lo - hair) uv[d] = lo;
        if (uv[d] > hi && uv[d] < hi + hair) uv[d] = hi;
    }
}

SpTdispBDRYpt* SpTfaceMESHER::newCorner(int32_t gu, int32_t gv)
{
    if (cornerCount >= 4) return nullptr;
    SpTdispBDRYpt& c = corners[cornerCount++];
    c = SpTdispBDRYpt{};
    c.flags = kCellCorner;
    c.gridU = gu;
    c.gridV = gv;
    return &c;
}

SpTdispBDRYpt* SpTfaceMESHER::followBorder(SpTdispBDRYpt* P, int32_t i, int32_t j, int depth, bool* single,
                                           SpTtolerances& tol)
{
    *single = false;
    if (depth > 10) return nullptr;
    const int32_t cu[4] = {i, i + 1, i + 1, i}, cv[4] = {j, j, j + 1, j + 1};
    int side = -1;
    bool corner = (P->flags & kCellCorner) || P->kind() == kGridVertex;
    if (corner) {
        for (int m = 0; m < 4 && side < 0; ++m)
            if (P->gridU == cu[m] && P->gridV == cv[m]) side = m;
    } else if (P->kind() == kVLineCrossing) {
        side = P->gridV == j ? 0 : P->gridV == j + 1 ? 2 : -1;
    } else if (P->kind() == kULineCrossing) {
        side = P->gridU == i + 1 ? 1 : P->gridU == i ? 3 : -1;
    }
    if (side < 0) return nullptr;
    // Side m runs from corner m to corner m + 1: bottom and top along constant-v lines, right
    // and left along constant-u lines; top and left against their lines' direction.
    const int d = side % 2 == 0 ? 0 : 1;
    const bool backwards = side >= 2;
    const int target = (side + 1) % 4;
    const int32_t line = d == 0 ? cv[side] : cu[side];
    const double* along = grid->params(d == 0 ? 0 : 1);
    const double x = along[d == 0 ? cu[target] : cv[target]];
    SpTdispPOINTarray* list = grid->existingList(d, line);
    if (!list) return nullptr;
    // A line that holds this one point only is touched, not crossed.
    if (!(P->flags & kCellCorner) && list->count == 1) {
        *single = true;
        return P;
    }
    bool found = false;
    SpTdispBDRYpt* q = nextPointFrom(*list, P, x, backwards, d, *sampling, tol.computationalAccuracy, &found);
    if (!found) return nullptr;
    if (q) {
        int32_t qi = -1, qj = -1;
        addSideMiddle(*P, *q, d);
        if (cellOf(*q, &qi, &qj) && qi == i && qj == j) return q;
        kernelVertexFromPoint(q, tol);
        bool ignored = false;
        return followBorder(q, i, j, depth + 1, &ignored, tol);
    }
    return newCorner(cu[target], cv[target]);
}

// A cell side along a grid line between two crossings of the edges the face shares with one
// neighbour (or points where such an edge runs through a grid line meeting) joins two points of
// that meeting across the face (a torus cut near a plane tangent to its tube: a pocket of the cut
// inside a cell, or a waist). A curved face's chord there lies where the neighbour's mesh may join
// the same points, and a pocket of points all on the meeting lies flat in a plane's: the two would
// run sides twice each way. Both cells beside the side take the surface's point over its middle
// instead, found alike from either side.
void SpTfaceMESHER::addSideMiddle(const SpTdispBDRYpt& P, const SpTdispBDRYpt& q, int d)
{
    const uint32_t crossing = d == 0 ? kVLineCrossing : kULineCrossing;
    auto onLine = [&](const SpTdispBDRYpt& p) { return p.kind() == crossing || p.kind() == kGridVertex; };
    if (planar || !onLine(P) || !onLine(q)) return;
    if ((d == 0 ? P.gridV != q.gridV : P.gridU != q.gridU) || !acrossOneMeeting(&P, &q, face)) return;
    double A[3], B[3], uvP[2], uvQ[2];
    if (!getBoundaryNodePoint(P, A) || !getBoundaryNodePoint(q, B) || !gridUv(P, *sampling, uvP) ||
        !gridUv(q, *sampling, uvQ))
        return;
    if (!ringStraysFromSide(&P, &q, A, B) || !ringStraysFromSide(&q, &P, A, B)) return;
    const double along = 0.5 * (uvP[d] + uvQ[d]), line = uvP[1 - d];
    kernel.addVertex(d == 0 ? along : line, d == 0 ? line : along, nullptr);
}

bool SpTfaceMESHER::walkCell(SpTdispBDRYpt* s, int32_t i, int32_t j, SpTdbLOOP* loop, SpTtolerances& tol)
{
    walkedCell[0] = i;
    walkedCell[1] = j;
    const bool walked = walkCellPoints(s, i, j, loop, tol);
    walkedCell[0] = walkedCell[1] = -1;
    return walked;
}

bool SpTfaceMESHER::walkCellPoints(SpTdispBDRYpt* s, int32_t i, int32_t j, SpTdbLOOP* loop, SpTtolerances& tol)
{
    const int32_t code = cellCode(i, j);
    const int passes = std::max(300, 3 * loopCount() + 9) / 2;
    SpTdispBDRYpt* current = s;
    for (int pass = 0; pass < passes; ++pass) {
        SpTdispBDRYpt* stop = nullptr;
        for (bool touching = true; touching;) {
            touching = false;
            current->visited = code;
            SpTdispBDRYpt* q = current->next;
            for (int32_t n = 0;; ++n, q = q->next) {
                if (!q || n > kMaxRingPoints) return false;
                if (!isCurveOrVertex(q) && loopOf(*q) == loop) {
                    int32_t qi = -1, qj = -1;
                    bool otherCell = !cellOf(*q, &qi, &qj) || qi != i || qj != j;
                    if (q == s || q->visited != 0 || otherCell) break;
                    if (sidesMatchCell(*q, i, j) && !touchesCornerOfCell(*q, i, j, loop)) break;
                }
                q->visited = code;
                kernelVertexFromPoint(q, tol);
            }
            stop = q;
            kernelVertexFromPoint(stop, tol);
            if (kernel.vertexCount() > kMaxCellVertices) return false;
            if (stop == s) return true;
            bool single = false;
            SpTdispBDRYpt* reached = followBorder(stop, i, j, 0, &single, tol);
            if (single) {
                current = stop;
                touching = true;
                continue;
            }
            if (!reached) {
                SpTdispBDRYpt* g = stop->next;
                if (g == s) {
                    kernelVertexFromPoint(s, tol);
                    return true;
                }
                if (!g || g->visited != 0) return false;
                reached = g;
            }
            kernelVertexFromPoint(reached, tol);
            while (reached->flags & kCellCorner) {
                bool ignored = false;
                reached = followBorder(reached, i, j, 0, &ignored, tol);
                if (!reached) return false;
                kernelVertexFromPoint(reached, tol);
            }
            if (reached == s || reached->visited == code) return true;
            current = reached;
            if (reached->isGridPoint()) {
                SpTdbLOOP* other = loopOf(*reached);
                if (other && other->face == loop->face) loop = other;
            }
        }
    }
    return false;
}

// A cut between two vertices a hair apart (a box's edge standing a millionth inside a cylinder's
// wall, the wall's two edges down to the box's floor) is no cut of no width: the faces beyond its
// two edges keep one side each, and the ring's step across its mouth a third. The triangle of the
// three joins them, turned as the ring runs (against the face where the cut is a notch).
void SpTfaceMESHER::meshSlitTriangles(SpTtolerances& tol)
{
    for (const auto& corners : slitTriangles) {
        if (!corners[2] || corners[2] == corners[0]) continue;
        kernel.reset();
        bool placed = true;
        for (SpTdispBDRYpt* p : corners) placed = placed && kernelVertexFromPoint(p, tol);
        if (!placed || kernel.vertexCount() != 3) continue;
        kernel.finishTriangleAsIs();
        emitBoundary(tol);
    }
}

void SpTfaceMESHER::emitBoundary(SpTtolerances& tol)
{
    kernel.rewindOutput();
    if (boundaryCallback)
        boundaryCallback(*this, tol, callbackContext);
    else
        drawBoundaryPolygons();
}

void SpTfaceMESHER::meshBoundaryCells(bool pick, SpTtolerances& tol)
{
    if (hidden() || !grid || !sampling) return;
    setKernelSamePointTest(tol);
    const int32_t nu = grid->uCount(), nv = grid->vCount();
    for (int32_t k = 0; k < loopCount(); ++k) {
        SpTdispBDRYpt* ring = rings[size_t(k)];
        SpTdbLOOP* loop = loopAt(k);
        if (!ring || !loop || loop->broken) continue;
        bool eligibleSeen = false;
        int32_t p = 0;
        for (SpTdispBDRYpt* q = ring; q && p < kMaxRingPoints;) {
            ++p;
            if (q->visited == 0 && !isCurveOrVertex(q) && loopOf(*q) == loop) {
                eligibleSeen = true;
                int32_t i = -1, j = -1;
                cellOf(*q, &i, &j);
                if (i < 0 || j < 0 || i >= nu - 1 || j >= nv - 1) {
                    q->visited = -1;
                } else {
                    grid->setCellInside(i + j * (nu - 1), false);
                    if (pick && !boundaryCallback) {
                        const uint32_t names[2] = {uint32_t(k) + 1, uint32_t(p)};
                        drawNames(names, 2);
                    }
                    kernel.reset();
                    if (walkCell(q, i, j, loop, tol)) {
                        kernel.finishPolygon();
                        emitBoundary(tol);
                    }
                    cornerCount = 0;
                }
            }
            q = q->next;
            if (q == ring) break;
        }
        if (eligibleSeen || k != 0) continue;
        if (pick && !boundaryCallback) {
            const uint32_t names[2] = {uint32_t(k) + 1, 0};
            drawNames(names, 2);
        }
        meshBoundaryLoop(k, tol);
        emitBoundary(tol);
    }
    if (!pick) meshSlitTriangles(tol);
    meshTouchedInsideCells(pick, tol);
    if (gridCallback)
        gridCallback(*this, tol, callbackContext);
    else
        drawInsideCells(pick);
}

// A loop that touches a grid line from one side, without crossing it, walks only the cell on
// its side: the cell on the other side stays inside, and its side lacks the touching point that
// the walked cell's polygon runs through. The strip would chord over the point where the walked
// cell follows the surface to it, leaving a crack the width of the side's bulge (the spring's top
// end at -tessAcc 0.01).
void SpTfaceMESHER::meshTouchedInsideCells(bool pick, SpTtolerances& tol)
{
    const int32_t nu = grid->uCount(), nv = grid->vCount();
    std::vector<int32_t> touched;
    for (int d = 0; d < 2; ++d)
        for (int32_t line = 0; line < grid->lineCount(d); ++line) {
            const SpTdispPOINTarray* list = grid->existingList(d, line);
            for (int32_t n = 0; list && n < list->count; ++n) {
                const SpTdispBDRYpt* p = (*list)[n];
                const SpTdbLOOP* loop = p ? loopOf(*p) : nullptr;
                if (!loop || loop->broken || p->kind() != (d == 0 ? kVLineCrossing : kULineCrossing)) continue;
                for (int32_t beside = 0; beside < 2; ++beside) {
                    const int32_t i = d == 0 ? p->gridU : p->gridU - 1 + beside;
                    const int32_t j = d == 0 ? p->gridV - 1 + beside : p->gridV;
                    if (i < 0 || j < 0 || i >= nu - 1 || j >= nv - 1) continue;
                    const int32_t cell = i + j * (nu - 1);
                    if (grid->isCellInside(cell)) touched.push_back(cell);
                }
            }
        }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (int32_t cell : touched) {
        const int32_t i = cell % (nu - 1), j = cell / (nu - 1);
        grid->setCellInside(cell, false);
        if (pick && !boundaryCallback) {
            const uint32_t names[2] = {0, uint32_t(j) + 1};
            drawNames(names, 2);
        }
        meshCellWithSidePoints(i, j, tol);
        emitBoundary(tol);
    }
}

// Counter-clockwise: the corners, and between them the crossings lying on each side in order.
void SpTfaceMESHER::meshCellWithSidePoints(int32_t i, int32_t j, SpTtolerances& tol)
{
    kernel.reset();
    cornerCount = 0;
    const int32_t cu[4] = {i, i + 1, i + 1, i}, cv[4] = {j, j, j + 1, j + 1};
    for (int side = 0; side < 4; ++side) {
        // A loop through the corner's grid line meeting puts its exact point there, which the
        // boundary cells beside take: so does this cell (the surface at the meeting lies off the
        // edge by the p-curve's error).
        SpTdispBDRYpt* corner = gridVertexAt(*grid, cu[side], cv[side]);
        kernelVertexFromPoint(corner ? corner : newCorner(cu[side], cv[side]), tol);
        const int d = side % 2 == 0 ? 0 : 1;
        const SpTdispPOINTarray* list = grid->existingList(d, d == 0 ? cv[side] : cu[side]);
        const int32_t count = list ? list->count : 0;
        for (int32_t n = 0; n < count; ++n) {
            // Bottom and right run with their lines, top and left against them.
            SpTdispBDRYpt* p = (*list)[side < 2 ? n : count - 1 - n];
            const bool onSide = p && p->kind() == (d == 0 ? kVLineCrossing : kULineCrossing) &&
                                (d == 0 ? p->gridU == i : p->gridV == j);
            const SpTdbLOOP* loop = onSide ? loopOf(*p) : nullptr;
            if (loop && !loop->broken) kernelVertexFromPoint(p, tol);
        }
    }
    kernel.finishPolygon();
    cornerCount = 0;
}

bool SpTfaceMESHER::meshBoundaryCellAt(int32_t loopIndex, int32_t position, SpTtolerances& tol)
{
    if (position < 1 || position > ringLength(loopIndex) || !grid || !sampling) return false;
    SpTdispBDRYpt* q = rings[size_t(loopIndex)];
    for (int32_t n = 1; n < position; ++n) q = q->next;
    int32_t i = -1, j = -1;
    if (!cellOf(*q, &i, &j) || i < 0 || j < 0 || i >= grid->uCount() - 1 || j >= grid->vCount() - 1) return false;
    setKernelSamePointTest(tol);
    kernel.reset();
    cornerCount = 0;
    bool walked = walkCell(q, i, j, loopAt(loopIndex), tol);
    if (walked) kernel.finishPolygon();
    cornerCount = 0;
    return walked;
}

bool SpTfaceMESHER::meshBoundaryLoop(int32_t loopIndex, SpTtolerances& tol)
{
    int32_t length = ringLength(loopIndex);
    if (length == 0) return false;
    setKernelSamePointTest(tol);
    kernel.reset();
    SpTdispBDRYpt* q = rings[size_t(loopIndex)];
    for (int32_t n = 0; n < length; ++n, q = q->next) kernelVertexFromPoint(q, tol);
    kernel.finishPolygon();
    return true;
}

SpTfacePICK SpTfaceMESHER::decodePick(const uint32_t* names, int count) const
{
    SpTfacePICK pick;
    if (count != 2) return pick;
    if (names[0] == 0) {
        if (!grid || names[1] < 1 || int64_t(names[1]) > int64_t(grid->vCount()) - 1) return pick;
        pick.kind = SpTfacePICK::gridRow;
        pick.row = int32_t(names[1]) - 1;
        return pick;
    }
    int64_t loop = int64_t(names[0]) - 1;
    if (loop >= loopCount() || !rings[size_t(loop)]) return pick;
    if (int64_t(names[1]) > ringLength(int32_t(loop))) return pick;
    pick.loop = int32_t(loop);
    pick.kind = names[1] == 0 ? SpTfacePICK::wholeLoop : SpTfacePICK::cell;
    pick.position = int32_t(names[1]);
    return pick;
}

bool SpTfaceMESHER::rebuildPicked(const uint32_t* names, int count, SpTtolerances& tol)
{
    SpTfacePICK pick = decodePick(names, count);
    if (pick.kind == SpTfacePICK::cell) return meshBoundaryCellAt(pick.loop, pick.position, tol);
    if (pick.kind == SpTfacePICK::wholeLoop) return meshBoundaryLoop(pick.loop, tol);
    return false;
}

// ---- emitters ----------------------------------------------------------------------------------

void SpTfaceMESHER::surfacePointNormal(double u, double v, double* xyz, double* normal) const
{
    int degenerate = 0;
    surface->evalPointNormalRobust(u, v, xyz, normal, &degenerate);
    if (sense == 1)
        for (int k = 0; k < 3; ++k) normal[k] = -normal[k];
}

bool SpTfaceMESHER::vertexPoint(const SpTuvVERTEX& v, double* xyz) const
{
    auto* source = static_cast<const SpTdispBDRYpt*>(v.source);
    if (source && !(source->flags & kCellCorner) && getBoundaryNodePoint(*source, xyz)) return true;
    if (!surface) return false;
    surface->evalDerivs(v.uv[0], v.uv[1], 0, xyz, nullptr, false);
    return true;
}

namespace {

// A cell's kernel vertices numbered in the order met: searched among the first few, as most cells
// hold, and in a map once there are more.
class VertexNumbers {
public:
    // The vertex's number, and whether it was met first now.
    std::pair<int32_t, bool> number(const SpTuvVERTEX* v)
    {
        if (numbers.empty()) {
            const auto at = std::find(few.begin(), few.begin() + std::ptrdiff_t(count), v);
            if (at != few.begin() + std::ptrdiff_t(count)) return {int32_t(at - few.begin()), false};
            if (count < few.size()) {
                few[count] = v;
                return {int32_t(count++), true};
            }
            for (size_t i = 0; i < count; ++i) numbers.emplace(few[i], int32_t(i));
        }
        const auto [at, added] = numbers.try_emplace(v, int32_t(numbers.size()));
        return {at->second, added};
    }

private:
    std::array<const SpTuvVERTEX*, 32> few{};
    size_t count = 0;
    std::unordered_map<const SpTuvVERTEX*, int32_t> numbers;
};

} // namespace

void SpTfaceMESHER::drawBoundaryPolygons()
{
    // The cell's corners, each kernel vertex once, and the fans of its polygons.
    std::vector<SpTpolygonCORNER>& corners = cellCorners;
    std::vector<std::array<double, 3>>& normals = cellNormals;
    std::vector<int32_t>& triangles = cellTriangles;
    corners.clear();
    normals.clear();
    triangles.clear();
    VertexNumbers numbers;
    kernel.rewindOutput();
    while (kernel.nextUvPolygon()) {
        int32_t first = -1, previous = -1, count = 0;
        while (SpTuvVERTEX* v = kernel.nextUvPolygonVertex()) {
            const auto [number, added] = numbers.number(v);
            if (added) {
                SpTpolygonCORNER& c = corners.emplace_back();
                double onSurface[3];
                surfacePointNormal(v->uv[0], v->uv[1], onSurface, normals.emplace_back().data());
                if (!vertexPoint(*v, c.xyz)) std::copy(onSurface, onSurface + 3, c.xyz);
                c.uv[0] = v->uv[0];
                c.uv[1] = v->uv[1];
                placeCornerOnModel(static_cast<const SpTdispBDRYpt*>(v->source), c);
            }
            const int32_t k = number;
            if (count == 0) first = k;
            if (count++ >= 2) triangles.insert(triangles.end(), {first, previous, k});
            previous = k;
        }
    }
    if (!planar) turnEdgeTriangles(corners, triangles);
    // Walls that run straight along one direction stand edge-on in a view along it.
    if (surface && (surface->kind() == kSrfCylinder || surface->kind() == kSrfTabulatedCylinder))
        turnToShorterDiagonals(corners, triangles);
    drawBegin(kDrawTriangles);
    for (const int32_t k : triangles) {
        drawNormal(normals[size_t(k)].data());
        drawVertex(corners[size_t(k)].xyz);
    }
    drawEnd();
}

bool SpTfaceMESHER::pickBoundaryTriangles(int32_t n, SpTuvVERTEX** a, SpTuvVERTEX** b, SpTuvVERTEX** c)
{
    const bool drawAll = n == INT32_MAX;
    int32_t number = 0;
    kernel.rewindOutput();
    while (kernel.nextUvPolygon()) {
        SpTuvVERTEX* first = kernel.nextUvPolygonVertex();
        SpTuvVERTEX* previous = kernel.nextUvPolygonVertex();
        while (SpTuvVERTEX* v = kernel.nextUvPolygonVertex()) {
            ++number;
            if (drawAll) {
                const uint32_t name = uint32_t(number);
                drawNames(&name, 1);
                drawBegin(kDrawTriangles);
                for (SpTuvVERTEX* corner : {first, previous, v}) {
                    double xyz[3];
                    surface->evalDerivs(corner->uv[0], corner->uv[1], 0, xyz, nullptr, false);
                    drawVertex(xyz);
                }
                drawEnd();
            } else if (number == n) {
                *a = first;
                *b = previous;
                *c = v;
                return true;
            }
            previous = v;
        }
    }
    return false;
}

SpTdispBDRYpt* gridVertexAt(const SpTfaceGRID& grid, int32_t column, int32_t line)
{
    const SpTdispPOINTarray* points = grid.existingList(0, line);
    for (int32_t i = 0; points && i < points->count; ++i) {
        SpTdispBDRYpt* p = (*points)[i];
        if (p && p->kind() == kGridVertex && p->gridU == column) return p;
    }
    return nullptr;
}

void gridVerticesOnLine(const SpTfaceGRID& grid, int32_t line, std::vector<SpTdispBDRYpt*>& byColumn)
{
    byColumn.assign(size_t(std::max(grid.uCount(), 0)), nullptr);
    const SpTdispPOINTarray* points = grid.existingList(0, line);
    if (!points) return;
    for (int32_t i = 0; i < points->count; ++i) {
        SpTdispBDRYpt* p = (*points)[i];
        if (p && p->kind() == kGridVertex && p->gridU >= 0 && p->gridU < grid.uCount() && !byColumn[size_t(p->gridU)])
            byColumn[size_t(p->gridU)] = p;
    }
}

void SpTfaceMESHER::drawInsideCells(bool pick)
{
    if (!grid || grid->vCount() < 2 || !surface) return;
    const double *u = grid->params(0), *v = grid->params(1);
    std::vector<SpTdispBDRYpt*> onLine[2];
    for (int32_t r = 0; r + 1 < grid->vCount(); ++r) {
        gridVerticesOnLine(*grid, r, onLine[0]);
        gridVerticesOnLine(*grid, r + 1, onLine[1]);
        SpTstripWALKER walker(grid, r);
        bool named = false;
        while (walker.nextStripRun()) {
            if (pick && !named) {
                const uint32_t names[2] = {0, uint32_t(r) + 1};
                drawNames(names, 2);
                named = true;
            }
            drawBegin(kDrawQuadStrip);
            int32_t column;
            int upper;
            while (walker.nextStripVertex(&column, &upper)) {
                double xyz[3], normal[3];
                surfacePointNormal(u[column], v[r + upper], xyz, normal);
                if (const SpTdispBDRYpt* exact = onLine[upper][size_t(column)]) getBoundaryNodePoint(*exact, xyz);
                drawNormal(normal);
                drawVertex(xyz);
            }
            drawEnd();
        }
    }
}
