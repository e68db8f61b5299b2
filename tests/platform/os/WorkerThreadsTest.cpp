// The parked worker threads: several requests of one call served at once, each on a thread of
// its own; threads started ahead run the warm-up once each, the call returns after all have, and
// later requests are served by them without a new thread (the system's list of the process's
// threads is the witness).
#include "platform/os/WorkerThreads.h"
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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

TEST(WorkerThreads, AWokenThreadGoesToTheNextFreeProcessorInTurn)
{
    const std::vector<char> eight(8, 1);
    struct Case {
        const char* what;
        std::vector<char> usable;
        int caller;
        std::vector<int> taken;
        int from;
        int expected;
    };
    const Case cases[] = {
        {"the one in turn", eight, 0, {}, 3, 3},
        {"not the caller's", eight, 3, {}, 3, 4},
        {"not a taken one", eight, 0, {3, 4}, 3, 5},
        {"round past the last", eight, 0, {6, 7}, 6, 1},
        {"only those the process may use", {0, 1, 0, 1}, 1, {}, 0, 3},
        {"none free", {1, 1}, 0, {1}, 0, -1},
        {"a turn beyond the processors starts again", eight, 0, {}, 40, 1},
        {"no processors known", {}, -1, {}, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(nextFreeProcessor(c.usable, c.caller, c.taken, c.from), c.expected) << c.what;
}

namespace {

// Each serve notes its processor set while it runs and waits for the others, as a pass's threads do.
struct PlacedGate : Gate {
    std::vector<cpu_set_t> masks;
};

void noteMaskAtGate(void* owner)
{
    auto* g = static_cast<PlacedGate*>(owner);
    cpu_set_t mask;
    CPU_ZERO(&mask);
    sched_getaffinity(0, sizeof mask, &mask);
    {
        std::lock_guard<std::mutex> lock(g->m);
        g->masks.push_back(mask);
    }
    meetAtGate(owner);
}

void serveTogether(PlacedGate& gate, int count)
{
    gate.expected = count;
    ASSERT_EQ(requestWorkerThreads(noteMaskAtGate, &gate, count), count);
    std::unique_lock<std::mutex> lock(gate.m);
    ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate.left == count; }));
}

// Two parked threads at least, started here (the earlier tests' threads may still be on their way
// back): a request then wakes parked threads and starts none.
void ensureParkedThreads()
{
    ASSERT_GE(prestartWorkerThreads(static_cast<int>(processThreads()) + 2, nullptr), 2);
}

// The calling thread limited to some processors for a scope, as a user's affinity limits a run.
struct CallerLimited {
    cpu_set_t before;
    explicit CallerLimited(const cpu_set_t& to)
    {
        sched_getaffinity(0, sizeof before, &before);
        sched_setaffinity(0, sizeof to, &to);
    }
    ~CallerLimited() { sched_setaffinity(0, sizeof before, &before); }
};

} // namespace

// The woken threads of one request start on processors of their own, none the caller's, and serve
// with every processor the process may use: the place is where a thread starts, not a binding.
TEST(WorkerThreads, WokenThreadsStartOnFreeProcessorsOfTheirOwnAndServeUnbound)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The caller's, two places, and one to spare for a thread of an earlier test still leaving.
    if (CPU_COUNT(&all) < 4) GTEST_SKIP() << "needs four processors";
    ensureParkedThreads();
    recordWorkerPlaces(true);
    PlacedGate gate;
    const int callerCpu = sched_getcpu();
    serveTogether(gate, 2);
    const std::vector<int> places = recordWorkerPlaces(false);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_NE(places[0], places[1]);
    // Only the caller knows its processor when it asks; it may have moved since, so the places
    // are checked against the processor it asked from only while it stayed.
    if (sched_getcpu() == callerCpu) {
        EXPECT_NE(places[0], callerCpu);
        EXPECT_NE(places[1], callerCpu);
    }
    for (const int cpu : places) EXPECT_TRUE(CPU_ISSET(cpu, &all)) << cpu;
    std::lock_guard<std::mutex> lock(gate.m);
    for (const cpu_set_t& mask : gate.masks) EXPECT_TRUE(CPU_EQUAL(&mask, &all));
}

// A caller limited to two processors places one thread on the other of the two and leaves the
// next to the system: a place outside what the caller may use is never chosen.
TEST(WorkerThreads, ACallerLimitedToSomeProcessorsPlacesThreadsOnlyThere)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two processors";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++n;
        }
    // Threads started by the limited caller would keep its limit: parked ones are woken instead.
    ensureParkedThreads();
    PlacedGate gate;
    std::vector<int> places;
    {
        const CallerLimited limited(two);
        recordWorkerPlaces(true);
        serveTogether(gate, 2);
        places = recordWorkerPlaces(false);
    }
    ASSERT_LE(places.size(), 1u);
    for (const int cpu : places) EXPECT_TRUE(CPU_ISSET(cpu, &two)) << cpu;
    std::lock_guard<std::mutex> lock(gate.m);
    for (const cpu_set_t& mask : gate.masks) EXPECT_TRUE(CPU_EQUAL(&mask, &all));
}
