// Small operations on a face and its loops around loop closing.
#include "algorithms/FaceLoopUtilities.h"

#include "algorithms/LoopSurfaceFitting.h"
#include "algorithms/SpTcrvCRVintsec.h"
#include "foundation/SpTprogressMETER.h"
#include "foundation/SpTtolerances.h"
#include "foundation/SpTworkPOOL.h"
#include "geometry/SpTanalySRF.h"
#include "geometry/SpTgeomBSPLsrf.h"
#include "geometry/SpTsrfBDRYstat.h"
#include "geometry/SubCurves.h"
#include "geometry/SurfaceRecognition.h"
#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbEDGE.h"
#include "modeldb/SpTdbFACE.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Reworks a face's loops and surface in place around loop closing. Antenna removal walks a loop's
// ring of uses and asks isRemovableDoubleEdge whether a doubled edge may go, while setLoops swaps
// in a new set of loops. The surface fit runs as a pool task: attachFitFaceArguments must first
// put the argument pointer on the face, then fitFaceSurfaceTask takes it off, fits the first loop
// and, only when that succeeds, lets shrinkSurfaceToTrim cut the surface. The shared count and the
// progress meter are touched under the pool's locks.
std::unordered_set<const SpTdbEDGE*> edgesOf(const SpTdbLOOP& loop)
{
    std::unordered_set<const SpTdbEDGE*> out;
    for (SpTpLiter<SpTdbEDGEuse> it(loop.uses); it.advance();)
        if (!it.item()->isVertexUse() && it.item()->edge()) out.insert(it.item()->edge());
    return out;
}

// The first consecutive pair of non-vertex uses of one removable edge, as the node of the first.
SpTdbLOOP::RingNode* findAntenna(SpTdbLOOP& loop, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    SpTdbLOOP::RingNode* head = loop.uses.head;
    if (!head) return nullptr;
    SpTdbLOOP::RingNode* node = head;
    do {
        SpTdbEDGEuse* use = node->value;
        SpTdbEDGEuse* next = node->next->value;
        // The ring is circular, so the last use is also paired with the first. The node->next test
        // keeps a ring of one use from being paired with itself.
        if (node->next != node && !use->isVertexUse() && !next->isVertexUse() && use->edge() &&
            use->edge()->otherUse(use) == next && isRemovableDoubleEdge(*use->edge(), surface, tol))
            return node;
        node = node->next;
    } while (node != head);
    return nullptr;
}

} // namespace

int32_t loopsShareNoEdge(const SpTdbFACE& face)
{
    std::vector<std::unordered_set<const SpTdbEDGE*>> sets;
    for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance();) sets.push_back(edgesOf(*it.item()));
    // Each pair of loops is compared once. Because an edge enters a loop's set once however often
    // the loop uses it, a seam inside one loop does not count as shared.
    for (size_t i = 0; i < sets.size(); ++i)
        for (const SpTdbEDGE* e : sets[i])
            for (size_t j = i + 1; j < sets.size(); ++j)
                if (sets[j].count(e)) return 0;
    return -1;
}

bool isRemovableDoubleEdge(const SpTdbEDGE& edge, SpTgeomBSPLsrf& surface, SpTtolerances& tol)
{
    SpTdbEDGEuse* first = edge.firstUse;
    // The two uses must name each other as partner, so an edge with a longer partner ring is
    // refused, and so is one whose uses lie in different loops.
    if (!first || !first->partner || first->partner->partner != first || first->loop != first->partner->loop)
        return false;
    const int k = closedDirections(surface, tol);
    if (k == -1) return true;
    if (first->pcurves.isEmpty()) return false;
    const int b = first->findSurfaceBoundary(boundaryStatus(surface, tol)->tolerance, tol);
    if (b == -1) return true;
    if (k == 2) return false;
    // Sides 0 and 2 give 0, sides 1 and 3 give 1, and a match with k keeps the edge. With k = 1,
    // side 3 gives 1 and the edge stays, while side 2 gives 0 and it may go.
    return b % 2 != k;
}

void removeAntennas(SpTdbLOOP& loop, SpTtolerances& tol)
{
    SpTgeomBSPLsrf* surface = loop.getSurface();
    if (!surface) return;
    // The search starts afresh after each removal because taking out an inner pair can bring an
    // outer pair together: in a, b, b, a the two b uses go first, and then the two a uses are
    // neighbours.
    while (SpTdbLOOP::RingNode* node = findAntenna(loop, *surface, tol)) {
        // Read before the first removal, since the node's link can no longer be relied on once it
        // has left the ring.
        SpTdbLOOP::RingNode* second = node->next;
        SpTdbLOOP::removeRingNode(&loop, node);
        SpTdbLOOP::removeRingNode(&loop, second);
    }
}

void removeLoopAntennas(SpTdbFACE& face, SpTtolerances& tol)
{
    // The loops are listed beforehand because removeLoop changes the ring that an iterator would
    // be walking.
    std::vector<SpTdbLOOP*> loops;
    for (SpTpLiter<SpTdbLOOP> it(face.loops); it.advance();) loops.push_back(it.item());
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        removeAntennas(**it, tol);
        if ((*it)->uses.isEmpty()) face.removeLoop(*it);
    }
}

void setLoops(SpTdbFACE& face, const SpTbasicARRAY<SpTdbLOOP*>& loops)
{
    // Held first: the new loops may be among the old ones.
    std::vector<SpTrefHOLDER<SpTdbLOOP>> keep;
    for (int32_t i = 0; i < loops.count; ++i) keep.emplace_back(loops.items[i]);
    face.clearLoops();
    for (int32_t i = 0; i < loops.count; ++i) face.addLoop(loops.items[i]);
}

bool isAllSeams(const SpTdbLOOP* loop)
{
    if (!loop) return true;
    for (SpTpLiter<SpTdbEDGEuse> it(loop->uses); it.advance();) {
        if (it.item()->isVertexUse()) continue;
        const SpTdbEDGE* e = it.item()->edge();
        if (!e || !e->isSeam()) return false;
    }
    return true;
}

bool isWholeSphereOrTorus(SpTdbFACE& face, SpTtolerances& tol)
{
    if (face.loops.isEmpty() || face.loops.head->next != face.loops.head || !face.surface) return false;
    // The cheap loop tests come first, so surface recognition runs just for a face with a single
    // loop of seams.
    if (!isAllSeams(face.loops.head->value)) return false;
    SpTrefHOLDER<SpTanalySRF> form(recogniseAnalytic(*face.surface, tol, 0));
    return form.get() && (form->type & (kAnalySphere | kAnalyTorus)) != 0;
}

bool shrinkSurfaceToTrim(SpTdbFACE& face, const uint8_t* sideClear, SpTtolerances& tol)
{
    if (face.loops.isEmpty() || !face.surface) return false;
    SpTcrvCRVintsec* boxes = face.loops.head->value->getPcurveBoxes();
    if (!boxes || boxes->box.isEmpty()) return false;
    const double b[2] = {boxes->box.minCorner[0], boxes->box.minCorner[1]};
    const double c[2] = {boxes->box.maxCorner[0], boxes->box.maxCorner[1]};
    SpTrefHOLDER<SpTgeomBSPLsrf> current(face.surface);
    // Lower and upper side of u, then of v.
    const int lowerSide[2] = {3, 0}, upperSide[2] = {1, 2};
    for (int d = 0; d < 2; ++d) {
        const bool lowerSet = sideClear[lowerSide[d]] != 0, upperSet = sideClear[upperSide[d]] != 0;
        if (!lowerSet && !upperSet) continue;
        const double start = current->rangeStart(d), end = current->rangeEnd(d);
        // The margin is the larger of 0.5% of the surface range and 5% of the box width. With a
        // range of 0 to 10 and a box from 2 to 6 it is max(0.05, 0.2) = 0.2, so with both flags
        // set the cut runs from 1.8 to 6.2.
        const double margin = std::max(0.005 * (end - start), 0.05 * (c[d] - b[d]));
        const double lower = lowerSet ? b[d] - margin : start;
        const double upper = upperSet ? c[d] + margin : end;
        // The second direction cuts the result of the first. A null answer leaves the surface as
        // it was in this direction.
        if (SpTgeomBSPLsrf* cut = subSurface(*current, lower, upper, d, tol)) current = SpTrefHOLDER<SpTgeomBSPLsrf>(cut);
    }
    if (current.get() == face.surface) return false;
    // The old extent is measured before setSurface replaces the surface it is read from. The
    // result is true when the new extent is below half the old one: from 10 down to 4 gives 5 < 6,
    // from 10 down to 6 gives 5 < 4 and false.
    const double oldExtent = face.surface->largestExtent();
    const double newExtent = current->largestExtent();
    face.setSurface(current.get());
    return oldExtent * 0.5 < oldExtent - newExtent;
}

namespace {

constexpr const char* kFitArguments = "glbtl";

} // namespace

void attachFitFaceArguments(SpTdbFACE& face, SpTfitFACEargs* args)
{
    // Just the pointer is stored and the task reads through it later, so args and what it points
    // to must outlive the task.
    addAttribute(face.attributes, kFitArguments, kAttriPointer, SpTattriVALUE::ofPointer(args));
}

void fitFaceSurfaceTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* face = static_cast<SpTdbFACE*>(item);
    auto* args = static_cast<SpTfitFACEargs*>(findAttribute(face->attributes, kFitArguments).p);
    // Taken off before any return, so the face does not keep a pointer to arguments that may be
    // gone later.
    removeAttribute(face->attributes, kFitArguments);
    if (!args || face->loops.isEmpty()) return;
    // Each task works on its own copy, as the calls below take a tolerance record they may change
    // and args->tol may be shared between tasks.
    SpTtolerances own(*args->tol);
    int sideClear[4] = {0, 0, 0, 0};
    bool shrunk = false;
    if (fitLoopToFaceSurface(*face->loops.head->value, sideClear, own) != 1) {
        // SpTbodyFACEtasks::markAllPending later gives a face with this mark state 0 instead of
        // -1.
        face->brokenMark = 1;
    } else {
        const uint8_t flags[4] = {static_cast<uint8_t>(sideClear[0] != 0), static_cast<uint8_t>(sideClear[1] != 0),
                                  static_cast<uint8_t>(sideClear[2] != 0), static_cast<uint8_t>(sideClear[3] != 0)};
        shrunk = shrinkSurfaceToTrim(*face, flags, own);
    }
    if (shrunk && args->shrunk) {
        // Several tasks may share the counter, and a plain increment could lose counts without the
        // lock. With no pool there is nothing to lock.
        if (args->pool) args->pool->lockTasks();
        ++*args->shrunk;
        if (args->pool) args->pool->unlockTasks();
    }
    // The meter has no lock of its own.
    if (args->pool) args->pool->lockData();
    progressMeter.advance(10.0);
    if (args->pool) args->pool->unlockData();
}
