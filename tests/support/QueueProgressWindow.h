// A progress dialog for tests whose modal run is a queue drained on the test's thread: it records
// the positions that reach the bar and its closes, and fails a run that waits 20 s for a close.
#pragma once
#include "app/driver/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvxtest {

// What the fake dialogs did, read after each run.
struct ProgressRecord {
    std::vector<int32_t> positions;
    int finishCalls = 0;
    bool finishedBeforeShown = false;
    bool ranModal = false;
    // Set: the modal run starts only once the task has ended.
    std::atomic<bool>* holdShowUntil = nullptr;
};

class QueueProgressWindow : public SpTprogressWINDOW {
public:
    explicit QueueProgressWindow(ProgressRecord& into) : record(into) {}
    void setPosition(int32_t percent) override { record.positions.push_back(percent); }
    void runModal() override
    {
        record.ranModal = true;
        if (record.holdShowUntil)
            while (!*record.holdShowUntil) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        record.finishedBeforeShown = finished;
        while (!finished) {
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The worker must post its close: a run that waits this long is a hang.
                ASSERT_TRUE(ready.wait_for(lock, std::chrono::seconds(20), [&] { return !queue.empty(); }));
                next = std::move(queue.front());
                queue.pop_front();
            }
            next();
        }
    }
    void finish() override
    {
        ++record.finishCalls;
        finished = true;
    }
    void post(std::function<void()> function) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(function));
        ready.notify_one();
    }
    // Calls still queued when the run ended.
    void drain()
    {
        while (!queue.empty()) {
            auto next = std::move(queue.front());
            queue.pop_front();
            next();
        }
    }

private:
    ProgressRecord& record;
    bool finished = false;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
};

} // namespace qvxtest
