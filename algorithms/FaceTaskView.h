// The face scheduler's view of a body: its faces in shell order, their task states (shared
// between the scheduler and the face tasks, so read and written atomically) and whether a face
// across an edge is running.
#pragma once
#include "foundation/SpTworkPOOL.h"

#include <vector>

class SpTdbBODY;
class SpTdbFACE;

// True at the first non-vertex use of the face with a partner whose face is running (state 1).
bool hasBusyNeighbour(const SpTdbFACE& face);

class SpTbodyFACEtasks : public SpTfaceTASKview {
public:
    explicit SpTbodyFACEtasks(SpTdbBODY* body);
    void restart() override { cursor = 0; }
    void* nextFace() override;
    int64_t taskState(void* face) override;
    void setTaskState(void* face, int64_t state) override;
    bool hasBusyNeighbour(void* face) override;
    void attachTaskArguments(void* face, void* const* args, int count) override;
    // Marks every face pending (-1); a face left out is marked done (0).
    void markAllPending();

private:
    std::vector<SpTdbFACE*> faces;
    size_t cursor = 0;
};

// The end of a face task: its face done, the scheduler woken.
void finishFaceTask(SpTworkPOOL* pool, SpTdbFACE* face);
// The argument pointers runFaceTasks attached to the face ("tsfCB"), taken off it; empty when none.
std::vector<void*> takeFaceTaskArguments(SpTdbFACE* face);
