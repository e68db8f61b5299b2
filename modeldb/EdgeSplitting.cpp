// Topology edits around one edge: taking a use out of the partner ring, moving a free edge's use
// onto another edge, splitting the edge into a chain of edges and collapsing a shrunken edge.
#include "modeldb/SpTdbEDGE.h"

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTmsgLOG.h"
#include "foundation/TranslatorOptions.h"
#include "geometry/KnotRefinement.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbSHELL.h"
#include "modeldb/SpTdbVERTEX.h"

#include <algorithm>
#include <vector>

void SpTdbEDGE::removeUse(SpTdbEDGEuse* use)
{
    if (!firstUse || !use) return;
    if (use == firstUse) {
        SpTdbEDGEuse* next = use->partner;
        if (next && next != use) {
            SpTdbEDGEuse* before = next;
            while (before->partner && before->partner != use) before = before->partner;
            firstUse = next;
            before->partner = before == next ? nullptr : next;
        } else {
            firstUse = nullptr;
        }
    } else {
        SpTdbEDGEuse* before = firstUse;
        while (before->partner != use) {
            if (!before->partner || before->partner == firstUse) return;
            before = before->partner;
        }
        before->partner = use->partner == before ? nullptr : use->partner;
        if (firstUse->partner == firstUse) firstUse->partner = nullptr;
    }
    // Out of the ring it has no partner: its own ring walk on release must not start again.
    use->partner = nullptr;
    if (use->edgeOrVertex != this) return;
    use->edgeOrVertex = nullptr;
    SpTrCOUNT::release(this);
}

SpTdbEDGE* SpTdbEDGE::moveUseOnto(int relation, SpTdbEDGE* other, bool refit, SpTtolerances& tol)
{
    SpTdbEDGEuse* use = firstUse;
    if (!use || !other || other == this) return other;
    SpTdbEDGEuse* target = other->firstUse;
    firstUse = nullptr;
    use->partner = nullptr;
    // Releases this edge, which goes here when the use held its last reference: no member of
    // this edge is touched after it.
    use->setEdge(other);
    if (target) {
        use->setPartner(target);
    } else {
        other->firstUse = use;
    }
    if (relation == 1) use->sense = 1 - use->sense;
    if (!use->pcurves.isEmpty()) {
        if (use->loop) use->loop->freeCurveBoxCache();
        if (refit)
            use->fitPcurvesToEdgeRange(tol);
        else
            use->clearPcurves();
    }
    return other;
}

namespace {

void dropCurve(SpTgeomBSPLcrv* curve)
{
    SpTrCOUNT::addRef(curve);
    SpTrCOUNT::release(curve);
}

// The curve cut at the sorted parameters, front to back; a cut that fails ends the list with
// the rest of the curve (empty when the first cut fails).
std::vector<SpTgeomBSPLcrv*> cutCurve(const SpTgeomBSPLcrv& curve, const std::vector<double>& params)
{
    std::vector<SpTgeomBSPLcrv*> pieces;
    SpTgeomBSPLcrv* rest = nullptr;
    for (size_t i = 0; i < params.size(); ++i) {
        SpTgeomBSPLcrv *left = nullptr, *right = nullptr;
        splitAt(rest ? *rest : curve, params[i], &left, &right);
        if (left && right) {
            pieces.push_back(left);
            dropCurve(rest);
            rest = right;
            continue;
        }
        if (i == 0) {
            dropCurve(left);
            dropCurve(right);
            return pieces;
        }
        if (left) {
            dropCurve(rest);
            rest = left;
        }
        dropCurve(right);
        break;
    }
    pieces.push_back(rest);
    return pieces;
}

// The new use of the edge in the loop of old, right after the node, with old's sense.
SpTdbEDGEuse* newUseAfter(SpTdbEDGE* edge, SpTdbEDGEuse* old, SpTdbEDGEuse::RingNode* after, SpTdbEDGEuse* partner,
                          SpTdbNAMEregistry* names)
{
    return new SpTdbEDGEuse(edge, after, partner, old->sense == 0, names, nullptr);
}

// Replaces old by the chain of new uses after it and takes it out of its loop.
void replaceUse(SpTdbEDGEuse* old, const std::vector<double>& used, SpTtolerances& tol)
{
    if (!old->pcurves.isEmpty()) old->splitPcurves(old->ringNode->next, used.data(), static_cast<int>(used.size()), tol);
    SpTdbLOOP* loop = old->loop;
    old->unlinkFromLoop();
    if (loop) loop->freeCurveBoxCache();
}

} // namespace

bool SpTdbEDGE::splitAtParameters(const double* params, int count, SpTdbMODEL* model, SpTtolerances& tol,
                                  SpTbasicARRAY<SpTdbVERTEX*>* newVertices, SpTbasicARRAY<SpTdbEDGE*>* newEdges)
{
    if (count <= 0) return true;
    SpTdbEDGEuse* u1 = firstUse;
    SpTdbEDGEuse* u2 = u1 ? u1->partner : nullptr;
    // Without a use or a caller to take them, nothing would hold the new edges.
    if (!curve || (!u1 && !newEdges)) return false;
    std::vector<double> sorted(params, params + count);
    std::sort(sorted.begin(), sorted.end());
    std::vector<SpTgeomBSPLcrv*> pieces = cutCurve(*curve, sorted);
    if (pieces.empty()) return false;
    SpTrefHOLDER<SpTdbEDGE> keep(u1 ? this : nullptr);
    SpTdbNAMEregistry* names = model ? &model->names : nullptr;
    SpTdbVERTEX* from = start;
    SpTdbEDGEuse::RingNode* after1 = u1 ? u1->ringNode : nullptr;
    SpTdbEDGEuse::RingNode* after2 = u2 ? u2->ringNode : nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        SpTdbVERTEX* to = end;
        if (i + 1 < pieces.size()) {
            double point[3];
            pieces[i]->getEndPoint(point);
            to = new SpTdbVERTEX(point, names, nullptr);
            if (newVertices) newVertices->append(to);
        }
        auto* piece = new SpTdbEDGE(from, to, pieces[i], names, nullptr);
        if (newEdges) newEdges->append(piece);
        from = to;
        if (!u1) continue;
        SpTdbEDGEuse* n1 = newUseAfter(piece, u1, after1, nullptr, names);
        // A reversed use's new uses stand in reverse order, as its loop runs.
        if (u1->sense == 0) after1 = n1->ringNode;
        if (!u2) continue;
        SpTdbEDGEuse* n2 = newUseAfter(piece, u2, after2, n1, names);
        piece->firstUse = n1;
        if (u2->sense == 0) after2 = n2->ringNode;
    }
    // Only the cuts made: a failed later cut leaves fewer new uses than parameters + 1.
    const std::vector<double> used(sorted.begin(), sorted.begin() + static_cast<long>(pieces.size() - 1));
    if (u1) replaceUse(u1, used, tol);
    if (u2) replaceUse(u2, used, tol);
    return pieces.size() == sorted.size() + 1;
}

namespace {

int32_t countEdgeUsesOf(const SpTdbLOOP* loop)
{
    int32_t n = 0;
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();)
        if (it.item() && !it.item()->isVertexUse()) ++n;
    return n;
}

void logSliverFace(const SpTdbFACE* face)
{
    if (!translatorOptions.batchMode) return;
    msgLog.appendInfoTag().appendText(u"Removed sliver face ").appendEntityLabel(face);
    msgLog.endLine();
}

// The loop holds nothing but this use: off its face, or with its face out of the shell when it
// was the face's only loop. Both go to the first free slots, with a reference for the caller.
void dropLoneLoop(SpTdbLOOP* loop, SpTdbFACE* faces[2], SpTdbLOOP* loops[2])
{
    SpTdbLOOP** loopSlot = loops[0] ? &loops[1] : &loops[0];
    SpTrCOUNT::addRef(loop);
    *loopSlot = loop;
    SpTdbFACE* face = loop->face;
    if (!face) return;
    if (face->loops.count() > 1) {
        face->removeLoop(loop);
        return;
    }
    SpTdbFACE** faceSlot = faces[0] ? &faces[1] : &faces[0];
    SpTrCOUNT::addRef(face);
    *faceSlot = face;
    logSliverFace(face);
    if (face->shell) face->shell->removeFace(face);
}

} // namespace

void SpTdbEDGE::collapse(SpTdbFACE* faces[2], SpTdbLOOP* loops[2])
{
    faces[0] = faces[1] = nullptr;
    loops[0] = loops[1] = nullptr;
    // The edge goes when its last use does, or here when it has none.
    SpTrefHOLDER<SpTdbEDGE> keep(this);
    SpTdbEDGEuse* u1 = firstUse;
    if (!u1) {
        if (start && end && start != end) start->mergeInto(end);
        return;
    }
    SpTdbEDGEuse* u2 = u1->partner;
    std::vector<SpTdbEDGEuse*> remaining;
    for (SpTdbEDGEuse* use : {u1, u2}) {
        if (!use) continue;
        if (use->loop && countEdgeUsesOf(use->loop) <= 1)
            dropLoneLoop(use->loop, faces, loops);
        else
            remaining.push_back(use);
    }
    if (remaining.empty()) return;
    SpTdbVERTEX* from = start;
    SpTdbVERTEX* into = end;
    // A free edge merges its start into its end; between two faces the vertex with fewer edges goes.
    if (u2 && from && into && from->edges.count() > into->edges.count()) std::swap(from, into);
    if (from && into && from != into) from->mergeInto(into);
    for (SpTdbEDGEuse* use : remaining) use->unlinkFromLoop();
}
