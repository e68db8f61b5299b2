// Mass-property jobs on the worker thread behind the progress window, their meter reaching the
// window only through its event queue.
#pragma once

// Fills the measures' job hook and the meter's worker callback.
void connectMassJobWorker();
