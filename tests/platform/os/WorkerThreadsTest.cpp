// The parked worker threads: several requests of one call served at once, each on a thread of
// its own; threads started ahead run the warm-up once each, the call returns after all have, and
// later requests are served by them without a new thread (the system's list of the process's
// threads is the witness).
#include "platform/os/WorkerThreads.h"
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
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

namespace {

std::mutex warmLock;
std::multiset<std::thread::id> warmedOn;

void recordWarm()
{
    std::lock_guard<std::mutex> guard(warmLock);
    warmedOn.insert(std::this_thread::get_id());
}

long processThreads()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<long>(std::distance(begin(tasks), end(tasks)));
}

TEST(WorkerThreads, PrestartedThreadsAreWarmedOnceEachAndServeLaterRequests)
{
    {
        std::lock_guard<std::mutex> guard(warmLock);
        warmedOn.clear();
    }
    const long before = processThreads();
    // More than the reservoir can already hold (fewer threads than the process has), so that
    // some are surely started here.
    const int count = static_cast<int>(before) + 3;
    const int started = prestartWorkerThreads(count, recordWarm);
    ASSERT_GE(started, 4);
    {
        std::lock_guard<std::mutex> guard(warmLock);
        EXPECT_EQ(warmedOn.size(), size_t(started));
        EXPECT_EQ(std::set<std::thread::id>(warmedOn.begin(), warmedOn.end()).size(), size_t(started));
        EXPECT_EQ(warmedOn.count(std::this_thread::get_id()), 0u);
    }
    EXPECT_EQ(processThreads(), before + started);

    // The reservoir holds them all now: nothing more is started or warmed.
    EXPECT_EQ(prestartWorkerThreads(count, recordWarm), 0);
    {
        std::lock_guard<std::mutex> guard(warmLock);
        EXPECT_EQ(warmedOn.size(), size_t(started));
    }

    // Served together by the threads already there.
    Gate gate;
    gate.expected = count;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(requestWorkerThread(meetAtGate, &gate));
    std::unique_lock<std::mutex> guard(gate.m);
    ASSERT_TRUE(gate.cv.wait_for(guard, std::chrono::seconds(20), [&] { return gate.left == count; }));
    EXPECT_TRUE(gate.allMet);
    EXPECT_EQ(processThreads(), before + started);
}

} // namespace
