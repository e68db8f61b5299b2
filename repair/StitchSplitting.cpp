// Splitting one-sided edges at vertex classes that lie on them (T-junctions): split cycles near
// the edges' ends, the final cut at every class, the cut into pieces with re-matching, and the
// joining of pieces that found no partner.
#include "repair/SpTstitchCONTEXT.h"

#include "foundation/SpTtolerances.h"
#include "geometry/AlgorithmHooks.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SubCurves.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdocDATA.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Split cycles and the final cut go to the pool above these sizes.
constexpr size_t kParallelSplitEdges = 500;
// Measured in classes, where the limit above counts edges. The pool is switched on from 201
// classes; exactly 200 leave it off.
constexpr size_t kParallelSplitClasses = 200;
// More split points than this on one edge is a conflict.
constexpr size_t kMaxSplitPoints = 20;
// Joints are found again within this squared distance of a piece's end.
constexpr double kJointDistance2 = 1e-16;

// Left squared, so callers compare it with squared limits or take the root themselves.
double squaredDistance(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

void pointAt(SpTgeomBSPLcrv& curve, double t, double* out)
{
    double d[3];
    // Derivative order 0 asks for the position alone, so three doubles are enough room.
    curve.evalDerivs(t, 0, d, false, false);
    std::copy(d, d + 3, out);
}

using SpTsplitLISTS = std::vector<std::pair<int32_t, std::vector<SpTsplitPOINT>>>;

// The work for one edge. Each task writes to its own points vector, so results need no lock, and
// the context is shared between tasks.
struct SpTsplitITEM {
    SpTstitchCONTEXT* context;
    int32_t edge;
    const std::vector<int32_t>* candidates; // null: the final cut's rule
    // Null in a split cycle; in the final cut, the list of classes that the tasks share and only
    // read.
    const std::vector<int32_t>* collected;
    std::vector<SpTsplitPOINT> points;
    const SpTtolerances* settings;
};

} // namespace

// Returns edge indices in falling order. With considerSingleClasses set, each one-sided edge
// qualifies; otherwise at least one of its end classes must hold more than one vertex or some
// extra points.
std::vector<int32_t> SpTstitchCONTEXT::listSplitCandidates() const
{
    std::vector<int32_t> out;
    for (int32_t k = static_cast<int32_t>(edges.size()) - 1; k >= 0; --k) {
        const SpTequvEDGE* eq = edges[k].get();
        if (!eq || !eq->isOneSided()) continue;
        if (!considerSingleClasses) {
            auto rich = [this](int32_t c) {
                // A negative class, as at the open end index of a closed edge, counts as not rich.
                return c >= 0 && classes[c] && (classes[c]->vertices.size() > 1 || !classes[c]->extraPoints.empty());
            };
            if (!rich(eq->startClass) && !rich(eq->endClass)) continue;
        }
        out.push_back(k);
    }
    return out;
}

// Returns the curve parameter of the point nearest to the class centroid, or DBL_MAX when there is
// no usable hit. Callers must test for DBL_MAX before using the value as a parameter.
double SpTstitchCONTEXT::projectClassOnEdge(int32_t c, int32_t k, SpTtolerances& tol)
{
    SpTgeomBSPLcrv* curve = edges[k] ? edges[k]->curve() : nullptr;
    if (!curve || c < 0 || !classes[c]) return DBL_MAX;
    double centre[3];
    classes[c]->centroid(centre);
    const SpTboxREC* box = curve->box;
    // A cheap rejection before the costly closest-point search; a curve without a cached box goes
    // straight to the search.
    if (box && isPointOutsideBox(box, centre, v)) return DBL_MAX;
    if (!curveClosestPoint) return DBL_MAX;
    double t = 0.0, foot[3], distance = DBL_MAX;
    const double meshTolerance = docData.surfaceSize > 0.0 ? docData.surfaceSize : S;
    if (curveClosestPoint(*curve, centre, &t, foot, &distance, tol, meshTolerance, 0) != 1) return DBL_MAX;
    // The root brings the distance to the same scale as v. With v at 0.01, a foot 0.02 away is
    // refused and one 0.005 away returns t.
    return std::sqrt(squaredDistance(foot, centre)) > v ? DBL_MAX : t;
}

// Points are appended in candidate order, not along the curve; cutEdges sorts them by parameter.
void SpTstitchCONTEXT::collectSplitPoints(int32_t k, const std::vector<int32_t>& candidates, SpTtolerances& tol,
                                          std::vector<SpTsplitPOINT>& out)
{
    for (int32_t c : candidates) {
        const double t = projectClassOnEdge(c, k, tol);
        if (t != DBL_MAX) out.push_back({c, t});
    }
}

namespace {

void splitTask(SpTworkPOOL*, void* raw, SpTworkITEM*)
{
    auto* item = static_cast<SpTsplitITEM*>(raw);
    // The projection takes the tolerances by non-const reference, so each task works on its own
    // copy and not on one shared between threads.
    SpTtolerances tol(*item->settings);
    item->context->splitItem(item->edge, item->collected, item->points, tol);
}

} // namespace

// Finds the classes at which edge k should be cut. It reads edges and classes and puts its result
// only in points, so neither container may change until the pool has finished. The slot k must be
// filled, as it is dereferenced at once.
void SpTstitchCONTEXT::splitItem(int32_t k, const std::vector<int32_t>* collected,
                                 std::vector<SpTsplitPOINT>& points, SpTtolerances& tol)
{
    const SpTequvEDGE& E = *edges[k];
    SpTdbEDGEuse* own = E.firstUse();
    const SpTdbFACE* face = own ? own->getFace() : nullptr;
    std::vector<int32_t> farEnds;
    for (int32_t end : {E.startClass, E.endClass}) {
        if (end < 0 || !classes[end]) continue;
        for (int32_t j : classes[end]->edges) {
            const SpTequvEDGE* other = j >= 0 && j < static_cast<int32_t>(edges.size()) ? edges[j].get() : nullptr;
            if (!other || j == k || !other->isOneSided()) continue;
            // A neighbour's far end is where a T-junction may lie. If edge k runs from class 1 to
            // 2 and a one-sided edge of another face from 2 to 5, class 5 is tested against edge
            // k.
            const int32_t far = otherEnd(*other, end);
            // In the final cut these far ends are classes to leave out, so duplicates and
            // neighbours on the same face do no harm.
            if (collected) {
                farEnds.push_back(far);
                continue;
            }
            SpTdbEDGEuse* use = other->firstUse();
            if (!use || use->getFace() == face) continue;
            // The edge's own end classes would give a cut at its end, and a repeated class would
            // give the same split point twice.
            if (far >= 0 && far != E.startClass && far != E.endClass &&
                std::find(farEnds.begin(), farEnds.end(), far) == farEnds.end())
                farEnds.push_back(far);
        }
    }
    if (!collected) {
        collectSplitPoints(k, farEnds, tol, points);
        return;
    }
    // The final cut: every collected class near the curve that is not one edge away.
    SpTgeomBSPLcrv* curve = E.curve();
    const SpTboxREC* box = curve ? curve->box : nullptr;
    // The callers make the box before submitting; without one the edge gets no points from the
    // final cut.
    if (!box) return;
    std::vector<int32_t> candidates;
    for (int32_t c : *collected) {
        if (!classes[c] || classes[c]->vertices.empty()) continue;
        // A loose first choice using one vertex and three times v, since that vertex may lie off
        // the centroid. projectClassOnEdge applies the strict limit later.
        if (isPointOutsideBox(box, classes[c]->vertices[0]->position, 3.0 * v)) continue;
        if (c == E.startClass || c == E.endClass || std::find(farEnds.begin(), farEnds.end(), c) != farEnds.end())
            continue;
        bool onFace = false;
        for (int32_t j : classes[c]->edges) {
            const SpTequvEDGE* other = j >= 0 && j < static_cast<int32_t>(edges.size()) ? edges[j].get() : nullptr;
            if (!other) continue;
            SpTdbEDGEuse* use = other->firstUse();
            SpTdbEDGEuse* partnerUse = other->partner ? other->partner->firstUse() : nullptr;
            // Both sides of a linked edge are looked at, because the face may be reached only
            // through the partner. One hit is enough to rule the class out.
            onFace |= (use && use->getFace() == face) || (partnerUse && partnerUse->getFace() == face);
        }
        if (!onFace) candidates.push_back(c);
    }
    collectSplitPoints(k, candidates, tol, points);
}

// Threads find the split points, then this thread alone cuts and matches. The result is the new
// pieces still without a partner.
std::vector<int32_t> SpTstitchCONTEXT::runSplitCycle(const std::vector<int32_t>& list, SpTtolerances& tol)
{
    pool->setEnabled(list.size() > kParallelSplitEdges);
    std::vector<SpTsplitITEM> items;
    items.reserve(list.size());
    for (int32_t k : list) {
        if (!edges[k]) continue;
        // Boxes are cached on first use: make them here, before threads read them.
        if (SpTgeomBSPLcrv* c = edges[k]->curve()) c->getBoundingBox();
        items.push_back({this, k, nullptr, nullptr, {}, &tol});
    }
    // Submitted only once the vector is complete: the tasks hold pointers to its elements, which a
    // later push_back could move.
    for (SpTsplitITEM& item : items) pool->submit(splitTask, &item);
    // Must come before the points are read and before cutting changes the edges and classes the
    // tasks look at.
    pool->waitAll();
    SpTsplitLISTS lists;
    for (SpTsplitITEM& item : items)
        if (!item.points.empty()) lists.emplace_back(item.edge, std::move(item.points));
    const std::vector<int32_t> pieces = splitAndRematch(lists, tol);
    std::vector<int32_t> out;
    // Pieces matched during the rematch are no longer one-sided and drop out, as do entries that
    // have a parent.
    for (int32_t k : pieces)
        if (edges[k] && edges[k]->isOneSided() && edgeParents[k] == -1) out.push_back(k);
    return out;
}

// Tests each remaining one-sided edge against the classes that still touch a one-sided edge, not
// just those near its ends.
void SpTstitchCONTEXT::splitAtAllVertices(SpTtolerances& tol)
{
    std::vector<int32_t> collected;
    for (int32_t c = 0; c < static_cast<int32_t>(classes.size()); ++c) {
        if (!classes[c]) continue;
        for (int32_t j : classes[c]->edges)
            if (j >= 0 && j < static_cast<int32_t>(edges.size()) && edges[j] && edges[j]->isOneSided()) {
                collected.push_back(c);
                // One such edge is enough, and stopping here keeps each class in the list once.
                break;
            }
    }
    if (collected.empty()) return;
    pool->setEnabled(collected.size() > kParallelSplitClasses);
    std::vector<SpTsplitITEM> items;
    for (int32_t k = static_cast<int32_t>(edges.size()) - 1; k >= 0; --k) {
        if (!edges[k] || !edges[k]->isOneSided()) continue;
        if (SpTgeomBSPLcrv* c = edges[k]->curve()) c->getBoundingBox();
        items.push_back({this, k, nullptr, &collected, {}, &tol});
    }
    for (SpTsplitITEM& item : items) pool->submit(splitTask, &item);
    pool->waitAll();
    SpTsplitLISTS lists;
    for (SpTsplitITEM& item : items)
        if (!item.points.empty()) lists.emplace_back(item.edge, std::move(item.points));
    splitAndRematch(lists, tol);
}

// Cuts the edges, then matches again only between the class pairs that new pieces connect. For the
// pair (2, 5) the group is the one-sided edges listed in both class 2 and class 5.
std::vector<int32_t> SpTstitchCONTEXT::splitAndRematch(SpTsplitLISTS& lists, SpTtolerances& tol)
{
    std::vector<int32_t> pieces;
    std::set<std::pair<int32_t, int32_t>> pairs;
    cutEdges(lists, pieces, pairs, tol);
    std::vector<SpTmatchREC> results;
    for (const auto& [p, q] : pairs) {
        if (!classes[p] || !classes[q]) continue;
        std::vector<int32_t> group;
        for (int32_t k : classes[p]->edges) {
            if (k < 0 || k >= static_cast<int32_t>(edges.size()) || !edges[k] || !edges[k]->isOneSided()) continue;
            const auto& other = classes[q]->edges;
            if (std::find(other.begin(), other.end(), k) == other.end()) continue;
            // addPiece enters a piece that starts and ends in one class twice in that class's
            // list, so an index can turn up again.
            if (std::find(group.begin(), group.end(), k) == group.end()) group.push_back(k);
        }
        matchEdgeGroup(group, p, q, results, tol, false);
    }
    // Linking waits until the groups are all matched, so that no link changes which edges count as
    // one-sided for a later group.
    for (const SpTmatchREC& r : results) linkEdgePair(r.first, r.second, r.seam != 0, r.sameSense != 0);
    return pieces;
}

// Creates the piece and enters it in edges, the source's piece list and its end classes. The
// source must already be held by pieceMap, whose reference keeps it alive.
int32_t SpTstitchCONTEXT::addPiece(SpTequvEDGE* source, SpTequvEDGE* cut, SpTgeomBSPLcrv* curve, int32_t from,
                                   int32_t to)
{
    auto* piece = new SpTequvEDGE;
    piece->edge = cut->edge;
    piece->source = source;
    piece->startClass = from;
    // A closed piece has no second class: from 4 to 4 is stored as start 4 and end -1.
    piece->endClass = to == from ? -1 : to;
    piece->pieceCurve = curve;
    SpTrCOUNT::addRef(curve);
    edges.emplace_back(piece);
    // edgeParents grows along with edges, so one index serves both.
    edgeParents.push_back(-1);
    const int32_t index = static_cast<int32_t>(edges.size()) - 1;
    pieceMap[source].push_back(piece);
    for (int32_t c : {from, to})
        if (c >= 0 && classes[c]) classes[c]->edges.push_back(index);
    return index;
}

void SpTstitchCONTEXT::cutEdges(SpTsplitLISTS& lists, std::vector<int32_t>& newPieces,
                                std::set<std::pair<int32_t, int32_t>>& classPairs, SpTtolerances& tol)
{
    const double sameKnot = 200.0 * tol.sameKnotTolerance;
    // Walked from the back: splitAtAllVertices lists edges by falling index, so they are cut and
    // their pieces numbered in rising order.
    for (auto entry = lists.rbegin(); entry != lists.rend(); ++entry) {
        const int32_t k = entry->first;
        std::vector<SpTsplitPOINT>& points = entry->second;
        if (!edges[k]) continue;
        // The flag is set in each mode, but only mode 1 stops, leaving this edge and those still
        // to come uncut. Other modes go on with the full set of points.
        if (points.size() > kMaxSplitPoints) {
            flags |= kStitchTooManySplits;
            if (mode == 1) return;
        }
        std::sort(points.begin(), points.end(),
                  [](const SpTsplitPOINT& a, const SpTsplitPOINT& b) { return a.param < b.param; });
        // Holds a reference of its own, because addPiece can move the storage of edges and slot k
        // is emptied before the last use of E could end.
        SpTrefHOLDER<SpTequvEDGE> E(edges[k].get());
        SpTgeomBSPLcrv* curve = E->curve();
        if (!curve) continue;
        const size_t n = points.size();
        // Slot 0 stands for the curve's start and slots 1 to n for the sorted points; a marked
        // point is not cut at.
        std::vector<bool> marked(n + 1, false);
        double refParam = curve->rangeStart(), refPoint[3], endPoint[3];
        curve->getStartPoint(refPoint);
        curve->getEndPoint(endPoint);
        for (size_t i = 1; i <= n; ++i) {
            double p[3];
            pointAt(*curve, points[i - 1].param, p);
            // Points too close together are both marked, not just the second. With sameKnot at
            // 0.001, points at 0.3 and 0.3005 differ by 0.0005, so neither becomes a cut.
            if (std::fabs(points[i - 1].param - refParam) < sameKnot || squaredDistance(p, refPoint) < 4.0 * v2)
                marked[i] = marked[i - 1] = true;
            refParam = points[i - 1].param;
            std::copy(p, p + 3, refPoint);
        }
        if (std::fabs(curve->rangeEnd() - refParam) < sameKnot || squaredDistance(endPoint, refPoint) < 4.0 * v2)
            marked[n] = true;
        // A point with marked neighbours on both sides is given up too: marks on 1 and 3 also mark
        // 2.
        for (size_t i = 1; i + 1 <= n; ++i)
            if (marked[i - 1] && marked[i + 1]) marked[i] = true;
        // With no point left the edge stays whole, and this is decided before pieceMap or the
        // classes are touched. Slot 0 is left out as it is no split point.
        if (std::all_of(marked.begin() + 1, marked.end(), [](bool b) { return b; })) continue;
        // A piece cut again still refers to the first edge, so the pieces from repeated cycles
        // gather under one key.
        SpTequvEDGE* source = E->source ? E->source : E.get();
        if (!pieceMap.count(source)) {
            // Taken once per key, so the source outlives the emptying of its slot in edges.
            SpTrCOUNT::addRef(source);
            pieceMap[source];
        }
        auto& list = pieceMap[source];
        // If E is itself a piece, its parts take its place in the list.
        list.erase(std::remove(list.begin(), list.end(), E.get()), list.end());
        double cut = curve->rangeStart();
        int32_t previous = E->startClass;
        bool skipped = false;
        for (size_t i = 1; i <= n; ++i) {
            if (marked[i]) {
                skipped = true;
                continue;
            }
            const SpTsplitPOINT& sp = points[i - 1];
            SpTgeomBSPLcrv* part = subCurve(*curve, cut, sp.param, tol);
            if (!part) continue;
            const int32_t index = addPiece(source, E.get(), part, previous, sp.vertexClass);
            SpTequvVTX& cls = *classes[sp.vertexClass];
            if (cls.pointCount() > 10) flags |= kStitchClassTooBig;
            double end[3];
            part->getEndPoint(end);
            cls.extraPoints.insert(cls.extraPoints.end(), end, end + 3);
            // A part that runs across marked points is kept but not reported for matching. With
            // points 0.2, 0.2005 and 0.6 and the first two marked, the part from the start to 0.6
            // goes unreported, while the one after 0.6 is reported.
            if (!skipped) {
                newPieces.push_back(index);
                // Ordered by size, so (5, 2) and (2, 5) become one entry in the set.
                classPairs.insert(std::minmax(previous, sp.vertexClass));
            }
            skipped = false;
            cut = sp.param;
            previous = sp.vertexClass;
        }
        // A closed edge has no end class, so its last part returns to the start class.
        const int32_t last = E->endClass >= 0 ? E->endClass : E->startClass;
        if (SpTgeomBSPLcrv* part = subCurve(*curve, cut, curve->rangeEnd(), tol)) {
            const int32_t index = addPiece(source, E.get(), part, previous, last);
            if (!skipped) {
                newPieces.push_back(index);
                classPairs.insert(std::minmax(previous, last));
            }
        }
        for (int32_t c : {E->startClass, E->endClass}) {
            if (c < 0 || !classes[c]) continue;
            auto& l = classes[c]->edges;
            l.erase(std::remove(l.begin(), l.end(), k), l.end());
        }
        // The slot is emptied and not erased, because the classes refer to edges by index and
        // later indices must not shift.
        edges[k].reset();
    }
}

// Takes a piece out of edges and its classes, and optionally its end point out of the end class. A
// closed piece, or one not found from firstPieceIndex on, is left alone. The pointer may be dead
// after the call.
void SpTstitchCONTEXT::dropPiece(SpTequvEDGE* piece, bool removeJoint)
{
    int32_t index = -1;
    for (int32_t k = static_cast<int32_t>(edges.size()) - 1; k >= firstPieceIndex; --k)
        if (edges[k].get() == piece) {
            index = k;
            break;
        }
    if (index < 0 || piece->endClass < 0) return;
    for (int32_t c : {piece->startClass, piece->endClass}) {
        if (c < 0 || !classes[c]) continue;
        auto& l = classes[c]->edges;
        l.erase(std::remove(l.begin(), l.end(), index), l.end());
    }
    if (removeJoint && piece->pieceCurve && classes[piece->endClass]) {
        double end[3];
        piece->pieceCurve->getEndPoint(end);
        auto& extra = classes[piece->endClass]->extraPoints;
        // Three doubles make one point: nine values are tested as points 2, 1 and 0, and a hit on
        // 2 erases values 6 to 8. Only one is removed, as each cut adds one.
        for (size_t i = extra.size() / 3; i-- > 0;)
            if (squaredDistance(&extra[3 * i], end) < kJointDistance2) {
                extra.erase(extra.begin() + 3 * i, extra.begin() + 3 * i + 3);
                break;
            }
    }
    edges[index].reset();
}

// Joins neighbouring pieces that found no partner, so cuts that led to nothing disappear. For
// unmatched, unmatched, matched, unmatched, the first two become one piece and the others stay.
void SpTstitchCONTEXT::consolidatePieces()
{
    for (auto& [S, pieces] : pieceMap) {
        if (std::all_of(pieces.begin(), pieces.end(), [](const SpTequvEDGE* p) { return p->partner != nullptr; }))
            continue;
        // A copy, because addPiece appends to this same list while the loop runs.
        std::vector<SpTequvEDGE*> order = pieces;
        std::sort(order.begin(), order.end(), [](const SpTequvEDGE* a, const SpTequvEDGE* b) {
            auto mid = [](const SpTequvEDGE* p) { return 0.5 * (p->pieceCurve->rangeStart() + p->pieceCurve->rangeEnd()); };
            return mid(a) < mid(b);
        });
        std::vector<SpTequvEDGE*> kept;
        std::vector<SpTequvEDGE*> run;
        auto join = [&](bool trailing) {
            if (run.size() < 2) {
                kept.insert(kept.end(), run.begin(), run.end());
                run.clear();
                return;
            }
            // Range and end classes are read now, since the pieces may be gone once dropped.
            const double a = run.front()->pieceCurve->rangeStart(), b = run.back()->pieceCurve->rangeEnd();
            const int32_t from = run.front()->startClass;
            const int32_t to = run.back()->endClass >= 0 ? run.back()->endClass : run.back()->startClass;
            // When no piece found a partner, the source edge itself goes back into edges and no
            // joined piece is made.
            if (trailing && run.size() == order.size()) {
                for (SpTequvEDGE* p : run) dropPiece(p, true);
                run.clear();
                SpTrCOUNT::addRef(S);
                // adopt takes over the reference just added, which is separate from the one
                // pieceMap holds for its key.
                edges.emplace_back(SpTrefHOLDER<SpTequvEDGE>::adopt(S));
                edgeParents.push_back(-1);
                const int32_t index = static_cast<int32_t>(edges.size()) - 1;
                for (int32_t c : {S->startClass, S->endClass})
                    if (c >= 0 && classes[c]) classes[c]->edges.push_back(index);
                return;
            }
            // The last piece keeps its end point because the joined piece ends there too. In a run
            // of three, the first two joints go and the third stays.
            for (size_t i = 0; i < run.size(); ++i) dropPiece(run[i], i + 1 < run.size());
            run.clear();
            SpTgeomBSPLcrv* whole = S->edge ? S->edge->curve : nullptr;
            // The range is cut from the source's full curve, which relies on pieces keeping the
            // parameters of that curve.
            SpTgeomBSPLcrv* part = whole ? subCurve(*whole, a, b, toleranceSettings) : nullptr;
            if (part) kept.push_back(edges[addPiece(S, S, part, from, to)].get());
        };
        for (SpTequvEDGE* p : order) {
            if (p->partner) {
                join(false);
                kept.push_back(p);
            } else {
                run.push_back(p);
            }
        }
        // Closes the run still open at the end; only this call can find the whole edge unmatched.
        join(true);
        pieces = kept;
    }
}
