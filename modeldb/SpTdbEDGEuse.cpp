// B-rep edge uses: construction and copy, the partner and loop rings, re-binding, the p-curve
// chain and the native record.
#include "modeldb/SpTdbEDGEuse.h"

#include "foundation/SpTdbSTREAM.h"
#include "foundation/SpTtolerances.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/BsplineRecords.h"
#include "modeldb/NativeFile.h"
#include "modeldb/SpTdbBSPLentities.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbVERTEX.h"
#include "modeldb/TopologyHooks.h"

// Ties one side of an edge, or a single vertex, into a loop and carries its chain of
// parameter-space curves. The sense selects the cast of edgeOrVertex: -1 means a vertex, 0 or 1 an
// edge, so it must be set before edge() or vertex() is called. Construction from an edge or vertex
// takes a counted reference, enters the use in the partner ring or the vertex's use list, then
// places it in the loop. Destruction leaves the ring or list before giving up the reference. After
// a native read the partner is still parked in storedPartner, and old-format curves wait for
// takeOldCurves.
SpTdbEDGEuse::SpTdbEDGEuse() : SpTdbENTITY(kTypeEdgeuse) {}

SpTdbEDGEuse::SpTdbEDGEuse(SpTdbEDGE* edge, SpTdbLOOP* inLoop, SpTdbEDGEuse* given, bool sameDirection,
                           SpTdbNAMEregistry* registry, const char16_t* wanted, bool inPartnerRing)
    : SpTdbENTITY(kTypeEdgeuse), edgeOrVertex(edge), sense(sameDirection ? 0 : 1)
{
    if (registry) setName(registry, wanted);
    SpTrCOUNT::addRef(edge);
    // The new use becomes the edge's first use even when the given use held that place; the given
    // one is then reached through the partner link.
    becomeFirstUse();
    joinPartnerRing(given, inPartnerRing);
    if (inLoop) inLoop->appendEdgeUse(this);
}

SpTdbEDGEuse::SpTdbEDGEuse(SpTdbEDGE* edge, RingNode* after, SpTdbEDGEuse* given, bool sameDirection,
                           SpTdbNAMEregistry* registry, const char16_t* wanted)
    : SpTdbENTITY(kTypeEdgeuse), edgeOrVertex(edge), sense(sameDirection ? 0 : 1)
{
    if (registry) setName(registry, wanted);
    SpTrCOUNT::addRef(edge);
    becomeFirstUse();
    joinPartnerRing(given, false);
    // insertUseInLoop leaves the use outside when the node's use is itself in no loop, hence the
    // second test. It does not drop the loop's cached boxes either, so that is done here.
    if (after && after->value) {
        after->value->insertUseInLoop(this, false);
        if (loop) loop->freeCurveBoxCache();
    }
}

// Common part of both vertex-use constructors: takes the reference and enters the use in the
// vertex's list. Placing it in a loop is left to the caller.
void SpTdbEDGEuse::startVertexUse(SpTdbVERTEX* vertex, SpTgeomBSPLcrv* pcurve, SpTdbNAMEregistry* registry,
                                  const char16_t* wanted)
{
    if (registry) setName(registry, wanted);
    SpTrCOUNT::addRef(vertex);
    if (vertex) vertex->addVertexUse(this);
    // A vertex use without a curve still holds one (empty) entry.
    pcurves.append(pcurve);
}

SpTdbEDGEuse::SpTdbEDGEuse(SpTdbVERTEX* vertex, RingNode* after, SpTgeomBSPLcrv* pcurve,
                           SpTdbNAMEregistry* registry, const char16_t* wanted)
    : SpTdbENTITY(kTypeEdgeuse), edgeOrVertex(vertex), sense(-1)
{
    startVertexUse(vertex, pcurve, registry, wanted);
    if (after && after->value) after->value->insertUseInLoop(this, false);
}

SpTdbEDGEuse::SpTdbEDGEuse(SpTdbVERTEX* vertex, SpTdbLOOP* inLoop, SpTgeomBSPLcrv* pcurve,
                           SpTdbNAMEregistry* registry, const char16_t* wanted)
    : SpTdbENTITY(kTypeEdgeuse), edgeOrVertex(vertex), sense(-1)
{
    startVertexUse(vertex, pcurve, registry, wanted);
    if (!inLoop) return;
    // Appended without dropping the loop's boxes.
    loop = inLoop;
    // The node handed back must be kept, because finding neighbours, inserting beside this use and
    // unlinking it all start from ringNode.
    ringNode = inLoop->uses.append(this);
}

SpTdbEDGEuse::SpTdbEDGEuse(const SpTdbEDGEuse& source, SpTdbNAMEregistry* registry)
    : SpTdbENTITY(kTypeEdgeuse), sense(source.sense), pcurveAccuracy(source.pcurveAccuracy)
{
    if (registry) setName(registry, nullptr);
    if (source.isVertexUse()) {
        // cloneShared supplies the vertex or edge of the target model, so copies of uses that
        // shared an edge meet again on one edge copy and can rebuild their ring there.
        SpTdbVERTEX* v = source.vertex() ? source.vertex()->cloneShared(registry) : nullptr;
        edgeOrVertex = v;
        SpTrCOUNT::addRef(v);
        if (v) v->addVertexUse(this);
    } else if (SpTdbEDGE* e = source.edge() ? source.edge()->cloneShared(registry) : nullptr) {
        edgeOrVertex = e;
        SpTrCOUNT::addRef(e);
        // A later copy joins the ring of the earlier ones, which stay first: pairing it with the
        // first use alone would cut the third use of a non-manifold edge out of its ring.
        if (e->firstUse)
            joinPartnerRing(e->firstUse, true);
        else
            e->firstUse = this;
    }
    // Each piece is copied deeply, and null entries are kept so that the piece count and order
    // match the source.
    for (SpTpLiter<SpTgeomBSPLcrv> it(source.pcurves); it.advance();)
        pcurves.append(it.item() ? new SpTgeomBSPLcrv(*it.item()) : nullptr);
}

SpTdbEDGEuse::~SpTdbEDGEuse()
{
    if (isVertexUse()) {
        if (SpTdbVERTEX* v = vertex()) v->removeVertexUse(this);
    } else {
        // Must come before the release below: it reads and may change the edge's firstUse, and the
        // release may give up the last reference to that edge.
        leavePartnerRing();
    }
    SpTrCOUNT::release(edgeOrVertex);
    // The attribute does not own a kept chain: a use that dies with one frees it here.
    releaseSplitPcurves(this);
    pcurves.clear();
    if (polyline && topologyHooks.freeUsePolyline) topologyHooks.freeUsePolyline(polyline);
}

// ---- partner ring ----------------------------------------------------------------------------

void SpTdbEDGEuse::becomeFirstUse()
{
    if (SpTdbEDGE* e = edge()) e->firstUse = this;
}

// Links this use to the given one. In ring mode the walk looks for the use whose partner is given
// and puts this one behind it, so A -> B -> A with given A becomes A -> B -> C -> A. The walk ends
// only if the partner links lead back to given. A given use without a partner is simply paired.
void SpTdbEDGEuse::joinPartnerRing(SpTdbEDGEuse* given, bool inRing)
{
    partner = given;
    if (!given) return;
    if (!inRing || !given->partner) {
        given->partner = this;
        return;
    }
    SpTdbEDGEuse* before = given;
    while (before->partner != given) before = before->partner;
    before->partner = this;
}

// Takes this use out of its ring and hands the first-use place to its partner. In A -> B -> C ->
// A, removing A finds C as the predecessor and links it to B. The extra loop conditions end the
// walk when the links run out or do not lead back here.
void SpTdbEDGEuse::leavePartnerRing()
{
    SpTdbEDGE* e = edge();
    if (e && e->firstUse == this) e->firstUse = partner;
    if (!partner) return;
    SpTdbEDGEuse* before = partner;
    while (before->partner && before->partner != this && before != this) before = before->partner;
    // In a ring of two, the remaining use gets a null partner instead of pointing to itself,
    // because a null partner is what marks an edge use as free.
    if (before->partner == this) before->partner = before == partner ? nullptr : partner;
    partner = nullptr;
}

// ---- accessors -------------------------------------------------------------------------------

SpTdbEDGE* SpTdbEDGEuse::edge() const
{
    return isVertexUse() ? nullptr : static_cast<SpTdbEDGE*>(edgeOrVertex);
}

SpTdbVERTEX* SpTdbEDGEuse::vertex() const
{
    return isVertexUse() ? static_cast<SpTdbVERTEX*>(edgeOrVertex) : nullptr;
}

SpTdbFACE* SpTdbEDGEuse::getFace() const { return loop ? loop->face : nullptr; }

SpTdbFACE* SpTdbEDGEuse::getPartnerFace() const { return partner ? partner->getFace() : nullptr; }

SpTgeomBSPLsrf* SpTdbEDGEuse::getSurface() const
{
    const SpTdbFACE* face = getFace();
    return face ? face->surface : nullptr;
}

// The ring has no end marker, so a use alone in its loop is its own next and previous neighbour.
SpTdbEDGEuse* SpTdbEDGEuse::getNextInLoop() const { return ringNode ? ringNode->next->value : nullptr; }

SpTdbEDGEuse* SpTdbEDGEuse::getPrevInLoop() const { return ringNode ? ringNode->previous->value : nullptr; }

SpTdbEDGEuse* SpTdbEDGEuse::nextEdgeUse() const
{
    if (!ringNode) return nullptr;
    // One turn at most: a loop of vertex uses only has no edge use to give.
    for (RingNode* node = ringNode->next; node != ringNode; node = node->next)
        if (!node->value->isVertexUse()) return node->value;
    // After a full turn without another edge use, an edge use is its own neighbour, while a vertex
    // use has none to give.
    return isVertexUse() ? nullptr : const_cast<SpTdbEDGEuse*>(this);
}

SpTdbEDGEuse* SpTdbEDGEuse::prevEdgeUse() const
{
    if (!ringNode) return nullptr;
    for (RingNode* node = ringNode->previous; node != ringNode; node = node->previous)
        if (!node->value->isVertexUse()) return node->value;
    return isVertexUse() ? nullptr : const_cast<SpTdbEDGEuse*>(this);
}

SpTdbVERTEX* SpTdbEDGEuse::startVertex() const
{
    if (isVertexUse()) return vertex();
    SpTdbEDGE* e = edge();
    // Sense 1 runs against the edge, so the loop enters at the edge's end vertex and leaves at its
    // start.
    return e ? (sense == 0 ? e->start : e->end) : nullptr;
}

SpTdbVERTEX* SpTdbEDGEuse::endVertex() const
{
    if (isVertexUse()) return vertex();
    SpTdbEDGE* e = edge();
    return e ? (sense == 0 ? e->end : e->start) : nullptr;
}

bool SpTdbEDGEuse::isFree() const
{
    if (!isVertexUse()) return partner == nullptr;
    // A vertex use is free beside a free edge use; the nearest edge use on each side decides, and
    // a loop of vertex uses only (no edge use after one turn) counts as free.
    const SpTdbEDGEuse* previous = prevEdgeUse();
    const SpTdbEDGEuse* next = nextEdgeUse();
    if (!previous || !next) return true;
    return !previous->partner || !next->partner;
}

int SpTdbEDGEuse::senseOnFace() const
{
    const SpTdbFACE* face = getFace();
    // A reversed face swaps 0 and 1; the -1 of a vertex use passes through unchanged.
    return face && face->reversedSense && sense >= 0 ? 1 - sense : sense;
}

namespace {

// Reflects a parameter within the curve's range: on a range from 2 to 5, t = 3 becomes 2 + 5 - 3 =
// 4. Without an edge or curve there is no range, and t comes back as it is.
double mirrored(const SpTdbEDGE* e, double t)
{
    if (!e || !e->curve) return t;
    return e->curve->rangeStart() + e->curve->rangeEnd() - t;
}

} // namespace

double SpTdbEDGEuse::edgeParameter(double t) const { return sense == 0 ? t : mirrored(edge(), t); }

double SpTdbEDGEuse::partnerParameter(double t) const
{
    // Partners of equal sense run the same way along the edge and share the parameter; with
    // opposite senses one runs from the other's end, so it is mirrored.
    return partner && partner->sense == sense ? t : mirrored(edge(), t);
}

// ---- changes ---------------------------------------------------------------------------------

void SpTdbEDGEuse::setPartner(SpTdbEDGEuse* use)
{
    if (!partner) {
        partner = use;
        if (use) use->partner = this;
        return;
    }
    // The old partner's link is cut only if it points back here; in a longer ring it points to
    // another use and stays.
    if (partner->partner == this) partner->partner = nullptr;
    SpTdbEDGE* e = edge();
    if (e && e->firstUse == partner) e->firstUse = this;
    partner = use;
}

void SpTdbEDGEuse::setEdge(SpTdbEDGE* newEdge)
{
    // The new reference is taken before the old one is released, so passing the current edge
    // cannot drop its last reference in between. The partner ring and both edges' firstUse are
    // left untouched, so the caller has to keep them in step.
    SpTrCOUNT::addRef(newEdge);
    SpTrCOUNT::release(edgeOrVertex);
    edgeOrVertex = newEdge;
}

void SpTdbEDGEuse::moveToVertex(SpTdbVERTEX* target)
{
    SpTdbVERTEX* old = vertex();
    // Edge uses are left alone, and a move to the same vertex ends here, so the use is not listed
    // twice.
    if (!isVertexUse() || old == target) return;
    if (old) old->removeVertexUse(this);
    SpTrCOUNT::addRef(target);
    edgeOrVertex = target;
    if (target) target->addVertexUse(this);
    SpTrCOUNT::release(old);
}

void SpTdbEDGEuse::insertUseInLoop(SpTdbEDGEuse* other, bool before)
{
    // A use that is in no loop cannot place another; other then stays where it was. Any earlier
    // loop membership of other is overwritten, not undone, so unlink it first.
    if (!loop || !ringNode || !other) return;
    other->ringNode = before ? loop->uses.insertBefore(ringNode, other) : loop->uses.insertAfter(ringNode, other);
    other->loop = loop;
}

void SpTdbEDGEuse::unlinkFromLoop() { SpTdbLOOP::removeRingNode(loop, ringNode); }

void SpTdbEDGEuse::reverse(SpTtolerances& tol)
{
    // A vertex use must keep -1, since 1 - sense would turn it into 2; only its chain is reversed.
    if (!isVertexUse()) sense = 1 - sense;
    reversePcurves(tol);
}

// ---- p-curve chain ---------------------------------------------------------------------------

void SpTdbEDGEuse::addPcurve(SpTgeomBSPLcrv* curve) { pcurves.append(curve); }

void SpTdbEDGEuse::clearPcurves()
{
    pcurves.clear();
    if (loop) loop->freeCurveBoxCache();
}

void SpTdbEDGEuse::reversePcurves(SpTtolerances& tol)
{
    if (pcurves.isEmpty()) return;
    pcurves.reverseRing();
    // Reversing the links leaves the head on the old first piece; its new successor is the old
    // last piece, which has to lead the chain.
    pcurves.head = pcurves.head->next;
    for (SpTpLiter<SpTgeomBSPLcrv> it(pcurves); it.advance();)
        if (it.item()) it.item()->reverse();
    // A single piece already covers the right interval and needs no shifting.
    if (pcurves.head->next == pcurves.head) return;
    // The old first piece, now last, keeps its range: the chain covers the same interval.
    SpTgeomBSPLcrv* oldFirst = pcurves.head->previous->value;
    if (!oldFirst) return;
    double a = oldFirst->rangeStart();
    // Lays the pieces end to end from the old start, each keeping its length. Pieces over 0-2, 2-5
    // and 5-6 come out in reverse order over 0-1, 1-4 and 4-6. Null entries take up no range.
    for (SpTpLiter<SpTgeomBSPLcrv> it(pcurves); it.advance();) {
        SpTgeomBSPLcrv* piece = it.item();
        if (!piece) continue;
        const double length = piece->rangeEnd() - piece->rangeStart();
        piece->reparametrize(a, a + length, tol);
        a += length;
    }
}

// ---- native record ---------------------------------------------------------------------------

bool SpTdbEDGEuse::writeNative(SpTdbWRITEstream& out)
{
    if (!SpTdbENTITY::writeNative(out)) return false;
    writeEntityRef(partner, out);
    writeEntityRef(edgeOrVertex, out);
    out.writeValue<int32_t>(sense);
    writeEntityRef(loop, out);
    out.writeValue<int32_t>(pcurves.count());
    for (SpTpLiter<SpTgeomBSPLcrv> it(pcurves); it.advance();) writeBsplineCurve(out, it.item());
    return !out.failed();
}

bool SpTdbEDGEuse::readNative(SpTdbREADstream& in)
{
    if (!SpTdbENTITY::readNative(in)) return false;
    SpTdbENTITY* stored = nullptr;
    SpTdbENTITY* target = nullptr;
    SpTdbENTITY* owner = nullptr;
    int32_t storedSense = 0;
    if (!readRefOfType(in, stored, kTypeEdgeuse) || !readEntityRef(in, target) || !in.readValue(storedSense))
        return false;
    // A use's edge is an edge; a vertex use's is a vertex; other senses do not exist.
    if (storedSense < -1 || storedSense > 1 || !target) return false;
    if (target->type != (storedSense == -1 ? kTypeVertex : kTypeEdge)) return false;
    // Vertex uses do not take part in partner rings.
    if (storedSense == -1 && stored) return false;
    if (!readRefOfType(in, owner, kTypeLoop)) return false;
    sense = storedSense;
    // Only the reference is taken here. The edge's firstUse, the vertex's use list and this use's
    // ringNode are not set by this method.
    SpTrCOUNT::addRef(target);
    SpTrCOUNT::release(edgeOrVertex);
    edgeOrVertex = target;
    storedPartner = static_cast<SpTdbEDGEuse*>(stored);
    loop = static_cast<SpTdbLOOP*>(owner);
    int32_t count = 0;
    if (!readRefCount(in, count)) return false;
    pcurves.clear();
    for (int32_t i = 0; i < count; ++i) {
        if (in.version() <= 90) {
            SpTdbENTITY* wrapper = nullptr;
            if (!readRefOfType(in, wrapper, kTypeNurbsCrv)) return false;
            // Null wrappers are kept as well, so each later curve lands at its proper place in the
            // chain.
            oldCurveEntities.push_back(wrapper);
            continue;
        }
        SpTgeomBSPLcrv* piece = nullptr;
        if (!readBsplineCurve(in, piece)) return false;
        pcurves.append(piece);
    }
    return true;
}

void SpTdbEDGEuse::takeOldCurves()
{
    // The cast relies on readNative having accepted only kTypeNurbsCrv references. Emptying the
    // list afterwards keeps a second call from appending the curves again.
    for (SpTdbENTITY* wrapper : oldCurveEntities)
        pcurves.append(wrapper ? static_cast<SpTdbBSPLcrv*>(wrapper)->curve : nullptr);
    oldCurveEntities.clear();
}
