// The parallel task pool: borrowed worker threads over one queue handed out in batches, and the
// face scheduler.
#include "foundation/SpTworkPOOL.h"
#include "platform/os/CpuInfo.h"
#include "platform/os/WorkerThreads.h"
#include <algorithm>
#include <chrono>
#include <ctime>
#include <new>
#include <utility>

namespace {

// Most items one thread takes at a time: enough to spread the lock over many small items. A
// thread takes at most its share of the queue, and single items once they prove slow (above
// kSlowItem on average), so that coarse items still spread over every thread to the end.
constexpr int kMaxBatch = 128;
// The owner gathers items into groups that double from one after each wait up to kLargestGroup,
// and takes the queue's lock once a group: a quick owner then hands out a few large groups, not
// a lock round and a wake-up per item. A group gathered for longer than kLongestHold goes out at
// the next submit, so that a slow owner's items do not sit waiting for their group to fill.
constexpr size_t kLargestGroup = 1024;
constexpr auto kLongestHold = std::chrono::microseconds(50);
constexpr auto kSlowItem = std::chrono::microseconds(2);
// Threads a thread calls when it takes items and more are queued. Not all the queue wants at once:
// on a loaded machine (plain priority, load 9-11) a pass whose first thread called all eleven others
// took 5-15 % longer than one whose threads came two by two, the extra runnable threads sharing the
// same few cores; with free cores both start a pass as fast.
constexpr int kThreadsCalledByAThread = 2;
// A thread that finds the queue empty watches it this long before it goes back to the parked
// threads: the next items of a pass (a face freed by its neighbour, the next pass after a short
// serial step) then start at once, where waking a parked thread costs tens of microseconds and a
// context switch each time. It watches spinning with a pause, not yielding: a yield on a busy
// machine hands the core away for a whole time slice and the thread misses the next pass.
constexpr auto kLinger = std::chrono::microseconds(100);
// Clock reads while watching: one every this many pauses (a pause is tens of nanoseconds).
constexpr int kPausesPerClockRead = 32;
// Threads watching at once: each costs a core while it watches, and the first to find items
// calls the others (kThreadsCalledByAThread), so a few are enough to start a pass at once.
constexpr int kMostWatching = 2;
// The face scheduler puts as many faces into one item as take about this long together (by the
// faces of the same task timed so far): long enough to spread the owner's scan, the queue round
// and the wake-up over several quick faces, short enough not to hold back the neighbours
// waiting on the group or leave one thread a long tail.
constexpr auto kFaceGroupTime = std::chrono::microseconds(200);

// The data lock is held for a few instructions at a time (a point taken from a block) by tasks that
// take it thousands of times a pass: a thread that finds it held waits out the holder spinning,
// since sleeping in the kernel and being woken costs far more than the wait.
constexpr int kLockSpins = 200;

inline void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The calling thread's processor time: a face's work, which a busy machine's preemptions do not
// stretch (timed by the clock, faces of a microsecond read as hundreds and never shared an item).
int64_t threadCpuNanos()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void lockSpinningFirst(std::mutex& lock)
{
    for (int i = 0; i < kLockSpins; ++i) {
        if (lock.try_lock()) return;
        pauseBriefly();
    }
    lock.lock();
}

} // namespace

int SpTworkPOOL::threadLimitForCores(int cores)
{
    return cores * 3 / 2;
}

SpTworkPOOL::SpTworkPOOL(bool useThreads)
{
    const int cores = countProcessorCores();
    if (!useThreads || cores <= 1) return;
    threadLimit = threadLimitForCores(cores);
    created = true;
    enabled = true;
}

SpTworkPOOL::~SpTworkPOOL()
{
    close();
}

// With the queue drained every thread leaves on its own; those called and not yet begun are
// called off. The pool's memory may go once the last has left.
void SpTworkPOOL::stopThreads()
{
    std::unique_lock<std::mutex> guard(queueLock);
    stopping = true;
    const int withdrawn = withdrawWorkerRequests(this);
    attached -= withdrawn;
    called -= withdrawn;
    allLeft.wait(guard, [this] { return attached == 0; });
    stopping = false;
}

void SpTworkPOOL::waitForOutstanding()
{
    SpTworkITEM kept{};
    const bool keeping = keepOneHeld(kept);
    if (!handOver()) runHeldInline();
    groupSize = 1;
    if (keeping) runQueued(&kept);
    helpWithQueued();
    wakeForQueuedNow();
    std::unique_lock<std::mutex> guard(queueLock);
    runUnservedInline(guard);
    drainWaited = true;
    queueDrained.wait(guard, [this] { return outstanding.load() == 0; });
    drainWaited = false;
}

// Under queueLock: when no thread could be had for the queued items, the owner runs them, so
// that a wait never waits for nobody.
void SpTworkPOOL::runUnservedInline(std::unique_lock<std::mutex>& guard)
{
    if (attached > 0 || queue.empty()) return;
    std::deque<SpTworkITEM> unserved;
    unserved.swap(queue);
    queued = 0;
    guard.unlock();
    for (SpTworkITEM& work : unserved) runQueued(&work);
    finishItems(static_cast<int>(unserved.size()));
    guard.lock();
}

void SpTworkPOOL::close()
{
    if (!created) return;
    waitForOutstanding();
    stopThreads();
    created = false;
    enabled = false;
}

void SpTworkPOOL::setEnabled(bool flag)
{
    if (!created) return;
    if (!flag && enabled) waitForOutstanding();
    enabled = flag;
}

// Under queueLock: the queued items get one thread when none is on its way or watching; the
// thread that comes calls the rest (callForQueued), so that the owner pays one wake-up a pass at
// most, not one a thread. Answers the threads to call once the lock is let go (callThreads).
int SpTworkPOOL::wakeForQueued()
{
    return called == 0 && lingering.load() == 0 ? callForQueued(1) : 0;
}

// wakeForQueued from outside the lock.
void SpTworkPOOL::wakeForQueuedNow()
{
    int calls = 0;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        calls = wakeForQueued();
    }
    callThreads(calls);
}

// Under queueLock: up to most more threads, as many as queued items have none coming for them.
int SpTworkPOOL::callForQueued(int most)
{
    return summon(std::min(most, static_cast<int>(queue.size()) - called - lingering.load()));
}

// Under queueLock: counts up to count more threads as serving the queue (a helping owner takes
// the place of one); callThreads calls them.
int SpTworkPOOL::summon(int count)
{
    const int n = std::max(0, std::min(count, threadLimit - attached - (ownerHelping ? 1 : 0)));
    attached += n;
    called += n;
    return n;
}

// Without queueLock: calls the threads summon counted (a thread woken under the lock would find it
// held and sleep again). Those that cannot be had are given back: the caller is the owner before
// it waits (which then runs the items itself) or a serving thread (which goes on serving), so no
// item is left without a thread.
void SpTworkPOOL::callThreads(int count)
{
    if (count <= 0) return;
    const int missing = count - requestWorkerThreads(serveQueue, this, count);
    if (missing == 0) return;
    std::lock_guard<std::mutex> guard(queueLock);
    called -= missing;
    attached -= missing;
    if (attached == 0) allLeft.notify_all();
}

// Under queueLock: the thread's last touch of the pool.
void SpTworkPOOL::leave()
{
    if (--attached == 0) allLeft.notify_all();
}

// Under queueLock, with the queue not empty: moves a share of it into batch.
int SpTworkPOOL::takeBatch(SpTworkITEM* batch, int limit)
{
    const int awake = std::max(1, attached - called);
    const int share = static_cast<int>(queue.size()) / awake;
    const int count = std::clamp(share, 1, limit);
    std::copy_n(queue.begin(), count, batch);
    queue.erase(queue.begin(), queue.begin() + count);
    queued = static_cast<int>(queue.size());
    return count;
}

void SpTworkPOOL::serveQueue(void* pool)
{
    static_cast<SpTworkPOOL*>(pool)->serve();
}

// One borrowed thread's stay: batches while the queue has items, then back to the reservoir.
void SpTworkPOOL::serve()
{
    SpTworkITEM batch[kMaxBatch];
    // Grows while items prove quick, from one so that the first coarse items are not hoarded.
    int limit = 1;
    bool begun = false;
    bool lingered = false;
    for (;;) {
        int count = 0, calls = 0;
        if (lingered) awaitItems();
        {
            std::lock_guard<std::mutex> guard(queueLock);
            if (!begun) {
                --called;
                begun = true;
            }
            if (queue.empty() && !lingered && lingering.load() < kMostWatching) {
                ++lingering;
                lingered = true;
                continue;
            }
            if (queue.empty()) {
                leave();
                return;
            }
            lingered = false;
            count = takeBatch(batch, limit);
            // Items left: call up to two more threads, which call more in turn, so the threads of a
            // pass come up in a few steps without the owner waking each.
            calls = callForQueued(kThreadsCalledByAThread);
        }
        callThreads(calls);
        limit = runBatch(batch, count, limit);
    }
}

// Runs and finishes a batch taken from the queue; answers the next batch's limit, which grows
// while items prove quick.
int SpTworkPOOL::runBatch(SpTworkITEM* batch, int count, int limit)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) runQueued(&batch[i]);
    const bool slow = std::chrono::steady_clock::now() - start > kSlowItem * count;
    finishItems(count);
    return slow ? 1 : std::min(2 * limit, kMaxBatch);
}

// The owner that may help keeps the last of its held items to run itself (never handed over, so
// not counted as outstanding), when the threads leave it room.
bool SpTworkPOOL::keepOneHeld(SpTworkITEM& kept)
{
    if (!ownerHelps || held.empty()) return false;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (attached >= threadLimit) return false;
        ownerHelping = true;
    }
    kept = held.back();
    held.pop_back();
    return true;
}

// The owner, when it may, runs queued items while it would otherwise wait for them, until the
// queue is empty or the threads fill the limit.
void SpTworkPOOL::helpWithQueued()
{
    if (!ownerHelps) return;
    SpTworkITEM batch[kMaxBatch];
    int limit = 1;
    for (;;) {
        int count = 0, calls = 0;
        {
            std::lock_guard<std::mutex> guard(queueLock);
            ownerHelping = false;
            if (queue.empty() || attached >= threadLimit) return;
            ownerHelping = true;
            count = takeBatch(batch, limit);
            calls = wakeForQueued();
        }
        callThreads(calls);
        limit = runBatch(batch, count, limit);
    }
}

// Returns when the queue has items, the pool stops or kLinger has passed; the thread was counted
// as lingering, under the queue's lock, when it chose to watch.
void SpTworkPOOL::awaitItems()
{
    const auto until = std::chrono::steady_clock::now() + kLinger;
    for (int pauses = 1; queued.load(std::memory_order_relaxed) == 0 && !stopping.load(std::memory_order_relaxed);
         ++pauses) {
        pauseBriefly();
        if (pauses % kPausesPerClockRead == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    --lingering;
}

void SpTworkPOOL::runQueued(SpTworkITEM* work)
{
    try {
        work->callback(this, work->item, work);
    } catch (...) {
        noteFailure(std::current_exception());
    }
}

void SpTworkPOOL::noteFailure(std::exception_ptr failure)
{
    std::lock_guard<std::mutex> guard(queueLock);
    if (!firstFailure) firstFailure = std::move(failure);
}

void SpTworkPOOL::finishItems(int count)
{
    if (outstanding.fetch_sub(count) == count) {
        std::lock_guard<std::mutex> guard(queueLock);
        if (drainWaited) queueDrained.notify_all();
    }
    // While the face scheduler runs, every finished batch wakes it (after the count it reads
    // dropped), so that a task that forgets to cannot hang it.
    if (faceSchedulerActive.load()) raiseWakeFlag();
}

bool SpTworkPOOL::createWork(SpTtaskCALLBACK callback, void* item, SpTworkITEM& work)
{
    if (workCreationFailsAt > 0 && --workCreationFailsAt == 0) return false;
    work = SpTworkITEM{callback, item};
    return true;
}

// Moves the held items into the queue under one lock; false when the queue cannot grow (the
// items not moved stay held).
bool SpTworkPOOL::handOver()
{
    if (held.empty()) return true;
    size_t moved = 0;
    bool grew = true;
    int calls = 0;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        try {
            for (; moved < held.size(); ++moved) queue.push_back(held[moved]);
        } catch (const std::bad_alloc&) {
            grew = false;
        }
        queued = static_cast<int>(queue.size());
        outstanding += static_cast<int>(moved);
        // One thread at most, and only when none is on its way or watching: the one that comes
        // calls the others. Busy threads alone do not count, since they take the next items only
        // when their own are done.
        if (moved > 0) calls = wakeForQueued();
    }
    callThreads(calls);
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(moved));
    return grew;
}

// What could not be handed over still runs, on the owner, so that no item is lost.
void SpTworkPOOL::runHeldInline()
{
    for (const SpTworkITEM& work : std::exchange(held, {})) work.callback(nullptr, work.item, nullptr);
}

// Clock reads only every eighth item of a group: a quick owner's items cost a few
// nanoseconds each to gather.
bool SpTworkPOOL::groupDue()
{
    if (held.size() == 1) heldSince = std::chrono::steady_clock::now();
    const bool due = held.size() >= groupSize ||
                     (held.size() % 8 == 0 && std::chrono::steady_clock::now() - heldSince > kLongestHold);
    if (due) groupSize = std::min(2 * groupSize, kLargestGroup);
    return due;
}

bool SpTworkPOOL::hold(const SpTworkITEM& work)
{
    try {
        held.push_back(work);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void SpTworkPOOL::submit(SpTtaskCALLBACK callback, void* item)
{
    if (isThreaded()) {
        SpTworkITEM work;
        if (createWork(callback, item, work) && hold(work)) {
            // A queue that cannot grow gives the pool up; closing runs what stays held.
            if (groupDue() && !handOver()) close();
            return;
        }
        // Without a work object the pool is given up for the rest of the operation; the item
        // itself still runs, here, so that no face or edge is silently left out.
        close();
    }
    callback(nullptr, item, nullptr);
}

void SpTworkPOOL::startHeld()
{
    if (!isThreaded()) return;
    if (!handOver()) {
        close();
        return;
    }
    wakeForQueuedNow();
}

void SpTworkPOOL::waitAll()
{
    if (isThreaded()) waitForOutstanding();
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        failure = std::exchange(firstFailure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

int SpTworkPOOL::itemsInFlight()
{
    return isThreaded() ? outstanding.load() + static_cast<int>(held.size()) : 0;
}

void SpTworkPOOL::lockData()
{
    if (isThreaded()) lockSpinningFirst(dataLock);
}

void SpTworkPOOL::unlockData()
{
    if (isThreaded()) dataLock.unlock();
}

void SpTworkPOOL::lockTasks()
{
    if (isThreaded()) taskLock.lock();
}

void SpTworkPOOL::unlockTasks()
{
    if (isThreaded()) taskLock.unlock();
}

void SpTworkPOOL::lockOutput()
{
    if (isThreaded()) outputLock.lock();
}

void SpTworkPOOL::unlockOutput()
{
    if (isThreaded()) outputLock.unlock();
}

void SpTworkPOOL::lockMessages()
{
    if (isThreaded()) messageLock.lock();
}

void SpTworkPOOL::unlockMessages()
{
    if (isThreaded()) messageLock.unlock();
}

void SpTworkPOOL::wakeWaiter()
{
    if (isThreaded()) wakeCondition.notify_all();
}

// A flag already set has had its wake-up sent and not yet been seen by the scheduler, which looks
// at every face after it clears the flag: another wake-up would only cost a system call.
// The task lock itself, not lockTasks: a finished item may still get here while the owner,
// seeing nothing outstanding, switches the pool off.
void SpTworkPOOL::raiseWakeFlag()
{
    bool sent = false;
    {
        std::lock_guard<std::mutex> guard(taskLock);
        sent = std::exchange(wakeFlag, true);
    }
    if (!sent) wakeCondition.notify_all();
}

void SpTworkPOOL::signalFaceDone()
{
    raiseWakeFlag();
}

// Every face of the group runs even when one fails; the first failure reaches waitAll.
void SpTworkPOOL::runFaceGroup(SpTworkPOOL* instance, void* item, SpTworkITEM* work)
{
    auto* group = static_cast<FaceGroup*>(item);
    const int64_t start = threadCpuNanos();
    for (int i = 0; i < group->count; ++i) {
        try {
            group->callback(instance, group->faces[i], work);
        } catch (...) {
            group->pool->noteFailure(std::current_exception());
        }
    }
    if (!instance) return;
    group->pool->faceNanos += threadCpuNanos() - start;
    group->pool->facesTimed += group->count;
}

SpTworkPOOL::FaceRunCounts SpTworkPOOL::lastFaceRun() const
{
    FaceRunCounts counts = faceRun;
    const int64_t timed = facesTimed.load();
    if (timed > 0) counts.faceMicroseconds = 1e-3 * static_cast<double>(faceNanos.load()) / static_cast<double>(timed);
    return counts;
}

size_t SpTworkPOOL::faceGroupSize() const
{
    const int64_t timed = facesTimed.load();
    if (timed == 0) return 1;
    const int64_t average = std::max<int64_t>(1, faceNanos.load() / timed);
    const int64_t fit = std::chrono::nanoseconds(kFaceGroupTime).count() / average;
    // Every thread still gets a couple of groups of what is pending, for the balance at the end.
    const int64_t share = facesPending / (2 * std::max(1, threadLimit));
    return static_cast<size_t>(std::clamp<int64_t>(std::min(fit, share), 1, FaceGroup::kCapacity));
}

// A face that finds no group to join (none can be made) goes out on its own.
void SpTworkPOOL::addToFaceGroup(SpTtaskCALLBACK callback, void* face)
{
    if (!openGroup) {
        try {
            openGroup = &faceGroups.emplace_back();
        } catch (const std::bad_alloc&) {
            ++faceRun.items;
            submit(callback, face);
            return;
        }
        openGroup->pool = this;
        openGroup->callback = callback;
    }
    openGroup->faces[openGroup->count++] = face;
    if (static_cast<size_t>(openGroup->count) >= faceGroupSize()) submitFaceGroup();
}

void SpTworkPOOL::submitFaceGroup()
{
    if (!openGroup) return;
    ++faceRun.items;
    submit(runFaceGroup, std::exchange(openGroup, nullptr));
}

// Callers mark pending faces with -1 as well as with counts: compare unsigned.
bool SpTworkPOOL::isPending(SpTfaceTASKview& faces, void* face)
{
    return static_cast<uint64_t>(faces.taskState(face)) > 1;
}

void SpTworkPOOL::startFace(SpTfaceTASKview& faces, void* face, SpTtaskCALLBACK callback, void* const* args,
                            int count)
{
    faces.setTaskState(face, 1);
    if (count > 0) faces.attachTaskArguments(face, args, count);
    ++faceRun.faces;
    if (isThreaded()) {
        addToFaceGroup(callback, face);
        return;
    }
    ++faceRun.items;
    submit(callback, face);
}

// One pass over the faces: starts every pending face with no running neighbour.
// Returns true when some pending face had to wait.
bool SpTworkPOOL::scanFaces(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args, int count,
                            bool& submittedAny)
{
    int waiting = 0;
    faces.restart();
    while (void* face = faces.nextFace()) {
        if (!isPending(faces, face)) continue;
        if (faces.hasBusyNeighbour(face)) {
            ++waiting;
            continue;
        }
        startFace(faces, face, callback, args, count);
        submittedAny = true;
    }
    submitFaceGroup();
    facesPending = waiting;
    return waiting > 0;
}

int SpTworkPOOL::countPendingFaces(SpTfaceTASKview& faces)
{
    int pending = 0;
    faces.restart();
    while (void* face = faces.nextFace()) pending += isPending(faces, face) ? 1 : 0;
    return pending;
}

// Faces blocked by a neighbour whose running state is left over from an earlier, aborted pass
// would wait for ever; with nothing of ours running they are run one at a time instead. A face
// that failed before does not stop the rest: its failure reaches the caller at the run's end.
void SpTworkPOOL::runPendingFacesOneByOne(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args,
                                          int count)
{
    faces.restart();
    while (void* face = faces.nextFace()) {
        if (!isPending(faces, face)) continue;
        startFace(faces, face, callback, args, count);
        submitFaceGroup();
        if (isThreaded()) waitForOutstanding();
    }
}

void SpTworkPOOL::sleepUntilWoken()
{
    if (!handOver()) runHeldInline();
    wakeForQueuedNow();
    {
        std::unique_lock<std::mutex> guard(queueLock);
        runUnservedInline(guard);
    }
    std::unique_lock<std::mutex> guard(taskLock);
    wakeCondition.wait(guard, [this] { return wakeFlag; });
}

// The groups go only once no item can still read them, also when the run is left by an exception.
void SpTworkPOOL::endFaceRun()
{
    if (isThreaded()) waitForOutstanding();
    faceSchedulerActive = false;
    openGroup = nullptr;
    faceGroups.clear();
}

void SpTworkPOOL::runFaceTasks(SpTfaceTASKview& faces, SpTtaskCALLBACK callback, void* const* args, int count)
{
    faceSchedulerActive = true;
    faceRun = {};
    if (callback != timedCallback) {
        timedCallback = callback;
        faceNanos = 0;
        facesTimed = 0;
    }
    struct End {
        SpTworkPOOL& pool;
        ~End() { pool.endFaceRun(); }
    } end{*this};
    facesPending = countPendingFaces(faces);
    // A neighbour can end between the scan's look at it and the count of items in flight: only a
    // second quiet scan, with nothing of ours running, shows a state left over from elsewhere.
    bool quietBefore = false;
    for (;;) {
        lockTasks();
        wakeFlag = false;
        unlockTasks();
        bool submittedAny = false;
        if (!scanFaces(faces, callback, args, count, submittedAny)) break;
        const bool allFinished = itemsInFlight() == 0;
        if (allFinished && !submittedAny && quietBefore) {
            runPendingFacesOneByOne(faces, callback, args, count);
            break;
        }
        quietBefore = allFinished && !submittedAny;
        if (allFinished) continue; // all finished meanwhile (always so inline): look again
        if (isThreaded()) sleepUntilWoken();
    }
    waitAll();
}
