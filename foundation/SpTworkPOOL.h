// The parallel task pool of one long operation: work items on up to 1.5 threads per physical
// core (inline on one core), the four locks the tasks share, and the face scheduler that never
// runs two faces with a common edge at the same time.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class SpTworkPOOL;
struct SpTworkITEM;

// A task: (pool instance, item, work object); instance and work are null for an item run inline.
// Tessellation, the writers and model preparation supply their tasks in this form.
using SpTtaskCALLBACK = void (*)(SpTworkPOOL* instance, void* item, SpTworkITEM* work);

// The work object of one queued item, as the task receives it.
struct SpTworkITEM {
    SpTtaskCALLBACK callback;
    void* item;
};

// What the face scheduler needs of a body's faces; the model database adapts its face walker.
// Task states: read as unsigned, above 1 pending, 1 running, 0 done. The states are read and
// written by several threads, so an adapter keeps them in atomics.
class SpTfaceTASKview {
public:
    virtual ~SpTfaceTASKview() = default;
    virtual void restart() = 0;
    // The next face of the body, null after the last.
    virtual void* nextFace() = 0;
    virtual int64_t taskState(void* face) = 0;
    virtual void setTaskState(void* face, int64_t state) = 0;
    // True when a face sharing an edge with this one is running (task state 1).
    virtual bool hasBusyNeighbour(void* face) = 0;
    // Attaches the task's argument pointers to the face ("tsfCB"); called only when count > 0.
    virtual void attachTaskArguments(void* face, void* const* args, int count) = 0;
};

// Owned by one thread, which alone submits, waits, switches and closes; the tasks may use
// the locks, wakeWaiter and signalFaceDone. The owner passes items to the threads in groups (the
// first after a wait at once, then groups of growing size, and whatever is gathered when the
// owner waits or a group has gathered for long), threads take them in batches and more threads
// are called only for queued work, so that items of a fraction of a microsecond still gain from
// the threads. The owner calls one thread at most, when none is on its way; the threads that come
// call the others. An owner that lets it (setOwnerHelps) runs queued items too while it waits, in
// the place of one thread. The threads are the program's parked workers
// (platform/os/WorkerThreads), borrowed while the queue has items, and two of them watch it a
// moment after it runs dry (the next items of a pass then start without a wake-up): making and
// closing a pool starts and joins no thread.
class SpTworkPOOL {
public:
    // With useThreads false, or one processor core, every item runs on the calling thread.
    explicit SpTworkPOOL(bool useThreads);
    ~SpTworkPOOL();
    SpTworkPOOL(const SpTworkPOOL&) = delete;
    SpTworkPOOL& operator=(const SpTworkPOOL&) = delete;

    // Waits for every submitted item, then stops the threads; the pool is inline afterwards.
    void close();
    // Switching off first waits for the items already submitted: they must not outlive the locks.
    void setEnabled(bool flag);
    // While it waits, the owner runs queued items too, in the place of one of the threads: a pass
    // then starts at once and a short one often ends on the owner, without the threads' wake-up
    // and the owner's own. Off by default, for tasks that must not run on the owner's thread.
    void setOwnerHelps(bool flag) { ownerHelps = flag; }
    void submit(SpTtaskCALLBACK callback, void* item);
    // Hands the items submitted so far to the threads now, not when the owner next waits: for an
    // owner that works on at something of its own before it waits.
    void startHeld();
    // Waits for every submitted item; rethrows the first exception a task let escape (also one
    // left from before the pool was closed).
    void waitAll();

    void lockData();
    void unlockData();
    void lockTasks();
    void unlockTasks();
    void lockOutput();
    void unlockOutput();
    void lockMessages();
    void unlockMessages();
    void wakeWaiter();
    // The end of a face task run by runFaceTasks, after it set its face's state to 0:
    // sets wakeFlag under the task lock and wakes the scheduler.
    void signalFaceDone();

    // Faces that prove quick go out several to one item, all marked running when the item is
    // made and run one after another on one thread: a face of a few microseconds then does not
    // pay a queue round and a wake-up of its own.
    void runFaceTasks(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args, int count);
    // Faces and queue items of the last runFaceTasks, and the average processor time its faces
    // took on the threads so far (0 when none ran there).
    struct FaceRunCounts {
        int faces = 0;
        int items = 0;
        double faceMicroseconds = 0.0;
    };
    FaceRunCounts lastFaceRun() const;

    bool isCreated() const { return created; }
    bool isEnabled() const { return enabled; }
    bool isThreaded() const { return created && enabled; }
    int maxThreads() const { return threadLimit; }
    // The thread count for a machine of this many cores: trunc(cores x 1.5).
    static int threadLimitForCores(int cores);
    // Tests: the n-th work object created from now on (1 = the next) cannot be made.
    void failWorkCreationAt(int n) { workCreationFailsAt = n; }

private:
    static void serveQueue(void* pool);
    void serve();
    int summon(int count);
    void leave();
    void stopThreads();
    void runUnservedInline(std::unique_lock<std::mutex>& guard);
    void awaitItems();
    int takeBatch(SpTworkITEM* batch, int limit);
    int wakeForQueued();
    void wakeForQueuedNow();
    int callForQueued(int most);
    void callThreads(int count);
    int runBatch(SpTworkITEM* batch, int count, int limit);
    void helpWithQueued();
    bool keepOneHeld(SpTworkITEM& kept);
    void waitForOutstanding();
    void runQueued(SpTworkITEM* work);
    void finishItems(int count);
    bool createWork(SpTtaskCALLBACK callback, void* item, SpTworkITEM& work);
    bool hold(const SpTworkITEM& work);
    bool groupDue();
    bool handOver();
    void runHeldInline();
    int itemsInFlight();
    bool scanFaces(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args, int count,
                   bool& submittedAny);
    void startFace(SpTfaceTASKview& faces, void* face, SpTtaskCALLBACK callback, void* const* args, int count);
    void runPendingFacesOneByOne(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args, int count);
    void sleepUntilWoken();
    void raiseWakeFlag();
    // Faces run one after another as one queue item.
    struct FaceGroup {
        static constexpr int kCapacity = 16;
        SpTworkPOOL* pool = nullptr;
        SpTtaskCALLBACK callback = nullptr;
        int count = 0;
        void* faces[kCapacity] = {};
    };
    static void runFaceGroup(SpTworkPOOL* instance, void* item, SpTworkITEM* work);
    void noteFailure(std::exception_ptr failure);
    size_t faceGroupSize() const;
    static bool isPending(SpTfaceTASKview& faces, void* face);
    static int countPendingFaces(SpTfaceTASKview& faces);
    void addToFaceGroup(SpTtaskCALLBACK callback, void* face);
    void submitFaceGroup();
    void endFaceRun();

    bool wakeFlag = false;
    std::mutex dataLock, taskLock, outputLock, messageLock;
    std::condition_variable wakeCondition;
    // The face scheduler is running: finished items must wake it.
    std::atomic<bool> faceSchedulerActive{false};
    // The queue and its bookkeeping: not one of the tasks' locks.
    std::mutex queueLock;
    std::condition_variable queueDrained;
    std::deque<SpTworkITEM> queue;
    // The queue's length as the lingering threads watch it without the lock (written under it).
    std::atomic<int> queued{0};
    // Threads watching the empty queue, and the pool's stop, which sends them away at once.
    std::atomic<int> lingering{0};
    std::atomic<bool> stopping{false};
    // The owner's items not yet in the queue: the owner's alone, so kept without a lock.
    std::vector<SpTworkITEM> held;
    size_t groupSize = 1;
    std::chrono::steady_clock::time_point heldSince;
    // Submitted and not finished; read without the lock by the face scheduler.
    std::atomic<int> outstanding{0};
    // Under queueLock: threads serving this pool or called to (at most threadLimit), and those
    // called that have not yet begun.
    int attached = 0;
    int called = 0;
    // Under queueLock: the owner is running queued items while it waits (helpWithQueued).
    bool ownerHelping = false;
    // The owner's alone.
    bool ownerHelps = false;
    int threadLimit = 0;
    bool drainWaited = false;
    std::condition_variable allLeft;
    std::exception_ptr firstFailure;
    // The face scheduler's groups, the owner's until runFaceTasks returns, and the time the
    // faces of its callback took on the threads (kept while the same callback runs again).
    std::deque<FaceGroup> faceGroups;
    FaceGroup* openGroup = nullptr;
    SpTtaskCALLBACK timedCallback = nullptr;
    std::atomic<int64_t> faceNanos{0};
    std::atomic<int64_t> facesTimed{0};
    FaceRunCounts faceRun;
    // Faces left waiting by the last scan (before the first, all pending): what groups share out.
    int facesPending = 0;
    bool created = false;
    bool enabled = false;
    int workCreationFailsAt = 0;
};
