// Task pool: size rule, inline mode, the locks, a failed work object, and the face scheduler
// keeping faces with a common edge apart under load.
#include "foundation/SpTworkPOOL.h"
#include "platform/os/CpuInfo.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Pretends the machine has a given number of cores for one test.
class CoreCount {
public:
    explicit CoreCount(int n) { overrideProcessorCores(n); }
    ~CoreCount() { overrideProcessorCores(0); }
};

struct Counter {
    explicit Counter(SpTworkPOOL& p) : pool(&p) {}
    SpTworkPOOL* pool;
    std::atomic<int> runs{0};
    std::atomic<int> inlineRuns{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    long sharedTotal = 0; // changed only under the data lock
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> onOwnerThread{0};
};

void countTask(SpTworkPOOL* instance, void* item, SpTworkITEM* work)
{
    auto* c = static_cast<Counter*>(item);
    const int now = ++c->running;
    int most = c->mostAtOnce.load();
    while (now > most && !c->mostAtOnce.compare_exchange_weak(most, now)) {}
    if (!instance && !work) ++c->inlineRuns;
    if (std::this_thread::get_id() == c->owner) ++c->onOwnerThread;
    for (int i = 0; i < 100; ++i) {
        c->pool->lockData();
        ++c->sharedTotal;
        c->pool->unlockData();
    }
    --c->running;
    ++c->runs;
}

void throwingTask(SpTworkPOOL*, void*, SpTworkITEM*)
{
    throw std::runtime_error("task failed");
}

} // namespace

TEST(SpTworkPOOL, ThreadLimitIsOneAndAHalfPerCoreTruncated)
{
    const struct { int cores, threads; } cases[] = {{6, 9}, {3, 4}, {2, 3}, {8, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(SpTworkPOOL::threadLimitForCores(c.cores), c.threads) << c.cores;
        CoreCount cores(c.cores);
        SpTworkPOOL pool(true);
        EXPECT_TRUE(pool.isThreaded());
        EXPECT_EQ(pool.maxThreads(), c.threads) << c.cores;
    }
}

TEST(SpTworkPOOL, OneCoreOrNoThreadsRunsEveryItemAtOnceOnTheCaller)
{
    for (const auto& [cores, useThreads] : {std::pair{1, true}, std::pair{8, false}}) {
        CoreCount cc(cores);
        SpTworkPOOL pool(useThreads);
        EXPECT_FALSE(pool.isCreated());
        Counter c(pool);
        pool.submit(countTask, &c);
        EXPECT_EQ(c.runs, 1) << "done before submit returns";
        EXPECT_EQ(c.inlineRuns, 1);
        EXPECT_EQ(c.onOwnerThread, 1);
        // Locks do nothing: taking one twice on one thread must not block.
        pool.lockData();
        pool.lockData();
        pool.unlockData();
        pool.unlockData();
        pool.waitAll();
        pool.setEnabled(true);
        EXPECT_FALSE(pool.isEnabled()) << "a pool never created cannot be switched on";
    }
}

TEST(SpTworkPOOL, ThreadedItemsAllRunWithinTheLimitAndTheDataLockHolds)
{
    CoreCount cores(2);
    SpTworkPOOL pool(true);
    Counter c(pool);
    for (int i = 0; i < 2000; ++i) pool.submit(countTask, &c);
    pool.waitAll();
    EXPECT_EQ(c.runs, 2000);
    EXPECT_EQ(c.sharedTotal, 2000 * 100);
    EXPECT_EQ(c.inlineRuns, 0);
    EXPECT_EQ(c.onOwnerThread, 0);
    EXPECT_LE(c.mostAtOnce, 3);
}

TEST(SpTworkPOOL, SwitchedOffItRunsInlineAndOnAgainOnThreads)
{
    CoreCount cores(4);
    SpTworkPOOL pool(true);
    Counter c(pool);
    pool.setEnabled(false);
    EXPECT_TRUE(pool.isCreated());
    pool.submit(countTask, &c);
    EXPECT_EQ(c.onOwnerThread, 1);
    pool.setEnabled(true);
    pool.submit(countTask, &c);
    pool.waitAll();
    EXPECT_EQ(c.runs, 2);
    EXPECT_EQ(c.onOwnerThread, 1);
}

TEST(SpTworkPOOL, TheItemWhoseWorkObjectFailsStillRunsAndLaterItemsRunInline)
{
    CoreCount cores(4);
    SpTworkPOOL pool(true);
    Counter c(pool);
    pool.failWorkCreationAt(3);
    for (int i = 0; i < 10; ++i) pool.submit(countTask, &c);
    pool.waitAll();
    EXPECT_EQ(c.runs, 10) << "no item is dropped";
    EXPECT_FALSE(pool.isCreated());
    EXPECT_EQ(c.inlineRuns, 8) << "the failed item and the seven after it";
    EXPECT_EQ(c.onOwnerThread, 8);
}

TEST(SpTworkPOOL, ATaskExceptionReachesWaitAll)
{
    CoreCount cores(4);
    SpTworkPOOL pool(true);
    Counter c(pool);
    pool.submit(throwingTask, nullptr);
    for (int i = 0; i < 20; ++i) pool.submit(countTask, &c);
    EXPECT_THROW(pool.waitAll(), std::runtime_error);
    EXPECT_EQ(c.runs, 20) << "one failed task does not stop the others";
    pool.waitAll();
    pool.submit(throwingTask, nullptr);
    EXPECT_NO_THROW(pool.setEnabled(false));
    EXPECT_THROW(pool.waitAll(), std::runtime_error) << "kept for the next wait";
}

// The kernel's thread ids grow from one thread start to the next, so a pool that started threads
// of its own would show new ids every time.
TEST(SpTworkPOOL, ShortLivedPoolsReuseTheSameThreads)
{
    CoreCount cores(2);
    struct Seen {
        std::mutex m;
        std::set<pid_t> ids;
    } seen;
    constexpr int pools = 50;
    for (int p = 0; p < pools; ++p) {
        SpTworkPOOL pool(true);
        for (int i = 0; i < 8; ++i)
            pool.submit(
                [](SpTworkPOOL*, void* item, SpTworkITEM*) {
                    auto* s = static_cast<Seen*>(item);
                    std::lock_guard<std::mutex> guard(s->m);
                    s->ids.insert(static_cast<pid_t>(syscall(SYS_gettid)));
                },
                &seen);
        pool.waitAll();
    }
    EXPECT_FALSE(seen.ids.empty());
    EXPECT_LT(seen.ids.size(), size_t(pools)) << "each pool started threads of its own";
}

namespace {

// Items that note their start; the holding one then keeps its thread until released.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    bool released = false;
};

void noteStart(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* l = static_cast<Latch*>(item);
    std::lock_guard<std::mutex> lock(l->m);
    ++l->started;
    l->cv.notify_all();
}

void holdUntilReleased(SpTworkPOOL* pool, void* item, SpTworkITEM* work)
{
    noteStart(pool, item, work);
    auto* l = static_cast<Latch*>(item);
    std::unique_lock<std::mutex> lock(l->m);
    // a deadlock guard only
    l->cv.wait_for(lock, std::chrono::seconds(30), [l] { return l->released; });
}

} // namespace

// Threaded. While one thread is held by a long item, the items handed over next get a thread of
// their own at once, not when the busy thread is free or the owner waits.
TEST(SpTworkPOOL, ItemsHandedOverWhileTheThreadsAreBusyGetAThreadAtOnce)
{
    CoreCount cores(4);
    SpTworkPOOL pool(true);
    Latch latch;
    // The first group is one item: it goes out at once.
    pool.submit(holdUntilReleased, &latch);
    std::unique_lock<std::mutex> lock(latch.m);
    ASSERT_TRUE(latch.cv.wait_for(lock, std::chrono::seconds(30), [&] { return latch.started == 1; }));
    lock.unlock();
    // The second group, two items, goes out with its second.
    pool.submit(noteStart, &latch);
    pool.submit(noteStart, &latch);
    lock.lock();
    const bool started = latch.cv.wait_for(lock, std::chrono::seconds(10), [&] { return latch.started == 3; });
    latch.released = true;
    latch.cv.notify_all();
    lock.unlock();
    pool.waitAll();
    EXPECT_TRUE(started) << "the queued items waited for the busy thread";
    EXPECT_EQ(latch.started, 3);
}

// Threaded, the owner helping. The item still held when the owner waits runs on the owner, as a
// pool item; with many items the owner and the threads together stay within the thread limit.
TEST(SpTworkPOOL, AHelpingOwnerRunsItemsInThePlaceOfOneThread)
{
    const struct {
        int items;
        int leastOnOwner;
    } cases[] = {
        {2, 1}, // the first item goes out at once, the second is still held at the wait
        {2000, 0},
    };
    for (const auto& k : cases) {
        CoreCount cores(2); // three threads
        SpTworkPOOL pool(true);
        pool.setOwnerHelps(true);
        Counter c(pool);
        for (int i = 0; i < k.items; ++i) pool.submit(countTask, &c);
        pool.waitAll();
        EXPECT_EQ(c.runs, k.items);
        EXPECT_EQ(c.sharedTotal, 100L * k.items);
        EXPECT_EQ(c.inlineRuns, 0) << "run as pool items";
        EXPECT_GE(c.onOwnerThread, k.leastOnOwner) << k.items;
        EXPECT_LE(c.mostAtOnce, 3) << k.items;
    }
}

// ---- face scheduler ------------------------------------------------------------------------

namespace {

struct Face {
    std::vector<int> edges;
    std::atomic<int64_t> state{2};
    int runs = 0; // written by the face's own task only
    void* const* args = nullptr;
    int argCount = 0;
};

// n x n quads: each face has its four sides as edges, shared with its grid neighbours.
struct QuadGrid {
    int edgeCount = 0;
    std::vector<std::vector<int>> faces;

    explicit QuadGrid(int n) : edgeCount(2 * n * (n + 1))
    {
        auto hEdge = [n](int row, int col) { return row * n + col; };              // (n + 1) rows of n
        auto vEdge = [n](int row, int col) { return n * (n + 1) + row * (n + 1) + col; }; // n rows of n + 1
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) faces.push_back({hEdge(r, c), hEdge(r + 1, c), vEdge(r, c), vEdge(r, c + 1)});
    }
};

// A body: faces and, per edge, how many running tasks touch it right now.
struct Body : SpTfaceTASKview {
    std::vector<std::unique_ptr<Face>> faces;
    std::vector<std::vector<Face*>> facesOfEdge;
    std::unique_ptr<std::atomic<int>[]> edgeUsers;
    std::atomic<bool> sharedEdgeRanTwice{false};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    SpTworkPOOL* pool = nullptr;
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> onOwnerThread{0};
    size_t cursor = 0;

    Body(int edgeCount, const std::vector<std::vector<int>>& edgesOfFaces)
        : facesOfEdge(static_cast<size_t>(edgeCount)), edgeUsers(new std::atomic<int>[edgeCount])
    {
        for (int e = 0; e < edgeCount; ++e) edgeUsers[e] = 0;
        for (const auto& edges : edgesOfFaces) {
            faces.push_back(std::make_unique<Face>());
            faces.back()->edges = edges;
            for (int e : edges) facesOfEdge[e].push_back(faces.back().get());
        }
    }
    explicit Body(const QuadGrid& grid) : Body(grid.edgeCount, grid.faces) {}
    void restart() override { cursor = 0; }
    void* nextFace() override { return cursor < faces.size() ? faces[cursor++].get() : nullptr; }
    int64_t taskState(void* f) override { return static_cast<Face*>(f)->state; }
    void setTaskState(void* f, int64_t s) override { static_cast<Face*>(f)->state = s; }
    bool hasBusyNeighbour(void* f) override
    {
        for (int e : static_cast<Face*>(f)->edges)
            for (Face* other : facesOfEdge[e])
                if (other != f && other->state == 1) return true;
        return false;
    }
    void attachTaskArguments(void* f, void* const* args, int count) override
    {
        static_cast<Face*>(f)->args = args;
        static_cast<Face*>(f)->argCount = count;
    }
};

void noteRunning(Body& b, int delta)
{
    const int now = b.running += delta;
    int most = b.mostAtOnce.load();
    while (now > most && !b.mostAtOnce.compare_exchange_weak(most, now)) {}
}

void faceTask(SpTworkPOOL*, void* item, SpTworkITEM*)
{
    auto* face = static_cast<Face*>(item);
    auto* body = static_cast<Body*>(face->args[0]);
    noteRunning(*body, 1);
    if (std::this_thread::get_id() == body->owner) ++body->onOwnerThread;
    for (int e : face->edges)
        if (++body->edgeUsers[e] > 1) body->sharedEdgeRanTwice = true;
    for (int spin = 0; spin < 200; ++spin) std::this_thread::yield();
    ++face->runs;
    for (int e : face->edges) --body->edgeUsers[e];
    noteRunning(*body, -1);
    face->state = 0;
    body->pool->signalFaceDone();
}


void run(SpTworkPOOL& pool, Body& body)
{
    body.pool = &pool;
    void* args[] = {&body};
    pool.runFaceTasks(body, faceTask, args, 1);
}

} // namespace

TEST(SpTworkPOOL, FaceSchedulerNeverRunsTwoFacesWithACommonEdgeTogether)
{
    CoreCount cores(8);
    SpTworkPOOL pool(true);
    const QuadGrid grid(12);
    for (int round = 0; round < 20; ++round) {
        Body body(grid);
        for (auto& f : body.faces) f->state = (round % 2) ? -1 : 3; // both pending markers
        run(pool, body);
        EXPECT_FALSE(body.sharedEdgeRanTwice) << "round " << round;
        for (auto& f : body.faces) {
            EXPECT_EQ(f->runs, 1);
            EXPECT_EQ(f->state, 0);
        }
        EXPECT_EQ(body.running, 0) << "everything finished before runFaceTasks returned";
    }
}

TEST(SpTworkPOOL, TwoFacesSharingAnEdgeRunOneAfterTheOther)
{
    CoreCount cores(8);
    SpTworkPOOL pool(true);
    for (int round = 0; round < 50; ++round) {
        Body body(3, {{0, 1}, {1, 2}});
        run(pool, body);
        EXPECT_EQ(body.mostAtOnce, 1);
        EXPECT_EQ(body.faces[0]->runs + body.faces[1]->runs, 2);
    }
}

TEST(SpTworkPOOL, FacesWithoutCommonEdgesAllRunAtOnce)
{
    CoreCount cores(4); // six threads
    SpTworkPOOL pool(true);
    // Each task waits until all six have started: only possible when they run together.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
        bool allMet = true;
    } gate;
    static Gate* current;
    current = &gate;
    Body body(6, {{0}, {1}, {2}, {3}, {4}, {5}});
    body.pool = &pool;
    void* args[] = {&body};
    pool.runFaceTasks(
        body,
        [](SpTworkPOOL* pool, void* item, SpTworkITEM*) {
            std::unique_lock<std::mutex> lock(current->m);
            ++current->arrived;
            current->cv.notify_all();
            // a deadlock guard only: six parallel tasks meet at once
            if (!current->cv.wait_for(lock, std::chrono::seconds(30), [] { return current->arrived == 6; }))
                current->allMet = false;
            lock.unlock();
            static_cast<Face*>(item)->state = 0;
            pool->signalFaceDone();
        },
        args, 1);
    EXPECT_TRUE(gate.allMet);
    EXPECT_EQ(gate.arrived, 6);
}

TEST(SpTworkPOOL, InlineFaceTasksRunInOnePassOnTheCaller)
{
    CoreCount cores(1);
    SpTworkPOOL pool(true);
    Body gridBody{QuadGrid(4)};
    Body body(0, {});
    run(pool, gridBody);
    for (auto& f : gridBody.faces) EXPECT_EQ(f->runs, 1);
    EXPECT_EQ(gridBody.onOwnerThread, 16);
    run(pool, body); // no faces at all
}

TEST(SpTworkPOOL, OnlyPendingFacesRunAndAStaleRunningNeighbourDoesNotHang)
{
    for (int cores : {1, 8}) {
        CoreCount cc(cores);
        SpTworkPOOL pool(true);
        // Face 0 was left "running" by an aborted pass; 1 is done; 2 shares an edge with 0.
        Body body(3, {{0}, {1}, {0, 2}, {2}});
        body.faces[0]->state = 1;
        body.faces[1]->state = 0;
        run(pool, body);
        EXPECT_EQ(body.faces[0]->runs, 0);
        EXPECT_EQ(body.faces[1]->runs, 0);
        EXPECT_EQ(body.faces[2]->runs, 1) << cores;
        EXPECT_EQ(body.faces[3]->runs, 1) << cores;
        EXPECT_FALSE(body.sharedEdgeRanTwice);
    }
}

namespace {

// A face task of a given length in microseconds (busy, so that a loaded machine's sleeps do not
// stretch it), keeping the edge counts of faceTask; face 13 throws when asked to.
struct Timed {
    Body* body = nullptr;
    std::chrono::microseconds length{0};
    bool thirteenThrows = false;
};

void timedFaceTask(SpTworkPOOL* pool, void* item, SpTworkITEM*)
{
    auto* face = static_cast<Face*>(item);
    auto* timed = static_cast<Timed*>(face->args[0]);
    Body& body = *timed->body;
    for (int e : face->edges)
        if (++body.edgeUsers[e] > 1) body.sharedEdgeRanTwice = true;
    const auto until = std::chrono::steady_clock::now() + timed->length;
    while (std::chrono::steady_clock::now() < until) {}
    ++face->runs;
    for (int e : face->edges) --body.edgeUsers[e];
    face->state = 0;
    if (pool) pool->signalFaceDone();
    if (timed->thirteenThrows && face == body.faces[13].get()) throw std::runtime_error("face 13");
}

} // namespace

// Threaded. Faces of the same task that proved quick go out several to an item; long ones one
// each. Either way every face runs once and no two with a common edge run together.
TEST(SpTworkPOOL, QuickFacesShareItemsAndCommonEdgesStayApart)
{
    CoreCount cores(8);
    const QuadGrid grid(16);
    const struct { int micros; bool grouped; } cases[] = {{1, true}, {2000, false}};
    for (const auto& c : cases) {
        SpTworkPOOL pool(true);
        for (int round = 0; round < 3; ++round) {
            Body body(grid);
            Timed timed{&body, std::chrono::microseconds(c.micros)};
            void* args[] = {&timed};
            pool.runFaceTasks(body, timedFaceTask, args, 1);
            EXPECT_FALSE(body.sharedEdgeRanTwice) << c.micros << " us, round " << round;
            for (auto& f : body.faces) EXPECT_EQ(f->runs, 1) << c.micros << " us, round " << round;
            EXPECT_EQ(pool.lastFaceRun().faces, 256);
        }
        // The first round timed the task; the last had its times to group by.
        if (c.grouped)
            EXPECT_LT(pool.lastFaceRun().items, 256 / 2) << c.micros << " us";
        else
            EXPECT_EQ(pool.lastFaceRun().items, 256) << c.micros << " us";
    }
}

// Threaded. A face that fails does not keep the rest of its item from running; its failure
// reaches the caller and the pool serves the next run.
TEST(SpTworkPOOL, AFailingFaceLeavesTheRestOfItsItemToRun)
{
    CoreCount cores(8);
    SpTworkPOOL pool(true);
    const QuadGrid grid(16);
    for (int round = 0; round < 3; ++round) {
        Body body(grid);
        Timed timed{&body, std::chrono::microseconds(1), round == 2};
        void* args[] = {&timed};
        if (round < 2) {
            pool.runFaceTasks(body, timedFaceTask, args, 1);
            continue;
        }
        EXPECT_THROW(pool.runFaceTasks(body, timedFaceTask, args, 1), std::runtime_error);
        EXPECT_LT(pool.lastFaceRun().items, 256) << "faces went out in groups";
        for (auto& f : body.faces) EXPECT_EQ(f->runs, 1);
    }
    Counter c(pool);
    for (int i = 0; i < 50; ++i) pool.submit(countTask, &c);
    pool.waitAll();
    EXPECT_EQ(c.runs, 50);
}

namespace {

// Face 0 runs until the owner's next scan has begun; that scan reads it as running when it asks
// about faces 1 and 2, whose answers come only after face 0 has ended and left the pool: the
// order in which a loaded machine can interleave the scan and a neighbour's end.
struct OvertakenScan : Body {
    using Body::Body;
    std::atomic<int> scans{0};
    bool zeroRanAtStart = false;

    void restart() override
    {
        Body::restart();
        zeroRanAtStart = faces[0]->state == 1;
        ++scans;
    }
    bool hasBusyNeighbour(void* f) override
    {
        if (!zeroRanAtStart || (f != faces[1].get() && f != faces[2].get())) return Body::hasBusyNeighbour(f);
        while (faces[0]->state == 1) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // its item leaves the pool
        return true;
    }
};

void overtakenFaceTask(SpTworkPOOL* pool, void* item, SpTworkITEM*)
{
    auto* face = static_cast<Face*>(item);
    auto* body = static_cast<OvertakenScan*>(face->args[0]);
    const bool zero = face == body->faces[0].get();
    // Scans: the count of pending faces, the first, then the one face 3's end wakes; the clock is
    // a deadlock guard only.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (zero && body->scans < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ++face->runs;
    face->state = 0;
    if (pool) pool->signalFaceDone();
    if (face == body->faces[3].get()) throw std::runtime_error("face 3");
}

} // namespace

// Threaded. Faces a scan saw blocked by a neighbour that has ended since run in the next scan as
// usual, every one of them, also after another face failed.
TEST(SpTworkPOOL, ANeighbourEndingDuringTheScanLeavesNoFaceUnrun)
{
    CoreCount cores(8);
    SpTworkPOOL pool(true);
    // Faces 1 and 2 each share an edge with face 0; face 3 stands alone and fails.
    OvertakenScan body(3, {{0, 1}, {0}, {1}, {2}});
    void* args[] = {&body};
    EXPECT_THROW(pool.runFaceTasks(body, overtakenFaceTask, args, 1), std::runtime_error);
    for (auto& f : body.faces) EXPECT_EQ(f->runs, 1);
    EXPECT_EQ(pool.lastFaceRun().items, 4) << "no face ran one by one";
}

// Threaded. The owner calls one thread for a pass and the threads call the rest: each of a pass's
// items waits until as many as the pool has threads run together, pass after pass.
TEST(SpTworkPOOL, ThreadsCalledByThreadsServeEveryItemOfAPassAtOnce)
{
    for (int n : {2, 4, 8}) {
        CoreCount cores(n);
        SpTworkPOOL pool(true);
        const int threads = pool.maxThreads();
        struct Gate {
            std::mutex m;
            std::condition_variable cv;
            int arrived = 0;
            int expected = 0;
            bool allMet = true;
        };
        for (int pass = 0; pass < 3; ++pass) {
            Gate gate;
            gate.expected = threads;
            for (int i = 0; i < threads; ++i)
                pool.submit(
                    [](SpTworkPOOL*, void* item, SpTworkITEM*) {
                        auto* g = static_cast<Gate*>(item);
                        std::unique_lock<std::mutex> lock(g->m);
                        ++g->arrived;
                        g->cv.notify_all();
                        // a deadlock guard only: the pass's items meet at once
                        if (!g->cv.wait_for(lock, std::chrono::seconds(30), [g] { return g->arrived == g->expected; }))
                            g->allMet = false;
                    },
                    &gate);
            pool.waitAll();
            EXPECT_TRUE(gate.allMet) << n << " cores, pass " << pass;
            EXPECT_EQ(gate.arrived, threads);
        }
    }
}
