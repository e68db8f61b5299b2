// The face scheduler's view of a body and the neighbour test that keeps faces sharing an edge
// apart.
#include "algorithms/FaceTaskView.h"

#include "modeldb/SpTattri.h"
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbEDGEuse.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbLOOP.h"
#include "modeldb/SpTdbSHELL.h"

#include <atomic>

namespace {

// Supplies a scheduler with the faces of a body's shells, one at a time, and keeps each face's
// task state in the face itself, read and written atomically. A state of -1 is set by
// markAllPending, 1 is what hasBusyNeighbour looks for, and 0 is set by finishFaceTask. Arguments
// travel as a heap vector under one attribute: attachTaskArguments creates it, and
// takeFaceTaskArguments hands over its contents and deletes it.
constexpr const char* kFaceTaskArguments = "tsfCB";

int64_t loadState(const SpTdbFACE& face)
{
    // The acquire load pairs with the release in storeState, so a thread that sees a new state
    // also sees what was written before it.
    return std::atomic_ref<int64_t>(const_cast<int64_t&>(face.taskState)).load(std::memory_order_acquire);
}

void storeState(SpTdbFACE& face, int64_t state)
{
    std::atomic_ref<int64_t>(face.taskState).store(state, std::memory_order_release);
}

} // namespace

bool hasBusyNeighbour(const SpTdbFACE& face)
{
    for (SpTpLiter<SpTdbLOOP> l(face.loops); l.advance();)
        for (SpTpLiter<SpTdbEDGEuse> u(l.item()->uses); u.advance();) {
            SpTdbEDGEuse* use = u.item();
            if (use->isVertexUse()) continue;
            // Every other use around the edge: a non-manifold edge has more than one; a broken ring
            // is not followed for ever.
            int guard = 0;
            for (SpTdbEDGEuse* p = use->getPartner(); p && p != use && guard < 64; p = p->getPartner(), ++guard) {
                // On a seam the partner leads back to this same face, which must not block itself.
                SpTdbFACE* other = p->getFace();
                if (other && other != &face && loadState(*other) == 1) return true;
            }
        }
    return false;
}

SpTbodyFACEtasks::SpTbodyFACEtasks(SpTdbBODY* body)
{
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();)
            if (f.item()) faces.push_back(f.item());
}

void* SpTbodyFACEtasks::nextFace() { return cursor < faces.size() ? faces[cursor++] : nullptr; }

int64_t SpTbodyFACEtasks::taskState(void* face) { return loadState(*static_cast<SpTdbFACE*>(face)); }

void SpTbodyFACEtasks::setTaskState(void* face, int64_t state) { storeState(*static_cast<SpTdbFACE*>(face), state); }

bool SpTbodyFACEtasks::hasBusyNeighbour(void* face) { return ::hasBusyNeighbour(*static_cast<SpTdbFACE*>(face)); }

void SpTbodyFACEtasks::attachTaskArguments(void* face, void* const* args, int count)
{
    auto* f = static_cast<SpTdbFACE*>(face);
    removeAttribute(f->attributes, kFaceTaskArguments);
    // The pointers are copied, so the caller's array may go, but what they point to must live
    // until the task has used it.
    auto* copy = new std::vector<void*>(args, args + count);
    addAttribute(f->attributes, kFaceTaskArguments, kAttriPointer, SpTattriVALUE::ofPointer(copy));
}

void SpTbodyFACEtasks::markAllPending()
{
    // Broken or degenerate faces start at 0, the same state as a finished face.
    for (SpTdbFACE* f : faces) storeState(*f, f->brokenMark || f->degenerate ? 0 : -1);
}

void finishFaceTask(SpTworkPOOL* pool, SpTdbFACE* face)
{
    // The state is stored before the signal, so a thread woken by it does not still find this face
    // busy.
    storeState(*face, 0);
    if (pool) pool->signalFaceDone();
}

std::vector<void*> takeFaceTaskArguments(SpTdbFACE* face)
{
    auto* held = static_cast<std::vector<void*>*>(findAttribute(face->attributes, kFaceTaskArguments).p);
    removeAttribute(face->attributes, kFaceTaskArguments);
    // With nothing attached, held is null and the result is empty. Otherwise the swap saves the
    // pointers before the vector is deleted.
    std::vector<void*> args;
    if (held) args.swap(*held);
    delete held;
    return args;
}
