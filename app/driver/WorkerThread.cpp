// The worker thread with its progress dialog. The worker never touches the dialog: positions and
// the close are posted to the user-interface thread, and a close that arrives before the dialog
// shows ends its modal run as soon as it starts, so a task that finishes early cannot leave it
// open.
#include "app/driver/WorkerThread.h"

#include <atomic>
#include <mutex>

struct SpTworkerSHARED {
    // Touched on the user-interface thread only; null once the worker has ended.
    std::unique_ptr<SpTprogressWINDOW> window;
    // Set by the first 100 (worker thread) or by the task's end.
    std::atomic<bool> closing{false};
};

namespace {

SpTprogressWINDOWfactory windowFactory = nullptr;

// The current worker's shared part, for the progress callback on the worker thread.
std::mutex currentMutex;
std::shared_ptr<SpTworkerSHARED> currentWorker;

std::shared_ptr<SpTworkerSHARED> current()
{
    std::lock_guard<std::mutex> lock(currentMutex);
    return currentWorker;
}

// Posted: the dialog ends its run (or will, as soon as it starts).
void postFinish(const std::shared_ptr<SpTworkerSHARED>& shared)
{
    SpTprogressWINDOW* window = shared->window.get();
    if (!window) return;
    window->post([shared] {
        if (shared->window) shared->window->finish();
    });
}

} // namespace

void setProgressWindowFactory(SpTprogressWINDOWfactory factory)
{
    windowFactory = factory;
}

SpTworkerHOLDER& beginWorkerWithProgress(SpTworkerHOLDER& holder, void (*task)(void*), void* argument,
                                         const char16_t* caption)
{
    return beginWorkerWithProgress(holder, std::function<void(void*)>(task), argument, caption);
}

SpTworkerHOLDER& beginWorkerWithProgress(SpTworkerHOLDER& holder, std::function<void(void*)> task,
                                         void* argument, const char16_t* caption)
{
    holder.task = std::move(task);
    holder.argument = argument;
    holder.shared = std::make_shared<SpTworkerSHARED>();
    if (windowFactory) holder.shared->window = windowFactory(caption);
    std::lock_guard<std::mutex> lock(currentMutex);
    currentWorker = holder.shared;
    return holder;
}

bool runWorkerModal(SpTworkerHOLDER& holder)
{
    std::shared_ptr<SpTworkerSHARED> shared = holder.shared;
    // The thread starts only now, so nothing it posts can come before the holder is complete.
    holder.thread = std::thread([shared, task = holder.task, argument = holder.argument] {
        if (task) task(argument);
        // A task that ended without reporting 100 still closes the dialog.
        if (!shared->closing.exchange(true)) postFinish(shared);
    });
    if (shared && shared->window) shared->window->runModal();
    if (holder.thread.joinable()) holder.thread.join();
    return true;
}

void endWorker(SpTworkerHOLDER& holder)
{
    if (holder.shared) holder.shared->window.reset();
    std::lock_guard<std::mutex> lock(currentMutex);
    if (currentWorker == holder.shared) currentWorker.reset();
    holder.shared.reset();
}

void reportWorkerProgress(unsigned int percent)
{
    // Only even percentages reach the dialog: half the messages for the same bar.
    if (percent % 2 == 1) return;
    std::shared_ptr<SpTworkerSHARED> shared = current();
    if (!shared || !shared->window) return;
    const int32_t position = static_cast<int32_t>(percent > 100 ? 100 : percent);
    shared->window->post([shared, position] {
        if (shared->window) shared->window->setPosition(position);
    });
    if (percent == 100 && !shared->closing.exchange(true)) postFinish(shared);
}
