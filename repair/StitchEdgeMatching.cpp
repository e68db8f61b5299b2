// Edge matching of a stitch pass: edges between the same two vertex classes are measured against
// each other and paired; groups with more than one choice keep the best pairs and mark the rest.
#include "repair/SpTstitchCONTEXT.h"

#include "foundation/SpTmsgLOG.h"
#include "foundation/SpTtolerances.h"
#include "geometry/CurveLength.h"
#include "geometry/CurveMatching.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/SpTdbBODY.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

namespace {

// Pairs the one-sided edges of a stitch context whose vertices are already grouped into classes.
// matchEdges runs matchClassEdges for each class, in the pool or inline; that measures pairs with
// edgePairDeviation, settles competing pairs in resolveConflicts and writes match records. Linking
// waits until all tasks are done, because linkEdgePair changes the edges and class lists that the
// tasks read. remapAfterLinking then redirects the stored edge indices to the surviving edges.
double distanceBetween(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The circle through a rational quadratic arc's ends and middle; 0 for anything else.
double arcRadius(SpTgeomBSPLcrv* c)
{
    if (!c || c->degree() != 2 || c->nonRational) return 0.0;
    double p[3], q[3], r[3], mid[6];
    c->getStartPoint(p);
    c->getEndPoint(r);
    c->evalDerivs(0.5 * (c->rangeStart() + c->rangeEnd()), 0, mid, false, false);
    for (int k = 0; k < 3; ++k) q[k] = mid[k];
    // The circumradius is the product of the three sides over four times the area: sides 3, 4 and
    // 5 give s = 6, area 6 and radius 60 / 24 = 2.5.
    const double a = distanceBetween(p, q), b = distanceBetween(q, r), d = distanceBetween(p, r);
    const double s = 0.5 * (a + b + d);
    // Rounding can push the product slightly below zero for nearly collinear points; it is then
    // taken as 0 and the radius comes out as 0.
    const double area = std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - d)));
    return area > 0.0 ? a * b * d / (4.0 * area) : 0.0;
}

// The curve's arc length over its range, measured once per equivalence edge and curve.
double lengthOf(SpTequvEDGE& eq, SpTgeomBSPLcrv& curve, SpTtolerances& tol)
{
    // A negative length means not yet measured, and a different curve on the same edge forces a
    // new measurement.
    if (eq.measuredCurve != &curve || eq.arcLength < 0.0) {
        eq.arcLength = arcLengthBetween(curve, curve.rangeStart(), curve.rangeEnd(), tol);
        eq.measuredCurve = &curve;
    }
    return eq.arcLength;
}

// Edge matching gives classes from this index up to the pool; the first ones stay inline.
constexpr int32_t kInlineHeadClasses = 11;
// More edges than this between two classes (or closed at one) is a conflict.
constexpr size_t kMaxGroup = 8;

} // namespace

// The index a must be one of the edge's ends. For an edge closed at a, the result is its negative
// endClass.
int32_t SpTstitchCONTEXT::otherEnd(const SpTequvEDGE& eq, int32_t a) const
{
    return eq.startClass == a ? eq.endClass : eq.startClass;
}

void SpTstitchCONTEXT::appendResult(std::vector<SpTmatchREC>& results, const SpTmatchREC& rec)
{
    pool->lockData();
    results.push_back(rec);
    pool->unlockData();
}

bool SpTstitchCONTEXT::tooBigGroup()
{
    // Tasks of several classes can set the flag at the same time.
    pool->lockTasks();
    flags |= kStitchGroupTooBig;
    pool->unlockTasks();
    // Callers drop the group only in mode 1; in other modes the flag is set and the group is still
    // matched.
    return mode == 1;
}

void SpTstitchCONTEXT::matchEdges(SpTtolerances& tol)
{
    std::vector<SpTmatchREC> results;
    // Each link uses up two edges, so half the edges, rounded up, is enough room: 7 edges reserve
    // 4.
    results.reserve((edges.size() + 1) / 2);
    // Sized once, because the rows keep pointers into it while tasks run; the same holds for the
    // rows themselves.
    std::vector<std::vector<SpTmatchREC>> perClass(classes.size());
    struct Row {
        SpTstitchCONTEXT* context;
        int32_t a;
        std::vector<SpTmatchREC>* out;
        const SpTtolerances* settings;
    };
    std::vector<Row> rows(classes.size());
    auto task = [](SpTworkPOOL*, void* item, SpTworkITEM*) {
        auto* row = static_cast<Row*>(item);
        // Each task works on its own copy, as the matching functions take the tolerances by
        // non-const reference.
        SpTtolerances copy(*row->settings);
        row->context->matchClassEdges(row->a, *row->out, copy);
    };
    for (int32_t a = static_cast<int32_t>(classes.size()) - 1; a >= 0; --a) {
        if (!classes[a]) continue;
        // A class with one vertex joined nothing, so it is passed over unless single classes are
        // asked for.
        if (!considerSingleClasses && classes[a]->vertices.size() <= 1) continue;
        rows[a] = {this, a, &perClass[a], &tol};
        if (pool->isThreaded() && a >= kInlineHeadClasses)
            pool->submit(task, &rows[a]);
        else
            task(nullptr, &rows[a], nullptr);
    }
    // The tasks use local rows, results and tolerances, so they must finish before the results are
    // read or this function returns.
    pool->waitAll();
    // Each class's results in the order a sequential run from the last class makes them, so that
    // pooled and inline runs link alike.
    for (int32_t a = static_cast<int32_t>(classes.size()) - 1; a >= 0; --a)
        results.insert(results.end(), perClass[a].begin(), perClass[a].end());
    for (const SpTmatchREC& r : results) linkEdgePair(r.first, r.second, r.seam != 0, r.sameSense != 0);
    if (!results.empty()) remapAfterLinking();
}

void SpTstitchCONTEXT::matchClassEdges(int32_t a, std::vector<SpTmatchREC>& results, SpTtolerances& tol)
{
    matchClosedEdges(a, results, tol);
    // The map finds a group by its other class, while the order list keeps the classes as first
    // met, so the results follow the class's edge list.
    std::map<int32_t, std::vector<int32_t>> groups;
    std::vector<int32_t> order;
    for (int32_t k : classes[a]->edges) {
        const SpTequvEDGE* eq = k >= 0 && k < static_cast<int32_t>(edges.size()) ? edges[k].get() : nullptr;
        if (!eq || !eq->isOneSided() || eq->endClass < 0) continue;
        const int32_t b = otherEnd(*eq, a);
        // An edge is taken only from the higher of its two classes: one between 7 and 3 is handled
        // at 7 and skipped at 3. Each group is thus matched once, and no two tasks write the same
        // edge's cached length.
        if (b < 0 || b >= a || !classes[b]) continue;
        if (!considerSingleClasses && classes[b]->vertices.size() <= 1) continue;
        std::vector<int32_t>& group = groups[b];
        // A class can list an edge twice, which would otherwise make a pair of the edge with
        // itself.
        if (std::find(group.begin(), group.end(), k) != group.end()) continue;
        if (group.empty()) order.push_back(b);
        group.push_back(k);
    }
    for (int32_t b : order)
        if (groups[b].size() >= 2) matchEdgeGroup(groups[b], a, b, results, tol, true);
}

void SpTstitchCONTEXT::matchClosedEdges(int32_t a, std::vector<SpTmatchREC>& results, SpTtolerances& tol)
{
    std::vector<int32_t> closed;
    for (int32_t k : classes[a]->edges) {
        const SpTequvEDGE* eq = k >= 0 && k < static_cast<int32_t>(edges.size()) ? edges[k].get() : nullptr;
        // A negative endClass marks an edge closed at one class; the others are left to
        // matchClassEdges.
        if (!eq || !eq->isOneSided() || eq->endClass >= 0) continue;
        if (std::find(closed.begin(), closed.end(), k) == closed.end()) closed.push_back(k);
    }
    if (closed.size() < 2) return;
    if (closed.size() > kMaxGroup && tooBigGroup()) return;
    // Two edges make a single pair with nothing to choose between, so the costlier quality measure
    // is left out.
    const bool two = closed.size() == 2;
    std::vector<SpTmatchREC> candidates;
    std::vector<double> devs;
    for (size_t i = 0; i < closed.size(); ++i)
        for (size_t j = i + 1; j < closed.size(); ++j) {
            const int32_t k = closed[i], l = closed[j];
            SpTdbEDGEuse* uk = edges[k]->firstUse();
            SpTdbEDGEuse* ul = edges[l]->firstUse();
            // Closed edges of the same face are not paired here; there is no seam test as in
            // matchEdgeGroup.
            if (!uk || !ul || uk->getFace() == ul->getFace()) continue;
            // With no second end to compare, -1 makes edgePairDeviation find the sense from the
            // start tangents.
            int32_t sense = -1;
            double quality = 0.0;
            const double d = edgePairDeviation(k, l, sense, two ? nullptr : &quality, tol);
            if (d == DBL_MAX) continue;
            const SpTmatchREC rec{k, l, two ? d : quality, static_cast<uint8_t>(sense == 0), 0};
            if (two) return appendResult(results, rec);
            candidates.push_back(rec);
            devs.push_back(d);
        }
    resolveCandidates(candidates, devs, results);
}

void SpTstitchCONTEXT::matchEdgeGroup(const std::vector<int32_t>& group, int32_t a, int32_t b,
                                      std::vector<SpTmatchREC>& results, SpTtolerances& tol, bool seamCheck)
{
    const size_t n = group.size();
    if (n <= 1) return;
    if (n > kMaxGroup && tooBigGroup()) return;
    std::vector<bool> startsAtA(n);
    for (size_t k = 0; k < n; ++k) startsAtA[k] = edges[group[k]]->startClass == a;
    // The quality only ranks rival pairs, so it is skipped for two edges, and also for inBodyOnly,
    // where the deviation is the key.
    const bool wantQuality = !(n == 2 || inBodyOnly);
    std::vector<SpTmatchREC> candidates;
    std::vector<double> devs;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const int32_t k = group[i], l = group[j];
            // Edges that both start at a run the same way and get 0; if one starts at b they run
            // against each other and get 1.
            int32_t s = startsAtA[i] == startsAtA[j] ? 0 : 1;
            SpTdbEDGEuse* uk = edges[k]->firstUse();
            SpTdbEDGEuse* ul = edges[l]->firstUse();
            if (!uk || !ul) continue;
            bool seam = false;
            if (uk->getFace() == ul->getFace()) {
                // Two edges of one face may be joined only where its surface closes on itself.
                if (!seamCheck || !isSeamPair(k, l, s, tol)) continue;
                seam = true;
            }
            double quality = 0.0;
            const double d = edgePairDeviation(k, l, s, wantQuality ? &quality : nullptr, tol);
            if (d == DBL_MAX) continue;
            // Compared as the rule states them, a length against squared lengths: these are the
            // thresholds stored models were stitched with.
            if (d > 0.25 * m * m) {
                // For two arcs of radius 1 the limit is 0.225 * 4 = 0.9, so a deviation of 1 is
                // refused. A curve that is no arc has radius 0 and skips this test.
                const double rA = arcRadius(edges[k]->curve()), rB = arcRadius(edges[l]->curve());
                if (rA > 0.0 && rB > 0.0 && d > 0.225 * (rA + rB) * (rA + rB)) continue;
            }
            const SpTmatchREC rec{k, l, inBodyOnly ? d : quality, static_cast<uint8_t>(1 - s),
                                  static_cast<uint8_t>(seam)};
            // With two edges the key can be an unmeasured 0, which does no harm because no other
            // pair is compared with it.
            if (n == 2) return appendResult(results, rec);
            candidates.push_back(rec);
            devs.push_back(d);
        }
    resolveCandidates(candidates, devs, results);
}

void SpTstitchCONTEXT::resolveCandidates(std::vector<SpTmatchREC>& candidates, const std::vector<double>& devs,
                                         std::vector<SpTmatchREC>& results)
{
    if (candidates.empty()) return;
    // A lone candidate has no rival, so it is taken as it is and the group's other edges are not
    // marked ambiguous.
    if (candidates.size() == 1) return appendResult(results, candidates[0]);
    resolveConflicts(candidates, devs, results);
}

void SpTstitchCONTEXT::resolveConflicts(std::vector<SpTmatchREC>& candidates, const std::vector<double>& devs,
                                        std::vector<SpTmatchREC>& results)
{
    std::vector<int32_t> left;
    // Collects each edge that occurs in a candidate; those still here after the choice are the
    // ambiguous ones.
    for (const SpTmatchREC& c : candidates)
        for (int32_t x : {c.first, c.second})
            if (std::find(left.begin(), left.end(), x) == left.end()) left.push_back(x);
    // A deviation compared with the squared vertex tolerance, as the rule states it.
    bool anyWide = false;
    for (double d : devs) anyWide |= d > v2;
    // One wide pair switches all keys from quality to deviation, so that the keys compared below
    // are of one kind.
    if (anyWide)
        for (size_t i = 0; i < candidates.size(); ++i) candidates[i].key = devs[i];
    std::vector<bool> usable(candidates.size(), true);
    std::vector<SpTmatchREC> chosen;
    int32_t lastFirst = -1;
    // Greedy choice: the smallest key wins, the earlier candidate on a tie, and every candidate
    // sharing an edge with it drops out. With 1-2 at 0.1, 2-3 at 0.05 and 3-4 at 0.2, the pair 2-3
    // is chosen, both others fall away, and edges 1 and 4 are left over.
    for (;;) {
        size_t best = candidates.size();
        for (size_t i = 0; i < candidates.size(); ++i)
            if (usable[i] && candidates[i].key < DBL_MAX / 10 && (best == candidates.size() || candidates[i].key < candidates[best].key))
                best = i;
        if (best == candidates.size()) break;
        const SpTmatchREC c = candidates[best];
        usable[best] = false;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const SpTmatchREC& o = candidates[i];
            if (o.first == c.first || o.first == c.second || o.second == c.first || o.second == c.second) usable[i] = false;
        }
        chosen.push_back(c);
        lastFirst = c.first;
        left.erase(std::remove(left.begin(), left.end(), c.first), left.end());
        left.erase(std::remove(left.begin(), left.end(), c.second), left.end());
    }
    pool->lockData();
    results.insert(results.end(), chosen.begin(), chosen.end());
    pool->unlockData();
    if (left.empty()) return;
    // The count belongs to the whole context and is raised by tasks of several classes.
    pool->lockTasks();
    for (int32_t x : left) {
        // Every leftover edge points to the first edge of the last pair chosen, whether or not it
        // was a candidate with that edge. In the example above, edges 1 and 4 get 2.
        edges[x]->ambiguity = lastFirst;
        ++ambiguousCount;
    }
    pool->unlockTasks();
    // The largest number of edge pairs, within a connected part of the candidate graph around a
    // chosen pair, that were no candidates.
    int64_t deficiency = 0;
    std::vector<int32_t> reached;
    for (auto r = chosen.rbegin(); r != chosen.rend(); ++r) {
        // A chosen pair in a part already walked would only give the same figure again.
        if (std::find(reached.begin(), reached.end(), r->first) != reached.end()) continue;
        std::vector<int32_t> nodes{r->first};
        // The list grows while it is walked, so it is read by index; an iterator would be
        // invalidated by push_back.
        for (size_t at = 0; at < nodes.size(); ++at)
            for (const SpTmatchREC& c : candidates) {
                int32_t other = c.first == nodes[at] ? c.second : c.second == nodes[at] ? c.first : -1;
                if (other >= 0 && std::find(nodes.begin(), nodes.end(), other) == nodes.end()) nodes.push_back(other);
            }
        int64_t links = 0;
        // Testing one end is enough, because both edges of a candidate are in the same connected
        // part.
        for (const SpTmatchREC& c : candidates)
            if (std::find(nodes.begin(), nodes.end(), c.first) != nodes.end()) ++links;
        reached.insert(reached.end(), nodes.begin(), nodes.end());
        const int64_t b = static_cast<int64_t>(nodes.size());
        // Four edges allow 4 * 3 / 2 = 6 pairs; with 3 candidates the deficiency is 3, which is
        // above the limit of 2 and gets logged.
        deficiency = std::max(deficiency, b * (b - 1) / 2 - links);
    }
    if (deficiency <= 2) return;
    // Held across the whole message, so that lines from other tasks written under this lock cannot
    // mix with it.
    pool->lockTasks();
    msgLog.appendNarrowText("RankDeficiency = ").appendInt(static_cast<int32_t>(deficiency));
    msgLog.endLine();
    ++rankDeficientGroups;
    pool->unlockTasks();
}

// Returns the largest acceptable measure of how far the two curves lie apart, or DBL_MAX when they
// do not match. A sense of -1 is replaced by the one found, and quality may be null when the
// caller has nothing to rank.
double SpTstitchCONTEXT::edgePairDeviation(int32_t k, int32_t l, int32_t& sense, double* quality, SpTtolerances& tol)
{
    SpTgeomBSPLcrv* A = edges[k]->curve();
    SpTgeomBSPLcrv* B = edges[l]->curve();
    if (!A || !B) return DBL_MAX;
    if (sense == -1) {
        // Point, then unit tangent.
        double ta[6], tb[6];
        const bool both = A->evalUnitTangent(A->rangeStart(), ta, false) == 1 &&
                          B->evalUnitTangent(B->rangeStart(), tb, false) == 1;
        // Start tangents pointing the same way give 0. If either tangent cannot be found, the
        // edges are taken as running in opposite directions.
        sense = both && ta[3] * tb[3] + ta[4] * tb[4] + ta[5] * tb[5] > 0.0 ? 0 : 1;
    }
    double tolerance = e;
    const double lengths[2] = {lengthOf(*edges[k], *A, tol), lengthOf(*edges[l], *B, tol)};
    if (mode == 1) {
        const double shorter = std::min(lengths[0], lengths[1]);
        // A curve of no length cannot be matched and would make the division below fail.
        if (shorter == 0.0) return DBL_MAX;
        double as[3], ae[3], bs[3], be[3];
        A->getStartPoint(as);
        A->getEndPoint(ae);
        B->getStartPoint(bs);
        B->getEndPoint(be);
        // The ends are paired by sense: when the curves run in opposite directions, the end of one
        // is compared with the start of the other.
        const double gap = sense == 1 ? std::max(distanceBetween(ae, bs), distanceBetween(as, be))
                                      : std::max(distanceBetween(ae, be), distanceBetween(as, bs));
        const double g = gap / shorter;
        if (g > 1.0) return DBL_MAX;
        // Short edges get a tighter limit: with a shorter length of 10 and a gap of 2, g is 0.2
        // and the limit is at most (0.06 + 0.3) * 10 = 3.6.
        tolerance = std::min(e, (0.3 * g + 0.3) * shorter);
    }
    SpTbasicARRAY<double> onA(10), onB(10);
    double d = curveDeviation(sense, *A, *B, tolerance, tol, tolerance, lengths, quality ? &onA : nullptr,
                              quality ? &onB : nullptr);
    if (d == DBL_MAX) return DBL_MAX;
    // Without interior samples the curves agree at their ends only.
    if (d < 0.0) d = 0.0;
    if (!quality) return d;
    SpTdbEDGEuse* ua = edges[k]->firstUse();
    SpTdbEDGEuse* ub = edges[l]->firstUse();
    const int32_t samples = std::min(onA.count, onB.count);
    // The loop below starts at sample 1, so at least two samples are needed, and both edges need a
    // surface to take normals from.
    if (samples < 2 || !ua || !ub || !ua->getSurface() || !ub->getSurface()) return DBL_MAX;
    double sum = 0.0;
    int32_t evaluated = 0;
    for (int32_t i = 1; i < samples; ++i) {
        double uvA[2], uvB[2], foot[3], dist = 0.0;
        // A sample counts only if it is found on both faces, so the mean always rests on complete
        // pairs.
        if (findFaceUvOfEdgePoint(onA.items[i], ua, uvA, foot, &dist, tol) != 1) continue;
        if (findFaceUvOfEdgePoint(onB.items[i], ub, uvB, foot, &dist, tol) != 1) continue;
        double pa[3], na[3], pb[3], nb[3];
        int degA = 0, degB = 0;
        ua->getSurface()->evalPointNormal(uvA[0], uvA[1], pa, na, &degA, nullptr);
        ub->getSurface()->evalPointNormal(uvB[0], uvB[1], pb, nb, &degB, nullptr);
        // The absolute value ignores which side a normal points to. Quality is how far the mean is
        // from 1, so lower is better: products of 1.0 and 0.8 average 0.9 and give 0.1.
        sum += std::fabs(na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2]);
        ++evaluated;
    }
    // Without one usable sample the pair cannot be ranked and counts as no match.
    if (evaluated == 0) return DBL_MAX;
    *quality = std::fabs(1.0 - sum / evaluated);
    return d;
}

bool SpTstitchCONTEXT::isSeamPair(int32_t k, int32_t l, int32_t s, SpTtolerances& tol)
{
    SpTdbEDGEuse* uk = edges[k]->firstUse();
    SpTdbEDGEuse* ul = edges[l]->firstUse();
    if (!uk || !ul || uk->pcurves.isEmpty() || ul->pcurves.isEmpty()) return false;
    SpTgeomBSPLsrf* surface = uk->getSurface();
    if (!surface) return false;
    // Tasks of other classes may ask about the same surface, so both queries and the read of the
    // recorded tolerance stay under the lock.
    pool->lockTasks();
    const int closed = closedDirections(*surface, tol);
    const SpTsrfBDRYstat* status = boundaryStatus(*surface, tol);
    const double recorded = status ? status->tolerance : 0.0;
    pool->unlockTasks();
    if (closed < 0) return false;
    // A face runs along its seam once in each direction: edges that run the same way need uses of
    // opposite sense, and edges that run against each other need equal ones.
    if ((uk->sense != ul->sense) != (s == 0)) return false;
    // Without a boundary status the recorded value is 0, and any positive value on the left is
    // refused.
    if (v > 50.0 * recorded) return false;
    const int sk = uk->findSurfaceBoundary(v, tol), sl = ul->findSurfaceBoundary(v, tol);
    // The two uses must lie on opposite sides: side 3 needs (3 + 2) % 4 = 1, and side 0 needs 2.
    if (sk < 0 || sl < 0 || (sk + 2) % 4 != sl) return false;
    // Sides 0 and 2 lie across v (direction 0), sides 1 and 3 across u (direction 1).
    const int across = sk % 2 == 0 ? 0 : 1;
    return closed == 2 || closed == across;
}

void SpTstitchCONTEXT::linkEdgePair(int32_t k, int32_t l, bool seam, bool sameSense)
{
    // The lower index always survives, so parents point downwards and cannot form a loop.
    if (k > l) std::swap(k, l);
    SpTequvEDGE* K = edges[k].get();
    SpTequvEDGE* L = edges[l].get();
    if (!K || !L) return;
    K->setPartner(L, true);
    K->seam = L->seam = seam ? 1 : 0;
    K->sense = sameSense ? 0 : 1;
    L->setPartner(K, false);
    // Keeps the old index usable: edgeRoot leads from l to k after the slot is emptied.
    edgeParents[l] = k;
    for (int32_t c : {K->startClass, K->endClass}) {
        if (c < 0 || !classes[c]) continue;
        auto& list = classes[c]->edges;
        // Removes every occurrence, since a class can list the edge more than once.
        list.erase(std::remove(list.begin(), list.end(), l), list.end());
    }
    // Comes last, because L is used up to here; from now on loops over the edges meet a null
    // entry.
    edges[l].reset();
}

int32_t SpTstitchCONTEXT::edgeRoot(int32_t i) const
{
    // An edge that is its own parent is a root (remapAfterLinking leaves roots so): the walk
    // stops there instead of going round it up to the bound.
    for (size_t steps = 0; i >= 0 && edgeParents[i] >= 0 && edgeParents[i] != i && steps <= edgeParents.size(); ++steps)
        i = edgeParents[i];
    return i;
}

void SpTstitchCONTEXT::remapAfterLinking()
{
    // Flattens the chains in place: with parents 5 to 3 and 3 to 1, edge 5 ends at 1. Roots become
    // their own parents, which edgeRoot allows for.
    for (size_t i = 0; i < edgeParents.size(); ++i) edgeParents[i] = edgeRoot(static_cast<int32_t>(i));
    // The edge noted as a rival may itself have been merged, so the mark moves to the edge that
    // survived.
    for (auto& eq : edges)
        if (eq && eq->ambiguity >= 0) eq->ambiguity = edgeRoot(eq->ambiguity);
    for (auto& cls : classes)
        if (cls)
            for (int32_t& k : cls->edges) k = edgeRoot(k);
}

bool SpTstitchCONTEXT::allEdgesUnambiguous() const
{
    // Null entries are edges merged into a partner and are passed over; a negative ambiguity means
    // the edge is not marked.
    for (const auto& eq : edges)
        if (eq && eq->ambiguity >= 0) return false;
    return true;
}
