// The loop closer's walks: records for the uses of the open loops with their ends joined or placed
// on the sides of the parameter rectangle, the surface's configuration, and the walks along the
// loops and the sides that close the ends into loop results, making seam edges along closed sides
// and pole uses along collapsed ones.
#include "algorithms/SpTloopCLOSER.h"

#include "algorithms/PcurveEndMatching.h"
#include "foundation/SpTtolerances.h"
#include "geometry/BsplineBuilders.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SubCurves.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A squared uv distance, as the loop end matching snaps.
constexpr double kSnapSquared = 1e-5;

// Decided by address, so the end must be the one inside its record and not a copy.
int endIndex(const SpTclseEND& end) { return &end == &end.owner->ends[0] ? 0 : 1; }

// u runs along sides 0 and 2, v along 1 and 3; the loop runs forward along 0 and 1.
int alongIndex(int side) { return side % 2 == 0 ? 0 : 1; }
int crossIndex(int side) { return side % 2 == 0 ? 1 : 0; }
// Times the parameter, this gives a place that grows in loop direction on every side: on side 2, u
// = 0.8 and then 0.2 become -0.8 and -0.2.
double sideSense(int side) { return side < 2 ? 1.0 : -1.0; }

bool isCollapsedKind(int32_t kind) { return kind == kSideCollapsed || kind == kSidePartlyCollapsed; }

// Both directions are set because a walk may arrive at the pair from either end.
void link(SpTclseEND* a, SpTclseEND* b)
{
    a->joined = b;
    b->joined = a;
}

SpTdbNAMEregistry* registryOf(SpTdbMODEL* model) { return model ? &model->names : nullptr; }

SpTgeomBSPLcrv* uvSegment(const double* from, const double* to)
{
    const double a[3] = {from[0], from[1], 0.0}, b[3] = {to[0], to[1], 0.0};
    return makeLineBspline(a, b, 2, 2, false);
}

// Every control point's coordinate across the side set to the side's parameter.
void snapChainToSide(SpTdbEDGEuse* use, int side, const SpTgeomBSPLsrf& surface)
{
    const double fixed = surface.sideParameter(side);
    for (SpTpLiter<SpTgeomBSPLcrv> it(use->pcurves); it.advance();) {
        SpTgeomBSPLcrv* piece = it.item();
        if (!piece) continue;
        for (int i = 0; i <= piece->knotVector.n; ++i) {
            double p[3] = {0.0, 0.0, 0.0};
            piece->getControlPoint(i, p);
            p[crossIndex(side)] = fixed;
            piece->setControlPoint(i, p);
        }
    }
    // The control points have moved, so boxes computed from the old ones no longer fit.
    if (use->loop) use->loop->freeCurveBoxCache();
}

} // namespace

// ends[0] belongs to the edge's start, whichever way the use runs. A use of sense 1 with kind 0
// has its head at ends[1]. When a walk flips kind to 1, the head becomes ends[0], so head and tail
// must be asked for again after a turn.
SpTclseEND& headEnd(SpTclseEU& record)
{
    const SpTdbEDGEuse* use = record.edgeUse;
    // A vertex use runs from its first end unless the walk turned it.
    if (!use || use->isVertexUse()) return record.ends[record.kind == 0 ? 0 : 1];
    return record.ends[use->sense == record.kind ? 0 : 1];
}

SpTclseEND& tailEnd(SpTclseEU& record)
{
    SpTclseEND& head = headEnd(record);
    return &head == &record.ends[0] ? record.ends[1] : record.ends[0];
}

// Both ends of a vertex use give its one vertex. The result is null when the record has no use or
// the use no edge, and callers compare these pointers to decide whether ends meet.
SpTdbVERTEX* endVertex(const SpTclseEND& end)
{
    const SpTdbEDGEuse* use = end.owner ? end.owner->edgeUse : nullptr;
    if (!use) return nullptr;
    if (use->isVertexUse()) return use->vertex();
    const SpTdbEDGE* edge = use->edge();
    if (!edge) return nullptr;
    return endIndex(end) == 0 ? edge->start : edge->end;
}

void endUv(const SpTclseEND& end, const SpTgeomBSPLsrf& surface, double* uv)
{
    double p[3] = {0.0, 0.0, 0.0};
    const SpTdbEDGEuse* use = end.owner->edgeUse;
    // The edge's start is where a use of sense 0 (and a vertex use's first end) starts.
    const bool atUseStart = (endIndex(end) == 0) == (use->isVertexUse() || use->sense == 0);
    atUseStart ? use->getPcurveStart(p) : use->getPcurveEnd(p);
    uv[0] = p[0];
    uv[1] = p[1];
    // A placed end is read as lying exactly on its side, even if the pcurve stops a little short
    // of it. With two sides set, both coordinates are replaced and the result is the corner.
    for (int side : {end.side, end.secondSide})
        if (side >= 0 && side < 4) uv[crossIndex(side)] = surface.sideParameter(side);
}

// ---- collecting ------------------------------------------------------------------------------

struct SpTloopCLOSER::Walk {
    SpTclseLOOP* chain;
    // The end the loop result closes at.
    SpTclseEND* target;
    // Falls with every record appended and every corner passed. It ends walks that would otherwise
    // circle the rectangle without reaching their target.
    int32_t steps;
};

// Makes one record per use, in loop order, and marks those that run along a closed side. The
// records of a loop lie next to each other, which classifyLoopEnds needs to pair neighbours by
// index.
bool SpTloopCLOSER::collectEdgeUses(const SpTgenLIST<SpTdbLOOP*>& loops)
{
    const bool anySeam = std::find(sideKinds, sideKinds + 4, kSideClosed) != sideKinds + 4;
    for (SpTpLiter<SpTdbLOOP> it(loops); it.advance();) {
        SpTdbLOOP* loop = it.item();
        if (!loop) continue;
        const int first = records.count;
        for (SpTpLiter<SpTdbEDGEuse> u(loop->uses); u.advance();) {
            SpTclseEU* record = takeRecord();
            if (!record) return false;
            SpTdbEDGEuse* use = u.item();
            record->edgeUse = use;
            if (!anySeam || use->isVertexUse()) continue;
            const int side = use->findSurfaceBoundary(tolerance3d, *tol);
            if (side >= 0 && sideKinds[side] == kSideClosed) {
                record->side = side;
                // Opposite sides share this value: 0 for sides 0 and 2, 1 for sides 1 and 3. A run
                // can thus be matched to either side of its closed pair.
                record->sideRunDirection = side % 2;
            }
        }
        // A face whose loops could not be oriented keeps its ends open.
        if (!(loop->face && loop->face->brokenMark)) classifyLoopEnds(first, records.count - first);
    }
    return true;
}

void SpTloopCLOSER::classifyLoopEnds(int first, int count)
{
    // The index wraps so that the last use meets the first: three uses give the pairs 0-1, 1-2 and
    // 2-0. A loop of one use is paired with itself.
    for (int i = 0; i < count; ++i) placeJoin(records.items[first + i], records.items[first + (i + 1) % count]);
}

bool SpTloopCLOSER::snapToCollapsedSide(double* e, double* s, int* side) const
{
    // A collapsed side is chosen only if both ends are nearer to it than to each other and within
    // 5 percent of the range across it. With a range of 2, ends 0.7 apart and at most 0.03 from
    // the side are snapped, while ends 0.15 from it are not.
    const double gap = std::hypot(e[0] - s[0], e[1] - s[1]);
    int best = -1;
    double bestDistance = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!isCollapsedKind(sideKinds[k])) continue;
        const int c = crossIndex(k);
        const double fixed = surface->sideParameter(k);
        const double d = std::max(std::fabs(e[c] - fixed), std::fabs(s[c] - fixed));
        const double range = surface->rangeEnd(c) - surface->rangeStart(c);
        if (!(d < gap) || !(d <= 0.05 * range)) continue;
        if (best < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    if (best < 0) return false;
    // Only the coordinate across the side changes. The gap along it stays, for a pole use to
    // bridge later.
    e[crossIndex(best)] = s[crossIndex(best)] = surface->sideParameter(best);
    *side = best;
    return true;
}

// Settles what happens between two consecutive uses. Ends that meet are moved to a common point
// and linked, while ends separated by a seam or pole are given their sides and left unlinked for
// the walks to bridge.
void SpTloopCLOSER::placeJoin(SpTclseEU& a, SpTclseEU& b)
{
    SpTdbEDGEuse* previous = a.edgeUse;
    SpTdbEDGEuse* next = b.edgeUse;
    // Without a pcurve there is no uv end to judge, so these ends stay without side and link, and
    // a walk can carry on from them only through their vertex.
    if (previous->pcurves.isEmpty() || next->pcurves.isEmpty()) return;
    double e[3] = {0.0, 0.0, 0.0}, s[3] = {0.0, 0.0, 0.0};
    previous->getPcurveEnd(e);
    next->getPcurveStart(s);
    SpTclseEND& tail = tailEnd(a);
    SpTclseEND& head = headEnd(b);
    auto joinAtMidpoint = [&] {
        // Both pcurves are moved, so the chain is exactly closed in uv and not just within
        // tolerance.
        const double mid[3] = {0.5 * (e[0] + s[0]), 0.5 * (e[1] + s[1]), 0.0};
        previous->setPcurveEnd(mid);
        next->setPcurveStart(mid);
        link(&tail, &head);
    };
    auto near = [&](const double* uv, bool atEnd, double scale, int* second) {
        double direction[2];
        pcurveChainTangent(atEnd ? previous : next, atEnd, direction);
        const double t[2] = {10.0 * scale * directionTolerances[0], 10.0 * scale * directionTolerances[1]};
        return findNearbyPoleOrSeam(*surface, uv, direction, t, second, *tol, false);
    };
    const double d2 = (e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]);
    const bool seamA = a.sideRunDirection >= 0, seamB = b.sideRunDirection >= 0;
    if (!seamA && !seamB) {
        // The limit is on the squared distance: 1e-5 corresponds to a gap of about 0.003 in
        // parameter units.
        if (d2 < kSnapSquared) return joinAtMidpoint();
        int c2 = -1, b2 = -1;
        int c = near(e, true, 1.0, &c2), bs = near(s, false, 1.0, &b2);
        // One end on a side is not enough, since a walk needs to leave and return by a side. If no
        // collapsed side takes both, the gap is closed at the midpoint, whatever its width.
        if (c < 0 || bs < 0) {
            int side = -1;
            if (!snapToCollapsedSide(e, s, &side)) return joinAtMidpoint();
            previous->setPcurveEnd(e);
            next->setPcurveStart(s);
            c = bs = side;
            c2 = b2 = -1;
        }
        tail.side = c;
        tail.secondSide = c2;
        head.side = bs;
        head.secondSide = b2;
        return;
    }
    // A seam record's end takes only a side across its seam.
    auto place = [&](SpTclseEND& end, const SpTclseEU& record, const double* uv, bool atEnd, bool otherSeam) {
        int second = -1;
        const int found = near(uv, atEnd, otherSeam ? 2.5 : 1.0, &second);
        if (record.sideRunDirection < 0) {
            end.side = found;
            end.secondSide = second;
        } else if (found >= 0 && found % 2 != record.sideRunDirection) {
            end.side = found;
        } else if (second >= 0 && second % 2 != record.sideRunDirection) {
            // Near the corner of sides 3 and 0, a run along side 3 has direction 1. It passes over
            // 3, which has the same remainder, and takes 0.
            end.side = second;
        }
    };
    place(tail, a, e, true, seamB);
    place(head, b, s, false, seamA);
    // Such ends can have a side and a link at once. followLoop looks at the link first, so it does
    // not leave along the side there.
    if (d2 < kSnapSquared) joinAtMidpoint();
}

// Rebuilds the lists the walks start from and search in. It has to run after the ends are placed
// and before the first walk.
void SpTloopCLOSER::sortEndsBySide()
{
    for (auto& list : sideEnds) list.count = 0;
    sideRuns.count = 0;
    freeEnds.count = 0;
    // Filled from the last record to the first. closeFreeEnds reads its list from the back, so its
    // walks begin in collection order.
    for (int i = records.count - 1; i >= 0; --i) {
        SpTclseEU& record = records.items[i];
        const bool seam = record.sideRunDirection >= 0;
        if (seam) sideRuns.append(&record);
        for (SpTclseEND* end : {&headEnd(record), &tailEnd(record)}) {
            // An end in a corner enters the lists of both sides and can be reached along either.
            if (end->side >= 0) sideEnds[end->side].append(end);
            if (end->secondSide >= 0) sideEnds[end->secondSide].append(end);
            if (!seam && end->side < 0 && !end->joined) freeEnds.append(end);
        }
    }
    // Equal places keep their collection order, so that runs repeat exactly.
    for (int k = 0; k < 4; ++k) {
        SpTclseEND** first = sideEnds[k].items;
        std::stable_sort(first, first + sideEnds[k].count,
                         [&](const SpTclseEND* x, const SpTclseEND* y) { return along(*x, k) < along(*y, k); });
    }
}

double SpTloopCLOSER::along(const SpTclseEND& end, int side) const
{
    double uv[2];
    endUv(end, *surface, uv);
    return sideSense(side) * uv[alongIndex(side)];
}

// Codes the surface for closeAt. One closed pair gives 1 without a collapsed side, 2 with one and
// 4 with two. No closed pair gives 3 with one collapsed side and 6 with two. Two closed pairs give
// 5, and anything else 0. With two collapsed sides, collapsedSide holds the higher one.
int SpTloopCLOSER::classifySides(int* seamDirection, int* collapsedSide) const
{
    int seams = 0, poles = 0;
    *seamDirection = -1;
    *collapsedSide = -1;
    // Closed sides come as opposite pairs, so looking at sides 2 and 3 counts each pair once.
    for (int side : {2, 3}) {
        if (sideKinds[side] != kSideClosed) continue;
        ++seams;
        *seamDirection = side % 2;
    }
    for (int side = 0; side < 4; ++side) {
        if (sideKinds[side] != kSideCollapsed) continue;
        ++poles;
        *collapsedSide = side;
    }
    // Partly collapsed sides count as poles only when there is neither a seam nor a full pole.
    if (seams == 0 && poles == 0)
        for (int side = 0; side < 4; ++side) {
            if (sideKinds[side] != kSidePartlyCollapsed) continue;
            ++poles;
            *collapsedSide = side;
        }
    if (seams == 2) return 5;
    if (seams == 1) return poles == 0 ? 1 : poles == 1 ? 2 : poles == 2 ? 4 : 0;
    return poles == 1 ? 3 : poles == 2 ? 6 : 0;
}

// ---- strategies ------------------------------------------------------------------------------

bool SpTloopCLOSER::closeByClass(int configuration, int choice, int seamDirection, int collapsedSide)
{
    // Walks that succeed are not enough: a seam run left untaken still makes the attempt fail.
    return closeAt(configuration, choice, seamDirection, collapsedSide) && allSideRunsClosed();
}

bool SpTloopCLOSER::retryClose(const SpTgenLIST<SpTdbLOOP*>& loops, int seamDirection, int collapsedSide,
                               int configuration)
{
    return closeAgain(loops, seamDirection, collapsedSide, configuration, 0);
}

bool SpTloopCLOSER::retryCloseAlternate(const SpTgenLIST<SpTdbLOOP*>& loops, int seamDirection, int collapsedSide,
                                        int configuration)
{
    return closeAgain(loops, seamDirection, collapsedSide, configuration, 1);
}

// An attempt turns records, links ends and marks records as taken, so another one collects afresh.
// The order is fixed: sorting needs the placed ends, and the walks need the sorted lists.
bool SpTloopCLOSER::closeAgain(const SpTgenLIST<SpTdbLOOP*>& loops, int seamDirection, int collapsedSide,
                               int configuration, int choice)
{
    reset();
    if (!collectEdgeUses(loops)) return false;
    sortEndsBySide();
    return closeByClass(configuration, choice, seamDirection, collapsedSide);
}

namespace {

// How a walk from an end on a side starts: from the end itself, from its record's other end, or
// from the record's head or tail.
enum StartFrom { kFromEnd, kFromOther, kFromHead, kFromTail };

// The end a walk enters by decides its way. Entered at its other end, a record is left at the
// given side end, so the walk goes on along the side. Entered at the given end, it first follows
// the loop away from the side.
SpTclseEND* startEnd(SpTclseEND* end, int from)
{
    SpTclseEU& record = *end->owner;
    switch (from) {
    case kFromOther: return end == &record.ends[0] ? &record.ends[1] : &record.ends[0];
    case kFromHead: return &headEnd(record);
    case kFromTail: return &tailEnd(record);
    default: return end;
    }
}

// Counts ends, not records: a record with both ends on the side counts twice.
int untakenCount(const SpTbasicARRAY<SpTclseEND*>& ends)
{
    int n = 0;
    for (int i = 0; i < ends.count; ++i) n += ends.items[i]->owner->closed ? 0 : 1;
    return n;
}

} // namespace

bool SpTloopCLOSER::closeSideEnds(int side, int from)
{
    // Walks add no end to the lists, so the list may be read as it grows no further.
    for (int i = 0; i < sideEnds[side].count; ++i) {
        SpTclseEND* end = sideEnds[side].items[i];
        // A walk begun at an earlier end may have taken this record on its way.
        if (end->owner->closed) continue;
        if (!closeFromEnd(startEnd(end, from))) return false;
    }
    return true;
}

// Chooses, for each surface configuration, which sides to start from, in what order and from which
// end of the records. Ends on sides go before free ends, and the first walk that fails ends the
// attempt.
bool SpTloopCLOSER::closeAt(int configuration, int choice, int seamDirection, int collapsedSide)
{
    const int chosen = choice == 0 ? kFromHead : kFromTail;
    switch (configuration) {
    case 1: {
        const int lower = seamDirection, upper = seamDirection + 2;
        // closeSeamPair uses up the ends of a side in twos, one left and one reached, so an odd
        // number cannot be closed.
        if (sideEnds[lower].count % 2 != 0 || sideEnds[upper].count % 2 != 0) return false;
        return closeSeamPair(lower) && closeSeamPair(upper) && closeFreeEnds(choice);
    }
    case 2: {
        for (int side : {seamDirection, seamDirection + 2}) {
            const bool lower = side < 2;
            // True when the collapsed side is the next one after this side in loop order: 1 after
            // 0, 2 after 1, 3 after 2 and 0 after 3.
            const bool poleRule = lower ? (seamDirection == 0 ? collapsedSide + 1 : collapsedSide) == 2
                                        : collapsedSide == (seamDirection == 0 ? 3 : 0);
            for (int i = 0; i < sideEnds[side].count; ++i) {
                SpTclseEND* end = sideEnds[side].items[i];
                if (end->owner->closed) continue;
                // Counted again for each end, because every walk takes records and can change an
                // even number into an odd one.
                const bool fromOther = untakenCount(sideEnds[side]) % 2 == 0 || poleRule;
                if (!closeFromEnd(startEnd(end, fromOther ? kFromOther : kFromEnd))) return false;
            }
        }
        return closeSideEnds(collapsedSide, kFromOther) && closeFreeEnds(choice);
    }
    case 3: return closeSideEnds(collapsedSide, kFromOther) && closeFreeEnds(choice);
    case 4: {
        if (!closeSideEnds(seamDirection, chosen) || !closeSideEnds(seamDirection + 2, chosen))
            return false;
        for (int side = 0; side < 4; ++side)
            if (isCollapsedKind(sideKinds[side]) && !closeSideEnds(side, kFromHead)) return false;
        // Comes last: it turns the seam runs that no earlier walk has used into loops of their
        // own.
        return closeFreeEnds(choice) && closeAlongSeamSides();
    }
    case 5:
        for (int side = 0; side < 4; ++side)
            if (!closeSideEnds(side, chosen)) return false;
        return closeFreeEnds(choice) && closeAlongSeamSides();
    case 6:
        for (int side = 0; side < 4; ++side)
            if (isCollapsedKind(sideKinds[side]) && !closeSideEnds(side, kFromOther)) return false;
        return closeFreeEnds(choice);
    default: return closeFreeEnds(choice);
    }
}

bool SpTloopCLOSER::closeFreeEnds(int choice)
{
    for (int i = freeEnds.count - 1; i >= 0; --i) {
        SpTclseEND* end = freeEnds.items[i];
        if (end->owner->closed) continue;
        const bool isHead = end == &headEnd(*end->owner);
        // Choice 0 starts at heads and keeps the direction of the first record. Choice 1 starts at
        // tails, which turns that record around.
        if (isHead != (choice == 0)) continue;
        if (!closeFromEnd(end)) return false;
    }
    return true;
}

SpTclseLOOP* SpTloopCLOSER::newChain(Walk& walk)
{
    walk.chain = loopResults.take();
    return walk.chain;
}

// ---- walks -----------------------------------------------------------------------------------

void SpTloopCLOSER::appendToChain(Walk& walk, SpTclseEU* record, SpTclseEND* entry)
{
    // Flipping kind swaps head and tail, so afterwards the entry is the head and tailEnd gives the
    // exit. Callers rely on this when they ask for the tail right after appending.
    if (&headEnd(*record) != entry) record->kind ^= 1;
    record->closed = 1;
    walk.chain->records.appendToList(record);
    --walk.steps;
}

// Alternates between following the loop to a side and following the sides to the next end, until
// the start is reached again. Each stretch begins at the end where the last one stopped.
bool SpTloopCLOSER::closeFromEnd(SpTclseEND* start)
{
    Walk walk{nullptr, start, walkStepLimit};
    newChain(walk);
    sideStepCount = 0;
    SpTclseEND* current = start;
    for (;;) {
        SpTclseEND* stop = nullptr;
        int side = -1;
        const Step step = followLoop(walk, current, &stop, &side);
        if (step == Step::closed) return true;
        if (step == Step::failed) return false;
        SpTclseEND* reached = nullptr;
        if (!walkSides(walk, stop, side, -1, &reached)) return false;
        if (reached == walk.target) return true;
        current = reached;
    }
}

SpTloopCLOSER::Step SpTloopCLOSER::followLoop(Walk& walk, SpTclseEND* from, SpTclseEND** stop, int* side)
{
    SpTclseEND* x = from;
    for (;;) {
        // Running into a record already taken, without having met the target, means the walk
        // cannot close, and this also keeps a use from appearing in two results.
        if (walk.steps <= 0 || x->owner->closed) return Step::failed;
        appendToChain(walk, x->owner, x);
        SpTclseEND* y = &tailEnd(*x->owner);
        // closeSeamPair leaves its target along the side without taking its record, so such a walk
        // comes back to the target as the tail of the last record.
        if (y == walk.target) return Step::closed;
        if (y->joined) {
            if (y->joined == walk.target) return Step::closed;
            x = y->joined;
            continue;
        }
        // For example, an end with sides 3 and 0 goes on along side 0, because 0 follows 3 around
        // the rectangle.
        if (y->side >= 0) {
            *stop = y;
            // A corner end goes on along the side that follows the other in loop order.
            *side = y->secondSide < 0 || y->side == (y->secondSide + 1) % 4 ? y->side : y->secondSide;
            return Step::atSide;
        }
        // An open end: another open end at the same vertex carries the walk on.
        SpTdbVERTEX* vertex = endVertex(*y);
        SpTclseEND* next = nullptr;
        // The target is tried before the free ends, so the walk closes as soon as it can instead
        // of passing through another open piece at the same vertex.
        if (!walk.target->joined && endVertex(*walk.target) == vertex) next = walk.target;
        for (int i = 0; !next && i < freeEnds.count; ++i) {
            SpTclseEND* e = freeEnds.items[i];
            if (e != y && !e->joined && !e->owner->closed && endVertex(*e) == vertex) next = e;
        }
        if (!next) return Step::failed;
        link(y, next);
        if (next == walk.target) return Step::closed;
        x = next;
    }
}

bool SpTloopCLOSER::walkSides(Walk& walk, SpTclseEND* from, int side, int stopSide, SpTclseEND** reached)
{
    if (sideKinds[side] == kSideClosed) return walkSeamSide(walk, from, side, stopSide, reached);
    if (isCollapsedKind(sideKinds[side])) return walkCollapsedSide(walk, from, side, reached);
    // An ordinary side is neither seam nor pole, and nothing can be built along it to bridge the
    // ends.
    return false;
}

// Finds the nearest end strictly ahead in loop direction that is neither taken nor linked. Null
// tells the caller to go on to the corner.
SpTclseEND* SpTloopCLOSER::nextEndOnSide(int side, const SpTclseEND* from, const SpTclseEND* target)
{
    const double eps = 1e-9 * surface->maxParamSpan();
    const double x = along(*from, side);
    SpTclseEND* best = nullptr;
    double bestAt = 0.0;
    auto consider = [&](SpTclseEND* e) {
        if (e == from) return;
        // The target is exempt because its record is usually taken first in the walk. Without
        // this, the walk could not find its way back to the start.
        if (e != target && (e->owner->closed || e->joined)) return;
        const double at = along(*e, side);
        if (at > x + eps && (!best || at < bestAt)) {
            best = e;
            bestAt = at;
        }
    };
    for (int i = 0; i < sideEnds[side].count; ++i) consider(sideEnds[side].items[i]);
    // If the target was already seen in the list, this second look changes nothing, since an equal
    // place does not replace the best one.
    if (target && (target->side == side || target->secondSide == side)) consider(const_cast<SpTclseEND*>(target));
    return best;
}

// Looks for an untaken seam run that touches the vertex and leads ahead along the side. Reusing it
// spares stepAlongSeam a second edge over the same stretch.
SpTclseEU* SpTloopCLOSER::findSeamItemAt(SpTdbVERTEX* vertex, int side, SpTclseEND** entry)
{
    const double eps = 1e-9 * surface->maxParamSpan();
    SpTclseEU* found = nullptr;
    for (int i = 0; i < sideRuns.count; ++i) {
        SpTclseEU* record = sideRuns.items[i];
        if (record->closed || record->sideRunDirection != side % 2) continue;
        for (SpTclseEND* e : {&headEnd(*record), &tailEnd(*record)}) {
            SpTclseEND* other = e == &record->ends[0] ? &record->ends[1] : &record->ends[0];
            // The far end must lie ahead of the entry, otherwise the run would lead back against
            // the loop direction.
            if (endVertex(*e) != vertex || !(along(*other, side) > along(*e, side) + eps)) continue;
            // One entered at its head needs no turning: it wins over its partner.
            if (!found || e == &headEnd(*record)) {
                found = record;
                *entry = e;
            }
            if (e == &headEnd(*record)) return found;
        }
    }
    return found;
}

// Finds where the next seam run begins or ends, strictly between two points, so that a new edge
// stops there and does not run across it.
bool SpTloopCLOSER::nearestSeamEndBetween(const double* from, const double* to, int side, SpTdbVERTEX** vertex,
                                          double* at)
{
    const int a = alongIndex(side);
    const double eps = 1e-9 * surface->maxParamSpan();
    // Signed so that lo is the start on every side: from u = 0.9 to 0.1 on side 2 the bounds are
    // -0.9 and -0.1. The parameter handed back is the unsigned one.
    const double lo = sideSense(side) * from[a], hi = sideSense(side) * to[a];
    bool any = false;
    double best = 0.0;
    for (int i = 0; i < sideRuns.count; ++i) {
        SpTclseEU* record = sideRuns.items[i];
        if (record->closed || record->sideRunDirection != side % 2) continue;
        for (const SpTclseEND& e : record->ends) {
            double uv[2];
            endUv(e, *surface, uv);
            const double p = sideSense(side) * uv[a];
            if (!(p > lo + eps && p < hi - eps) || (any && p >= best)) continue;
            any = true;
            best = p;
            *vertex = endVertex(e);
            *at = uv[a];
        }
    }
    return any;
}

SpTclseEND* SpTloopCLOSER::stepAlongSeam(Walk& walk, SpTclseEND* current, int side, const double* limit,
                                         SpTdbVERTEX* limitVertex, int corner)
{
    const int a = alongIndex(side);
    SpTclseEND* entry = nullptr;
    SpTclseEU* record = findSeamItemAt(endVertex(*current), side, &entry);
    if (record) {
        const SpTclseEND* other = entry == &record->ends[0] ? &record->ends[1] : &record->ends[0];
        // A run that reaches past the limit would carry the walk beyond the end it is heading for,
        // so a new, shorter edge is made in its place.
        if (along(*other, side) > sideSense(side) * limit[a] + 1e-9 * surface->maxParamSpan()) record = nullptr;
    }
    if (record) {
        // The run may have been found on the opposite side of the closed pair, so its pcurves are
        // moved onto the side being walked.
        snapChainToSide(record->edgeUse, side, *surface);
        record->side = side;
    } else {
        double here[2];
        endUv(*current, *surface, here);
        SpTdbVERTEX* vertex = limitVertex;
        double at = limit[a];
        // A seam end in between takes over as the stopping vertex. The corner vertex is looked up,
        // and if need be created, only when there is neither such an end nor a vertex at the
        // limit.
        if (!nearestSeamEndBetween(here, limit, side, &vertex, &at) && !vertex) vertex = findCornerVertex(corner);
        record = addSeamEdge(side, endVertex(*current), here[a], vertex, at);
        if (!record) return nullptr;
        entry = &headEnd(*record);
    }
    link(current, entry);
    appendToChain(walk, record, entry);
    return &tailEnd(*record);
}

// Steps from edge to edge until the current end and the goal have the same vertex, then links
// them. If they share it from the start, no edge is added.
bool SpTloopCLOSER::followSeamSide(Walk& walk, SpTclseEND* from, SpTclseEND* to, int side)
{
    double limit[2];
    endUv(*to, *surface, limit);
    SpTclseEND* current = from;
    for (;;) {
        if (walk.steps <= 0) return false;
        if (endVertex(*current) == endVertex(*to)) {
            link(current, to);
            return true;
        }
        current = stepAlongSeam(walk, current, side, limit, endVertex(*to), -1);
        if (!current) return false;
    }
}

SpTclseEND* SpTloopCLOSER::followSideToCorner(Walk& walk, SpTclseEND* from, int side)
{
    // Side k ends at corner k + 1, which is also the number of the side that begins there: side 3
    // ends at corner 0.
    const int corner = (side + 1) % 4;
    if (sideKinds[corner] == kSideOrdinary) return nullptr;
    const int a = alongIndex(side);
    const double eps = 1e-9 * surface->maxParamSpan();
    double cornerUv[2];
    surface->cornerParams(corner, cornerUv);
    SpTclseEND* current = from;
    for (;;) {
        if (walk.steps <= 0) return nullptr;
        double here[2];
        endUv(*current, *surface, here);
        if (sideSense(side) * here[a] >= sideSense(side) * cornerUv[a] - eps) {
            // With both sides set, endUv returns the exact corner, and the walk can continue on
            // the next side from this same end.
            current->side = corner;
            current->secondSide = side;
            return current;
        }
        current = stepAlongSeam(walk, current, side, cornerUv, nullptr, corner);
        if (!current) return nullptr;
    }
}

// Goes to the next end on the side if there is one, and otherwise to the corner and on to the
// following side. A collapsed side is handed over to walkCollapsedSide, and an ordinary one ends
// the walk without success.
bool SpTloopCLOSER::walkSeamSide(Walk& walk, SpTclseEND* from, int side, int stopSide, SpTclseEND** reached)
{
    SpTclseEND* current = from;
    int k = side;
    for (;;) {
        if (walk.steps <= 0) return false;
        if (SpTclseEND* next = nextEndOnSide(k, current, walk.target)) {
            if (!followSeamSide(walk, current, next, k)) return false;
            *reached = next;
            return true;
        }
        SpTclseEND* corner = followSideToCorner(walk, current, k);
        if (!corner) return false;
        ++sideStepCount;
        --walk.steps;
        k = (k + 1) % 4;
        if (k == stopSide) {
            *reached = corner;
            return true;
        }
        if (isCollapsedKind(sideKinds[k])) return walkCollapsedSide(walk, corner, k, reached);
        if (sideKinds[k] != kSideClosed) return false;
        current = corner;
    }
}

// The side is a single point in space, so no edge can run along it. A use of the vertex with a
// straight pcurve closes the gap in uv, either up to the next end or up to the corner.
bool SpTloopCLOSER::walkCollapsedSide(Walk& walk, SpTclseEND* from, int side, SpTclseEND** reached)
{
    if (walk.steps <= 0) return false;
    --walk.steps;
    double here[2];
    endUv(*from, *surface, here);
    if (SpTclseEND* next = nextEndOnSide(side, from, walk.target)) {
        double there[2];
        endUv(*next, *surface, there);
        SpTclseEU* pole = addPoleUse(endVertex(*from), here, there, side);
        if (!pole) return false;
        link(from, &headEnd(*pole));
        appendToChain(walk, pole, &headEnd(*pole));
        link(&tailEnd(*pole), next);
        *reached = next;
        return true;
    }
    const int corner = (side + 1) % 4;
    double cornerUv[2];
    surface->cornerParams(corner, cornerUv);
    SpTclseEU* pole = addPoleUse(endVertex(*from), here, cornerUv, side);
    if (!pole) return false;
    link(from, &headEnd(*pole));
    appendToChain(walk, pole, &headEnd(*pole));
    ++sideStepCount;
    SpTclseEND* tail = &tailEnd(*pole);
    // The new tail lies on the next side too, which lets walkSeamSide start from it. The two
    // methods can call each other in turn, and the step budget limits how often.
    tail->side = corner;
    tail->secondSide = side;
    if (sideKinds[corner] != kSideClosed) return false;
    return walkSeamSide(walk, tail, corner, -1, reached);
}

bool SpTloopCLOSER::closeSeamPair(int lower)
{
    const int upper = lower + 2;
    for (int i = 0; i < sideEnds[lower].count; ++i) {
        SpTclseEND* start = sideEnds[lower].items[i];
        // Here the walk sets out along the side, not into the record, so an end that already has a
        // partner cannot serve as a start.
        if (start->owner->closed || start->joined) continue;
        Walk walk{nullptr, start, walkStepLimit};
        newChain(walk);
        SpTclseEND* current = start;
        int k = lower;
        for (;;) {
            SpTclseEND* next = nextEndOnSide(k, current, walk.target);
            // No corner is turned in this walk: without another end ahead on the same side it
            // fails.
            if (!next || !followSeamSide(walk, current, next, k)) return false;
            if (next == walk.target) break;
            SpTclseEND* stop = nullptr;
            int side = -1;
            const Step step = followLoop(walk, next, &stop, &side);
            if (step == Step::closed) break;
            if (step == Step::failed || (side != lower && side != upper)) return false;
            current = stop;
            k = side;
        }
    }
    return true;
}

bool SpTloopCLOSER::closeAlongSeamSides()
{
    const double midU = 0.5 * (surface->rangeStart(0) + surface->rangeEnd(0));
    const double midV = 0.5 * (surface->rangeStart(1) + surface->rangeEnd(1));
    for (int i = 0; i < sideRuns.count; ++i) {
        SpTclseEU* record = sideRuns.items[i];
        // Edges made on the way add themselves to this list while it is being read. They are
        // skipped here and can only be taken by a walk.
        if (record->closed || record->made) continue;
        double uv[2];
        endUv(headEnd(*record), *surface, uv);
        // The half of the rectangle the head lies in tells the two sides of a closed pair apart:
        // small u means side 3 and large u side 1, small v means side 0 and large v side 2.
        const int side = record->sideRunDirection == 1 ? (uv[0] < midU ? 3 : 1) : (uv[1] < midV ? 0 : 2);
        const int previous = (side + 3) % 4;
        auto onPrevious = [&](const SpTclseEND& e) { return e.side == previous || e.secondSide == previous; };
        const bool headOn = onPrevious(headEnd(*record));
        // A loop of whole sides has to begin at a corner, so runs without an end on the preceding
        // side are left to the walks that reach them.
        if (!headOn && !onPrevious(tailEnd(*record))) continue;
        SpTclseEND* entry = headOn ? &headEnd(*record) : &tailEnd(*record);
        Walk walk{nullptr, entry, walkStepLimit};
        newChain(walk)->boundaryLoop = 1;
        snapChainToSide(record->edgeUse, side, *surface);
        record->side = side;
        appendToChain(walk, record, entry);
        SpTclseEND* reached = nullptr;
        // Reaching some other end is a failure as well, since this loop consists of sides alone
        // and must return to its own start.
        if (!walkSeamSide(walk, &tailEnd(*record), side, -1, &reached) || reached != walk.target) return false;
    }
    return true;
}

// ---- made topology ---------------------------------------------------------------------------

SpTclseEU* SpTloopCLOSER::addSeamEdge(int side, SpTdbVERTEX* v1, double c, SpTdbVERTEX* v2, double d)
{
    // Sides 0 and 1 run with their parameter, sides 2 and 3 against it.
    if (!v1 || !v2 || (c < d) != (side < 2) || c == d) return nullptr;
    double fixed = 0.0;
    SpTgeomBSPLcrv* whole = surface->boundarySideCurve(side, &fixed, *tol);
    if (!whole) return nullptr;
    // The reference keeps the side curve alive while the piece is cut from it, and the release
    // gives it up on both outcomes.
    SpTrCOUNT::addRef(whole);
    SpTgeomBSPLcrv* curve = subCurve(*whole, std::min(c, d), std::max(c, d), *tol);
    SpTrCOUNT::release(whole);
    if (!curve) return nullptr;
    // The piece is cut with its limits in rising order. On sides 2 and 3 the edge runs from the
    // larger to the smaller parameter, so the curve is turned to start at v1.
    if (c > d) curve->reverse();
    // The curve's ends are set to the vertex positions, so that edge and vertices agree exactly
    // and not just within tolerance.
    curve->setStartPoint(v1->position);
    curve->setEndPoint(v2->position);
    SpTdbNAMEregistry* names = registryOf(model);
    auto* edge = new SpTdbEDGE(v1, v2, curve, names, nullptr);
    // A seam is one edge with two uses, one on each side of the closed pair. The first runs with
    // the edge along this side, its partner against it along the opposite one.
    auto* use = new SpTdbEDGEuse(edge, static_cast<SpTdbEDGEuse::RingNode*>(nullptr), nullptr, true, names, nullptr);
    SpTrCOUNT::addRef(use);
    auto* partner = new SpTdbEDGEuse(edge, static_cast<SpTdbEDGEuse::RingNode*>(nullptr), use, false, names, nullptr);
    SpTrCOUNT::addRef(partner);
    const int opposite = (side + 2) % 4;
    double a[2], b[2];
    a[crossIndex(side)] = b[crossIndex(side)] = fixed;
    a[alongIndex(side)] = c;
    b[alongIndex(side)] = d;
    use->addPcurve(uvSegment(a, b));
    a[crossIndex(side)] = b[crossIndex(side)] = surface->sideParameter(opposite);
    // From b to a, because the partner goes through the edge backwards.
    partner->addPcurve(uvSegment(b, a));
    SpTclseEU* records[2] = {madeSideRuns.take(), madeSideRuns.take()};
    SpTdbEDGEuse* uses[2] = {use, partner};
    for (int i = 0; i < 2; ++i) {
        records[i]->edgeUse = uses[i];
        records[i]->made = 1;
        records[i]->side = i == 0 ? side : opposite;
        records[i]->sideRunDirection = side % 2;
        // Both uses join the side runs, so that findSeamItemAt can pick up the partner when a walk
        // comes along the opposite side, and no second edge is made there.
        sideRuns.append(records[i]);
    }
    return records[0];
}

SpTclseEU* SpTloopCLOSER::addPoleUse(SpTdbVERTEX* vertex, const double* from, const double* to, int side)
{
    if (!vertex) return nullptr;
    auto* use = new SpTdbEDGEuse(vertex, static_cast<SpTdbEDGEuse::RingNode*>(nullptr), uvSegment(from, to),
                                 registryOf(model), nullptr);
    SpTrCOUNT::addRef(use);
    // Kept apart from the side runs. findCornerVertex searches these records for a vertex to
    // reuse.
    SpTclseEU* record = madeBridges.take();
    record->edgeUse = use;
    record->side = side;
    return record;
}

// Reuses a vertex wherever it can, because the walks compare vertices by pointer: a second one at
// the same point would keep two ends from meeting.
SpTdbVERTEX* SpTloopCLOSER::findCornerVertex(int corner)
{
    // The two sides that meet at a corner are the one before it and the one with its number, 3 and
    // 0 for corner 0. A pole on either has its vertex at the corner, so no distance needs
    // checking.
    const int before = (corner + 3) % 4;
    for (int i = madeBridges.used - 1; i >= 0; --i) {
        SpTclseEU& pole = madeBridges.at(i);
        if (pole.edgeUse && (pole.side == before || pole.side == corner)) return pole.edgeUse->vertex();
    }
    // A vertex already at the corner's point: on a torus every corner is one point.
    double cornerUv[2], point[3];
    surface->cornerParams(corner, cornerUv);
    surface->evalDerivs(cornerUv[0], cornerUv[1], 0, point, nullptr, false);
    auto atCorner = [&](const SpTclseEU& record) -> SpTdbVERTEX* {
        for (const SpTclseEND& e : record.ends) {
            SpTdbVERTEX* v = record.edgeUse ? endVertex(e) : nullptr;
            if (!v) continue;
            const double dx = v->position[0] - point[0], dy = v->position[1] - point[1], dz = v->position[2] - point[2];
            // Measured in space, not in uv, since corners far apart in the rectangle can be the
            // same point of the surface.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance3d) return v;
        }
        return nullptr;
    };
    for (int i = madeSideRuns.used - 1; i >= 0; --i)
        if (SpTdbVERTEX* v = atCorner(madeSideRuns.at(i))) return v;
    for (int i = 0; i < records.count; ++i)
        if (SpTdbVERTEX* v = atCorner(records.items[i])) return v;
    return new SpTdbVERTEX(point, registryOf(model), nullptr);
}
