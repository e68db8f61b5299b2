// Long tasks of the window on one worker thread while the user-interface thread runs the modal
// "Processing Status" dialog: the pairing of thread and dialog, and the progress callback the
// progress meter calls from the worker. At most one worker exists at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// The progress dialog as the worker's protocol sees it. Every call but post() is made on the
// user-interface thread.
class SpTprogressWINDOW {
public:
    virtual ~SpTprogressWINDOW() = default;
    // The bar's position, 0 to 100.
    virtual void setPosition(int32_t percent) = 0;
    // Shows the dialog and returns once finish() was called, at once when it was called before.
    virtual void runModal() = 0;
    virtual void finish() = 0;
    // Runs the function on the user-interface thread at its next turn; any thread.
    virtual void post(std::function<void()> function) = 0;
};

// Makes the dialog with its caption; the window fills it at start-up (tests put their own).
using SpTprogressWINDOWfactory = std::unique_ptr<SpTprogressWINDOW> (*)(const char16_t* caption);
void setProgressWindowFactory(SpTprogressWINDOWfactory factory);

// What the worker and the posted calls share; it outlives the holder for calls still queued.
struct SpTworkerSHARED;

// One worker with its dialog; the caller keeps it, usually on its stack.
struct SpTworkerHOLDER {
    std::function<void(void*)> task;
    void* argument = nullptr;
    std::thread thread;
    std::shared_ptr<SpTworkerSHARED> shared;
};

// Prepares the thread (started by runWorkerModal) and the dialog with the caption (not owned; it
// must outlive the dialog); the holder becomes the current worker.
SpTworkerHOLDER& beginWorkerWithProgress(SpTworkerHOLDER& holder, void (*task)(void*), void* argument,
                                         const char16_t* caption);
SpTworkerHOLDER& beginWorkerWithProgress(SpTworkerHOLDER& holder, std::function<void(void*)> task,
                                         void* argument, const char16_t* caption);
// Starts the task and runs the dialog until the task reported 100 % or ended, then waits for the
// thread. Always true.
bool runWorkerModal(SpTworkerHOLDER& holder);
// Deletes the dialog and clears the current worker.
void endWorker(SpTworkerHOLDER& holder);

// The progress callback (worker thread): a positive odd percentage is ignored, the others move
// the bar; the first 100 closes the dialog.
void reportWorkerProgress(unsigned int percent);
