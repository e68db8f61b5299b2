// The worker thread and its progress dialog, with a dialog whose modal run is a queue drained on
// the test's thread: the positions that reach the bar, the close at the first 100, a task that
// finishes before the dialog shows, one that fails without reporting 100, and the current worker
// dropped at the end.
#include "app/driver/WorkerThread.h"
#include "support/QueueProgressWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using QueueWINDOW = qvxtest::QueueProgressWindow;
qvxtest::ProgressRecord record;

QueueWINDOW* lastWindow = nullptr;

std::unique_ptr<SpTprogressWINDOW> makeQueueWindow(const char16_t*)
{
    auto window = std::make_unique<QueueWINDOW>(record);
    lastWindow = window.get();
    return window;
}

// Runs the task behind the dialog as a caller does.
void runTask(std::function<void(void*)> task, std::atomic<bool>* holdShowUntil = nullptr)
{
    record = qvxtest::ProgressRecord();
    record.holdShowUntil = holdShowUntil;
    setProgressWindowFactory(makeQueueWindow);
    SpTworkerHOLDER holder;
    beginWorkerWithProgress(holder, std::move(task), nullptr, u"Reading file ...");
    EXPECT_TRUE(runWorkerModal(holder));
    lastWindow->drain();
    endWorker(holder);
    setProgressWindowFactory(nullptr);
}

TEST(WorkerThread, EvenPercentagesMoveTheBarAndTheFirstHundredCloses)
{
    bool afterClose = false;
    runTask([&](void*) {
        for (unsigned p : {1u, 2u, 3u, 4u, 5u, 50u, 51u, 100u, 100u}) reportWorkerProgress(p);
        afterClose = true;
    });
    EXPECT_TRUE(afterClose) << "the dialog waits for the thread after it closed";
    EXPECT_EQ(record.positions, (std::vector<int32_t>{2, 4, 50, 100, 100}));
    EXPECT_EQ(record.finishCalls, 1) << "a second 100 closes nothing";
}

TEST(WorkerThread, EarlyFinishAndFailureBothCloseTheDialog)
{
    // The task is over before the dialog shows: its close waits in the queue and ends the run.
    std::atomic<bool> taskEnded{false};
    runTask(
        [&](void*) {
            reportWorkerProgress(100);
            taskEnded = true;
        },
        &taskEnded);
    EXPECT_TRUE(record.ranModal);
    EXPECT_EQ(record.finishCalls, 1);

    // A task that fails without reporting 100: its end closes the dialog.
    runTask([](void*) { reportWorkerProgress(20); });
    EXPECT_EQ(record.finishCalls, 1);
    EXPECT_EQ(record.positions, (std::vector<int32_t>{20}));
}

TEST(WorkerThread, CloseBeforeTheDialogShows)
{
    // The dialog closed before its modal run started returns at once.
    record = qvxtest::ProgressRecord();
    QueueWINDOW window(record);
    window.finish();
    window.runModal();
    EXPECT_TRUE(record.finishedBeforeShown);
}

TEST(WorkerThread, NoCurrentWorkerAfterTheEnd)
{
    runTask([](void*) { reportWorkerProgress(100); });
    // Progress without a worker goes nowhere.
    record = qvxtest::ProgressRecord();
    reportWorkerProgress(40);
    reportWorkerProgress(100);
    EXPECT_TRUE(record.positions.empty());
    EXPECT_EQ(record.finishCalls, 0);
}

} // namespace
