// The Create menu's long work runs where the measures run theirs.
#include "measure/CreationServices.h"

#include "measure/SpTmassMEASURE.h"
#include "operations/create/ClosestPoints.h"

namespace {

// Read at each run: the worker is connected after the commands are registered.
void runLikeMeasures(void (*task)(void*), void* job, const char16_t* caption)
{
    if (massJobHooks.run)
        massJobHooks.run(task, job, caption);
    else
        task(job);
}

} // namespace

void connectCreationServices()
{
    createJobHooks.run = runLikeMeasures;
}
