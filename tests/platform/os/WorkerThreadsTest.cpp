// The parked worker threads: several requests of one call served at once, each on a thread of
// its own.
#include "platform/os/WorkerThreads.h"
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Each serve waits until all expected have begun: only possible when they run together.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int expected = 0;
    int arrived = 0;
    int left = 0;
    bool allMet = true;
    std::set<std::thread::id> threads;
};

void meetAtGate(void* owner)
{
    auto* g = static_cast<Gate*>(owner);
    std::unique_lock<std::mutex> lock(g->m);
    ++g->arrived;
    g->threads.insert(std::this_thread::get_id());
    g->cv.notify_all();
    // a deadlock guard only: the serves of one call meet at once
    if (!g->cv.wait_for(lock, std::chrono::seconds(30), [g] { return g->arrived == g->expected; })) g->allMet = false;
    ++g->left;
    g->cv.notify_all();
}

} // namespace

TEST(WorkerThreads, ServesRequestedTogetherRunAtOnceOnThreadsOfTheirOwn)
{
    for (const int count : {1, 3, 6}) {
        Gate gate;
        gate.expected = count;
        EXPECT_EQ(requestWorkerThreads(meetAtGate, &gate, count), count);
        std::unique_lock<std::mutex> lock(gate.m);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate.left == count; })) << count;
        EXPECT_TRUE(gate.allMet) << count;
        EXPECT_EQ(gate.threads.size(), size_t(count));
        EXPECT_EQ(gate.threads.count(std::this_thread::get_id()), 0u);
    }
}

TEST(WorkerThreads, NoRequestsServeNothing)
{
    Gate gate;
    EXPECT_EQ(requestWorkerThreads(meetAtGate, &gate, 0), 0);
    EXPECT_EQ(requestWorkerThreads(meetAtGate, &gate, -2), 0);
    EXPECT_EQ(withdrawWorkerRequests(&gate), 0);
    std::lock_guard<std::mutex> lock(gate.m);
    EXPECT_EQ(gate.arrived, 0);
}
