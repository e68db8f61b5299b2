// The points of split triangle edges by their end points.
#include "tessellation/EdgeSplits.h"

#include "foundation/SpTbasicARRAY.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbVERTEX.h"
#include "tessellation/PoolChunks.h"
#include "tessellation/SpTdispBDRYpt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool lexicographicLess(const double* a, const double* b)
{
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

} // namespace

bool SpTedgeSPLITS::Key::operator==(const Key& k) const
{
    return std::equal(a, a + 3, k.a) && std::equal(b, b + 3, k.b);
}

size_t SpTedgeSPLITS::KeyHash::operator()(const Key& k) const
{
    // Exact coordinates are the identity of a point here, so their bits are hashed as they are.
    size_t h = 1469598103934665603ull;
    for (const double* p : {k.a, k.b})
        for (int i = 0; i < 3; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &p[i], sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
            h ^= h >> 29;
        }
    return h;
}

SpTedgeSPLITS::Key SpTedgeSPLITS::keyOf(const double* P, const double* Q, bool* reversed)
{
    *reversed = lexicographicLess(Q, P);
    const double* first = *reversed ? Q : P;
    const double* second = *reversed ? P : Q;
    Key key;
    std::copy(first, first + 3, key.a);
    std::copy(second, second + 3, key.b);
    return key;
}

bool SpTedgeSPLITS::find(const double* P, const double* Q, Run& run) const
{
    bool reversed = false;
    const auto it = runs.find(keyOf(P, Q, &reversed));
    if (it == runs.end()) return false;
    const std::vector<SpTtessVERTEX>& points = it->second;
    run.n = int(points.size());
    run.step = reversed ? -1 : 1;
    run.first = points.empty() ? nullptr : reversed ? &points.back() : &points.front();
    return true;
}

void SpTedgeSPLITS::record(const double* P, const double* Q, const SpTtessVERTEX* points, int n)
{
    bool reversed = false;
    const Key key = keyOf(P, Q, &reversed);
    if (runs.count(key)) return;
    std::vector<SpTtessVERTEX>& stored = runs[key];
    stored.assign(points, points + n);
    if (reversed) std::reverse(stored.begin(), stored.end());
}

SpTmeshSPLITS::FacePlan* SpTmeshSPLITS::planOf(const SpTdbFACE* face)
{
    const int32_t number = faceNumber.find(face);
    return number < 0 ? nullptr : &facePlans[size_t(number)];
}

SpTmeshSPLITS::EdgeGathering* SpTmeshSPLITS::gatheringOf(const SpTdbEDGE* edge)
{
    const int32_t number = edgeNumber.find(edge);
    return number < 0 ? nullptr : &gatherings[size_t(number)];
}

const SpTmeshSPLITS::EdgeGathering* SpTmeshSPLITS::gatheringOf(const SpTdbEDGE* edge) const
{
    const int32_t number = edgeNumber.find(edge);
    return number < 0 ? nullptr : &gatherings[size_t(number)];
}

SpTedgeSPLITS* SpTmeshSPLITS::ofFace(const SpTdbFACE* face)
{
    FacePlan* plan = planOf(face);
    return plan ? &plan->chords : nullptr;
}

SpTedgeSPLITS* SpTmeshSPLITS::ofEdge(const SpTdbEDGE* edge)
{
    EdgeGathering* gathering = gatheringOf(edge);
    return gathering ? &gathering->splits : nullptr;
}

void SpTmeshSPLITS::addFace(const SpTdbFACE* face)
{
    bool added = false;
    addingTo = faceNumber.add(face, int32_t(facePlans.size()), added);
    if (!added) return;
    // The face's own meshing, which an edgeless face waits for alone.
    facePlans.emplace_back().edgesLeft.value.store(1, std::memory_order_relaxed);
}

void SpTmeshSPLITS::addEdge(const SpTdbEDGE* edge)
{
    bool added = false;
    const int32_t number = edgeNumber.add(edge, int32_t(gatherings.size()), added);
    if (added) gatherings.emplace_back().edge = edge;
    if (addingTo < 0) return;
    EdgeGathering& gathering = gatherings[size_t(number)];
    // A seam's second use: the face's edges come together, so its first is the last one noted.
    if (!gathering.faces.empty() && gathering.faces.back() == addingTo) return;
    gathering.faces.push_back(addingTo);
    gathering.facesLeft.value.fetch_add(1, std::memory_order_relaxed);
    gathering.closesLeft.value.fetch_add(1, std::memory_order_relaxed);
    FacePlan& plan = facePlans[size_t(addingTo)];
    plan.edges.push_back(number);
    plan.edgesLeft.value.fetch_add(1, std::memory_order_relaxed);
}

void SpTmeshSPLITS::releaseFace(const SpTdbFACE* face)
{
    FacePlan* plan = planOf(face);
    if (!plan) return;
    plan->chords = SpTedgeSPLITS();
    plan->noted = NotedPoints();
    // An edge whose faces are all closed is read no more: its records go with the last of them.
    for (const int32_t e : plan->edges) {
        EdgeGathering& gathering = gatherings[size_t(e)];
        if (gathering.closesLeft.value.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
        gathering.points = EdgePoints();
        gathering.splits = SpTedgeSPLITS();
        // Its faces were read by its gathering, done before the first of them closed.
        std::vector<int32_t>().swap(gathering.faces);
    }
    // Read by the face's own meshing and closing alone; freed here, the plans' destruction after the
    // build is left with no block to free.
    std::vector<int32_t>().swap(plan->edges);
}

void SpTmeshSPLITS::noteEdgePoints(const SpTdbFACE* face, SpTtessVERTEXarray& array)
{
    FacePlan* plan = planOf(face);
    if (!plan) return;
    NotedPoints& points = plan->noted;
    points.array = &array;
    points.onEdges.clear();
    for (int32_t i = 0; i < array.usedCount(); ++i)
        if (const SpTdbEDGE* edge = boundaryPointEdge(array.at(i)->boundaryPoint)) points.onEdges.push_back({edge, i});
    std::sort(points.onEdges.begin(), points.onEdges.end());
}

void SpTmeshSPLITS::gatherEdge(EdgeGathering& gathering)
{
    EdgePoints& points = gathering.points;
    for (const int32_t f : gathering.faces) {
        const NotedPoints* face = &facePlans[size_t(f)].noted;
        const auto first = std::lower_bound(face->onEdges.begin(), face->onEdges.end(),
                                            std::pair<const SpTdbEDGE*, int32_t>{gathering.edge, INT32_MIN});
        for (auto at = first; at != face->onEdges.end() && at->first == gathering.edge; ++at) {
            const SpTtessVERTEX& r = *face->array->at(at->second);
            points.params.push_back(r.boundaryPoint->edgeParam);
            points.records.push_back(r);
        }
    }
    sortEdgePoints(points);
}

// The counts are taken with acquire and release: the thread that brings one to zero sees every
// write made before the others' decrements (the faces' noted points, the edges' gathered ones).
void SpTmeshSPLITS::markGathered(const EdgeGathering& gathering, std::vector<int32_t>& ready)
{
    for (const int32_t f : gathering.faces)
        if (facePlans[size_t(f)].edgesLeft.value.fetch_sub(1, std::memory_order_acq_rel) == 1) ready.push_back(f);
}

void SpTmeshSPLITS::faceMeshed(const SpTdbFACE* face, std::vector<int32_t>& ready)
{
    const int32_t number = faceNumber.find(face);
    if (number < 0) return;
    FacePlan& plan = facePlans[size_t(number)];
    for (const int32_t e : plan.edges) {
        EdgeGathering& gathering = gatherings[size_t(e)];
        if (gathering.facesLeft.value.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
        gatherEdge(gathering);
        markGathered(gathering, ready);
    }
    if (plan.edgesLeft.value.fetch_sub(1, std::memory_order_acq_rel) == 1) ready.push_back(number);
}

void SpTmeshSPLITS::gatherTheRest(SpTworkPOOL* pool, std::vector<int32_t>& ready)
{
    std::vector<EdgeGathering*> rest;
    for (EdgeGathering& gathering : gatherings)
        if (gathering.facesLeft.value.exchange(0) > 0) rest.push_back(&gathering);
    forEachChunk(pool, rest.size(), chunkLength(pool, rest.size(), 1), [&](size_t begin, size_t end) {
        for (size_t g = begin; g < end; ++g) gatherEdge(*rest[g]);
    });
    for (size_t f = 0; f < facePlans.size(); ++f)
        if (facePlans[f].edgesLeft.value.exchange(0) > 0) ready.push_back(int32_t(f));
}

void SpTmeshSPLITS::sortEdgePoints(EdgePoints& points)
{
    std::vector<size_t> order(points.params.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return points.params[a] < points.params[b]; });
    EdgePoints kept;
    for (size_t i : order) {
        const double* at = points.records[i].point;
        const auto same = [&](const SpTtessVERTEX& r) { return std::equal(at, at + 3, r.point); };
        if (std::any_of(kept.records.begin(), kept.records.end(), same)) continue;
        kept.params.push_back(points.params[i]);
        kept.records.push_back(points.records[i]);
    }
    points = std::move(kept);
}

bool SpTmeshSPLITS::edgePointsBetween(const SpTdbEDGE* edge, double a, double b, const double* P, const double* Q,
                                     SpTedgeSPLITS::Run& run) const
{
    const EdgeGathering* gathering = gatheringOf(edge);
    if (!gathering) return false;
    const std::vector<double>& t = gathering->points.params;
    const std::vector<SpTtessVERTEX>& records = gathering->points.records;
    const double lo = std::min(a, b), hi = std::max(a, b);
    size_t first = 0, end = t.size();
    while (first < end && !(t[first] > lo)) ++first;
    while (end > first && !(t[end - 1] < hi)) --end;
    const auto atEnd = [&](const SpTtessVERTEX& r) {
        return std::equal(P, P + 3, r.point) || std::equal(Q, Q + 3, r.point);
    };
    while (first < end && atEnd(records[first])) ++first;
    while (end > first && atEnd(records[end - 1])) --end;
    if (first == end) return false;
    // On an edge closed on one vertex the chord may run across that vertex: between its two ends
    // lie the points outside the interval then. A chord skips few points, so the interval holding
    // more than half of them is the other way round, which is not taken.
    if (edge->start == edge->end && 2 * (end - first) > t.size()) return false;
    run.n = int(end - first);
    run.step = a < b ? 1 : -1;
    run.first = a < b ? &records[first] : &records[end - 1];
    return true;
}

namespace {

// A triangle edge by its two end points in a fixed order.
using EdgeKey = std::array<double, 6>;

EdgeKey edgeKey(const double* P, const double* Q)
{
    const bool swap = std::lexicographical_compare(Q, Q + 3, P, P + 3);
    const double* a = swap ? Q : P;
    const double* b = swap ? P : Q;
    return {a[0], a[1], a[2], b[0], b[1], b[2]};
}

using PointKey = std::array<double, 3>;

// Places in the order of their coordinates, as std::less orders them; a NaN comes after every
// number, so that a broken mesh still sorts.
struct PlaceLess {
    template <size_t N>
    bool operator()(const std::array<double, N>& a, const std::array<double, N>& b) const
    {
        for (size_t k = 0; k < N; ++k) {
            const bool aNan = std::isnan(a[k]), bNan = std::isnan(b[k]);
            if (aNan || bNan) {
                if (aNan != bNan) return bNan;
                continue;
            }
            if (a[k] != b[k]) return a[k] < b[k];
        }
        return false;
    }
};

// The places of the mesh's corners, sorted (a place may stand more than once).
std::vector<PointKey> cornersOf(SpTtessVERTEXarray& array)
{
    std::vector<PointKey> corners;
    corners.reserve(size_t(std::max(array.usedCount(), 0)));
    for (int32_t i = 0; i < array.usedCount(); ++i) {
        const double* p = array.at(i)->point;
        corners.push_back({p[0], p[1], p[2]});
    }
    std::sort(corners.begin(), corners.end(), PlaceLess());
    return corners;
}

// The edges of the mesh's outline: those of one triangle only, sorted. A sorted array, not a
// tree: the tree's nodes were a tenth of a body's export.
std::vector<EdgeKey> outlineOf(SpTtessVERTEXarray& array)
{
    std::vector<EdgeKey> sides;
    const int32_t end = array.usedCount() - array.usedCount() % 3;
    sides.reserve(size_t(std::max(end, 0)));
    for (int32_t slot = 0; slot < end; slot += 3)
        for (int i = 0; i < 3; ++i) sides.push_back(edgeKey(array.at(slot + i)->point, array.at(slot + (i + 1) % 3)->point));
    std::sort(sides.begin(), sides.end(), PlaceLess());
    std::vector<EdgeKey> once;
    for (size_t i = 0; i < sides.size();) {
        size_t j = i + 1;
        while (j < sides.size() && !PlaceLess()(sides[i], sides[j])) ++j;
        if (j == i + 1) once.push_back(sides[i]);
        i = j;
    }
    return once;
}

// The vertex a record stands at: a vertex point's, a vertex use's grid point's (a pole's side of
// the parameters), or that of the end of another edge a point of that edge lies at exactly (grid
// lines through a sphere's pole meet the edges leaving it there, and a face's corner at the pole
// may be such a point of another edge than the side's).
const SpTdbVERTEX* vertexOf(const SpTtessVERTEX& r)
{
    if (const SpTdbVERTEX* vertex = boundaryPointVertex(r.boundaryPoint)) return vertex;
    if (const SpTdbEDGEuse* pole = boundaryPointVertexUse(r.boundaryPoint)) return pole->vertex();
    const SpTdbEDGE* edge = boundaryPointEdge(r.boundaryPoint);
    if (!edge || !edge->curve) return nullptr;
    if (r.boundaryPoint->edgeParam == edge->curve->rangeStart()) return edge->start;
    if (r.boundaryPoint->edgeParam == edge->curve->rangeEnd()) return edge->end;
    return nullptr;
}

// The parameter of a record on the model edge: a curve or grid point's own, a vertex's end of the
// edge (on an edge closed on one vertex the end nearer the other corner's parameter); false when
// it lies on neither.
bool paramOnEdge(const SpTtessVERTEX& r, const SpTdbEDGE* edge, const double* other, double* t)
{
    if (boundaryPointEdge(r.boundaryPoint) == edge) {
        *t = r.boundaryPoint->edgeParam;
        return true;
    }
    const SpTdbVERTEX* vertex = vertexOf(r);
    if (!vertex || !edge->curve || (vertex != edge->start && vertex != edge->end)) return false;
    const double first = edge->curve->rangeStart(), last = edge->curve->rangeEnd();
    if (edge->start == edge->end)
        *t = other && std::fabs(*other - last) < std::fabs(*other - first) ? last : first;
    else
        *t = vertex == edge->start ? first : last;
    return true;
}

// Splits nest no deeper than the refinement's depth limit; the bound only guards the recursion.
constexpr int kMaxNesting = 32;

// Where the points of a triangle edge were recorded: the face's chords, or the model edge's.
class SplitLookup {
public:
    SplitLookup(const SpTedgeSPLITS& chords, SpTmeshSPLITS* mesh, const SpTdbFACE* face, SpTtessVERTEXarray& array)
        : chords(chords), mesh(mesh), face(face)
    {
        if (!mesh) return;
        outline = outlineOf(array);
        corners = cornersOf(array);
    }

    // An edge the refinement recorded without points may still lack points a neighbour used;
    // *onModelEdge tells whether the points came from a model edge's records.
    bool find(const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTedgeSPLITS::Run& run, bool* onModelEdge) const
    {
        *onModelEdge = false;
        if (chords.find(P.point, Q.point, run) && run.n > 0) return true;
        *onModelEdge = true;
        if (!mesh || !P.boundaryPoint || !Q.boundaryPoint) return false;
        SpTdbEDGE* E = boundaryPointEdge(P.boundaryPoint);
        SpTdbEDGE* F = boundaryPointEdge(Q.boundaryPoint);
        // A corner at an end of its edge may start a side along the other's.
        if (E && onEdge(E, P, Q, run)) return true;
        if (F && F != E) return onEdge(F, P, Q, run);
        if (E) return false;
        SpTdbVERTEX* A = boundaryPointVertex(P.boundaryPoint);
        SpTdbVERTEX* B = boundaryPointVertex(Q.boundaryPoint);
        if (!A || !B) return false;
        SpTbasicARRAY<SpTdbEDGE*> joining(4);
        A->findEdgesTo(B, joining);
        for (int32_t i = 0; i < joining.count; ++i)
            if (bordersFace(joining.items[i]) && onEdge(joining.items[i], P, Q, run)) return true;
        return false;
    }

private:
    bool onEdge(SpTdbEDGE* E, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTedgeSPLITS::Run& run) const
    {
        const SpTedgeSPLITS* splits = mesh->ofEdge(E);
        if (splits && splits->find(P.point, Q.point, run) && run.n > 0) return true;
        return onOutline(E, P, Q, run);
    }

    // An outline edge of the mesh between two points of a model edge takes the points any face
    // put on the model edge in between.
    bool onOutline(SpTdbEDGE* E, const SpTtessVERTEX& P, const SpTtessVERTEX& Q, SpTedgeSPLITS::Run& run) const
    {
        if (!std::binary_search(outline.begin(), outline.end(), edgeKey(P.point, Q.point), PlaceLess())) return false;
        double tP = 0.0, tQ = 0.0;
        const bool pOwn = boundaryPointEdge(P.boundaryPoint) == E, qOwn = boundaryPointEdge(Q.boundaryPoint) == E;
        if (pOwn) tP = P.boundaryPoint->edgeParam;
        if (qOwn) tQ = Q.boundaryPoint->edgeParam;
        if (!paramOnEdge(P, E, qOwn ? &tQ : nullptr, &tP) || !paramOnEdge(Q, E, pOwn ? &tP : nullptr, &tQ))
            return false;
        if (!mesh->edgePointsBetween(E, tP, tQ, P.point, Q.point, run)) return false;
        // Points the mesh holds already lie elsewhere on its outline: the chord runs along another
        // model edge between the same two corners (a disc bounded by two half circles). On a seam of
        // the face a corner inside the edge pins the chord to it; the points held then are the other
        // use's (a grid line's crossing with the seam merged into a cut's crossing a hair off it on
        // one side of the seam and kept on the other). Off a seam they are this use's own, where the
        // outline turns back along the edge (a cut at its farthest from the seam): refused there.
        if (seamOfFace(E) && ((pOwn && !vertexOf(P)) || (qOwn && !vertexOf(Q)))) return true;
        for (int k = 0; k < run.n; ++k) {
            const double* p = run[k].point;
            if (std::binary_search(corners.begin(), corners.end(), PointKey{p[0], p[1], p[2]}, PlaceLess())) return false;
        }
        return true;
    }

    // The edge has a use on the face (any edge will do without a face).
    bool bordersFace(const SpTdbEDGE* E) const { return usesOnFace(E) > 0; }

    // The edge has two uses on the face (any edge is taken for one without a face).
    bool seamOfFace(const SpTdbEDGE* E) const { return usesOnFace(E) > 1; }

    // Uses of the edge on the face, at most two counted; two for any edge without a face.
    int usesOnFace(const SpTdbEDGE* E) const
    {
        if (!face) return 2;
        int uses = 0;
        // The partner ring; the bound only guards against a ring that never comes back.
        const SpTdbEDGEuse* use = E->firstUse;
        for (int k = 0; use && k < 64 && uses < 2; ++k) {
            if (use->getFace() == face) ++uses;
            use = use->partner == E->firstUse ? nullptr : use->partner;
        }
        return uses;
    }

    const SpTedgeSPLITS& chords;
    SpTmeshSPLITS* mesh;
    const SpTdbFACE* face;
    std::vector<EdgeKey> outline;
    std::vector<PointKey> corners;
};

// The recorded points strictly between P and Q, in order, pieces expanded.
void expandEdge(const SplitLookup& splits, const SpTtessVERTEX& P, const SpTtessVERTEX& Q,
                std::vector<SpTtessVERTEX>& out, int nesting, SpTadoptHOOK adopt)
{
    SpTedgeSPLITS::Run run;
    bool onModelEdge = false;
    if (nesting > kMaxNesting || !splits.find(P, Q, run, &onModelEdge) || run.n == 0) return;
    const SpTtessVERTEX* previous = &P;
    for (int k = 0; k < run.n; ++k) {
        expandEdge(splits, *previous, run[k], out, nesting + 1, adopt);
        out.push_back(run[k]);
        if (onModelEdge && adopt.call) adopt.call(out.back(), adopt.context);
        previous = &run[k];
    }
    expandEdge(splits, *previous, Q, out, nesting + 1, adopt);
}

bool hasRepeatedCorner(SpTtessVERTEXarray& array, int32_t slot)
{
    auto same = [&](int i, int j) {
        const double* a = array.at(slot + i)->point;
        return std::equal(a, a + 3, array.at(slot + j)->point);
    };
    return same(0, 1) || same(1, 2) || same(2, 0);
}

class EdgeCloser {
public:
    EdgeCloser(SpTtessVERTEXarray& array, const SplitLookup& splits, SpTadoptHOOK adopt)
        : array(array), splits(splits), adopt(adopt)
    {
    }

    void close(int32_t slot)
    {
        this->slot = slot;
        slotFilled = false;
        const SpTtessVERTEX T0 = *array.at(slot), T1 = *array.at(slot + 1), T2 = *array.at(slot + 2);
        fan(T0, T1, T2, 0);
    }

private:
    // Emits the triangle, or fans it over the points of its first edge that has some; the first
    // triangle emitted takes the original's slots.
    void fan(const SpTtessVERTEX& A, const SpTtessVERTEX& B, const SpTtessVERTEX& C, int nesting)
    {
        const SpTtessVERTEX* T[3] = {&A, &B, &C};
        for (int i = 0; i < 3 && nesting < kMaxNesting; ++i) {
            std::vector<SpTtessVERTEX> chain;
            expandEdge(splits, *T[i], *T[(i + 1) % 3], chain, 0, adopt);
            if (chain.empty()) continue;
            const SpTtessVERTEX& O = *T[(i + 2) % 3];
            chain.insert(chain.begin(), *T[i]);
            chain.push_back(*T[(i + 1) % 3]);
            for (size_t j = 0; j + 1 < chain.size(); ++j) fan(chain[j], chain[j + 1], O, nesting + 1);
            return;
        }
        SpTtessVERTEX* out = slotFilled ? array.append() : array.at(slot);
        SpTtessVERTEX* second = slotFilled ? array.append() : array.at(slot + 1);
        SpTtessVERTEX* third = slotFilled ? array.append() : array.at(slot + 2);
        *out = A;
        *second = B;
        *third = C;
        slotFilled = true;
    }

    SpTtessVERTEXarray& array;
    const SplitLookup& splits;
    SpTadoptHOOK adopt;
    int32_t slot = 0;
    bool slotFilled = false;
};

// Sorted runs of at least this many corners: a shorter sort is over about when the threads handed
// it would have started.
constexpr size_t kSortedRun = 4096;
// Welds of at least this many corners on the pool. Below it the weld's six passes cost more wall
// time than they share out: a 256-face torus at accuracy 0.01 (11,600 corners) welded in 2.2 ms
// on the pool, 1.5 ms on the owner alone, of which the sort was 0.9 ms.
constexpr size_t kPooledCorners = 16384;

size_t cornerCount(const std::vector<SpTtessVERTEXarray*>& arrays)
{
    size_t count = 0;
    for (const SpTtessVERTEXarray* array : arrays) count += size_t(array->usedCount());
    return count;
}

// The corners of a body's meshes in one flat array sorted by their cell of the distance's size,
// so that a cell's corners are one run and a column of three cells along z three runs in a row.
// Corners are taken in array and record order; one within the distance of a place kept before
// takes the first such place met scanning the neighbouring cells in (x, y, z) order and, inside a
// cell, in corner order; any other keeps its own place and becomes one. With a pool the array is
// made, its cells' columns found and the lone cells welded on its threads; with a sorting pool
// the array is sorted there.
class CornerCells {
public:
    using Corner = SpTweldCORNERS::Corner;

    CornerCells(const std::vector<SpTtessVERTEXarray*>& arrays, double distance, SpTworkPOOL* pool,
                SpTworkPOOL* sortingPool)
        : squared(distance * distance), halfSquared(0.25 * squared), moved(new std::atomic<uint8_t>[arrays.size()]),
          numbers(arrays.size())
    {
        std::vector<size_t> first(arrays.size() + 1, 0);
        for (size_t a = 0; a < arrays.size(); ++a) first[a + 1] = first[a] + size_t(arrays[a]->usedCount());
        count = first.back();
        sorted.resize(count);
        forEachChunk(pool, arrays.size(), chunkLength(pool, arrays.size(), 1), [&](size_t begin, size_t end) {
            for (size_t a = begin; a < end; ++a)
                for (int32_t i = 0; i < arrays[a]->usedCount(); ++i)
                    sorted[first[a] + size_t(i)] = SpTweldCORNERS::cornerAt(arrays[a]->at(i)->point, distance,
                                                                            SpTweldCORNERS::orderOf(a, i));
        });
        sortCorners(sortingPool);
        clearMoved();
        indexRuns();
    }

    // From corners sorted already, of arrays numbered below numbers; the rules say which corners
    // of model vertices stay apart (none: every corner may take any place).
    CornerCells(std::vector<Corner> corners, double distance, size_t numbers, const SpTweldCORNERS* rules = nullptr)
        : squared(distance * distance), halfSquared(0.25 * squared), count(corners.size()), sorted(std::move(corners)),
          moved(new std::atomic<uint8_t>[numbers]), numbers(numbers), rules(rules)
    {
        clearMoved();
        indexRuns();
    }

    // Whether a corner of the array of this number took a place other than its own.
    bool anyMoved(size_t number) const { return moved[number].load(std::memory_order_relaxed) != 0; }

    // A run whose neighbouring cells hold no corner is welded on its own, its corners in their
    // order: no corner elsewhere can take or give its places. Such runs (nearly all, the cells
    // being a hair wide) go on the pool's threads; the others follow, in corner order.
    void weld(SpTworkPOOL* pool)
    {
        kept.assign(count, 0);
        const size_t runs = runStart.size() - 1;
        std::vector<uint8_t> alone(runs, 0);
        columns.resize(runs * 9);
        forEachChunk(pool, runs, chunkLength(pool, runs, 1024),
                     [&](size_t begin, size_t end) { weldLoneRuns(begin, end, alone); });
        std::vector<std::pair<int64_t, int32_t>> rest; // (corner, sorted position)
        for (size_t s = 0; s < count; ++s)
            if (!alone[size_t(runOf[s])]) rest.push_back({sorted[s].order, int32_t(s)});
        std::sort(rest.begin(), rest.end());
        for (const std::pair<int64_t, int32_t>& corner : rest) {
            // Named, not bound: clang's lambdas do not capture structured bindings.
            const int32_t s = corner.second;
            weldCorner(s, [&] { return firstKeptNear(s, runOf[size_t(s)]); }, false);
        }
    }

private:
    using Cell = std::array<int64_t, 3>;

    // Element by element: the library's comparisons of whole arrays call memcmp, the sort's cost.
    static bool sameCell(const int64_t* a, const int64_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
    static bool cellLess(const int64_t* a, const int64_t* b)
    {
        if (a[0] != b[0]) return a[0] < b[0];
        return a[1] != b[1] ? a[1] < b[1] : a[2] < b[2];
    }

    void clearMoved()
    {
        for (size_t n = 0; n < numbers; ++n) moved[n].store(0, std::memory_order_relaxed);
    }

    // Runs sorted side by side, then merged in pairs, each round's merges side by side. The order
    // is total (no two corners share their number), so the result is that of one sort.
    void sortCorners(SpTworkPOOL* pool)
    {
        const size_t run = chunkLength(pool, count, kSortedRun);
        Corner* from = sorted.data();
        forEachChunk(pool, count, run, [&](size_t begin, size_t end) { std::sort(from + begin, from + end); });
        if (run >= count) return;
        std::vector<Corner> spare(count);
        Corner* to = spare.data();
        for (size_t width = run; width < count; width *= 2) {
            const size_t pairs = (count + 2 * width - 1) / (2 * width);
            forEachChunk(pool, pairs, 1, [&](size_t begin, size_t end) {
                for (size_t pair = begin; pair < end; ++pair) {
                    const size_t lo = pair * 2 * width, mid = std::min(lo + width, count), hi = std::min(lo + 2 * width, count);
                    std::merge(from + lo, from + mid, from + mid, from + hi, to + lo);
                }
            });
            std::swap(from, to);
        }
        if (from != sorted.data()) sorted.swap(spare);
    }

    void indexRuns()
    {
        runOf.resize(count);
        for (size_t s = 0; s < count; ++s) {
            if (s == 0 || !sameCell(sorted[s].cell, sorted[s - 1].cell)) runStart.push_back(int32_t(s));
            runOf[s] = int32_t(runStart.size() - 1);
        }
        runStart.push_back(int32_t(count));
    }

    const int64_t* cellOfRun(size_t r) const { return sorted[size_t(runStart[r])].cell; }

    // For the runs of a stretch, the first run of each of the nine columns around its cell (x and
    // y one apart, z from one below). The runs' cells ascend, and so do their columns' first cells
    // for one offset: each column is found walking along the runs, starting where a search of the
    // stretch's first run's column puts it.
    void indexColumns(size_t begin, size_t end)
    {
        const size_t runs = runStart.size() - 1;
        for (int column = 0; column < 9; ++column) {
            size_t at = firstRunFrom(columnStart(cellOfRun(begin), column));
            for (size_t r = begin; r < end; ++r) {
                const Cell from = columnStart(cellOfRun(r), column);
                while (at < runs && cellLess(cellOfRun(at), from.data())) ++at;
                columns[r * 9 + size_t(column)] = int32_t(at);
            }
        }
    }

    // The lone runs of a stretch, welded, and the columns of the others found: a run's columns
    // are all its own weld reads, so one pass does both, and only for the runs that its slab and
    // the slabs beside it do not show alone.
    void weldLoneRuns(size_t begin, size_t end, std::vector<uint8_t>& alone)
    {
        std::vector<int32_t> unsure;
        for (size_t r = begin; r < end; ++r) {
            if (!clearlyAlone(r)) {
                unsure.push_back(int32_t(r));
                continue;
            }
            alone[r] = 1;
            weldRunAlone(int32_t(r));
        }
        // One walk over the stretch costs about what eight searches do.
        if (8 * unsure.size() > end - begin) indexColumns(begin, end);
        else
            for (const int32_t r : unsure) indexColumnsOf(size_t(r));
        for (const int32_t r : unsure) {
            alone[size_t(r)] = !hasNeighbourRun(r);
            if (alone[size_t(r)]) weldRunAlone(r);
        }
    }

    static Cell columnStart(const int64_t* c, int column)
    {
        return {c[0] + column / 3 - 1, c[1] + column % 3 - 1, c[2] - 1};
    }

    void indexColumnsOf(size_t r)
    {
        for (int column = 0; column < 9; ++column)
            columns[r * 9 + size_t(column)] = int32_t(firstRunFrom(columnStart(cellOfRun(r), column)));
    }

    // True when no other run lies in the 26 cells around the run's, read from its slab (the runs
    // of its x, one stretch of the sorted runs) and whether the slabs of x - 1 and x + 1 hold any
    // run. A cell being a hair wide, a slab usually holds one run and its neighbours none; a slab
    // of more than a few runs (a face at one x) is left to the columns.
    bool clearlyAlone(size_t r) const
    {
        constexpr size_t kSlabRuns = 4;
        const size_t runs = runStart.size() - 1;
        const int64_t* c = cellOfRun(r);
        size_t lo = r, hi = r + 1;
        while (lo > 0 && cellOfRun(lo - 1)[0] == c[0] && r - lo < kSlabRuns) --lo;
        while (hi < runs && cellOfRun(hi)[0] == c[0] && hi - r < kSlabRuns) ++hi;
        if (lo > 0 && cellOfRun(lo - 1)[0] >= c[0] - 1) return false;
        if (hi < runs && cellOfRun(hi)[0] <= c[0] + 1) return false;
        for (size_t o = lo; o < hi; ++o) {
            const int64_t* d = cellOfRun(o);
            if (o != r && std::abs(d[1] - c[1]) <= 1 && std::abs(d[2] - c[2]) <= 1) return false;
        }
        return true;
    }

    // The first run whose cell is not below the given one.
    size_t firstRunFrom(const Cell& cell) const
    {
        size_t lo = 0, hi = runStart.size() - 1;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (cellLess(cellOfRun(mid), cell.data())) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // A kept place within half the distance is the only one within the distance unless it stands
    // at a model vertex (two vertices kept apart may lie nearer), so the corner's own cell answers
    // for most corners (those met before at the very place).
    template <class Near>
    void weldCorner(int32_t s, const Near& near, bool lone)
    {
        double* own = sorted[size_t(s)].place;
        const int32_t half = firstKeptIn(s, runOf[size_t(s)], halfSquared);
        int32_t taken = half >= 0 && !sorted[size_t(half)].vertex ? half : near();
        // Places of two vertices kept apart may both lie within the distance: the nearer is taken.
        if (taken >= 0 && sorted[size_t(taken)].vertex && rules) taken = nearestKeptNear(s, runOf[size_t(s)], taken, lone);
        if (taken >= 0) {
            const double* place = sorted[size_t(taken)].place;
            if (!std::equal(place, place + 3, own))
                moved[size_t(sorted[size_t(s)].order >> 32)].store(1, std::memory_order_relaxed);
            std::copy(place, place + 3, own);
            return;
        }
        kept[size_t(s)] = 1;
    }

    void weldRunAlone(int32_t run)
    {
        for (int32_t s = runStart[size_t(run)]; s < runStart[size_t(run) + 1]; ++s)
            weldCorner(s, [&] { return firstKeptIn(s, run, squared); }, true);
    }

    // Visits the runs of the 27 cells around the run's (its own among them), column by column in
    // (x, y) order, each from below, until a visit answers true; whether one did.
    template <class Visit>
    bool anyRunAround(int32_t run, const Visit& visit) const
    {
        const int64_t* c = cellOfRun(size_t(run));
        const int32_t runs = int32_t(runStart.size() - 1);
        for (int column = 0; column < 9; ++column) {
            const Cell last = {c[0] + column / 3 - 1, c[1] + column % 3 - 1, c[2] + 1};
            for (int32_t r = columns[size_t(run) * 9 + size_t(column)]; r < runs; ++r) {
                const int64_t* at = cellOfRun(size_t(r));
                if (at[0] != last[0] || at[1] != last[1] || at[2] > last[2]) break;
                if (visit(r)) return true;
            }
        }
        return false;
    }

    bool hasNeighbourRun(int32_t run) const
    {
        return anyRunAround(run, [run](int32_t r) { return r != run; });
    }

    // The kept corner nearest corner s that s may take, the found one if none is nearer: around
    // the run, or in it alone for a run without neighbours.
    int32_t nearestKeptNear(int32_t s, int32_t run, int32_t found, bool lone) const
    {
        const double* p = sorted[size_t(s)].place;
        auto squaredTo = [&](int32_t k) {
            const double* q = sorted[size_t(k)].place;
            const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        };
        double least = squaredTo(found);
        auto visit = [&](int32_t r) {
            for (int32_t k = runStart[size_t(r)]; k < runStart[size_t(r) + 1]; ++k) {
                if (!kept[size_t(k)] || k == found || !mayTake(s, k)) continue;
                if (const double dd = squaredTo(k); dd < least) {
                    found = k;
                    least = dd;
                }
            }
            return false;
        };
        if (lone) visit(run);
        else anyRunAround(run, visit);
        return found;
    }

    // A corner at a model vertex takes no place of a vertex kept apart from its own.
    bool mayTake(int32_t s, int32_t k) const
    {
        const SpTdbVERTEX* own = sorted[size_t(s)].vertex;
        const SpTdbVERTEX* other = sorted[size_t(k)].vertex;
        return !rules || !own || !other || own == other || !rules->keptApart(own, other);
    }

    // The first kept corner around the run within the distance that corner s may take; -1 when none.
    int32_t firstKeptNear(int32_t s, int32_t run) const
    {
        int32_t found = -1;
        anyRunAround(run, [&](int32_t r) { return (found = firstKeptIn(s, r, squared)) >= 0; });
        return found;
    }

    // The first kept corner of the run within the squared distance of corner s that s may take: a
    // corner at a model vertex takes no place of a vertex kept apart from it. -1 when none.
    int32_t firstKeptIn(int32_t s, int32_t run, double within) const
    {
        const Corner& own = sorted[size_t(s)];
        const double* p = own.place;
        for (int32_t k = runStart[size_t(run)]; k < runStart[size_t(run) + 1]; ++k) {
            if (!kept[size_t(k)]) continue;
            const double* q = sorted[size_t(k)].place;
            const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > within) continue;
            if (mayTake(s, k)) return k;
        }
        return -1;
    }

    double squared, halfSquared;
    size_t count = 0;
    std::vector<Corner> sorted;         // by cell, then order
    std::vector<int32_t> runOf;         // the run of each sorted corner
    std::vector<int32_t> runStart;      // each run's first sorted corner, then the end
    std::vector<int32_t> columns;       // nine per run
    std::vector<uint8_t> kept;          // by sorted position: the corner's place is kept
    std::unique_ptr<std::atomic<uint8_t>[]> moved; // by array number, set on the threads
    size_t numbers = 0;
    const SpTweldCORNERS* rules = nullptr;
};

} // namespace

std::vector<const SpTdbVERTEX*> recordVertices(SpTtessVERTEXarray& array)
{
    std::vector<const SpTdbVERTEX*> out(size_t(array.usedCount()), nullptr);
    for (int32_t i = 0; i < array.usedCount(); ++i)
        if (array.at(i)->boundaryPoint) out[size_t(i)] = vertexOf(*array.at(i));
    return out;
}

void dropDegenerateTriangles(SpTtessVERTEXarray& array)
{
    int32_t kept = 0;
    const int32_t end = array.usedCount() - array.usedCount() % 3;
    for (int32_t slot = 0; slot < end; slot += 3) {
        if (hasRepeatedCorner(array, slot)) continue;
        if (kept != slot)
            for (int j = 0; j < 3; ++j) *array.at(kept + j) = *array.at(slot + j);
        kept += 3;
    }
    array.truncate(kept);
}

namespace {

// Only after every corner is welded: dropping moves records the places were taken from.
void dropAfterWeld(const std::vector<SpTtessVERTEXarray*>& arrays, SpTworkPOOL* sharing)
{
    forEachChunk(sharing, arrays.size(), chunkLength(sharing, arrays.size(), 1), [&](size_t begin, size_t end) {
        for (size_t a = begin; a < end; ++a) dropDegenerateTriangles(*arrays[a]);
    });
}

} // namespace

void weldCoincidentCorners(const std::vector<SpTtessVERTEXarray*>& arrays, double distance, SpTworkPOOL* pool)
{
    if (!(distance > 0.0)) return;
    SpTworkPOOL* sharing = cornerCount(arrays) >= kPooledCorners ? pool : nullptr;
    // The sort alone shares out well from two runs on: below a pooled weld only it goes on the pool.
    CornerCells cells(arrays, distance, sharing, pool);
    cells.weld(sharing);
    dropAfterWeld(arrays, sharing);
}

double cornerWeldDistance(SpTdbBODY* body) { return 1e-7 * SpTdbBODY::largestExtent(body); }

void weldCoincidentPlaces(const std::vector<double*>& places, double distance)
{
    if (!(distance > 0.0) || places.empty()) return;
    std::vector<SpTweldCORNERS::Corner> sorted;
    sorted.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        sorted.push_back(SpTweldCORNERS::cornerAt(places[i], distance, int64_t(i)));
    std::sort(sorted.begin(), sorted.end());
    CornerCells cells(std::move(sorted), distance, (places.size() >> 32) + 1);
    cells.weld(nullptr);
}

void weldCoincidentCorners(const std::vector<SpTtessVERTEXarray*>& arrays, SpTweldCORNERS& corners, SpTworkPOOL* pool)
{
    if (!(corners.distance() > 0.0)) return;
    const size_t count = cornerCount(arrays);
    std::vector<SpTweldCORNERS::Corner> sorted = corners.takeSorted();
    // An array not added (its task failed before) would go unwelded: all are taken afresh then.
    if (sorted.size() != count) return weldCoincidentCorners(arrays, corners.distance(), pool);
    SpTworkPOOL* sharing = count >= kPooledCorners ? pool : nullptr;
    corners.indexFaces();
    CornerCells cells(std::move(sorted), corners.distance(), corners.numbers(), &corners);
    cells.weld(sharing);
    // The arrays came without triangles of no area (the closing dropped them): only those a
    // weld moved a corner of can have one now.
    std::vector<SpTtessVERTEXarray*> changed;
    for (size_t n = 0; n < corners.numbers(); ++n)
        if (cells.anyMoved(n) && corners.arrayOf(n)) changed.push_back(corners.arrayOf(n));
    dropAfterWeld(changed, sharing);
}

SpTweldCORNERS::Corner SpTweldCORNERS::cornerAt(double* place, double distance, int64_t order,
                                                const SpTdbVERTEX* vertex)
{
    return {{int64_t(std::floor(place[0] / distance)), int64_t(std::floor(place[1] / distance)),
             int64_t(std::floor(place[2] / distance))},
            order,
            place,
            vertex};
}

SpTweldCORNERS::SpTweldCORNERS(size_t count, double distance)
    : weldDistance(distance), arrays(count, nullptr), faces(count, nullptr), vertexSets(count), vertexSides(count)
{
    while (leaves < count) leaves *= 2;
    nodes.resize(2 * leaves);
    childrenLeft.reset(new std::atomic<int32_t>[leaves]);
    // Nodes over numbers past the last wait for nothing and are never finished: their parents do
    // not count them.
    std::vector<uint8_t> used(2 * leaves, 0);
    for (size_t n = 0; n < count; ++n) used[leaves + n] = 1;
    for (size_t node = leaves; node-- > 1;) {
        const int32_t children = used[2 * node] + used[2 * node + 1];
        childrenLeft[node].store(children, std::memory_order_relaxed);
        used[node] = children > 0;
    }
}

void SpTweldCORNERS::add(size_t number, SpTtessVERTEXarray* array, const std::vector<const SpTdbVERTEX*>& vertices,
                         const SpTdbFACE* face)
{
    if (number >= arrays.size() || !(weldDistance > 0.0)) return;
    arrays[number] = array;
    faces[number] = face;
    const int32_t count = array ? array->usedCount() : 0;
    const bool known = vertices.size() == size_t(count);
    if (known) noteVertices(number, vertices);
    std::vector<Corner>& own = nodes[leaves + number];
    own.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        own.push_back(cornerAt(array->at(i)->point, weldDistance, orderOf(number, i), known ? vertices[size_t(i)] : nullptr));
    std::sort(own.begin(), own.end());
    mergeUpFrom(leaves + number);
}

// The thread that finishes a node's second child merges the two (acquire and release on the
// count: it sees what the other child's thread wrote), then goes on up.
void SpTweldCORNERS::mergeUpFrom(size_t node)
{
    for (; node > 1; node /= 2) {
        const size_t parent = node / 2;
        if (childrenLeft[parent].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        std::vector<Corner>&left = nodes[2 * parent], &right = nodes[2 * parent + 1], &merged = nodes[parent];
        merged.resize(left.size() + right.size());
        std::merge(left.begin(), left.end(), right.begin(), right.end(), merged.begin());
        // Freed here, on the merging thread: assigning {} would only empty them, and the owner would
        // free every level's copy when the tree goes.
        std::vector<Corner>().swap(left);
        std::vector<Corner>().swap(right);
    }
}

std::vector<SpTweldCORNERS::Corner> SpTweldCORNERS::takeSorted() { return std::move(nodes[1]); }

void SpTweldCORNERS::noteVertices(size_t number, const std::vector<const SpTdbVERTEX*>& vertices)
{
    std::vector<const SpTdbVERTEX*>& present = vertexSets[number];
    for (const SpTdbVERTEX* v : vertices)
        if (v) present.push_back(v);
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    if (present.size() < 2) return;
    std::vector<VertexPair>& sides = vertexSides[number];
    for (size_t t = 0; t + 2 < vertices.size(); t += 3)
        for (size_t c = 0; c < 3; ++c) {
            const SpTdbVERTEX *v = vertices[t + c], *w = vertices[t + (c + 1) % 3];
            if (v && w && v != w) sides.push_back(pairOf(v, w));
        }
    std::sort(sides.begin(), sides.end());
    sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
}

void SpTweldCORNERS::indexFaces()
{
    numberOfFace.clear();
    for (size_t n = 0; n < faces.size(); ++n)
        if (faces[n]) numberOfFace.emplace(faces[n], n);
}

// Two vertices of one face that no edge joins are two places of the model however near they lie:
// a box whose edge passes a hair outside a cylinder's wall cuts the wall along two lines a
// millionth apart, and their ends welded join the two wedges beside them along a side of four
// triangles. Vertices of different faces only stay welded: there the weld closes shells whose
// faces came without shared vertices.
bool SpTweldCORNERS::keptApart(const SpTdbVERTEX* a, const SpTdbVERTEX* b) const
{
    SpTbasicARRAY<SpTdbEDGE*> joining(2);
    a->findEdgesTo(b, joining);
    if (joining.count > 0) return false;
    auto keepsBoth = [&](const SpTdbFACE* face) {
        const auto number = numberOfFace.find(face);
        if (number == numberOfFace.end()) return false;
        const std::vector<const SpTdbVERTEX*>& present = vertexSets[number->second];
        const auto& sides = vertexSides[number->second];
        return std::binary_search(present.begin(), present.end(), a) &&
               std::binary_search(present.begin(), present.end(), b) &&
               !std::binary_search(sides.begin(), sides.end(), pairOf(a, b));
    };
    bool shared = false;
    for (SpTpLiter<SpTdbEDGE> e(a->edges); e.advance();) {
        SpTdbEDGEuse *u = nullptr, *w = nullptr;
        e.item()->getUses(u, w);
        for (const SpTdbEDGEuse* use : {u, w}) {
            const SpTdbFACE* face = use ? use->getFace() : nullptr;
            if (!face) continue;
            bool bothBound = false;
            for (SpTpLiter<SpTdbEDGE> f(b->edges); !bothBound && f.advance();) bothBound = f.item()->findUseOnFace(face) != nullptr;
            if (!bothBound) continue;
            if (!keepsBoth(face)) return false;
            shared = true;
        }
    }
    return shared;
}

void closeSplitEdges(SpTtessVERTEXarray& array, const SpTedgeSPLITS& chordSplits, SpTmeshSPLITS* meshSplits,
                     const SpTdbFACE* face, SpTadoptHOOK adopt)
{
    const SplitLookup splits(chordSplits, meshSplits, face, array);
    EdgeCloser closer(array, splits, adopt);
    // Triangles appended by a fan need nothing more: their edges are pieces already expanded.
    const int32_t end = array.usedCount();
    for (int32_t slot = 0; slot + 2 < end; slot += 3) closer.close(slot);
}
