// The Create menu's long work runs where the measures run theirs; its centroid point takes the
// measures' closed-volume pick and centroid.
#include "measure/CreationServices.h"

#include "measure/SpTmassMEASURE.h"
#include "operations/create/CreationHooks.h"

namespace {

// Read at each run: the worker is connected after the commands are registered.
void runLikeMeasures(void (*task)(void*), void* job, const char16_t* caption)
{
    if (massJobHooks.run)
        massJobHooks.run(task, job, caption);
    else
        task(job);
}

SpTpickMETHOD* volumePick(int32_t prompt)
{
    return new SpTpickVOLmethod(prompt);
}

bool volumeCentroid(const SpTargLIST& picks, const SpTpickMETHOD* paths, double* point)
{
    double volume = 0;
    return computeVolumeCentroid(picks, paths, point, &volume);
}

} // namespace

void connectCreationServices()
{
    createHooks.run = runLikeMeasures;
    createHooks.volumePick = volumePick;
    createHooks.volumeCentroid = volumeCentroid;
}
