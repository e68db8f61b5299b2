// Shells regrouped into sheets joined by edges of two uses, and bodies separated at the
// vertices they share.
#include "algorithms/ShellRegrouping.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/SpTrCOUNT.h"
#include "geometry/SpTgeomBSPLcrv.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbMODEL.h"
#include "modeldb/SpTdbVERTEX.h"

namespace {

// A partner ring is walked at most this far, and an edge re-examined at most this often: a
// damaged ring that never comes back to its first use must not hold the walk.
constexpr size_t kMaxRingSize = size_t{1} << 16;

// Normals closer than this (cosine) continue each other across an edge.
constexpr double kSmoothCosine = 0.9999;

// The uses are returned as a copy in ring order, so callers can move them to other edges while
// going through the list.
std::vector<SpTdbEDGEuse*> ringOf(const SpTdbEDGE* edge)
{
    std::vector<SpTdbEDGEuse*> ring;
    for (SpTdbEDGEuse* u = edge->firstUse; u && ring.size() < kMaxRingSize; u = u->partner) {
        if (!ring.empty() && u == ring.front()) break;
        ring.push_back(u);
    }
    return ring;
}

// Sorts one shell's faces into groups and turns the groups into shells. Edges of two uses connect
// faces at once; the other shared edges wait in nonManifold until they are split, used to merge
// groups, or cut apart. groups and groupIndex describe the same assignment and must change
// together.
class Regrouper {
public:
    Regrouper(SpTdbMODEL* model, SpTtolerances& tol, double tolerance) : model(model), tol(tol), tolerance(tolerance) {}

    void run(SpTdbSHELL* shell, SpTbasicARRAY<SpTdbSHELL*>& out)
    {
        // The order matters: merging needs edges on which no group has two uses, and shells may be
        // built only when no undecided edge can still join groups.
        groupFaces(shell);
        splitSameGroupEdges();
        mergeSmoothGroups();
        resolveRemainingEdges();
        buildShells(shell, out);
    }

private:
    int groupOf(const SpTdbFACE* face) const
    {
        // -1 means either a face not yet collected or one outside this shell; callers that act on
        // a group must exclude it.
        const auto it = groupIndex.find(face);
        return it == groupIndex.end() ? -1 : it->second;
    }
    int groupOf(const SpTdbEDGEuse* use) const { return groupOf(use->getFace()); }

    void groupFaces(SpTdbSHELL* shell)
    {
        for (SpTpLiter<SpTdbFACE> it(shell->faces); it.advance();) {
            // The holders last as long as this object, because buildShells empties the shell's
            // face list before handing the faces out again.
            faces.emplace_back(it.item());
            groupIndex.emplace(it.item(), -1);
        }
        for (size_t i = faces.size(); i-- > 0;) {
            if (groupOf(faces[i].get()) != -1) continue;
            groups.emplace_back();
            collectConnectedFaces(faces[i].get(), static_cast<int>(groups.size() - 1));
        }
    }

    // Faces of the shell only: a partner on another shell's face stays where it is.
    void collectConnectedFaces(SpTdbFACE* start, int g)
    {
        groupIndex[start] = g;
        groups[g].push_back(start);
        // groups[g] serves as the queue while it grows, so it is read by index: push_back may move
        // its storage. A face gets its group number before it is queued and therefore enters once.
        for (size_t k = 0; k < groups[g].size(); ++k) {
            SpTdbFACE* face = groups[g][k];
            for (SpTpLiter<SpTdbLOOP> l(face->loops); l.advance();) {
                for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
                    SpTdbEDGE* edge = u.item()->edge();
                    if (!edge) continue;
                    // Such an edge does not connect faces here, since it is not yet clear which of
                    // its uses belong together.
                    if (edge->isNonManifold()) {
                        listNonManifold(edge);
                        continue;
                    }
                    const auto across = groupIndex.find(u.item()->getPartnerFace());
                    if (across == groupIndex.end() || across->second != -1) continue;
                    across->second = g;
                    groups[g].push_back(const_cast<SpTdbFACE*>(across->first));
                }
            }
        }
    }

    void listNonManifold(SpTdbEDGE* edge)
    {
        // The edge is met once for each of its uses in the shell, but must be queued only once.
        if (!listed.insert(edge).second) return;
        nonManifold.push_back(edge);
        held.emplace_back(edge);
    }

    SpTdbEDGE* copyEdge(const SpTdbEDGE* edge) const
    {
        // The copy shares the two vertices but gets a curve of its own, and has no use until
        // moveUse gives it one.
        SpTgeomBSPLcrv* curve = edge->curve ? new SpTgeomBSPLcrv(*edge->curve) : nullptr;
        return new SpTdbEDGE(edge->start, edge->end, curve, model ? &model->names : nullptr, nullptr);
    }

    // The use leaves the edge's ring for the target: its first use, or that use's partner.
    static void moveUse(SpTdbEDGE* edge, SpTdbEDGEuse* use, SpTdbEDGE* target)
    {
        // The use must leave the old ring before its edge changes. Callers put at most two uses on
        // a target, so one partner link is all that is made here.
        edge->removeUse(use);
        use->setEdge(target);
        if (!target->firstUse)
            target->firstUse = use;
        else
            use->setPartner(target->firstUse);
    }

    // The first use with later uses on faces of its own group: those uses, then it.
    bool collectSameGroupUses(const SpTdbEDGE* edge, std::vector<SpTdbEDGEuse*>& b) const
    {
        // b must come in empty. For a ring whose faces lie in groups 0, 1, 0, 0 it receives the
        // third, the fourth and then the first use.
        const std::vector<SpTdbEDGEuse*> ring = ringOf(edge);
        for (size_t a = 0; a + 1 < ring.size(); ++a) {
            const int g = groupOf(ring[a]);
            if (g < 0) continue;
            for (size_t k = a + 1; k < ring.size(); ++k)
                if (groupOf(ring[k]) == g) b.push_back(ring[k]);
            if (b.empty()) continue;
            b.push_back(ring[a]);
            return true;
        }
        return false;
    }

    // Two same-group uses (opposite senses where there is a choice) go onto a new edge of their
    // own; true when the edge is left with nothing more to split.
    bool splitEdgeForGroup(SpTdbEDGE* edge, std::vector<SpTdbEDGEuse*>& b)
    {
        const size_t n = ringOf(edge).size();
        // The edge already carries just this pair, so it can stay as it is and counts as finished.
        if (n == 2 && b.size() == 2) return true;
        SpTdbEDGEuse* a = b[0];
        size_t pick = 1;
        for (size_t k = 1; k < b.size(); ++k) {
            // Opposite senses are preferred for the pair; if all senses agree, b[1] is taken.
            if (b[k]->sense == a->sense) continue;
            pick = k;
            break;
        }
        SpTdbEDGEuse* partner = b[pick];
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(pick));
        SpTdbEDGE* fresh = copyEdge(edge);
        moveUse(edge, a, fresh);
        moveUse(edge, partner, fresh);
        // True when the whole ring belonged to the group. With three uses, all in the group, b[1]
        // stays on the old edge; with four, three of them in the group, b[1] moves to a copy and
        // the old edge keeps the other group's use.
        const bool resolved = n <= b.size() + 1;
        if (resolved && b.size() > 1) b.erase(b.begin() + 1);
        for (size_t k = 1; k < b.size(); ++k) moveUse(edge, b[k], copyEdge(edge));
        return resolved;
    }

    void splitSameGroupEdges()
    {
        for (SpTdbEDGE*& edge : nonManifold) {
            // Each split changes the ring, so the uses are collected afresh until no group has two
            // on the edge. An edge left with a single use keeps its entry, which
            // resolveRemainingEdges clears.
            for (size_t guard = 0; edge && guard < kMaxRingSize; ++guard) {
                std::vector<SpTdbEDGEuse*> b;
                if (!collectSameGroupUses(edge, b)) break;
                if (!splitEdgeForGroup(edge, b)) continue;
                done.erase(edge);
                edge = nullptr;
            }
        }
    }

    void mergeFaceGroups(int g1, int g2)
    {
        if (g1 == g2) return;
        // The smaller group moves into the larger to relabel fewer faces, so either number may be
        // the one that survives.
        if (groups[g1].size() < groups[g2].size()) std::swap(g1, g2);
        for (SpTdbFACE* face : groups[g2]) {
            groupIndex[face] = g1;
            groups[g1].push_back(face);
        }
        // The emptied group keeps its place, because erasing it would shift the numbers stored in
        // groupIndex.
        groups[g2].clear();
    }

    // Two uses in different groups whose surfaces agree in kind of net and whose normals at the
    // edge's middle agree; a normal that cannot be had ends the search.
    std::pair<int, int> findTangentGroupPair(SpTdbEDGE* edge)
    {
        const std::pair<int, int> none{-1, -1};
        SpTgeomBSPLcrv* curve = edge->curve;
        if (!curve) return none;
        double middle[3];
        curve->evalDerivs(0.5 * (curve->rangeStart() + curve->rangeEnd()), 0, middle, false, false);
        const std::vector<SpTdbEDGEuse*> ring = ringOf(edge);
        for (size_t a = 0; a + 1 < ring.size(); ++a) {
            for (size_t k = a + 1; k < ring.size(); ++k) {
                SpTgeomBSPLsrf* s1 = ring[a]->getSurface();
                SpTgeomBSPLsrf* s2 = ring[k]->getSurface();
                if (!s1 || !s2 || s1->nonRational != s2->nonRational || s1->uKnots.degree != s2->uKnots.degree ||
                    s1->vKnots.degree != s2->vKnots.degree)
                    continue;
                double n1[3], n2[3];
                if (!normalAt(*s1, middle, n1) || !normalAt(*s2, middle, n2)) return none;
                const int g1 = groupOf(ring[a]), g2 = groupOf(ring[k]);
                // The product keeps its sign, so opposite normals do not match even on touching,
                // parallel surfaces. The limit of 0.9999 corresponds to an angle of about 0.8
                // degrees.
                if (n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2] > kSmoothCosine && g1 != g2 && g1 >= 0 && g2 >= 0)
                    return {g1, g2};
            }
        }
        return none;
    }

    bool normalAt(SpTgeomBSPLsrf& surface, const double* point, double* normal)
    {
        // Without a positive tolerance the surface's own extent sets the scale of the projection.
        const double scale = tolerance > 0 ? tolerance : surface.largestExtent();
        if (surface.normalAtProjection(point, normal, tol, scale) != 1) return false;
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (!(length > 0)) return false;
        for (int i = 0; i < 3; ++i) normal[i] /= length;
        return true;
    }

    void mergeSmoothGroups()
    {
        done.clear();
        for (size_t i = 0; i < nonManifold.size(); ++i) {
            for (size_t guard = 0; guard < kMaxRingSize; ++guard) {
                // The entry is read again on every turn, because the splitting after a merge may
                // have nulled it.
                SpTdbEDGE* edge = nonManifold[i];
                if (!edge || done.count(edge)) break;
                const auto [g1, g2] = findTangentGroupPair(edge);
                if (g1 < 0) {
                    done.insert(edge);
                    break;
                }
                mergeFaceGroups(g1, g2);
                // A merge can put two uses of any listed edge into one group, so the whole list is
                // gone through again.
                splitSameGroupEdges();
            }
        }
    }

    // Edges of two uses between groups join them; any other edge left keeps its first use only.
    void resolveRemainingEdges()
    {
        done.clear();
        for (SpTdbEDGE*& edge : nonManifold) {
            if (!edge) continue;
            const std::vector<SpTdbEDGEuse*> ring = ringOf(edge);
            if (ring.size() < 2) {
                edge = nullptr;
                continue;
            }
            if (ring.size() == 2) {
                const int g1 = groupOf(ring[0]), g2 = groupOf(ring[1]);
                if (g1 != g2 && g1 >= 0 && g2 >= 0) {
                    mergeFaceGroups(g1, g2);
                    // The two uses are now in one group, so this call finds a finished pair and
                    // nulls the entry, leaving the edge shared. The list is not resized, which
                    // keeps the loop's reference valid.
                    splitSameGroupEdges();
                    continue;
                }
            }
            // Reached with three or more uses, or with two that cannot join groups, such as one on
            // a face outside this shell. Each later use gets its own copy of the edge, which opens
            // the sheets there.
            for (size_t k = 1; k < ring.size(); ++k) moveUse(edge, ring[k], copyEdge(edge));
            edge = nullptr;
        }
    }

    void fill(SpTdbSHELL* shell, const std::vector<SpTdbFACE*>& group)
    {
        for (SpTdbFACE* face : group) shell->addFace(face, false);
    }

    void buildShells(SpTdbSHELL* shell, SpTbasicARRAY<SpTdbSHELL*>& out)
    {
        size_t largest = 0;
        // The largest group stays in the given shell; on a tie the lowest group number wins.
        for (size_t g = 1; g < groups.size(); ++g)
            if (groups[g].size() > groups[largest].size()) largest = g;
        // out may already hold shells from earlier calls, and their kinds must not be touched
        // below.
        const size_t first = out.count;
        shell->faces.clear();
        if (!groups.empty()) fill(shell, groups[largest]);
        // out stores plain pointers, so a reference is taken for each shell put into it.
        SpTrCOUNT::addRef(shell);
        out.append(shell);
        for (size_t g = 0; g < groups.size(); ++g) {
            if (g == largest || groups[g].empty()) continue;
            auto* extra = new SpTdbSHELL(model ? &model->names : nullptr, nullptr, 1);
            fill(extra, groups[g]);
            SpTrCOUNT::addRef(extra);
            out.append(extra);
        }
        for (int32_t i = static_cast<int32_t>(first); i < out.count; ++i) out[i]->kind = out[i]->isClosed() ? 1 : 2;
    }

    SpTdbMODEL* model;
    SpTtolerances& tol;
    double tolerance;
    std::vector<SpTrefHOLDER<SpTdbFACE>> faces;
    std::unordered_map<const SpTdbFACE*, int> groupIndex;
    std::vector<std::vector<SpTdbFACE*>> groups;
    // Edges of three or more uses in the order met; an entry is nulled once the edge is done.
    std::vector<SpTdbEDGE*> nonManifold;
    // Keeps listed edges referenced while their uses are moved away, since nonManifold and done
    // store plain pointers.
    std::vector<SpTrefHOLDER<SpTdbEDGE>> held;
    std::unordered_set<const SpTdbEDGE*> listed;
    std::unordered_set<const SpTdbEDGE*> done;
};

} // namespace

void regroupShellFaces(SpTdbSHELL* shell, SpTdbMODEL* model, SpTbasicARRAY<SpTdbSHELL*>& out, SpTtolerances& tol,
                       double tolerance)
{
    if (!shell) return;
    // Null leaves out unchanged; otherwise the shell is held until the run has finished with it.
    SpTrefHOLDER<SpTdbSHELL> keep(shell);
    Regrouper(model, tol, tolerance).run(shell, out);
}

void separateBodiesAtSharedVertices(const SpTbasicARRAY<SpTdbBODY*>& bodies, SpTdbMODEL* model)
{
    std::unordered_map<const SpTdbVERTEX*, int32_t> firstBody;
    std::unordered_set<const SpTdbVERTEX*> sharedSet;
    std::vector<SpTdbVERTEX*> shared;
    for (int32_t b = 0; b < bodies.count; ++b) {
        if (!bodies[b]) continue;
        SpTdbBREPiter it;
        it.startOnBody(bodies[b]);
        while (SpTdbEDGEuse* use = it.nextEdgeUse()) {
            if (use->isVertexUse()) continue;
            for (SpTdbVERTEX* v : {use->startVertex(), use->endVertex()}) {
                if (!v) continue;
                // The first body to reach a vertex is recorded. If body 0 enters v and body 2
                // meets it later, the insertion fails, 0 differs from 2, and v is listed once.
                const auto [at, added] = firstBody.emplace(v, b);
                if (!added && at->second != b && sharedSet.insert(v).second) shared.push_back(v);
            }
        }
    }
    // Splitting waits until all bodies have been walked, so the topology does not change under the
    // iterator.
    for (SpTdbVERTEX* v : shared) {
        SpTrefHOLDER<SpTdbVERTEX> keep(v);
        v->splitByBody(model);
    }
}
