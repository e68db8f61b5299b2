// B-rep loops: the ring of uses, its questions and edits, the p-curve box cache, the boxes of loop
// sets and the native record; and the checks that close a native read of topology.
#include "modeldb/SpTdbLOOP.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTviewMATRIX.h"
#include "geometry/CurveArea.h"
#include "geometry/SpTboxREC.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Keeps a ring of edge uses in which each use points back at its loop and its ring node, so edits
// must keep both sides in step. Most questions are answered by walking that ring, and the p-curve
// boxes are built on first request and dropped when the ring or its curves are edited. A native
// read takes two stages: readNative fills the ring from references, then finishTopologyRead checks
// the links across everything that was made. Only when all checks pass does it turn the stored
// partners into live ones.
SpTdbLOOP::SpTdbLOOP() : SpTdbENTITY(kTypeLoop) {}

SpTdbLOOP::SpTdbLOOP(SpTdbNAMEregistry* registry, const char16_t* wanted) : SpTdbENTITY(kTypeLoop)
{
    if (registry) setName(registry, wanted);
}

// Copies the ring by making a new use for each of the source's uses, in the same order. The face
// and the flags are not taken over, and the source's name is not reused: with a registry the copy
// asks for a name of its own.
SpTdbLOOP::SpTdbLOOP(const SpTdbLOOP& source, SpTdbNAMEregistry* registry) : SpTdbENTITY(kTypeLoop)
{
    if (registry) setName(registry, nullptr);
    for (SpTpLiter<SpTdbEDGEuse> it(source.uses); it.advance();) appendEdgeUse(new SpTdbEDGEuse(*it.item(), registry));
}

SpTdbLOOP::~SpTdbLOOP()
{
    freeCurveBoxCache();
    // Uses held elsewhere outlive the ring: they must not keep pointing at it.
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        // A use appended to another loop since then has a different ringNode; its back pointers
        // belong to that loop and stay as they are.
        if (it.item() && it.item()->ringNode == it.current) {
            it.item()->loop = nullptr;
            it.item()->ringNode = nullptr;
        }
    }
    uses.clear();
}

// Overwrites the use's back pointers without touching a ring it may already stand in. The old node
// can still be removed afterwards, because removeRingNode clears the pointers only when they name
// that very node.
SpTdbLOOP::RingNode* SpTdbLOOP::appendEdgeUse(SpTdbEDGEuse* use)
{
    use->loop = this;
    freeCurveBoxCache();
    use->ringNode = uses.append(use);
    return use->ringNode;
}

void SpTdbLOOP::removeRingNode(SpTdbLOOP* loop, RingNode* node)
{
    if (!loop || !node) return;
    loop->freeCurveBoxCache();
    // The back pointers are cleared while the node still exists, before the list gives it up.
    if (SpTdbEDGEuse* use = node->value; use && use->ringNode == node) {
        use->ringNode = nullptr;
        use->loop = nullptr;
    }
    loop->uses.remove(node);
}

SpTpLiter<SpTdbEDGEuse> SpTdbLOOP::beginEdgeUses(const SpTdbLOOP* loop)
{
    return loop ? SpTpLiter<SpTdbEDGEuse>(loop->uses) : SpTpLiter<SpTdbEDGEuse>();
}

SpTgeomBSPLsrf* SpTdbLOOP::getSurface() const { return face ? face->surface : nullptr; }

void SpTdbLOOP::markIfAllSeams(SpTdbLOOP* loop)
{
    if (!loop) return;
    // Vertex uses are passed over, and one use with a missing or ordinary edge ends the walk with
    // the flag untouched. The flag is only ever set here, not cleared, so a loop edited later
    // keeps its old value.
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
        if (it.item()->isVertexUse()) continue;
        const SpTdbEDGE* e = it.item()->edge();
        if (!e || !e->isSeam()) return;
    }
    loop->allSeams = 1;
}

int32_t SpTdbLOOP::countEdgeUses() const
{
    int32_t n = 0;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) n += it.item()->isVertexUse() ? 0 : 1;
    return n;
}

bool SpTdbLOOP::hasVertexUse() const
{
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();)
        if (it.item()->isVertexUse()) return true;
    return false;
}

bool SpTdbLOOP::hasPcurves() const
{
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();)
        if (!it.item()->pcurves.isEmpty()) return true;
    return false;
}

// Vertex uses count here too, so one without p-curves makes the answer false. An empty ring gives
// true.
bool SpTdbLOOP::allUsesHavePcurves() const
{
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();)
        if (it.item()->pcurves.isEmpty()) return false;
    return true;
}

// Counts pieces through the ring from zero. With uses of 2, 0 and 3 pieces, n = 3 drops to 1 after
// the first use, stays 1 after the second and falls in the third; n = 5 runs off the end and gives
// null.
SpTdbEDGEuse* SpTdbLOOP::edgeUseOfPcurvePiece(int32_t n) const
{
    if (n < 0) return nullptr;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        const int32_t pieces = it.item()->countPcurves();
        if (n < pieces) return it.item();
        n -= pieces;
    }
    return nullptr;
}

namespace {

// The p-curve pieces of the loop's uses in ring order, each chain in its own order.
std::vector<SpTgeomBSPLcrv*> piecesOf(const SpTrefLIST<SpTdbEDGEuse>& uses)
{
    // The pointers are borrowed: the curves stay with their uses, so the result is good only until
    // a chain changes.
    std::vector<SpTgeomBSPLcrv*> pieces;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();)
        for (SpTpLiter<SpTgeomBSPLcrv> p(it.item()->pcurves); p.advance();)
            if (p.item()) pieces.push_back(p.item());
    return pieces;
}

} // namespace

// The loop keeps the result, and the pointer is valid only until the next edit drops the cache.
// Without a build hook the answer is null, and a null result from the hook is not remembered, so
// the next call tries again.
SpTcrvCRVintsec* SpTdbLOOP::getPcurveBoxes()
{
    if (curveBoxes || !topologyHooks.buildCurveBoxes) return curveBoxes;
    const std::vector<SpTgeomBSPLcrv*> pieces = piecesOf(uses);
    curveBoxes = topologyHooks.buildCurveBoxes(pieces.data(), static_cast<int32_t>(pieces.size()));
    return curveBoxes;
}

void SpTdbLOOP::freeCurveBoxCache()
{
    if (curveBoxes && topologyHooks.freeCurveBoxes) topologyHooks.freeCurveBoxes(curveBoxes);
    curveBoxes = nullptr;
}

double SpTdbLOOP::largestExtent() const
{
    SpTboxREC box(3);
    // Measures the edges' own curves, not the p-curves; uses without an edge or without a curve
    // add nothing.
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        SpTdbEDGE* e = it.item()->edge();
        if (e && e->curve) extendBoxByBox(&box, e->curve->getBoundingBox());
    }
    return boxLargestExtent(&box);
}

double SpTdbLOOP::signedArea(double accuracy) const
{
    const std::vector<SpTgeomBSPLcrv*> pieces = piecesOf(uses);
    return signedAreaOfCurves(pieces.data(), static_cast<int>(pieces.size()), accuracy);
}

bool SpTdbLOOP::isDegenerateOnOwnFace() const
{
    // The flag set by markTinyArea is a precondition; the geometry is not measured again here.
    // Beyond that, each use needs a partner on this same face, so a single unpartnered use is
    // enough to say no.
    if (!tinyArea) return false;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        const SpTdbEDGEuse* partner = it.item()->partner;
        if (!partner || partner->getFace() != face) return false;
    }
    return true;
}

void SpTdbLOOP::markTinyArea(SpTdbLOOP* loop)
{
    if (loop) loop->tinyArea = 1;
}

void SpTdbLOOP::reverse(SpTdbLOOP* loop, SpTtolerances& tol)
{
    if (!loop) return;
    // An empty ring has no head to step from. Turning the links round makes A B C read A C B from
    // the old head; moving the head on one node gives C B A, the full mirror image.
    if (!loop->uses.isEmpty()) {
        loop->uses.reverseRing();
        loop->uses.head = loop->uses.head->next;
    }
    // The order of the ring and the direction of its uses must change together, or the end of one
    // use would no longer lead to the start of the next.
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) it.item()->reverse(tol);
    loop->freeCurveBoxCache();
}

void SpTdbLOOP::clearPcurves()
{
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) it.item()->pcurves.clear();
    freeCurveBoxCache();
}

template <class Test>
void SpTdbLOOP::removeUsesWhere(Test test)
{
    // Nodes are gathered first and removed afterwards, since removing one during the walk would
    // take away the node the iterator stands on.
    std::vector<RingNode*> doomed;
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();)
        if (test(it.item())) doomed.push_back(it.current);
    for (RingNode* node : doomed) removeRingNode(this, node);
}

void SpTdbLOOP::removeVertexUses()
{
    removeUsesWhere([](const SpTdbEDGEuse* use) { return use->isVertexUse(); });
}

void SpTdbLOOP::removeSeamAndVertexUses()
{
    // The vertex test comes first so that isSeam is not asked of a vertex use.
    removeUsesWhere([](const SpTdbEDGEuse* use) { return use->isVertexUse() || use->edge()->isSeam(); });
}

// The p-curves go before the optional reversal, so reversing finds none left to turn round.
void SpTdbLOOP::stripPcurves(SpTtolerances& tol, bool reverseLoop)
{
    removeVertexUses();
    clearPcurves();
    if (reverseLoop) reverse(this, tol);
    freeCurveBoxCache();
}

namespace {

void nameIfUnnamed(SpTdbENTITY* entity, SpTdbNAMEregistry* registry)
{
    // An entity reached twice, such as a vertex shared by two edges, is named on the first visit
    // and skipped on the second. Null is accepted, so callers need not test an edge's ends.
    if (entity && !entity->name) entity->setName(registry, nullptr);
}

} // namespace

void SpTdbLOOP::nameUnnamedIn(SpTdbNAMEregistry* registry)
{
    if (!registry) return;
    nameIfUnnamed(this, registry);
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        nameIfUnnamed(use, registry);
        nameIfUnnamed(use->getEdge(), registry);
        if (SpTdbEDGE* e = use->edge()) {
            nameIfUnnamed(e->start, registry);
            nameIfUnnamed(e->end, registry);
        }
    }
}

// ---- boxes of loop sets ----------------------------------------------------------------------

namespace {

void boxOfEdges(const SpTbasicARRAY<SpTdbLOOP*>& loops, SpTboxREC& box, const SpTviewMATRIX* matrix)
{
    // The box starts over, so whatever the caller had in it is lost. Null loops and edges without
    // a curve are skipped.
    SpTboxREC::initBox(&box, 3);
    for (int32_t i = 0; i < loops.count; ++i) {
        if (!loops.items[i]) continue;
        for (SpTpLiter<SpTdbEDGEuse> it(loops.items[i]->uses); it.advance();) {
            SpTdbEDGE* e = it.item()->edge();
            if (!e || !e->curve) continue;
            const SpTgeomBSPLcrv& c = *e->curve;
            // Walks the curve's n() + 1 stored control points rather than points on the curve, so
            // the box may be larger than the curve itself.
            SpTcomputePTSbbox walk(c.points, c.dim, c.nonRational != 0, c.n() + 1, SpTdoubleSTRIDE{c.dim}, &box,
                                   matrix);
            walk.forEachPoint();
        }
    }
}

} // namespace

void boxOfLoopEdges(const SpTbasicARRAY<SpTdbLOOP*>& loops, SpTboxREC& box) { boxOfEdges(loops, box, nullptr); }

void boxOfLoopEdgesInFrame(const SpTbasicARRAY<SpTdbLOOP*>& loops, SpTboxREC& box, const SpTviewMATRIX& matrix)
{
    // An identity placement is passed as null, which spares the walk a pointless transformation of
    // each point.
    boxOfEdges(loops, box, isIdentityMatrix(4, &matrix.m[0][0]) ? nullptr : &matrix);
}

// ---- native record ---------------------------------------------------------------------------

bool SpTdbLOOP::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbENTITY::writeNative(out)) return false;
    // The count goes first because the reader needs it to know how many references follow. Single
    // results are not tested; a failure is picked up by the check of the stream at the end.
    out.writeValue<int32_t>(uses.count());
    for (SpTpLiter<SpTdbEDGEuse> it(uses); it.advance();) writeEntityRef(it.item(), out);
    writeEntityRef(face, out);
    out.writeValue<uint8_t>(tinyArea);
    out.writeValue<uint8_t>(broken);
    out.writeValue<uint8_t>(allSeams);
    return !out.failed();
}

bool SpTdbLOOP::readNative(SpTdbREADstream& in)
{
    int32_t count = 0;
    if (!SpTdbENTITY::readNative(in) || !readRefCount(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        SpTdbENTITY* entity = nullptr;
        // A null reference ends the read as surely as a wrong type, which lets later walks use
        // node values without testing them.
        if (!readRefOfType(in, entity, kTypeEdgeuse) || !entity) return false;
        auto* use = static_cast<SpTdbEDGEuse*>(entity);
        // A use stands in one place of one ring.
        if (use->ringNode) return false;
        // Appends directly and leaves use->loop alone; checkNativeLinks later demands that it name
        // this loop.
        use->ringNode = uses.append(use);
    }
    SpTdbENTITY* owner = nullptr;
    if (!readRefOfType(in, owner, kTypeFace)) return false;
    face = static_cast<SpTdbFACE*>(owner);
    return in.readValue(tinyArea) && in.readValue(broken) && in.readValue(allSeams);
}

bool SpTdbLOOP::checkNativeLinks(const SpTlistedPAIRS& listed) const
{
    // Only the face that holds the loop may be named: another would leave the pointer dangling.
    if (face && !listed.has(face, this)) return false;
    // The list is circular, so the walk ends when the next node is the head again. Each use must
    // name both this loop and the very node it stands in.
    for (SpTlistNODE<SpTdbEDGEuse*>* node = uses.head; node;) {
        if (node->value->loop != this || node->value->ringNode != node) return false;
        node = node->next == uses.head ? nullptr : node->next;
    }
    return true;
}

// ---- closing a native read -------------------------------------------------------------------

namespace {

// Following the stored partners from the use comes back to it through uses of the same edge (a
// use without partner is a ring of one).
bool partnerRingCloses(const SpTdbEDGEuse* use, SpTdbEDGEuse* SpTdbEDGEuse::*link, size_t bound)
{
    if (!(use->*link)) return true;
    const SpTdbEDGEuse* next = use->*link;
    // For A and B as partners of each other, the walk goes from A to B and is back at A. A chain
    // such as A to B to C to B never returns to A, and the step bound ends it; a ring cannot hold
    // more uses than were read.
    for (size_t steps = 0; next != use; ++steps, next = next->*link)
        if (!next || steps > bound || next->isVertexUse() || next->getEdge() != use->getEdge()) return false;
    return true;
}

} // namespace

// Works in three passes over the entities made by one read: collect who lists whom, check each
// entity, then link. A false result comes before any linking, with the stored partners still
// unused.
bool finishTopologyRead(const std::vector<SpTdbENTITY*>& made)
{
    // Collected in full before any check, because a loop may stand ahead of its face in the list.
    SpTlistedPAIRS listed;
    for (SpTdbENTITY* entity : made) {
        if (entity->type == kTypeShell) {
            auto* shell = static_cast<SpTdbSHELL*>(entity);
            for (SpTpLiter<SpTdbFACE> it(shell->faces); it.advance();) listed.add(shell, it.item());
        } else if (entity->type == kTypeFace) {
            auto* face = static_cast<SpTdbFACE*>(entity);
            for (SpTpLiter<SpTdbLOOP> it(face->loops); it.advance();) listed.add(face, it.item());
        }
    }
    for (SpTdbENTITY* entity : made) {
        switch (entity->type) {
        case kTypeVertex:
            if (!static_cast<SpTdbVERTEX*>(entity)->checkNativeLinks()) return false;
            break;
        case kTypeEdge:
            if (!static_cast<SpTdbEDGE*>(entity)->checkNativeLinks()) return false;
            break;
        case kTypeLoop:
            if (!static_cast<SpTdbLOOP*>(entity)->checkNativeLinks(listed)) return false;
            break;
        case kTypeFace:
            if (!static_cast<SpTdbFACE*>(entity)->checkNativeLinks(listed)) return false;
            break;
        case kTypeShell:
            if (!static_cast<SpTdbSHELL*>(entity)->checkNativeLinks()) return false;
            break;
        case kTypeBody:
            if (!static_cast<SpTdbBODY*>(entity)->checkNativeLinks()) return false;
            break;
        case kTypeEdgeuse: {
            auto* use = static_cast<SpTdbEDGEuse*>(entity);
            // A use that names a loop stands in that loop's ring (the loop's check saw the rest).
            if ((use->loop != nullptr) != (use->ringNode != nullptr)) return false;
            // Follows storedPartner, since partner is not filled until the last pass.
            if (!partnerRingCloses(use, &SpTdbEDGEuse::storedPartner, made.size())) return false;
            break;
        }
        default:
            break;
        }
    }
    // Only a consistent set is linked: until then no destructor follows a stored partner.
    for (SpTdbENTITY* entity : made) {
        if (entity->type == kTypeEdgeuse) {
            auto* use = static_cast<SpTdbEDGEuse*>(entity);
            // The stored link moves over to the live one and is cleared, so it is not held in two
            // places.
            use->partner = use->storedPartner;
            use->storedPartner = nullptr;
            use->takeOldCurves();
        } else if (entity->type == kTypeEdge) {
            static_cast<SpTdbEDGE*>(entity)->takeOldCurve();
        } else if (entity->type == kTypeFace) {
            static_cast<SpTdbFACE*>(entity)->takeOldSurface();
        }
    }
    return true;
}

namespace {

// Whether the parameter point lies on the side (0 v start, 1 u end, 2 v end, 3 u start) within d.
bool onSide(const SpTgeomBSPLsrf& s, int side, const double* uv, double d)
{
    switch (side) {
    case 0: return std::fabs(uv[1] - s.rangeStart(1)) <= d;
    case 1: return std::fabs(uv[0] - s.rangeEnd(0)) <= d;
    case 2: return std::fabs(uv[1] - s.rangeEnd(1)) <= d;
    default: return std::fabs(uv[0] - s.rangeStart(0)) <= d;
    }
}

// Both points on one side of the surface that collapses to a point (a pole): the gap between them
// is no gap in space.
bool acrossCollapsedSide(SpTgeomBSPLsrf& s, const double* a, const double* b, double d, SpTtolerances& tol)
{
    for (int side = 0; side < 4; ++side) {
        // Both points must lie on the same side. At the pole of a sphere, for example, two points
        // with the same v but u of 0.5 and 3 are one point in space.
        if (!onSide(s, side, a, d) || !onSide(s, side, b, d)) continue;
        bool partly = false;
        if (isSideCollapsed(s, side, tol, &partly)) return true;
    }
    return false;
}

} // namespace

// Tests whether each use's p-curves start where those of the use before it end. The join from the
// last use back to the first is not compared, so true does not say that the chain closes.
bool SpTdbLOOP::hasChainedPcurves(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface)
{
    SpTtolerances& tol = toleranceSettings;
    SpTtolBRACKET bracket(tol);
    // The scales are pushed through a local bracket because tol refers to the shared settings, not
    // a copy.
    bracket.pushScale(std::max(tol.computationalAccuracy, surface.largestExtent()));
    const double ru = surface.rangeEnd(0) - surface.rangeStart(0), rv = surface.rangeEnd(1) - surface.rangeStart(1);
    const double span = std::max(ru, rv);
    bracket.pushParameterScale(span);
    // Two measures are in play: d decides whether a point lies on a side of the surface, while du
    // and dv allow a join a thousandth of each range. With u over 2 and v over 50, du is 0.002 and
    // dv is 0.05; an accuracy of 1e-6 makes d 0.0005.
    const double d = 10 * (tol.currentAccuracy() * span);
    const double du = 0.001 * ru, dv = 0.001 * rv;
    bool first = true;
    double previousEnd[3] = {0, 0, 0};
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();) {
        SpTdbEDGEuse* use = it.item();
        // A use without p-curves breaks the chain at once, and this includes vertex uses.
        if (use->countPcurves() == 0) return false;
        double start[3], end[3];
        use->getPcurveStart(start);
        use->getPcurveEnd(end);
        const bool meets = std::fabs(start[0] - previousEnd[0]) <= du && std::fabs(start[1] - previousEnd[1]) <= dv;
        // The first use has no predecessor and previousEnd still holds zeros, so its comparison is
        // ignored. The costlier test for a collapsed side runs only when the plain one fails.
        if (!first && !meets && !acrossCollapsedSide(surface, previousEnd, start, d, tol)) return false;
        first = false;
        std::copy(end, end + 3, previousEnd);
    }
    // Still true for first means the ring was empty, which does not count as chained.
    return !first;
}
