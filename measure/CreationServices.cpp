// The Create menu's long work runs where the measures run theirs; its centroid and closest points
// take the measures' closed-volume pick, centroid and closest-point searches.
#include "measure/CreationServices.h"

#include "measure/ClosestPointMeasures.h"
#include "measure/SpTmassMEASURE.h"
#include "operations/create/CreationHooks.h"

#include <algorithm>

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

bool closestToModel(const SpToper& operation, double* point)
{
    SpTclosestPNTrec record;
    if (!closestPointToModel(operation, record)) return false;
    std::copy(record.closest, record.closest + 3, point);
    return true;
}

bool closestToPicks(const SpToper& operation, double* point)
{
    SpTclosestPNTrec record;
    if (!closestPointToPicked(operation, record)) return false;
    std::copy(record.closest, record.closest + 3, point);
    return true;
}

} // namespace

void connectCreationServices()
{
    createHooks.run = runLikeMeasures;
    createHooks.volumePick = volumePick;
    createHooks.volumeCentroid = volumeCentroid;
    createHooks.closestToModel = closestToModel;
    createHooks.closestToPicks = closestToPicks;
}
