// Mass-property jobs on the worker thread behind the progress window, their meter reaching the
// window only through its event queue.
#include "app/driver/MassJobWorker.h"

#include "app/driver/WorkerThread.h"
#include "foundation/SpTprogressMETER.h"
#include "measure/SpTmassMEASURE.h"

namespace {

// Joined at once in a batch run, where no window is made.
void runMassJobOnWorker(void (*task)(void*), void* job, const char16_t* caption)
{
    SpTworkerHOLDER holder;
    beginWorkerWithProgress(holder, task, job, caption);
    runWorkerModal(holder);
    endWorker(holder);
}

} // namespace

void connectMassJobWorker()
{
    massJobHooks.run = runMassJobOnWorker;
    // The measures start their meter with this callback; it posts each position to the window
    // (the window's toolkit is not for other threads) and closes it at 100.
    progressMeter.setWorkerProgressCallback(reportWorkerProgress);
}
